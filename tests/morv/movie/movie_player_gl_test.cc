// The movie player in a real GL context (the test run's virtual display), on a movie that
// ffmpeg makes in a PWAD lump, with the test plan's clock (1/35 s a tic) and no sound: the
// skip hold counted in steps, restarted by a release and not by a repeated press; every event
// eaten; the fade-in from black by the decoder's clock; the end with its quarter-second fade;
// a second start releasing the first movie; the music resumed at the end only when the movie
// did not find it paused.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ddf/movie.h"
#include "ddf/playlist.h"
#include "morv/core/directories.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/input.h"
#include "morv/core/input_responders.h"
#include "morv/core/settings.h"
#include "morv/data/data_files.h"
#include "morv/data_file_fixture.h"
#include "morv/movie/movie_state.h"
#include "morv/program/test_plan.h"
#include "morv/render/gl_test_fixture.h"
#include "morv/sound/audio_test_support.h"
#include "morv/sound/encoded_audio.h"
#include "morv/sound/music_player.h"
#include "morv/sound/music_switch.h"
#include "morv/test_support.h"

namespace
{
constexpr double kTic = 1.0 / 35;

class MoviePlayerTest : public GLContextTest
{
protected:
    void SetUp() override
    {
        GLContextTest::SetUp();
        BindMovieResponder();
        ResetDataFileState();
        saved_no_sound_ = no_sound;
        no_sound = true;
        test_plan_active = true;
        ProcessFile(new DataFile(WriteWad(folder_.Join("movie.wad"), "PWAD",
                                          {{"MOVIE1", WhiteClip(1)}, {"MOVIE3", WhiteClip(3)}}),
                                 kDataFilePWad));
        DDFMovieInit();
        DDFReadMovies(
            "<MOVIES>[WHITE] MOVIE_DATA = LUMP:MOVIE1; SCALING = STRETCH;"
            "[LONG] MOVIE_DATA = LUMP:MOVIE3; SCALING = STRETCH;"
            "[TONE] MOVIE_DATA = LUMP:MOVIE3; SCALING = STRETCH;"
            "[MUTE] MOVIE_DATA = LUMP:MOVIE3; SPECIAL = MUTE;");
    }
    void TearDown() override
    {
        playing_movie = false;
        MovieTicker();  // releases what is left
        DDFMovieInit();
        ResetDataFileState();
        test_plan_active = false;
        no_sound = saved_no_sound_;
        GLContextTest::TearDown();
    }

    // A white movie of that many seconds, 25 pictures a second, over a 440 Hz tone.
    std::string WhiteClip(int seconds)
    {
        const std::string clip = folder_.Join("movie.mpg");
        const std::string command =
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=white:size=160x120:rate=25 "
            "-f lavfi -i sine=frequency=440:sample_rate=48000 -t " +
            std::to_string(seconds) + " -c:v mpeg1video -c:a mp2 -threads 1 -f mpeg '" + clip + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return ReadTextFile(clip);
    }

    // A frame of the movie alone, read back at the screen's centre.
    uint32_t DrawnCentre()
    {
        render_state->ClearColor(0x000000FF);
        render_state->Clear(GL_COLOR_BUFFER_BIT);
        MovieDrawer();
        return ReadPixel(ScreenWidth() / 2, ScreenHeight() / 2);
    }

