// The six conversions of a decoded picture to packed RGB forms.

#include "mpeg/mpeg_frame.h"

#include <gtest/gtest.h>

#include <vector>

using mpeg::MpegFrame;

namespace
{
// A picture of width × height with one macroblock's planes, every luma sample the given
// value and neutral chroma.
struct FlatFrame
{
    // The planes lie end to end in one buffer: 256 luma bytes, then 64 of Cr from offset 256 and
    // 64 of Cb from offset 320. Filling with 128 first makes both chroma planes neutral, so only
    // the luma range needs writing afterwards.
    FlatFrame(unsigned width, unsigned height, uint8_t luma) : samples(16 * 16 + 2 * 8 * 8, 128)
    {
        std::fill(samples.begin(), samples.begin() + 256, luma);
        frame.width = width;
        frame.height = height;
        frame.y = {16, 16, samples.data()};
        frame.cr = {8, 8, samples.data() + 256};
        frame.cb = {8, 8, samples.data() + 320};
    }
    // Owns the bytes that the planes of frame point into, so it must not be resized, and a copied
    // FlatFrame would still point at the original's buffer.
    std::vector<uint8_t> samples;
    MpegFrame frame;
};

using Conversion = void (MpegFrame::*)(uint8_t *, int) const;

struct ConversionForm
{
    const char *name;
    Conversion convert;
    int bytes_per_pixel;
    int untouched;  // the byte never written, -1 none
    // Offsets of the colour bytes within one pixel; together with untouched they account for every
    // byte of a pixel.
    int red_at, green_at, blue_at;
};

// Every test loops over this table, so a row added here is checked by all of them.
const ConversionForm kConversions[] = {
    {"ToRgb", &MpegFrame::ToRgb, 3, -1, 0, 1, 2},  {"ToBgr", &MpegFrame::ToBgr, 3, -1, 2, 1, 0},
    {"ToRgba", &MpegFrame::ToRgba, 4, 3, 0, 1, 2}, {"ToBgra", &MpegFrame::ToBgra, 4, 3, 2, 1, 0},
    {"ToArgb", &MpegFrame::ToArgb, 4, 0, 1, 2, 3}, {"ToAbgr", &MpegFrame::ToAbgr, 4, 0, 3, 2, 1},
};

TEST(MpegFrameConversion, LumaEndsGiveBlackAndWhite)
{
    // With neutral chroma the three colours equal (luma - 16) * 76309 >> 16, clamped to a byte.
    // Luma 235 gives 219 * 76309 >> 16 = 254, just short of white; 236 gives 256, clamped to 255;
    // 0 gives -19, clamped to 0.
    const struct
    {
        uint8_t luma;
        uint8_t expected;
    } cases[] = {{16, 0}, {235, 254}, {236, 255}, {255, 255}, {0, 0}};
    for (const ConversionForm &form : kConversions)
        for (const auto &luma : cases)
        {
            FlatFrame flat(4, 2, luma.luma);
            // The fill differs from each expected value, so a write to the untouched byte shows
            // up.
            std::vector<uint8_t> pixels(4 * 2 * form.bytes_per_pixel, 0x5A);
            (flat.frame.*form.convert)(pixels.data(), 4 * form.bytes_per_pixel);
            for (size_t i = 0; i < pixels.size(); i++)
            {
                const bool untouched = static_cast<int>(i % form.bytes_per_pixel) == form.untouched;
                EXPECT_EQ(pixels[i], untouched ? 0x5A : luma.expected)
                    << form.name << " luma " << int(luma.luma);
            }
        }
}

TEST(MpegFrameConversion, EachFormWritesItsOwnByteOrder)
{
    // Strong red: Cr high, Cb neutral. Red, green and blue come out different.
    FlatFrame flat(2, 2, 100);
    // Offset 256 is the first Cr sample, which covers the whole 2 x 2 picture. By the formula of
    // the last test, luma 100 with Cr 220 gives red 97 + 146 = 243, green 97 - 74 = 23 and blue
    // 97.
    flat.samples[256] = 220;
    std::vector<uint8_t> rgb(2 * 2 * 3);
    flat.frame.ToRgb(rgb.data(), 6);
    const uint8_t red = rgb[0], green = rgb[1], blue = rgb[2];
    ASSERT_GT(red, blue);
    ASSERT_NE(green, blue);
    for (const ConversionForm &form : kConversions)
    {
        std::vector<uint8_t> pixels(2 * 2 * form.bytes_per_pixel);
        (flat.frame.*form.convert)(pixels.data(), 2 * form.bytes_per_pixel);
        // The rows have no padding, so one index runs through all four pixels.
        for (int pixel = 0; pixel < 4; pixel++)
        {
            const uint8_t *at = pixels.data() + pixel * form.bytes_per_pixel;
            EXPECT_EQ(at[form.red_at], red);
            EXPECT_EQ(at[form.green_at], green);
            EXPECT_EQ(at[form.blue_at], blue);
        }
    }
}

TEST(MpegFrameConversion, OddSizesLeaveTheLastColumnAndRow)
{
    for (const ConversionForm &form : kConversions)
    {
        FlatFrame flat(5, 3, 235);
        const int stride = 6 * form.bytes_per_pixel;  // one spare column past the picture
        // Four rows for a picture of three, so that a write below it is seen too.
        std::vector<uint8_t> pixels(stride * 4, 0x11);
        (flat.frame.*form.convert)(pixels.data(), stride);
        for (int row = 0; row < 4; row++)
            for (int column = 0; column < 6; column++)
            {
                const uint8_t *at = pixels.data() + row * stride + column * form.bytes_per_pixel;
                const bool written = row < 2 && column < 4;
                // Byte 0 of the forms that skip it would keep the fill everywhere, so a colour
                // byte is looked at instead.
                const int channel = form.untouched == 0 ? 1 : 0;
                EXPECT_EQ(at[channel], written ? 254 : 0x11)
                    << form.name << " " << row << "," << column;
            }
    }
}

uint8_t ClampToByte(int value)
{
    return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// Every pair of chroma values (one 2 x 2 group each) with luma values running through all 256,
// against the 16.16 studio-range formula worked here, on pictures wide enough for the
// conversions' 16-column steps and with a remainder of columns and an odd row after them.
TEST(MpegFrameConversion, EverySampleValueGivesTheFixedPointFormula)
{
    // The second size converts 508 columns, which is 31 steps of 16 and 12 left over, and 510
    // rows.
    const struct
    {
        unsigned width;
        unsigned height;
    } sizes[] = {{512, 512}, {509, 511}};
    for (const auto &size : sizes)
    {
        // The planes keep their full size for both pictures, so in the smaller one a plane's row
        // is longer than the picture's.
        std::vector<uint8_t> samples(512 * 512 + 2 * 256 * 256);
        MpegFrame frame;
        frame.width = size.width;
        frame.height = size.height;
        frame.y = {512, 512, samples.data()};
        frame.cr = {256, 256, samples.data() + 512 * 512};
        frame.cb = {256, 256, samples.data() + 512 * 512 + 256 * 256};
        for (unsigned j = 0; j < 512; j++)
            for (unsigned i = 0; i < 512; i++)
                frame.y.bytes[j * 512 + i] = static_cast<uint8_t>(i + 7 * j);
        // Cr follows the column and Cb the row, which gives all 65536 pairs at the full size; the
        // smaller picture leaves out Cr 254 and 255 and Cb 255.
        for (unsigned p = 0; p < 256; p++)
            for (unsigned q = 0; q < 256; q++)
            {
                frame.cr.bytes[p * 256 + q] = static_cast<uint8_t>(q);
                frame.cb.bytes[p * 256 + q] = static_cast<uint8_t>(p);
            }
        for (const ConversionForm &form : kConversions)
        {
            SCOPED_TRACE(form.name);
            const int stride = 512 * form.bytes_per_pixel;
            std::vector<uint8_t> pixels(static_cast<size_t>(stride) * 512, 0x3C);
            (frame.*form.convert)(pixels.data(), stride);
            int wrong = 0;
            for (unsigned j = 0; j < 512; j++)
                for (unsigned i = 0; i < 512; i++)
                {
                    const uint8_t *at = pixels.data() + j * stride + i * form.bytes_per_pixel;
                    const bool written = i < size.width / 2 * 2 && j < size.height / 2 * 2;
                    const int cr = frame.cr.bytes[j / 2 * 256 + i / 2] - 128;
                    const int cb = frame.cb.bytes[j / 2 * 256 + i / 2] - 128;
                    // The shift rounds negative values down, not towards zero, and the conversions
                    // must match that to the last bit.
                    const int yy = ((frame.y.bytes[j * 512 + i] - 16) * 76309) >> 16;
                    const int red = ClampToByte(yy + ((cr * 104597) >> 16));
                    // Both chroma terms are summed before the one shift. Shifting each alone could
                    // differ by one: for cb = cr = 1 the sum 78952 >> 16 is 1, while the separate
                    // shifts give 0 + 0.
                    const int green = ClampToByte(yy - ((cb * 25674 + cr * 53278) >> 16));
                    const int blue = ClampToByte(yy + ((cb * 132201) >> 16));
                    for (int k = 0; k < form.bytes_per_pixel; k++)
                    {
                        const int expected = !written || k == form.untouched ? 0x3C
                                             : k == form.red_at              ? red
                                             : k == form.green_at            ? green
                                                                             : blue;
                        // The count goes up only on a mismatch, and only the first five are
                        // printed; the check after the loops reports the total.
                        if (at[k] != expected && wrong++ < 5)
                            ADD_FAILURE() << "pixel " << i << "," << j << " byte " << k << ": "
                                          << int(at[k]) << ", not " << expected;
                    }
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}
}  // namespace
