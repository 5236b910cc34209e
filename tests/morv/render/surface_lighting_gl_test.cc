// Surface lighting on a real GL context under the virtual display, in a fixture room of one
// wall and one floor: the sector light of the colourmap shader's ramp, and a point light with
// the definitions package's own light disc handed to the light callbacks as the world's light
// walk will hand it, read back.

#include <gtest/gtest.h>

#include <string>

#include "ddf/game.h"
#include "ddf/image.h"
#include "morv/core/console_variable.h"
#include "morv/core/gl/render_state.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/settings.h"
#include "morv/core/view_state.h"
#include "morv/data/data_files.h"
#include "morv/data_file_fixture.h"
#include "morv/images/image_buffer.h"
#include "morv/images/image_creation.h"
#include "morv/images/image_records.h"
#include "morv/images/texture_cache.h"
#include "morv/images/texture_upload.h"
#include "morv/render/colourmap_shader.h"
#include "morv/render/gl/render_backend.h"
#include "morv/render/gl_test_fixture.h"
#include "morv/render/light_test_support.h"
#include "morv/render/surface_fixtures.h"
#include "morv/render/surface_lighting.h"
#include "morv/test_support.h"

namespace
{
// The eye at (128, -200, 64) looking north over a 320 x 200 window: the wall along y = 0
// from x 0 to 256 faces it, the floor lies between.
class LightPassOnContextTest : public GLContextTest
{
protected:
    void SetUp() override
    {
        GLContextTest::SetUp();
        SetArguments({"morvane"});
        InitializeImages();
        const std::string folder = std::string(MORV_SOURCE_DIR) + "/morv_defs";
        ProcessFile(new DataFile(folder, kDataFileBaseFolder));
        DDFReadImages(ReadTextFile(folder + "/images.ddf"));
        AddDDFImageDefinitions();
        saved_dlights_ = dlights;
        dlights = 1;
        view_state = ViewState{};
        view_state.view_window_ = {0, 0, 320, 200};
        view_state.x_ = 128;
        view_state.y_ = -200;
        view_state.z_ = 64;
        view_state.angle_ = 0x40000000;
        view_state.x_slope_ = 1;
        view_state.y_slope_ = 0.625f;
        view_state.forward_[1] = 1;
        view_state.sine_ = 1;
    }
    void TearDown() override
    {
        FreeLightImages();
        FlushImageTextures(false);  // the light ramps too
        default_lighting.ResetToDefault();
        FreeAllImageRecords();
        ResetDataFileState();
        DDFImageInit();
        dlights = saved_dlights_;
        view_state = ViewState{};
        GLContextTest::TearDown();
    }

    // Clears to black, sets the 3D view and sends what the callback emits for the light.
    void DrawLightPass(void (*callback)(MapObject *, void *), MapObject *light, void *surface)
    {
        ClearScreenToBlack();
        render_backend->SetupMatrices(kMatrixSetupWorldSolid);
        StartUnitBatch(false);
        callback(light, surface);
        FinishUnitBatch();
    }

    static int Brightness(uint32_t pixel)
    {
        return GetPackedRed(pixel) + GetPackedGreen(pixel) + GetPackedBlue(pixel);
    }

