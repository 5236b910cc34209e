// The definitions package's boss endings (morv_defs/rscript.rts) on the Freedoom maps that
// have them, in the headless level runner: the map facts (boss things, tagged sectors, their
// neighbours' floors, the lower textures' heights) come from the test's own reading of the
// IWAD, the bosses die by a fixture script's DAMAGE_MONSTERS, and the tagged floors must
// reach what the map's facts give.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ddf/line_type.h"
#include "ddf/thing_container.h"
#include "kri/message.h"
#include "morv/core/game_settings.h"
#include "morv/level/level_test_support.h"
#include "morv/rts/rts_commands.h"
#include "morv/rts/rts_level_actions.h"
#include "morv/rts/rts_parameters.h"
#include "morv/rts/rts_scripts.h"
#include "morv/rts/rts_test_support.h"
#include "morv/rts/rts_thing_actions.h"
#include "morv/rts/rts_triggers.h"
#include "morv/rules/level_runner.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/player.h"
#include "morv/test_support.h"
#include "morv/world/freedoom_map_geometry.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"

namespace
{
// Clears the whole command it is handed, so the player neither walks nor presses anything and
// cannot set off map lines himself; what moves during a run then comes from the scripts and the
// monsters.
void StandStill(int, int, TicCommand *command)
{
    *command = TicCommand{};
}

// The text is read from the source tree, so an edit to the script file is tested without packing
// or installing it first.
std::string ShippedScripts()
{
    return ReadTextFile(std::string(MORV_SOURCE_DIR) + "/morv_defs/rscript.rts");
}

// ---- The test's own reading of the IWAD ----------------------------------------------------

// The heights of the textures of TEXTURE1 and TEXTURE2, by upper-case name.
std::map<std::string, int> ReadTextureHeights(const std::string &wad)
{
    // Takes the bytes of the WAD, not its path. The header holds the lump count at byte 4 and the
    // directory's offset at byte 8; a name found in both texture lumps keeps the height read last.
    std::map<std::string, int> heights;
    const int lumps = Int32At(wad, 4);
    const int directory = Int32At(wad, 8);
    for (int i = 0; i < lumps; i++)
    {
        // A directory entry is 16 bytes: the lump's offset, its size, then a name of eight bytes.
        const size_t entry = directory + 16 * static_cast<size_t>(i);
        // Short names are padded with NULs, and going through c_str() cuts the padding off; a name
        // of the full eight letters has none and stays whole.
        const std::string name = wad.substr(entry + 8, 8).c_str();
        if (name != "TEXTURE1" && name != "TEXTURE2")
            continue;
        const std::string lump = wad.substr(Int32At(wad, entry), Int32At(wad, entry + 4));
        const int count = Int32At(lump, 0);
        for (int t = 0; t < count; t++)
        {
            // The table of offsets follows the 4-byte count, and its offsets are measured from the
            // start of the lump, not of the WAD.
            const size_t texture = Int32At(lump, 4 + 4 * t);
            std::string texture_name = lump.substr(texture, 8).c_str();
            for (char &c : texture_name)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // The height follows the eight-byte name, four bytes of flags and the two-byte width:
            // 8 + 4 + 2 = 14.
            heights[texture_name] = Int16At(lump, texture + 14);
        }
    }
    return heights;
}

// What the map's lumps say before the game touches them. The two side lists run in parallel and
// are indexed by the sidedef numbers in a line's right and left.
struct MapFacts
{
    std::vector<MapSector> sectors;
    std::vector<MapLine> lines;
    std::vector<int> side_sector;             // per sidedef
    std::vector<std::string> side_lower;      // per sidedef, upper case
    std::vector<MapThing> things;
};

MapFacts ReadFacts(const MapLumps &map)
{
    MapFacts facts;
    facts.sectors = ReadMapSectors(map);
    facts.lines = ReadMapLines(map);
    facts.things = ReadMapThings(map);
    // A sidedef is 30 bytes, with the lower texture's name at 12 and the sector at 28. The bound
    // drops an incomplete record at the end instead of reading past it.
    for (size_t side = 0; side + 30 <= map.sidedefs.size(); side += 30)
    {
        facts.side_sector.push_back(Int16At(map.sidedefs, side + 28));
        std::string lower = map.sidedefs.substr(side + 12, 8).c_str();
        for (char &c : lower)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Upper case matches the keys made by ReadTextureHeights, so lookups do not depend on how
        // the map spells a texture.
        facts.side_lower.push_back(lower);
    }
    return facts;
}

// The indexes are positions in the SECTORS lump. Floor uses the same numbers on the loaded level,
// so both must keep the lump's order.
std::vector<int> SectorsTagged(const MapFacts &facts, int tag)
{
    std::vector<int> list;
    for (size_t i = 0; i < facts.sectors.size(); i++)
        if (facts.sectors[i].tag == tag)
            list.push_back(static_cast<int>(i));
    return list;
}

// The two-sided lines of the sector: its own side and the other one.
template <typename Visit>
void ForEachTwoSidedLine(const MapFacts &facts, int sector, Visit visit)
{
    for (const MapLine &line : facts.lines)
    {
        // A missing side is accepted as a negative number or as 0xFFFF, so it is caught whether
        // the field was read as signed or unsigned, before it can index side_sector.
        if (line.right < 0 || line.left < 0 || line.left == 0xFFFF || line.right == 0xFFFF)
            continue;
        const int right = facts.side_sector[line.right], left = facts.side_sector[line.left];
        // The visitor gets the sector's own side first. A line with the sector on both sides is
        // visited once, with its right side as the own one.
        if (right == sector)
            visit(line.right, line.left);
        else if (left == sector)
            visit(line.left, line.right);
    }
}

// With neighbours at 24 and -8 the result is -8. A sector without two-sided lines gives INT_MAX,
// which fails the callers' check that a neighbour lies lower.
int LowestNeighbourFloor(const MapFacts &facts, int sector)
{
    int lowest = INT_MAX;
    ForEachTwoSidedLine(facts, sector, [&](int, int other)
                        { lowest = std::min(lowest, facts.sectors[facts.side_sector[other]].floor); });
    return lowest;
}

// Looks at both sides of each two-sided line, since either may carry the texture. Names without a
// known height, such as the "-" of an empty slot, are passed over; INT_MAX means that none was
// found, so test for it before adding the result to a floor.
int ShortestLowerTexture(const MapFacts &facts, int sector, const std::map<std::string, int> &heights)
{
    int shortest = INT_MAX;
    ForEachTwoSidedLine(facts, sector,
                        [&](int own, int other)
                        {
                            for (const int side : {own, other})
                            {
                                const auto found = heights.find(facts.side_lower[side]);
                                if (found != heights.end())
                                    shortest = std::min(shortest, found->second);
                            }
                        });
    return shortest;
}

// Things of that editor number present at skill 3 (skill index 2) in single player.
int CountAtSkillThree(const MapFacts &facts, int type)
{
    // Bit 0x2 places a thing at skill 3 and bit 0x10 keeps it out of single player: options 0x07
    // counts, 0x17 and 0x05 do not.
    int count = 0;
    for (const MapThing &thing : facts.things)
        if (thing.type == type && (thing.options & 0x2) != 0 && (thing.options & 0x10) == 0)
            count++;
    return count;
}

// The name is resolved once and compared by definition pointer. Corpses can stay in the object
// list, hence the test on health as well as on removal.
int CountLiving(const char *name)
{
    const MapObjectDefinition *definition = mapobject_definitions.FindByName(name);
    int count = 0;
    for (const MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
        if (!mo->IsRemoved() && mo->info_ == definition && mo->health > 0)
            count++;
    return count;
}

// A disabled trigger covering the map that kills every monster of the name when enabled.
std::string Killer(const std::string &map, const std::string &name)
{
    // Returns a complete START_MAP to END_MAP block, so several can be joined or added after other
    // script text. The trigger's NAME is built from the monster's, and Kill relies on that
    // spelling.
    return "START_MAP " + map + "\nRADIUS_TRIGGER 0 0 -1\nNAME kill_" + name +
           "\nTAGGED_DISABLED\nTAGGED_IMMEDIATE\nDAMAGE_MONSTERS " + name +
           " 10000\nEND_RADIUS_TRIGGER\nEND_MAP\n";
}

// Needs the Killer trigger to have been spawned for the level. It just clears the disabled flag,
// so nothing dies until the next RunRunnerTics; a failed assertion here leaves this helper, not
// the calling test.
void Kill(const std::string &name)
{
    rad_trigger_t *killer = RtsFindTriggerByName(("kill_" + name).c_str());
    ASSERT_NE(killer, nullptr);
    killer->disabled = false;
}

// Takes the IWAD's path, unlike ReadTextureHeights, which takes its contents. A map that is not
// there comes back with an empty name, which callers can test.
MapLumps FindMap(const std::string &iwad, const std::string &name)
{
    for (const MapLumps &map : ReadMaps(iwad))
        if (map.name == name)
            return map;
    return MapLumps{};
}

// ---- The runner on one IWAD --------------------------------------------------------------------

template <const char *kIwad>
class BossEndingsTest : public LevelSuiteTest
{
protected:
    // The base suite goes first because the runner is given its cache folder. One runner serves
    // the whole suite, and a start that fails is remembered in started_ so that the tests skip.
    static void SetUpTestSuite()
    {
        LevelSuiteTest::SetUpTestSuite();
        started_ = StartLevelRunner(kIwad, cache_->Path());
    }
    static void TearDownTestSuite()
    {
        // The runner stops before the base suite is torn down, in the reverse order of starting,
        // and not at all if it never started.
        if (started_)
            StopLevelRunner();
        LevelSuiteTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        if (!started_)
            GTEST_SKIP() << kIwad << " is not installed";
        RtsClearEverything();
        saved_skill_ = game_skill;
        // Index 2 is skill 3, the one whose flag CountAtSkillThree tests. It must be set before
        // the level loads, or the spawned monsters would not match the map's counts.
        game_skill = 2;
    }
    void TearDown() override
    {
        RtsClearEverything();
        game_skill = saved_skill_;
    }

    // The map at skill 3 with a god-mode player, then the shipped scripts and the text.
    void Start(const std::string &map, const std::string &text, bool disarm = false)
    {
        // The order matters: the level first, then the shipped scripts, then the test's text, and
        // the triggers last, since they are made from the scripts read by then.
        LoadRunnerLevel(map, 1, StandStill);
        ASSERT_NE(players[0]->map_object_, nullptr);
        // The player stands still for hundreds of tics among live monsters, and his death would
        // disturb the run.
        players[0]->cheats_ |= kPlayerCheatGodMode;
        ReadRts(ShippedScripts());
        ReadRts(text);
        // Disarming works on the scripts that have been read, so it comes after both reads and
        // before the spawn.
        if (disarm)
            RtsResetMapWaitUntilDead(map.c_str());
        RtsSpawnMapTriggers(map.c_str());
    }

    static float Floor(int sector)
    {
        return level_sectors[sector].f_h;
    }

    // Static members of a template exist once per instantiation, so each IWAD has a flag of its
    // own.
    static bool started_;
    int saved_skill_ = 0;
};

template <const char *kIwad>
bool BossEndingsTest<kIwad>::started_ = false;

// A string literal cannot be a template argument; a named array with static storage can.
constexpr char kFreedoom1[] = "freedoom1.wad";
constexpr char kFreedoom2[] = "freedoom2.wad";
using Freedoom1BossEndingsTest = BossEndingsTest<kFreedoom1>;
using Freedoom2BossEndingsTest = BossEndingsTest<kFreedoom2>;

TEST_F(Freedoom2BossEndingsTest, ShippedScriptsReadStrictlyAndNameWhatExists)
{
    // Strict mode covers just the read and is switched off before the first assertion, so a
    // failure further down cannot leave it on for later tests.
    strict_errors = true;
    ReadRts(ShippedScripts());
    strict_errors = false;
    std::set<std::string> maps;
    for (RadScript *script : RtsScriptList())
    {
        maps.insert(script->map_name);
        ASSERT_NE(script->script_name, nullptr);
        for (RadScriptState *state = script->first_state; state != nullptr; state = state->next)
        {
            // The action tells which structure the untyped parameters point to, so each cast stays
            // behind its own comparison.
            if (state->action == RtsActionWaitUntilDead)
            {
                const auto *wait = static_cast<WaitUntilDeadParameters *>(state->parameters);
                for (const char *name : wait->monster_names)
                    if (name != nullptr)
                        EXPECT_NE(mapobject_definitions.FindByName(name, true), nullptr) << name;
            }
            if (state->action == RtsActionActivateLinetype)
            {
                const auto *activate = static_cast<ActivateLineTypeParameters *>(state->parameters);
                EXPECT_NE(line_types.FindByNumber(activate->line_type), nullptr)
                    << activate->line_type;
            }
        }
    }
    // The set merges scripts of one map: seven scripts on six maps means that exactly one map has
    // two.
    EXPECT_EQ(maps, (std::set<std::string>{"E1M8", "E2M8", "E3M8", "E4M6", "E4M8", "MAP07"}));
    EXPECT_EQ(RtsScriptList().size(), 7u);
}

// Runs in three stages on one level: all alive, mancubi dead, then arachnotrons dead. Each stage
// checks both groups of sectors, so an ending that answers to the wrong monster shows up.
TEST_F(Freedoom2BossEndingsTest, Map07MancubiLowerAndArachnotronsRaise)
{
    const std::string iwad = ReadTextFile(InstalledIwad(kFreedoom2));
    const MapFacts facts = ReadFacts(FindMap(InstalledIwad(kFreedoom2), "MAP07"));
    const std::vector<int> lowering = SectorsTagged(facts, 666);
    const std::vector<int> raising = SectorsTagged(facts, 667);
    // Empty lists would let the loops below pass without checking anything.
    ASSERT_FALSE(lowering.empty());
    ASSERT_FALSE(raising.empty());
    const std::map<std::string, int> heights = ReadTextureHeights(iwad);

    Start("MAP07", Killer("MAP07", "MANCUBUS") + Killer("MAP07", "ARACHNOTRON"));
    EXPECT_EQ(CountLiving("MANCUBUS"), CountAtSkillThree(facts, 67));
    EXPECT_EQ(CountLiving("ARACHNOTRON"), CountAtSkillThree(facts, 68));
    // At 35 tics a second this is ten seconds, time for an ending that fires too early to show
    // itself.
    RunRunnerTics(350);
    for (const int s : lowering)
        EXPECT_FLOAT_EQ(Floor(s), facts.sectors[s].floor) << "nothing moves while they live";
    for (const int s : raising)
        EXPECT_FLOAT_EQ(Floor(s), facts.sectors[s].floor);

    // The 700 tics after it, twenty seconds, must cover the deaths, the script's reaction and the
    // whole travel of the floor.
    Kill("MANCUBUS");
    RunRunnerTics(700);
    EXPECT_EQ(CountLiving("MANCUBUS"), 0);
    for (const int s : lowering)
    {
        // Makes sure there is somewhere to go: with no lower neighbour the next check could pass
        // on a floor that never moved.
        EXPECT_LT(LowestNeighbourFloor(facts, s), facts.sectors[s].floor);
        EXPECT_FLOAT_EQ(Floor(s), LowestNeighbourFloor(facts, s)) << "sector " << s;
    }
    for (const int s : raising)
        EXPECT_FLOAT_EQ(Floor(s), facts.sectors[s].floor) << "each kind on its own";

    Kill("ARACHNOTRON");
    RunRunnerTics(700);
    EXPECT_EQ(CountLiving("ARACHNOTRON"), 0);
    for (const int s : raising)
    {
        // Guards the sum below, which would overflow with INT_MAX. A floor at 8 whose shortest
        // lower texture is 64 high must end at 72.
        ASSERT_LT(ShortestLowerTexture(facts, s, heights), INT_MAX);
        EXPECT_FLOAT_EQ(Floor(s), facts.sectors[s].floor + ShortestLowerTexture(facts, s, heights))
            << "sector " << s;
    }
    EXPECT_EQ(exit_time, kExitTimeNever);
}

TEST_F(Freedoom2BossEndingsTest, ADisarmedEndingWaitsForEver)
{
    const MapFacts facts = ReadFacts(FindMap(InstalledIwad(kFreedoom2), "MAP07"));
    Start("MAP07", Killer("MAP07", "MANCUBUS"), true);
    Kill("MANCUBUS");
    RunRunnerTics(700);
    // Proves that the deaths took place, so the floors below are still because of the disarming
    // and not because the monsters survived.
    EXPECT_EQ(CountLiving("MANCUBUS"), 0);
    for (const int s : SectorsTagged(facts, 666))
        EXPECT_FLOAT_EQ(Floor(s), facts.sectors[s].floor);
}

TEST_F(Freedoom1BossEndingsTest, E1M8BaronsLowerTheFloorAndAnAddOnReplacesTheEnding)
{
    const MapFacts facts = ReadFacts(FindMap(InstalledIwad(kFreedoom1), "E1M8"));
    const std::vector<int> lowering = SectorsTagged(facts, 666);
    ASSERT_FALSE(lowering.empty());
    Start("E1M8", Killer("E1M8", "BARON_OF_HELL"));
    EXPECT_EQ(CountLiving("BARON_OF_HELL"), CountAtSkillThree(facts, 3003));
    RunRunnerTics(350);
    for (const int s : lowering)
    {
        EXPECT_FLOAT_EQ(Floor(s), facts.sectors[s].floor);
        EXPECT_EQ(facts.sectors[s].floor, facts.sectors[s].ceiling) << "closed at the start";
    }
    Kill("BARON_OF_HELL");
    RunRunnerTics(700);
    for (const int s : lowering)
    {
        EXPECT_LT(LowestNeighbourFloor(facts, s), facts.sectors[s].floor);
        EXPECT_FLOAT_EQ(Floor(s), LowestNeighbourFloor(facts, s)) << "sector " << s;
    }
    EXPECT_EQ(exit_time, kExitTimeNever);

    // An add-on's #CLEAR_MAP and a block of its own replace the shipped ending.
    RtsClearEverything();
    // Loading again puts the floors lowered above back to the map's heights, so they can be
    // compared with the facts once more.
    LoadRunnerLevel("E1M8", 1, StandStill);
    players[0]->cheats_ |= kPlayerCheatGodMode;
    ReadRts(ShippedScripts());
    // #CLEAR_MAP drops what was read for E1M8 so far, so this text must follow the shipped
    // scripts, and the killer must come after that line or it would be dropped too.
    ReadRts("#CLEAR_MAP E1M8\nSTART_MAP E1M8\nRADIUS_TRIGGER 0 0 -1\nWAIT_UNTIL_DEAD BARON_OF_HELL\n"
            "EXITLEVEL 1\nEND_RADIUS_TRIGGER\nEND_MAP\n" +
            Killer("E1M8", "BARON_OF_HELL"));
    RtsSpawnMapTriggers("E1M8");
    Kill("BARON_OF_HELL");
    RunRunnerTics(400);
    EXPECT_NE(exit_time, kExitTimeNever);
    // The exit alone would not show a replacement; the unmoved floor shows that the shipped ending
    // did not run beside the new one.
    for (const int s : lowering)
        EXPECT_FLOAT_EQ(Floor(s), facts.sectors[s].floor);
}

TEST_F(Freedoom1BossEndingsTest, E1M8DisarmedBeforeTheLevelKeepsItsFloorClosed)
{
    const MapFacts facts = ReadFacts(FindMap(InstalledIwad(kFreedoom1), "E1M8"));
    const std::vector<int> lowering = SectorsTagged(facts, 666);
    ASSERT_FALSE(lowering.empty());
    // The call the map-info application makes, between reading the scripts and the level.
    Start("E1M8", Killer("E1M8", "BARON_OF_HELL"), true);
    Kill("BARON_OF_HELL");
    RunRunnerTics(700);
    // Without this check the closed floor would prove nothing, as living barons would hold it
    // closed as well.
    EXPECT_EQ(CountLiving("BARON_OF_HELL"), 0);
    for (const int s : lowering)
        EXPECT_FLOAT_EQ(Floor(s), facts.sectors[s].floor) << "sector " << s;
    EXPECT_EQ(exit_time, kExitTimeNever);
}

TEST_F(Freedoom1BossEndingsTest, OtherBossMapsEndAsTheirFactsAllow)
{
    const struct
    {
        const char *map;
        const char *boss;
        int type;
        bool exits;  // else a mover on the tag-666 sectors, when the map has them
    } rows[] = {
        {"E2M8", "THE_CYBERDEMON", 16, true},
        {"E3M8", "THE_SPIDER_MASTERMIND", 7, true},
        {"E4M6", "THE_CYBERDEMON", 16, false},
        {"E4M8", "THE_SPIDER_MASTERMIND", 7, false},
    };
    const std::string iwad = InstalledIwad(kFreedoom1);
    for (const auto &row : rows)
    {
        SCOPED_TRACE(row.map);
        const MapLumps lumps = FindMap(iwad, row.map);
        // A map the IWAD lacks is left out without failing the other rows.
        if (lumps.name.empty())
            continue;
        const MapFacts facts = ReadFacts(lumps);
        const int bosses = CountAtSkillThree(facts, row.type);
        RtsClearEverything();
        // Made before Start, so that it also collects warnings given while the scripts are read
        // and spawned.
        MessageCapture capture;
        Start(row.map, Killer(row.map, row.boss));
        EXPECT_EQ(CountLiving(row.boss), bosses);
        RunRunnerTics(35);
        EXPECT_EQ(exit_time, kExitTimeNever);
        if (bosses == 0)
        {
            // Nothing to wait for: the ending waits for ever.
            rad_trigger_t *ending = active_triggers;
            // Steps over the test's own killer to reach the shipped ending, as both are in the
            // active list.
            while (ending != nullptr && ending->info->script_name != nullptr &&
                   std::strncmp(ending->info->script_name, "kill_", 5) == 0)
                ending = ending->next;
            ASSERT_NE(ending, nullptr);
            // A count still at 1 after the 35 tics shows that the absence of bosses was not taken
            // for their death.
            EXPECT_EQ(ending->wud_count, 1);
            continue;
        }
        Kill(row.boss);
        // Taken before any tic runs with the killer enabled, so the delay measured below includes
        // the death itself.
        const int killed = level_time;
        RunRunnerTics(320);
        EXPECT_EQ(CountLiving(row.boss), 0);
        if (row.exits)
        {
            ASSERT_NE(exit_time, kExitTimeNever);
            // 140 tics are four seconds; the 320 run above leave room for that delay and the exit
            // after it.
            EXPECT_GE(exit_time - killed, 140) << "the death is seen first";
        }
        else
        {
            EXPECT_EQ(exit_time, kExitTimeNever);
            // Asks for a change in either direction, not a given height, and checks nothing on a
            // map without tag 666.
            for (const int sector : SectorsTagged(facts, 666))
                EXPECT_NE(Floor(sector), facts.sectors[sector].floor);
        }
        EXPECT_THAT(capture.Text(), ::testing::Not(::testing::HasSubstr("WARNING: RTS")));
    }
}

// The E3M8 ending waits for the spider mastermind, so the deaths of other monsters must not count
// towards it.
TEST_F(Freedoom1BossEndingsTest, E3M8BaronsDyingFirstEndNothing)
{
    const std::string iwad = InstalledIwad(kFreedoom1);
    const MapLumps lumps = FindMap(iwad, "E3M8");
    if (lumps.name.empty())
        GTEST_SKIP() << "no E3M8";
    Start("E3M8", Killer("E3M8", "BARON_OF_HELL"));
    Kill("BARON_OF_HELL");
    RunRunnerTics(400);
    EXPECT_EQ(CountLiving("BARON_OF_HELL"), 0);
    EXPECT_EQ(exit_time, kExitTimeNever);
}
}  // namespace
