// XM and MOD songs from the writer rendered by the XM/MOD engine and by openmpt123 (run as a
// black box, stereo, linear interpolation, no looping) at the same rate: the durations agree
// within one tick, the note onsets within one tick and the held pitches within 5 cents.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kxp/module_front_end.h"
#include "kxp/xm_loader.h"
#include "kxp/xm_render.h"
#include "kxp/xm_song.h"
#include "kxp/xm_writer.h"

namespace
{
constexpr int kRate = 48000;
constexpr int kTickFrames = kRate * 5 / 2 / 125;  // at tempo 125
constexpr double kSampleCycle = 100.0;            // frames a cycle of the test waves

struct Render
{
    std::vector<int16_t> samples;  // interleaved stereo
    double seconds = 0;            // the song's duration
};

bool HaveReference()
{
    return std::system("command -v openmpt123 > /dev/null 2>&1") == 0;
}

std::string WriteFile(const std::string &name, const std::vector<uint8_t> &bytes)
{
    const std::string path = testing::TempDir() + "/" + name;
    FILE *file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

Render RenderReference(const std::string &path)
{
    Render render;
    const std::string command =
        "openmpt123 --batch --quiet --no-float --samplerate 48000 "
        "--filter 2 --repeat 0 --stdout '" +
        path + "' 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    int16_t buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 2, 4096, pipe)) > 0)
    {
        render.samples.insert(render.samples.end(), buffer, buffer + got);
    }
    pclose(pipe);
    FILE *info = popen(("openmpt123 --info '" + path + "' 2>&1").c_str(), "r");
    char line[256];
    while (std::fgets(line, sizeof(line), info))
    {
        int minutes = 0;
        double seconds = 0;
        if (std::sscanf(line, "Duration...: %d:%lf", &minutes, &seconds) == 2)
        {
            render.seconds = minutes * 60 + seconds;
        }
    }
    pclose(info);
    return render;
}

Render RenderOurs(const std::vector<uint8_t> &image)
{
    Render render;
    kxp::PrepareXmEngine(kRate, 1024);
    EXPECT_TRUE(kxp::LoadXmModule(image.data(), image.size()));
    kxp::StartXmModule(false);
    std::vector<int16_t> block(2 * 64);
    size_t frames = 0;
    while (!kxp::ModuleHasEnded() && frames < 60u * kRate)
    {
        kxp::RenderXmModule(block.data(), 64);
        render.samples.insert(render.samples.end(), block.begin(), block.end());
        frames += 64;
    }
    render.seconds = static_cast<double>(frames) / kRate;
    return render;
}

// Frames where sound starts after at least a tick of silence on the left side.
std::vector<int> Onsets(const std::vector<int16_t> &samples)
{
    std::vector<int> onsets;
    int quiet = kTickFrames;
    for (size_t i = 0; i < samples.size() / 2; ++i)
    {
        if (std::abs(samples[2 * i]) > 40)
        {
            if (quiet >= kTickFrames)
            {
                onsets.push_back(static_cast<int>(i));
            }
            quiet = 0;
        }
        else
        {
            ++quiet;
        }
    }
    return onsets;
}

// The frequency of the left side from its rising zero crossings over a stretch.
double Frequency(const std::vector<int16_t> &samples, int from, int to)
{
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (int i = from + 1; i < to && 2 * i + 1 < static_cast<int>(samples.size()); ++i)
    {
        const int a = samples[2 * (i - 1)];
        const int b = samples[2 * i];
        if (a < 0 && b >= 0)
        {
            const double at = i - 1 + static_cast<double>(-a) / (b - a);
            first = first < 0 ? at : first;
            last = at;
            ++crossings;
        }
    }
    return crossings > 1 ? kRate * (crossings - 1) / (last - first) : 0;
}

std::vector<int16_t> SineWave(int frames, double amplitude)
{
    std::vector<int16_t> wave;
    for (int i = 0; i < frames; ++i)
    {
        wave.push_back(
            static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * i / kSampleCycle))));
    }
    return wave;
}

// Notes held for three rows, then keyed off for one (silence between onsets).
const uint8_t kMelody[] = {49, 53, 56, 61, 46, 54, 63, 48};

