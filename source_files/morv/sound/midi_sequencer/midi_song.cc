/*
 * The shared pieces between the format readers and the finished song. SongBytes and the free
 * functions decode messages from raw bytes with bounds checks, and TickTimeline collects the
 * results with their ticks, in whatever order the tracks supply them. AppendTo comes last: it
 * sorts the entries, walks the tempo changes and writes events timed in seconds to the song.
 * System-exclusive bytes travel beside the events, which refer to them by offset.
 */
#include "morv/sound/midi_sequencer/midi_song.h"

#include <algorithm>

bool SongBytes::ReadByte(uint8_t *value)
{
    if (position_ >= size_)
        return false;
    *value = data_[position_++];
    return true;
}

bool SongBytes::PeekByte(uint8_t *value) const
{
    if (position_ >= size_)
        return false;
    *value = data_[position_];
    return true;
}

bool SongBytes::ReadVariableLength(uint32_t *value)
{
    uint32_t result = 0;
    for (int count = 0; count < 4; count++)
    {
        uint8_t byte = 0;
        if (!ReadByte(&byte))
            return false;
        // Each byte adds seven bits, high part first: 0x81 0x48 gives (1 << 7) | 0x48 = 200. Four
        // bytes hold at most 28 bits, so the shift loses nothing.
        result = (result << 7) | (byte & 0x7F);
        if ((byte & 0x80) == 0)
        {
            *value = result;
            return true;
        }
    }
    return false;
}

int ChannelDataBytes(uint8_t status)
{
    const uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

bool ReadChannelData(SongBytes *bytes, uint8_t status, uint8_t *data1, uint8_t *data2)
{
    *data1 = *data2 = 0;
    if (!bytes->ReadByte(data1))
        return false;
    if (ChannelDataBytes(status) == 2 && !bytes->ReadByte(data2))
        return false;
    // Or-ing the two bytes tests both high bits at once; for a one-byte message data2 is still 0
    // and has no effect.
    return ((*data1 | *data2) & 0x80) == 0;
}

MidiEvent ChannelEvent(uint8_t status, uint8_t data1, uint8_t data2)
{
    MidiEvent event;
    event.channel = status & 0x0F;
    event.data1 = data1;
    event.data2 = data2;
    switch (status & 0xF0)
    {
        case 0x80:
            event.kind = kMidiEventNoteOff;
            break;
        case 0x90:
            // Many files end notes with a velocity of 0, so the sink gets a plain note-off for
            // them.
            event.kind = data2 == 0 ? kMidiEventNoteOff : kMidiEventNoteOn;
            break;
        case 0xA0:
            event.kind = kMidiEventKeyPressure;
            break;
        case 0xB0:
            event.kind = kMidiEventController;
            break;
        case 0xC0:
            event.kind = kMidiEventProgramChange;
            break;
        case 0xD0:
            event.kind = kMidiEventChannelPressure;
            break;
        default:
            // Pitch bend: the file holds LSB first.
            event.kind = kMidiEventPitchBend;
            // The bytes E0 00 40 give data1 0x40 and data2 0x00, the bend's centre, matching the
            // sink's MSB-first parameters.
            event.data1 = data2;
            event.data2 = data1;
            break;
    }
    return event;
}

bool ReadMetaEvent(SongBytes *bytes, uint8_t *type, const uint8_t **body, uint32_t *length)
{
    if (!bytes->ReadByte(type) || !bytes->ReadVariableLength(length) ||
        *length > bytes->Remaining())
        return false;
    *body = bytes->Here();
    // The length was checked above, so this skip succeeds. The body is a pointer into the reader's
    // data, not a copy, and lives only as long as that data.
    bytes->Skip(*length);
    return true;
}

bool SongBytes::Skip(size_t count)
{
    // Compares with what remains instead of adding to position_, which a huge count could
    // overflow.
    if (count > Remaining())
    {
        position_ = size_;
        return false;
    }
    position_ += count;
    return true;
}

uint16_t ReadLittle16(const uint8_t *bytes) { return uint16_t(bytes[0] | (bytes[1] << 8)); }

uint16_t ReadBig16(const uint8_t *bytes) { return uint16_t((bytes[0] << 8) | bytes[1]); }

uint32_t ReadBig32(const uint8_t *bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) |
           uint32_t(bytes[3]);
}

