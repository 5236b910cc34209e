// The window under the virtual display, the clocks, the frame-rate limiter and the pixel
// aspect ratio.

#include "morv/core/window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kri/message.h"
#include "morv/core/argument_list.h"
#include "morv/core/console_variable.h"
#include "morv/core/gl/render_state.h"
#include "morv/data_file_fixture.h"
#include "morv/render/gl_test_fixture.h"
#include "morv/render/screen_modes.h"
#include "morv/test_support.h"
#include "test_file_text.h"

namespace
{
// A clock the test drives by hand; sleeping advances it.
uint32_t fake_milliseconds = 0;
// Kept in 64 bits so that a test can place the clock beyond the 32-bit range that last_frame_time
// holds.
uint64_t fake_microseconds = 0;
int sleep_calls = 0;

uint32_t FakeMilliseconds()
{
    return fake_milliseconds;
}
uint64_t FakeMicroseconds()
{
    return fake_microseconds;
}
// Advances only the microsecond clock; the millisecond one stays where the test put it.
// FakeSleep(1) adds 1001, slightly more than asked, as a real sleep may.
void FakeSleep(int milliseconds)
{
    sleep_calls++;
    fake_microseconds += static_cast<uint64_t>(milliseconds) * 1000 + 1;  // a spin step too
}
// Spinning reads the clock repeatedly; each read moves it on by a microsecond.
uint64_t TickingMicroseconds()
{
    // Returns the old value and then advances. A loop that waits by reading the clock without
    // sleeping would never end on a clock that stood still.
    return fake_microseconds++;
}

// Puts the hand-driven clock behind the timing functions for each test and restores the real one
// afterwards. The clock and frame state are globals, so SetUp zeroes them to keep one test's time
// out of the next.
class TicClockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fake_milliseconds = 0;
        fake_microseconds = 0;
        sleep_calls = 0;
        SetClockSource(ClockSource{FakeMilliseconds, TickingMicroseconds, FakeSleep});
        last_frame_time = 0;
    }
    void TearDown() override
    {
        ResetClockSource();
        // Puts the limit back to 500 so that the 35, 34 or 0 set by a test does not slow down or
        // free later frames.
        framerate_limit.SetInt(500);
    }
};

TEST_F(TicClockTest, TicsAreThirtyFifthsOfASecondWithoutOverflow)
{
    // Tics are milliseconds * 35 / 1000, rounded down: 28 gives 980 / 1000 = 0 and 29 gives 1015 /
    // 1000 = 1. In the last row the product is 150323855325, which does not fit in 32 bits, so the
    // multiplication has to be done in a wider type.
    const struct
    {
        uint32_t milliseconds;
        int tics;
    } cases[] = {
        {0, 0},     {28, 0},    {29, 1},       {999, 34},
        {1000, 35}, {2000, 70}, {60000, 2100}, {4294967295u, 150323855},
    };
    for (const auto &row : cases)
    {
        EXPECT_EQ(TicsFromMilliseconds(row.milliseconds), row.tics) << row.milliseconds;
        fake_milliseconds = row.milliseconds;
        EXPECT_EQ(GetTimeInTics(), row.tics) << row.milliseconds;
        EXPECT_EQ(GetTimeInMilliseconds(), row.milliseconds);
    }
}

TEST_F(TicClockTest, FrameLimitOf35SpacesFramesAtLeastAPeriodApart)
{
    framerate_limit.SetInt(35);
    // With last_frame_time at 0, five seconds seem to have passed, far more than one period, so
    // the first call must return without sleeping.
    fake_microseconds = 5000000;
    LimitFrameRate();  // first frame: long since the last
    const uint64_t first = last_frame_time;
    EXPECT_EQ(sleep_calls, 0);
    LimitFrameRate();
    // One period is 1000000 / 35 = 28571 microseconds, rounded down. The upper bound leaves room
    // for a few clock reads but not for another sleep of 1001, so sleeping has to stop before the
    // deadline and spinning cover the rest.
    EXPECT_GE(last_frame_time - first, 28571u);
    EXPECT_LT(last_frame_time - first, 28571u + 20);  // sleeps, then spins the last ms
    EXPECT_GE(sleep_calls, 1);
    LimitFrameRate();
    // Measured from the first frame, so two waits must add up to at least 57142 microseconds.
    EXPECT_GE(last_frame_time - first, 2 * 28571u);
}