xm_test::XmFile MelodyXm(bool linear)
{
    xm_test::XmFile file;
    file.channels = 2;
    file.linear = linear;
    file.speed = 4;
    file.song_length = 2;
    file.orders = {0, 1};
    for (int p = 0; p < 2; ++p)
    {
        xm_test::Pattern pattern = xm_test::EmptyPattern(16, 2);
        for (int n = 0; n < 4; ++n)
        {
            const uint8_t instrument = static_cast<uint8_t>(1 + (n + p) % 2);
            xm_test::CellAt(&pattern, 2, 4 * n, 0) = {kMelody[4 * p + n], instrument, 0, 0, 0};
            xm_test::CellAt(&pattern, 2, 4 * n + 3, 0).note = 97;
        }
        file.patterns.push_back(pattern);
    }
    xm_test::Sample wide;
    wide.pcm = SineWave(1000, 12000);
    wide.sixteen_bit = true;
    wide.loop_type = 2;
    wide.loop_start = 500;
    wide.loop_length = 500;
    xm_test::Sample narrow;
    narrow.pcm = SineWave(800, 100);
    narrow.loop_type = 1;
    narrow.loop_start = 0;
    narrow.loop_length = 800;
    narrow.relative_note = 12;
    narrow.finetune = 32;
    file.instruments = {xm_test::OneSampleInstrument(wide), xm_test::OneSampleInstrument(narrow)};
    return file;
}

// The same melody as a MOD (periods of the notes, finetune 0).
xm_test::ModFile MelodyMod(const std::string &tag, int channels)
{
    static const int kPeriods[] = {428, 339, 285, 214, 508, 320, 190, 453};
    xm_test::ModFile file;
    file.tag = tag;
    file.channels = channels;
    file.song_length = 2;
    file.orders = {0, 1};
    for (int p = 0; p < 2; ++p)
    {
        std::vector<xm_test::ModCell> cells(64 * channels);
        for (int n = 0; n < 4; ++n)
        {
            cells[(4 * n) * channels] = {kPeriods[4 * p + n], 1, 0x0F, 4};
            cells[(4 * n + 3) * channels] = {0, 0, 0x0C, 0};
        }
        cells[16 * channels] = {0, 0, 0x0D, 0};  // break after 16 rows
        file.patterns.push_back(cells);
    }
    xm_test::ModSample sample;
    for (int16_t frame : SineWave(1000, 100))
    {
        sample.pcm.push_back(static_cast<int8_t>(frame));
    }
    sample.loop_start_words = 0;
    sample.loop_length_words = 500;
    file.samples.push_back(sample);
    return file;
}

// How held pitches are compared: not at all, as they are, or as intervals from the first note
// (MOD notes play at the XM model's 8363 Hz for C-4, where the reference takes the Amiga
// clock: a constant offset of about 16 cents).
enum class Pitches
{
    kUnchecked,
    kAbsolute,
    kIntervals,
};

void CompareWithReference(const std::string &name, const std::vector<uint8_t> &image,
                          Pitches pitches, int expected_onsets)
{
    SCOPED_TRACE(name);
    const Render ours = RenderOurs(image);
    const Render theirs = RenderReference(WriteFile(name, image));
    ASSERT_GT(theirs.seconds, 0);
    EXPECT_NEAR(ours.seconds, theirs.seconds, static_cast<double>(kTickFrames) / kRate);
    const std::vector<int> our_onsets = Onsets(ours.samples);
    const std::vector<int> their_onsets = Onsets(theirs.samples);
    ASSERT_EQ(our_onsets.size(), their_onsets.size());
    if (expected_onsets > 0)
    {
        EXPECT_EQ(static_cast<int>(our_onsets.size()), expected_onsets);
    }
    double offset = 0;
    for (size_t i = 0; i < our_onsets.size(); ++i)
    {
        EXPECT_NEAR(our_onsets[i], their_onsets[i], kTickFrames) << "onset " << i;
        if (pitches == Pitches::kUnchecked)
        {
            continue;
        }
        // The middle of the held note: its second and third rows.
        const int from = our_onsets[i] + 4 * kTickFrames;
        const double our_pitch = Frequency(ours.samples, from, from + 8 * kTickFrames);
        const double their_pitch = Frequency(theirs.samples, from, from + 8 * kTickFrames);
        ASSERT_GT(their_pitch, 0);
        const double cents = 1200.0 * std::log2(our_pitch / their_pitch);
        if (i == 0 && pitches == Pitches::kIntervals)
        {
            offset = cents;
        }
        EXPECT_NEAR(cents - offset, 0.0, 5.0) << "note " << i;
    }
}

