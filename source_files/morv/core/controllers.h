// Game controllers, the application state and the SDL event pump.
//
// PumpEvents turns everything SDL reports into the program's InputEvents (input.h) and
// into the application state the main loop obeys: window focus toggles the active bit, the
// quit request sets the quit bit. This module also owns the one gamepad the program uses:
// start-up, hot-plug rescans, raw stick reads for the tic-command builder, the console
// listing and shutdown. Gamepad problems are logged, never fatal. Main thread only.

#pragma once

#include <SDL2/SDL.h>

enum ApplicationStateBit
{
    kApplicationActive = 1,  // the window has focus and the game runs
    kApplicationQuit = 2,    // the program is to end (stays set once set)
};

extern int app_state;  // starts as kApplicationActive

extern SDL_GameController *gamepad;  // the open controller, null when none
extern SDL_Joystick *joystick;       // the joystick opened for it, null when none
extern int total_joysticks;          // joystick count at the last (re)scan
extern int selected_gamepad;         // wanted: 0 none, 1..4
extern int current_gamepad;          // 1-based number last opened, 0 none
extern int gamepad_instance_id;      // SDL instance id of the open pad, -1 none
extern bool gamepad_disabled;        // no_joystick option or a failed start
extern bool alt_down;                // an Alt (or GUI) key is held
extern bool skip_next_motion;        // drop the next motion (focus returned)
extern bool left_trigger_down;
extern bool right_trigger_down;

void PumpEvents();                              // every pending SDL event, in order
void HandleKeyEvent(const SDL_Event &event);    // keyboard down/up to InputEvents
int KeyCodeForScancode(SDL_Scancode scancode);  // the program's key code, negative: none

void StartupControl();
void ShutdownControl();
void RescanJoysticks();
void OpenGamepad(int index);   // 1-based; outside 1..total_joysticks is an internal fault
int GetGamepadAxis(int axis);  // raw -32768..32767, 0 without an open gamepad
void ShowGamepads();
