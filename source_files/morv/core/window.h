// The window, its OpenGL context, the displayed frame and the clocks.
//
// StartupGraphics starts SDL video, learns the desktop and its modes; SetScreenSize creates
// the one window with its GL context (OpenGL 1.3 and non-power-of-two textures required)
// or changes it later; StartFrame and FinishFrame bracket every displayed frame (clear,
// swap, frame-rate limit, mouse-grab upkeep). The clocks give milliseconds and the 35 Hz
// tic count that drives the game.
//
// Rules: main thread only, which owns the GL context. ShutdownGraphics runs once; later
// calls and grab changes do nothing. Tests may replace the clock source.

#pragma once

#include <SDL2/SDL.h>

#include <cstdint>

#include "morv/core/screen_mode_list.h"
#include "morv/core/settings.h"

// The current screen mode is screenwidth, screenheight, screendepth and displaymode of
// settings.h; start-up clamps the large default width and height to the desktop.

extern SDL_Window *sdl_window;  // null until SetScreenSize first succeeds
extern SDL_GLContext gl_context;
extern bool graphics_shutdown;      // never returns to false
extern bool mouse_grabbed;          // the grab state last wanted
extern bool ignore_mouse;           // the mouse is released: motion and wheel dropped
extern uint64_t last_frame_time;    // microseconds, low 32 bits of the clock only
// The colour every frame starts from (black; the test autopilot may choose another).
extern uint32_t frame_clear_colour;  // 0xRRGGBBAA
extern float fractional_tic;        // 0 to 0.999 inside the tic at the last swap
extern ScreenMode borderless_mode;  // the desktop's size and depth, window mode 1

extern ConsoleVariable grab_mouse;
extern ConsoleVariable vsync;  // 0 off, 1 on, 2 adaptive (falls back to 1)
extern ConsoleVariable gamma_correction;
extern ConsoleVariable monitor_aspect_ratio;
extern ConsoleVariable desktop_resolution_width;
extern ConsoleVariable desktop_resolution_height;
extern ConsoleVariable pixel_aspect_ratio;
extern ConsoleVariable forced_pixel_aspect_ratio;
extern ConsoleVariable framerate_limit;  // frames a second; 34 and below: no limit

void StartupGraphics();                      // fatal on failure
bool SetScreenSize(const ScreenMode &mode);  // false when the window cannot be created
void StartFrame();
void FinishFrame();
void SetMouseGrab(bool grab);
void ComputePixelAspectRatio();
void ShutdownGraphics();

int GetTimeInTics();               // tics (1/35 s) since SDL started
uint32_t GetTimeInMilliseconds();  // milliseconds since SDL started

// The clocks behind the functions above. Frame pacing reads a monotonic clock, so a step of
// the wall clock never stalls or hurries frames.
struct ClockSource
{
    uint32_t (*milliseconds)();          // SDL_GetTicks
    uint64_t (*microseconds)();          // monotonic microseconds
    void (*sleep_milliseconds)(int ms);  // SleepMilliseconds
};
void SetClockSource(const ClockSource &source);
void ResetClockSource();

int TicsFromMilliseconds(uint32_t milliseconds);  // never multiplies the whole count

// The frame-rate limiter of FinishFrame: waits until a frame period has passed since
// last_frame_time, then stores the reading there. No wait when framerate_limit is below 35.
void LimitFrameRate();
