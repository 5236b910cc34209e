// Image buffers: block averages, greyscale, background removal, content bounds, the colour
// statistics, the hue adjustment and the liquid swirl.

#include "morv/images/image_buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "kri/colour.h"

namespace
{
// A buffer with the given pixels, row 0 first, each pixel `depth` bytes.
std::unique_ptr<ImageBuffer> MakeBuffer(int width, int height, int depth,
                                        const std::vector<int> &bytes)
{
    auto buffer = std::make_unique<ImageBuffer>(width, height, depth);
    // A size mismatch is recorded without stopping, as the fatal ASSERT macros can't be used in a
    // function that returns a value.
    EXPECT_EQ(static_cast<int>(bytes.size()), width * height * depth);
    for (size_t i = 0; i < bytes.size(); i++)
        buffer->pixels_[i] = static_cast<uint8_t>(bytes[i]);
    return buffer;
}

// The number of values in the pixel sets the depth: one for palette, three for RGB, four for RGBA.
std::unique_ptr<ImageBuffer> FilledBuffer(int width, int height, std::vector<int> pixel)
{
    std::vector<int> bytes;
    for (int i = 0; i < width * height; i++)
        bytes.insert(bytes.end(), pixel.begin(), pixel.end());
    return MakeBuffer(width, height, static_cast<int>(pixel.size()), bytes);
}

// Copies depth_ bytes, so a comparison also fails when the number of channels is wrong.
std::vector<int> PixelOf(const ImageBuffer &buffer, int x, int y)
{
    const uint8_t *pixel = buffer.PixelAt(x, y);
    return std::vector<int>(pixel, pixel + buffer.depth_);
}

// Low x, high x, low y, high y, deliberately far outside any buffer used here, so that the calls
// have to clamp them to the buffer.
constexpr int kWhole[4] = {-1, 1000000, -1, 1000000};

TEST(ImageBufferShrinkTest, SevenByFiveAveragesTwoByTwoBlocksAndIgnoresTheRest)
{
    // Pixel (x, y) = (10x + y, 100 + x, 200 - y).
    std::vector<int> bytes;
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 7; x++)
            bytes.insert(bytes.end(), {10 * x + y, 100 + x, 200 - y});
    auto buffer = MakeBuffer(7, 5, 3, bytes);
    // Blocks are 7 / 3 = 2 wide and 5 / 2 = 2 high, so column 6 and row 4 belong to none.
    buffer->Shrink(3, 2);
    ASSERT_EQ(buffer->width_, 3);
    ASSERT_EQ(buffer->height_, 2);
    for (int y = 0; y < 2; y++)
    {
        for (int x = 0; x < 3; x++)
        {
            // Block columns 2x, 2x+1 and rows 2y, 2y+1, truncated means.
            const int red = (4 * 20 * x + 2 * 10 + 4 * 2 * y + 2) / 4;
            // Two of the four pixels lie in the odd column and are one higher, hence the 2: for x
            // = 1 the sum is 410, and 410 / 4 truncates to 102.
            const int green = (4 * (100 + 2 * x) + 2) / 4;
            // Blue falls with the row, so the two pixels of the odd row take 2 off the sum: for y
            // = 0 that is 798 / 4 = 199.
            const int blue = (4 * (200 - 2 * y) - 2) / 4;
            EXPECT_EQ(PixelOf(*buffer, x, y), (std::vector<int>{red, green, blue}))
                << x << "," << y;
        }
    }
}

TEST(ImageBufferShrinkTest, MaskedBlocksWeighColourByAlpha)
{
    struct Case
    {
        std::vector<int> block;  // 2x2 RGBA, row 0 first
        std::vector<int> expected;
    };
    // A fully transparent block has no weights to divide by and gives zeros. One opaque red pixel
    // among transparent ones keeps its full red, while alpha becomes 255 / 4 = 63. With four
    // opaque pixels the result is the plain mean: 200 / 4 = 50 and 100 / 4 = 25.
    const Case cases[] = {
        {{9, 9, 9, 0, 50, 60, 70, 0, 1, 2, 3, 0, 255, 255, 255, 0}, {0, 0, 0, 0}},
        {{255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 0, 7, 7, 7, 0}, {255, 0, 0, 63}},
        {{200, 0, 0, 255, 0, 0, 100, 255, 0, 0, 0, 255, 0, 0, 0, 255}, {50, 0, 25, 255}},
    };
    for (const Case &c : cases)
    {
        auto buffer = MakeBuffer(2, 2, 4, c.block);
        buffer->ShrinkMasked(1, 1);
        EXPECT_EQ(PixelOf(*buffer, 0, 0), c.expected);
    }
}

