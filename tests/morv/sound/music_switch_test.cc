// Music switching and the stream players on the program's own audio device (SDL's disk
// driver), with Ogg Vorbis, MP3 and FLAC files made at run time from a 2-second 440 Hz
// stereo tone, played as playlist entries through ChangeMusic.

#include "morv/sound/music_switch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "ddf/playlist.h"
#include "morv/core/directories.h"
#include "morv/core/movie_flag.h"
#include "morv/core/settings.h"
#include "morv/data/data_files.h"
#include "morv/data_file_fixture.h"
#include "morv/sound/audio_graph.h"
#include "morv/sound/audio_test_support.h"
#include "morv/sound/encoded_audio.h"
#include "morv/sound/music_entry_test_support.h"
#include "morv/sound/music_player.h"
#include "morv/test_support.h"

namespace
{
constexpr uint32_t kRate = 48000;  // the disk driver's rate
constexpr double kToneSeconds = 2.0;
constexpr double kToneAmplitude = 0.5;
constexpr int kTicFrames = kRate / 35;

class MusicSwitchTest : public MusicEntryTest
{
protected:
    void SetUp() override
    {
        MusicEntryTest::SetUp();
        tone_ = MakeStereoTone(440.0, kToneAmplitude, kRate, kToneSeconds);
    }

