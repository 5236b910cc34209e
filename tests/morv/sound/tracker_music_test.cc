// Tracker music as the program plays it: modules of every kind as playlist entries through
// ChangeMusic on the program's own audio device (SDL's disk driver), their pitch, looping and
// end, the player's operations, bad data, switching with stream music, and the tracker source
// read directly through a kit decoder (reads of every size, seeks, the rate cap).

#include "morv/sound/tracker_player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "ddf/playlist.h"
#include "kxp/it_song.h"
#include "kxp/module_front_end.h"
#include "kxp/module_writer.h"
#include "kxp/xm_song.h"
#include "kxp/xm_writer.h"
#include "morv/core/directories.h"
#include "morv/core/movie_flag.h"
#include "morv/core/settings.h"
#include "morv/data/data_files.h"
#include "morv/data_file_fixture.h"
#include "morv/sound/audio_graph.h"
#include "morv/sound/audio_test_support.h"
#include "morv/sound/encoded_audio.h"
#include "morv/sound/kit/sound.h"
#include "morv/sound/music_entry_test_support.h"
#include "morv/sound/music_player.h"
#include "morv/sound/music_switch.h"
#include "morv/test_support.h"

namespace
{
constexpr uint32_t kRate = 48000;  // the disk driver's rate
// One cycle of a sine over 32 frames, played at 8363 Hz by XM note C-4 and MOD period 428.
constexpr int kCycleFrames = 32;
constexpr double kToneFrequency = 8363.0 / kCycleFrames;
// The song: 8 rows at speed 3, 24 ticks of 2.5 / 125 s; a song of one order that does not
// loop plays twice.
constexpr double kPassSeconds = 24 * 2.5 / 125;

std::vector<int16_t> SineCycle(double amplitude)
{
    std::vector<int16_t> pcm;
    for (int i = 0; i < kCycleFrames; ++i)
        pcm.push_back(static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * i / kCycleFrames))));
    return pcm;
}