TEST_F(TicClockTest, FrameLimitBelow35MeansNoWaitAtAll)
{
    for (int limit : {0, 34})
    {
        framerate_limit.SetInt(limit);
        // Replaces the ticking clock with one that reading does not move, so only a sleep could
        // change the time checked below.
        SetClockSource(ClockSource{FakeMilliseconds, FakeMicroseconds, FakeSleep});
        fake_microseconds = 1000;
        // Just one microsecond has passed since the last frame, so a limit in force would have to
        // wait here. The value 34 is the highest that still means no limit.
        last_frame_time = 999;
        LimitFrameRate();
        EXPECT_EQ(sleep_calls, 0) << limit;
        EXPECT_EQ(fake_microseconds, 1000u) << limit;
    }
}

TEST_F(TicClockTest, WrappedMicrosecondReadingCountsAsAPassedPeriod)
{
    framerate_limit.SetInt(35);
    // Unsigned 32-bit subtraction would give 0x10 - 0xFFFFFF00 = 0x110, only 272 microseconds and
    // well short of a period. Expecting no sleep therefore requires the smaller reading itself to
    // count as time passed.
    last_frame_time = 0xFFFFFF00u;
    fake_microseconds = 0x100000010ull;  // the low 32 bits wrapped past zero
    LimitFrameRate();
    EXPECT_EQ(sleep_calls, 0);
    // The first read returns 0x100000010, cut to 0x10. Another read would give 0x11, so the stored
    // time must be the one that ended the wait.
    EXPECT_EQ(last_frame_time, 0x10u);
}

TEST(PixelAspectRatioTest, FollowsTheModeTheDesktopAndTheForcedValue)
{
    // A forced value of 0 leaves the ratio to be computed. For 1280x1024 that is 1.77777 * 0.8,
    // about 1.42. The 0.1 and 1.2 rows differ only in the forced value, which shows that it takes
    // effect only above 0.1.
    const struct
    {
        int display_mode, width, height, desktop_width, desktop_height;
        float forced, expected;
    } cases[] = {
        {1, 1920, 1080, 1920, 1080, 0, 1.77777f * 1080 / 1920},  // about 1.0
        {0, 1280, 1024, 1280, 1024, 0, 1.77777f * 1024 / 1280},  // 5:4 desktop: about 1.42
        {0, 800, 600, 1920, 1080, 0, 1.0f},                      // wide desktop: square
        {0, 800, 600, 1920, 1080, 0.1f, 1.0f},                   // 0.1 is not above 0.1
        {0, 800, 600, 1920, 1080, 1.2f, 1.2f},
    };
    for (const auto &row : cases)
    {
        displaymode = row.display_mode;
        screenwidth = row.width;
        screenheight = row.height;
        desktop_resolution_width.SetInt(row.desktop_width);
        desktop_resolution_height.SetInt(row.desktop_height);
        forced_pixel_aspect_ratio.SetFloat(row.forced);
        ComputePixelAspectRatio();
        EXPECT_NEAR(pixel_aspect_ratio.float_value_, row.expected, 1e-4) << row.width;
    }
    EXPECT_NEAR(pixel_aspect_ratio.float_value_, 1.2f, 1e-6);
    // The forced value is a global setting and would otherwise override the ratio in later tests.
    forced_pixel_aspect_ratio.SetFloat(0);
}

TEST(ScreenModeListTest, EquivalentDepthsShareOneEntryAndPrefer16And32)
{
    // The mode list is global, so it is emptied here and again at the end to keep the counts and
    // indices independent of other tests.
    ClearScreenModes();
    // Seven registrations make four entries. The 24 does not displace the 32 already held, while a
    // later 32 replaces 24 and a later 16 replaces 15. The final mode matches an entry in size and
    // depth but has another window mode, so it stays separate.
    RegisterScreenMode(ScreenMode{1920, 1080, 32, 0});
    RegisterScreenMode(ScreenMode{1920, 1080, 24, 0});
    RegisterScreenMode(ScreenMode{800, 600, 24, 0});
    RegisterScreenMode(ScreenMode{800, 600, 32, 0});
    RegisterScreenMode(ScreenMode{640, 480, 15, 0});
    RegisterScreenMode(ScreenMode{640, 480, 16, 0});
    RegisterScreenMode(ScreenMode{640, 480, 16, 1});
    ASSERT_EQ(screen_modes.size(), 4u);
    EXPECT_EQ(screen_modes[0]->depth, 32);
    EXPECT_EQ(screen_modes[1]->depth, 32);
    EXPECT_EQ(screen_modes[2]->depth, 16);
    EXPECT_EQ(screen_modes[3]->window_mode, 1);
    EXPECT_TRUE(DepthsEquivalent(15, 16));
    EXPECT_TRUE(DepthsEquivalent(32, 24));
    EXPECT_FALSE(DepthsEquivalent(16, 24));

    // The list is printed through log_file, so a temporary file captures it. Rewinding is needed
    // between writing and reading the same stream, and the pointer is cleared after closing so
    // that later messages do not reach a closed file.
    log_file = std::tmpfile();
    PrintAvailableResolutions();
    std::rewind(log_file);
    // The zeroed buffer is filled to one byte less than its size, which keeps the text terminated
    // for the string comparison.
    char text[512] = {};
    EXPECT_GT(std::fread(text, 1, sizeof(text) - 1, log_file), 0u);
    std::fclose(log_file);
    log_file = nullptr;
    EXPECT_STREQ(text,
                 "Available Resolutions:\n"
                 "  1920x1080 @ 32 win   800x 600 @ 32 win   640x 480 @ 16 win\n"
                 "   640x 480 @ 16 BL\n");
    ClearScreenModes();
}

