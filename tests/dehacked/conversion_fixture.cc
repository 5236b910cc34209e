// A conversion held open for the things, frames and state output tests.

#include "conversion_fixture.h"

#include "dehacked/deh_driver.h"
#include "dehacked/deh_frames.h"
#include "dehacked/deh_state_groups.h"
#include "dehacked/deh_things.h"

const WeaponSeeds kServedWeaponSeeds[9] = {
    {4, 3, 2, 5, 0},     {12, 11, 10, 13, 17}, {20, 19, 18, 21, 30},
    {51, 50, 49, 52, 55}, {59, 58, 57, 60, 63}, {76, 75, 74, 77, 79},
    {83, 82, 81, 84, 88}, {70, 69, 67, 71, 0},  {34, 33, 32, 35, 47},
};
const char *const kServedWeaponNames[9] = {
    "FIST", "PISTOL", "SHOTGUN", "CHAINGUN", "ROCKET_LAUNCHER", "PLASMA_RIFLE", "BFG_9000",
    "CHAINSAW", "SUPER_SHOTGUN",
};

void ConversionTest::TearDown()
{
    if (open_)
        DehackedShutdown();
    open_ = false;
    current_weap = CurrentWeapon();
    DehackedTest::TearDown();
}

void ConversionTest::Read(const std::string &patch)
{
    if (open_)
        DehackedShutdown();
    patch_ = patch;
    output_.clear();
    DehackedInit();
    DehackedAddInput(reinterpret_cast<const uint8_t *>(patch_.data()),
                     static_cast<int32_t>(patch_.size()));
    ASSERT_EQ(DehackedConvert(output_), kPatchRead) << DehackedTakeError();
    open_ = true;
}

std::string ConversionTest::WriteGroups(const std::vector<std::pair<char, int>> &seeds)
{
    WAD_NewLump(17);
    ResetLabelGroups();
    bool seeded = false;
    for (const auto &[letter, state] : seeds)
        seeded = SeedLabelGroup(letter, state) || seeded;
    if (seeded)
    {
        ExpandLabelGroups();
        for (const auto &[letter, state] : seeds)
            WriteLabelGroup(letter);
    }
    return output_.back().text;
}

std::string ConversionTest::WriteThingGroups(int mt_num)
{
    const DehackedThing &thing = *LookupThing(mt_num);
    WAD_NewLump(17);
    ResetLabelGroups();
    const std::pair<char, int> seeds[] = {
        {'R', thing.raisestate},  {'X', thing.xdeathstate}, {'D', thing.deathstate},
        {'P', thing.painstate},   {'M', thing.missilestate}, {'L', thing.meleestate},
        {'E', thing.seestate},    {'S', thing.spawnstate},
    };
    bool seeded = false;
    for (const auto &[letter, state] : seeds)
        seeded = SeedLabelGroup(letter, state) || seeded;
    if (seeded)
    {
        ExpandLabelGroups();
        for (char letter : {'S', 'E', 'L', 'M', 'P', 'D', 'X', 'R'})
            WriteLabelGroup(letter);
    }
    return output_.back().text;
}

std::string ConversionTest::WriteWeaponGroups(const WeaponSeeds &seeds)
{
    WAD_NewLump(18);
    ResetLabelGroups();
    current_weap.active = true;
    current_weap.flash_state = seeds.flash;
    bool seeded = false;
    if (ChainHasWeaponFlash(seeds.attack))
        seeded = SeedLabelGroup('f', seeds.flash) || seeded;
    for (const auto &[letter, state] : std::vector<std::pair<char, int>>{
             {'a', seeds.attack}, {'r', seeds.ready}, {'d', seeds.down}, {'u', seeds.up}})
        seeded = SeedLabelGroup(letter, state) || seeded;
    if (seeded)
    {
        ExpandLabelGroups();
        for (char letter : {'u', 'd', 'r', 'a', 'f'})
            WriteLabelGroup(letter);
    }
    current_weap = CurrentWeapon();
    return output_.back().text;
}
