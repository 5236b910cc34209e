// A conversion held open for the things, frames and state output tests.

#include "conversion_fixture.h"

#include "dehacked/deh_driver.h"
#include "dehacked/deh_frames.h"
#include "dehacked/deh_state_groups.h"
#include "dehacked/deh_things.h"

// Keeps a patch conversion open after it has been read, so that a test can look at the working
// tables and write state groups from them. Read starts the conversion and sets open_, and the
// matching DehackedShutdown waits for the next Read or for TearDown. The group writers each begin
// a new lump in output_ and return its text, so they need a Read before them.
const WeaponSeeds kServedWeaponSeeds[9] = {
    {4, 3, 2, 5, 0},      {12, 11, 10, 13, 17}, {20, 19, 18, 21, 30},
    {51, 50, 49, 52, 55}, {59, 58, 57, 60, 63}, {76, 75, 74, 77, 79},
    {83, 82, 81, 84, 88}, {70, 69, 67, 71, 0},  {34, 33, 32, 35, 47},
};
const char *const kServedWeaponNames[9] = {
    "FIST",         "PISTOL",   "SHOTGUN",  "CHAINGUN",      "ROCKET_LAUNCHER",
    "PLASMA_RIFLE", "BFG_9000", "CHAINSAW", "SUPER_SHOTGUN",
};

void ConversionTest::TearDown()
{
    if (open_)
        DehackedShutdown();
    open_ = false;
    // The weapon being written is global state, so it is put back to its defaults before the next
    // test.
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

std::string ConversionTest::ReadLump(const std::string &patch, int kind)
{
    Read(patch);
    for (const DehackedOutputLump &lump : output_)
        if (lump.kind == kind)
            return lump.text;
    return std::string();
}

std::string ConversionTest::EntryOf(const std::string &lump, const std::string &header)
{
    const size_t start = lump.find("[" + header + "]\n");
    if (start == std::string::npos)
        return std::string();
    // An entry has blank lines of its own, for example before STATES, so only a blank line
    // followed by a bracket ends it. The last entry runs to the end of the lump.
    const size_t end = lump.find("\n\n[", start);
    return lump.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void ConversionTest::ExpectEntries(const std::vector<EntryCase> &cases, int kind,
                                   const std::string &prefix)
{
    for (const EntryCase &entry : cases)
    {
        SCOPED_TRACE(entry.patch + entry.header);
        // Restart reaches the TearDown of this class through the virtual call, so the conversion
        // of the case before is shut down first.
        Restart();
        const std::string text = EntryOf(ReadLump(prefix + entry.patch, kind), entry.header);
        ASSERT_FALSE(text.empty());
        EXPECT_NE(text.find(entry.present), std::string::npos) << text;
        if (entry.absent != nullptr)
        {
            EXPECT_EQ(text.find(entry.absent), std::string::npos) << text;
        }
    }
}

std::string ConversionTest::WriteGroups(const std::vector<std::pair<char, int>> &seeds)
{
    WAD_NewLump(17);
    std::vector<LabelSeed> label_seeds;
    std::string order;
    for (const auto &[letter, state] : seeds)
    {
        label_seeds.push_back(LabelSeed{letter, state});
        order += letter;
    }
    WriteEntryStates(label_seeds, order.c_str());
    return output_.back().text;
}

std::string ConversionTest::WriteThingGroups(int mt_num)
{
    WAD_NewLump(17);
    WriteEntryStates(ThingLabelSeeds(*LookupThing(mt_num)), kThingWritingOrder);
    return output_.back().text;
}

std::string ConversionTest::WriteWeaponGroups(const WeaponSeeds &seeds)
{
    WAD_NewLump(18);
    current_weap.active = true;
    current_weap.flash_state = seeds.flash;
    std::vector<LabelSeed> label_seeds;
    // The flash is seeded only when the attack chain triggers it. The writing order below names f
    // either way, so a letter without a seed is allowed there.
    if (ChainHasWeaponFlash(seeds.attack))
        label_seeds.push_back(LabelSeed{'f', seeds.flash});
    // The seeding order (f, a, r, d, u) differs from the writing order (u, d, r, a, f).
    for (const LabelSeed &seed : std::vector<LabelSeed>{
             {'a', seeds.attack}, {'r', seeds.ready}, {'d', seeds.down}, {'u', seeds.up}})
        label_seeds.push_back(seed);
    WriteEntryStates(label_seeds, "udraf");
    current_weap = CurrentWeapon();
    return output_.back().text;
}
