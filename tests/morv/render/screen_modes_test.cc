// Screen modes: the list, stepping through it, the start-up fall-back and the borderless
// toggle through a stand-in for the window change, and a real change under the virtual
// display.

#include "morv/render/screen_modes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morv/core/console_variable.h"
#include "morv/core/gl/render_state.h"
#include "morv/core/settings.h"
#include "morv/core/window.h"
#include "morv/render/gl/render_backend.h"
#include "morv/render/gl_test_fixture.h"
#include "morv/render/screen_wipe.h"

namespace
{
// Every window change asked for, in order, so that a test can check the whole fall-back sequence
// and not just its outcome. Tests clear it between steps.
std::vector<ScreenMode> attempts;
std::vector<ScreenMode> working_modes;  // the modes the stand-in accepts
// Sampled inside the setter because the order matters: a look after the change could not tell
// whether the wipe ended before or after the window was touched.
bool wipe_running_at_attempt = false;

// All four fields must agree, so depths 24 and 32 differ here, although the mode list treats them
// as equivalent.
bool SameMode(const ScreenMode &a, const ScreenMode &b)
{
    return a.width == b.width && a.height == b.height && a.depth == b.depth &&
           a.window_mode == b.window_mode;
}

// Logs the request first, so refused modes show up in attempts as well, then accepts it only if it
// is in working_modes; with that list empty every change fails. It does not touch the current
// screen settings, so any change a test sees in them comes from the code being tested.
bool StandInSetScreenSize(const ScreenMode &mode)
{
    attempts.push_back(mode);
    wipe_running_at_attempt = screen_wipe.kind != kScreenWipeNone;
    for (const ScreenMode &working : working_modes)
    {
        if (SameMode(working, mode))
            return true;
    }
    return false;
}

// Turns {800, 600, 32, 0} into "800x600@32win". Any window mode other than zero prints as BL.
std::string Describe(const ScreenMode &mode)
{
    return std::to_string(mode.width) + "x" + std::to_string(mode.height) + "@" +
           std::to_string(mode.depth) + (mode.window_mode ? "BL" : "win");
}

// A space follows each mode, the last one included, which is why the expected strings end in a
// space.
std::string Describe(const std::vector<ScreenMode> &modes)
{
    std::string text;
    for (const ScreenMode &mode : modes)
        text += Describe(mode) + " ";
    return text;
}

class ScreenModesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearScreenModes();
        attempts.clear();
        working_modes.clear();
        saved_desktop_ = borderless_mode;
        borderless_mode = ScreenMode{1920, 1080, 24, kWindowModeBorderless};
        SetScreenSizeSetter(StandInSetScreenSize);
        BindScreenModeSeams();  // the toggle tests call through the seam
    }
    void TearDown() override
    {
        SetScreenSizeSetter(nullptr);
        ClearScreenModes();
        borderless_mode = saved_desktop_;
    }
    // Sets the four values that SetInitialResolution tries first and that ChangeResolution returns
    // to when a new mode is refused.
    void Configure(const ScreenMode &mode)
    {
        screenwidth = mode.width;
        screenheight = mode.height;
        screendepth = mode.depth;
        displaymode = mode.window_mode;
    }
    ScreenMode Current() const { return {screenwidth, screenheight, screendepth, displaymode}; }

    ScreenMode saved_desktop_;
    ScreenSettingsKeeper screen_settings_;
};

TEST_F(ScreenModesTest, RegisteringEquivalentDepthsKeepsOneEntryPreferring16And32)
{
    // Each pair is registered in both orders, since the kept depth must not depend on which came
    // first: 24 then 32 and 32 then 24 both leave 32. The last row is a plain duplicate.
    const struct
    {
        int first, second, kept;
    } cases[] = {{32, 24, 32}, {24, 32, 32}, {15, 16, 16}, {16, 15, 16}, {24, 24, 24}};
    for (const auto &row : cases)
    {
        ClearScreenModes();
        RegisterScreenMode(ScreenMode{1920, 1080, row.first, kWindowModeWindowed});
        RegisterScreenMode(ScreenMode{1920, 1080, row.second, kWindowModeWindowed});
        ASSERT_EQ(screen_modes.size(), 1u) << row.first << " then " << row.second;
        EXPECT_EQ(screen_modes[0]->depth, row.kept) << row.first << " then " << row.second;
    }
}

