// Screen modes: the mode list, the start-up choice, changes and the borderless toggle.

#include "morv/render/screen_modes.h"

#include <algorithm>
#include <cstdlib>

#include "kri/message.h"
#include "morv/core/console_variable.h"
#include "morv/core/window.h"
#include "morv/images/hud_draw_state.h"
#include "morv/render/colourmaps.h"
#include "morv/render/gl/render_backend.h"
#include "morv/render/light_shader.h"
#include "morv/render/screen_wipe.h"
#include "morv/images/texture_cache.h"

namespace
{
// Every mode change runs in two steps: AttemptMode drops the textures and asks for the window, and
// only after it succeeds does AdoptMode copy the mode into the global screen settings. Those
// globals therefore still describe the last adopted mode after a failed attempt, and
// ChangeResolution relies on this to switch back. The list searches compare sizes through a single
// key and treat depths of one class as equal. StepScreenMode only edits the mode its caller holds;
// nothing on screen changes until that mode goes to ChangeResolution.
ScreenSizeSetter screen_size_setter = nullptr;

ScreenMode CurrentMode()
{
    return ScreenMode{screenwidth, screenheight, screendepth, displaymode};
}

// A wipe's texture and every cached GL texture go before the window changes.
bool AttemptMode(const ScreenMode &mode)
{
    EndScreenWipe();
    FlushImageTextures(false);
    // An installed setter replaces SetScreenSize entirely. The textures are already flushed by
    // now, so a failed attempt costs them too.
    return screen_size_setter != nullptr ? screen_size_setter(mode) : SetScreenSize(mode);
}

void AdoptMode(const ScreenMode &mode)
{
    screenwidth = mode.width;
    screenheight = mode.height;
    screendepth = mode.depth;
    displaymode = mode.window_mode;
    // Derived from the width assigned above, so it has to follow those assignments.
    hud_draw_state.truetype_size_index_ = TrueTypeSizeIndexForWidth(screenwidth);
    ComputePixelAspectRatio();
}

int DepthClass(int depth)
{
    // Depths of 15 and 16 fall into class 16, while 24 and 32 fall into class 32.
    return depth < 20 ? 16 : 32;
}

long SizeKey(const ScreenMode &mode)
{
    // Width decides and height only breaks ties, as long as heights stay below 10000: 1280x720
    // gives 12800720, 1280x800 gives 12800800 and 1366x768 gives 13660768.
    return static_cast<long>(mode.width) * 10000 + mode.height;
}

// The window mode is passed separately because a switch between window modes looks for the other
// one while keeping the depth of the mode it leaves.
bool IsCandidate(const ScreenMode &listed, const ScreenMode &mode, int window_mode)
{
    return listed.window_mode == window_mode && DepthsEquivalent(listed.depth, mode.depth);
}

// The listed mode of that window mode and an equivalent depth whose size key is closest to
// the mode's (the first on a tie); null when none.
const ScreenMode *NearestListedMode(const ScreenMode &mode, int window_mode)
{
    const ScreenMode *best = nullptr;
    long best_difference = 0;
    for (const ScreenMode *listed : screen_modes)
    {
        if (!IsCandidate(*listed, mode, window_mode))
            continue;
        // For 1280x720, a listed 1024x768 is 2559952 away and 1366x768 only 860048, so the latter
        // wins.
        const long difference = std::labs(SizeKey(*listed) - SizeKey(mode));
        if (difference == 0)
            return listed;
        if (best == nullptr || difference < best_difference)
        {
            best = listed;
            best_difference = difference;
        }
    }
    return best;
}

// The listed mode of the same window mode and an equivalent depth with the next larger (dir 1)
// or smaller (dir -1) size key; null when none.
const ScreenMode *NeighbourListedMode(const ScreenMode &mode, int dir)
{
    const ScreenMode *best = nullptr;
    long best_difference = 0;
    for (const ScreenMode *listed : screen_modes)
    {
        if (!IsCandidate(*listed, mode, mode.window_mode))
            continue;
        // Multiplying by dir makes sizes on the wanted side positive. Stepping down from 1280x720,
        // 1024x768 gives 2559952, while 1366x768 gives -860048 and is skipped, as is the current
        // size with 0.
        const long difference = (SizeKey(*listed) - SizeKey(mode)) * dir;
        if (difference <= 0)
            continue;
        if (best == nullptr || difference < best_difference)
        {
            best = listed;
            best_difference = difference;
        }
    }
    return best;
}

bool CopyListedMode(const ScreenMode *listed, ScreenMode *mode)
{
    // On failure the caller's mode stays as it was.
    if (listed == nullptr)
        return false;
    *mode = *listed;
    return true;
}

// The windowed size the toggle returns to. Before any windowed size was recorded (the
// toggle_windowed_* keys still 0) the listed windowed mode nearest to the desktop is used,
// or the desktop size in a window when none is listed, never a 0 x 0 window.
ScreenMode RememberedWindowedMode()
{
    const ScreenMode remembered = {toggle_windowed_width.value_, toggle_windowed_height.value_,
                                   toggle_windowed_depth.value_, kWindowModeWindowed};
    if (remembered.width > 0 && remembered.height > 0)
        return remembered;
    const ScreenMode *nearest = NearestListedMode(borderless_mode, kWindowModeWindowed);
    if (nearest != nullptr)
        return *nearest;
    return ScreenMode{borderless_mode.width, borderless_mode.height, borderless_mode.depth,
                      kWindowModeWindowed};
}

// Order of the fall-back search: modes most like the configured one first.
struct CloserToConfigured
{
    ScreenMode configured;
    // A later field counts only when the earlier ones are equal. With 1280x720 configured,
    // 1300x1000 comes before 1366x768 because its width is 20 off instead of 86, whatever the
    // heights.
    bool operator()(const ScreenMode *a, const ScreenMode *b) const
    {
        if (a->window_mode != b->window_mode)
            return a->window_mode == configured.window_mode;
        if (!DepthsEquivalent(a->depth, b->depth))
            return DepthClass(a->depth) == DepthClass(configured.depth);
        if (a->width != b->width)
            return std::abs(a->width - configured.width) < std::abs(b->width - configured.width);
        return std::abs(a->height - configured.height) < std::abs(b->height - configured.height);
    }
};
}  // namespace