TEST(XmReference, MelodiesAgreeWithTheReference)
{
    if (!HaveReference())
    {
        GTEST_SKIP() << "openmpt123 is not installed";
    }
    CompareWithReference("linear.xm", xm_test::WriteXm(MelodyXm(true)), Pitches::kAbsolute, 8);
    CompareWithReference("amiga.xm", xm_test::WriteXm(MelodyXm(false)), Pitches::kAbsolute, 8);
    xm_test::XmFile old_layout = MelodyXm(true);
    old_layout.version = 0x0102;
    CompareWithReference("old.xm", xm_test::WriteXm(old_layout), Pitches::kAbsolute, 8);
    CompareWithReference("mk.mod", xm_test::WriteMod(MelodyMod("M.K.", 4)), Pitches::kIntervals, 8);
    CompareWithReference("six.mod", xm_test::WriteMod(MelodyMod("6CHN", 6)), Pitches::kIntervals,
                         8);
    CompareWithReference("untagged.mod", xm_test::WriteMod(MelodyMod("", 4)), Pitches::kIntervals,
                         8);
}

// Envelopes, fade-out, automatic vibrato and the effects as music uses them, with tempo,
// speed, breaks, jumps, loops and delays moving the song: durations and onsets agree.
TEST(XmReference, EffectsMoveTheSongAsTheReferenceDoes)
{
    if (!HaveReference())
    {
        GTEST_SKIP() << "openmpt123 is not installed";
    }
    xm_test::XmFile file = MelodyXm(true);
    file.channels = 4;
    file.song_length = 4;
    file.orders = {0, 1, 2, 1};
    file.patterns.clear();
    for (int p = 0; p < 3; ++p)
    {
        xm_test::Pattern pattern = xm_test::EmptyPattern(32, 4);
        auto at = [&](int row, int channel) -> xm_test::Cell &
        { return xm_test::CellAt(&pattern, 4, row, channel); };
        for (int n = 0; n < 4; ++n)
        {
            at(8 * n, 0) = {kMelody[(n + p) % 8], static_cast<uint8_t>(1 + n % 2), 0, 0, 0};
            at(8 * n + 5, 0).note = 97;
        }
        at(0, 1) = {37, 3, 0x30, 4, 0x46};     // vibrato, volume column
        at(4, 1) = {0, 0, 0x68, 0x0A, 0x02};   // slides
        at(8, 1) = {44, 3, 0, 0x00, 0x37};     // arpeggio
        at(12, 1) = {49, 0, 0, 0x03, 0x20};    // tone portamento
        at(16, 1) = {0, 0, 0, 0x01, 0x04};     // portamento up
        at(20, 1) = {0, 0, 0xC4, 0x07, 0x44};  // pan, tremolo
        at(24, 1) = {0, 0, 0, 0x19, 0x21};     // pan slide
        at(28, 1) = {kxp::kXmNoteKeyOff, 0, 0, 0x0E, 0xC2};
        at(2, 2) = {0, 0, 0, 0x10, 0x30};  // global volume
        at(6, 2) = {0, 0, 0, 0x0E, 0x90};
        at(10, 2) = {0, 0, 0, 0x0E, 0x1A};  // fine portamento
        at(14, 2) = {0, 0, 0, 0x1B, 0x32};  // multi retrig
        at(18, 2) = {0, 0, 0, 0x1D, 0x31};  // tremor
        at(22, 2) = {0, 0, 0, 0x21, 0x12};  // extra fine portamento
        at(26, 2) = {0, 0, 0, 0x11, 0x02};  // global volume slide
        if (p == 0)
        {
            at(1, 3) = {0, 0, 0, 0x0F, 0x05};   // speed 5
            at(9, 3) = {0, 0, 0, 0x0F, 0x96};   // tempo 150
            at(16, 3) = {0, 0, 0, 0x0E, 0x60};  // loop start
            at(19, 3) = {0, 0, 0, 0x0E, 0x61};  // loop once
            at(24, 3) = {0, 0, 0, 0x0E, 0xE2};  // pattern delay
            at(31, 3) = {0, 0, 0, 0x0D, 0x08};  // break to row 8
        }
        if (p == 1)
        {
            at(28, 3) = {0, 0, 0, 0x0F, 0x7D};  // tempo 125
            at(30, 3) = {0, 0, 0, 0x0B, 0x02};  // jump to order 2
        }
        file.patterns.push_back(pattern);
    }
    xm_test::Sample sample;
    sample.pcm = SineWave(1000, 10000);
    sample.sixteen_bit = true;
    sample.loop_type = 1;
    sample.loop_start = 0;
    sample.loop_length = 1000;
    xm_test::Instrument enveloped = xm_test::OneSampleInstrument(sample);
    enveloped.volume.points = {{0, 0}, {4, 64}, {10, 40}, {20, 48}, {30, 40}};
    enveloped.volume.type = 1 | 2 | 4;
    enveloped.volume.sustain = 2;
    enveloped.volume.loop_start = 2;
    enveloped.volume.loop_end = 4;
    enveloped.pan.points = {{0, 32}, {20, 0}, {40, 64}};
    enveloped.pan.type = 1 | 4;
    enveloped.pan.loop_start = 0;
    enveloped.pan.loop_end = 2;
    enveloped.fadeout = 600;
    enveloped.vibrato_type = 0;
    enveloped.vibrato_sweep = 8;
    enveloped.vibrato_depth = 6;
    enveloped.vibrato_rate = 30;
    file.instruments.push_back(enveloped);
    CompareWithReference("effects.xm", xm_test::WriteXm(file), Pitches::kUnchecked, -1);
}

