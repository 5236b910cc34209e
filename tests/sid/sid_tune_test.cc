// SID tunes end to end, from fixtures written here: pitch and play rate of a PSID, CIA and
// raster timing of PSID and RSID tunes, the header's load address, subtunes and chip
// layouts, the output scaling, PlaySID samples, file loading, and bad files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "sid/sid_emulator.h"
#include "sid/sid_test_support.h"
#include "third_octave_bands.h"

using sid::SidEmulator;
using sid_test::TuneSpec;

namespace
{
// A pulse at 440 Hz (register 7493 on PAL); the play routine counts its calls in 0x02 and
// gates a note on every eighth call, off four calls later.
const std::string kGatedPulse = std::string("init:\n") + sid_test::kVoiceZeroSetup + R"(
  lda #$45
  sta $d400
  lda #$1d
  sta $d401
  rts
play:
  inc $02
  lda $02
  and #$07
  bne check_off
  lda #$41
  sta $d404
  rts
check_off:
  cmp #$04
  bne done
  lda #$40
  sta $d404
done:
  rts
)";

struct LoadedTune
{
    std::vector<uint8_t> bytes;
    SidEmulator *emulator = nullptr;
    const uint8_t *tune = nullptr;
};

LoadedTune LoadTune(const TuneSpec &spec, uint16_t rate = 44100, int subtune = 1)
{
    LoadedTune loaded;
    loaded.bytes = sid_test::WriteTune(spec);
    loaded.emulator = sid::CreateSidEmulator(rate, false);
    loaded.tune = loaded.emulator->LoadSidTune(loaded.bytes.data(), loaded.bytes.size());
    EXPECT_NE(loaded.tune, nullptr);
    if (loaded.tune)
        loaded.emulator->InitSidTune(loaded.tune, subtune);
    return loaded;
}

std::vector<uint8_t> RenderBytes(SidEmulator *emulator, int frames, int frames_per_call = 1024)
{
    std::vector<uint8_t> bytes(size_t(frames) * 4);
    for (int done = 0; done < frames; done += frames_per_call)
    {
        const int count = std::min(frames_per_call, frames - done);
        emulator->RenderSid(bytes.data() + size_t(done) * 4, uint16_t(count * 4));
    }
    return bytes;
}

TEST(SidTune, GatedPulsePlaysAt440HzWithFiftyPlayCallsASecond)
{
    LoadedTune loaded = LoadTune(sid_test::TuneFromSource(kGatedPulse));
    // Onsets: the first voice's gate going on, seen frame by frame.
    std::vector<int> onsets;
    std::vector<float> samples;
    bool gate = false;
    uint8_t frame[4];
    for (int index = 0; index < 4 * 44100; ++index)
    {
        loaded.emulator->RenderSid(frame, 4);
        samples.push_back(float(int16_t(frame[0] | frame[1] << 8)));
        const bool now = loaded.emulator->chips_[0].envelope_state_[0] & sid::kEnvelopeLastGate;
        if (now && !gate)
            onsets.push_back(index);
        gate = now;
    }
    ASSERT_GE(onsets.size(), 20u);
    const double calls_per_second = 8.0 * (onsets.size() - 1) * 44100.0 / (onsets.back() - onsets.front());
    EXPECT_NEAR(calls_per_second, 985248.0 / 19656.0, 0.1);
    EXPECT_NEAR(sid_test::PeakFrequency(samples, 44100, 420, 460), 440.0, 1.0);
}

