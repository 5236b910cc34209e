// The view set-up from a camera: field of view, zoom, eye position and interpolation, the
// clip window, height zones, and the camera player's view effects.

#include "morv/render/world_view.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ddf/colourmap.h"
#include "morv/core/console.h"
#include "morv/core/console_variable.h"
#include "morv/core/game_flags.h"
#include "morv/core/game_settings.h"
#include "morv/core/settings.h"
#include "morv/core/view_state.h"
#include "morv/core/window.h"
#include "morv/render/gl/render_backend.h"
#include "morv/render/gl_test_fixture.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/player.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"

// Drives the view set-up with a hand-built camera and reads the results back from the global
// view_state. Three fixtures stack: the first places the camera and its player, the second adds
// two colourmaps for the effect tests, and the third adds a GL recorder and an invulnerable player
// for the overlay tests. Inputs come from globals as well as from the camera, so a test sets what
// it needs, runs the set-up and then checks, and TearDown puts back the globals it lists.
// view_state itself is not reset, so a check tells about the latest set-up call.
extern ConsoleVariable field_of_view;
extern ConsoleVariable power_fade_out;
extern ConsoleVariable debug_fullbright;

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr BAMAngle kDegree = kBAMAnglePerDegree;

class ViewSetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With these numbers a player's eye is at 16 + 41 = 57, well between the floor at 0 and
        // the ceiling at 128, so holding the eye inside the room changes nothing unless a test
        // moves it.
        camera_.x = 100;
        camera_.y = 200;
        camera_.z = 16;
        camera_.height = 56;
        camera_.floorz = 0;
        camera_.ceilingz = 128;
        // This links the player to the camera but not the camera to the player. A test that wants
        // a player's view also sets camera_.player_.
        player_.map_object_ = &camera_;
        player_.view_z_ = 41;
        // Not zero, because on the first tic the eye is not interpolated.
        level_time = 10;
        fractional_tic = 0;
        paused = false;
    }
    void TearDown() override
    {
        // These globals outlive the fixture, so a value left behind would reach the next test in
        // the same process.
        field_of_view.ResetToDefault();
        power_fade_out.ResetToDefault();
        debug_fullbright.ResetToDefault();
        level_time = 0;
        fractional_tic = 0;
        paused = false;
        reduce_flash = 0;
        invuln_fx = 1;
    }
    void Setup(bool full_height = false, float widen = 1.0f)
    {
        // The fixed window gives the vertical slopes the tests expect: 200 / 320 = 0.625 at full
        // height and 168 / 320 = 0.525 otherwise.
        SetupViewState(0, 0, 320, 200, &camera_, full_height, widen);
    }
    MapObject camera_;
    Player player_;
};

TEST_F(ViewSetupTest, FieldOfViewIsClampedAndNinetyIsExact)
{
    struct Case
    {
        const char *fov;
        bool full_height;
        float widen;
        double degrees;  // the field of view used
    };
    // 1 is raised to 5 and 400 lowered to 175, which keeps the tangent of the half angle above
    // zero and finite. The row of 60 gives 0.625 x 0.577 = 0.361 vertically and 1.25 x 0.577 =
    // 0.722 horizontally.
    const Case cases[] = {
        {"1", false, 1.0f, 5},   {"400", false, 1.0f, 175}, {"60", true, 1.25f, 60},
        {"90", false, 1.0f, 90}, {"90", true, 1.333f, 90},
    };
    for (const Case &test : cases)
    {
        field_of_view.SetText(test.fov);
        Setup(test.full_height, test.widen);
        const float aspect = test.full_height ? 0.625f : 0.525f;
        // The tangent of 45 degrees is 1, but worked out from a rounded pi it can miss by a bit.
        // The comparison here is exact, so 90 must leave the aspect and the widening factor
        // untouched.
        if (test.degrees == 90)
        {
            EXPECT_EQ(view_state.y_slope_, aspect) << test.fov;
            EXPECT_EQ(view_state.x_slope_, test.widen) << test.fov;
        }
        else
        {
            // Half the field of view in radians, hence 360 and not 180.
            const double tangent = std::tan(test.degrees * kPi / 360.0);
            EXPECT_NEAR(view_state.y_slope_, aspect * tangent, 1e-5) << test.fov;
            EXPECT_NEAR(view_state.x_slope_, test.widen * tangent, 1e-5) << test.fov;
        }
        EXPECT_EQ(view_state.widen_, test.widen);
        EXPECT_FALSE(view_state.zoomed_);
    }
}

