// SID tunes as the program plays them: PSID files the test writes (a steady 440 Hz pulse)
// played through ChangeMusic from a FILE entry and from a PWAD lump known by its bytes, on
// SDL's disk driver; the SID source read through the kit's decoder; bad tunes; and switching
// between SID, MIDI (through the OPL synthesizer) and Ogg entries.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ddf/playlist.h"
#include "morv/core/directories.h"
#include "morv/core/movie_flag.h"
#include "morv/core/settings.h"
#include "morv/data/data_files.h"
#include "morv/data_file_fixture.h"
#include "morv/sound/audio_graph.h"
#include "morv/sound/audio_test_support.h"
#include "morv/sound/encoded_audio.h"
#include "morv/sound/kit/decoder.h"
#include "morv/sound/kit/engine.h"
#include "morv/sound/kit/sound.h"
#include "morv/sound/midi_sequencer/midi_test_support.h"
#include "morv/sound/midi_synth.h"
#include "morv/sound/music_player.h"
#include "morv/sound/music_switch.h"
#include "morv/sound/sid_player.h"
#include "morv/test_support.h"
#include "sid/sid_test_support.h"

namespace
{
constexpr float kQuiet = 0.001f;

// Init gates voice 0 on at 440 Hz (register 7493 on PAL) and the note holds at sustain 15;
// the play routine counts its calls at 0x02, so the tune runs its code all along.
const std::string kSteadyPulse = std::string("init:\n") + sid_test::kVoiceZeroSetup + R"(
  lda #$45
  sta $d400
  lda #$1d
  sta $d401
  lda #$41
  sta $d404
  rts
play:
  inc $02
  rts
)";

std::string SteadyPulseTune()
{
    const std::vector<uint8_t> bytes = sid_test::WriteTune(sid_test::TuneFromSource(kSteadyPulse));
    return std::string(bytes.begin(), bytes.end());
}

double Cents(double frequency, double reference) { return 1200.0 * std::log2(frequency / reference); }

// The left side of interleaved stereo frames first.. first + count.
std::vector<float> LeftFrames(const std::vector<float> &frames, uint64_t first, uint64_t count)
{
    return Channel(frames, 2, 0, size_t(first), size_t(count));
}

// The program's data as a PWAD the test writes, audio on the disk driver (paced, as a
// player hears it) and MIDI through the OPL synthesizer.
class SidMusicTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("MORVANE_NO_ERROR_BOX", "1", 1);
        ResetDataFileState();
        ddf_playlists.Clear();
        StopCurrentMusic();
        saved_game_directory_ = game_directory;
        game_directory = folder_.Path();
        music_volume.SetText("0.15");
        playing_movie = false;
        pc_speaker_mode = false;
        tune_ = SteadyPulseTune();
        ProcessFile(new DataFile(WriteWad(folder_.Join("music.wad"), "PWAD",
                                          {{"D_SIDTUN", tune_}, {"D_BADSID", "PSID" + std::string(40, '\0')}}),
                                 kDataFilePWad));
        capture_.Start();
    }
    void TearDown() override
    {
        StopCurrentMusic();
        delete opl_synthesizer;
        opl_synthesizer = nullptr;
        midi_disabled = false;
        soundfont_choices.clear();
        midi_soundfont.SetText(kDefaultSoundFont);
        ddf_playlists.Clear();
        ResetDataFileState();
        game_directory = saved_game_directory_;
    }

    int AddEntry(int info_type, const std::string &info, int music_type = kMusicTypeUnknown)
    {
        return AddPlaylistEntry(info_type, info, music_type);
    }
    int AddFile(const std::string &name, const std::string &bytes)
    {
        WriteTextFile(folder_.Join(name), bytes);
        return AddEntry(kMusicInfoFile, name);
    }

    // MIDI start-up with "OPL Emulation", which needs no SoundFont (the TearDown forgets it).
    void StartOplMidi()
    {
        const std::string saved_home = home_directory;
        TemporaryFolder home;
        home_directory = home.Path();
        midi_soundfont.SetText(kOplEmulation);
        StartupMusic();
        home_directory = saved_home;
    }

    // The left side of the next `seconds` of the capture.
    std::vector<float> Listen(double seconds)
    {
        const uint64_t before = capture_.FramesCaptured();
        const uint64_t wanted = before + uint64_t(seconds * engine_sample_rate);
        EXPECT_TRUE(capture_.WaitForFrames(wanted));
        return LeftFrames(capture_.Read(), before, wanted - before);
    }

    // The music playing now is the tune's 440 Hz note, within 5 cents, and keeps playing
    // through the tics.
    void ExpectTheTunePlays(const std::string &what)
    {
        ASSERT_NE(CurrentMusicPlayer(), nullptr) << what;
        EXPECT_EQ(CurrentMusicPlayer()->State(), kMusicStatePlaying) << what;
        Listen(0.1);  // what was queued before the switch
        const std::vector<float> left = Listen(0.5);
        UpdateMusicPlayback();
        EXPECT_EQ(CurrentMusicPlayer()->State(), kMusicStatePlaying) << what;
        EXPECT_GT(Rms(left), 0.01) << what;
        const double peak = PeakFrequency(left, uint32_t(engine_sample_rate), 420.0, 460.0, 0.1);
        EXPECT_NEAR(Cents(peak, 440.0), 0.0, 5.0) << what << ": " << peak << " Hz";
    }

    void ExpectSilence(const std::string &what)
    {
        Listen(0.1);
        EXPECT_LT(Peak(Listen(0.3)), kQuiet) << what;
    }

    TemporaryFolder folder_;
    std::string saved_game_directory_;
    std::string tune_;
    DiskCapture capture_{true};
};

