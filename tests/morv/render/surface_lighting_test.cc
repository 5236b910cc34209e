// The lighting of surfaces through the render units: what the wall, plane and flood vertex
// callbacks hand a shader, which lights the light callbacks let reach a surface, and that
// every accepted light adds one additive pass. The last tests draw on a real context.

#include "morv/render/surface_lighting.h"

#include <gtest/gtest.h>

#include "morv/core/gl/render_units.h"
#include "morv/core/settings.h"
#include "morv/core/view_state.h"
#include "morv/images/image_records.h"
#include "morv/images/image_test_support.h"
#include "morv/render/gl_test_fixture.h"
#include "morv/render/light_test_support.h"
#include "morv/render/surface_fixtures.h"

namespace
{
struct VertexOut
{
    float position[3];
    PackedColour colour;
    float texture_coordinates[2];
    float normal[3];
    float lit[3];
};

VertexOut CallVertex(ShaderVertexCallback callback, void *data, int index,
                     PackedColour colour = 0x000000FF)
{
    VertexOut out = {};
    out.colour = colour;
    callback(data, index, out.position, &out.colour, out.texture_coordinates, out.normal, out.lit);
    return out;
}

// A wall from (x1, y1) to (x2, y2), 128 high, facing the right side of that direction.
struct WallQuad : WallStrip
{
    WallQuad(float x1, float y1, float x2, float y2)
        : WallStrip(x1, y1, x2, y2, 42, kBlendingMasked | kBlendingAlpha, 1)
    {
        surface.normal[0] = y2 - y1;  // the right-hand normal
        surface.normal[1] = x1 - x2;
    }
};

// A floor or ceiling square of side 128 around the origin at the given height.
struct PlaneSquare : PlaneRectangle
{
    PlaneSquare(float height, float normal_z)
        : PlaneRectangle(-64, -64, 64, 64, height, normal_z, 43, 1)
    {
    }
};

class SurfaceLightingTest : public ImageStateTest
{
protected:
    void SetUp() override
    {
        ImageStateTest::SetUp();
        InsertImage(image_graphics, "DLIGHT_EXP", CreateDummyImage("DLIGHT_EXP", 0xFFFFFF, 0));
        view_state = ViewState{};
        swirl_mode = 0;
        saved_dlights_ = dlights;
        dlights = 1;
        StartUnitBatch(false);
    }
    void TearDown() override
    {
        EndRenderUnit(0);
        StartUnitBatch(false);
        dlights = saved_dlights_;
        swirl_mode = 0;
        FreeLightImages();
        view_state = ViewState{};
        ImageStateTest::TearDown();
    }

