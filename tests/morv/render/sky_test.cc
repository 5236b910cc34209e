// The sky as tables: the common sky heights of joined sky sectors, the choice between box
// and cylinder, the cylinder's repeats, a frame without sky surfaces, the sky's colours from
// freedoom2's SKY1 composed by the test itself, the scroll once per game tic and the turn of a
// sky-transfer side. GL calls are recorded, never sent.

#include "morv/render/sky.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ddf/colourmap.h"
#include "ddf/level.h"
#include "morv/core/game_flags.h"
#include "morv/core/game_settings.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/tic_counters.h"
#include "morv/core/view_state.h"
#include "morv/core/window.h"
#include "morv/flow/game_flow.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/images/image_test_support.h"
#include "morv/images/sky_image.h"
#include "morv/images/texture_cache.h"
#include "morv/images/texture_sets.h"
#include "morv/render/colourmaps.h"
#include "morv/render/gl_test_fixture.h"
#include "morv/render/light_test_support.h"
#include "morv/render/mirror_fixtures.h"
#include "morv/render/mirrors.h"
#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"

namespace
{
constexpr GLuint kSkyTexture = 63;
constexpr int kDummySize = 16;  // the placeholder pictures' own size

class SkyTest : public ImageStateTest
{
protected:
    void SetUp() override
    {
        ImageStateTest::SetUp();
        view_state = ViewState{};
        level_map_.name_ = "MAP01";
        current_map = &level_map_;
        saved_sky_image_ = sky_image;
        saved_game_tic_ = game_tic;
        ResetSkyState();
        DeleteSkyTextures();
        sky_box_active = false;
        BuildSkyCircleTable();
    }
    void TearDown() override
    {
        EndRenderUnit(0);
        FinishUnitBatch();
        for (Image *image : made_)
        {
            delete image->texture_cache_.front();  // AddTexture's, never uploaded
            image->texture_cache_.erase(image->texture_cache_.begin());
        }
        DeleteSkyTextures();
        ResetSkyState();
        sky_image = saved_sky_image_;
        game_tic = saved_game_tic_;
        current_map = nullptr;
        level_sectors = nullptr;
        total_level_sectors = 0;
        level_lines = nullptr;
        total_level_lines = 0;
        ImageStateTest::TearDown();
    }

    // The sky wall from a to b (top 256, bottom 128) added while the walk is inside the
    // opening, then drawn: the vertices sent.
    std::vector<std::vector<float>> SkyWallVerticesThrough(VisibleMirror *opening, Vertex a,
                                                           Vertex b)
    {
        Seg seg = {};
        seg.vert1 = &a;
        seg.vert2 = &b;
        BeginSky();
        walk_mirror_set.PushEntry(opening);
        AddSkyWall(&seg, 256, 128);
        walk_mirror_set.PopEntry();
        recorder_.Clear();
        FinishSkyUnits();
        std::vector<std::vector<float>> vertices;
        for (const GLCall &call : recorder_.calls())
        {
            if (call.name == "glVertex3fv")
                vertices.push_back(call.floats);
        }
        return vertices;
    }

    // A texture image of that size with a texture already made, in the texture container.
    Image *AddTexture(const char *name, int width, int height)
    {
        Image *image = CreateDummyImage(name, 0x204080, 0x102030);
        image->width_ = width;
        image->height_ = height;
        image->texture_cache_.push_back(new TextureCacheRecord{image, nullptr, kSkyTexture, 0});
        InsertImage(image_textures, name, image);
        made_.push_back(image);
        return image;
    }

    // The s range of each pending band unit (GL_QUADS of 128 vertices).
    std::vector<float> BandSpans() const
    {
        std::vector<float> spans;
        for (int u = 0; u < PendingRenderUnits(); u++)
        {
            const RenderUnit &unit = GetPendingRenderUnit(u);
            if (unit.count != 4 * kSkyCirclePoints)
                continue;
            const float first = GetPendingRenderVertex(unit.first).texture_coordinates[0][0];
            const float last =
                GetPendingRenderVertex(unit.first + unit.count - 1).texture_coordinates[0][0];
            spans.push_back(last - first);
        }
        return spans;
    }

