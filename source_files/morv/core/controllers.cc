// Game controllers and the SDL event pump.

#include "morv/core/controllers.h"

#include <cmath>

#include "kri/message.h"
#include "morv/core/argument_list.h"
#include "morv/core/console_variable.h"
#include "morv/core/input.h"
#include "morv/core/screen_mode_seams.h"
#include "morv/core/system.h"
#include "morv/core/test_plan_flag.h"
#include "morv/core/window.h"

// Turns SDL events into the program's own input events and opens, swaps and closes the one gamepad
// in use. PumpEvents drains SDL's queue and hands each event to the active or the inactive
// handler, as app_state stands at that moment; focus and quit events change that state, and input
// goes on through Post. Once StartupControl has started the SDL subsystem, device events lead to
// RescanJoysticks, which compares the selected pad with the current one and reopens through
// OpenGamepad. Pad numbers count from 1, with 0 for none, while SDL's device indexes count from 0.
int app_state = kApplicationActive;

// Both handles refer to the same device and are null while no pad is open; CloseGamepad releases
// them together.
SDL_GameController *gamepad = nullptr;
SDL_Joystick *joystick = nullptr;
int total_joysticks = 0;
// The pad that is wanted. RescanJoysticks acts on a difference between this and current_gamepad,
// the pad last opened.
int selected_gamepad = 0;
int current_gamepad = 0;
// SDL stamps controller events with this id, not with the device index, so it decides whether an
// event comes from the open pad; -1 while none is.
int gamepad_instance_id = -1;
bool gamepad_disabled = false;
bool alt_down = false;
// Set when the window regains focus; the next mouse motion is then dropped.
bool skip_next_motion = false;
// The last state posted for each trigger, which turns a stream of axis values into single key
// presses and releases.
bool left_trigger_down = false;
bool right_trigger_down = false;

