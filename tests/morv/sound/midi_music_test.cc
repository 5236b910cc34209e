// MIDI music as the program plays it: the SoundFont choices and files, MIDI start-up with
// FluidSynth and the Default SoundFont of the definitions folder, the MIDI source rendering
// Freedoom's music, the players through ChangeMusic on the disk driver, and the restart.

#include <fluidsynth.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "ddf/level.h"
#include "ddf/playlist.h"
#include "kri/file.h"
#include "morv/core/directories.h"
#include "morv/data_file_fixture.h"
#include "morv/level/level_test_support.h"
#include "morv/sound/audio_graph.h"
#include "morv/sound/audio_test_support.h"
#include "morv/sound/kit/decoder.h"
#include "morv/sound/midi_player.h"
#include "morv/sound/midi_sequencer/midi_test_support.h"
#include "morv/sound/midi_synth.h"
#include "morv/sound/music_player.h"
#include "morv/sound/music_switch.h"
#include "morv/test_support.h"

namespace
{
constexpr float kSilence = 1e-4f;

// The song bytes as the factories take them (new[], theirs from the call on).
uint8_t *CopyForFactory(const Bytes &bytes)
{
    uint8_t *copy = new uint8_t[bytes.size()];
    memcpy(copy, bytes.data(), bytes.size());
    return copy;
}

// A song of `seconds` holding one note (an organ, so it sounds until its note-off).
Bytes MakeHeldNoteSong(int seconds)
{
    Bytes track = {0x00, 0xC0, 19, 0x00, 0x90, 60, 110};
    AppendVariableLength(&track, uint32_t(seconds * 2 * 96));  // 96 ticks a half second
    track.insert(track.end(), {0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00});
    return MakeStandardMidi(0, 96, {track});
}

// Renders a song through the MIDI source as the voice reads it, to its end: stereo floats.
std::vector<float> RenderThroughMidiSource(const Bytes &song)
{
    use_opl_synth = false;
    midi_decoder_config.format = audio_kit::kSampleFormatFloat32;
    audio_kit::Decoder decoder;
    std::vector<float> frames;
    if (decoder.InitFromMemory(song.data(), song.size(), &midi_decoder_config) !=
        audio_kit::kSuccess)
        return frames;
    std::vector<float> block(2 * 4096);
    while (true)
    {
        uint64_t read = 0;
        const audio_kit::Result result = decoder.ReadFrames(block.data(), 4096, &read);
        frames.insert(frames.end(), block.begin(), block.begin() + 2 * read);
        if (result != audio_kit::kSuccess || read == 0)
            break;
    }
    decoder.Uninit();
    fluid_synth_system_reset(fluid_synthesizer);
    return frames;
}

// The loudness envelope: RMS of both channels over windows of `window` frames.
std::vector<double> Envelope(const std::vector<float> &stereo, size_t window)
{
    std::vector<double> envelope;
    for (size_t start = 0; start + window <= stereo.size() / 2; start += window)
    {
        double sum = 0.0;
        for (size_t i = 2 * start; i < 2 * (start + window); i++)
            sum += double(stereo[i]) * stereo[i];
        envelope.push_back(std::sqrt(sum / (2 * window)));
    }
    return envelope;
}

double Correlation(const std::vector<double> &a, const std::vector<double> &b)
{
    const size_t n = std::min(a.size(), b.size());
    double mean_a = 0, mean_b = 0;
    for (size_t i = 0; i < n; i++)
    {
        mean_a += a[i];
        mean_b += b[i];
    }
    mean_a /= n;
    mean_b /= n;
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; i++)
    {
        ab += (a[i] - mean_a) * (b[i] - mean_b);
        aa += (a[i] - mean_a) * (a[i] - mean_a);
        bb += (b[i] - mean_b) * (b[i] - mean_b);
    }
    return ab / std::sqrt(aa * bb);
}

const WadLumpBytes *FindLump(const std::vector<WadLumpBytes> &lumps, const char *name)
{
    for (const WadLumpBytes &lump : lumps)
    {
        if (lump.name == name)
            return &lump;
    }
    return nullptr;
}

