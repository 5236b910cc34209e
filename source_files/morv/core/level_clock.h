// The level's clock and the game ticker's run state.
//
// The game ticker (morv/rules/level_ticker.h) advances level_time once per level tic and sets
// the flags; the world, the image animations and the sound effects read them. The game flow
// sets level_time to 0 and exit_time to kExitTimeNever at level load and exit_time =
// level_time + N through the exits; savegames keep both. Main thread only.

#pragma once

#include <cstdint>

extern int32_t level_time;
extern int32_t exit_time;
extern bool erraticism_active;  // the last tic was cut short: the console player was idle
extern bool hub_fast_forward;   // only while HubFastForward runs: no sound effect starts

constexpr int32_t kExitTimeNever = 0x7fffffff;
