/*
 * Finds the first sequence in nested IFF chunks and turns its events into a song. NextChunk walks
 * the chunks at every level, the Find functions descend with it to the event data, and
 * ReadXmiEvents decodes that into a TickTimeline, which is then appended to the song. The chunks
 * point into the caller's data and own nothing, so that data has to outlive the whole read.
 */
#include "morv/sound/midi_sequencer/xmi_reader.h"

#include <cstring>

namespace
{
// One IFF chunk: its four-character id and its body, cut to the data that exists.
struct IffChunk
{
    const uint8_t *id = nullptr;
    const uint8_t *body = nullptr;
    size_t length = 0;
};

// The chunk at *position, moving *position past it (bodies are padded to even lengths).
bool NextChunk(const uint8_t *data, size_t size, size_t *position, IffChunk *chunk)
{
    // Ensures a full heading and keeps size - body from wrapping. A position pushed one past the
    // end by padding also stops here.
    if (*position + 8 > size)
        return false;
    const uint32_t claimed = ReadBig32(data + *position + 4);
    const size_t body = *position + 8;
    chunk->id = data + *position;
    chunk->body = data + body;
    chunk->length = claimed < size - body ? claimed : size - body;
    *position = body + chunk->length + (chunk->length & 1);
    return true;
}

bool IsChunk(const IffChunk &chunk, const char *id) { return memcmp(chunk.id, id, 4) == 0; }

// The form type is the first four bytes of the body. Both container ids pass, so callers that need
// one of them test the id as well.
bool IsForm(const IffChunk &chunk, const char *form_type)
{
    return chunk.length >= 4 && memcmp(chunk.body, form_type, 4) == 0 &&
           (IsChunk(chunk, "FORM") || IsChunk(chunk, "CAT "));
}

// The EVNT chunk of a "FORM" "XMID" sequence.
bool FindEvents(const IffChunk &sequence, IffChunk *events)
{
    // Starts after the four-byte form type, where the inner chunks begin.
    size_t position = 4;
    IffChunk chunk;
    while (NextChunk(sequence.body, sequence.length, &position, &chunk))
    {
        if (IsChunk(chunk, "EVNT"))
        {
            *events = chunk;
            return true;
        }
    }
    return false;
}

// The events of the first sequence in the file.
bool FindFirstSequenceEvents(const uint8_t *data, size_t size, IffChunk *events)
{
    size_t position = 0;
    IffChunk chunk;
    while (NextChunk(data, size, &position, &chunk))
    {
        // The first sequence decides the result: if it has no event chunk, later ones are not
        // tried. An XDIR form matches neither test and is stepped over to reach the catalogue
        // behind it.
        if (IsChunk(chunk, "FORM") && IsForm(chunk, "XMID"))
            return FindEvents(chunk, events);
        if (IsChunk(chunk, "CAT ") && IsForm(chunk, "XMID"))
        {
            size_t inner = 4;
            IffChunk sequence;
            while (NextChunk(chunk.body, chunk.length, &inner, &sequence))
            {
                if (IsChunk(sequence, "FORM") && IsForm(sequence, "XMID"))
                    return FindEvents(sequence, events);
            }
            return false;
        }
    }
    return false;
}

void ReadXmiEvents(const uint8_t *data, size_t size, TickTimeline *timeline)
{
    SongBytes bytes(data, size);
    uint64_t tick = 0;
    while (!bytes.AtEnd())
    {
        uint8_t status = 0;
        // Each delay byte adds its value, and the first byte of 0x80 or more is kept as the
        // status. So 0x7F 0x05 0x90 waits 127 + 5 = 132 ticks, or 1.1 seconds, before a note-on.
        while (bytes.ReadByte(&status) && status < 0x80)
            tick += status;
        if (status < 0x80)
            break;  // the data ended in a delay
        timeline->ExtendTo(tick);

        if (status < 0xF0)
        {
            uint8_t data1 = 0, data2 = 0;
            if (!ReadChannelData(&bytes, status, &data1, &data2))
                break;
            const MidiEvent event = ChannelEvent(status, data1, data2);
            // The raw status is tested, not the event's kind, because the duration follows even at
            // velocity 0. Left unread, its bytes would be taken for a delay or a status.
            if ((status & 0xF0) == 0x90)
            {
                // A note-on carries its duration; one with velocity 0 is a plain note-off.
                uint32_t duration = 0;
                if (!bytes.ReadVariableLength(&duration))
                    return;
                if (event.kind == kMidiEventNoteOn)
                {
                    timeline->AddEvent(tick, event);
                    MidiEvent note_off = event;
                    note_off.kind = kMidiEventNoteOff;
                    note_off.data2 = 0;
                    // This enters the timeline ahead of time: a note at tick 100 lasting 60 adds
                    // its end at 160 before an event at 110 is read. Ticks passed to AddEvent are
                    // therefore not in rising order.
                    timeline->AddEvent(tick + duration, note_off);
                    continue;
                }
            }
            timeline->AddEvent(tick, event);
            continue;
        }
        if (status == 0xFF)
        {
            uint8_t type = 0;
            const uint8_t *body = nullptr;
            uint32_t length = 0;
            if (!ReadMetaEvent(&bytes, &type, &body, &length))
                break;
            if (type == 0x2F)
                break;
            // ReadMetaEvent has already moved past the body, so other meta events, tempo among
            // them, are dropped without losing the place.
            continue;
        }
        if (status == 0xF0 || status == 0xF7)
        {
            if (!timeline->ReadSystemExclusive(&bytes, status, tick))
                break;
            continue;
        }
        break;
    }
}
}  // namespace

bool IsXmiData(const uint8_t *data, size_t size)
{
    // Twelve bytes cover the id, the length and the form type at offset 8.
    return size >= 12 && memcmp(data, "FORM", 4) == 0 &&
           (memcmp(data + 8, "XDIR", 4) == 0 || memcmp(data + 8, "XMID", 4) == 0);
}

bool ReadXmiSong(const uint8_t *data, size_t size, MidiSong *song, std::string *error)
{
    IffChunk events;
    // The search runs only once the magic test has passed, and the events chunk is filled only
    // when it succeeds.
    if (!IsXmiData(data, size) || !FindFirstSequenceEvents(data, size, &events))
    {
        *error = "not an XMI file with a sequence";
        return false;
    }
    TickTiming timing;
    timing.seconds_per_tick = 1.0 / kXmiTicksPerSecond;
    // With a fixed tick length set, the timeline needs no ticks a quarter note.
    timing.follows_tempo = false;
    TickTimeline timeline(timing);
    ReadXmiEvents(events.body, events.length, &timeline);
    timeline.AppendTo(song);
    // A sequence that breaks off early, or holds no events, still counts as read.
    return true;
}
