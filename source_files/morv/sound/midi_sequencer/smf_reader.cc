/*
 * Reads several containers of standard MIDI events into a song. Each reader checks its magic,
 * finds the track bytes and hands them to ReadStandardMidiTrack, which decodes them into a
 * TickTimeline; AppendTo then moves the timeline into the song. The RMI reader only locates the
 * embedded file and passes it to ReadStandardMidiSong, while GMF and RSXX share
 * ReadSingleTrackSong. Timing has to be settled before a timeline is made, because the timeline is
 * built from it.
 */
#include "morv/sound/midi_sequencer/smf_reader.h"

#include <cstring>

namespace
{
constexpr uint32_t kFixedTicksPerQuarter = 60;  // GMF and RSXX

bool ReadSingleTrackSong(const uint8_t *data, size_t size, size_t track_start, MidiSong *song,
                         std::string *error)
{
    // The magic tests do not promise that anything follows the header: a GMF of five bytes passes
    // its test and is turned away here.
    if (track_start >= size)
    {
        *error = "no track data";
        return false;
    }
    TickTiming timing;
    timing.ticks_per_quarter = kFixedTicksPerQuarter;
    TickTimeline timeline(timing);
    ReadStandardMidiTrack(data + track_start, size - track_start, 0, &timeline);
    timeline.AppendTo(song);
    return true;
}
}  // namespace

// Keeps an absolute tick by summing the deltas and gives each event that tick. Damage ends the
// loop without an error, so callers keep whatever was added up to there.
uint64_t ReadStandardMidiTrack(const uint8_t *data, size_t size, uint64_t start_tick,
                               TickTimeline *timeline)
{
    SongBytes bytes(data, size);
    uint64_t tick = start_tick;
    uint8_t running_status = 0;
    while (!bytes.AtEnd())
    {
        uint32_t delta = 0;
        if (!bytes.ReadVariableLength(&delta))
            break;
        tick += delta;
        // Done before the event is decoded, so the wait counts towards the timeline even when the
        // event adds nothing or breaks off.
        timeline->ExtendTo(tick);

        uint8_t status = 0;
        // Peeked, not read: under running status this byte is already the first data byte and must
        // stay for ReadChannelData. After 0x90 0x3C 0x40, a delta and then 0x3E 0x40 play another
        // note.
        if (!bytes.PeekByte(&status))
            break;
        if (status & 0x80)
            bytes.Skip(1);
        else if (running_status != 0)
            status = running_status;
        else
            break;  // data byte with no status to run on

        if (status < 0xF0)
        {
            running_status = status;
            uint8_t data1 = 0, data2 = 0;
            if (!ReadChannelData(&bytes, status, &data1, &data2))
                break;
            timeline->AddEvent(tick, ChannelEvent(status, data1, data2));
            continue;
        }

        // Meta and system-exclusive events cancel running status.
        running_status = 0;
        if (status == 0xFF)
        {
            uint8_t type = 0;
            const uint8_t *body = nullptr;
            uint32_t length = 0;
            if (!ReadMetaEvent(&bytes, &type, &body, &length))
                break;
            if (type == 0x2F)
                break;
            // Three bytes, high byte first, give microseconds a quarter note: 07 A1 20 is 500000,
            // or 120 beats a minute. The length test keeps the three reads within the body.
            if (type == 0x51 && length == 3)
                timeline->AddTempo(tick, (uint32_t(body[0]) << 16) | (body[1] << 8) | body[2]);
            continue;
        }
        if (status == 0xF0 || status == 0xF7)
        {
            if (!timeline->ReadSystemExclusive(&bytes, status, tick))
                break;
            continue;
        }
        break;  // system common and real-time bytes have no place in a file
    }
    return tick;
}

bool IsStandardMidiData(const uint8_t *data, size_t size)
{
    return size >= 4 && memcmp(data, "MThd", 4) == 0;
}

bool IsRmiData(const uint8_t *data, size_t size)
{
    return size >= 12 && memcmp(data, "RIFF", 4) == 0 && memcmp(data + 8, "RMID", 4) == 0;
}

bool IsGmfData(const uint8_t *data, size_t size)
{
    return size >= 4 && memcmp(data, "GMF", 3) == 0 && data[3] == 1;
}

bool IsRsxxData(const uint8_t *data, size_t size)
{
    if (size < 1)
        return false;
    const size_t header = data[0];
    // The lower bound keeps header - 16 from wrapping below zero, and the upper one keeps the six
    // compared bytes inside the data and leaves at least one byte for the track.
    return header > 92 && header < size && memcmp(data + header - 16, "rsxx}u", 6) == 0;
}

