#include "mpeg/mpeg_block.h"

#include <cstring>

namespace mpeg
{
const uint8_t kPremultiplier[64] = {
    32, 44, 42, 38, 32, 25, 17, 9,   //
    44, 62, 58, 52, 44, 35, 24, 12,  //
    42, 58, 55, 49, 42, 33, 23, 12,  //
    38, 52, 49, 44, 38, 30, 20, 10,  //
    32, 44, 42, 38, 32, 25, 17, 9,   //
    25, 35, 33, 30, 25, 20, 14, 7,   //
    17, 24, 23, 20, 17, 14, 9,  5,   //
    9,  12, 12, 10, 9,  7,  5,  2,   //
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

// One pass of the separable transform over eight inputs at in[0], in[step], ... in[7 step],
// writing eight outputs the same way (the row pass rounds them to samples). With four inputs,
// the inputs 4 to 7 are zero and are not read.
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
    const int x4 = ((b6 * 473 - b4 * 196 + 128) >> 8) - b7;
    const int x0 = x4 - (((t1 - t2) * 362 + 128) >> 8);
    const int x1 = m0 - b1;
    const int x2 = (((s2 - s6) * 362 + 128) >> 8) - b3;
    const int x3 = m0 + b1;
    const int y3 = x1 + x2;
    const int y4 = x3 + b3;
    const int y5 = x1 - x2;
    const int y6 = x3 - b3;
    const int y7 = -x0 - ((b4 * 473 + b6 * 196 + 128) >> 8);

    const int outputs[8] = {b7 + y4, x4 + y3, y5 - x0, y6 - y7, y6 + y7, x0 + y5, y3 - x4, y4 - b7};
    for (int k = 0; k < 8; k++)
        line[k * step] = kRowPass ? (outputs[k] + 128) >> 8 : outputs[k];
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
