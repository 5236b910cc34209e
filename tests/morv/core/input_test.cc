// Input events, key states, key names and the building of the local tic command.

#include "morv/core/input.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kri/message.h"
#include "morv/core/console_variable.h"
#include "morv/core/controllers.h"
#include "ddf/thing_definition.h"
#include "morv/flow/game_flow.h"
#include "morv/rules/player.h"
#include "morv/rules/player_movement.h"
#include "morv/rules/player_think.h"
#include "morv/screens/menus.h"
#include "morv/world/map_object.h"
#include "morv/test_support.h"

namespace
{
// Follows input from single events to finished tic commands, and also checks the key names, the
// event queue and the speed tables. Presses and mouse motion change global key states and
// accumulators, and the command builder reads these together with the bindings and settings.
// BuildTic closes each tic by clearing the released keys, so a release is still seen by the
// command built right after it and is gone from the next. This makes the order and number of the
// BuildTic calls part of what each test checks. The stick tests add a virtual SDL controller to
// the same fixture.
void ClearQueue()
{
    event_head = event_tail = 0;
}

// Hands the event straight to the game's handler. The queue and the responders before the game are
// passed by, so a press here can neither fill the queue nor open a menu.
void Press(int key)
{
    ApplyInputEvent(InputEvent{kInputEventKeyDown, key, 0});
}
void Release(int key)
{
    ApplyInputEvent(InputEvent{kInputEventKeyUp, key, 0});
}

// Builds one tic's command and ends the tic as the tic loop does.
TicCommand BuildTic()
{
    TicCommand command;
    BuildTicCommand(&command);
    // Must come after the command is built: a key pressed and released within the tic counts until
    // this call drops it.
    ClearReleasedKeys();
    return command;
}

// Key states, bindings, settings and speed tables are globals, so SetUp gives each of them a known
// value. The numbers expected in the tests rest on these values.
class InputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearQueue();
        ResetInputState();
        BindGameFlowSeams();  // what no one else takes goes to the game's responder
        // At 100 percent the tables hold 25 and 50 for forward moves and 24 and 40 for side moves,
        // walking first and running second.
        SetTurboScale(100);
        in_running.SetInt(0);
        in_stageturn.SetInt(1);
        fliplevels.SetInt(0);
        mouse_x_sensitivity.SetFloat(10);
        mouse_y_sensitivity.SetFloat(10);
        // Setting 1 makes horizontal motion turn and setting 3 makes vertical motion look. An even
        // value reverses the direction, and 0 switches the axis off.
        mouse_axis_x = 1;
        mouse_axis_y = 3;
        joystick_axis1 = joystick_axis2 = joystick_axis3 = joystick_axis4 = 0;
        key_right = kKeyRightArrow;
        key_left = kKeyLeftArrow;
        // Each key of a pair works the control by itself. The tests press now one and now the
        // other, such as the arrow here and 'd' for strafing right.
        key_up = MakeBinding(kKeyUpArrow, 'w');
        key_down = MakeBinding(kKeyDownArrow, 's');
        key_strafe = MakeBinding(kKeyAlt, kKeyMouse3);
        key_speed = kKeyShift;
        key_fire = MakeBinding(kKeyMouse1, kKeyRightTrigger);
        key_use = kKeySpace;
        key_180 = 'q';
        key_zoom = 'z';
        key_autorun = kKeyCapsLock;
        key_mouselook = 'm';
        key_weapon3 = '3';
        key_weapon0 = '0';
        key_next_weapon = MakeBinding(kKeyWheelUp, kKeyGamepadButton + 10);
        key_second_attack = MakeBinding('e', kKeyLeftTrigger);
        key_reload = 'r';
        key_look_center = kKeyHome;
        key_strafe_right = MakeBinding('.', 'd');
        key_strafe_left = MakeBinding(',', 'a');
        // Two empty tics re-arm every one-shot latch and forget stick history.
        BuildTic();
        BuildTic();
    }
    void TearDown() override
    {
        ResetInputState();
        // A test may have put the address of a local Player here, which is gone once its body
        // ends.
        players[0] = nullptr;
    }

    // Packs two key codes into one number, the second in the upper 16 bits. A plain key code is
    // thus also a binding, with an empty second half. The first code must fit in 16 bits, or it
    // would spill into the second.
    static int MakeBinding(int first, int second) { return (second << 16) | first; }
};

