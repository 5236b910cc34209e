// The screen-mode services that the input code calls in the renderer's screen-mode code.
//
// The key handler sits below the screen-mode code, so it reaches it only through these seams:
// a routine slot in screen_mode_seams, bound at start-up by the screen-mode code
// (BindScreenModeSeams of render/screen_modes.h; tests bind it in their fixtures), and a call
// function of the same name that the callers use. Main thread only.

#pragma once

// A routine slot for each seam; null while unbound.
struct ScreenModeSeams
{
    void (*toggle_borderless_fullscreen)();
};

extern ScreenModeSeams screen_mode_seams;

// Switches between the borderless desktop mode and the remembered windowed mode (Alt + Enter).
// Unbound: nothing happens, the window keeps its mode.
void ToggleBorderlessFullscreen();
