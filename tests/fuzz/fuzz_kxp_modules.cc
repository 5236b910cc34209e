// Fuzz target: a tracker module image for the IT/S3M engine (IT, S3M, or either packed with
// MMCMP): unpacked on its own by the MMCMP unpacker, then loaded and, loaded or not, rendered
// for 2 seconds (every effect, voice and MIDI macro the song asks for running, mixed in blocks
// of odd sizes, 16-bit and float) and played on for 2,000 ticks with looping on.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kxp/it_engine.h"
#include "kxp/it_loader.h"
#include "kxp/it_mixer.h"
#include "kxp/module_unpack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    // Exactly the input's bytes, so that a read past them is found.
    const std::vector<uint8_t> bytes(data, data + size);
    {
        kxp::UnpackedModule unpacked;
        kxp::UnpackMmcmp(bytes.data(), bytes.size(), &unpacked);
    }
    if (!kxp::PrepareItEngine(44100))
        return 0;
    kxp::LoadItModule(bytes.data(), bytes.size());
    kxp::StartItModule(true);
    constexpr uint32_t kRenderFrames = 2 * 44100;
    std::vector<int16_t> block(2 * 1031);
    std::vector<float> float_block(2 * 577);
    for (uint32_t done = 0; done < kRenderFrames;)
    {
        kxp::RenderItSigned16(block.data(), 1031);
        kxp::RenderItFloat(float_block.data(), 577);
        done += 1031 + 577;
    }
    for (int tick = 0; tick < 2000; ++tick)
        kxp::RunItTick();
    kxp::ReleaseItModule();
    kxp::FreeItModule();
    return 0;
}
