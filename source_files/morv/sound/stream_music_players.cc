/*
 * Plays FLAC, MP3 and Ogg music through one shared implementation. A constant record per kind
 * supplies the configuration, the failure message and the static decoder and voice; the player
 * classes merely choose a record. The factory opens the decoder on the file bytes, the voice on
 * the decoder, and then starts playing. Closing undoes this from the voice down to the bytes,
 * because each layer reads from the one below.
 */
#include "morv/sound/stream_music_players.h"

#include "kri/message.h"
#include "morv/sound/audio_graph.h"
#include "morv/sound/kit/decoder.h"
#include "morv/sound/kit/sound.h"
#include "morv/sound/ogg_vorbis_source.h"

struct StreamPlayerKind
{
    audio_kit::DecoderConfig (*make_config)();
    const char *failure_message;
    audio_kit::Decoder *decoder;  // the kind's one decoder and voice
    audio_kit::Sound *voice;
};

namespace
{
// These objects outlive the players and are used again by the next one, so a player must be closed
// before another of its kind is opened.
audio_kit::Decoder flac_decoder;
audio_kit::Sound flac_voice;
audio_kit::Decoder mp3_decoder;
audio_kit::Sound mp3_voice;
audio_kit::Decoder ogg_decoder;
audio_kit::Sound ogg_voice;

audio_kit::DecoderConfig MakeFlacConfig()
{
    audio_kit::DecoderConfig config = audio_kit::MakeDecoderConfig(audio_kit::kSampleFormatFloat32, 0, 0);
    config.encoding = audio_kit::kEncodingFormatFlac;
    return config;
}

audio_kit::DecoderConfig MakeMp3Config()
{
    audio_kit::DecoderConfig config = audio_kit::MakeDecoderConfig(audio_kit::kSampleFormatFloat32, 0, 0);
    config.encoding = audio_kit::kEncodingFormatMp3;
    return config;
}

const StreamPlayerKind kFlacKind = {MakeFlacConfig, "Failed to load FLAC music (corrupt flac?)\n",
                                    &flac_decoder, &flac_voice};
const StreamPlayerKind kMp3Kind = {MakeMp3Config, "Failed to load MP3 music (corrupt mp3?)\n",
                                   &mp3_decoder, &mp3_voice};
const StreamPlayerKind kOggKind = {MakeOggVorbisDecoderConfig,
                                   "Failed to load OGG music (corrupt ogg?)\n", &ogg_decoder,
                                   &ogg_voice};
}  // namespace

FlacPlayer::FlacPlayer() : StreamMusicPlayer(kFlacKind) {}
Mp3Player::Mp3Player() : StreamMusicPlayer(kMp3Kind) {}
OggPlayer::OggPlayer() : StreamMusicPlayer(kOggKind) {}

StreamMusicPlayer::~StreamMusicPlayer()
{
    // A player whose opening failed ends here, without touching the shared decoder and voice.
    if (state_ == kMusicStateNone)
        return;
    if (state_ == kMusicStatePlaying || state_ == kMusicStatePaused)
    {
        kind_.voice->Stop();
        state_ = kMusicStateStopped;
    }
    // Named with its class because virtual calls in a destructor do not reach derived classes.
    StreamMusicPlayer::Close();
}

void StreamMusicPlayer::Close()
{
    // Makes a repeated Close harmless, including the destructor's after an explicit one.
    if (state_ == kMusicStateNone)
        return;
    Stop();
    // The voice first: once it is gone the device thread no longer reads the decoder.
    kind_.voice->Uninit();
    kind_.decoder->Uninit();
    // Freed last: the decoder was opened on this memory and may read it until its Uninit.
    delete[] data_;
    data_ = nullptr;
    state_ = kMusicStateNone;
}

void StreamMusicPlayer::Play(bool loop) { PlayVoice(kind_.voice, loop); }
void StreamMusicPlayer::Stop() { StopVoice(kind_.voice); }
void StreamMusicPlayer::Pause() { PauseVoice(kind_.voice); }
void StreamMusicPlayer::Resume() { ResumeVoice(kind_.voice); }
void StreamMusicPlayer::Ticker() { TickVoice(kind_.voice); }

// Takes over both the player and the bytes: on failure both are deleted here, on success the
// player keeps the bytes until Close.
MusicPlayer *MakeStreamMusicPlayer(StreamMusicPlayer *player, uint8_t *data, int length, bool loop)
{
    const StreamPlayerKind &kind = player->kind_;
    const audio_kit::DecoderConfig config = kind.make_config();
    if (data == nullptr || length <= 0 ||
        kind.decoder->InitFromMemory(data, static_cast<size_t>(length), &config) != audio_kit::kSuccess)
    {
        PrintWarning("%s", kind.failure_message);
        delete[] data;
        delete player;
        return nullptr;
    }
    const uint32_t flags = audio_kit::kSoundFlagStream | audio_kit::kSoundFlagNoPitch |
                           audio_kit::kSoundFlagNoSpatialization;
    if (kind.voice->InitFromDataSource(&audio_engine, kind.decoder, flags, nullptr) !=
        audio_kit::kSuccess)
    {
        // The player's state does not yet show anything open, so its destructor would not release
        // the decoder; that has to happen here.
        kind.decoder->Uninit();
        PrintWarning("%s", kind.failure_message);
        delete[] data;
        delete player;
        return nullptr;
    }
    kind.voice->AttachOutputBus(0, &music_group, 0);
    // Set only when decoder and voice are both open, since Close and the destructor take any state
    // but none to mean that.
    player->state_ = kMusicStateStopped;
    player->data_ = data;
    player->Play(loop);
    return player;
}

MusicPlayer *PlayFlacMusic(uint8_t *data, int length, bool loop)
{
    return MakeStreamMusicPlayer(new FlacPlayer(), data, length, loop);
}

MusicPlayer *PlayMp3Music(uint8_t *data, int length, bool loop)
{
    return MakeStreamMusicPlayer(new Mp3Player(), data, length, loop);
}

MusicPlayer *PlayOggMusic(uint8_t *data, int length, bool loop)
{
    return MakeStreamMusicPlayer(new OggPlayer(), data, length, loop);
}
