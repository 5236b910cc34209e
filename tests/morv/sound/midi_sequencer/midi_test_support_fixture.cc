/*
 * Gives the tests a sink that writes down each call it gets, songs built byte by byte, and a
 * reading of MIDI and WAD files made without the sequencer. The recorder counts frames only when
 * PCM is rendered, so a call carries the number of frames rendered before it. The song writers
 * build on the small Append helpers, and the functions that list expected calls or ticks must
 * change together with the writer they describe. The MIDI readers share one walk, which first
 * gathers ticks and tempo changes and then turns ticks into seconds.
 */
#include "morv/sound/midi_sequencer/midi_test_support.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>

// The callbacks capture nothing, so they can be stored as plain function pointers and find their
// object through `user_data`. That pointer is this object's address: a copied recorder's sink
// would still write into the one it was copied from, so use the recorder where it was constructed.
RecordingSink::RecordingSink(uint32_t rate, uint32_t frame_size)
{
    sink_.user_data = this;
    sink_.output_rate = rate;
    sink_.frame_size = frame_size;
    sink_.note_on = [](void *user, uint8_t channel, uint8_t note, uint8_t velocity) {
        static_cast<RecordingSink *>(user)->Record("on " + std::to_string(channel) + " " +
                                                   std::to_string(note) + " " +
                                                   std::to_string(velocity));
    };
    sink_.note_off = [](void *user, uint8_t channel, uint8_t note) {
        static_cast<RecordingSink *>(user)->Record("off " + std::to_string(channel) + " " +
                                                   std::to_string(note));
    };
    sink_.key_pressure = [](void *user, uint8_t channel, uint8_t note, uint8_t value) {
        static_cast<RecordingSink *>(user)->Record("touch " + std::to_string(channel) + " " +
                                                   std::to_string(note) + " " +
                                                   std::to_string(value));
    };
    sink_.channel_pressure = [](void *user, uint8_t channel, uint8_t value) {
        static_cast<RecordingSink *>(user)->Record("pressure " + std::to_string(channel) + " " +
                                                   std::to_string(value));
    };
    sink_.controller = [](void *user, uint8_t channel, uint8_t controller, uint8_t value) {
        static_cast<RecordingSink *>(user)->Record("cc " + std::to_string(channel) + " " +
                                                   std::to_string(controller) + " " +
                                                   std::to_string(value));
    };
    sink_.program_change = [](void *user, uint8_t channel, uint8_t program) {
        static_cast<RecordingSink *>(user)->Record("program " + std::to_string(channel) + " " +
                                                   std::to_string(program));
    };
    // The high seven bits come before the low ones in the text, the reverse of their order in a
    // MIDI file: the bytes E0 10 40 are recorded as "bend 0 64 16".
    sink_.pitch_bend = [](void *user, uint8_t channel, uint8_t msb, uint8_t lsb) {
        static_cast<RecordingSink *>(user)->Record("bend " + std::to_string(channel) + " " +
                                                   std::to_string(msb) + " " +
                                                   std::to_string(lsb));
    };
    sink_.system_exclusive = [](void *user, const uint8_t *data, size_t length) {
        std::string text = "sysex";
        for (size_t i = 0; i < length; i++)
        {
            // A space, two hex digits and the NUL fill the four characters exactly.
            char hex[4];
            snprintf(hex, sizeof(hex), " %02x", data[i]);
            text += hex;
        }
        static_cast<RecordingSink *>(user)->Record(text);
    };
    sink_.opl_register = [](void *user, uint16_t opl_register, uint8_t value) {
        static_cast<RecordingSink *>(user)->Record("opl " + std::to_string(opl_register) + " " +
                                                   std::to_string(value));
    };
    // The buffer is filled with silence, since only the amount asked for matters. This is the one
    // callback that moves the frame count. The division drops a partial frame: 296 bytes at 8
    // bytes a frame count as 37 frames, and 300 would too. The frame size must not be zero.
    sink_.render_pcm = [](void *user, uint8_t *buffer, size_t bytes) {
        RecordingSink *sink = static_cast<RecordingSink *>(user);
        for (size_t i = 0; i < bytes; i++)
            buffer[i] = 0;
        sink->frames_ += bytes / sink->sink_.frame_size;
    };
}

