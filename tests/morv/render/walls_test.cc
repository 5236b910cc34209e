// Wall parts through the render units: which strips a seg gets in a slice, their texture
// alignment, extra heights at wall ends, sliding doors and glass, fog walls, and the pass
// and blending of each piece. The level records are built here by hand; GL calls are
// recorded, never sent.

#include "morv/render/walls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ddf/colourmap.h"
#include "ddf/level.h"
#include "ddf/line_type.h"
#include "morv/core/console_variable.h"
#include "morv/core/game_settings.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/view_state.h"
#include "morv/images/image_records.h"
#include "morv/images/texture_cache.h"
#include "morv/render/colourmap_shader.h"
#include "morv/render/draw_pools.h"
#include "morv/render/gl/render_backend.h"
#include "morv/render/gl_test_fixture.h"
#include "morv/render/mirror_fixtures.h"
#include "morv/render/mirrors.h"
#include "morv/render/visible_subsectors.h"
#include "morv/render/world_view.h"
#include "morv/world/level_records.h"
#include "morv/world/slider_move.h"

namespace
{
// Both wall_ and sky_ carry this name in their cache record, so a unit's tex[0] shows that a
// prepared picture was used, but not which of the two.
constexpr GLuint kWallTexture = 77;

// The ramp textures ask the backend how large a texture may be; the matrix set-ups are
// recorded, not sent.
class FixedSizeBackend : public GLRenderBackend
{
public:
    int GetMaxTextureSize() const override { return 4096; }
    // Only the kind is kept, in call order, so the mapped-lines test can check which matrices each
    // pass ran under.
    void SetupMatrices(int kind, bool) override { kinds.push_back(kind); }
    std::vector<int> kinds;
};

// Builds a tiny level by hand: a wall from (0, 0) to (128, 0), seen from the south at (64, -200).
// It stays one-sided until a test calls MakeTwoSided. SetUp leaves a unit batch open and TearDown
// closes it, so what DrawSegWalls adds in between stays pending and can be read back. Tests that
// draw several times close and reopen the batch themselves to start from an empty list.
class WallsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved_backend_ = render_backend;
        // The backend has to be in place before any colourmap work below, because the ramp
        // textures ask it for the size limit. The old pointer is put back in TearDown, since
        // backend_ dies with the fixture.
        render_backend = &backend_;
        DDFColmapInit();
        // Ramp textures are shared between tests; dropping them here and again in TearDown keeps
        // one test's textures from being reused by the next.
        DeleteColourmapTextures();
        view_state = ViewState{};
        view_state.x_ = 64;
        view_state.y_ = -200;
        view_state.z_ = 41;
        view_state.forward_[1] = 1;
        level_map_.name_ = "MAP01";
        current_map = &level_map_;
        saved_sky_ = sky_flat_image;
        sky_flat_image = &sky_;
        for (Image *image : {&wall_, &sky_})
        {
            image->width_ = image->height_ = 64;
            image->scale_x_ = image->scale_y_ = 1;
            image->opacity_ = kOpacitySolid;
            // The record puts a finished texture in the cache, so drawing finds the name without
            // an upload. It is allocated here and deleted in TearDown.
            image->texture_cache_.push_back(
                new TextureCacheRecord{image, nullptr, kWallTexture, 0});
        }
        for (int i = 0; i < 3; i++)
        {
            sector_t &sector = sectors_[i];
            sector = sector_t{};
            sector.f_h = sector.i_f_h = sector.o_f_h = 0;
            // Each height has several copies. A test that moves a floor or ceiling must change the
            // plain and the i_ copy together, as the tests below do.
            sector.c_h = sector.i_c_h = sector.o_c_h = 128;
            sector.props.lightlevel_i = 160;
            sector.props.fog_color = kPackedColourNone;
            // The pointer leads into the same record, so it has to be set after the assignment
            // above, and a copied sector would still point to the properties of the one it came
            // from.
            sector.p = &sector.props;
            for (surface_t *plane : {&sector.floor, &sector.ceil})
            {
                plane->image = &wall_;
                plane->translucency = 1;
                // With a unit matrix the texture coordinates depend on length and picture size
                // alone: 128 units across a 64 wide picture run s from 0 to 2.
                plane->x_mat[0] = plane->y_mat[1] = 1;
            }
        }
        level_sectors = sectors_;
        total_level_sectors = 3;
        // The last two values say that the vertex has no heights of its own, so the sector planes
        // decide. The slope test replaces one of them.
        start_ = {0, 0, kVertexNoFloorHeight, kVertexNoCeilingHeight};
        end_ = {128, 0, kVertexNoFloorHeight, kVertexNoCeilingHeight};
        for (side_t *side : {&front_side_, &back_side_})
        {
            *side = side_t{};
            for (surface_t *surface : {&side->top, &side->middle, &side->bottom})
            {
                surface->translucency = 1;
                surface->x_mat[0] = 1;
                surface->y_mat[1] = 1;
            }
        }
        front_side_.sector = &sectors_[0];
        back_side_.sector = &sectors_[1];
        line_ = line_t{};
        line_.vert1 = &start_;
        line_.vert2 = &end_;
        line_.dx = 128;
        line_.length = 128;
        line_.side[0] = &front_side_;
        line_.front_sector = &sectors_[0];
        seg_ = Seg{};
        seg_.vert1 = &start_;
        seg_.vert2 = &end_;
        seg_.length = 128;
        seg_.linedef = &line_;
        seg_.sidedef = &front_side_;
        seg_.front_sector = &sectors_[0];
        slice_ = VisibleFloor{};
        // One slice that is both lowest and highest stands for a sector without extra floors, so
        // lower, middle and upper parts can all appear in it.
        slice_.is_lowest = slice_.is_highest = 1;
        slice_.f_h = 0;
        slice_.c_h = 128;
        slice_.props = &sectors_[0].props;
        current_seg = &seg_;
        // The counters are global; zeroing them lets a test expect draw_walls to be exactly 1
        // after one wall.
        frame_statistics = FrameStatistics{0, 0, 0, 0};
        // Opaque pieces are added only in the solid pass, so that is the default here. Tests of
        // translucent pieces switch it off before drawing.
        SetSolidPass(true);
        StartUnitBatch(false);
    }
    void TearDown() override
    {
        // The batch is closed first, while the pictures, the map and the backend it was filled
        // under are all still in place.
        FinishUnitBatch();
        // These globals point into the fixture, which is destroyed after this method, so they must
        // not outlive it.
        current_seg = nullptr;
        current_map = nullptr;
        sky_flat_image = saved_sky_;
        level_sectors = nullptr;
        total_level_sectors = 0;
        SetSolidPass(false);
        DeleteColourmapTextures();
        render_backend = saved_backend_;
        for (Image *image : {&wall_, &sky_})
        {
            delete image->texture_cache_.front();  // the set-up's, never uploaded
            image->texture_cache_.clear();
        }
    }

    // Line and seg each keep a back sector of their own, and both must be set to agree. The flag
    // is added with |= so that flags set earlier stay. Nothing undoes this, since every test gets
    // a new fixture.
    void MakeTwoSided()
    {
        line_.side[1] = &back_side_;
        line_.back_sector = &sectors_[1];
        line_.flags |= kLineFlagTwoSided;
        seg_.back_sector = &sectors_[1];
    }

    // The pending units' vertices: {unit}{vertex} -> x, y, z, s, t.
    struct Vertex5
    {
        float x, y, z, s, t;
    };
    // Copies the vertices out, so the result stays valid after the batch is finished, but it must
    // be called before that. Only coordinate set 0, the picture's, is copied; set 1 carries the
    // light and is read directly where needed.
    std::vector<std::vector<Vertex5>> Units() const
    {
        std::vector<std::vector<Vertex5>> units;
        for (int u = 0; u < PendingRenderUnits(); u++)
        {
            const RenderUnit &unit = GetPendingRenderUnit(u);
            std::vector<Vertex5> vertices;
            for (int v = 0; v < unit.count; v++)
            {
                // All units share one run of vertices, so a unit's own start has to be added to
                // the index.
                const UnitVertex &vertex = GetPendingRenderVertex(unit.first + v);
                vertices.push_back({vertex.position[0], vertex.position[1], vertex.position[2],
                                    vertex.texture_coordinates[0][0],
                                    vertex.texture_coordinates[0][1]});
            }
            units.push_back(vertices);
        }
        return units;
    }
    // Lowest and highest z of a unit.
    static std::pair<float, float> Heights(const std::vector<Vertex5> &unit)
    {
        // The starting values lie far outside the level, so the first vertex replaces both. A unit
        // without vertices would return them unchanged and fail the comparison.
        float low = 1e9f, high = -1e9f;
        for (const Vertex5 &v : unit)
        {
            low = std::min(low, v.z);
            high = std::max(high, v.z);
        }
        return {low, high};
    }
    // The (x, z) of each vertex of a unit, in order.
    static std::vector<std::pair<float, float>> Corners(const std::vector<Vertex5> &unit)
    {
        // The order is kept on purpose: comparing the whole list checks the direction around the
        // polygon as well as its corners.
        std::vector<std::pair<float, float>> corners;
        for (const Vertex5 &v : unit)
            corners.push_back({v.x, v.z});
        return corners;
    }
    // t at the vertex of the unit at height z.
    static float TAt(const std::vector<Vertex5> &unit, float z)
    {
        for (const Vertex5 &v : unit)
        {
            // Exact comparison works because the tests use whole-number heights, which floats hold
            // exactly.
            if (v.z == z)
                return v.t;
        }
        // NAN equals nothing, so a missing vertex makes the caller's EXPECT_FLOAT_EQ fail instead
        // of passing by chance.
        return NAN;
    }

    // Being a member, the recorder exists before SetUp runs and until after TearDown, so the GL
    // calls of both are caught too.
    GLRecorder recorder_;
    FixedSizeBackend backend_;
    RenderBackend *saved_backend_ = nullptr;
    LevelDefinition level_map_;
    Image wall_, sky_;
    Image *saved_sky_ = nullptr;
    // Sector 0 is the front, 1 the back once the line is two-sided, and 2 a third room used by the
    // wall-end and portal tests.
    sector_t sectors_[3];
    Vertex start_, end_;
    side_t front_side_, back_side_;
    line_t line_;
    Seg seg_;
    VisibleFloor slice_;
};

