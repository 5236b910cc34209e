// Fuzz target: a PSID or RSID tune loaded by the SID emulator, its first subtune initialised
// (the init routine bounded by the emulator's instruction limit) and a second of it rendered
// at 11025 Hz, as the SID music player drives it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sid/sid_emulator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1 << 17))
        return 0;
    sid::SidEmulator *emulator = sid::CreateSidEmulator(11025, size & 1);
    // A copy of exactly the input's size, so that a read past it is seen.
    const std::vector<uint8_t> bytes(data, data + size);
    const uint8_t *tune = emulator->LoadSidTune(bytes.empty() ? nullptr : bytes.data(), bytes.size());
    if (!tune)
        return 0;
    emulator->InitSidTune(tune, 0);
    std::vector<uint8_t> frames(4 * 1024);
    for (int block = 0; block < 11; ++block)
        emulator->RenderSid(frames.data(), uint16_t(frames.size()));
    emulator->StopSid();
    return 0;
}
