// The XM/MOD engine's tables against their rules and the Amiga period table's telling rows.

#include "kxp/xm_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{
// Sixteen entries make a semitone and 192 an octave, with C-0 at index 16 because the table begins
// one semitone below it. C-4 is therefore at 16 + 4 * 192 = 784, where 27392 has been halved four
// times to 1712.
TEST(XmTables, AmigaPeriodsHoldTheTellingRows)
{
    const uint16_t *table = kxp::kXmAmigaPeriods;
    const uint16_t first_semitone[16] = {29024, 28912, 28800, 28704, 28608, 28496, 28384, 28288,
                                         28192, 28096, 28000, 27888, 27776, 27680, 27584, 27488};
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(table[i], first_semitone[i]) << i;
    }
    const uint16_t semitone_starts[12] = {29024, 27392, 25856, 24384, 23040, 21696,
                                          20480, 19328, 18240, 17216, 16256, 15360};
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(table[16 * i], semitone_starts[i]) << i;
    }
    EXPECT_EQ(table[784], 1712);  // C-4
    EXPECT_EQ(table[16], 27392);  // C-0
    for (int i = 1900; i <= 1908; ++i)
    {
        EXPECT_EQ(table[i], 30) << i;
    }
    for (int i = 1909; i <= 1918; ++i)
    {
        EXPECT_EQ(table[i], 29) << i;
    }
    // The last 17 entries, 1919 to 1935, follow neither the falling order nor the halving, so they
    // are compared literally and both loops below stop at 1918.
    const uint16_t tail[17] = {22, 16, 8, 0, 16, 32, 24, 16, 8, 0, 16, 32, 24, 16, 8, 0, 0};
    for (int i = 0; i < 17; ++i)
    {
        EXPECT_EQ(table[1919 + i], tail[i]) << 1919 + i;
    }
    // Equal neighbours are allowed because the top octaves repeat values, such as the nine entries
    // of 30 above.
    for (int i = 1; i <= 1918; ++i)
    {
        ASSERT_LE(table[i], table[i - 1]) << i;
    }
    // Each octave is half the one before; the small periods of the top octaves are rounded
    // to whole numbers, so allow the rounding there.
    for (int i = 0; i + 192 <= 1918; ++i)
    {
        const double half = table[i] / 2.0;
        // The allowance is 1% of the half, but at least 1.0, which takes over once the half drops
        // below 100.
        ASSERT_LE(std::fabs(table[i + 192] - half), std::max(half * 0.01, 1.0)) << i;
    }
}

TEST(XmTables, TablesFollowTheirRules)
{
    for (int i = 0; i < kxp::kXmPeriodTableSize; ++i)
    {
        ASSERT_EQ(kxp::kXmLinearPeriods[i], 7744 - 4 * i);
    }
    EXPECT_EQ(kxp::kXmLinearFrequencies[0], 16777216u);
    EXPECT_EQ(kxp::kXmLinearFrequencies[767], 33524162u);
    for (int i = 0; i < kxp::kXmLinearFrequencyCount; ++i)
    {
        // Adding 0.5 before the floor rounds to nearest. 768 entries double the frequency, so
        // entry 767 lies just below 2 * 16777216.
        const double want = std::floor(16777216.0 * std::exp2(i / 768.0) + 0.5);
        ASSERT_EQ(kxp::kXmLinearFrequencies[i], static_cast<uint32_t>(want)) << i;
    }
    EXPECT_EQ(kxp::kXmPanLaw[0], 0u);
    EXPECT_EQ(kxp::kXmPanLaw[1], 4096u);
    EXPECT_EQ(kxp::kXmPanLaw[2], 5793u);
    EXPECT_EQ(kxp::kXmPanLaw[128], 46341u);
    EXPECT_EQ(kxp::kXmPanLaw[256], 65536u);
    for (int i = 0; i < kxp::kXmPanLawCount; ++i)
    {
        // A square root keeps the summed power of both sides constant: index 128 gives 0.7071 *
        // 65536 = 46341 for each.
        const double want = std::floor(65536.0 * std::sqrt(i / 256.0) + 0.5);
        ASSERT_EQ(kxp::kXmPanLaw[i], static_cast<uint32_t>(want)) << i;
    }
    for (int i = 0; i < 256; ++i)
    {
        // The table holds the negated sine, so index 64 wants -64. Halves round away from zero on
        // both signs, which keeps the two half waves symmetrical.
        const double sine = 64.0 * std::sin(2.0 * M_PI * i / 256.0);
        const int rounded =
            static_cast<int>(sine < 0 ? -std::floor(-sine + 0.5) : std::floor(sine + 0.5));
        ASSERT_EQ(kxp::kXmAutoVibratoSine[i], -rounded) << i;
    }
    for (int i = 0; i < kxp::kXmVibratoTableSize; ++i)
    {
        // The cast truncates instead of rounding: index 8 gives 180.3 and wants 180.
        ASSERT_EQ(kxp::kXmVibratoTable[i], static_cast<int>(255.0 * std::sin(M_PI * i / 32.0)))
            << i;
    }
    // The arpeggio selector: 0, 1, 2 repeating, 0 at 16, the second offset above.
    for (int i = 0; i < 16; ++i)
    {
        ASSERT_EQ(kxp::kXmArpeggioSelector[i], i % 3) << i;
    }
    EXPECT_EQ(kxp::kXmArpeggioSelector[16], 0);
    for (int i = 17; i < 32; ++i)
    {
        ASSERT_GE(kxp::kXmArpeggioSelector[i], 2) << i;
    }
}
}  // namespace
