// Renders a tracker module to a WAV file the way the engine plays it: the module is loaded at
// the given output rate, started with looping off, and its 16-bit stereo render is written
// until the song ends. For tests and benchmarks that compare the engine with other players.
//
// Usage: render_module MODULE OUT.wav [RATE]   (RATE 8000..64000, default 48000)
// Exit status 0 on success, 1 when the module cannot be read or played, 2 on bad usage.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kxp/it_engine.h"
#include "kxp/it_loader.h"
#include "kxp/it_mixer.h"
#include "kxp/module_kind.h"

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
    // The tracker front end, once it exists, picks the engine by the module's kind here and
    // plays XM and MOD modules too; until then the tool plays what the IT/S3M engine reads.
    if (kxp::DetectModuleKind(module.data(), module.size()) != kxp::kModuleKindIt ||
        !kxp::PrepareItEngine(rate) || !kxp::LoadItModule(module.data(), module.size()))
    {
        std::fprintf(stderr, "render_module: \"%s\" is not a module this engine plays\n", argv[1]);
        return 1;
    }
    kxp::StartItModule(false);
    const uint32_t engine_rate = kxp::TheItEngine().player_.output_rate_;
    // Whole ticks: the rest of the current tick, or one frame that runs the next one. The tick
    // that finds the song's end gives silence and is left out, so the file ends with the song.
    const kxp::ItPlayer &player = kxp::TheItEngine().player_;
    std::vector<int16_t> samples;
    const uint64_t most_frames = kLongestSeconds * engine_rate;
    while (samples.size() / 2 < most_frames)
    {
        const uint32_t frames = player.buffer_frames_left_ > 0 ? player.buffer_frames_left_ : 1;
        const size_t at = samples.size();
        samples.resize(at + 2 * frames);
        kxp::RenderItSigned16(samples.data() + at, frames);
        if (kxp::TheModuleFrontEnd().module_ended_)
        {
            samples.resize(at);
            break;
        }
    }
    kxp::FreeItModule();
    FILE *out = std::fopen(argv[2], "wb");
    if (out == nullptr)
    {
        std::fprintf(stderr, "render_module: cannot write \"%s\"\n", argv[2]);
        return 1;
    }
    const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * sizeof(int16_t));
    const std::vector<uint8_t> header = WavHeader(engine_rate, data_bytes);
    // The samples in the file's little-endian order.
    std::vector<uint8_t> data(data_bytes);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const uint16_t value = static_cast<uint16_t>(samples[i]);
        data[2 * i] = static_cast<uint8_t>(value);
        data[2 * i + 1] = static_cast<uint8_t>(value >> 8);
    }
    const bool written = std::fwrite(header.data(), 1, header.size(), out) == header.size() &&
                         std::fwrite(data.data(), 1, data.size(), out) == data.size();
    return (std::fclose(out) == 0 && written) ? 0 : 1;
}
