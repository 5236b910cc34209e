// Fuzz target: an XM or MOD image loaded by the XM/MOD engine at 8000 Hz, then two seconds of
// the looping song rendered in calls of 1 to 4096 frames, their sizes drawn from a generator
// seeded by the input's length.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kxp/xm_loader.h"
#include "kxp/xm_render.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    constexpr int kRate = 8000;
    if (size > (1 << 20))
        return 0;
    kxp::PrepareXmEngine(kRate, 1024);
    if (!kxp::LoadXmModule(data, size))
        return 0;
    kxp::StartXmModule(true);
    static std::vector<int16_t> out(2 * 4096);
    uint32_t seed = static_cast<uint32_t>(size) * 2654435761u;
    for (int done = 0; done < 2 * kRate;)
    {
        seed = seed * 1664525u + 1013904223u;
        const int frames = 1 + static_cast<int>((seed >> 8) % 4096);
        kxp::RenderXmModule(out.data(), frames);
        done += frames;
    }
    return 0;
}
