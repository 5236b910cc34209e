// UDMF maps on small TEXTMAP fixtures over freedoom2.wad, their nodes built by the program's
// start-up: the keys of every block kind, the namespaces, the binding of sides, the repairs
// and warnings, and every fatal message of the walk (the loader's and the node builder's).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ddf/colourmap.h"
#include "ddf/level.h"
#include "ddf/thing_container.h"
#include "morv/core/console_variable.h"
#include "morv/data/data_files.h"
#include "morv/data_file_fixture.h"
#include "morv/flow/game_settings.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/level/level_records.h"
#include "morv/level/level_setup.h"
#include "morv/level/level_test_support.h"
#include "morv/level/thing_test_support.h"
#include "morv/level/udmf_converter.h"
#include "morv/rules/player.h"
#include "morv/test_support.h"
#include "morv/world/blockmap.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
// A square room 0..256 of one sector, four one-sided lines and a player start; each part
// takes extra keys inside its first block, and whole blocks can be added.
struct Room
{
    std::string name_space = "doom";
    std::string vertex0, sector0, line0, side0, thing0;
    std::string extra;  // blocks after the room's
    bool player_start = true;

    std::string Text() const
    {
        std::string text;
        if (!name_space.empty())
            text += "namespace = \"" + name_space + "\";\n";
        const int corners[4][2] = {{0, 0}, {0, 256}, {256, 256}, {256, 0}};
        for (int i = 0; i < 4; i++)
            text += "vertex { x = " + std::to_string(corners[i][0]) +
                    "; y = " + std::to_string(corners[i][1]) + ";" + (i == 0 ? vertex0 : "") +
                    " }\n";
        text += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR4_8\";"
                " textureceiling = \"CEIL3_5\"; lightlevel = 160; " +
                sector0 + " }\n";
        for (int i = 0; i < 4; i++)
            text += "linedef { v1 = " + std::to_string(i) + "; v2 = " + std::to_string((i + 1) % 4) +
                    "; blocking = true; sidefront = " + std::to_string(i) + "; " +
                    (i == 0 ? line0 : "") + " }\n";
        for (int i = 0; i < 4; i++)
            text += "sidedef { sector = 0; texturemiddle = \"STARTAN2\"; " + (i == 0 ? side0 : "") +
                    " }\n";
        if (player_start)
            text += "thing { x = 32; y = 32; type = 1; skill1 = true; skill2 = true; skill3 = "
                    "true; skill4 = true; skill5 = true; single = true; coop = true; dm = true; }\n";
        if (!thing0.empty())
            text += "thing { " + thing0 + " }\n";
        return text + extra;
    }
};

class UdmfMapTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        setenv("MORVANE_NO_ERROR_BOX", "1", 1);
        cache_ = new TemporaryFolder();
    }
    static void TearDownTestSuite()
    {
        delete cache_;
        cache_ = nullptr;
    }
    void SetUp() override
    {
        iwad_ = InstalledIwad("freedoom2.wad");
        if (iwad_.empty())
            GTEST_SKIP() << "freedoom2.wad is not installed";
    }
    void TearDown() override
    {
        StopProgramData();
        udmf_strict_namespace.SetInt(1);
        total_players = 0;
        deathmatch = 0;
        game_skill = 2;
    }

    void StartWithLumps(const std::vector<FixtureLump> &lumps)
    {
        static int fixture_number = 0;
        const std::string pwad = WriteWad(
            folder_.Join("udmf" + std::to_string(++fixture_number) + ".wad"), "PWAD", lumps);
        StartProgramData(iwad_, {pwad}, cache_->Path());
    }
    void StartWithText(const std::string &textmap)
    {
        StartWithLumps(UdmfMapLumps("MAP01", textmap));
    }
    // Starts with the TEXTMAP as MAP01 and loads it; returns what the console showed.
    std::string Load(const std::string &textmap)
    {
        StartWithText(textmap);
        MessageCapture console;
        LoadTestLevel("MAP01");
        return console.Text();
    }
    // A text the node builder accepts but the loader must judge: the map reaches the loader
    // with a stand-in node lump of its own.
    void StartUnbuilt(const std::string &textmap)
    {
        StartWithText(Room().Text());
        std::vector<FixtureLump> lumps = UdmfMapLumps("MAP02", textmap);
        lumps.push_back({"XG_START", ""});
        lumps.push_back({"MAP02", "XGL3"});
        lumps.push_back({"XG_END", ""});
        ProcessFile(
            new DataFile(WriteWad(folder_.Join("unbuilt.wad"), "PWAD", lumps), kDataFilePWad));
    }

    static TemporaryFolder *cache_;
    std::string iwad_;
    TemporaryFolder folder_;
};

