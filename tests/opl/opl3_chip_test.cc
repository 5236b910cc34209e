// The OPL3 chip emulator: its tables from their rules, the register map, the operators'
// waveforms and envelopes, four-operator pairing, pitch and the resampler.

#include "opl/opl3_chip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

#include "opl/opl_test_support.h"

using opl::Opl3Chip;

namespace
{
struct RegisterWrite
{
    uint16_t chip_register;
    uint8_t value;
};

void WriteAll(Opl3Chip *chip, const std::vector<RegisterWrite> &writes)
{
    for (const RegisterWrite &write : writes)
        chip->WriteChipRegister(write.chip_register, write.value);
}

// The operator register offsets of channel `channel`'s modulator (the carrier is three
// above), and the channel register offset.
uint16_t ModulatorOffset(int channel)
{
    const int bank = channel / 9;
    const int within = channel % 9;
    return static_cast<uint16_t>(bank * 0x100 + (within / 3) * 8 + within % 3);
}
uint16_t ChannelOffset(int channel) { return static_cast<uint16_t>((channel / 9) * 0x100 + channel % 9); }

// A two-operator voice on `channel` whose modulator stays silent (attack rate 0, absolute
// sine) and whose carrier sounds at once at full level with `waveform`, on both sides.
std::vector<RegisterWrite> CarrierVoice(int channel, int waveform, int multiplier = 1)
{
    const uint16_t op = ModulatorOffset(channel);
    const uint16_t ch = ChannelOffset(channel);
    return {
        {static_cast<uint16_t>(0x20 + op), 0x21},  // sustain hold, multiplier 1
        {static_cast<uint16_t>(0x40 + op), 0x3F},
        {static_cast<uint16_t>(0x60 + op), 0x00},
        {static_cast<uint16_t>(0xE0 + op), 0x02},
        {static_cast<uint16_t>(0x23 + op), static_cast<uint8_t>(0x20 | multiplier)},
        {static_cast<uint16_t>(0x43 + op), 0x00},
        {static_cast<uint16_t>(0x63 + op), 0xF0},  // attack 15, decay 0
        {static_cast<uint16_t>(0x83 + op), 0x00},
        {static_cast<uint16_t>(0xE3 + op), static_cast<uint8_t>(waveform)},
        {static_cast<uint16_t>(0xC0 + ch), 0x30},  // both sides, connection 0
    };
}

void KeyOn(Opl3Chip *chip, int channel, int fnum, int block)
{
    const uint16_t ch = ChannelOffset(channel);
    chip->WriteChipRegister(static_cast<uint16_t>(0xA0 + ch), static_cast<uint8_t>(fnum & 0xFF));
    chip->WriteChipRegister(static_cast<uint16_t>(0xB0 + ch), static_cast<uint8_t>(0x20 | block << 2 | fnum >> 8));
}
}  // namespace

TEST(Opl3ChipTables, EqualTheirRulesInEveryEntry)
{
    const double pi = std::acos(-1.0);
    const auto &log_sine = opl::OplLogSineTable();
    const auto &exponent = opl::OplExponentTable();
    for (int i = 0; i < 256; ++i)
    {
        EXPECT_EQ(log_sine[i], std::round(-std::log2(std::sin((i + 0.5) * pi / 512)) * 256)) << i;
        EXPECT_EQ(exponent[i], std::round(std::pow(2.0, (255 - i) / 256.0) * 1024) - 1024) << i;
    }
    EXPECT_EQ(log_sine[0], 2137);
    EXPECT_EQ(log_sine[255], 0);
    EXPECT_EQ(exponent[0], 1018);
    EXPECT_EQ(exponent[255], 0);

    const int base[16] = {0, 24, 32, 37, 40, 43, 45, 47, 48, 50, 51, 52, 53, 54, 55, 56};
    const auto &key_scale = opl::OplKeyScaleLevelTable();
    for (int block = 0; block < 8; ++block)
        for (int top = 0; top < 16; ++top)
            EXPECT_EQ(key_scale[top | block << 4], std::max(0, 4 * base[top] - 32 * (7 - block))) << block << " " << top;
}

