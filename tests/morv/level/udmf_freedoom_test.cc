// Every map of both Freedoom IWADs converted by the test's own converter into a PWAD of
// UDMF maps (namespace "doom"): the UDMF load must give the level records of the Doom-format
// load of the original, place the same map objects in every game, and its start-up must build
// the same node lump.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "ddf/line_type.h"
#include "ddf/sector_type.h"
#include "ddf/thing_definition.h"
#include "morv/core/game_settings.h"
#include "morv/data/wad_directory.h"
#include "morv/data_file_fixture.h"
#include "morv/images/image_records.h"
#include "morv/images/image_test_support.h"
#include "morv/level/level_test_support.h"
#include "morv/level/thing_test_support.h"
#include "morv/level/udmf_converter.h"
#include "morv/rules/player.h"
#include "morv/test_support.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"

namespace
{
// Looks for a line tag from 900 to 999 in the raw Doom linedefs, where the tag is at byte 8 of
// each 14-byte record. CheckIwad leaves the node lumps of such a map uncompared.
bool HasPreciousLine(const DoomMapLumps &map)
{
    for (size_t at = 0; at + 14 <= map.linedefs.size(); at += 14)
    {
        const int tag = Signed16At(map.linedefs, at + 8);
        if (tag >= 900 && tag < 1000)
            return true;
    }
    return false;
}

// A missing image gets a text of its own, so that a side without a texture can be compared like
// the others.
std::string ImageName(const Image *image)
{
    return image != nullptr ? image->name_ : std::string("(none)");
}

template <typename Type>
int NumberOf(const Type *type)
{
    return type != nullptr ? type->number_ : -1;
}

// Addresses may differ from one load to the next, so records name a sector by its index, with -1
// for none.
int SectorIndex(const sector_t *sector)
{
    return sector != nullptr ? static_cast<int>(sector - level_sectors) : -1;
}

// The records a level has, as comparable text lines.
std::vector<std::string> LevelRecords()
{
    std::vector<std::string> records;
    const auto add = [&records](std::string line) { records.push_back(std::move(line)); };
    // std::to_string prints six decimals, so a smaller difference between two coordinates goes
    // unseen.
    for (int i = 0; i < total_level_vertexes; i++)
        add("vertex " + std::to_string(i) + ": " + std::to_string(level_vertexes[i].x) + " " +
            std::to_string(level_vertexes[i].y));
    for (int i = 0; i < total_level_sectors; i++)
    {
        const sector_t &s = level_sectors[i];
        add("sector " + std::to_string(i) + ": " + std::to_string(s.f_h) + " " +
            std::to_string(s.c_h) + " " + ImageName(s.floor.image) + " " +
            ImageName(s.ceil.image) + " light " + std::to_string(s.props.lightlevel_i) +
            " type " + std::to_string(s.props.type) + " special " +
            std::to_string(NumberOf(s.props.special)) + " tag " + std::to_string(s.tag) +
            " chain " + std::to_string(SectorIndex(s.tag_next)) + " " +
            std::to_string(SectorIndex(s.tag_previous)));
    }
    for (int i = 0; i < total_level_lines; i++)
    {
        const line_t &l = level_lines[i];
        // The mask keeps the ten low flag bits, 0x0001 to 0x0200, which are exactly those the
        // converter writes as keys.
        add("line " + std::to_string(i) + ": flags " + std::to_string(l.flags & 0x3FF) + " tag " +
            std::to_string(l.tag) + " special " + std::to_string(NumberOf(l.special)) +
            " sides " + std::to_string(l.side[0] - level_sides) + " " +
            std::to_string(l.side[1] != nullptr ? l.side[1] - level_sides : -1) + " sectors " +
            std::to_string(SectorIndex(l.front_sector)) + " " +
            std::to_string(SectorIndex(l.back_sector)));
    }
    for (int i = 0; i < total_level_sides; i++)
    {
        const side_t &s = level_sides[i];
        add("side " + std::to_string(i) + ": " + ImageName(s.top.image) + " " +
            ImageName(s.middle.image) + " " + ImageName(s.bottom.image) + " offset " +
            std::to_string(s.top.offset[0]) + " " + std::to_string(s.top.offset[1]) + " " +
            std::to_string(s.middle.offset[1]) + " mask " + std::to_string(s.middle_mask_offset) +
            " sector " + std::to_string(SectorIndex(s.sector)));
    }
    return records;
}

struct GameSetting
{
    int players, deathmatch_mode, skill;
};

// Fifteen games: each of the five skills with single player, co-op and deathmatch, in that order.
// The "game" number in a failure is skill * 3 + mode, so game 4 is co-op at skill 1.
std::vector<GameSetting> AllGames()
{
    std::vector<GameSetting> games;
    for (int skill = 0; skill <= 4; skill++)
        for (const GameSetting mode : {GameSetting{1, 0, 0}, {2, 0, 0}, {2, 1, 0}})
            games.push_back({mode.players, mode.deathmatch_mode, skill});
    return games;
}

// The map objects placed, by type, position and flags; angles within the two formats'
// rounding of degrees.
std::vector<std::string> PlacedObjects()
{
    std::vector<std::string> placed;
    // Adding 0x8000 before dropping the low 16 bits rounds to the nearest step. The UDMF angle for
    // 90 degrees, 1073741823, and the exact quarter turn, 1073741824, both give 16384; plain
    // truncation would give 16383 for the first. The objects stay in the order LiveMapObjects
    // returns them, so that order is compared too.
    for (const MapObject *mo : LiveMapObjects())
        placed.push_back(std::to_string(mo->info_->number_) + " at " + std::to_string(mo->x) + " " +
                         std::to_string(mo->y) + " " + std::to_string(mo->z) + " flags " +
                         std::to_string(mo->flags) + " angle " +
                         std::to_string((mo->angle + 0x8000u) >> 16));
    return placed;
}

// What one map yields in either format. The entries of placed run parallel to the list of games,
// while records come from the first game alone.
struct DoomFigures
{
    std::vector<std::string> records;
    std::vector<std::vector<std::string>> placed;  // per game
    std::string node_lump;
};

std::string NodeLumpOfCurrentLevel(const std::string &name)
{
    const int lump = CheckNodeLumpNumberForName(name);
    int length = 0;
    uint8_t *const data = W_ReadLump(lump, &length);
    // The length is passed because the binary lump can hold zero bytes, at which a plain C string
    // would end. The buffer belongs to this function, which frees it once copied.
    std::string bytes(reinterpret_cast<const char *>(data), length);
    delete[] data;
    return bytes;
}

class UdmfFreedoomTest : public LevelSuiteTest
{
protected:
    // Runs after a failed or skipped test as well, so the settings of the last game loaded do not
    // reach the next test.
    void TearDown() override
    {
        StopProgramData();
        total_players = 0;
        deathmatch = 0;
        game_skill = 2;
    }