namespace
{
// True only after SDL's controller subsystem has started, so ShutdownControl does not quit what
// was never begun.
bool controller_subsystem_started = false;

constexpr int kHighestGamepadButton = 20;
// Scancodes above this get a key only through the table below.
constexpr int kHighestPlainScancode = 127;

// One row of the table KeyCodeForScancode searches before it asks SDL. Several scancodes may share
// a key, as left and right shift do.
struct ScancodeKey
{
    SDL_Scancode scancode;
    int key;
};

// Keys that do not take their SDL key code.
const ScancodeKey kSpecialKeys[] = {
    {SDL_SCANCODE_RETURN, kKeyEnter},
    {SDL_SCANCODE_ESCAPE, kKeyEscape},
    {SDL_SCANCODE_BACKSPACE, kKeyBackspace},
    {SDL_SCANCODE_TAB, kKeyTab},
    {SDL_SCANCODE_MINUS, kKeyMinus},
    {SDL_SCANCODE_EQUALS, kKeyEquals},
    {SDL_SCANCODE_GRAVE, kKeyBackquote},
    {SDL_SCANCODE_CAPSLOCK, kKeyCapsLock},
    {SDL_SCANCODE_F1, kKeyF1},
    {SDL_SCANCODE_F2, kKeyF1 + 1},
    {SDL_SCANCODE_F3, kKeyF1 + 2},
    {SDL_SCANCODE_F4, kKeyF1 + 3},
    {SDL_SCANCODE_F5, kKeyF1 + 4},
    {SDL_SCANCODE_F6, kKeyF1 + 5},
    {SDL_SCANCODE_F7, kKeyF1 + 6},
    {SDL_SCANCODE_F8, kKeyF1 + 7},
    {SDL_SCANCODE_F9, kKeyF1 + 8},
    {SDL_SCANCODE_F10, kKeyF10},
    {SDL_SCANCODE_F11, kKeyF11},
    {SDL_SCANCODE_F12, kKeyF12},
    {SDL_SCANCODE_PRINTSCREEN, kKeyPrintScreen},
    {SDL_SCANCODE_SCROLLLOCK, kKeyScrollLock},
    {SDL_SCANCODE_PAUSE, kKeyPause},
    {SDL_SCANCODE_INSERT, kKeyInsert},
    {SDL_SCANCODE_HOME, kKeyHome},
    {SDL_SCANCODE_PAGEUP, kKeyPageUp},
    {SDL_SCANCODE_DELETE, kKeyDelete},
    {SDL_SCANCODE_END, kKeyEnd},
    {SDL_SCANCODE_PAGEDOWN, kKeyPageDown},
    {SDL_SCANCODE_RIGHT, kKeyRightArrow},
    {SDL_SCANCODE_LEFT, kKeyLeftArrow},
    {SDL_SCANCODE_DOWN, kKeyDownArrow},
    {SDL_SCANCODE_UP, kKeyUpArrow},
    {SDL_SCANCODE_NUMLOCKCLEAR, kKeyNumLock},
    {SDL_SCANCODE_KP_DIVIDE, kKeyKeypadSlash},
    {SDL_SCANCODE_KP_MULTIPLY, kKeyKeypadStar},
    {SDL_SCANCODE_KP_MINUS, kKeyKeypadMinus},
    {SDL_SCANCODE_KP_PLUS, kKeyKeypadPlus},
    {SDL_SCANCODE_KP_ENTER, kKeyKeypadEnter},
    {SDL_SCANCODE_KP_1, kKeyKeypad1},
    {SDL_SCANCODE_KP_2, kKeyKeypad1 + 1},
    {SDL_SCANCODE_KP_3, kKeyKeypad1 + 2},
    {SDL_SCANCODE_KP_4, kKeyKeypad1 + 3},
    {SDL_SCANCODE_KP_5, kKeyKeypad1 + 4},
    {SDL_SCANCODE_KP_6, kKeyKeypad1 + 5},
    {SDL_SCANCODE_KP_7, kKeyKeypad1 + 6},
    {SDL_SCANCODE_KP_8, kKeyKeypad1 + 7},
    {SDL_SCANCODE_KP_9, kKeyKeypad1 + 8},
    {SDL_SCANCODE_KP_0, kKeyKeypad0},
    {SDL_SCANCODE_KP_PERIOD, kKeyKeypadDot},
    {SDL_SCANCODE_KP_EQUALS, kKeyKeypadEquals},
    {SDL_SCANCODE_LCTRL, kKeyCtrl},
    {SDL_SCANCODE_RCTRL, kKeyCtrl},
    {SDL_SCANCODE_LSHIFT, kKeyShift},
    {SDL_SCANCODE_RSHIFT, kKeyShift},
    {SDL_SCANCODE_LALT, kKeyAlt},
    {SDL_SCANCODE_RALT, kKeyAlt},
    {SDL_SCANCODE_LGUI, kKeyAlt},
    {SDL_SCANCODE_RGUI, kKeyAlt},
};

void Post(int type, int data1, int data2 = 0)
{
    PostInputEvent(InputEvent{type, data1, data2});
}

// For inputs with no usable release edge, such as wheel steps: the key goes down and up at once,
// so it cannot stay held.
void PostKeyPress(int key)
{
    Post(kInputEventKeyDown, key);
    Post(kInputEventKeyUp, key);
}

// Works with either handle null and can be called twice, as both are cleared. The pad number and
// instance id are left to the caller.
void CloseGamepad()
{
    if (gamepad != nullptr)
        SDL_GameControllerClose(gamepad);
    gamepad = nullptr;
    if (joystick != nullptr)
        SDL_JoystickClose(joystick);
    joystick = nullptr;
}

// An unplugged pad leaves its handles open but detached; a rescan must then re-open.
bool HasLostOpenGamepad()
{
    return gamepad != nullptr && !SDL_GameControllerGetAttached(gamepad);
}

// Makes a key of each analogue trigger: down when the value reaches the dead zone, up when it
// falls below.
void HandleTriggerMotion(const SDL_ControllerAxisEvent &motion)
{
    if (static_cast<int>(motion.which) != gamepad_instance_id)
        return;
    bool *down;
    int key;
    ConsoleVariable *dead_zone;
    if (motion.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT)
    {
        down = &left_trigger_down, key = kKeyLeftTrigger, dead_zone = &joystick_deadzone_axis_4;
    }
    else if (motion.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
    {
        down = &right_trigger_down, key = kKeyRightTrigger, dead_zone = &joystick_deadzone_axis_5;
    }
    else
    {
        return;  // stick axes are read by the tic-command builder
    }
    // The dead zone is a fraction of the axis range: 0.1 gives 3277. With that threshold the
    // values 1000, 5000, 9000, 200 post one press at 5000 and one release at 200.
    const int threshold = static_cast<int>(std::lround(dead_zone->float_value_ * 32767.0f));
    if (motion.value >= threshold)
    {
        if (!*down)
            Post(kInputEventKeyDown, key);
        *down = true;
    }
    else
    {
        if (*down)
            Post(kInputEventKeyUp, key);
        *down = false;
    }
}

void HandleMouseMotion(const SDL_MouseMotionEvent &motion)
{
    // Tested before ignore_mouse, so the flag is used up by the first motion even while the mouse
    // is ignored.
    if (skip_next_motion)
    {
        skip_next_motion = false;
        return;
    }
    if (ignore_mouse || (motion.xrel == 0 && motion.yrel == 0))
        return;
    // SDL counts y downwards; the sign is turned so that moving the mouse up gives a positive
    // value.
    Post(kInputEventMouseMotion, motion.xrel, -motion.yrel);
}

void HandleMouseButton(const SDL_MouseButtonEvent &button)
{
    // While the mouse is ignored, a click only asks for the grab back and is not passed on as a
    // key.
    if (ignore_mouse)
    {
        SetMouseGrab(true);
        return;
    }
    // Keeps the key within the six codes from kKeyMouse1: SDL's button 1 (left) maps to kKeyMouse1
    // and button 3 (right) to kKeyMouse1 + 2.
    if (button.button < 1 || button.button > 6)
        return;
    Post(button.type == SDL_MOUSEBUTTONDOWN ? kInputEventKeyDown : kInputEventKeyUp,
         kKeyMouse1 + button.button - 1);
}

void HandleMouseWheel(const SDL_MouseWheelEvent &wheel)
{
    if (ignore_mouse)
        return;
    // One event gives one tap however far the wheel turned; a purely sideways turn has y 0 and
    // posts nothing.
    if (wheel.y > 0)
        PostKeyPress(kKeyWheelUp);
    else if (wheel.y < 0)
        PostKeyPress(kKeyWheelDown);
}

// Handles events while the window has the focus. Input is translated here only;
// HandleInactiveEvent drops it.
void HandleActiveEvent(const SDL_Event &event)
{
    switch (event.type)
    {
        case SDL_QUIT:
            // Assigned, not combined with the old value, so the other state bits are dropped.
            app_state = kApplicationQuit;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            {
                SetMouseGrab(false);
                // A test plan's keys are pressed by its steps, not by a keyboard the window
                // can lose: another window taking the focus leaves them held.
                if (!test_plan_active)
                    ReleaseAllKeys();
                // Takes effect at once: PumpEvents tests this bit again for the next event in the
                // queue.
                app_state &= ~kApplicationActive;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            HandleKeyEvent(event);
            break;
        case SDL_MOUSEMOTION:
            HandleMouseMotion(event.motion);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            HandleMouseButton(event.button);
            break;
        case SDL_MOUSEWHEEL:
            HandleMouseWheel(event.wheel);
            break;
        case SDL_CONTROLLERAXISMOTION:
            HandleTriggerMotion(event.caxis);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            // Events from other pads are dropped, and the button limit keeps the key within the
            // codes from kKeyGamepadButton to kKeyGamepadButton + 20.
            if (static_cast<int>(event.cbutton.which) == gamepad_instance_id &&
                event.cbutton.button <= kHighestGamepadButton)
                Post(event.type == SDL_CONTROLLERBUTTONDOWN ? kInputEventKeyDown : kInputEventKeyUp,
                     kKeyGamepadButton + event.cbutton.button);
            break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
            // The event's own device number is not used; the rescan asks SDL for the present
            // state.
            RescanJoysticks();
            break;
        default:
            break;
    }
}

// Without the focus only quitting, regaining the focus and pads coming or going matter; keys,
// mouse and pad input are discarded.
void HandleInactiveEvent(const SDL_Event &event)
{
    switch (event.type)
    {
        case SDL_QUIT:
            app_state = kApplicationQuit;
            break;
        case SDL_WINDOWEVENT:
            // A window that gains focus after a quit request must not become active again.
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED &&
                !(app_state & kApplicationQuit))
            {
                SetMouseGrab(true);
                app_state |= kApplicationActive;
                skip_next_motion = true;
            }
            break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
            RescanJoysticks();
            break;
        default:
            break;
    }
}

const char *YesOrNo(bool value)
{
    return value ? "Yes" : "No";
}

// Needs an open gamepad, so OpenGamepad calls it last.
void LogGamepadAbilities()
{
    const auto has_axis = [](SDL_GameControllerAxis axis)
    { return SDL_GameControllerHasAxis(gamepad, axis) == SDL_TRUE ? 1 : 0; };
    // A stick counts only when both of its axes exist, so a pad with just a left X axis reports
    // none.
    const int sticks =
        (has_axis(SDL_CONTROLLER_AXIS_LEFTX) && has_axis(SDL_CONTROLLER_AXIS_LEFTY) ? 1 : 0) +
        (has_axis(SDL_CONTROLLER_AXIS_RIGHTX) && has_axis(SDL_CONTROLLER_AXIS_RIGHTY) ? 1 : 0);
    const int triggers =
        has_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT) + has_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    int buttons = 0;
    for (int button = 0; button <= kHighestGamepadButton; button++)
    {
        if (SDL_GameControllerHasButton(gamepad, static_cast<SDL_GameControllerButton>(button)))
            buttons++;
    }
    PrintMessage("Sticks:%d Triggers: %d Buttons: %d Touchpads: %d\n", sticks, triggers, buttons,
                 SDL_GameControllerGetNumTouchpads(gamepad));
    PrintMessage("Rumble:%s Trigger Rumble: %s LED: %s\n",
                 YesOrNo(SDL_GameControllerHasRumble(gamepad)),
                 YesOrNo(SDL_GameControllerHasRumbleTriggers(gamepad)),
                 YesOrNo(SDL_GameControllerHasLED(gamepad)));
}
}  // namespace