void PrintAvailableResolutions()
{
    PrintMessage("Available Resolutions:\n");
    for (size_t index = 0; index < screen_modes.size(); index++)
    {
        const ScreenMode *mode = screen_modes[index];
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
    // If the borderless attempt fails, the globals are untouched, so the configured mode tried
    // next is still borderless but has the configured size.
    if (displaymode == kWindowModeBorderless && AttemptMode(borderless_mode))
    {
        AdoptMode(borderless_mode);
        return;
    }
    const ScreenMode configured = CurrentMode();
    if (AttemptMode(configured))
    {
        AdoptMode(configured);
        RegisterScreenMode(configured);
        return;
    }
    PrintDebug("- Looking for another mode to try...\n");
    // This reorders the shared list itself, so PrintAvailableResolutions lists the modes in this
    // order afterwards.
    std::sort(screen_modes.begin(), screen_modes.end(), CloserToConfigured{configured});
    for (const ScreenMode *mode : screen_modes)
    {
        if (AttemptMode(*mode))
        {
            AdoptMode(*mode);
            return;
        }
    }
    ExitWithError("Unable to set any resolutions!");
}

bool ChangeResolution(const ScreenMode &mode)
{
    PrintDebug("ChangeResolution...\n");
    // A borderless request always takes the size and depth of borderless_mode; those passed in are
    // ignored.
    const ScreenMode wanted = mode.window_mode == kWindowModeBorderless ? borderless_mode : mode;
    if (AttemptMode(wanted))
    {
        AdoptMode(wanted);
        return true;
    }
    PrintDebug("- Failed : switching back...\n");
    // AdoptMode has not run for the failed mode, so the globals still give the one to return to.
    const ScreenMode previous = CurrentMode();
    if (!AttemptMode(previous))
        ExitWithError("Switch back to old resolution failed!\n");
    AdoptMode(previous);
    return false;
}

void SoftInitializeResolution()
{
    PrintDebug("SoftInitializeResolution...\n");
    ClearScreenToBlack();
    hud_draw_state.truetype_size_index_ = TrueTypeSizeIndexForWidth(screenwidth);
    SetPaletteEffect(0, 0);
    render_backend->SetDefaultState();
    PrintDebug("-  returning true.\n");
}

void ToggleBorderlessFullscreenRoutine()
{
    ScreenMode target;
    if (displaymode < kWindowModeBorderless)
        target = ScreenMode{borderless_mode.width, borderless_mode.height, borderless_mode.depth,
                            kWindowModeBorderless};
    else
        target = RememberedWindowedMode();
    // The result can be ignored: on failure the previous mode has been set again, and the screen
    // state needs resetting either way.
    ChangeResolution(target);
    SoftInitializeResolution();
}

void BindScreenModeSeams()
{
    screen_mode_seams.toggle_borderless_fullscreen = ToggleBorderlessFullscreenRoutine;
}

// Passing null brings back SetScreenSize for later attempts.
void SetScreenSizeSetter(ScreenSizeSetter setter)
{
    screen_size_setter = setter;
}

bool StepScreenMode(ScreenMode *mode, int what, int dir)
{
    KRI_ASSERT(dir == 1 || dir == -1);
    if (what == kScreenModeStepWindowMode)
    {
        int window_mode;
        if (dir == 1)
            window_mode = (mode->window_mode + 1) % 2;
        else
            window_mode = mode->window_mode == kWindowModeBorderless ? kWindowModeWindowed
                                                                     : kWindowModeBorderless;
        if (window_mode == kWindowModeBorderless)
        {
            *mode = borderless_mode;
            return true;
        }
        return CopyListedMode(NearestListedMode(*mode, window_mode), mode);
    }
    // Borderless has a single size, so a size step succeeds without moving anywhere.
    if (mode->window_mode == kWindowModeBorderless)
    {
        *mode = borderless_mode;
        return true;
    }
    // At the largest or smallest listed size there is no neighbour, so this returns false and the
    // mode is unchanged.
    return CopyListedMode(NeighbourListedMode(*mode, dir), mode);
}