// The frame count goes back to zero along with the calls, so that a second pass over a rewound
// song records the same frames as the first and the two lists can be compared directly.
void RecordingSink::Clear()
{
    calls_.clear();
    frames_ = 0;
}

// Each call gets a line of its own, so that a failed comparison in gtest shows which calls differ
// rather than two unreadable vectors.
std::string FormatSinkCalls(const std::vector<SinkCall> &calls)
{
    std::string text;
    for (const SinkCall &call : calls)
        text += std::to_string(call.frame) + ": " + call.text + "\n";
    return text;
}

void AppendVariableLength(Bytes *bytes, uint32_t value)
{
    // Five groups of seven bits are enough for any 32-bit value.
    uint8_t groups[5];
    int count = 0;
    // The groups come out lowest first and are written highest first, each but the last with its
    // top bit set. 200 splits into 0x48 and 0x01 and is written 0x81 0x48. Testing after the first
    // group lets zero still produce one byte.
    do
    {
        groups[count++] = value & 0x7F;
        value >>= 7;
    } while (value != 0);
    while (count > 1)
        bytes->push_back(groups[--count] | 0x80);
    bytes->push_back(groups[0]);
}

// Only the low 16 bits are written; anything above them is dropped by the casts.
void AppendBig16(Bytes *bytes, uint32_t value)
{
    bytes->push_back(uint8_t(value >> 8));
    bytes->push_back(uint8_t(value));
}

void AppendBig32(Bytes *bytes, uint32_t value)
{
    AppendBig16(bytes, value >> 16);
    AppendBig16(bytes, value & 0xFFFF);
}

void AppendLittle16(Bytes *bytes, uint32_t value)
{
    bytes->push_back(uint8_t(value));
    bytes->push_back(uint8_t(value >> 8));
}

void AppendLittle32(Bytes *bytes, uint32_t value)
{
    AppendLittle16(bytes, value & 0xFFFF);
    AppendLittle16(bytes, value >> 16);
}

void AppendText(Bytes *bytes, const char *text)
{
    while (*text)
        bytes->push_back(uint8_t(*text++));
}

// Track bodies are copied as given: the caller supplies the delta times and the end-of-track
// event. The track count comes from the list, so an empty list makes a bare 14-byte header that
// announces no tracks.
Bytes MakeStandardMidi(uint16_t type, uint16_t division, const std::vector<Bytes> &tracks)
{
    Bytes file;
    AppendText(&file, "MThd");
    AppendBig32(&file, 6);
    AppendBig16(&file, type);
    AppendBig16(&file, uint16_t(tracks.size()));
    AppendBig16(&file, division);
    for (const Bytes &track : tracks)
    {
        AppendText(&file, "MTrk");
        AppendBig32(&file, uint32_t(track.size()));
        file.insert(file.end(), track.begin(), track.end());
    }
    return file;
}

Bytes WrapInRmi(const Bytes &standard_midi)
{
    Bytes file;
    AppendText(&file, "RIFF");
    // The RIFF size counts what follows it: 4 bytes of form type, 8 of the "data" chunk's header,
    // and the song. A song of 72 bytes gives 84 here and a file of 92.
    AppendLittle32(&file, uint32_t(4 + 8 + standard_midi.size()));
    AppendText(&file, "RMID");
    AppendText(&file, "data");
    AppendLittle32(&file, uint32_t(standard_midi.size()));
    file.insert(file.end(), standard_midi.begin(), standard_midi.end());
    return file;
}

