// The level set-up on fixture PWADs (made with the test WAD writer, their nodes built by the
// program's start-up) over freedoom2.wad: the Doom-format readers' fixes, repairs, warnings
// and fatal errors, the type lookups, the GL node records, and the level's lifecycle.

#include "morv/level/level_setup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ddf/boom_types.h"
#include "ddf/level.h"
#include "ddf/line_type.h"
#include "ddf/sector_type.h"
#include "kri/checksum.h"
#include "morv/core/game_settings.h"
#include "morv/data/data_files.h"
#include "morv/data_file_fixture.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/level/level_test_support.h"
#include "morv/level/type_lookups.h"
#include "morv/program/startup.h"
#include "morv/test_support.h"
#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"
#include "vxbsp/generated_maps.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
class LevelSetupTest : public LevelSuiteTest
{
protected:
    void SetUp() override
    {
        iwad_ = InstalledIwad("freedoom2.wad");
        if (iwad_.empty())
            GTEST_SKIP() << "freedoom2.wad is not installed";
    }
    void TearDown() override { StopProgramData(); }

    // Starts the data with a PWAD holding these lumps. Node cache files are named after the
    // WAD's stem and directory digest, which ignores lump contents: every fixture gets a stem
    // of its own so that none finds the nodes of another with the same lump sizes.
    void StartWithPwad(const std::vector<FixtureLump> &lumps)
    {
        static int fixture_number = 0;
        const std::string pwad = WriteWad(
            folder_.Join("fixture" + std::to_string(++fixture_number) + ".wad"), "PWAD", lumps);
        StartProgramData(iwad_, {pwad}, cache_->Path());
    }
    // Processes, after the start, a PWAD holding the map's lumps and a node namespace of its
    // own with a stand-in node lump, so that no node file is built for it: maps the node
    // builder refuses reach the loader this way.
    void AddPwadWithoutBuild(std::vector<FixtureLump> lumps, const std::string &name)
    {
        lumps.push_back({"XG_START", ""});
        lumps.push_back({name, "XGL3"});
        lumps.push_back({"XG_END", ""});
        ProcessFile(
            new DataFile(WriteWad(folder_.Join("unbuilt.wad"), "PWAD", lumps), kDataFilePWad));
    }
    // Starts with the map as MAP01 and loads it; returns what the console showed.
    std::string LoadFixture(const FixtureMap &map, const std::string &name = "MAP01")
    {
        StartWithPwad(map.Lumps(name));
        MessageCapture console;
        LoadTestLevel(name);
        return console.Text();
    }

    std::string iwad_;
    TemporaryFolder folder_;
};


uint32_t Adler32Of(const std::string &bytes)
{
    Adler32Sum sum;
    sum.FeedBlock(reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<int>(bytes.size()));
    return sum.value;
}

// A room with 152 unused sectors after it, records 4 and 153 as Doom II's MAP05 has them.
FixtureMap Map05Fixture(bool second_record_matches)
{
    FixtureMap map = RowOfRoomsMap(1);
    map.sectors.resize(154);
    map.sectors[4] = {96, 200, "FLAT1", "FLAT10", 112, 0, 9};
    map.sectors[153] = {152, 232, "FLAT1", "FLAT10", 112, 9, 9};
    if (!second_record_matches)
        map.sectors[153].light = 113;
    return map;
}

TEST_F(LevelSetupTest, Map05TagFixesKeepTheChecksumOfTheUnfixedLump)
{
    const FixtureMap map = Map05Fixture(true);
    const std::string console = LoadFixture(map, "MAP05");
    EXPECT_THAT(console, HasSubstr("Detected Doom2 MAP05 bug, adding fix.\n"));
    EXPECT_EQ(level_sectors[4].tag, 0);
    EXPECT_EQ(level_sectors[153].tag, 0);
    EXPECT_EQ(level_sector_checksum, Adler32Of(map.SectorsLump()));
}

TEST_F(LevelSetupTest, Map05WithoutTheSecondRecordGetsOnlyTheFirstFix)
{
    const std::string console = LoadFixture(Map05Fixture(false), "MAP05");
    EXPECT_THAT(console, Not(HasSubstr("MAP05 bug")));
    EXPECT_EQ(level_sectors[4].tag, 0);
    EXPECT_EQ(level_sectors[153].tag, 9);
}