// The zoom angle takes the place of the field of view and is halved the same way: tan 15 degrees =
// 0.268, so the slopes come to 0.141 and 0.402. The widening factor still applies to the
// horizontal one alone.
TEST_F(ViewSetupTest, AZoomedPlayerNarrowsBothSlopes)
{
    camera_.player_ = &player_;
    player_.zoom_fov_ = 30;
    Setup(false, 1.5f);
    const double zoom = std::tan(30 * kPi / 360.0);
    EXPECT_TRUE(view_state.zoomed_);
    EXPECT_NEAR(view_state.y_slope_, 0.525 * zoom, 1e-6);
    EXPECT_NEAR(view_state.x_slope_, 1.5 * zoom, 1e-6);
}

TEST_F(ViewSetupTest, ASteepPitchTurnsAngularClippingOff)
{
    struct Case
    {
        double pitch_degrees;
        bool clipped;
    };
    // cos - sin x 0.525: 0.045 at 60 degrees, 0.0055 at 62, negative looking straight down.
    const Case cases[] = {{0, true}, {60, true}, {62, false}, {-62, false}, {-89, false}};
    for (const Case &test : cases)
    {
        // Goes through a signed integer because converting a negative double straight to an
        // unsigned type is undefined. From int32_t the value wraps, so -62 degrees becomes 298.
        camera_.vertangle =
            static_cast<BAMAngle>(static_cast<int32_t>(test.pitch_degrees * kDegree));
        Setup();
        if (test.clipped)
        {
            const double pitch = test.pitch_degrees * kPi / 180;
            // How far forward the steeper edge of the view still reaches on the ground plane. As
            // it nears zero the horizontal angle needed to cover the view nears 90 degrees on each
            // side, and below zero the view takes in what lies behind the eye.
            const double d = std::cos(pitch) - std::sin(std::fabs(pitch)) * 0.525;
            const BAMAngle a = static_cast<BAMAngle>(std::atan(1.0 / d) * 4294967296.0 / (2 * kPi));
            // The window is a little wider than the geometry asks: 2982616 of the 4294967296 units
            // in a turn is about a quarter of a degree. Level, that makes 45.25 degrees on each
            // side.
            EXPECT_NEAR(static_cast<double>(view_state.clip_left_), a + 2982616.0, 64.0)
                << test.pitch_degrees;
            // Unsigned wrap-around gives the mirror image of the left edge.
            EXPECT_EQ(view_state.clip_right_, 0u - view_state.clip_left_);
            EXPECT_EQ(view_state.clip_scope_, 2 * view_state.clip_left_);
        }
        else
        {
            // A scope of half a turn goes with fixed edges at 45 and 315 degrees. Here the scope
            // is not twice the left edge, so the two must not be derived from each other.
            EXPECT_EQ(view_state.clip_scope_, 0x80000000u) << test.pitch_degrees;
            EXPECT_EQ(view_state.clip_left_, 0x20000000u);
            EXPECT_EQ(view_state.clip_right_, 0xE0000000u);
        }
    }
}

// The two angles lie 256 units either side of zero. The signed difference is 512, so half way is 0
// and a quarter of the way is -128, or 0xFFFFFF80. Averaging the raw unsigned values would turn
// the eye to face backwards at 0x80000000.
TEST_F(ViewSetupTest, APlayerEyeBlendsBetweenTicsTheShortWayRound)
{
    camera_.player_ = &player_;
    camera_.interpolate = true;
    camera_.old_x = 90;
    camera_.old_y = 220;
    camera_.old_z = 8;
    player_.previous_view_z_ = 40;
    camera_.old_angle = 0xFFFFFF00u;
    camera_.angle = 0x00000100u;

    struct Case
    {
        float fraction;
        BAMAngle angle;
        float x, y, z;
    };
    // The height adds two blends, the body's z and the player's view height: at one half, 12 +
    // 40.5 = 52.5. At fraction 0 the old tic is used whole, 8 + 40 = 48.
    const Case cases[] = {
        {0.5f, 0, 95, 210, 12 + 40.5f},
        {0.25f, 0xFFFFFF80u, 92.5f, 215, 10 + 40.25f},
        {0, 0xFFFFFF00u, 90, 220, 48},
    };
    for (const Case &test : cases)
    {
        fractional_tic = test.fraction;
        Setup();
        EXPECT_EQ(view_state.angle_, test.angle) << test.fraction;
        EXPECT_FLOAT_EQ(view_state.x_, test.x);
        EXPECT_FLOAT_EQ(view_state.y_, test.y);
        EXPECT_FLOAT_EQ(view_state.z_, test.z);
    }

    // Paused, with the console open, or on the first tic: the eye sits on the current tic.
    fractional_tic = 0.5f;
    // Each pass turns on just one of the three conditions. The fraction stays at one half, so a
    // blend that slipped through would show as x 95 in place of 100.
    for (int hold = 0; hold < 3; hold++)
    {
        paused = hold == 0;
        console_visible = hold == 1 ? 1 : 0;
        level_time = hold == 2 ? 0 : 10;
        Setup();
        EXPECT_EQ(view_state.angle_, camera_.angle) << hold;
        EXPECT_EQ(view_state.x_, camera_.x);
        EXPECT_EQ(view_state.y_, camera_.y);
        EXPECT_EQ(view_state.z_, camera_.z + player_.view_z_);
    }
    // TearDown does not restore this one.
    console_visible = 0;
}