Bytes MakeTempoSong()
{
    // The F0 event's length of 5 includes its closing F7, while the F7 escape's two bytes are sent
    // without the F7 that introduces them. The expected texts in TempoSongCalls depend on this
    // difference. A changed delta time here moves every later event, so the ticks there must
    // follow.
    Bytes track = {
        0x00, 0xC0, 0x05,                                // program 5
        0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7,  // GM on
        0x60, 0x90, 60, 100,                             // tick 96
        0x30, 64, 90,                                    // tick 144, running status
        0x30, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90,        // tick 192: 250000 us a quarter
        0x00, 0x80, 64, 0,                               // after a meta, a status again
        0x60, 0x90, 60, 0,                               // tick 288: velocity 0 is a note-off
        0x00, 0xE0, 0x10, 0x40,                          // bend LSB 0x10, MSB 0x40
        0x00, 0xB0, 7, 99,                               // controller
        0x00, 0xA0, 60, 20,                              // key pressure
        0x00, 0xD0, 30,                                  // channel pressure
        0x60, 0xF7, 0x02, 0xF3, 0x01,                    // tick 384: an F7 escape
        0x60, 0xFF, 0x2F, 0x00,                          // end at tick 480
    };
    return MakeStandardMidi(0, 96, {track});
}

std::vector<SinkCall> TempoSongCalls()
{
    // 96 ticks a quarter: 0.5 s a quarter until tick 192, then 0.25 s.
    auto frame = [](int tick) {
        // Tick 144 is 0.75 s, frame 33075; tick 288 is 1.0 + 96 * 0.25 / 96 = 1.25 s, frame 55125.
        // Tick 192 gives 1.0 s by either branch.
        const double time = tick <= 192 ? tick * 0.5 / 96 : 1.0 + (tick - 192) * 0.25 / 96;
        return uint64_t(std::llround(time * 44100));
    };
    // Calls at one tick stand in the order of their events in the track. The tempo change and the
    // end of the track reach the sink as no call.
    return {
        {frame(0), "program 0 5"},   {frame(0), "sysex f0 7e 7f 09 01 f7"},
        {frame(96), "on 0 60 100"},  {frame(144), "on 0 64 90"},
        {frame(192), "off 0 64"},    {frame(288), "off 0 60"},
        {frame(288), "bend 0 64 16"}, {frame(288), "cc 0 7 99"},
        {frame(288), "touch 0 60 20"}, {frame(288), "pressure 0 30"},
        {frame(384), "sysex f3 01"},
    };
}

Bytes MakeXmi(const Bytes &events)
{
    auto chunk = [](const char *id, const Bytes &body) {
        Bytes bytes;
        AppendText(&bytes, id);
        AppendBig32(&bytes, uint32_t(body.size()));
        bytes.insert(bytes.end(), body.begin(), body.end());
        // An odd body is followed by a zero byte that the length does not count, so the next chunk
        // starts at an even distance: 11 bytes of events are announced as 11 and take up 8 + 12.
        if (body.size() & 1)
            bytes.push_back(0);
        return bytes;
    };
    // A FORM or CAT body is a four-letter type followed by finished chunks, so nesting works from
    // the inside out: the result of `join` becomes the body of the next `chunk`.
    auto join = [](const char *type, std::vector<Bytes> parts) {
        Bytes bytes;
        AppendText(&bytes, type);
        for (const Bytes &part : parts)
            bytes.insert(bytes.end(), part.begin(), part.end());
        return bytes;
    };
    const Bytes info = chunk("FORM", join("XDIR", {chunk("INFO", {1, 0})}));
    const Bytes timbres = chunk("TIMB", {0, 0});
    const Bytes sequence = chunk("FORM", join("XMID", {timbres, chunk("EVNT", events)}));
    const Bytes catalogue = chunk("CAT ", join("XMID", {sequence}));
    Bytes file = info;
    file.insert(file.end(), catalogue.begin(), catalogue.end());
    return file;
}

Bytes MakeImfRecords()
{
    Bytes records;
    // A delay counts from its own write to the next one, so the 56 in the third row places the
    // fourth write at tick 56, and 280 and 1 then lead to 336 and 337. The first row also makes
    // the file begin with two zero bytes, where a type 1 file has its length.
    const int rows[][3] = {{0, 0, 0}, {0x20, 0x01, 0}, {0xA0, 0x44, 56}, {0xB0, 0x32, 280},
                           {0xB0, 0x12, 1}, {0xBD, 0x00, 0}};
    for (const auto &row : rows)
    {
        records.push_back(uint8_t(row[0]));
        records.push_back(uint8_t(row[1]));
        AppendLittle16(&records, uint32_t(row[2]));
    }
    return records;
}