TEST_F(LevelSetupTest, SectorsAfterTheMarkerByFiveLoadAndEqualTagsChain)
{
    FixtureMap map = RowOfRoomsMap(3);
    map.sectors[0].tag = map.sectors[2].tag = 7;
    LoadFixture(map);  // the fixture's SECTORS lump is at marker + 5
    ASSERT_EQ(total_level_sectors, 3);
    EXPECT_EQ(level_sectors[0].tag_next, &level_sectors[2]);
    EXPECT_EQ(level_sectors[2].tag_previous, &level_sectors[0]);
    EXPECT_EQ(level_sectors[1].tag_previous, nullptr);  // tag 0 alone
    EXPECT_TRUE(level_active);
}

TEST_F(LevelSetupTest, LineFlagsAndSpecials)
{
    FixtureMap map = RowOfRoomsMap(4);
    map.lines[JoiningLine(4, 0)].flags = 0x0A04;  // no special: stays 0x0804
    map.lines[JoiningLine(4, 1)].flags = 0x0A04;
    map.lines[JoiningLine(4, 1)].special = 2;  // a walk-over line: pass-use again
    map.lines[0].special = 0x8000;             // negative as s16: none
    map.lines[1].special = 9999;               // no such type
    map.lines[2].special = 12160;              // a Boom generalized number
    map.sectors[1].special = 31;               // no such type
    const std::string console = LoadFixture(map);

    EXPECT_EQ(level_lines[JoiningLine(4, 0)].flags, 0x0804);
    ASSERT_NE(level_lines[JoiningLine(4, 1)].special, nullptr);
    EXPECT_EQ(level_lines[JoiningLine(4, 1)].special->trigger_type_, kLineTriggerWalkable);
    EXPECT_EQ(level_lines[JoiningLine(4, 1)].flags, 0x0A04);
    EXPECT_EQ(level_lines[0].special, nullptr);
    EXPECT_THAT(console, HasSubstr("P_LookupLineType(): Unknown linedef type 9999\n"));
    EXPECT_EQ(level_lines[1].special, line_types.FindByNumber(0));
    EXPECT_EQ(level_lines[1].flags & kLineFlagPassUse, kLineFlagPassUse);  // the default type
    ASSERT_NE(level_lines[2].special, nullptr);
    EXPECT_EQ(level_lines[2].special->number_, 12160);
    EXPECT_THAT(console, HasSubstr("P_LookupSectorType(): Unknown sector type 31\n"));
    EXPECT_EQ(level_sectors[1].props.special, sector_types.FindByNumber(0));
    EXPECT_EQ(level_sectors[1].props.type, 31);
}

TEST_F(LevelSetupTest, TypeLookupsOfNumbers)
{
    StartWithPwad(RowOfRoomsMap(1).Lumps("MAP01"));
    MessageCapture console;
    EXPECT_EQ(P_LookupLineType(0), nullptr);
    EXPECT_EQ(P_LookupLineType(-3), nullptr);
    EXPECT_EQ(P_LookupSectorType(0), nullptr);
    EXPECT_EQ(console.Text(), "");
    EXPECT_EQ(P_LookupLineType(1), line_types.FindByNumber(1));
    const LineType *const generated = P_LookupLineType(12160);
    ASSERT_NE(generated, nullptr);
    EXPECT_EQ(P_LookupLineType(12160), generated);  // made once
    EXPECT_NE(P_LookupSectorType(96), nullptr);     // a Boom generalized sector number
    EXPECT_EQ(console.Text(), "");
    EXPECT_EQ(P_LookupLineType(9999), line_types.FindByNumber(0));
    EXPECT_THAT(console.Text(), HasSubstr("Unknown linedef type 9999"));
    DDFDiscardBoomTypes();
}