TEST(SidTune, TimingFollowsTheSpeedBitAndTheTimerLatchTheInitLeaves)
{
    const struct
    {
        const char *name;
        uint8_t clock_flags;
        uint32_t speed;
        const char *init;
        uint8_t cia_timing;
        uint32_t frame_cycles;
    } cases[] = {
        {"PAL video", 0x04, 0, "init:\n rts\nplay:\n rts\n", 0, 19656},
        {"NTSC, latch left at 17045", 0x08, 0, "init:\n rts\nplay:\n rts\n", 1, 17045},
        {"PAL, CIA speed, latch 9852", 0x04, 1, "init:\n lda #$7c\n sta $dc04\n lda #$26\n sta $dc05\n rts\nplay:\n rts\n", 1, 9852},
        {"PAL video, latch moved", 0x04, 0, "init:\n lda #$00\n sta $dc04\n lda #$30\n sta $dc05\n rts\nplay:\n rts\n", 1, 0x3000},
    };
    for (const auto &c : cases)
    {
        TuneSpec spec = sid_test::TuneFromSource(c.init);
        spec.flags_low = c.clock_flags;
        spec.speed = c.speed;
        LoadedTune loaded = LoadTune(spec);
        EXPECT_EQ(loaded.emulator->cia_timing_, c.cia_timing) << c.name;
        EXPECT_EQ(loaded.emulator->frame_cycles_, c.frame_cycles) << c.name;
    }
}

TEST(SidTune, RsidTunesPlayAtTheRateOfTheirOwnInterrupts)
{
    // A CIA timer interrupt at 9852 cycles (100 a second) through the vector at 0x0314, and
    // a raster interrupt once a frame (50.12 a second); both count in 0x02.
    const struct
    {
        const char *name;
        const char *source;
        double per_second;
    } cases[] = {
        {"CIA timer", R"(
init:
  sei
  lda #<irq
  sta $0314
  lda #>irq
  sta $0315
  lda #$7c
  sta $dc04
  lda #$26
  sta $dc05
  lda #$11
  sta $dc0e
  cli
  rts
irq:
  inc $02
  jmp $ea31
)",
         985248.0 / 9852.0},
        {"raster", R"(
init:
  sei
  lda #$7f
  sta $dc0d
  lda $dc0d
  lda #<irq
  sta $0314
  lda #>irq
  sta $0315
  lda #$80
  sta $d012
  lda #$1b
  sta $d011
  lda #$01
  sta $d01a
  cli
  rts
irq:
  lda #$01
  sta $d019
  inc $02
  jmp $ea31
)",
         985248.0 / 19656.0},
    };
    for (const auto &c : cases)
    {
        LoadedTune loaded = LoadTune(sid_test::TuneFromSource(c.source, true));
        ASSERT_TRUE(loaded.emulator->rsid_);
        RenderBytes(loaded.emulator, 44100);  // one second
        const uint8_t after_one = loaded.emulator->ram_[2];
        RenderBytes(loaded.emulator, 44100);
        const int in_second = uint8_t(loaded.emulator->ram_[2] - after_one);
        EXPECT_NEAR(in_second, c.per_second, 2.0) << c.name;
        EXPECT_FALSE(loaded.emulator->cpu_.status_ & sid::kFlagInterrupt && !loaded.emulator->finished_) << c.name;
    }
}

TEST(SidTune, HeaderLoadAddressZeroTakesItFromTheData)
{
    TuneSpec spec = sid_test::TuneFromSource("init:\n lda #$42\n sta $03\n rts\n");
    spec.address_in_data = true;
    LoadedTune loaded = LoadTune(spec);
    EXPECT_EQ(loaded.emulator->load_address_, 0x1000);
    EXPECT_EQ(loaded.emulator->ram_[0x1000], 0xA9);  // the code, not the address bytes
    EXPECT_EQ(loaded.emulator->ram_[0x03], 0x42);
    EXPECT_EQ(loaded.emulator->end_address_, 0x1000 + spec.data.size());
}