void TickTimeline::AddEvent(uint64_t tick, const MidiEvent &event)
{
    // The list size before the push serves as the sequence number. Tempo changes draw from the
    // same numbering, so they keep their place among events of the same tick.
    events_.push_back({tick, events_.size(), false, 0, event});
    ExtendTo(tick);
}

void TickTimeline::AddTempo(uint64_t tick, uint32_t microseconds_per_quarter)
{
    events_.push_back({tick, events_.size(), true, microseconds_per_quarter, MidiEvent()});
    ExtendTo(tick);
}

bool TickTimeline::ReadSystemExclusive(SongBytes *bytes, uint8_t status, uint64_t tick)
{
    uint32_t length = 0;
    if (!bytes->ReadVariableLength(&length) || length > bytes->Remaining())
        return false;
    const uint8_t *body = bytes->Here();
    bytes->Skip(length);
    const uint8_t first = 0xF0;
    AddSystemExclusive(tick, &first, status == 0xF0 ? 1 : 0, body, length);
    return true;
}

void TickTimeline::AddSystemExclusive(uint64_t tick, const uint8_t *first, size_t first_length,
                                      const uint8_t *data, size_t length)
{
    MidiEvent event;
    event.kind = kMidiEventSystemExclusive;
    // The offset is relative to this timeline's own bytes until AppendTo rebases it.
    event.message_start = uint32_t(message_bytes_.size());
    event.message_length = uint32_t(first_length + length);
    message_bytes_.insert(message_bytes_.end(), first, first + first_length);
    message_bytes_.insert(message_bytes_.end(), data, data + length);
    AddEvent(tick, event);
}

void TickTimeline::ExtendTo(uint64_t tick) { end_tick_ = std::max(end_tick_, tick); }

void TickTimeline::AppendTo(MidiSong *song)
{
    // std::sort does not keep equal elements in order, so the sequence number decides between
    // entries on one tick.
    std::sort(events_.begin(), events_.end(), [](const TickEvent &a, const TickEvent &b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });

    const double start = song->length;
    // Taken before the insert below, while the size still marks where this timeline's bytes will
    // begin.
    const uint32_t message_base = uint32_t(song->message_bytes.size());
    song->message_bytes.insert(song->message_bytes.end(), message_bytes_.begin(),
                               message_bytes_.end());

    // Time runs piecewise: `time_at_tick` seconds at `tick_of_change`, then `seconds_per_tick`.
    double seconds_per_tick = timing_.seconds_per_tick;
    if (timing_.ticks_per_quarter > 0)
        seconds_per_tick = kDefaultMicrosecondsPerQuarter * 1e-6 / timing_.ticks_per_quarter;
    uint64_t tick_of_change = 0;
    double time_at_tick = start;
    auto time_of = [&](uint64_t tick) {
        return time_at_tick + double(tick - tick_of_change) * seconds_per_tick;
    };

    for (const TickEvent &entry : events_)
    {
        if (entry.is_tempo)
        {
            if (timing_.follows_tempo && timing_.ticks_per_quarter > 0)
            {
                // The new start time must be worked out first, with the old tick and rate still in
                // place. At 480 ticks a quarter, a change to 250000 at tick 960 lands at 1.0
                // second, and an event at tick 1440 then falls at 1.25 seconds.
                time_at_tick = time_of(entry.tick);
                tick_of_change = entry.tick;
                seconds_per_tick = entry.tempo * 1e-6 / timing_.ticks_per_quarter;
            }
            continue;
        }
        MidiEvent event = entry.event;
        event.time = time_of(entry.tick);
        if (event.kind == kMidiEventSystemExclusive)
            event.message_start += message_base;
        song->events.push_back(event);
    }
    // No entry lies past end_tick_, since each add extends it, so the last tempo applies here and
    // the tick difference cannot wrap.
    song->length = std::max(song->length, time_of(end_tick_));
    events_.clear();
    message_bytes_.clear();
}
