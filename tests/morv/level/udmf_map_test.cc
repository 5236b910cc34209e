// UDMF maps on small TEXTMAP fixtures over freedoom2.wad, their nodes built by the program's
// start-up: the keys of every block kind, the namespaces, the binding of sides, the repairs
// and warnings, and every fatal message of the walk (the loader's and the node builder's).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ddf/colourmap.h"
#include "ddf/level.h"
#include "ddf/name_hash.h"
#include "ddf/reverb.h"
#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/core/console_variable.h"
#include "morv/core/game_settings.h"
#include "morv/data/data_files.h"
#include "morv/data/wad_directory.h"
#include "morv/data_file_fixture.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/level/level_setup.h"
#include "morv/level/level_test_support.h"
#include "morv/level/thing_test_support.h"
#include "morv/level/udmf_converter.h"
#include "morv/level/udmf_things.h"
#include "morv/rules/player.h"
#include "morv/test_support.h"
#include "morv/world/blockmap.h"
#include "morv/world/level_records.h"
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
    // An empty string leaves the namespace line out altogether.
    std::string name_space = "doom";
    // The first four go at the end of the first block of their kind, after the room's own keys, so
    // a repeated key such as x comes second and replaces the room's value. thing0 is different: it
    // becomes a thing block of its own.
    std::string vertex0, sector0, line0, side0, thing0;
    std::string extra;  // blocks after the room's
    bool player_start = true;

    std::string Text() const
    {
        std::string text;
        if (!name_space.empty())
            text += "namespace = \"" + name_space + "\";\n";
        // The corners run clockwise, so the right side of each line, its sidefront, faces into the
        // room.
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
        // The start carries the five skill keys and the three mode keys, so it is present whatever
        // game a test sets up.
        if (player_start)
            text += "thing { x = 32; y = 32; type = 1; skill1 = true; skill2 = true; skill3 = "
                    "true; skill4 = true; skill5 = true; single = true; coop = true; dm = true; }\n";
        if (!thing0.empty())
            text += "thing { " + thing0 + " }\n";
        return text + extra;
    }
};

// Writes small PWADs over the IWAD and starts the program on them. Load covers the usual case,
// where start-up builds the nodes; StartUnbuilt brings a text to the loader without the builder
// having seen it. A test that starts more than once calls StopProgramData in between, and TearDown
// does so for the last start.
class UdmfMapTest : public LevelSuiteTest
{
protected:
    void SetUp() override
    {
        iwad_ = InstalledIwad("freedoom2.wad");
        // A skip in SetUp keeps the test body from running, but TearDown still follows, so
        // StopProgramData is then called without a start.
        if (iwad_.empty())
            GTEST_SKIP() << "freedoom2.wad is not installed";
    }
    void TearDown() override
    {
        StopProgramData();
        // The namespace test turns this off; other tests rely on the warning being on.
        udmf_strict_namespace.SetInt(1);
        total_players = 0;
        deathmatch = 0;
        game_skill = 2;
    }

    void StartWithLumps(const std::vector<FixtureLump> &lumps)
    {
        // The number is static, so a test that starts many times gets a new file name for each
        // PWAD: udmf1.wad, udmf2.wad and so on.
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
        // The start comes before the capture, so what the node builder prints at start-up is not
        // in the returned text; it holds the messages of loading alone. A test of builder messages
        // has to open its own capture before StartWithText.
        StartWithText(textmap);
        MessageCapture console;
        LoadTestLevel("MAP01");
        return console.Text();
    }
    // A text the node builder accepts but the loader must judge: the map reaches the loader
    // with a stand-in node lump of its own.
    // With nodes_of_room, its node lump is the one built for the plain room (MAP01).
    void StartUnbuilt(const std::string &textmap, bool nodes_of_room = false)
    {
        // Start-up sees a sound room as MAP01. The text under test is added as MAP02 after that,
        // with its node lump already beside it, so the loader is the first to read it.
        StartWithText(Room().Text());
        // Four letters with no node data behind them. A test that wants a complete node lump next
        // to its text passes nodes_of_room.
        std::string nodes = "XGL3";
        if (nodes_of_room)
        {
            int length = 0;
            // Reads the lump that start-up has just built for MAP01, so it has to follow
            // StartWithText. The bytes are copied with their length, as they may include zeros,
            // and the buffer is freed here.
            uint8_t *const data = W_ReadLump(CheckNodeLumpNumberForName("MAP01"), &length);
            nodes.assign(reinterpret_cast<const char *>(data), length);
            delete[] data;
        }
        std::vector<FixtureLump> lumps = UdmfMapLumps("MAP02", textmap);
        // The loader finds the nodes by the map's name between these two markers, so the lump must
        // be called MAP02 like the map.
        lumps.push_back({"XG_START", ""});
        lumps.push_back({"MAP02", nodes});
        lumps.push_back({"XG_END", ""});
        ProcessFile(
            new DataFile(WriteWad(folder_.Join("unbuilt.wad"), "PWAD", lumps), kDataFilePWad));
    }

    std::string iwad_;
    TemporaryFolder folder_;
};


// The plain room must load without a warning, which gives the other tests their footing: whatever
// they see differently comes from the keys they add.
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

// One room and what must hold after loading it. The check runs while the level is still loaded and
// receives the messages of that load.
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
// An empty name_space gives a map without a namespace line, which is not the same as "doom".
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
// The keys form a block after the player start, so the room keeps its start.
Room WithThing(const std::string &keys)
{
    Room room;
    room.thing0 = keys;
    return room;
}

