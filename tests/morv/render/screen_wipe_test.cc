// Screen wipes: the alpha patterns, melt columns and step clock as tables, and captured
// pictures fading, melting and blanking on a real context.

#include "morv/render/screen_wipe.h"

#include <gtest/gtest.h>

#include <vector>

#include "ddf/font.h"
#include "morv/core/gl/render_state.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/settings.h"
#include "morv/core/window.h"
#include "morv/program/main_loop.h"
#include "morv/render/gl/render_backend.h"
#include "morv/render/gl_test_fixture.h"
#include "morv/screens/hud_font.h"

namespace
{
uint32_t test_milliseconds = 0;
uint32_t TestMilliseconds()
{
    return test_milliseconds;
}
uint64_t TestMicroseconds()
{
    return 0;
}
// Sleeping passes no time, so a loop waiting for the clock to advance would never end; the display
// test turns the frame limit off for that reason.
void TestSleep(int) {}

// Moves the tic clock to a whole tic.
void SetTic(int tic)
{
    // A second has 35 tics, and the division rounds up so that the tic has really begun. Tic 1010
    // begins at 28857.14 ms: 28858 gives 1010 when converted back, while 28857 would still be tic
    // 1009.
    test_milliseconds = static_cast<uint32_t>((tic * 1000 + 34) / 35);
}

class ScreenWipeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetClockSource(ClockSource{TestMilliseconds, TestMicroseconds, TestSleep});
        SetTic(1000);
        saved_fraction_ = fractional_tic;
    }
    void TearDown() override
    {
        screen_wipe.texture = 0;  // a stand-in name, never a real texture here
        EndScreenWipe();
        screen_wipe.step = 0;
        screen_wipe.last_tic = -1;
        ResetClockSource();
        fractional_tic = saved_fraction_;
    }
    // A running wipe of that kind with a stand-in texture, before its first drawn step.
    void StartStandInWipe(int kind)
    {
        screen_wipe.kind = kind;
        screen_wipe.texture = 99;
        screen_wipe.step = 0;
        // No real tic is -1, so the next draw counts as the first: it records the current tic and
        // leaves the step at 0.
        screen_wipe.last_tic = -1;
    }
    // The alpha byte of the first vertex colour the step sent.
    int FirstVertexAlpha(const GLRecorder &recorder)
    {
        for (const GLCall &call : recorder.calls())
        {
            if (call.name == "glColor4ub")
                return static_cast<int>(call.arguments[3]);
        }
        // No alpha byte can be -1, so a step that sent no colour fails the comparison.
        return -1;
    }
    float saved_fraction_ = 0;
};

TEST_F(ScreenWipeTest, PixelfadeAndSpookyAlphaPatterns)
{
    const int width = 64, height = 40;
    std::vector<uint8_t> pixels(width * height * 4, 0x77);
    ApplyWipeAlphaPattern(kScreenWipeSpooky, pixels.data(), width, height);
    auto alpha = [&](int x, int y) { return pixels[(y * width + x) * 4 + 3]; };
    // The alpha is (dx² + dy²) / 2 kept in one byte, with dx = x mod 32 - 15 and dy likewise. At
    // 0,0 both are -15, giving 225. The second column of 32 pixels is shifted by 16 rows, so at
    // 40,0 the sum is (49 + 1) / 2 = 25.
    const struct
    {
        int x, y, alpha;
    } spooky[] = {
        {15, 15, 0}, {16, 16, 1}, {31, 31, 0},  // (16² + 16²) / 2 = 256 wraps to 0
        {40, 0, 25},                            // dx -7, dy (0 + 16) mod 32 - 15 = 1
        {0, 0, 225},
    };
    for (const auto &row : spooky)
        EXPECT_EQ(alpha(row.x, row.y), row.alpha) << row.x << "," << row.y;
    EXPECT_EQ(pixels[0], 0x77);  // colours stay

    ApplyWipeAlphaPattern(kScreenWipePixelfade, pixels.data(), width, height);
    // Each row's generator starts at its row number: v = v x 1103515245 + 12345.
    const int pixelfade[3][3] = {{0, 220, 4}, {198, 126, 129}, {140, 33, 255}};
    // The alpha is bits 16 to 23 of the generator after each step. Row 1 begins with 1 x
    // 1103515245 + 12345 = 1103527590; shifted right by 16 that is 16838, whose low byte is 198.
    // Row 0 begins with 12345, which shifts to 0.
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 3; x++)
            EXPECT_EQ(alpha(x, y), pixelfade[y][x]) << x << "," << y;

    std::vector<uint8_t> copy = pixels;
    ApplyWipeAlphaPattern(kScreenWipeCrossfade, pixels.data(), width, height);
    EXPECT_EQ(pixels, copy);  // other kinds keep the screen's alpha
}

