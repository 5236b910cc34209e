// The render backend on a real context: the start-up lines, reading the screen back, the
// matrix set-ups (flipped levels, a view window above a status bar, the 3D kinds, roll), and
// the frame-end callbacks.

#include "morv/render/gl/render_backend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "morv/core/gl/render_state.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/settings.h"
#include "morv/core/view_state.h"
#include "morv/render/gl_test_fixture.h"

namespace
{
TEST(RenderBackendTest, FrameEndCallbacksRunOnceInOrder)
{
    // Captured by reference in both callbacks, so they have to run before the test returns, as the
    // first FinishFrame after queueing ensures.
    std::vector<int> order;
    render_backend->FinishFrame();  // nothing queued: nothing happens
    render_backend->OnFrameFinished([&order] { order.push_back(1); });
    render_backend->OnFrameFinished([&order] { order.push_back(2); });
    render_backend->FinishFrame();
    // The queue must be empty by now: a callback that was kept would add a third entry to the
    // order.
    render_backend->FinishFrame();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(RenderBackendTest, DegreesOfABAMAngleUseTheSinglePrecisionFactor)
{
    // 0x40000000 is a quarter of the 2^32 steps in a full turn, hence 90 degrees.
    EXPECT_FLOAT_EQ(BAMAngleToDegrees(0x40000000u), 0x40000000u * 8.381902e-8f);
    EXPECT_NEAR(BAMAngleToDegrees(0x40000000u), 90.0f, 1e-3);
    // As a float this angle rounds up to 2^32. The result stays below 360 only because the factor
    // is slightly smaller than 360 / 2^32.
    EXPECT_LT(BAMAngleToDegrees(0xFFFFFFFFu), 360.0f);
}

class RenderBackendOnContextTest : public GLContextTest
{
protected:
    // The base set-up goes first and its TearDown last, so the context is there for the whole
    // test. The view state, the roll and fliplevels are globals shared with other tests.
    void SetUp() override
    {
        GLContextTest::SetUp();
        view_state = ViewState{};
        view_state.view_window_ = ViewWindow{0, 0, 320, 200};
        view_state.x_slope_ = 1.0f;
        // 0.625 is 200 / 320, so the vertical slope matches the shape of the window and pixels
        // come out square.
        view_state.y_slope_ = 0.625f;
        view_state.forward_[0] = 1.0f;
        view_roll = 0;
    }
    void TearDown() override
    {
        fliplevels.SetInt(0);
        view_state = ViewState{};
        view_roll = 0;
        GLContextTest::TearDown();
    }

    // A red quad standing 100 units ahead of the eye, on the left of the view.
    void DrawQuadLeftOfTheEye()
    {
        StartUnitBatch(false);
        UnitVertex *v = BeginRenderUnit(GL_QUADS, 4, GL_MODULATE, 0, 0, 0, 0, 0);
        // The eye looks along +x, which puts positive y on its left. At distance 100 with a slope
        // of 1 the half width is 100 units over 160 pixels, so y from 20 to 80 covers columns 128
        // down to 32, around the column 60 that is read back.
        const float corners[4][3] = {{100, 20, -20}, {100, 20, 20}, {100, 80, 20}, {100, 80, -20}};
        for (int i = 0; i < 4; i++)
            v[i] = UnitVertex{0xFF0000FF,
                              {corners[i][0], corners[i][1], corners[i][2]},
                              {{0, 0}, {0, 0}},
                              {0, 0, 1}};
        // Takes the number of vertices really written, here all four that were reserved; the unit
        // has to be ended before the batch is finished.
        EndRenderUnit(4);
        FinishUnitBatch();
    }

    // Puts the projection in the first 16 floats and the modelview in the last 16, so one
    // comparison of two vectors covers both, bit for bit apart from signed zeros.
    std::vector<float> Matrices()
    {
        std::vector<float> values(32);
        glGetFloatv(GL_PROJECTION_MATRIX, values.data());
        glGetFloatv(GL_MODELVIEW_MATRIX, values.data() + 16);
        return values;
    }
};

TEST_F(RenderBackendOnContextTest, InitLogsTheDriverAndTheTextureLimit)
{
    const std::string log = Log();
    // Asked of the driver directly, so the backend's stored limit and its log line are both held
    // against an independent value.
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    EXPECT_EQ(render_backend->GetMaxTextureSize(), max_size);
    for (const std::string &line :
         {std::string("OpenGL: Initialising...\n"), std::string("OpenGL: Version: "),
          std::string("OpenGL: Renderer: "), std::string("OpenGL: Vendor: "),
          "OpenGL Max Texture Size: " + std::to_string(max_size) + "\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
    // Ties the test to Mesa's software renderer; on a hardware driver this check fails.
    EXPECT_NE(log.find("llvmpipe"), std::string::npos) << log;
    EXPECT_LT(log.find("OpenGL: Initialising"), log.find("OpenGL: Version"));
    EXPECT_LT(log.find("OpenGL: Vendor"), log.find("OpenGL Max Texture Size"));
}

TEST_F(RenderBackendOnContextTest, ReadScreenLeavesTheBytesPastEachRowAlone)
{
    DrawQuad(0, 0, 320, 1, 0x102030FF);  // row 0 only
    // Twelve spare bytes follow the 1280 bytes of pixels in a row, and the 0xAB filler shows
    // whether a read spills into them.
    const int stride = 320 * 4 + 12;
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * 200, 0xAB);
    render_backend->ReadScreen(320, 200, stride, pixels.data());
    for (int row = 0; row < 200; row++)
    {
        const uint8_t *line = pixels.data() + static_cast<size_t>(row) * stride;
        for (int pad = 320 * 4; pad < stride; pad++)
            ASSERT_EQ(line[pad], 0xAB) << row;
        const uint8_t expected = row == 0 ? 0x10 : 0x00;
        ASSERT_EQ(line[0], expected) << row;  // row 0 is the bottom of the screen
        // The alpha of the last pixel is the byte just before the padding, so this shows the row
        // was filled right to its end.
        ASSERT_EQ(line[319 * 4 + 3], 0xFF) << row;
    }
}

TEST_F(RenderBackendOnContextTest, FlippedLevelsMirrorTheWorldAndTheFlipped2DButNotKind0)
{
    const struct
    {
        const char *what;
        int flip;
        void (*set_up)();
        bool mirrored;
    } cases[] = {
        {"3D", 0, [] { render_backend->SetupMatrices(kMatrixSetupWorldSolid, true); }, false},
        {"3D flipped", 1, [] { render_backend->SetupMatrices(kMatrixSetupWorldSolid, true); },
         true},
        {"2D flip asked", 0, [] { render_backend->SetupScreenMatrices2D(true); }, true},
        {"kind 0 flipped levels", 1,
         [] { render_backend->SetupMatrices(kMatrixSetupScreen2D, false); }, false},
    };
    for (const auto &row : cases)
    {
        fliplevels.SetInt(row.flip);
        // Each case first returns to the plain 2D set-up and paints the screen black, so neither
        // the matrices nor the picture of the case before can affect it.
        render_backend->SetupMatrices(kMatrixSetupScreen2D, false);
        DrawQuad(0, 0, 320, 200, 0x000000FF);
        row.set_up();
        // The case's name picks the quad: names starting with 3D need one in world space, the rest
        // one in screen coordinates.
        if (std::string(row.what).find("3D") == 0)
            DrawQuadLeftOfTheEye();
        else
            DrawQuad(0, 50, 100, 150, 0xFF0000FF);
        // Columns 60 and 260 lie on opposite sides of the centre at 160, so a mirrored quad leaves
        // one and covers the other.
        const uint32_t left = ReadPixel(60, 100), right = ReadPixel(260, 100);
        EXPECT_EQ(row.mirrored ? right : left, 0xFF0000FFu) << row.what;
        EXPECT_EQ(row.mirrored ? left : right, 0x000000FFu) << row.what;
    }
}

TEST_F(RenderBackendOnContextTest, ViewWindowAboveAStatusBarMapsPixelsOneToOne)
{
    render_backend->SetupMatrices(kMatrixSetupScreen2D, false);
    DrawQuad(0, 0, 320, 200, 0x000000FF);
    // The window runs from 40 to 240 across and from 32 to 152 up, the end values excluded, so its
    // last pixel is 239, 151.
    view_state.view_window_ = ViewWindow{40, 32, 200, 120};
    render_backend->SetupMatrices(kMatrixSetupViewWindow2D, false);
    DrawQuad(40, 32, 240, 152, 0x00FF00FF);
    EXPECT_EQ(ReadPixel(40, 32), 0x00FF00FFu);
    EXPECT_EQ(ReadPixel(239, 151), 0x00FF00FFu);
    // These four touch the window's corner pixels from the left, below, right and above, so a
    // shift or a scale off by one pixel shows.
    for (const auto &outside : {std::pair<int, int>{39, 32}, {40, 31}, {240, 151}, {239, 152}})
        EXPECT_EQ(ReadPixel(outside.first, outside.second), 0x000000FFu)
            << outside.first << "," << outside.second;
}

TEST_F(RenderBackendOnContextTest, EveryOther3DKindGivesTheSameSetUpAndRollNearZeroAddsNothing)
{
    // Angles and a position other than zero keep the matrices from being trivial, where a dropped
    // rotation or translation would go unseen.
    view_state.angle_ = 0x12345678u;
    view_state.vertical_angle_ = 0x01000000u;
    view_state.x_ = 10;
    view_state.y_ = -20;
    view_state.z_ = 41;
    render_backend->SetupMatrices(kMatrixSetupWorldSolid, false);
    const std::vector<float> solid = Matrices();
    for (int kind : {1, 4, 7})
    {
        render_backend->SetupMatrices(kind, false);
        EXPECT_EQ(Matrices(), solid) << kind;
    }
    // Two steps above zero is the second smallest float there is; a roll this small must be
    // treated as none, without even a rounding difference in the matrices.
    view_roll = std::nextafter(std::nextafter(0.0f, 1.0f), 1.0f);  // within 4 ULP of zero
    render_backend->SetupMatrices(kMatrixSetupWorldSolid, false);
    EXPECT_EQ(Matrices(), solid);
    // A real roll has to change the matrices, which proves that the equality above is able to
    // fail.
    view_roll = 10.0f;
    render_backend->SetupMatrices(kMatrixSetupWorldSolid, false);
    EXPECT_NE(Matrices(), solid);

    // The sky's set-up is pushed and popped around the world's.
    render_backend->SetupMatrices(kMatrixSetupWorldSolid, false);
    // Taken anew because the roll is still 10 here, so the matrices saved in solid no longer
    // apply.
    const std::vector<float> world = Matrices();
    render_backend->SetupMatrices(kMatrixSetupSky, false);
    EXPECT_NE(Matrices(), world);
    // Must follow the sky set-up once, as it pops what that pushed; only then are the world's
    // matrices current again.
    FinishSkyMatrices();
    EXPECT_EQ(Matrices(), world);
}
}  // namespace