TEST_F(SidMusicTest, FileAndLumpEntriesPlayTheTuneUntilStoppedWithPauseAndResume)
{
    // The lump's playlist type says MIDI: its bytes make it a SID tune.
    const int entries[] = {AddFile("tune.sid", tune_), AddEntry(kMusicInfoLump, "D_SIDTUN", kMusicTypeMidi)};
    for (const int entry : entries)
    {
        const std::string what = "entry " + std::to_string(entry);
        MessageCapture messages;
        ChangeMusic(entry, false);
        ExpectTheTunePlays(what + messages.Text());
        // A tune never ends: two seconds later it plays on, not looping.
        Listen(1.0);
        ExpectTheTunePlays(what + " later");
        PauseCurrentMusic();
        EXPECT_EQ(CurrentMusicPlayer()->State(), kMusicStatePaused);
        ExpectSilence(what + " paused");
        ResumeCurrentMusic();
        ExpectTheTunePlays(what + " resumed");
        CurrentMusicPlayer()->Stop();
        EXPECT_EQ(CurrentMusicPlayer()->State(), kMusicStateStopped);
        ExpectSilence(what + " stopped");
        StopCurrentMusic();
        EXPECT_EQ(messages.Text(), "");
    }
}

TEST_F(SidMusicTest, BadTunesSayWhatWasWrongAndLeaveNoMusic)
{
    std::string past_end = tune_;
    past_end[7] = char(0xF0);  // data offset past the end of the file
    // The load failure names the file, or the lump and its WAD.
    const struct
    {
        const char *name;
        int entry;
        std::string source;
    } cases[] = {
        {"no magic in a .sid file", AddFile("noise.sid", std::string(300, 'x')),
         folder_.Join("noise.sid")},
        {"a lump cut in its header", AddEntry(kMusicInfoLump, "D_BADSID"), "D_BADSID in music.wad"},
        {"data offset past the end", AddFile("past.sid", past_end), folder_.Join("past.sid")},
        {"cut at the data offset", AddFile("cut.sid", tune_.substr(0, 0x7C)),
         folder_.Join("cut.sid")},
    };
    for (const auto &c : cases)
    {
        MessageCapture messages;
        ChangeMusic(c.entry, true);
        EXPECT_EQ(CurrentMusicPlayer(), nullptr) << c.name;
        EXPECT_NE(messages.Text().find("SID: failure to load song! (" + c.source +
                                       ")\nWARNING: Failed to load SID music\n"),
                  std::string::npos)
            << c.name << ": " << messages.Text();
    }
    ExpectSilence("after the bad tunes");
    // The emulator is not left broken: a good tune plays next.
    ChangeMusic(AddEntry(kMusicInfoLump, "D_SIDTUN"), true);
    ExpectTheTunePlays("the good tune after the bad ones");
}