// Bad side numbers are bound by the node builder's rule: the last sidedef.
TEST_F(LevelSetupTest, BadSideNumbersAreRepairedWithWarnings)
{
    FixtureMap map = RowOfRoomsMap(3);
    const int bad_left = JoiningLine(3, 0);
    const int one_sided = JoiningLine(3, 1);
    map.lines[0].right = 999;
    map.lines[bad_left].left = 999;
    map.lines[one_sided].left = 0xFFFF;  // marked two-sided with one side
    const std::string console = LoadFixture(map);
    EXPECT_THAT(console, HasSubstr("Bad WAD: level MAP01 linedef #0 has bad RIGHT side.\n"));
    EXPECT_THAT(console, HasSubstr("Bad WAD: level MAP01 linedef #" + std::to_string(bad_left) +
                                   " has bad LEFT side.\n"));
    EXPECT_THAT(console,
                HasSubstr("Bad WAD: level MAP01 has linedef #" + std::to_string(one_sided) +
                          " marked TWOSIDED, but it has only one side.\n"));
    const sector_t *const last_sector = &level_sectors[map.sides.back().sector];
    EXPECT_EQ(level_lines[0].front_sector, last_sector);
    EXPECT_EQ(level_lines[bad_left].back_sector, last_sector);
    EXPECT_NE(level_lines[bad_left].flags & kLineFlagTwoSided, 0);
    EXPECT_EQ(level_lines[one_sided].side[1], nullptr);
    EXPECT_EQ(level_lines[one_sided].back_sector, nullptr);
    EXPECT_EQ(level_lines[one_sided].flags & kLineFlagTwoSided, 0);
    EXPECT_EQ(total_level_sides, static_cast<int>(map.lines.size()) + 1);
}

TEST_F(LevelSetupTest, MissingRightSideWarnsAndUsesTheFirstSidedef)
{
    FixtureMap map = RowOfRoomsMap(1);
    map.lines[1].right = 0xFFFF;
    const std::string console = LoadFixture(map);
    EXPECT_THAT(console, HasSubstr("Bad WAD: level MAP01 linedef #1 is missing RIGHT side\n"));
    EXPECT_EQ(level_lines[1].front_sector, &level_sectors[0]);
}

TEST_F(LevelSetupTest, SidesOfSharedSidedefsAndMiddleOffsets)
{
    FixtureMap map = RowOfRoomsMap(2);
    map.lines[3].right = map.lines[1].right;  // one sidedef on two one-sided lines
    map.sides[map.lines[1].right].y_offset = 24;
    const int join = JoiningLine(2, 0);
    map.sides[map.lines[join].right].middle = "MIDGRATE";
    map.sides[map.lines[join].right].y_offset = 24;
    LoadFixture(map);

    side_t *const first = level_lines[1].side[0];
    side_t *const second = level_lines[3].side[0];
    ASSERT_NE(first, second);
    EXPECT_EQ(first->middle.image, second->middle.image);
    EXPECT_EQ(first->middle.offset[1], 24);  // one-sided: the offset stays
    second->middle.offset[0] = 99;
    EXPECT_EQ(first->middle.offset[0], 0);

    const side_t *const grate = level_lines[join].side[0];
    ASSERT_NE(grate->middle.image, nullptr);
    EXPECT_EQ(grate->middle_mask_offset, 24);
    EXPECT_EQ(grate->middle.offset[1], 0);
    EXPECT_EQ(grate->middle.old_offset[1], 0);
    EXPECT_EQ(grate->top.offset[1], 24);
}

TEST_F(LevelSetupTest, MissingFlatsWarnAndFallBack)
{
    FixtureMap map = RowOfRoomsMap(2);
    map.sectors[0].floor_flat = "-";
    map.sectors[1].ceiling_flat = "";
    const std::string console = LoadFixture(map);
    EXPECT_THAT(console, HasSubstr("Bad Level: sector #0 has missing floor texture.\n"));
    EXPECT_THAT(console, HasSubstr("Bad Level: sector #1 has missing ceiling texture.\n"));
    EXPECT_THAT(console, Not(HasSubstr("sector #0 has missing ceiling")));
    EXPECT_EQ(level_sectors[0].floor.image, ImageLookup("FLAT1", kImageKindFlat));
    EXPECT_EQ(level_sectors[1].ceil.image, level_sectors[1].floor.image);
}

