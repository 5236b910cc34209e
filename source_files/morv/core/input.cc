// Input events, key states, bindings and tic-command building.

#include "morv/core/input.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kri/message.h"
#include "morv/core/console.h"
#include "morv/core/console_variable.h"
#include "morv/core/controllers.h"
#include "morv/core/game_flow_seams.h"
#include "morv/core/input_responders.h"

// Carries input from a ring of waiting events to the local player's tic command. Posted events
// stay in the ring until dispatch offers each to the responders; what the game side applies
// becomes key-state bits and summed mouse motion. The command builder samples the sticks, adds
// held keys and the mouse sums, and scales the result by the speed tables into turn, look and move
// fields before it sets the buttons. A released key keeps its down bit until the clearing pass, so
// clearing has to follow building. The key-name functions at the end convert codes to text and
// back.
InputEvent event_queue[kInputEventQueueSize];
int event_head = 0;
int event_tail = 0;

uint8_t key_states[kKeyStateCount];
float joystick_forces[kMovementSlotCount];
float mouse_accumulators[kMovementSlotCount];

int forward_speeds[2] = {25, 50};
int side_speeds[2] = {24, 40};
int turn_held_tics = 0;
int look_held_tics = 0;

ConsoleVariable joystick_deadzone_axis_0("joystick_deadzone_axis_0", "0.1",
                                         kConsoleVariableFlagArchive, nullptr, 0.01f, 0.99f);
ConsoleVariable joystick_deadzone_axis_1("joystick_deadzone_axis_1", "0.1",
                                         kConsoleVariableFlagArchive, nullptr, 0.01f, 0.99f);
ConsoleVariable joystick_deadzone_axis_2("joystick_deadzone_axis_2", "0.1",
                                         kConsoleVariableFlagArchive, nullptr, 0.01f, 0.99f);
ConsoleVariable joystick_deadzone_axis_3("joystick_deadzone_axis_3", "0.1",
                                         kConsoleVariableFlagArchive, nullptr, 0.01f, 0.99f);
ConsoleVariable joystick_deadzone_axis_4("joystick_deadzone_axis_4", "0.1",
                                         kConsoleVariableFlagArchive, nullptr, 0.01f, 0.99f);
ConsoleVariable joystick_deadzone_axis_5("joystick_deadzone_axis_5", "0.1",
                                         kConsoleVariableFlagArchive, nullptr, 0.01f, 0.99f);
ConsoleVariable in_running("in_running", "1", kConsoleVariableFlagArchive);
ConsoleVariable in_stageturn("in_stageturn", "1", kConsoleVariableFlagArchive);
ConsoleVariable debug_mouse("debug_mouse", "0");
ConsoleVariable debug_joyaxis("debug_joyaxis", "0");
ConsoleVariable mouse_x_sensitivity("mouse_x_sensitivity", "10.0", kConsoleVariableFlagArchive);
ConsoleVariable mouse_y_sensitivity("mouse_y_sensitivity", "10.0", kConsoleVariableFlagArchive);
ConsoleVariable turn_speed("turn_speed", "1.0", kConsoleVariableFlagArchive);
ConsoleVariable vertical_look_speed("vertical_look_speed", "1.0", kConsoleVariableFlagArchive);
ConsoleVariable forward_speed("forward_speed", "1.0", kConsoleVariableFlagArchive);
ConsoleVariable side_speed("side_speed", "1.0", kConsoleVariableFlagArchive);
ConsoleVariable fly_speed("fly_speed", "1.0", kConsoleVariableFlagArchive);