TEST(Opl3ChipRegisters, FeedbackConnectionAndSustainFields)
{
    struct Case
    {
        uint8_t value;
        uint8_t left, right;
        uint16_t feedback_shift, connection;
    };
    const Case cases[] = {
        {0x31, 1, 1, 0, 1},
        {0x0E, 0, 0, 2, 0},  // feedback 7
        {0x12, 1, 0, 8, 0},  // feedback 1
        {0x20, 0, 1, 0, 0},
    };
    for (const Case &c : cases)
    {
        Opl3Chip chip(48000);
        chip.WriteChipRegister(0x1C4, c.value);  // channel 13
        const opl::Opl3Channel &channel = chip.Channel(13);
        EXPECT_EQ(channel.left_, c.left) << int(c.value);
        EXPECT_EQ(channel.right_, c.right) << int(c.value);
        EXPECT_EQ(channel.feedback_shift_, c.feedback_shift) << int(c.value);
        EXPECT_EQ(channel.connection_, c.connection) << int(c.value);
    }

    const std::pair<uint8_t, uint16_t> sustains[] = {{0xF5, 496}, {0xE5, 224}, {0x05, 0}, {0x13, 16}};
    for (const auto &[value, level] : sustains)
    {
        Opl3Chip chip(48000);
        chip.WriteChipRegister(0x80 + 0x11, value);  // slot 0x11: operator 13
        EXPECT_EQ(chip.Operator(13).sustain_level_, level) << int(value);
        EXPECT_EQ(chip.Operator(13).release_rate_, value & 15);
    }
}

TEST(Opl3ChipRegisters, OperatorSlotsOfBothBanks)
{
    // Low five bits 0x00..0x15 with holes at 6, 7, 14, 15; bank 1 adds 18.
    const std::pair<uint16_t, int> slots[] = {{0x20, 0},   {0x25, 5},   {0x28, 6},   {0x2D, 11},
                                              {0x30, 12},  {0x35, 17},  {0x120, 18}, {0x135, 35}};
    for (const auto &[chip_register, op] : slots)
    {
        Opl3Chip chip(48000);
        chip.WriteChipRegister(chip_register, 0x0C);  // multiplier 12
        chip.WriteChipRegister(static_cast<uint16_t>(chip_register + 0xC0), 0x05);
        EXPECT_EQ(chip.Operator(op).multiplier2_, 24) << chip_register;
        EXPECT_EQ(chip.Operator(op).waveform_, 5) << chip_register;
    }
}

TEST(Opl3ChipOutput, SquareWaveLevelsChannelSumsAndClamping)
{
    // Waveform 6 at attenuation 0 is the largest value, 4084, and its one's complement.
    {
        Opl3Chip chip(0);
        WriteAll(&chip, CarrierVoice(0, 6));
        KeyOn(&chip, 0, 512, 1);  // phase step 1024: one waveform position a step
        EXPECT_EQ(chip.Operator(3).envelope_level_, 0);
        std::vector<int> seen;
        for (int step = 0; step < 1024; ++step)
            seen.push_back(chip.StepOperator(3, 0, 0));
        EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), 4084);
        EXPECT_EQ(*std::min_element(seen.begin(), seen.end()), -4085);
    }
    // A channel of 4084 gives 8168 on each enabled side; five such channels clamp, both ways.
    for (int channels : {1, 5})
    {
        Opl3Chip chip(0);
        for (int channel = 6; channel < 6 + channels; ++channel)
        {
            WriteAll(&chip, CarrierVoice(channel, 6));
            chip.WriteChipRegister(static_cast<uint16_t>(0xC0 + ChannelOffset(channel)), 0x10);  // left only
            KeyOn(&chip, channel, 512, 7);  // 16 samples a period
        }
        std::vector<double> right;
        const std::vector<double> left = RenderChip(&chip, 66, &right);
        const double high = channels == 1 ? 8168 : 32767;
        const double low = channels == 1 ? -8170 : -32768;
        for (int frame = 2; frame < 66; ++frame)
        {
            EXPECT_EQ(left[frame], ((frame - 1) & 15) < 8 ? high : low) << frame;
            EXPECT_EQ(right[frame], 0) << frame;
        }
    }
}