    TemporaryFolder folder_;
    bool saved_no_sound_ = false;
};

const InputEvent kPress = {kInputEventKeyDown, 32, 0};
const InputEvent kRelease = {kInputEventKeyUp, 32, 0};

TEST_F(MoviePlayerTest, TheSkipHoldCountsStepsAndAReleaseRestartsIt)
{
    MessageCapture messages;
    PlayMovie("LONG");
    ASSERT_TRUE(playing_movie) << messages.Text();
    EXPECT_TRUE(MovieResponder(kPress));
    for (int tic = 1; tic <= 20; tic++)
        MovieTicker();
    EXPECT_NEAR(MovieSkipHoldTime(), 20 * kTic, 1e-5);
    EXPECT_TRUE(MovieResponder(kPress));  // a repeat does not restart the hold
    MovieTicker();
    EXPECT_NEAR(MovieSkipHoldTime(), 21 * kTic, 1e-5);
    EXPECT_TRUE(MovieResponder(kRelease));
    EXPECT_EQ(MovieSkipHoldTime(), 0);
    MovieTicker();
    EXPECT_EQ(MovieSkipHoldTime(), 0);
    EXPECT_TRUE(playing_movie);

    // Held again from 0: the movie ends on the tic that takes the hold over 1 s.
    EXPECT_TRUE(MovieResponder(kPress));
    int tics = 0;
    float before = 0;
    while (playing_movie && tics < 100)
    {
        before = MovieSkipHoldTime();
        MovieTicker();
        tics++;
    }
    EXPECT_FALSE(playing_movie);
    EXPECT_LE(before, 1.0f);
    EXPECT_GT(MovieSkipHoldTime(), 1.0f);
    EXPECT_GE(tics, 35);
    EXPECT_LE(tics, 36);
    // Not released yet: the next tic does it.
    EXPECT_GE(MovieTime(), 0);
    MovieTicker();
    EXPECT_EQ(MovieTime(), -1);
    EXPECT_FALSE(MovieResponder(kPress));
}

TEST_F(MoviePlayerTest, EveryEventIsEatenWhileAMoviePlays)
{
    PlayMovie("WHITE");
    ASSERT_TRUE(playing_movie);
    const InputEvent events[] = {kPress,
                                 kRelease,
                                 {kInputEventMouseMotion, 5, -3},
                                 {kInputEventKeyDown, 27, 0},
                                 {kInputEventKeyUp, 96, 0}};
    for (const InputEvent &event : events)
        EXPECT_TRUE(MovieResponder(event)) << event.type << " " << event.data1;
}

TEST_F(MoviePlayerTest, FadesInByTheDecodersClockAndOutOverAQuarterSecond)
{
    PlayMovie("WHITE");
    ASSERT_TRUE(playing_movie);
    EXPECT_EQ(CurrentMovieQuad().x2, ScreenWidth());
    // Movie time 0: the overlay is opaque.
    EXPECT_TRUE(ColoursNear(DrawnCentre(), 0x000000FF, 2));
    // Half the fade: about half white (the first picture uploaded by the first step).
    for (int tic = 0; tic < 4; tic++)
        MovieTicker();
    const double t = MovieTime();
    ASSERT_GT(t, 0.1);
    // The picture's white is 254 (luma 235 converted).
    const int grey = static_cast<int>(254 * (1 - static_cast<int>((0.25 - t) * 4 * 255) / 255.0));
    const uint32_t half = DrawnCentre();
    EXPECT_NEAR(static_cast<int>(half >> 24), grey, 3) << std::hex << half;
    for (int tic = 0; tic < 10; tic++)
        MovieTicker();
    EXPECT_TRUE(ColoursNear(DrawnCentre(), 0xFEFEFEFF, 2));

    // To the end of the decoder: the last picture stays, then fades out, then the movie goes.
    int tics = 0;
    while (playing_movie && MovieTime() < 0.96 && tics < 100)
    {
        MovieTicker();
        DrawnCentre();
        tics++;
    }
    for (int tic = 0; tic < 3 && playing_movie; tic++)
    {
        MovieTicker();
        DrawnCentre();
    }
    ASSERT_TRUE(playing_movie);
    int fade_tics = 0;
    uint32_t last = DrawnCentre();
    while (playing_movie && fade_tics < 40)
    {
        MovieTicker();
        if (playing_movie)
            last = DrawnCentre();
        fade_tics++;
    }
    EXPECT_FALSE(playing_movie);
    EXPECT_NEAR(fade_tics, 0.25 / kTic, 3);
    EXPECT_LT(static_cast<int>(last >> 24), 64) << std::hex << last;
}

TEST_F(MoviePlayerTest, StartingAgainReleasesThePreviousMovie)
{
    PlayMovie("WHITE");
    for (int tic = 0; tic < 10; tic++)
        MovieTicker();
    ASSERT_GT(MovieTime(), 0.2);
    EXPECT_TRUE(MovieResponder(kPress));
    PlayMovie("WHITE");
    EXPECT_TRUE(playing_movie);
    EXPECT_EQ(MovieTime(), 0);
    EXPECT_EQ(MovieSkipHoldTime(), 0);
    MovieTicker();
    EXPECT_EQ(MovieSkipHoldTime(), 0);  // the hold of the old movie is gone too
}
TEST_F(MoviePlayerTest, TheMusicResumesAtTheEndOnlyWhenTheMovieDidNotFindItPaused)
{
    enum Before
    {
        kNoMusic,
        kPlaying,
        kPausedBefore,
    };
    struct Case
    {
        const char *movie;
        Before before;
        bool music_during;  // the music is started while the movie plays
        MusicState during;
        MusicState after;
    };
    const Case cases[] = {
        {"TONE", kPlaying, false, kMusicStatePaused, kMusicStatePlaying},
        {"MUTE", kPlaying, false, kMusicStatePlaying, kMusicStatePlaying},
        {"TONE", kPausedBefore, false, kMusicStatePaused, kMusicStatePaused},
        {"MUTE", kPausedBefore, false, kMusicStatePaused, kMusicStatePaused},
        // Music started during a movie waits for its end.
        {"TONE", kNoMusic, true, kMusicStatePaused, kMusicStatePlaying},
        {"MUTE", kNoMusic, true, kMusicStatePaused, kMusicStatePlaying},
    };
    const std::string saved_directory = game_directory;
    game_directory = folder_.Path();
    WriteTextFile(folder_.Join("tone.flac"),
                  EncodeFlac(MakeStereoTone(220.0, 0.3, 48000, 1.0), 2, 48000));
    PlaylistEntry *entry = new PlaylistEntry();
    entry->number_ = 1;
    entry->info_type_ = kMusicInfoFile;
    entry->info_ = "tone.flac";
    ddf_playlists.Clear();
    ddf_playlists.Add(entry);
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.movie << " music " << c.before);
        DiskCapture capture;
        capture.Start();
        if (c.before != kNoMusic)
            ChangeMusic(1, true);
        if (c.before == kPausedBefore)
            PauseCurrentMusic();
        MessageCapture messages;
        PlayMovie(c.movie);
        ASSERT_TRUE(playing_movie) << messages.Text();
        EXPECT_EQ(MovieHasSound(), std::string(c.movie) == "TONE") << messages.Text();
        if (c.music_during)
            ChangeMusic(1, true);
        ASSERT_NE(CurrentMusicPlayer(), nullptr);
        EXPECT_EQ(CurrentMusicPlayer()->State(), c.during);
        for (int tic = 0; tic < 5; tic++)
            MovieTicker();
        playing_movie = false;
        MovieTicker();
        EXPECT_EQ(MovieTime(), -1);
        EXPECT_EQ(CurrentMusicPlayer()->State(), c.after);
        StopCurrentMusic();
    }
    ddf_playlists.Clear();
    game_directory = saved_directory;
}
}  // namespace