namespace
{
int dropped_events = 0;

const int kAngleTurnSpeeds[3] = {640, 1280, 320};  // walking, running, slow stage turn
const int kLookSpeeds[2] = {400, 800};
const int kSlowLookSpeed = 200;
const int kFlySpeeds[2] = {20, 30};
constexpr int kSlowTurnIndex = 2;
constexpr int kHeldTicsBeforeFullSpeed = 5;

// Last reading of each stick axis, which ReadSticks averages with the next one. ResetInputState
// leaves these values alone.
int previous_axis_values[4] = {};

// The one-shot keys act once per press: armed until held, re-armed when let go.
bool weapon_latch = true;
bool half_turn_latch = true;
bool zoom_latch = true;
bool autorun_latch = true;
bool inventory_previous_latch = true;
bool inventory_use_latch = true;
bool inventory_next_latch = true;

// The stick axes 0 to 3: their settings and dead zones.
struct StickAxis
{
    const int *setting;
    ConsoleVariable *dead_zone;
};

// The rows hold addresses, so a changed axis setting or dead zone takes effect at the next
// ReadSticks.
const StickAxis kStickAxes[4] = {
    {&joystick_axis1, &joystick_deadzone_axis_0},
    {&joystick_axis2, &joystick_deadzone_axis_1},
    {&joystick_axis3, &joystick_deadzone_axis_2},
    {&joystick_axis4, &joystick_deadzone_axis_3},
};

struct KeyName
{
    int code;
    const char *name;
};

// Searched in order; the earlier of two rows with one code wins.
const KeyName kKeyNames[] = {
    {174, "Right Arrow"},
    {172, "Left Arrow"},
    {173, "Up Arrow"},
    {175, "Down Arrow"},
    {27, "Escape"},
    {13, "Enter"},
    {9, "Tab"},
    {127, "Backspace"},
    {61, "Equals"},
    {45, "Minus"},
    {182, "Shift"},
    {157, "Ctrl"},
    {184, "Alt"},
    {210, "Insert"},
    {211, "Delete"},
    {209, "PageDown"},
    {201, "PageUp"},
    {199, "Home"},
    {207, "End"},
    {198, "ScrollLock"},
    {197, "NumLock"},
    {254, "CapsLock"},
    {207, "End"},
    {39, "'"},
    {32, "Space"},
    {96, "`"},
    {255, "Pause"},
    {187, "F1"},
    {188, "F2"},
    {189, "F3"},
    {190, "F4"},
    {191, "F5"},
    {192, "F6"},
    {193, "F7"},
    {194, "F8"},
    {195, "F9"},
    {196, "F10"},
    {215, "F11"},
    {216, "F12"},
    {224, "KP_0"},
    {225, "KP_1"},
    {226, "KP_2"},
    {227, "KP_3"},
    {228, "KP_4"},
    {229, "KP_5"},
    {230, "KP_6"},
    {231, "KP_7"},
    {232, "KP_8"},
    {233, "KP_9"},
    {234, "KP_DOT"},
    {235, "KP_PLUS"},
    {236, "KP_MINUS"},
    {237, "KP_STAR"},
    {238, "KP_SLASH"},
    {239, "KP_EQUAL"},
    {240, "KP_ENTER"},
    {256, "Mouse1"},
    {257, "Mouse2"},
    {258, "Mouse3"},
    {259, "Mouse4"},
    {260, "Mouse5"},
    {261, "Mouse6"},
    {270, "Wheel Up"},
    {271, "Wheel Down"},
    {273, "A Button"},
    {274, "B Button"},
    {275, "X Button"},
    {276, "Y Button"},
    {277, "Back Button"},
    {278, "Guide Button"},
    {279, "Start Button"},
    {280, "Left Stick"},
    {281, "Right Stick"},
    {282, "Left Shoulder"},
    {283, "Right Shoulder"},
    {284, "DPad Up"},
    {285, "DPad Down"},
    {286, "DPad Left"},
    {287, "DPad Right"},
    {284, "Misc1 Button"},
    {285, "Paddle 1"},
    {286, "Paddle 2"},
    {287, "Paddle 3"},
    {288, "Paddle 4"},
    {289, "Touchpad"},
    {290, "Left Trigger"},
    {291, "Right Trigger"},
};

int NextQueueIndex(int index)
{
    return (index + 1) % kInputEventQueueSize;
}

bool IsQueueFull()
{
    // One slot stays empty, because equal indexes already mean an empty ring. With the tail at 0
    // and the head at 127, the next index wraps to 0 and the ring is full with 127 events.
    return NextQueueIndex(event_head) == event_tail;
}

bool HasKeyState(int key)
{
    return key >= 0 && key < kKeyStateCount;
}

void MarkKeyReleased(int key)
{
    // The down bit stays set, so a key pressed and let go between two tics still counts as held in
    // the next command.
    if (HasKeyState(key))
        key_states[key] |= kKeyStateReleased;
}

// Slot of an axis setting (0 = off, 1/2 turn ... 9/10 fly); settings beyond drive nothing.
int SlotOfAxisSetting(int setting)
{
    // Settings 1 and 2 both give slot 1, since 3 / 2 truncates to 1; 9 and 10 give slot 5. Setting
    // 11 gives 6, which is outside the slots and becomes -1.
    const int slot = (setting + 1) / 2;
    return (slot >= 0 && slot < kMovementSlotCount) ? slot : -1;
}

bool AxisSettingIsNegative(int setting)
{
    // Setting 0 counts as negative too, but its value lands in slot 0, which no builder reads.
    return setting % 2 == 0;
}

// Fires once per press: true when held and armed, which disarms; let go re-arms.
bool FireOneShot(bool held, bool *armed)
{
    if (!held)
    {
        *armed = true;
        return false;
    }
    if (!*armed)
        return false;
    *armed = false;
    return true;
}

float Clamp(float value, float low, float high)
{
    return value < low ? low : (value > high ? high : value);
}

// Rounds halves away from zero, as every rounding of the builder does.
int RoundToInt(float value)
{
    return static_cast<int>(std::lround(value));
}

// The movement fields are signed bytes: a turbo scale above 254 gives run speeds beyond
// their range, so the value is held at the byte's limit instead of wrapping.
int8_t ToMoveByte(int value)
{
    if (value > 127)
        return 127;
    if (value < -127)
        return -127;
    return static_cast<int8_t>(value);
}

int16_t ToAngleUnits(int value)
{
    // Keeps the low 16 bits, so angles wrap around instead of saturating: 40000 becomes -25536.
    return static_cast<int16_t>(static_cast<uint16_t>(value));
}

float HeldForce(int positive_binding, int negative_binding)
{
    // Opposite keys held together cancel to 0.
    return (IsBindingHeld(positive_binding) ? 1.0f : 0.0f) -
           (IsBindingHeld(negative_binding) ? 1.0f : 0.0f);
}

void ReadSticks()
{
    for (int axis = 0; axis < 4; axis++)
    {
        const int setting = *kStickAxes[axis].setting;
        if (setting == 0)
            continue;
        const int reading = GetGamepadAxis(axis);
        // Averaging with the previous reading smooths jitter at the cost of a little lag: 8000
        // followed by 16000 gives 12000, a force of about 0.37.
        const int raw = (reading + previous_axis_values[axis]) >> 1;
        previous_axis_values[axis] = reading;
        KRI_ASSERT(abs(raw) <= 32768);
        float value = static_cast<float>(raw) / 32768.0f;
        // Values inside the dead zone drop to 0 and the rest are not rescaled, so with 0.1 the
        // force starts at about 0.1. The next branch snaps the positive end, 32767 / 32768, to a
        // full 1.
        if (kStickAxes[axis].dead_zone->float_value_ > std::fabs(value))
            value = 0;
        else if (std::fabs(value) >= 32767.0f / 32768.0f)
            value = value >= 0 ? 1.0f : -1.0f;
        if (AxisSettingIsNegative(setting))
            value = -value;
        if (debug_joyaxis.value_ == axis + 1)
            PrintMessage("Axis%d : raw %+05d --> %+7.3f\n", axis + 1, raw, value);
        const int slot = SlotOfAxisSetting(setting);
        // This assigns rather than adds: when two axes are set to the same slot, the
        // higher-numbered axis wins.
        if (slot >= 0)
            joystick_forces[slot] = value;
    }
}

// Speed index of turning (or looking): the slow stage speed until the force has been held
// beyond kHeldTicsBeforeFullSpeed tics.
bool HasHeldLongEnough(float force, int *held_tics)
{
    // A force of 0.2 or less restarts the count. Held from rest, tics 1 to 5 return false and tic
    // 6 is the first to return true, so this must run just once per tic for each counter.
    if (std::fabs(force) <= 0.2f)
    {
        *held_tics = 0;
        return false;
    }
    (*held_tics)++;
    return *held_tics > kHeldTicsBeforeFullSpeed;
}

struct ExtendedButtonKey
{
    const int *binding;
    uint16_t bit;
};

const ExtendedButtonKey kHeldExtendedButtons[] = {
    {&key_second_attack, kExtendedButtonSecondAttack},
    {&key_third_attack, kExtendedButtonThirdAttack},
    {&key_fourth_attack, kExtendedButtonFourthAttack},
    {&key_reload, kExtendedButtonReload},
    {&key_action1, kExtendedButtonAction1},
    {&key_action2, kExtendedButtonAction2},
    {&key_look_center, kExtendedButtonCentre},
};

const int *const kWeaponKeys[10] = {&key_weapon0, &key_weapon1, &key_weapon2, &key_weapon3,
                                    &key_weapon4, &key_weapon5, &key_weapon6, &key_weapon7,
                                    &key_weapon8, &key_weapon9};

// Turns the held weapon keys into one weapon change per press. The lowest numbered slot wins, then
// next, then previous.
void ChooseWeapon(TicCommand *command)
{
    int weapon_key = -1;
    for (int slot = 0; slot < 10 && weapon_key < 0; slot++)
    {
        if (IsBindingHeld(*kWeaponKeys[slot]))
            weapon_key = slot;
    }
    if (weapon_key < 0 && IsBindingHeld(key_next_weapon))
        weapon_key = kWeaponKeyNext;
    if (weapon_key < 0 && IsBindingHeld(key_previous_weapon))
        weapon_key = kWeaponKeyPrevious;
    if (weapon_key < 0)
    {
        // The latch is shared by all weapon keys and re-arms only in a tic where none is held.
        // Rolling from one weapon key to another without a gap therefore selects nothing new.
        weapon_latch = true;
        return;
    }
    if (!weapon_latch)
        return;
    command->buttons |= kButtonChangeWeapon | (weapon_key << kButtonWeaponShift);
    weapon_latch = false;
}

// Every FireOneShot call here has to run each tic, even with its key up, because that is what
// re-arms the latch.
void ApplyOneShotKeys(TicCommand *command)
{
    // Adds half of the 16-bit angle range to the turn already built: 640 + 32768 = 33408, stored
    // as -32128. It must come after BuildTurnAndLook, which assigns angle_turn and would overwrite
    // it.
    if (FireOneShot(IsBindingHeld(key_180), &half_turn_latch))
        command->angle_turn = ToAngleUnits(command->angle_turn + 0x8000);
    if (FireOneShot(IsBindingHeld(key_zoom), &zoom_latch))
        command->extended_buttons |= kExtendedButtonZoom;
    // The speed of this command is already chosen, so the toggle shows from the next command on.
    if (FireOneShot(IsBindingHeld(key_autorun), &autorun_latch))
        in_running.SetInt(in_running.value_ == 0 ? 1 : 0);
    if (FireOneShot(IsBindingHeld(key_inventory_previous), &inventory_previous_latch))
        command->extended_buttons |= kExtendedButtonInventoryPrevious;
    if (FireOneShot(IsBindingHeld(key_inventory_use), &inventory_use_latch))
        command->extended_buttons |= kExtendedButtonInventoryUse;
    if (FireOneShot(IsBindingHeld(key_inventory_next), &inventory_next_latch))
        command->extended_buttons |= kExtendedButtonInventoryNext;
}

// Adds to the sums rather than setting them, since several motion events can arrive before a
// command is built.
void ApplyMouseMotion(const InputEvent &event)
{
    float x = event.data1 * mouse_x_sensitivity.float_value_;
    float y = event.data2 * mouse_y_sensitivity.float_value_;
    // The signs are applied before the mouselook test, so an inverted axis stays inverted while
    // mouselook is held.
    if (AxisSettingIsNegative(mouse_axis_x))
        x = -x;
    if (AxisSettingIsNegative(mouse_axis_y))
        y = -y;
    if (debug_mouse.value_ != 0)
        PrintMessage("Mouse %+04d %+04d --> %+7.2f %+7.2f\n", event.data1, event.data2, x, y);
    // Mouselook overrides the slots chosen by the axis settings: horizontal motion turns and
    // vertical motion looks.
    if (IsBindingHeld(key_mouselook))
    {
        mouse_accumulators[kMovementSlotTurn] += x;
        mouse_accumulators[kMovementSlotLook] += y;
        return;
    }
    const int slot_x = SlotOfAxisSetting(mouse_axis_x);
    const int slot_y = SlotOfAxisSetting(mouse_axis_y);
    // Settings that drive nothing are sent to slot 0, which keeps -1 from being used as an index.
    mouse_accumulators[slot_x < 0 ? kMovementSlotOff : slot_x] += x;
    mouse_accumulators[slot_y < 0 ? kMovementSlotOff : slot_y] += y;
}
}  // namespace

