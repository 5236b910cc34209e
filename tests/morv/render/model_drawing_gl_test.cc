// Models drawn on a real GL context under the virtual display and read back: a plate model
// standing in front of the eye shows where the frame blend puts it and whose normals light
// it, the light above 255 reaches the screen through the further passes, a weapon model
// turns between tics only while the game runs, and inside one and two mirrors the culling
// keeps the faces the mirrors show.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ddf/states.h"
#include "ddf/thing_definition.h"
#include "kri/colour.h"
#include "morv/core/console_variable.h"
#include "morv/core/game_settings.h"
#include "morv/core/gl/render_state.h"
#include "morv/core/settings.h"
#include "morv/core/view_state.h"
#include "morv/core/window.h"
#include "morv/images/image_records.h"
#include "morv/images/texture_cache.h"
#include "morv/render/gl/render_backend.h"
#include "morv/render/gl_test_fixture.h"
#include "morv/render/light_shader.h"
#include "morv/render/light_test_support.h"
#include "morv/render/md2_models.h"
#include "morv/render/mirror_fixtures.h"
#include "morv/render/mirrors.h"
#include "morv/render/model_file_writer.h"
#include "morv/render/model_test_support.h"
#include "morv/rules/player.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"

namespace
{
constexpr BAMAngle kDegree = kBAMAnglePerDegree;
constexpr uint8_t kNormalUp = 5, kNormalDown = 84;  // of the MD2 normal table
constexpr float kPlateHalfSize = 10;

// One frame of a plate model: a square 20 units wide and high in the model's y-z plane (x 0),
// centred on y = centre and z = 0, every normal the same.
struct PlateFrame
{
    float centre;
    uint8_t normal;
};

// The plate as one triangle strip, wound so that its front (clockwise, as the renderer takes
// front faces) faces a viewer on the model's -x side (the eye of a model at yaw 0 in front of
// it), or its +x side.
MD2Fixture PlateModel(bool faces_plus_x, const std::vector<PlateFrame> &frames)
{
    MD2Fixture model;
    model.vertices_per_frame = 4;
    // Corners by (y, z): 0 low low, 1 high low, 2 low high, 3 high high. Seen from +x (y to
    // the right) 0, 1, 2 runs counter-clockwise, seen from -x clockwise.
    const int order[4] = {0, faces_plus_x ? 2 : 1, faces_plus_x ? 1 : 2, 3};
    model.commands = {4};
    for (const int corner : order)
    {
        model.commands.push_back(FloatWord((corner & 1) ? 1.0f : 0.0f));
        model.commands.push_back(FloatWord((corner & 2) ? 1.0f : 0.0f));
        model.commands.push_back(corner);
    }
    model.commands.push_back(0);
    for (size_t i = 0; i < frames.size(); i++)
    {
        MD2FixtureFrame frame;
        frame.name = "plate" + std::to_string(i + 1);
        const float size = 2 * kPlateHalfSize / 255;
        frame.scale[1] = frame.scale[2] = size;
        frame.translate[1] = frames[i].centre - kPlateHalfSize;
        frame.translate[2] = -kPlateHalfSize;
        for (int corner = 0; corner < 4; corner++)
            frame.vertices.push_back({{0, static_cast<uint8_t>((corner & 1) ? 255 : 0),
                                       static_cast<uint8_t>((corner & 2) ? 255 : 0),
                                       frames[i].normal}});
        model.frames.push_back(frame);
    }
    return model;
}

std::unique_ptr<MD2Model> LoadPlate(bool faces_plus_x, const std::vector<PlateFrame> &frames)
{
    return LoadModelFromBytes<MD2Model>(MD2LoadModel,
                                        WriteMD2Bytes(PlateModel(faces_plus_x, frames)));
}

// The eye at the origin, level, looking east over a 320 x 200 window with a 90-degree view:
// a point d ahead and l to the left shows in column 160 - 160 l / d, and a height h at row
// 100 + 160 h / d (rows counted from the bottom).
class ModelOnContextTest : public GLContextTest
{
protected:
    void SetUp() override
    {
        GLContextTest::SetUp();
        FreeAllImageRecords();
        InitializeImages();
        view_state = ViewState{};
        view_state.view_window_ = {0, 0, 320, 200};
        view_state.x_slope_ = 1;
        view_state.y_slope_ = 0.625f;
        view_state.cosine_ = 1;
        view_state.forward_[0] = 1;
        view_state.up_[2] = 1;
        view_state.right_[1] = -1;
        saved_dlights_ = dlights;
        saved_detail_ = detail_level;
        dlights = 1;
        detail_level = 1;

        // A dark sector: what lights the model is the floor glow below it.
        sector_.f_h = -64;
        sector_.c_h = 128;
        sector_.props.fog_color = kPackedColourNone;
        sector_.props.lightlevel_i = 0;
        subsector_.sector = &sector_;
        glow_.definition.glow_type_ = kGlowTypeFloor;
        glow_.mo.dynamic_light_.dlight_qty = 200;
        glow_.mo.dynamic_light_.shader = &light_;
        sector_.glow_things = &glow_.mo;

        mo_.radius = 16;
        mo_.height = 20;
        mo_.visibility = 1;
        mo_.info_ = &definition_;
        mo_.state_ = &state_;
        mo_.subsector_ = &subsector_;
        PaintSkin(0xFFFFFF);
    }
    void TearDown() override
    {
        while (draw_mirror_set.HasActiveEntries())
            draw_mirror_set.PopEntry();
        glow_.mo.dynamic_light_.shader = nullptr;
        dlights = saved_dlights_;
        detail_level = saved_detail_;
        paused = false;
        fractional_tic = 0;
        view_state = ViewState{};
        FlushImageTextures(false);
        skin_.reset();
        FreeAllImageRecords();
        GLContextTest::TearDown();
    }