TEST(SidTune, SubtunesAreHeldToTheSongCount)
{
    // The init routine keeps A (the subtune less one) in 0x03.
    const struct
    {
        uint16_t songs;
        int asked;
        int played;
    } cases[] = {{4, 0, 1}, {4, 1, 1}, {4, 3, 3}, {4, 9, 4}, {0, 0, 1}, {0, 5, 1}};
    for (const auto &c : cases)
    {
        TuneSpec spec = sid_test::TuneFromSource("init:\n sta $03\n rts\n");
        spec.songs = c.songs;
        LoadedTune loaded = LoadTune(spec, 44100, c.asked);
        EXPECT_EQ(loaded.emulator->subtune_, c.played) << c.songs << " songs, asked " << c.asked;
        EXPECT_EQ(loaded.emulator->ram_[0x03], c.played - 1) << c.songs << " songs, asked " << c.asked;
    }
}

TEST(SidTune, ChipLayoutsPlaceTheChipsTheirModelsAndChannels)
{
    TuneSpec spec = sid_test::TuneFromSource("init:\n rts\n");
    spec.flags_low = 0x20 | 0x40;  // 8580, second chip 6581
    spec.extra[0] = 0x42;          // second chip at 0xD420
    spec.extra[1] = 0x80;          // no third chip
    LoadedTune loaded = LoadTune(spec);
    const SidEmulator &two = *loaded.emulator;
    EXPECT_EQ(two.chip_count_, 2);
    EXPECT_EQ(two.chips_[0].present_, 0xD400);
    EXPECT_EQ(two.chips_[0].model_, sid::kModel8580);
    EXPECT_EQ(two.chips_[0].channel_mode_, sid::kChannelLeft);
    EXPECT_EQ(two.chips_[1].present_, 0xD420);
    EXPECT_EQ(two.chips_[1].model_, sid::kModel6581);
    EXPECT_EQ(two.chips_[1].channel_mode_, sid::kChannelRight);
    EXPECT_EQ(two.chips_[2].present_, 0);
    EXPECT_EQ(two.attenuation_, 43);

    // One chip plays on both sides.
    spec.extra[0] = 0x3F;
    LoadedTune one = LoadTune(spec);
    EXPECT_EQ(one.emulator->chip_count_, 1);
    EXPECT_EQ(one.emulator->chips_[0].channel_mode_, sid::kChannelBoth);
    EXPECT_EQ(one.emulator->attenuation_, 26);

    // The four-chip layout: address and flags bytes for chips 2 to 4.
    TuneSpec four = sid_test::TuneFromSource("init:\n rts\n");
    four.version = 0x4E;
    four.flags_low = 0x10;   // 6581
    four.flags_high = 0x40;  // first chip right
    const uint8_t extra[6] = {0x42, 0x60, 0x44, 0x80, 0xE0, 0x10};
    std::copy(extra, extra + 6, four.extra);
    LoadedTune loaded_four = LoadTune(four);
    const SidEmulator &all = *loaded_four.emulator;
    EXPECT_EQ(all.chip_count_, 4);
    EXPECT_EQ(all.attenuation_, 200);
    const struct
    {
        uint16_t base, model;
        uint8_t channel;
    } want[4] = {{0xD400, sid::kModel6581, sid::kChannelRight},
                 {0xD420, sid::kModel8580, sid::kChannelRight},
                 {0xD440, sid::kModel6581, sid::kChannelBoth},
                 {0xDE00, sid::kModel6581, sid::kChannelLeft}};
    for (int chip = 0; chip < 4; ++chip)
    {
        EXPECT_EQ(all.chips_[chip].present_, want[chip].base) << chip;
        EXPECT_EQ(all.chips_[chip].model_, want[chip].model) << chip;
        EXPECT_EQ(all.chips_[chip].channel_mode_, want[chip].channel) << chip;
    }
    // A chip's registers are its own window.
    loaded_four.emulator->WriteMemory(0xDE04, 0x21);
    EXPECT_EQ(all.chips_[3].registers_[4], 0x21);
}

