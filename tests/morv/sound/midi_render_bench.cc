// The speed of MIDI rendering, as bench/midi_render runs it: every music lump of
// freedoom2.wad through the sequencer and FluidSynth with the Default SoundFont at 48000 Hz,
// read through the MIDI source as a voice reads it. Prints per lump the song's length, the
// render time and the multiple of real time, and how long StartupMusic took (its SoundFont
// load). Usage: midi_render_bench [CACHE_FOLDER]

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "kri/message.h"
#include "morv/core/directories.h"
#include "morv/core/settings.h"
#include "morv/level/level_test_support.h"
#include "morv/sound/audio_graph.h"
#include "morv/sound/kit/decoder.h"
#include "morv/sound/midi_player.h"
#include "morv/sound/midi_sequencer/midi_test_support.h"
#include "morv/sound/midi_synth.h"

namespace
{
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Renders the whole song; answers its frames.
uint64_t RenderSong(const Bytes &song)
{
    audio_kit::Decoder decoder;
    midi_decoder_config.format = audio_kit::kSampleFormatFloat32;
    if (decoder.InitFromMemory(song.data(), song.size(), &midi_decoder_config) !=
        audio_kit::kSuccess)
        return 0;
    std::vector<float> block(2 * 2048);
    uint64_t frames = 0;
    while (true)
    {
        uint64_t read = 0;
        const audio_kit::Result result = decoder.ReadFrames(block.data(), 2048, &read);
        frames += read;
        if (result != audio_kit::kSuccess || read == 0)
            break;
    }
    decoder.Uninit();
    fluid_synth_system_reset(fluid_synthesizer);
    return frames;
}
}  // namespace

int main(int argc, char **argv)
{
    const std::string iwad = InstalledIwad("freedoom2.wad");
    if (iwad.empty())
    {
        fprintf(stderr, "freedoom2.wad is not installed\n");
        return 2;
    }
    const std::string cache = argc > 1 ? argv[1] : "/tmp/morv_midi_bench_cache";
    mkdir(cache.c_str(), 0755);
    StartProgramData(iwad, {}, cache);
    no_music = false;
    engine_sample_rate = 48000;

    const Clock::time_point startup = Clock::now();
    StartupMusic();
    const double startup_seconds = SecondsSince(startup);
    if (midi_disabled)
    {
        fprintf(stderr, "MIDI did not start\n");
        return 1;
    }
    printf("StartupMusic (Default SoundFont load): %.3f s\n", startup_seconds);
    printf("%-10s %10s %10s %10s\n", "lump", "length s", "render s", "x realtime");
    double total_song = 0.0, total_render = 0.0;
    for (const WadLumpBytes &lump : FreedoomMusicLumps("freedoom2.wad"))
    {
        const Clock::time_point start = Clock::now();
        const uint64_t frames = RenderSong(lump.bytes);
        const double render = SecondsSince(start);
        const double length = double(frames) / engine_sample_rate;
        total_song += length;
        total_render += render;
        printf("%-10s %10.2f %10.3f %10.1f\n", lump.name.c_str(), length, render,
               render > 0 ? length / render : 0.0);
    }
    printf("%-10s %10.2f %10.3f %10.1f\n", "all", total_song, total_render,
           total_render > 0 ? total_song / total_render : 0.0);
    StopProgramData();
    return 0;
}