TEST(Opl3ChipEnvelope, KeyOnAttackAndSecondKeyOn)
{
    Opl3Chip chip(0);
    WriteAll(&chip, CarrierVoice(0, 0));
    KeyOn(&chip, 0, 400, 4);
    const opl::Opl3Operator &carrier = chip.Operator(3);
    EXPECT_EQ(carrier.envelope_stage_, opl::kEnvelopeDecay);  // attack rate 15: level 0 at once
    EXPECT_EQ(carrier.envelope_level_, 0);
    EXPECT_EQ(chip.Operator(0).envelope_stage_, opl::kEnvelopeAttack);
    RenderChip(&chip, 100);
    const uint32_t phase = carrier.phase_;
    EXPECT_NE(phase, 0u);
    KeyOn(&chip, 0, 400, 4);  // again: no restart
    EXPECT_EQ(carrier.phase_, phase);

    // A slower attack climbs from 511 to 0 and decays to the sustain level.
    chip.WriteChipRegister(0x63, 0x86);  // attack 8, decay 6
    chip.WriteChipRegister(0x83, 0x47);  // sustain 64, release 7
    chip.WriteChipRegister(0x23, 0x01);  // no sustain hold
    chip.WriteChipRegister(0xB0, 0x10);  // key off
    EXPECT_EQ(carrier.envelope_stage_, opl::kEnvelopeRelease);
    RenderChip(&chip, 49716);
    EXPECT_EQ(carrier.envelope_stage_, opl::kEnvelopeOff);
    KeyOn(&chip, 0, 400, 4);
    EXPECT_EQ(carrier.envelope_stage_, opl::kEnvelopeAttack);
    int previous = carrier.envelope_level_;
    while (carrier.envelope_stage_ == opl::kEnvelopeAttack)
    {
        RenderChip(&chip, 1);
        ASSERT_LE(carrier.envelope_level_, previous);
        previous = carrier.envelope_level_;
    }
    EXPECT_EQ(carrier.envelope_level_, 0);
    while (carrier.envelope_stage_ == opl::kEnvelopeDecay)
        RenderChip(&chip, 1);
    EXPECT_EQ(carrier.envelope_stage_, opl::kEnvelopeSustain);
    EXPECT_EQ(carrier.envelope_level_, 64);
}

