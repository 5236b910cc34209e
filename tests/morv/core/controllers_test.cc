// The SDL event pump, the application state and gamepad hot-plugging, fed with events
// pushed into SDL's queue and with virtual game controllers.

#include "morv/core/controllers.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kri/message.h"
#include "morv/core/argument_list.h"
#include "morv/core/console_variable.h"
#include "morv/core/input.h"
#include "morv/core/window.h"
#include "morv/render/gl_test_fixture.h"
#include "morv/render/screen_modes.h"
#include "morv/test_support.h"
#include "test_file_text.h"

namespace
{
// Empties the ring buffer from tail to head into a list. The index wraps at kInputEventQueueSize,
// and since the tail ends on the head, the next call returns only what was posted in between.
std::vector<InputEvent> TakeQueuedEvents()
{
    std::vector<InputEvent> events;
    while (event_tail != event_head)
    {
        events.push_back(event_queue[event_tail]);
        event_tail = (event_tail + 1) % kInputEventQueueSize;
    }
    return events;
}

// The zeroed event leaves window id 0, the mark by which KeepPushedEventsOnly tells pushed events
// from those of the real window. The window, motion, wheel and mouse button helpers rely on it as
// well.
void PushKey(Uint32 type, SDL_Scancode scancode)
{
    SDL_Event event{};
    event.type = type;
    event.key.keysym.scancode = scancode;
    SDL_PushEvent(&event);
}

void PushWindowEvent(Uint8 window_event)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = window_event;
    SDL_PushEvent(&event);
}

// Only the relative motion is filled in; y grows downwards, as SDL reports it.
void PushMotion(int x, int y)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.xrel = x;
    event.motion.yrel = y;
    SDL_PushEvent(&event);
}

void PushWheel(int amount)
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = amount;
    SDL_PushEvent(&event);
}

void PushMouseButton(Uint32 type, int button)
{
    SDL_Event event{};
    event.type = type;
    event.button.button = static_cast<Uint8>(button);
    SDL_PushEvent(&event);
}

// Any axis can be given, and the trigger test pushes a stick with it. The id is an instance id,
// not a device index.
void PushTrigger(SDL_JoystickID which, int axis, int value)
{
    SDL_Event event{};
    event.type = SDL_CONTROLLERAXISMOTION;
    event.caxis.which = which;
    event.caxis.axis = static_cast<Uint8>(axis);
    event.caxis.value = static_cast<Sint16>(value);
    SDL_PushEvent(&event);
}

void PushControllerButton(Uint32 type, SDL_JoystickID which, int button)
{
    SDL_Event event{};
    event.type = type;
    event.cbutton.which = which;
    event.cbutton.button = static_cast<Uint8>(button);
    SDL_PushEvent(&event);
}

// data2 is compared even when left out, so a key event must carry 0 there.
bool IsEvent(const InputEvent &event, int type, int data1, int data2 = 0)
{
    return event.type == type && event.data1 == data1 && event.data2 == data2;
}

// Other programs share the test run's display, so the real window may gain or lose focus
// at any time: only the events the test pushes itself (window id 0) are let through.
int KeepPushedEventsOnly(void *, SDL_Event *event)
{
    // SDL numbers real windows from 1 and drops an event for which the filter returns 0.
    switch (event->type)
    {
        case SDL_WINDOWEVENT:
            return event->window.windowID == 0;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            return event->key.windowID == 0;
        case SDL_MOUSEMOTION:
            return event->motion.windowID == 0;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            return event->button.windowID == 0;
        case SDL_MOUSEWHEEL:
            return event->wheel.windowID == 0;
        // Quit and controller events belong to no window and pass.
        default:
            return 1;
    }
}

