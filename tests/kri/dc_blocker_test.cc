// The synthesizers' output coupling: an offset falls away within a second, tones from 20 Hz up
// pass within 0.1 dB, and the 16-bit form rounds and holds to its range.

#include "kri/dc_blocker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr uint32_t kRate = 48000;

// The gain in dB of a tone through a fresh filter, measured over whole periods after two
// seconds of settling.
double ToneGainDb(double frequency, uint32_t rate)
{
    DcBlocker filter(rate);
    const int settle = 2 * static_cast<int>(rate);
    const int periods = std::max(1, static_cast<int>(frequency));  // about a second
    const int measured = static_cast<int>(std::lround(periods * rate / frequency));
    double in_energy = 0;
    double out_energy = 0;
    for (int i = 0; i < settle + measured; ++i)
    {
        const double x = 10000.0 * std::sin(2 * M_PI * frequency * i / rate);
        const double y = filter.Filter(x);
        if (i >= settle)
        {
            in_energy += x * x;
            out_energy += y * y;
        }
    }
    return 10 * std::log10(out_energy / in_energy);
}
}  // namespace

TEST(DcBlocker, AnOffsetFallsAwayWithinASecond)
{
    DcBlocker filter(kRate);
    EXPECT_DOUBLE_EQ(filter.Filter(1000), 1000);  // from rest the step passes at first
    double output = 0;
    for (uint32_t i = 1; i < kRate; ++i)
        output = filter.Filter(1000);
    EXPECT_LT(std::fabs(output), 0.05);
    // The same offset under a tone: the mean of the next second is the tone's, 0.
    double sum = 0;
    for (uint32_t i = 0; i < kRate; ++i)
        sum += filter.Filter(1000 + 5000 * std::sin(2 * M_PI * 440 * i / kRate));
    EXPECT_LT(std::fabs(sum / kRate), 5.0);  // half a percent of the offset
}

TEST(DcBlocker, TonesFromTwentyHertzUpPassUnchanged)
{
    for (const uint32_t rate : {22050u, 44100u, 48000u, 49716u})
        for (const double frequency : {20.0, 25.0, 50.0, 100.0, 1000.0, 5000.0, 10000.0})
            EXPECT_NEAR(ToneGainDb(frequency, rate), 0.0, 0.1) << frequency << " Hz at " << rate;
    // Well below: clearly cut.
    EXPECT_LT(ToneGainDb(0.5, kRate), -6.0);
}

TEST(DcBlocker, SixteenBitsRoundAndHoldToTheRange)
{
    struct Case
    {
        double input;
        int16_t output;
    };
    const Case cases[] = {{0.4, 0}, {0.6, 1}, {-0.6, -1}, {40000, 32767}, {-80000, -32768}};
    for (const Case &c : cases)
    {
        DcBlocker filter(kRate);
        EXPECT_EQ(filter.FilterToSixteenBits(c.input), c.output) << c.input;
    }
    // A rate of 0 leaves the signal as it is.
    DcBlocker passing(0);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(passing.FilterToSixteenBits(1234), 1234);
    // Clear starts from rest again.
    DcBlocker filter(kRate);
    for (int i = 0; i < 1000; ++i)
        filter.Filter(500);
    filter.Clear();
    EXPECT_DOUBLE_EQ(filter.Filter(500), 500);
}