// With the picture's top, t = 1, at the ceiling, t falls by one for each 64 units: at height 0 it
// is 1 - 128 / 64 = -1.
TEST_F(WallsTest, AOneSidedLineDrawsItsMiddleFromFloorToCeiling)
{
    front_side_.middle.image = &wall_;
    DrawSegWalls(&seg_, &slice_);
    const auto units = Units();
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(Heights(units[0]), std::make_pair(0.0f, 128.0f));
    EXPECT_FLOAT_EQ(TAt(units[0], 128), 1.0f);  // pegged to the ceiling
    EXPECT_FLOAT_EQ(TAt(units[0], 0), -1.0f);   // two repeats of 64 below
    EXPECT_EQ(frame_statistics.draw_walls, 1);

    // Without a middle texture nothing is drawn.
    FinishUnitBatch();
    // A new batch is needed because the unit drawn above would otherwise still be pending and
    // spoil the count of zero.
    StartUnitBatch(false);
    front_side_.middle.image = nullptr;
    DrawSegWalls(&seg_, &slice_);
    EXPECT_EQ(PendingRenderUnits(), 0);
}

TEST_F(WallsTest, ThroughAMirrorTheWallIsReflectedWithItsEndsAndTextureExchanged)
{
    // The mirror line x = 200 (running north), and a portal whose partner room is twice as
    // tall: 0 to 256 shown on 0 to 128.
    TestMirrorLine glass, partner;
    glass.Place(200, -100, 200, 100, &sectors_[0]);
    // The same record serves both halves of the test: first as a plain mirror, later changed into
    // a portal while it is not on the set.
    VisibleMirror mirror = glass.Opening(false);
    front_side_.middle.image = &wall_;

    // The mirror set is global, so each push is matched by a pop before anything else is drawn or
    // checked.
    draw_mirror_set.PushEntry(&mirror);
    DrawSegWalls(&seg_, &slice_);
    draw_mirror_set.PopEntry();
    auto units = Units();
    ASSERT_EQ(units.size(), 1u);
    // Up the far end's image and down the near end's, each end keeping its own texture
    // column: s 2 at the image of x = 128, 0 at that of x = 0.
    const std::vector<std::pair<float, float>> reflected = {
        {272, 0}, {272, 128}, {400, 128}, {400, 0}};
    // The wall's end at x = 128 lies 72 short of the mirror line, so its image is at 200 + 72 =
    // 272; x = 0 lands on 400. A reflection turns left into right, so the drawing has to start
    // from the other end to keep facing the viewer.
    EXPECT_EQ(Corners(units[0]), reflected);
    EXPECT_FLOAT_EQ(units[0][0].s, 2);
    EXPECT_FLOAT_EQ(units[0][3].s, 0);
    EXPECT_FLOAT_EQ(TAt(units[0], 128), 1.0f);
    EXPECT_FLOAT_EQ(TAt(units[0], 0), -1.0f);

    // Through the portal the heights halve and the texture halves with them.
    partner.Place(1000, 500, 1200, 500, &sectors_[2]);
    sectors_[2].i_f_h = 0;
    sectors_[2].i_c_h = 256;
    // The portal's scale comes from the two rooms' heights: 128 here against 256 at the partner
    // gives one half.
    glass.line.portal_pair = &partner.line;
    mirror.is_portal = true;
    FinishUnitBatch();
    StartUnitBatch(false);
    draw_mirror_set.PushEntry(&mirror);
    DrawSegWalls(&seg_, &slice_);
    draw_mirror_set.PopEntry();
    units = Units();
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(Heights(units[0]), std::make_pair(0.0f, 64.0f));
    // Only the height shrinks, not the range of t: the same two repeats now fit in 64 units
    // instead of 128.
    EXPECT_FLOAT_EQ(TAt(units[0], 64), 1.0f);
    EXPECT_FLOAT_EQ(TAt(units[0], 0), -1.0f);
}

