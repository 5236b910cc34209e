#include "morv/sound/music_player.h"

#include "morv/core/settings.h"
#include "morv/movie/movie_state.h"
#include "morv/sound/kit/sound.h"

void MusicPlayer::PlayVoice(audio_kit::Sound *voice, bool loop, bool any_state)
{
    if (!any_state && state_ != kMusicStateNone && state_ != kMusicStateStopped)
        return;
    looping_ = loop;
    voice->SetLooping(loop);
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
    if (state_ == kMusicStatePlaying && voice->AtEnd())
        Stop();
}
