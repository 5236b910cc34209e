// Shared by the sequencer tests, the MIDI glue tests and the fuzz seeds: a sink that records
// what it is told with the frame it lands on, and writers of small songs in each format,
// byte by byte from the format descriptions.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "morv/sound/midi_sequencer/midi_sink.h"

using Bytes = std::vector<uint8_t>;

// One call into the sink: the frame it came at (the PCM frames rendered before it) and the
// call written out ("on 0 60 100", "off 0 60", "cc 0 7 100", "program 0 5", "bend 0 64 0",
// "touch 0 60 20", "pressure 0 30", "sysex f0 7e f7", "opl 20 1").
struct SinkCall
{
    uint64_t frame;
    std::string text;
    bool operator==(const SinkCall &other) const
    {
        return frame == other.frame && text == other.text;
    }
};

class RecordingSink
{
public:
    RecordingSink(uint32_t rate, uint32_t frame_size);

    const MidiSink &Sink() const { return sink_; }
    const std::vector<SinkCall> &Calls() const { return calls_; }
    uint64_t FramesRendered() const { return frames_; }
    void Clear();

private:
    void Record(const std::string &text) { calls_.push_back({frames_, text}); }

    MidiSink sink_;
    std::vector<SinkCall> calls_;
    uint64_t frames_ = 0;
};

std::string FormatSinkCalls(const std::vector<SinkCall> &calls);

// Writers.
void AppendVariableLength(Bytes *bytes, uint32_t value);
void AppendBig16(Bytes *bytes, uint32_t value);
void AppendBig32(Bytes *bytes, uint32_t value);
void AppendLittle16(Bytes *bytes, uint32_t value);
void AppendLittle32(Bytes *bytes, uint32_t value);
void AppendText(Bytes *bytes, const char *text);  // without its NUL
// A standard MIDI file of the given type and division from track bodies (each gets its
// "MTrk" chunk).
Bytes MakeStandardMidi(uint16_t type, uint16_t division, const std::vector<Bytes> &tracks);
// The same song inside a RIFF "RMID" form.
Bytes WrapInRmi(const Bytes &standard_midi);

// A small type 0 song (96 ticks a quarter) with a tempo change, running status, F0 and F7
// system exclusive, and its calls at 44100 frames a second.
Bytes MakeTempoSong();
std::vector<SinkCall> TempoSongCalls();

// An XMI of one sequence (in the "XDIR" and "CAT " form) with these EVNT bytes.
Bytes MakeXmi(const Bytes &events);
// A MUS lump: the header (three channels, one instrument) and the score.
Bytes MakeMus(const Bytes &score);
// Six IMF records (register, value, delay) of a type 0 file: writes at ticks 0, 0, 0, 56,
// 336 and 337.
Bytes MakeImfRecords();

// An IMF song of notes one after another: a sine instrument (its modulator silent) set up on
// every channel used, then for each note its F-number and key-on, `ticks` ticks sounding and
// `gap` ticks after its key-off. Type 1 begins with the length word, type 0 does not.
struct ImfNote
{
    int channel;  // 0..8
    int fnum;
    int block;
    int ticks;
    int gap;
};
Bytes MakeImfSong(int type, const std::vector<ImfNote> &notes);
// The tick of each note's key-on.
std::vector<uint64_t> ImfNoteOnTicks(const std::vector<ImfNote> &notes);
// The frequency in Hz of an OPL F-number and block (multiplier 1).
double OplNoteFrequency(int fnum, int block);

// The lumps of a WAD file, read by the tests' own directory walk: name and bytes, in
// directory order; empty when the file cannot be read.
struct WadLumpBytes
{
    std::string name;
    Bytes bytes;
};
std::vector<WadLumpBytes> ReadWadLumps(const std::string &path);
// The lump names alone, in directory order, read from the header and the directory only (a
// test list made at every start of the test program reads no lump).
std::vector<std::string> ReadWadLumpNames(const std::string &path);
// The music lumps (names beginning "D_") of an installed Freedoom IWAD; empty when the IWAD
// is not installed.
std::vector<WadLumpBytes> FreedoomMusicLumps(const std::string &iwad_name);

// What the tests' own reading of a standard MIDI file header says: its type (-1 when the
// bytes are not one) and the time in seconds of the first note-on with a velocity, from the
// tempo map over all tracks (negative when none).
int StandardMidiType(const Bytes &file);
double FirstNoteOnsetSeconds(const Bytes &file);
// The time of the last tick of any track (0 when the bytes are not a standard MIDI file).
double StandardMidiLengthSeconds(const Bytes &file);
// The times of every sounding note-on of every track (none when not a standard MIDI file).
std::vector<double> NoteOnSeconds(const Bytes &file);
