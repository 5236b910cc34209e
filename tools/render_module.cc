// Renders a tracker module to a WAV file the way the program plays it: the module replayer's
// front end loads it at the given output rate (each engine holds the rate to its own range),
// starts it with looping off, and its 16-bit stereo render is written until the song ends.
// For tests and benchmarks that compare the engines with other players.
//
// Usage: render_module MODULE OUT.wav [RATE]   (default 48000; IT/S3M 8000..64000, XM/MOD
// 8000..96000)
// Exit status 0 on success, 1 when the module cannot be read or played, 2 on bad usage.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kxp/it_engine.h"
#include "kxp/module_front_end.h"
#include "kxp/xm_voices.h"

namespace
{
constexpr uint32_t kDefaultRate = 48000;
constexpr uint64_t kLongestSeconds = 60 * 60;  // a song that never ends stops after an hour

bool ReadFile(const char *path, std::vector<uint8_t> *bytes)
{
    FILE *file = std::fopen(path, "rb");
    if (file == nullptr)
    {
        return false;
    }
    uint8_t buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
    {
        bytes->insert(bytes->end(), buffer, buffer + got);
    }
    std::fclose(file);
    return true;
}

void PutLittleEndian(std::vector<uint8_t> *out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
    {
        out->push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

std::vector<uint8_t> WavHeader(uint32_t rate, uint32_t data_bytes)
{
    std::vector<uint8_t> header;
    const auto tag = [&header](const char *text) { header.insert(header.end(), text, text + 4); };
    tag("RIFF");
    PutLittleEndian(&header, 36 + data_bytes, 4);
    tag("WAVE");
    tag("fmt ");
    PutLittleEndian(&header, 16, 4);
    PutLittleEndian(&header, 1, 2);  // PCM
    PutLittleEndian(&header, 2, 2);  // stereo
    PutLittleEndian(&header, rate, 4);
    PutLittleEndian(&header, rate * 4, 4);
    PutLittleEndian(&header, 4, 2);
    PutLittleEndian(&header, 16, 2);
    tag("data");
    PutLittleEndian(&header, data_bytes, 4);
    return header;
}

bool ItKind()
{
    return kxp::TheModuleFrontEnd().module_kind_ == kxp::kModuleKindIt;
}

uint32_t EngineRate()
{
    return ItKind() ? kxp::TheItEngine().player_.output_rate_
                    : static_cast<uint32_t>(kxp::xm_render.output_rate_);
}

// The frames left of the current tick, or one frame that runs the next one.
int FramesOfTick()
{
    const int left = ItKind() ? static_cast<int>(kxp::TheItEngine().player_.buffer_frames_left_)
                              : kxp::xm_render.tick_samples_left_;
    return left > 0 ? left : 1;
}

// The frames rendered at most in one call.
constexpr int kBlockFrames = 1024;
}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 4)
    {
        std::fprintf(stderr, "usage: %s MODULE OUT.wav [RATE]\n", argv[0]);
        return 2;
    }
    const uint32_t rate =
        argc == 4 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)) : kDefaultRate;
    std::vector<uint8_t> module;
    if (!ReadFile(argv[1], &module))
    {
        std::fprintf(stderr, "render_module: cannot read \"%s\"\n", argv[1]);
        return 1;
    }
    if (!kxp::LoadModule(module.data(), module.size(), static_cast<int32_t>(rate), kBlockFrames))
    {
        std::fprintf(stderr, "render_module: \"%s\" is not a module this engine plays\n", argv[1]);
        return 1;
    }
    kxp::StartModule(false);
    const uint32_t engine_rate = EngineRate();
    // Whole ticks: the tick that finds the song's end gives silence and is left out, so the
    // file ends with the song.
    std::vector<int16_t> samples;
    const uint64_t most_frames = kLongestSeconds * engine_rate;
    while (samples.size() / 2 < most_frames)
    {
        const int frames = FramesOfTick();
        const size_t at = samples.size();
        samples.resize(at + 2 * static_cast<size_t>(frames));
        kxp::RenderModule(samples.data() + at, frames);
        if (kxp::ModuleHasEnded())
        {
            samples.resize(at);
            break;
        }
    }
    kxp::ReleaseModule();
    kxp::FreeModule();
    FILE *out = std::fopen(argv[2], "wb");
    if (out == nullptr)
    {
        std::fprintf(stderr, "render_module: cannot write \"%s\"\n", argv[2]);
        return 1;
    }
    const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * sizeof(int16_t));
    const std::vector<uint8_t> header = WavHeader(engine_rate, data_bytes);
    std::vector<uint8_t> data;
    data.reserve(data_bytes);
    for (const int16_t sample : samples)
    {
        PutLittleEndian(&data, static_cast<uint16_t>(sample), 2);
    }
    const bool written = std::fwrite(header.data(), 1, header.size(), out) == header.size() &&
                         std::fwrite(data.data(), 1, data.size(), out) == data.size();
    return (std::fclose(out) == 0 && written) ? 0 : 1;
}
