// The debug overlays of the play screen, drawn in the top right corner by DrawHudMessages
// after the 3D view: frame timing with the render counters (debug_fps) and the viewed
// player's position (debug_position). Main thread only.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "morv/core/console_variable.h"

extern ConsoleVariable debug_fps;       // 0 off; 1 fps, 2 also the slowest, 3+ also counters;
                                        // negative: the same in milliseconds
extern ConsoleVariable debug_position;  // 1 or more: the position box

// The timing behind the fps box: frames are summed until more than a second has passed.
struct FrameTimeStatistics
{
    uint32_t last_time = 0;  // microseconds, low 32 bits
    uint32_t frame_count = 0;
    uint32_t summed_time = 0;
    uint32_t worst_time = 0;
    float average_ms = 100.0f;
    float worst_ms = 100.0f;
};
extern FrameTimeStatistics frame_time_statistics;
// The clock the statistics read (microseconds); tests replace it.
extern uint64_t (*frame_statistics_clock)();

// One frame of the statistics at `now`; a gap of a second or more is left out.
void CountFrameTime(uint32_t now);

struct Player;

// The boxes' text lines, as drawn, and the timing box's height in lines for a debug_fps value.
std::vector<std::string> FrameStatsText(int mode);
std::vector<std::string> PositionStatsText(const Player &player);
int FrameStatsLines(int mode);
void DrawFrameStats();
void DrawPositionStats();
