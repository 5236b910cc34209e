// Image buffers: construction, pixel operations and colour statistics.

#include "morv/images/image_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "kri/message.h"

namespace
{
// One full sine turn spread over 8192 entries, scaled by 65536 and truncated. Sampling at half
// steps keeps the table off the exact zeros and peaks: entry 0 is 25 and the largest value is
// 65535, which SwirlTerm relies on to stay within its range. Swirl masks its indices with up to
// 0x1FFF, so the table needs at least 8192 entries.
std::array<int32_t, kSwirlSineTableSize> MakeSwirlSineTable()
{
    std::array<int32_t, kSwirlSineTableSize> table{};
    const double kPi = 3.14159265358979323846;
    for (int k = 0; k < kSwirlSineTableSize; k++)
        table[k] = static_cast<int32_t>(65536.0 * std::sin((k + 0.5) * 2.0 * kPi / 8192.0));
    return table;
}

// The transparent pixel of every palette-index picture.
constexpr uint8_t kPaletteTransparentIndex = 247;

// Alpha is not passed on, so two pixels that differ only in alpha count as the same colour in the
// bounds and statistics code.
PackedColour PackedFromPixel(const uint8_t *pixel)
{
    return MakePackedColour(pixel[0], pixel[1], pixel[2]);
}

// The first index from `from` to `to` (inclusive, stepping by `step`) that passes the test;
// `none` when none does.
template <typename Test>
int FirstMatch(int from, int to, int step, int none, Test test)
{
    // The sign of step picks the end test. A range that is already past its end runs no test and
    // gives `none`.
    for (int i = from; step > 0 ? i <= to : i >= to; i += step)
        if (test(i))
            return i;
    return none;
}

// One swirl term: a sine entry shifted down to -2..1.
int SwirlTerm(int index, int mask)
{
    // Entries from 32768 up give 1, 0 to 32767 give 0, -32768 to -1 give -1, and lower ones give
    // -2.
    return kSwirlSineTable[index & mask] >> 15;
}
}  // namespace

// Filled by a function call during static initialisation, so static initialisers in other source
// files must not rely on its contents.
const std::array<int32_t, kSwirlSineTableSize> kSwirlSineTable = MakeSwirlSineTable();

// The pixels start uninitialised, so the creator has to fill or Clear them before anything reads
// them. Width, height and depth are kept in 16 bits, which limits a side to 32767.
ImageBuffer::ImageBuffer(int width, int height, int depth)
    : width_(static_cast<int16_t>(width)),
      height_(static_cast<int16_t>(height)),
      depth_(static_cast<int16_t>(depth)),
      pixels_(new uint8_t[static_cast<size_t>(width) * height * depth])
{
}

ImageBuffer::~ImageBuffer()
{
    delete[] pixels_;
}

// Takes ownership of an array that must come from new[] and match the current size at the given
// depth. The old array is freed first, so callers finish reading it before they call.
void ImageBuffer::ReplacePixels(uint8_t *pixels, int depth)
{
    delete[] pixels_;
    pixels_ = pixels;
    depth_ = static_cast<int16_t>(depth);
}

void ImageBuffer::Clear(uint8_t value)
{
    std::memset(pixels_, value, static_cast<size_t>(width_) * height_ * depth_);
}

void ImageBuffer::MakeGreyscale()
{
    KRI_ASSERT(depth_ >= 3);
    const int count = width_ * height_;
    for (int i = 0; i < count; i++)
    {
        uint8_t *pixel = pixels_ + i * depth_;
        const int largest = std::max({pixel[0], pixel[1], pixel[2]});
        // The weights add up to 256 for a grey pixel (196 + 3 * 20), so greys keep their value:
        // 100, 100, 100 stays 100. Pure red at 255 becomes 215, since the largest channel
        // dominates.
        const int grey = (196 * largest + 20 * (pixel[0] + pixel[1] + pixel[2])) >> 8;
        pixel[0] = pixel[1] = pixel[2] = static_cast<uint8_t>(grey);
    }
}

