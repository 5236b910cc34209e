// OPL music as the program plays it: MIDI through "OPL Emulation" and IMF songs through the
// OPL synthesizer, started by StartupMusic with the GENMIDI bank of the data files (or the
// built-in one), played by ChangeMusic on SDL's disk driver, and the restart.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "ddf/level.h"
#include "ddf/playlist.h"
#include "kri/filesystem.h"
#include "morv/core/directories.h"
#include "morv/core/input.h"
#include "morv/core/settings.h"
#include "morv/data_file_fixture.h"
#include "morv/level/level_test_support.h"
#include "morv/screens/option_actions.h"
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
constexpr float kOnsetLevel = 0.01f;

std::string AsText(const Bytes &bytes) { return std::string(bytes.begin(), bytes.end()); }

// A WOPL bank (version 0, one melodic bank) whose every program is a pure sine: the carrier
// at multiplier 1 and full level, the modulator silent; no note offset in the file.
Bytes MakeSineWopl()
{
    Bytes bank = {'W', 'O', 'P', 'L', '3', '-', 'B', 'A', 'N', 'K', 0, 0, 0, 0, 1, 0, 0, 0, 0};
    for (int program = 0; program < 128; ++program)
    {
        Bytes record(62, 0);
        memcpy(record.data(), "Sine", 4);
        record[33] = 0;  // the file's note offset 0: an octave below the F-number table
        const uint8_t carrier[5] = {0x21, 0x00, 0xF0, 0x0F, 0x00};
        const uint8_t modulator[5] = {0x21, 0x3F, 0x00, 0x0F, 0x02};
        memcpy(record.data() + 42, carrier, 5);
        memcpy(record.data() + 47, modulator, 5);
        bank.insert(bank.end(), record.begin(), record.end());
    }
    return bank;
}

// A type 0 song playing notes first..last one at a time (96 ticks a quarter at 120 beats a
// minute: 192 ticks a second), each `on` ticks sounding and `off` ticks after it.
Bytes MakeScaleSong(int first, int last, int on, int off)
{
    Bytes track;
    for (int note = first; note <= last; ++note)
    {
        AppendVariableLength(&track, note == first ? 0 : uint32_t(off));
        track.insert(track.end(), {0x90, uint8_t(note), 100});
        AppendVariableLength(&track, uint32_t(on));
        track.insert(track.end(), {0x80, uint8_t(note), 0});
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    return MakeStandardMidi(0, 96, {track});
}

// The frequency of a steady tone by its zero crossings (interpolated) over the samples.
double CrossingFrequency(const std::vector<float> &samples, uint32_t rate)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i)
    {
        if (samples[i - 1] < 0 && samples[i] >= 0)
        {
            const double at = double(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
            if (first < 0)
                first = at;
            else
                ++crossings;
            last = at;
        }
    }
    return crossings > 0 ? crossings * double(rate) / (last - first) : 0.0;
}

double Cents(double frequency, double reference) { return 1200.0 * std::log2(frequency / reference); }

// The onsets of notes separated by silence: the first frame above the onset level after at
// least `quiet` frames that change by no more than the silence level. Silence is told by the
// change from frame to frame: the synthesizer's AC-coupled output settles back to 0 after a
// note over a fraction of a second, a slow drift that is no sound.
std::vector<long> FindOnsets(const std::vector<float> &mono, size_t quiet)
{
    std::vector<long> onsets;
    size_t silent = quiet;
    for (size_t i = 0; i < mono.size(); ++i)
    {
        const float level = std::fabs(mono[i]);
        const float change = std::fabs(mono[i] - (i > 0 ? mono[i - 1] : 0.0f));
        if (level > kOnsetLevel)
        {
            if (silent >= quiet)
                onsets.push_back(long(i));
            silent = 0;
        }
        else if (change <= kSilence)
            ++silent;
    }
    return onsets;
}