void PostInputEvent(const InputEvent &event)
{
    if (IsQueueFull())
    {
        dropped_events++;
        return;
    }
    event_queue[event_head] = event;
    event_head = NextQueueIndex(event_head);
}

int CountDroppedInputEvents()
{
    return dropped_events;
}

void DispatchInputEvents()
{
    // Dropped events are reported here in one line, not at each failed post, so a flood of input
    // yields one warning per dispatch.
    if (dropped_events > 0)
    {
        PrintWarning("Input event queue full: %d events dropped\n", dropped_events);
        dropped_events = 0;
    }
    // The head is read again on each pass, so events posted by a responder are handled in this
    // same call.
    while (event_tail != event_head)
    {
        // The event is copied out, and the tail moves on only after the responders return. Until
        // then its slot still counts as used by the ring.
        const InputEvent event = event_queue[event_tail];
        // The movie responder, then the console, then the menus are offered the event first;
        // the game responder ends with ApplyInputEvent for what it does not use.
        if (!MovieResponder(event) && !ConsoleResponder(event) && !HandleMenuInput(event))
            GameResponder(event);
        event_tail = NextQueueIndex(event_tail);
    }
}

bool ApplyInputEvent(const InputEvent &event)
{
    switch (event.type)
    {
        case kInputEventKeyDown:
            // A new press clears the released bit. A key let go and pressed again within one tic
            // thus goes from 3 back to 1 and survives ClearReleasedKeys.
            if (HasKeyState(event.data1))
                key_states[event.data1] =
                    (key_states[event.data1] & ~kKeyStateReleased) | kKeyStateDown;
            return true;
        case kInputEventKeyUp:
            MarkKeyReleased(event.data1);
            return false;
        case kInputEventMouseMotion:
            ApplyMouseMotion(event);
            return true;
        default:
            return false;
    }
}

