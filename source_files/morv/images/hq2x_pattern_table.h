// The hq2x pattern table: for each of the 256 patterns of neighbours that differ from the
// centre, how each of the four output pixels is made.
//
// The scaler numbers the 3 x 3 neighbourhood of a pixel w1 w2 w3 / w4 w5 w6 / w7 w8 w9
// (w1 w2 w3 on the row before in storage, w5 the pixel itself) and sums 1, 2, 4, 8, 16, 32,
// 64 and 128 over w1, w2, w3, w4, w6, w7, w8 and w9 when that neighbour differs from w5.
// The row of that number gives the output pixels 00 (nearest w1), 01 (nearest w3), 10
// (nearest w7) and 11 (nearest w9). Each is a copy of w5 or one blend of w5 with one or two
// neighbours, and some choose between two of these by a further difference test between two
// neighbours. Turning or mirroring a neighbourhood turns or mirrors its output the same way.
// Read-only data.

#pragma once

#include <cstdint>

// The blend rules; weights are of w5, the first and the second neighbour.
enum Hq2xRule : uint8_t
{
    kHq2xCentre = 0,   // a copy of w5
    kHq2xRule1 = 1,    // (3 w5 + a) >> 2
    kHq2xRule2 = 2,    // (2 w5 + a + b) >> 2
    kHq2xRule6 = 6,    // (5 w5 + 2 a + b) >> 3
    kHq2xRule7 = 7,    // (6 w5 + a + b) >> 3
    kHq2xRule9 = 9,    // (2 w5 + 3 a + 3 b) >> 3
    kHq2xRule10 = 10,  // (14 w5 + a + b) >> 4
};

// One blend: its rule and the numbers (1..9) of its neighbours; rule 1 uses only `first`.
struct Hq2xMix
{
    Hq2xRule rule;
    uint8_t first;
    uint8_t second;
};

// One output pixel: `when_different` alone when `test_first` is 0, else `when_different`
// when neighbours test_first and test_second differ and `when_alike` when they do not.
struct Hq2xOutputPixel
{
    uint8_t test_first;
    uint8_t test_second;
    Hq2xMix when_different;
    Hq2xMix when_alike;
};

// The output pixels 00, 01, 10 and 11 of one pattern.
struct Hq2xPattern
{
    Hq2xOutputPixel pixels[4];
};

extern const Hq2xPattern kHq2xPatterns[256];