// The program's data (freedoom2, the definitions folder and the PWADs or packages a test
// adds), audio on the disk driver and MIDI started as a run does, with the OPL synthesizer
// made afresh for each test.
class OplMusicTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("MORVANE_NO_ERROR_BOX", "1", 1);
        iwad_ = InstalledIwad("freedoom2.wad");
        if (iwad_.empty())
            GTEST_SKIP() << "freedoom2.wad is not installed";
        home_directory = home_.Path();
    }

    void TearDown() override
    {
        StopCurrentMusic();
        delete opl_synthesizer;
        opl_synthesizer = nullptr;
        midi_disabled = false;
        soundfont_choices.clear();
        midi_soundfont.SetText(kDefaultSoundFont);
        StopProgramData();
    }

    // Starts the data with `pwads` after the IWAD, the audio and MIDI with `soundfont`; the
    // messages of the MIDI start-up are kept.
    void Start(const std::vector<std::string> &pwads, const char *soundfont = kOplEmulation)
    {
        StartProgramData(iwad_, pwads, cache_.Path());
        game_directory = files_.Path();
        capture_.Start();
        midi_soundfont.SetText(soundfont);
        MessageCapture messages;
        StartupMusic();
        startup_messages_ = messages.Text();
    }

    int AddEntry(int info_type, const std::string &info, int music_type)
    {
        PlaylistEntry *entry = new PlaylistEntry();
        entry->number_ = 9000 + ddf_playlists.Count();
        entry->type_ = music_type;
        entry->info_type_ = info_type;
        entry->info_ = info;
        ddf_playlists.Add(entry);
        return entry->number_;
    }

    // Plays the entry and answers the left side of `seconds` of the capture from then on.
    std::vector<float> PlayAndCapture(int entry, bool loop, double seconds)
    {
        const uint64_t before = capture_.FramesCaptured();
        ChangeMusic(entry, loop);
        EXPECT_NE(CurrentMusicPlayer(), nullptr) << "entry " << entry;
        const uint64_t wanted = before + uint64_t(seconds * engine_sample_rate);
        EXPECT_TRUE(capture_.WaitForFrames(wanted));
        return Channel(capture_.Read(), 2, 0, size_t(before), size_t(wanted - before));
    }

    std::string iwad_;
    std::string startup_messages_;
    TemporaryFolder cache_, home_, files_;
    DiskCapture capture_{true};  // paced, as a player hears it
};

TEST_F(OplMusicTest, ChromaticScaleFromAPackagedWoplBankIsInTune)
{
    const std::string package = files_.Join("sine.zip");
    const Bytes scale = MakeScaleSong(36, 96, 29, 10);  // 0.15 s sounding, 0.05 s apart
    WriteZip(package, {{"GENMIDI.wopl", AsText(MakeSineWopl())}, {"scale.mid", AsText(scale)}});
    WriteTextFile(files_.Join("scale.mid"), AsText(scale));
    Start({package});
    EXPECT_EQ(startup_messages_.find("Error loading external OPL"), std::string::npos) << startup_messages_;
    ASSERT_NE(opl_synthesizer, nullptr);
    ASSERT_EQ(opl_synthesizer->Instruments().count(0), 1u);
    EXPECT_EQ(opl_synthesizer->Instruments().at(0).name_.substr(0, 4), "Sine");

    const std::vector<float> mono = PlayAndCapture(AddEntry(kMusicInfoFile, "scale.mid", kMusicTypeMidi), false, 12.6);
    const std::vector<long> onsets = FindOnsets(mono, size_t(engine_sample_rate / 100));
    ASSERT_EQ(onsets.size(), 61u);
    const double first_onset = FirstNoteOnsetSeconds(scale);
    for (int index = 0; index < 61; ++index)
    {
        // Equal temperament from A 440 Hz; the onsets apart as the song's ticks say.
        const double expected_time = (index * 39) / 192.0 + first_onset;
        const double measured_time = double(onsets[index] - onsets[0]) / engine_sample_rate + first_onset;
        EXPECT_NEAR(measured_time, expected_time, 0.005) << "note " << 36 + index;
        const size_t from = size_t(onsets[index]) + size_t(engine_sample_rate / 50);
        const std::vector<float> tone(mono.begin() + long(from), mono.begin() + long(from + engine_sample_rate / 10));
        const double expected = 440.0 * std::pow(2.0, (36 + index - 69) / 12.0);
        EXPECT_NEAR(Cents(CrossingFrequency(tone, uint32_t(engine_sample_rate)), expected), 0.0, 5.0)
            << "note " << 36 + index;
    }
}

// The bytes of the IWAD's GENMIDI lump, by the tests' own WAD reader.
Bytes IwadGenmidi(const std::string &iwad)
{
    for (const WadLumpBytes &lump : ReadWadLumps(iwad))
    {
        if (lump.name == "GENMIDI")
            return lump.bytes;
    }
    return Bytes();
}

class OplBankFallbackTest : public OplMusicTest, public ::testing::WithParamInterface<int>
{
};