// Key held down: the carrier's stages over two seconds for each attack/decay and
// sustain/release byte. A decay rate of 0 still passes to sustain when the sustain level is
// 0 (the level is there at the attack's end), and a non-sustaining operator goes on to its
// release while the key is down.
TEST(Opl3ChipEnvelope, HeldKeyFollowsTheEnvelopeThroughItsStages)
{
    using opl::kEnvelopeAttack;
    using opl::kEnvelopeDecay;
    using opl::kEnvelopeOff;
    using opl::kEnvelopeRelease;
    using opl::kEnvelopeSustain;
    struct Case
    {
        const char *what;
        uint8_t attack_decay, sustain_release;
        bool hold;
        std::vector<int> stages;  // in order, from key on
        int final_level;
    };
    const Case cases[] = {
        {"attack 15, decay 0, sustain 0, no hold",
         0xF0,
         0x05,
         false,
         {kEnvelopeDecay, kEnvelopeSustain, kEnvelopeOff},
         511},
        {"attack 8, decay 0, sustain 0, no hold",
         0x80,
         0x07,
         false,
         {kEnvelopeAttack, kEnvelopeDecay, kEnvelopeSustain, kEnvelopeOff},
         511},
        {"attack 15, decay 0, sustain 0, held",
         0xF0,
         0x05,
         true,
         {kEnvelopeDecay, kEnvelopeSustain},
         0},
        {"attack 8, decay 6, sustain 64, no hold",
         0x86,
         0x47,
         false,
         {kEnvelopeAttack, kEnvelopeDecay, kEnvelopeSustain, kEnvelopeOff},
         511},
        {"attack 8, decay 6, sustain 64, held",
         0x86,
         0x47,
         true,
         {kEnvelopeAttack, kEnvelopeDecay, kEnvelopeSustain},
         64},
        {"decay 0 above sustain 0 holds the attack's level",
         0x80,
         0x47,
         false,
         {kEnvelopeAttack, kEnvelopeDecay},
         0},
        {"release 0 holds the sustain level",
         0x86,
         0x40,
         false,
         {kEnvelopeAttack, kEnvelopeDecay, kEnvelopeSustain},
         64},
    };
    for (const Case &c : cases)
    {
        Opl3Chip chip(0);
        WriteAll(&chip, CarrierVoice(0, 0));
        chip.WriteChipRegister(0x23, c.hold ? 0x21 : 0x01);
        chip.WriteChipRegister(0x63, c.attack_decay);
        chip.WriteChipRegister(0x83, c.sustain_release);
        KeyOn(&chip, 0, 400, 4);
        const opl::Opl3Operator &carrier = chip.Operator(3);
        std::vector<int> stages = {carrier.envelope_stage_};
        int previous = carrier.envelope_level_;
        for (int frame = 0; frame < 2 * 49716; ++frame)
        {
            const int previous_stage = carrier.envelope_stage_;
            RenderChip(&chip, 1);
            const int stage = carrier.envelope_stage_;
            if (stage != stages.back())
            {
                if (stage == kEnvelopeSustain)
                {
                    EXPECT_EQ(carrier.envelope_level_, (c.sustain_release >> 4) * 16) << c.what;
                }
                stages.push_back(stage);
            }
            // The attack only climbs (its attenuation falls), every later stage only falls.
            if (stage == kEnvelopeAttack || previous_stage == kEnvelopeAttack)
                ASSERT_LE(carrier.envelope_level_, previous) << c.what << " frame " << frame;
            else
                ASSERT_GE(carrier.envelope_level_, previous) << c.what << " frame " << frame;
            previous = carrier.envelope_level_;
        }
        EXPECT_EQ(stages, c.stages) << c.what;
        EXPECT_EQ(carrier.envelope_level_, c.final_level) << c.what;
        EXPECT_EQ(carrier.key_on_, 1) << c.what;
    }
}

TEST(Opl3ChipEnvelope, ResetChipLeavesSoundingNotesSounding)
{
    Opl3Chip chip(44100);
    WriteAll(&chip, CarrierVoice(4, 0));
    KeyOn(&chip, 4, 600, 4);
    RenderChip(&chip, 500);
    chip.ResetChip(48000);
    EXPECT_EQ(chip.OutputRate(), 48000u);
    EXPECT_EQ(chip.Operator(10).key_on_, 1);
    EXPECT_EQ(chip.Operator(10).envelope_stage_, opl::kEnvelopeSustain);
    const std::vector<double> after = RenderChip(&chip, 500);
    EXPECT_GT(*std::max_element(after.begin(), after.end()), 3000);
}

