/*
 * Loads a song and plays it against a frame counter. ReadMidiSong picks the reader, by the IMF
 * rate or by the data's magic, and the resulting event list is kept in song_. Render then
 * alternates between dispatching the events due at cursor_ and asking the sink for PCM up to the
 * next event, so next_event_, cursor_ and finished_ carry the position from one call to the next.
 * A sink must be set before anything renders, and both loaders rewind that position before they
 * touch the data.
 */
#include "morv/sound/midi_sequencer/midi_sequencer.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "morv/sound/midi_sequencer/imf_reader.h"
#include "morv/sound/midi_sequencer/mus_reader.h"
#include "morv/sound/midi_sequencer/smf_reader.h"
#include "morv/sound/midi_sequencer/xmi_reader.h"

namespace
{
using SongReader = bool (*)(const uint8_t *data, size_t size, MidiSong *song,
                            std::string *error);

struct MidiFormatRow
{
    MidiSongFormat format;
    bool (*matches)(const uint8_t *data, size_t size);
    SongReader read;
};

// Tried in order; the first whose magic matches reads the song.
const MidiFormatRow kMidiFormats[] = {
    {kMidiSongStandard, IsStandardMidiData, ReadStandardMidiSong},
    {kMidiSongRmi, IsRmiData, ReadRmiSong},
    {kMidiSongMus, IsMusData, ReadMusSong},
    {kMidiSongXmi, IsXmiData, ReadXmiSong},
    {kMidiSongGmf, IsGmfData, ReadGmfSong},
    {kMidiSongRsxx, IsRsxxData, ReadRsxxSong},
};
}  // namespace

MidiSongFormat IdentifyMidiSong(const uint8_t *data, size_t size)
{
    for (const MidiFormatRow &row : kMidiFormats)
    {
        if (row.matches(data, size))
            return row.format;
    }
    return kMidiSongUnknown;
}

bool ReadMidiSong(const uint8_t *data, size_t size, uint16_t imf_rate, MidiSong *song,
                  std::string *error)
{
    *song = MidiSong();
    // A nonzero rate goes straight to the IMF reader without trying the magics, because IMF data
    // has no signature to match.
    if (imf_rate != 0)
        return ReadImfSong(data, size, imf_rate, song, error);
    for (const MidiFormatRow &row : kMidiFormats)
    {
        if (row.matches(data, size))
            return row.read(data, size, song, error);
    }
    *error = "unknown music format";
    return false;
}

bool MidiSequencer::LoadSong(File *file, uint16_t imf_rate)
{
    // The old song is dropped before the file is checked, so an early return leaves the sequencer
    // without a song and Render answers 0. After such a failure finished_ is false, so callers
    // must look at the load's result or HasSong.
    has_song_ = false;
    song_ = MidiSong();
    Rewind();
    if (file == nullptr || !file->Seek(0, 0))
    {
        load_error_ = "no song file";
        return false;
    }
    const int size = file->Size();
    if (size <= 0 || size > kMaximumSongBytes)
    {
        load_error_ = size <= 0 ? "empty song" : "song too large";
        return false;
    }
    // The buffer is freed on return. That is fine for the song, which holds its events and message
    // bytes in vectors of its own.
    std::unique_ptr<uint8_t[]> data(file->LoadIntoMemory(size));
    if (!data)
    {
        load_error_ = "song file could not be read";
        return false;
    }
    return LoadSongFromMemory(data.get(), size_t(size), imf_rate);
}

bool MidiSequencer::LoadSongFromMemory(const uint8_t *data, size_t size, uint16_t imf_rate)
{
    has_song_ = false;
    Rewind();
    if (data == nullptr || size == 0 || size > size_t(kMaximumSongBytes))
    {
        song_ = MidiSong();
        load_error_ = "no song data";
        return false;
    }
    load_error_.clear();
    has_song_ = ReadMidiSong(data, size, imf_rate, &song_, &load_error_);
    // A reader may have added events before it failed, so the partial song is thrown away.
    if (!has_song_)
        song_ = MidiSong();
    return has_song_;
}

void MidiSequencer::Rewind()
{
    next_event_ = 0;
    cursor_ = 0;
    finished_ = false;
}