TEST(ImageBufferShrinkTest, SizesOutsideTheOperationsLimitsAreInternalErrors)
{
    auto buffer = FilledBuffer(4, 4, {1, 2, 3});
    EXPECT_EXIT(buffer->Shrink(0, 2), ::testing::ExitedWithCode(1), "new_w >= 1 && new_h >= 1");
    EXPECT_EXIT(buffer->Shrink(5, 2), ::testing::ExitedWithCode(1),
                "new_w <= width_ && new_h <= height_");
    // One side too small is enough: 8 is wider than the buffer, but 3 is less than its height of
    // 4.
    EXPECT_EXIT(buffer->Grow(8, 3), ::testing::ExitedWithCode(1),
                "new_w >= width_ && new_h >= height_");
    // The buffer is still 4 x 4 here, since the failing calls ran in child processes. Growing from
    // 4 to 6 rows shows that the factor need not be whole.
    buffer->Grow(8, 6);
    EXPECT_EQ(PixelOf(*buffer, 7, 5), (std::vector<int>{1, 2, 3}));
}

// The mean of palette indices would be the index of an unrelated colour, so one pixel stands for
// the block. The blocks here are 1, 2, 5, 6 and 3, 4, 7, 8, which give 1 and 3.
TEST(ImageBufferShrinkTest, PaletteShrinkTakesEachBlocksFirstPixel)
{
    auto buffer = MakeBuffer(4, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
    buffer->ShrinkMasked(2, 1);  // not RGBA: the plain shrink
    EXPECT_EQ(PixelOf(*buffer, 0, 0), std::vector<int>{1});
    EXPECT_EQ(PixelOf(*buffer, 1, 0), std::vector<int>{3});
}

// Pure red becomes 215, where the plain mean of its channels would be 85. Alpha passes through
// unchanged, as the 17 and the 200 show.
TEST(ImageBufferPixelTest, GreyscaleKeepsWhiteAndBlackAndWeighsTheBrightestChannel)
{
    auto buffer = MakeBuffer(3, 1, 4, {255, 0, 0, 17, 0, 0, 0, 200, 255, 255, 255, 255});
    buffer->MakeGreyscale();
    EXPECT_EQ(PixelOf(*buffer, 0, 0), (std::vector<int>{215, 215, 215, 17}));
    EXPECT_EQ(PixelOf(*buffer, 1, 0), (std::vector<int>{0, 0, 0, 200}));
    EXPECT_EQ(PixelOf(*buffer, 2, 0), (std::vector<int>{255, 255, 255, 255}));
}

TEST(ImageBufferPixelTest, RemoveBackgroundUsesTheFirstStoredPixel)
{
    auto rgb = MakeBuffer(3, 1, 3, {10, 20, 30, 10, 20, 31, 10, 20, 30});
    // The middle pixel differs from the background by one in blue and stays opaque, so the match
    // has to be exact. The RGB buffer gains an alpha channel on the way.
    rgb->RemoveBackground();
    ASSERT_EQ(rgb->depth_, 4);
    EXPECT_EQ(PixelOf(*rgb, 0, 0), (std::vector<int>{10, 20, 30, 0}));
    EXPECT_EQ(PixelOf(*rgb, 1, 0), (std::vector<int>{10, 20, 31, 255}));
    EXPECT_EQ(PixelOf(*rgb, 2, 0), (std::vector<int>{10, 20, 30, 0}));

    // The first and last pixels have the same colour but different alpha: the opaque one is
    // cleared, while the half-transparent one keeps its 128.
    auto rgba = MakeBuffer(3, 1, 4, {10, 20, 30, 128, 1, 1, 1, 255, 10, 20, 30, 255});
    rgba->RemoveBackground();
    EXPECT_EQ(PixelOf(*rgba, 0, 0), (std::vector<int>{10, 20, 30, 128}));
    EXPECT_EQ(PixelOf(*rgba, 1, 0), (std::vector<int>{1, 1, 1, 255}));
    EXPECT_EQ(PixelOf(*rgba, 2, 0), (std::vector<int>{10, 20, 30, 0}));
}

TEST(ImageBufferPixelTest, FlipsMoveRowsAndColumns)
{
    auto buffer = MakeBuffer(2, 3, 1, {1, 2, 3, 4, 5, 6});
    buffer->FlipVertical();
    EXPECT_EQ(std::vector<int>(buffer->pixels_, buffer->pixels_ + 6),
              (std::vector<int>{5, 6, 3, 4, 1, 2}));
    // Works on the rows already reversed above, so the two flips together turn the six pixels into
    // their exact reverse.
    buffer->FlipHorizontal();
    EXPECT_EQ(std::vector<int>(buffer->pixels_, buffer->pixels_ + 6),
              (std::vector<int>{6, 5, 4, 3, 2, 1}));
}

// 999 is outside the buffers tested here, so a result that was not written shows up.
struct BoundsResult
{
    uint16_t bottom = 999, left = 999, right = 999, top = 999;
};

BoundsResult Bounds(const ImageBuffer &buffer, PackedColour background)
{
    BoundsResult r;
    buffer.FindContentBounds(&r.bottom, &r.left, &r.right, &r.top, background, kWhole[0], kWhole[1],
                             kWhole[2], kWhole[3]);
    return r;
}

// With no content, left and bottom end at the last column and row and right and top at 0. The
// limits are crossed, left above right, which is how an empty result can be told from a single
// pixel.
TEST(ImageBufferBoundsTest, TransparentBufferGivesTheClampedLimits)
{
    auto buffer = FilledBuffer(8, 5, {0, 0, 0, 0});
    const BoundsResult r = Bounds(*buffer, 0);
    EXPECT_EQ(r.left, 7);
    EXPECT_EQ(r.right, 0);
    EXPECT_EQ(r.bottom, 4);
    EXPECT_EQ(r.top, 0);
}

// Content in the top row or the last column is found: both ends of each range are scanned.
TEST(ImageBufferBoundsTest, ContentOnTheOuterRowAndColumnIsFound)
{
    struct Case
    {
        int x, y;
    };
    // The four corners and one inner pixel.
    const Case cases[] = {{7, 4}, {0, 0}, {7, 0}, {0, 4}, {3, 2}};
    for (const Case &c : cases)
    {
        auto buffer = FilledBuffer(8, 5, {0, 0, 0, 0});
        // Setting alpha alone makes the pixel content: its colour is still black, the same as the
        // background's.
        buffer->PixelAt(c.x, c.y)[3] = 255;
        const BoundsResult r = Bounds(*buffer, 0);
        EXPECT_EQ(r.left, c.x);
        EXPECT_EQ(r.right, c.x);
        EXPECT_EQ(r.bottom, c.y);
        EXPECT_EQ(r.top, c.y);
    }
}

// Without alpha, a pixel is content when its colour differs from the background. Rows count
// upwards, so bottom is the smaller y: the pixels in rows 1 and 3 give bottom 1 and top 3.
TEST(ImageBufferBoundsTest, RgbBuffersCompareWithTheBackgroundColour)
{
    auto buffer = FilledBuffer(6, 4, {9, 8, 7});
    std::memcpy(buffer->PixelAt(5, 3), "\x01\x02\x03", 3);
    std::memcpy(buffer->PixelAt(2, 1), "\x01\x02\x03", 3);
    const BoundsResult r = Bounds(*buffer, MakePackedColour(9, 8, 7));
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.right, 5);
    EXPECT_EQ(r.bottom, 1);
    EXPECT_EQ(r.top, 3);

    uint16_t left = 0;
    // The range leaves out the pixel at x = 2, so the one at (5, 3) is found. It lies on both high
    // limits, which are therefore inclusive here. Null is accepted for results that aren't wanted
    // as long as one pointer is given.
    buffer->FindContentBounds(nullptr, &left, nullptr, nullptr, MakePackedColour(9, 8, 7), 3, 5, 0,
                              3);
    EXPECT_EQ(left, 5);
}

