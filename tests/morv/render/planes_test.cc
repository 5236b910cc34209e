// Floors, ceilings and flood fills through the render units: which planes a subsector
// draws, their vertex heights with slopes and bobbing, the liquid swirl layers, and how a
// flood gap is cut into strips. The level records are built here by hand; GL calls are
// recorded, never sent.

#include "morv/render/planes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ddf/colourmap.h"
#include "ddf/sector_type.h"
#include "morv/core/game_settings.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/settings.h"
#include "morv/core/view_state.h"
#include "morv/images/image_records.h"
#include "morv/images/texture_cache.h"
#include "morv/render/colourmap_shader.h"
#include "morv/render/draw_pools.h"
#include "morv/render/gl_test_fixture.h"
#include "morv/render/light_test_support.h"
#include "morv/render/mirror_fixtures.h"
#include "morv/render/mirrors.h"
#include "morv/render/surface_lighting.h"
#include "morv/render/visible_subsectors.h"
#include "morv/render/walls.h"
#include "morv/world/level_records.h"

namespace
{
constexpr GLuint kFlatTexture = 91;
// The size of the vertex and seg arrays, and so the largest count MakeSubsector may be given.
constexpr int kMostSegs = 200;

class PlanesTest : public ::testing::Test
{
protected:
    // The code under test reads many globals. Those with a value worth keeping are saved here and
    // put back in TearDown; pointers into this fixture are cleared there.
    void SetUp() override
    {
        DDFColmapInit();
        DeleteColourmapTextures();
        // ComputeSwirl reads the sine table, so the fixture fills it itself.
        InitializeSineTable();
        view_state = ViewState{};
        view_state.z_ = 41;
        saved_sky_ = sky_flat_image;
        sky_flat_image = &sky_;
        saved_swirling_ = swirling_flats;
        swirling_flats = 0;
        saved_dlights_ = dlights;
        dlights = 0;
        for (Image *image : {&flat_, &sky_})
        {
            // With 64 x 64 images at scale 1, a texture coordinate is the map position divided by
            // 64, which the portal test relies on.
            image->width_ = image->height_ = 64;
            image->scale_x_ = image->scale_y_ = 1;
            image->opacity_ = kOpacitySolid;
            // The record gives the image a ready texture name, so nothing is uploaded. The vector
            // holds a plain pointer, and TearDown has to delete it.
            image->texture_cache_.push_back(
                new TextureCacheRecord{image, nullptr, kFlatTexture, 0});
        }
        sector_ = sector_t{};
        sector_.f_h = sector_.i_f_h = 0;
        sector_.c_h = sector_.i_c_h = 128;
        sector_.props.lightlevel_i = 160;
        sector_.props.fog_color = kPackedColourNone;
        // The sector points at its own props. A plain copy of sector_ still points at the props in
        // here, so a test that wants a separate sector must set p again.
        sector_.p = &sector_.props;
        for (surface_t *plane : {&sector_.floor, &sector_.ceil})
        {
            plane->image = &flat_;
            plane->translucency = 1;
            // Ones on the diagonal and zeros elsewhere leave the texture neither turned nor
            // scaled.
            plane->x_mat[0] = plane->y_mat[1] = 1;
        }
        MakeSubsector(4);
        slice_ = VisibleFloor{};
        slice_.is_lowest = slice_.is_highest = 1;
        slice_.f_h = 0;
        slice_.c_h = 128;
        slice_.floor = &sector_.floor;
        slice_.ceil = &sector_.ceil;
        slice_.props = &sector_.props;
        current_subsector = &subsector_;
        frame_statistics = FrameStatistics{0, 0, 0, 0};
        SetSolidPass(true);
        StartUnitBatch(false);
    }
    void TearDown() override
    {
        EndRenderUnit(0);
        FinishUnitBatch();
        // These globals point at members of the fixture or at a test's locals, which are about to
        // go.
        current_subsector = nullptr;
        current_seg = nullptr;
        sky_flat_image = saved_sky_;
        swirling_flats = saved_swirling_;
        dlights = saved_dlights_;
        swirl_mode = 0;
        SetSolidPass(false);
        DeleteColourmapTextures();
        for (Image *image : {&flat_, &sky_})
        {
            delete image->texture_cache_.front();  // the set-up's, never uploaded
            image->texture_cache_.clear();
        }
    }

