// The main loop and the display of one frame.
//
// After start-up the program runs RunMainLoop on the main thread until the quit bit of
// app_state is set: it pumps events, carries out pending game actions, draws one frame and
// runs as many 35 Hz tics as the tic loop allows. While the window has no focus nothing is
// drawn and no tic runs; with busy_wait 0 the loop then sleeps 5 ms a pass.

#pragma once

#include <string>
#include <vector>

class Image;

extern bool screenshot_requested;      // one screenshot at the end of the next frame
extern bool save_thumbnail_requested;  // the next level frame queues the save thumbnail
extern bool screen_wipe_pending;       // the next frame starts a screen wipe
extern bool screen_wipe_active;        // a wipe is running
extern Image *pause_image;             // "M_PAUSE", looked up on the first paused frame

void RunMainLoop();       // returns once kApplicationQuit is set
void RunMainLoopPass();   // one pass: events, then a frame and its tics when active
void DisplayScreen();     // draws one complete frame and presents it
void RunTics(int count);  // the per-tic calls, in their fixed order, count times
// A screen wipe from the picture now shown to the next state's: the frame drawn at once
// becomes its starting picture. Nothing outside a game state or with wipe_method 0.
void TriggerScreenWipe();

// Layers shared with the start-up screen; each returns whether it drew anything.
bool DrawVideoOverlay();    // the video_overlay picture tiled at one texel per pixel
bool DrawBrightnessQuad();  // gamma_correction: below 0 darkens, above 0 brightens

// A testing aid: when set, every layer DisplayScreen draws appends its name, in order.
extern std::vector<std::string> *frame_layer_trace;

// The per-tic calls in the order they run; those of subsystems not yet built are absent.
struct TicStep
{
    const char *name;
    void (*run)();
};
extern const TicStep kTicSteps[];
extern const int kTicStepCount;