TEST_F(WallsTest, APeggedLowerStartsAtTheBackFloorAndUnpeggedAlignsWithTheFrontCeiling)
{
    MakeTwoSided();
    sectors_[1].f_h = sectors_[1].i_f_h = 32;
    front_side_.bottom.image = &wall_;
    struct Case
    {
        int flags;
        // Height at which the picture's top row, t = 1, would lie; it may be above the strip that
        // is drawn.
        float texture_top;
    };
    for (const Case &test : {Case{0, 32}, Case{kLineFlagLowerUnpegged, 128}})
    {
        FinishUnitBatch();
        StartUnitBatch(false);
        // Plain assignment drops the flag of the case before, so the two-sided flag has to be
        // given again.
        line_.flags = kLineFlagTwoSided | test.flags;
        DrawSegWalls(&seg_, &slice_);
        const auto units = Units();
        ASSERT_EQ(units.size(), 1u) << test.flags;
        EXPECT_EQ(Heights(units[0]), std::make_pair(0.0f, 32.0f));
        // The strip's upper edge at 32 gets t = 1 - 0 / 64 = 1 when pegged to the back floor, and
        // 1 - (128 - 32) / 64 = -0.5 when the picture hangs from the front ceiling.
        EXPECT_FLOAT_EQ(TAt(units[0], 32), 1 - (test.texture_top - 32) / 64) << test.flags;
    }
}

