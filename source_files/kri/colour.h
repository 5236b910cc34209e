// Colours: the packed RGBA value every subsystem passes around, and the hue/saturation/value
// form the image colour adjustment works in.
//
// A PackedColour is 0xRRGGBBAA (red in the top byte, alpha in the bottom one). The value
// kPackedColourNone marks "no colour set": definitions, styles, colourmaps and HUD text
// default to it, and callers compare against it before applying a colour.
//
// ColourHSV keeps its three fields public (the image code reads and sets them directly).
// Its hue runs 0..360, where 360 means the same as 0; both conversions treat a hue above 360
// as an internal error (a fatal assertion).

#pragma once

#include <cstdint>

using PackedColour = uint32_t;

constexpr PackedColour kPackedColourNone = 0x01FEFEFF;

constexpr PackedColour MakePackedColour(uint8_t red, uint8_t green, uint8_t blue,
                                        uint8_t alpha = 255)
{
    return static_cast<PackedColour>(red) << 24 | static_cast<PackedColour>(green) << 16 |
           static_cast<PackedColour>(blue) << 8 | alpha;
}

constexpr uint8_t GetPackedRed(PackedColour colour)
{
    return (colour >> 24) & 0xFF;
}
constexpr uint8_t GetPackedGreen(PackedColour colour)
{
    return (colour >> 16) & 0xFF;
}
constexpr uint8_t GetPackedBlue(PackedColour colour)
{
    return (colour >> 8) & 0xFF;
}
constexpr uint8_t GetPackedAlpha(PackedColour colour)
{
    return colour & 0xFF;
}

class ColourHSV
{
public:
    // From RGB; the alpha byte is ignored.
    explicit ColourHSV(PackedColour colour);
    ColourHSV(uint16_t hue, uint8_t saturation, uint8_t value) : h_(hue), s_(saturation), v_(value)
    {
    }

    // Back to RGB; the alpha byte of the result is always 255.
    PackedColour ToPacked() const;

    uint16_t h_;  // hue, 0..360
    uint8_t s_;   // saturation, 0..255
    uint8_t v_;   // value (brightness), 0..255

private:
    void CheckHueRange() const;
};
