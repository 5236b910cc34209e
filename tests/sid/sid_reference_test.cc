// The SID emulator against an independent one: the Debian sidplayfp program renders the same
// PSID fixtures to a WAV file, run as a black box, and every gated note must start within
// 1 ms plus one play call of its start there, at a pitch within 5 cents (filters and waveform
// detail may differ). Skipped when sidplayfp is not installed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sid/sid_emulator.h"
#include "sid/sid_test_support.h"

namespace
{
constexpr int kRate = 44100;
constexpr double kSeconds = 3.0;

// A melody of six notes: each gated on for 8 play calls and off for 4; the waveform and the
// timing are the fixture's.
std::string WriteMelody(const char *waveform_on, const char *waveform_off, const char *timing)
{
    return std::string("init:\n") + sid_test::kVoiceZeroSetup + "  sta $03\n" + timing + R"(
  rts
play:
  ldx $02
  bne not_start
  ldy $03
  lda lows,y
  sta $d400
  lda highs,y
  sta $d401
  lda #)" + waveform_on + R"(
  sta $d404
  iny
  cpy #6
  bne keep
  ldy #0
keep:
  sty $03
  jmp advance
not_start:
  cpx #8
  bne advance
  lda #)" + waveform_off + R"(
  sta $d404
advance:
  inx
  cpx #12
  bne store
  ldx #0
store:
  stx $02
  rts
lows: .byte $6d,$f3,$13,$ca,$45,$37
highs: .byte $11,$15,$1a,$22,$1d,$17
)";
}

const double kNoteRegisters[6] = {0x116D, 0x15F3, 0x1A13, 0x22CA, 0x1D45, 0x1737};

struct Fixture
{
    const char *name;
    sid_test::TuneSpec spec;
    double call_seconds;  // time between play calls
};

std::vector<Fixture> MakeFixtures()
{
    std::vector<Fixture> fixtures;
    sid_test::TuneSpec pulse = sid_test::TuneFromSource(WriteMelody("$41", "$40", ""));
    pulse.flags_low = 0x04 | 0x20;  // PAL, 8580
    fixtures.push_back({"pulse, video timing", pulse, 19656.0 / sid::kPalClock});
    // CIA timing with a latch of 20000 cycles set by the init routine.
    sid_test::TuneSpec sawtooth =
        sid_test::TuneFromSource(WriteMelody("$21", "$20", "  lda #$20\n  sta $dc04\n  lda #$4e\n  sta $dc05\n"));
    sawtooth.flags_low = 0x04 | 0x20;
    sawtooth.speed = 1;
    fixtures.push_back({"sawtooth, CIA timing", sawtooth, 20000.0 / sid::kPalClock});
    return fixtures;
}

// The samples of a 16-bit PCM WAV file (the first channel), by the test's own reader.
std::vector<float> ReadWav(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto word = [&](size_t at) { return uint32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24); };
    std::vector<float> samples;
    if (bytes.size() < 12 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF")
        return samples;
    int channels = 1;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const std::string id(bytes.begin() + at, bytes.begin() + at + 4);
        const uint32_t length = word(at + 4);
        if (id == "fmt ")
            channels = bytes[at + 10];
        if (id == "data")
        {
            const size_t end = std::min<size_t>(bytes.size(), at + 8 + length);
            for (size_t sample = at + 8; sample + 1 < end; sample += 2 * channels)
                samples.push_back(float(int16_t(bytes[sample] | bytes[sample + 1] << 8)));
            break;
        }
        at += 8 + length + (length & 1);
    }
    return samples;
}

// Note starts: where the level, with its offset removed by a high-pass at about 35 Hz, first
// reaches a tenth of the loudest after 10 ms below it.
std::vector<size_t> FindOnsets(const std::vector<float> &samples)
{
    std::vector<double> passed(samples.size());
    double previous_in = samples.empty() ? 0.0 : samples[0];
    double previous_out = 0.0;
    for (size_t index = 0; index < samples.size(); ++index)
    {
        previous_out = samples[index] - previous_in + 0.995 * previous_out;
        previous_in = samples[index];
        passed[index] = std::fabs(previous_out);
    }
    // The loudest level that is not a click: the 99th percentile.
    std::vector<double> sorted(passed);
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() * 99 / 100, sorted.end());
    const double loudest = sorted[sorted.size() * 99 / 100];
    std::vector<size_t> onsets;
    size_t quiet = 0;
    for (size_t index = 0; index < passed.size(); ++index)
    {
        if (passed[index] >= loudest / 10 && quiet >= kRate / 100)
            onsets.push_back(index);
        quiet = passed[index] < loudest / 10 ? quiet + 1 : 0;
    }
    return onsets;
}

double MeasureCents(double a, double b) { return 1200.0 * std::log2(a / b); }

