// The converter's thing, state and range tables held against the definitions package, which
// holds the same things and states as DDF: every state of the table set to its own value
// marks the owners of the ranges, and each owner's written groups, put in place of the STATES
// lines of its shipped entry and read with the DDF reader, give the shipped states. Freedoom's
// own frame changes come out the same way, with the letters and bright flags of its lumps.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "conversion_fixture.h"
#include "ddf/attack.h"
#include "ddf/colourmap.h"
#include "ddf/sound.h"
#include "ddf/states.h"
#include "ddf/thing_container.h"
#include "ddf/thing_reader.h"
#include "ddf/weapon.h"
#include "dehacked/deh_frames.h"
#include "dehacked/deh_things.h"
#include "shipped_things.h"
#include "test_file_text.h"

using ::testing::IsEmpty;

namespace
{
const char *const kLabels[] = {"IDLE", "CHASE", "MELEE", "MISSILE", "PAIN",
                               "DEATH", "OVERKILL", "RESPAWN"};
const char *const kWeaponLabels[] = {"UP", "DOWN", "READY", "ATTACK", "FLASH"};

// Labels where the written states knowingly differ from the shipped entries, with why. The
// published data holds for the converter's tables; the shipped entries keep their own forms.
const std::map<std::string, const char *> kKnownDifferences = {
    // The shipped player shows its muzzle flash before the raised arm; the served game's
    // missile state is the arm (154), the flash frame (155) follows no state of its own.
    {"OUR_HERO MISSILE", "the shipped shot starts on the flash frame"},
    // The converter writes a zero-tic FACE_TARGET line before the revenant's swing and fist
    // and a zero-tic MAKEDEAD line before the keen's death action, on purpose.
    {"REVENANT MELEE", "zero-tic FACE_TARGET lines of the converter"},
    {"COMMANDER_KEEN DEATH", "zero-tic MAKEDEAD line of the converter"},
    // The shipped cyberdemon plays its hoof in a zero-tic state of its own; the served game
    // has the hoof in the first 3-tic step of its walk, which then does not chase.
    {"THE_CYBERDEMON CHASE", "the shipped hoof is a zero-tic state"},
    {"THE_CYBERDEMON MISSILE", "ends in the same walk"},
    {"THE_CYBERDEMON PAIN", "ends in the same walk"},
    // The served game's arachnotron waits 20 tics after each shot (state 650); the shipped
    // one 4.
    {"ARACHNOTRON MISSILE", "the shipped refire frame lasts 4 tics"},
    // The served game's super shotgun flash lasts 5 and 4 tics (47, 48); the shipped one 4
    // and 3.
    {"SUPER_SHOTGUN FLASH", "the shipped flash is shorter"},
    // Every served flash ends on the one shared state 1 (SHTG frame E, 0 tics, A_Light0);
    // the shipped flashes end on a zero-tic frame of their own sprite.
    {"PISTOL FLASH", "shared end state"},
    {"SHOTGUN FLASH", "shared end state"},
    {"ROCKET_LAUNCHER FLASH", "shared end state"},
    {"BFG_9000 FLASH", "shared end state"},
    // The shipped plasma rifle picks one of its two flash frames at random in a zero-tic
    // first state; the served game picks it in the firing action.
    {"PLASMA_RIFLE FLASH", "the shipped flash chooses its frame in a state"},
    // The served game's point forces and music source show nothing (TNT1, written as the
    // sprite NULL); the shipped entries name a candle frame that is never drawn.
    {"POINT_PUSHER IDLE", "TNT1 against a placeholder sprite"},
    {"POINT_PULLER IDLE", "TNT1 against a placeholder sprite"},
    {"MUSIC_SOURCE IDLE", "TNT1 against a placeholder sprite"},
};

// The entries of a DDF text by name: each header with the text up to the next header.
std::map<std::string, std::string> EntriesOf(const std::string &text)
{
    std::map<std::string, std::string> entries;
    std::string uncommented = std::regex_replace(text, std::regex("//[^\n]*"), "");
    const std::regex header(R"(\n\[([A-Z0-9_]+)(:[0-9]+)?\])");
    std::sregex_iterator it(uncommented.begin(), uncommented.end(), header), end;
    std::vector<std::pair<std::string, size_t>> starts;
    for (; it != end; ++it)
        starts.emplace_back((*it)[1].str(), static_cast<size_t>(it->position() + it->length()));
    for (size_t i = 0; i < starts.size(); i++)
    {
        const size_t stop = i + 1 < starts.size() ? uncommented.rfind("\n[", starts[i + 1].second)
                                                  : uncommented.size();
        entries[starts[i].first] = uncommented.substr(starts[i].second, stop - starts[i].second);
    }
    return entries;
}

std::string WithoutStates(const std::string &entry)
{
    return std::regex_replace(entry, std::regex(R"(STATES\([A-Z]+\)\s*=[^;]*;)"), "");
}

// The states from a label's first state on, following next states: "SPRT:F:tics:B:action"
// each, then how the chain ends (a -1 tic state, a removal, or a loop back to an index).
std::vector<std::string> Walk(int32_t first)
{
    std::vector<std::string> walk;
    std::map<int32_t, size_t> seen;
    for (int32_t number = first;;)
    {
        if (number == 0)
        {
            walk.push_back("remove");
            break;
        }
        if (seen.count(number) != 0)
        {
            walk.push_back("loop to " + std::to_string(seen[number]));
            break;
        }
        seen[number] = walk.size();
        const State &state = ddf_states[static_cast<size_t>(number)];
        walk.push_back(ddf_sprite_names.names[state.sprite] + ":" +
                       static_cast<char>('A' + state.frame) + ":" + std::to_string(state.tics) +
                       ":" + (state.bright > 0 ? "B" : "N") + ":" +
                       std::to_string(static_cast<int>(state.action)));
        if (state.tics < 0)
            break;
        number = state.next;
    }
    return walk;
}

class ShippedTablesTest : public ConversionTest
{
protected:
    void SetUp() override
    {
        ConversionTest::SetUp();
        DDFStatesStartup();
        DDFSoundInit();
        DDFColmapInit();
        DDFAtkInit();
        DDFWeaponInit();
        ddf_weapons.ClearReplacePickupAmmo();
        DDFMobjInit();
        ReadShippedThingDefinitions();
        things_ = EntriesOf(ShippedDefinitionText("things.ddf"));
        weapons_ = EntriesOf(ShippedDefinitionText("weapons.ddf"));
    }
    void TearDown() override
    {
        DDFStatesStartup();
        DDFMobjInit();
        DDFWeaponInit();
        DDFAtkInit();
        ConversionTest::TearDown();
    }