Bytes MakeImfSong(int type, const std::vector<ImfNote> &notes)
{
    Bytes records;
    const auto write = [&records](int chip_register, int value, int delay) {
        records.push_back(uint8_t(chip_register));
        records.push_back(uint8_t(value));
        AppendLittle16(&records, uint32_t(delay));
    };
    write(0x00, 0x00, 0);  // the customary empty first record
    write(0x01, 0x20, 0);  // waveform select
    // Each channel is set up once, at its first note in the list. The set-up records all have
    // delay 0 and come before any note, so the first key-on stays at tick 0, as ImfNoteOnTicks
    // assumes. The channel indexes this array and must be 0 to 8.
    bool set_up[9] = {};
    for (const ImfNote &note : notes)
    {
        if (set_up[note.channel])
            continue;
        set_up[note.channel] = true;
        // OPL operator registers come in groups of three channels, 8 apart, with a channel's
        // second operator 3 above its first. Channel 4 gives 8 + 1 = 9, so its operators are at
        // offsets 9 and 12. The 0xC0 register goes by channel number instead.
        const int op = (note.channel / 3) * 8 + note.channel % 3;
        const int rows[][2] = {{0x20 + op, 0x21}, {0x40 + op, 0x3F}, {0x60 + op, 0x00}, {0x80 + op, 0x0F},
                               {0xE0 + op, 0x00}, {0x23 + op, 0x21}, {0x43 + op, 0x00}, {0x63 + op, 0xF0},
                               {0x83 + op, 0x0F}, {0xE3 + op, 0x00}, {0xC0 + note.channel, 0x00}};
        for (const auto &row : rows)
            write(row[0], row[1], 0);
    }
    for (const ImfNote &note : notes)
    {
        // The F-number has ten bits: the low eight go to 0xA0, the top two share 0xB0 with the
        // block. F-number 580 (0x244) in block 4 gives 0x44 and 0x12, and 0x32 with the key-on bit
        // 0x20.
        const int high = note.block << 2 | note.fnum >> 8;
        write(0xA0 + note.channel, note.fnum & 0xFF, 0);
        write(0xB0 + note.channel, 0x20 | high, note.ticks);
        // Key-off repeats the block and the high F-number bits, so the pitch stays the same while
        // the note is released.
        write(0xB0 + note.channel, high, note.gap);
    }
    if (type == 0)
        return records;
    Bytes song;
    // The length counts the records and not itself. It has 16 bits, which limits a type 1 song to
    // 16383 records of four bytes.
    AppendLittle16(&song, uint32_t(records.size()));
    song.insert(song.end(), records.begin(), records.end());
    return song;
}

// Follows the delays MakeImfSong writes: a note of 56 ticks and a gap of 280 puts the next key-on
// at 336.
std::vector<uint64_t> ImfNoteOnTicks(const std::vector<ImfNote> &notes)
{
    std::vector<uint64_t> ticks;
    uint64_t tick = 0;
    for (const ImfNote &note : notes)
    {
        ticks.push_back(tick);
        tick += uint64_t(note.ticks + note.gap);
    }
    return ticks;
}

// F-number 580 in block 4 is 580 * 49716 / 65536, about 440 Hz; each block higher doubles it.
double OplNoteFrequency(int fnum, int block) { return fnum * 49716.0 * std::pow(2.0, block - 20); }

Bytes MakeMus(const Bytes &score)
{
    Bytes song;
    AppendText(&song, "MUS\x1A");
    AppendLittle16(&song, uint32_t(score.size()));
    // Four bytes of signature and seven 16-bit words make 18. A second instrument would add a word
    // and move the score start to 20.
    AppendLittle16(&song, 18);  // score start: the header and one instrument
    AppendLittle16(&song, 3);   // primary channels
    AppendLittle16(&song, 0);   // secondary channels
    AppendLittle16(&song, 1);   // instruments
    AppendLittle16(&song, 0);
    AppendLittle16(&song, 30);
    song.insert(song.end(), score.begin(), score.end());
    return song;
}

