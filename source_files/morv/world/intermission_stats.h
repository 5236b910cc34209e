// The statistics of the level just finished (intermission_stats), shared by the game flow,
// the map-object code, the intermission and the scripts. The game flow zeroes the totals when
// a level is set up and stores the finished and the next level at its end; the map-object
// code counts every spawned thing that counts as a kill or an item, the sector specials the
// secrets; IntermissionBegin names the level and takes its par time. Main thread only.

#pragma once

#include <cstdint>
#include <string>

class LevelDefinition;

struct IntermissionStats
{
    std::string level_name;                          // the level just finished (intermission)
    const LevelDefinition *current_level = nullptr;  // the level just finished (game flow)
    const LevelDefinition *next_level = nullptr;     // the one that follows, or null
    int32_t kills_total = 0;
    int32_t items_total = 0;
    int32_t secrets_total = 0;
    int32_t par_time = 0;  // tics
};

extern IntermissionStats intermission_stats;