void ImageBuffer::FlipVertical()
{
    const int row_bytes = width_ * depth_;
    uint8_t *scratch = new uint8_t[row_bytes];
    // Rows are swapped in pairs up to the middle. With five rows, 0 and 4 then 1 and 3 change
    // places and row 2 stays.
    for (int y = 0; y < height_ / 2; y++)
    {
        uint8_t *low = pixels_ + y * row_bytes;
        uint8_t *high = pixels_ + (height_ - 1 - y) * row_bytes;
        std::memcpy(scratch, low, row_bytes);
        std::memcpy(low, high, row_bytes);
        std::memcpy(high, scratch, row_bytes);
    }
    delete[] scratch;
}

void ImageBuffer::FlipHorizontal()
{
    uint8_t scratch[4];
    for (int y = 0; y < height_; y++)
    {
        for (int x = 0; x < width_ / 2; x++)
        {
            uint8_t *left = PixelAt(x, y);
            uint8_t *right = PixelAt(width_ - 1 - x, y);
            std::memcpy(scratch, left, depth_);
            std::memcpy(left, right, depth_);
            std::memcpy(right, scratch, depth_);
        }
    }
}

// Cuts the picture into equal blocks and hands each to the visitor with its output pixel, its low
// corner and the block size. The output pixel can be one of the block's own source pixels, so a
// visitor must finish reading the block before it writes.
template <typename Visit>
void ImageBuffer::ShrinkBlocks(int new_w, int new_h, Visit visit)
{
    KRI_ASSERT(new_w <= width_ && new_h <= height_);
    KRI_ASSERT(new_w >= 1 && new_h >= 1);
    // Integer division drops what does not fill a whole block: shrinking a width of 10 to 4 gives
    // a step of 2, and columns 8 and 9 are never read.
    const int step_x = width_ / new_w;
    const int step_y = height_ / new_h;
    // The output is packed from the front of the same array: output pixel (x, y) never lies
    // after a source pixel that is still to be read.
    for (int y = 0; y < new_h; y++)
        for (int x = 0; x < new_w; x++)
            visit(pixels_ + (y * new_w + x) * depth_, x * step_x, y * step_y, step_x, step_y);
    // The size changes only after the last block, because the visitors still address source pixels
    // by the old width.
    width_ = static_cast<int16_t>(new_w);
    height_ = static_cast<int16_t>(new_h);
}

void ImageBuffer::Shrink(int new_width, int new_height)
{
    const int depth = depth_;
    ShrinkBlocks(new_width, new_height,
                 [this, depth](uint8_t *out, int bx, int by, int step_x, int step_y)
                 {
                     // Palette indices have no meaningful average, so the corner pixel stands for
                     // its block.
                     if (depth == 1)
                     {
                         *out = *PixelAt(bx, by);
                         return;
                     }
                     int sums[4] = {0, 0, 0, 0};
                     for (int dy = 0; dy < step_y; dy++)
                         for (int dx = 0; dx < step_x; dx++)
                         {
                             const uint8_t *source = PixelAt(bx + dx, by + dy);
                             for (int c = 0; c < depth; c++)
                                 sums[c] += source[c];
                         }
                     // A plain average of each channel, alpha included, truncated to a whole
                     // number.
                     for (int c = 0; c < depth; c++)
                         out[c] = static_cast<uint8_t>(sums[c] / (step_x * step_y));
                 });
}

// Weights each colour by its alpha, so the hidden colour of transparent pixels does not bleed into
// the edges. A block of two pixels, red 200 at alpha 255 and red 0 at alpha 0, gives red 200 at
// alpha 127, where Shrink would give red 100.
void ImageBuffer::ShrinkMasked(int new_width, int new_height)
{
    if (depth_ != 4)
    {
        Shrink(new_width, new_height);
        return;
    }
    ShrinkBlocks(new_width, new_height,
                 [this](uint8_t *out, int bx, int by, int step_x, int step_y)
                 {
                     int red = 0, green = 0, blue = 0, alpha = 0;
                     for (int dy = 0; dy < step_y; dy++)
                         for (int dx = 0; dx < step_x; dx++)
                         {
                             const uint8_t *source = PixelAt(bx + dx, by + dy);
                             red += source[0] * source[3];
                             green += source[1] * source[3];
                             blue += source[2] * source[3];
                             alpha += source[3];
                         }
                     // A wholly transparent block has no colour to average, and the divisions
                     // below would divide by zero.
                     if (alpha == 0)
                     {
                         out[0] = out[1] = out[2] = out[3] = 0;
                         return;
                     }
                     out[0] = static_cast<uint8_t>(red / alpha);
                     out[1] = static_cast<uint8_t>(green / alpha);
                     out[2] = static_cast<uint8_t>(blue / alpha);
                     out[3] = static_cast<uint8_t>(alpha / (step_x * step_y));
                 });
}

