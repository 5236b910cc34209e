// The coefficient codes, the escape levels, dequantisation and the fixed-point inverse
// transform, against the standard's rules and a full-precision transform.

#include "mpeg/mpeg_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "mpeg/mpeg_bits.h"

using mpeg::MpegBuffer;

namespace
{
// Checks the run and level code table, the table-driven reader, the escape levels, dequantisation
// and the fixed-point inverse transform. CodeText turns a table entry into a string of bits,
// highest first, so that a test can build a stream from the same entry it expects back. Transform
// inputs are always multiplied by kPremultiplier beforehand, because the fixed-point transform
// takes scaled coefficients and works in place. Its output is compared with known constants, with
// its own shortcut form, or with the double-precision CosineBasis through MeasureTransform. The
// tests share no state, so they can run in any order.
std::string CodeText(const mpeg::MpegCoefficientCode &code)
{
    std::string text;
    for (int bit = code.length - 1; bit >= 0; bit--)
        text.push_back(((code.bits >> bit) & 1) ? '1' : '0');
    return text;
}

TEST(MpegCoefficientCodes, HoldEveryRunAndLevelOfTheStandardOnce)
{
    // Keyed by run, each with the levels found for it in table order; the two special codes are
    // counted apart because they carry no run or level.
    std::map<int, std::vector<int>> levels;
    int end_of_block = 0;
    int escape = 0;
    for (const mpeg::MpegCoefficientCode &code : mpeg::kCoefficientCodes)
    {
        if (code.value == mpeg::kCoefficientEndOfBlock)
            end_of_block++;
        else if (code.value == mpeg::kCoefficientEscape)
            escape++;
        else
        {
            // A value packs the run above the low byte and the level in it, so 0x0102 is run 1,
            // level 2. The sign is not part of the value.
            levels[code.value >> 8].push_back(code.value & 0xFF);
        }
    }
    // Each run's levels are 1 to its highest, each once.
    std::map<int, int> highest_level;
    for (auto &[run, run_levels] : levels)
    {
        // After sorting, index i must hold level i + 1, which catches both gaps and duplicates:
        // levels 1, 2, 2 fail at index 2, where 3 is due.
        std::sort(run_levels.begin(), run_levels.end());
        for (size_t i = 0; i < run_levels.size(); i++)
            EXPECT_EQ(run_levels[i], static_cast<int>(i) + 1) << "run " << run;
        // back() needs a non-empty list, and a run enters the map only together with its first
        // level.
        highest_level[run] = run_levels.back();
    }
    EXPECT_EQ(end_of_block, 1);
    EXPECT_EQ(escape, 1);
    // The highest levels add up to 111 pairs: 40 + 18 + 5 + 4, three runs of 3, ten of 2 and
    // fifteen of 1. Comparing whole maps also catches a missing or an extra run.
    const std::map<int, int> expected = {
        {0, 40}, {1, 18}, {2, 5},  {3, 4},  {4, 3},  {5, 3},  {6, 3},  {7, 2},
        {8, 2},  {9, 2},  {10, 2}, {11, 2}, {12, 2}, {13, 2}, {14, 2}, {15, 2},
        {16, 2}, {17, 1}, {18, 1}, {19, 1}, {20, 1}, {21, 1}, {22, 1}, {23, 1},
        {24, 1}, {25, 1}, {26, 1}, {27, 1}, {28, 1}, {29, 1}, {30, 1}, {31, 1}};
    EXPECT_EQ(highest_level, expected);
}

TEST(MpegCoefficientTable, ReadsEveryCodeWithWhateverFollows)
{
    static mpeg::MpegCoefficientTable table;
    table.Build();
    for (const mpeg::MpegCoefficientCode &code : mpeg::kCoefficientCodes)
    {
        // The padding stands for the bits of whatever code comes next. Trying both values shows
        // that a lookup which peeks further than the code's own length still lands on the same
        // value.
        for (const char padding : {'0', '1'})
        {
            std::vector<uint8_t> bytes = BitStringBytes(CodeText(code), padding);
            MpegBuffer *buffer = BufferOver(bytes);
            EXPECT_EQ(table.ReadCoefficient(buffer), code.value) << CodeText(code);
            // The reader must advance by the code's length, not by the width it peeked, or the
            // next code would be read from the wrong bit.
            EXPECT_EQ(buffer->bit_index(), code.length) << CodeText(code);
            MpegBuffer::Destroy(buffer);
        }
    }
    // Twelve zeros are no code: an empty entry that ends the block without moving.
    std::vector<uint8_t> zeros = BitStringBytes("000000000000", '1');
    MpegBuffer *buffer = BufferOver(zeros);
    EXPECT_EQ(table.ReadCoefficient(buffer), mpeg::kCoefficientEndOfBlock);
    EXPECT_EQ(buffer->bit_index(), 0u);
    MpegBuffer::Destroy(buffer);
}

TEST(MpegBlock, EscapeLevels)
{
    // Levels of magnitude 1 to 127 take one two's complement byte. A first byte of 0 means the
    // second holds 128 to 255 as it is; a first byte of 128 means the second less 256, so 10000000
    // 00000001 is 1 - 256 = -255.
    const struct
    {
        const char *bits;
        int level;
    } cases[] = {
        {"00000001", 1},
        {"01111111", 127},
        {"11111111", -1},
        {"10000001", -127},
        {"0000000010000000", 128},
        {"0000000011111111", 255},
        {"1000000000000001", -255},
        {"1000000001111111", -129},
    };
    for (const auto &form : cases)
    {
        std::vector<uint8_t> bytes = BitStringBytes(form.bits, '0');
        MpegBuffer *buffer = BufferOver(bytes);
        EXPECT_EQ(mpeg::ReadEscapeLevel(buffer), form.level) << form.bits;
        // The text's length is the expected move: 8 bits for the short form and 16 for the long
        // one.
        EXPECT_EQ(buffer->bit_index(), std::strlen(form.bits)) << form.bits;
        MpegBuffer::Destroy(buffer);
    }
}

TEST(MpegBlock, DequantisationRoundsToOddAndLimits)
{
    // Intra levels follow 2 × level × scale × matrix / 16; other blocks first add the level's sign
    // to the doubled level. An even result then moves one towards zero, except that 0 becomes 1.
    // The shift matters for -15: division truncating to 0 would end as 1, with the wrong sign.
    const struct
    {
        int level, quantizer_scale, matrix_value;
        bool intra;
        int expected;
    } cases[] = {
        {1, 1, 1, true, 1},           // 0 becomes 1
        {-1, 1, 16, true, -1},        // -2 becomes -1
        {-3, 1, 8, true, -3},         // odd stays
        {128, 16, 16, true, 2047},    // 4096 is limited
        {-200, 31, 83, true, -2048},  // far below is limited
        {1, 8, 16, false, 23},        // "1s" of a non-intra block: 3 × 8 × 16 / 16 = 24, made odd
        {-1, 1, 5, false, -1},        // -15 >> 4 rounds down to -1
        {-1, 3, 16, false, -9},      {5, 2, 16, false, 21},  // 11 × 32 / 16 = 22 -> 21
    };
    for (const auto &form : cases)
        EXPECT_EQ(mpeg::DequantiseCoefficient(form.level, form.quantizer_scale, form.matrix_value,
                                              form.intra),
                  form.expected)
            << form.level << " " << form.quantizer_scale << " " << form.matrix_value << " "
            << form.intra;
}

TEST(MpegBlock, PremultiplierAndScanTables)
{
    for (int u = 0; u < 8; u++)
        for (int v = 0; v < 8; v++)
        {
            // The scale factor of one dimension; the table holds the product for row and column as
            // a whole number with kPremultiplierBits fraction bits. For k = 4 the factor is √2 ×
            // cos(π/4) = 1, so entry (4, 4) equals entry (0, 0).
            const auto a = [](int k)
            { return k == 0 ? 1.0 : std::sqrt(2.0) * std::cos(k * M_PI / 16); };
            EXPECT_EQ(mpeg::kPremultiplier[u * 8 + v],
                      std::lround(std::ldexp(a(u) * a(v), mpeg::kPremultiplierBits)));
        }
    // The first nine scan positions lie in the top-left 4 × 4, and the scan is a permutation.
    std::vector<bool> seen(64, false);
    for (int n = 0; n < 64; n++)
    {
        // With 64 writes into 64 flags, a repeated position leaves some other flag unset and the
        // count below falls short.
        seen[mpeg::kZigZag[n]] = true;
        // This is what allows a coefficient count of 9 to select a transform that looks only at
        // the corner: no coefficient up to that count can lie outside it.
        if (n < 9)
        {
            EXPECT_TRUE(mpeg::kZigZag[n] % 8 < 4 && mpeg::kZigZag[n] / 8 < 4) << n;
        }
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 64);
    EXPECT_EQ(mpeg::kDefaultIntraMatrix[0], 8);
    EXPECT_EQ(mpeg::kDefaultIntraMatrix[63], 83);
}

TEST(MpegInverseTransform, DcAloneFillsTheBlock)
{
    for (const int n : {1, 64})
    {
        int block[64] = {};
        // A flat block of samples s has the single coefficient 8 × s in the orthonormal transform,
        // so 128 × 8 = 1024 must come back as 128 everywhere, whether the count says 1 or 64.
        block[0] = 128 * 8 * mpeg::kPremultiplier[0];
        mpeg::InverseTransform(block, n);
        for (int i = 0; i < 64; i++)
            EXPECT_EQ(block[i], 128) << i;
    }
}

TEST(MpegInverseTransform, ShortcutEqualsFullTransformInTheCorner)
{
    // The fixed seed repeats the same blocks on every run, so a failing trial number can be
    // reproduced.
    std::mt19937 random(79);
    std::uniform_int_distribution<int> coefficient(-2048, 2047);
    for (int trial = 0; trial < 2000; trial++)
    {
        int shortcut[64] = {};
        // Only the corner is filled, since the shortcut may ignore everything else. The divisor
        // runs from 1 to 8 over the trials, giving smaller magnitudes and values that are not
        // whole multiples of the premultiplier.
        for (int u = 0; u < 4; u++)
            for (int v = 0; v < 4; v++)
                shortcut[u * 8 + v] =
                    coefficient(random) * mpeg::kPremultiplier[u * 8 + v] / (trial % 8 + 1);
        int full[64];
        // Copied before either call, because each transform overwrites its input.
        std::copy(shortcut, shortcut + 64, full);
        mpeg::InverseTransform(shortcut, 9);
        mpeg::InverseTransformFull(full);
        // The two forms must agree to the bit, not just within a tolerance, so that choosing one
        // by the coefficient count never changes a picture.
        ASSERT_TRUE(std::equal(shortcut, shortcut + 64, full)) << trial;
    }
}

// The accuracy an inverse transform must meet (IEEE 1180, as the standard asks): 10000 random
// blocks of samples in each of -256..255, -5..5 and -300..300, and each again with every
// sample's sign turned; their forward transform rounded to whole coefficients (within
// -2048..2047), the fixed-point inverse against the full-precision one, both rounded and
// limited to -256..255. Peak error at most 1; at each of the 64 positions a mean square error
// of at most 0.06 and a mean error of at most 0.015; over all positions 0.02 and 0.0015.
struct TransformAccuracy
{
    int peak = 0;
    double worst_position_square = 0;
    double overall_square = 0;
    // The position means are compared by magnitude, so a bias in either direction counts.
    double worst_position_mean = 0;
    // Summed with its sign over all positions and made positive only at the end, so opposite
    // biases at different positions cancel here but still show in worst_position_mean.
    double overall_mean = 0;
};

// The orthonormal 8-point cosine basis, basis[k][x].
struct CosineBasis
{
    double at[8][8];
    CosineBasis()
    {
        // The weights √(1/8) and 1/2 give every row unit length. The inverse is then simply the
        // transpose, which is why Transform serves both directions by swapping the two indexes.
        for (int k = 0; k < 8; k++)
            for (int x = 0; x < 8; x++)
                at[k][x] =
                    (k == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * x + 1) * k * M_PI / 16);
    }
    // out[a][b] = Σ in[c][d] × basis over the inverse (to samples) or forward direction.
    void Transform(const double *in, double *out, bool inverse) const
    {
        // Holds the result of the row pass; the column pass reads only this.
        double half[64];
        for (int r = 0; r < 8; r++)
            for (int j = 0; j < 8; j++)
            {
                double sum = 0;
                for (int k = 0; k < 8; k++)
                    sum += in[r * 8 + k] * (inverse ? at[k][j] : at[j][k]);
                half[r * 8 + j] = sum;
            }
        for (int c = 0; c < 8; c++)
            for (int i = 0; i < 8; i++)
            {
                double sum = 0;
                for (int k = 0; k < 8; k++)
                    sum += half[k * 8 + c] * (inverse ? at[k][i] : at[i][k]);
                out[i * 8 + c] = sum;
            }
    }
};