TEST(ImageBufferBoundsTest, NoResultPointerIsAnInternalError)
{
    auto buffer = FilledBuffer(2, 2, {0, 0, 0, 0});
    // The bars are escaped because the expected message is a regular expression, where a plain bar
    // means a choice.
    EXPECT_EXIT(buffer->FindContentBounds(nullptr, nullptr, nullptr, nullptr, 0, -1, 9, -1, 9),
                ::testing::ExitedWithCode(1), "bottom \\|\\| left \\|\\| right \\|\\| top");
}

TEST(ImageBufferStatisticsTest, EdgeRegionsGiveTheirDefinedColours)
{
    struct Case
    {
        const char *what;
        std::vector<int> pixel;
        int width;
        // The statistics share one signature, so a table row can name the one it tests by a member
        // pointer.
        PackedColour (ImageBuffer::*statistic)(int, int, int, int) const;
        PackedColour expected;
    };
    // Black, transparent or otherwise colourless regions give opaque black, 0x000000FF.
    // Transparent pixels don't count, whatever colour they hold: {255, 9, 9, 0} is not taken as
    // the lightest, nor {3, 3, 3, 0} as the most frequent.
    const Case cases[] = {
        {"average of equal greys", {254, 254, 254}, 2, &ImageBuffer::AverageHue, 0xFEFEFEFF},
        {"average of black", {0, 0, 0}, 2, &ImageBuffer::AverageHue, 0x000000FF},
        {"average of opaque black", {0, 0, 0, 255}, 2, &ImageBuffer::AverageHue, 0x000000FF},
        {"lightest of black", {0, 0, 0}, 3, &ImageBuffer::LightestColor, 0x000000FF},
        {"lightest of transparent", {255, 9, 9, 0}, 3, &ImageBuffer::LightestColor, 0x000000FF},
        {"darkest of transparent", {7, 7, 7, 0}, 3, &ImageBuffer::DarkestColor, 0x000000FF},
        {"darkest of white", {255, 255, 255}, 3, &ImageBuffer::DarkestColor, 0xFFFFFFFF},
        {"most frequent of transparent",
         {3, 3, 3, 0},
         3,
         &ImageBuffer::MostFrequentColor,
         0x000000FF},
    };
    for (const Case &c : cases)
    {
        auto buffer = FilledBuffer(c.width, 1, c.pixel);
        EXPECT_EQ((buffer.get()->*c.statistic)(kWhole[0], kWhole[1], kWhole[2], kWhole[3]),
                  c.expected)
            << c.what;
    }
}

