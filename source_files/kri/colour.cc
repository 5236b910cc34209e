// Colours: conversions between packed RGB and hue/saturation/value.
//
// Both directions use integer arithmetic with 59 where the textbook formula has 60, so that
// a hue never reaches 360 from RGB (pure red is 359) and each 60-degree sector maps its
// offset 0..59 onto the full channel range.

#include "kri/colour.h"

#include <algorithm>

#include "kri/message.h"

namespace
{
// Hue of a colour that is not grey; `largest` and `smallest` are the extreme channels and
// `spread` their difference (above 0). Ties for the largest channel favour red, then green.
int HueFromChannels(int red, int green, int blue, int largest, int smallest, int spread)
{
    if (red == largest)
    {
        if (green == smallest)
            return 300 + (largest - blue) * 59 / spread;
        return 60 - (largest - green) * 59 / spread;
    }
    if (green == largest)
    {
        if (blue == smallest)
            return 60 + (largest - red) * 59 / spread;
        return 180 - (largest - blue) * 59 / spread;
    }
    if (red == smallest)
        return 180 + (largest - green) * 59 / spread;
    return 300 - (largest - red) * 59 / spread;
}
}  // namespace

ColourHSV::ColourHSV(PackedColour colour) : h_(0), s_(0), v_(0)
{
    const int red = GetPackedRed(colour);
    const int green = GetPackedGreen(colour);
    const int blue = GetPackedBlue(colour);
    const int largest = std::max({red, green, blue});
    const int smallest = std::min({red, green, blue});
    const int spread = largest - smallest;

    v_ = static_cast<uint8_t>(largest);
    if (largest == 0)
        return;  // black
    s_ = static_cast<uint8_t>(spread * 255 / largest);
    if (spread == 0)
        return;  // a grey
    h_ = static_cast<uint16_t>(HueFromChannels(red, green, blue, largest, smallest, spread));
    CheckHueRange();
}

PackedColour ColourHSV::ToPacked() const
{
    CheckHueRange();

    const int hue = h_;
    const int saturation = s_;
    const int value = v_;
    const int offset = hue % 60;

    const int p = (255 - saturation) * value / 255;
    const int q = (255 - saturation * offset / 59) * value / 255;
    const int t = (255 - saturation * (59 - offset) / 59) * value / 255;

    struct Channels
    {
        int red, green, blue;
    };
    // One row per 60-degree sector, starting at red.
    const Channels sectors[6] = {
        {value, t, p}, {q, value, p}, {p, value, t}, {p, q, value}, {t, p, value}, {value, p, q},
    };
    const Channels &result = sectors[(hue % 360) / 60];
    return MakePackedColour(static_cast<uint8_t>(result.red), static_cast<uint8_t>(result.green),
                            static_cast<uint8_t>(result.blue));
}

// The check is written as the full range test so its report names both bounds; the lower
// one can never fail for an unsigned field, which the compiler would otherwise point out.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wtype-limits"
void ColourHSV::CheckHueRange() const
{
    KRI_ASSERT(0 <= h_ && h_ <= 360);
}
#pragma GCC diagnostic pop