    // A solid skin of one colour (0xRRGGBB); only before it is first drawn.
    void PaintSkin(uint32_t colour)
    {
        skin_.reset(CreateDummyImage("PLATE_SKIN", colour, colour));
    }

    // Clears the screen and the depth buffer, then draws the model at (x, y, 0) as the world
    // drawing does: 3D matrices, depth test on.
    void DrawAt(MD2Model *model, float x, float y, float lerp, int frame1 = 0,
                int frame2 = 0, bool is_weapon = false)
    {
        ClearScreenToBlack();
        render_backend->SetupMatrices(kMatrixSetupWorldSolid, true);
        render_state->Enable(GL_DEPTH_TEST);
        DrawInPlace(model, x, y, lerp, frame1, frame2, is_weapon);
    }
    void DrawInPlace(MD2Model *model, float x, float y, float lerp, int frame1 = 0,
                     int frame2 = 0, bool is_weapon = false)
    {
        MD2RenderModel(model, skin_.get(), is_weapon, frame1, frame2, lerp, x, y, 0, &mo_,
                       &sector_.props, 1.0f, 1.0f, 0.0f, 0);
        render_state->Disable(GL_DEPTH_TEST);
    }
    static bool IsDark(uint32_t pixel)
    {
        return GetPackedRed(pixel) + GetPackedGreen(pixel) + GetPackedBlue(pixel) < 12;
    }

