// The block layer of the MPEG-1 video decoder: the table through which DCT coefficient codes
// are read, the dequantisation of one coefficient, and the inverse transform.
//
// Coefficients are kept as whole numbers premultiplied by kPremultiplier, so that the
// transform needs no scaling of its input; it works in single precision and its row pass
// gives whole samples (or sample differences), within the accuracy IEEE 1180 asks. The
// tables of the standard are in mpeg_tables.h.

#pragma once

#include <cstdint>

#include "mpeg/mpeg_buffer.h"
#include "mpeg/mpeg_tables.h"

namespace mpeg
{
// round(2^kPremultiplierBits × a(u) × a(v)), a(0) = 1, a(k) = √2 × cos(kπ/16), in raster
// order. Fourteen bits keep even the smallest factor (a(7)², about 0.076) within 0.04 % of
// its value, which the transform's accuracy over noise-like blocks needs; a dequantised
// coefficient (-2048..2047) times the largest factor still fits 27 bits.
constexpr int kPremultiplierBits = 14;
extern const uint16_t kPremultiplier[64];
// A premultiplied DC of value v alone gives v / 8 in every sample, rounded: the shift that
// takes a DC-only block to its samples.
constexpr int kDcOnlyShift = kPremultiplierBits + 3;

// The 2048-entry lookup of coefficient codes: entries 0 to 1023 serve the codes whose first
// six bits are not all zero, indexed by the next 10 bits; entries 1024 to 2047 the codes
// that begin with six zeros, indexed by the 10 bits after those. Patterns that are no code
// (twelve zeros first) read an empty entry: value 0, length 0.
struct MpegCoefficientTable
{
    static constexpr int kLookupBits = 10;
    static constexpr int kZeroPrefixBits = 6;
    static constexpr int kSecondHalf = 1024;

    uint16_t values[2048];
    uint8_t lengths[2048];

    void Build();
    // Reads one code and returns its value (the sign bit of a run/level code still follows).
    uint16_t ReadCoefficient(MpegBuffer *buffer) const
    {
        const int word = buffer->Peek(16);
        const int index =
            (word & 0xFC00) != 0 ? word >> kZeroPrefixBits : kSecondHalf + (word & 0x3FF);
        buffer->Skip(lengths[index]);
        return values[index];
    }
};

// The level after an escape code and its 6-bit run: one byte, or two when the first is 0
// (128 to 255) or 128 (the second byte minus 256).
int ReadEscapeLevel(MpegBuffer *buffer);

// 2 × level (± 1 for non-intra blocks) × quantizer scale × matrix value / 16, made odd
// toward zero (0 becomes 1), limited to -2048..2047.
inline int DequantiseCoefficient(int level, int quantizer_scale, int matrix_value, bool intra)
{
    int value = 2 * level;
    if (!intra)
    {
        if (value > 0)
            value += 1;
        else if (value < 0)
            value -= 1;
    }
    value = (value * quantizer_scale * matrix_value) >> 4;
    if ((value & 1) == 0)
        value += value > 0 ? -1 : 1;
    if (value > 2047)
        value = 2047;
    else if (value < -2048)
        value = -2048;
    return value;
}

// Transforms the 64 premultiplied coefficients in place; n is the scan position after the
// last coefficient, and n <= 9 (all within the top-left 4 × 4) takes the reduced transform.
void InverseTransform(int *block, int n);
// The same transform over all 64 inputs, whatever n.
void InverseTransformFull(int *block);
}  // namespace mpeg