// The program's data (freedoom2 with the definitions folder and its SNDFONT) once for the
// suite; each test starts audio on the disk driver and MIDI afresh.
class MidiMusicTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        setenv("MORVANE_NO_ERROR_BOX", "1", 1);
        cache_ = new TemporaryFolder();
        music_ = FreedoomMusicLumps("freedoom2.wad");
    }
    static void TearDownTestSuite()
    {
        UnloadSoundFont();
        StopProgramData();
        delete cache_;
        cache_ = nullptr;
    }

    void SetUp() override
    {
        iwad_ = InstalledIwad("freedoom2.wad");
        if (iwad_.empty())
            GTEST_SKIP() << "freedoom2.wad is not installed";
        if (!data_loaded_)
        {
            StartProgramData(iwad_, {}, cache_->Path());
            data_loaded_ = true;
        }
        home_directory = home_.Path();
        capture_.Start();
        ForgetChoices();
    }

    void TearDown() override
    {
        StopCurrentMusic();
        ForgetChoices();
        home_directory = cache_->Path();
    }

    // MIDI start-up as a run begins it, unless a SoundFont is loaded already (a load takes
    // seconds: the tests of playback share one).
    static void StartMidiOnce()
    {
        if (loaded_soundfont_id == -1 || midi_disabled)
        {
            UnloadSoundFont();
            StartupMusic();
            return;
        }
        soundfont_choices.insert(kDefaultSoundFont);
        soundfont_choices.insert(kOplEmulation);
    }

    // What StartupMusic keeps for the run stays (the synthesizer and the settings).
    static void UnloadSoundFont()
    {
        if (fluid_synthesizer != nullptr && loaded_soundfont_id != -1)
            fluid_synth_sfunload(fluid_synthesizer, loaded_soundfont_id, 1);
        loaded_soundfont_id = -1;
    }

    static void ForgetChoices()
    {
        soundfont_choices.clear();
        midi_disabled = false;
        imf_rate = 0;
        midi_soundfont.SetText(kDefaultSoundFont);
        fluidlite_gain.SetText("0.6");
    }

    // Waits until the capture holds `seconds` more of audio, then answers all of it.
    std::vector<float> CaptureFor(double seconds)
    {
        const uint64_t wanted = capture_.FramesCaptured() + uint64_t(seconds * engine_sample_rate);
        EXPECT_TRUE(capture_.WaitForFrames(wanted));
        return capture_.Read();
    }

    static TemporaryFolder *cache_;
    static bool data_loaded_;
    static std::vector<WadLumpBytes> music_;
    std::string iwad_;
    TemporaryFolder home_;
    DiskCapture capture_{true};  // paced: an unpaced capture runs far ahead of the player
};

TemporaryFolder *MidiMusicTest::cache_ = nullptr;
bool MidiMusicTest::data_loaded_ = false;
std::vector<WadLumpBytes> MidiMusicTest::music_;

