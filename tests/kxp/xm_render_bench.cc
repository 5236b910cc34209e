// The XM/MOD engine's render speed (used by bench/xm_render): a 32-channel XM (volume ramps,
// linear interpolation, 16-bit ping-pong loops, envelopes) and an 8-channel MOD, made here
// with the tests' writer, rendered at 48000 Hz by the engine and by openmpt123 (linear
// interpolation, to nothing) in interleaved rounds; prints the medians, the multiple of real
// time and openmpt123's time over ours; beside them the same songs read through the music
// player's tracker source in 1024-frame reads (the aim: within 5 % of the engine's own time).
// Usage: xm_render_bench [CACHE_FOLDER]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kxp/module_front_end.h"
#include "morv/sound/audio_graph.h"
#include "morv/sound/kit/decoder.h"
#include "morv/sound/tracker_player.h"
#include "kxp/xm_writer.h"

namespace
{
// Builds two songs in memory and times three ways of playing each: direct calls to the engine,
// reads through a decoder over the tracker source, and openmpt123 run as a process. The songs go
// to Measure one at a time; it saves the bytes for the process, calls the three timers once a
// round and prints their medians. A timer returns its seconds, loading included, or -1 when
// loading or the command fails. The engine is driven through free functions with no song handle,
// so the renders run one after another and each loads its song afresh.
constexpr int kRate = 48000;
constexpr int kRounds = 5;
constexpr int kBlockFrames = 1024;

// The two weights add up to 1, so no frame goes beyond the amplitude: 12000 fits 16 bits, and the
// 100 used for the MOD still fits when its frames are narrowed to 8 bits.
std::vector<int16_t> Wave(int frames, double amplitude, double cycle)
{
    std::vector<int16_t> wave;
    for (int i = 0; i < frames; ++i)
    {
        const double phase = 2 * M_PI * i / cycle;
        wave.push_back(
            static_cast<int16_t>(amplitude * (0.7 * std::sin(phase) + 0.3 * std::sin(3 * phase))));
    }
    return wave;
}

std::vector<uint8_t> BenchXm()
{
    constexpr int kChannels = 32;
    xm_test::XmFile file;
    file.channels = kChannels;
    file.song_length = 4;
    file.orders = {0, 1, 2, 3};
    for (int p = 0; p < 4; ++p)
    {
        xm_test::Pattern pattern = xm_test::EmptyPattern(64, kChannels);
        for (int channel = 0; channel < kChannels; ++channel)
        {
            // Starting rows are staggered by channel, so four of the 32 channels strike a note on
            // every row instead of all of them on every eighth; each channel gets eight notes a
            // pattern.
            for (int row = (channel % 8); row < 64; row += 8)
            {
                // The remainder keeps notes within 25..72, below the key-off value 97. Channel 5,
                // row 5 of pattern 1 gives 25 + (25 + 5 + 7) % 48 = 62.
                const uint8_t note = static_cast<uint8_t>(25 + (channel * 5 + row + p * 7) % 48);
                const uint8_t instrument = static_cast<uint8_t>(1 + (channel + row / 8) % 2);
                xm_test::CellAt(&pattern, kChannels, row, channel) = {note, instrument, 0, 0, 0};
                // Vibrato comes two rows after the note. For notes on rows 62 and 63 that would be
                // outside the pattern, so it goes into the note's own cell, which is why the whole
                // cell has to be assigned first.
                xm_test::CellAt(&pattern, kChannels, row + 2 < 64 ? row + 2 : row, channel).effect =
                    4;
                xm_test::CellAt(&pattern, kChannels, row + 2 < 64 ? row + 2 : row, channel)
                    .parameter = 0x34;
            }
        }
        file.patterns.push_back(pattern);
    }
    for (int i = 0; i < 2; ++i)
    {
        xm_test::Sample sample;
        sample.pcm = Wave(3000, 12000, 90 + 17 * i);
        sample.sixteen_bit = true;
        sample.loop_type = 2;
        sample.loop_start = 400;
        // The loop ends at 400 + 2500 = 2900, inside the 3000 frames; loop start plus length must
        // not pass the end of the wave.
        sample.loop_length = 2500;
        sample.panning = static_cast<uint8_t>(64 + 96 * i);
        xm_test::Instrument instrument = xm_test::OneSampleInstrument(sample);
        instrument.volume.points = {{0, 0}, {3, 64}, {12, 40}, {40, 24}};
        instrument.volume.type = 1 | 2;
        // Points count from 0, so this sustains on the last one, holding volume 24 from tick 40
        // for as long as the note is not keyed off.
        instrument.volume.sustain = 3;
        instrument.pan.points = {{0, 16}, {30, 48}};
        instrument.pan.type = 1;
        instrument.fadeout = 300;
        file.instruments.push_back(instrument);
    }
    return xm_test::WriteXm(file);
}

std::vector<uint8_t> BenchMod()
{
    constexpr int kChannels = 8;
    static const int kPeriods[] = {428, 381, 339, 320, 285, 254, 226, 214, 190, 170, 160, 143};
    xm_test::ModFile file;
    file.tag = "8CHN";
    file.channels = kChannels;
    file.song_length = 4;
    file.orders = {0, 1, 2, 3};
    for (int p = 0; p < 4; ++p)
    {
        std::vector<xm_test::ModCell> cells(64 * kChannels);
        for (int channel = 0; channel < kChannels; ++channel)
        {
            // With a note every four rows and four different starting rows, two of the eight
            // channels strike on each row.
            for (int row = channel % 4; row < 64; row += 4)
            {
                // Cells lie row by row with one entry per channel, so the stride must equal the
                // file's channel count: row 5, channel 1 is cell 41.
                cells[row * kChannels + channel] = {kPeriods[(channel + row + p) % 12],
                                                    static_cast<uint8_t>(1 + channel % 2), 0, 0};
            }
        }
        file.patterns.push_back(cells);
    }
    for (int i = 0; i < 2; ++i)
    {
        xm_test::ModSample sample;
        for (int16_t frame : Wave(4000, 100, 64 + 9 * i))
        {
            sample.pcm.push_back(static_cast<int8_t>(frame));
        }
        // MOD loops are counted in words of two 8-bit frames: the loop starts at frame 400 and
        // runs for 3600, exactly to the end of the 4000-frame wave.
        sample.loop_start_words = 200;
        sample.loop_length_words = 1800;
        file.samples.push_back(sample);
    }
    return xm_test::WriteMod(file);
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Loads and renders the song to its end; returns the seconds taken and sets the song's length.
double RenderOurs(const std::vector<uint8_t> &image, double *song_seconds)
{
    // Being static and set up before the clock starts, the buffer costs the timed part no
    // allocation.
    static std::vector<int16_t> out(2 * kBlockFrames);
    const auto start = std::chrono::steady_clock::now();
    if (!kxp::LoadModule(image.data(), image.size(), kRate, kBlockFrames))
    {
        return -1;
    }
    // Looping has to be off, because the loop below stops only when the module reports its end.
    kxp::StartModule(false);
    long frames = 0;
    while (!kxp::ModuleHasEnded())
    {
        kxp::RenderModule(out.data(), kBlockFrames);
        // Whole blocks are counted, so the song length can come out up to one block, about 21 ms,
        // too long.
        frames += kBlockFrames;
    }
    *song_seconds = static_cast<double>(frames) / kRate;
    return Seconds(start);
}

// The same through the tracker source as the music voice reads it: the kit's reads of the
// block frames, to the end of data.
double RenderThroughSource(const std::vector<uint8_t> &image)
{
    static std::vector<int16_t> out(2 * kBlockFrames);
    const audio_kit::DecodingBackendOperations *const backends[] = {&tracker_source_backend};
    const auto start = std::chrono::steady_clock::now();
    // The rate is a global, not part of the decoder's configuration, so it is set before the
    // decoder opens the song.
    engine_sample_rate = kRate;
    audio_kit::DecoderConfig config =
        audio_kit::MakeDecoderConfig(audio_kit::kSampleFormatSigned16, 0, 0);
    config.custom_backends = backends;
    config.custom_backend_count = 1;
    audio_kit::Decoder decoder;
    if (decoder.InitFromMemory(image.data(), image.size(), &config) != audio_kit::kSuccess)
    {
        return -1;
    }
    uint64_t got = 0;
    // A read that fails and a read that succeeds with no frames both end the loop; the frames
    // themselves are dropped, as only the time matters.
    while (decoder.ReadFrames(out.data(), kBlockFrames, &got) == audio_kit::kSuccess && got > 0)
    {
    }
    decoder.Uninit();
    return Seconds(start);
}

// The time covers starting the process and loading the file as well as rendering. A command that
// cannot be found also exits with a nonzero status and so gives -1.
double RenderReference(const std::string &path)
{
    const std::string command =
        "openmpt123 --batch --quiet --no-float --samplerate 48000 --filter 2 "
        "--stdout '" +
        path + "' > /dev/null 2>&1";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0)
    {
        return -1;
    }
    return Seconds(start);
}

// Takes its values by copy, so sorting leaves the caller's list in round order. Five rounds pick
// index 2, the true middle; an even count would give the upper of the two middle values, and an
// empty list is not allowed.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Measure(const char *name, const std::vector<uint8_t> &image, const std::string &path)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    std::fwrite(image.data(), 1, image.size(), file);
    std::fclose(file);
    std::vector<double> ours;
    std::vector<double> sourced;
    std::vector<double> theirs;
    double song_seconds = 0;
    // Running all three in each round spreads slow changes in the machine's speed over them,
    // rather than letting them fall on one.
    for (int round = 0; round < kRounds; ++round)
    {
        ours.push_back(RenderOurs(image, &song_seconds));
        sourced.push_back(RenderThroughSource(image));
        theirs.push_back(RenderReference(path));
    }
    const double our_median = Median(ours);
    const double source_median = Median(sourced);
    const double their_median = Median(theirs);
    std::printf("%s: %.1f s of song, median of %d rounds: engine %.3f s (%.0f x realtime), "
                "through the tracker source %.3f s (%.3f x the engine's)",
                name, song_seconds, kRounds, our_median, song_seconds / our_median, source_median,
                source_median / our_median);
    // A failed run counts as -1, so the median is negative once three of the five runs fail, and
    // no ratio is printed.
    if (their_median > 0)
    {
        std::printf(", openmpt123 %.3f s; openmpt123 time / ours %.2f\n", their_median,
                    their_median / our_median);
    }
    else
    {
        std::printf(", openmpt123 not run\n");
    }
}
}  // namespace

int main(int argc, char **argv)
{
    // The folder must already exist, since fopen creates files but no directories; both songs stay
    // there and the next run overwrites them.
    const std::string cache = argc > 1 ? argv[1] : "/tmp";
    Measure("XM, 32 channels", BenchXm(), cache + "/bench32.xm");
    Measure("MOD, 8 channels", BenchMod(), cache + "/bench8.mod");
    return 0;
}