TEST_F(ScreenWipeTest, MeltColumnStartsFallingAfterItsDelayThenSpeedsUp)
{
    // A negative offset is a delay: at -3 the column needs three tics to reach 0 before it starts
    // to fall.
    for (int &value : screen_wipe.melt_current)
        value = -3;
    std::vector<int> offsets;
    for (int tic = 0; tic < 10; tic++)
    {
        AdvanceMeltColumns(1);
        offsets.push_back(screen_wipe.melt_current[64]);
        // The previous offset is the one from before this advance, so for the first tic it is the
        // starting -3.
        EXPECT_EQ(screen_wipe.melt_previous[64], tic == 0 ? -3 : offsets[tic - 1]);
    }
    // Below zero the offset rises by 1 a tic. From 0 it doubles and adds 1, giving 1, 3, 7, 15 and
    // 31, and from there it grows by a steady 8.
    EXPECT_EQ(offsets, (std::vector<int>{-2, -1, 0, 1, 3, 7, 15, 31, 39, 47}));
}

TEST_F(ScreenWipeTest, CrossfadeAlphaRunsFrom255To5)
{
    EXPECT_EQ(CrossfadeAlpha(0.01f), 255);
    EXPECT_EQ(CrossfadeAlpha(0.99f), 5);
    // The results fit 256 + int(1 - 255 x progress), where the cast cuts toward zero: for 0.45, 1
    // - 114.75 = -113.75 becomes -113, which gives 143.
    EXPECT_EQ(CrossfadeAlpha(0.45f), 143);
}

TEST_F(ScreenWipeTest, StepClockUsesTheFractionFirstAndCatchesUpAtMostSixTics)
{
    // On the first draw no whole tic has passed, so only the fraction moves the wipe. For 0.8 the
    // alpha is 256 + int(1 - 5.1) = 252; for 0.2 the progress of 0.005 is lifted to 0.01, which
    // gives 255.
    const struct
    {
        const char *what;
        float fraction;
        int alpha;
    } first_steps[] = {
        {"(0 + 0.2) / 40 is raised to 0.01", 0.2f, 255},
        {"(0 + 0.8) / 40 = 0.02", 0.8f, 256 + static_cast<int>(1.0f - 255.0f * 0.02f)},
    };
    for (const auto &row : first_steps)
    {
        GLRecorder recorder;
        StartStandInWipe(kScreenWipeCrossfade);
        fractional_tic = row.fraction;
        EXPECT_FALSE(DrawScreenWipeStep()) << row.what;
        EXPECT_EQ(FirstVertexAlpha(recorder), row.alpha) << row.what;
        EXPECT_EQ(screen_wipe.step, 0) << row.what;
        EXPECT_EQ(screen_wipe.last_tic, 1000) << row.what;
    }

    // This goes on from the last row above, at step 0 and tic 1000. The new recorder starts empty,
    // so the first colour found belongs to the step drawn next.
    GLRecorder recorder;
    SetTic(1010);  // ten tics late
    EXPECT_FALSE(DrawScreenWipeStep());
    // Ten tics have passed but only six are counted. The alpha is then exactly that of 6 / 40: the
    // fraction, still 0.8, is left out when whole tics have been added.
    EXPECT_EQ(screen_wipe.step, 6);
    EXPECT_EQ(FirstVertexAlpha(recorder), CrossfadeAlpha(6.0f / 40));
    EXPECT_FALSE(DrawScreenWipeStep());  // same tic: the fraction again
    EXPECT_EQ(screen_wipe.step, 6);

    // Steps 12 ... 36 draw; step 42 is past the 40 tics and ends the wipe.
    int tic = 1010;
    while (screen_wipe.step < 36)
    {
        // Moving six tics a call matches the limit, so no time is lost between draws.
        tic += 6;
        SetTic(tic);
        EXPECT_FALSE(DrawScreenWipeStep()) << screen_wipe.step;
    }
    SetTic(tic + 6);
    EXPECT_TRUE(DrawScreenWipeStep());
    // The step goes from 36 straight to 42 without ever being 40, so the end has to be recognised
    // by passing the limit, not by meeting it.
    EXPECT_EQ(screen_wipe.step, 42);

    // After the end nothing is drawn.
    StartStandInWipe(kScreenWipeCrossfade);
    screen_wipe.texture = 0;
    EndScreenWipe();
    recorder.Clear();
    EXPECT_TRUE(DrawScreenWipeStep());
    EXPECT_EQ(recorder.Count("glBegin"), 0);
}

