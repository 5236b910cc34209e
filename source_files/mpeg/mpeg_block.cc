#include "mpeg/mpeg_block.h"

#include <cstring>

namespace mpeg
{
const uint16_t kPremultiplier[64] = {
    16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520,  //
    22725, 31521, 29692, 26722, 22725, 17855, 12299, 6270,  //
    21407, 29692, 27969, 25172, 21407, 16819, 11585, 5906,  //
    19266, 26722, 25172, 22654, 19266, 15137, 10426, 5315,  //
    16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520,  //
    12873, 17855, 16819, 15137, 12873, 10114, 6967,  3552,  //
    8867,  12299, 11585, 10426, 8867,  6967,  4799,  2446,  //
    4520,  6270,  5906,  5315,  4520,  3552,  2446,  1247,  //
};

namespace
{

void FillEntries(MpegCoefficientTable &table, int first, int count, uint16_t value, uint8_t length)
{
    for (int i = first; i < first + count; i++)
    {
        table.values[i] = value;
        table.lengths[i] = length;
    }
}

// The rotation constants of the transform with kConstantBits fractional bits: 2 cos(π/8),
// 2 sin(π/8) and √2.
constexpr int kConstantBits = 13;
constexpr int kTwoCosine = 15137;
constexpr int kTwoSine = 6270;
constexpr int kSquareRootOfTwo = 11585;
// The column pass keeps kPremultiplierBits + 3 fractional bits less these; the row pass rounds
// the rest away. Whatever the coefficients (each within -2048..2047 before premultiplying),
// every sum stays within 29 bits; only the products with the constants need 64.
constexpr int kColumnDropBits = 5;
constexpr int kRowDropBits = kPremultiplierBits + 3 - kColumnDropBits;

// A sum of products with the constants, back in the units of the inputs.
inline int RoundProducts(int64_t products)
{
    return static_cast<int>((products + (1 << (kConstantBits - 1))) >> kConstantBits);
}

inline int DropBits(int value, int bits)
{
    return (value + (1 << (bits - 1))) >> bits;
}

// One pass of the separable transform over eight inputs at in[0], in[step], ... in[7 step],
// writing eight outputs the same way: the column pass drops kColumnDropBits, the row pass
// rounds to samples. With four inputs, the inputs 4 to 7 are zero and are not read.
template <bool kRowPass, bool kFourInputs>
inline void TransformLine(int *line, int step)
{
    const int s0 = line[0];
    const int s1 = line[step];
    const int s2 = line[2 * step];
    const int s3 = line[3 * step];
    const int s4 = kFourInputs ? 0 : line[4 * step];
    const int s5 = kFourInputs ? 0 : line[5 * step];
    const int s6 = kFourInputs ? 0 : line[6 * step];
    const int s7 = kFourInputs ? 0 : line[7 * step];

    const int b1 = s4;
    const int b3 = s2 + s6;
    const int b4 = s5 - s3;
    const int t1 = s1 + s7;
    const int t2 = s3 + s5;
    const int b6 = s1 - s7;
    const int b7 = t1 + t2;
    const int m0 = s0;
    const int x4 = RoundProducts(int64_t{b6} * kTwoCosine - int64_t{b4} * kTwoSine) - b7;
    const int x0 = x4 - RoundProducts(int64_t{t1 - t2} * kSquareRootOfTwo);
    const int x1 = m0 - b1;
    const int x2 = RoundProducts(int64_t{s2 - s6} * kSquareRootOfTwo) - b3;
    const int x3 = m0 + b1;
    const int y3 = x1 + x2;
    const int y4 = x3 + b3;
    const int y5 = x1 - x2;
    const int y6 = x3 - b3;
    const int y7 = -x0 - RoundProducts(int64_t{b4} * kTwoCosine + int64_t{b6} * kTwoSine);

    const int outputs[8] = {b7 + y4, x4 + y3, y5 - x0, y6 - y7, y6 + y7, x0 + y5, y3 - x4, y4 - b7};
    for (int k = 0; k < 8; k++)
        line[k * step] = DropBits(outputs[k], kRowPass ? kRowDropBits : kColumnDropBits);
}
}  // namespace

void MpegCoefficientTable::Build()
{
    std::memset(values, 0, sizeof(values));
    std::memset(lengths, 0, sizeof(lengths));
    for (const MpegCoefficientCode &code : kCoefficientCodes)
    {
        const int length = code.length;
        const bool starts_with_six_zeros =
            length < 7 ? code.bits == 0 : (code.bits >> (length - kZeroPrefixBits)) == 0;
        if (!starts_with_six_zeros)
        {
            const int spread = kLookupBits - length;
            FillEntries(*this, code.bits << spread, 1 << spread, code.value, code.length);
        }
        else
        {
            const int spread = kLookupBits + kZeroPrefixBits - length;
            FillEntries(*this, kSecondHalf + (code.bits << spread), 1 << spread, code.value,
                        code.length);
        }
    }
}

int ReadEscapeLevel(MpegBuffer *buffer)
{
    const int level = buffer->Read(8);
    if (level == 0)
        return buffer->Read(8);
    if (level == 128)
        return buffer->Read(8) - 256;
    return level > 128 ? level - 256 : level;
}

void InverseTransformFull(int *block)
{
    for (int column = 0; column < 8; column++)
        TransformLine<false, false>(block + column, 8);
    for (int row = 0; row < 8; row++)
        TransformLine<true, false>(block + 8 * row, 1);
}

void InverseTransform(int *block, int n)
{
    if (n > 9)
    {
        InverseTransformFull(block);
        return;
    }
    // Every coded coefficient is in the top-left 4 × 4: columns 4 to 7 stay zero.
    for (int column = 0; column < 4; column++)
        TransformLine<false, true>(block + column, 8);
    for (int row = 0; row < 8; row++)
        TransformLine<true, true>(block + 8 * row, 1);
}
}  // namespace mpeg