TEST_F(SidMusicTest, SwitchingBetweenSidMidiAndOggPlaysEachInTurn)
{
    StartOplMidi();
    ASSERT_NE(opl_synthesizer, nullptr);
    // One long note of MIDI, a second of Ogg tone at 660 Hz.
    Bytes track = {0x00, 0x90, 69, 100};
    AppendVariableLength(&track, 96 * 40);
    track.insert(track.end(), {0x80, 69, 0, 0x00, 0xFF, 0x2F, 0x00});
    const Bytes midi = MakeStandardMidi(0, 96, {track});
    const int midi_entry = AddFile("note.mid", std::string(midi.begin(), midi.end()));
    const int ogg_entry =
        AddFile("tone.ogg", EncodeOgg(MakeStereoTone(660.0, 0.5, uint32_t(engine_sample_rate), 3.0), 2,
                                      uint32_t(engine_sample_rate)));
    const int sid_entry = AddFile("tune.sid", tune_);
    const int order[] = {sid_entry, midi_entry, sid_entry, ogg_entry, sid_entry};
    for (const int entry : order)
    {
        ChangeMusic(entry, true);
        if (entry == sid_entry)
        {
            ExpectTheTunePlays("SID after a switch");
            continue;
        }
        ASSERT_NE(CurrentMusicPlayer(), nullptr) << entry;
        Listen(0.1);
        const std::vector<float> left = Listen(0.4);
        EXPECT_GT(Rms(left), 0.001) << entry;
        const double expected = entry == ogg_entry ? 660.0 : 440.0;
        const double peak = PeakFrequency(left, uint32_t(engine_sample_rate), expected - 40, expected + 40, 0.5);
        EXPECT_NEAR(Cents(peak, expected), 0.0, 10.0) << entry;
    }
}

// Entries switched, paused and resumed from the main thread while the device thread renders
// them and seeks the short looping ones back to their start (the thread-sanitizer build of
// scripts/thread_sanitizer_music_switch.sh runs this too).
TEST_F(SidMusicTest, CyclingSidMidiAndOggEntriesWithPausesAndSeeks)
{
    StartOplMidi();
    // A tenth of a second of MIDI note and of Ogg tone: looping, each is sought back often.
    Bytes track = {0x00, 0x90, 69, 100, 0x13, 0x80, 69, 0, 0x00, 0xFF, 0x2F, 0x00};
    const Bytes midi = MakeStandardMidi(0, 96, {track});
    const int entries[] = {
        AddFile("tune.sid", tune_),
        AddFile("note.mid", std::string(midi.begin(), midi.end())),
        AddFile("tone.ogg", EncodeOgg(MakeStereoTone(660.0, 0.5, uint32_t(engine_sample_rate), 0.1), 2,
                                      uint32_t(engine_sample_rate))),
        AddEntry(kMusicInfoLump, "D_SIDTUN"),
    };
    for (int round = 0; round < 4; round++)
    {
        for (const int entry : entries)
        {
            ChangeMusic(entry, true);
            ASSERT_NE(CurrentMusicPlayer(), nullptr) << entry;
            Listen(0.25);
            PauseCurrentMusic();
            Listen(0.02);
            ResumeCurrentMusic();
            UpdateMusicPlayback();
            EXPECT_EQ(CurrentMusicPlayer()->State(), kMusicStatePlaying) << entry;
            Listen(0.05);
        }
    }
    StopCurrentMusic();
}

// The SID source through a kit decoder of the test's own, as a voice reads it.
class SidSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved_rate_ = engine_sample_rate;
        engine_sample_rate = 48000;
        tune_ = SteadyPulseTune();
    }
    void TearDown() override
    {
        decoder_.Uninit();
        engine_sample_rate = saved_rate_;
    }

    void Open()
    {
        const audio_kit::DecoderConfig config = MakeSidDecoderConfig();
        ASSERT_EQ(decoder_.InitFromMemory(tune_.data(), tune_.size(), &config), audio_kit::kSuccess);
    }

    // `total` frames of signed 16-bit stereo in reads of `piece` frames.
    std::vector<int16_t> Read(uint64_t total, uint64_t piece)
    {
        std::vector<int16_t> samples(total * 2);
        for (uint64_t done = 0; done < total;)
        {
            uint64_t got = 0;
            const uint64_t ask = std::min(piece, total - done);
            EXPECT_EQ(decoder_.ReadFrames(samples.data() + done * 2, ask, &got), audio_kit::kSuccess);
            EXPECT_EQ(got, ask);
            if (got == 0)
                break;
            done += got;
        }
        return samples;
    }

    int saved_rate_ = 0;
    std::string tune_;
    audio_kit::Decoder decoder_;
};