// A small real window, so that focus changes can grab and release the mouse.
class EventPumpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char *arguments[] = {"morvane"};
        InitializeArguments(1, arguments);
        ResetWindowState();
        ASSERT_EQ(SDL_Init(0), 0);
        // Mode and size are set first, because the start-up calls below make the window from them.
        displaymode = kWindowModeWindowed;
        screenwidth = 320;
        screenheight = 240;
        StartupGraphics();
        SetInitialResolution();
        BindScreenModeSeams();  // Alt + Enter reaches the borderless toggle
        ASSERT_NE(sdl_window, nullptr);
        // Whatever the display reported about the new window is not part of the test.
        SDL_Delay(50);
        // Pumping moves the display's pending reports into the queue, where the flush can remove
        // them. The filter goes in afterwards and holds off later ones.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_SetEventFilter(KeepPushedEventsOnly, nullptr);
        ResetControllerState();
        // Equal indices mean an empty queue.
        event_head = event_tail = 0;
        ResetInputState();
    }
    void TearDown() override
    {
        // SDL_Quit comes last, since the resets before it may still have SDL objects to let go.
        SDL_SetEventFilter(nullptr, nullptr);
        ResetControllerState();
        ResetWindowState();
        SDL_Quit();
    }
    ScreenSettingsKeeper screen_settings_;  // puts back the mode the window changed
};

TEST_F(EventPumpTest, CapsLockPressIsATapAndItsReleaseIsDropped)
{
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_CAPSLOCK);
    PushKey(SDL_KEYUP, SDL_SCANCODE_CAPSLOCK);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_NUMLOCKCLEAR);
    // Three pushed events become four: each lock press posts a press and a release together, and
    // the real release of Caps Lock adds nothing.
    PumpEvents();
    const std::vector<InputEvent> events = TakeQueuedEvents();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_TRUE(IsEvent(events[0], kInputEventKeyDown, kKeyCapsLock));
    EXPECT_TRUE(IsEvent(events[1], kInputEventKeyUp, kKeyCapsLock));
    EXPECT_TRUE(IsEvent(events[2], kInputEventKeyDown, kKeyNumLock));
    EXPECT_TRUE(IsEvent(events[3], kInputEventKeyUp, kKeyNumLock));
}

TEST_F(EventPumpTest, KeysMapByScancodeTable)
{
    // Key codes do not follow SDL's order: F1 to F10 run from 187 to 196 but F11 is 215, and
    // keypad 0 comes before keypad 9 here though SDL puts it after. -1 means that the scancode has
    // no key.
    const struct
    {
        SDL_Scancode scancode;
        int key;
    } cases[] = {
        {SDL_SCANCODE_A, 'a'},           {SDL_SCANCODE_1, '1'},
        {SDL_SCANCODE_RETURN, 13},       {SDL_SCANCODE_GRAVE, 96},
        {SDL_SCANCODE_F1, 187},          {SDL_SCANCODE_F10, 196},
        {SDL_SCANCODE_F11, 215},         {SDL_SCANCODE_F12, 216},
        {SDL_SCANCODE_PRINTSCREEN, 212}, {SDL_SCANCODE_KP_0, 224},
        {SDL_SCANCODE_KP_9, 233},        {SDL_SCANCODE_KP_PERIOD, 234},
        {SDL_SCANCODE_KP_ENTER, 240},    {SDL_SCANCODE_RSHIFT, 182},
        {SDL_SCANCODE_LCTRL, 157},       {SDL_SCANCODE_RGUI, 184},
        {SDL_SCANCODE_UP, 173},          {SDL_SCANCODE_PAGEDOWN, 209},
        {SDL_SCANCODE_KP_EQUALS, 239},   {SDL_SCANCODE_AUDIONEXT, -1},
    };
    for (const auto &row : cases)
        EXPECT_EQ(KeyCodeForScancode(row.scancode), row.key) << row.scancode;

    PushKey(SDL_KEYDOWN, SDL_SCANCODE_A);
    PushKey(SDL_KEYUP, SDL_SCANCODE_A);
    // Has no key code, so its press posts nothing.
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_AUDIONEXT);
    PumpEvents();
    const std::vector<InputEvent> events = TakeQueuedEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(IsEvent(events[0], kInputEventKeyDown, 'a'));
    EXPECT_TRUE(IsEvent(events[1], kInputEventKeyUp, 'a'));
}