// Mouse sums, one-shot latches and the previous stick readings also keep their values.
void ResetInputState()
{
    for (uint8_t &state : key_states)
        state = 0;
    turn_held_tics = 0;
    look_held_tics = 0;
}

void ClearReleasedKeys()
{
    // Run this after all commands of the due tics are built; earlier, a quick tap (state 3) would
    // be lost before any command saw it.
    for (uint8_t &state : key_states)
    {
        if (state & kKeyStateReleased)
            state = 0;
    }
}

void ReleaseAllKeys()
{
    // Up to 512 keys may be down while the queue holds 127 events: key-ups that do not fit
    // are applied to the key states at once rather than lost.
    for (int key = 0; key < kKeyStateCount; key++)
    {
        if (!(key_states[key] & kKeyStateDown))
            continue;
        // Queued key-ups still pass through the responders at the next dispatch, while those
        // marked directly change only the key state.
        if (IsQueueFull())
            MarkKeyReleased(key);
        else
            PostInputEvent(InputEvent{kInputEventKeyUp, key, 0});
    }
}

bool KeyMatchesBinding(int binding, int key)
{
    // Example: 174 in the low half and 100 ('d') in the high half make 6553774, which matches
    // either key.
    const int first = binding & 0xFFFF;
    const int second = (binding >> 16) & 0xFFFF;
    return key == first || key == second;
}