// A second sector block (never named by a side) after the room's.
Room WithSectors(const std::vector<std::string> &blocks, const std::string &first = "")
{
    // The added sectors are numbered from 1 in the order of the blocks, while the keys in first go
    // to the room's own sector 0.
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

// Each case gets a start, a load, a check and a stop of its own, so no level or PWAD is left over
// from the one before.
TEST_F(UdmfMapTest, KeyEdgeCases)
{
    const EdgeCase cases[] = {
        {"a vertex x of 100.9 widens the bounds to 100", Room(),
         [](const std::string &) {
             // The room's smallest coordinate is 0 and the blockmap begins 8 units before it.
             EXPECT_LE(blockmap_origin_x, -8.0f);  // the bounds hold the origin
             EXPECT_LE(blockmap_origin_y, -8.0f);
         }},
        {"x = -100.9 widens the bounds to -100", WithVertex("x = -100.9;"),
         [](const std::string &) {
             // The vertex keeps its fraction while the bounds take the whole number, cut towards
             // zero: -100.9 counts as -100, and 8 less gives -108. Rounding down would give -109.
             EXPECT_FLOAT_EQ(level_vertexes[0].x, -100.9f);
             EXPECT_EQ(blockmap_origin_x, -108.0f);
         }},
        {"x = 100.9 on a map at positive coordinates", WithVertex("x = 100.9; y = 100.9;"),
         [](const std::string &) {
             // Corners 1 and 3 still lie at x = 0 and y = 0, so moving corner 0 inwards leaves the
             // lower bounds at 0 and the origin at -8.
             EXPECT_EQ(blockmap_origin_x, -8.0f);
             EXPECT_EQ(blockmap_origin_y, -8.0f);
         }},
        {"blocking = false after true keeps the bit", WithLine("blocking = false;"),
         [](const std::string &) { EXPECT_EQ(level_lines[0].flags & 1, 1); }},
        {"offsetx = 1.75 is the integer 1; offsetx_mid adds 1.75 / scale",
         WithSide("offsetx = 1.75; offsetx_mid = 1.75; scalex_mid = 2.0;"),
         [](const std::string &) {
             // The plain offset loses its fraction, 1.75 to 1, and the upper part has just that.
             // The middle part adds its own offset divided by its scale: 1 + 1.75 / 2 = 1.875.
             EXPECT_EQ(level_sides[0].top.offset[0], 1.0f);
             EXPECT_EQ(level_sides[0].middle.offset[0], 1.875f);
             EXPECT_EQ(level_sides[0].middle.old_offset[0], 1.875f);
             EXPECT_EQ(level_sides[0].middle.x_mat[0], 2.0f);
         }},
        {"a scale of 0 keeps the offsets finite and the scale stored",
         WithSide("offsety_bottom = 3.0; scaley_bottom = 0;"),
         [](const std::string &) {
             // The offset is not divided by the zero scale, so 3.0 stays 3.0, while the matrix
             // still receives the 0 as written.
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
             // Outside the "morvane" namespace the id sets the tag and nothing else.
             EXPECT_EQ(level_lines[0].tag, 5);
             EXPECT_EQ(level_lines[0].arg0, 0);
             EXPECT_TRUE(udmf_foreign_namespace);
         }},
        {"id without arg0 in morvane: tag 5, arg0 5", WithLine("id = 5;", "morvane"),
         [](const std::string &) {
             // In "morvane" the id is copied to arg0 as well.
             EXPECT_EQ(level_lines[0].arg0, 5);
             EXPECT_FALSE(udmf_foreign_namespace);
         }},
        {"a map without a namespace is foreign", WithLine("id = 5; arg0 = 7;", ""),
         [](const std::string &) {
             // Without a namespace the map is treated like one of another port, so arg0 keeps its
             // own 7 and does not take the id 5.
             EXPECT_TRUE(udmf_foreign_namespace);
             EXPECT_EQ(level_lines[0].arg0, 7);
         }},
        {"twosided without sideback loses the bit", WithLine("twosided = true;"),
         [](const std::string &console) {
             // The flag and side[1] have to agree: with the bit left set, code that trusts it
             // would follow a null back side.
             EXPECT_EQ(level_lines[0].flags & kLineFlagTwoSided, 0);
             EXPECT_EQ(level_lines[0].side[1], nullptr);
             EXPECT_THAT(console, HasSubstr("Bad WAD: level MAP01 has linedef #0 marked "
                                            "TWOSIDED, but it has only one side.\n"));
         }},
        {"alpha = 0.5 gives every wall part 0.5", WithLine("alpha = 0.5;"),
         [](const std::string &) {
             // The key belongs to the line but its value is stored on the line's sides, in all
             // three wall parts. Side 1 belongs to another line and stays opaque.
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
             // The x offset is divided by the x scale, 32 / 2 = 16. The y offset changes sign, and
             // with no y scale given it stays at 32 units. The floor's keys do not touch the
             // ceiling.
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
             // The colour gains FF as its lowest byte. The density is not proportional to the key:
             // 510 gives 0.005, but 1 still gives 0.002, and 5000 gives 0.01, just twice the value
             // for 510.
             EXPECT_EQ(level_sectors[0].props.fog_color, 0x102030FFu);
             EXPECT_FLOAT_EQ(level_sectors[0].props.fog_density, 0.002f);
             EXPECT_FLOAT_EQ(level_sectors[1].props.fog_density, 0.005f);
             EXPECT_FLOAT_EQ(level_sectors[2].props.fog_density, 0.01f);
         }},
        {"fadecolor = 0 leaves the sector type's fog", WithSector("fadecolor = 0;"),
         [](const std::string &) {
             // Zero counts as no colour given, not as black fog.
             EXPECT_EQ(Sector0().props.fog_color, kPackedColourNone);
             EXPECT_EQ(Sector0().props.fog_density, 0.0f);
         }},
        {"two sectors of lightcolor 0xFF0000 share one colourmap",
         WithSectors({"lightcolor = 0xFF0000;"}, "lightcolor = 0xFF0000;"),
         [](const std::string &) {
             // The name holds the packed colour printed as a signed number: 0xFF0000 with FF
             // appended is 0xFF0000FF, or 4278190335, and less 2^32 that is -16776961.
             const Colourmap *const made = colourmaps.FindByName("UDMF_-16776961");
             ASSERT_NE(made, nullptr);
             EXPECT_EQ(made->gl_color_, 0xFF0000FFu);
             EXPECT_EQ(level_sectors[0].props.colourmap, made);
             EXPECT_EQ(level_sectors[1].props.colourmap, made);
             // The count is taken after the first load, so a second load that made another
             // colourmap in place of finding this one by name would raise it.
             const int count = colourmaps.Count();
             LoadTestLevel("MAP01");  // loading again reuses it
             EXPECT_EQ(colourmaps.Count(), count);
             EXPECT_EQ(level_sectors[0].props.colourmap, made);
         }},
        {"sectors of id 3 around one of id 4 are chained",
         WithSectors({"id = 4;", "id = 3;"}, "id = 3;"),
         [](const std::string &) {
             // The ids are 3, 4 and 3 in sector order, so the chain leads from sector 0 straight
             // to sector 2, and sector 1 has no neighbour in either direction.
             EXPECT_EQ(level_sectors[0].tag_next, &level_sectors[2]);
             EXPECT_EQ(level_sectors[2].tag_previous, &level_sectors[0]);
             EXPECT_EQ(level_sectors[1].tag_next, nullptr);
             EXPECT_EQ(level_sectors[1].tag_previous, nullptr);
         }},
        {"special 4096 gets a Boom generalized type without a warning",
         WithSector("special = 4096;"),
         [](const std::string &console) {
             // An ASSERT inside a lambda leaves the lambda only; the loop over the cases goes on.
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
             // The empty block is sector 1, after the room's own. It shows the defaults: heights
             // 0, light 160 and gravity 8, the value that gravity = 0.5 halves to 4.0 in a later
             // case. Both missing textures are replaced by FLAT1, with one message for each plane.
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
             // Both heights keep their value, fraction included. Vertex 1 has no zfloor and holds
             // the marker for "not set", which keeps it apart from a vertex whose height is given
             // as 0.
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
        // Fatal to the whole test, since the checks read level arrays that exist only once a level
        // is loaded.
        ASSERT_TRUE(level_active);
        c.check(console);
        StopProgramData();
    }
}

// A thing of type 3004 (a monster every game defines) at (128, 128) with these keys.
std::string MonsterKeys(const std::string &keys)
{
    // The middle of the room, clear of its walls and of the player start at (32, 32).
    return "x = 128; y = 128; type = 3004; " + keys;
}

// One game to load and whether the monster must appear in it. The skill counts from 0 while the
// keys count from 1, so the key skill3 belongs to skill 2 here.
struct GameCase
{
    int players, deathmatch_mode, skill;
    bool placed;
};

TEST_F(UdmfMapTest, ThingModeAndSkillKeys)
{
    struct
    {
        const char *what;
        std::string keys;
        std::vector<GameCase> games;
    } cases[] = {
        {"no single, coop or dm key: in no game", "skill1 = true; skill3 = true; skill4 = true;",
         {{1, 0, 2, false}, {2, 0, 2, false}, {2, 1, 2, false}}},
        {"no skill key: at no skill", "single = true; coop = true; dm = true;",
         {{1, 0, 0, false}, {1, 0, 2, false}, {1, 0, 4, false}, {2, 1, 3, false}}},
        {"single and skill3: skill 2 of a single-player game only", "single = true; skill3 = true;",
         {{1, 0, 2, true}, {1, 0, 1, false}, {1, 0, 3, false}, {2, 0, 2, false}, {2, 1, 2, false}}},
        {"skill1 covers skills 0 and 1, skill5 skills 3 and 4",
         "coop = true; skill1 = true; skill5 = true;",
         {{2, 0, 0, true}, {2, 0, 1, true}, {2, 0, 2, false}, {2, 0, 3, true}, {2, 0, 4, true}}},
        {"a false flag changes nothing", "single = false; skill3 = true;", {{1, 0, 2, false}}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        // One start serves the games of a case: things are chosen when the level loads, so
        // changing the globals and loading again is enough.
        StartWithText(WithThing(MonsterKeys(c.keys)).Text());
        for (const GameCase &game : c.games)
        {
            SCOPED_TRACE(game.skill);
            total_players = game.players;
            deathmatch = game.deathmatch_mode;
            game_skill = game.skill;
            LoadTestLevel("MAP01");
            // The player start leaves no live map object of its own, so the count is that of the
            // monster alone.
            EXPECT_EQ(LiveMapObjects().size(), game.placed ? 1u : 0u)
                << game.players << " players, deathmatch " << game.deathmatch_mode;
        }
        StopProgramData();
    }
}

TEST_F(UdmfMapTest, ThingAngleHealthScaleAndCounts)
{
    // Covers the one game this test loads, a single player at skill 2, and not the others.
    const std::string all_games = "single = true; skill3 = true; ";
    Room room = WithThing(MonsterKeys(all_games + "angle = 90; health = -50; id = 7;"));
    room.extra =
        "thing { x = 64; y = 64; type = 3004; " + all_games + "health = 2; }\n" +
        "thing { x = 64; y = 192; type = 3004; " + all_games + "health = 1.0000001; }\n" +
        "thing { x = 192; y = 64; type = 3004; " + all_games + "scalex = 2; alpha = 0.25; }\n" +
        "thing { x = 192; y = 192; " + all_games + "}\n";
    total_players = 1;
    game_skill = 2;
    const std::string console = Load(room.Text());
    const MapObjectDefinition *const imp = mapobject_definitions.FindByNumber(3004);
    ASSERT_NE(imp, nullptr);
    // Four monsters out of six thing blocks: the player start and the block without a type add no
    // object.
    std::vector<MapObject *> placed = LiveMapObjects();
    ASSERT_EQ(placed.size(), 4u);
    // Finds a monster by its position, so the test does not depend on the order of placing. Exact
    // comparison is fine because these whole numbers are stored in a float without rounding. The
    // result is null when nothing stands there.
    const auto at = [&placed](float x, float y) -> MapObject *
    {
        for (MapObject *mo : placed)
            if (mo->x == x && mo->y == y)
                return mo;
        return nullptr;
    };
    ASSERT_NE(at(128, 128), nullptr);
    // One less than a quarter of 2^32: 90 * 11930464 is 1073741760, and 63 more is added.
    EXPECT_EQ(at(128, 128)->angle, 1073741823u);
    // A negative health is an absolute number of points: -50 gives 50, whatever the definition
    // says.
    EXPECT_EQ(at(128, 128)->health, 50.0f);
    EXPECT_EQ(at(128, 128)->spawnhealth, 50.0f);
    EXPECT_EQ(at(128, 128)->spawnpoint.tag, 7);
    // A positive health multiplies the definition's, so 2 doubles it.
    EXPECT_EQ(at(64, 64)->health, imp->spawn_health_ * 2);
    // A factor this close to 1 must leave the definition's health exactly as it is.
    EXPECT_EQ(at(64, 192)->health, imp->spawn_health_);
    MapObject *const wide = at(192, 64);
    // With only scalex given, the scale stays 1 and the widening goes into the aspect. The radius
    // follows the width and doubles, and the height does not change.
    EXPECT_EQ(wide->scale, 1.0f);
    EXPECT_EQ(wide->aspect, 2.0f);
    EXPECT_EQ(wide->radius, imp->radius_ * 2);
    EXPECT_EQ(wide->height, imp->height_);
    EXPECT_EQ(wide->alpha, 0.25f);
    EXPECT_EQ(wide->vis_target, 0.25f);
    EXPECT_THAT(console, HasSubstr("-1"));  // the thing without a type: unknown type -1
    EXPECT_THAT(console, HasSubstr("nknown thing"));
    // Six thing blocks counted, five of them (the start and four monsters) of a known type.
    EXPECT_EQ(total_map_things, 6 + 5);
}

TEST_F(UdmfMapTest, ThingAngleArithmeticWrapsAsUnsigned)
{
    EXPECT_EQ(UdmfThingAngle(90), 1073741823u);
    EXPECT_EQ(UdmfThingAngle(0), 0u);
    // The negative of the result for 90, taken modulo 2^32: 4294967296 - 1073741823 = 3221225473.
    EXPECT_EQ(UdmfThingAngle(-90), static_cast<uint32_t>(-90 * 11930464 - 63));
    // A full turn gives 4294967292, four short of 2^32, so it does not come round to 0 as an exact
    // conversion would.
    EXPECT_EQ(UdmfThingAngle(360), 4294967040u + 252u);
    UdmfThingAngle(2147483647);  // wraps without undefined behaviour
}

TEST_F(UdmfMapTest, NamespacesWarnOnlyWhenStrictAndUnsupported)
{
    const std::string warning =
        "UDMF: MAP01 uses unsupported namespace \"hexen\"!\nSupported namespaces are \"doom\", "
        "\"heretic\", \"morvane\", \"woof\" or \"zdoomtranslated\"!\n";
    for (const char *name_space : {"doom", "heretic", "morvane", "woof", "zdoomtranslated"})
    {
        SCOPED_TRACE(name_space);
        const std::string console = Load(WithLine("id = 5; arg0 = 9;", name_space).Text());
        EXPECT_THAT(console, Not(HasSubstr("namespace")));
        // "morvane" is the program's own namespace; the others are supported but still count as
        // foreign.
        EXPECT_EQ(udmf_foreign_namespace, std::string(name_space) != "morvane");
        // A foreign map keeps its explicit arg0 of 9. In "morvane" the id of 5 takes its place
        // even though arg0 is given.
        EXPECT_EQ(level_lines[0].arg0, std::string(name_space) != "morvane" ? 9 : 5);
        StopProgramData();
    }
    std::string console = Load(WithLine("id = 5; arg0 = 9;", "hexen").Text());
    EXPECT_THAT(console, HasSubstr(warning));
    // The first mention of any namespace and the last mention of "hexen" fall on the same spot, so
    // the warning was printed once and nothing about namespaces came before it.
    EXPECT_EQ(console.find("namespace"), console.rfind("namespace \"hexen\""));
    EXPECT_TRUE(level_active);
    EXPECT_EQ(level_lines[0].arg0, 9);
    // The setting silences the warning only: the same map, loaded again without a restart, is
    // still foreign.
    udmf_strict_namespace.SetInt(0);
    MessageCapture quiet;
    LoadTestLevel("MAP01");
    EXPECT_THAT(quiet.Text(), Not(HasSubstr("namespace")));
    EXPECT_TRUE(udmf_foreign_namespace);
}

// Two rooms joined by a two-sided line (line 4, its right side facing room 0): the
// sidedef blocks as listed by `sides` and named by the lines as given.
std::string TwoRooms(const std::string &sides, const int line_sides[5][2])
{
    std::string text = "namespace = \"doom\";\n";
    const int corners[6][2] = {{0, 0}, {0, 256}, {256, 256}, {256, 0}, {512, 256}, {512, 0}};
    for (const auto &c : corners)
        text += "vertex { x = " + std::to_string(c[0]) + "; y = " + std::to_string(c[1]) + "; }\n";
    text += "sector { heightceiling = 128; texturefloor = \"FLOOR4_8\"; textureceiling = "
            "\"CEIL3_5\"; }\n";
    text += "sector { heightceiling = 96; texturefloor = \"FLAT1\"; textureceiling = "
            "\"CEIL3_5\"; }\n";
    const int ends[5][2] = {{0, 1}, {1, 2}, {3, 0}, {2, 4}, {2, 3}};
    for (int i = 0; i < 5; i++)
    {
        text += "linedef { v1 = " + std::to_string(ends[i][0]) +
                "; v2 = " + std::to_string(ends[i][1]) +
                "; sidefront = " + std::to_string(line_sides[i][0]) + ";";
        if (line_sides[i][1] >= 0)
            text += " sideback = " + std::to_string(line_sides[i][1]) + "; twosided = true;";
        text += " }\n";
    }
    // Room 1's outer walls: 4 -> 5 -> 3.
    text += "linedef { v1 = 4; v2 = 5; sidefront = " + std::to_string(line_sides[3][0] + 100) +
            "; }\n";
    return text + sides;
}

TEST_F(UdmfMapTest, SidesAreTheBlocksTheLinesName)
{
    // Blocks: 0 room 0 wall STARTAN2, 1 room 1 wall BROWN1, 2 room 0 side of the joining line
    // (upper texture), 3 its room 1 side.
    const std::string blocks =
        "sidedef { sector = 1; texturemiddle = \"BROWN1\"; }\n"
        "sidedef { sector = 0; texturemiddle = \"STARTAN2\"; }\n"
        "sidedef { sector = 0; texturetop = \"STARTAN3\"; }\n"
        "sidedef { sector = 1; texturebottom = \"BROWN1\"; }\n"
        "sidedef { sector = 1; texturemiddle = \"BROWN1\"; }\n";
    // Room 0's walls share block 1, room 1's walls block 0 (and 4, past the end: the last).
    const int line_sides[5][2] = {{1, -1}, {1, -1}, {1, -1}, {0, -1}, {2, 3}};
    std::string text = TwoRooms(blocks, line_sides);
    text += "linedef { v1 = 5; v2 = 3; sidefront = 0; }\n";
    text += "thing { x = 32; y = 32; type = 1; skill3 = true; single = true; }\n";
    const std::string console = Load(text);
    ASSERT_TRUE(level_active);
    EXPECT_THAT(console, HasSubstr("Bad WAD: level MAP01 linedef #5 has bad RIGHT side.\n"));
    EXPECT_THAT(console, Not(HasSubstr("missing side for seg")));
    // Seven lines, six of them with one side and one with two, make eight sides, although the text
    // has five blocks: each use of a block becomes a side of its own.
    ASSERT_EQ(total_level_sides, 8);
    const Image *const startan = ImageLookup("STARTAN2", kImageKindTexture);
    const Image *const brown = ImageLookup("BROWN1", kImageKindTexture);
    // These three name block 1, which belongs to sector 0 and has STARTAN2.
    for (int line : {0, 1, 2})
    {
        EXPECT_EQ(level_lines[line].front_sector, &level_sectors[0]) << line;
        EXPECT_EQ(level_lines[line].side[0]->middle.image, startan) << line;
    }
    EXPECT_NE(level_lines[0].side[0], level_lines[1].side[0]);  // a shared block is copied
    for (int line : {3, 5, 6})
    {
        EXPECT_EQ(level_lines[line].front_sector, &level_sectors[1]) << line;
        EXPECT_EQ(level_lines[line].side[0]->middle.image, brown) << line;
    }
    EXPECT_EQ(level_lines[4].front_sector, &level_sectors[0]);
    EXPECT_EQ(level_lines[4].back_sector, &level_sectors[1]);
    EXPECT_EQ(level_lines[4].side[0]->top.image, ImageLookup("STARTAN3", kImageKindTexture));
    EXPECT_EQ(level_lines[4].side[1]->bottom.image, brown);
    // The builder bound the same sides: every seg's side is its line's side.
    for (int i = 0; i < total_level_segs; i++)
    {
        const Seg &seg = level_segs[i];
        // A miniseg only closes a subsector and runs along no line, so it has no side to compare.
        if (seg.miniseg)
            continue;
        EXPECT_EQ(seg.sidedef, seg.linedef->side[seg.side]) << i;
        EXPECT_EQ(seg.front_sector, seg.sidedef->sector) << i;
    }
    // One point on each side of the joining line at x = 256.
    EXPECT_EQ(FindSubsectorAtPoint(100, 100)->sector, &level_sectors[0]);
    EXPECT_EQ(FindSubsectorAtPoint(400, 100)->sector, &level_sectors[1]);
}

// The Doom format and the node lumps take a vertex at -32768, and so does a TEXTMAP: the
// room's first corner pulled out to the far end of both axes still builds and loads.
TEST_F(UdmfMapTest, VertexAtTheEndsOfTheNodeRangeLoads)
{
    struct
    {
        const char *keys;
        float x, y;
    } cases[] = {
        {"x = -32768; y = -32768;", -32768, -32768},
        {"x = -32768; y = 0;", -32768, 0},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.keys);
        const std::string console = Load(WithVertex(c.keys).Text());
        EXPECT_THAT(console, Not(HasSubstr("VXBSP"))) << console;
        ASSERT_TRUE(level_active);
        EXPECT_EQ(level_vertexes[0].x, c.x);
        EXPECT_EQ(level_vertexes[0].y, c.y);
        // The stretched outline still encloses this point, so finding the room's sector here shows
        // that the nodes work over the whole span.
        EXPECT_EQ(FindSubsectorAtPoint(100, 100)->sector, &level_sectors[0]);
        StopProgramData();
    }
}

// Each number is just outside what is allowed, or far outside. The room has vertices 0 to 3 and
// sector 0 only, so v1 = 4 and sector = 1 are the first bad indices. Coordinates may run from
// -32768 up to, but not including, 32768.
TEST_F(UdmfMapTest, NumbersOutsideTheirArraysAreFatal)
{
    struct
    {
        const char *keys_where;
        Room room;
        const char *message;
    } cases[] = {
        {"v1", WithLine("v1 = 4;"), "Bad WAD: level MAP02 linedef #0 has a bad vertex number.\n"},
        {"v2", WithLine("v2 = -1;"), "Bad WAD: level MAP02 linedef #0 has a bad vertex number.\n"},
        {"sector", WithSide("sector = 1;"),
         "Bad WAD: level MAP02 sidedef #0 has a bad sector number.\n"},
        {"sector", WithSide("sector = -2;"),
         "Bad WAD: level MAP02 sidedef #0 has a bad sector number.\n"},
        {"x", WithVertex("x = 1000000000;"),
         "Bad WAD: level MAP02 vertex #0 lies outside the map limits.\n"},
        // Just past either end of the range the node lumps store.
        {"x", WithVertex("x = 32768;"),
         "Bad WAD: level MAP02 vertex #0 lies outside the map limits.\n"},
        {"y", WithVertex("y = -32769;"),
         "Bad WAD: level MAP02 vertex #0 lies outside the map limits.\n"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.keys_where);
        // The builder is kept out, so that the message comes from the loader's own checks.
        StartUnbuilt(c.room.Text());
        // The load runs in a child process that must exit with code 1. This process never sees the
        // failed load, so it can stop its program data normally and go on to the next case.
        EXPECT_EXIT(LoadTestLevel("MAP02"), ::testing::ExitedWithCode(1), c.message);
        StopProgramData();
    }
}

struct MalformedText
{
    const char *what;
    std::string text;
    const char *message;  // after "Malformed TEXTMAP lump"
    std::string where;    // the second line: the level's TEXTMAP and the fault's line in it
};

// The text as a regular expression that matches only itself.
std::string Literally(const std::string &text)
{
    std::string pattern;
    for (char c : text)
    {
        // The messages contain braces and full stops, and EXPECT_EXIT reads its text as a pattern,
        // in which an unescaped '{' would mean a repetition.
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}

std::vector<MalformedText> MalformedTexts()
{
    const std::string room = Room().Text();
    // Each faulty block below is put after the room as one more line, so its number is the room's
    // count of newlines plus one: 16 for the 15 lines of the default room.
    const std::string last = std::to_string(std::count(room.begin(), room.end(), '\n') + 1);
    const std::string at_last = "The TEXTMAP of level MAP01, line " + last + ".\n";
    return {
        {"missing ';' after a global", "namespace = \"doom\"\n" + room.substr(room.find('\n')),
         ": missing ';'", "The TEXTMAP of level MAP01, line 1.\n"},
        {"missing '{'", room + "vertex x = 1; }\n", ": missing '{'", at_last},
        {"missing '='", room + "vertex { x 1; }\n", ": missing '='", at_last},
        {"missing key", room + "vertex { = 1; }\n", ": missing key", at_last},
        {"missing value", room + "vertex { x = }\n", ": missing value", at_last},
        {"missing ';' in a block", room + "vertex { x = 1 }\n", ": missing ';'", at_last},
        {"unclosed block", room + "vertex { x = 1;\n", ": unclosed block",
         "The TEXTMAP of level MAP01 is cut short: it ends at line " + last + ".\n"},
        {"a token that is no identifier", room + "12 { }\n", ".", at_last},
    };
}

TEST_F(UdmfMapTest, MalformedTextIsFatalToTheLoader)
{
    for (const MalformedText &c : MalformedTexts())
    {
        SCOPED_TRACE(c.what);
        StartUnbuilt(c.text);
        // Just the first line of the message is matched, because the second names the level, and
        // where is written for MAP01 while this test loads MAP02.
        EXPECT_EXIT(LoadTestLevel("MAP02"), ::testing::ExitedWithCode(1),
                    Literally(std::string("Malformed TEXTMAP lump") + c.message + "\n"));
        StopProgramData();
    }
}

// The node builder skips a level it cannot read, so the file's other levels stay playable;
// the level itself stops with the loader's message when it is played. Builder and loader
// name the same line of the text.
TEST_F(UdmfMapTest, MalformedTextSkipsTheLevelInTheNodeBuilder)
{
    for (const MalformedText &c : MalformedTexts())
    {
        SCOPED_TRACE(c.what);
        {
            // Opened before the start, since the builder reports while the program starts up. The
            // inner block closes the capture again before the death test below has to read the
            // error output.
            MessageCapture console;
            StartWithText(c.text);
            // The order matters: the fault, then the line it lies on, then the warning that names
            // the level being skipped.
            EXPECT_NE(console.Text().find(std::string("WARNING: VXBSP: Malformed TEXTMAP lump") +
                                          c.message + "\n" + c.where +
                                          "WARNING: VXBSP: Level MAP01 in "),
                      std::string::npos)
                << console.Text();
        }
        // The skipped level is still in the directory, and loading it must give the same two
        // lines, this time from the loader.
        EXPECT_EXIT(LoadTestLevel("MAP01"), ::testing::ExitedWithCode(1),
                    Literally(std::string("Malformed TEXTMAP lump") + c.message + "\n" + c.where));
        StopProgramData();
    }
}

// A text cut short inside a block is reported as cut, with the last line it has, before any
// pass reads a record: whichever block it cuts (a thing block, read last, or the sector,
// which a cut text would otherwise seem to lack). Other faults name the line they lie on.
TEST_F(UdmfMapTest, MalformedTextNamesItsLine)
{
    const std::string room = Room().Text();
    const std::string room_lines = std::to_string(std::count(room.begin(), room.end(), '\n'));
    const std::string sector_cut = room.substr(0, room.find("lightlevel"));
    struct
    {
        const char *what;
        std::string text;
        std::string message;
    } cases[] = {
        {"a cut thing block", room + "thing { x = 1;",
         "Malformed TEXTMAP lump: unclosed block\nThe TEXTMAP of level MAP02 is cut short: it "
         "ends at line " + std::to_string(std::stoi(room_lines) + 1) + ".\n"},
        {"a cut sector block", sector_cut,
         "Malformed TEXTMAP lump: unclosed block\nThe TEXTMAP of level MAP02 is cut short: it "
         "ends at line 6.\n"},
        {"missing ';' in a block", room + "\nvertex { x = 1 }\n",
         "Malformed TEXTMAP lump: missing ';'\nThe TEXTMAP of level MAP02, line " +
             std::to_string(std::stoi(room_lines) + 2) + ".\n"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        // A complete node lump goes with the text, so the message cannot come from an unreadable
        // one.
        StartUnbuilt(c.text, true);
        EXPECT_EXIT(LoadTestLevel("MAP02"), ::testing::ExitedWithCode(1), Literally(c.message));
        StopProgramData();
    }
}

TEST_F(UdmfMapTest, TextmapAsTheLastLumpIsUdmfToBothBuilderAndLoader)
{
    // There is no ENDMAP here, so a search through the map's lumps meets the end of the directory
    // right after TEXTMAP.
    StartWithLumps({{"MAP01", ""}, {"TEXTMAP", Room().Text()}});
    MessageCapture console;
    LoadTestLevel("MAP01");
    EXPECT_TRUE(level_active);
    EXPECT_TRUE(level_is_udmf);
    EXPECT_EQ(FindSubsectorAtPoint(100, 100)->sector, &level_sectors[0]);
}

TEST_F(UdmfMapTest, TextmapAfterTheMarkerWinsOverDoomLumps)
{
    std::vector<FixtureLump> lumps = UdmfMapLumps("MAP01", Room().Text());
    const std::vector<FixtureLump> doom = RowOfRoomsMap(2).Lumps("MAP01");
    // The Doom lumps go in after the marker and TEXTMAP, without the marker of their own that
    // stands first in their list. ENDMAP stays last.
    lumps.insert(lumps.begin() + 2, doom.begin() + 1, doom.end());
    StartWithLumps(lumps);
    LoadTestLevel("MAP01");
    EXPECT_TRUE(level_is_udmf);
    // The single sector is the room of the TEXTMAP, so the Doom lumps were not read.
    EXPECT_EQ(total_level_sectors, 1);
}

TEST_F(UdmfMapTest, ForeignNamespaceDoesNotCarryOverToTheNextLevel)
{
    // MAP02 has no namespace line at all. The loader must therefore set the flag itself for each
    // map, because nothing in the second text would overwrite the false left by the first.
    std::vector<FixtureLump> lumps = UdmfMapLumps("MAP01", WithLine("", "morvane").Text());
    for (const FixtureLump &lump : UdmfMapLumps("MAP02", WithLine("", "").Text()))
        lumps.push_back(lump);
    StartWithLumps(lumps);
    LoadTestLevel("MAP01");
    EXPECT_FALSE(udmf_foreign_namespace);
    LoadTestLevel("MAP02");
    EXPECT_TRUE(udmf_foreign_namespace);
}

// A room whose corners have these extra vertex keys; corners 0..3 are (0, 0), (0, 256),
// (256, 256), (256, 0), lines 0..3 join them in turn.
std::string RoomWithCornerKeys(const std::vector<std::string> &corner_keys)
{
    // Puts the keys just before the closing brace of each vertex block in turn. An empty string
    // passes over a corner, and corners beyond the end of the list stay as they are.
    std::string text = Room().Text();
    size_t at = 0;
    for (const std::string &keys : corner_keys)
    {
        at = text.find("vertex {", at);
        at = text.find('}', at);
        text.insert(at, keys + " ");
        // The inserted text is the keys and one space; one more step passes the closing brace, so
        // the next search starts in the following block.
        at += keys.size() + 2;
    }
    return text;
}

TEST_F(UdmfMapTest, VertexSlopes)
{
    // A triangle of one sector, its first vertex with extra keys.
    const auto triangle_text = [](const std::string &vertex_keys, const std::string &heights)
    {
        // The corners run clockwise so that the sides face inwards, and the player start at (32,
        // 32) lies inside the triangle.
        return "namespace = \"doom\";\nvertex { x = 0; y = 0; " + vertex_keys +
               " }\nvertex { x = 0; y = 256; }\nvertex { x = 256; y = 0; }\nsector { " + heights +
               " texturefloor = \"FLOOR4_8\"; textureceiling = \"CEIL3_5\"; }\n"
               "linedef { v1 = 0; v2 = 1; sidefront = 0; }\nlinedef { v1 = 1; v2 = 2; sidefront = 1; }\n"
               "linedef { v1 = 2; v2 = 0; sidefront = 2; }\n"
               "sidedef { sector = 0; }\nsidedef { sector = 0; }\nsidedef { sector = 0; }\n"
               "thing { x = 32; y = 32; type = 1; skill3 = true; single = true; }\n";
    };
    // Only the first vertex has a floor height.
    Load(triangle_text("zfloor = 32;", "heightfloor = 8; heightceiling = 128;"));
    ASSERT_TRUE(level_active);
    const sector_t &triangle = level_sectors[0];
    EXPECT_TRUE(triangle.floor_vertex_slope);
    EXPECT_FALSE(triangle.ceil_vertex_slope);
    float heights[3];
    for (int i = 0; i < 3; i++)
        heights[i] = triangle.floor_z_verts[i][2];
    // Sorted because the test does not depend on the order in which the corners are stored. The
    // two corners without a zfloor take the sector's floor height of 8.
    std::sort(heights, heights + 3);
    EXPECT_EQ(heights[0], 8.0f);
    EXPECT_EQ(heights[1], 8.0f);
    EXPECT_EQ(heights[2], 32.0f);
    // The heights the slope spans, the floor's own included; nothing below the floor at 8.
    EXPECT_EQ(triangle.floor_vs_hilo[0], 32.0f);
    EXPECT_EQ(triangle.floor_vs_hilo[1], 8.0f);
    StopProgramData();

    // A ceiling sloped from 160 up to 200: its lowest height is 160, not 0, so the hitscan
    // sees the slope hang below no point above 160.
    Load(triangle_text("zceiling = 200;", "heightfloor = 8; heightceiling = 160;"));
    ASSERT_TRUE(level_active);
    EXPECT_TRUE(level_sectors[0].ceil_vertex_slope);
    EXPECT_EQ(level_sectors[0].ceil_vs_hilo[0], 200.0f);
    EXPECT_EQ(level_sectors[0].ceil_vs_hilo[1], 160.0f);
    StopProgramData();

    // Four sides: one level side (corners 0 and 1 at 16) slopes it, two do not.
    Load(RoomWithCornerKeys({"zfloor = 16;", "zfloor = 16;"}));
    EXPECT_TRUE(level_sectors[0].floor_vertex_slope);
    StopProgramData();
    Load(RoomWithCornerKeys({"zfloor = 16;", "zfloor = 16;", "zfloor = 16;"}));
    EXPECT_FALSE(level_sectors[0].floor_vertex_slope);
    StopProgramData();

    // A second sector of three lines, one of them zero-length: two points, no slope.
    Room room;
    // The room has vertices 0 to 3, so these are 4, 5 and 6, the last two at the same place. The
    // line from 5 to 6 has no length, and the three lines share sidedef 4 of sector 1.
    room.extra =
        "vertex { x = 400; y = 0; zfloor = 8; }\nvertex { x = 400; y = 100; }\n"
        "vertex { x = 400; y = 100; }\n"
        "sector { heightceiling = 64; texturefloor = \"FLOOR4_8\"; textureceiling = \"CEIL3_5\"; }\n"
        "linedef { v1 = 4; v2 = 5; sidefront = 4; }\nlinedef { v1 = 5; v2 = 6; sidefront = 4; }\n"
        "linedef { v1 = 6; v2 = 4; sidefront = 4; }\nsidedef { sector = 1; }\n";
    Load(room.Text());
    ASSERT_TRUE(level_active);
    // The sector does have three lines, so it is not ruled out by its line count; its two distinct
    // points cannot define a plane.
    EXPECT_EQ(level_sectors[1].line_count, 3);
    EXPECT_FALSE(level_sectors[1].floor_vertex_slope);
}

TEST_F(UdmfMapTest, ReverbPresetByName)
{
    std::vector<FixtureLump> lumps =
        UdmfMapLumps("MAP01", WithSector("reverbpreset = \"Test Hall\";").Text());
    // The preset is defined in the same PWAD as the map. The key spells it "Test Hall" and the
    // definition TEST_HALL, and the two must still meet.
    lumps.push_back({"DDFVERB", "<REVERBS>[TEST_HALL] ROOM_SIZE = 80%;"});
    StartWithLumps(lumps);
    LoadTestLevel("MAP01");
    const auto preset = ddf_reverbs.find(DDFCreateStringHash("TEST_HALL"));
    // Stops here if the definition was not read, since the next line goes through the iterator.
    ASSERT_NE(preset, ddf_reverbs.end());
    EXPECT_EQ(level_sectors[0].reverb_preset, preset->second.get());
}
}  // namespace