TEST_F(LevelSetupTest, RecordsOfASimpleRoom)
{
    LoadFixture(RowOfRoomsMap(2));
    const sector_t &sector = level_sectors[0];
    EXPECT_EQ(sector.p, &sector.props);
    EXPECT_EQ(sector.props.gravity, 8.0f);
    EXPECT_EQ(sector.props.fog_color, kPackedColourNone);
    EXPECT_EQ(sector.sound_player, -1);
    EXPECT_EQ(sector.orig_height, 128);
    // No vertex slope in a Doom-format map: the range stays as it starts, before any point.
    for (int i = 0; i < total_level_sectors; i++)
    {
        EXPECT_EQ(level_sectors[i].floor_vs_hilo[0], -40000) << i;
        EXPECT_EQ(level_sectors[i].floor_vs_hilo[1], 40000) << i;
        EXPECT_EQ(level_sectors[i].ceil_vs_hilo[0], -40000) << i;
        EXPECT_EQ(level_sectors[i].ceil_vs_hilo[1], 40000) << i;
    }
    EXPECT_EQ(sector.max_gaps, 1);
    EXPECT_EQ(sector.gap_count, 1);
    EXPECT_EQ(sector.line_count, 4);
    EXPECT_EQ(total_level_vertical_gaps, total_level_sectors + 1);  // one two-sided line
    EXPECT_EQ(total_level_extrafloors, 0);
    EXPECT_EQ(level_extrafloors, nullptr);
    const line_t &join = level_lines[JoiningLine(2, 0)];
    EXPECT_EQ(join.slope_type, kLineSlopeVertical);
    EXPECT_EQ(join.max_gaps, 1);
    EXPECT_EQ(level_lines[0].slope_type, kLineSlopeHorizontal);
    EXPECT_EQ(level_lines[0].max_gaps, 0);
    EXPECT_EQ(level_lines[0].gaps, nullptr);
    // Each point of a room is found in that room's sector.
    EXPECT_EQ(FindSubsectorAtPoint(100, 100)->sector, &level_sectors[0]);
    EXPECT_EQ(FindSubsectorAtPoint(300, 200)->sector, &level_sectors[1]);
}

TEST_F(LevelSetupTest, OneSubsectorLevelHasNoNodes)
{
    LoadFixture(RowOfRoomsMap(1));
    ASSERT_EQ(total_level_subsectors, 1);
    EXPECT_EQ(total_level_nodes, 0);
    EXPECT_EQ(root_node, kLeafSubsector);
    EXPECT_EQ(level_subsectors[0].bbox, level_dummy_bbox);
    EXPECT_EQ(level_dummy_bbox[kBoxTop], 256);
    EXPECT_EQ(level_dummy_bbox[kBoxBottom], 0);
    EXPECT_EQ(level_dummy_bbox[kBoxLeft], 0);
    EXPECT_EQ(level_dummy_bbox[kBoxRight], 256);
}

TEST_F(LevelSetupTest, ExtrafloorSlotsGapSlotsAndSlidingDoors)
{
    const std::string lines_ddf =
        "<LINES>\n"
        "[5001] EXTRAFLOOR_TYPE = THICK;\n"
        "[5002] TYPE = PUSH; SLIDER.TYPE = LEFT;\n"
        "[5003] TYPE = MANUAL; SLIDER.TYPE = CENTER;\n";
    FixtureMap map = RowOfRoomsMap(3);
    map.sectors[2].tag = 5;
    map.lines[0] = {map.lines[0].v1, map.lines[0].v2, 1, 5001, 5, map.lines[0].right, 0xFFFF};
    map.lines[2] = {map.lines[2].v1, map.lines[2].v2, 1, 5001, 5, map.lines[2].right, 0xFFFF};
    const int first_join = JoiningLine(3, 0), second_join = JoiningLine(3, 1);
    map.lines[first_join].special = 5002;
    map.lines[first_join].tag = 7;
    map.lines[6].tag = map.lines[7].tag = 7;
    map.lines[second_join].special = 5003;
    map.lines[second_join].tag = 9;
    map.lines[3].special = 5002;  // tag 0: its own door
    std::vector<FixtureLump> lumps = map.Lumps("MAP01");
    lumps.insert(lumps.begin(), {"DDFLINE", lines_ddf});
    StartWithPwad(lumps);
    LoadTestLevel("MAP01");

    EXPECT_EQ(total_level_extrafloors, 2);
    EXPECT_EQ(level_sectors[2].extrafloor_maximum, 2);
    EXPECT_EQ(level_sectors[2].extrafloor_first, level_extrafloors);
    EXPECT_EQ(level_sectors[2].max_gaps, 3);
    EXPECT_EQ(level_lines[4].max_gaps, 2);  // a one-sided wall of room 2
    EXPECT_EQ(level_lines[second_join].max_gaps, 0 + 1 + 2);
    EXPECT_EQ(level_lines[3].gaps, nullptr);
    EXPECT_EQ(level_lines[4].gaps, level_vertical_gaps);  // the first line with slots
    EXPECT_EQ(level_lines[5].gaps, level_vertical_gaps + 2);
    // Lines: three walls of room 2 with 2 each, the joins 1 and 3; sectors 1, 1 and 3.
    EXPECT_EQ(total_level_vertical_gaps, (2 + 2 + 2) + 1 + 3 + (1 + 1 + 3));

    const LineType *const push_door = line_types.FindByNumber(5002);
    EXPECT_EQ(level_lines[first_join].slide_door, nullptr);
    EXPECT_EQ(level_lines[6].slide_door, push_door);
    EXPECT_EQ(level_lines[7].slide_door, push_door);
    EXPECT_EQ(level_lines[second_join].slide_door, line_types.FindByNumber(5003));
    EXPECT_EQ(level_lines[3].slide_door, push_door);
}