bool IsBindingHeld(int binding)
{
    const int first = binding & 0xFFFF;
    const int second = (binding >> 16) & 0xFFFF;
    // Code 0 means no key, so an empty half is skipped instead of reading key_states[0].
    return (first != 0 && HasKeyState(first) && (key_states[first] & kKeyStateDown)) ||
           (second != 0 && HasKeyState(second) && (key_states[second] & kKeyStateDown));
}

namespace
{
// The stick and key forces of one tic, by movement slot.
struct MovementForces
{
    float turn, look, forward, strafe, fly;
};

MovementForces ReadForces()
{
    // ReadSticks writes only the slots its axes drive, so without this reset a force would linger
    // after its axis is switched off or reassigned.
    for (float &force : joystick_forces)
        force = 0;
    ReadSticks();
    MovementForces forces;
    // Stick and key add up, so a full stick plus its key gives 2. Turning uses that sum as it is,
    // whereas the moves are clamped later.
    forces.turn = joystick_forces[kMovementSlotTurn] + HeldForce(key_right, key_left);
    forces.look = joystick_forces[kMovementSlotLook] + HeldForce(key_look_up, key_look_down);
    forces.forward = joystick_forces[kMovementSlotForward] + HeldForce(key_up, key_down);
    forces.strafe =
        joystick_forces[kMovementSlotStrafe] + HeldForce(key_strafe_right, key_strafe_left);
    forces.fly = joystick_forces[kMovementSlotFly] + HeldForce(key_fly_up, key_fly_down);
    return forces;
}

void BuildTurnAndLook(const MovementForces &forces, bool strafing, int speed, TicCommand *command)
{
    const bool staged = in_stageturn.value_ != 0;
    // HasHeldLongEnough stands first in the condition so that its counter advances even when
    // in_stageturn is off; swapping the operands would stop it then.
    const int turn_index =
        (HasHeldLongEnough(forces.turn, &turn_held_tics) || !staged) ? speed : kSlowTurnIndex;
    const int look_speed = (HasHeldLongEnough(forces.look, &look_held_tics) || !staged)
                               ? kLookSpeeds[speed]
                               : kSlowLookSpeed;
    // While strafing, angle_turn keeps the 0 of the fresh command and BuildMoves uses the turn
    // input for sideways motion.
    if (!strafing)
    {
        const int A = kAngleTurnSpeeds[turn_index];
        // With the defaults, a held key turns 320 units per tic for five tics, then 640 walking or
        // 1280 running. The mouse shares that table entry: a motion of 8 at sensitivity 10 sums to
        // 80, and 320 * 80 / 64 = 400.
        int value = RoundToInt(A * mouse_accumulators[kMovementSlotTurn] / 64 +
                               turn_speed.float_value_ * (A * forces.turn));
        if (fliplevels.value_ != 0)
            value = -value;
        command->angle_turn = ToAngleUnits(value);
    }
    command->mlook_turn =
        ToAngleUnits(RoundToInt(look_speed * mouse_accumulators[kMovementSlotLook] / 64 +
                                look_speed * forces.look * vertical_look_speed.float_value_));
}

void BuildMoves(const MovementForces &forces, bool strafing, int speed, TicCommand *command)
{
    const float mouse_turn = mouse_accumulators[kMovementSlotTurn];
    const float mouse_strafe = mouse_accumulators[kMovementSlotStrafe];
    // The running forward speed caps forward, side and fly moves alike, walking or running, and it
    // moves with the turbo scale.
    const float M = static_cast<float>(forward_speeds[1]);  // every move's limit

    const float G = static_cast<float>(forward_speeds[speed]);
    command->forward_move =
        ToMoveByte(RoundToInt(Clamp(G * mouse_accumulators[kMovementSlotForward] / 64 +
                                        forward_speed.float_value_ * (G * forces.forward),
                                    -M, M)));

    const float N = static_cast<float>(side_speeds[speed]);
    float side;
    // Turn input joins the side move here: walking with the strafe-right and turn-right keys gives
    // 24 + 24 = 48, just under the default limit of 50.
    if (strafing)
        side =
            N * mouse_turn / 64 + (N * mouse_strafe / 64 +
                                   side_speed.float_value_ * (N * forces.strafe + N * forces.turn));
    else
        side = N * mouse_strafe / 64 + side_speed.float_value_ * (N * forces.strafe);
    // Clamping comes before the flip; the limits are symmetric, so mirroring the value cannot push
    // it past them.
    int side_value = RoundToInt(Clamp(side, -M, M));
    if (fliplevels.value_ != 0)
        side_value = -side_value;
    command->side_move = ToMoveByte(side_value);

    // Fly speeds do not follow the turbo scale, but their limit does: at 40 percent M is 20, which
    // holds a running fly move of 30 to 20.
    const float R = static_cast<float>(kFlySpeeds[speed]);
    command->upward_move = ToMoveByte(RoundToInt(Clamp(
        R * mouse_accumulators[kMovementSlotFly] / 64 + forces.fly * R * fly_speed.float_value_, -M,
        M)));
}

void BuildButtons(TicCommand *command)
{
    // A plain assignment, so it has to stay ahead of the steps that OR their bits into buttons.
    if (IsBindingHeld(key_fire))
        command->buttons = kButtonAttack;
    if (IsBindingHeld(key_use) && !IsLocalPlayerAwaitingRebirth())
        command->buttons |= kButtonUse;
    for (const ExtendedButtonKey &row : kHeldExtendedButtons)
    {
        if (IsBindingHeld(*row.binding))
            command->extended_buttons |= row.bit;
    }
    ChooseWeapon(command);
    ApplyOneShotKeys(command);
}
}  // namespace

