/*
 * Runs the timed specials of a tic by walking one constant table, whose order is the order of
 * execution. The same table is handed out as a list, so callers see exactly the steps that run.
 */
#include "morv/rules/specials_ticker.h"

#include "morv/rules/level_exits.h"
#include "morv/rules/scrollers.h"
#include "morv/rules/sector_lights.h"
#include "morv/rules/switches.h"

LevelTimer level_timer;

namespace
{
void CountDownLevelTimer()
{
    if (!level_timer.running)
        return;
    level_timer.countdown--;
    if (level_timer.countdown > 0)
        return;
    // Stopped before the exit so that later tics can't end the level again. A countdown of 1 ends
    // it in this tic.
    level_timer.running = false;
    ExitLevel(1);
}

// In the order of a tic.
const SpecialsTickStep kSpecialsTickSteps[] = {
    {"LevelTimer", CountDownLevelTimer},
    {"LightFollowsDoor", RunLightFollowsDoor},
    {"LineScrollers", ApplyLineScrollers},
    {"ScrollingLines", AdvanceScrollingLines},
    {"SectorScrollers", ApplySectorScrollers},
    {"ScrollingSectors", AdvanceScrollingSectors},
    {"RunButtons", RunButtons},
};
}  // namespace

SpecialsTickStepList SpecialsTickSteps()
{
    return {kSpecialsTickSteps, sizeof(kSpecialsTickSteps) / sizeof(kSpecialsTickSteps[0])};
}

void TickSpecials()
{
    for (const SpecialsTickStep &step : kSpecialsTickSteps)
        step.run();
}