TEST_F(InputTest, KeyNamesFollowTheTableAndFallBackToNumbers)
{
    // A code without a name becomes "Key" and its number, padded to at least three digits: 7 gives
    // Key007, and 1000 keeps all four.
    const struct
    {
        int code;
        const char *name;
    } cases[] = {
        {97, "a"},
        {65, "A"},
        {300, "Key300"},
        {7, "Key007"},
        {284, "DPad Up"},
        {285, "DPad Down"},
        {287, "DPad Right"},
        {288, "Paddle 4"},
        {207, "End"},
        {44, ","},
        {93, "]"},
        {61, "="},
        {32, "Space"},
        {39, "'"},
        {96, "`"},
        {254, "CapsLock"},
        {174, "Right Arrow"},
        {240, "KP_ENTER"},
        {256, "Mouse1"},
        {271, "Wheel Down"},
        {273, "A Button"},
        {290, "Left Trigger"},
        {291, "Right Trigger"},
        {0, "Key000"},
        {123, "Key123"},
        {1000, "Key1000"},
    };
    for (const auto &row : cases)
        EXPECT_STREQ(KeyCodeToName(row.code), row.name) << row.code;
}

TEST_F(InputTest, BindingHoldsTwoKeys)
{
    const int binding = MakeBinding(kKeyUpArrow, 'w');
    // 'w' is 0x77 and goes to the upper half, while the up arrow, 0xAD, stays in the lower.
    EXPECT_EQ(binding, 0x007700AD);
    EXPECT_TRUE(KeyMatchesBinding(binding, kKeyUpArrow));
    EXPECT_TRUE(KeyMatchesBinding(binding, 'w'));
    EXPECT_FALSE(KeyMatchesBinding(binding, 's'));
    EXPECT_FALSE(IsBindingHeld(binding));
    Press('w');
    EXPECT_TRUE(IsBindingHeld(binding));
    // A control with no key bound must read as not held, even while some other key is down.
    EXPECT_FALSE(IsBindingHeld(0));
}

TEST_F(InputTest, KeyPressedAndReleasedWithinOneTicCountsForThatTic)
{
    // Both events wait in the queue before the command is built, so the release has already
    // arrived when the tic looks at the key.
    PostInputEvent(InputEvent{kInputEventKeyDown, kKeySpace, 0});
    PostInputEvent(InputEvent{kInputEventKeyUp, kKeySpace, 0});
    DispatchInputEvents();
    EXPECT_EQ(event_tail, event_head);
    EXPECT_EQ(BuildTic().buttons & kButtonUse, kButtonUse);
    // BuildTic has cleared the released key by now, which is why the next command no longer has
    // the use button.
    EXPECT_EQ(key_states[kKeySpace], 0);
    EXPECT_EQ(BuildTic().buttons & kButtonUse, 0);
}

TEST_F(InputTest, KeyReleasedAndPressedAgainWithinOneTicStaysHeld)
{
    Press(kKeySpace);
    Release(kKeySpace);
    // The second press has to cancel the mark left by the release. Otherwise the end of the first
    // tic would clear the key and the second command would miss the button.
    Press(kKeySpace);
    EXPECT_EQ(BuildTic().buttons & kButtonUse, kButtonUse);
    EXPECT_EQ(BuildTic().buttons & kButtonUse, kButtonUse);
}

TEST_F(InputTest, CodesBeyondTheKeyStatesAreEatenButKeepNoState)
{
    EXPECT_TRUE(ApplyInputEvent(InputEvent{kInputEventKeyDown, 600, 0}));
    EXPECT_FALSE(ApplyInputEvent(InputEvent{kInputEventKeyUp, 600, 0}));
    // A negative code would index in front of the key states, so the range check has to cover both
    // ends.
    EXPECT_TRUE(ApplyInputEvent(InputEvent{kInputEventKeyDown, -5, 0}));
    EXPECT_TRUE(ApplyInputEvent(InputEvent{kInputEventMouseMotion, 0, 0}));
    EXPECT_FALSE(ApplyInputEvent(InputEvent{7, 0, 0}));
}

