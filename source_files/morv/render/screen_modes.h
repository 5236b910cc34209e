// Screen modes: the list of modes the display offers, the start-up choice of mode, mode
// changes with fall-back, and the windowed/borderless toggle.
//
// The current mode is the configuration itself: the keys screenwidth, screenheight,
// screendepth and displaymode (window.h) are its four fields. The video start-up fills the
// desktop mode (borderless_mode) and offers the display's modes through RegisterScreenMode;
// window creation itself is SetScreenSize of window.h. Main thread only.

#pragma once

#include <vector>

class ConsoleVariable;

enum WindowMode
{
    kWindowModeWindowed = 0,
    kWindowModeBorderless = 1,  // fullscreen at the desktop size
};

struct ScreenMode
{
    int width;
    int height;
    int depth;        // bits per pixel
    int window_mode;  // WindowMode
};

// Owned records. Their one owner is the video layer's shutdown (ShutdownGraphics), which
// frees them through ClearScreenModes; nothing else frees them.
extern std::vector<ScreenMode *> screen_modes;

// The windowed size the borderless toggle returns to (saved in the configuration file).
extern ConsoleVariable toggle_windowed_width;
extern ConsoleVariable toggle_windowed_height;
extern ConsoleVariable toggle_windowed_depth;
extern ConsoleVariable toggle_windowed_window_mode;  // -1 until a windowed size is known

bool DepthsEquivalent(int a, int b);              // equal, or 15/16, or 24/32
void RegisterScreenMode(const ScreenMode &mode);  // prefers 16 and 32 among equivalents
void ClearScreenModes();
void PrintAvailableResolutions();

void SetInitialResolution();  // fatal "Unable to set any resolutions!" when none works
bool ChangeResolution(const ScreenMode &mode);  // false: fell back to the old mode
void SoftInitializeResolution();
void ToggleBorderlessFullscreen();

// What StepScreenMode moves.
enum ScreenModeStep
{
    kScreenModeStepSize = 0,
    kScreenModeStepWindowMode = 1,
};
// Moves the mode to a neighbour in the list: a larger (dir 1) or smaller (dir -1) size of the
// same window mode and an equivalent depth, or the other window mode (the desktop mode for
// borderless, the nearest listed windowed mode otherwise). False, and the mode unchanged, when
// none qualifies. dir other than 1 or -1 is a fatal assertion.
bool StepScreenMode(ScreenMode *mode, int what, int dir);

// Makes every mode attempt call this instead of SetScreenSize (null: SetScreenSize again), so
// that tests can make attempts fail.
using ScreenSizeSetter = bool (*)(const ScreenMode &mode);
void SetScreenSizeSetter(ScreenSizeSetter setter);