// A MOD whose first pattern loops rows 32..63 once (E60, E61 on its last row): the second
// pattern starts at row 0, so all eight of its notes sound and the song lasts as long as
// the reference's.
TEST(XmReference, ModPatternLoopOnTheLastRowStartsTheNextPatternAtRowZero)
{
    if (!HaveReference())
    {
        GTEST_SKIP() << "openmpt123 is not installed";
    }
    xm_test::ModFile file = MelodyMod("M.K.", 4);
    static const int kPeriods[] = {428, 339, 285, 214, 508, 320, 190, 453};
    for (int p = 0; p < 2; ++p)
    {
        std::vector<xm_test::ModCell> cells(64 * 4);
        for (int n = 0; n < 8; ++n)
        {
            cells[(8 * n) * 4] = {kPeriods[(n + p) % 8], 1, 0x0F, 4};
            cells[(8 * n + 3) * 4] = {0, 0, 0x0C, 0};
        }
        if (p == 0)
        {
            cells[32 * 4 + 1] = {0, 0, 0x0E, 0x60};
            cells[63 * 4 + 1] = {0, 0, 0x0E, 0x61};
        }
        file.patterns[p] = cells;
    }
    // Pattern 0 with its loop (8 + 4 notes), then pattern 1 from row 0 (8 notes).
    CompareWithReference("loop.mod", xm_test::WriteMod(file), Pitches::kIntervals, 20);
}

TEST(XmReference, CentredVoiceIsEqualOnBothSides)
{
    if (!HaveReference())
    {
        GTEST_SKIP() << "openmpt123 is not installed";
    }
    const std::vector<uint8_t> image = xm_test::WriteXm(MelodyXm(true));
    const Render ours = RenderOurs(image);
    const Render theirs = RenderReference(WriteFile("centre.xm", image));
    double their_left = 0;
    double their_right = 0;
    for (size_t i = 0; i + 1 < ours.samples.size(); i += 2)
    {
        ASSERT_EQ(ours.samples[i], ours.samples[i + 1]) << i / 2;
    }
    for (size_t i = 0; i + 1 < theirs.samples.size(); i += 2)
    {
        their_left += std::abs(theirs.samples[i]);
        their_right += std::abs(theirs.samples[i + 1]);
    }
    EXPECT_NEAR(their_left / their_right, 1.0, 0.01);
}
}  // namespace