TEST_F(InputTest, FullQueueDropsTheNewEventAndKeepsTheUnreadOnes)
{
    // Codes above every named key, so that no responder before the game's takes one (Escape
    // and the function keys would open the menus).
    constexpr int kFirstCode = 300;
    // Posts one event more than fits. Equal head and tail mean an empty ring, so one slot must
    // stay free and the last of these events is the one dropped.
    for (int index = 0; index < kInputEventQueueSize; index++)
        PostInputEvent(InputEvent{kInputEventKeyDown, kFirstCode + index, 0});
    EXPECT_EQ(CountDroppedInputEvents(), 1);
    // The size is added before the remainder is taken because head can be smaller than tail once
    // it has wrapped round.
    EXPECT_EQ((event_head - event_tail + kInputEventQueueSize) % kInputEventQueueSize,
              kInputEventQueueSize - 1);

    FILE *log = std::tmpfile();
    // Dispatching reports the dropped events in the log, so a temporary file stands in for it and
    // the text can be read back.
    log_file = log;
    DispatchInputEvents();
    // Let go before the file is closed, so that no later message is written to a closed stream.
    log_file = nullptr;
    for (int key = 0; key < kInputEventQueueSize - 1; key++)
        EXPECT_EQ(key_states[kFirstCode + key], kKeyStateDown) << key;
    EXPECT_EQ(key_states[kFirstCode + kInputEventQueueSize - 1], 0);
    // Dispatching also starts the count again, so the same loss is not reported twice.
    EXPECT_EQ(CountDroppedInputEvents(), 0);

    // A stream that was just written must be repositioned before it can be read.
    std::rewind(log);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof(line), log), nullptr);
    EXPECT_STREQ(line, "WARNING: Input event queue full: 1 events dropped\n");
    std::fclose(log);
}

TEST_F(InputTest, ReleasingAllKeysLosesNoKeyWhenMoreAreDownThanTheQueueHolds)
{
    for (int key = 0; key < 300; key++)
        Press(key);
    // Had each release been posted without regard to the room left, the later ones would be
    // dropped and their keys would stay held.
    ReleaseAllKeys();
    EXPECT_EQ(CountDroppedInputEvents(), 0);
    DispatchInputEvents();
    for (int key = 0; key < 300; key++)
        EXPECT_TRUE(key_states[key] & kKeyStateReleased) << key;
    ClearReleasedKeys();
    for (int key = 0; key < 300; key++)
        EXPECT_EQ(key_states[key], 0) << key;
}

TEST_F(InputTest, StageTurningStartsSlowAndSpeedsUpAfterFiveTics)
{
    Press(kKeyRightArrow);
    for (int tic = 1; tic <= 5; tic++)
        EXPECT_EQ(BuildTic().angle_turn, 320) << tic;
    // Five tics turn by 320 and the sixth by 640. The speed key then doubles that to 1280.
    EXPECT_EQ(BuildTic().angle_turn, 640);
    Press(kKeyShift);
    EXPECT_EQ(BuildTic().angle_turn, 1280);
    Release(kKeyRightArrow);
    BuildTic();  // released during this tic: still turning
    BuildTic();  // a tic without turning starts the count again
    Press(kKeyLeftArrow);
    EXPECT_EQ(BuildTic().angle_turn, -320);

    in_stageturn.SetInt(0);
    // Lets go of shift and the arrow, so that neither the speed key nor an earlier press affects
    // the first turn at full rate.
    ResetInputState();
    Press(kKeyLeftArrow);
    EXPECT_EQ(BuildTic().angle_turn, -640);
}

// The input builder's right turn is positive, and the player think subtracts it: a right
// turn is clockwise on the map. The local builder also stamps the player's number.
TEST_F(InputTest, TurningRightTurnsThePlayersBodyClockwise)
{
    Press(kKeyRightArrow);
    MapObjectDefinition definition;
    MapObject body;
    body.info_ = &definition;
    body.angle = kBAMAngle90;  // north
    Player player;
    player.player_number_ = 3;
    player.map_object_ = &body;
    LocalTicCommandBuilder(&player, nullptr, &player.tic_command_);
    EXPECT_EQ(player.tic_command_.player_index, 3);
    // Checked before the body moves, because the subtraction below means clockwise only for a
    // positive turn.
    ASSERT_GT(player.tic_command_.angle_turn, 0);
    MovePlayer(&player);
    // The command's 16-bit turn is the upper half of a 32-bit map angle, hence the factor 65536. A
    // turn of 320 takes off 320 x 65536 = 20,971,520. The unsigned factor lets the result wrap
    // round the circle.
    EXPECT_EQ(body.angle, kBAMAngle90 - player.tic_command_.angle_turn * 65536u);
    EXPECT_LT(body.angle, kBAMAngle90);  // from north toward east
}

