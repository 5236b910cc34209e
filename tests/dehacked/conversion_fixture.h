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

// A patch, the entry it must write and a text the entry holds (and one it must not, or null).
struct EntryCase
{
    std::string patch;
    const char *header;
    const char *present;
    const char *absent;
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

    // Read, then the text of the lump of that kind; "" when none was written.
    std::string ReadLump(const std::string &patch, int kind);
    // The entry of that header in a lump, up to the blank line that closes it; "" when none.
    static std::string EntryOf(const std::string &lump, const std::string &header);
    // Each case read on its own (the patch after the prefix), its entry in the lump of the kind.
    void ExpectEntries(const std::vector<EntryCase> &cases, int kind,
                       const std::string &prefix = "");

    std::string patch_;
    std::vector<DehackedOutputLump> output_;
    bool open_ = false;
};

// The served game's weapons by number with their states.
extern const WeaponSeeds kServedWeaponSeeds[9];
extern const char *const kServedWeaponNames[9];