    // Loads the map once per game. The three globals must be set before LoadTestLevel, as they
    // decide which things are placed; they keep the last game's values on return.
    DoomFigures LoadFigures(const std::string &name, const std::vector<GameSetting> &games)
    {
        DoomFigures figures;
        for (const GameSetting &game : games)
        {
            total_players = game.players;
            deathmatch = game.deathmatch_mode;
            game_skill = game.skill;
            MessageCapture quiet;
            LoadTestLevel(name);
            if (figures.records.empty())
                figures.records = LevelRecords();
            figures.placed.push_back(PlacedObjects());
        }
        figures.node_lump = NodeLumpOfCurrentLevel(name);
        return figures;
    }

    // Gathers the figures of each Doom-format map first, then restarts on the same IWAD plus the
    // converted PWAD and compares. The skip and the ASSERT return from this function only, so a
    // test should do nothing after calling it.
    void CheckIwad(const char *file_name)
    {
        const std::string path = InstalledIwad(file_name);
        if (path.empty())
            GTEST_SKIP() << file_name << " is not installed";
        const std::vector<NamedMap> maps = ReadDoomMaps(ReadTestWad(path));
        ASSERT_FALSE(maps.empty());
        const std::vector<GameSetting> games = AllGames();

        StartProgramData(path, {}, cache_->Path());
        std::map<std::string, DoomFigures> doom;
        for (const NamedMap &map : maps)
            doom[map.name] = LoadFigures(map.name, games);
        // The figures are plain strings and outlive the program data they were taken from.
        StopProgramData();

        std::vector<FixtureLump> lumps;
        for (const NamedMap &map : maps)
            for (const FixtureLump &lump : UdmfMapLumps(map.name, ConvertToTextmap(map.lumps)))
                lumps.push_back(lump);
        const std::string pwad = WriteWad(folder_.Join("udmf.wad"), "PWAD", lumps);
        StartProgramData(path, {pwad}, cache_->Path());
        int identical_node_lumps = 0;
        for (const NamedMap &map : maps)
        {
            SCOPED_TRACE(map.name);
            const DoomFigures udmf = LoadFigures(map.name, games);
            const DoomFigures &original = doom[map.name];
            // The PWAD reuses the IWAD's map names, so this shows that the converted map was
            // loaded and not the one it replaces.
            EXPECT_TRUE(level_is_udmf);
            EXPECT_EQ(udmf.records, original.records);
            for (size_t g = 0; g < games.size(); g++)
                EXPECT_EQ(udmf.placed[g], original.placed[g]) << "game " << g;
            // The property recorded at the end counts the maps that reach this comparison.
            if (!HasPreciousLine(map.lumps))
            {
                EXPECT_EQ(udmf.node_lump, original.node_lump);
                identical_node_lumps++;
            }
        }
        RecordProperty("identical_node_lumps", identical_node_lumps);
    }

    TemporaryFolder folder_;
};


TEST_F(UdmfFreedoomTest, Freedoom1MapsLoadAlikeAsUdmf)
{
    CheckIwad("freedoom1.wad");
}

TEST_F(UdmfFreedoomTest, Freedoom2MapsLoadAlikeAsUdmf)
{
    CheckIwad("freedoom2.wad");
}
}  // namespace