// The real window under the test run's virtual display (1280x1024, 24 bits).
class GraphicsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only the program name is given, so options from an earlier test do not carry over. A
        // test that needs options replaces this list before calling StartupGraphics.
        const char *arguments[] = {"morvane"};
        InitializeArguments(1, arguments);
        log_file = std::tmpfile();
        ResetWindowState();
        // Passing 0 starts no SDL subsystem, which leaves bringing up video to the code under
        // test.
        ASSERT_EQ(SDL_Init(0), 0);
    }
    void TearDown() override
    {
        // The window state is reset while SDL is still running and the log is still open; SDL_Quit
        // has to come last.
        ResetWindowState();
        std::fclose(log_file);
        log_file = nullptr;
        SDL_Quit();
    }
    ScreenSettingsKeeper screen_settings_;  // puts back the mode the window changed
    std::string Log() { return ReadFileText(log_file); }

    // The video driver option exports its value to the environment; it must not reach the
    // tests that follow.
    ScopedEnvironment video_driver_{"SDL_VIDEODRIVER", std::getenv("SDL_VIDEODRIVER")};
};

TEST_F(GraphicsTest, DefaultScreenBecomesTheDesktopInABorderlessWindow)
{
    // No desktop is this large, so the sizes checked below can only come from StartupGraphics
    // replacing them before the window is opened.
    screenwidth = screenheight = 1000000;
    displaymode = kWindowModeBorderless;
    StartupGraphics();
    EXPECT_EQ(screenwidth, desktop_resolution_width.value_);
    EXPECT_EQ(screenheight, desktop_resolution_height.value_);
    EXPECT_GT(screenwidth, 0);
    EXPECT_EQ(borderless_mode.width, screenwidth);
    EXPECT_EQ(borderless_mode.window_mode, kWindowModeBorderless);

    SetInitialResolution();
    ASSERT_NE(sdl_window, nullptr);
    ASSERT_NE(gl_context, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(sdl_window), "Morvane 1.53");
    EXPECT_EQ(screenwidth, desktop_resolution_width.value_);
    EXPECT_TRUE(mouse_grabbed);
    EXPECT_FALSE(ignore_mouse);

    const std::string log = Log();
    EXPECT_NE(log.find("SDL_Video_Driver: "), std::string::npos) << log;
    const std::string desktop = "Desktop resolution: " + std::to_string(screenwidth) + "x" +
                                std::to_string(screenheight) + "\n";
    EXPECT_NE(log.find(desktop), std::string::npos) << log;
    EXPECT_NE(log.find("StartupGraphics: initialisation OK\n"), std::string::npos) << log;
    const std::string trying = "SetScreenSize: trying " + std::to_string(screenwidth) + "x" +
                               std::to_string(screenheight) + " " +
                               std::to_string(borderless_mode.depth) + "bpp (borderless)\n";
    EXPECT_NE(log.find(trying), std::string::npos) << log;
    // Both texts were found above, so comparing their positions proves that startup finished
    // before the first mode was tried.
    EXPECT_LT(log.find("StartupGraphics: initialisation OK"), log.find("SetScreenSize: trying"));

    // The context the checks accepted is at least OpenGL 1.3.
    int major = 0, minor = 0;
    ASSERT_EQ(std::sscanf(reinterpret_cast<const char *>(glGetString(GL_VERSION)), "%d.%d", &major,
                          &minor),
              2);
    // The minor number matters only for major version 1: 1.2 fails, while 1.3 and 2.0 pass.
    EXPECT_TRUE(major > 1 || minor >= 3);
    EXPECT_TRUE(SDL_GL_ExtensionSupported("GL_ARB_texture_non_power_of_two"));
}

