// The binary angle shared by the definitions, the world and the renderer.
//
// A BAMAngle is an unsigned 32-bit fraction of a full turn: 2^32 is a full turn, 0 points
// along +x and angles grow anticlockwise, so sums and differences wrap around for free.

#pragma once

#include <cstdint>

using BAMAngle = uint32_t;

// Degrees to BAM: one degree is 2^32 / 360, rounded down as the definitions store it.
constexpr uint32_t kBAMAnglePerDegree = 11930465;

constexpr BAMAngle kBAMAngle90 = 0x40000000;
constexpr BAMAngle kBAMAngle180 = 0x80000000;
constexpr BAMAngle kBAMAngle270 = 0xC0000000;

// previous + f x (current - previous), the difference taken as a signed 32-bit number so the
// blend takes the shorter way round; the product truncated toward zero.
inline BAMAngle BlendAngle(BAMAngle previous, BAMAngle current, float fraction)
{
    const int32_t difference = static_cast<int32_t>(current - previous);
    return previous + static_cast<BAMAngle>(static_cast<int32_t>(fraction * difference));
}
