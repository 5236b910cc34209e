// Comparing single-precision values by units in the last place.
//
// AlmostEquals is the one equality test of heights and coordinates that the world, the game
// rules and the renderer share: two floats are equal when neither is a NaN and their bit
// patterns, mapped to one ordered integer scale, lie at most 4 apart. The mapping puts +0
// and -0 on the same point, so both are nearly zero.

#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

constexpr uint32_t kAlmostEqualsUnits = 4;

// The bit pattern on a scale that grows with the value: a non-negative pattern b becomes
// b | 0x80000000, a negative one becomes -b.
// Defined here, as the two tests below, since the walks of the BSP tree call them at every node.
inline uint32_t OrderedFloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    if (bits & 0x80000000u)
        return 0u - bits;
    return bits | 0x80000000u;
}

// False whenever either value is a NaN.
inline bool AlmostEquals(float a, float b)
{
    if (std::isnan(a) || std::isnan(b))
        return false;
    const uint32_t ordered_a = OrderedFloatBits(a);
    const uint32_t ordered_b = OrderedFloatBits(b);
    const uint32_t distance = ordered_a > ordered_b ? ordered_a - ordered_b : ordered_b - ordered_a;
    return distance <= kAlmostEqualsUnits;
}

// AlmostEquals(value, 0): the pattern with its sign cleared is at most 4.
inline bool IsNearlyZero(float value)
{
    return AlmostEquals(value, 0.0f);
}
