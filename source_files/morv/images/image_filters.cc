// Image filters: the box blur and the hq2x scaler.

#include "morv/images/image_filters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "kri/message.h"
#include "morv/images/hq2x_pattern_table.h"
#include "morv/images/image_buffer.h"

// Blurs pictures with a box filter and doubles palette pictures with hq2x. The blur turns sigma
// into a radius, limits it to the picture and makes one running-sum pass over the rows and one
// over the columns. The scaler turns each source pixel into a 2 x 2 block: its eight neighbours
// give a pattern number, and the pattern table names the blend for each output pixel. Colours and
// comparisons come from the two global tables, so SetupHq2xTables has to run before any scaling.
uint32_t hq2x_rgb_table[256];
uint32_t hq2x_yuv_table[256];

namespace
{
// One pass over `count` lines of `length` pixels: pixel k of line j is at
// base + j * line_step + k * pixel_step (in pixels), channels R, G and B.
void BoxBlurPass(const uint8_t *source, uint8_t *target, int depth, int lines, int length,
                 int line_step, int pixel_step, int radius)
{
    const float iarr = 1.0f / static_cast<float>(radius + radius + 1);
    for (int line = 0; line < lines; line++)
    {
        const auto at = [&](int k) { return (line * line_step + k * pixel_step) * depth; };
        for (int channel = 0; channel < 3; channel++)
        {
            const auto in = [&](int k) { return static_cast<int>(source[at(k) + channel]); };
            const auto out = [&](int k, int acc)
            { target[at(k) + channel] = static_cast<uint8_t>(std::roundf(acc * iarr)); };
            const int fv = in(0);
            const int lv = in(length - 1);
            int acc = (radius + 1) * fv;
            for (int k = 0; k < radius; k++)
                acc += in(k);
            int ti = 0;
            int li = 0;
            int ri = radius;
            for (int k = 0; k <= radius; k++)
            {
                acc += in(ri++) - fv;
                out(ti++, acc);
            }
            // Both ends of the window now lie inside the line. The first loop has already read
            // pixel 2 * radius, so a line shorter than 2 * radius + 1 would be overrun; BoxBlur
            // limits the radius for that reason.
            for (int k = radius + 1; k < length - radius; k++)
            {
                acc += in(ri++) - in(li++);
                out(ti++, acc);
            }
            for (int k = length - radius; k < length; k++)
            {
                acc += lv - in(li++);
                out(ti++, acc);
            }
        }
    }
}

constexpr int kHq2xLumaThreshold = 48;
constexpr int kHq2xChromaThreshold = 7;

bool YUVDiffer(uint32_t first, uint32_t second)
{
    // Opaque black, 0xFF008080, and the transparent entry, 0x00008080, have the same luma and
    // chroma; only this test tells them apart.
    if ((first >> 24) != (second >> 24))
        return true;
    const auto channel = [](uint32_t yuv, int shift)
    { return static_cast<int>((yuv >> shift) & 0xFF); };
    return std::abs(channel(first, 16) - channel(second, 16)) > kHq2xLumaThreshold ||
           std::abs(channel(first, 8) - channel(second, 8)) > kHq2xChromaThreshold ||
           std::abs(channel(first, 0) - channel(second, 0)) > kHq2xChromaThreshold;
}

// The neighbours of the pattern number's bits, in bit order.
constexpr int kPatternNeighbours[8] = {1, 2, 3, 4, 6, 7, 8, 9};

// One output pixel of a neighbourhood w[1..9] of palette indices.
void MakeHq2xPixel(const Hq2xOutputPixel &pixel, const uint8_t *w, uint8_t *output)
{
    // A test_first of 0 means there is no test and when_different applies. Slot 0 of w is padding,
    // so it cannot be meant as a neighbour.
    const bool alike =
        pixel.test_first != 0 && !Hq2xDiff(w[pixel.test_first], w[pixel.test_second]);
    const Hq2xMix &mix = alike ? pixel.when_alike : pixel.when_different;
    const uint32_t centre = hq2x_rgb_table[w[5]];
    const uint32_t a = hq2x_rgb_table[w[mix.first]];
    const uint32_t b = hq2x_rgb_table[w[mix.second]];
    // In each blend the weights add up to 1 << shift, so equal colours come out unchanged and the
    // result fits a byte. Rule 2 with channel values 200, 100 and 40 gives (400 + 100 + 40) >> 2 =
    // 135.
    switch (mix.rule)
    {
        case kHq2xCentre:
            Hq2xBlend3(output, centre, 0, 0, 1, 0, 0, 0);
            break;
        case kHq2xRule1:
            Hq2xBlend2(output, centre, a);
            break;
        case kHq2xRule2:
            Hq2xBlend3(output, centre, a, b, 2, 1, 1, 2);
            break;
        case kHq2xRule6:
            Hq2xBlend3(output, centre, a, b, 5, 2, 1, 3);
            break;
        case kHq2xRule7:
            Hq2xBlend3(output, centre, a, b, 6, 1, 1, 3);
            break;
        case kHq2xRule9:
            Hq2xBlend3(output, centre, a, b, 2, 3, 3, 3);
            break;
        case kHq2xRule10:
            Hq2xBlend3(output, centre, a, b, 14, 1, 1, 4);
            break;
    }
}
}  // namespace

