// The box blur: the radius of each sigma, an exact copy for a tiny sigma, alpha kept, a
// one-colour picture unchanged and pictures too small for the radius read only inside.
// hq2x: one colour stays, one pixel becomes four, flip mirrors, transparency blends into
// partial alpha that solid output drops, and every pattern commutes with the symmetries of
// the square.

#include "morv/images/image_filters.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <random>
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

// A palette of a grey centre colour, three colours unlike it and each other, one alike to
// kRed, and the transparent index.
constexpr uint8_t kGrey = 10;
constexpr uint8_t kRed = 20;
constexpr uint8_t kGreen = 21;
constexpr uint8_t kBlue = 22;
constexpr uint8_t kNearRed = 23;
constexpr uint8_t kClear = 247;

class Hq2xTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        palette_.fill(0);
        const struct
        {
            uint8_t index, red, green, blue;
        } colours[] = {{kGrey, 100, 100, 100},
                       {kRed, 200, 40, 40},
                       {kGreen, 40, 200, 40},
                       {kBlue, 40, 40, 200},
                       {kNearRed, 205, 45, 45}};
        for (const auto &c : colours)
        {
            palette_[c.index * 3] = c.red;
            palette_[c.index * 3 + 1] = c.green;
            palette_[c.index * 3 + 2] = c.blue;
        }
        SetupHq2xTables(palette_.data(), kClear);
    }

    // A palette picture from rows given in storage order.
    static std::unique_ptr<ImageBuffer> Picture(const std::vector<std::vector<uint8_t>> &rows)
    {
        auto picture = std::make_unique<ImageBuffer>(static_cast<int>(rows[0].size()),
                                                     static_cast<int>(rows.size()), 1);
        for (size_t y = 0; y < rows.size(); y++)
            for (size_t x = 0; x < rows[y].size(); x++)
                *picture->PixelAt(static_cast<int>(x), static_cast<int>(y)) = rows[y][x];
        return picture;
    }
    static std::unique_ptr<ImageBuffer> Scale(const ImageBuffer &picture, bool solid, bool flip)
    {
        return std::unique_ptr<ImageBuffer>(Hq2xScale(&picture, solid, flip));
    }
    static std::vector<uint8_t> Pixel(const ImageBuffer &buffer, int x, int y)
    {
        const uint8_t *at = buffer.PixelAt(x, y);
        return std::vector<uint8_t>(at, at + buffer.depth_);
    }

    std::array<uint8_t, 768> palette_;
};

TEST_F(Hq2xTest, OneColourStaysAndOnePixelBecomesFour)
{
    for (const bool solid : {false, true})
        for (const auto &size : {std::make_pair(5, 4), std::make_pair(1, 1)})
        {
            const std::vector<std::vector<uint8_t>> rows(size.second,
                                                         std::vector<uint8_t>(size.first, kGreen));
            auto scaled = Scale(*Picture(rows), solid, false);
            ASSERT_EQ(scaled->width_, size.first * 2);
            ASSERT_EQ(scaled->height_, size.second * 2);
            ASSERT_EQ(scaled->depth_, solid ? 3 : 4);
            std::vector<uint8_t> want = {40, 200, 40, 255};
            want.resize(scaled->depth_);
            for (int y = 0; y < scaled->height_; y++)
                for (int x = 0; x < scaled->width_; x++)
                    ASSERT_EQ(Pixel(*scaled, x, y), want) << x << "," << y << " solid " << solid;
        }
}

TEST_F(Hq2xTest, FlipGivesTheVerticalMirror)
{
    std::mt19937 random(7);
    const uint8_t choices[] = {kGrey, kRed, kGreen, kNearRed, kClear};
    std::vector<std::vector<uint8_t>> rows(5, std::vector<uint8_t>(7));
    for (auto &row : rows)
        for (uint8_t &pixel : row)
            pixel = choices[random() % 5];
    auto picture = Picture(rows);
    for (const bool solid : {false, true})
    {
        auto plain = Scale(*picture, solid, false);
        auto flipped = Scale(*picture, solid, true);
        for (int y = 0; y < plain->height_; y++)
            for (int x = 0; x < plain->width_; x++)
                ASSERT_EQ(Pixel(*flipped, x, plain->height_ - 1 - y), Pixel(*plain, x, y))
                    << x << "," << y << " solid " << solid;
    }
}