TEST_F(MidiMusicTest, SoundFontFoldersListEachStemOnceAndOpeningPrefersSf2)
{
    mkdir((home_.Path() + "/soundfont").c_str(), 0755);
    WriteTextFile(home_.Path() + "/soundfont/piano.sf2", "two");
    WriteTextFile(home_.Path() + "/soundfont/piano.sf3", "three");
    WriteTextFile(home_.Path() + "/soundfont/notes.txt", "not a SoundFont");
    mkdir((home_.Path() + "/soundfont/folder.sf2").c_str(), 0755);
    midi_soundfont.SetText(kOplEmulation);  // no SoundFont load needed here
    UnloadSoundFont();
    MessageCapture messages;
    StartupMusic();
    // The game folder has no soundfont folder: nothing to report.
    ASSERT_FALSE(TestPathExists(GameSoundFontFolder()));
    EXPECT_EQ(messages.Text().find("Failed to read"), std::string::npos) << messages.Text();
    EXPECT_EQ(soundfont_choices,
              (std::set<std::string>{"Default", "OPL Emulation", "piano"}));

    void *const handle = OpenSoundFontFile("piano");
    ASSERT_NE(handle, nullptr);
    char text[4] = {};
    EXPECT_EQ(ReadSoundFontFile(text, 3, handle), FLUID_OK);
    EXPECT_STREQ(text, "two");
    EXPECT_EQ(ReadSoundFontFile(text, 1, handle), FLUID_FAILED);  // past the end
    EXPECT_EQ(ReadSoundFontFile(text, -1, handle), FLUID_FAILED);
    EXPECT_EQ(SeekSoundFontFile(handle, 1, 0), FLUID_OK);
    EXPECT_EQ(TellSoundFontFile(handle), 1);
    EXPECT_EQ(SeekSoundFontFile(handle, -1, 2), FLUID_OK);
    EXPECT_EQ(TellSoundFontFile(handle), 2);
    EXPECT_EQ(SeekSoundFontFile(handle, 1, 3), FLUID_FAILED);
    EXPECT_EQ(CloseSoundFontFile(handle), FLUID_OK);
    EXPECT_EQ(OpenSoundFontFile("nosuch"), nullptr);
}

TEST_F(MidiMusicTest, SoundFontReadsAndSeeksGiveTheFilesBytesInAndBeyondTheReadWindow)
{
    // 200 000 bytes of a pattern, read the way the SoundFont loader reads: small fields with
    // skips, jumps forwards and back, a sample-sized read and a read past the end.
    constexpr int kSize = 200000;
    std::string bytes(kSize, 0);
    for (int i = 0; i < kSize; i++)
        bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    mkdir((home_.Path() + "/soundfont").c_str(), 0755);
    WriteTextFile(home_.Path() + "/soundfont/pattern.sf2", bytes);
    void *const handle = OpenSoundFontFile("pattern");
    ASSERT_NE(handle, nullptr);

    struct Step
    {
        int seek_origin;  // -1: no seek
        int seek_offset;
        int count;
        bool read_ok;
        int position_after;
    };
    const Step kSteps[] = {
        {-1, 0, 2, true, 2},           {1, 100, 4, true, 106},
        {0, 70000, 8, true, 70008},    {0, 10, 3, true, 13},
        {1, 65530, 12, true, 65555},   {0, 100000, 70000, true, 170000},
        {2, -5, 4, true, kSize - 1},   {-1, 0, 2, false, kSize},
        {0, 0, 1, true, 1},
    };
    for (const Step &step : kSteps)
    {
        SCOPED_TRACE(step.position_after);
        if (step.seek_origin >= 0)
        {
            ASSERT_EQ(SeekSoundFontFile(handle, step.seek_offset, step.seek_origin), FLUID_OK);
        }
        const int from = static_cast<int>(TellSoundFontFile(handle));
        std::string got(step.count, '?');
        EXPECT_EQ(ReadSoundFontFile(got.data(), step.count, handle) == FLUID_OK, step.read_ok);
        EXPECT_EQ(TellSoundFontFile(handle), step.position_after);
        const int valid = std::min(step.count, kSize - from);
        EXPECT_EQ(got.substr(0, valid), bytes.substr(from, valid));
    }
    EXPECT_EQ(SeekSoundFontFile(handle, -1, 0), FLUID_FAILED);
    EXPECT_EQ(TellSoundFontFile(handle), 1);
    EXPECT_EQ(CloseSoundFontFile(handle), FLUID_OK);
}

TEST_F(MidiMusicTest, AnUnreadableSoundFontFolderIsReportedAndStartUpGoesOn)
{
    // A plain file where the folder should be: it can be neither made nor listed.
    WriteTextFile(home_.Path() + "/soundfont", "");
    midi_soundfont.SetText(kOplEmulation);
    UnloadSoundFont();
    MessageCapture messages;
    StartupMusic();
    EXPECT_NE(messages.Text().find("StartupMusic: Failed to read '" + home_.Path() +
                                   "/soundfont' directory!\n"),
              std::string::npos)
        << messages.Text();
    EXPECT_EQ(soundfont_choices, (std::set<std::string>{"Default", "OPL Emulation"}));
    EXPECT_FALSE(midi_disabled);
}