TEST(SidReference, NotesStartAndSoundAsInAnIndependentRender)
{
    if (std::system("command -v sidplayfp >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "sidplayfp is not installed";
    const std::vector<Fixture> fixtures = MakeFixtures();
    for (size_t index = 0; index < fixtures.size(); ++index)
    {
        const Fixture &fixture = fixtures[index];
        const std::vector<uint8_t> bytes = sid_test::WriteTune(fixture.spec);
        const std::string base = testing::TempDir() + "sid_reference_" + std::to_string(index);
        {
            std::ofstream file(base + ".sid", std::ios::binary);
            file.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        }
        const std::string command = "sidplayfp -q --delay=0 -f" + std::to_string(kRate) + " -t" + std::to_string(int(kSeconds)) +
                                    " -w" + base + ".wav " + base + ".sid >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::vector<float> theirs = ReadWav(base + ".wav");
        ASSERT_GT(theirs.size(), size_t(kRate * (kSeconds - 0.5))) << fixture.name;

        sid::SidEmulator *emulator = sid::CreateSidEmulator(kRate, false);
        const uint8_t *tune = emulator->LoadSidTune(bytes.data(), bytes.size());
        ASSERT_NE(tune, nullptr);
        emulator->InitSidTune(tune, 0);
        std::vector<uint8_t> frames(theirs.size() * 4);
        for (size_t done = 0; done < theirs.size(); done += 4096)
            emulator->RenderSid(frames.data() + done * 4, uint16_t(std::min<size_t>(4096, theirs.size() - done) * 4));
        const std::vector<float> ours = sid_test::LeftSide(frames);

        const std::vector<size_t> our_onsets = FindOnsets(ours);
        const std::vector<size_t> their_onsets = FindOnsets(theirs);
        // Their notes after the first 50 ms (their start-up transient hides what lies under
        // it) that start before the last note's end, each against our nearest.
        const double note_seconds = 8 * fixture.call_seconds;
        const size_t last_start = size_t((kSeconds - note_seconds - 0.05) * kRate);
        std::vector<size_t> compared;
        for (const size_t onset : their_onsets)
            if (onset >= kRate / 20 && onset < last_start)
                compared.push_back(onset);
        ASSERT_GE(compared.size(), 6u) << fixture.name << ": " << their_onsets.size() << " onsets there, "
                                       << our_onsets.size() << " here, in " << base;
        ASSERT_FALSE(our_onsets.empty());
        // The first note compared must start within 1 ms plus one play call of theirs (the
        // two machines call the play routine first at different points of the first frame;
        // sidplayfp's random power-on delay is off). From there on the two renders' time may
        // drift apart by the emulator's whole-number sample clock ratio (357 for 357.46 at
        // 44100 Hz, 0.13 %): the renders are aligned at that note, and every note must then
        // start within 1 ms plus one play call.
        const double tolerance = (0.001 + fixture.call_seconds) * kRate;
        auto nearest = [&](size_t their_onset) {
            size_t note = 0;
            for (size_t candidate = 1; candidate < our_onsets.size(); ++candidate)
                if (std::labs(long(our_onsets[candidate]) - long(their_onset)) <
                    std::labs(long(our_onsets[note]) - long(their_onset)))
                    note = candidate;
            return note;
        };
        const double start_offset = double(our_onsets[nearest(compared[0])]) - double(compared[0]);
        EXPECT_LE(std::fabs(start_offset), tolerance) << fixture.name;
        double worst_onset = 0;
        double worst_cents = 0;
        for (const size_t their_onset : compared)
        {
            const size_t note = nearest(size_t(std::max(0.0, their_onset + start_offset)));
            const double difference = double(our_onsets[note]) - start_offset - double(their_onset);
            EXPECT_LE(std::fabs(difference), tolerance) << fixture.name << " note " << note;
            worst_onset = std::max(worst_onset, std::fabs(difference));
            // The pitch over the held part of the note.
            const double expected = kNoteRegisters[note % 6] * sid::kPalClock / 16777216.0;
            auto pitch = [&](const std::vector<float> &samples, size_t onset) {
                const size_t from = onset + kRate / 100;
                const size_t to = std::min(samples.size(), onset + size_t((note_seconds - 0.01) * kRate));
                const std::vector<float> held(samples.begin() + from, samples.begin() + to);
                return sid_test::PeakFrequency(held, kRate, expected * 0.85, expected * 1.15);
            };
            const double our_pitch = pitch(ours, our_onsets[note]);
            const double their_pitch = pitch(theirs, their_onset);
            worst_cents = std::max(worst_cents, std::fabs(MeasureCents(our_pitch, their_pitch)));
            EXPECT_LE(std::fabs(MeasureCents(our_pitch, their_pitch)), 5.0)
                << fixture.name << " note " << note << ": " << our_pitch << " Hz against " << their_pitch << " Hz";
            EXPECT_LE(std::fabs(MeasureCents(our_pitch, expected)), 5.0) << fixture.name << " note " << note;
        }
        std::printf("%s: %zu notes, start %.1f ms apart, onsets within %.1f ms after that, pitch within %.2f cents\n",
                    fixture.name, compared.size(), 1000.0 * start_offset / kRate, 1000.0 * worst_onset / kRate,
                    worst_cents);
        if (!HasFailure())
            std::remove((base + ".sid").c_str());
        if (!HasFailure())
            std::remove((base + ".wav").c_str());
    }
}
}  // namespace
