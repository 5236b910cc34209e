// The converter's thing, state and range tables held against the definitions package, which
// holds the same things and states as DDF: every state of the table set to its own value
// marks the owners of the ranges, and each owner's written groups, put in place of the STATES
// lines of its shipped entry and read with the DDF reader, give the shipped states. Freedoom's
// own frame changes come out the same way, with the letters and bright flags of its lumps.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "ddf/states.h"
#include "ddf/thing_container.h"
#include "ddf/thing_reader.h"
#include "ddf/weapon.h"
#include "dehacked/deh_frames.h"
#include "dehacked/deh_sounds.h"
#include "dehacked/deh_state_groups.h"
#include "dehacked/deh_things.h"
#include "kri/string_utilities.h"
#include "shipped_definitions_fixture.h"
#include "test_file_text.h"
#include "wad_lump.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const char *const kBetaPickupWarnings[2] = {
    "Dehacked: Warning - Unknown pickup sprite \"BON3\" for item [BETA_SCEPTRE]",
    "Dehacked: Warning - Unknown pickup sprite \"BON4\" for item [BETA_BIBLE]",
};

namespace
{
const char *const kLabels[] = {"IDLE", "CHASE", "MELEE",    "MISSILE",
                               "PAIN", "DEATH", "OVERKILL", "RESPAWN"};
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
    // The shipped brain cube plays its sound in a zero-tic state of its own, like the
    // cyberdemon's hoof; the served spawn fire follows its tracer (A_Fire, which has none to
    // follow), the shipped one has no actions.
    {"BRAIN_CUBE IDLE", "the shipped sound is a zero-tic state"},
    {"SPAWNFIRE IDLE", "the shipped fire has no actions"},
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

class ShippedTablesTest : public ShippedDefinitionsTest
{
protected:
    void SetUp() override
    {
        ShippedDefinitionsTest::SetUp();
        things_ = EntriesOf(ShippedDefinitionText("things.ddf"));
        weapons_ = EntriesOf(ShippedDefinitionText("weapons.ddf"));
        attacks_ = EntriesOf(ShippedDefinitionText("attacks.ddf"));
    }