TEST(Opl3ChipPairs, FourOperatorEnableJoinsAndSeparatesChannels)
{
    Opl3Chip chip(0);
    WriteAll(&chip, CarrierVoice(0, 6));
    WriteAll(&chip, CarrierVoice(3, 6));
    chip.WriteChipRegister(0xC3, 0x31);  // channel 3 additive
    chip.WriteChipRegister(0x104, 0x01);
    EXPECT_EQ(chip.Channel(0).pair_, &chip.Channel(3));
    EXPECT_EQ(chip.Channel(3).enabled_, 0);
    KeyOn(&chip, 0, 1, 0);
    for (int op : {0, 3, 6, 9})
        EXPECT_EQ(chip.Operator(op).key_on_, 1) << op;
    EXPECT_EQ(chip.Channel(3).fnum_, 1);
    // Paired: (1... channel 0 connection 0, pair connection 1): o1(o0) + o3(o2) = two squares.
    std::vector<double> paired = RenderChip(&chip, 16);
    EXPECT_EQ(paired[8], 2 * 2 * 4084);

    // Channel 3 on its own (no pair) adds nothing while disabled, then sounds when unpaired.
    chip.WriteChipRegister(0x104, 0x00);
    EXPECT_EQ(chip.Channel(0).pair_, nullptr);
    EXPECT_EQ(chip.Channel(3).enabled_, 1);
    std::vector<double> separate = RenderChip(&chip, 16);
    EXPECT_EQ(separate[8], 2 * 4084 + 2 * 4084);  // channel 0 and channel 3 (silent modulator beside it)

    Opl3Chip alone(0);
    WriteAll(&alone, CarrierVoice(3, 6));
    alone.WriteChipRegister(0x104, 0x01);
    KeyOn(&alone, 3, 1, 0);
    std::vector<double> silent = RenderChip(&alone, 16);
    EXPECT_EQ(*std::max_element(silent.begin(), silent.end()), 0);
}

TEST(Opl3ChipRegisters, IgnoredRegistersLeaveTheOutputBitIdentical)
{
    const auto play = [](bool with_ignored) {
        Opl3Chip chip(48000);
        chip.WriteChipRegister(0x104, 0x09);  // pairs (0, 3) and (9, 12)
        for (int channel : {0, 3, 6, 9, 12, 16})
            WriteAll(&chip, CarrierVoice(channel, channel % 8));
        chip.WriteChipRegister(0xBD, 0xC0);
        for (int i = 0; i < 6; ++i)
        {
            KeyOn(&chip, (i * 3) % 18, 300 + 40 * i, 3 + i % 3);
            if (with_ignored)
            {
                for (uint16_t bank : {0x000, 0x100})
                {
                    for (uint16_t low = 0x9; low <= 0xF; ++low)
                    {
                        chip.WriteChipRegister(bank | (0xA0 + low), static_cast<uint8_t>(0x55 + i));
                        if (!(bank == 0 && low == 0xD))
                            chip.WriteChipRegister(bank | (0xB0 + low), 0x3F);
                        chip.WriteChipRegister(bank | (0xC0 + low), 0xFF);
                    }
                    for (uint16_t group : {0x20, 0x40, 0x60, 0x80, 0xE0})
                        for (uint16_t slot : {0x06, 0x07, 0x0E, 0x0F, 0x16, 0x17, 0x18, 0x1B, 0x1F})
                            chip.WriteChipRegister(bank | (group + slot), 0xA7);
                }
                for (uint16_t timer : {0x01, 0x02, 0x03, 0x04, 0x105, 0x1BD, 0x1D0, 0x00})
                    chip.WriteChipRegister(timer, 0xFF);
            }
            RenderChip(&chip, 300);
        }
        return RenderChip(&chip, 3000);
    };
    EXPECT_EQ(play(false), play(true));
}