TEST_F(ScreenModesTest, SteppingMovesThroughTheListAndBetweenWindowModes)
{
    // The largest size is listed only at 16 bits, so that a step up from a 32-bit mode meets an
    // entry it has to pass over.
    for (const ScreenMode &mode : {ScreenMode{640, 480, 32, 0}, ScreenMode{800, 600, 32, 0},
                                   ScreenMode{1024, 768, 32, 0}, ScreenMode{1280, 1024, 16, 0}})
        RegisterScreenMode(mode);

    ScreenMode mode = {800, 600, 32, kWindowModeWindowed};
    EXPECT_TRUE(StepScreenMode(&mode, kScreenModeStepSize, 1));
    EXPECT_EQ(Describe(mode), "1024x768@32win");
    EXPECT_FALSE(StepScreenMode(&mode, kScreenModeStepSize, 1));  // 1280x1024 is 16 bits
    EXPECT_EQ(Describe(mode), "1024x768@32win");
    EXPECT_TRUE(StepScreenMode(&mode, kScreenModeStepSize, -1));
    EXPECT_TRUE(StepScreenMode(&mode, kScreenModeStepSize, -1));
    EXPECT_EQ(Describe(mode), "640x480@32win");
    // At either end of the list a step returns false and leaves the mode as it was; it does not
    // wrap round.
    EXPECT_FALSE(StepScreenMode(&mode, kScreenModeStepSize, -1));

    mode = ScreenMode{800, 600, 32, kWindowModeWindowed};
    EXPECT_TRUE(StepScreenMode(&mode, kScreenModeStepWindowMode, 1));
    EXPECT_EQ(Describe(mode), "1920x1080@24BL");                 // the desktop mode
    EXPECT_TRUE(StepScreenMode(&mode, kScreenModeStepSize, 1));  // borderless stays desktop
    EXPECT_EQ(Describe(mode), "1920x1080@24BL");
    // The earlier 800x600 is not remembered, so the search starts from 1920x1080. By size
    // 1280x1024 would be nearer, but it has 16 bits, while the desktop's 24 bits count as
    // equivalent to 32.
    EXPECT_TRUE(StepScreenMode(&mode, kScreenModeStepWindowMode, 1));
    EXPECT_EQ(Describe(mode), "1024x768@32win");  // nearest listed to the desktop size
    // With two window modes, stepping back leads to the same place as stepping forward.
    EXPECT_TRUE(StepScreenMode(&mode, kScreenModeStepWindowMode, -1));
    EXPECT_EQ(Describe(mode), "1920x1080@24BL");

    ClearScreenModes();
    mode = ScreenMode{1920, 1080, 24, kWindowModeBorderless};
    // Leaving borderless needs a listed windowed mode to go to. Without one the step fails and the
    // desktop mode stays.
    EXPECT_FALSE(StepScreenMode(&mode, kScreenModeStepWindowMode, -1));  // empty list
    EXPECT_EQ(Describe(mode), "1920x1080@24BL");
}