uint64_t MidiSequencer::FrameOf(double time) const
{
    // Absurd delays in broken data must not overflow the frame count: they only give a
    // song that never ends.
    constexpr double kLastFrame = 4e18;
    // The clamp comes before the rounding because llround has no defined result beyond the 64-bit
    // range, and 4e18 still fits. As an example, 0.5 seconds at 44100 frames a second is frame
    // 22050.
    return uint64_t(std::llround(std::min(time * sink_->output_rate, kLastFrame)));
}

uint64_t MidiSequencer::SongFrames() const
{
    // FrameOf reads the rate through sink_, so the sink is tested first.
    return sink_ != nullptr && has_song_ ? FrameOf(song_.length) : 0;
}

void MidiSequencer::Dispatch(const MidiEvent &event) const
{
    const MidiSink &sink = *sink_;
    void *user = sink.user_data;
    switch (event.kind)
    {
        case kMidiEventNoteOff:
            if (sink.note_off)
                sink.note_off(user, event.channel, event.data1);
            break;
        case kMidiEventNoteOn:
            if (sink.note_on)
                sink.note_on(user, event.channel, event.data1, event.data2);
            break;
        case kMidiEventKeyPressure:
            if (sink.key_pressure)
                sink.key_pressure(user, event.channel, event.data1, event.data2);
            break;
        case kMidiEventController:
            if (sink.controller)
                sink.controller(user, event.channel, event.data1, event.data2);
            break;
        case kMidiEventProgramChange:
            if (sink.program_change)
                sink.program_change(user, event.channel, event.data1);
            break;
        case kMidiEventChannelPressure:
            if (sink.channel_pressure)
                sink.channel_pressure(user, event.channel, event.data1);
            break;
        case kMidiEventPitchBend:
            if (sink.pitch_bend)
                sink.pitch_bend(user, event.channel, event.data1, event.data2);
            break;
        case kMidiEventSystemExclusive:
            // The message is passed as a pointer into song_.message_bytes, so it stays valid until
            // the song is replaced.
            if (sink.system_exclusive)
                sink.system_exclusive(user, song_.message_bytes.data() + event.message_start,
                                      event.message_length);
            break;
        case kMidiEventOplRegister:
            if (sink.opl_register)
                sink.opl_register(user, event.opl_register, event.data1);
            break;
    }
}

// With events at frames 0 and 100 and 256 frames wanted, the first pass sends event 0 and renders
// 100 frames, the second sends the other event and renders the remaining 156. Bytes beyond the
// last whole frame of the request are left unwritten.
size_t MidiSequencer::Render(uint8_t *buffer, size_t bytes)
{
    if (sink_ == nullptr || !has_song_ || sink_->frame_size == 0 || finished_)
        return 0;
    const size_t frame_size = sink_->frame_size;
    const uint64_t wanted = bytes / frame_size;
    const uint64_t end_frame = FrameOf(song_.length);
    const std::vector<MidiEvent> &events = song_.events;
    uint64_t written = 0;
    while (true)
    {
        // Compares with <= so that events sharing a frame all go out, in list order, before that
        // frame is rendered.
        while (next_event_ < events.size() && FrameOf(events[next_event_].time) <= cursor_)
            Dispatch(events[next_event_++]);
        const bool events_left = next_event_ < events.size();
        // Tested before the buffer-full check below, so a song that ends exactly at the end of the
        // buffer is marked finished in this call and not in the next one.
        if (!events_left && cursor_ >= end_frame)
        {
            finished_ = true;
            break;
        }
        if (written == wanted)
            break;
        const uint64_t stop = events_left ? FrameOf(events[next_event_].time) : end_frame;
        // The subtraction cannot wrap: the loop above leaves the next event later than cursor_,
        // and without events end_frame is later. Each pass therefore moves on by at least one
        // frame.
        const uint64_t frames = std::min(stop - cursor_, wanted - written);
        if (sink_->render_pcm)
            sink_->render_pcm(sink_->user_data, buffer + written * frame_size,
                              size_t(frames * frame_size));
        cursor_ += frames;
        written += frames;
    }
    return size_t(written * frame_size);
}