// A bad bank in a package after the IWAD: the warning, the built-in bank, and the music plays.
TEST_P(OplBankFallbackTest, BadBankWarnsAndTheMusicPlaysWithTheBuiltInBank)
{
    const Bytes genmidi = IwadGenmidi(iwad_);
    ASSERT_EQ(genmidi.size(), 11908u);
    std::string package;
    switch (GetParam())
    {
        case 0:  // a truncated GENMIDI lump in a PWAD
            package = WriteWad(files_.Join("truncated.wad"), "PWAD",
                               {{"GENMIDI", std::string(genmidi.begin(), genmidi.end() - 1)}});
            break;
        case 1:  // a WOPL one byte short
        {
            Bytes wopl = MakeSineWopl();
            wopl.pop_back();
            package = files_.Join("short.zip");
            WriteZip(package, {{"GENMIDI.wopl", AsText(wopl)}});
            break;
        }
        default:  // an AIL directory running off its end
            package = files_.Join("ail.zip");
            WriteZip(package, {{"GENMIDI.ad", AsText(Bytes{5, 0, 0x40})}});
            break;
    }
    Start({package});
    // The warning names the bank and the package it came from.
    EXPECT_NE(startup_messages_.find("MIDI: Error loading external OPL instruments! Falling back to default! "
                                     "(GENMIDI in " +
                                     PathFileName(package) + ")\n"),
              std::string::npos)
        << startup_messages_;
    ASSERT_NE(opl_synthesizer, nullptr);
    opl::OplSynth built_in(48000);
    built_in.LoadDefaultBank();
    for (const auto &[key, instrument] : built_in.Instruments())
        EXPECT_EQ(opl_synthesizer->Instruments().at(key).name_, instrument.name_) << key;
    const LevelDefinition *const map01 = level_definitions.FindByName("MAP01");
    ASSERT_NE(map01, nullptr);
    EXPECT_GT(Peak(PlayAndCapture(map01->music_, true, 3.0)), 0.01);
}

INSTANTIATE_TEST_SUITE_P(BadBanks, OplBankFallbackTest, ::testing::Values(0, 1, 2));

TEST_F(OplMusicTest, AGenmidiOp2OfALaterPackageWinsOverTheIwadLump)
{
    Bytes genmidi = IwadGenmidi(iwad_);
    ASSERT_EQ(genmidi.size(), 11908u);
    memcpy(genmidi.data() + 6308, "Later", 6);  // record 0's name
    const std::string package = files_.Join("later.zip");
    WriteZip(package, {{"GENMIDI.op2", AsText(genmidi)}});
    Start({package});
    EXPECT_EQ(startup_messages_.find("Error loading external OPL"), std::string::npos) << startup_messages_;
    ASSERT_NE(opl_synthesizer, nullptr);
    EXPECT_EQ(opl_synthesizer->Instruments().at(0).name_.substr(0, 6), std::string("Later\0", 6));
}
}  // namespace

namespace
{
// The IMF melody of these tests: ten notes of 0.1 s, 0.05 s apart, on channels 0 and 1 in
// turn, at the tick rate given.
std::vector<ImfNote> ImfMelody(int rate)
{
    std::vector<ImfNote> notes;
    for (int index = 0; index < 10; ++index)
        notes.push_back({index % 2, 300 + 47 * index, 4, rate / 10, rate / 20});
    return notes;
}

// The onsets and pitches of the melody's notes in a mono capture (or render) at `rate`,
// expecting them at the ticks of the song at `tick_rate`: each within one tick of its offset
// from the onset of note `anchor`, and each pitch within 5 cents.
void ExpectImfMelody(const std::vector<float> &mono, uint32_t rate, int tick_rate, const char *what,
                     size_t anchor = 0)
{
    SCOPED_TRACE(what);
    const std::vector<ImfNote> notes = ImfMelody(tick_rate);
    const std::vector<uint64_t> ticks = ImfNoteOnTicks(notes);
    const std::vector<long> onsets = FindOnsets(mono, rate / 100);
    ASSERT_EQ(onsets.size(), notes.size());
    const double frames_per_tick = double(rate) / tick_rate;
    for (size_t index = anchor; index < notes.size(); ++index)
    {
        const double expected = double(ticks[index] - ticks[anchor]) * frames_per_tick;
        EXPECT_NEAR(double(onsets[index] - onsets[anchor]), expected, frames_per_tick) << "note " << index;
        const size_t from = size_t(onsets[index]) + rate / 100;
        const std::vector<float> tone(mono.begin() + long(from), mono.begin() + long(from + rate / 20));
        EXPECT_NEAR(Cents(CrossingFrequency(tone, rate), OplNoteFrequency(notes[index].fnum, notes[index].block)), 0.0,
                    5.0)
            << "note " << index;
    }
}

// The adplay program's render of an IMF file (560 Hz as .imf, 700 Hz as .wlf): mono 16-bit at
// `rate`, played once.
std::vector<float> RenderWithAdplay(const TemporaryFolder &folder, const Bytes &song, const char *extension,
                                    uint32_t rate)
{
    const std::string path = folder.Join(std::string("adplay") + extension), wav = folder.Join("adplay.wav");
    WriteTextFile(path, AsText(song));
    const std::string command = "adplay -q -o -O disk -d " + wav + " -f " + std::to_string(rate) + " --16bit --mono " +
                                path + " > /dev/null 2>&1";
    if (system(command.c_str()) != 0)
        return {};
    return ReadWav(wav).samples;
}
}  // namespace