TEST_F(MidiMusicTest, AnUnknownChoiceFallsBackToTheDefaultSoundFontWithItsSettings)
{
    midi_soundfont.SetText("gone");
    fluidlite_gain.SetText("0.45");
    const bool settings_made_here = fluid_settings == nullptr;
    UnloadSoundFont();
    MessageCapture messages;
    StartupMusic();
    EXPECT_NE(messages.Text().find("MIDI: Cannot find previously used soundfont gone, falling "
                                   "back to default!\n"),
              std::string::npos)
        << messages.Text();
    EXPECT_EQ(midi_soundfont.text_, "Default");
    EXPECT_FALSE(midi_disabled);
    EXPECT_NE(loaded_soundfont_id, -1);

    int reverb = -1, chorus = -1, polyphony = -1, channels = -1;
    double gain = 0.0, rate = 0.0;
    fluid_settings_getint(fluid_settings, "synth.reverb.active", &reverb);
    fluid_settings_getint(fluid_settings, "synth.chorus.active", &chorus);
    fluid_settings_getint(fluid_settings, "synth.polyphony", &polyphony);
    fluid_settings_getint(fluid_settings, "synth.audio-channels", &channels);
    fluid_settings_getnum(fluid_settings, "synth.gain", &gain);
    fluid_settings_getnum(fluid_settings, "synth.sample-rate", &rate);
    EXPECT_EQ(reverb, 0);
    EXPECT_EQ(chorus, 0);
    EXPECT_EQ(polyphony, 64);
    EXPECT_GE(channels, 1);  // FluidSynth limits the 2 asked for to its audio groups (1)
    EXPECT_EQ(rate, engine_sample_rate);
    // The settings are made once a run, with the gain of that start-up.
    if (settings_made_here)
    {
        EXPECT_NEAR(gain, 0.45, 1e-6);
    }
    EXPECT_EQ(fluid_synth_get_polyphony(fluid_synthesizer), 64);
}

TEST_F(MidiMusicTest, DefaultWithoutAnySndfontDisablesMidiAndTheGameGoesOn)
{
    ResetDataFileState();  // no data file holds a SNDFONT now
    data_loaded_ = false;
    UnloadSoundFont();
    MessageCapture messages;
    StartupMusic();
    EXPECT_NE(messages.Text().find("MIDI: Initialization failure.\n"), std::string::npos)
        << messages.Text();
    EXPECT_TRUE(midi_disabled);
    EXPECT_EQ(fluid_synthesizer, nullptr);
    EXPECT_EQ(fluid_settings, nullptr);
    EXPECT_EQ(PlayMidiMusic(CopyForFactory(MakeHeldNoteSong(1)), 100, false), nullptr);
    messages.Clear();
    ReloadMidiSynth();
    EXPECT_EQ(messages.Text().find("Restarting MIDI"), std::string::npos);
}

