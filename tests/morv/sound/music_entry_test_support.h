// The fixture of the tests that play music as playlist entries through ChangeMusic: a game
// folder of its own for FILE entries, a clean playlist and data-file state, no movie and no
// PC speaker, the music volume at 0.15, and tics run until the music stops playing.

#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "ddf/playlist.h"
#include "morv/core/directories.h"
#include "morv/core/movie_flag.h"
#include "morv/core/settings.h"
#include "morv/data/data_files.h"
#include "morv/sound/audio_graph.h"
#include "morv/sound/audio_test_support.h"
#include "morv/sound/music_player.h"
#include "morv/sound/music_switch.h"
#include "morv/test_support.h"

class MusicEntryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetDataFileState();
        ddf_playlists.Clear();
        StopCurrentMusic();  // forget the entry an earlier level start may have asked for
        saved_game_directory_ = game_directory;
        game_directory = folder_.Path();
        music_volume.SetText("0.15");
        playing_movie = false;
        pc_speaker_mode = false;
    }
    void TearDown() override
    {
        StopCurrentMusic();
        ddf_playlists.Clear();
        ResetDataFileState();
        game_directory = saved_game_directory_;
        music_volume.SetText("0.15");
        playing_movie = false;
        no_music = false;
    }

    // A playlist entry numbered from 1 up.
    int AddEntry(int info_type, const std::string &info, int music_type = kMusicTypeUnknown)
    {
        return AddPlaylistEntry(info_type, info, music_type);
    }
    int AddFile(const std::string &name, const std::string &bytes)
    {
        WriteTextFile(folder_.Join(name), bytes);
        return AddEntry(kMusicInfoFile, name);
    }

    // Runs music tics until the current player leaves playing (or time is up).
    void TickUntilNotPlaying()
    {
        for (int tries = 0; tries < 4000; tries++)
        {
            UpdateMusicPlayback();
            MusicPlayer *player = CurrentMusicPlayer();
            if (player == nullptr || player->State() != kMusicStatePlaying)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    TemporaryFolder folder_;
    std::string saved_game_directory_;
};
