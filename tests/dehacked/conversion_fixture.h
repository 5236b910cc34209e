// A conversion held open for the things, frames and state output tests: a patch read and its
// post-reading passes run, with the working copies still there to be looked at and the
// label groups of a thing or a weapon written into a lump of their own.

#pragma once

#include <string>
#include <vector>

#include "dehacked/deh_output.h"
#include "dehacked_fixture.h"

// The states a weapon's groups are seeded from.
struct WeaponSeeds
{
    int up;
    int down;
    int ready;
    int attack;
    int flash;
};

class ConversionTest : public DehackedTest
{
protected:
    void TearDown() override;

    // DehackedInit, the patch read by DehackedConvert; the conversion stays open.
    void Read(const std::string &patch);
    // The groups of thing mt_num as the things writer seeds and writes them (the RESURRECT
    // group left out): the text written.
    std::string WriteThingGroups(int mt_num);
    // The groups of a weapon as the weapons writer seeds and writes them.
    std::string WriteWeaponGroups(const WeaponSeeds &seeds);
    // Seeds the letters with the states, in order, expands and writes them in order.
    std::string WriteGroups(const std::vector<std::pair<char, int>> &seeds);

    std::string patch_;
    std::vector<DehackedOutputLump> output_;
    bool open_ = false;
};

// The served game's weapons by number with their states.
extern const WeaponSeeds kServedWeaponSeeds[9];
extern const char *const kServedWeaponNames[9];
