// The mirror set on level records built by hand: where a mirror and a portal carry points,
// heights and facings, what nesting does to the winding and the scales, the clip planes of
// an opening, the tint of the glass at each depth, and the assertions that guard the stack.
// GL calls are recorded, never sent.

#include "morv/render/mirrors.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ddf/line_type.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/view_state.h"
#include "morv/images/image_records.h"
#include "morv/images/texture_cache.h"
#include "morv/render/draw_pools.h"
#include "morv/render/gl/render_backend.h"
#include "morv/render/gl_test_fixture.h"
#include "morv/render/mirror_fixtures.h"
#include "morv/render/visible_subsectors.h"
#include "morv/world/level_records.h"

namespace
{
constexpr BAMAngle kDegree = kBAMAnglePerDegree;

class MirrorsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (sector_t *sector : {&room_, &far_room_})
        {
            *sector = sector_t{};
            sector->i_f_h = 0;
            sector->i_c_h = 128;
        }
        view_state = ViewState{};
    }
    void TearDown() override
    {
        walk_mirror_set.active_ = 0;
        draw_mirror_set.active_ = 0;
    }

    sector_t room_, far_room_;
};

::testing::AssertionResult PointNear(float x, float y, float expected_x, float expected_y)
{
    if (std::fabs(x - expected_x) <= 0.01f && std::fabs(y - expected_y) <= 0.01f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << x << ", " << y << ") is not (" << expected_x << ", " << expected_y << ")";
}

TEST_F(MirrorsTest, AMirrorReflectsPointsAndFacingsAcrossItsLine)
{
    const struct
    {
        const char *what;
        float x1, y1, x2, y2;  // the mirror line
        float x, y;            // a point
        float expected_x, expected_y;
        double facing, expected_facing;  // degrees
    } cases[] = {
        {"upright line x = 0", 0, 0, 0, 100, 30, 40, -30, 40, 0, 180},
        {"upright line x = 512", 512, 256, 512, 0, 128, 10, 896, 10, 45, 135},
        {"level line y = 64", 0, 64, 200, 64, 5, 100, 5, 28, 90, 270},
        {"diagonal", 0, 0, 100, 100, 10, 0, 0, 10, 0, 90},
        {"a point on the line stays", 0, 0, 100, 100, 30, 30, 30, 30, 45, 45},
    };
    for (const auto &c : cases)
    {
        TestMirrorLine mirror_line;
        mirror_line.Place(c.x1, c.y1, c.x2, c.y2, &room_);
        VisibleMirror mirror = mirror_line.Opening(false);
        walk_mirror_set.PushEntry(&mirror);
        float x = c.x, y = c.y;
        walk_mirror_set.TransformCoordinate(&x, &y);
        EXPECT_TRUE(PointNear(x, y, c.expected_x, c.expected_y)) << c.what;
        // Heights and scales are those of the level; a reflection is its own inverse.
        EXPECT_EQ(walk_mirror_set.TransformedHeight(77), 77) << c.what;
        EXPECT_EQ(walk_mirror_set.ProductOfXYScales(), 1) << c.what;
        walk_mirror_set.TransformCoordinate(&x, &y);
        EXPECT_TRUE(PointNear(x, y, c.x, c.y)) << c.what;
        const BAMAngle facing =
            walk_mirror_set.TransformAngle(static_cast<BAMAngle>(c.facing * kDegree));
        EXPECT_NEAR(facing / double(kDegree), c.expected_facing, 0.01) << c.what;
        EXPECT_TRUE(walk_mirror_set.IsReflective()) << c.what;
        walk_mirror_set.PopEntry();
    }
}

// The portal's line runs up x = 0 (128 long, its room 128 high); the partner runs along
// y = 500 from x = 1000, twice as long, in a room from 64 to 320: twice as tall.
TEST_F(MirrorsTest, APortalMapsItsPartnerOntoItselfTurnedAndScaled)
{
    TestMirrorLine portal, partner;
    portal.Place(0, 0, 0, 128, &room_);
    partner.Place(1000, 500, 1256, 500, &far_room_);
    far_room_.i_f_h = 64;
    far_room_.i_c_h = 320;
    portal.line.portal_pair = &partner.line;
    VisibleMirror mirror = portal.Opening(true);
    draw_mirror_set.PushEntry(&mirror);
    const MirrorEntry &entry = draw_mirror_set.InnermostEntry();

    // The partner's end meets the portal's start and its start the portal's end.
    float x = 1256, y = 500;
    draw_mirror_set.TransformCoordinate(&x, &y);
    EXPECT_TRUE(PointNear(x, y, 0, 0));
    x = 1000, y = 500;
    draw_mirror_set.TransformCoordinate(&x, &y);
    EXPECT_TRUE(PointNear(x, y, 0, 128));
    // What lies in front of the partner shows behind the portal, at half the distance.
    x = 1128, y = 400;
    draw_mirror_set.TransformCoordinate(&x, &y);
    EXPECT_TRUE(PointNear(x, y, -50, 64));
    EXPECT_FLOAT_EQ(entry.xy_scale, 0.5f);
    // The partner faces south, the portal east: facings turn by a quarter.
    EXPECT_NEAR(entry.angle / double(kDegree), 90, 0.01);
    EXPECT_NEAR(draw_mirror_set.TransformAngle(100 * kDegree) / double(kDegree), 10, 0.01);
    // The partner's room squeezed to half height onto the portal's.
    EXPECT_FLOAT_EQ(entry.z_scale, 0.5f);
    EXPECT_FLOAT_EQ(draw_mirror_set.TransformedHeight(64), 0);
    EXPECT_FLOAT_EQ(draw_mirror_set.TransformedHeight(320), 128);
    EXPECT_FALSE(draw_mirror_set.IsReflective());
    EXPECT_EQ(draw_mirror_set.CountTrueMirrors(), 0);

    // A partner room of at most one unit leaves the portal's own height as the scale.
    draw_mirror_set.PopEntry();
    far_room_.i_c_h = 64.5f;
    draw_mirror_set.PushEntry(&mirror);
    EXPECT_FLOAT_EQ(draw_mirror_set.InnermostEntry().z_scale, 128);
    draw_mirror_set.PopEntry();
}

TEST_F(MirrorsTest, NestedEntriesApplyInnermostFirstAndMultiplyTheirScales)
{
    TestMirrorLine east, west, portal, partner;
    east.Place(512, 256, 512, 0, &room_);
    west.Place(0, 0, 0, 256, &room_);
    portal.Place(0, 0, 0, 128, &room_);
    partner.Place(1000, 500, 1256, 500, &far_room_);
    far_room_.i_c_h = 256;
    portal.line.portal_pair = &partner.line;
    VisibleMirror east_mirror = east.Opening(false), west_mirror = west.Opening(false);
    VisibleMirror portal_mirror = portal.Opening(true);

    walk_mirror_set.PushEntry(&east_mirror);
    walk_mirror_set.PushEntry(&west_mirror);
    // West first (x 100 to -100), then east (-100 to 1124).
    float x = 100, y = 7;
    walk_mirror_set.TransformCoordinate(&x, &y);
    EXPECT_TRUE(PointNear(x, y, 1124, 7));
    // Two mirrors: the winding is back to normal, the facing turned by neither.
    EXPECT_FALSE(walk_mirror_set.IsReflective());
    EXPECT_EQ(walk_mirror_set.CountTrueMirrors(), 2);
    EXPECT_NEAR(walk_mirror_set.TransformAngle(30 * kDegree) / double(kDegree), 30, 0.01);

    // A portal counts for neither parity nor facing flips, only for the scales.
    walk_mirror_set.PushEntry(&portal_mirror);
    EXPECT_FALSE(walk_mirror_set.IsReflective());
    EXPECT_EQ(walk_mirror_set.CountTrueMirrors(), 2);
    EXPECT_FLOAT_EQ(walk_mirror_set.ProductOfXYScales(), 0.5f);
    EXPECT_FLOAT_EQ(walk_mirror_set.ProductOfZScales(), 0.5f);
    // A fourth entry never fits; popping an empty set is as wrong.
    VisibleMirror fourth = east.Opening(false);
    EXPECT_EXIT(walk_mirror_set.PushEntry(&fourth), ::testing::ExitedWithCode(1),
                "Assertion 'active_ < kMaximumMirrors' failed");
    walk_mirror_set.active_ = 0;
    EXPECT_EXIT(walk_mirror_set.PopEntry(), ::testing::ExitedWithCode(1),
                "Assertion 'active_ > 0' failed");
}

TEST_F(MirrorsTest, AMirrorWithoutSegOrAPortalWithoutPartnerIsFatal)
{
    TestMirrorLine portal;
    portal.Place(0, 0, 0, 128, &room_);
    VisibleMirror lonely = portal.Opening(true);
    EXPECT_EXIT(walk_mirror_set.PushEntry(&lonely), ::testing::ExitedWithCode(1),
                "Assertion 'other' failed");
    VisibleMirror empty{};
    EXPECT_EXIT(walk_mirror_set.PushEntry(&empty), ::testing::ExitedWithCode(1),
                "Assertion 'mir->seg' failed");
}

// Evaluates a recorded clip plane at a point of the level.
float PlaneAt(const GLCall &call, float x, float y)
{
    return call.floats[0] * x + call.floats[1] * y + call.floats[2] * 0 + call.floats[3];
}

TEST_F(MirrorsTest, TheClipPlanesKeepTheOpeningAndWhatLiesBehindEachMirror)
{
    // The eye at (256, 128) looks east into a mirror on x = 512 that it sees from 30 degrees
    // left to 30 degrees right.
    view_state.x_ = 256;
    view_state.y_ = 128;
    TestMirrorLine east, west;
    east.Place(512, 256, 512, 0, &room_);
    west.Place(0, 0, 0, 256, &room_);
    VisibleMirror east_mirror = east.Opening(false);
    east_mirror.left = 30 * kDegree;
    east_mirror.right = 0u - 30 * kDegree;
    VisibleMirror west_mirror = west.Opening(false);
    west_mirror.left = 10 * kDegree;
    west_mirror.right = 0u - 10 * kDegree;

    GLRecorder recorder;
    // The walk's set never touches GL.
    walk_mirror_set.PushEntry(&east_mirror);
    walk_mirror_set.PopEntry();
    EXPECT_EQ(recorder.calls().size(), 0u) << recorder.Names();

    draw_mirror_set.PushEntry(&east_mirror);
    std::vector<GLCall> planes;
    for (const GLCall &call : recorder.calls())
    {
        if (call.name == "glClipPlane")
            planes.push_back(call);
    }
    ASSERT_EQ(planes.size(), 3u) << recorder.Names();
    for (int plane = 0; plane < 3; plane++)
        EXPECT_EQ(recorder.Count("glEnable", GL_CLIP_PLANE0 + plane), 1) << plane;
    // Planes 0 and 1: a point straight ahead is kept, points beyond 30 degrees are not.
    const float ahead_x = 256 + 200, ahead_y = 128;
    const float left_x = 256 + 100, left_y = 128 + 100;  // 45 degrees left
    const float right_x = 256 + 100, right_y = 128 - 100;
    EXPECT_GT(PlaneAt(planes[0], ahead_x, ahead_y), 0);
    EXPECT_LT(PlaneAt(planes[0], left_x, left_y), 0);
    EXPECT_GT(PlaneAt(planes[0], right_x, right_y), 0);
    EXPECT_GT(PlaneAt(planes[1], ahead_x, ahead_y), 0);
    EXPECT_LT(PlaneAt(planes[1], right_x, right_y), 0);
    // Plane 2 removes what lies in front of the mirror line, though inside the opening.
    EXPECT_GT(PlaneAt(planes[2], 600, 128), 0);
    EXPECT_LT(PlaneAt(planes[2], 480, 128), 0);
    EXPECT_NEAR(PlaneAt(planes[2], 512, 40), 0, 0.01);

    // The west mirror seen in the east one: its plane is the west line carried through the
    // east mirror (x = 1024), keeping the far side of that image as seen from the eye.
    recorder.Clear();
    draw_mirror_set.PushEntry(&west_mirror);
    planes.clear();
    for (const GLCall &call : recorder.calls())
    {
        if (call.name == "glClipPlane")
            planes.push_back(call);
    }
    ASSERT_EQ(planes.size(), 4u) << recorder.Names();
    EXPECT_EQ(planes[3].arguments[0], GL_CLIP_PLANE0 + 3);
    EXPECT_NEAR(PlaneAt(planes[3], 1024, 17), 0, 0.01);
    EXPECT_LT(PlaneAt(planes[3], 800, 128), 0);
    EXPECT_GT(PlaneAt(planes[3], 1100, 128), 0);

    // Emptied, the set only disables the six planes.
    draw_mirror_set.PopEntry();
    recorder.Clear();
    draw_mirror_set.PopEntry();
    EXPECT_EQ(recorder.Count("glClipPlane"), 0);
    EXPECT_EQ(recorder.Count("glEnable"), 0);
    for (int plane = 0; plane < 6; plane++)
        EXPECT_LE(recorder.Count("glEnable", GL_CLIP_PLANE0 + plane), 0);
}

TEST_F(MirrorsTest, TheTintDeepensWithEveryMirrorItIsSeenThrough)
{
    view_state.x_ = 256;
    view_state.y_ = 128;
    TestMirrorLine glass, outer;
    glass.Place(512, 256, 512, 0, &room_);
    outer.Place(0, 0, 0, 256, &room_);
    VisibleMirror outer_mirror = outer.Opening(false);
    LineType coloured;
    coloured.fx_colour_ = 0x406080FF;
    const struct
    {
        const char *what;
        const LineType *type;
        int depth;  // mirrors the glass is seen through
        uint32_t rgba;
    } cases[] = {
        {"no line type, seen directly", nullptr, 0, 0xFF000026},
        {"coloured, seen directly", &coloured, 0, 0x40608026},
        {"coloured, in one mirror", &coloured, 1, 0x1926333F},
        {"coloured, in two mirrors", &coloured, 2, 0x10182059},
        {"no line type, in two mirrors", nullptr, 2, 0xFF000059},
    };
    GLRecorder recorder;
    for (const auto &c : cases)
    {
        glass.line.special = c.type;
        for (int i = 0; i < c.depth; i++)
            draw_mirror_set.PushEntry(&outer_mirror);
        StartUnitBatch(false);
        DrawMirrorTint(&glass.seg);
        ASSERT_EQ(PendingRenderUnits(), 1) << c.what;
        const RenderUnit &unit = GetPendingRenderUnit(0);
        EXPECT_EQ(unit.blending, kBlendingAlpha) << c.what;
        EXPECT_EQ(unit.tex[0], 0u) << c.what;
        EXPECT_EQ(unit.fog_colour, kPackedColourNone) << c.what;
        ASSERT_EQ(unit.count, 4) << c.what;
        EXPECT_EQ(GetPendingRenderVertex(unit.first).rgba, c.rgba) << c.what;
        // Start at the floor, start at the ceiling, end at the ceiling, end at the floor,
        // through the mirrors it is seen in.
        const float x = c.depth % 2 == 1 ? -512 : 512;
        const float expected[4][3] = {{x, 256, 0}, {x, 256, 128}, {x, 0, 128}, {x, 0, 0}};
        for (int v = 0; v < 4; v++)
        {
            const UnitVertex &vertex = GetPendingRenderVertex(unit.first + v);
            EXPECT_TRUE(
                PointNear(vertex.position[0], vertex.position[1], expected[v][0], expected[v][1]))
                << c.what << " vertex " << v;
            EXPECT_EQ(vertex.position[2], expected[v][2]) << c.what << " vertex " << v;
        }
        EndRenderUnit(0);
        FinishUnitBatch();
        draw_mirror_set.active_ = 0;
    }
}

// The matrix set-ups are recorded, not sent.
class RecordingBackend : public GLRenderBackend
{
public:
    void SetupMatrices(int kind, bool) override { kinds.push_back(kind); }
    std::vector<int> kinds;
};

TEST_F(MirrorsTest, AStandardPortalWithAMiddleImageShowsItAsItsGlass)
{
    constexpr GLuint kGlassTexture = 91;
    RecordingBackend backend;
    RenderBackend *const saved_backend = render_backend;
    render_backend = &backend;
    Image image;
    image.width_ = image.height_ = 64;
    image.scale_x_ = image.scale_y_ = 1;
    image.opacity_ = kOpacitySolid;
    image.texture_cache_.push_back(new TextureCacheRecord{&image, nullptr, kGlassTexture, 0});

    TestMirrorLine portal, partner;
    portal.Place(0, 0, 0, 128, &room_);
    partner.Place(1000, 500, 1128, 500, &far_room_);
    portal.line.portal_pair = &partner.line;
    LineType type;
    type.portal_effect_ = kPortalEffectStandard;
    type.translucency_ = 0.5f;
    type.fx_colour_ = 0xFFFFFFFF;
    portal.line.special = &type;
    side_t side{};
    side.middle.translucency = 1;
    side.middle.x_mat[0] = side.middle.y_mat[1] = 1;
    portal.seg.sidedef = &side;
    VisibleMirror mirror = portal.Opening(true);

    const struct
    {
        const char *what;
        Image *middle;
        int portal_effect;
        GLuint texture;  // bound for the glass, 0 none
        uint8_t alpha;   // of the glass colour
    } cases[] = {
        {"a middle image over a standard portal", &image, kPortalEffectStandard, kGlassTexture,
         127},
        {"no middle image: the tint", nullptr, kPortalEffectStandard, 0, 38},
        {"a camera portal: the tint", &image, kPortalEffectCamera, 0, 38},
    };
    for (const auto &c : cases)
    {
        side.middle.image = c.middle;
        type.portal_effect_ = c.portal_effect;
        GLRecorder recorder;
        SetSolidPass(true);
        StartUnitBatch(true);
        DrawVisibleMirror(&mirror);
        FinishUnitBatch();
        EXPECT_TRUE(IsSolidPass()) << c.what;
        EXPECT_EQ(draw_mirror_set.active_, 0) << c.what;
        int glass_colours = 0;
        bool textured = false;
        std::vector<std::vector<float>> coordinates;
        for (const GLCall &call : recorder.calls())
        {
            if (call.name == "glColor4ub" && call.arguments[3] == c.alpha)
                glass_colours++;
            if (call.name == "glBindTexture" &&
                call.arguments[1] == static_cast<long>(kGlassTexture))
                textured = true;
            if (call.name == "glTexCoord2fv")
                coordinates.push_back(call.floats);
        }
        EXPECT_GE(glass_colours, 1) << c.what << ": " << recorder.Names();
        EXPECT_EQ(textured, c.texture != 0) << c.what;
        if (c.texture != 0)
        {
            // s over the seg's length in image widths, t over the room's height in heights.
            const std::vector<std::vector<float>> expected = {{0, 0}, {0, 2}, {2, 2}, {2, 0}};
            EXPECT_EQ(coordinates, expected) << c.what;
        }
    }
    SetSolidPass(false);
    render_backend = saved_backend;
    delete image.texture_cache_.front();  // the test's own, never uploaded
}
}  // namespace
