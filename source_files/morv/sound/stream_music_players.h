// The stream music players: FLAC, MP3 and Ogg Vorbis files held whole in memory, decoded on
// the device thread as the music voice is pulled (FLAC and MP3 through the kit's built-in
// decoders, Ogg through the Ogg Vorbis source). Each kind has one static decoder and one
// static voice, so at most one player of each kind exists; ChangeMusic keeps it to one in
// all. Main thread only.

#pragma once

#include <cstdint>

#include "morv/sound/music_player.h"

namespace audio_kit
{
class Decoder;
}

// What the three kinds differ in: their decoder configuration and their failure message.
struct StreamPlayerKind;

class StreamMusicPlayer : public MusicPlayer
{
public:
    ~StreamMusicPlayer() override;

    void Close() override;
    void Play(bool loop) override;
    void Stop() override;
    void Pause() override;
    void Resume() override;
    void Ticker() override;

protected:
    explicit StreamMusicPlayer(const StreamPlayerKind &kind) : kind_(kind) {}

private:
    friend MusicPlayer *MakeStreamMusicPlayer(StreamMusicPlayer *player, uint8_t *data, int length,
                                              bool loop);

    const StreamPlayerKind &kind_;
    uint8_t *data_ = nullptr;  // the file bytes, owned
};

class FlacPlayer : public StreamMusicPlayer
{
public:
    FlacPlayer();
};

class Mp3Player : public StreamMusicPlayer
{
public:
    Mp3Player();
};

class OggPlayer : public StreamMusicPlayer
{
public:
    OggPlayer();
};

// Factories: take the file bytes (new[]) and give the player, already asked to Play, or
// null after the failure warning (the bytes are freed either way when there is no player).
MusicPlayer *PlayFlacMusic(uint8_t *data, int length, bool loop);
MusicPlayer *PlayMp3Music(uint8_t *data, int length, bool loop);
MusicPlayer *PlayOggMusic(uint8_t *data, int length, bool loop);