TEST_F(ViewSetupTest, TheEyeStaysTwoUnitsFromFloorAndCeilingAndCamerasUseTheirHeight)
{
    camera_.player_ = &player_;
    struct Case
    {
        float view_z;
        float eye;
    };
    // The body stands at z 16, so 200 would put the eye at 216 and -100 at -84. The last two rows
    // overstep by one unit only: 127 becomes 126 and 1 becomes 2.
    const Case cases[] = {{41, 57}, {200, 126}, {-100, 2}, {111, 126}, {-15, 2}};
    for (const Case &test : cases)
    {
        player_.view_z_ = test.view_z;
        Setup();
        EXPECT_FLOAT_EQ(view_state.z_, test.eye) << test.view_z;
    }
    // A camera without a player: nine tenths of its height, not held.
    camera_.player_ = nullptr;
    // The eye comes to 170.4, above the ceiling at 128, which shows that the limits are not
    // applied.
    camera_.z = 120;
    Setup();
    EXPECT_FLOAT_EQ(view_state.z_, 120 + 56 * 9 / 10.0f);
}

TEST_F(ViewSetupTest, MouselookAndWeaponKickMakeThePlayerPitch)
{
    camera_.player_ = &player_;
    camera_.vertangle = 10 * kDegree;
    player_.kick_offset_ = 0;
    level_game_flags.mouselook_ = true;
    Setup();
    EXPECT_EQ(view_state.vertical_angle_, 10 * kDegree);
    level_game_flags.mouselook_ = false;
    Setup();
    EXPECT_EQ(view_state.vertical_angle_, 0u);
    // With mouselook off the camera's own 10 degrees are ignored, so the kick is the whole pitch.
    player_.kick_offset_ = -1;  // atan(-1): 315 degrees
    Setup();
    EXPECT_NEAR(static_cast<double>(view_state.vertical_angle_), 0xE0000000u, 2.0);
    // Puts the flag back, as TearDown does not. No set-up follows, so the next check still reads
    // the pitch from the kick.
    level_game_flags.mouselook_ = true;
    // Half of 45 degrees. The value is positive although the pitch is downward.
    EXPECT_NEAR(view_state.pitch_half_tangent_, std::tan(22.5 * kPi / 180), 1e-6);
}

// An angle of 90 degrees looks along +y, which puts +x on the right. With no pitch, up is straight
// along z.
TEST_F(ViewSetupTest, TheOrientationVectorsFollowAngleAndPitch)
{
    camera_.angle = 90 * kDegree;
    camera_.vertangle = 0;
    Setup();
    EXPECT_NEAR(view_state.forward_[0], 0, 1e-6);
    EXPECT_NEAR(view_state.forward_[1], 1, 1e-6);
    EXPECT_NEAR(view_state.right_[0], 1, 1e-6);
    EXPECT_NEAR(view_state.right_[1], 0, 1e-6);
    EXPECT_NEAR(view_state.up_[2], 1, 1e-6);
    EXPECT_NEAR(view_state.sine_, 1, 1e-6);
}