TEST_F(OplMusicTest, ImfSongsPlayOnTheirTicksAsFilesAndLumpsLikeAdplay)
{
    const int rates[] = {280, 560, 700};
    const int types[] = {kMusicTypeImf280, kMusicTypeImf560, kMusicTypeImf700};
    std::vector<FixtureLump> lumps;
    for (int index = 0; index < 3; ++index)
    {
        WriteTextFile(files_.Join("type0-" + std::to_string(rates[index]) + ".imf"),
                      AsText(MakeImfSong(0, ImfMelody(rates[index]))));
        lumps.push_back({"IMFONE" + std::to_string(index), AsText(MakeImfSong(1, ImfMelody(rates[index])))});
    }
    const std::string pwad = WriteWad(files_.Join("imf.wad"), "PWAD", lumps);
    Start({pwad}, kDefaultSoundFont);  // IMF plays through the OPL synthesizer whatever is chosen
    for (int index = 0; index < 3; ++index)
    {
        const double seconds = 10 * 0.15 + 0.3;
        const int file = AddEntry(kMusicInfoFile, "type0-" + std::to_string(rates[index]) + ".imf", types[index]);
        ExpectImfMelody(PlayAndCapture(file, false, seconds), uint32_t(engine_sample_rate), rates[index], "type 0 file");
        const int lump = AddEntry(kMusicInfoLump, lumps[index].name, types[index]);
        ExpectImfMelody(PlayAndCapture(lump, false, seconds), uint32_t(engine_sample_rate), rates[index], "type 1 lump");
        EXPECT_TRUE(use_opl_synth);
    }
    // adplay's render of the same type 0 songs: the same intervals and pitches. Its first note
    // sounds two to three ticks late (its player's start), so its intervals count from the
    // second note.
    ExpectImfMelody(RenderWithAdplay(files_, MakeImfSong(0, ImfMelody(560)), ".imf", 48000), 48000, 560, "adplay 560",
                    1);
    ExpectImfMelody(RenderWithAdplay(files_, MakeImfSong(0, ImfMelody(700)), ".wlf", 48000), 48000, 700, "adplay 700",
                    1);

    // An IMF file whose entry gives no IMF type gives no music.
    MessageCapture messages;
    ChangeMusic(AddEntry(kMusicInfoFile, "type0-560.imf", kMusicTypeUnknown), false);
    EXPECT_EQ(CurrentMusicPlayer(), nullptr);
}

TEST_F(OplMusicTest, ImfPlaysWithMidiDisabledAndLoopsWithoutAGap)
{
    // One note held for half a second, the whole song.
    const std::vector<ImfNote> held = {{0, 500, 4, 280, 0}};
    WriteTextFile(files_.Join("held.imf"), AsText(MakeImfSong(0, held)));
    WriteTextFile(files_.Join("melody.imf"), AsText(MakeImfSong(1, ImfMelody(560))));
    StartProgramData(iwad_, {}, cache_.Path());
    ResetDataFileState();  // "Default" finds no SNDFONT now
    game_directory = files_.Path();
    capture_.Start();
    midi_soundfont.SetText(kDefaultSoundFont);
    MessageCapture messages;
    StartupMusic();
    EXPECT_NE(messages.Text().find("MIDI: Initialization failure.\n"), std::string::npos);
    ASSERT_TRUE(midi_disabled);
    ExpectImfMelody(PlayAndCapture(AddEntry(kMusicInfoFile, "melody.imf", kMusicTypeImf560), false, 1.8),
                    uint32_t(engine_sample_rate), 560, "MIDI disabled");

    const std::vector<float> mono = PlayAndCapture(AddEntry(kMusicInfoFile, "held.imf", kMusicTypeImf560), true, 2.5);
    const long first = FirstAbove(mono, kOnsetLevel);
    ASSERT_GE(first, 0);
    size_t quiet = 0, worst = 0;
    for (size_t i = size_t(first); i < size_t(first) + 2 * size_t(engine_sample_rate); ++i)
    {
        quiet = std::fabs(mono[i]) < kSilence ? quiet + 1 : 0;
        worst = std::max(worst, quiet);
    }
    EXPECT_LT(worst, size_t(engine_sample_rate / 1000)) << "a gap where the song wraps";
}