    int saved_dlights_ = 1;
};

struct RoomWall : WallStrip
{
    RoomWall() : WallStrip(0, 0, 256, 0, 0, 0, 1)
    {
        surface.normal[1] = -1;  // facing south, towards the eye
    }
};

struct RoomFloor : PlaneRectangle
{
    RoomFloor() : PlaneRectangle(0, -150, 256, 0, 0, 1, 0, 1) {}
};

// The base pass of a white wall lit by its sector: the ramp texture's rows are light levels
// and its columns distances, as the driver samples them (the wall is 200 away).
TEST_F(LightPassOnContextTest, SectorLightRampShadesAWhiteWallByLightAndModel)
{
    ImageBuffer white(8, 8, 4);
    white.Clear(255);
    GLuint texture = UploadImageAsTexture(&white, 0, 64);
    struct Case
    {
        int model;
        int light;
        int grey;  // 255 - 8e of the ramp entry e
    };
    const Case cases[] = {
        {kGameLightingDoom, 255, 255},  // bright sectors keep their light at this distance
        {kGameLightingDoom, 96, 23},    // row 24: 59 - 24 - 1280 / 200 = 29
        {kGameLightingFlat, 96, 47},    // 42 - 96 / 6 = 26, whatever the distance
    };
    int brightest = 0;
    for (const Case &c : cases)
    {
        default_lighting.SetInt(c.model);
        region_properties_t properties = {};
        properties.lightlevel_i = c.light;
        properties.fog_color = kPackedColourNone;
        RoomWall wall;
        ClearScreenToBlack();
        render_backend->SetupMatrices(kMatrixSetupWorldSolid);
        StartUnitBatch(false);
        GetColourmapShader(&properties, 0, nullptr)
            ->EmitWorldUnits(GL_POLYGON, 4, texture, 1.0f, &wall.pass, 0, false, &wall.surface,
                             WallVertexCallback);
        FinishUnitBatch();
        const uint32_t pixel = ReadPixel(160, 100);
        EXPECT_TRUE(ColoursNear(pixel, MakePackedColour(c.grey, c.grey, c.grey), 3))
            << "model " << c.model << " light " << c.light << ": " << std::hex << pixel;
        if (c.light == 255)
            brightest = Brightness(pixel);
        else
            EXPECT_GE(brightest, 1.5 * Brightness(pixel));
    }
    render_state->DeleteTexture(&texture);
}

// Screen columns: x 64 on the wall projects to 108.8, x 250 to 257.6; the light's height to
// row 100. The floor point (128, -50, 0) lands at (160, 32).
TEST_F(LightPassOnContextTest, WallFacingTheLightIsBrightestAroundItsProjection)
{
    LightObject light(kDynamicLightTypeAdd, 64, -32, 56);  // centre at eye height
    light.MakePointShader(128);
    RoomWall wall;
    DrawLightPass(WallLightCallback, &light.mo, &wall.surface);
    const int near = Brightness(ReadPixel(109, 100));
    const int far = Brightness(ReadPixel(255, 100));
    EXPECT_GT(near, 3 * 100) << "the light's spot";
    EXPECT_LT(far, near / 4) << "beyond the radius";
    EXPECT_EQ(ReadPixel(109, 190), 0x000000FFu) << "above the wall nothing is drawn";
}

TEST_F(LightPassOnContextTest, LightBehindTheWallLeavesItUnlitUnlessLeaky)
{
    LightObject light(kDynamicLightTypeAdd, 64, 32, 56);
    light.MakePointShader(128);
    RoomWall wall;
    DrawLightPass(WallLightCallback, &light.mo, &wall.surface);
    EXPECT_EQ(Brightness(ReadPixel(109, 100)), 0);
    light.definition.dlight_.leaky_ = true;
    DrawLightPass(WallLightCallback, &light.mo, &wall.surface);
    EXPECT_GT(Brightness(ReadPixel(109, 100)), 3 * 100);
}

TEST_F(LightPassOnContextTest, LightUnderTheFloorDoesNotLightItsUpperFace)
{
    LightObject above(kDynamicLightTypeAdd, 128, -50, 8);
    above.MakePointShader(128);
    RoomFloor floor;
    DrawLightPass(PlaneLightCallback, &above.mo, &floor.surface);
    EXPECT_GT(Brightness(ReadPixel(160, 32)), 3 * 100);

    LightObject under(kDynamicLightTypeAdd, 128, -50, -40);
    under.MakePointShader(128);
    DrawLightPass(PlaneLightCallback, &under.mo, &floor.surface);
    EXPECT_EQ(Brightness(ReadPixel(160, 32)), 0);
}

TEST_F(LightPassOnContextTest, FullbrightViewSendsNoLightPass)
{
    LightObject light(kDynamicLightTypeAdd, 64, -32, 56);
    light.MakePointShader(128);
    RoomWall wall;
    view_state.view_extra_light_ = 255;  // what debug_fullbright gives the view
    DrawLightPass(WallLightCallback, &light.mo, &wall.surface);
    EXPECT_EQ(Brightness(ReadPixel(109, 100)), 0);
    EXPECT_EQ(wall.pass, 1);
}
}  // namespace