TEST_F(SidSourceTest, ReadsOfEverySizeGiveTheSamplesOfSmallReads)
{
    constexpr uint64_t kTotal = 90000;
    Open();
    const std::vector<int16_t> reference = Read(kTotal, 256);
    ASSERT_GT(*std::max_element(reference.begin(), reference.end()), 1000);
    for (const uint64_t piece : {1, 1000, 5000, 40000})
    {
        Open();
        EXPECT_EQ(Read(kTotal, piece), reference) << piece << "-frame reads";
        uint64_t cursor = 0;
        ASSERT_EQ(decoder_.GetCursorInFrames(&cursor), audio_kit::kSuccess);
        EXPECT_EQ(cursor, kTotal);
    }
}

TEST_F(SidSourceTest, SeekingToTheStartRestartsTheTuneAndNoOtherFrameIsReached)
{
    Open();
    const std::vector<int16_t> start = Read(20000, 1024);
    Read(7000, 700);
    EXPECT_EQ(decoder_.SeekToFrame(5), audio_kit::kInvalidArguments);
    EXPECT_EQ(decoder_.SeekToFrame(30000), audio_kit::kInvalidArguments);
    ASSERT_EQ(decoder_.SeekToFrame(0), audio_kit::kSuccess);
    uint64_t cursor = 99;
    ASSERT_EQ(decoder_.GetCursorInFrames(&cursor), audio_kit::kSuccess);
    EXPECT_EQ(cursor, 0u);
    EXPECT_EQ(Read(20000, 1024), start);
    uint64_t length = 99;
    EXPECT_EQ(decoder_.GetLengthInFrames(&length), audio_kit::kSuccess);
    EXPECT_EQ(length, 0u);
}

TEST_F(SidSourceTest, TheSourceReportsTheRateTheEmulatorRunsAt)
{
    const struct
    {
        int engine_rate;
        uint32_t reported;
    } cases[] = {{48000, 48000}, {44100, 44100}, {96000, 65535}, {0, 44100} /* the emulator's own */};
    for (const auto &c : cases)
    {
        engine_sample_rate = c.engine_rate;
        Open();
        audio_kit::DataFormat format;
        ASSERT_EQ(decoder_.GetDataFormat(&format), audio_kit::kSuccess);
        EXPECT_EQ(format.format, audio_kit::kSampleFormatSigned16);
        EXPECT_EQ(format.channels, 2u);
        EXPECT_EQ(format.sample_rate, c.reported) << c.engine_rate;
        // The note is at 440 Hz at that rate.
        const std::vector<int16_t> samples = Read(c.reported / 2, 4096);
        std::vector<float> left(samples.size() / 2);
        for (size_t i = 0; i < left.size(); i++)
            left[i] = samples[i * 2] / 32768.0f;
        EXPECT_NEAR(Cents(PeakFrequency(left, c.reported, 420.0, 460.0, 0.1), 440.0), 0.0, 5.0)
            << c.engine_rate;
    }
}
}  // namespace

namespace
{
// An engine above what the emulator's 16-bit rate takes: the source runs at 65535 Hz and the
// voice resamples it, the note still in tune.
TEST_F(SidSourceTest, AnEngineAt96000HzResamplesTheTuneInTune)
{
    constexpr uint32_t kEngineRate = 96000;
    audio_kit::Engine engine;
    audio_kit::EngineConfig config;
    config.no_device = true;
    config.sample_rate = kEngineRate;
    ASSERT_EQ(engine.Init(&config), audio_kit::kSuccess);
    engine_sample_rate = int(kEngineRate);
    Open();
    audio_kit::Sound voice;
    ASSERT_EQ(voice.InitFromDataSource(&engine, &decoder_,
                                       audio_kit::kSoundFlagStream | audio_kit::kSoundFlagNoSpatialization,
                                       nullptr),
              audio_kit::kSuccess);
    voice.Start();
    RenderEngine(engine, kEngineRate / 10);
    const std::vector<float> left = Channel(RenderEngine(engine, kEngineRate / 2), 2, 0);
    voice.Uninit();
    engine.Uninit();
    EXPECT_GT(Rms(left), 0.01);
    const double peak = PeakFrequency(left, kEngineRate, 420.0, 460.0, 0.1);
    EXPECT_NEAR(Cents(peak, 440.0), 0.0, 5.0) << peak << " Hz";
}
}  // namespace