TEST(Opl3ChipResampler, NativeRateAndInterpolatedFrames)
{
    // Loud enough that a sample times the rate passes 32 bits at 99432 Hz.
    const auto loud = [](uint32_t rate, int frames) {
        Opl3Chip chip(rate);
        EXPECT_EQ(chip.OutputRate(), rate == 0 ? opl::kOplNativeRate : rate);
        for (int channel = 6; channel < 10; ++channel)
        {
            WriteAll(&chip, CarrierVoice(channel, 0));
            KeyOn(&chip, channel, 700, 5);
        }
        return RenderChip(&chip, frames);
    };
    const std::vector<double> native_frames = loud(0, 400);
    const std::vector<double> twice_frames = loud(2 * opl::kOplNativeRate, 800);
    EXPECT_EQ(native_frames[0], 0);  // the zero frame after a reset
    double loudest = 0;
    for (int k = 1; k < 399; ++k)
    {
        loudest = std::max(loudest, std::fabs(native_frames[k]));
        ASSERT_EQ(twice_frames[2 * k], native_frames[k]) << k;
        ASSERT_EQ(twice_frames[2 * k + 1], std::trunc((native_frames[k] + native_frames[k + 1]) / 2)) << k;
    }
    EXPECT_GT(loudest, 30000);
}

TEST(Opl3ChipResampler, RateDividerTruncatesAsDivisionDoes)
{
    // Divisors at the powers of two and next to them, the usual rates and the largest; values
    // at the multiples of the divisor and next to them, both signs, up to the interpolation's
    // largest magnitude (32768 x 65535), and a spread of others between.
    for (const uint32_t divisor :
         {1u, 2u, 3u, 7u, 255u, 256u, 257u, 11025u, 22050u, 32767u, 32768u, 32769u, 44100u, 48000u, 49716u, 65535u})
    {
        const opl::Opl3RateDivider divider(divisor);
        const int64_t largest = int64_t{32768} * 65535;
        std::vector<int64_t> values = {0, 1, largest, largest - 1, int64_t{32767} * divisor, int64_t{32768} * divisor};
        for (int64_t multiple = 1; multiple < 64; ++multiple)
            for (const int64_t offset : {-1, 0, 1})
                values.push_back(multiple * divisor + offset);
        for (int64_t value = 12345; value < largest; value = value * 3 + 7)
            values.push_back(value);
        for (const int64_t value : values)
            for (const int64_t signed_value : {value, -value})
            {
                if (signed_value > largest || signed_value < -largest)
                    continue;
                const int32_t number = static_cast<int32_t>(signed_value);
                ASSERT_EQ(divider.Divide(number), number / static_cast<int32_t>(divisor))
                    << number << " / " << divisor;
            }
    }
}

TEST(Opl3ChipResampler, FrameRunsGiveTheSamplesOfSingleFrames)
{
    // Runs of frames of several lengths with register writes between them (a key off with a
    // fast release that falls silent within a run, a new key on, a pairing change) against the
    // same writes frame by frame: equal in every sample, at rates that take less or more than
    // one native sample a frame, fewer than a run's worth a frame, and above 65535 Hz.
    const size_t kRuns[] = {1, 7, 300, 1000, 3, 2048, 64};
    for (const uint32_t rate : {0u, 48000u, 44100u, 150u, 99432u})
    {
        Opl3Chip single(rate);
        Opl3Chip runs(rate);
        for (Opl3Chip *chip : {&single, &runs})
            for (int channel = 0; channel < 4; ++channel)
            {
                WriteAll(chip, CarrierVoice(channel, channel * 2 + 1, channel + 1));
                chip->WriteChipRegister(static_cast<uint16_t>(0x83 + ModulatorOffset(channel)), 0x0F);
                KeyOn(chip, channel, 400 + 100 * channel, 4);
            }
        std::vector<int16_t> by_frame, by_run;
        for (size_t run = 0; run < std::size(kRuns); ++run)
        {
            for (Opl3Chip *chip : {&single, &runs})
            {
                if (run == 2)
                    chip->WriteChipRegister(0xB1, 0x10);  // channel 1 off: released fast
                if (run == 4)
                    KeyOn(chip, 12, 600, 3);
                if (run == 5)
                    chip->WriteChipRegister(0x104, 0x01);
            }
            for (size_t frame = 0; frame < kRuns[run]; ++frame)
            {
                int16_t left = 0, right = 0;
                single.GenerateFrame(&left, &right);
                by_frame.push_back(left);
                by_frame.push_back(right);
            }
            const size_t start = by_run.size();
            by_run.resize(start + 2 * kRuns[run]);
            runs.GenerateFrames(by_run.data() + start, kRuns[run]);
        }
        ASSERT_EQ(by_run, by_frame) << "rate " << rate;
        EXPECT_NE(std::count(by_frame.begin(), by_frame.end(), 0), static_cast<ptrdiff_t>(by_frame.size()));
    }
}