int BoxBlurRadius(float sigma)
{
    const float twelve_s2 = 12.0f * sigma * sigma;
    const int e = static_cast<int>(std::floor(std::sqrt(twelve_s2 + 1.0f)));
    const int wl = e % 2 == 1 ? e : e - 1;
    // wl is the odd width at or below the ideal one; m is 1 when wl is the closer match in
    // variance and 0 when wl + 2 is. Sigma 2 gives e = 7, m = 1 and radius 3; sigma 1.8 gives e =
    // 6, wl = 5, m = 0 and also radius 3.
    const float m = std::roundf((twelve_s2 - wl * wl - 4 * wl - 3) / (-4.0f * wl - 4.0f));
    return m > 0 ? (wl - 1) / 2 : (wl + 1) / 2;
}

ImageBuffer *BoxBlur(ImageBuffer *image, float sigma)
{
    KRI_ASSERT(image->depth_ >= 3);
    const int width = image->width_;
    const int height = image->height_;
    // Each pass reads 2r + 1 pixels of a line: a picture narrower or shorter than that
    // gets the radius it can hold.
    const int radius =
        std::max(0, std::min({BoxBlurRadius(sigma), (width - 1) / 2, (height - 1) / 2}));
    auto *result = new ImageBuffer(width, height, image->depth_);
    // After the swap the result holds the source pixels, alpha included. The array left in image
    // ends up with the half-blurred picture, so it no longer serves as the original.
    std::swap(result->pixels_, image->pixels_);
    // BoxBlurPass reads the first and last pixel of a line unconditionally, so an empty picture
    // must not reach it.
    if (width < 1 || height < 1)
        return result;
    // Horizontal: the source pixels (now in result) into the source buffer's array.
    BoxBlurPass(result->pixels_, image->pixels_, image->depth_, height, width, width, 1, radius);
    // Vertical: back into the result, whose alpha bytes stay the source's.
    BoxBlurPass(image->pixels_, result->pixels_, image->depth_, width, height, 1, width, radius);
    return result;
}

void SetupHq2xTables(const uint8_t *palette, int transparent_index)
{
    for (int i = 0; i < 256; i++)
    {
        if (i == transparent_index)
        {
            hq2x_rgb_table[i] = 0;
            hq2x_yuv_table[i] = 0x8080;
            continue;
        }
        const int red = palette[i * 3];
        const int green = palette[i * 3 + 1];
        const int blue = palette[i * 3 + 2];
        hq2x_rgb_table[i] = 0xFF000000u | red << 16 | green << 8 | blue;
        // Arithmetic shifts: U and V may be negative before their bias.
        const int luma = (77 * red + 150 * green + 29 * blue) >> 8;
        const int u = (111 * blue - 38 * red - 74 * green) >> 9;
        const int v = (157 * red - 132 * green - 26 * blue) >> 9;
        // The biased chroma stays within a byte, U from 72 to 183 and V from 49 to 206, so the
        // additions never carry into the next field. Pure red gives luma 76, U -19 and V 78,
        // packed as 0xFF4C6DCE.
        hq2x_yuv_table[i] = 0xFF000000u + (luma << 16) + ((u + 128) << 8) + (v + 128);
    }
}

bool Hq2xDiff(uint8_t first, uint8_t second)
{
    return YUVDiffer(hq2x_yuv_table[first], hq2x_yuv_table[second]);
}