// Enlarges by repeating the nearest lower source pixel, without blending, so it works for palette
// pictures too. From width 3 to 4, the output columns 0 to 3 read source columns 0, 0, 1 and 2.
void ImageBuffer::Grow(int new_w, int new_h)
{
    KRI_ASSERT(new_w >= width_ && new_h >= height_);
    KRI_ASSERT(new_w >= 1 && new_h >= 1);
    uint8_t *grown = new uint8_t[static_cast<size_t>(new_w) * new_h * depth_];
    for (int y = 0; y < new_h; y++)
        for (int x = 0; x < new_w; x++)
            std::memcpy(grown + (y * new_w + x) * depth_,
                        PixelAt(x * width_ / new_w, y * height_ / new_h), depth_);
    ReplacePixels(grown, depth_);
    width_ = static_cast<int16_t>(new_w);
    height_ = static_cast<int16_t>(new_h);
}

// Multiplies the colours by alpha, which amounts to drawing the picture over black: red 200 at
// alpha 127 becomes 99. A picture without alpha is left alone.
void ImageBuffer::RemoveAlpha()
{
    if (depth_ != 4)
        return;
    const int count = width_ * height_;
    for (int i = 0; i < count; i++)
    {
        const uint8_t *source = pixels_ + i * 4;
        // Packs in place. Output pixel 1 fills bytes 3 to 5 while its source is bytes 4 to 7, so
        // each source byte is read before it is overwritten; alpha is fetched first for the same
        // reason. The array keeps its old allocation and only its first three quarters stay in
        // use.
        uint8_t *out = pixels_ + i * 3;
        const int alpha = source[3];
        out[0] = static_cast<uint8_t>(source[0] * alpha / 255);
        out[1] = static_cast<uint8_t>(source[1] * alpha / 255);
        out[2] = static_cast<uint8_t>(source[2] * alpha / 255);
    }
    depth_ = 3;
}

// Gives all pixels one alpha. An RGB picture becomes RGBA in a new array, so pointers into the old
// pixels are invalid afterwards; a palette picture is left unchanged.
void ImageBuffer::SetAlpha(int alpha)
{
    const int count = width_ * height_;
    if (depth_ == 4)
    {
        for (int i = 0; i < count; i++)
            pixels_[i * 4 + 3] = static_cast<uint8_t>(alpha);
        return;
    }
    if (depth_ != 3)
        return;
    uint8_t *rgba = new uint8_t[static_cast<size_t>(count) * 4];
    for (int i = 0; i < count; i++)
    {
        std::memcpy(rgba + i * 4, pixels_ + i * 3, 3);
        rgba[i * 4 + 3] = static_cast<uint8_t>(alpha);
    }
    ReplacePixels(rgba, 4);
}

void ImageBuffer::ThresholdAlpha(uint8_t alpha)
{
    if (depth_ != 4)
        return;
    const int count = width_ * height_;
    for (int i = 0; i < count; i++)
    {
        uint8_t &pixel_alpha = pixels_[i * 4 + 3];
        // The limit itself counts as opaque: with 128, an alpha of 128 becomes 255 and 127 becomes
        // 0. A limit of 0 makes the whole picture opaque.
        pixel_alpha = pixel_alpha >= alpha ? 255 : 0;
    }
}

// Takes the colour of the first stored pixel, the corner at row 0, as the background and matches
// it exactly, wherever it occurs in the picture. An RGB picture always comes out as RGBA, a
// palette picture unchanged.
void ImageBuffer::RemoveBackground()
{
    const int count = width_ * height_;
    uint8_t background[3];
    if (depth_ == 3)
    {
        std::memcpy(background, pixels_, 3);
        uint8_t *rgba = new uint8_t[static_cast<size_t>(count) * 4];
        for (int i = 0; i < count; i++)
        {
            const uint8_t *source = pixels_ + i * 3;
            std::memcpy(rgba + i * 4, source, 3);
            rgba[i * 4 + 3] = std::memcmp(source, background, 3) == 0 ? 0 : 255;
        }
        ReplacePixels(rgba, 4);
        return;
    }
    // A corner that is already transparent means there is no background colour to look for, so the
    // picture stays as it is.
    if (depth_ != 4 || pixels_[3] == 0)
        return;
    std::memcpy(background, pixels_, 3);
    for (int i = 1; i < count; i++)
    {
        uint8_t *pixel = pixels_ + i * 4;
        if (std::memcmp(pixel, background, 3) == 0)
            pixel[3] = 0;
    }
}