// For the statistics the high limit is exclusive, so 2 to 2 is empty, as is the reversed range 3
// to 1. The buffer is white, so reading any pixel would show in the result.
TEST(ImageBufferStatisticsTest, EmptyRectangleGivesOpaqueBlack)
{
    auto buffer = FilledBuffer(4, 4, {255, 255, 255});
    EXPECT_EQ(buffer->DarkestColor(2, 2, 0, 4), 0x000000FFu);
    EXPECT_EQ(buffer->AverageHue(0, 4, 3, 1), 0x000000FFu);
}

TEST(ImageBufferStatisticsTest, LightestDarkestAndMostFrequentPickTheirPixels)
{
    auto buffer = MakeBuffer(4, 1, 3, {10, 10, 10, 200, 0, 0, 10, 10, 10, 0, 0, 90});
    // 0xC80000FF is the pixel with red 200. In the next check (10, 10, 10) is darker than (0, 0,
    // 90), although the latter has two channels at zero.
    EXPECT_EQ(buffer->LightestColor(-1, 1000000, -1, 1000000), 0xC80000FFu);
    EXPECT_EQ(buffer->DarkestColor(-1, 1000000, -1, 1000000), 0x0A0A0AFFu);
    EXPECT_EQ(buffer->MostFrequentColor(-1, 1000000, -1, 1000000), 0x0A0A0AFFu);
    // The rectangle covers the single pixel at x = 3, whose blue of 90 is 0x5A; the more frequent
    // grey lies outside it.
    EXPECT_EQ(buffer->MostFrequentColor(3, 4, 0, 1), 0x00005AFFu);
}

