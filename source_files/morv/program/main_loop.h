// The main loop and the display of one frame.
//
// After start-up the program runs RunMainLoop on the main thread until the quit bit of
// app_state is set: it pumps events, carries out pending game actions, draws one frame and
// runs as many 35 Hz tics as the tic loop allows. While the window has no focus nothing is
// drawn and no tic runs; with busy_wait 0 the loop then sleeps 5 ms a pass. Each frame
// carries out the requests of core/frame_requests.h.

#pragma once

#include <string>
#include <vector>

class Image;

extern bool screen_wipe_pending;  // the next frame starts a screen wipe
extern bool screen_wipe_active;   // a wipe is running
extern Image *pause_image;        // "M_PAUSE", looked up on the first paused frame

void RunMainLoop();       // returns once kApplicationQuit is set
void RunMainLoopPass();   // one pass: events, then a frame and its tics when active
void DisplayScreen();     // draws one complete frame and presents it
void RunTics(int count);  // the per-tic calls, in their fixed order, count times
// Binds the TriggerScreenWipe seam (core/program_seams.h): a screen wipe from the picture now
// shown to the next state's, the frame drawn at once becoming its starting picture; nothing
// outside a game state or with wipe_method 0.
void BindMainLoopSeams();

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
