// The level totals that the intermission shows (intermission_stats): the game flow zeroes
// them when a level is set up and the map-object code counts every spawned thing that
// counts as a kill or an item. Main thread only.

#pragma once

#include <cstdint>

class LevelDefinition;

struct IntermissionStats
{
    const LevelDefinition *current_level = nullptr;  // the level just finished (game flow)
    const LevelDefinition *next_level = nullptr;     // the one that follows, or null
    int32_t kills_total = 0;
    int32_t items_total = 0;
    int32_t secrets_total = 0;
};

extern IntermissionStats intermission_stats;