TEST(SidTune, OutputIsDividedByTheChipAttenuationAndScaledByTheMainVolume)
{
    for (const auto &[chips, divisor] : {std::pair<int, int>{1, 86}, {2, 103}, {3, 197}, {4, 260}})
    {
        SidEmulator *emulator = sid::CreateSidEmulator(44100, false);
        emulator->attenuation_ = sid::kSidAttenuation[chips - 1];
        emulator->io_write_[0xD418] = 0x01;
        sid::SidVoiceSums sums;
        sums.direct = 86 * 103 * 10;
        EXPECT_EQ(sid::FilterSidOutput(&emulator->chips_[0], sums), 86 * 103 * 10 / divisor) << chips;
    }

    // A side of -32768 at main volume 255.
    SidEmulator *emulator = sid::CreateSidEmulator(44100, false);
    emulator->playsid_.value_ = -40000;
    uint8_t frame[4];
    emulator->RenderSid(frame, 4);
    EXPECT_EQ(int16_t(frame[0] | frame[1] << 8), -32640);
    EXPECT_EQ(int16_t(frame[2] | frame[3] << 8), -32640);
}

// A narrow pulse (12.5 %) gated on and off: the chip mix carries an offset that moves with the
// envelope. The output is AC-coupled: over ten seconds its mean stays near 0, while from 20 Hz
// up its spectrum is the mix's own.
TEST(SidTune, OutputLosesTheMixOffsetAndKeepsItsSpectrum)
{
    std::string source = kGatedPulse;
    const std::string half_width = "lda #$08\n  sta $d403";
    ASSERT_NE(source.find(half_width), std::string::npos);
    source.replace(source.find(half_width), half_width.size(), "lda #$02\n  sta $d403");
    constexpr int kRate = 44100;
    constexpr int kFrames = 10 * kRate;
    constexpr double kFullScale = 32768.0;

    LoadedTune coupled = LoadTune(sid_test::TuneFromSource(source), kRate);
    const std::vector<float> output = sid_test::LeftSide(RenderBytes(coupled.emulator, kFrames));
    LoadedTune direct = LoadTune(sid_test::TuneFromSource(source), kRate);
    std::vector<float> mix;
    for (int index = 0; index < kFrames; ++index)
    {
        const int32_t side =
            std::clamp<int32_t>(direct.emulator->EmulateUntilSample().left, -32768, 32767);
        mix.push_back(float(side * 255 / 256));
    }
    EXPECT_GT(std::fabs(spectrum_test::Mean(mix)), 0.02 * kFullScale);  // the fixture's offset
    EXPECT_LT(std::fabs(spectrum_test::Mean(output)), 0.005 * kFullScale);
    spectrum_test::ExpectSameBands(mix, output, kRate, 0.1);
}

TEST(SidTune, FloatFramesAreTheScaledSidesOver32768)
{
    LoadedTune first = LoadTune(sid_test::TuneFromSource(kGatedPulse));
    const std::vector<float> ints = sid_test::LeftSide(RenderBytes(first.emulator, 20000));
    LoadedTune second = LoadTune(sid_test::TuneFromSource(kGatedPulse));
    std::vector<float> floats(2 * 20000);
    second.emulator->RenderSidFloat(floats.data(), uint32_t(floats.size() * 4));
    for (size_t index = 0; index < ints.size(); ++index)
        ASSERT_FLOAT_EQ(floats[2 * index] * 32768.0f, ints[index]) << index;
}

TEST(SidTune, InitAndPlayAddressesBankTheRomsOutOfTheirWay)
{
    // The port after initialisation (the init routine only returns).
    const struct
    {
        uint16_t load;
        uint16_t init;
        uint16_t play;
        uint8_t port;
    } cases[] = {
        {0x1000, 0x1000, 0x1003, 0x37}, {0xA000, 0xA000, 0xA003, 0x36}, {0x9F00, 0x9F00, 0x9F03, 0x36},
        {0xE000, 0xE000, 0xE003, 0x35}, {0xC000, 0xC000, 0xE003, 0x37},
    };
    for (const auto &c : cases)
    {
        TuneSpec spec;
        spec.load_address = c.load;
        spec.init_address = c.init;
        spec.play_address = c.play;
        spec.data = std::vector<uint8_t>(0x200, 0x60);  // RTS everywhere
        LoadedTune loaded = LoadTune(spec);
        EXPECT_EQ(loaded.emulator->ram_[1], c.port) << std::hex << c.load;
    }
}