    MapObjectDefinition definition_;
    State state_;
    sector_t sector_ = {};
    Subsector subsector_ = {};
    MapObject mo_;
    FixedLightShader light_;
    LightObject glow_;
    std::unique_ptr<Image> skin_;
    int saved_dlights_ = 0, saved_detail_ = 0;
};

// Frame 1 stands 50 to the left and faces up, frame 2 50 to the right and faces down; the
// glow lights upward normals green and the others red. 200 ahead, 50 to a side is 40 columns.
TEST_F(ModelOnContextTest, TheFrameBlendPlacesThePlateBetweenItsFramesAndHalfWayTakesFrameTwosLight)
{
    const std::unique_ptr<MD2Model> plate =
        LoadPlate(false, {{50, kNormalUp}, {-50, kNormalDown}});
    light_.up.modulate_green = 200;
    light_.down.modulate_red = 200;
    const struct
    {
        float lerp;
        int column;
        uint32_t colour;
    } cases[] = {
        {0.0f, 120, 0x00C800FF},  {0.25f, 140, 0x00C800FF}, {0.49f, 159, 0x00C800FF},
        {0.5f, 160, 0xC80000FF},  {0.75f, 180, 0xC80000FF}, {1.0f, 200, 0xC80000FF},
    };
    for (const auto &c : cases)
    {
        DrawAt(plate.get(), 200, 0, c.lerp, 0, 1);
        EXPECT_TRUE(ColoursNear(ReadPixel(c.column, 100), c.colour, 4)) << "lerp " << c.lerp;
        // Nothing of the plate is left at the other end of its way, nor above it.
        const int elsewhere = c.lerp < 0.5f ? 200 : 120;
        EXPECT_TRUE(IsDark(ReadPixel(elsewhere, 100))) << "lerp " << c.lerp;
        EXPECT_TRUE(IsDark(ReadPixel(c.column, 120))) << "lerp " << c.lerp;
    }
}

// A grey skin (128): the modulate pass shows the light up to 255 of it, each further pass
// adds the next 256 blended additively, and additive light comes last, untextured.
TEST_F(ModelOnContextTest, LightAbove255ReachesTheScreenThroughTheFurtherPasses)
{
    PaintSkin(0x808080);
    const std::unique_ptr<MD2Model> plate = LoadPlate(false, {{0, kNormalUp}});
    const struct
    {
        int detail, modulate, add;
        int red;  // on the screen
    } cases[] = {
        {0, 250, 0, 125},
        {0, 300, 0, 128 + 22},  // the second pass adds red 44 of the grey: 22
        {1, 300, 0, 128 + 22},  // more passes, the same light
        {0, 600, 0, 255},       // two full passes
        {0, 0, 90, 90},         // only the additive pass shows
    };
    for (const auto &c : cases)
    {
        detail_level = c.detail;
        light_.up = {};
        light_.up.modulate_red = c.modulate;
        light_.up.add_red = c.add;
        DrawAt(plate.get(), 200, 0, 0);
        const uint32_t pixel = ReadPixel(160, 100);
        EXPECT_NEAR(GetPackedRed(pixel), c.red, 3)
            << "detail " << c.detail << " light " << c.modulate << " + " << c.add;
        EXPECT_LE(GetPackedGreen(pixel), 3) << "light " << c.modulate;
    }
}

// The weapon turns from 90 degrees right to straight ahead over the tic: half way it stands
// at 45 degrees, its plate (50 to the model's left) 35 ahead and 35 to the left of its place
// (column 136); paused it shows the current angle, 50 to the left (column 120).
TEST_F(ModelOnContextTest, AWeaponModelTurnsBetweenTicsUnlessTheGameIsPaused)
{
    const std::unique_ptr<MD2Model> plate = LoadPlate(false, {{50, kNormalUp}});
    light_.up.modulate_green = 200;
    Player player;
    mo_.player_ = &player;
    mo_.old_angle = 0u - 90 * kDegree;
    mo_.angle = 0;
    fractional_tic = 0.5f;
    for (const bool pause : {false, true})
    {
        paused = pause;
        DrawAt(plate.get(), 200, 0, 0, 0, 0, true);
        const int shown = pause ? 120 : 136, other = pause ? 136 : 120;
        EXPECT_TRUE(ColoursNear(ReadPixel(shown, 100), 0x00C800FF, 4)) << "paused " << pause;
        EXPECT_TRUE(IsDark(ReadPixel(other, 100))) << "paused " << pause;
    }
    // A thing's model is never turned between tics: it shows its current angle.
    paused = false;
    mo_.player_ = nullptr;
    DrawAt(plate.get(), 200, 0, 0);
    EXPECT_TRUE(ColoursNear(ReadPixel(120, 100), 0x00C800FF, 4));
}

// A thing at (50, 0) facing east, between the eye and a mirror on x = 100; behind the eye a
// second mirror on x = -100 faces the first. In the east mirror its image stands at
// (150, 0) and shows the face it turns to the mirror (+x); in the west mirror seen in the
// east one it stands at (450, 0) and shows its -x face, as it does seen directly. Each case
// draws the plate wound to face one way; the other must be culled.
TEST_F(ModelOnContextTest, InsideOneAndTwoMirrorsTheCullingKeepsTheFacesTheMirrorsShow)
{
    light_.up.modulate_green = 200;
    TestMirrorLine east, west;
    east.Place(100, 100, 100, -100, &sector_);
    west.Place(-100, -100, -100, 100, &sector_);
    VisibleMirror east_mirror = east.Opening(false);
    east_mirror.left = 40 * kDegree;
    east_mirror.right = 0u - 40 * kDegree;
    VisibleMirror west_mirror = west.Opening(false);
    west_mirror.left = 30 * kDegree;
    west_mirror.right = 0u - 30 * kDegree;
    VisibleMirror *const mirrors[2] = {&east_mirror, &west_mirror};
    const float drawn_x[3] = {150, 150, 450};
    const struct
    {
        int mirrors;
        bool faces_plus_x;
        bool shown;
    } cases[] = {
        {0, false, true}, {0, true, false}, {1, true, true},
        {1, false, false}, {2, false, true}, {2, true, false},
    };
    for (const auto &c : cases)
    {
        const std::unique_ptr<MD2Model> plate = LoadPlate(c.faces_plus_x, {{0, kNormalUp}});
        ClearScreenToBlack();
        render_backend->SetupMatrices(kMatrixSetupWorldSolid, true);
        render_state->Enable(GL_DEPTH_TEST);
        for (int i = 0; i < c.mirrors; i++)
            draw_mirror_set.PushEntry(mirrors[i]);
        DrawInPlace(plate.get(), drawn_x[c.mirrors], 0, 0);
        while (draw_mirror_set.HasActiveEntries())
            draw_mirror_set.PopEntry();
        const uint32_t pixel = ReadPixel(160, 100);
        const bool lit = ColoursNear(pixel, 0x00C800FF, 4);
        EXPECT_EQ(lit, c.shown) << c.mirrors << " mirrors, facing +x " << c.faces_plus_x << ": "
                                << std::hex << pixel;
        EXPECT_TRUE(lit || IsDark(pixel)) << std::hex << pixel;
    }
}

}  // namespace
