// Input events, key codes, key bindings and the building of the local tic command.
//
// Every key, mouse and gamepad event travels from the SDL event pump (controllers.h) through
// the 128-entry event queue here to the responders; the game side keeps 512 key-state bytes
// up to date and accumulates mouse motion, and BuildTicCommand turns key states, mouse
// motion and gamepad sticks into the local player's TicCommand once per tic.
//
// Rules for callers: post with PostInputEvent (a full queue drops the new event and counts
// it); the tic loop dispatches, builds the commands of the tics due and then calls
// ClearReleasedKeys once. Main thread only; nothing here allocates per event or per tic.

#pragma once

#include <cstdint>

#include "morv/core/settings.h"
#include "morv/core/tic_command.h"

enum InputEventType
{
    kInputEventKeyDown = 0,
    kInputEventKeyUp = 1,
    kInputEventMouseMotion = 2,
};

struct InputEvent
{
    int32_t type;   // InputEventType
    int32_t data1;  // key code, or horizontal motion (right positive)
    int32_t data2;  // vertical motion (up positive); 0 for key events from the pump
};

constexpr int kInputEventQueueSize = 128;

extern InputEvent event_queue[kInputEventQueueSize];
extern int event_head;  // write index
extern int event_tail;  // read index; equal to event_head when empty

// Key codes. Printable keys are their lower-case ASCII character; these are the others.
constexpr int kKeyTab = 9;
constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;
constexpr int kKeySpace = 32;
constexpr int kKeyMinus = 45;
constexpr int kKeyEquals = 61;
constexpr int kKeyBackquote = 96;
constexpr int kKeyBackspace = 127;
constexpr int kKeyCtrl = 157;
constexpr int kKeyLeftArrow = 172;
constexpr int kKeyUpArrow = 173;
constexpr int kKeyRightArrow = 174;
constexpr int kKeyDownArrow = 175;
constexpr int kKeyShift = 182;
constexpr int kKeyAlt = 184;
constexpr int kKeyF1 = 187;  // F1 to F10 are 187 to 196
constexpr int kKeyF10 = 196;
constexpr int kKeyNumLock = 197;
constexpr int kKeyScrollLock = 198;
constexpr int kKeyHome = 199;
constexpr int kKeyPageUp = 201;
constexpr int kKeyEnd = 207;
constexpr int kKeyPageDown = 209;
constexpr int kKeyInsert = 210;
constexpr int kKeyDelete = 211;
constexpr int kKeyPrintScreen = 212;
constexpr int kKeyF11 = 215;
constexpr int kKeyF12 = 216;
constexpr int kKeyKeypad0 = 224;  // keypad 0 to 9 are 224 to 233
constexpr int kKeyKeypad1 = 225;
constexpr int kKeyKeypadDot = 234;
constexpr int kKeyKeypadPlus = 235;
constexpr int kKeyKeypadMinus = 236;
constexpr int kKeyKeypadStar = 237;
constexpr int kKeyKeypadSlash = 238;
constexpr int kKeyKeypadEquals = 239;
constexpr int kKeyKeypadEnter = 240;
constexpr int kKeyCapsLock = 254;
constexpr int kKeyPause = 255;
constexpr int kKeyMouse1 = 256;  // mouse buttons 1 to 6 are 256 to 261
constexpr int kKeyMouse2 = 257;
constexpr int kKeyMouse3 = 258;
constexpr int kKeyWheelUp = 270;
constexpr int kKeyWheelDown = 271;
constexpr int kKeyGamepadButton = 273;  // plus the SDL button index (A = 0)
constexpr int kKeyGamepadA = kKeyGamepadButton + 0;
constexpr int kKeyGamepadB = kKeyGamepadButton + 1;
constexpr int kKeyGamepadBack = kKeyGamepadButton + 4;
constexpr int kKeyGamepadStart = kKeyGamepadButton + 6;
constexpr int kKeyDPadUp = kKeyGamepadButton + 11;
constexpr int kKeyDPadDown = kKeyGamepadButton + 12;
constexpr int kKeyDPadLeft = kKeyGamepadButton + 13;
constexpr int kKeyDPadRight = kKeyGamepadButton + 14;
constexpr int kKeyLeftTrigger = 290;
constexpr int kKeyRightTrigger = 291;
constexpr int kKeyStateCount = 512;  // codes from here on have no key state

// Key states: bit kKeyStateDown = held or pressed during this tic, bit kKeyStateReleased =
// a key-up arrived during this tic.
constexpr uint8_t kKeyStateDown = 1;
constexpr uint8_t kKeyStateReleased = 2;
extern uint8_t key_states[kKeyStateCount];

// Movement slots of joystick_forces and mouse_accumulators; slot 0 collects what is off.
enum MovementSlot
{
    kMovementSlotOff = 0,
    kMovementSlotTurn = 1,
    kMovementSlotLook = 2,
    kMovementSlotForward = 3,
    kMovementSlotStrafe = 4,
    kMovementSlotFly = 5,
};
constexpr int kMovementSlotCount = 6;
extern float joystick_forces[kMovementSlotCount];
extern float mouse_accumulators[kMovementSlotCount];

// The axis settings (mouse_axis_x ... joystick_axis4) and the key bindings are settings of
// settings.h: an axis setting v drives slot (v + 1) / 2, + when v is odd and - when even
// (0 off, 11 and 12 drive nothing); a binding holds two key codes, the first in the low 16
// bits and the second in the high 16 bits, 0 = no key.

// Speed tables; forward_speeds and side_speeds follow the turbo scale. Index 0 walking,
// 1 running, and for turning 2 the slow stage-turn speed.
extern int forward_speeds[2];
extern int side_speeds[2];
extern int turn_held_tics;
extern int look_held_tics;

extern ConsoleVariable joystick_deadzone_axis_0, joystick_deadzone_axis_1;
extern ConsoleVariable joystick_deadzone_axis_2, joystick_deadzone_axis_3;
extern ConsoleVariable joystick_deadzone_axis_4, joystick_deadzone_axis_5;
extern ConsoleVariable in_running;
extern ConsoleVariable in_stageturn;
extern ConsoleVariable debug_mouse;
extern ConsoleVariable debug_joyaxis;
extern ConsoleVariable mouse_x_sensitivity, mouse_y_sensitivity;
extern ConsoleVariable turn_speed, vertical_look_speed, forward_speed, side_speed, fly_speed;

// The queue. A full queue (127 unread events) keeps its events and drops the new one.
void PostInputEvent(const InputEvent &event);
void DispatchInputEvents();
int CountDroppedInputEvents();  // events dropped since the last dispatch

// Game-side application of one event; the result says whether it was eaten.
bool ApplyInputEvent(const InputEvent &event);
void ResetInputState();    // all key states 0, held-tic counters 0; the queue stays
void ClearReleasedKeys();  // every key with kKeyStateReleased becomes 0
void ReleaseAllKeys();     // a key-up for every key that is down

bool KeyMatchesBinding(int binding, int key);
bool IsBindingHeld(int binding);

// Fills the local player's command for one tic (the caller then sets player_index).
void BuildTicCommand(TicCommand *command);
void SetTurboScale(int percent);

// Printable name of a key in a shared static buffer, valid until the next call.
const char *KeyCodeToName(int key);
// The inverse of KeyCodeToName: the code of a name of the key-name table, a printable key or
// "Key%03d"; -1 for no such name.
int KeyNameToCode(const char *name);