bool ReadStandardMidiSong(const uint8_t *data, size_t size, MidiSong *song, std::string *error)
{
    // Fourteen bytes cover the chunk id, its length and the three 16-bit fields read below.
    if (!IsStandardMidiData(data, size) || size < 14)
    {
        *error = "not a standard MIDI file";
        return false;
    }
    const uint32_t header_length = ReadBig32(data + 4);
    const uint16_t type = ReadBig16(data + 8);
    const uint16_t track_count = ReadBig16(data + 10);
    const uint16_t division = ReadBig16(data + 12);
    if (header_length < 6 || type > 2 || track_count == 0 || division == 0)
    {
        *error = "bad MIDI header";
        return false;
    }

    TickTiming timing;
    if (division & 0x8000)
    {
        // SMPTE time: frames a second (a negative byte) times ticks a frame.
        const int frames_per_second = -int8_t(division >> 8);
        const int ticks_per_frame = division & 0xFF;
        if (frames_per_second <= 0 || ticks_per_frame == 0)
        {
            *error = "bad MIDI time division";
            return false;
        }
        timing.seconds_per_tick = 1.0 / (frames_per_second * ticks_per_frame);
        timing.follows_tempo = false;
    }
    else
    {
        timing.ticks_per_quarter = division;
    }

    // Chunks after the header; a chunk claiming more than the file holds ends at its end.
    TickTimeline timeline(timing);
    // The header's own length is used, so a header longer than six bytes is stepped over whole.
    // One reaching past the data leaves no tracks to read.
    size_t position = 8 + size_t(header_length);
    int tracks_read = 0;
    // Room for a full chunk heading also keeps size - body from wrapping, and each round moves on
    // by at least those eight bytes.
    while (tracks_read < track_count && position + 8 <= size)
    {
        const uint32_t claimed = ReadBig32(data + position + 4);
        const size_t body = position + 8;
        const size_t length = claimed < size - body ? claimed : size - body;
        if (memcmp(data + position, "MTrk", 4) == 0)
        {
            if (type == 2)
            {
                // Each pattern of a type 2 file is a song of its own, played after the last.
                TickTimeline pattern(timing);
                ReadStandardMidiTrack(data + body, length, 0, &pattern);
                pattern.AppendTo(song);
            }
            else
            {
                // Every track starts at tick 0 on the one shared timeline, so the tracks sound
                // together and a tempo event in one of them governs all.
                ReadStandardMidiTrack(data + body, length, 0, &timeline);
            }
            tracks_read++;
        }
        // No padding is skipped after an odd length, unlike in the RIFF chunks of ReadRmiSong.
        // Chunks with other ids are passed over without counting as tracks.
        position = body + length;
    }
    if (tracks_read == 0)
    {
        *error = "no MIDI tracks";
        return false;
    }
    if (type != 2)
        timeline.AppendTo(song);
    return true;
}

bool ReadRmiSong(const uint8_t *data, size_t size, MidiSong *song, std::string *error)
{
    if (!IsRmiData(data, size))
    {
        *error = "not an RMI file";
        return false;
    }
    size_t position = 12;
    while (position + 8 <= size)
    {
        // RIFF lengths are little-endian, unlike those in the MIDI file inside.
        const uint32_t claimed = data[position + 4] | (data[position + 5] << 8) |
                                 (data[position + 6] << 16) | (uint32_t(data[position + 7]) << 24);
        const size_t body = position + 8;
        const size_t length = claimed < size - body ? claimed : size - body;
        if (memcmp(data + position, "data", 4) == 0)
            return ReadStandardMidiSong(data + body, length, song, error);
        // Bodies are padded to even lengths: one of 5 bytes moves the position on by 6. For a
        // cut-off chunk this may land one past the end, which the loop test catches.
        position = body + length + (length & 1);
    }
    *error = "RMI file without a data chunk";
    return false;
}

bool ReadGmfSong(const uint8_t *data, size_t size, MidiSong *song, std::string *error)
{
    if (!IsGmfData(data, size))
    {
        *error = "not a GMF file";
        return false;
    }
    return ReadSingleTrackSong(data, size, 7, song, error);
}

bool ReadRsxxSong(const uint8_t *data, size_t size, MidiSong *song, std::string *error)
{
    if (!IsRsxxData(data, size))
    {
        *error = "not an RSXX file";
        return false;
    }
    return ReadSingleTrackSong(data, size, data[0], song, error);
}
