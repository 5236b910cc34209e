// The screen-mode seams: their routine slots and the calls through them.

#include "morv/core/screen_mode_seams.h"

ScreenModeSeams screen_mode_seams = {};

void ToggleBorderlessFullscreen()
{
    if (screen_mode_seams.toggle_borderless_fullscreen != nullptr)
        screen_mode_seams.toggle_borderless_fullscreen();
}