// The centre (1, 1) has transparent pixels on the row before and to its right: a shallow
// edge, where rule 6 gives output pixel 00 (5 x 255 + 2 x 0 + 255) >> 3 = 191 alpha and
// rule 9 gives 01 (2 x 255) >> 3 = 63. Two alike transparent neighbours cut a corner by
// rule 2: (2 x 255) >> 2 = 127. Rule 2 never pairs an opaque neighbour with a transparent
// one, as the two always differ.
TEST_F(Hq2xTest, TransparentNeighboursGivePartialAlphaThatSolidOutputDrops)
{
    auto picture = Picture({{kClear, kClear, kClear},  //
                            {kGrey, kGrey, kClear},
                            {kGrey, kGrey, kGrey}});
    auto masked = Scale(*picture, false, false);
    // Output pixels of the centre: 00 at (2, 2), 01 at (3, 2), 10 at (2, 3), 11 at (3, 3).
    EXPECT_EQ(Pixel(*masked, 2, 2), (std::vector<uint8_t>{75, 75, 75, 191}));
    EXPECT_EQ(Pixel(*masked, 3, 2), (std::vector<uint8_t>{25, 25, 25, 63}));
    EXPECT_EQ(Pixel(*masked, 2, 3), (std::vector<uint8_t>{100, 100, 100, 255}));

    // Transparent above and to the left of the centre, alike to each other.
    auto cut = Scale(*Picture({{kGrey, kClear, kGrey},  //
                               {kClear, kGrey, kGrey},
                               {kGrey, kGrey, kGrey}}),
                     false, false);
    EXPECT_EQ(Pixel(*cut, 2, 2), (std::vector<uint8_t>{50, 50, 50, 127}));
    EXPECT_EQ(Pixel(*cut, 3, 3), (std::vector<uint8_t>{100, 100, 100, 255}));

    auto solid = Scale(*picture, true, false);
    ASSERT_EQ(solid->depth_, 3);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 6; x++)
        {
            std::vector<uint8_t> rgb = Pixel(*masked, x, y);
            rgb.resize(3);
            ASSERT_EQ(Pixel(*solid, x, y), rgb) << x << "," << y;
        }
}

// The eight symmetries of the square as maps of (dx, dy), each of -1, 0 or 1.
struct Symmetry
{
    int xx, xy, yx, yy;  // new dx = xx dx + xy dy, new dy = yx dx + yy dy
};
constexpr Symmetry kSymmetries[8] = {
    {1, 0, 0, 1},  {0, -1, 1, 0}, {-1, 0, 0, -1}, {0, 1, -1, 0},
    {-1, 0, 0, 1}, {1, 0, 0, -1}, {0, 1, 1, 0},   {0, -1, -1, 0},
};

// For every pattern of neighbours that differ from the centre, with differing neighbours of
// one colour, of three colours, and of random picks among colours alike and unlike each
// other (transparent among them): scaling the turned or mirrored 3 x 3 neighbourhood gives
// the centre's 2 x 2 output turned or mirrored the same way.
TEST_F(Hq2xTest, EveryPatternCommutesWithTheSymmetriesOfTheSquare)
{
    // Neighbour bit order: w1 w2 w3 w4 w6 w7 w8 w9 as (dx, dy).
    const int neighbours[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                  {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
    const uint8_t unlike[] = {kRed, kGreen, kBlue, kNearRed, kClear};
    std::mt19937 random(2);
    int blended = 0;
    for (int pattern = 0; pattern < 256; pattern++)
        for (int colouring = 0; colouring < 6; colouring++)
        {
            uint8_t grid[3][3];  // [dy + 1][dx + 1]
            for (auto &row : grid)
                for (uint8_t &pixel : row)
                    pixel = kGrey;
            for (int bit = 0; bit < 8; bit++)
            {
                if (!(pattern & (1 << bit)))
                    continue;
                const uint8_t colour = colouring == 0   ? kRed
                                       : colouring == 1 ? unlike[bit % 3]
                                                        : unlike[random() % 5];
                grid[neighbours[bit][1] + 1][neighbours[bit][0] + 1] = colour;
            }
            std::vector<std::vector<std::vector<uint8_t>>> outputs;
            for (const Symmetry &s : kSymmetries)
            {
                std::vector<std::vector<uint8_t>> rows(3, std::vector<uint8_t>(3));
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++)
                        rows[s.yx * dx + s.yy * dy + 1][s.xx * dx + s.xy * dy + 1] =
                            grid[dy + 1][dx + 1];
                auto scaled = Scale(*Picture(rows), false, false);
                // The centre's output pixel at corner (cx, cy), each -1 or 1, of the
                // untransformed picture is found at the transformed corner.
                std::vector<std::vector<uint8_t>> corners;
                for (const int cy : {-1, 1})
                    for (const int cx : {-1, 1})
                    {
                        const int tx = s.xx * cx + s.xy * cy;
                        const int ty = s.yx * cx + s.yy * cy;
                        corners.push_back(Pixel(*scaled, 2 + (tx + 1) / 2, 2 + (ty + 1) / 2));
                    }
                outputs.push_back(corners);
            }
            for (size_t i = 1; i < outputs.size(); i++)
                ASSERT_EQ(outputs[i], outputs[0])
                    << "pattern " << pattern << " colouring " << colouring << " symmetry " << i;
            const std::vector<uint8_t> grey = {100, 100, 100, 255};
            for (const std::vector<uint8_t> &corner : outputs[0])
                blended += corner != grey;
        }
    // Not vacuous: most patterns blend some of their output pixels.
    EXPECT_GT(blended, 256);
}
}  // namespace
