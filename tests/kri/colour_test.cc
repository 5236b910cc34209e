// Packed colours and the hue/saturation/value conversions.

#include "kri/colour.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
TEST(PackedColourTest, ChannelsSitInRedGreenBlueAlphaOrder)
{
    const PackedColour colour = MakePackedColour(0x12, 0x34, 0x56, 0x78);
    EXPECT_EQ(colour, 0x12345678u);
    EXPECT_EQ(GetPackedRed(colour), 0x12);
    EXPECT_EQ(GetPackedGreen(colour), 0x34);
    EXPECT_EQ(GetPackedBlue(colour), 0x56);
    EXPECT_EQ(GetPackedAlpha(colour), 0x78);
    EXPECT_EQ(MakePackedColour(1, 2, 3), 0x010203FFu);  // opaque unless told otherwise
    EXPECT_EQ(kPackedColourNone, 0x01FEFEFFu);
}

struct HsvCase
{
    PackedColour rgb;
    int hue, saturation, value;
};

TEST(ColourHsvTest, ConvertsFromRgb)
{
    const HsvCase cases[] = {
        {0xFF0000FF, 359, 255, 255},  // red: the 59 scale keeps the hue below 360
        {0x00FF00FF, 119, 255, 255},  // green
        {0x0000FFFF, 239, 255, 255},  // blue
        {0xFFFF00FF, 60, 255, 255},   // yellow
        {0x00FFFFFF, 180, 255, 255},  // cyan
        {0xFF00FFFF, 300, 255, 255},  // magenta
        {0x000000FF, 0, 0, 0},        // black
        {0xFFFFFFFF, 0, 0, 255},      // white
        {0x808080FF, 0, 0, 128},      // grey
        {0xFF000000, 359, 255, 255},  // alpha is ignored
        // One colour per hue formula, each with a spread of 96 over a largest channel of 128.
        {0x802040FF, 339, 191, 128},  // red largest, green smallest: 300 + 64 * 59 / 96
        {0x804020FF, 21, 191, 128},   // red largest, blue smallest: 60 - 64 * 59 / 96
        {0x408020FF, 99, 191, 128},   // green largest, blue smallest: 60 + 64 * 59 / 96
        {0x208040FF, 141, 191, 128},  // green largest, red smallest: 180 - 64 * 59 / 96
        {0x204080FF, 219, 191, 128},  // blue largest, red smallest: 180 + 64 * 59 / 96
        {0x402080FF, 261, 191, 128},  // blue largest, green smallest: 300 - 64 * 59 / 96
    };
    for (const HsvCase &c : cases)
    {
        const ColourHSV hsv(c.rgb);
        EXPECT_EQ(hsv.h_, c.hue) << std::hex << c.rgb;
        EXPECT_EQ(hsv.s_, c.saturation) << std::hex << c.rgb;
        EXPECT_EQ(hsv.v_, c.value) << std::hex << c.rgb;
    }
}

TEST(ColourHsvTest, ConvertsBackToOpaqueRgb)
{
    const HsvCase cases[] = {
        {0xFF0000FF, 0, 255, 255},   {0xFF0000FF, 360, 255, 255},  // 360 is the same as 0
        {0xFF0000FF, 359, 255, 255}, {0x00FF00FF, 119, 255, 255}, {0x0000FFFF, 239, 255, 255},
        {0xFFFF00FF, 60, 255, 255},  {0x000000FF, 200, 255, 0},   {0x808080FF, 77, 0, 128},
    };
    for (const HsvCase &c : cases)
    {
        const ColourHSV hsv(c.hue, c.saturation, c.value);
        EXPECT_EQ(hsv.ToPacked(), c.rgb) << "hue " << c.hue;
    }
}

TEST(ColourHsvTest, PrimaryAndSecondaryColoursSurviveTheRoundTrip)
{
    for (const PackedColour colour :
         {0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu, 0xFFFF00FFu, 0x00FFFFFFu, 0xFF00FFFFu, 0xFFFFFFFFu,
          0x000000FFu, 0x404040FFu})
        EXPECT_EQ(ColourHSV(colour).ToPacked(), colour) << std::hex << colour;
}

TEST(ColourHsvDeathTest, HueAbove360IsAnAssertionFailure)
{
    setenv("MORVANE_NO_ERROR_BOX", "1", 1);
    const ColourHSV hsv(361, 255, 255);
    EXPECT_EXIT(hsv.ToPacked(), ::testing::ExitedWithCode(1),
                "Assertion '0 <= h_ && h_ <= 360' failed");
}
}  // namespace
