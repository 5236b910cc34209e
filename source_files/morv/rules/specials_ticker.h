// The specials ticker: once a tic, after the ambient sounds, the level timer, the rooms
// lit by opening doors, the scrollers and the button timers, in that order (TickSpecials,
// one table of named steps).
//
// The deathmatch level timer lives here: the preparation of a level's specials sets it
// from the avg and timer options, and when its countdown reaches 0 the level ends. Main
// thread only.

#pragma once

#include <cstddef>
#include <cstdint>

struct LevelTimer
{
    bool running = false;
    int32_t countdown = 0;  // tics until the level ends
};

extern LevelTimer level_timer;

// One step of TickSpecials.
struct SpecialsTickStep
{
    const char *name;
    void (*run)();
};

struct SpecialsTickStepList
{
    const SpecialsTickStep *steps;
    size_t count;
};

SpecialsTickStepList SpecialsTickSteps();
void TickSpecials();
