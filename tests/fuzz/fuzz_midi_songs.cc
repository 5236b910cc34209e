// Fuzz target: first byte the song kind (bits 0-1: 0 the MIDI family, known by its bytes;
// 1, 2, 3 IMF at 280, 560 or 700 ticks a second), then the song data, loaded by the MIDI
// sequencer and rendered for a bounded number of frames into a sink that takes every call.

#include <cstddef>
#include <cstdint>

#include "kri/file.h"
#include "morv/sound/midi_sequencer/midi_sequencer.h"

namespace
{
void NoteOn(void *, uint8_t, uint8_t, uint8_t) {}
void NoteOff(void *, uint8_t, uint8_t) {}
void Pressure(void *, uint8_t, uint8_t) {}
void Controller(void *, uint8_t, uint8_t, uint8_t) {}
void SystemExclusive(void *, const uint8_t *data, size_t length)
{
    // Touch every byte, so that a message outside the song's bytes is found.
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < length; i++)
        sum += data[i];
}
void OplRegister(void *, uint16_t, uint8_t) {}
void RenderPcm(void *, uint8_t *buffer, size_t bytes)
{
    for (size_t i = 0; i < bytes; i++)
        buffer[i] = 0;
}

MidiSink MakeSink()
{
    MidiSink sink;
    sink.note_on = NoteOn;
    sink.note_off = NoteOff;
    sink.key_pressure = Controller;
    sink.channel_pressure = Pressure;
    sink.controller = Controller;
    sink.program_change = Pressure;
    sink.pitch_bend = Controller;
    sink.system_exclusive = SystemExclusive;
    sink.opl_register = OplRegister;
    sink.render_pcm = RenderPcm;
    sink.output_rate = 11025;
    sink.frame_size = 4;
    return sink;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const MidiSink sink = MakeSink();
    static const uint16_t kImfRates[4] = {0, 280, 560, 700};
    if (size < 1 || size > (1 << 20))
        return 0;
    MidiSequencer sequencer;
    sequencer.SetSink(&sink);
    MemFile file(data + 1, int(size - 1));
    if (!sequencer.LoadSong(&file, kImfRates[data[0] & 3]))
        return 0;
    uint8_t buffer[4 * 1024];
    for (int pass = 0; pass < 2; pass++)
    {
        for (int i = 0; i < 16 && !sequencer.IsSongFinished(); i++)
            sequencer.Render(buffer, sizeof(buffer));
        sequencer.Rewind();
    }
    return 0;
}