std::vector<WadLumpBytes> ReadWadLumps(const std::string &path)
{
    std::vector<WadLumpBytes> lumps;
    FILE *const stream = fopen(path.c_str(), "rb");
    if (stream == nullptr)
        return lumps;
    Bytes file;
    uint8_t chunk[65536];
    size_t got = 0;
    while ((got = fread(chunk, 1, sizeof(chunk), stream)) > 0)
        file.insert(file.end(), chunk, chunk + got);
    fclose(stream);
    auto little32 = [&file](size_t at) {
        return uint32_t(file[at]) | (uint32_t(file[at + 1]) << 8) |
               (uint32_t(file[at + 2]) << 16) | (uint32_t(file[at + 3]) << 24);
    };
    if (file.size() < 12)
        return lumps;
    const uint32_t count = little32(4), directory = little32(8);
    for (uint32_t i = 0; i < count && directory + 16 * (i + 1) <= file.size(); i++)
    {
        const size_t entry = directory + 16 * i;
        const uint32_t position = little32(entry), size = little32(entry + 4);
        std::string name(reinterpret_cast<const char *>(&file[entry + 8]), 8);
        // A name of eight characters has no NUL; `find` then answers npos and `substr` keeps all
        // eight.
        name = name.substr(0, name.find('\0'));
        // An entry whose bytes would run past the end of the file is left out, whereas
        // ReadWadLumpNames still lists its name. The sum is made in size_t so that two large
        // 32-bit values do not wrap where size_t is wider.
        if (size_t(position) + size > file.size())
            continue;
        lumps.push_back({name, Bytes(file.begin() + position, file.begin() + position + size)});
    }
    return lumps;
}

std::vector<std::string> ReadWadLumpNames(const std::string &path)
{
    std::vector<std::string> names;
    FILE *const stream = fopen(path.c_str(), "rb");
    if (stream == nullptr)
        return names;
    uint8_t header[12];
    if (fread(header, 1, sizeof(header), stream) == sizeof(header))
    {
        auto little32 = [](const uint8_t *at)
        {
            return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) |
                   (uint32_t(at[3]) << 24);
        };
        const uint32_t count = little32(header + 4), directory = little32(header + 8);
        uint8_t entry[16];
        if (fseek(stream, long(directory), SEEK_SET) == 0)
        {
            // The directory is read one entry at a time, and a short read ends the list with the
            // names found so far.
            for (uint32_t i = 0;
                 i < count && fread(entry, 1, sizeof(entry), stream) == sizeof(entry); i++)
            {
                const std::string name(reinterpret_cast<const char *>(entry + 8), 8);
                names.push_back(name.substr(0, name.find('\0')));
            }
        }
    }
    fclose(stream);
    return names;
}

std::vector<WadLumpBytes> FreedoomMusicLumps(const std::string &iwad_name)
{
    std::vector<WadLumpBytes> music;
    for (WadLumpBytes &lump : ReadWadLumps("/usr/share/games/doom/" + iwad_name))
    {
        // Searching backwards from position 0 can match only at the very start of the name.
        if (lump.name.rfind("D_", 0) == 0)
            music.push_back(std::move(lump));
    }
    return music;
}

int StandardMidiType(const Bytes &file)
{
    // 14 bytes are the chunk header and its six bytes of data. ReadStandardMidiTimes relies on
    // this check before it reads the division at bytes 12 and 13.
    if (file.size() < 14 || memcmp(file.data(), "MThd", 4) != 0)
        return -1;
    return (file[8] << 8) | file[9];
}