// Copies the quarter at the low corner, mirrored, over the other three. The halves round up so
// that the middle line of an odd size is mirrored as well: at width 5, columns 0 to 2 are sources.
void ImageBuffer::FourWaySymmetry()
{
    const int half_width = (width_ + 1) / 2;
    const int half_height = (height_ + 1) / 2;
    for (int y = 0; y < half_height; y++)
    {
        for (int x = 0; x < half_width; x++)
        {
            const uint8_t *source = PixelAt(x, y);
            std::memcpy(PixelAt(width_ - 1 - x, y), source, depth_);
            std::memcpy(PixelAt(x, height_ - 1 - y), source, depth_);
            std::memcpy(PixelAt(width_ - 1 - x, height_ - 1 - y), source, depth_);
        }
    }
}

// Makes the low quarter symmetric about its diagonal by copying pixel (y, x) to (x, y) where x is
// below y. That has to come before FourWaySymmetry, which spreads the finished quarter. Swapping
// the coordinates is meaningful only in a square picture.
void ImageBuffer::EightWaySymmetry()
{
    KRI_ASSERT(width_ == height_);
    const int half = (width_ + 1) / 2;
    for (int y = 0; y < half; y++)
        for (int x = 0; x < y; x++)
            std::memcpy(PixelAt(x, y), PixelAt(y, x), depth_);
    FourWaySymmetry();
}

void ImageBuffer::FindContentBounds(uint16_t *bottom, uint16_t *left, uint16_t *right,
                                    uint16_t *top, PackedColour background, int x1, int x2, int y1,
                                    int y2) const
{
    KRI_ASSERT(bottom || left || right || top);
    // These limits are inclusive at both ends, unlike those of the statistics methods, whose x2
    // and y2 lie one past the last pixel.
    x1 = std::max(x1, 0);
    x2 = std::min(x2, width_ - 1);
    y1 = std::max(y1, 0);
    y2 = std::min(y2, height_ - 1);

    auto is_content = [this, background](int x, int y)
    {
        const uint8_t *pixel = PixelAt(x, y);
        if (depth_ == 1)
            return *pixel != kPaletteTransparentIndex;
        // A background of 0 means that alpha decides instead of colour. An RGB picture then has no
        // content at all, and the answers are the clamped limits.
        if (background != 0)
            return PackedFromPixel(pixel) != background;
        return depth_ == 4 && pixel[3] != 0;
    };
    auto column_has_content = [&](int x)
    {
        for (int y = y1; y <= y2; y++)
            if (is_content(x, y))
                return true;
        return false;
    };
    auto row_has_content = [&](int y)
    {
        for (int x = x1; x <= x2; x++)
            if (is_content(x, y))
                return true;
        return false;
    };
    // Both ends of each range are scanned: content in the first or last row and column
    // counts. The answers with no content stay the clamped limits.
    if (left != nullptr)
        *left = static_cast<uint16_t>(FirstMatch(x1, x2, 1, x2, column_has_content));
    // Scanned from the far side, so a region without content gives left = x2 and right = x1. For
    // columns 0 to 63 that is 63 and 0, and left above right tells such a region from a filled
    // one, unless it is a single column wide.
    if (right != nullptr)
        *right = static_cast<uint16_t>(FirstMatch(x2, x1, -1, x1, column_has_content));
    if (bottom != nullptr)
        *bottom = static_cast<uint16_t>(FirstMatch(y1, y2, 1, y2, row_has_content));
    if (top != nullptr)
        *top = static_cast<uint16_t>(FirstMatch(y2, y1, -1, y1, row_has_content));
}

// Yields a half-open rectangle: in a 64 pixel wide picture, -5 to 1000 becomes 0 to 64. Limits in
// the wrong order, such as 10 to 5, are not swapped, and the loops then visit nothing.
ImageBuffer::Rectangle ImageBuffer::ClampStatisticsRectangle(int x1, int x2, int y1, int y2) const
{
    return {std::clamp(x1, 0, width_ - 1), std::clamp(x2, 1, static_cast<int>(width_)),
            std::clamp(y1, 0, height_ - 1), std::clamp(y2, 1, static_cast<int>(height_))};
}