    static void InitializeSineTable()
    {
        // The 1024 entries span the full circle in 1023 steps, so the first and the last are both
        // the sine of a whole turn. The constant turns degrees into radians.
        for (int i = 0; i < 1024; i++)
            sine_table[i] = std::sin(i * 360.0f / 1023.0f * 0.017453292f);
    }

    // A convex subsector of `count` segs, its vertices on a circle of radius 256.
    void MakeSubsector(int count)
    {
        // Runs anticlockwise from +x. Four segs give (256, 0), (0, 256), (-256, 0) and (0, -256),
        // the corners the slope tests count on. No vertex has a height of its own until a test
        // sets one.
        for (int i = 0; i < count; i++)
        {
            const double angle = 2 * 3.14159265358979 * i / count;
            vertices_[i] = {static_cast<float>(256 * std::cos(angle)),
                            static_cast<float>(256 * std::sin(angle)), kVertexNoFloorHeight,
                            kVertexNoCeilingHeight};
        }
        for (int i = 0; i < count; i++)
        {
            segs_[i] = Seg{};
            segs_[i].vert1 = &vertices_[i];
            // The modulo closes the outline: the last seg ends at vertex 0. The sub_next list does
            // not close but ends in null.
            segs_[i].vert2 = &vertices_[(i + 1) % count];
            segs_[i].sub_next = i + 1 < count ? &segs_[i + 1] : nullptr;
        }
        subsector_ = Subsector{};
        subsector_.sector = &sector_;
        subsector_.segs = &segs_[0];
    }

    // Units pile up in the batch until it is finished, so a test that counts them for each case
    // has to start a new batch first.
    void Restart()
    {
        FinishUnitBatch();
        StartUnitBatch(false);
    }

    // The pending units' vertices, {unit}{vertex}.
    std::vector<std::vector<UnitVertex>> Units() const
    {
        // The vertices are copied out, so the result stays good after Restart. All units share one
        // vertex pool, in which unit.first is the offset of the unit's own part.
        std::vector<std::vector<UnitVertex>> units;
        for (int u = 0; u < PendingRenderUnits(); u++)
        {
            const RenderUnit &unit = GetPendingRenderUnit(u);
            std::vector<UnitVertex> vertices;
            for (int v = 0; v < unit.count; v++)
                vertices.push_back(GetPendingRenderVertex(unit.first + v));
            units.push_back(vertices);
        }
        return units;
    }

