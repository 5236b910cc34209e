// The frame's layers drawn for real under the virtual display: their order on the title
// screen and in a level, the brightness quad of gamma_correction, the video overlay and the
// screenshot read back the right way up.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kri/filesystem.h"
#include "morv/core/directories.h"
#include "morv/core/frame_requests.h"
#include "morv/core/game_settings.h"
#include "morv/core/program_variables.h"
#include "morv/core/settings.h"
#include "morv/core/window.h"
#include "morv/data/data_files.h"
#include "morv/data_file_fixture.h"
#include "morv/images/hud_draw_state.h"
#include "morv/images/image_buffer.h"
#include "morv/images/image_creation.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/images/image_test_support.h"
#include "morv/images/texture_upload.h"
#include "morv/program/main_loop.h"
#include "morv/program/title_sequence.h"
#include "morv/render/colourmaps.h"
#include "morv/render/gl/render_backend.h"
#include "morv/render/gl_test_fixture.h"
#include "morv/render/screenshots.h"
#include "morv/rules/player.h"
#include "morv/screens/hud_draw.h"
#include "morv/screens/hud_font.h"
#include "morv/test_support.h"

namespace
{
// The frame start wants a default font; these layers draw no text.
class SilentFont : public HudFont
{
public:
    SilentFont() : HudFont(nullptr, 0) {}
    float GetCellWidth() const override { return 8; }
    float GetCellHeight() const override { return 8; }
    float GetGlyphAspect(char) const override { return 1; }
    float GetGlyphWidth(char) override { return 8; }
    float GetTextWidth(const char *) override { return 0; }
    float GetReferenceShift() const override { return 0; }
    bool HasGlyph(char) const override { return false; }
};

class FrameLayersTest : public GLContextTest
{
protected:
    void SetUp() override
    {
        GLContextTest::SetUp();
        SetArguments({"morvane"});
        screenshot_directory = folder_.Path();
        // The trace and the default font are raw pointers to members of this fixture. TearDown has
        // to null them, because a frame drawn after the fixture is gone would otherwise write to a
        // dead vector or use a dead font.
        frame_layer_trace = &layers_;
        title_image = nullptr;
        hud_draw_state.default_font_ = &font_;
    }
    void TearDown() override
    {
        frame_layer_trace = nullptr;
        // The players go before the indices are set to -1, and the game state returns to nothing.
        // The next test then starts with neither a level nor a player.
        DestroyAllPlayers();
        console_player = display_player = -1;
        game_state = kGameStateNothing;
        paused = false;
        screenshot_requested = false;
        save_thumbnail_requested = false;
        gamma_correction.SetFloat(0);
        video_overlay.SetText("None");
        overlay_images.clear();
        screenshot_directory.clear();
        hud_draw_state.default_font_ = nullptr;
        hud_draw_state.current_font_ = nullptr;
        GLContextTest::TearDown();
    }
    // The level state, with the console player a level always has.
    static void EnterLevel()
    {
        game_state = kGameStateLevel;
        // The player is created in slot 0 first, so that the console and display indices set next
        // refer to an existing player.
        CreatePlayer(0, false);
        console_player = display_player = 0;
    }
    SilentFont font_;
    std::vector<std::string> layers_;
    TemporaryFolder folder_;
};

TEST_F(FrameLayersTest, TheTitleScreenDrawsItsLayersInOrder)
{
    game_state = kGameStateTitleScreen;
    gamma_correction.SetFloat(0.5f);
    screenshot_requested = true;
    DisplayScreen();
    // Each entry follows from the set-up: title_image is null, which gives the black title; gamma
    // is not zero, which gives the quad; and a screenshot was requested. The screenshot comes
    // after the brightness quad in the order.
    const std::vector<std::string> expected = {"TitleBlack", "Brightness", "Screenshot"};
    EXPECT_EQ(layers_, expected);
    EXPECT_TRUE(TestPathExists(folder_.Join("shot01.png")));
    // Drawing the frame uses up the request. If the flag stayed set, every later frame would write
    // another file.
    EXPECT_FALSE(screenshot_requested);
}

TEST_F(FrameLayersTest, ALevelQueuesTheThumbnailBeforeItsMessages)
{
    EnterLevel();
    save_thumbnail_requested = true;
    savegame_directory = folder_.Path();
    // The thumbnail is written into this folder, so it is created before the frame is drawn.
    CreateDirectoryAt(folder_.Join("current"));
    gamma_correction.SetFloat(-0.5f);
    DisplayScreen();
    // The thumbnail is entered ahead of the messages and the brightness quad, whereas the
    // screenshot of the title test is entered last.
    const std::vector<std::string> expected = {"SaveThumbnail", "HudMessages", "RtsOverlay",
                                               "Brightness"};
    EXPECT_EQ(layers_, expected);
    EXPECT_FALSE(save_thumbnail_requested);
    EXPECT_TRUE(TestPathExists(folder_.Join("current/head.png")));
    EXPECT_TRUE(TestPathExists(folder_.Join("current/head.replace")));
    EXPECT_EQ(ReadTextFile(folder_.Join("current/head.replace")), "");
    savegame_directory.clear();
}

TEST_F(FrameLayersTest, APausedScreenShowsThePausePictureCentredAtTheTop)
{
    // Without data the M_PAUSE lookup gives the 16 x 16 placeholder picture.
    InitializeImages();
    EnterLevel();
    paused = true;
    DisplayScreen();
    // Gamma is left at zero here, so the list has no Brightness entry. The pause picture comes
    // after the level's own layers.
    const std::vector<std::string> expected = {"HudMessages", "RtsOverlay", "PausePicture"};
    EXPECT_EQ(layers_, expected);
    paused = false;
    // The pointer refers to an image record, so it is dropped before the records are freed;
    // otherwise it would dangle into the next test.
    pause_image = nullptr;
    FreeAllImageRecords();
}

TEST_F(FrameLayersTest, GammaCorrectionDarkensToBlackAndBrightensByItsFactor)
{
    struct Case
    {
        float gamma;
        uint32_t expected;
    };
    // The picture's channels are 0x3C, which is 60, and the result is 60 * (1 + gamma). So -1
    // gives 0, -0.5 gives 30 (0x1E), 0.5 gives 90 (0x5A) and 1 gives 120 (0x78). A dark picture is
    // needed because a bright one would clip at 255 when doubled.
    const Case cases[] = {
        {-1.0f, 0x000000FF}, {-0.5f, 0x1E1E1EFF}, {1.0f, 0x787878FF}, {0.5f, 0x5A5A5AFF}};
    for (const Case &c : cases)
    {
        // The quad changes what is already on the screen, so each case repaints the picture.
        // Without this the factors of successive cases would multiply.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        DrawQuad(0, 0, 320, 200, 0x3C3C3CFF);  // a dark picture
        gamma_correction.SetFloat(c.gamma);
        EXPECT_TRUE(DrawBrightnessQuad());
        EXPECT_TRUE(ColoursNear(ReadPixel(100, 100), c.expected, 3)) << c.gamma;
    }
    gamma_correction.SetFloat(0);
    // At zero there is nothing to change; the function reports that it drew no quad.
    EXPECT_FALSE(DrawBrightnessQuad());
}

TEST_F(FrameLayersTest, TheVideoOverlayTilesAtOneTexelAPixel)
{
    ImageBuffer pattern(4, 4, 4);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
        {
            uint8_t *p = pattern.PixelAt(x, y);
            // Red holds the column and green the row, in steps of 60 from 0 to 180. Each of the 16
            // texels therefore has its own colour, and a shifted or stretched tile shows up in the
            // pixels read back.
            p[0] = static_cast<uint8_t>(x * 60);
            p[1] = static_cast<uint8_t>(y * 60);
            p[2] = 0;
            p[3] = 255;
        }
    overlay_images["None"] = 0;
    overlay_images["GRID"] = UploadImageAsTexture(&pattern, 0, 1 << 20);
    // There are two separate ways to get no overlay: "None" is in the table with texture 0, while
    // "ABSENT" is not in the table at all.
    EXPECT_FALSE(DrawVideoOverlay());  // "None"
    video_overlay.SetText("ABSENT");
    EXPECT_FALSE(DrawVideoOverlay());
    video_overlay.SetText("GRID");
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(DrawVideoOverlay());
    for (int x : {0, 5, 10, 203})
        for (int y : {0, 7, 150})
        {
            // The pattern repeats every four pixels. For pixel (203, 150), 203 % 4 is 3 and 150 %
            // 4 is 2, so red is 180 and green is 120. Red goes into the top byte and full alpha
            // into the lowest.
            const uint32_t want = static_cast<uint32_t>((x % 4) * 60) << 24 |
                                  static_cast<uint32_t>((y % 4) * 60) << 16 | 0xFF;
            EXPECT_TRUE(ColoursNear(ReadPixel(x, y), want, 3)) << x << " " << y;
        }
}

TEST_F(FrameLayersTest, TheStartupScreenShowsABlackPanelOverTheTitlePicture)
{
    const std::string iwad = FreedoomPath("freedoom2.wad");
    if (!PathIsReadable(iwad))
        GTEST_SKIP() << "freedoom2.wad is not installed";
    InitializeImages();
    ProcessFile(new DataFile(iwad, kDataFileIWad));
    InitializePalette();
    startup_title_image = ImageLookup("TITLEPIC", kImageKindGraphic, kLookupNullIfMissing);
    ASSERT_NE(startup_title_image, nullptr);
    std::unique_ptr<ImageBuffer> frame;
    // The picture is captured from the frame-finished callback. The lambda holds a reference to
    // the local frame, so it has to run before the test returns; the assertion after drawing
    // checks that it did.
    render_backend->OnFrameFinished([&frame] { frame = CaptureScreenImage(); });
    const float aspect = pixel_aspect_ratio.float_value_;
    pixel_aspect_ratio.SetFloat(0.8333333f);  // 320 x 200 pixels show the virtual screen 1:1
    DrawStartupScreen({});
    pixel_aspect_ratio.SetFloat(aspect);
    ASSERT_TRUE(frame);
    // At 320 x 200 a virtual unit is a pixel; the panel covers (25, 25) to (295, 175).
    auto lit = [&frame](int x, int y) {
        const uint8_t *p = frame->PixelAt(x, y);
        // The three channels are summed and a total of up to 24 counts as dark, so a nearly black
        // pixel still passes as panel.
        return p[0] + p[1] + p[2] > 24;
    };
    int dark = 0, lit_frame = 0;
    // The grid stays at least five units inside the panel. y runs from 30 to 163, which is 20
    // rows, and x from 30 to 289, which is 38 columns. All 760 points must be dark for the count
    // below to match.
    for (int y = 30; y < 170; y += 7)
        for (int x = 30; x < 290; x += 7)
            dark += lit(x, y) ? 0 : 1;
    // This strip ends left of the panel's edge at 25. It has 67 rows of 7 points, 469 in all, of
    // which more than 100 must be lit. The loose bound allows for dark parts in the picture.
    for (int y = 0; y < 200; y += 3)
        for (int x = 0; x < 20; x += 3)
            lit_frame += lit(x, y) ? 1 : 0;
    EXPECT_EQ(dark, 20 * 38);
    EXPECT_GT(lit_frame, 100);  // TITLEPIC shows around the panel
    startup_title_image = nullptr;
    FreeAllImageRecords();
    ResetDataFileState();
}

TEST_F(FrameLayersTest, TheCaptureHasTheTopRowFirst)
{
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    DrawQuad(0, 190, 320, 200, 0xFF0000FF);  // the top ten rows red (y grows upward)
    const std::unique_ptr<ImageBuffer> image = CaptureScreenImage();
    ASSERT_EQ(image->width_, 320);
    ASSERT_EQ(image->height_, 200);
    ASSERT_EQ(image->depth_, 4);
    // GL's rows start at the bottom, while the image's start at the top. Without the flip during
    // capture, the red band would be in row 199 and these two checks would swap their results.
    EXPECT_EQ(image->PixelAt(5, 0)[0], 255);  // storage row 0 is the top of the screen
    EXPECT_EQ(image->PixelAt(5, 199)[0], 0);
}
}  // namespace