TEST_F(WallsTest, TwoSkyCeilingsWithoutAnUpperTextureDrawNothingBetweenThem)
{
    MakeTwoSided();
    // The back ceiling is 32 lower than the front one, which leaves the strip from 96 to 128 for
    // an upper part.
    sectors_[1].c_h = sectors_[1].i_c_h = 96;
    sectors_[0].ceil.image = sectors_[1].ceil.image = &sky_;
    front_side_.top.image = &wall_;
    DrawSegWalls(&seg_, &slice_);
    EXPECT_EQ(PendingRenderUnits(), 0);
    // One sky ceiling only: the upper part is drawn.
    sectors_[1].ceil.image = &wall_;
    // No new batch is needed here: the first draw added nothing, so every pending unit comes from
    // this call.
    DrawSegWalls(&seg_, &slice_);
    const auto units = Units();
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(Heights(units[0]), std::make_pair(96.0f, 128.0f));
}

TEST_F(WallsTest, AWallEndSharedByAThirdSectorGetsItsHeightsSoNoCrackShows)
{
    front_side_.middle.image = &wall_;
    // Both heights lie strictly between the wall's 0 and 128. Only such heights add vertices;
    // those of sectors 0 and 1 coincide with the corners and add none.
    sectors_[2].f_h = sectors_[2].i_f_h = 40;
    sectors_[2].c_h = sectors_[2].i_c_h = 100;
    // A count followed by sector numbers, which are looked up in level_sectors; SetUp points that
    // at this fixture's three sectors.
    VertexSectorList at_start = {3, {0, 1, 2}};
    seg_.vert1_sector_list = &at_start;
    DrawSegWalls(&seg_, &slice_);
    const auto units = Units();
    ASSERT_EQ(units.size(), 1u);
    // Up the first end through 40 and 100, down the second end.
    const std::vector<std::pair<float, float>> expected = {{0, 0},   {0, 40},    {0, 100},
                                                           {0, 128}, {128, 128}, {128, 0}};
    // The neighbouring walls have corners at 40 and 100 on this edge. Without matching vertices
    // here, rounding could leave single pixels open along it. The second end has no list and keeps
    // its two corners.
    EXPECT_EQ(Corners(units[0]), expected);
}