TEST_F(InputTest, RunningFollowsTheSpeedKeyAndTheRunDefault)
{
    // The speed key reverses the run default instead of forcing a run: with both set, the player
    // walks at 25 and 24 again.
    const struct
    {
        int in_running;
        bool speed_key;
        int forward;
        int side;
    } cases[] = {
        {0, false, 25, 24},
        {0, true, 50, 40},
        {1, false, 50, 40},
        {1, true, 25, 24},
    };
    for (const auto &row : cases)
    {
        in_running.SetInt(row.in_running);
        // Releases shift from the row before, which would otherwise reverse this row's speed.
        ResetInputState();
        Press(kKeyUpArrow);
        Press('d');
        if (row.speed_key)
            Press(kKeyShift);
        const TicCommand command = BuildTic();
        EXPECT_EQ(command.forward_move, row.forward) << row.in_running << row.speed_key;
        EXPECT_EQ(command.side_move, row.side) << row.in_running << row.speed_key;
    }
}

TEST_F(InputTest, MouseMotionTurnsAndLooksByItsAxesAndSensitivity)
{
    // 64 units right, sensitivity 10, walking, slow turn index: 320 x 640 / 64.
    ApplyInputEvent(InputEvent{kInputEventMouseMotion, 64, 0});
    // Sensitivity is applied when the event arrives: 64 x 10 = 640 is already stored before a tic
    // is built.
    EXPECT_FLOAT_EQ(mouse_accumulators[kMovementSlotTurn], 640);
    TicCommand command = BuildTic();
    EXPECT_EQ(command.angle_turn, 3200);
    // The builder empties the accumulator, or a single motion would go on turning the player in
    // later tics.
    EXPECT_FLOAT_EQ(mouse_accumulators[kMovementSlotTurn], 0);

    // Vertical motion on the look axis: 200 x 320 / 64.
    ApplyInputEvent(InputEvent{kInputEventMouseMotion, 0, 32});
    command = BuildTic();
    EXPECT_EQ(command.mlook_turn, 1000);

    // An even axis setting turns the other way; setting 0 drives nothing.
    mouse_axis_x = 2;
    mouse_axis_y = 0;
    ApplyInputEvent(InputEvent{kInputEventMouseMotion, 64, 32});
    command = BuildTic();
    EXPECT_EQ(command.angle_turn, -3200);
    EXPECT_EQ(command.mlook_turn, 0);

    // The mouse-look key makes x turn and y look whatever the axes say.
    Press('m');
    ApplyInputEvent(InputEvent{kInputEventMouseMotion, 64, 32});
    // Read before a tic is built, since building would empty the slots. The sizes are 64 x 10 and
    // 32 x 10.
    EXPECT_FLOAT_EQ(mouse_accumulators[kMovementSlotTurn], -640);
    EXPECT_FLOAT_EQ(mouse_accumulators[kMovementSlotLook], -320);
}

TEST_F(InputTest, StrafeKeyTurnsTurningIntoSideMoves)
{
    Press(kKeyAlt);
    Press(kKeyRightArrow);
    ApplyInputEvent(InputEvent{kInputEventMouseMotion, 16, 0});
    const TicCommand command = BuildTic();
    // Neither the arrow nor the mouse may leave a turn behind while strafing: both go into the
    // side move.
    EXPECT_EQ(command.angle_turn, 0);
    // 24 x 160 / 64 + (0 + 1 x (0 + 24 x 1)) = 84, held at the run speed 50.
    EXPECT_EQ(command.side_move, 50);
}

TEST_F(InputTest, FlippedLevelsNegateTurningAndStrafing)
{
    fliplevels.SetInt(1);
    Press(kKeyRightArrow);
    Press('d');
    Press(kKeyUpArrow);
    const TicCommand command = BuildTic();
    EXPECT_EQ(command.angle_turn, -320);
    EXPECT_EQ(command.side_move, -24);
    // Forward stays positive, because mirroring a level swaps left and right but not front and
    // back.
    EXPECT_EQ(command.forward_move, 25);
}

