// The crowded map of the chase tests and bench/monsters: a square grid of rooms joined by
// doorways, demons (thing type 3002) spread over the rooms, and the player in a room of his
// own whose doorways are block-monster lines, so that the woken demons chase a player they
// can never reach. Written as a PWAD holding MAP01; nothing here runs the game.

#pragma once

#include <string>

#include "morv/level/level_test_support.h"
#include "vxbsp/synthetic_wad.h"

struct CrowdedMapShape
{
    int rooms_across = 28;  // rooms per side of the grid
    int demons = 2000;
};

// The map as MAP01 records: rooms of 256 units inside, walls of 16 with a doorway of 64 in
// the middle of each, the player start at the middle of the grid's centre room (facing
// east), the demons placed round the other rooms in turn, present at every skill.
FixtureMap BuildCrowdedMap(const CrowdedMapShape &shape);
// A generated map of the node builder's tests as records: every sector 0 to 128 high, the
// one-sided lines impassable with a middle texture, the two-sided lines bare.
FixtureMap FixtureMapFromLevel(const synthetic::Level &level);
// Writes the map as MAP01 into a PWAD at path; returns the path.
std::string WriteCrowdedMapWad(const std::string &path, const CrowdedMapShape &shape);
// The map without demons written into folder, the level runner started on freedoom2.wad
// with it and MAP01 loaded; false when freedoom2.wad is not installed.
bool StartEmptyCrowdedMap(const std::string &folder, const std::string &cache_folder,
                          int rooms_across);

// Loads a crowded map of the started level runner with the thing actions bound, the player in
// god mode and standing still; woken, the noise of one shot of his wakes the demons.
void LoadCrowdedMap(const std::string &map_name, bool woken);