TEST_F(MidiMusicTest, FreedoomMusicRendersThroughTheMidiSourceWithTheFirstNoteOnTime)
{
    StartMidiOnce();
    ASSERT_FALSE(midi_disabled);
    const WadLumpBytes *const running = FindLump(music_, "D_RUNNIN");
    ASSERT_NE(running, nullptr);
    const std::vector<float> frames = RenderThroughMidiSource(running->bytes);
    ASSERT_FALSE(frames.empty());
    const std::vector<float> left = Channel(frames, 2, 0), right = Channel(frames, 2, 1);
    const long first = std::min<unsigned long>(FirstAbove(left, kSilence), FirstAbove(right, kSilence));
    const double onset = FirstNoteOnsetSeconds(running->bytes);
    EXPECT_NEAR(double(first) / engine_sample_rate, onset, 0.005);

    // Against the fluidsynth program's own render of the same file, SoundFont and settings.
    TemporaryFolder folder;
    const std::string midi_path = folder.Join("d_runnin.mid"), wav_path = folder.Join("ref.wav");
    {
        std::ofstream out(midi_path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(running->bytes.data()),
                  std::streamsize(running->bytes.size()));
    }
    const std::string command =
        "fluidsynth -q -n -i -R 0 -C 0 -g " + fluidlite_gain.text_ + " -r " +
        std::to_string(engine_sample_rate) +
        " -o synth.polyphony=64 -o synth.audio-channels=2 -T wav -O float -F " + wav_path +
        " /usr/share/sounds/sf2/FluidR3_GM.sf2 " + midi_path + " > /dev/null 2>&1";
    ASSERT_EQ(system(command.c_str()), 0) << command;
    const WavSamples reference = ReadWav(wav_path);
    ASSERT_EQ(reference.channels, 2);
    ASSERT_EQ(reference.rate, engine_sample_rate);
    // Our render lasts the song; the program's goes on until its last voice has died away,
    // so past our end it holds only the release of the last notes.
    const double ours = double(frames.size() / 2) / engine_sample_rate;
    const double theirs = double(reference.samples.size() / 2) / reference.rate;
    EXPECT_NEAR(ours, StandardMidiLengthSeconds(running->bytes), 0.010);
    EXPECT_GE(theirs, ours - 0.010);
    const size_t window = size_t(engine_sample_rate / 20);
    const std::vector<double> our_envelope = Envelope(frames, window);
    std::vector<double> their_envelope = Envelope(reference.samples, window);
    if (their_envelope.size() > our_envelope.size() + 20)
    {
        // The tail fades: its second second is quieter than its first.
        const size_t end = our_envelope.size();
        const double first = Rms(std::vector<float>(reference.samples.begin() + 2 * end * window,
                                                    reference.samples.begin() + 2 * (end + 10) * window));
        const double second = Rms(std::vector<float>(reference.samples.begin() + 2 * (end + 10) * window,
                                                     reference.samples.begin() + 2 * (end + 20) * window));
        EXPECT_LT(second, first);
    }
    their_envelope.resize(std::min(their_envelope.size(), our_envelope.size()));
    EXPECT_GE(Correlation(our_envelope, their_envelope), 0.98);
}

TEST_F(MidiMusicTest, Map01MusicPlaysThroughChangeMusicOnTheDiskDriver)
{
    StartMidiOnce();
    ASSERT_FALSE(midi_disabled);
    const LevelDefinition *const map01 = level_definitions.FindByName("MAP01");
    ASSERT_NE(map01, nullptr);
    const uint64_t before = capture_.FramesCaptured();
    ChangeMusic(map01->music_, true);
    ASSERT_NE(CurrentMusicPlayer(), nullptr);
    EXPECT_EQ(CurrentMusicPlayer()->State(), kMusicStatePlaying);
    const std::vector<float> frames = CaptureFor(21.0);
    const std::vector<float> mono = Channel(frames, 2, 0, size_t(before));
    const long first = FirstAbove(mono, kSilence);
    ASSERT_GE(first, 0) << "silent capture";
    const size_t second = size_t(engine_sample_rate);
    for (size_t start = size_t(first); start + second <= size_t(first) + 19 * second; start += second)
    {
        const std::vector<float> part(mono.begin() + start, mono.begin() + start + second);
        EXPECT_GT(Rms(part), 1e-3) << "second " << (start - first) / second;
    }
}