bool ImageBuffer::IsCountedPixel(const uint8_t *pixel) const
{
    // Partly transparent pixels count as fully as opaque ones; palette pixels do not count, so
    // their statistics fall back to black.
    return depth_ == 3 || (depth_ == 4 && pixel[3] != 0);
}

PackedColour ImageBuffer::AverageHue(int x1, int x2, int y1, int y2) const
{
    const Rectangle area = ClampStatisticsRectangle(x1, x2, y1, y2);
    uint64_t weight_sum = 0, red_sum = 0, green_sum = 0, blue_sum = 0;
    for (int y = area.y1; y < area.y2; y++)
    {
        for (int x = area.x1; x < area.x2; x++)
        {
            const uint8_t *pixel = PixelAt(x, y);
            if (depth_ < 3)
                continue;
            const int largest = std::max({pixel[0], pixel[1], pixel[2]});
            // Black has no hue, and the scaling below divides by the largest channel.
            if (largest == 0)
                continue;
            // Brings the largest channel to 255, so brightness drops out: a dark red of 64, 0, 0
            // counts as 255, 0, 0.
            const int red = 255 * pixel[0] / largest;
            const int green = 255 * pixel[1] / largest;
            const int blue = 255 * pixel[2] / largest;
            // Vivid pixels pull harder than dull ones. A grey has all channels at 255 after the
            // scaling and weighs 4, a pure red weighs 16.
            int weight = 12 * (255 - std::min({red, green, blue})) / 255 + 4;
            // The product is taken before the shift, so alpha 255 keeps the weight, 127 turns 16
            // into 8, and 0 gives no weight.
            if (depth_ == 4)
                weight = weight * (pixel[3] + 1) >> 8;
            weight_sum += weight;
            red_sum += (red * weight) >> 3;
            green_sum += (green * weight) >> 3;
            blue_sum += (blue * weight) >> 3;
        }
    }
    // The colour sums were shifted down by 3, so the weights are divided by 8 too. Rounding up
    // keeps each quotient at 255 or less: one pure red pixel gives 510 / 2 = 255. The divisor is 0
    // only when no pixel had any weight, and the answer is then opaque black.
    const uint64_t divisor = (weight_sum + 7) >> 3;
    if (divisor == 0)
        return 0x000000FF;
    return MakePackedColour(static_cast<uint8_t>(red_sum / divisor),
                            static_cast<uint8_t>(green_sum / divisor),
                            static_cast<uint8_t>(blue_sum / divisor));
}

// Visits row by row from the low corner. That order settles ties in MostFrequentColor and
// ExtremeColor.
template <typename Visit>
void ImageBuffer::VisitCountedPixels(int x1, int x2, int y1, int y2, Visit visit) const
{
    const Rectangle area = ClampStatisticsRectangle(x1, x2, y1, y2);
    for (int y = area.y1; y < area.y2; y++)
        for (int x = area.x1; x < area.x2; x++)
        {
            const uint8_t *pixel = PixelAt(x, y);
            if (IsCountedPixel(pixel))
                visit(pixel);
        }
}

PackedColour ImageBuffer::MostFrequentColor(int x1, int x2, int y1, int y2) const
{
    std::unordered_map<PackedColour, int> counts;
    // Stays the answer when no pixel counts.
    PackedColour best = 0x000000FF;
    int best_count = 0;
    VisitCountedPixels(x1, x2, y1, y2,
                       [&](const uint8_t *pixel)
                       {
                           const PackedColour colour = PackedFromPixel(pixel);
                           const int count = ++counts[colour];
                           // Among equally frequent colours the first to reach the count wins.
                           if (count > best_count)
                           {
                               best_count = count;
                               best = colour;
                           }
                       });
    return best;
}