TEST_F(WallsTest, AHalfOpenCentreDoorShowsTwoHalvesSlidingApart)
{
    MakeTwoSided();
    front_side_.middle.image = &wall_;
    LineType door;
    door.slider_.type_ = kSlidingDoorCenter;
    slider_move_t slider;
    // Both openings are equal, so the door stands at 64 whichever of them, or whatever mix of the
    // two, is used.
    slider.opening = slider.previous_opening = 64;  // half of 128
    line_.slide_door = &door;
    line_.slider_move = &slider;
    line_.flags |= kLineFlagLowerUnpegged;
    SetSolidPass(true);
    DrawSegWalls(&seg_, &slice_);
    const auto units = Units();
    // Each half gives way by 64 / 2 = 32. The left one keeps [0, 32] but shows the part of the
    // picture that was at 32 to 64; the right one moves to start at 96, where it shows the part
    // from 64 on.
    ASSERT_EQ(units.size(), 2u);
    // [0, 32] with s 32..64 and [96, 128] with s 64..96, in texture widths of 64.
    const float expected[2][4] = {{0, 32, 0.5f, 1.0f}, {96, 128, 1.0f, 1.5f}};
    for (int piece = 0; piece < 2; piece++)
    {
        // Extents are compared instead of single vertices, so the check does not depend on the
        // order of the corners.
        float x_low = 1e9f, x_high = -1e9f, s_low = 1e9f, s_high = -1e9f;
        for (const Vertex5 &v : units[piece])
        {
            x_low = std::min(x_low, v.x);
            x_high = std::max(x_high, v.x);
            s_low = std::min(s_low, v.s);
            s_high = std::max(s_high, v.s);
        }
        EXPECT_FLOAT_EQ(x_low, expected[piece][0]) << piece;
        EXPECT_FLOAT_EQ(x_high, expected[piece][1]) << piece;
        EXPECT_FLOAT_EQ(s_low, expected[piece][2]) << piece;
        EXPECT_FLOAT_EQ(s_high, expected[piece][3]) << piece;
    }
}