TEST_F(EventPumpTest, AltEnterTogglesBorderlessAndPostsNoEnter)
{
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_LALT);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
    PumpEvents();
    EXPECT_EQ(displaymode, kWindowModeBorderless);
    // Cleared with the toggle, so that an Enter afterwards is not taken for another one. The queue
    // holds just the Alt press; the Enter was used up.
    EXPECT_FALSE(alt_down);
    std::vector<InputEvent> events = TakeQueuedEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(IsEvent(events[0], kInputEventKeyDown, kKeyAlt));

    // The later Enter release arrives alone; Alt + Enter again goes back to the window.
    PushKey(SDL_KEYUP, SDL_SCANCODE_RETURN);
    // The right Alt works like the left one.
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_RALT);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
    PumpEvents();
    EXPECT_EQ(displaymode, kWindowModeWindowed);
    EXPECT_EQ(screenwidth, 320);
    EXPECT_FALSE(mouse_grabbed);  // back in a window the mouse is free
    events = TakeQueuedEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(IsEvent(events[0], kInputEventKeyUp, kKeyEnter));
    EXPECT_TRUE(IsEvent(events[1], kInputEventKeyDown, kKeyAlt));

    // Alt + Tab posts no Tab; keypad Enter is a key of its own.
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_LALT);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_TAB);
    // Alt is pressed again so that it counts as held for the keypad Enter, which must still be
    // posted and not toggle the window.
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_LALT);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER);
    PumpEvents();
    events = TakeQueuedEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_TRUE(IsEvent(events[2], kInputEventKeyDown, kKeyKeypadEnter));
    EXPECT_EQ(displaymode, kWindowModeWindowed);
}

TEST_F(EventPumpTest, FocusLossReleasesKeysAndMouseAndPausesUntilFocusReturns)
{
    SetMouseGrab(true);
    // Applied directly, not queued, so the keys count as held when focus goes. The pump must then
    // post their releases itself, as the real ones would go to another window.
    ApplyInputEvent(InputEvent{kInputEventKeyDown, 'w', 0});
    ApplyInputEvent(InputEvent{kInputEventKeyDown, kKeyShift, 0});
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_D);  // dropped while inactive
    PumpEvents();
    EXPECT_EQ(app_state & kApplicationActive, 0);
    EXPECT_FALSE(mouse_grabbed);
    EXPECT_TRUE(ignore_mouse);
    std::vector<InputEvent> events = TakeQueuedEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(IsEvent(events[0], kInputEventKeyUp, 'w'));
    EXPECT_TRUE(IsEvent(events[1], kInputEventKeyUp, kKeyShift));

    // Focus back: mouse grabbed, active again, and the first motion is dropped; motion up
    // is positive.
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    PumpEvents();  // grabbing the mouse makes SDL forget motion already queued
    EXPECT_TRUE(app_state & kApplicationActive);
    EXPECT_TRUE(mouse_grabbed);
    // (5,5) is the first motion after the grab and is dropped, (0,0) posts nothing, and (3,4)
    // arrives as (3,-4) because SDL counts y downwards.
    PushMotion(5, 5);
    PushMotion(3, 4);
    PushMotion(0, 0);
    PumpEvents();
    events = TakeQueuedEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(IsEvent(events[0], kInputEventMouseMotion, 3, -4));
}

TEST_F(EventPumpTest, QuitEndsTheProgramEvenWhenUnfocused)
{
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    PumpEvents();
    // An exact comparison: the quit flag stands alone, so the focus gain queued behind the quit
    // did not set kApplicationActive again.
    EXPECT_EQ(app_state, kApplicationQuit);
}