    // Reads the thing's shipped entry with the written groups in place of its states, as
    // CHECK_<name>; the differences of each label both hold, as "NAME LABEL" keys.
    std::map<std::string, std::string> CompareThing(const std::string &name,
                                                    const std::string &groups)
    {
        std::map<std::string, std::string> differences;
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

    // As CompareThing, for a thing the shipped definitions hold as an attack's projectile.
    std::map<std::string, std::string> CompareAttack(int mt_num, const std::string &groups)
    {
        std::map<std::string, std::string> differences;
        const std::string name = GetThingName(mt_num).substr(1);
        const std::string check = "CHECK_" + name;
        DDFReadAttacks("<ATTACKS>\n[" + check + "]\n" + WithoutStates(attacks_[name]) + groups);
        DDFAtkCleanUp();
        const AttackDefinition *shipped = ddf_attacks.FindByName(name.c_str());
        const AttackDefinition *converted = ddf_attacks.FindByName(check.c_str());
        EXPECT_NE(converted, nullptr) << check;
        if (shipped == nullptr || converted == nullptr || shipped->atk_mobj_ == nullptr ||
            converted->atk_mobj_ == nullptr)
            return differences;
        for (const char *label : kLabels)
            CompareLabel(name, label, shipped->atk_mobj_->state_grp_,
                         converted->atk_mobj_->state_grp_, differences);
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
    std::map<std::string, std::string> attacks_;
};

TEST_F(ShippedTablesTest, EveryStateAtItsOwnValueWritesTheShippedStates)
{
    std::string patch = "Patch File for DeHackEd v3.0\nDoom version = 2021\nPatch format = 6\n";
    for (int number = 1; number < kTotalStates; number++)
        patch += "Frame " + std::to_string(number) +
                 "\nDuration = " + std::to_string(GetStateTableRow(number).tics) + "\n";
    Read(patch);
    // The two beta items have no pickup the things writer knows.
    EXPECT_THAT(Warnings(), ElementsAre(kBetaPickupWarnings[0], kBetaPickupWarnings[1]));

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
        if (name[0] == '*' && attacks_.count(name.substr(1)) != 0)
        {
            force_bright = GetThingTableRow(mt_num).fullbright != 0;
            for (auto &[key, text] : CompareAttack(mt_num, WriteThingGroups(mt_num)))
                differences[key] = text;
            force_bright = false;
            compared++;
        }
        if (name[0] == '*' || things_.count(name) == 0)
            continue;
        for (auto &[key, text] : CompareThing(name, WriteThingGroups(mt_num)))
            differences[key] = text;
        compared++;
    }
    // The brain's death explosions, a thing of the things writer's own from state 799 on.
    for (auto &[key, text] :
         CompareThing("BRAIN_DEATH_MISSILE", WriteGroups({{'S', kBrainDeathMissileState}})))
        differences[key] = text;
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

namespace
{
// The fields of things.ddf the thing table must agree with, where the shipped entry gives
// them (number, health, radius, height, mass, speed, pain chance, reaction time, the four
// sounds); a thing's flags are compared as the DDF reader reads its SPECIAL line.
TEST_F(ShippedTablesTest, EveryThingAtItsOwnValuesHasTheShippedFields)
{
    std::string patch = "Patch File for DeHackEd v3.0\nDoom version = 2021\nPatch format = 6\n";
    for (int mt_num = 0; mt_num < kTotalDehackedMapObjectTypesPortCompatibility; mt_num++)
    {
        const DehackedThing &row = GetThingTableRow(mt_num);
        patch += "Thing " + std::to_string(mt_num + 1) +
                 "\nHit points = " + std::to_string(row.spawnhealth) +
                 "\nWidth = " + std::to_string(row.radius) +
                 "\nBits = " + std::to_string(row.flags) + "\n";
    }
    Read(patch);
    // The two beta items have no pickup the things writer knows.
    EXPECT_THAT(Warnings(), ElementsAre(kBetaPickupWarnings[0], kBetaPickupWarnings[1]));
    EXPECT_EQ(CountMarkedThings(), kTotalDehackedMapObjectTypesPortCompatibility);

    // Where the shipped entries knowingly part from the served game's things.
    const std::set<std::string> known = {
        "OUR_HERO number",       // players are written under their own numbers
        "OUR_HERO speed",        // the shipped player moves at 1; the served thing has no speed
        "OUR_HERO flags",        // the served player is NOTDMATCH; the shipped one is not
        "TELEPORT_FLASH flags",  // the shipped teleport flash floats (NOGRAVITY)
        "POINT_PUSHER flags",    // the served point forces are NOBLOCKMAP only; the shipped
        "POINT_PULLER flags",    // ones are NOSECTOR too
        // The served teleport flash and brain shooter make their sounds in code (the
        // teleport, the brain's waking); the shipped entries name them.
        "TELEPORT_FLASH ACTIVE_SOUND",
        "BRAIN_SHOOTER SIGHTING_SOUND",
    };
    std::map<std::string, std::string> differences;
    int taller_decorations = 0;
    const auto differ = [&](const std::string &key, double table, double shipped)
    {
        if (std::abs(table - shipped) > 1e-3)
            differences[key] =
                std::to_string(table) + " against shipped " + std::to_string(shipped);
    };
    for (int mt_num = 0; mt_num < kTotalDehackedMapObjectTypesPortCompatibility; mt_num++)
    {
        const std::string name = GetThingName(mt_num);
        if (name[0] == '*' || things_.count(name) == 0)
            continue;
        const DehackedThing &thing = *LookupThing(mt_num);
        const MapObjectDefinition *shipped = mapobject_definitions.FindByName(name.c_str(), true);
        ASSERT_NE(shipped, nullptr) << name;
        std::string entry = things_[name];
        const std::regex template_line(R"(TEMPLATE\s*=\s*([A-Z0-9_]+)\s*;)");
        std::smatch match;
        if (std::regex_search(entry, match, template_line))
            entry += things_[match[1].str()];
        const auto holds = [&entry](const char *command) {
            return std::regex_search(entry, std::regex(std::string("(^|\\s)") + command + "\\s*="));
        };
        differ(name + " number", thing.doomednum, shipped->number_ == 0 ? -1 : shipped->number_);
        if (holds("SPAWNHEALTH"))
            differ(name + " health", thing.spawnhealth, shipped->spawn_health_);
        if (holds("RADIUS"))
            differ(name + " radius", thing.radius / 65536.0, shipped->radius_);
        // The served decorations are all 16 units tall; the shipped ones stand as tall as
        // they look, and the things writer mends the heights of the listed ones it writes.
        if (holds("HEIGHT") && thing.height == 16 * 65536 && shipped->height_ > 16)
            taller_decorations++;
        else if (holds("HEIGHT"))
            differ(name + " height", thing.height / 65536.0, shipped->height_);
        if (holds("MASS"))
            differ(name + " mass", thing.mass, shipped->mass_);
        if (holds("SPEED"))
            differ(name + " speed", thing.speed, shipped->speed_);
        if (holds("PAINCHANCE"))
            differ(name + " pain chance", thing.painchance / 256.0, shipped->pain_chance_);
        if (holds("REACTION_TIME"))
            differ(name + " reaction time", thing.reactiontime, shipped->reaction_time_);
        if (holds("SPECIAL"))
        {
            WAD_NewLump(17);
            WriteThingFlags(thing, mt_num, mt_num == 0 ? 1 : 0);
            DDFReadThings("<THINGS>\n[CHECK_" + name + "]\n" + output_.back().text);
            DDFMobjCleanUp();
            const MapObjectDefinition *converted =
                mapobject_definitions.FindByName(("CHECK_" + name).c_str(), true);
            ASSERT_NE(converted, nullptr) << output_.back().text;
            if (converted->flags_ != shipped->flags_)
                differences[name + " flags"] =
                    FormatText("0x%08x against shipped 0x%08x (%s)", converted->flags_,
                               shipped->flags_, output_.back().text.c_str());
        }
        // Sounds, by the names the state and entry writers give them.
        const std::pair<const char *, int32_t> sounds[] = {{"SIGHTING_SOUND", thing.seesound},
                                                           {"ACTIVE_SOUND", thing.activesound},
                                                           {"PAIN_SOUND", thing.painsound},
                                                           {"DEATH_SOUND", thing.deathsound}};
        for (const auto &[command, number] : sounds)
        {
            std::smatch sound;
            if (!std::regex_search(entry, sound,
                                   std::regex(std::string("(^|\\s)") + command +
                                              "\\s*=\\s*\"?([A-Z0-9?_]+)\"?\\s*;")))
                continue;
            std::string written = GetSoundReferenceName(number);
            MakeUpperCase(written);
            if (written != sound[2].str())
                differences[name + " " + command] = written + " against shipped " + sound[2].str();
        }
    }
    EXPECT_EQ(taller_decorations, 1);
    for (const std::string &key : known)
    {
        EXPECT_EQ(differences.count(key), 1u) << key << " now agrees";
        differences.erase(key);
    }
    for (const auto &[key, text] : differences)
        ADD_FAILURE() << key << ": " << text;
}
}  // namespace

namespace
{
struct FrameChange
{
    char letter;
    bool bright;
};

// The lump's [Frame] sections: frame number to the letter and bright flag of its "Sprite
// subnumber" line.
std::map<int, FrameChange> FrameChangesOf(const std::string &lump)
{
    std::map<int, FrameChange> changes;
    std::istringstream lines(lump);
    std::string line;
    int frame = -1;
    const std::regex header(R"(^Frame\s+(\d+)\s*$)");
    const std::regex subnumber(R"(^Sprite subnumber\s*=\s*(\d+)\s*$)");
    std::smatch match;
    while (std::getline(lines, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (std::regex_match(line, match, header))
            frame = std::stoi(match[1].str());
        else if (frame > 0 && std::regex_match(line, match, subnumber))
        {
            const int value = std::stoi(match[1].str());
            changes[frame] =
                FrameChange{static_cast<char>('A' + (value & 0x7FFF)), value >= 0x8000};
        }
        else if (!line.empty() && line.find('=') == std::string::npos)
            frame = -1;
    }
    return changes;
}

// The served states from a seed on, following next states as Walk does.
std::vector<int32_t> TableChain(int32_t first)
{
    std::vector<int32_t> chain;
    std::set<int32_t> seen;
    for (int32_t number = first; number != 0 && seen.insert(number).second;)
    {
        chain.push_back(number);
        const DehackedState &state = *LookupState(number);
        if (state.tics < 0)
            break;
        number = state.next;
    }
    return chain;
}

class FreedoomFramesTest : public ShippedTablesTest,
                           public ::testing::WithParamInterface<const char *>
{
};

// The walks of every label of the thing's written groups, read back as CHECK_<name>.
std::map<std::string, std::vector<std::string>> WrittenWalks(const std::string &check,
                                                             const std::string &entry)
{
    DDFReadThings("<THINGS>\n[" + check + "]\n" + entry);
    DDFMobjCleanUp();
    std::map<std::string, std::vector<std::string>> walks;
    const MapObjectDefinition *converted = mapobject_definitions.FindByName(check.c_str(), true);
    EXPECT_NE(converted, nullptr) << check;
    for (const char *label : kLabels)
    {
        const int32_t first =
            converted != nullptr ? DDFStateIndexForLabel(converted->state_grp_, label, true) : 0;
        if (first != 0)
            walks[label] = Walk(first);
    }
    return walks;
}

TEST_P(FreedoomFramesTest, TheLumpsFrameChangesComeOutAsTheShippedStatesWithTheirLetters)
{
    std::ifstream file(std::string(MORV_TEST_IWAD_DIR) + "/" + GetParam() + ".wad",
                       std::ios::binary);
    const std::string lump = DehackedLumpOf(
        std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
    if (lump.empty())
        GTEST_SKIP() << GetParam() << " is not installed";
    const std::map<int, FrameChange> changes = FrameChangesOf(lump);
    ASSERT_FALSE(changes.empty());

    // The same frames at their served values: the reference where a shipped entry knowingly
    // differs from the served states.
    std::string unchanged = "Patch File for DeHackEd v3.0\nDoom version = 2021\nPatch format = 6\n";
    for (const auto &[frame, change] : changes)
        unchanged += "Frame " + std::to_string(frame) +
                     "\nDuration = " + std::to_string(GetStateTableRow(frame).tics) + "\n";
    Read(unchanged);
    std::map<int, std::map<std::string, std::vector<std::string>>> served;
    for (int mt_num = 0; mt_num < kTotalDehackedMapObjectTypesPortCompatibility; mt_num++)
    {
        const std::string name = GetThingName(mt_num);
        if (static_cast<size_t>(mt_num) < thing_working_copies.size() &&
            thing_working_copies[static_cast<size_t>(mt_num)] != nullptr &&
            things_.count(name) != 0)
            served[mt_num] = WrittenWalks("SERVED_" + name,
                                          WithoutStates(things_[name]) + WriteThingGroups(mt_num));
    }

    Read(lump);
    for (const std::string &warning : Warnings())
    {
        EXPECT_TRUE(warning.find("Ignoring BEX [PARS] section") != std::string::npos ||
                    warning.find("unknown BEX string name") != std::string::npos)
            << warning;
    }
    EXPECT_THAT(weapons_owning_changed_states, IsEmpty());

    int owners = 0;
    for (int mt_num = 0; mt_num < kTotalDehackedMapObjectTypesPortCompatibility; mt_num++)
    {
        if (static_cast<size_t>(mt_num) >= thing_working_copies.size() ||
            thing_working_copies[static_cast<size_t>(mt_num)] == nullptr)
            continue;
        owners++;
        ASSERT_EQ(served.count(mt_num), 1u) << GetThingName(mt_num);
        const DehackedThing &thing = *LookupThing(mt_num);
        const std::string name = GetThingName(mt_num);
        const MapObjectDefinition *shipped = mapobject_definitions.FindByName(name.c_str(), true);
        ASSERT_NE(shipped, nullptr) << name;
        std::map<std::string, std::vector<std::string>> written =
            WrittenWalks("CHECK_" + name, WithoutStates(things_[name]) + WriteThingGroups(mt_num));
        const std::pair<const char *, int32_t> labels[] = {
            {"IDLE", thing.spawnstate},      {"CHASE", thing.seestate},
            {"MELEE", thing.meleestate},     {"MISSILE", thing.missilestate},
            {"PAIN", thing.painstate},       {"DEATH", thing.deathstate},
            {"OVERKILL", thing.xdeathstate}, {"RESPAWN", thing.raisestate}};
        int changed_seen = 0;
        for (const auto &[label, seed] : labels)
        {
            const int32_t shipped_first = DDFStateIndexForLabel(shipped->state_grp_, label, true);
            if (seed == 0 || shipped_first == 0)
                continue;
            std::vector<std::string> want = kKnownDifferences.count(name + " " + label) != 0
                                                ? served[mt_num][label]
                                                : Walk(shipped_first);
            const std::vector<int32_t> chain = TableChain(seed);
            ASSERT_LE(chain.size(), want.size()) << name << " " << label;
            for (size_t i = 0; i < chain.size(); i++)
            {
                const auto change = changes.find(chain[i]);
                if (change == changes.end())
                    continue;
                // "SPRT:F:tics:B:action": the letter and the brightness are the lump's.
                want[i][5] = change->second.letter;
                want[i][want[i].find(':', 7) + 1] = change->second.bright ? 'B' : 'N';
                changed_seen++;
            }
            EXPECT_EQ(written[label], want) << name << " " << label;
        }
        EXPECT_GT(changed_seen, 0) << name << " is marked but shows none of the changes";
    }
    EXPECT_GT(owners, 0);
}

INSTANTIATE_TEST_SUITE_P(Iwads, FreedoomFramesTest,
                         ::testing::Values("freedoom1", "freedoom2", "freedm"));
}  // namespace