// Sector 0 a room; sector 1 a square inside it whose lines have sector 1 on both sides (deep
// water); sector 2 a smaller square inside that, self-referencing too.
FixtureMap DeepWaterMap()
{
    FixtureMap map;
    map.sectors.resize(3);
    map.AddRoom({{0, 0}, {1024, 0}, {1024, 1024}, {0, 1024}}, 0);
    const auto add_ring = [&map](int low, int high, int sector)
    {
        const int first = static_cast<int>(map.vertexes.size());
        map.vertexes.insert(map.vertexes.end(),
                            {{low, low}, {high, low}, {high, high}, {low, high}});
        for (int i = 0; i < 4; i++)
        {
            FixtureLine line;
            line.v1 = first + i;
            line.v2 = first + (i + 1) % 4;
            line.flags = 4;
            for (int *side : {&line.right, &line.left})
            {
                FixtureSide fixture_side;
                fixture_side.middle = "-";
                fixture_side.sector = sector;
                *side = static_cast<int>(map.sides.size());
                map.sides.push_back(fixture_side);
            }
            map.lines.push_back(line);
        }
    };
    add_ring(256, 768, 1);
    add_ring(384, 640, 2);
    return map;
}

TEST_F(LevelSetupTest, DeepWaterSubsectorsSeeTheSurroundingSector)
{
    LoadFixture(DeepWaterMap());
    int deep = 0;
    for (int i = 0; i < total_level_subsectors; i++)
    {
        const Subsector &subsector = level_subsectors[i];
        if (subsector.sector == &level_sectors[0])
        {
            EXPECT_EQ(subsector.deep_water_sector, nullptr);
            continue;
        }
        EXPECT_EQ(subsector.deep_water_sector, &level_sectors[0]) << i;
        deep++;
    }
    EXPECT_GT(deep, 1);
}

TEST_F(LevelSetupTest, APwadHoldingMap01TwiceLoadsGeometryAndNodesThatBelongTogether)
{
    std::vector<FixtureLump> lumps = RowOfRoomsMap(3).Lumps("MAP01");
    const std::vector<FixtureLump> other = DeepWaterMap().Lumps("MAP01");
    lumps.insert(lumps.end(), other.begin(), other.end());
    StartWithPwad(lumps);
    LoadTestLevel("MAP01");
    // The later map, as the node builder took it too.
    ASSERT_EQ(total_level_lines, 12);
    EXPECT_EQ(FindSubsectorAtPoint(100, 100)->sector, &level_sectors[0]);
    EXPECT_EQ(FindSubsectorAtPoint(300, 300)->sector, &level_sectors[1]);
    EXPECT_EQ(FindSubsectorAtPoint(512, 500)->sector, &level_sectors[2]);
}

