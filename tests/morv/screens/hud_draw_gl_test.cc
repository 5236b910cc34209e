// The 2D primitives drawn on a real context and read back, and the quads they hand to the
// render units through a recorder of the GL calls.

#include "morv/screens/hud_draw.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "morv/core/gl/render_state.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/settings.h"
#include "morv/core/window.h"
#include "morv/images/hud_draw_state.h"
#include "morv/images/image_records.h"
#include "morv/images/texture_cache.h"
#include "morv/render/draw_pools.h"
#include "morv/render/gl/render_backend.h"
#include "morv/render/gl_test_fixture.h"

namespace
{
constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kClear = 0x000000FF;

// The screen's pixels, y from the bottom.
class FrameReader
{
public:
    FrameReader()
        : width_(screenwidth), height_(screenheight),
          pixels_(static_cast<size_t>(width_) * height_ * 4)
    {
        render_backend->ReadScreen(width_, height_, width_ * 4, pixels_.data());
    }
    uint32_t At(int x, int y) const
    {
        const uint8_t *p = pixels_.data() + (static_cast<size_t>(y) * width_ + x) * 4;
        return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
    }
    // The box of pixels of that colour: x1, y1 (lowest), x2, y2 (highest); -1s when none.
    std::vector<int> BoxOf(uint32_t colour) const
    {
        std::vector<int> box = {width_, height_, -1, -1};
        for (int y = 0; y < height_; y++)
            for (int x = 0; x < width_; x++)
                if (At(x, y) == colour)
                {
                    box[0] = std::min(box[0], x);
                    box[1] = std::min(box[1], y);
                    box[2] = std::max(box[2], x);
                    box[3] = std::max(box[3], y);
                }
        if (box[2] < 0)
            return {-1, -1, -1, -1};
        return box;
    }

private:
    int width_, height_;
    std::vector<uint8_t> pixels_;
};

void ClearScreen()
{
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

class WideScreenDrawTest : public GLContextTest
{
protected:
    int ScreenWidth() const override { return 384; }
    int ScreenHeight() const override { return 216; }
    void SetUp() override
    {
        GLContextTest::SetUp();
        pixel_aspect_ratio.SetFloat(1.0f);
        ResetDrawState();
        ClearScreen();
    }
    void TearDown() override
    {
        pixel_aspect_ratio.ResetToDefault();
        GLContextTest::TearDown();
    }
};

TEST_F(WideScreenDrawTest, HugeSolidBoxFillsTheWholeScreen)
{
    DrawSolidBox(-1000, -1000, 1000, 1000, kRed);
    EXPECT_EQ(FrameReader().BoxOf(kRed), (std::vector<int>{0, 0, 383, 215}));
}

TEST_F(WideScreenDrawTest, VirtualFrameBoxLeavesTheSideBars)
{
    DrawSolidBox(0, 0, 320, 200, kRed);
    const FrameReader frame;
    // 4:3 area of a 384 x 216 screen: 288 pixels wide, centred.
    EXPECT_EQ(frame.BoxOf(kRed), (std::vector<int>{48, 0, 335, 215}));
    EXPECT_EQ(frame.At(10, 100), kClear);
    EXPECT_EQ(frame.At(373, 100), kClear);
}

TEST_F(WideScreenDrawTest, ScissorClipsToTheWideOrTheNarrowArea)
{
    struct Case
    {
        bool expand;
        std::vector<int> box;
    };
    const Case cases[] = {{true, {0, 0, 383, 215}}, {false, {48, 0, 335, 215}}};
    for (const Case &c : cases)
    {
        ClearScreen();
        ScissorStackPush(0, 0, 320, 200, c.expand);
        DrawSolidBox(-1000, -1000, 1000, 1000, kRed);
        ScissorStackPop();
        EXPECT_EQ(FrameReader().BoxOf(kRed), c.box) << c.expand;
    }
}

class ImageDrawTest : public GLContextTest
{
protected:
    void SetUp() override
    {
        GLContextTest::SetUp();
        // Pixels 5/6 as wide as high make the 320 x 200 window the 4:3 frame itself.
        pixel_aspect_ratio.SetFloat(0.8333333f);
        ResetDrawState();
        ClearScreen();
        image_ = CreateDummyImage("SOLID", 0xFF0000, 0xFF0000);
        image_->offset_x_ = 10;
        image_->offset_y_ = 5;
    }
    void TearDown() override
    {
        FlushImageTextures(false);
        FreeImageRecord(image_);
        pixel_aspect_ratio.ResetToDefault();
        GLContextTest::TearDown();
    }
    Image *image_ = nullptr;
};

TEST_F(ImageDrawTest, OffsetsAreNotScaledWithTheHud)
{
    SetDrawScale(2);
    DrawImage(100, 50, image_);
    // 32 x 32 from virtual (90, 45); the 320 x 200 window maps one unit to one pixel.
    EXPECT_EQ(FrameReader().BoxOf(kRed), (std::vector<int>{90, 200 - 77, 121, 200 - 46}));
    ClearScreen();
    SetDrawAlignment(kHudAlignEnd, kHudAlignEnd);
    DrawImageWithoutOffsets(100, 50, image_);
    EXPECT_EQ(FrameReader().BoxOf(kRed), (std::vector<int>{68, 150, 99, 181}));
}
}  // namespace
