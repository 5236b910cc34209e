// Screen modes: the mode list, the start-up choice, changes and the borderless toggle.

#include "morv/core/screen_modes.h"

#include <algorithm>
#include <cstdlib>

#include "kri/message.h"
#include "morv/core/console_variable.h"
#include "morv/core/window.h"

// Chooses and changes the screen mode, with a way back when the window refuses one. A mode is
// first tried through SetScreenSize and copied into the global width, height, depth and
// displaymode only after success, so those globals describe the mode to return to. Start-up works
// through borderless, the configured mode and the sorted list, while later changes, the borderless
// toggle among them, go through ChangeResolution.
std::vector<ScreenMode *> screen_modes;

ConsoleVariable toggle_windowed_width("toggle_windowed_width", "0", kConsoleVariableFlagArchive);
ConsoleVariable toggle_windowed_height("toggle_windowed_height", "0", kConsoleVariableFlagArchive);
ConsoleVariable toggle_windowed_depth("toggle_windowed_depth", "0", kConsoleVariableFlagArchive);
ConsoleVariable toggle_windowed_window_mode("toggle_windowed_window_mode", "-1",
                                            kConsoleVariableFlagArchive);

namespace
{
ScreenMode CurrentMode()
{
    return ScreenMode{screenwidth, screenheight, screendepth, displaymode};
}

// Whatever the renderer must redo before a new mode (ending a wipe, dropping the GL
// textures) goes before the window change.
bool AttemptMode(const ScreenMode &mode)
{
    return SetScreenSize(mode);
}

void AdoptMode(const ScreenMode &mode)
{
    // Callers get here only after AttemptMode succeeded with the same mode; storing a refused one
    // would spoil the way back in ChangeResolution.
    screenwidth = mode.width;
    screenheight = mode.height;
    screendepth = mode.depth;
    displaymode = mode.window_mode;
    // The TrueType size index follows the width here once fonts exist.
    ComputePixelAspectRatio();
}

int DepthClass(int depth)
{
    // The split at 20 puts 15 and 16 in one class and 24 and 32 in the other, in line with
    // DepthsEquivalent.
    return depth < 20 ? 16 : 32;
}

// Order of the fall-back search: modes most like the configured one first.
struct CloserToConfigured
{
    ScreenMode configured;
    bool operator()(const ScreenMode *a, const ScreenMode *b) const
    {
        // The keys run from most to least important: window mode, depth class, width, height. A
        // later key counts only when the earlier ones tie.
        if (a->window_mode != b->window_mode)
            return a->window_mode == configured.window_mode;
        if (!DepthsEquivalent(a->depth, b->depth))
            return DepthClass(a->depth) == DepthClass(configured.depth);
        // Configured at 1024 wide, a mode of 800 (224 away) sorts before one of 1280 (256 away).
        if (a->width != b->width)
            return std::abs(a->width - configured.width) < std::abs(b->width - configured.width);
        return std::abs(a->height - configured.height) < std::abs(b->height - configured.height);
    }
};
}  // namespace

bool DepthsEquivalent(int a, int b)
{
    if (a == b)
        return true;
    const int low = std::min(a, b), high = std::max(a, b);
    return (low == 15 && high == 16) || (low == 24 && high == 32);
}

void RegisterScreenMode(const ScreenMode &mode)
{
    for (ScreenMode *listed : screen_modes)
    {
        if (listed->width != mode.width || listed->height != mode.height ||
            listed->window_mode != mode.window_mode || !DepthsEquivalent(listed->depth, mode.depth))
            continue;
        // Only 16 or 32 replaces a listed depth, so a later 15 or 24 never lowers the record.
        if (listed->depth != mode.depth && (mode.depth == 16 || mode.depth == 32))
            listed->depth = mode.depth;
        return;
    }
    screen_modes.push_back(new ScreenMode(mode));
}

void ClearScreenModes()
{
    for (ScreenMode *mode : screen_modes)
        delete mode;
    screen_modes.clear();
}

void PrintAvailableResolutions()
{
    PrintMessage("Available Resolutions:\n");
    for (size_t index = 0; index < screen_modes.size(); index++)
    {
        const ScreenMode *mode = screen_modes[index];
        // Breaks the row before entries 3, 6, 9 and so on, giving three modes a row; the test for
        // 0 avoids a blank first row.
        if (index > 0 && index % 3 == 0)
            PrintMessage("\n");
        PrintMessage("  %4dx%4d @ %02d %s", mode->width, mode->height, mode->depth,
                     mode->window_mode == kWindowModeBorderless ? "BL" : "win");
    }
    PrintMessage("\n");
}

void SetInitialResolution()
{
    PrintDebug("SetInitialResolution...\n");
    // If borderless is refused, control falls through to the configured mode and then the list
    // instead of giving up.
    if (displaymode == kWindowModeBorderless && AttemptMode(borderless_mode))
    {
        AdoptMode(borderless_mode);
        return;
    }
    const ScreenMode configured = CurrentMode();
    if (AttemptMode(configured))
    {
        AdoptMode(configured);
        // A configured size that works may be absent from the list, so it is added; an equivalent
        // entry is not doubled.
        RegisterScreenMode(configured);
        return;
    }
    PrintDebug("- Looking for another mode to try...\n");
    std::sort(screen_modes.begin(), screen_modes.end(), CloserToConfigured{configured});
    for (const ScreenMode *mode : screen_modes)
    {
        if (AttemptMode(*mode))
        {
            AdoptMode(*mode);
            return;
        }
    }
    // Reached when each listed mode was refused, or straight away when the list is empty.
    ExitWithError("Unable to set any resolutions!");
}

bool ChangeResolution(const ScreenMode &mode)
{
    PrintDebug("ChangeResolution...\n");
    // A borderless request takes its size and depth from borderless_mode, whatever the caller
    // filled in.
    const ScreenMode wanted = mode.window_mode == kWindowModeBorderless ? borderless_mode : mode;
    if (AttemptMode(wanted))
    {
        AdoptMode(wanted);
        return true;
    }
    PrintDebug("- Failed : switching back...\n");
    // The refused mode was never adopted, so the globals still give the one to restore.
    const ScreenMode previous = CurrentMode();
    if (!AttemptMode(previous))
        ExitWithError("Switch back to old resolution failed!\n");
    AdoptMode(previous);
    return false;
}

void SoftInitializeResolution()
{
    PrintDebug("SoftInitializeResolution...\n");
    // The renderer's screen clear, font size index, palette effect and default GL state
    // are re-applied here once the renderer exists.
    PrintDebug("-  returning true.\n");
}

void ToggleBorderlessFullscreen()
{
    ScreenMode target;
    if (displaymode < kWindowModeBorderless)
        target = ScreenMode{borderless_mode.width, borderless_mode.height, borderless_mode.depth,
                            kWindowModeBorderless};
    else
        target = ScreenMode{toggle_windowed_width.value_, toggle_windowed_height.value_,
                            toggle_windowed_depth.value_, kWindowModeWindowed};
    // The result can be ignored: on failure ChangeResolution has already gone back to the previous
    // mode or ended in ExitWithError.
    ChangeResolution(target);
    SoftInitializeResolution();
}
