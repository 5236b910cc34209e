// The virtual coordinate system, the drawing settings and the scissor stack, through a
// recorder of the GL calls.

#include "morv/images/hud_draw_state.h"

#include <gtest/gtest.h>

#include "morv/core/settings.h"
#include "morv/core/window.h"
#include "morv/render/gl_test_fixture.h"
#include "morv/screens/hud_draw.h"

namespace
{
// Checks how virtual HUD units map to screen pixels by setting the global screen size, then
// reading hud_draw_state, the conversion functions and the recorded glScissor calls. Tests that
// depend on the screen's shape call SetScreen first, so the expected numbers follow from a known
// size and pixel aspect. The screen size, the aspect setting and the draw state are shared with
// other tests, so the teardown unwinds the scissor stack and restores them.
class HudDrawStateTest : public ::testing::Test
{
protected:
    void SetScreen(int width, int height, float pixel_aspect)
    {
        // The reset comes after these assignments, so that whatever it derives from the screen
        // uses the new size and aspect.
        screenwidth = width;
        screenheight = height;
        pixel_aspect_ratio.SetFloat(pixel_aspect);
        ResetDrawState();
    }
    void TearDown() override
    {
        // Some tests end with a rectangle still pushed, so the stack is emptied before the size
        // changes.
        while (hud_draw_state.scissor_top_ > 0)
            ScissorStackPop();
        SetScreen(saved_width_, saved_height_, 1.0f);
        pixel_aspect_ratio.ResetToDefault();
    }
    // The last glScissor call's four arguments.
    std::vector<long> LastScissor() const
    {
        // The recorder holds the calls since the test began, so later matches overwrite earlier
        // ones. The result is empty if glScissor was not called.
        std::vector<long> last;
        for (const GLCall &call : recorder_.calls())
            if (call.name == "glScissor")
                last = call.arguments;
        return last;
    }
    int saved_width_ = screenwidth;
    int saved_height_ = screenheight;
    GLRecorder recorder_;
};

TEST_F(HudDrawStateTest, VisibleVirtualWidthFollowsTheScreenShape)
{
    struct Case
    {
        int width, height;
        int system_width, system_height;
        float left, right;
    };
    // At 1920 x 1080 the 4:3 area is 1440 wide, with 240 pixels on either side. 320 units over
    // 1440 pixels make 4.5 pixels a unit, and 240 / 4.5 = 53.333.
    const Case cases[] = {
        {1920, 1080, 320, 200, -53.333f, 373.333f},
        {640, 480, 320, 200, 0.0f, 320.0f},
        {640, 480, 640, 400, 0.0f, 640.0f},
        {640, 480, 0, 200, 0.0f, 320.0f},  // ignored: width below 1
    };
    for (const Case &c : cases)
    {
        SetScreen(c.width, c.height, 1.0f);
        SetCoordinateSystem(c.system_width, c.system_height);
        EXPECT_NEAR(hud_draw_state.x_left_, c.left, 0.01f) << c.width << " " << c.system_width;
        EXPECT_NEAR(hud_draw_state.x_right_, c.right, 0.01f) << c.width << " " << c.system_width;
        // The sides of the visible area are the sides of the screen.
        EXPECT_NEAR(HudToScreenX(hud_draw_state.x_left_), 0.0f, 0.01f);
        EXPECT_NEAR(HudToScreenX(hud_draw_state.x_right_), c.width, 0.05f);
        // Virtual y runs down from the top and screen y up from the bottom, so virtual 0 is the
        // screen's height.
        EXPECT_NEAR(HudToScreenY(0), c.height, 0.01f);
        EXPECT_NEAR(HudToScreenY(hud_draw_state.virtual_bottom_), 0.0f, 0.01f);
    }
}

TEST_F(HudDrawStateTest, ResetRestoresEverySetting)
{
    SetScreen(640, 480, 1.0f);
    SetCoordinateSystem(640, 400);
    SetDrawScale(3);
    SetDrawAlpha(0.25f);
    SetDrawTextColor(0x11223344);
    SetDrawAlignment(kHudAlignEnd, kHudAlignCentre);
    ResetDrawState();
    EXPECT_EQ(hud_draw_state.x_right_, 320.0f);
    EXPECT_EQ(hud_draw_state.scale_, 1.0f);
    EXPECT_EQ(GetDrawAlpha(), 1.0f);
    EXPECT_EQ(hud_draw_state.text_colour_, kHudTextColourNone);
    EXPECT_EQ(hud_draw_state.horizontal_alignment_, kHudAlignStart);
    EXPECT_EQ(hud_draw_state.vertical_alignment_, kHudAlignStart);
    EXPECT_EQ(hud_draw_state.current_font_, hud_draw_state.default_font_);
}

TEST_F(HudDrawStateTest, TrueTypeSizeIndexFromScreenWidth)
{
    // The pairs sit on both sides of the steps at 720 and 1440.
    const int cases[][2] = {{320, 0}, {719, 0}, {720, 1}, {1439, 1}, {1440, 2}, {3840, 2}};
    for (const auto &c : cases)
        EXPECT_EQ(TrueTypeSizeIndexForWidth(c[0]), c[1]) << c[0];
}

TEST_F(HudDrawStateTest, NestedScissorsIntersectAndPopBack)
{
    SetScreen(640, 480, 1.0f);
    ScissorStackPush(0, 0, 160, 100, false);
    EXPECT_EQ(recorder_.Count("glEnable", GL_SCISSOR_TEST), 1);
    // A unit is 2 pixels wide and 2.4 high here. glScissor counts y from the bottom, so the top
    // 240 rows start at 240.
    EXPECT_EQ(LastScissor(), (std::vector<long>{0, 240, 320, 240}));
    ScissorStackPush(80, 50, 320, 200, false);
    EXPECT_EQ(LastScissor(), (std::vector<long>{160, 240, 160, 120}));
    ScissorStackPop();
    EXPECT_EQ(LastScissor(), (std::vector<long>{0, 240, 320, 240}));
    EXPECT_EQ(recorder_.Count("glDisable", GL_SCISSOR_TEST), 0);
    ScissorStackPop();
    EXPECT_EQ(recorder_.Count("glDisable", GL_SCISSOR_TEST), 1);
    EXPECT_EQ(hud_draw_state.scissor_top_, 0);
}

TEST_F(HudDrawStateTest, ExpandedScissorTakesTheWholeWideScreen)
{
    SetScreen(1920, 1080, 1.0f);
    ScissorStackPush(0, 0, 320, 200, true);
    EXPECT_EQ(LastScissor(), (std::vector<long>{0, 0, 1920, 1080}));
    ScissorStackPop();
    ScissorStackPush(0, 0, 320, 200, false);
    EXPECT_EQ(LastScissor(), (std::vector<long>{240, 0, 1440, 1080}));
}

TEST_F(HudDrawStateTest, EmptyScissorGetsNoNegativeSize)
{
    SetScreen(640, 480, 1.0f);
    ScissorStackPush(0, 0, 100, 100, false);
    // The test keeps sizes at zero because glScissor rejects a negative width or height.
    ScissorStackPush(200, 150, 300, 190, false);  // wholly outside the outer rectangle
    const std::vector<long> inner = LastScissor();
    ASSERT_EQ(inner.size(), 4u);
    EXPECT_EQ(inner[2], 0);
    EXPECT_EQ(inner[3], 0);
    ScissorStackPop();
    ScissorStackPush(300, 0, 100, 100, false);  // right side left of the left side
    EXPECT_EQ(LastScissor()[2], 0);
}
}  // namespace