// Builds one command from scratch. The order matters: forces are sampled first, both move builders
// read the same mouse sums, and the one-shot keys come last because they modify the finished turn.
void BuildTicCommand(TicCommand *command)
{
    const MovementForces forces = ReadForces();
    *command = TicCommand{};
    const bool strafing = IsBindingHeld(key_strafe);
    // The speed key inverts in_running: with autorun on, holding it walks; with autorun off,
    // holding it runs.
    const bool running = IsBindingHeld(key_speed) != (in_running.value_ != 0);
    const int speed = running ? 1 : 0;  // index into the speed tables

    BuildTurnAndLook(forces, strafing, speed, command);
    BuildMoves(forces, strafing, speed, command);
    BuildButtons(command);

    // The mouse sums are spent by one command. When several tics are built in a row, the first
    // takes all the motion, while held keys and sticks act in each.
    for (float &accumulated : mouse_accumulators)
        accumulated = 0;
}

// Integer division truncates. 100 restores the starting 25, 50, 24 and 40; 255 gives 63, 127, 61
// and 102.
void SetTurboScale(int percent)
{
    forward_speeds[0] = percent / 4;
    forward_speeds[1] = percent / 2;
    side_speeds[0] = percent * 24 / 100;
    side_speeds[1] = percent * 40 / 100;
}