TEST_F(ScreenWipeTest, KindsDrawTheirUnits)
{
    // The units are the glBegin calls of the given shape in one step. Doors take ten strips and
    // the other kinds one shape each; kind 12, which has no named constant here, still draws a
    // single quad.
    const struct
    {
        int kind;
        int units;
        long shape;
    } cases[] = {
        {kScreenWipeMelt, 1, GL_QUAD_STRIP},   {kScreenWipeCrossfade, 1, GL_QUADS},
        {kScreenWipePixelfade, 1, GL_QUADS},   {kScreenWipeTop, 1, GL_QUADS},
        {kScreenWipeRight, 1, GL_QUADS},       {kScreenWipeSpooky, 1, GL_QUADS},
        {kScreenWipeDoors, 10, GL_QUAD_STRIP}, {12, 1, GL_QUADS},
    };
    for (const auto &row : cases)
    {
        GLRecorder recorder;
        StartStandInWipe(row.kind);
        EXPECT_FALSE(DrawScreenWipeStep()) << row.kind;
        EXPECT_EQ(recorder.Count("glBegin", row.shape), row.units) << row.kind;
    }
}

// The captured picture is uploaded as every picture is: repeated, unfiltered, without
// mipmaps, and halved to what the GL implementation holds.
TEST_F(ScreenWipeTest, TheCaptureGoesThroughTheTextureUpload)
{
    class SmallTextureBackend : public GLRenderBackend
    {
    public:
        // With a limit of 256 the 320 pixel width has to be halved to 160, while the height of 200
        // already fits and stays.
        int GetMaxTextureSize() const override { return 256; }
    };
    SmallTextureBackend backend;
    RenderBackend *saved_backend = render_backend;
    render_backend = &backend;
    ScreenSettingsKeeper keeper;
    screenwidth = 320;
    screenheight = 200;
    {
        GLRecorder recorder;
        CaptureWipeScreen(kScreenWipeCrossfade);
        ASSERT_EQ(recorder.Count("glTexImage2D"), 1);
        for (const GLCall &call : recorder.calls())
        {
            if (call.name != "glTexImage2D")
                continue;
            EXPECT_EQ(call.arguments[0], 160);  // width, height
            EXPECT_EQ(call.arguments[1], 200);
        }
        EXPECT_EQ(texture_wrap_s_table.at(screen_wipe.texture), GL_REPEAT);
        EXPECT_EQ(texture_wrap_t_table.at(screen_wipe.texture), GL_REPEAT);
        EXPECT_EQ(recorder.Count("glTexParameteri", GL_TEXTURE_2D), 4);
        // The wipe is ended while the recorder is still in place, so that the GL calls for
        // dropping the texture go to it and not to a missing context.
        EndScreenWipe();
    }
    render_backend = saved_backend;
}

// ---- On the real context -------------------------------------------------------------

class ScreenWipeOnContextTest : public GLContextTest
{
protected:
    void SetUp() override
    {
        // The base class goes first here and last in TearDown, so the context exists for as long
        // as the clock and fraction are replaced.
        GLContextTest::SetUp();
        SetClockSource(ClockSource{TestMilliseconds, TestMicroseconds, TestSleep});
        SetTic(2000);
        saved_fraction_ = fractional_tic;
        // Without a fraction the progress depends on whole tics alone, which makes the expected
        // colours exact.
        fractional_tic = 0;
    }
    void TearDown() override
    {
        ResetClockSource();
        fractional_tic = saved_fraction_;
        GLContextTest::TearDown();
    }
    float saved_fraction_ = 0;
    // A red frame whose end captures the wipe, then a blue frame being drawn.
    void CaptureRedThenDrawBlue(int kind)
    {
        render_backend->SetupMatrices(kMatrixSetupScreen2D, false);
        DrawQuad(0, 0, 320, 200, 0xFF0000FF);
        // Scheduling only asks for the wipe; the picture is taken when the frame finishes. The red
        // quad must therefore be drawn before FinishFrame, and the texture can be checked only
        // after it.
        ScheduleScreenWipe(kind);
        render_backend->FinishFrame();
        ASSERT_NE(screen_wipe.texture, 0u);
        ASSERT_EQ(screen_wipe.kind, kind);
        DrawBlue();
    }
    void DrawBlue()
    {
        render_backend->SetupMatrices(kMatrixSetupScreen2D, false);
        DrawQuad(0, 0, 320, 200, 0x0000FFFF);
    }
};

