// A song as the sequencer plays it: one list of channel events, system-exclusive messages
// and OPL register writes in time order, with their times in seconds from the start.
//
// Every format reader (standard MIDI and its wrappers, MUS, XMI, IMF) turns its data into
// this record, so the sequencer itself knows no format. The readers that count in ticks
// under a tempo map collect their events into a `TickTimeline`, which orders them and turns
// ticks into seconds. A song never holds more events than its data has bytes, whatever the
// data claims.

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum MidiEventKind : uint8_t
{
    kMidiEventNoteOff,
    kMidiEventNoteOn,
    kMidiEventKeyPressure,
    kMidiEventController,
    kMidiEventProgramChange,
    kMidiEventChannelPressure,
    kMidiEventPitchBend,       // data1 the MSB, data2 the LSB
    kMidiEventSystemExclusive, // the bytes in MidiSong::message_bytes
    kMidiEventOplRegister,     // opl_register and data1 the value
};

struct MidiEvent
{
    double time = 0.0;  // seconds from the song's start
    MidiEventKind kind = kMidiEventNoteOff;
    uint8_t channel = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    uint16_t opl_register = 0;
    uint32_t message_start = 0;   // system exclusive: offset into message_bytes
    uint32_t message_length = 0;  // and its length
};

struct MidiSong
{
    std::vector<MidiEvent> events;  // in the order they are played
    std::vector<uint8_t> message_bytes;
    double length = 0.0;  // seconds, at least the last event's time
};

// A cursor over a reader's bytes that never reads past the end.
class SongBytes
{
public:
    SongBytes(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    size_t Position() const { return position_; }
    size_t Remaining() const { return size_ - position_; }
    bool AtEnd() const { return position_ >= size_; }
    const uint8_t *Here() const { return data_ + position_; }

    bool ReadByte(uint8_t *value);
    bool PeekByte(uint8_t *value) const;
    // A standard MIDI variable-length number (7 bits a byte, high bit set on all but the
    // last); false when it runs out of data or past four bytes.
    bool ReadVariableLength(uint32_t *value);
    // Moves on by count bytes; false (and at the end) when fewer remain.
    bool Skip(size_t count);

private:
    const uint8_t *data_;
    size_t size_;
    size_t position_ = 0;
};

// The shared pieces of the event-stream readers (standard MIDI and XMI).
// The number of data bytes after a channel status.
int ChannelDataBytes(uint8_t status);
// The data bytes of a channel message with this status; false when the data runs out or a
// byte has its high bit set.
bool ReadChannelData(SongBytes *bytes, uint8_t status, uint8_t *data1, uint8_t *data2);
// A channel message into an event; note-on with velocity 0 is a note-off, and pitch bend's
// bytes (LSB first in the data) are swapped.
MidiEvent ChannelEvent(uint8_t status, uint8_t data1, uint8_t data2);
// A meta event after its 0xFF: its type and body, the cursor moved past it; false when the
// data runs out.
bool ReadMetaEvent(SongBytes *bytes, uint8_t *type, const uint8_t **body, uint32_t *length);

uint16_t ReadLittle16(const uint8_t *bytes);
uint16_t ReadBig16(const uint8_t *bytes);
uint32_t ReadBig32(const uint8_t *bytes);

// How a timeline's ticks become time.
struct TickTiming
{
    // Ticks per quarter note under the tempo map; 0 with seconds_per_tick for a fixed rate.
    uint32_t ticks_per_quarter = 0;
    double seconds_per_tick = 0.0;
    // Honour tempo changes (a fixed-rate format ignores them).
    bool follows_tempo = true;
};

// Events gathered in ticks from one or more tracks, made into a song. Events at one tick
// keep the order they were added in, so the tracks of a file merge by time with the
// earlier track first.
class TickTimeline
{
public:
    explicit TickTimeline(const TickTiming &timing) : timing_(timing) {}

    void AddEvent(uint64_t tick, const MidiEvent &event);
    void AddTempo(uint64_t tick, uint32_t microseconds_per_quarter);
    void AddSystemExclusive(uint64_t tick, const uint8_t *first, size_t first_length,
                            const uint8_t *data, size_t length);
    // A system-exclusive event after its status (0xF0, or 0xF7 for an escaped one, which
    // gets no leading 0xF0), its length first; false when the data runs out.
    bool ReadSystemExclusive(SongBytes *bytes, uint8_t status, uint64_t tick);
    // The song lasts at least until this tick (an end-of-track marker, a note's end).
    void ExtendTo(uint64_t tick);
    uint64_t EndTick() const { return end_tick_; }

    // Appends the events, in time order, to `song` with their times in seconds, starting
    // at `song`'s current length, which then becomes the end of this timeline; the tempo
    // starts at 120 beats a minute.
    void AppendTo(MidiSong *song);

private:
    struct TickEvent
    {
        uint64_t tick;
        uint64_t order;
        bool is_tempo;
        uint32_t tempo;
        MidiEvent event;
    };

    TickTiming timing_;
    std::vector<TickEvent> events_;
    std::vector<uint8_t> message_bytes_;
    uint64_t end_tick_ = 0;
};

static constexpr uint32_t kDefaultMicrosecondsPerQuarter = 500000;
