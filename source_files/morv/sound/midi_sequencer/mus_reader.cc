/*
 * Turns a block of MUS bytes into a time-ordered list of MIDI events in one pass. ReadMusSong
 * checks the header, then loops over descriptor bytes, each giving an event type, a channel and a
 * flag for a delay after the event. Small helpers map channels, limit values and decode delays;
 * the running tick, the last volume of each channel and the end flag carry over from one round to
 * the next. Events are pushed as they are read, so when the score breaks off, the earlier ones
 * stay in the song and the answer is still true.
 */
#include "morv/sound/midi_sequencer/mus_reader.h"

#include <algorithm>
#include <cstring>

namespace
{
enum MusEventType
{
    kMusReleaseNote = 0,
    kMusPlayNote = 1,
    kMusPitchBend = 2,
    kMusSystemEvent = 3,
    kMusController = 4,
    kMusMeasureEnd = 5,
    kMusScoreEnd = 6,
    kMusUnused = 7,
};

constexpr int kMusHeaderSize = 16;
constexpr uint8_t kMusPercussionChannel = 15;
constexpr uint8_t kMidiPercussionChannel = 9;

// MIDI controller numbers by MUS controller (1..9) and by system event (10..14); 0 is the
// program change, handled apart.
constexpr int kMidiControllerOf[15] = {-1, 0, 1, 7, 10, 11, 91, 93, 64, 67,
                                       120, 123, 126, 127, 121};

uint8_t MidiChannelOf(uint8_t mus_channel)
{
    // Tested first, since 15 would otherwise become 16, outside the channel range of 0 to 15. Of
    // the others, 8 stays 8, 9 becomes 10 and 14 becomes 15.
    if (mus_channel == kMusPercussionChannel)
        return kMidiPercussionChannel;
    return mus_channel >= kMidiPercussionChannel ? mus_channel + 1 : mus_channel;
}

uint8_t ClampToMidi(uint8_t value) { return std::min<uint8_t>(value, 127); }

// MUS delays: 7 bits a byte, high bit set on all but the last; longer than five bytes is
// broken data.
bool ReadMusDelay(SongBytes *bytes, uint64_t *delay)
{
    uint64_t result = 0;
    for (int count = 0; count < 5; count++)
    {
        uint8_t byte = 0;
        if (!bytes->ReadByte(&byte))
            return false;
        // The most significant group comes first: the bytes 0x81 0x00 give (1 << 7) | 0, or 128
        // ticks.
        result = (result << 7) | (byte & 0x7F);
        if ((byte & 0x80) == 0)
        {
            *delay = result;
            return true;
        }
    }
    return false;
}
}  // namespace

bool IsMusData(const uint8_t *data, size_t size)
{
    return size >= 4 && memcmp(data, "MUS\x1A", 4) == 0;
}

bool ReadMusSong(const uint8_t *data, size_t size, MidiSong *song, std::string *error)
{
    // The sixteen-byte minimum also keeps the read of the score offset, at bytes 6 and 7, within
    // the data.
    if (!IsMusData(data, size) || size < kMusHeaderSize)
    {
        *error = "not a MUS lump";
        return false;
    }
    // The score runs to its end event: the length word is not trusted, as writers get it
    // wrong, and the data's end bounds the score either way.
    const size_t score_start = ReadLittle16(data + 6);
    // Without this test the size passed to SongBytes would wrap around to a huge value.
    if (score_start >= size)
    {
        *error = "MUS score starts past the data";
        return false;
    }
    SongBytes bytes(data + score_start, size - score_start);

    // Indexed by the MUS channel, before it is mapped to a MIDI one.
    uint8_t last_volume[16];
    memset(last_volume, 127, sizeof(last_volume));
    uint64_t tick = 0;
    bool ended = false;
    while (!ended && !bytes.AtEnd())
    {
        uint8_t descriptor = 0;
        bytes.ReadByte(&descriptor);
        const bool delay_follows = descriptor & 0x80;
        const int type = (descriptor >> 4) & 7;
        const uint8_t mus_channel = descriptor & 0x0F;

        MidiEvent event;
        // The divisor is a double, so fractions of a second are kept: tick 70 falls at 0.5
        // seconds.
        event.time = tick / kMusTicksPerSecond;
        event.channel = MidiChannelOf(mus_channel);
        bool has_event = true;
        uint8_t first = 0, second = 0;
        switch (type)
        {
            case kMusReleaseNote:
                if (!bytes.ReadByte(&first))
                    ended = true;
                event.kind = kMidiEventNoteOff;
                event.data1 = first & 0x7F;
                break;
            case kMusPlayNote:
                // The volume byte is there only when the note byte has its high bit set. For
                // example, 0xBC 0x64 plays note 60 at volume 100, and a later 0x3C alone repeats
                // both.
                if (!bytes.ReadByte(&first) || ((first & 0x80) && !bytes.ReadByte(&second)))
                {
                    ended = true;
                    break;
                }
                if (first & 0x80)
                    last_volume[mus_channel] = ClampToMidi(second);
                event.kind = kMidiEventNoteOn;
                event.data1 = first & 0x7F;
                event.data2 = last_volume[mus_channel];
                break;
            case kMusPitchBend:
                if (!bytes.ReadByte(&first))
                    ended = true;
                // 0..255 with 128 centred is the top 8 bits of MIDI's 14.
                event.kind = kMidiEventPitchBend;
                // The upper seven bits go to data1 and the lowest bit to the top of data2. So 128
                // gives 64 and 0, the exact centre 8192, and 255 gives 127 and 64, or 16320.
                event.data1 = first >> 1;
                event.data2 = (first & 1) << 6;
                break;
            case kMusSystemEvent:
                if (!bytes.ReadByte(&first))
                    ended = true;
                // A number outside the table's system range drops the event, but its delay is
                // still read below, so later events keep their time.
                has_event = first >= 10 && first <= 14;
                event.kind = kMidiEventController;
                event.data1 = has_event ? uint8_t(kMidiControllerOf[first]) : 0;
                event.data2 = 0;
                break;
            case kMusController:
                if (!bytes.ReadByte(&first) || !bytes.ReadByte(&second))
                {
                    ended = true;
                    break;
                }
                if (first == 0)
                {
                    event.kind = kMidiEventProgramChange;
                    event.data1 = ClampToMidi(second);
                }
                else
                {
                    // Zero was taken above, so the -1 at the head of the table is not reached;
                    // controller 3, for one, becomes 7.
                    has_event = first <= 9;
                    event.kind = kMidiEventController;
                    event.data1 = has_event ? uint8_t(kMidiControllerOf[first]) : 0;
                    event.data2 = ClampToMidi(second);
                }
                break;
            case kMusMeasureEnd:
                has_event = false;
                break;
            case kMusScoreEnd:
                has_event = false;
                ended = true;
                break;
            default:  // kMusUnused carries one byte
                has_event = false;
                if (!bytes.ReadByte(&first))
                    ended = true;
                break;
        }
        // A half-read event must not be pushed, as its data bytes may be missing. A score end also
        // sets the flag but goes on, having no event to push.
        if (ended && type != kMusScoreEnd)
            break;  // the event broke off
        if (has_event)
            song->events.push_back(event);
        if (!ended && delay_follows)
        {
            uint64_t delay = 0;
            if (!ReadMusDelay(&bytes, &delay))
                break;
            tick += delay;
        }
    }
    song->length = tick / kMusTicksPerSecond;
    if (!song->events.empty())
        song->length = std::max(song->length, song->events.back().time);
    return true;
}
