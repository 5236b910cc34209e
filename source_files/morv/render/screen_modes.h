// Screen modes: the start-up choice of mode, mode changes with fall-back, and the
// windowed/borderless toggle, over the list of modes the display offers (screen_mode_list.h).
//
// The current mode is the configuration itself: the keys screenwidth, screenheight,
// screendepth and displaymode (window.h) are its four fields. The video start-up fills the
// desktop mode (borderless_mode) and offers the display's modes through RegisterScreenMode;
// window creation itself is SetScreenSize of window.h. Main thread only.

#pragma once

#include "morv/core/screen_mode_list.h"
#include "morv/core/screen_mode_seams.h"

void PrintAvailableResolutions();

void SetInitialResolution();  // fatal "Unable to set any resolutions!" when none works
bool ChangeResolution(const ScreenMode &mode);  // false: fell back to the old mode
void SoftInitializeResolution();
// The borderless toggle behind ToggleBorderlessFullscreen (screen_mode_seams.h).
void ToggleBorderlessFullscreenRoutine();
// Binds the screen-mode seams to the routines above.
void BindScreenModeSeams();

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
