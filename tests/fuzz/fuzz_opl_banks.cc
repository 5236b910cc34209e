// Fuzz target: an OPL instrument bank, loaded by the synthesizer's format detection and by
// each of the four readers on its own, then a few notes played with what was loaded.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "opl/opl_banks.h"
#include "opl/opl_synth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    // Exactly the input's bytes, so that a read past them is found.
    const std::vector<uint8_t> bytes(data, data + size);
    opl::OplSynth synth(11025);
    synth.LoadBank(bytes.data(), bytes.size());
    for (auto reader : {opl::LoadWoplBank, opl::LoadOp2Bank, opl::LoadAilBank, opl::LoadTmbBank})
    {
        opl::OplInstrumentMap map;
        reader(&map, bytes.data(), bytes.size());
    }
    int16_t frames[2 * 64];
    int count = 0;
    for (const auto &entry : synth.Instruments())
    {
        if (++count > 24)
            break;
        const int channel = entry.first & 0x80 ? 9 : count % 9;
        synth.ProgramChange(channel, entry.first >> 8);
        synth.NoteOn(channel, entry.first & 0x7F, 100);
        synth.Render(frames, 8);
    }
    synth.Render(frames, 64);
    return 0;
}