TransformAccuracy MeasureTransform(int low, int high, int sign)
{
    const CosineBasis basis;
    // The seed depends on the range but not on the sign, so the run with sign -1 gets exactly the
    // negated blocks of the run with sign 1.
    std::mt19937 random(1180 + high);
    std::uniform_int_distribution<int> sample(low, high);
    constexpr int kBlocks = 10000;
    double error_sum[64] = {};
    double square_sum[64] = {};
    TransformAccuracy accuracy;
    for (int trial = 0; trial < kBlocks; trial++)
    {
        double pixels[64];
        for (double &pixel : pixels)
            pixel = sign * sample(random);
        double forward[64];
        basis.Transform(pixels, forward, false);
        double coefficients[64];
        int block[64];
        for (int i = 0; i < 64; i++)
        {
            const int whole = std::clamp(static_cast<int>(std::lround(forward[i])), -2048, 2047);
            coefficients[i] = whole;
            // The fixed-point side gets the same whole coefficient as the reference, only
            // premultiplied, so rounding of the forward transform adds nothing to the measured
            // error.
            block[i] = whole * mpeg::kPremultiplier[i];
        }
        double reference[64];
        basis.Transform(coefficients, reference, true);
        mpeg::InverseTransformFull(block);
        for (int i = 0; i < 64; i++)
        {
            // Both sides are limited before subtracting, so a difference beyond the range does not
            // count: 258 against 256 gives 255 on both sides and an error of 0.
            const int expected = std::clamp(static_cast<int>(std::lround(reference[i])), -256, 255);
            const int error = std::clamp(block[i], -256, 255) - expected;
            accuracy.peak = std::max(accuracy.peak, std::abs(error));
            error_sum[i] += error;
            square_sum[i] += error * error;
        }
    }
    for (int i = 0; i < 64; i++)
    {
        accuracy.worst_position_square =
            std::max(accuracy.worst_position_square, square_sum[i] / kBlocks);
        accuracy.worst_position_mean =
            std::max(accuracy.worst_position_mean, std::fabs(error_sum[i] / kBlocks));
        accuracy.overall_square += square_sum[i] / (64.0 * kBlocks);
        accuracy.overall_mean += error_sum[i] / (64.0 * kBlocks);
    }
    accuracy.overall_mean = std::fabs(accuracy.overall_mean);
    return accuracy;
}