TEST_F(OplMusicTest, ChoosingOplEmulationRestartsTheSongWithSixteenBitOutput)
{
    Start({}, kDefaultSoundFont);
    ASSERT_FALSE(midi_disabled);
    const LevelDefinition *const map01 = level_definitions.FindByName("MAP01");
    ASSERT_NE(map01, nullptr);
    PlayAndCapture(map01->music_, true, 0.5);
    EXPECT_FALSE(use_opl_synth);
    {
        MessageCapture messages;
        OptionMenuChangeSoundfont(kKeyRightArrow, &midi_soundfont);
        EXPECT_NE(messages.Text().find("Restarting MIDI...\n"), std::string::npos);
    }
    EXPECT_EQ(midi_soundfont.text_, kOplEmulation);
    EXPECT_TRUE(use_opl_synth);
    EXPECT_EQ(midi_decoder_config.format, audio_kit::kSampleFormatSigned16);
    EXPECT_EQ(CurrentMusicEntry(), map01->music_);
    ASSERT_NE(CurrentMusicPlayer(), nullptr);
    EXPECT_EQ(CurrentMusicPlayer()->State(), kMusicStatePlaying);
    const uint64_t start = capture_.FramesCaptured();
    ASSERT_TRUE(capture_.WaitForFrames(start + uint64_t(2 * engine_sample_rate)));
    EXPECT_GT(Peak(Channel(capture_.Read(), 2, 0, size_t(start))), 0.01);

    // The "PC Speaker Mode" switch restarts MIDI too, which resets the OPL synthesizer.
    StopCurrentMusic();
    ChangeMusic(-1, false);
    opl_synthesizer->ControlChange(3, 7, 20);
    pc_speaker_mode = true;
    ApplySpeakerModeChoice(0, nullptr);
    pc_speaker_mode = false;
    EXPECT_EQ(opl_synthesizer->MidiChannel(3).volume_, 127);
}

TEST_F(OplMusicTest, Map01MusicPlaysThroughOplEmulationForTwentySeconds)
{
    Start({});
    ASSERT_FALSE(midi_disabled);
    EXPECT_EQ(startup_messages_.find("Error loading external OPL"), std::string::npos) << startup_messages_;
    const LevelDefinition *const map01 = level_definitions.FindByName("MAP01");
    ASSERT_NE(map01, nullptr);
    const std::vector<float> mono = PlayAndCapture(map01->music_, true, 21.0);
    EXPECT_TRUE(use_opl_synth);
    const long first = FirstAbove(mono, kSilence);
    ASSERT_GE(first, 0) << "silent capture";
    const size_t second = size_t(engine_sample_rate);
    for (size_t start = size_t(first); start + second <= size_t(first) + 20 * second; start += second)
    {
        const std::vector<float> part(mono.begin() + long(start), mono.begin() + long(start + second));
        EXPECT_GT(Rms(part), 1e-3) << "second " << (start - size_t(first)) / second;
    }
}

// The device thread renders every song while the main thread switches between IMF, OPL MIDI
// and FluidSynth MIDI entries and restarts MIDI between them (run under ThreadSanitizer too).
TEST_F(OplMusicTest, SwitchingBetweenImfOplAndFluidSynthSongsWithRestarts)
{
    WriteTextFile(files_.Join("melody.imf"), AsText(MakeImfSong(0, ImfMelody(560))));
    Start({}, kDefaultSoundFont);
    ASSERT_FALSE(midi_disabled);
    const LevelDefinition *const map01 = level_definitions.FindByName("MAP01");
    ASSERT_NE(map01, nullptr);
    const int imf = AddEntry(kMusicInfoFile, "melody.imf", kMusicTypeImf560);
    for (int round = 0; round < 3; ++round)
    {
        for (const char *choice : {kOplEmulation, kDefaultSoundFont})
        {
            // As the "MIDI Instrument Set" row does it: the choice, then the restart.
            midi_soundfont.SetText(choice);
            ReloadMidiSynth();
            EXPECT_FALSE(midi_disabled);
            EXPECT_GT(Peak(PlayAndCapture(map01->music_, true, 1.2)), 0.001) << choice;
            EXPECT_EQ(use_opl_synth, std::string(choice) == kOplEmulation);
            EXPECT_GT(Peak(PlayAndCapture(imf, true, 0.4)), 0.001) << choice;
            EXPECT_TRUE(use_opl_synth);
        }
    }
}