int KeyCodeForScancode(SDL_Scancode scancode)
{
    // The table goes first, so its keys keep fixed codes whatever SDL's keyboard layout says.
    for (const ScancodeKey &row : kSpecialKeys)
    {
        if (row.scancode == scancode)
            return row.key;
    }
    if (scancode > kHighestPlainScancode)
        return -1;
    // SDL answers by the current layout: on a French keyboard the key at the Q position gives 'a'.
    int key = SDL_GetKeyFromScancode(scancode);
    if (key >= 'A' && key <= 'Z')
        key = key - 'A' + 'a';
    return key;
}

// Translates one key event, keeping the alt combinations for the window. Alt itself is both
// remembered here and posted as a key.
void HandleKeyEvent(const SDL_Event &event)
{
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP)
        return;
    const bool is_down = event.type == SDL_KEYDOWN;
    const int key = KeyCodeForScancode(event.key.keysym.scancode);

    if (key == kKeyAlt)
        alt_down = is_down;
    else if (key == kKeyEnter && alt_down)
    {
        // This branch does not ask whether Enter went down or up, so without clearing the flag the
        // release of Enter would toggle the screen straight back.
        alt_down = false;
        ToggleBorderlessFullscreen();
        // Read after the toggle, so it is the new mode that decides whether the mouse is let go.
        if (displaymode == 0)
            SetMouseGrab(false);
        return;
    }
    else if (key == kKeyTab && alt_down)
    {
        // The window switch may send the release of alt elsewhere; clearing the flag keeps a later
        // Enter from counting as alt and Enter.
        alt_down = false;
        return;
    }
    else if (key == kKeyCapsLock || key == kKeyNumLock)
    {
        // These keys toggle a light: SDL may report only one edge, so a press is a tap.
        if (is_down)
            PostKeyPress(key);
        return;
    }
    // KeyCodeForScancode returns -1 for a scancode without a key.
    if (key < 0)
        return;
    Post(is_down ? kInputEventKeyDown : kInputEventKeyUp, key);
}

