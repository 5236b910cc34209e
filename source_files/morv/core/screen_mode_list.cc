// The screen modes the display offers and the windowed size the borderless toggle returns to.

#include "morv/core/screen_mode_list.h"

#include <algorithm>

#include "morv/core/console_variable.h"

// Keeps the list of offered modes free of near duplicates: registration compares a candidate with
// the listed records and appends a heap copy only when none matches. The list holds raw pointers,
// so clearing must delete the records before it empties the vector.
std::vector<ScreenMode *> screen_modes;

ConsoleVariable toggle_windowed_width("toggle_windowed_width", "0", kConsoleVariableFlagArchive);
ConsoleVariable toggle_windowed_height("toggle_windowed_height", "0", kConsoleVariableFlagArchive);
ConsoleVariable toggle_windowed_depth("toggle_windowed_depth", "0", kConsoleVariableFlagArchive);
ConsoleVariable toggle_windowed_window_mode("toggle_windowed_window_mode", "-1",
                                            kConsoleVariableFlagArchive);

bool DepthsEquivalent(int a, int b)
{
    if (a == b)
        return true;
    const int low = std::min(a, b), high = std::max(a, b);
    // Sorting the pair first makes the test symmetric; 16 and 24 still differ.
    return (low == 15 && high == 16) || (low == 24 && high == 32);
}

void RegisterScreenMode(const ScreenMode &mode)
{
    for (ScreenMode *listed : screen_modes)
    {
        if (listed->width != mode.width || listed->height != mode.height ||
            listed->window_mode != mode.window_mode || !DepthsEquivalent(listed->depth, mode.depth))
            continue;
        // With 1024x768 at 24 bits listed, registering 32 raises that record to 32; in the reverse
        // order 32 stays.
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