// Glass measures s back from the line's end, giving negative values. Counted from the start,
// position 128 would give 128 / 64 = 2 instead of -0.5.
TEST_F(WallsTest, GlassIsAnchoredAtTheLinesEnd)
{
    MakeTwoSided();
    front_side_.middle.image = &wall_;
    LineType glass;
    glass.glass_ = true;
    line_.special = &glass;
    line_.flags |= kLineFlagLowerUnpegged;
    seg_.offset = 32;  // the seg covers [32, 128] of a longer line
    seg_.vert1 = &start_;
    line_.length = 160;
    line_.dx = 160;
    Vertex far_end = {160, 0, kVertexNoFloorHeight, kVertexNoCeilingHeight};
    // Only the line is made longer; the seg still ends at end_, x = 128, which is the vertex
    // checked below.
    line_.vert2 = &far_end;
    seg_.length = 96;
    DrawSegWalls(&seg_, &slice_);
    const auto units = Units();
    ASSERT_EQ(units.size(), 1u);
    // Stays NAN, and so fails the check, if the unit has no vertex at x = 128.
    float s_at_right_end = NAN;
    for (const Vertex5 &v : units[0])
    {
        if (v.x == 128)
            s_at_right_end = v.s;
    }
    // Position 128 of a 160 line lies 32 before the end: s = -32 / 64.
    EXPECT_FLOAT_EQ(s_at_right_end, -0.5f);
}

TEST_F(WallsTest, AMaskedMiddleReachesTheFrontCeilingOnlyWithoutAnUpperTexture)
{
    MakeTwoSided();
    sectors_[1].c_h = sectors_[1].i_c_h = 96;
    // Tall enough to reach from the floor to the front ceiling, so any cut at 96 comes from the
    // clipping and not from the picture's size.
    wall_.height_ = 128;
    wall_.opacity_ = kOpacityMasked;
    front_side_.middle.image = &wall_;
    line_.flags |= kLineFlagLowerUnpegged;  // from the floor up 128
    SetSolidPass(true);
    view_state.z_ = 100;  // above the back ceiling: the missing upper floods nothing
    DrawSegWalls(&seg_, &slice_);
    auto units = Units();
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(Heights(units[0]), std::make_pair(0.0f, 128.0f));

    FinishUnitBatch();
    StartUnitBatch(false);
    Image upper;
    upper.width_ = upper.height_ = 64;
    upper.scale_x_ = upper.scale_y_ = 1;
    upper.opacity_ = kOpacitySolid;
    upper.texture_cache_.push_back(new TextureCacheRecord{&upper, nullptr, 78, 0});
    front_side_.top.image = &upper;
    DrawSegWalls(&seg_, &slice_);
    units = Units();
    // The upper part now covers 96 to 128, so the middle is cut at the back ceiling; otherwise the
    // two would overlap there.
    ASSERT_EQ(units.size(), 2u);  // the upper part, then the masked middle
    EXPECT_EQ(Heights(units[0]), std::make_pair(96.0f, 128.0f));
    EXPECT_EQ(Heights(units[1]), std::make_pair(0.0f, 96.0f));
    delete upper.texture_cache_[0];
}