void PumpEvents()
{
    // Checked once for each pump, before the queue, so a termination request takes effect even
    // when no event is waiting.
    if (IsTerminationRequested())
        app_state = kApplicationQuit;
    SDL_Event event;
    while (SDL_PollEvent(&event))
    {
        if (app_state & kApplicationActive)
            HandleActiveEvent(event);
        else
            HandleInactiveEvent(event);
    }
}

// Opens the pad with this number, counted from 1. total_joysticks must be up to date and earlier
// handles closed, since both are overwritten here.
void OpenGamepad(int index)
{
    KRI_ASSERT(1 <= index && index <= total_joysticks);
    joystick = SDL_JoystickOpen(index - 1);
    if (joystick == nullptr)
    {
        PrintMessage("Unable to open joystick %d (SDL error)\n", index);
        return;
    }
    // Set before the gamepad is opened, so a device that SDL cannot use as a gamepad still counts
    // as current and is not retried on each rescan.
    current_gamepad = index;
    gamepad = SDL_GameControllerOpen(index - 1);
    if (gamepad == nullptr)
    {
        PrintMessage("Unable to open joystick %s as a gamepad!\n", SDL_JoystickName(joystick));
        SDL_JoystickClose(joystick);
        joystick = nullptr;
        return;
    }
    gamepad_instance_id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gamepad));
    const char *name = SDL_GameControllerName(gamepad);
    PrintMessage("Opened gamepad %d : %s\n", current_gamepad, name != nullptr ? name : "(UNKNOWN)");
    LogGamepadAbilities();
}

