// Comparing single-precision values by units in the last place.
//
// AlmostEquals is the one equality test of heights and coordinates that the world, the game
// rules and the renderer share: two floats are equal when neither is a NaN and their bit
// patterns, mapped to one ordered integer scale, lie at most 4 apart. The mapping puts +0
// and -0 on the same point, so both are nearly zero.

#pragma once

#include <cstdint>

constexpr uint32_t kAlmostEqualsUnits = 4;

// The bit pattern on a scale that grows with the value: a non-negative pattern b becomes
// b | 0x80000000, a negative one becomes -b.
uint32_t OrderedFloatBits(float value);

// False whenever either value is a NaN.
bool AlmostEquals(float a, float b);

// AlmostEquals(value, 0): the pattern with its sign cleared is at most 4.
bool IsNearlyZero(float value);