TEST_F(ViewSetupTest, TheHeightZoneComparesTheEyeWithTheHeightSector)
{
    sector_t height = {};
    sector_t sector = {};
    height.i_f_h = 0;
    height.i_c_h = 64;
    // Each sector points at its own properties, so comparing addresses tells which of the two the
    // view took.
    height.p = &height.props;
    sector.heightsec = &height;
    sector.p = &sector.props;
    Subsector subsector = {};
    subsector.sector = &sector;
    camera_.subsector_ = &subsector;
    // A camera without a player has its eye at nine tenths of its height. A height of zero makes
    // the eye equal to camera_z.
    camera_.height = 0;
    struct Case
    {
        float camera_z;
        int zone;
        const region_properties_t *properties;
    };
    // Above the ceiling and below the floor of the height sector its properties are used, between
    // them those of the sector itself. An eye exactly at 64 still counts as between.
    const Case cases[] = {
        {100, 1, &height.props},
        {32, 2, &sector.props},
        {-20, 3, &height.props},
        {64, 2, &sector.props},
    };
    for (const Case &test : cases)
    {
        camera_.z = test.camera_z;
        Setup();
        EXPECT_EQ(view_state.height_zone_, test.zone) << test.camera_z;
        EXPECT_EQ(view_state.properties_, test.properties) << test.camera_z;
        EXPECT_EQ(view_state.subsector_, &subsector);
    }
    sector.heightsec = nullptr;
    Setup();
    EXPECT_EQ(view_state.height_zone_, 0);
}

// ---- View effects --------------------------------------------------------------------

class ViewEffectsTest : public ViewSetupTest
{
protected:
    void SetUp() override
    {
        ViewSetupTest::SetUp();
        // Red is the top byte and alpha the lowest.
        green_.gl_color_ = 0x40FF80FF;  // 0.25, 1, 0.5
        white_.gl_color_ = 0xFFFFFFFF;
    }
    Colourmap green_, white_;
};

TEST_F(ViewEffectsTest, PowersChooseColourmapLightAndMultipliers)
{
    struct Case
    {
        const char *name;
        int power;
        int left;
        int fade_out;
        int invulnerability_fx;
        bool green_colourmap;
        // expected
        bool view_colourmap;
        int extra_light;
        float red, green, blue;
    };
    // The tics left set the strength, full from 175 up. With 87 left the light is 87 x 255 / 175 =
    // 126.8, cut to 126, and red falls from 1 towards 0.25 by 87 / 175, to 0.627. In the blink row
    // 100 is 64 + 32 + 4, so the mask changes nothing.
    const Case cases[] = {
        {"invulnerable textured", 0, 200, 1, 1, false, true, 255, 1, 1, 1},
        {"invulnerable simple", 0, 200, 1, 0, false, false, 255, 0.9f, 0.9f, 0.9f},
        // Blink bit clear under 175 tics without fading: no effect at all.
        {"invulnerable blink off", 0, 100 & ~8, 0, 1, false, false, 0, 1, 1, 1},
        {"night vision full", 7, 200, 1, 1, true, false, 255, 0.25f, 1, 0.5f},
        {"night vision half", 7, 87, 1, 1, true, false, 126, 1 - 0.75f * 87 / 175, 1,
         1 - 0.5f * 87 / 175},
        {"light goggles", 5, 175, 1, 1, false, false, 255, 1, 1, 1},
        {"berserk", 1, 200, 1, 1, true, false, 0, 0.25f, 1, 0.5f},
        {"nothing left", 5, 0, 1, 1, false, false, 0, 1, 1, 1},
    };
    camera_.player_ = &player_;
    for (const Case &test : cases)
    {
        // A fresh player for each row, so that no power carries over from the row before.
        Player player;
        player.map_object_ = &camera_;
        player.powers_[test.power] = 100;
        player.effect_left_ = test.left;
        player.effect_colourmap_ = test.green_colourmap ? &green_ : &white_;
        power_fade_out.SetText(test.fade_out ? "1" : "0");
        invuln_fx = test.invulnerability_fx;
        SetupPlayerViewEffects(&player);
        EXPECT_EQ(view_state.view_colourmap_ != nullptr, test.view_colourmap) << test.name;
        EXPECT_EQ(view_state.view_extra_light_, test.extra_light) << test.name;
        // The tolerance covers the byte steps of the colours: 0x40 / 255 is 0.251 and 0x80 / 255
        // is 0.502.
        EXPECT_NEAR(view_state.light_red_, test.red, 0.003) << test.name;
        EXPECT_NEAR(view_state.light_green_, test.green, 0.003) << test.name;
        EXPECT_NEAR(view_state.light_blue_, test.blue, 0.003) << test.name;
    }
}

