/*
 * Moves a player between its four states and starts or stops its kit voice to match. The voice
 * operations test the state first and leave the voice alone when the move does not apply, so a
 * repeated request does no harm. A tick ends a piece through the virtual Stop.
 */
#include "morv/sound/music_player.h"

#include "morv/core/movie_flag.h"
#include "morv/core/settings.h"
#include "morv/sound/audio_graph.h"
#include "morv/sound/kit/decoder.h"
#include "morv/sound/kit/sound.h"

void MusicPlayer::PlayVoice(audio_kit::Sound *voice, bool loop, bool any_state)
{
    if (!any_state && state_ != kMusicStateNone && state_ != kMusicStateStopped)
        return;
    looping_ = loop;
    voice->SetLooping(loop);
    // The voice is not started, but the paused state lets a later ResumeVoice start it with its
    // looping already set.
    if (playing_movie)
    {
        state_ = kMusicStatePaused;
        return;
    }
    state_ = kMusicStatePlaying;
    voice->Start();
}

void MusicPlayer::StopVoice(audio_kit::Sound *voice)
{
    if (state_ != kMusicStatePlaying && state_ != kMusicStatePaused)
        return;
    voice->Stop();
    state_ = kMusicStateStopped;
}

void MusicPlayer::PauseVoice(audio_kit::Sound *voice)
{
    if (state_ != kMusicStatePlaying)
        return;
    voice->Stop();
    state_ = kMusicStatePaused;
}

void MusicPlayer::ResumeVoice(audio_kit::Sound *voice)
{
    if (state_ != kMusicStatePaused)
        return;
    voice->Start();
    state_ = kMusicStatePlaying;
}

void MusicPlayer::TickVoice(audio_kit::Sound *voice)
{
    if (state_ != kMusicStatePlaying)
        return;
    if (pc_speaker_mode)
        Stop();
    // The state is read again because the Stop above may already have left playing.
    if (state_ == kMusicStatePlaying && voice->AtEnd())
        Stop();
}

bool MusicPlayer::OpenSynthesizerVoice(audio_kit::Decoder *decoder, audio_kit::Sound *voice,
                                       const uint8_t *bytes, size_t length,
                                       const audio_kit::DecoderConfig *config)
{
    if (decoder->InitFromMemory(bytes, length, config) != audio_kit::kSuccess)
        return false;
    const uint32_t flags = audio_kit::kSoundFlagStream | audio_kit::kSoundFlagUnknownLength |
                           audio_kit::kSoundFlagNoPitch | audio_kit::kSoundFlagNoSpatialization;
    // The voice pulls from the decoder, so the decoder opens first and is closed again when the
    // voice fails.
    if (voice->InitFromDataSource(&audio_engine, decoder, flags, &music_group) != audio_kit::kSuccess)
    {
        decoder->Uninit();
        return false;
    }
    return true;
}