TEST_F(ScreenModesTest, StartUpFallsBackInOrderOfLikenessToTheConfiguredMode)
{
    for (const ScreenMode &mode :
         {ScreenMode{640, 480, 16, 0}, ScreenMode{1280, 1024, 32, 1}, ScreenMode{1024, 768, 32, 0},
          ScreenMode{1024, 600, 32, 0}, ScreenMode{800, 600, 32, 0}, ScreenMode{1600, 900, 32, 0}})
        RegisterScreenMode(mode);
    // This mode is not listed but is still tried first. Of the listed widths 1024 is 24 away, 800
    // is 200 and 1600 is 600. The two entries 1024 wide are split by height: 768 is 68 from 700,
    // while 600 is 100 away.
    Configure(ScreenMode{1000, 700, 32, kWindowModeWindowed});
    // Only the 16-bit mode is accepted, so every windowed 32-bit candidate has to be refused
    // before it. The borderless 1280x1024 would rank behind it and is never attempted.
    working_modes = {ScreenMode{640, 480, 16, 0}};
    SetInitialResolution();
    // Windowed first, 32-bit class first, nearest width, then nearest height.
    EXPECT_EQ(Describe(attempts),
              "1000x700@32win 1024x768@32win 1024x600@32win 800x600@32win 1600x900@32win "
              "640x480@16win ");
    EXPECT_EQ(Describe(Current()), "640x480@16win");  // the configuration takes its values
    EXPECT_EQ(screen_modes.size(), 6u);               // not added again
}

TEST_F(ScreenModesTest, BorderlessStartTakesTheDesktopAndAWorkingConfiguredModeIsListed)
{
    // The impossible size shows that a borderless start ignores the configured width and height.
    Configure(ScreenMode{1000000, 1000000, 32, kWindowModeBorderless});
    working_modes = {borderless_mode};
    SetInitialResolution();
    EXPECT_EQ(Describe(attempts), "1920x1080@24BL ");
    EXPECT_EQ(Describe(Current()), "1920x1080@24BL");

    attempts.clear();
    Configure(ScreenMode{720, 400, 32, kWindowModeWindowed});
    working_modes = {ScreenMode{720, 400, 32, 0}};
    SetInitialResolution();
    // A count of one also shows that the borderless start above added nothing to the list.
    ASSERT_EQ(screen_modes.size(), 1u);
    EXPECT_EQ(Describe(*screen_modes[0]), "720x400@32win");
}

TEST_F(ScreenModesTest, ChangeFallsBackToTheOldModeAndEndsAWipeFirst)
{
    Configure(ScreenMode{800, 600, 32, kWindowModeWindowed});
    working_modes = {ScreenMode{800, 600, 32, 0}, ScreenMode{1024, 768, 32, 0}};
    screen_wipe.kind = kScreenWipeCrossfade;  // a running wipe (no texture)
    EXPECT_TRUE(ChangeResolution(ScreenMode{1024, 768, 32, 0}));
    EXPECT_FALSE(wipe_running_at_attempt);
    EXPECT_EQ(screen_wipe.kind, kScreenWipeNone);
    EXPECT_EQ(Describe(Current()), "1024x768@32win");

    attempts.clear();
    // 640x480 is refused, so the mode in force, by now 1024x768, is set again. The call returns
    // false even though the window is left in a usable mode.
    EXPECT_FALSE(ChangeResolution(ScreenMode{640, 480, 32, 0}));
    EXPECT_EQ(Describe(attempts), "640x480@32win 1024x768@32win ");
    EXPECT_EQ(Describe(Current()), "1024x768@32win");

    attempts.clear();
    working_modes.push_back(borderless_mode);
    EXPECT_TRUE(ChangeResolution(ScreenMode{320, 200, 16, kWindowModeBorderless}));
    EXPECT_EQ(Describe(attempts), "1920x1080@24BL ");  // borderless is always the desktop
}