TEST_F(EventPumpTest, WheelAndButtonsBecomeKeysAndAReleasedMouseIsGrabbedByAClick)
{
    // The amount gives only the direction: 2 posts one press and release, just like -1, and 0
    // posts nothing.
    PushWheel(2);
    PushWheel(-1);
    PushWheel(0);
    PushMouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    PushMouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_X2);
    // Button n has code 255 + n: left (1) gives 256 and X2 (5) gives 260. Button 7 posts nothing.
    PushMouseButton(SDL_MOUSEBUTTONDOWN, 7);
    PumpEvents();
    std::vector<InputEvent> events = TakeQueuedEvents();
    ASSERT_EQ(events.size(), 6u);
    EXPECT_TRUE(IsEvent(events[0], kInputEventKeyDown, kKeyWheelUp));
    EXPECT_TRUE(IsEvent(events[1], kInputEventKeyUp, kKeyWheelUp));
    EXPECT_TRUE(IsEvent(events[2], kInputEventKeyDown, kKeyWheelDown));
    EXPECT_TRUE(IsEvent(events[3], kInputEventKeyUp, kKeyWheelDown));
    EXPECT_TRUE(IsEvent(events[4], kInputEventKeyDown, 256));
    EXPECT_TRUE(IsEvent(events[5], kInputEventKeyUp, 260));

    // While the mouse is free, wheel and motion are dropped, and the click is spent on grabbing
    // the mouse again instead of being posted.
    SetMouseGrab(false);
    PushWheel(1);
    PushMotion(4, 4);
    PushMouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    PumpEvents();
    EXPECT_TRUE(TakeQueuedEvents().empty());
    EXPECT_TRUE(mouse_grabbed);
    EXPECT_FALSE(ignore_mouse);
}

TEST_F(EventPumpTest, TriggersPressAtTheDeadZoneThresholdOfTheOpenPadOnly)
{
    // No pad is opened; the id alone makes the pump accept events of pad 7.
    gamepad_instance_id = 7;
    joystick_deadzone_axis_4.SetFloat(0.1f);  // threshold 3277
    // 0.1 of 32767 is 3276.7, so 3276 lies below and 3277 presses. 9000 posts nothing, the trigger
    // being down already, and the return to 3276 releases it.
    PushTrigger(7, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 3276);
    PushTrigger(7, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 3277);
    PushTrigger(7, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 9000);
    PushTrigger(8, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 30000);  // another pad
    PushTrigger(7, SDL_CONTROLLER_AXIS_LEFTX, 30000);         // sticks post nothing
    PushTrigger(7, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 3276);
    PushTrigger(7, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    PushControllerButton(SDL_CONTROLLERBUTTONDOWN, 7, SDL_CONTROLLER_BUTTON_A);
    // Button codes start at 273 for A (0), so 17 gives 290.
    PushControllerButton(SDL_CONTROLLERBUTTONUP, 7, 17);  // a paddle: the trigger's code
    PushControllerButton(SDL_CONTROLLERBUTTONDOWN, 8, SDL_CONTROLLER_BUTTON_B);
    PumpEvents();
    const std::vector<InputEvent> events = TakeQueuedEvents();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_TRUE(IsEvent(events[0], kInputEventKeyDown, kKeyLeftTrigger));
    EXPECT_TRUE(IsEvent(events[1], kInputEventKeyUp, kKeyLeftTrigger));
    EXPECT_TRUE(IsEvent(events[2], kInputEventKeyDown, kKeyRightTrigger));
    EXPECT_TRUE(IsEvent(events[3], kInputEventKeyDown, 273));
    EXPECT_TRUE(IsEvent(events[4], kInputEventKeyUp, 290));
    EXPECT_TRUE(right_trigger_down);
    EXPECT_FALSE(left_trigger_down);
    gamepad_instance_id = -1;
}

// Hot-plugging with virtual game controllers.
class GamepadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char *arguments[] = {"morvane"};
        InitializeArguments(1, arguments);
        ASSERT_EQ(SDL_Init(0), 0);
        ResetControllerState();
    }
    void TearDown() override
    {
        ResetControllerState();
        SDL_Quit();
    }
    // A virtual controller of 6 axes, 15 buttons and no hats. SDL's joystick subsystem must be
    // running first, which is why the tests start it before they attach one.
    static int AttachPad()
    {
        return SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    }
};

TEST_F(GamepadTest, StartupOpensTheFirstPad)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    AttachPad();
    StartupControl();
    EXPECT_FALSE(gamepad_disabled);
    EXPECT_EQ(total_joysticks, 1);
    EXPECT_EQ(selected_gamepad, 1);
    EXPECT_EQ(current_gamepad, 1);
    ASSERT_NE(gamepad, nullptr);
    // Controller events carry the instance id, so this and not the pad number is what they are
    // matched with.
    EXPECT_EQ(gamepad_instance_id, SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gamepad)));
    EXPECT_EQ(GetGamepadAxis(SDL_CONTROLLER_AXIS_LEFTX), 0);
}