    // Reads the thing's shipped entry with the written groups in place of its states, as
    // CHECK_<name>; the differences of each label both hold, as "NAME LABEL" keys.
    std::map<std::string, std::string> CompareThing(int mt_num, const std::string &groups)
    {
        std::map<std::string, std::string> differences;
        const std::string name = GetThingName(mt_num);
        const std::string check = "CHECK_" + name;
        DDFReadThings("<THINGS>\n[" + check + "]\n" + WithoutStates(things_[name]) + groups);
        DDFMobjCleanUp();
        const MapObjectDefinition *shipped = mapobject_definitions.FindByName(name.c_str(), true);
        const MapObjectDefinition *converted =
            mapobject_definitions.FindByName(check.c_str(), true);
        EXPECT_NE(converted, nullptr) << check;
        if (shipped == nullptr || converted == nullptr)
            return differences;
        for (const char *label : kLabels)
            CompareLabel(name, label, shipped->state_grp_, converted->state_grp_, differences);
        return differences;
    }

    std::map<std::string, std::string> CompareWeapon(int weapon, const std::string &groups)
    {
        std::map<std::string, std::string> differences;
        const std::string name = kServedWeaponNames[weapon];
        const std::string check = "CHECK_" + name;
        DDFReadWeapons("<WEAPONS>\n[" + check + "]\n" + WithoutStates(weapons_[name]) + groups);
        const WeaponDefinition *shipped = ddf_weapons.FindByName(name.c_str());
        const WeaponDefinition *converted = ddf_weapons.FindByName(check.c_str());
        EXPECT_NE(converted, nullptr) << check;
        if (shipped == nullptr || converted == nullptr)
            return differences;
        for (const char *label : kWeaponLabels)
            CompareLabel(name, label, shipped->state_grp_, converted->state_grp_, differences);
        return differences;
    }