int KeyNameToCode(const char *name)
{
    if (name[0] != 0 && name[1] == 0)
    {
        // Single characters from ',' to ']', which include digits and capitals, and 'a' to 'z' are
        // their own codes. Others, such as the apostrophe, go on to the table.
        const int key = static_cast<unsigned char>(name[0]);
        if ((key >= 'a' && key <= 'z') || (key >= ',' && key <= ']'))
            return key;
    }
    for (const KeyName &row : kKeyNames)
    {
        if (std::strcmp(row.name, name) == 0)
            return row.code;
    }
    int code = 0;
    char tail = 0;
    // The extra %c catches trailing text: "Key005" converts one item and gives 5, but "Key1000"
    // reads 100 and then '0', converts two and is refused.
    if (std::sscanf(name, "Key%3d%c", &code, &tail) == 1 && code >= 0 && code < kKeyStateCount)
        return code;
    return -1;
}

const char *KeyCodeToName(int key)
{
    static char buffer[32];
    // This test precedes the table, so 45 is written as "-" and 61 as "=", although KeyNameToCode
    // also accepts "Minus" and "Equals".
    if ((key >= 'a' && key <= 'z') || (key >= ',' && key <= ']'))
    {
        buffer[0] = static_cast<char>(key);
        buffer[1] = 0;
        return buffer;
    }
    for (const KeyName &row : kKeyNames)
    {
        if (row.code == key)
        {
            std::snprintf(buffer, sizeof(buffer), "%s", row.name);
            return buffer;
        }
    }
    // Three digits with leading zeros match what KeyNameToCode parses: code 5 becomes "Key005".
    std::snprintf(buffer, sizeof(buffer), "Key%03d", key);
    return buffer;
}
