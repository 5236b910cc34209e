// Whether a test plan drives the game: set once when a plan starts (morv/program/test_plan.h),
// read by the window, the controllers and the tic loop, which hold their clock- and
// focus-chosen behaviour still while a plan runs. Main thread only.

#pragma once

#include <cstdint>

extern bool test_plan_active;
// The seed a plan's "seed" step sets for the new games it starts (0 until then).
extern uint64_t test_plan_seed;

// The seed of a new game that would otherwise take the clock's.
uint64_t ChooseNewGameSeed(int64_t clock_seed);