TEST_F(GamepadTest, NoJoystickOptionDisablesGamepads)
{
    const char *arguments[] = {"morvane", "-no_joystick"};
    InitializeArguments(2, arguments);
    StartupControl();
    EXPECT_TRUE(gamepad_disabled);
    EXPECT_EQ(GetGamepadAxis(0), 0);
    // A global flag, put back so that later tests find gamepads enabled.
    gamepad_disabled = false;
}

TEST_F(GamepadTest, SecondPadChangesNothingAndLastPadUnpluggedClosesAll)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    AttachPad();
    StartupControl();
    AttachPad();
    RescanJoysticks();
    // A pad that joins while one is open is not taken up: the count stays 1 though two are
    // attached.
    EXPECT_EQ(total_joysticks, 1);
    EXPECT_EQ(current_gamepad, 1);

    // The higher index goes first, because removing pad 0 would move pad 1 down to 0.
    SDL_JoystickDetachVirtual(1);
    SDL_JoystickDetachVirtual(0);
    RescanJoysticks();
    EXPECT_EQ(gamepad, nullptr);
    EXPECT_EQ(joystick, nullptr);
    EXPECT_EQ(total_joysticks, 0);
    EXPECT_EQ(current_gamepad, 0);
    EXPECT_EQ(gamepad_instance_id, -1);
    EXPECT_EQ(GetGamepadAxis(SDL_CONTROLLER_AXIS_LEFTX), 0);

    // A pad plugged in after none opens as pad 1.
    AttachPad();
    RescanJoysticks();
    EXPECT_EQ(current_gamepad, 1);
    EXPECT_NE(gamepad, nullptr);
}

TEST_F(GamepadTest, UnpluggingTheOpenPadReopensTheOneStillAttached)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    AttachPad();
    AttachPad();
    StartupControl();
    ASSERT_EQ(total_joysticks, 2);
    // SDL does not reuse instance ids, so a different id below proves that the other pad was
    // opened; it too is numbered 1.
    const SDL_JoystickID first = gamepad_instance_id;

    SDL_JoystickDetachVirtual(0);
    RescanJoysticks();
    ASSERT_NE(gamepad, nullptr);
    EXPECT_TRUE(SDL_GameControllerGetAttached(gamepad));
    EXPECT_NE(gamepad_instance_id, first);
    EXPECT_EQ(current_gamepad, 1);
    EXPECT_EQ(total_joysticks, 1);
}

TEST_F(GamepadTest, OpeningAndListingPadsIsLogged)
{
    FILE *log = std::tmpfile();
    // Messages go to this temporary file until log_file is cleared, which must happen before the
    // file is closed, or a later message would write to a closed file.
    log_file = log;
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    StartupControl();
    ShowGamepads();
    AttachPad();
    // The rescan opens the new pad, so its "Opened" lines come before the list.
    RescanJoysticks();
    ShowGamepads();
    gamepad_disabled = true;
    ShowGamepads();
    gamepad_disabled = false;
    log_file = nullptr;
    const std::string text = ReadFileText(log);
    std::fclose(log);
    // Asked of SDL, so the expected text does not depend on how it names a virtual pad. Disabling
    // only set the flag, so the pad is still open here.
    const std::string name = SDL_GameControllerName(gamepad);
    // The six axes show up as 2 sticks of two axes each and 2 triggers; 15 is AttachPad's button
    // count.
    EXPECT_EQ(text,
              "StartupControl: 0 gamepads found.\n"
              "No gamepads found.\n"
              "Opened gamepad 1 : " +
                  name +
                  "\n"
                  "Sticks:2 Triggers: 2 Buttons: 15 Touchpads: 0\n"
                  "Rumble:No Trigger Rumble: No LED: No\n"
                  "Gamepads:\n"
                  "   1 : " +
                  name +
                  "\n"
                  "Gamepad system is disabled.\n");
}
}  // namespace