// A large region of saturated red (3000 x 3000): 32-bit sums of the weighted channels would
// pass 2^31 well before the end of this buffer, yet the average stays pure red.
TEST(ImageBufferStatisticsTest, AverageHueOfAHugeBufferKeepsItsColour)
{
    // Even unweighted, the red sum is 9,000,000 x 255 = 2,295,000,000, above 2^31 = 2,147,483,648.
    auto buffer = std::make_unique<ImageBuffer>(3000, 3000, 3);
    for (int i = 0; i < 3000 * 3000; i++)
        std::memcpy(buffer->pixels_ + i * 3, "\xFF\x00\x00", 3);
    EXPECT_EQ(buffer->AverageHue(-1, 1000000, -1, 1000000), 0xFF0000FFu);
}

TEST(ImageBufferHsvTest, HueShiftWrapsThroughTheTwentySevenBitMask)
{
    // A colour of hue 10 as the colour code sees it: red with a little green.
    PackedColour start = 0;
    // Searches for a fitting green value instead of fixing one, so the test follows the rounding
    // of ColourHSV. The zero start value marks that none has been found yet.
    for (int green = 0; green < 256 && start == 0; green++)
        if (ColourHSV(MakePackedColour(255, green, 0)).h_ == 10)
            start = MakePackedColour(255, green, 0);
    ASSERT_NE(start, 0u);
    auto buffer =
        MakeBuffer(1, 1, 3, {GetPackedRed(start), GetPackedGreen(start), GetPackedBlue(start)});
    // A shift by a full turn of 360 does not return to hue 10 but ends at 9. The -1 leaves the
    // saturation as it is and the 0 leaves the value.
    buffer->AdjustHSV(360, -1, 0);
    const uint8_t *pixel = buffer->PixelAt(0, 0);
    const PackedColour expected = ColourHSV(9, ColourHSV(start).s_, ColourHSV(start).v_).ToPacked();
    EXPECT_EQ(MakePackedColour(pixel[0], pixel[1], pixel[2]), expected);
}

TEST(ImageBufferHsvTest, NoChangeLeavesTheHsvRoundTrip)
{
    std::vector<int> bytes;
    // The mask wraps each channel into a byte, for example 7 * 37 = 259 to 3, which gives varied
    // colours. Alpha holds the pixel's number, so a changed or misplaced alpha is noticed.
    for (int i = 0; i < 64; i++)
        bytes.insert(bytes.end(), {(i * 37) & 255, (i * 91 + 13) & 255, (i * 53 + 200) & 255, i});
    auto buffer = MakeBuffer(8, 8, 4, bytes);
    buffer->AdjustHSV(0, -1, 0);
    for (int i = 0; i < 64; i++)
    {
        // Even without an adjustment each pixel goes through HSV and back, which may change a
        // channel slightly, so the result is compared with that conversion and not with the source
        // bytes.
        const PackedColour round_trip =
            ColourHSV(MakePackedColour(bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2]))
                .ToPacked();
        const uint8_t *pixel = buffer->pixels_ + i * 4;
        EXPECT_EQ(MakePackedColour(pixel[0], pixel[1], pixel[2]), round_trip) << i;
        EXPECT_EQ(pixel[3], i);
    }
}

// A palette index has no channels to work on, so both operations refuse a depth of 1.
TEST(ImageBufferHsvTest, PaletteBufferIsAnInternalError)
{
    auto buffer = FilledBuffer(2, 2, {1});
    EXPECT_EXIT(buffer->AdjustHSV(0, -1, 0), ::testing::ExitedWithCode(1), "depth_ >= 3");
    EXPECT_EXIT(buffer->MakeGreyscale(), ::testing::ExitedWithCode(1), "depth_ >= 3");
}