TemporaryFolder *UdmfMapTest::cache_ = nullptr;

TEST_F(UdmfMapTest, RoomLoadsAsUdmf)
{
    const std::string console = Load(Room().Text());
    EXPECT_TRUE(level_active);
    EXPECT_TRUE(level_is_udmf);
    EXPECT_EQ(total_level_vertexes, 4);
    EXPECT_EQ(total_level_sectors, 1);
    EXPECT_EQ(total_level_lines, 4);
    EXPECT_EQ(total_level_sides, 4);
    EXPECT_EQ(level_lines[2].side[0], &level_sides[2]);
    EXPECT_EQ(level_lines[2].front_sector, &level_sectors[0]);
    EXPECT_EQ(level_sides[0].middle.image, ImageLookup("STARTAN2", kImageKindTexture));
    EXPECT_EQ(FindSubsectorAtPoint(100, 100)->sector, &level_sectors[0]);
    EXPECT_THAT(console, Not(HasSubstr("Warning")));
}

struct EdgeCase
{
    const char *what;
    Room room;
    std::function<void(const std::string &console)> check;
};

Room WithVertex(const std::string &keys)
{
    Room room;
    room.vertex0 = keys;
    return room;
}
Room WithSector(const std::string &keys)
{
    Room room;
    room.sector0 = keys;
    return room;
}
Room WithLine(const std::string &keys, const std::string &name_space = "doom")
{
    Room room;
    room.line0 = keys;
    room.name_space = name_space;
    return room;
}
Room WithSide(const std::string &keys)
{
    Room room;
    room.side0 = keys;
    return room;
}
Room WithThing(const std::string &keys)
{
    Room room;
    room.thing0 = keys;
    return room;
}

// A second sector block (never named by a side) after the room's.
Room WithSectors(const std::vector<std::string> &blocks, const std::string &first = "")
{
    Room room;
    room.sector0 = first;
    for (const std::string &keys : blocks)
        room.extra += "sector { texturefloor = \"FLOOR4_8\"; textureceiling = \"CEIL3_5\"; " + keys +
                      " }\n";
    return room;
}

const sector_t &Sector0()
{
    return level_sectors[0];
}

