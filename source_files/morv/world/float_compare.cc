#include "morv/world/float_compare.h"

#include <cmath>
#include <cstring>

uint32_t OrderedFloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    if (bits & 0x80000000u)
        return 0u - bits;
    return bits | 0x80000000u;
}

bool AlmostEquals(float a, float b)
{
    if (std::isnan(a) || std::isnan(b))
        return false;
    const uint32_t ordered_a = OrderedFloatBits(a);
    const uint32_t ordered_b = OrderedFloatBits(b);
    const uint32_t distance = ordered_a > ordered_b ? ordered_a - ordered_b : ordered_b - ordered_a;
    return distance <= kAlmostEqualsUnits;
}

bool IsNearlyZero(float value)
{
    return AlmostEquals(value, 0.0f);
}
