// The box blur: the radius of each sigma, an exact copy for a tiny sigma, alpha kept, a
// one-colour picture unchanged and pictures too small for the radius read only inside.

#include "morv/images/image_filters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "morv/images/image_buffer.h"

namespace
{
std::unique_ptr<ImageBuffer> Noise(int width, int height, int depth)
{
    auto buffer = std::make_unique<ImageBuffer>(width, height, depth);
    for (int i = 0; i < width * height * depth; i++)
        buffer->pixels_[i] = static_cast<uint8_t>((i * 37 + i / 5) & 0xFF);
    return buffer;
}

TEST(BoxBlurTest, RadiusFollowsSigma)
{
    EXPECT_EQ(BoxBlurRadius(1.0f), 1);
    EXPECT_EQ(BoxBlurRadius(2.0f), 3);
    EXPECT_EQ(BoxBlurRadius(0.1f), 0);
}

TEST(BoxBlurTest, TinySigmaCopiesAndAlphaIsKept)
{
    auto source = Noise(9, 7, 4);
    const std::vector<uint8_t> before(source->pixels_, source->pixels_ + 9 * 7 * 4);
    std::unique_ptr<ImageBuffer> copy(BoxBlur(source.get(), 0.1f));
    EXPECT_EQ(std::vector<uint8_t>(copy->pixels_, copy->pixels_ + before.size()), before);

    auto again = Noise(9, 7, 4);
    std::unique_ptr<ImageBuffer> blurred(BoxBlur(again.get(), 2.0f));
    int changed = 0;
    for (int i = 0; i < 9 * 7; i++)
    {
        EXPECT_EQ(blurred->pixels_[i * 4 + 3], before[i * 4 + 3]);
        changed += blurred->pixels_[i * 4] != before[i * 4];
    }
    EXPECT_GT(changed, 0);
}

TEST(BoxBlurTest, OneColourStaysAndSmallPicturesKeepTheirRadius)
{
    // 5x5 with sigma 2.0 (radius 3) is blurred with radius 2; 2x40 with radius 0 (a copy).
    const struct
    {
        int width, height;
    } sizes[] = {{5, 5}, {2, 40}, {40, 2}, {1, 1}};
    for (const auto &size : sizes)
    {
        auto flat = std::make_unique<ImageBuffer>(size.width, size.height, 3);
        std::memset(flat->pixels_, 90, size.width * size.height * 3);
        std::unique_ptr<ImageBuffer> blurred(BoxBlur(flat.get(), 2.0f));
        for (int i = 0; i < size.width * size.height * 3; i++)
            ASSERT_EQ(blurred->pixels_[i], 90) << size.width << "x" << size.height;
    }
    auto narrow = Noise(2, 40, 3);
    const std::vector<uint8_t> before(narrow->pixels_, narrow->pixels_ + 2 * 40 * 3);
    std::unique_ptr<ImageBuffer> copy(BoxBlur(narrow.get(), 2.0f));
    EXPECT_EQ(std::vector<uint8_t>(copy->pixels_, copy->pixels_ + before.size()), before);
}

TEST(BoxBlurTest, PaletteBufferIsAnInternalError)
{
    ImageBuffer indices(4, 4, 1);
    EXPECT_EXIT(BoxBlur(&indices, 1.0f), ::testing::ExitedWithCode(1), "image->depth_ >= 3");
}
}  // namespace
