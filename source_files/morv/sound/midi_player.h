// The MIDI and IMF music players: a MidiPlayer plays one song through the sequencer into
// the chosen synthesizer, read by its voice on the audio device thread through the MIDI
// source, a custom decoding backend of the audio kit.
//
// ChangeMusic makes the players through PlayMidiMusic (the MIDI family and MUS) and
// PlayImfMusic (IMF); both take ownership of the song bytes (new[]) and free them. One
// song is in the sequencer at a time, the current player's: a new player is made only after
// the previous one is gone. Main thread only, apart from the source's operations and the
// sink callbacks, which run on the device thread.

#pragma once

#include <cstddef>
#include <cstdint>

#include "morv/sound/kit/decoder.h"
#include "morv/sound/midi_sequencer/midi_sink.h"
#include "morv/sound/music_player.h"

class MidiPlayer : public MusicPlayer
{
public:
    ~MidiPlayer() override;

    void Close() override;
    void Play(bool loop) override;  // in every state
    void Stop() override;           // also forgets the IMF rate
    void Pause() override;
    void Resume() override;
    void Ticker() override;

    // Opens the kit decoder over the bytes and the voice from it; false when either fails.
    bool OpenSong(const uint8_t *bytes, size_t length);

private:
    void ReleaseVoice();

    bool opened_ = false;
};

// Null when MIDI is disabled or the song cannot be loaded ("Failed to load MIDI music\n").
MusicPlayer *PlayMidiMusic(uint8_t *bytes, int length, bool loop);
// The IMF rate from the music type (IMF280, IMF560, IMF700); null for any other type or when
// the song cannot be loaded. IMF plays through the OPL synthesizer even while MIDI is disabled.
MusicPlayer *PlayImfMusic(uint8_t *bytes, int length, bool loop, int music_type);

// The sink callbacks into the synthesizer in use (use_opl_synth), and the MIDI source.
void FillMidiSink(MidiSink *sink);
void SetUpMidiDecoderConfig();
extern const audio_kit::DecodingBackendOperations midi_source_backend;
extern audio_kit::DecoderConfig midi_decoder_config;