    static void CompareLabel(const std::string &name, const char *label, const StateGroup &shipped,
                             const StateGroup &converted,
                             std::map<std::string, std::string> &differences)
    {
        const int32_t shipped_first = DDFStateIndexForLabel(shipped, label, true);
        const int32_t converted_first = DDFStateIndexForLabel(converted, label, true);
        if (shipped_first == 0 || converted_first == 0)
            return;
        const std::vector<std::string> want = Walk(shipped_first);
        const std::vector<std::string> got = Walk(converted_first);
        if (want != got)
        {
            std::ostringstream text;
            text << "\n shipped:  ";
            for (const std::string &step : want)
                text << step << " ";
            text << "\n written:  ";
            for (const std::string &step : got)
                text << step << " ";
            differences[name + " " + label] = text.str();
        }
    }

    std::map<std::string, std::string> things_;
    std::map<std::string, std::string> weapons_;
};

TEST_F(ShippedTablesTest, EveryStateAtItsOwnValueWritesTheShippedStates)
{
    std::string patch = "Patch File for DeHackEd v3.0\nDoom version = 2021\nPatch format = 6\n";
    for (int number = 1; number < kTotalStates; number++)
        patch += "Frame " + std::to_string(number) +
                 "\nDuration = " + std::to_string(GetStateTableRow(number).tics) + "\n";
    Read(patch);
    EXPECT_THAT(Warnings(), IsEmpty());

    // Every thing with a row in the range table is marked: all but the spawn spot, the
    // spawn fire, the two point forces, the music source and the gib death.
    const std::set<int> without_states = {27, 29, 137, 138, 144, 145};
    std::map<std::string, std::string> differences;
    int compared = 0;
    for (int mt_num = 0; mt_num < kTotalDehackedMapObjectTypesPortCompatibility; mt_num++)
    {
        const bool marked = static_cast<size_t>(mt_num) < thing_working_copies.size() &&
                            thing_working_copies[static_cast<size_t>(mt_num)] != nullptr;
        // *BRAIN_CUBE is marked as the spawn fire's companion only through its own range.
        EXPECT_EQ(marked, without_states.count(mt_num) == 0) << GetThingName(mt_num);
        const std::string name = GetThingName(mt_num);
        if (name[0] == '*' || things_.count(name) == 0)
            continue;
        for (auto &[key, text] : CompareThing(mt_num, WriteThingGroups(mt_num)))
            differences[key] = text;
        compared++;
    }
    EXPECT_EQ(weapons_owning_changed_states, (std::vector<int32_t>{0, 7, 1, 2, 3, 4, 5, 6, 8}));
    for (int weapon = 0; weapon < 9; weapon++)
    {
        for (auto &[key, text] :
             CompareWeapon(weapon, WriteWeaponGroups(kServedWeaponSeeds[weapon])))
            differences[key] = text;
    }
    EXPECT_GE(compared, 120);
    for (const auto &[known, why] : kKnownDifferences)
    {
        EXPECT_EQ(differences.count(known), 1u) << known << " (" << why << ") now agrees";
        differences.erase(known);
    }
    for (const auto &[key, text] : differences)
        ADD_FAILURE() << key << text;
}
}  // namespace