namespace
{
// The tests' own walk of a standard MIDI file: the time in seconds of the first sounding
// note-on and of the last tick of any track, through the tempo map of all tracks.
struct StandardMidiTimes
{
    double first_note = -1.0;
    double length = 0.0;
    std::vector<double> note_ons;  // every sounding note-on, in track order
};

// Works in two passes, because a tempo change in one track also times the notes of the others:
// ticks are collected from all tracks first and converted once the whole tempo map is known. The
// division is taken as ticks a quarter.
StandardMidiTimes ReadStandardMidiTimes(const Bytes &file)
{
    StandardMidiTimes times;
    if (StandardMidiType(file) < 0)
        return times;
    const int division = (file[12] << 8) | file[13];
    // Every tempo change and every sounding note-on, in ticks, over all tracks.
    std::vector<std::pair<uint64_t, uint32_t>> tempos;
    uint64_t first_note = UINT64_MAX, last_tick = 0;
    std::vector<uint64_t> note_ticks;
    size_t at = 8 + ((size_t(file[4]) << 24) | (file[5] << 16) | (file[6] << 8) | file[7]);
    while (at + 8 <= file.size())
    {
        const size_t length =
            (size_t(file[at + 4]) << 24) | (file[at + 5] << 16) | (file[at + 6] << 8) | file[at + 7];
        const size_t end = std::min(file.size(), at + 8 + length);
        size_t p = at + 8;
        uint64_t tick = 0;
        uint8_t status = 0;
        // Reads a variable-length number and moves `p` past it, stopping at the track's end: 0x81
        // 0x70 is 1 * 128 + 112 = 240.
        auto number = [&]() {
            uint32_t value = 0;
            while (p < end)
            {
                const uint8_t byte = file[p++];
                value = (value << 7) | (byte & 0x7F);
                if (!(byte & 0x80))
                    break;
            }
            return value;
        };
        while (p < end)
        {
            tick += number();
            if (p >= end)
                break;
            // A byte without its top bit is data, and the previous status holds for it (running
            // status). Meta and system exclusive events set the status back to 0 below, so it does
            // not carry over them.
            if (file[p] & 0x80)
                status = file[p++];
            if (status == 0xFF)
            {
                const uint8_t type = file[p++];
                const uint32_t size = number();
                if (type == 0x51 && size == 3)
                    tempos.push_back({tick, (file[p] << 16) | (file[p + 1] << 8) | file[p + 2]});
                p += size;
                status = 0;
            }
            else if (status == 0xF0 || status == 0xF7)
            {
                p += number();
                status = 0;
            }
            else
            {
                // The mask covers both 0xC0 and 0xD0, program change and channel pressure, which
                // have one data byte; the other channel messages have two.
                const bool two = (status & 0xE0) != 0xC0;
                if ((status & 0xF0) == 0x90 && p + 1 < end && file[p + 1] != 0)
                {
                    first_note = std::min(first_note, tick);
                    note_ticks.push_back(tick);
                }
                p += two ? 2 : 1;
            }
        }
        last_tick = std::max(last_tick, tick);
        at += 8 + length;
    }
    // Changes at the same tick must keep the order they were read in, because the last one applied
    // in `seconds_at` is the one that counts.
    std::stable_sort(tempos.begin(), tempos.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    // Adds up the stretches between tempo changes, starting from the standard 500000 us a quarter.
    // For tick 288 of the tempo song: 192 ticks at 500000 are 1.0 s, then 96 at 250000 are 0.25 s.
    // A change at the target tick itself adds nothing, so the loop can stop there.
    auto seconds_at = [&](uint64_t target) {
        double seconds = 0.0;
        uint64_t tick = 0;
        uint32_t tempo = 500000;
        for (const auto &[at_tick, value] : tempos)
        {
            if (at_tick >= target)
                break;
            seconds += double(at_tick - tick) * tempo / 1e6 / division;
            tick = at_tick;
            tempo = value;
        }
        return seconds + double(target - tick) * tempo / 1e6 / division;
    };
    // Without a sounding note the onset keeps its -1, which callers can tell from a note at time
    // 0.
    if (first_note != UINT64_MAX)
        times.first_note = seconds_at(first_note);
    times.length = seconds_at(last_tick);
    for (uint64_t tick : note_ticks)
        times.note_ons.push_back(seconds_at(tick));
    return times;
}
}  // namespace

double FirstNoteOnsetSeconds(const Bytes &file) { return ReadStandardMidiTimes(file).first_note; }

double StandardMidiLengthSeconds(const Bytes &file) { return ReadStandardMidiTimes(file).length; }

// The times follow track order, so with several tracks they need not be ascending.
std::vector<double> NoteOnSeconds(const Bytes &file) { return ReadStandardMidiTimes(file).note_ons; }
