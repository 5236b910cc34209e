// The screen modes the display offers and the windowed size the borderless toggle returns to.
//
// The video start-up fills the list through RegisterScreenMode and the video shutdown empties
// it; choosing and changing modes is the work of the screen-mode code (render/screen_modes.h).
// Main thread only.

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