TEST_F(ScreenModesTest, ToggleWithoutARecordedWindowedSizeUsesTheNearestListedWindowedMode)
{
    GLRecorder recorder;  // the soft re-initialisation's GL state goes nowhere
    for (const ScreenMode &mode : {ScreenMode{800, 600, 32, 0}, ScreenMode{1600, 900, 32, 0}})
        RegisterScreenMode(mode);
    Configure(borderless_mode);
    // Zeros mean that no windowed size is recorded. The choice then goes by distance from the
    // desktop's width: 1600 is 320 away and 800 is 1120 away, so 1600x900 wins although it was
    // registered second.
    toggle_windowed_width.SetInt(0);
    toggle_windowed_height.SetInt(0);
    toggle_windowed_depth.SetInt(0);
    working_modes = {ScreenMode{1600, 900, 32, 0}, ScreenMode{800, 600, 32, 0}, borderless_mode};
    ToggleBorderlessFullscreen();
    EXPECT_EQ(Describe(attempts), "1600x900@32win ");  // never a 0x0 window
    EXPECT_EQ(Describe(Current()), "1600x900@32win");

    attempts.clear();
    ToggleBorderlessFullscreen();
    EXPECT_EQ(Describe(Current()), "1920x1080@24BL");

    attempts.clear();
    // A recorded size takes precedence over the nearest listed one, which would again be 1600x900.
    toggle_windowed_width.SetInt(800);
    toggle_windowed_height.SetInt(600);
    toggle_windowed_depth.SetInt(32);
    ToggleBorderlessFullscreen();
    EXPECT_EQ(Describe(attempts), "800x600@32win ");
}

using ScreenModesDeathTest = ScreenModesTest;

TEST_F(ScreenModesDeathTest, FailuresThatLeaveNoModeStop)
{
    ScreenMode mode = {800, 600, 32, 0};
    // The expected text is a regular expression, hence the escaped bars. A step may only be 1 or
    // -1.
    EXPECT_DEATH(StepScreenMode(&mode, kScreenModeStepSize, 2), "dir == 1 \\|\\| dir == -1");
    Configure(ScreenMode{800, 600, 32, 0});
    EXPECT_DEATH(SetInitialResolution(), "Unable to set any resolutions!");
    // Both the new mode and the configured 800x600 are refused, which leaves no mode to return to.
    EXPECT_DEATH(ChangeResolution(ScreenMode{640, 480, 32, 0}),
                 "Switch back to old resolution failed!");
}

// A real change of the window under the virtual display.
class ScreenModeChangeTest : public GLContextTest
{
protected:
    // The context starts at a size other than the 800x600 asked for later, so the resize is a real
    // one.
    int ScreenWidth() const override { return 640; }
    int ScreenHeight() const override { return 480; }
};

TEST_F(ScreenModeChangeTest, ChangeToAWindowedModeResizesAndReSendsTheDefaultState)
{
    render_state->Enable(GL_BLEND);  // left over from before the change
    // Both settings differ from the values expected below, so the checks pass only if the default
    // state is really sent again after the change.
    render_state->DepthFunction(GL_ALWAYS);
    ASSERT_TRUE(ChangeResolution(ScreenMode{800, 600, 32, kWindowModeWindowed}));
    SoftInitializeResolution();
    EXPECT_NE(Log().find("SetScreenSize: mode now 800x600 32bpp"), std::string::npos) << Log();
    EXPECT_EQ(screenwidth, 800);
    EXPECT_EQ(screenheight, 600);
    // GL itself is asked here rather than render_state, so the check covers what reached the
    // context.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint depth_function = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depth_function);
    EXPECT_EQ(depth_function, GL_LEQUAL);

    StartFrame();
    render_backend->SetupMatrices(kMatrixSetupScreen2D, false);
    // The quad covers x 799 to 800 and y 599 to 600, a single pixel that lies outside the old
    // 640x480 area.
    DrawQuad(799, 599, 800, 600, 0xFFFFFFFF);  // the top right pixel of the new size
    std::vector<uint8_t> pixels(800 * 600 * 4);
    render_backend->ReadScreen(800, 600, 800 * 4, pixels.data());
    // Rows run from the bottom up at four bytes a pixel, so this is the last pixel in the buffer.
    // Its left neighbour must stay black, which would fail if the picture were stretched from the
    // old size.
    EXPECT_EQ(pixels[(599 * 800 + 799) * 4], 0xFF);
    EXPECT_EQ(pixels[(599 * 800 + 798) * 4], 0x00);
    FinishFrame();
}
}  // namespace