TEST(MpegInverseTransform, MeetsIeee1180OnEveryRangeAndSign)
{
    const struct
    {
        int low, high;
    } ranges[] = {{-256, 255}, {-5, 5}, {-300, 300}};
    for (const auto &range : ranges)
        for (const int sign : {1, -1})
        {
            // Names the range and sign in a failure, since all six measurements share the same
            // checks.
            SCOPED_TRACE(testing::Message() << range.low << ".." << range.high << " sign " << sign);
            const TransformAccuracy accuracy = MeasureTransform(range.low, range.high, sign);
            EXPECT_LE(accuracy.peak, 1);
            EXPECT_LE(accuracy.worst_position_square, 0.06);
            EXPECT_LE(accuracy.overall_square, 0.02);
            EXPECT_LE(accuracy.worst_position_mean, 0.015);
            EXPECT_LE(accuracy.overall_mean, 0.0015);
        }
}

// A block of zeros stays zeros, as the standard also asks, in both forms of the transform.
TEST(MpegInverseTransform, ZerosGiveZeros)
{
    // 0 is the count of a block without coefficients, 9 the corner shortcut's and 64 that of a
    // full block.
    for (const int n : {0, 9, 64})
    {
        int block[64] = {};
        mpeg::InverseTransform(block, n);
        EXPECT_TRUE(std::all_of(block, block + 64, [](int value) { return value == 0; })) << n;
    }
}
}  // namespace