    GLRecorder recorder_;
    FixedSizeBackend backend_;
    BackendSwap backend_swap_{&backend_};
    LevelDefinition level_map_;
    const Image *saved_sky_image_ = nullptr;
    int32_t saved_game_tic_ = 0;
    std::vector<Image *> made_;
};

TEST_F(SkyTest, SkySectorsJoinedByATwoSidedLineShareTheHigherSkyHeight)
{
    Image *sky_flat = sky_flat_image;
    Image ground;
    // 0 and 1: sky, joined; 2: sky, joined only through 3 (not sky) to 0; 4: sky, alone and
    // as high as 1.
    const float ceilings[5] = {100, 200, 300, 50, 200};
    sector_t sectors[5] = {};
    for (int i = 0; i < 5; i++)
    {
        sectors[i].c_h = ceilings[i];
        sectors[i].ceil.image = i == 3 ? &ground : sky_flat;
        sectors[i].sky_height = -1;
    }
    side_t sides[6] = {};
    line_t lines[3] = {};
    const int joins[3][2] = {{0, 1}, {2, 3}, {3, 0}};
    for (int i = 0; i < 3; i++)
    {
        lines[i].side[0] = &sides[2 * i];
        lines[i].side[1] = &sides[2 * i + 1];
        lines[i].front_sector = &sectors[joins[i][0]];
        lines[i].back_sector = &sectors[joins[i][1]];
    }
    level_sectors = sectors;
    total_level_sectors = 5;
    level_lines = lines;
    total_level_lines = 3;
    AssignSkyCeilingHeights();
    EXPECT_FLOAT_EQ(sectors[0].sky_height, 456);
    EXPECT_FLOAT_EQ(sectors[1].sky_height, 456);
    EXPECT_FLOAT_EQ(sectors[2].sky_height, 556);
    EXPECT_FLOAT_EQ(sectors[3].sky_height, -1);  // no sky ceiling: untouched
    EXPECT_FLOAT_EQ(sectors[4].sky_height, 456);
}

// The override of a stock sky box by a replaced sky is IsStockSkyboxOverridden's own rule
// (replacement_queries_test); here the box is chosen by its north face alone.
TEST_F(SkyTest, ANorthFaceMakesASkyBoxWithoutItTheCylinder)
{
    // Placeholder pictures keep their own size: the pixels are read for the sky colours.
    Image *sky = AddTexture("SKY1", kDummySize, kDummySize);
    sky_image = sky;
    EXPECT_EQ(RefreshSkyBox(), -1);
    EXPECT_FALSE(sky_box_active);
    EXPECT_EQ(sky_box_records[0].face_size, 256);

    // Faces added after a refresh are found once the texture flush forgets the record.
    Image *north = AddTexture("SKY1_N", kDummySize, kDummySize);
    for (const char *face : {"SKY1_E", "SKY1_S", "SKY1_W", "SKY1_T", "SKY1_B"})
        AddTexture(face, kDummySize, kDummySize);
    EXPECT_EQ(RefreshSkyBox(), -1);
    DeleteSkyTextures();
    EXPECT_EQ(RefreshSkyBox(), 0);
    EXPECT_TRUE(sky_box_active);
    EXPECT_EQ(sky_box_records[0].face_size, kDummySize);
    EXPECT_EQ(sky_box_records[0].faces[0], north);
    for (int face = 0; face < kSkyBoxFaces; face++)
        EXPECT_EQ(sky_box_records[0].textures[face], kSkyTexture) << face;

    // A view colourmap has a record of its own.
    Colourmap colourmap;
    view_state.view_colourmap_ = &colourmap;
    EXPECT_EQ(RefreshSkyBox(), 1);
    view_state.view_colourmap_ = nullptr;

    // The box: six faces of four vertices, top and bottom first.
    StartUnitBatch(false);
    EmitSkyUnits(0, kSkyStretchMirror);
    ASSERT_EQ(PendingRenderUnits(), kSkyBoxFaces);
    for (int u = 0; u < kSkyBoxFaces; u++)
        EXPECT_EQ(GetPendingRenderUnit(u).count, 4);
    EXPECT_GT(GetPendingRenderVertex(GetPendingRenderUnit(0).first).position[2], 0);
    EXPECT_LT(GetPendingRenderVertex(GetPendingRenderUnit(1).first).position[2], 0);
    EndRenderUnit(0);
    FinishUnitBatch();
}

TEST_F(SkyTest, TheCylinderRepeatsANarrowSkyFourTimesAndAWideOneOnce)
{
    struct Case
    {
        int width;
        float repeats;
    };
    for (const Case &test : {Case{256, 4}, Case{512, 2}, Case{1024, 1}})
    {
        ResetSkyState();
        sky_image = AddTexture(("SKY_W" + std::to_string(test.width)).c_str(), test.width, 128);
        for (int stretch = kSkyStretchMirror; stretch <= kSkyStretchVanilla; stretch++)
        {
            StartUnitBatch(false);
            EmitSkyUnits(-1, stretch);
            const std::vector<float> spans = BandSpans();
            ASSERT_FALSE(spans.empty()) << test.width << " mode " << stretch;
            for (const float span : spans)
                EXPECT_NEAR(span, test.repeats, 1e-4) << test.width << " " << stretch;
            EndRenderUnit(0);
            FinishUnitBatch();
        }
    }
}

TEST_F(SkyTest, AFrameWithoutSkySurfacesSendsNoSkyAtAll)
{
    sky_image = AddTexture("SKY1", 256, 128);
    BeginSky();
    FinishSkyUnits();
    recorder_.Clear();
    DrawSky(1);
    EXPECT_FALSE(IsSkyNeeded());
    EXPECT_EQ(recorder_.Count("glBegin"), 0) << recorder_.Names();
    EXPECT_EQ(recorder_.Count("glVertex3fv"), 0) << recorder_.Names();

    // One sky wall: its six vertices go out with colour writes off, then the sky.
    Vertex a = {0, 0, 0, 0}, b = {64, 0, 0, 0};
    Seg seg = {};
    seg.vert1 = &a;
    seg.vert2 = &b;
    recorder_.Clear();
    BeginSky();
    AddSkyWall(&seg, 256, 128);
    EXPECT_TRUE(IsSkyNeeded());
    FinishSkyUnits();
    EXPECT_EQ(recorder_.Count("glBegin"), 1) << recorder_.Names();
    EXPECT_EQ(recorder_.Count("glVertex3fv"), 6);
}

TEST_F(SkyTest, SkyPiecesMetInsideAMirrorAreCarriedThroughIt)
{
    sector_t room = {}, far_room = {};
    room.i_c_h = 128;
    far_room.i_c_h = 256;
    TestMirrorLine portal, partner;
    portal.Place(0, 0, 0, 128, &room);
    partner.Place(1000, 500, 1256, 500, &far_room);
    portal.line.portal_pair = &partner.line;
    VisibleMirror opening = portal.Opening(true);
    // The eye east of the portal, which it sees whole between these edges.
    view_state.x_ = 100;
    view_state.y_ = 64;
    opening.left = AngleFromPoints(100, 64, 0, 0);
    opening.right = AngleFromPoints(100, 64, 0, 128);
    // Top and bottom at the first end: (1128, 400) shows at (-50, 64), 256 and 128 at half.
    const std::vector<std::vector<float>> vertices =
        SkyWallVerticesThrough(&opening, {1128, 400, 0, 0}, {1256, 400, 0, 0});
    ASSERT_EQ(vertices.size(), 6u);
    EXPECT_NEAR(vertices[0][0], -50, 0.01);
    EXPECT_NEAR(vertices[0][1], 64, 0.01);
    EXPECT_FLOAT_EQ(vertices[0][2], 128);
    EXPECT_FLOAT_EQ(vertices[1][2], 64);
    EXPECT_NEAR(vertices[2][1], 0, 0.01);  // (1256, 400) shows at (-50, 0)
}

TEST_F(SkyTest, SkyPiecesSeenInAMirrorAreCutToItsOpening)
{
    // A mirror on the line x = 0 from y 0 to 128, seen from (100, 64); the reflected sky wall
    // runs from y -200 to 300 at x -50, far wider than the opening seen through the mirror.
    sector_t room = {};
    room.i_c_h = 128;
    TestMirrorLine mirror;
    mirror.Place(0, 0, 0, 128, &room);
    VisibleMirror opening = mirror.Opening(false);
    view_state.x_ = 100;
    view_state.y_ = 64;
    opening.left = AngleFromPoints(100, 64, 0, 0);
    opening.right = AngleFromPoints(100, 64, 0, 128);
    // The wall from (50, -200) to (50, 300) is reflected to x -50.
    const std::vector<std::vector<float>> vertices =
        SkyWallVerticesThrough(&opening, {50, -200, 0, 0}, {50, 300, 0, 0});
    ASSERT_GE(vertices.size(), 6u);
    // Every point lies inside the opening's wedge: between the eye's lines through the
    // mirror's ends, which cross x = -50 at y = 64 -+ 150 x 64 / 100.
    for (const std::vector<float> &v : vertices)
    {
        EXPECT_NEAR(v[0], -50, 0.01);
        EXPECT_GE(v[1], 64 - 96 - 1.5);  // the edges are BAM angles
        EXPECT_LE(v[1], 64 + 96 + 1.5);
    }
}

TEST_F(SkyTest, TheSkyScrollsOncePerGameTic)
{
    sky_image = AddTexture("SKY1", 256, 128);
    level_map_.sky_scroll_x_ = 0.25f;
    paused = true;  // no blending between tics
    game_tic = 10;
    float s, t;
    SkyScrollOffsets(&s, &t);
    EXPECT_FLOAT_EQ(s, 0.25f);
    EXPECT_FLOAT_EQ(t, 0);  // no y speed: no offset
    SkyScrollOffsets(&s, &t);
    EXPECT_FLOAT_EQ(s, 0.25f) << "a second frame of the same tic";
    game_tic = 11;
    SkyScrollOffsets(&s, &t);
    EXPECT_FLOAT_EQ(s, 0.5f);
    ResetSkyState();
    SkyScrollOffsets(&s, &t);
    EXPECT_FLOAT_EQ(s, 0.25f) << "a reset starts again from nothing";
    paused = false;
}

TEST_F(SkyTest, ASkyTransferSideTurnsAndShiftsTheSkyByItsOffsets)
{
    sky_image = AddTexture("SKY1", 256, 128);
    side_t side = {};
    paused = true;  // the current offsets, unblended
    struct Case
    {
        float x_offset;
        double turn;  // offset / width, 360 added when negative
    };
    for (const Case &test : {Case{0, 0}, Case{64, 0.25}, Case{-64, 359.75}, Case{512, 2}})
    {
        side.top.offset[0] = side.top.old_offset[0] = test.x_offset;
        sky_transfer_side = &side;
        EXPECT_EQ(SkyTransferYaw(), static_cast<BAMAngle>(static_cast<int64_t>(
                                        static_cast<float>(test.turn) * 11930465.0)))
            << test.x_offset;
    }
    side.top.offset[1] = 92;
    float s, t;
    SkyScrollOffsets(&s, &t);
    EXPECT_FLOAT_EQ(s, 0);
    EXPECT_FLOAT_EQ(t, (92 - 28) / 128.0f);
    sky_transfer_side = nullptr;
    EXPECT_EQ(SkyTransferYaw(), 0u);
    paused = false;
}

TEST_F(SkyTest, StretchModeComesFromTheLevelElseTheSettingWithMouseLookElseVanilla)
{
    const bool saved_look = level_game_flags.mouselook_;
    for (int setting = 0; setting <= 3; setting++)
    {
        sky_stretch_mode.SetInt(setting);
        level_game_flags.mouselook_ = true;
        EXPECT_EQ(ChooseSkyStretchMode(), setting);
        level_game_flags.mouselook_ = false;
        EXPECT_EQ(ChooseSkyStretchMode(), kSkyStretchVanilla);
    }
    level_map_.sky_stretch_ = kSkyStretchRepeat;
    EXPECT_EQ(ChooseSkyStretchMode(), kSkyStretchRepeat);
    sky_stretch_mode.SetInt(0);
    level_game_flags.mouselook_ = saved_look;
}

// ---- freedoom2's SKY1, composed by the test from TEXTURE1, PNAMES, its patches and PLAYPAL --

// The texture's pixels as RGB, top row first; uncovered pixels are left out (-1).
std::vector<std::vector<int>> ComposeTestTexture(const TestWad &wad, const std::string &name,
                                                 int *width, int *height)
{
    const std::string pnames = wad.DataOf("PNAMES");
    std::vector<std::string> patch_names;
    for (uint32_t i = 0; i < Offset32(pnames, 0); i++)
    {
        std::string patch = pnames.substr(4 + 8 * i, 8);
        patch = patch.substr(0, patch.find('\0'));
        for (char &c : patch)
            c = static_cast<char>(toupper(c));
        patch_names.push_back(patch);
    }
    const std::string textures = wad.DataOf("TEXTURE1");
    for (uint32_t i = 0; i < Offset32(textures, 0); i++)
    {
        const uint32_t at = Offset32(textures, 4 + 4 * i);
        std::string texture_name = textures.substr(at, 8);
        texture_name = texture_name.substr(0, texture_name.find('\0'));
        if (texture_name != name)
            continue;
        *width = Signed16At(textures, at + 12);
        *height = Signed16At(textures, at + 14);
        const int patch_count = Signed16At(textures, at + 20);
        TestPicture picture(*height, std::vector<int>(*width, kUncovered));
        for (int p = 0; p < patch_count; p++)
        {
            const size_t entry = at + 22 + 10 * p;
            const int origin_x = Signed16At(textures, entry);
            const int origin_y = Signed16At(textures, entry + 2);
            const std::string patch = wad.DataOf(patch_names[Signed16At(textures, entry + 4)]);
            const int patch_width = Signed16At(patch, 0);
            for (int x = 0; x < patch_width; x++)
            {
                const int column = origin_x + x;
                if (column < 0 || column >= *width)
                    continue;
                ComposePatchColumn(patch, Offset32(patch, 8 + 4 * x), column, origin_y, 0,
                                   &picture);
            }
        }
        return picture;
    }
    return {};
}

// The most frequent colour of the picture rows [top, bottom) (top row first), 0xRRGGBBFF.
PackedColour MostFrequent(const TestPicture &picture, const std::string &playpal, int top,
                          int bottom)
{
    std::map<uint32_t, int> counts;
    for (int y = top; y < bottom; y++)
    {
        for (const int index : picture[y])
        {
            if (index < 0)
                continue;
            const uint32_t colour = (static_cast<uint8_t>(playpal[3 * index]) << 24) |
                                    (static_cast<uint8_t>(playpal[3 * index + 1]) << 16) |
                                    (static_cast<uint8_t>(playpal[3 * index + 2]) << 8) | 0xFF;
            counts[colour]++;
        }
    }
    uint32_t best = 0;
    int best_count = -1;
    for (const auto &entry : counts)
    {
        if (entry.second > best_count)
        {
            best = entry.first;
            best_count = entry.second;
        }
    }
    return best;
}

TEST_F(SkyTest, SkyColoursOfFreedoom2Sky1AreItsMostFrequentColoursAtEitherEnd)
{
    if (LoadIwad("freedoom2.wad") == nullptr)
        return;
    const TestWad wad = ReadTestWad(FreedoomPath("freedoom2.wad"));
    int width = 0, height = 0;
    const TestPicture picture = ComposeTestTexture(wad, "SKY1", &width, &height);
    ASSERT_FALSE(picture.empty());
    const std::string playpal = wad.DataOf("PLAYPAL");
    InitializePalette();
    InitializeTextures();

    sky_image = ImageLookup("SKY1", kImageKindTexture, kLookupNullIfMissing);
    ASSERT_NE(sky_image, nullptr);
    EXPECT_EQ(RefreshSkyBox(), -1) << "freedoom2 has no sky box";
    // The colour rows count from the bottom of the picture as the image buffers hold it: the
    // top colour is measured over the lower half, the bottom colour over the top quarter.
    const PackedColour lower_half = MostFrequent(picture, playpal, height - height / 2, height);
    const PackedColour top_quarter = MostFrequent(picture, playpal, 0, height - 3 * height / 4);
    EXPECT_EQ(sky_top_colour, lower_half);
    EXPECT_EQ(sky_bottom_colour, top_quarter);
    global_palette = GlobalPalette{};
    DeleteSkyTextures();
    FreeAllImageRecords();
    FreeTextureSets();
    texture_sets.clear();
    InitializeImages();
}
}  // namespace