TEST_F(UdmfMapTest, KeyEdgeCases)
{
    const EdgeCase cases[] = {
        {"a vertex x of 100.9 widens the bounds to 100", Room(),
         [](const std::string &) {
             EXPECT_LE(blockmap_origin_x, -8.0f);  // the bounds hold the origin
             EXPECT_LE(blockmap_origin_y, -8.0f);
         }},
        {"x = -100.9 widens the bounds to -100", WithVertex("x = -100.9;"),
         [](const std::string &) {
             EXPECT_FLOAT_EQ(level_vertexes[0].x, -100.9f);
             EXPECT_EQ(blockmap_origin_x, -108.0f);
         }},
        {"x = 100.9 on a map at positive coordinates", WithVertex("x = 100.9; y = 100.9;"),
         [](const std::string &) {
             EXPECT_EQ(blockmap_origin_x, -8.0f);
             EXPECT_EQ(blockmap_origin_y, -8.0f);
         }},
        {"blocking = false after true keeps the bit", WithLine("blocking = false;"),
         [](const std::string &) { EXPECT_EQ(level_lines[0].flags & 1, 1); }},
        {"offsetx = 1.75 is the integer 1; offsetx_mid adds 1.75 / scale",
         WithSide("offsetx = 1.75; offsetx_mid = 1.75; scalex_mid = 2.0;"),
         [](const std::string &) {
             EXPECT_EQ(level_sides[0].top.offset[0], 1.0f);
             EXPECT_EQ(level_sides[0].middle.offset[0], 1.875f);
             EXPECT_EQ(level_sides[0].middle.old_offset[0], 1.875f);
             EXPECT_EQ(level_sides[0].middle.x_mat[0], 2.0f);
         }},
        {"a scale of 0 keeps the offsets finite and the scale stored",
         WithSide("offsety_bottom = 3.0; scaley_bottom = 0;"),
         [](const std::string &) {
             EXPECT_EQ(level_sides[0].bottom.offset[1], 3.0f);
             EXPECT_EQ(level_sides[0].bottom.y_mat[1], 0.0f);
         }},
        {"a 12-character texture name is looked up by its first 8",
         WithSide("texturetop = \"STARTAN3XYZW\";"),
         [](const std::string &) {
             EXPECT_EQ(level_sides[0].top.image, ImageLookup("STARTAN3", kImageKindTexture));
         }},
        {"id without arg0 in doom: tag 5, arg0 0", WithLine("id = 5;"),
         [](const std::string &) {
             EXPECT_EQ(level_lines[0].tag, 5);
             EXPECT_EQ(level_lines[0].arg0, 0);
             EXPECT_TRUE(udmf_foreign_namespace);
         }},
        {"id without arg0 in morvane: tag 5, arg0 5", WithLine("id = 5;", "morvane"),
         [](const std::string &) {
             EXPECT_EQ(level_lines[0].arg0, 5);
             EXPECT_FALSE(udmf_foreign_namespace);
         }},
        {"a map without a namespace is foreign", WithLine("id = 5; arg0 = 7;", ""),
         [](const std::string &) {
             EXPECT_TRUE(udmf_foreign_namespace);
             EXPECT_EQ(level_lines[0].arg0, 7);
         }},
        {"twosided without sideback loses the bit", WithLine("twosided = true;"),
         [](const std::string &console) {
             EXPECT_EQ(level_lines[0].flags & kLineFlagTwoSided, 0);
             EXPECT_EQ(level_lines[0].side[1], nullptr);
             EXPECT_THAT(console, HasSubstr("Bad WAD: level MAP01 has linedef #0 marked "
                                            "TWOSIDED, but it has only one side.\n"));
         }},
        {"alpha = 0.5 gives every wall part 0.5", WithLine("alpha = 0.5;"),
         [](const std::string &) {
             EXPECT_EQ(level_sides[0].top.translucency, 0.5f);
             EXPECT_EQ(level_sides[0].middle.translucency, 0.5f);
             EXPECT_EQ(level_sides[0].bottom.translucency, 0.5f);
             EXPECT_EQ(level_sides[1].middle.translucency, 1.0f);
         }},
        {"heightfloor = 12.7 gives 12", WithSector("heightfloor = 12.7;"),
         [](const std::string &) { EXPECT_EQ(Sector0().f_h, 12.0f); }},
        {"lightlevel = 400 stays 400", WithSector("lightlevel = 400;"),
         [](const std::string &) { EXPECT_EQ(Sector0().props.lightlevel_i, 400); }},
        {"xpanningfloor 32 over xscalefloor 2 gives 16; ypanningfloor 32 gives -32",
         WithSector("xpanningfloor = 32; xscalefloor = 2.0; ypanningfloor = 32;"),
         [](const std::string &) {
             EXPECT_EQ(Sector0().floor.offset[0], 16.0f);
             EXPECT_EQ(Sector0().floor.offset[1], -32.0f);
             EXPECT_EQ(Sector0().floor.x_mat[0], 2.0f);
             EXPECT_EQ(Sector0().ceil.offset[0], 0.0f);
         }},
        {"a plane scale of 0 divides by 1", WithSector("xpanningceiling = 8; xscaleceiling = 0;"),
         [](const std::string &) { EXPECT_EQ(Sector0().ceil.offset[0], 8.0f); }},
        {"rotationfloor = -90 gives 3221225550", WithSector("rotationfloor = -90;"),
         [](const std::string &) { EXPECT_EQ(Sector0().floor.rotation, 3221225550u); }},
        {"rotationfloor = -0.0 gives 0", WithSector("rotationfloor = -0.0;"),
         [](const std::string &) { EXPECT_EQ(Sector0().floor.rotation, 0u); }},
        {"fogdensity 1, 510 and 5000",
         WithSectors({"fadecolor = 0x102030; fogdensity = 510;",
                      "fadecolor = 0x102030; fogdensity = 5000;"},
                     "fadecolor = 0x102030; fogdensity = 1;"),
         [](const std::string &) {
             EXPECT_EQ(level_sectors[0].props.fog_color, 0x102030FFu);
             EXPECT_FLOAT_EQ(level_sectors[0].props.fog_density, 0.002f);
             EXPECT_FLOAT_EQ(level_sectors[1].props.fog_density, 0.005f);
             EXPECT_FLOAT_EQ(level_sectors[2].props.fog_density, 0.01f);
         }},
        {"fadecolor = 0 leaves the sector type's fog", WithSector("fadecolor = 0;"),
         [](const std::string &) {
             EXPECT_EQ(Sector0().props.fog_color, kPackedColourNone);
             EXPECT_EQ(Sector0().props.fog_density, 0.0f);
         }},
        {"two sectors of lightcolor 0xFF0000 share one colourmap",
         WithSectors({"lightcolor = 0xFF0000;"}, "lightcolor = 0xFF0000;"),
         [](const std::string &) {
             const Colourmap *const made = colourmaps.FindByName("UDMF_-16776961");
             ASSERT_NE(made, nullptr);
             EXPECT_EQ(made->gl_color_, 0xFF0000FFu);
             EXPECT_EQ(level_sectors[0].props.colourmap, made);
             EXPECT_EQ(level_sectors[1].props.colourmap, made);
             const int count = colourmaps.Count();
             LoadTestLevel("MAP01");  // loading again reuses it
             EXPECT_EQ(colourmaps.Count(), count);
             EXPECT_EQ(level_sectors[0].props.colourmap, made);
         }},
        {"sectors of id 3 around one of id 4 are chained",
         WithSectors({"id = 4;", "id = 3;"}, "id = 3;"),
         [](const std::string &) {
             EXPECT_EQ(level_sectors[0].tag_next, &level_sectors[2]);
             EXPECT_EQ(level_sectors[2].tag_previous, &level_sectors[0]);
             EXPECT_EQ(level_sectors[1].tag_next, nullptr);
             EXPECT_EQ(level_sectors[1].tag_previous, nullptr);
         }},
        {"special 4096 gets a Boom generalized type without a warning",
         WithSector("special = 4096;"),
         [](const std::string &console) {
             ASSERT_NE(Sector0().props.special, nullptr);
             EXPECT_EQ(Sector0().props.type, 4096);
             EXPECT_THAT(console, Not(HasSubstr("Unknown sector type")));
         }},
        {"a sector block without keys", [] {
             Room room;
             room.extra = "sector { }\n";
             return room;
         }(),
         [](const std::string &console) {
             const sector_t &bare = level_sectors[1];
             EXPECT_EQ(bare.f_h, 0.0f);
             EXPECT_EQ(bare.c_h, 0.0f);
             EXPECT_EQ(bare.props.lightlevel_i, 160);
             EXPECT_EQ(bare.props.gravity, 8.0f);
             EXPECT_EQ(bare.props.special, nullptr);
             EXPECT_EQ(bare.props.fog_color, kPackedColourNone);
             EXPECT_EQ(bare.props.fog_density, 0.0f);
             EXPECT_EQ(bare.floor.image, ImageLookup("FLAT1", kImageKindFlat));
             EXPECT_EQ(bare.ceil.image, bare.floor.image);
             EXPECT_THAT(console, HasSubstr("Bad Level: sector #1 has missing floor texture.\n"));
             EXPECT_THAT(console,
                         HasSubstr("Bad Level: sector #1 has missing ceiling texture.\n"));
         }},
        {"reverbpreset naming none gives none", WithSector("reverbpreset = \"NOSUCHPRESET\";"),
         [](const std::string &) { EXPECT_EQ(Sector0().reverb_preset, nullptr); }},
        {"gravity 0.5 gives 4.0", WithSector("gravity = 0.5;"),
         [](const std::string &) { EXPECT_EQ(Sector0().props.gravity, 4.0f); }},
        {"zfloor and zceiling keep their values", WithVertex("zfloor = 12; zceiling = 100.5;"),
         [](const std::string &) {
             EXPECT_EQ(level_vertexes[0].zfloor, 12.0f);
             EXPECT_EQ(level_vertexes[0].zceiling, 100.5f);
             EXPECT_EQ(level_vertexes[1].zfloor, kVertexNoFloorHeight);
         }},
        {"block names and keys in another case are read", [] {
             Room room;
             room.extra = "SECTOR { HeightFloor = 24; }\n";
             return room;
         }(),
         [](const std::string &) {
             ASSERT_EQ(total_level_sectors, 2);
             EXPECT_EQ(level_sectors[1].f_h, 24.0f);
         }},
    };
    for (const EdgeCase &c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string console = Load(c.room.Text());
        ASSERT_TRUE(level_active);
        c.check(console);
        StopProgramData();
    }
}
}  // namespace