    GLRecorder recorder_;
    FixedSizeBackend backend_;
    BackendSwap backend_swap_{&backend_};
    int saved_dlights_ = 1;
};

TEST_F(SurfaceLightingTest, WallVertexMapsAlongTheLongerDirectionAndWithHeight)
{
    WallQuad east(100, 50, 356, 50);  // along x
    east.surface.s_scale = 0.5f;
    east.surface.s_offset = 3;
    east.surface.t_offset = 0.25f;
    const VertexOut top_end = CallVertex(WallVertexCallback, &east.surface, 2);
    EXPECT_FLOAT_EQ(top_end.texture_coordinates[0], 1 * 0.5f + 3);  // one direction further
    EXPECT_FLOAT_EQ(top_end.texture_coordinates[1], 1.25f);
    EXPECT_FLOAT_EQ(top_end.position[0], 356);
    EXPECT_FLOAT_EQ(top_end.lit[2], 128);  // the lighting point is the vertex
    EXPECT_FLOAT_EQ(top_end.normal[1], -256);

    WallQuad steep(0, 0, 10, 200);  // mostly along y: y decides
    const VertexOut far_end = CallVertex(WallVertexCallback, &steep.surface, 3);
    EXPECT_FLOAT_EQ(far_end.texture_coordinates[0], 1);
    EXPECT_FLOAT_EQ(far_end.texture_coordinates[1], 0);
}

TEST_F(SurfaceLightingTest, VertexColourTakesTheViewMultipliersAndKeepsAlpha)
{
    WallQuad wall(0, 0, 256, 0);
    wall.surface.base_colour = 0xFF8040FF;
    view_state.light_red_ = 0.5f;
    view_state.light_green_ = 1;
    view_state.light_blue_ = 0.25f;
    EXPECT_EQ(CallVertex(WallVertexCallback, &wall.surface, 0, 0x0000007F).colour,
              MakePackedColour(127, 128, 16, 0x7F));
    // The second swirl layer takes each multiplier x 255 over the base channel instead.
    swirl_mode = 2;
    wall.surface.base_colour = 0x40FF08FF;  // 64, 255, 8
    EXPECT_EQ(CallVertex(WallVertexCallback, &wall.surface, 0, 0x00000055).colour,
              MakePackedColour(1, 1, 7, 0x55));  // 127.5 / 64, 255 / 255, 63.75 / 8
}

TEST_F(SurfaceLightingTest, PlaneVertexAppliesOffsetsRotationMatrixAndBob)
{
    PlaneSquare floor(0, 1);
    floor.surface.x_offset = 32;
    floor.surface.matrix[0] = 2;                                                 // s = g / 64 x 2
    const VertexOut plain = CallVertex(PlaneVertexCallback, &floor.surface, 2);  // (64, 64)
    EXPECT_FLOAT_EQ(plain.texture_coordinates[0], (64 + 32) / 64.0f * 2);
    EXPECT_FLOAT_EQ(plain.texture_coordinates[1], 1);

    floor.surface.matrix[0] = 1;
    floor.surface.x_offset = 0;
    floor.surface.rotation = 0x40000000;  // a quarter turn: (g, h) becomes (-h, g)
    const VertexOut turned = CallVertex(PlaneVertexCallback, &floor.surface, 1);  // (64, -64)
    EXPECT_NEAR(turned.texture_coordinates[0], 1, 1e-5);
    EXPECT_NEAR(turned.texture_coordinates[1], 1, 1e-5);

    floor.surface.rotation = 0;
    floor.surface.bob_amplitude = 4;
    view_state.swirl_sine_ = 0.5f;
    const VertexOut bobbing = CallVertex(PlaneVertexCallback, &floor.surface, 0);
    EXPECT_FLOAT_EQ(bobbing.position[2], 2);
    EXPECT_FLOAT_EQ(bobbing.lit[2], 2);
    floor.surface.bob_amplitude = -4;  // only a positive amplitude bobs
    EXPECT_FLOAT_EQ(CallVertex(PlaneVertexCallback, &floor.surface, 0).position[2], 0);
}

TEST_F(SurfaceLightingTest, FloodVertexProjectsFromTheEyeOntoTheFlat)
{
    FloodSurface flood = {};
    flood.x1 = 0;
    flood.y1 = 100;
    flood.x2 = 128;
    flood.y2 = 100;
    flood.bottom = 0;
    flood.top = 32;
    flood.columns = 2;
    flood.rows = 2;
    flood.plane_height = 32;  // a floor flood: the back floor
    flood.eye_x = 0;
    flood.eye_y = 0;
    flood.eye_z = 64;
    flood.base_colour = 0xFFFFFFFF;
    flood.width = flood.height = 64;
    flood.matrix[0] = flood.matrix[3] = 1;
    BuildFloodStrip(&flood, 1);
    ASSERT_EQ(flood.vertex_count, 6);
    EXPECT_FLOAT_EQ(flood.vertices[0][2], 16);  // the second row's bottom
    EXPECT_FLOAT_EQ(flood.vertices[1][2], 32);
    EXPECT_FLOAT_EQ(flood.vertices[2][0], 64);  // the middle column
    EXPECT_FLOAT_EQ(flood.vertices[5][0], 128);
    // (0, 100, 16) seen from (0, 0, 64) meets height 32 at k = 32 / 48.
    const VertexOut low = CallVertex(FloodVertexCallback, &flood, 0);
    EXPECT_FLOAT_EQ(low.position[2], 16);
    EXPECT_FLOAT_EQ(low.lit[1], 100 * 32 / 48.0f);
    EXPECT_FLOAT_EQ(low.lit[2], 32);
    EXPECT_FLOAT_EQ(low.texture_coordinates[1], 100 * 32 / 48.0f / 64);
    // A vertex at the flat's own height is its own point of the flat.
    const VertexOut high = CallVertex(FloodVertexCallback, &flood, 5);
    EXPECT_FLOAT_EQ(high.lit[0], 128);
    EXPECT_FLOAT_EQ(high.lit[1], 100);
    EXPECT_FLOAT_EQ(high.texture_coordinates[0], 2);
}

TEST_F(SurfaceLightingTest, WallLightPassNeedsTheLightInFrontUnlessLeaky)
{
    struct Case
    {
        float light_y;
        bool leaky;
        bool skip_side_test;
        bool passes;
    };
    const Case cases[] = {
        {-32, false, false, true},  // the wall runs east: its front is south
        {32, false, false, false},  // behind
        {0, false, false, true},    // on the line counts as in front
        {32, true, false, true},    // LEAKY lights pass through
        {32, false, true, true},    // and so does a surface that asks for it
    };
    for (const Case &c : cases)
    {
        LightObject light(kDynamicLightTypeModulate, 128, c.light_y, 32);
        light.definition.dlight_.leaky_ = c.leaky;
        light.MakePointShader(200);
        WallQuad wall(0, 0, 256, 0);
        wall.surface.skip_side_test = c.skip_side_test;
        WallLightCallback(&light.mo, &wall.surface);
        ASSERT_EQ(PendingRenderUnits(), c.passes ? 1 : 0) << "light y " << c.light_y;
        EXPECT_EQ(wall.pass, c.passes ? 2 : 1);
        if (c.passes)
        {
            const RenderUnit &unit = GetPendingRenderUnit(0);
            EXPECT_EQ(unit.blending, kBlendingMasked | kBlendingAdd);  // alpha blend replaced
            EXPECT_EQ(unit.tex[0], 42u);
            EXPECT_EQ(unit.pass, 1);
        }
        EndRenderUnit(0);
        StartUnitBatch(false);
    }
}

TEST_F(SurfaceLightingTest, LightInASectorWithVertexSlopesSkipsTheSideTests)
{
    LightObject light(kDynamicLightTypeModulate, 128, 32, -64);
    light.sector.floor_vertex_slope = true;
    light.MakePointShader(200);
    WallQuad wall(0, 0, 256, 0);
    WallLightCallback(&light.mo, &wall.surface);
    PlaneSquare floor(0, 1);
    PlaneLightCallback(&light.mo, &floor.surface);
    EXPECT_EQ(PendingRenderUnits(), 2);
}

TEST_F(SurfaceLightingTest, PlaneLightPassNeedsTheLightsMiddleOnTheLitSide)
{
    struct Case
    {
        float plane_height;
        float normal_z;
        float light_z;  // the light is 16 high: its middle is 8 above
        bool leaky;
        bool passes;
    };
    const Case cases[] = {
        {0, 1, 10, false, true},     // above a floor
        {0, 1, -24, false, false},   // under a floor: its upper face stays dark
        {0, 1, -8, false, false},    // middle exactly on the floor
        {0, 1, -24, true, true},     // LEAKY
        {128, -1, 64, false, true},  // under a ceiling
        {128, -1, 130, false, false},
    };
    for (const Case &c : cases)
    {
        LightObject light(kDynamicLightTypeModulate, 0, 0, c.light_z);
        light.definition.dlight_.leaky_ = c.leaky;
        light.MakePointShader(200);
        PlaneSquare plane(c.plane_height, c.normal_z);
        PlaneLightCallback(&light.mo, &plane.surface);
        EXPECT_EQ(PendingRenderUnits(), c.passes ? 1 : 0)
            << "plane " << c.plane_height << " light z " << c.light_z;
        EndRenderUnit(0);
        StartUnitBatch(false);
    }
}

TEST_F(SurfaceLightingTest, PlaneLightSideTestFollowsThePlaneSlope)
{
    // A floor rising from 0 at x = -64 to 64 at x = 64: at the light (x 32) it is 48 high.
    SlopePlane slope = {-64, 0, 0, 64, 0, 64};
    LightObject light(kDynamicLightTypeModulate, 32, 0, 24);  // middle at 32
    light.MakePointShader(200);
    PlaneSquare floor(0, 1);
    floor.surface.slope = &slope;
    PlaneLightCallback(&light.mo, &floor.surface);
    EXPECT_EQ(PendingRenderUnits(), 0);
    light.mo.z = 48;  // middle at 56
    PlaneLightCallback(&light.mo, &floor.surface);
    EXPECT_EQ(PendingRenderUnits(), 1);
}

TEST_F(SurfaceLightingTest, FloodLightEmitsEveryRowOnTheLitSide)
{
    LightObject light(kDynamicLightTypeModulate, 64, 120, 40);
    light.MakePointShader(200);
    FloodSurface flood = {};
    flood.x2 = 128;
    flood.y1 = flood.y2 = 100;
    flood.top = 32;
    flood.columns = 4;
    flood.rows = 3;
    flood.plane_height = 32;
    flood.eye_z = 64;
    flood.normal[2] = 1;
    flood.width = flood.height = 64;
    int pass = 1;
    flood.pass = SurfacePass{44, 1.0f, 0, false, &pass};
    FloodLightCallback(&light.mo, &flood);
    ASSERT_EQ(PendingRenderUnits(), 3);
    EXPECT_EQ(GetPendingRenderUnit(2).shape, static_cast<GLenum>(GL_QUAD_STRIP));
    EXPECT_EQ(GetPendingRenderUnit(2).count, 10);
    EXPECT_EQ(pass, 4);
    light.mo.z = 0;  // its middle under the flooded floor
    EndRenderUnit(0);
    StartUnitBatch(false);
    FloodLightCallback(&light.mo, &flood);
    EXPECT_EQ(PendingRenderUnits(), 0);
}

TEST_F(SurfaceLightingTest, GlowsPassWithoutASideTest)
{
    LightObject light(kDynamicLightTypeModulate, 128, 32, -100);
    light.definition.glow_type_ = kGlowTypeFloor;
    light.mo.dynamic_light_.shader = CreateSectorGlowShader(&light.mo, 128);
    WallQuad wall(0, 0, 256, 0);  // the glow object stands behind it
    WallGlowCallback(&light.mo, &wall.surface);
    PlaneSquare ceiling(128, -1);
    PlaneGlowCallback(&light.mo, &ceiling.surface);
    ASSERT_EQ(PendingRenderUnits(), 2);
    EXPECT_EQ(GetPendingRenderUnit(0).blending, kBlendingMasked | kBlendingAdd);
    EXPECT_EQ(GetPendingRenderUnit(1).blending, kBlendingAdd);
}

TEST_F(SurfaceLightingTest, NoLightPassWhileTheViewIsFullbrightOrLightsAreOff)
{
    struct Case
    {
        int dlights_setting;
        int extra_light;
        bool passes;
    };
    const Case cases[] = {
        {1, 0, true}, {1, 249, true}, {1, 250, false}, {1, 255, false}, {0, 0, false}};
    for (const Case &c : cases)
    {
        dlights = c.dlights_setting;
        view_state.view_extra_light_ = c.extra_light;
        EXPECT_EQ(DynamicLightPassesWanted(), c.passes);
        LightObject light(kDynamicLightTypeModulate, 128, -32, 32);
        light.MakePointShader(200);
        WallQuad wall(0, 0, 256, 0);
        WallLightCallback(&light.mo, &wall.surface);
        WallGlowCallback(&light.mo, &wall.surface);
        EXPECT_EQ(PendingRenderUnits(), c.passes ? 2 : 0)
            << "dlights " << c.dlights_setting << " extra light " << c.extra_light;
        EndRenderUnit(0);
        StartUnitBatch(false);
    }
}

TEST_F(SurfaceLightingTest, LightWithoutAShaderIsFatal)
{
    LightObject light;
    WallQuad wall(0, 0, 256, 0);
    EXPECT_EXIT(WallLightCallback(&light.mo, &wall.surface), ::testing::ExitedWithCode(1),
                "Assertion 'mo->dynamic_light_.shader' failed");
}
}  // namespace