TEST_F(MidiMusicTest, PlayersLoopWithoutAGapEndPauseAndResume)
{
    StartMidiOnce();
    ASSERT_FALSE(midi_disabled);

    // Looping: a held note of one second wraps into its next pass with no silence.
    MusicPlayer *looping = PlayMidiMusic(CopyForFactory(MakeHeldNoteSong(1)), 0, true);
    EXPECT_EQ(looping, nullptr) << "a length of 0 holds no song";
    const Bytes song = MakeHeldNoteSong(1);
    looping = PlayMidiMusic(CopyForFactory(song), int(song.size()), true);
    ASSERT_NE(looping, nullptr);
    uint64_t start = capture_.FramesCaptured();
    std::vector<float> mono = Channel(CaptureFor(3.5), 2, 0, size_t(start));
    long first = FirstAbove(mono, kSilence);
    ASSERT_GE(first, 0);
    const size_t longest_gap = size_t(engine_sample_rate / 100);  // 10 ms
    size_t quiet = 0, worst = 0;
    for (size_t i = size_t(first); i < size_t(first) + 3 * size_t(engine_sample_rate); i++)
    {
        quiet = std::fabs(mono[i]) < kSilence ? quiet + 1 : 0;
        worst = std::max(worst, quiet);
    }
    EXPECT_LT(worst, longest_gap);

    // Pause: the capture goes quiet; resume: it sounds again.
    looping->Pause();
    EXPECT_EQ(looping->State(), kMusicStatePaused);
    CaptureFor(0.2);
    start = capture_.FramesCaptured();
    mono = Channel(CaptureFor(0.5), 2, 0, size_t(start));
    EXPECT_LT(Peak(mono), kSilence);
    looping->Resume();
    EXPECT_EQ(looping->State(), kMusicStatePlaying);
    start = capture_.FramesCaptured();
    mono = Channel(CaptureFor(0.5), 2, 0, size_t(start));
    EXPECT_GT(Peak(mono), 1e-3);
    looping->Stop();
    delete looping;

    // Not looping: the song ends and the ticker stops the player.
    MusicPlayer *once = PlayMidiMusic(CopyForFactory(song), int(song.size()), false);
    ASSERT_NE(once, nullptr);
    CaptureFor(2.0);
    once->Ticker();
    EXPECT_EQ(once->State(), kMusicStateStopped);
    delete once;
}

TEST_F(MidiMusicTest, RestartPlaysTheCurrentEntryAgainFromItsStartLooping)
{
    StartMidiOnce();
    ASSERT_FALSE(midi_disabled);
    const LevelDefinition *const map01 = level_definitions.FindByName("MAP01");
    ASSERT_NE(map01, nullptr);
    ChangeMusic(map01->music_, false);
    ASSERT_NE(CurrentMusicPlayer(), nullptr);
    CaptureFor(0.5);

    MessageCapture messages;
    ReloadMidiSynth();
    EXPECT_NE(messages.Text().find("Restarting MIDI...\n"), std::string::npos);
    EXPECT_FALSE(midi_disabled);
    EXPECT_NE(loaded_soundfont_id, -1);
    EXPECT_EQ(CurrentMusicEntry(), map01->music_);
    ASSERT_NE(CurrentMusicPlayer(), nullptr);
    EXPECT_TRUE(CurrentMusicPlayer()->IsLooping());
    EXPECT_EQ(CurrentMusicPlayer()->State(), kMusicStatePlaying);
    const uint64_t start = capture_.FramesCaptured();
    const std::vector<float> mono = Channel(CaptureFor(2.0), 2, 0, size_t(start));
    EXPECT_GT(Peak(mono), 1e-3);
}

TEST_F(MidiMusicTest, UnplayableSongsGiveNoMusicAndForgetTheImfRate)
{
    StartMidiOnce();
    ASSERT_FALSE(midi_disabled);
    MessageCapture messages;

    // Broken MIDI data.
    midi_soundfont.SetText(kDefaultSoundFont);
    const Bytes broken = {'M', 'T', 'h', 'd', 0, 0};
    EXPECT_EQ(PlayMidiMusic(CopyForFactory(broken), int(broken.size()), true), nullptr);
    EXPECT_NE(messages.Text().find("Failed to load MIDI music\n"), std::string::npos);

    // IMF of a type without a rate: no music, and the rate is forgotten.
    messages.Clear();
    const Bytes imf = MakeImfRecords();
    EXPECT_EQ(PlayImfMusic(CopyForFactory(imf), int(imf.size()), true, 1), nullptr);
    EXPECT_EQ(imf_rate, 0);
}
}  // namespace