TEST_F(InputTest, HalfTurnKeyAddsExactlyHalfATurnOnce)
{
    in_stageturn.SetInt(0);  // the same turn every tic
    Press(kKeyRightArrow);
    const int16_t plain = BuildTic().angle_turn;
    Press('q');
    const int16_t turned = BuildTic().angle_turn;
    // The sum overflows the signed 16-bit turn, so the difference is compared as unsigned. 640 +
    // 32768 is stored as -32128, and -32128 - 640 = -32768, which is 0x8000.
    EXPECT_EQ(static_cast<uint16_t>(turned - plain), 0x8000);
    EXPECT_EQ(BuildTic().angle_turn, plain);  // still held: no second half turn
    Release('q');
    BuildTic();  // released during this tic: still held
    BuildTic();
    Press('q');
    EXPECT_EQ(static_cast<uint16_t>(BuildTic().angle_turn - plain), 0x8000);
}

TEST_F(InputTest, HeldWeaponKeyChangesWeaponOnce)
{
    Press('3');
    EXPECT_EQ(BuildTic().buttons, kButtonChangeWeapon | (3 << kButtonWeaponShift));
    for (int tic = 0; tic < 10; tic++)
        EXPECT_EQ(BuildTic().buttons, 0);
    Release('3');
    EXPECT_EQ(BuildTic().buttons, 0);  // released during this tic: still seen, latch spent
    EXPECT_EQ(BuildTic().buttons, 0);
    Press('3');
    EXPECT_EQ(BuildTic().buttons, 0x1C);
    Release('3');
    BuildTic();
    // The first of these two tics still sees the released key. Only the second finds it up and
    // lets the next press count.
    BuildTic();

    // Weapon 0 comes first; next and previous weapon have their own codes.
    Press('0');
    Press(kKeyWheelUp);
    // Weapon 0 shifts to no bits at all, so the change bit alone selects it. The wheel's code is
    // left out although that key is down too.
    EXPECT_EQ(BuildTic().buttons, kButtonChangeWeapon);
    Release('0');
    Release(kKeyWheelUp);
    BuildTic();
    BuildTic();
    Press(kKeyWheelUp);
    EXPECT_EQ(BuildTic().buttons, 0x74);
}

TEST_F(InputTest, ButtonsAndExtendedButtons)
{
    Press(kKeyMouse1);
    Press(kKeySpace);
    Press('e');
    Press('r');
    Press(kKeyHome);
    TicCommand command = BuildTic();
    EXPECT_EQ(command.buttons, kButtonAttack | kButtonUse);
    EXPECT_EQ(command.extended_buttons,
              kExtendedButtonSecondAttack | kExtendedButtonReload | kExtendedButtonCentre);

    // Zoom is a one-shot; the use button is withheld while player 1 waits to be reborn.
    Player player;
    player.player_state_ = kPlayerStateReborn;
    players[0] = &player;
    Press('z');
    command = BuildTic();
    // Space is still held from the first command, yet use is missing. Attack stays because it
    // repeats for as long as its key is down.
    EXPECT_EQ(command.buttons, kButtonAttack);
    EXPECT_TRUE(command.extended_buttons & kExtendedButtonZoom);
    EXPECT_FALSE(BuildTic().extended_buttons & kExtendedButtonZoom);
}

TEST_F(InputTest, AutorunKeyTogglesRunningOncePerPress)
{
    Press(kKeyCapsLock);
    BuildTic();
    // The key writes to the setting itself, so the new state outlasts the key. The second tic must
    // not switch it back while the key is held.
    EXPECT_EQ(in_running.value_, 1);
    BuildTic();
    EXPECT_EQ(in_running.value_, 1);
    Release(kKeyCapsLock);
    BuildTic();
    BuildTic();
    Press(kKeyCapsLock);
    BuildTic();
    EXPECT_EQ(in_running.value_, 0);
}

TEST_F(InputTest, TurboScalesTheSpeedTables)
{
    const struct
    {
        int percent;
        int forward[2];
        int side[2];
    } cases[] = {
        {100, {25, 50}, {24, 40}},
        {200, {50, 100}, {48, 80}},
        {10, {2, 5}, {2, 4}},
        {400, {100, 200}, {96, 160}},
    };
    for (const auto &row : cases)
    {
        // The rows follow each other without a reset, so each percentage must start from the base
        // speeds. 25 at 10 percent is 2 after rounding down; scaling the 50 left by the row before
        // would give 5.
        SetTurboScale(row.percent);
        EXPECT_EQ(forward_speeds[0], row.forward[0]) << row.percent;
        EXPECT_EQ(forward_speeds[1], row.forward[1]) << row.percent;
        EXPECT_EQ(side_speeds[0], row.side[0]) << row.percent;
        EXPECT_EQ(side_speeds[1], row.side[1]) << row.percent;
    }
}