void Hq2xBlend3(uint8_t *output, uint32_t first, uint32_t second, uint32_t third, int first_weight,
                int second_weight, int third_weight, int shift)
{
    // R, G, B, A from bits 16, 8, 0 and 24 of the packed words.
    constexpr int kChannelShifts[4] = {16, 8, 0, 24};
    for (int channel = 0; channel < 4; channel++)
    {
        const int at = kChannelShifts[channel];
        const int sum = static_cast<int>((first >> at) & 0xFF) * first_weight +
                        static_cast<int>((second >> at) & 0xFF) * second_weight +
                        static_cast<int>((third >> at) & 0xFF) * third_weight;
        // Alpha is blended like the colours: three parts opaque and one part transparent give 765
        // >> 2 = 191.
        output[channel] = static_cast<uint8_t>(sum >> shift);
    }
}

void Hq2xBlend2(uint8_t *output, uint32_t first, uint32_t second)
{
    Hq2xBlend3(output, first, second, 0, 3, 1, 0, 2);
}

void CopyRowRGBAToRGB(uint8_t *output, const uint8_t *source, int width)
{
    for (int i = 0; i < 2 * width; i++, output += 3, source += 4)
    {
        output[0] = source[0];
        output[1] = source[1];
        output[2] = source[2];
    }
}

void Hq2xScaleRow(int row, int width, int height, bool flip, uint8_t *output,
                  const uint8_t *source_row)
{
    // Rows and columns beyond the picture repeat its border.
    const uint8_t *before = row > 0 ? source_row - width : source_row;
    // source_row has to point into the whole picture, because the rows above and below are reached
    // by stepping one width from it.
    const uint8_t *after = row < height - 1 ? source_row + width : source_row;
    uint8_t *first_row = output;
    uint8_t *second_row = output + 2 * width * 4;
    if (flip)
        std::swap(first_row, second_row);
    for (int x = 0; x < width; x++)
    {
        const int left = x > 0 ? x - 1 : x;
        const int right = x < width - 1 ? x + 1 : x;
        // clang-format off
        const uint8_t w[10] = {0,
                               before[left],     before[x],     before[right],
                               source_row[left], source_row[x], source_row[right],
                               after[left],      after[x],      after[right]};
        // clang-format on
        const uint32_t centre = hq2x_yuv_table[w[5]];
        // Bits 0 to 7 stand for neighbours 1 to 4 and 6 to 9. When only the left and right ones
        // differ from the centre, bits 3 and 4 are set and the pattern is 24.
        int pattern = 0;
        for (int bit = 0; bit < 8; bit++)
            if (YUVDiffer(centre, hq2x_yuv_table[w[kPatternNeighbours[bit]]]))
                pattern |= 1 << bit;
        const Hq2xPattern &rules = kHq2xPatterns[pattern];
        MakeHq2xPixel(rules.pixels[0], w, first_row + x * 8);
        MakeHq2xPixel(rules.pixels[1], w, first_row + x * 8 + 4);
        MakeHq2xPixel(rules.pixels[2], w, second_row + x * 8);
        MakeHq2xPixel(rules.pixels[3], w, second_row + x * 8 + 4);
    }
}

ImageBuffer *Hq2xScale(const ImageBuffer *source, bool solid, bool flip)
{
    const int width = source->width_;
    const int height = source->height_;
    auto *result = new ImageBuffer(width * 2, height * 2, solid ? 3 : 4);
    const int pair_bytes = 2 * (2 * width) * result->depth_;  // two output rows
    // Solid output goes through one RGBA row pair and loses its alpha on the copy.
    std::vector<uint8_t> scratch(solid ? 16 * width : 0);
    for (int i = 0; i < height; i++)
    {
        // Turning the picture over takes two steps: the row pairs are placed in reverse order
        // here, and Hq2xScaleRow exchanges the rows within a pair. With height 3, source row 0
        // goes to pair 2 and its upper output row ends up last, as row 5.
        const int pair = flip ? height - 1 - i : i;
        uint8_t *target = result->pixels_ + pair * pair_bytes;
        const uint8_t *source_row = source->pixels_ + i * width;
        if (!solid)
        {
            Hq2xScaleRow(i, width, height, flip, target, source_row);
            continue;
        }
        Hq2xScaleRow(i, width, height, flip, scratch.data(), source_row);
        CopyRowRGBAToRGB(target, scratch.data(), width);
        CopyRowRGBAToRGB(target + 2 * width * 3, scratch.data() + 2 * width * 4, width);
    }
    return result;
}