    std::vector<float> tone_;
};

// The audible run of a capture: first and last frame above a small threshold, on the left.
struct Audible
{
    long first = -1;
    long last = -1;
};

Audible FindAudible(const std::vector<float> &capture)
{
    const std::vector<float> left = Channel(capture, 2, 0);
    return {FirstAbove(left, 0.001f), LastAbove(left, 0.001f)};
}

TEST_F(MusicSwitchTest, EachStreamFormatPlaysTheToneAtTheMusicVolume)
{
    struct Case
    {
        const char *name;
        std::string bytes;
    };
    const Case cases[] = {
        {"tone.ogg", EncodeOgg(tone_, 2, kRate)},
        {"tone.mp3", EncodeMp3(tone_, 2, kRate)},
        {"tone.flac", EncodeFlac(tone_, 2, kRate)},
    };
    for (const Case &c : cases)
    {
        DiskCapture capture;
        capture.Start();
        MessageCapture messages;
        ChangeMusic(AddFile(c.name, c.bytes), false);
        ASSERT_NE(CurrentMusicPlayer(), nullptr) << c.name << messages.Text();
        EXPECT_EQ(CurrentMusicPlayer()->State(), kMusicStatePlaying);
        TickUntilNotPlaying();
        // A piece that does not loop ends stopped and stays the current player.
        ASSERT_NE(CurrentMusicPlayer(), nullptr);
        EXPECT_EQ(CurrentMusicPlayer()->State(), kMusicStateStopped) << c.name;
        capture.WaitForFrames(capture.FramesCaptured() + 4096);
        const std::vector<float> frames = capture.Read();
        const Audible audible = FindAudible(frames);
        ASSERT_GE(audible.first, 0) << c.name;
        // About 2 s long (the MP3 encoder adds its delay and padding).
        EXPECT_NEAR(audible.last - audible.first, kToneSeconds * kRate, 2 * kTicFrames + 1152)
            << c.name;
        const std::vector<float> left =
            Channel(frames, 2, 0, static_cast<size_t>(audible.first) + 4800, kRate);
        EXPECT_NEAR(PeakFrequency(left, kRate, 400.0, 480.0, 1.0), 440.0, 1.0) << c.name;
        const double expected_rms = kToneAmplitude / std::sqrt(2.0) * 0.15;
        EXPECT_NEAR(20.0 * std::log10(Rms(left) / expected_rms), 0.0, 1.0) << c.name;
        StopCurrentMusic();
    }
}

TEST_F(MusicSwitchTest, OggMusicIsTheLibrarysOwnDecodeTimesTheVolume)
{
    const std::string ogg = EncodeOgg(tone_, 2, kRate);
    uint32_t channels = 0, rate = 0;
    const std::vector<float> reference = DecodeOggReference(ogg, &channels, &rate);
    ASSERT_EQ(channels, 2u);
    ASSERT_EQ(rate, kRate);
    DiskCapture capture;
    capture.Start();
    ChangeMusic(AddFile("tone.ogg", ogg), false);
    TickUntilNotPlaying();
    capture.WaitForFrames(capture.FramesCaptured() + 4096);
    const std::vector<float> frames = capture.Read();
    // Where the piece begins: the first frame from which the capture is the reference.
    const Audible audible = FindAudible(frames);
    ASSERT_GE(audible.first, 0);
    long start = -1;
    for (long k = 0; k <= audible.first && start < 0; k++)
    {
        bool matches = true;
        for (size_t i = 0; i < 2000 && matches; i++)
            matches = std::fabs(frames[k * 2 + i] - reference[i] * 0.15f) <= 1e-6f;
        if (matches)
            start = k;
    }
    ASSERT_GE(start, 0);
    ASSERT_LE(start * 2 + reference.size(), frames.size());
    size_t mismatches = 0;
    for (size_t i = 0; i < reference.size(); i++)
    {
        if (std::fabs(frames[start * 2 + i] - reference[i] * 0.15f) > 1e-6f)
            mismatches++;
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST_F(MusicSwitchTest, ALoopingPieceRestartsWithoutAGap)
{
    DiskCapture capture;
    capture.Start();
    ChangeMusic(AddFile("tone.ogg", EncodeOgg(tone_, 2, kRate)), true);
    ASSERT_NE(CurrentMusicPlayer(), nullptr);
    ASSERT_TRUE(capture.WaitForFrames(capture.FramesCaptured() + 3 * kToneSeconds * kRate));
    UpdateMusicPlayback();
    EXPECT_EQ(CurrentMusicPlayer()->State(), kMusicStatePlaying);
    const std::vector<float> frames = capture.Read();
    const Audible audible = FindAudible(frames);
    ASSERT_GE(audible.first, 0);
    // Over two and a half passes the tone never falls silent: no run of quiet frames longer
    // than a quarter period of 440 Hz.
    const std::vector<float> left = Channel(frames, 2, 0, static_cast<size_t>(audible.first),
                                            static_cast<size_t>(2.5 * kToneSeconds * kRate));
    int quiet = 0, longest = 0;
    for (float sample : left)
    {
        quiet = std::fabs(sample) < 0.002f ? quiet + 1 : 0;
        longest = std::max(longest, quiet);
    }
    EXPECT_LT(longest, kRate / 440 / 4);
}

TEST_F(MusicSwitchTest, RequestsOfTheSameEntry)
{
    DiskCapture capture;
    capture.Start();
    const int looping = AddFile("tone.ogg", EncodeOgg(tone_, 2, kRate));
    ChangeMusic(looping, true);
    MusicPlayer *first = CurrentMusicPlayer();
    ASSERT_NE(first, nullptr);
    ChangeMusic(looping, true);
    EXPECT_EQ(CurrentMusicPlayer(), first);  // untouched
    EXPECT_EQ(CurrentMusicPlayer()->State(), kMusicStatePlaying);
    // Loop false: a finished piece is restarted by asking for it again.
    const int once = AddFile("short.flac", EncodeFlac(MakeStereoTone(440, 0.5, kRate, 0.2), 2, kRate));
    ChangeMusic(once, false);
    TickUntilNotPlaying();
    ASSERT_NE(CurrentMusicPlayer(), nullptr);
    EXPECT_EQ(CurrentMusicPlayer()->State(), kMusicStateStopped);
    ChangeMusic(once, false);
    ASSERT_NE(CurrentMusicPlayer(), nullptr);
    EXPECT_EQ(CurrentMusicPlayer()->State(), kMusicStatePlaying);
    // Entry 0 stops the music and forgets the entry.
    ChangeMusic(0, false);
    EXPECT_EQ(CurrentMusicPlayer(), nullptr);
    EXPECT_EQ(CurrentMusicEntry(), -1);
}

TEST_F(MusicSwitchTest, LumpsAreKnownByTheirBytesFilesByTheirExtension)
{
    DiskCapture capture;
    capture.Start();
    const std::string ogg = EncodeOgg(MakeStereoTone(440, 0.5, kRate, 0.5), 2, kRate);
    ProcessFile(new DataFile(WriteWad(folder_.Join("music.wad"), "PWAD", {{"D_TUNE", ogg}}),
                             kDataFilePWad));
    MessageCapture messages;
    // A LUMP entry whose playlist type says MIDI plays as what its bytes are.
    ChangeMusic(AddEntry(kMusicInfoLump, "D_TUNE", kMusicTypeMidi), false);
    ASSERT_NE(CurrentMusicPlayer(), nullptr) << messages.Text();
    EXPECT_EQ(CurrentMusicPlayer()->State(), kMusicStatePlaying);
    // The same bytes as a FILE named .mp3 go to the MP3 player, which cannot read them.
    const int mp3 = AddFile("tune.mp3", ogg);
    ChangeMusic(mp3, false);
    EXPECT_EQ(CurrentMusicPlayer(), nullptr);
    // What was wrong, then which music it was.
    EXPECT_NE(messages.Text().find("Failed to load MP3 music (corrupt mp3?)\nWARNING: ChangeMusic: "
                                   "music entry [" +
                                   std::to_string(mp3) + "] is tune.mp3\n"),
              std::string::npos)
        << messages.Text();
    // A WAV file is no music.
    messages.Clear();
    ChangeMusic(AddFile("tone.wav", EncodeWav(tone_, 2, kRate, 16)), false);
    EXPECT_EQ(CurrentMusicPlayer(), nullptr);
    EXPECT_NE(messages.Text().find("ChangeMusic: unknown format\n"), std::string::npos);
}

TEST_F(MusicSwitchTest, FailuresSayWhatIsMissing)
{
    DiskCapture capture;
    capture.Start();
    struct Case
    {
        int entry;
        std::string message;
    };
    const Case cases[] = {
        {99, "Could not find music entry [99]\n"},
        {AddEntry(kMusicInfoFile, "none.ogg"), "ChangeMusic: Can't Find File '" + folder_.Join("none.ogg") + "'\n"},
        {AddEntry(kMusicInfoPack, "music/none.ogg"), "ChangeMusic: PK3 entry 'music/none.ogg' not found.\n"},
        {AddEntry(kMusicInfoLump, "D_NONE"), "ChangeMusic: LUMP 'D_NONE' not found.\n"},
        {AddEntry(kMusicInfoUnknown, "x"), "ChangeMusic: invalid method 0 for MUS/MIDI\n"},
        {AddFile("tiny.ogg", "Og"), "ChangeMusic: ignored short data (2 bytes)\n"},
        // A cut MIDI file, and IMF music of a type that gives no rate.
        {AddFile("song.mid", "MThd\0\0\0\6"), "Failed to load MIDI music\n"},
    };
    WriteTextFile(folder_.Join("tone.ogg"), EncodeOgg(tone_, 2, kRate));
    for (const Case &c : cases)
    {
        MessageCapture messages;
        ChangeMusic(c.entry, true);
        EXPECT_EQ(CurrentMusicPlayer(), nullptr) << c.message;
        EXPECT_EQ(CurrentMusicEntry(), c.entry);  // recorded even so
        if (c.message.empty())
            EXPECT_EQ(messages.Text(), "");
        else
            EXPECT_NE(messages.Text().find(c.message), std::string::npos) << messages.Text();
    }
}

TEST_F(MusicSwitchTest, MusicStartedDuringAMovieWaitsForItsEnd)
{
    DiskCapture capture;
    capture.Start();
    playing_movie = true;
    ChangeMusic(AddFile("tone.flac", EncodeFlac(tone_, 2, kRate)), true);
    ASSERT_NE(CurrentMusicPlayer(), nullptr);
    EXPECT_EQ(CurrentMusicPlayer()->State(), kMusicStatePaused);
    playing_movie = false;
    ResumeCurrentMusic();
    EXPECT_EQ(CurrentMusicPlayer()->State(), kMusicStatePlaying);
    PauseCurrentMusic();
    EXPECT_EQ(CurrentMusicPlayer()->State(), kMusicStatePaused);
    ResumeCurrentMusic();
    // PC speaker mode stops the music at the next tic.
    pc_speaker_mode = true;
    UpdateMusicPlayback();
    pc_speaker_mode = false;
    EXPECT_EQ(CurrentMusicPlayer()->State(), kMusicStateStopped);
}

TEST_F(MusicSwitchTest, WithoutMusicNothingHappens)
{
    DiskCapture capture;
    capture.Start();
    const int entry = AddFile("tone.ogg", EncodeOgg(tone_, 2, kRate));
    no_music = true;
    MessageCapture messages;
    ChangeMusic(entry, true);
    ChangeMusic(99, true);
    UpdateMusicPlayback();
    EXPECT_EQ(CurrentMusicPlayer(), nullptr);
    EXPECT_EQ(CurrentMusicEntry(), -1);
    EXPECT_EQ(messages.Text(), "");
    no_music = false;
}

TEST_F(MusicSwitchTest, DamagedMusicGivesItsWarningOrPlaysSafely)
{
    DiskCapture capture;
    capture.Start();
    const std::vector<float> tone = MakeStereoTone(440, 0.5, kRate, 0.5);
    struct Kind
    {
        const char *name;
        std::string bytes;
    };
    const Kind kinds[] = {{"bad.ogg", EncodeOgg(tone, 2, kRate)},
                          {"bad.mp3", EncodeMp3(tone, 2, kRate)},
                          {"bad.flac", EncodeFlac(tone, 2, kRate)}};
    for (const Kind &kind : kinds)
    {
        for (const std::string &bytes :
             {Truncated(kind.bytes, 0.03), Truncated(kind.bytes, 0.6), ByteFlipped(kind.bytes, 8, 5),
              ByteFlipped(kind.bytes, 200, 13), ByteFlipped(kind.bytes, 0, 1)})
        {
            MessageCapture messages;
            ChangeMusic(AddFile(kind.name, bytes), false);
            if (CurrentMusicPlayer() == nullptr)
                EXPECT_NE(messages.Text().find("Failed to load"), std::string::npos) << kind.name;
            else
                TickUntilNotPlaying();  // plays out, ends in its own time
            StopCurrentMusic();
        }
    }
}
}  // namespace