TEST_F(GraphicsTest, WindowedModeIsRememberedAndFramesAreClearedToBlack)
{
    displaymode = kWindowModeWindowed;
    screenwidth = 640;
    screenheight = 480;
    screendepth = 32;
    StartupGraphics();
    SetInitialResolution();
    ASSERT_NE(sdl_window, nullptr);
    int width = 0, height = 0;
    SDL_GetWindowSize(sdl_window, &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(toggle_windowed_width.value_, 640);
    EXPECT_EQ(toggle_windowed_height.value_, 480);
    EXPECT_EQ(toggle_windowed_window_mode.value_, kWindowModeWindowed);
    EXPECT_NE(Log().find("SetScreenSize: trying 640x480 32bpp (windowed)\n"), std::string::npos);

    // The buffer is first painted white, so a black pixel proves that StartFrame cleared it. The
    // 9s in the array would likewise remain if glReadPixels wrote nothing. The pixel is read
    // before FinishFrame, while the frame is still being drawn.
    render_state->ClearColor(0xFFFFFFFF);
    render_state->Clear(GL_COLOR_BUFFER_BIT);
    StartFrame();
    unsigned char pixel[4] = {9, 9, 9, 9};
    glReadPixels(320, 240, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 0);
    FinishFrame();
    EXPECT_GE(fractional_tic, 0.0f);
    EXPECT_LT(fractional_tic, 1.0f);

    // An existing window changes size in place.
    ASSERT_TRUE(SetScreenSize(ScreenMode{800, 600, 32, kWindowModeWindowed}));
    EXPECT_NE(Log().find("SetScreenSize: mode now 800x600 32bpp\n"), std::string::npos);
}

TEST_F(GraphicsTest, MouseGrabFollowsGrabMouseAndShutdownIsHarmlessTwice)
{
    displaymode = kWindowModeWindowed;
    screenwidth = 320;
    screenheight = 240;
    StartupGraphics();
    SetInitialResolution();
    SetMouseGrab(false);
    EXPECT_FALSE(mouse_grabbed);
    EXPECT_TRUE(ignore_mouse);
    EXPECT_FALSE(SDL_GetRelativeMouseMode());

    // The next frame grabs again, in relative mode only while grab_mouse is on.
    grab_mouse.modified_ = 0;
    FinishFrame();
    EXPECT_TRUE(mouse_grabbed);
    EXPECT_TRUE(SDL_GetRelativeMouseMode());
    grab_mouse.SetInt(0);
    SetMouseGrab(false);
    FinishFrame();  // grab_mouse changed: the wanted state (released) is applied again
    EXPECT_FALSE(mouse_grabbed);
    // The change was consumed by the frame before, so this one grabs. With grab_mouse at 0 the
    // mouse counts as grabbed but relative mode stays off.
    FinishFrame();
    EXPECT_TRUE(mouse_grabbed);
    EXPECT_FALSE(SDL_GetRelativeMouseMode());
    // Restores the setting for later tests, and the release below makes the final check start from
    // an ungrabbed mouse.
    grab_mouse.SetInt(1);
    SetMouseGrab(false);

    ShutdownGraphics();
    EXPECT_TRUE(graphics_shutdown);
    EXPECT_EQ(sdl_window, nullptr);
    EXPECT_EQ(gl_context, nullptr);
    EXPECT_TRUE(screen_modes.empty());
    ShutdownGraphics();
    SetMouseGrab(true);  // nothing happens once shut down
    EXPECT_FALSE(mouse_grabbed);
}

TEST_F(GraphicsTest, VideoDriverOptionIsLoggedAndExported)
{
    const char *arguments[] = {"morvane", "-videodriver", "x11"};
    // Replaces the list made in SetUp and must precede StartupGraphics, which reads the option.
    InitializeArguments(3, arguments);
    StartupGraphics();
    EXPECT_NE(Log().find("SDL_Video_Driver: x11\n"), std::string::npos);
    EXPECT_STREQ(std::getenv("SDL_VIDEODRIVER"), "x11");
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
}

TEST_F(GraphicsTest, NoGrabOptionTurnsGrabMouseOff)
{
    const char *arguments[] = {"morvane", "-nograb"};
    InitializeArguments(2, arguments);
    StartupGraphics();
    EXPECT_EQ(grab_mouse.value_, 0);
}
}  // namespace