TEST_F(LevelSetupTest, TheSameMapTwiceFreesTheFirstLevel)
{
    StartWithPwad(RowOfRoomsMap(3).Lumps("MAP01"));
    LoadTestLevel("MAP01");
    const int segs = total_level_segs;
    LoadTestLevel("MAP01");
    EXPECT_TRUE(level_active);
    EXPECT_EQ(total_level_segs, segs);
    EXPECT_EQ(total_level_sectors, 3);
    FreeLevel();
    EXPECT_FALSE(level_active);
    for (const void *array :
         {static_cast<const void *>(level_vertexes), static_cast<const void *>(level_sectors),
          static_cast<const void *>(level_sides), static_cast<const void *>(level_lines),
          static_cast<const void *>(level_segs), static_cast<const void *>(level_subsectors),
          static_cast<const void *>(level_nodes), static_cast<const void *>(level_gl_vertexes),
          static_cast<const void *>(level_vertical_gaps),
          static_cast<const void *>(level_line_buffer),
          static_cast<const void *>(level_vertex_sector_lists)})
        EXPECT_EQ(array, nullptr);
    FreeLevelIfActive();  // nothing left to free
    EXPECT_FALSE(level_active);
}

// The engine shutdown frees a loaded level and does nothing without one (run in a child:
// the shutdown closes every data file for good).
TEST_F(LevelSetupTest, EngineShutdownFreesTheLevel)
{
    StartWithPwad(RowOfRoomsMap(2).Lumps("MAP01"));
    LoadTestLevel("MAP01");
    EXPECT_EXIT(
        {
            ShutdownEngine();
            const bool freed = !level_active && level_sectors == nullptr && level_segs == nullptr;
            ShutdownEngine();
            std::exit(freed ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---- Fatal errors ---------------------------------------------------------------------

TEST_F(LevelSetupTest, NoSuchLevelIsFatal)
{
    StartWithPwad(RowOfRoomsMap(1).Lumps("MAP01"));
    LevelDefinition missing;
    missing.name_ = missing.lump_ = "NOSUCH";
    current_map = &missing;
    EXPECT_EXIT(LoadLevelFromMap(), ::testing::ExitedWithCode(1), "No such level: NOSUCH\n");
    current_map = nullptr;
}

TEST_F(LevelSetupTest, AMarkerThatIsNoMapIsFatal)
{
    StartWithPwad(RowOfRoomsMap(1).Lumps("MAP01"));
    LevelDefinition not_a_map;
    not_a_map.name_ = not_a_map.lump_ = "PLAYPAL";
    current_map = &not_a_map;
    EXPECT_EXIT(LoadLevelFromMap(), ::testing::ExitedWithCode(1),
                "Bad WAD: level PLAYPAL missing VERTEXES.\n");
    current_map = nullptr;
}

// The node builder finds a map's lumps by name; the loader by their place after the marker.
TEST_F(LevelSetupTest, LumpsOutOfPlaceAreMissing)
{
    const struct
    {
        int first, second;  // places of the two lumps swapped
        const char *message;
    } kCases[] = {
        {4, 2, "Bad WAD: level MAP01 missing VERTEXES.\n"},
        {2, 1, "Bad WAD: level MAP01 missing LINEDEFS.\n"},
        {3, 1, "Bad WAD: level MAP01 missing SIDEDEFS.\n"},
        {5, 1, "Bad WAD: level MAP01 missing SECTORS.\n"},
    };
    for (const auto &swap : kCases)
    {
        SCOPED_TRACE(swap.message);
        std::vector<FixtureLump> lumps = RowOfRoomsMap(2).Lumps("MAP01");
        std::swap(lumps[swap.first], lumps[swap.second]);
        StartWithPwad(lumps);
        EXPECT_EXIT(LoadTestLevel("MAP01"), ::testing::ExitedWithCode(1), swap.message);
    }
}

// The node builder refuses these maps at start-up already; the loader's own checks are
// reached with maps added after it.
TEST_F(LevelSetupTest, MapsTheLoaderRefuses)
{
    const auto with_empty = [](int place)
    {
        std::vector<FixtureLump> lumps = RowOfRoomsMap(1).Lumps("MAP02");
        lumps[place].data.resize(lumps[place].data.size() > 0 ? 1 : 0);
        return lumps;
    };
    std::vector<FixtureLump> hexen = RowOfRoomsMap(1).Lumps("MAP02");
    for (const char *name : {"SEGS", "SSECTORS", "NODES", "REJECT", "BLOCKMAP", "BEHAVIOR"})
        hexen.push_back({name, ""});
    // Without node lumps BEHAVIOR follows SECTORS at once.
    std::vector<FixtureLump> bare_hexen = RowOfRoomsMap(1).Lumps("MAP02");
    bare_hexen.push_back({"BEHAVIOR", ""});
    FixtureMap bad_vertex = RowOfRoomsMap(1);
    bad_vertex.lines[2].v2 = 4;
    FixtureMap bad_sector = RowOfRoomsMap(1);
    bad_sector.sides[1].sector = 5;
    const struct
    {
        std::vector<FixtureLump> lumps;
        const char *message;
    } kCases[] = {
        {bad_vertex.Lumps("MAP02"), "Bad WAD: level MAP02 linedef #2 has a bad vertex number.\n"},
        {bad_sector.Lumps("MAP02"), "Bad WAD: level MAP02 sidedef #1 has a bad sector number.\n"},
        {hexen, "Level MAP02 is Hexen format \\(not supported\\).\n"},
        {bare_hexen, "Level MAP02 is Hexen format \\(not supported\\).\n"},
        {with_empty(4), "Bad WAD: level MAP02 contains 0 vertexes.\n"},
        {with_empty(5), "Bad WAD: level MAP02 contains 0 sectors.\n"},
        {with_empty(2), "Bad WAD: level MAP02 contains 0 linedefs.\n"},
        {with_empty(3), "Bad WAD: level MAP02 contains 0 sidedefs.\n"},
    };
    StartWithPwad(RowOfRoomsMap(1).Lumps("MAP01"));
    for (const auto &map : kCases)
    {
        SCOPED_TRACE(map.message);
        EXPECT_EXIT(
            {
                AddPwadWithoutBuild(map.lumps, "MAP02");
                LoadTestLevel("MAP02");
            },
            ::testing::ExitedWithCode(1), map.message);
    }
}

// Sidedef sector numbers are unsigned: 0xFFFF names none (the warning and sector 0), the
// numbers from 32,768 up are sectors like any other.
TEST_F(LevelSetupTest, SidedefSectorNumbersAreUnsigned)
{
    FixtureMap no_sector = RowOfRoomsMap(2);
    no_sector.sides[1].sector = 0xFFFF;
    EXPECT_THAT(LoadFixture(no_sector),
                HasSubstr("Level MAP01 has sidedef with bad sector ref (-1)\n"));
    StopProgramData();

    // 182 x 182 cells, each its own sector, every side of a sector on its one sidedef.
    const synthetic::Level mesh = generated::SectorMesh(182, 182);
    ASSERT_GT(mesh.sector_count, 33000);
    FixtureMap map;
    for (const synthetic::Vertex &vertex : mesh.vertices)
        map.vertexes.push_back({vertex.x, vertex.y});
    map.sectors.resize(mesh.sector_count);
    for (int sector = 0; sector < mesh.sector_count; sector++)
        map.sectors[sector].light = 96 + sector % 160;
    for (const int sector : mesh.side_sectors)
        map.sides.push_back(FixtureSide{0, 0, "-", "-", "-", sector});
    for (const synthetic::Line &line : mesh.lines)
        map.lines.push_back(FixtureLine{line.start, line.end, line.flags, 0, 0, line.right, line.left});
    map.things = PlayerStartThings();
    const std::string console = LoadFixture(map);
    EXPECT_THAT(console, Not(HasSubstr("bad sector ref")));
    ASSERT_EQ(total_level_sectors, mesh.sector_count);
    int high_sides = 0;
    for (size_t i = 0; i < mesh.lines.size(); i++)
    {
        const int right = mesh.side_sectors[mesh.lines[i].right];
        ASSERT_EQ(level_lines[i].front_sector, &level_sectors[right]) << i;
        high_sides += right >= 32768;
    }
    EXPECT_GT(high_sides, 500);
    EXPECT_EQ(level_sectors[33000].props.lightlevel_i, 96 + 33000 % 160);
}

}  // namespace