TEST(SidTune, TimeOfDayClockCountsTenthsAndSeconds)
{
    LoadedTune loaded = LoadTune(sid_test::TuneFromSource(kGatedPulse));
    RenderBytes(loaded.emulator, 44100 + 4410 * 3 + 100);
    EXPECT_EQ(loaded.emulator->ReadMemory(0xDC09), 1);
    EXPECT_EQ(loaded.emulator->ReadMemory(0xDC08), 3);
}

TEST(SidTune, OutputRateZeroPlaysAt44100)
{
    SidEmulator *emulator = sid::CreateSidEmulator(0, false);
    EXPECT_EQ(emulator->output_rate_, 44100);
    EXPECT_EQ(emulator->sample_clock_ratio_, 357u);
    EXPECT_EQ(sid::CreateSidEmulator(48000, false)->sample_clock_ratio_, 328u);
}

TEST(SidTune, PlaySidSamplesAddTheirNibbles)
{
    // Samples of 0x2000..0x2004 at a period of 100 cycles, high nibble first.
    TuneSpec spec = sid_test::TuneFromSource(R"(
init:
  lda #$00
  sta $d41e
  sta $d47d
  sta $d43f
  sta $d43e
  lda #$20
  sta $d41f
  sta $d43e
  lda #$04
  sta $d43d
  lda #100
  sta $d45d
  lda #0
  sta $d45e
  lda #$ff
  sta $d41d
  rts
play:
  rts
)");
    spec.flags_low = 0x02;
    const uint8_t samples[5] = {0x12, 0x34, 0x56, 0x78, 0x9A};
    // The data runs to 0x2004: pad the code up to there.
    spec.data.resize(0x1000, 0xEA);
    spec.data.insert(spec.data.end(), samples, samples + 5);
    LoadedTune loaded = LoadTune(spec);
    ASSERT_TRUE(loaded.emulator->playsid_samples_);
    // The toggle takes the high nibble of a byte, then the low nibble of the next.
    const int nibbles[] = {0x1, 0x4, 0x3, 0x6, 0x5, 0x8, 0x7, 0xA};
    std::vector<int> heard;
    for (int index = 0; index < 200; ++index)
    {
        uint8_t frame[4];
        loaded.emulator->RenderSid(frame, 4);
        const int value = loaded.emulator->playsid_.value_;
        if (heard.empty() || heard.back() != value)
            heard.push_back(value);
    }
    std::vector<int> want = {0};
    for (const int nibble : nibbles)
        want.push_back(nibble * 1200 - 9600);
    EXPECT_EQ(heard, want);
}

TEST(SidTune, ReadsOfAnySizeRenderTheSameSamples)
{
    std::vector<uint8_t> reference;
    for (const int frames_per_call : {256, 1, 1000, 5000, 16383})
    {
        LoadedTune loaded = LoadTune(sid_test::TuneFromSource(kGatedPulse));
        const std::vector<uint8_t> bytes = RenderBytes(loaded.emulator, 40000, frames_per_call);
        if (reference.empty())
            reference = bytes;
        else
            EXPECT_TRUE(bytes == reference) << frames_per_call << " frames a call";
    }
}

