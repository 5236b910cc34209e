// Fuzz target: first byte the IMF rate (bits 0-1: 280, 560, 700 or 280 ticks a second), then
// IMF data loaded by the MIDI sequencer and rendered for at most two seconds through
// the OPL synthesizer, as the IMF player drives it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kri/file.h"
#include "morv/sound/midi_sequencer/midi_sequencer.h"
#include "opl/opl_synth.h"

namespace
{
opl::OplSynth *synth = nullptr;

MidiSink MakeSink()
{
    MidiSink sink;
    sink.opl_register = [](void *, uint16_t chip_register, uint8_t value) { synth->WriteRegister(chip_register, value); };
    sink.render_pcm = [](void *, uint8_t *buffer, size_t bytes) {
        synth->Render(reinterpret_cast<int16_t *>(buffer), bytes / 4);
    };
    sink.output_rate = 11025;
    sink.frame_size = 4;
    return sink;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const uint16_t kImfRates[4] = {280, 280, 560, 700};
    if (size < 1 || size > (1 << 20))
        return 0;
    static opl::OplSynth shared(11025);
    synth = &shared;
    shared.Reset();
    static const MidiSink sink = MakeSink();
    MidiSequencer sequencer;
    sequencer.SetSink(&sink);
    MemFile file(data + 1, int(size - 1));
    if (!sequencer.LoadSong(&file, kImfRates[data[0] & 3]))
        return 0;
    // At most two seconds of the song.
    std::vector<uint8_t> buffer(4 * 1024);
    for (int block = 0; block < 22 && !sequencer.IsSongFinished(); ++block)
        sequencer.Render(buffer.data(), buffer.size());
    return 0;
}