TEST(Opl3ChipPitch, SpectralPeakAtTheFrequencyOfItsFnumBlockAndMultiplier)
{
    struct Case
    {
        int fnum, block, multiplier;
    };
    const Case cases[] = {{345, 4, 1}, {651, 3, 2}, {500, 5, 0}, {410, 2, 4}, {1000, 4, 3}};
    for (uint32_t rate : {49716u, 48000u, 44100u})
    {
        for (const Case &c : cases)
        {
            Opl3Chip chip(rate);
            WriteAll(&chip, CarrierVoice(1, 0, c.multiplier));
            KeyOn(&chip, 1, c.fnum, c.block);
            const double multiplier = c.multiplier == 0 ? 0.5 : c.multiplier;
            const double expected = c.fnum * 49716.0 * std::pow(2.0, c.block - 20) * multiplier;
            const double peak = SpectralPeak(RenderChip(&chip, 16384), rate, 20, rate / 2.0);
            EXPECT_NEAR(peak, expected, expected * 0.005) << rate << " " << c.fnum << " " << c.block;
        }
    }
}

TEST(Opl3ChipWaveforms, SignPatternAndSymmetryOverOnePeriod)
{
    // The waveform at each of the 1024 positions of a period, one position a step.
    const auto period = [](int waveform) {
        Opl3Chip chip(0);
        WriteAll(&chip, CarrierVoice(0, waveform));
        KeyOn(&chip, 0, 512, 1);
        std::vector<int> by_position(1024);
        for (int step = 1; step <= 1024; ++step)
            by_position[step & 1023] = chip.StepOperator(3, 0, 0);
        return by_position;
    };
    const int quiet = period(1)[700];  // the floor of the silent halves
    EXPECT_LT(quiet, 16);
    for (int waveform = 0; waveform < 8; ++waveform)
    {
        const std::vector<int> w = period(waveform);
        for (int x = 0; x < 512; ++x)
        {
            const int first = w[x];
            const int second = w[x + 512];
            const int mirrored = w[511 - x];
            switch (waveform)
            {
                case 0:  // sine: symmetric halves of opposite sign
                case 6:  // square
                    ASSERT_GE(first, 0) << waveform << " " << x;
                    ASSERT_EQ(second, -first - 1) << waveform << " " << x;
                    ASSERT_EQ(first, mirrored) << waveform << " " << x;
                    break;
                case 7:  // derived square: falling on the first half, its mirror on the second
                    ASSERT_GE(first, 0) << x;
                    ASSERT_EQ(w[1023 - x], -first - 1) << x;
                    if (x > 0)
                    {
                        ASSERT_LE(first, w[x - 1]) << x;
                    }
                    break;
                case 1:  // half sine: the positive half, then the floor
                    ASSERT_GE(first, 0) << x;
                    ASSERT_EQ(first, mirrored) << x;
                    ASSERT_EQ(second, quiet) << x;
                    break;
                case 2:  // absolute sine: the positive half twice
                    ASSERT_GE(first, 0) << x;
                    ASSERT_EQ(second, first) << x;
                    ASSERT_EQ(first, mirrored) << x;
                    break;
                case 3:  // pulse sine: the rising quarter, then the floor, twice
                    ASSERT_EQ(second, first) << x;
                    if (x >= 256)
                    {
                        ASSERT_EQ(first, quiet) << x;
                    }
                    else if (x > 0)
                    {
                        ASSERT_GE(first, w[x - 1]) << x;
                    }
                    break;
                case 4:  // alternating sine: a whole sine at double speed, then the floor
                    ASSERT_EQ(second, quiet) << x;
                    if (x < 256)
                    {
                        ASSERT_GE(first, 0) << x;
                        ASSERT_EQ(w[x + 256], -first - 1) << x;
                    }
                    break;
                default:  // camel sine: two positive humps, then the floor
                    ASSERT_EQ(second, quiet) << x;
                    ASSERT_GE(first, 0) << x;
                    if (x < 256)
                    {
                        ASSERT_EQ(w[x + 256], first) << x;
                    }
                    break;
            }
        }
        EXPECT_EQ(*std::max_element(w.begin(), w.end()), 4084) << waveform;
    }
}

