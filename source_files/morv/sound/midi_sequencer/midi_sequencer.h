// The MIDI sequencer: plays one loaded song into a `MidiSink`, rendering PCM between the
// events so that every event lands on its frame.
//
// Made once by the MIDI glue, which gives it the sink, loads each song from a `File` and
// renders from the audio device thread; loading and rendering must not overlap (the glue
// loads only while no voice plays the song). The sequencer never loops by itself: at the
// song's end it stops rendering and reports the song finished, and a rewind starts it over.
//
// Songs: with an IMF rate of 0 the data says its format (standard MIDI, RMI, MUS, XMI, GMF,
// RSXX); with 280, 560 or 700 it is an IMF song at that tick rate. An event's frame is its
// time in seconds times the output rate, rounded to the nearest frame.

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kri/file.h"
#include "morv/sound/midi_sequencer/midi_sink.h"
#include "morv/sound/midi_sequencer/midi_song.h"

// Formats the sequencer reads.
enum MidiSongFormat
{
    kMidiSongUnknown,
    kMidiSongStandard,  // "MThd"
    kMidiSongRmi,       // "RIFF" ... "RMID"
    kMidiSongMus,       // "MUS" 0x1A
    kMidiSongXmi,       // "FORM" ... "XDIR" or "XMID"
    kMidiSongGmf,       // "GMF" 1
    kMidiSongRsxx,      // header length byte and "rsxx}u"
};

// Which MIDI-family format the bytes are, by their magic.
MidiSongFormat IdentifyMidiSong(const uint8_t *data, size_t size);

// Reads a song of any format from memory; false with a reason when unreadable.
bool ReadMidiSong(const uint8_t *data, size_t size, uint16_t imf_rate, MidiSong *song,
                  std::string *error);

class MidiSequencer
{
public:
    // The sink stays the caller's; its rate and frame size are read at each load and render.
    void SetSink(const MidiSink *sink) { sink_ = sink; }

    // Reads the whole file (from its start) and makes it the song, rewound; false when it
    // cannot be read as a song (the previous song is then gone too). Songs above
    // kMaximumSongBytes are refused.
    bool LoadSong(File *file, uint16_t imf_rate);
    // From memory, as LoadSong.
    bool LoadSongFromMemory(const uint8_t *data, size_t size, uint16_t imf_rate);
    const std::string &LoadError() const { return load_error_; }

    // Renders up to `bytes` bytes (whole frames) into `buffer`, dispatching the events due
    // on the way; answers the bytes written, fewer than asked once the song ends.
    size_t Render(uint8_t *buffer, size_t bytes);
    void Rewind();
    bool IsSongFinished() const { return finished_; }

    bool HasSong() const { return has_song_; }
    const MidiSong &Song() const { return song_; }
    // The song's length in frames at the sink's output rate.
    uint64_t SongFrames() const;

    static constexpr int kMaximumSongBytes = 16 << 20;

private:
    uint64_t FrameOf(double time) const;
    void Dispatch(const MidiEvent &event) const;

    const MidiSink *sink_ = nullptr;
    MidiSong song_;
    bool has_song_ = false;
    std::string load_error_;
    size_t next_event_ = 0;
    uint64_t cursor_ = 0;  // frames rendered since the start
    bool finished_ = false;
};