// Brings the open pad into line with selected_gamepad and the devices present. It returns early
// when nothing relevant changed, so a working pad is not closed and reopened.
void RescanJoysticks()
{
    const int count = SDL_NumJoysticks();
    // The count alone is not enough: one pad unplugged and another plugged in between two scans
    // leaves it the same, while the open handle is dead.
    const bool lost_open = HasLostOpenGamepad();
    if (!lost_open && count == total_joysticks && selected_gamepad == current_gamepad)
        return;
    if (count <= 0)
    {
        CloseGamepad();
        total_joysticks = selected_gamepad = current_gamepad = 0;
        gamepad_instance_id = -1;
        return;
    }

    int target = selected_gamepad;
    // A number past the end falls back to 0: with pad 2 selected and one device left, no pad is
    // selected.
    if (selected_gamepad < 0 || selected_gamepad > count)
        selected_gamepad = target = 0;
    else if (selected_gamepad == current_gamepad && selected_gamepad != 0 && !lost_open)
        return;

    if (joystick != nullptr || gamepad != nullptr)
    {
        CloseGamepad();
        PrintMessage("Closed joystick %d\n", current_gamepad);
        current_gamepad = 0;
        gamepad_instance_id = -1;
    }

    // The old count is needed below, but the new one must be stored first because OpenGamepad
    // asserts its index against it.
    const int old_count = total_joysticks;
    total_joysticks = count;
    if (target != 0)
    {
        selected_gamepad = target;
        OpenGamepad(target);
    }
    else if (old_count == 0)
    {
        // A first pad plugged in where there was none is taken automatically. If there were pads
        // already, a selection of 0 stays and nothing is opened.
        selected_gamepad = 1;
        OpenGamepad(1);
    }
}

// Starts pad support and opens the first pad found. A refusal or failure sets gamepad_disabled,
// and the program runs on without pads.
void StartupControl()
{
    alt_down = false;
    current_gamepad = selected_gamepad = 0;
    if (FindArgument("no_joystick") > 0)
    {
        PrintMessage("StartupControl: Gamepad system disabled.\n");
        gamepad_disabled = true;
        return;
    }
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) < 0)
    {
        PrintMessage("StartupControl: Couldn't init SDL GAMEPAD!\n");
        gamepad_disabled = true;
        return;
    }
    // Set only after SDL_InitSubSystem succeeded, so that the quit in ShutdownControl matches it.
    controller_subsystem_started = true;
    SDL_GameControllerEventState(SDL_ENABLE);
    total_joysticks = SDL_NumJoysticks();
    PrintMessage("StartupControl: %d gamepads found.\n", total_joysticks);
    if (total_joysticks > 0)
    {
        selected_gamepad = 1;
        OpenGamepad(1);
    }
}

void ShutdownControl()
{
    if (!controller_subsystem_started)
        return;
    // Cleared first, so a second call does nothing.
    controller_subsystem_started = false;
    SDL_GameControllerEventState(SDL_IGNORE);
    // The handles are closed before the subsystem they belong to is shut down.
    CloseGamepad();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// Returns SDL's raw value, with no dead zone applied: -32768 to 32767 for sticks, 0 to 32767 for
// triggers. Without an open pad every axis reads as centred.
int GetGamepadAxis(int axis)
{
    if (gamepad_disabled || joystick == nullptr || gamepad == nullptr)
        return 0;
    return SDL_GameControllerGetAxis(gamepad, static_cast<SDL_GameControllerAxis>(axis));
}

void ShowGamepads()
{
    if (gamepad_disabled)
    {
        PrintMessage("Gamepad system is disabled.\n");
        return;
    }
    if (total_joysticks == 0)
    {
        PrintMessage("No gamepads found.\n");
        return;
    }
    PrintMessage("Gamepads:\n");
    for (int index = 1; index <= total_joysticks; index++)
    {
        // Asks by device index, so pads that are not open are listed too; SDL returns null when it
        // knows no name.
        const char *name = SDL_GameControllerNameForIndex(index - 1);
        PrintMessage("  %2d : %s\n", index, name != nullptr ? name : "(UNKNOWN)");
    }
}
