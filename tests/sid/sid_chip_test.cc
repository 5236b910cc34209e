// The SID chip: envelope generators step by step, the test bit and voice 3's readable
// registers, the filter's coefficient limits, the authored curves, and the sound itself:
// pitch, filtering, ring modulation and sync measured by the test's own DFT.

#include "sid/sid_chip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sid/sid_emulator.h"
#include "sid/sid_tables.h"
#include "sid/sid_test_support.h"

using sid::SidChip;
using sid::SidEmulator;

namespace
{
// Drives the SID chip by storing bytes in the emulator's I/O write array and observes it at three
// depths: ClockSidEnvelopes alone, one chip's GenerateSidOutput or FilterSidOutput, and whole
// stereo frames from EmulateUntilSample. A test builds an IdleMachine first, then writes
// registers, then overwrites internal chip state where it needs a known start, and finally clocks.
// Storing a register computes nothing, so writes made together are seen together at the next
// clocking call. Sound is judged by the level or peak frequency of the rendered samples.
constexpr uint16_t kSid = 0xD400;

// The emulator with an idle CPU and one chip of the model at the clock and rate given.
SidEmulator *IdleMachine(uint16_t model, uint32_t clock = sid::kPalClock, uint16_t rate = 44100,
                         bool high_quality = false)
{
    SidEmulator *emulator = sid::CreateSidEmulator(rate, high_quality);
    emulator->cpu_clock_ = clock;
    // CPU cycles per sample in sixteenths. It must be recomputed because the clock is replaced
    // after creation. At 1000000 Hz and 44100 it is 16000000 / 44100 = 362, about 22.6 cycles.
    emulator->sample_clock_ratio_ = clock * 16 / rate;
    emulator->chips_[0].model_ = model;
    emulator->finished_ = 1;
    emulator->play_address_ = 0;
    return emulator;
}

// Bypasses the CPU. Voice v has the seven registers from offset 7v, and 0x15 to 0x18 hold the
// filter and volume. What the chip shows back is in the separate read array.
void SetRegister(SidEmulator *emulator, int offset, uint8_t value) { emulator->io_write_[kSid + offset] = value; }

// Voice v sounding at full level: frequency, waveform with gate, attack 0 and sustain 15.
void SoundVoice(SidEmulator *emulator, int voice, uint16_t frequency, uint8_t waveform)
{
    // The 16-bit frequency is split low byte first: 0x1000 is stored as 0x00, 0x10.
    SetRegister(emulator, voice * 7 + 0, uint8_t(frequency));
    SetRegister(emulator, voice * 7 + 1, uint8_t(frequency >> 8));
    SetRegister(emulator, voice * 7 + 2, 0x00);
    SetRegister(emulator, voice * 7 + 3, 0x08);  // pulse width 50 %
    SetRegister(emulator, voice * 7 + 5, 0x00);
    SetRegister(emulator, voice * 7 + 6, 0xF0);
    SetRegister(emulator, voice * 7 + 4, uint8_t(waveform | sid::kControlGate));
}

// Voice 0's envelope with its attack/decay and sustain/release registers, gated on.
SidChip *GateEnvelope(SidEmulator *emulator, uint8_t attack_decay, uint8_t sustain_release)
{
    // Each byte holds two settings: attack and sustain in the high digits, decay and release in
    // the low ones. The control byte has a gate but no waveform. The returned chip lives inside
    // the emulator.
    SetRegister(emulator, 5, attack_decay);
    SetRegister(emulator, 6, sustain_release);
    SetRegister(emulator, 4, sid::kControlGate);
    return &emulator->chips_[0];
}

// Each frame advances the emulator, so a second call continues the sound where the first stopped.
// The right side is dropped.
std::vector<float> RenderLeft(SidEmulator *emulator, int frames)
{
    std::vector<float> samples(frames);
    for (float &sample : samples)
        sample = float(emulator->EmulateUntilSample().left);
    return samples;
}

// For amplitudes, not power: a ratio of 10 is 20 dB and about 3.16 is 10 dB. The ratio must be
// above zero.
double ToDecibels(double ratio) { return 20.0 * std::log10(ratio); }

TEST(SidChip, AttackZeroStepsEveryNineCyclesToFullLevelThenDecays)
{
    // With sustain 0 nothing holds the level at the top, so decay can be seen right after the
    // attack.
    SidChip *chip = GateEnvelope(IdleMachine(sid::kModel8580), 0x00, 0x00);  // all rates 0, sustain 0
    for (int step = 1; step <= 255; ++step)
    {
        // Clocks single cycles, so a step that came early or late by one would shift the levels
        // checked; the full attack takes 255 x 9 = 2295 cycles.
        for (int cycle = 0; cycle < 9; ++cycle)
            sid::ClockSidEnvelopes(chip, 1);
        ASSERT_EQ(chip->envelope_level_[0], step) << "after " << step * 9 << " cycles";
    }
    // Reaching 255 ends the attack by itself, with the gate still on.
    EXPECT_FALSE(chip->envelope_state_[0] & sid::kEnvelopeAttack);
    for (int cycle = 0; cycle < 9; ++cycle)
        sid::ClockSidEnvelopes(chip, 1);
    EXPECT_EQ(chip->envelope_level_[0], 254);
}

TEST(SidChip, DecayHoldsAtTheSustainLevel)
{
    SidChip *chip = GateEnvelope(IdleMachine(sid::kModel8580), 0x00, 0x80);
    // 600000 cycles, far more than the attack and decay need, so this checks that the level holds
    // and not merely that it passes by.
    for (int call = 0; call < 200000; ++call)
        sid::ClockSidEnvelopes(chip, 3);
    // Sustain 8 stands for 8 x 17 = 136, the digit repeated as 0x88.
    EXPECT_EQ(chip->envelope_level_[0], 136);
}

TEST(SidChip, ReleaseSlowsAtTheExponentThresholds)
{
    SidEmulator *emulator = IdleMachine(sid::kModel8580);
    SidChip *chip = GateEnvelope(emulator, 0x00, 0xF0);
    // More than the 2295 cycles of the attack; sustain 15 then keeps the level at 255 until the
    // release.
    for (int call = 0; call < 3000; ++call)
        sid::ClockSidEnvelopes(chip, 1);
    ASSERT_EQ(chip->envelope_level_[0], 255);
    SetRegister(emulator, 4, 0);  // release 0: a step every 9 cycles

    // Steps each level takes to fall by one; the levels where that changes.
    std::vector<int> steps_at(256, 0);
    int steps = 0;
    // One pass is one rate step of 9 cycles. When the level falls, the passes it took are filed
    // under the level it left.
    while (chip->envelope_level_[0] > 0)
    {
        const int level = chip->envelope_level_[0];
        for (int cycle = 0; cycle < 9; ++cycle)
            sid::ClockSidEnvelopes(chip, 1);
        ++steps;
        if (chip->envelope_level_[0] != level)
        {
            steps_at[level] = steps;
            steps = 0;
        }
    }
    std::vector<int> thresholds;
    // Starts at 254 because each level is compared with the one above it, and 255 has none. Level
    // 93 appears as it is the first to take two steps where 94 took one.
    for (int level = 254; level >= 1; --level)
        if (steps_at[level] != steps_at[level + 1])
            thresholds.push_back(level);
    EXPECT_EQ(thresholds, (std::vector<int>{93, 54, 26, 14, 6}));
    // At the bottom a single fall takes 30 steps, or 270 cycles.
    EXPECT_EQ(steps_at[1], 30);
    // Once at zero the envelope stops counting, so the level cannot wrap round to 255.
    EXPECT_FALSE(chip->envelope_state_[0] & sid::kEnvelopeCounting);
}

TEST(SidChip, RateCounterWrapsAtFifteenBits)
{
    SidEmulator *emulator = IdleMachine(sid::kModel8580);
    SidChip *chip = &emulator->chips_[0];
    SetRegister(emulator, 6, 0x0F);  // release 15: a period far above the counter
    chip->rate_counter_[0] = 0x7FF0;
    // 0x7FF0 + 32 is 0x8010, and keeping 15 bits leaves 0x0010. The wrap falls in the middle of a
    // single call, so the step size must not hide it.
    sid::ClockSidEnvelopes(chip, 32);
    EXPECT_EQ(chip->rate_counter_[0], 0x0010);
}

TEST(SidChip, TestBitHoldsThePhaseAndALonePulseOutputsFullScale)
{
    SidEmulator *emulator = IdleMachine(sid::kModel8580);
    SidChip *chip = &emulator->chips_[0];
    // The frequency is not zero, so the phase would move if the test bit did not hold it.
    SoundVoice(emulator, 0, 0x1000, sid::kControlPulse | sid::kControlTest);
    for (int sample = 0; sample < 100; ++sample)
        sid::GenerateSidOutput(chip);
    EXPECT_EQ(chip->phase_[0], 0u);
    EXPECT_EQ(chip->last_wave_[0], 0xFFFF);
}

TEST(SidChip, SilencedVoiceThreeStillShowsItsWaveAndEnvelope)
{
    SidEmulator *emulator = IdleMachine(sid::kModel8580);
    SidChip *chip = &emulator->chips_[0];
    SoundVoice(emulator, 2, 0x2000, sid::kControlSawtooth);
    // Voice 3 has index 2 here; the low digit sets full volume, so silence can come only from the
    // voice-off bit.
    SetRegister(emulator, 0x18, sid::kModeVoice3Off | 0x0F);
    chip->envelope_level_[2] = 200;
    // State and level are set by hand to start at 200 in decay, with the gate marked as already
    // seen so that it does not begin a new attack.
    chip->envelope_state_[2] = sid::kEnvelopeDecaySustain | sid::kEnvelopeCounting | sid::kEnvelopeLastGate;
    SetRegister(emulator, 6 + 14, 0xF0);
    std::vector<uint8_t> wave_bytes;
    for (int sample = 0; sample < 200; ++sample)
    {
        // The output must be zero at each sample while the two read registers keep following the
        // envelope level and the top byte of the wave.
        EXPECT_EQ(sid::GenerateSidOutput(chip), 0);
        EXPECT_EQ(emulator->io_read_[kSid + 0x1C], chip->envelope_level_[2]);
        EXPECT_EQ(emulator->io_read_[kSid + 0x1B], chip->last_wave_[2] >> 8);
        wave_bytes.push_back(emulator->io_read_[kSid + 0x1B]);
    }
    EXPECT_EQ(emulator->io_read_[kSid + 0x1C], 200);
    // A sawtooth that had stopped would show the same byte at both ends.
    EXPECT_NE(wave_bytes.front(), wave_bytes.back());

    // Routed to the filter, the same voice is heard.
    SetRegister(emulator, 0x17, 0x04);
    SetRegister(emulator, 0x18, sid::kModeVoice3Off | sid::kModeLowPass | 0x0F);
    SetRegister(emulator, 0x16, 0xFF);
    int heard = 0;
    // Counts nonzero samples instead of requiring them all, since a wave may pass through zero.
    for (int sample = 0; sample < 200; ++sample)
        heard += sid::GenerateSidOutput(chip) != 0;
    EXPECT_GT(heard, 100);
}

TEST(SidChip, DigiModeHearsVolumeStepsAndFollowsTheVolumeSmoothly)
{
    // An RSID tune's volume writes are heard as samples; a PSID's are not.
    for (const bool rsid : {true, false})
    {
        SidEmulator *emulator = IdleMachine(sid::kModel8580);
        emulator->rsid_ = rsid;
        SidChip *chip = &emulator->chips_[0];
        SetRegister(emulator, 0x18, 0x0F);
        int64_t heard = 0;
        // Empty voice sums leave the volume register as the one possible source of sound.
        for (int sample = 0; sample < 500; ++sample)
            heard += sid::FilterSidOutput(chip, sid::SidVoiceSums{});
        if (rsid)
        {
            EXPECT_GT(heard, 0);
            for (int sample = 0; sample < 20000; ++sample)
                sid::FilterSidOutput(chip, sid::SidVoiceSums{});
            // Volume 15 is held as 15 x 4096 = 61440, and the tolerance is a quarter of one volume
            // step. The value is approached gradually, hence the 20000 extra samples.
            EXPECT_NEAR(chip->digi_volume_, 15 * 4096, 1024);
        }
        else
            EXPECT_EQ(heard, 0);
        emulator->rsid_ = 0;
    }
}

TEST(SidChip, ChipsMixIntoBothSidesOrByTheirChannels)
{
    // Chip 0 holds a constant (a pulse with the test bit at full level), chip 1 at 0xD420 is
    // silent.
    SidEmulator *emulator = IdleMachine(sid::kModel8580);
    emulator->chips_[1].present_ = 0xD420;
    // Both register pointers have to match the chip's address, or it would read and show another
    // chip's registers.
    emulator->chips_[1].registers_ = emulator->io_write_ + 0xD420;
    emulator->chips_[1].read_registers_ = emulator->io_read_ + 0xD420;
    // Set directly, as the control byte written next has no gate to raise the level.
    emulator->chips_[0].envelope_level_[0] = 255;
    SetRegister(emulator, 4, sid::kControlPulse | sid::kControlTest);
    SetRegister(emulator, 0x18, 0x0F);
    // The integer steps must follow this order: 255 x 32767 >> 8 is 32639, times 15 is 489585, and
    // / 86 gives 5692. Dividing before multiplying would give 5685.
    const int32_t alone = ((255 * 0x7FFF) >> 8) * 15 / 86;
    const struct
    {
        // When 0, the channel setting is ignored and both sides get the same mix. When 1, a chip
        // on one side is doubled there, 11384 against 5692, and absent from the other.
        uint8_t stereo;
        uint8_t channel;
        int32_t left, right;
    } cases[] = {
        {0, sid::kChannelLeft, alone, alone},
        {1, sid::kChannelLeft, 2 * alone, 0},
        {1, sid::kChannelRight, 0, 2 * alone},
        {1, sid::kChannelBoth, alone, alone},
    };
    for (const auto &c : cases)
    {
        emulator->stereo_ = c.stereo;
        emulator->chips_[0].channel_mode_ = c.channel;
        const sid::SidFrame frame = emulator->EmulateUntilSample();
        EXPECT_EQ(frame.left, c.left) << int(c.stereo) << " " << int(c.channel);
        EXPECT_EQ(frame.right, c.right) << int(c.stereo) << " " << int(c.channel);
    }
    emulator->stereo_ = 0;
    emulator->chips_[1].present_ = 0;
}

TEST(SidChip, The6581CutoffIndexIsHeldToTheCurveEnds)
{
    // One filter step from rest: band = -(coefficient x input) >> 12.
    const struct
    {
        int cutoff;
        int input;
        int coefficient;
    } cases[] = {{0, -40000, sid::kSid6581CutoffLowest}, {2047, 40000, sid::kSid6581CutoffHighest}};
    for (const auto &c : cases)
    {
        SidEmulator *emulator = IdleMachine(sid::kModel6581);
        SidChip *chip = &emulator->chips_[0];
        // The 11-bit cutoff is split into its low three bits and its high eight: 2047 becomes 7
        // and 255.
        SetRegister(emulator, 0x15, uint8_t(c.cutoff & 7));
        SetRegister(emulator, 0x16, uint8_t(c.cutoff >> 3));
        sid::SidVoiceSums sums;
        sums.filtered = c.input;
        sid::FilterSidOutput(chip, sums);
        // The shift comes before the negation, and that matters for negative products because it
        // rounds down: -5000 >> 12 is -2, so band is 2, while 5000 gives -1.
        EXPECT_EQ(chip->band_, -((int64_t(c.coefficient) * c.input) >> 12)) << c.cutoff;
    }
}

TEST(SidChip, AuthoredCurvesHaveTheirEndPointsAndShapes)
{
    const sid::SidCurveTables &curves = sid::GetSidCurves();
    const int envelope_start[8] = {0, 2, 3, 4, 5, 6, 7, 9};
    for (int level = 0; level < 8; ++level)
        EXPECT_EQ(curves.envelope_6581[level], envelope_start[level]);
    EXPECT_EQ(curves.envelope_6581[128], 123);
    EXPECT_EQ(curves.envelope_6581[254], 253);
    EXPECT_EQ(curves.envelope_6581[255], 255);
    // Neighbouring levels may be equal, but the curve must never fall.
    for (int level = 1; level < 256; ++level)
        EXPECT_GE(curves.envelope_6581[level], curves.envelope_6581[level - 1]) << level;

    const struct
    {
        const uint16_t *curve;
        uint16_t lowest, highest;
    } cutoffs[] = {{curves.cutoff_6581, 129, 3652}, {curves.cutoff_8580, 6, 3384}};
    for (const auto &cutoff : cutoffs)
    {
        EXPECT_EQ(cutoff.curve[0], cutoff.lowest);
        EXPECT_EQ(cutoff.curve[sid::kSidCutoffEntries - 1], cutoff.highest);
        for (int index = 1; index < sid::kSidCutoffEntries; ++index)
            ASSERT_GE(cutoff.curve[index], cutoff.curve[index - 1]) << index;
    }
    // The 6581 stays low over its first quarter and rises most in the middle; the 8580 is
    // close to a straight line.
    EXPECT_LT(curves.cutoff_6581[512], 129 + (3652 - 129) / 10);
    // Compares two spans of the same width, 200 entries, so the difference in rise is a difference
    // in slope.
    EXPECT_GT(curves.cutoff_6581[1200] - curves.cutoff_6581[1000], curves.cutoff_6581[200] - curves.cutoff_6581[0]);
    // The straight line's midpoint is 1695, and the curve may stray from it by 338.
    EXPECT_NEAR(curves.cutoff_8580[1024], (6 + 3384) / 2, 3384 / 10);

    // Combined waveforms: silent at the start of the ramp, full at its top.
    for (int wave = 0; wave < 4; ++wave)
        EXPECT_EQ(curves.combined[wave][0], 0) << wave;
    EXPECT_EQ(curves.combined[sid::kCombinedPulseSaw][0xFFF], 0xFF);
    EXPECT_EQ(curves.combined[sid::kCombinedPulseSawTriangle][0x100], 0);
    // These entries must agree with the release test, where level 93 is the first to need two
    // steps and the lowest levels need 30.
    EXPECT_EQ(sid::kSidExponentPeriods[0], 1);
    EXPECT_EQ(sid::kSidExponentPeriods[6], 30);
    EXPECT_EQ(sid::kSidExponentPeriods[93], 2);
    EXPECT_EQ(sid::kSidExponentPeriods[94], 1);
}

TEST(SidChip, WaveformsPeakAtTheirRegisterFrequencyForBothClocksAndRates)
{
    const struct
    {
        uint8_t waveform;
        const char *name;
    } waves[] = {{sid::kControlSawtooth, "sawtooth"}, {sid::kControlTriangle, "triangle"}, {sid::kControlPulse, "pulse"}};
    const uint32_t clocks[] = {sid::kPalClock, sid::kNtscClock};
    const uint16_t rates[] = {44100, 48000};
    for (const auto &wave : waves)
        for (const uint32_t clock : clocks)
            for (const uint16_t rate : rates)
                for (const uint16_t frequency : {uint16_t(7382), uint16_t(29000)})
                {
                    // A machine for each combination, 24 in all, so no phase or envelope carries
                    // over from the one before.
                    SidEmulator *emulator = IdleMachine(sid::kModel8580, clock, rate);
                    SoundVoice(emulator, 0, frequency, wave.waveform);
                    SetRegister(emulator, 0x18, 0x0F);
                    const std::vector<float> samples = RenderLeft(emulator, 12000);
                    // The phase is 24 bits wide and grows by the register value each cycle, so the
                    // pitch is register x clock / 2^24. At 1000000 Hz, 7382 gives 440 Hz.
                    const double expected = frequency * double(clock) / 16777216.0;
                    // The search stays within 10 % of the expected pitch, which keeps the
                    // harmonics out; the peak must then lie within 0.5 %.
                    const double peak = sid_test::PeakFrequency(samples, rate, expected * 0.9, expected * 1.1);
                    EXPECT_NEAR(peak, expected, expected * 0.005)
                        << wave.name << " clock " << clock << " rate " << rate << " register " << frequency;
                }
    // The high-quality mode too.
    SidEmulator *emulator = IdleMachine(sid::kModel6581, sid::kPalClock, 44100, true);
    SoundVoice(emulator, 0, 7382, sid::kControlSawtooth);
    SetRegister(emulator, 0x18, 0x0F);
    const double expected = 7382 * double(sid::kPalClock) / 16777216.0;
    EXPECT_NEAR(sid_test::PeakFrequency(RenderLeft(emulator, 12000), 44100, expected * 0.9, expected * 1.1), expected,
                expected * 0.005);
}

// The cutoff index whose coefficient puts a state-variable filter's corner nearest the
// frequency at the rate (coefficient / 4096 = 2 sin(pi f / rate)).
int CutoffIndexFor(const uint16_t *curve, double frequency, double rate)
{
    // About 466.6 for 800 Hz at 44100. The frequency must stay below half the rate, where the sine
    // stops rising.
    const double wanted = 4096.0 * 2.0 * std::sin(M_PI * frequency / rate);
    int best = 0;
    // Scans the whole curve. The strict comparison keeps the lowest index among equals, and a
    // value beyond the curve gives one of its ends.
    for (int index = 0; index < sid::kSidCutoffEntries; ++index)
        if (std::fabs(curve[index] - wanted) < std::fabs(curve[best] - wanted))
            best = index;
    return best;
}

TEST(SidChip, LowAndHighPassSeparateTonesBelowAndAboveTheCornerOnBothModels)
{
    for (const uint16_t model : {sid::kModel6581, sid::kModel8580})
    {
        const sid::SidCurveTables &curves = sid::GetSidCurves();
        // The two models have different curves, so each needs its own index for the same 800 Hz
        // corner.
        const int cutoff =
            CutoffIndexFor(model == sid::kModel6581 ? curves.cutoff_6581 : curves.cutoff_8580, 800.0, 44100.0);
        // A tone's level through the filter in one mode. The filter stage is driven with the
        // tone itself: 4 kHz lies above the highest pitch of an oscillator.
        auto level = [&](double tone, uint8_t mode) {
            // Built anew for each tone and mode, so one measurement leaves nothing in the filter
            // for the next.
            SidEmulator *emulator = IdleMachine(model);
            SetRegister(emulator, 0x15, uint8_t(cutoff & 7));
            SetRegister(emulator, 0x16, uint8_t(cutoff >> 3));
            SetRegister(emulator, 0x17, 0x01);
            SetRegister(emulator, 0x18, uint8_t(mode | 0x0F));
            std::vector<float> samples;
            for (int index = 0; index < 8820; ++index)
            {
                sid::SidVoiceSums sums;
                sums.filtered = int32_t(std::lround(20000.0 * std::sin(2.0 * M_PI * tone * index / 44100.0)));
                const int32_t sample = sid::FilterSidOutput(&emulator->chips_[0], sums);
                // Drops 50 ms and keeps 6615 samples, or 150 ms. That is 30 whole periods of 200
                // Hz and 600 of 4000 Hz, so a cut period does not blur the measured level.
                if (index >= 2205)  // past the filter's settling
                    samples.push_back(float(sample));
            }
            return sid_test::ToneMagnitude(samples, 44100, tone);
        };
        // Both tones go through the same mode, so the gain and volume cancel out of the ratio. A
        // two-pole slope gives about 24 dB two octaves from the corner, as 200 Hz is from 800,
        // which leaves some room above the 20 dB asked for.
        const double low_pass_ratio = level(200, sid::kModeLowPass) / level(4000, sid::kModeLowPass);
        const double high_pass_ratio = level(4000, sid::kModeHighPass) / level(200, sid::kModeHighPass);
        EXPECT_GE(ToDecibels(low_pass_ratio), 20.0) << "model " << model << " cutoff " << cutoff;
        EXPECT_GE(ToDecibels(high_pass_ratio), 20.0) << "model " << model << " cutoff " << cutoff;
    }
}

TEST(SidChip, RingModulationAndSyncChangeVoiceTwoOnlyWhileVoiceOneRuns)
{
    const double voice1_tone = 440.0;
    const double voice0_tone = 1000.0;
    // Turns the pitch formula round to get the register value for a tone at the PAL clock.
    const uint16_t voice1_register = uint16_t(std::lround(voice1_tone * 16777216.0 / sid::kPalClock));
    const uint16_t voice0_register = uint16_t(std::lround(voice0_tone * 16777216.0 / sid::kPalClock));
    // Voice 1 heard alone; voice 0 runs silently (no waveform, level 0) or stands still.
    auto render = [&](uint8_t waveform, uint16_t source_register) {
        SidEmulator *emulator = IdleMachine(sid::kModel8580);
        SoundVoice(emulator, 1, voice1_register, waveform);
        // Voice 0 gets a frequency and nothing else. With a register of 0 its phase never moves.
        SetRegister(emulator, 0, uint8_t(source_register));
        SetRegister(emulator, 1, uint8_t(source_register >> 8));
        SetRegister(emulator, 0x18, 0x0F);
        // 8820 samples are 200 ms, which hold 88 whole periods of 440 Hz and 200 of 1000 Hz.
        return RenderLeft(emulator, 8820);
    };
    for (const uint8_t modulation : {sid::kControlRing, sid::kControlSync})
    {
        // On the SID, ring modulation acts on the triangle waveform, so that case needs it; sync
        // restarts the phase and works with a sawtooth.
        const uint8_t waveform = modulation == sid::kControlRing ? sid::kControlTriangle : sid::kControlSawtooth;
        const std::vector<float> plain = render(waveform, 0);
        const std::vector<float> modulated_still = render(uint8_t(waveform | modulation), 0);
        // Exact equality, sample by sample: a source that stands still must leave no trace at all.
        EXPECT_EQ(plain, modulated_still) << "modulation " << int(modulation);
        // The sync check searches 300 to 1500 Hz, which includes voice 1's own 440 Hz, so a sync
        // that did nothing would peak there and fail.
        const std::vector<float> modulated = render(uint8_t(waveform | modulation), voice0_register);
        const double before = sid_test::ToneMagnitude(plain, 44100, voice1_tone);
        if (modulation == sid::kControlRing)
        {
            // Multiplied by voice 0's square, the tone moves to the sum and difference.
            EXPECT_GE(ToDecibels(before / sid_test::ToneMagnitude(modulated, 44100, voice1_tone)), 10.0);
            // The difference tone is 1000 - 440 = 560 Hz, which the plain triangle does not
            // contain as a harmonic.
            EXPECT_GT(sid_test::ToneMagnitude(modulated, 44100, voice0_tone - voice1_tone),
                      sid_test::ToneMagnitude(plain, 44100, voice0_tone - voice1_tone) * 10);
        }
        else
        {
            // Restarted at every period of voice 0, voice 1 sounds at voice 0's pitch.
            EXPECT_NEAR(sid_test::PeakFrequency(modulated, 44100, 300, 1500), voice0_tone, voice0_tone * 0.01);
        }
    }
}
}  // namespace
