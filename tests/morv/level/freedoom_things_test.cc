// The things of every map of both Freedoom IWADs, placed by the level set-up through the
// program's own data files: for every skill in single, cooperative (two players) and
// deathmatch games the objects placed are exactly those a count of the test's own over the
// THINGS records gives, the thing checksum is the Adler-32 of the raw lump, and the
// unknown-thing warnings name exactly the types that things.ddf does not define.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ddf/thing_container.h"
#include "morv/core/game_flags.h"
#include "morv/core/game_settings.h"
#include "morv/images/image_test_support.h"
#include "morv/level/level_test_support.h"
#include "morv/level/level_things.h"
#include "morv/level/musinfo.h"
#include "morv/level/thing_test_support.h"
#include "morv/level/unknown_things.h"
#include "morv/rts/rts_commands.h"
#include "morv/rules/player.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"
#include "test_file_text.h"

namespace
{
// Predicts from the raw THINGS lumps what a level load should place and warn about, then loads
// each map under a table of game settings and compares. The expected object count uses the
// program's loaded definitions, while the expected warnings use numbers read from the text of
// things.ddf, so CheckIwad first checks that the two sources agree. Game settings are globals that
// the load reads, so they are set before each LoadTestLevel and put back in TearDown.
struct MapThings
{
    std::string name;
    std::string lump;  // THINGS as stored
};

std::vector<MapThings> ReadMapThings(const TestWad &wad)
{
    std::vector<MapThings> maps;
    for (size_t i = 0; i + 1 < wad.lumps.size(); i++)
    {
        if (wad.lumps[i + 1].name == "THINGS")
            maps.push_back({wad.lumps[i].name, wad.Data(wad.lumps[i + 1])});
    }
    return maps;
}

// Splits the lump into 10-byte records and ignores an incomplete tail, so 25 bytes give 2 records.
// The first three fields stay signed; type and options are cast to unsigned.
std::vector<ThingRecord> Records(const std::string &lump)
{
    std::vector<ThingRecord> records;
    for (size_t offset = 0; offset + 10 <= lump.size(); offset += 10)
    {
        records.push_back({Signed16At(lump, offset), Signed16At(lump, offset + 2),
                           Signed16At(lump, offset + 4),
                           static_cast<uint16_t>(Signed16At(lump, offset + 6)),
                           static_cast<uint16_t>(Signed16At(lump, offset + 8))});
    }
    return records;
}

// The editor numbers that things.ddf gives its entries ("[NAME:NUMBER]").
std::set<int> DefinedNumbers()
{
    std::set<int> numbers;
    std::istringstream lines(ShippedDefinitionText("things.ddf"));
    // Needs a colon and a number inside the brackets: [IMP:3001] gives 3001, while a header
    // without a number does not match.
    const std::regex header(R"(^\s*\[\s*[^\]:]+:\s*(-?\d+)\s*\])");
    std::smatch match;
    for (std::string line; std::getline(lines, line);)
    {
        // Number 0 is left out because the checks treat type 0 as a case of its own.
        if (std::regex_search(line, match, header) && std::stoi(match[1]) != 0)
            numbers.insert(std::stoi(match[1]));
    }
    return numbers;
}

// Keeps two running sums modulo 65521, with b adding up the values of a. The single byte 65 makes
// both 66, giving 0x00420042; an empty lump gives 1. The cast to uint8_t keeps bytes above 127
// from being added as negative numbers.
uint32_t Adler32(const std::string &bytes)
{
    uint32_t a = 1, b = 0;
    for (const char c : bytes)
    {
        a = (a + static_cast<uint8_t>(c)) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

struct GameSetting
{
    const char *what;
    int players;
    int deathmatch_mode;
    int skill;
    bool no_monsters = false;
    bool extras = true;
};

// The objects the records should give in that game, counted from the options and the
// definitions' player numbers and flags.
int ExpectedObjects(const std::vector<ThingRecord> &records, const GameSetting &game)
{
    // One record with bit 0x100 changes how the whole map is read, so this is settled before
    // counting. Options are then cut to their low five bits: 0x0127 becomes 0x07, which drops the
    // deathmatch bit 0x20 and so lets the thing appear there.
    const bool cut = std::any_of(records.begin(), records.end(),
                                 [](const ThingRecord &r) { return (r.options & 0x0100) != 0; });
    // The options: skill bits 0x1, 0x2, 0x4; absent from single 0x10, deathmatch 0x20, coop 0x40.
    const int skill_bit = game.skill <= 1 ? 0x1 : game.skill == 2 ? 0x2 : 0x4;
    // Deathmatch is tested first, so a two-player deathmatch looks at 0x20 and not at the
    // cooperative bit 0x40.
    const int absent_bit = game.deathmatch_mode > 0 ? 0x20 : game.players == 1 ? 0x10 : 0x40;
    int count = 0;
    for (const ThingRecord &record : records)
    {
        const MapObjectDefinition *const info = mapobject_definitions.FindByNumber(record.type);
        const int options = cut ? record.options & 0x1F : record.options;
        // A type without a definition, or one with a player number, is expected to leave no
        // object.
        if (info == nullptr || info->playernum_ != 0)
            continue;
        // Options 0x14 at skill 3 pass the skill test through 0x4, but 0x10 keeps the thing out of
        // a single game; in a cooperative game it counts.
        if ((options & absent_bit) || !(options & skill_bit))
            continue;
        if (game.deathmatch_mode > 0 && (info->flags_ & 0x2000000))  // NODEATHMATCH
            continue;
        if (game.no_monsters && (info->extended_flags_ & 0x40000))  // MONSTER
            continue;
        if (!game.extras && (info->extended_flags_ & 0x200000))  // EXTRA
            continue;
        count++;
    }
    return count;
}

// The warnings of the unknown things among the records, in order.
std::string ExpectedUnknownWarnings(const std::vector<ThingRecord> &records,
                                    const std::set<int> &defined)
{
    std::map<int, int> seen;
    std::string text;
    for (const ThingRecord &record : records)
    {
        if (record.type == 0 || defined.count(record.type) != 0)
            continue;
        // Counted by type: the first two give a line with their position, the third a closing
        // line, later ones nothing. Five things of one unknown type thus give three lines. The
        // count starts at zero for each map, so the program must also start afresh at each load.
        const int count = ++seen[record.type];
        if (count <= 2)
            text += "WARNING: Unknown thing type " + std::to_string(record.type) + " at (" +
                    std::to_string(record.x) + ", " + std::to_string(record.y) + ")\n";
        else if (count == 3)
            text += "WARNING: More unknown things of type " + std::to_string(record.type) +
                    " found...\n";
    }
    return text;
}

// The search text leaves out the first letter, so it finds both "Unknown thing type" and "More
// unknown things".
std::string UnknownWarningLines(const std::string &messages)
{
    std::istringstream lines(messages);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
    {
        if (line.find("nknown thing") != std::string::npos)
            kept += line + "\n";
    }
    return kept;
}

class FreedoomThingsTest : public LevelSuiteTest
{
protected:
    // These tables are global, so entries left by an earlier test could affect the levels loaded
    // here.
    void SetUp() override
    {
        musinfo_levels.clear();
        RtsClearEverything();
    }
    // Also runs after a skip or a failed assertion. It stops the program data and then resets each
    // game global that CheckIwad changes.
    void TearDown() override
    {
        StopProgramData();
        total_players = 0;
        deathmatch = 0;
        game_skill = 2;
        level_game_flags = default_game_flags;
        musinfo_levels.clear();
        RtsClearEverything();
    }

    // GTEST_SKIP and ASSERT_FALSE return from this function only, so the tests do nothing after
    // calling it.
    void CheckIwad(const char *file_name)
    {
        const std::string path = InstalledIwad(file_name);
        if (path.empty())
            GTEST_SKIP() << file_name << " is not installed";
        StartProgramData(path, {}, cache_->Path());
        const std::set<int> defined = DefinedNumbers();
        const GameSetting games[] = {
            {"single, skill 0", 1, 0, 0},
            {"single, skill 1", 1, 0, 1},
            {"single, skill 2", 1, 0, 2},
            {"single, skill 3", 1, 0, 3},
            {"single, skill 4", 1, 0, 4},
            {"coop, skill 0", 2, 0, 0},
            {"coop, skill 1", 2, 0, 1},
            {"coop, skill 2", 2, 0, 2},
            {"coop, skill 3", 2, 0, 3},
            {"coop, skill 4", 2, 0, 4},
            {"deathmatch, skill 0", 2, 1, 0},
            {"deathmatch, skill 1", 2, 1, 1},
            {"deathmatch, skill 2", 2, 1, 2},
            {"deathmatch, skill 3", 2, 1, 3},
            {"deathmatch, skill 4", 2, 1, 4},
            {"single, no monsters", 1, 0, 3, true},
            {"coop, no extras", 2, 0, 2, false, false},
        };

        const std::vector<MapThings> maps = ReadMapThings(ReadTestWad(path));
        // Without this, a WAD in which no map is found would pass through an empty loop.
        ASSERT_FALSE(maps.empty());
        int maps_with_unknown_things = 0;
        int placed = 0;
        for (const MapThings &map : maps)
        {
            SCOPED_TRACE(map.name);
            const std::vector<ThingRecord> records = Records(map.lump);
            for (const ThingRecord &record : records)
                EXPECT_EQ(mapobject_definitions.FindByNumber(record.type) != nullptr,
                          record.type == 0 || defined.count(record.type) != 0)
                    << record.type;
            // Worked out once for each map, because unknown things are reported whatever the skill
            // or game mode.
            const std::string expected_warnings = ExpectedUnknownWarnings(records, defined);
            if (!expected_warnings.empty())
                maps_with_unknown_things++;

            for (const GameSetting &game : games)
            {
                SCOPED_TRACE(game.what);
                // Set before the load, since the level set-up decides from these globals which
                // things to place.
                total_players = game.players;
                deathmatch = game.deathmatch_mode;
                game_skill = game.skill;
                level_game_flags.no_monsters_ = game.no_monsters;
                level_game_flags.extras_ = game.extras;

                // A new capture for each load, so the warnings of the previous game are not
                // compared again.
                MessageCapture messages;
                LoadTestLevel(map.name);
                const int expected = ExpectedObjects(records, game);
                EXPECT_EQ(static_cast<int>(LiveMapObjects().size()), expected);
                placed += expected;
                // Counts every record in the lump, including those the game's options leave out.
                EXPECT_EQ(total_map_things, static_cast<int>(records.size()));
                EXPECT_EQ(level_thing_checksum, Adler32(map.lump));
                EXPECT_EQ(UnknownWarningLines(messages.Text()), expected_warnings);
            }
        }
        // Guards against a run in which each expected count is zero and the comparisons prove
        // nothing.
        EXPECT_GT(placed, 0);
        // Only noted in the test report; no check depends on it.
        RecordProperty("maps_with_unknown_things", maps_with_unknown_things);
    }

};


TEST_F(FreedoomThingsTest, EveryMapOfFreedoom1PlacesWhatItsThingsAsk)
{
    CheckIwad("freedoom1.wad");
}

// A separate test for each IWAD, so TearDown stops the first one's data before the second starts.
TEST_F(FreedoomThingsTest, EveryMapOfFreedoom2PlacesWhatItsThingsAsk)
{
    CheckIwad("freedoom2.wad");
}
}  // namespace