TEST_F(InputTest, TurboAboveTheByteRangeHoldsMovesAtTheLimitInsteadOfWrapping)
{
    SetTurboScale(400);
    Press(kKeyShift);
    Press(kKeyUpArrow);
    Press('d');
    TicCommand command = BuildTic();
    // The tables hold 200 and 160 here. In a signed byte 200 would wrap to -56 and send the player
    // backwards.
    EXPECT_EQ(command.forward_move, 127);
    EXPECT_EQ(command.side_move, 127);
    Release(kKeyUpArrow);
    Release('d');
    // Released keys still count in this tic. Without it, forward and backward would be held
    // together in the next command.
    BuildTic();
    Press(kKeyDownArrow);
    Press('a');
    command = BuildTic();
    // The lower limit is -127 and not -128, so both directions have the same top speed.
    EXPECT_EQ(command.forward_move, -127);
    EXPECT_EQ(command.side_move, -127);
}

// The sticks are read from a virtual SDL game controller.
class StickTest : public InputTest
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        // The virtual controller has 6 axes, 15 buttons and no hats.
        ASSERT_GE(SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0), 0);
        total_joysticks = SDL_NumJoysticks();
        OpenGamepad(1);
        ASSERT_NE(gamepad, nullptr);
        // Runs after the gamepad is open, so that its two empty tics read this stick and replace
        // any older readings.
        InputTest::SetUp();
    }
    void TearDown() override
    {
        // Controller state is dropped while SDL's controller subsystem is still running.
        ResetControllerState();
        InputTest::TearDown();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    static void SetAxis(int axis, int value)
    {
        SDL_JoystickSetVirtualAxis(joystick, axis, static_cast<Sint16>(value));
        // SDL applies a virtual axis value only at the next update, so without this call the
        // builder would read the old position.
        SDL_JoystickUpdate();
    }
};

TEST_F(StickTest, SticksAverageTwoReadingsAndKeepTheDeadZone)
{
    joystick_axis2 = 6;  // left stick y: forward, pushed up reads negative
    joystick_axis1 = 7;  // left stick x: strafe
    joystick_deadzone_axis_0.SetFloat(0.1f);
    joystick_deadzone_axis_1.SetFloat(0.1f);

    SetAxis(0, 3000);  // inside the dead zone of 3276.8
    BuildTic();
    BuildTic();
    EXPECT_FLOAT_EQ(joystick_forces[kMovementSlotStrafe], 0);

    SetAxis(0, 32767);
    SetAxis(1, -32768);
    // Averaging the readings 3000 and 32767 gives 17883.5, about 0.55 of the full range and so
    // between the two limits below.
    BuildTic();
    EXPECT_GT(joystick_forces[kMovementSlotStrafe], 0.5f);  // average with the last reading
    EXPECT_LT(joystick_forces[kMovementSlotStrafe], 1.0f);
    // Both averaged readings are now the full one, so the force reaches 1 and the moves equal
    // those of a walking key press.
    const TicCommand command = BuildTic();
    EXPECT_FLOAT_EQ(joystick_forces[kMovementSlotStrafe], 1.0f);
    EXPECT_FLOAT_EQ(joystick_forces[kMovementSlotForward], 1.0f);
    EXPECT_EQ(command.forward_move, 25);
    EXPECT_EQ(command.side_move, 24);

    // The forward key adds 1 to the stick's 1: walking 25 x 2 = 50, kept by the run clamp.
    Press(kKeyUpArrow);
    EXPECT_EQ(BuildTic().forward_move, 50);
}

TEST_F(StickTest, AxisSettingsChooseTheSlotAndALaterAxisReplacesAnEarlier)
{
    joystick_axis1 = 1;   // axis 0 turns
    joystick_axis3 = 2;   // axis 2 turns the other way and replaces axis 0
    joystick_axis4 = 11;  // a trigger choice: read, drives nothing
    SetAxis(0, 32767);
    SetAxis(2, 16384);
    SetAxis(3, 32767);
    BuildTic();
    BuildTic();
    // 16384 is half the range, and setting 2 reverses it. Axis 0 at full deflection adds nothing:
    // a sum would have given +0.5.
    EXPECT_FLOAT_EQ(joystick_forces[kMovementSlotTurn], -0.5f);
    EXPECT_FLOAT_EQ(joystick_forces[kMovementSlotLook], 0);
    EXPECT_FLOAT_EQ(joystick_forces[kMovementSlotOff], 0);
}
}  // namespace