TEST_F(ViewEffectsTest, ExtraLightAndFullbrightWithoutPowers)
{
    player_.extra_light_ = 2;
    SetupPlayerViewEffects(&player_);
    // Each step of extra_light_ is worth 16 light levels.
    EXPECT_EQ(view_state.view_extra_light_, 32);
    SetupPlayerViewEffects(nullptr);
    EXPECT_EQ(view_state.view_extra_light_, 0);
    debug_fullbright.SetText("1");
    SetupPlayerViewEffects(nullptr);
    EXPECT_EQ(view_state.view_extra_light_, 255);
    // Fullbright turns night vision's tint off.
    player_.powers_[7] = 100;
    player_.effect_left_ = 200;
    player_.effect_colourmap_ = &green_;
    SetupPlayerViewEffects(&player_);
    EXPECT_EQ(view_state.view_extra_light_, 255);
    // Red tells the two apart, since the green colourmap would make it 0.25.
    EXPECT_EQ(view_state.light_red_, 1.0f);
}

}  // namespace

// ---- Overlays through a recording GL ---------------------------------------------------

namespace
{
class OverlayTest : public ViewEffectsTest
{
protected:
    void SetUp() override
    {
        ViewEffectsTest::SetUp();
        // Filled in by hand because the overlay tests never run the view set-up.
        view_state.view_window_ = {0, 0, 320, 200};
        player_.powers_[0] = 100;  // invulnerable
        player_.effect_colourmap_ = &white_;
    }
    // Vertices sent, and whether the inverting blend was chosen.
    int Vertices() const { return recorder_.Count("glVertex3fv"); }
    // These factors give source x (1 - destination), so a white quad turns 0.25 into 0.75. Both
    // factors must match for a call to count.
    int InvertBlends() const
    {
        int count = 0;
        for (const GLCall &call : recorder_.calls())
        {
            if (call.name == "glBlendFunc" && call.arguments[0] == GL_ONE_MINUS_DST_COLOR &&
                call.arguments[1] == GL_ZERO)
                count++;
        }
        return count;
    }
    GLRecorder recorder_;
};

TEST_F(OverlayTest, SimpleInvulnerabilityInvertsTheViewOnlyOnBlinkTicsOrWithMuchLeft)
{
    invuln_fx = 0;
    power_fade_out.SetText("0");
    struct Case
    {
        int left;
        bool inverted;
    };
    // 175 or more: always; below, only where bit value 8 of the tics left is set.
    // effect_left_ never exceeds 175, which has bit value 8 set.
    const Case cases[] = {{175, true}, {168, true}, {120, true}, {119, false}, {7, false}};
    // 168 is 128 + 32 + 8 and 120 is 64 + 32 + 16 + 8, so both have the bit. 119 is one tic later
    // and has lost it.
    for (const Case &test : cases)
    {
        recorder_.Clear();
        player_.effect_left_ = test.left;
        DrawInvulnerabilityOverlay(&player_);
        EXPECT_EQ(InvertBlends() > 0, test.inverted) << test.left;
    }
    // The textured form is the view colourmap: no quad.
    invuln_fx = 1;
    recorder_.Clear();
    player_.effect_left_ = 175;
    DrawInvulnerabilityOverlay(&player_);
    EXPECT_EQ(InvertBlends(), 0);
}

TEST_F(OverlayTest, ReducedFlashesDrawThinBoxesInPlaceOfFullQuads)
{
    reduce_flash = 1;
    player_.effect_left_ = 100;
    recorder_.Clear();
    DrawInvulnerabilityOverlay(&player_);
    EXPECT_GT(InvertBlends(), 0);
    // Four quads of four vertices each.
    EXPECT_EQ(Vertices(), 16);  // the four bars of a thin box

    // A damage flash: one full-screen quad, or four bars with reduce_flash.
    player_.powers_[0] = 0;
    player_.damage_count_ = 40;
    player_.damage_colour_ = 0xFF0000FF;
    for (const int reduced : {0, 1})
    {
        reduce_flash = reduced;
        recorder_.Clear();
        DrawPaletteFlashOverlay(&player_);
        EXPECT_EQ(Vertices(), reduced ? 16 : 4) << reduced;
    }
    // No damage and no bonus: nothing.
    player_.damage_count_ = 0;
    // Back to full quads, so the zero count is not owed to the reduced form.
    reduce_flash = 0;
    recorder_.Clear();
    DrawPaletteFlashOverlay(&player_);
    EXPECT_EQ(Vertices(), 0);
}
}  // namespace