TEST_F(WallsTest, SectorsOfDifferentFogGetAFogWall)
{
    MakeTwoSided();
    // The front sector keeps kPackedColourNone, so the two fogs differ and the open middle between
    // them needs a wall.
    sectors_[1].props.fog_color = 0x808080FF;
    sectors_[1].props.fog_density = 0.005f;
    SetSolidPass(false);  // fog walls are translucent
    DrawSegWalls(&seg_, &slice_);
    // DrawSegWalls writes the fog wall into the side itself: the flag, a picture and a
    // translucency. The side had no middle image before the call.
    EXPECT_TRUE(front_side_.middle.fogwall);
    ASSERT_NE(front_side_.middle.image, nullptr);
    EXPECT_EQ(front_side_.middle.image->opacity_, kOpacityComplex);
    EXPECT_FLOAT_EQ(front_side_.middle.translucency, 0.5f);
    const auto units = Units();
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(Heights(units[0]), std::make_pair(0.0f, 128.0f));
    // Kept because the next draw sets the side's image back to null, and the picture still has to
    // be freed at the end.
    Image *const fog_picture = front_side_.middle.image;
    // The same fog on both sides: no fog wall.
    sectors_[1].props.fog_color = kPackedColourNone;
    // Drawn into the same batch on purpose: only the side's fields are checked now, not the
    // pending units.
    DrawSegWalls(&seg_, &slice_);
    EXPECT_FALSE(front_side_.middle.fogwall);
    EXPECT_EQ(front_side_.middle.image, nullptr);
    // The picture made for the fog's colour is the one graphic of the container.
    image_graphics.Clear();
    FreeImageRecord(fog_picture);
}

TEST_F(WallsTest, PassAndBlendingFollowOpacityAndTranslucency)
{
    struct Case
    {
        int opacity;
        float translucency;
        // The one pass in which the piece must appear; in the other it must add no unit.
        bool solid;
        int blending;
    };
    // The second and fourth rows differ only in translucency. Both belong to the translucent pass,
    // but at 0.05 the unit has the masked test where at 0.5 it has the less test. A masked picture
    // at full strength stays in the solid pass.
    const Case cases[] = {
        {kOpacitySolid, 1.0f, true, kBlendingNone},
        {kOpacitySolid, 0.05f, false, kBlendingMasked | kBlendingAlpha},
        {kOpacityComplex, 1.0f, false, kBlendingMasked | kBlendingAlpha},
        {kOpacitySolid, 0.5f, false, kBlendingLess | kBlendingAlpha},
        {kOpacityMasked, 1.0f, true, kBlendingLess},
    };
    front_side_.middle.image = &wall_;
    for (const Case &test : cases)
    {
        wall_.opacity_ = test.opacity;
        front_side_.middle.translucency = test.translucency;
        // Every case is tried in both passes, since a piece accepted by both would be drawn twice
        // and one refused by both would vanish.
        for (const bool solid_pass : {true, false})
        {
            FinishUnitBatch();
            StartUnitBatch(false);
            SetSolidPass(solid_pass);
            DrawSegWalls(&seg_, &slice_);
            if (solid_pass != test.solid)
            {
                EXPECT_EQ(PendingRenderUnits(), 0) << test.opacity << " " << test.translucency;
                continue;
            }
            ASSERT_EQ(PendingRenderUnits(), 1) << test.opacity << " " << test.translucency;
            const RenderUnit &unit = GetPendingRenderUnit(0);
            EXPECT_EQ(unit.blending, test.blending) << test.opacity << " " << test.translucency;
            EXPECT_EQ(unit.tex[0], kWallTexture);
        }
    }
}

TEST_F(WallsTest, UnderTheDoomModelEastWestWallsAreDarkerAndNorthSouthLighter)
{
    default_lighting.SetText("0");
    front_side_.middle.image = &wall_;
    struct Case
    {
        float x2, y2;
        int adjustment;
    };
    // An east-west wall, a north-south one and a diagonal. The direction is taken from the moved
    // end vertex; line_.dx stays 128 in all three.
    const Case cases[] = {{128, 0, -16}, {0, 128, 16}, {128, 128, 0}};
    for (const Case &test : cases)
    {
        FinishUnitBatch();
        StartUnitBatch(false);
        end_ = {test.x2, test.y2, kVertexNoFloorHeight, kVertexNoCeilingHeight};
        DrawSegWalls(&seg_, &slice_);
        ASSERT_EQ(PendingRenderUnits(), 1);
        const UnitVertex &vertex = GetPendingRenderVertex(GetPendingRenderUnit(0).first);
        const int light = 160 + test.adjustment;
        // The ramp has 64 rows, one for each 4 light levels, and the half aims at a row's middle.
        // East-west: 160 - 16 = 144, row 36, so 36.5 / 64; north-south: 176, row 44, so 44.5 / 64.
        EXPECT_FLOAT_EQ(vertex.texture_coordinates[1][1], (light / 4 + 0.5f) / 64) << test.x2;
    }
    // The setting is global and would otherwise change the light in later tests.
    default_lighting.ResetToDefault();
}
}  // namespace

