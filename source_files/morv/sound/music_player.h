// The music-player interface: every kind of music (stream files, MIDI, IMF, tracker
// modules, SID tunes) plays through one MusicPlayer, and the rest of the program holds the
// one current player only through it (music_switch.h).
//
// A concrete player owns one kit decoder and one kit voice made from it (static objects of
// its kind, so at most one player of each kind exists), attaches the voice to music_group
// and gets its file bytes from ChangeMusic (allocated with new[], owned by the factory from
// the call on, freed with delete[]). The protected helpers give the common behaviour of the
// operations over that voice, so a player kind overrides only what it does differently.
// Main thread only; the device thread reads the voice's decoder while it plays.

#pragma once

#include <cstdint>

#include <cstddef>

namespace audio_kit
{
class Decoder;
class Sound;
struct DecoderConfig;
}

enum MusicState
{
    kMusicStateNone = 0,     // nothing loaded
    kMusicStatePlaying = 1,  // the voice runs
    kMusicStatePaused = 2,   // the voice is stopped until Resume
    kMusicStateStopped = 3,  // loaded, not playing (a finished piece stays here)
};

class MusicPlayer
{
public:
    virtual ~MusicPlayer() = default;

    // Releases everything the player holds; the state becomes none.
    virtual void Close() = 0;
    // Starts playing, looping or not.
    virtual void Play(bool loop) = 0;
    // From playing or paused to stopped.
    virtual void Stop() = 0;
    // From playing to paused.
    virtual void Pause() = 0;
    // From paused to playing.
    virtual void Resume() = 0;
    // Once per tic, from UpdateMusicPlayback.
    virtual void Ticker() = 0;

    MusicState State() const { return state_; }
    bool IsLooping() const { return looping_; }

protected:
    // The common behaviour of the operations over the player's voice:
    // PlayVoice acts only in none or stopped (every state when any_state is set): stores the
    // loop flag and the voice's looping, then pauses while a movie plays, else plays.
    void PlayVoice(audio_kit::Sound *voice, bool loop, bool any_state = false);
    void StopVoice(audio_kit::Sound *voice);    // playing or paused: stopped
    void PauseVoice(audio_kit::Sound *voice);   // playing: paused
    void ResumeVoice(audio_kit::Sound *voice);  // paused: playing
    // Only while playing: PC speaker mode stops the music, and so does the voice's end
    // (Stop through the interface, so a player's own Stop runs).
    void TickVoice(audio_kit::Sound *voice);
    // For the players of the program's own synthesizers: opens the decoder over the bytes and
    // the voice from it in music_group (streamed, of unknown length, without pitch or
    // position); false, with nothing left open, when either fails.
    static bool OpenSynthesizerVoice(audio_kit::Decoder *decoder, audio_kit::Sound *voice,
                                     const uint8_t *bytes, size_t length,
                                     const audio_kit::DecoderConfig *config);

    MusicState state_ = kMusicStateNone;
    bool looping_ = false;
};