TEST_F(ScreenWipeOnContextTest, CrossfadeMixesTheCapturedPictureOverTheNewOne)
{
    CaptureRedThenDrawBlue(kScreenWipeCrossfade);
    ASSERT_FALSE(DrawScreenWipeStep());  // first step at tic 2000
    for (int tic = 2006; tic <= 2018; tic += 6)
    {
        SetTic(tic);
        // Each step blends over whatever is on the screen, so the new picture is drawn again
        // first; otherwise the red of earlier steps would build up.
        DrawBlue();
        ASSERT_FALSE(DrawScreenWipeStep());
    }
    ASSERT_EQ(screen_wipe.step, 18);
    // Three moves of six tics make step 18, and 18 / 40 = 0.45 gives alpha 143. The mix is then
    // 143 red and 112 blue, with a tolerance of 3 for rounding.
    const int alpha = 256 + static_cast<int>(1.0f - 255.0f * (18.0f / 40.0f));
    const uint32_t red = 255 * alpha / 255, blue = 255 * (255 - alpha) / 255;
    EXPECT_TRUE(ColoursNear(ReadPixel(160, 100), red << 24 | blue << 8 | 0xFF, 3));
    EXPECT_TRUE(ColoursNear(ReadPixel(0, 0), red << 24 | blue << 8 | 0xFF, 3));
}

TEST_F(ScreenWipeOnContextTest, MeltShowsTheNewPictureAboveTheFallingColumns)
{
    CaptureRedThenDrawBlue(kScreenWipeMelt);
    // Every column is set to 100 of the 200 lines, replacing its own delay, so the edge is a
    // straight line at mid-screen. The current and previous offsets are equal, so the position is
    // the same at any point between two tics.
    for (int column = 0; column < kMeltColumns; column++)
        screen_wipe.melt_current[column] = screen_wipe.melt_previous[column] = 100;
    ASSERT_FALSE(DrawScreenWipeStep());
    EXPECT_EQ(ReadPixel(160, 150), 0x0000FFFFu);  // above the columns: the new picture
    EXPECT_EQ(ReadPixel(160, 50), 0xFF0000FFu);   // the old picture slid down half the screen
    // Just under the edge at row 100, and in a different column from the check above.
    EXPECT_EQ(ReadPixel(10, 98), 0xFF0000FFu);
}

TEST_F(ScreenWipeOnContextTest, BlankWipeTextureMakesTheOldPictureBlack)
{
    CaptureRedThenDrawBlue(kScreenWipeMelt);
    // Only the picture is replaced. The wipe keeps its kind and goes on running, so the columns
    // fall as before but in black.
    MakeBlankWipeTexture();
    EXPECT_EQ(screen_wipe.kind, kScreenWipeMelt);
    for (int column = 0; column < kMeltColumns; column++)
        screen_wipe.melt_current[column] = screen_wipe.melt_previous[column] = 100;
    ASSERT_FALSE(DrawScreenWipeStep());
    EXPECT_EQ(ReadPixel(160, 150), 0x0000FFFFu);
    EXPECT_EQ(ReadPixel(160, 50), 0x000000FFu);
    // The name is copied because ending the wipe sets the field to 0, and GL must be asked about
    // the old name to show that the texture was deleted.
    const GLuint texture = screen_wipe.texture;
    EndScreenWipe();
    EXPECT_EQ(screen_wipe.texture, 0u);
    EXPECT_FALSE(glIsTexture(texture));
}
TEST_F(ScreenWipeOnContextTest, TheDisplayCapturesARequestedWipeAndEndsItWhenItIsOver)
{
    const int saved_method = wipe_method;
    wipe_method = kScreenWipeCrossfade;
    framerate_limit.SetInt(0);  // the stand-in clock never moves on its own
    // The frame's 2D start needs the default font "DOOM"; one without patches will do.
    DDFReadFonts("<FONTS>[DOOM] TYPE = PATCH; PATCHES = NOSUCHPATCH(65);");
    // The request is only a flag. The next DisplayScreen draws its frame, captures it as the
    // starting picture, and trades the pending flag for the active one.
    screen_wipe_pending = true;
    DisplayScreen();  // the frame that becomes the starting picture
    EXPECT_FALSE(screen_wipe_pending);
    EXPECT_TRUE(screen_wipe_active);
    EXPECT_NE(screen_wipe.texture, 0u);
    EXPECT_EQ(screen_wipe.kind, kScreenWipeCrossfade);
    DisplayScreen();
    EXPECT_TRUE(screen_wipe_active);
    // From tic 2000 the wipe passes its 40 tics at 2042, the seventh round. The bound of 2048
    // leaves one round to spare and stops the loop if the wipe never ends.
    for (int tic = 2006; tic <= 2048 && screen_wipe_active; tic += 6)
    {
        SetTic(tic);
        DisplayScreen();
    }
    EXPECT_FALSE(screen_wipe_active);
    // The test never ends the wipe itself, so the texture must have been released by the display.
    EXPECT_EQ(screen_wipe.texture, 0u);
    wipe_method = saved_method;
    framerate_limit.ResetToDefault();
    // Removes the invented font and sets the fonts up afresh, so that later tests do not find it.
    font_container.Clear();
    DDFFontInit();
}
}  // namespace
