// The tic counters: the next tic the game runs and the next tic command to build, and the
// clock readings the tic loop measures elapsed tics from.
//
// The tic loop (program/tic_loop.h) advances them; the world, the renderer, the screens and
// the scripts read game_tic. Main thread only.

#pragma once

#include <cstdint>

constexpr int kMaxTicsAhead = 11;  // building stops while make_tic > game_tic + 11

extern int32_t game_tic;  // the next tic to run; its commands are in slot game_tic mod 12
extern int32_t make_tic;  // the next command to build; game_tic <= make_tic <= game_tic + 12

extern int32_t poll_latch;         // clock reading of PollTicCommands' last call
extern int32_t tics_to_run_latch;  // clock reading of GetTicsToRun's last call

// Both counters and the fraction of the tic back to 0, both clock readings to now: a new or
// loaded game starts.
void ResetTicCounters();