    GLRecorder recorder_;
    FixedSizeBackend backend_;
    BackendSwap backend_swap_{&backend_};
    Image flat_, sky_;
    Image *saved_sky_ = nullptr;
    int saved_swirling_ = 0, saved_dlights_ = 1;
    sector_t sector_;
    Vertex vertices_[kMostSegs];
    Seg segs_[kMostSegs];
    Subsector subsector_;
    VisibleFloor slice_;
};

TEST_F(PlanesTest, APlaneRunsThroughEverySegStartOfASubsectorOfMoreThanTwoSegs)
{
    struct Case
    {
        int segs;
        int units;
        int vertices;
    };
    // Two segs enclose no area and give no unit. The larger counts show that a plane stays one
    // unit with all its vertices, up to the size of the arrays.
    for (const Case &test : {Case{2, 0, 0}, Case{3, 1, 3}, Case{4, 1, 4}, Case{70, 1, 70}, Case{kMostSegs, 1, kMostSegs}})
    {
        Restart();
        frame_statistics.draw_planes = 0;
        MakeSubsector(test.segs);
        DrawPlane(&slice_, &sector_.floor, +1, 0);
        const auto units = Units();
        ASSERT_EQ(static_cast<int>(units.size()), test.units) << test.segs;
        EXPECT_EQ(frame_statistics.draw_planes, test.units) << test.segs;
        if (test.units == 0)
            continue;
        ASSERT_EQ(static_cast<int>(units[0].size()), test.vertices) << test.segs;
        for (int v = 0; v < test.vertices; v++)
        {
            EXPECT_FLOAT_EQ(units[0][v].position[0], vertices_[v].x) << test.segs;
            EXPECT_FLOAT_EQ(units[0][v].position[1], vertices_[v].y) << test.segs;
            EXPECT_FLOAT_EQ(units[0][v].position[2], 0) << test.segs;
        }
    }
}

// The portal on x = 0 looks out of a partner 256 long (twice its own) in a room from 0 to
// 256: everything comes through at half the size.
TEST_F(PlanesTest, ThroughAPortalAPlaneIsCarriedAndItsTextureScaledWithIt)
{
    sector_t far_room = sector_;
    far_room.i_c_h = 256;
    // The portal runs from (0, 0) to (0, 128), 128 long, and the partner from (1000, 500) to
    // (1256, 500), 256 long: 128 / 256 gives the scale of one half.
    TestMirrorLine portal, partner;
    portal.Place(0, 0, 0, 128, &sector_);
    partner.Place(1000, 500, 1256, 500, &far_room);
    portal.line.portal_pair = &partner.line;
    VisibleMirror opening = portal.Opening(true);
    // The ceiling comes through at 128 / 2 = 64. The eye has to be below that, or the plane would
    // be left out as seen from its back.
    view_state.z_ = 50;

    draw_mirror_set.PushEntry(&opening);
    DrawPlane(&slice_, &sector_.ceil, -1, 128);
    // Copied before the pop, because the loop below still needs the transform when the set is
    // empty again.
    const MirrorEntry entry = draw_mirror_set.InnermostEntry();
    draw_mirror_set.PopEntry();
    const auto units = Units();
    ASSERT_EQ(units.size(), 1u);
    ASSERT_EQ(units[0].size(), 4u);
    for (int v = 0; v < 4; v++)
    {
        float x = vertices_[v].x, y = vertices_[v].y;
        entry.TransformCoordinate(&x, &y);
        EXPECT_NEAR(units[0][v].position[0], x, 0.01) << v;
        EXPECT_NEAR(units[0][v].position[1], y, 0.01) << v;
        // The ceiling at 128 shows at 64, still above the eye.
        EXPECT_FLOAT_EQ(units[0][v].position[2], 64) << v;
        // The texture shrinks with the plane, so it repeats twice as often over what is shown: at
        // a shown x of 32 the coordinate is 32 / 64 x 2 = 1 and not 0.5.
        EXPECT_NEAR(units[0][v].texture_coordinates[0][0], x / 64 * 2, 0.001) << v;
        EXPECT_NEAR(units[0][v].texture_coordinates[0][1], y / 64 * 2, 0.001) << v;
    }
}

TEST_F(PlanesTest, PlanesSeenFromTheirBackAreLeftOutUnlessVertexSlopesShowThem)
{
    struct Case
    {
        const char *what;
        int face;
        float height, eye;
        bool vertex_slopes;
        bool drawn;
    };
    // A face of +1 looks up and is visible from above its height, -1 the reverse. The last case
    // fixes the border: a plane at exactly eye height is still drawn. With vertex slopes the flat
    // height does not tell where the corners are, so it can't rule the floor out.
    const Case cases[] = {
        {"floor below the eye", +1, 0, 41, false, true},
        {"floor above the eye", +1, 60, 41, false, false},
        {"floor above the eye with vertex slopes", +1, 60, 41, true, true},
        {"ceiling above the eye", -1, 128, 41, false, true},
        {"ceiling below the eye", -1, 20, 41, false, false},
        {"ceiling at eye height", -1, 41, 41, false, true},
    };
    for (const Case &test : cases)
    {
        Restart();
        view_state.z_ = test.eye;
        sector_.floor_vertex_slope = test.vertex_slopes;
        DrawPlane(&slice_, test.face > 0 ? &sector_.floor : &sector_.ceil, test.face,
                  test.height);
        EXPECT_EQ(PendingRenderUnits() > 0, test.drawn) << test.what;
    }
}

TEST_F(PlanesTest, SkyFlatsClearAndMissingSurfacesAndTheOtherPassDrawNothing)
{
    sector_.floor.image = &sky_;
    DrawPlane(&slice_, &sector_.floor, +1, 0);
    sector_.floor.image = nullptr;
    DrawPlane(&slice_, &sector_.floor, +1, 0);
    sector_.floor.image = &flat_;
    // Close enough to invisible to be skipped in any pass. The single check below covers this, the
    // sky image and the null image together.
    sector_.floor.translucency = 0.005f;
    DrawPlane(&slice_, &sector_.floor, +1, 0);
    EXPECT_EQ(PendingRenderUnits(), 0);

    // Half see-through: the translucent pass draws it, the solid pass does not.
    sector_.floor.translucency = 0.5f;
    // The batch is still the one from above, so the count of 0 here and of 1 after the translucent
    // pass cover all the calls so far.
    DrawPlane(&slice_, &sector_.floor, +1, 0);
    EXPECT_EQ(PendingRenderUnits(), 0);
    SetSolidPass(false);
    DrawPlane(&slice_, &sector_.floor, +1, 0);
    ASSERT_EQ(PendingRenderUnits(), 1);
    EXPECT_TRUE(GetPendingRenderUnit(0).blending & kBlendingAlpha);
}

TEST_F(PlanesTest, SlopedFloorsFollowTheirVertexHeightsOrTheirSlopePlane)
{
    // Vertex slopes: each vertex its own floor height, a missing one the flat height.
    vertices_[0].zfloor = 16;
    vertices_[1].zfloor = 32;
    vertices_[2].zfloor = 40000;  // out of range: none
    vertices_[3].zfloor = 8;
    sector_.floor_vertex_slope = true;
    DrawPlane(&slice_, &sector_.floor, +1, 4);
    auto units = Units();
    ASSERT_EQ(units.size(), 1u);
    // The third value is the flat height 4 passed to DrawPlane, in place of the vertex height of
    // 40000.
    const float expected[4] = {16, 32, 4, 8};
    for (int v = 0; v < 4; v++)
        EXPECT_FLOAT_EQ(units[0][v].position[2], expected[v]) << v;

    // A plane slope from x -256 (10 up) to x +256 (30 up) over a floor at 4.
    Restart();
    // Vertex slopes are switched off again so that the heights below come from the slope plane
    // alone; the vertices still carry their zfloor values.
    sector_.floor_vertex_slope = false;
    SlopePlane slope = {-256, 0, 10, 256, 0, 30};
    sector_.floor_slope = &slope;
    DrawPlane(&slice_, &sector_.floor, +1, 4);
    units = Units();
    ASSERT_EQ(units.size(), 1u);
    for (int v = 0; v < 4; v++)
    {
        // t runs from 0 at x = -256 to 1 at x = 256. Vertex 2 is at 4 + 10 = 14, vertices 1 and 3
        // in the middle at 24, and vertex 0 at 34.
        const float t = (vertices_[v].x + 256) / 512;
        EXPECT_NEAR(units[0][v].position[2], 4 + 10 + 20 * t, 1e-3) << v;
    }
    // The slope is a local of this test while sector_ lives on in the fixture, so the pointer must
    // not stay.
    sector_.floor_slope = nullptr;
}

TEST_F(PlanesTest, BobbingFloorsRiseByTheirAmplitudeTimesTheSwirlSine)
{
    SectorType special;
    special.floor_bob_ = 12;
    sector_.props.special = &special;
    // The rise is 12 x 0.5 = 6 over a floor at 0, the same for every vertex.
    view_state.swirl_sine_ = 0.5f;
    DrawPlane(&slice_, &sector_.floor, +1, 0);
    const auto units = Units();
    ASSERT_EQ(units.size(), 1u);
    for (const UnitVertex &vertex : units[0])
        EXPECT_FLOAT_EQ(vertex.position[2], 6);
    sector_.props.special = nullptr;
}

TEST_F(PlanesTest, SwirlingFlatsGiveOneOrTwoLayersWithTheirAmplitudes)
{
    flat_.liquid_type_ = kLiquidThin;
    struct Case
    {
        int setting;
        int layers;
    };
    // Only setting 3 adds a second layer. Settings 1 and 2 swirl the one layer that is drawn
    // anyway.
    for (const Case &test : {Case{0, 1}, Case{1, 1}, Case{2, 1}, Case{3, 2}})
    {
        Restart();
        swirling_flats = test.setting;
        DrawPlane(&slice_, &sector_.floor, +1, 0);
        const auto units = Units();
        ASSERT_EQ(static_cast<int>(units.size()), test.layers) << test.setting;
        if (test.layers == 2)
        {
            const RenderUnit &second = GetPendingRenderUnit(1);
            EXPECT_EQ(second.blending, kBlendingMasked | kBlendingAlpha);
            // The lowest byte of rgba is the alpha: 0.33 x 255 is 84.15, cut to 84.
            EXPECT_EQ(units[1][0].rgba & 0xFF, static_cast<uint32_t>(0.33f * 255));
        }
        EXPECT_EQ(swirl_mode, 0) << "the swirl ends with the plane";
    }
    flat_.liquid_type_ = kLiquidNone;

    // The amplitudes: 0.05 below Parallax; with it 0.025 (thin) or 0.05 (thick) for the first
    // layer, and -0.015 (thin) or nothing (thick) for the second.
    view_state.swirl_time_ = 0.3f;
    const float position[3] = {100, 200, 30};
    // The u shift is driven by x + z, here 100 + 30 = 130, and the v shift by y, here 200. With
    // the time of 0.3 they pick table entries 437 and 507; the modulo keeps later times inside the
    // table.
    const float su = sine_table[static_cast<int>((0.3f + 130 / 1024.0f) * 1024) % 1024];
    const float sv = sine_table[static_cast<int>((0.3f + 200 / 1024.0f) * 1024) % 1024];
    struct Amplitude
    {
        int setting, mode;
        bool thick;
        float amplitude;
    };
    const Amplitude amplitudes[] = {{2, 1, false, 0.05f}, {3, 1, false, 0.025f},
                                    {3, 2, false, -0.015f}, {3, 2, true, 0}};
    for (const Amplitude &test : amplitudes)
    {
        // ComputeSwirl takes its setting, layer and liquid kind from globals, so each case sets
        // all three before the call.
        swirling_flats = test.setting;
        swirl_mode = test.mode;
        thick_liquid = test.thick;
        float uv[2] = {1, 2};
        ComputeSwirl(uv, position);
        // For the thick second layer the amplitude is 0, and the coordinates must come back
        // exactly as they went in, so no tolerance for the sine is needed.
        if (!test.thick)
        {
            EXPECT_NEAR(uv[0], 1 + test.amplitude * su, 1e-6) << test.setting << test.mode;
            EXPECT_NEAR(uv[1], 2 + test.amplitude * sv, 1e-6) << test.setting << test.mode;
        }
        else
        {
            EXPECT_FLOAT_EQ(uv[0], 1);
            EXPECT_FLOAT_EQ(uv[1], 2);
        }
    }
    swirl_mode = 0;
    // TearDown resets swirl_mode but not this flag, so the test has to put it back itself.
    thick_liquid = false;
}

TEST_F(PlanesTest, FloodGapsAreCutIntoPiecesOfAtMost16Units)
{
    struct Case
    {
        float width, height;
        int columns, rows;
    };
    // A small gap follows the 16 units: 17 wide needs two columns, and 100 wide needs seven and
    // gets eight. Larger gaps meet a limit instead: 300 x 200 gets 8 x 8, and a gap 100000 wide
    // gets no more than 16 columns.
    const Case cases[] = {{100, 10, 8, 1},  {16, 16, 1, 1},    {10, 100, 1, 8},
                          {17, 4, 2, 1},    {4096, 8, 16, 4},  {4096, 4096, 8, 8},
                          {300, 200, 8, 8}, {100000, 1, 16, 4}};
    for (const Case &test : cases)
    {
        int columns, rows;
        SplitFloodGap(test.width, test.height, &columns, &rows);
        EXPECT_EQ(columns, test.columns) << test.width << " x " << test.height;
        EXPECT_EQ(rows, test.rows) << test.width << " x " << test.height;
        EXPECT_LE(columns, kMaximumFloodVertices);
    }
}

// A two-sided seg 100 long whose back floor is 10 above the front floor and whose side has
// no lower texture: the back floor's flat fills the gap as one strip of 8 columns.
TEST_F(PlanesTest, AMissingLowerTextureIsFloodedWithTheBackFloor)
{
    sector_t back = sector_;
    back.f_h = back.i_f_h = 10;
    // The copy still points at the props of sector_; without this line the back sector would share
    // the front one's light and special.
    back.p = &back.props;
    Vertex start = {0, 0, kVertexNoFloorHeight, kVertexNoCeilingHeight};
    Vertex end = {100, 0, kVertexNoFloorHeight, kVertexNoCeilingHeight};
    side_t front_side = {}, back_side = {};
    front_side.sector = &sector_;
    back_side.sector = &back;
    line_t line = {};
    line.vert1 = &start;
    line.vert2 = &end;
    line.side[0] = &front_side;
    line.side[1] = &back_side;
    line.front_sector = &sector_;
    line.back_sector = &back;
    Seg seg = {};
    seg.vert1 = &start;
    seg.vert2 = &end;
    seg.length = 100;
    seg.linedef = &line;
    seg.sidedef = &front_side;
    seg.front_sector = &sector_;
    seg.back_sector = &back;
    // The seg is set as the current one as well as passed in, just as SetUp does for the
    // subsector.
    current_seg = &seg;
    // The seg runs along +x, so its front side is the one with negative y, and the eye stands
    // there.
    view_state.y_ = -100;

    DrawSegFloodFills(&seg, &slice_);
    auto units = Units();
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(GetPendingRenderUnit(0).shape, static_cast<GLenum>(GL_QUAD_STRIP));
    // A gap 100 wide and 10 high is cut into 8 columns and 1 row. The strip has two vertices at
    // each of the 9 column edges, the even ones at the bottom and the odd ones at the top, so
    // vertex 2 opens the second edge at 100 / 8 = 12.5.
    ASSERT_EQ(units[0].size(), 18u);  // 2 x (8 + 1)
    EXPECT_FLOAT_EQ(units[0][2].position[0], 12.5f);
    EXPECT_FLOAT_EQ(units[0][0].position[2], 0);
    EXPECT_FLOAT_EQ(units[0][1].position[2], 10);

    // A lower texture, the translucent pass, the eye under the back floor, or a slice that
    // is not the lowest: no flood.
    struct Case
    {
        const char *what;
        bool lower, solid_pass;
        float eye;
        bool lowest;
        bool in_mirror;
    };
    // Each case changes one thing from the setup that drew the flood above, so each condition is
    // shown to stop it alone. The eye at 5 is below the back floor at 10.
    const Case cases[] = {{"lower texture", true, true, 41, true, false},
                          {"translucent pass", false, false, 41, true, false},
                          {"eye below the back floor", false, true, 5, true, false},
                          {"not the lowest slice", false, true, 41, false, false},
                          {"seen in a mirror", false, true, 41, true, true}};
    TestMirrorLine mirror_line;
    mirror_line.Place(0, 500, 100, 500, &sector_);
    VisibleMirror mirror = mirror_line.Opening(false);
    for (const Case &test : cases)
    {
        Restart();
        // Every setting is written anew in each round, so nothing carries over from the case
        // before.
        front_side.bottom.image = test.lower ? &flat_ : nullptr;
        SetSolidPass(test.solid_pass);
        view_state.z_ = test.eye;
        slice_.is_lowest = test.lowest;
        if (test.in_mirror)
            draw_mirror_set.PushEntry(&mirror);
        DrawSegFloodFills(&seg, &slice_);
        // Empties the mirror set whether or not this case pushed an entry, so the next one starts
        // without a mirror.
        draw_mirror_set.active_ = 0;
        EXPECT_EQ(PendingRenderUnits(), 0) << test.what;
    }
    // The seg is a local and is gone before TearDown runs, so the global is cleared here.
    current_seg = nullptr;
}
}  // namespace