TEST(Opl3ChipModulation, TremoloAndVibratoDepths)
{
    // Tremolo on a square carrier: the loudest over the softest value is 2^(8 depth / 256)
    // with depth 26 (deep) or 6 (shallow), the largest tremolo attenuations.
    for (const auto &[deep, depth] : {std::pair<int, int>{1, 26}, std::pair<int, int>{0, 6}})
    {
        Opl3Chip chip(0);
        WriteAll(&chip, CarrierVoice(0, 6));
        chip.WriteChipRegister(0x23, 0xA1);  // tremolo, sustain hold, multiplier 1
        chip.WriteChipRegister(0xBD, static_cast<uint8_t>(deep << 7));
        KeyOn(&chip, 0, 0, 0);  // no motion: the square stays on its positive half
        const std::vector<double> frames = RenderChip(&chip, 13440 + 2);
        const double loudest = *std::max_element(frames.begin() + 2, frames.end());
        const double softest = *std::min_element(frames.begin() + 2, frames.end());
        const int attenuation = depth * 8;
        const double expected_soft =
            ((opl::OplExponentTable()[attenuation & 0xFF] + 1024) >> (attenuation >> 8)) * 2 * 2;
        EXPECT_EQ(loudest, 2 * 4084);
        EXPECT_EQ(softest, expected_soft) << deep;
        EXPECT_NEAR(loudest / softest, std::pow(2.0, attenuation / 256.0), 0.01) << deep;
    }
    // Vibrato: the phase steps swing by +-d << block times the multiplier, d = 7 deep and 3
    // shallow for an F-number whose top three bits are all set.
    std::vector<int> swings;
    for (int deep : {1, 0})
    {
        Opl3Chip chip(0);
        WriteAll(&chip, CarrierVoice(0, 0, 2));
        chip.WriteChipRegister(0x23, 0x62);  // vibrato, sustain hold, multiplier 2
        chip.WriteChipRegister(0xBD, static_cast<uint8_t>(deep << 6));
        KeyOn(&chip, 0, 0x3A0, 2);
        RenderChip(&chip, 2);
        uint32_t phase = chip.Operator(3).phase_;
        int lowest = 1 << 30;
        int highest = 0;
        for (int frame = 0; frame < 8192; ++frame)
        {
            RenderChip(&chip, 1);
            const int step = static_cast<int>(chip.Operator(3).phase_ - phase);
            phase = chip.Operator(3).phase_;
            lowest = std::min(lowest, step);
            highest = std::max(highest, step);
        }
        const int base = (0x3A0 << 2) * 4 / 2;
        EXPECT_EQ(highest - base, base - lowest);
        swings.push_back(highest - base);
    }
    EXPECT_EQ(swings[0], (7 << 2) * 2);
    EXPECT_EQ(swings[1], (3 << 2) * 2);
}
