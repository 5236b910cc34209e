// Fuzz target: a module image of any kind loaded through the module front end at 8000 Hz
// (which picks the engine), then two seconds of the looping song rendered through the front
// end in calls of 1 to 4096 frames, their sizes drawn from a generator seeded by the input's
// length; then the module is released and freed.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kxp/module_front_end.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    constexpr int kRate = 8000;
    if (size > (1 << 20))
        return 0;
    if (!kxp::LoadModule(data, size, kRate, 1024))
        return 0;
    kxp::StartModule(true);
    static std::vector<int16_t> out(2 * 4096);
    uint32_t seed = static_cast<uint32_t>(size) * 2654435761u;
    for (int done = 0; done < 2 * kRate;)
    {
        seed = seed * 1664525u + 1013904223u;
        const int frames = 1 + static_cast<int>((seed >> 8) % 4096);
        kxp::RenderModule(out.data(), frames);
        done += frames;
    }
    kxp::ReleaseModule();
    kxp::FreeModule();
    return 0;
}
