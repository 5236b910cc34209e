// Tracker rendering speed (bench/tracker_render): songs the test writer makes, a 64-voice IT in
// instrument mode (continuing voices, envelopes, ping-pong loops) and a 32-channel S3M, each
// loaded and rendered at 48000 Hz in this process (the render time and the multiple of real
// time on one core), then rendered to a WAV file by the render tool and by openmpt123 with
// linear interpolation in interleaved rounds, the median wall times side by side.
//
// Usage: tracker_render_bench TOOL_FOLDER   (the folder holding render_module)

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kxp/it_engine.h"
#include "kxp/it_loader.h"
#include "kxp/it_mixer.h"
#include "kxp/module_kind.h"
#include "kxp/module_writer.h"
#include "kxp/reference_player.h"

namespace
{
using kxp_test::ItCell;
using Clock = std::chrono::steady_clock;

// The command lines in main spell out 48000 themselves, so a change of rate has to be made there
// too, or the times no longer compare.
constexpr uint32_t kRate = 48000;
// An odd count, so that Median returns a true middle value.
constexpr int kRounds = 5;

// A sine with a peak of scale. Callers pass 90 for 8-bit samples and 12000 for 16-bit ones, which
// keeps each within its range.
std::vector<int32_t> Wave(size_t frames, double period, int scale)
{
    std::vector<int32_t> values(frames);
    for (size_t i = 0; i < frames; ++i)
    {
        values[i] = static_cast<int32_t>(scale * std::sin(2 * M_PI * i / period));
    }
    return values;
}

// 16 channels, a note every row on each, voices continuing into the background with a slow
// fade: the voices fill all 64.
std::vector<uint8_t> ManyVoicesIt()
{
    kxp_test::ItSongData song = kxp_test::PlayableItSong({128, 128}, {0, 1, 0, 1, 255});
    song.flags = 1 | 4 | 8;
    song.initial_speed = 4;
    // The writer's own samples are dropped, so that the numbers 1 to 4 used below refer to the
    // ones made here.
    song.samples.clear();
    for (int s = 0; s < 4; ++s)
    {
        kxp_test::ItSampleData sample;
        sample.flags = (s % 2 ? 2 : 0) | 16 | 64;  // ping-pong loops, 8- and 16-bit
        sample.left = Wave(4000 + 1000 * s, 50 + 7 * s, s % 2 ? 12000 : 90);
        sample.loop_begin = 500;
        // The loop ends 100 frames before the sample does: 3900 of 4000 for the first and 6900 of
        // 7000 for the last.
        sample.loop_end = 3900 + 1000 * s;
        sample.c5_speed = 8363 + 2000 * s;
        song.samples.push_back(sample);
    }
    for (int i = 0; i < 4; ++i)
    {
        kxp_test::ItInstrumentData instrument;
        instrument.new_note_action = 1;
        instrument.fadeout = 8;
        for (int n = 0; n < 120; ++n)
        {
            // Sample numbers count from one. Neighbouring notes take different samples, and each
            // instrument starts one further on: note 5 plays sample 2 on the first instrument and
            // sample 3 on the second.
            instrument.note_sample[n][1] = static_cast<uint8_t>(1 + (n + i) % 4);
        }
        // The nodes are pairs of value and tick, the reverse of the XM writer's order: 64 at tick
        // 0, 40 at tick 10.
        instrument.volume = {1 | 2, 1, 3, 0, 0, {{64, 0}, {40, 10}, {60, 20}, {30, 40}}};
        instrument.pan = {1 | 2, 0, 2, 0, 0, {{-20, 0}, {20, 16}, {-20, 32}}};
        instrument.pitch = {1 | 2, 0, 1, 0, 0, {{0, 0}, {2, 12}}};
        song.instruments.push_back(instrument);
    }
    for (kxp_test::ItPatternData &pattern : song.patterns)
    {
        for (int row = 0; row < 128; ++row)
        {
            for (int channel = 0; channel < 16; ++channel)
            {
                // Four of the 16 channels start a note on each row, and a given channel does so
                // every fourth row.
                if ((row + channel) % 4 == 0)
                {
                    // Notes stay within 36 to 83. Row 1, channel 3 gives 36 + (5 + 21) % 48 = 62
                    // on instrument 4.
                    pattern.grid[row][channel] =
                        ItCell{36 + (row * 5 + channel * 7) % 48, 1 + channel % 4, 40, 8, 0x24};
                }
            }
        }
    }
    return kxp_test::WriteIt(song);
}

std::vector<uint8_t> ThirtyTwoChannelS3m()
{
    kxp_test::S3mSongData song = kxp_test::PlayableS3mSong(4, {0, 1, 2, 3, 255});
    song.samples.clear();
    for (int s = 0; s < 4; ++s)
    {
        kxp_test::S3mSampleData sample;
        sample.flags = 1 | (s % 2 ? 4 : 0);
        sample.left = Wave(3000, 40 + 9 * s, s % 2 ? 12000 : 90);
        sample.loop_begin = 100;
        sample.loop_end = 2990;
        song.samples.push_back(sample);
    }
    for (int c = 0; c < 32; ++c)
    {
        song.channel_settings[c] = static_cast<uint8_t>(c % 2 ? 8 + c / 2 : c / 2);
    }
    for (kxp_test::S3mPatternData &pattern : song.patterns)
    {
        // The cells are a list and not a grid, so the writer's own must go before new ones are
        // added.
        pattern.cells.clear();
        for (int row = 0; row < 64; ++row)
        {
            for (int channel = 0; channel < 32; ++channel)
            {
                if ((row + channel) % 8 == 0)
                {
                    // The high nibble is the octave, 3 to 5, and the low one the semitone, at most
                    // 11, so the sum never carries between them. Row 1, channel 7 gives 0x57.
                    const int note = 0x30 + ((row + channel) % 3) * 0x10 + (channel % 12);
                    pattern.cells.push_back({row, channel, note, 1 + channel % 4, 48, 8, 0x23});
                }
            }
        }
    }
    return kxp_test::WriteS3m(song);
}

// Loads and renders the whole song; the seconds of sound made.
double RenderInProcess(const std::vector<uint8_t> &module, double *seconds_taken)
{
    // The clock covers preparing the engine, loading and freeing as well as rendering, as a run of
    // the tool includes its own loading.
    const Clock::time_point start = Clock::now();
    // On failure the result is -1 and seconds_taken keeps the caller's value.
    if (!kxp::PrepareItEngine(kRate) || !kxp::LoadItModule(module.data(), module.size()))
    {
        return -1;
    }
    kxp::StartItModule(false);
    std::vector<int16_t> block(2 * 4096);
    uint64_t frames = 0;
    // A song that never reports its end stops after 600 seconds of sound. Whole blocks are
    // counted, so the length may come out up to 4096 frames too long, about 0.085 s.
    while (!kxp::TheModuleFrontEnd().module_ended_ && frames < uint64_t{kRate} * 600)
    {
        kxp::RenderItSigned16(block.data(), 4096);
        frames += 4096;
    }
    kxp::FreeItModule();
    *seconds_taken = std::chrono::duration<double>(Clock::now() - start).count();
    return frames / double(kRate);
}

// Wall time of a shell command, including the start of the shell and of the program. A command
// that does not exit with status 0 gives -1.
double TimedRun(const std::string &command)
{
    const Clock::time_point start = Clock::now();
    const int status = std::system(command.c_str());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return (status == 0) ? seconds : -1;
}

// Takes a copy, so sorting leaves the caller's list in its order. The list must not be empty; with
// five rounds the result is element 2.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s TOOL_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string tool = std::string(argv[1]) + "/render_module";
    const bool reference = kxp_test::HaveReferencePlayer();
    const kxp_test::TemporaryFolder folder;
    struct Song
    {
        const char *name;
        const char *file;
        std::vector<uint8_t> bytes;
    };
    // Both songs are built here, before any clock starts.
    const Song songs[] = {
        {"it64", "voices.it", ManyVoicesIt()},
        {"s3m32", "channels.s3m", ThirtyTwoChannelS3m()},
    };
    std::printf("%-6s %9s %9s %9s %11s %11s %7s\n", "song", "length_s", "render_s", "x_real",
                "tool_s", "openmpt123_s", "ratio");
    int failed = 0;
    for (const Song &song : songs)
    {
        const std::string path = folder.Write(song.file, song.bytes);
        std::vector<double> render_times;
        std::vector<double> tool_times;
        std::vector<double> reference_times;
        double length = 0;
        // Each round runs all the renderers once, so a slow spell of the machine falls on all of
        // them and not on one alone.
        for (int round = 0; round < kRounds; ++round)
        {
            double taken = 0;
            length = RenderInProcess(song.bytes, &taken);
            render_times.push_back(taken);
            // The single quotes keep a path with spaces as one argument in the shell.
            tool_times.push_back(TimedRun("'" + tool + "' '" + path + "' '" +
                                          folder.PathOf("ours.wav") + "' 48000"));
            if (reference)
            {
                reference_times.push_back(TimedRun(
                    "openmpt123 --batch --quiet --force --samplerate 48000 --channels 2 --no-float "
                    "--filter 2 --repeat 0 -o '" +
                    folder.PathOf("theirs.wav") + "' '" + path + "' > /dev/null 2>&1"));
            }
        }
        // A song that fails to load gives a length of -1 in its rounds. The next song is still
        // measured, and the exit status becomes 1.
        if (length <= 0)
        {
            std::fprintf(stderr, "%s did not load\n", song.name);
            failed = 1;
            continue;
        }
        const double render = Median(render_times);
        const double tool_time = Median(tool_times);
        const double reference_time = reference ? Median(reference_times) : -1;
        // A multiple of real time is sound length over render time: 60 s made in 0.5 s is 120. A
        // ratio below 1 means the tool was faster than openmpt123, and without a reference time
        // both last columns show -1.
        std::printf("%-6s %9.2f %9.4f %9.1f %11.4f %11.4f %7.3f\n", song.name, length, render,
                    length / render, tool_time, reference_time,
                    reference_time > 0 ? tool_time / reference_time : -1.0);
    }
    return failed;
}