// Compares pixels by the plain sum of their channels. start_sum has to lose against each sum that
// should be able to win, and with a strict comparison the first of several equal pixels is kept.
template <typename Better>
PackedColour ImageBuffer::ExtremeColor(int x1, int x2, int y1, int y2, int start_sum,
                                       Better better) const
{
    PackedColour best = 0x000000FF;
    int best_sum = start_sum;
    VisitCountedPixels(x1, x2, y1, y2,
                       [&](const uint8_t *pixel)
                       {
                           const int sum = pixel[0] + pixel[1] + pixel[2];
                           if (better(sum, best_sum))
                           {
                               best_sum = sum;
                               best = PackedFromPixel(pixel);
                           }
                       });
    return best;
}

PackedColour ImageBuffer::LightestColor(int x1, int x2, int y1, int y2) const
{
    // Black never beats the start, so an all-black region gives opaque black.
    return ExtremeColor(x1, x2, y1, y2, 0, [](int sum, int best) { return sum > best; });
}

PackedColour ImageBuffer::DarkestColor(int x1, int x2, int y1, int y2) const
{
    // The start of 766 is one above the sum of white, so an all-white region gives white and not
    // the black default.
    return ExtremeColor(x1, x2, y1, y2, 3 * 255 + 1, [](int sum, int best) { return sum < best; });
}

// Redraws the picture with each pixel fetched from a slightly displaced place that depends on tic
// and position. It works on the pixels it holds, so a second call distorts the already distorted
// picture. Both sides must be powers of two, because the masks with width_ - 1 and height_ - 1 do
// the wrapping.
void ImageBuffer::Swirl(int tic, int swirl_kind)
{
    // Kind 1 runs through the sine table four times as fast as the others.
    const int phase = tic * (swirl_kind == 1 ? 40 : 10);
    // A separate array is needed because a pixel's source may lie on either side of it, where
    // writing in place would already have changed it.
    uint8_t *swirled = new uint8_t[static_cast<size_t>(width_) * height_ * depth_];
    for (int y = 0; y < height_; y++)
    {
        for (int x = 0; x < width_; x++)
        {
            // In a square picture width_ + height_ is two whole turns and vanishes in the mask.
            // The two terms then move the source by -4 to 2 pixels.
            const int source_x =
                (x + width_ + height_ + SwirlTerm(4 * phase + 300 + 256 * x, 0x1FFC) +
                 SwirlTerm(5 * phase + 900 + 128 * y, 0x1FFF)) &
                (width_ - 1);
            const int source_y =
                (y + width_ + height_ + SwirlTerm(3 * phase + 700 + 128 * x, 0x1FFF) +
                 SwirlTerm(4 * phase + 1200 + 256 * y, 0x1FFC)) &
                (height_ - 1);
            std::memcpy(swirled + (y * width_ + x) * depth_, PixelAt(source_x, source_y), depth_);
        }
    }
    ReplacePixels(swirled, depth_);
}

// Works on each pixel through HSV. The hue shift and value change are relative and do nothing at
// 0, while saturation replaces the old one: 0 gives greys and a negative number keeps it.
void ImageBuffer::AdjustHSV(int hue_shift, int saturation, int value_change)
{
    KRI_ASSERT(depth_ >= 3);
    hue_shift = std::clamp(hue_shift, -1800, 1800);
    saturation = std::clamp(saturation, -1, 255);
    const int count = width_ * height_;
    for (int i = 0; i < count; i++)
    {
        uint8_t *pixel = pixels_ + i * depth_;
        ColourHSV hsv(PackedFromPixel(pixel));
        if (hue_shift != 0)
        {
            // A 27-bit wrap: 359 + 1 gives 360, 361 gives 0, -1 gives 359.
            const uint32_t product = static_cast<uint32_t>(hsv.h_ + hue_shift) * 372827u;
            // 372827 times 360 is 134217720, just 8 below 2 to the 27th, so keeping 27 bits drops
            // whole turns and the division returns degrees. A sum of -10 becomes 350.
            hsv.h_ = static_cast<uint16_t>(static_cast<int32_t>(product & 0x7FFFFFF) / 372827);
        }
        if (saturation >= 0)
            hsv.s_ = static_cast<uint8_t>(saturation);
        if (value_change != 0)
            hsv.v_ = static_cast<uint8_t>(std::clamp(hsv.v_ + value_change, 0, 255));
        const PackedColour colour = hsv.ToPacked();
        // Only the three colour channels are written back, so an RGBA pixel keeps its alpha.
        pixel[0] = GetPackedRed(colour);
        pixel[1] = GetPackedGreen(colour);
        pixel[2] = GetPackedBlue(colour);
    }
}