TEST(SidTune, FilesAreReadWholeAndFreedWhenStopped)
{
    const std::vector<uint8_t> bytes = sid_test::WriteTune(sid_test::TuneFromSource(kGatedPulse));
    const std::string path = testing::TempDir() + "sid_tune_test.sid";
    FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);

    SidEmulator *emulator = sid::CreateSidEmulator(44100, false);
    const uint8_t *tune = emulator->LoadSidTuneFile(path.c_str());
    ASSERT_NE(tune, nullptr);
    EXPECT_EQ(emulator->owns_tune_, 1);
    emulator->InitSidTune(tune, 0);
    RenderBytes(emulator, 4410);
    emulator->StopSid();
    EXPECT_EQ(emulator->owns_tune_, 0);
    EXPECT_EQ(emulator->LoadSidTuneFile((path + ".missing").c_str()), nullptr);
    std::remove(path.c_str());
}

TEST(SidTune, BadFilesLoadOrFailCleanlyAndRender)
{
    const std::vector<uint8_t> good = sid_test::WriteTune(sid_test::TuneFromSource(kGatedPulse));
    SidEmulator *emulator = sid::CreateSidEmulator(22050, false);
    std::vector<uint8_t> output(4 * 256);
    // Loads then init and a little rendering; a copy of exactly the size so that a sanitizer
    // sees any read past it.
    auto exercise = [&](const std::vector<uint8_t> &bytes) {
        std::vector<uint8_t> exact(bytes);
        exact.shrink_to_fit();
        const uint8_t *tune = emulator->LoadSidTune(exact.empty() ? nullptr : exact.data(), exact.size());
        if (tune)
        {
            emulator->InitSidTune(tune, 0);
            emulator->RenderSid(output.data(), uint16_t(output.size()));
        }
        emulator->Create(22050, false);
        return tune != nullptr;
    };

    // Cut at every length up to the data: none loads without its first data byte.
    for (size_t length = 0; length <= 0x7C; ++length)
        EXPECT_FALSE(exercise(std::vector<uint8_t>(good.begin(), good.begin() + length))) << length;
    EXPECT_TRUE(exercise(std::vector<uint8_t>(good.begin(), good.begin() + 0x7D)));

    // Data offsets at and past the end, below the smallest header, and a load address in
    // the data with only one of its bytes.
    for (const int offset : {int(good.size()), int(good.size()) + 1, 0xFF, 0x10, 0x75})
    {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + std::min<size_t>(good.size(), 0x90));
        bytes[7] = uint8_t(offset);
        EXPECT_FALSE(exercise(bytes)) << offset;
    }
    std::vector<uint8_t> one_address_byte(good.begin(), good.begin() + 0x7D);
    one_address_byte[8] = one_address_byte[9] = 0;
    EXPECT_FALSE(exercise(one_address_byte));
    EXPECT_FALSE(exercise({'X', 'S', 'I', 'D'}));

    // Load addresses near the top of memory copy what fits.
    for (const uint16_t load : {0xFFF0, 0xFFFF, 0xFFC0})
    {
        TuneSpec spec = sid_test::TuneFromSource(kGatedPulse);
        spec.load_address = load;
        spec.init_address = load;
        const std::vector<uint8_t> bytes = sid_test::WriteTune(spec);
        emulator->Create(22050, false);
        const uint8_t *tune = emulator->LoadSidTune(bytes.data(), bytes.size());
        ASSERT_NE(tune, nullptr);
        EXPECT_EQ(emulator->end_address_, 0xFFFF);
        emulator->InitSidTune(tune, 0);
        emulator->RenderSid(output.data(), uint16_t(output.size()));
    }

    // Random flips of the header and code of a PSID and an RSID.
    std::mt19937 random(78);
    for (const bool rsid : {false, true})
    {
        std::vector<uint8_t> base = good;
        base[0] = rsid ? 'R' : 'P';
        for (int round = 0; round < 40; ++round)
        {
            std::vector<uint8_t> bytes = base;
            const int flips = 1 + int(random() % 8);
            for (int flip = 0; flip < flips; ++flip)
                bytes[random() % bytes.size()] ^= uint8_t(1 << (random() % 8));
            exercise(bytes);
        }
    }
}
}  // namespace
