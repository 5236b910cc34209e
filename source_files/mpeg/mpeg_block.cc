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

// The rotation constants of the transform: 2 cos(π/8), 2 sin(π/8) and √2.
constexpr float kTwoCosine = 1.84775906502257351f;
constexpr float kTwoSine = 0.765366864730179543f;
constexpr float kSquareRootOfTwo = 1.41421356237309505f;
// A premultiplied coefficient of value v at (0, 0) alone gives v / 2^(kPremultiplierBits + 3)
// in every sample.
constexpr float kSampleScale = 1.0f / (1 << kDcOnlyShift);

// One pass of the separable transform over eight inputs at line[0], line[step], ...
// line[7 step], writing eight outputs the same way. With four inputs, the inputs 4 to 7 are
// zero and are not read; since adding or multiplying a zero is exact in floats, the outputs are
// those of the full pass. Single precision keeps 24 bits of every sum: the transform meets
// IEEE 1180 with a wide margin, at the speed of four lanes a step.
template <bool kFourInputs>
inline void TransformLine(float *line, int step)
{
    const float s0 = line[0];
    const float s1 = line[step];
    const float s2 = line[2 * step];
    const float s3 = line[3 * step];
    const float s4 = kFourInputs ? 0 : line[4 * step];
    const float s5 = kFourInputs ? 0 : line[5 * step];
    const float s6 = kFourInputs ? 0 : line[6 * step];
    const float s7 = kFourInputs ? 0 : line[7 * step];

    const float b1 = s4;
    const float b3 = s2 + s6;
    const float b4 = s5 - s3;
    const float t1 = s1 + s7;
    const float t2 = s3 + s5;
    const float b6 = s1 - s7;
    const float b7 = t1 + t2;
    const float m0 = s0;
    const float x4 = (b6 * kTwoCosine - b4 * kTwoSine) - b7;
    const float x0 = x4 - (t1 - t2) * kSquareRootOfTwo;
    const float x1 = m0 - b1;
    const float x2 = (s2 - s6) * kSquareRootOfTwo - b3;
    const float x3 = m0 + b1;
    const float y3 = x1 + x2;
    const float y4 = x3 + b3;
    const float y5 = x1 - x2;
    const float y6 = x3 - b3;
    const float y7 = -x0 - (b4 * kTwoCosine + b6 * kTwoSine);

    line[0] = b7 + y4;
    line[step] = x4 + y3;
    line[2 * step] = y5 - x0;
    line[3 * step] = y6 - y7;
    line[4 * step] = y6 + y7;
    line[5 * step] = x0 + y5;
    line[6 * step] = y3 - x4;
    line[7 * step] = y4 - b7;
}

// The nearest whole sample, halves rounded up as the DC-only shortcut rounds them.
inline int RoundToSample(float value)
{
    const float scaled = value * kSampleScale;
    const int toward_zero = static_cast<int>(scaled);
    const float rest = scaled - static_cast<float>(toward_zero);
    return toward_zero + (rest >= 0.5f ? 1 : 0) - (rest < -0.5f ? 1 : 0);
}

// Columns, then rows; with kFourInputs only the top-left 4 × 4 holds coefficients.
template <bool kFourInputs>
void Transform(int *block)
{
    constexpr int kColumns = kFourInputs ? 4 : 8;
    // Every one converted: the zeros outside the corner come along at no cost.
    float values[64];
    for (int i = 0; i < 64; i++)
        values[i] = static_cast<float>(block[i]);
    for (int column = 0; column < kColumns; column++)
        TransformLine<kFourInputs>(values + column, 8);
    for (int row = 0; row < 8; row++)
        TransformLine<kFourInputs>(values + 8 * row, 1);
    for (int i = 0; i < 64; i++)
        block[i] = RoundToSample(values[i]);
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
    Transform<false>(block);
}

void InverseTransform(int *block, int n)
{
    // With n <= 9 every coded coefficient is in the top-left 4 × 4.
    if (n > 9)
        Transform<false>(block);
    else
        Transform<true>(block);
}
}  // namespace mpeg