TEST(ImageBufferSwirlTest, SineTableFollowsItsFormula)
{
    for (int k = 0; k < kSwirlSineTableSize; k++)
    {
        // Samples lie half a step off the multiples, so entry 0 is not 0 but 25, from 65536 *
        // sin(pi / 8192) = 25.13. Truncation towards zero treats the positive and negative halves
        // alike.
        const double value = 65536.0 * std::sin((k + 0.5) * 2.0 * M_PI / 8192.0);
        ASSERT_EQ(kSwirlSineTable[k], static_cast<int32_t>(std::trunc(value))) << k;
    }
    int largest = 0;
    for (const int32_t entry : kSwirlSineTable)
        largest = std::max(largest, static_cast<int>(entry));
    // The half step also misses the exact peak, so the largest entry is 65535 and not 65536.
    EXPECT_EQ(largest, 65535);
}

// Each pixel remembers where it came from, so the warp can be read back.
std::unique_ptr<ImageBuffer> CoordinateBuffer(int width, int height)
{
    // Red holds the column and green the row. Each has to fit in a byte, which limits such buffers
    // to 256 on a side.
    std::vector<int> bytes;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            bytes.insert(bytes.end(), {x, y, 0, 255});
    return MakeBuffer(width, height, 4, bytes);
}

// Measures around the edge, since the swirl wraps: columns 63 and 1 of 64 are 62 apart directly
// but 64 - 62 = 2 across the edge.
int WrappedDistance(int a, int b, int size)
{
    const int d = std::abs(a - b) % size;
    return std::min(d, size - d);
}

TEST(ImageBufferSwirlTest, SquareFlatTakesPixelsFromAtMostFourAway)
{
    // Several tics, early and late, with both kinds, so the limit isn't tied to one moment of the
    // movement.
    for (const int tic : {0, 1, 77, 1000})
    {
        for (const int kind : {1, 2})
        {
            auto buffer = CoordinateBuffer(64, 64);
            buffer->Swirl(tic, kind);
            for (int y = 0; y < 64; y++)
                for (int x = 0; x < 64; x++)
                {
                    const uint8_t *pixel = buffer->PixelAt(x, y);
                    ASSERT_LE(WrappedDistance(pixel[0], x, 64), 4) << tic << " " << x << "," << y;
                    ASSERT_LE(WrappedDistance(pixel[1], y, 64), 4) << tic << " " << x << "," << y;
                }
        }
    }
}

// In a square flat the sum of width and height is a multiple of the height, 128 = 0 mod 64, so
// this shift shows up only with unequal sides.
TEST(ImageBufferSwirlTest, TallBufferShiftsRowsByHalfItsHeight)
{
    auto buffer = CoordinateBuffer(64, 128);
    buffer->Swirl(5, 1);
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 64; x++)
        {
            const uint8_t *pixel = buffer->PixelAt(x, y);
            // width + height = 192 = 64 mod 128: the rows move half the height, give or
            // take the four of the sine terms.
            ASSERT_LE(WrappedDistance(pixel[1], (y + 64) % 128, 128), 4) << x << "," << y;
            ASSERT_LE(WrappedDistance(pixel[0], x, 64), 4) << x << "," << y;
        }
}

TEST(ImageBufferAlphaTest, SetAndRemoveAlphaChangeTheDepth)
{
    auto buffer = MakeBuffer(2, 1, 3, {10, 20, 30, 200, 100, 50});
    // An RGB buffer has no alpha to overwrite, so it grows a fourth channel and the colours stay
    // as they were.
    buffer->SetAlpha(128);
    ASSERT_EQ(buffer->depth_, 4);
    EXPECT_EQ(PixelOf(*buffer, 1, 0), (std::vector<int>{200, 100, 50, 128}));
    // Removing alpha darkens the colour by it before dropping the channel: 128 is about half, so
    // 200, 100, 50 become 100, 50, 25. The original colours don't come back.
    buffer->RemoveAlpha();
    ASSERT_EQ(buffer->depth_, 3);
    EXPECT_EQ(PixelOf(*buffer, 1, 0), (std::vector<int>{100, 50, 25}));
}
}  // namespace
