// The speed of MIDI rendering, as bench/midi_render runs it: every music lump of
// freedoom2.wad through the sequencer and FluidSynth with the Default SoundFont at 48000 Hz,
// then through the OPL synthesizer with the IWAD's GENMIDI bank, read through the MIDI source
// as a voice reads it. Prints per lump the song's length, the render time and the multiple of
// real time, and how long StartupMusic took (its SoundFont load); then an IMF song of its own
// rendered by the OPL route beside the adplay program's render of the same file, in
// interleaved rounds, with the medians. Usage: midi_render_bench [CACHE_FOLDER [opl|hash [LUMP|IMF]]]
// ("opl": the OPL parts only; "hash": a hash of the OPL route's output per song instead)

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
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

// Renders the whole song through the synthesizer of use_opl_synth; answers its frames. With
// a hash, folds every output byte into it (FNV-1a), so a change of the synthesizer's code can
// be checked to leave the output as it was.
uint64_t RenderSong(const Bytes &song, uint64_t *hash = nullptr)
{
    audio_kit::Decoder decoder;
    if (use_opl_synth)
        opl_synthesizer->Reset();
    midi_decoder_config.format = use_opl_synth ? audio_kit::kSampleFormatSigned16 : audio_kit::kSampleFormatFloat32;
    if (decoder.InitFromMemory(song.data(), song.size(), &midi_decoder_config) !=
        audio_kit::kSuccess)
        return 0;
    std::vector<float> block(2 * 2048);  // room for float frames, the larger
    uint64_t frames = 0;
    while (true)
    {
        uint64_t read = 0;
        const audio_kit::Result result = decoder.ReadFrames(block.data(), 2048, &read);
        frames += read;
        if (hash != nullptr)
        {
            const size_t sample_bytes = use_opl_synth ? sizeof(int16_t) : sizeof(float);
            const auto *bytes = reinterpret_cast<const uint8_t *>(block.data());
            for (size_t index = 0; index < read * 2 * sample_bytes; ++index)
                *hash = (*hash ^ bytes[index]) * 0x100000001B3ull;
        }
        if (result != audio_kit::kSuccess || read == 0)
            break;
    }
    decoder.Uninit();
    if (!use_opl_synth)
        fluid_synth_system_reset(fluid_synthesizer);
    return frames;
}

// Every music lump of freedoom2.wad through the synthesizer of use_opl_synth, a line each.
void RenderFreedoomMusic()
{
    printf("%-10s %10s %10s %10s\n", "lump", "length s", "render s", "x realtime");
    double total_song = 0.0, total_render = 0.0, slowest = 1e30;
    for (const WadLumpBytes &lump : FreedoomMusicLumps("freedoom2.wad"))
    {
        const Clock::time_point start = Clock::now();
        const uint64_t frames = RenderSong(lump.bytes);
        const double render = SecondsSince(start);
        const double length = double(frames) / engine_sample_rate;
        total_song += length;
        total_render += render;
        const double multiple = render > 0 ? length / render : 0.0;
        slowest = std::min(slowest, multiple);
        printf("%-10s %10.2f %10.3f %10.1f\n", lump.name.c_str(), length, render, multiple);
    }
    printf("%-10s %10.2f %10.3f %10.1f (slowest lump %.1f)\n", "all", total_song, total_render,
           total_render > 0 ? total_song / total_render : 0.0, slowest);
}

// The bench's IMF song: two minutes of notes over all nine channels, chords of three.
std::vector<ImfNote> BenchImfNotes()
{
    std::vector<ImfNote> notes;
    for (int index = 0; index < 1440; ++index)
        notes.push_back({index % 9, 400 + (index * 37) % 500, 3 + index % 3, index % 3 == 2 ? 42 : 0, 14});
    return notes;
}

// The OPL route's output as hashes: every music lump of freedoom2.wad and the bench's IMF song
// at the three IMF rates, a line each; with a lump name, that lump alone ("IMF": the IMF songs).
void PrintOplHashes(const std::string &only)
{
    use_opl_synth = true;
    for (const WadLumpBytes &lump : FreedoomMusicLumps("freedoom2.wad"))
    {
        if (!only.empty() && lump.name != only)
            continue;
        uint64_t hash = 0xCBF29CE484222325ull;
        const uint64_t frames = RenderSong(lump.bytes, &hash);
        printf("%-10s %10llu %016llx\n", lump.name.c_str(), static_cast<unsigned long long>(frames),
               static_cast<unsigned long long>(hash));
    }
    if (!only.empty() && only != "IMF")
        return;
    for (const int type : {0, 1})
        for (const uint32_t rate : {280u, 560u, 700u})
        {
            imf_rate = rate;
            uint64_t hash = 0xCBF29CE484222325ull;
            const uint64_t frames = RenderSong(MakeImfSong(type, BenchImfNotes()), &hash);
            printf("IMF%d@%-5u %10llu %016llx\n", type, rate, static_cast<unsigned long long>(frames),
                   static_cast<unsigned long long>(hash));
        }
    imf_rate = 0;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The IMF song through the OPL route and through adplay (its disk writer at 48000 Hz,
// 16-bit stereo, once), in interleaved rounds.
void CompareImfWithAdplay(const std::string &cache)
{
    const Bytes song = MakeImfSong(0, BenchImfNotes());  // type 0: the form adplay reads
    const std::string imf_path = cache + "/bench.imf", wav_path = cache + "/bench_adplay.wav";
    {
        std::ofstream out(imf_path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(song.data()), std::streamsize(song.size()));
    }
    const std::string command = "adplay -q -o -O disk -d " + wav_path + " -f 48000 --16bit --stereo " + imf_path +
                                " > /dev/null 2>&1";
    std::vector<double> ours, theirs;
    double length = 0.0;
    for (int round = 0; round < 5; ++round)
    {
        imf_rate = 560;
        use_opl_synth = true;
        Clock::time_point start = Clock::now();
        length = double(RenderSong(song)) / engine_sample_rate;
        ours.push_back(SecondsSince(start));
        imf_rate = 0;
        start = Clock::now();
        struct stat rendered = {};
        if (system(command.c_str()) != 0 || stat(wav_path.c_str(), &rendered) != 0 || rendered.st_size <= 44)
        {
            printf("IMF: adplay failed (%s)\n", command.c_str());
            return;
        }
        theirs.push_back(SecondsSince(start));
    }
    const double our_median = Median(ours), their_median = Median(theirs);
    printf("IMF song of %.2f s at 560 Hz, median of 5 rounds: OPL route %.3f s (%.1f x realtime), "
           "adplay %.3f s; adplay time / ours %.2f\n",
           length, our_median, length / our_median, their_median, their_median / our_median);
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
    if (argc > 2 && std::string(argv[2]) == "hash")
    {
        PrintOplHashes(argc > 3 ? argv[3] : "");
        StopProgramData();
        return 0;
    }
    const bool opl_only = argc > 2 && std::string(argv[2]) == "opl";
    if (!opl_only)
    {
        printf("FluidSynth with the Default SoundFont:\n");
        use_opl_synth = false;
        RenderFreedoomMusic();
    }
    printf("OPL synthesizer with the IWAD's GENMIDI (aim: 20 x realtime for every lump):\n");
    use_opl_synth = true;
    RenderFreedoomMusic();
    CompareImfWithAdplay(cache);
    StopProgramData();
    return 0;
}