namespace
{
TEST_F(WallsTest, OneFloorSlopedByItsVerticesGetsALowerStripUpToTheVertexHeights)
{
    MakeTwoSided();
    sectors_[1].floor_vertex_slope = true;
    // The flat floors of both sectors are at 0, so this vertex height alone opens a gap, which
    // narrows to nothing at the other end.
    start_.zfloor = 24;
    end_.zfloor = kVertexNoFloorHeight;  // none: the flat floor's height
    sectors_[1].floor.image = &wall_;    // no lower texture: the sloped floor's
    DrawSegWalls(&seg_, &slice_);
    const auto units = Units();
    ASSERT_EQ(units.size(), 1u);
    // The strip is a triangle in effect: at the second end its lower and upper corner fall
    // together at height 0.
    const std::vector<std::pair<float, float>> expected = {{0, 0}, {0, 24}, {128, 0}, {128, 0}};
    EXPECT_EQ(Corners(units[0]), expected);
    // Pegged: the texture top is the highest of the stored vertex heights and the flat floor.
    EXPECT_FLOAT_EQ(TAt(units[0], 24), 1.0f);
}
}  // namespace

namespace
{
TEST_F(WallsTest, LinesDrawnInAFrameAreMarkedMappedFromTheNextFrameOn)
{
    // Closes the batch from SetUp, because the list drawing below goes through its own passes and
    // needs none open.
    FinishUnitBatch();
    front_side_.middle.image = &wall_;
    ResetDrawPools();
    VisibleSeg visible_seg = {&seg_};
    VisibleSubsector vs;
    Subsector subsector = {};
    vs.subsector = &subsector;
    // The slice is entered twice, as an element of floors and as the head of the linked list, so
    // its links must be null to end the list there.
    vs.floors = {&slice_};
    vs.floor_list = &slice_;
    slice_.next = slice_.previous = nullptr;
    vs.segs = {&visible_seg};
    vs.visible = true;
    // Pending lines are kept globally; clearing them makes the counts below start at zero.
    ClearMappedLines();
    DrawVisibleSubsectorList({&vs}, false);
    // Solid pass under the solid matrices, then the translucent pass under their own.
    EXPECT_EQ(backend_.kinds,
              (std::vector<int>{kMatrixSetupWorldSolid, kMatrixSetupWorldTranslucent}));
    EXPECT_EQ(frame_statistics.draw_walls, 1);
    EXPECT_FALSE(line_.flags & kLineFlagMapped);  // not while this frame's automap draws
    EXPECT_EQ(PendingMappedLineCount(), 1);
    MarkMappedLines();  // the start of the next frame
    EXPECT_TRUE(line_.flags & kLineFlagMapped);
    EXPECT_EQ(PendingMappedLineCount(), 0);
    // A mapped line is not remembered again.
    DrawVisibleSubsectorList({&vs}, false);
    EXPECT_EQ(PendingMappedLineCount(), 0);

    // A level freed after a frame leaves nothing to mark: its lines are gone.
    line_.flags &= ~kLineFlagMapped;
    // With the mapped flag taken off above, the line counts as new and is remembered again.
    DrawVisibleSubsectorList({&vs}, false);
    EXPECT_EQ(PendingMappedLineCount(), 1);
    ResetRendererForLevel();
    EXPECT_EQ(PendingMappedLineCount(), 0);
    // TearDown finishes a batch, so one has to be open when the test ends.
    StartUnitBatch(false);
}
}  // namespace
