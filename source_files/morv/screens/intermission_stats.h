// The level totals that the intermission shows (intermission_stats): the game flow zeroes
// them when a level is set up and the map-object code counts every spawned thing that
// counts as a kill or an item. Main thread only.

#pragma once

#include <cstdint>

struct IntermissionStats
{
    int32_t kills_total = 0;
    int32_t items_total = 0;
};

extern IntermissionStats intermission_stats;