std::string AsString(const std::vector<uint8_t> &bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::vector<uint8_t> ToneXmBytes()
{
    xm_test::XmFile file;
    file.channels = 2;
    file.speed = 3;
    xm_test::Pattern pattern = xm_test::EmptyPattern(8, 2);
    xm_test::CellAt(&pattern, 2, 0, 0) = {49, 1, 0, 0, 0};
    file.patterns.push_back(pattern);
    xm_test::Sample sample;
    sample.pcm = SineCycle(20000);
    sample.sixteen_bit = true;
    sample.loop_type = 1;
    sample.loop_length = kCycleFrames;
    file.instruments = {xm_test::OneSampleInstrument(sample)};
    return xm_test::WriteXm(file);
}

std::string ToneXm()
{
    return AsString(ToneXmBytes());
}

std::string ToneMod()
{
    xm_test::ModFile file;
    file.tag = "M.K.";
    std::vector<xm_test::ModCell> pattern(64 * 4);
    pattern[0] = {428, 1, 0, 0};
    pattern[4 * 7] = {0, 0, 0xD, 0};  // break after 8 rows at speed 6
    file.patterns.push_back(pattern);
    xm_test::ModSample sample;
    for (int16_t value : SineCycle(100))
        sample.pcm.push_back(static_cast<int8_t>(value));
    sample.loop_length_words = kCycleFrames / 2;
    file.samples.push_back(sample);
    return AsString(xm_test::WriteMod(file));
}

// One looped cycle of the sine as signed 8-bit values, for the IT and S3M songs.
std::vector<int32_t> SineCycleValues()
{
    std::vector<int32_t> values;
    for (const int16_t value : SineCycle(100))
        values.push_back(value);
    return values;
}

// C-5 of the sine at 8363 Hz (the note the writer's playable songs start with). The order
// list ends in an end mark: an IT order list of one entry loads as no orders at all.
kxp_test::ItSongData ToneItSong()
{
    kxp_test::ItSongData song = kxp_test::PlayableItSong({8}, {0, 255});
    song.samples[0].left = SineCycleValues();
    song.samples[0].flags = kxp::kItSampleLoop;
    song.samples[0].loop_begin = 0;
    song.samples[0].loop_end = kCycleFrames;
    return song;
}

std::string PlayableIt()
{
    return AsString(kxp_test::WriteIt(ToneItSong()));
}

std::string PlayableS3m()
{
    kxp_test::S3mSongData song = kxp_test::PlayableS3mSong(1, {0, 255});
    song.samples[0].left = SineCycleValues();
    song.samples[0].flags = 1;
    song.samples[0].loop_begin = 0;
    song.samples[0].loop_end = kCycleFrames;
    return AsString(kxp_test::WriteS3m(song));
}

// At full music volume, so the module's own level reaches the capture.
class TrackerMusicTest : public MusicEntryTest
{
protected:
    void SetUp() override
    {
        MusicEntryTest::SetUp();
        music_volume.SetText("1");
    }
};

// The frames from the first audible one on, left channel.
std::vector<float> AudibleLeft(const std::vector<float> &capture, size_t count = SIZE_MAX)
{
    const std::vector<float> left = Channel(capture, 2, 0);
    const long first = FirstAbove(left, 0.001f);
    if (first < 0)
        return {};
    return std::vector<float>(left.begin() + first,
                              left.begin() + std::min(left.size(), first + count));
}

double Cents(double frequency, double reference)
{
    return 1200.0 * std::log2(frequency / reference);
}

TEST_F(TrackerMusicTest, EveryKindOfModulePlaysAsAPlaylistEntry)
{
    // A lump is known by its bytes, a file by its extension.
    ProcessFile(new DataFile(
        WriteWad(folder_.Join("music.wad"), "PWAD",
                 {{"D_XMTUNE", ToneXm()},
                  {"D_MODTUN", ToneMod()},
                  {"D_PACKED", AsString(kxp_test::PackWithMmcmp(kxp_test::WriteIt(ToneItSong())))}}),
        kDataFilePWad));
    struct Case
    {
        const char *name;
        int entry;
        // Whether the test hears its note and checks the pitch.
        bool sounds;
    };
    const Case cases[] = {
        {"song.xm", AddFile("song.xm", ToneXm()), true},
        {"song.mod", AddFile("song.mod", ToneMod()), true},
        {"D_XMTUNE", AddEntry(kMusicInfoLump, "D_XMTUNE"), true},
        {"D_MODTUN", AddEntry(kMusicInfoLump, "D_MODTUN"), true},
        {"song.it", AddFile("song.it", PlayableIt()), true},
        {"song.s3m", AddFile("song.s3m", PlayableS3m()), true},
        {"packed.it", AddFile("packed.it", AsString(kxp_test::PackWithMmcmp(kxp_test::WriteIt(ToneItSong())))),
         true},
        {"packed.xm", AddFile("packed.xm", AsString(kxp_test::PackWithMmcmp(ToneXmBytes()))), true},
        {"D_PACKED", AddEntry(kMusicInfoLump, "D_PACKED"), true},  // MMCMP known by its bytes
    };
    for (const Case &c : cases)
    {
        // A capture each, paced: an unpaced device runs on while this thread is held up (a
        // busy machine), so that the second it was waited for could all come before the song.
        DiskCapture capture(true);
        capture.Start();
        MessageCapture messages;
        const uint64_t before = capture.FramesCaptured();
        ChangeMusic(c.entry, true);
        ASSERT_NE(CurrentMusicPlayer(), nullptr) << c.name << messages.Text();
        EXPECT_EQ(CurrentMusicPlayer()->State(), kMusicStatePlaying) << c.name;
        if (c.sounds)
        {
            // A second of the song, however long the start took.
            ASSERT_TRUE(capture.WaitForFrames(capture.FramesCaptured() + kRate));
            const std::vector<float> heard = capture.Read();
            // Within the first pass: each pass starts the note again.
            const std::vector<float> left = AudibleLeft(
                std::vector<float>(heard.begin() + 2 * before, heard.end()), kRate * 45 / 100);
            ASSERT_EQ(left.size(), kRate * 45 / 100) << c.name;
            const double peak = PeakFrequency(std::vector<float>(left.begin() + 2400, left.end()),
                                              kRate, 200.0, 320.0, 0.05);
            EXPECT_NEAR(Cents(peak, kToneFrequency), 0.0, 5.0) << c.name << " " << peak;
        }
        StopCurrentMusic();
    }
}

TEST_F(TrackerMusicTest, ALoopingModuleWrapsWithoutAGapAndOneThatDoesNotEnds)
{
    const int song = AddFile("song.xm", ToneXm());
    {
        DiskCapture capture;
        capture.Start();
        ChangeMusic(song, true);
        ASSERT_TRUE(capture.WaitForFrames(capture.FramesCaptured() + 4 * kPassSeconds * kRate));
        UpdateMusicPlayback();
        EXPECT_EQ(CurrentMusicPlayer()->State(), kMusicStatePlaying);
        // Over three passes the tone never falls silent longer than a quarter of its period.
        const std::vector<float> left =
            AudibleLeft(capture.Read(), static_cast<size_t>(3 * kPassSeconds * kRate));
        ASSERT_EQ(left.size(), static_cast<size_t>(3 * kPassSeconds * kRate));
        int quiet = 0, longest = 0;
        for (float sample : left)
        {
            quiet = std::fabs(sample) < 0.001f ? quiet + 1 : 0;
            longest = std::max(longest, quiet);
        }
        EXPECT_LT(longest, kRate / kToneFrequency / 4);
        StopCurrentMusic();
    }
    DiskCapture capture;
    capture.Start();
    ChangeMusic(song, false);
    ASSERT_NE(CurrentMusicPlayer(), nullptr);
    TickUntilNotPlaying();
    // It ends by itself, stopped, and stays the current player.
    ASSERT_NE(CurrentMusicPlayer(), nullptr);
    EXPECT_EQ(CurrentMusicPlayer()->State(), kMusicStateStopped);
    capture.WaitForFrames(capture.FramesCaptured() + 4096);
    const std::vector<float> left = Channel(capture.Read(), 2, 0);
    const long first = FirstAbove(left, 0.001f);
    ASSERT_GE(first, 0);
    EXPECT_NEAR(LastAbove(left, 0.001f) - first, 2 * kPassSeconds * kRate, kRate / 50);
}

TEST_F(TrackerMusicTest, PauseResumeAndStop)
{
    DiskCapture capture;
    capture.Start();
    playing_movie = true;
    ChangeMusic(AddFile("song.mod", ToneMod()), true);
    ASSERT_NE(CurrentMusicPlayer(), nullptr);
    EXPECT_EQ(CurrentMusicPlayer()->State(), kMusicStatePaused);
    playing_movie = false;
    ResumeCurrentMusic();
    EXPECT_EQ(CurrentMusicPlayer()->State(), kMusicStatePlaying);
    PauseCurrentMusic();
    EXPECT_EQ(CurrentMusicPlayer()->State(), kMusicStatePaused);
    ResumeCurrentMusic();
    CurrentMusicPlayer()->Stop();
    EXPECT_EQ(CurrentMusicPlayer()->State(), kMusicStateStopped);
    CurrentMusicPlayer()->Play(true);
    EXPECT_EQ(CurrentMusicPlayer()->State(), kMusicStatePlaying);
    pc_speaker_mode = true;
    UpdateMusicPlayback();
    pc_speaker_mode = false;
    EXPECT_EQ(CurrentMusicPlayer()->State(), kMusicStateStopped);
    // The player's end frees the module.
    EXPECT_EQ(kxp::TheModuleFrontEnd().module_kind_, kxp::kModuleKindXm);
    StopCurrentMusic();
    EXPECT_EQ(kxp::TheModuleFrontEnd().module_kind_, kxp::kModuleKindNone);
    EXPECT_FALSE(kxp::xm_song.song_loaded_);
}

TEST_F(TrackerMusicTest, BadModuleDataSaysSoAndPlaysNothing)
{
    DiskCapture capture;
    capture.Start();
    std::string cut = ToneXm();
    cut.resize(70);
    const std::string cases[] = {cut, std::string("Extended Module: ") + std::string(400, '\xFF'),
                                 std::string(2000, 'x')};
    for (const std::string &bytes : cases)
    {
        MessageCapture messages;
        ChangeMusic(AddFile("bad.xm", bytes), true);
        EXPECT_EQ(CurrentMusicPlayer(), nullptr);
        const size_t load =
            messages.Text().find("KXP: failure to load song! (" + folder_.Join("bad.xm") + ")\n");
        const size_t player = messages.Text().find("Failed to load tracker music\n");
        EXPECT_NE(load, std::string::npos) << messages.Text();
        EXPECT_NE(player, std::string::npos) << messages.Text();
        EXPECT_LT(load, player);
    }
}

TEST_F(TrackerMusicTest, SwitchingBetweenStreamAndTrackerMusicPlaysEachInTurn)
{
    // Paced: an unpaced device runs on while this thread is held up (a busy machine), until
    // the capture's size bound stops its writes and no frame comes any more.
    DiskCapture capture(true);
    const int ogg = AddFile("tone.ogg", EncodeOgg(MakeStereoTone(440, 0.5, kRate, 1.0), 2, kRate));
    const int xm = AddFile("song.xm", ToneXm());
    const int mod = AddFile("song.mod", ToneMod());
    const int it = AddFile("song.it", PlayableIt());
    capture.Start();
    for (int entry : {xm, ogg, mod, it, xm, ogg, xm})
    {
        ChangeMusic(entry, false);
        ASSERT_NE(CurrentMusicPlayer(), nullptr) << entry;
        EXPECT_EQ(CurrentMusicPlayer()->State(), kMusicStatePlaying) << entry;
        const uint64_t before = capture.FramesCaptured();
        ASSERT_TRUE(capture.WaitForFrames(before + kRate / 10))
            << capture.FramesCaptured() << " frames captured";
        if (entry != it)
        {
            const std::vector<float> heard = capture.Read();
            EXPECT_GT(Peak(std::vector<float>(heard.begin() + 2 * before, heard.end())), 0.01)
                << entry;
        }
    }
}

// ---- The tracker source read through a kit decoder, without a device -------------------

class TrackerSourceTest : public ::testing::Test
{
protected:
    void SetUp() override { saved_rate_ = engine_sample_rate; }
    void TearDown() override
    {
        decoder_.Uninit();
        engine_sample_rate = saved_rate_;
    }

    audio_kit::Result Open(const std::string &bytes, bool loop)
    {
        loop_ = loop;
        audio_kit::DecoderConfig config =
            audio_kit::MakeDecoderConfig(audio_kit::kSampleFormatSigned16, 0, 0);
        config.custom_backends = backends_;
        config.custom_backend_count = 1;
        config.custom_backend_user_data = &loop_;
        return decoder_.InitFromMemory(bytes.data(), bytes.size(), &config);
    }

    // `total` frames in reads of `read_frames`.
    std::vector<int16_t> Read(uint64_t total, uint64_t read_frames)
    {
        std::vector<int16_t> out(2 * total);
        for (uint64_t done = 0; done < total;)
        {
            uint64_t got = 0;
            decoder_.ReadFrames(out.data() + 2 * done, std::min(read_frames, total - done), &got);
            EXPECT_GT(got, 0u);
            if (got == 0)
                break;
            done += got;
        }
        return out;
    }

    const audio_kit::DecodingBackendOperations *const backends_[1] = {&tracker_source_backend};
    audio_kit::Decoder decoder_;
    bool loop_ = false;
    int saved_rate_ = 0;
};

TEST_F(TrackerSourceTest, ReadsOfEverySizeGiveTheSameFrames)
{
    engine_sample_rate = 48000;
    constexpr uint64_t kTotal = 80000;
    for (const std::string &song : {ToneXm(), ToneMod()})
    {
        ASSERT_EQ(Open(song, true), audio_kit::kSuccess);
        const std::vector<int16_t> reference = Read(kTotal, 256);
        decoder_.Uninit();
        for (uint64_t size : {1, 1000, 5000, 40000})
        {
            ASSERT_EQ(Open(song, true), audio_kit::kSuccess);
            EXPECT_EQ(Read(kTotal, size), reference) << size;
            decoder_.Uninit();
        }
    }
}

TEST_F(TrackerSourceTest, OnlyASeekToTheStartRestartsTheModule)
{
    engine_sample_rate = 44100;
    ASSERT_EQ(Open(ToneXm(), false), audio_kit::kSuccess);
    const std::vector<int16_t> start = Read(20000, 1024);
    // To the end: the song's two passes of 24 ticks of 882 frames, in whole blocks.
    uint64_t total = 20000;
    std::vector<int16_t> out(2 * 4096);
    audio_kit::Result result = audio_kit::kSuccess;
    for (int reads = 0; reads < 100 && result == audio_kit::kSuccess; reads++)
    {
        uint64_t got = 0;
        result = decoder_.ReadFrames(out.data(), 4096, &got);
        total += got;
    }
    EXPECT_EQ(result, audio_kit::kAtEnd);
    EXPECT_GE(total, 2u * 24 * 882 - 882);
    EXPECT_LT(total, 2u * 24 * 882 + kTrackerBlockFrames);
    uint64_t got = 1;
    EXPECT_EQ(decoder_.ReadFrames(out.data(), 256, &got), audio_kit::kAtEnd);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(decoder_.SeekToFrame(5), audio_kit::kInvalidArguments);
    EXPECT_EQ(decoder_.SeekToFrame(0), audio_kit::kSuccess);
    uint64_t cursor = 1;
    EXPECT_EQ(decoder_.GetCursorInFrames(&cursor), audio_kit::kSuccess);
    EXPECT_EQ(cursor, 0u);
    EXPECT_EQ(Read(20000, 1024), start);
    EXPECT_EQ(decoder_.GetCursorInFrames(&cursor), audio_kit::kSuccess);
    EXPECT_EQ(cursor, 20000u);
    uint64_t length = 1;
    EXPECT_EQ(decoder_.GetLengthInFrames(&length), audio_kit::kSuccess);
    EXPECT_EQ(length, 0u);
}

TEST_F(TrackerSourceTest, AtNinetySixKilohertzTheModuleRendersAtSixtyFourAndIsResampled)
{
    engine_sample_rate = 96000;
    ASSERT_EQ(Open(ToneXm(), true), audio_kit::kSuccess);
    audio_kit::DataFormat format;
    ASSERT_EQ(decoder_.GetDataFormat(&format), audio_kit::kSuccess);
    EXPECT_EQ(format.format, audio_kit::kSampleFormatSigned16);
    EXPECT_EQ(format.channels, 2u);
    EXPECT_EQ(format.sample_rate, 64000u);
    // Played by an engine at 96000 Hz, the tone keeps its pitch.
    audio_kit::Engine engine;
    audio_kit::EngineConfig config;
    config.no_device = true;
    config.sample_rate = 96000;
    ASSERT_EQ(engine.Init(&config), audio_kit::kSuccess);
    audio_kit::Sound voice;
    ASSERT_EQ(voice.InitFromDataSource(&engine, &decoder_,
                                       audio_kit::kSoundFlagStream | audio_kit::kSoundFlagNoSpatialization,
                                       nullptr),
              audio_kit::kSuccess);
    voice.Start();
    const std::vector<float> heard = RenderEngine(engine, 40960);
    voice.Uninit();
    engine.Uninit();
    const std::vector<float> left = Channel(heard, 2, 0, 2000, 38400);  // within the first pass
    EXPECT_NEAR(Cents(PeakFrequency(left, 96000, 200.0, 320.0, 0.05), kToneFrequency), 0.0, 5.0);
}
}  // namespace
