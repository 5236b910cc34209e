// The sound cache and its loaders: Doom digitized and PC-speaker lumps (fixtures of a few
// bytes and every sound lump of both Freedoom IWADs), WAV, Ogg and MP3 sound effects made
// at run time, damaged data, and the silent entry of a sound that cannot be loaded.

#include "morv/sound/sound_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>

#include "ddf/sound.h"
#include "morv/core/directories.h"
#include "morv/core/settings.h"
#include "morv/data/data_files.h"
#include "morv/data_file_fixture.h"
#include "morv/sound/audio_graph.h"
#include "morv/sound/encoded_audio.h"
#include "morv/sound/sound_gatherer.h"
#include "morv/sound/sound_loaders.h"
#include "morv/test_support.h"

namespace
{
// Both strings are copies, so a lump stays usable after the WAD's own buffer is gone.
struct WadLump
{
    std::string name;
    std::string bytes;
};

// The test's own WAD reader: every lump of the file, in directory order.
std::vector<WadLump> ReadWadLumps(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string wad((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<WadLump> lumps;
    // A WAD starts with a 12-byte header: a 4-byte mark, the lump count and the directory offset.
    // A file that cannot be opened reads as an empty string and ends here too, so callers take an
    // empty result to mean the IWAD is not installed.
    if (wad.size() < 12)
        return lumps;
    // WAD numbers are little-endian. Each char goes through uint8_t first, because a signed char
    // above 0x7F would sign-extend and spoil the higher bytes.
    auto u32 = [&wad](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(wad[at])) |
               static_cast<uint32_t>(static_cast<uint8_t>(wad[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(wad[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(wad[at + 3])) << 24;
    };
    const uint32_t count = u32(4);
    const uint32_t directory = u32(8);
    for (uint32_t i = 0; i < count; i++)
    {
        // A directory entry is 16 bytes: data offset, data size, then the name in 8 bytes. Entry 2
        // of a directory at 1000 therefore starts at 1032 and its name at 1040.
        const size_t entry = directory + size_t{i} * 16;
        std::string name = wad.substr(entry + 8, 8);
        // Short names are padded with NULs. A name that fills all 8 bytes has none, so find gives
        // npos and substr keeps the whole name.
        name = name.substr(0, name.find('\0'));
        lumps.push_back({name, wad.substr(u32(entry), u32(entry + 4))});
    }
    return lumps;
}

// Reads the little-endian 16-bit field at offset 2: bytes 0x11 0x2B give 0x2B11 = 11025. In a
// PC-speaker lump the same field is the tone count, and the last test uses it that way. The lump
// must hold at least 4 bytes.
int LumpRate(const std::string &bytes)
{
    return static_cast<uint8_t>(bytes[2]) | static_cast<uint8_t>(bytes[3]) << 8;
}

// Builds an 8-byte header (format 3, rate, sample count, all little-endian) followed by one
// unsigned byte a sample. The upper two count bytes are fixed at zero, so the count field is right
// up to 65535 samples.
std::string DoomSound(int rate, const std::string &samples)
{
    std::string bytes = {3, 0, static_cast<char>(rate & 0xFF), static_cast<char>(rate >> 8)};
    const size_t count = samples.size();
    bytes += {static_cast<char>(count & 0xFF), static_cast<char>((count >> 8) & 0xFF), 0, 0};
    return bytes + samples;
}

// The header is 4 bytes: two zeros and the tone count. A negative count stands for the real number
// of tones; an explicit one lets a test write a header that disagrees with its data.
std::string PcSpeakerSound(const std::string &tones, int count = -1)
{
    const int n = count < 0 ? static_cast<int>(tones.size()) : count;
    return std::string{0, 0, static_cast<char>(n & 0xFF), static_cast<char>(n >> 8)} + tones;
}

// The pointer looks into the string's own buffer, so the string must outlive its use. The tests
// therefore keep each lump in a named variable while a loader reads it.
const uint8_t *Bytes(const std::string &text)
{
    return reinterpret_cast<const uint8_t *>(text.data());
}

// Lump directory, sound cache, engine rate, PC-speaker mode and game directory are globals shared
// by all tests of the program, so each test starts from a known state and leaves none of its own
// behind.
class SoundCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetDataFileState();
        FlushSoundCache();
        saved_rate_ = engine_sample_rate;
        // Expected numbers in the tests rest on this rate: 44100 / 140 gives the 315 frames of a
        // PC-speaker tone.
        engine_sample_rate = 44100;
        pc_speaker_mode = false;
        saved_game_directory_ = game_directory;
        game_directory = folder_.Path();
    }
    // The cache is flushed before the definitions that filled it are deleted. folder_ is a member,
    // so it is destroyed only after this has run and its files are still there during the reset.
    void TearDown() override
    {
        FlushSoundCache();
        ResetDataFileState();
        engine_sample_rate = saved_rate_;
        pc_speaker_mode = false;
        game_directory = saved_game_directory_;
        for (SoundEffectDefinition *definition : definitions_)
            delete definition;
    }

    // A WAD of these lumps, processed into the lump directory.
    void AddWad(const std::vector<FixtureLump> &lumps)
    {
        // The counter gives every WAD of a test its own file name. The first is sounds0.wad, a
        // name FailedSoundsNameTheirLump expects in its messages.
        const std::string name = "sounds" + std::to_string(wad_count_++) + ".wad";
        ProcessFile(new DataFile(WriteWad(folder_.Join(name), "PWAD", lumps), kDataFilePWad));
    }

    // The fixture owns the definition and deletes it in TearDown. The vector holds pointers, so a
    // returned definition stays where it is when later ones are added.
    SoundEffectDefinition *Definition(const std::string &lump, const std::string &pc_lump = "")
    {
        // The number passed on is the size before the push, so the definitions of a test count up
        // from 0.
        definitions_.push_back(new SoundEffectDefinition(lump, static_cast<int>(definitions_.size())));
        definitions_.back()->lump_name_ = lump;
        definitions_.back()->pc_speaker_sound_ = pc_lump;
        return definitions_.back();
    }

    TemporaryFolder folder_;
    int wad_count_ = 0;
    int saved_rate_ = 0;
    std::string saved_game_directory_;
    std::vector<SoundEffectDefinition *> definitions_;
};

// Samples are interleaved stereo, hence two a frame. Length and rate are checked as well, so a
// real sound that merely consists of zeros does not pass unless it also has the silent entry's
// exact shape.
bool IsSilentEntry(const SoundData &sound)
{
    if (sound.frame_count_ != kSilentSoundFrames || sound.sample_rate_ != engine_sample_rate)
        return false;
    for (int i = 0; i < sound.frame_count_ * 2; i++)
    {
        if (sound.samples_[i] != 0.0f)
            return false;
    }
    return true;
}

TEST_F(SoundCacheTest, DoomDigitizedRatesAndLengths)
{
    struct Case
    {
        int rate;
        int samples;
        bool warns;
        int played_rate;
    };
    // A rate of 3000 is raised to 4000 with a warning, while 50000 is warned about but played as
    // it is. 8000 and 48000 pass quietly, and a single sample is already a valid sound.
    const Case cases[] = {
        {11025, 100, false, 11025}, {3000, 10, true, 4000}, {50000, 10, true, 50000},
        {8000, 10, false, 8000},    {48000, 10, false, 48000}, {11025, 1, false, 11025},
    };
    for (const Case &c : cases)
    {
        // A fresh capture for each case keeps the warning of one rate from counting for the next.
        MessageCapture messages;
        SoundData sound(nullptr);
        const std::string lump = DoomSound(c.rate, std::string(c.samples, '\xC0'));
        ASSERT_TRUE(LoadDoomSound(&sound, Bytes(lump), static_cast<int>(lump.size())));
        EXPECT_EQ(sound.sample_rate_, c.played_rate) << c.rate;
        EXPECT_EQ(sound.frame_count_, c.samples);
        // Byte 0xC0 is 192, and 192 x 0.007843138 - 1 is about 0.506: bytes 0 to 255 are spread
        // over roughly -1 to 1.
        EXPECT_FLOAT_EQ(sound.samples_[0], 0xC0 * 0.007843138f - 1.0f);
        EXPECT_FLOAT_EQ(sound.samples_[1], sound.samples_[0]);
        EXPECT_EQ(messages.Text().find("Sound Load: weird frequency") != std::string::npos, c.warns)
            << c.rate << ": " << messages.Text();
    }
    SoundData empty(nullptr);
    const std::string header_only = DoomSound(11025, "");
    // Eight bytes are the bare header, which leaves no sample to play, so the loader has to refuse
    // it.
    EXPECT_FALSE(LoadDoomSound(&empty, Bytes(header_only), 8));
}

TEST_F(SoundCacheTest, EveryByteOfADigitizedLumpBecomesItsOwnSampleOnBothChannels)
{
    std::string bytes;
    // Descending values make every frame differ from its neighbours: frame 0 holds 255 and frame
    // 255 holds 0, so a shifted, skipped or repeated byte shows up.
    for (int value = 255; value >= 0; value--)
        bytes += static_cast<char>(value);
    const std::string lump = DoomSound(11025, bytes);
    SoundData sound(nullptr);
    ASSERT_TRUE(LoadDoomSound(&sound, Bytes(lump), static_cast<int>(lump.size())));
    ASSERT_EQ(sound.frame_count_, 256);
    for (int frame = 0; frame < 256; frame++)
    {
        // The comparison below is exact, so this expression has to round to the same float as the
        // loader's. Reordering the arithmetic on either side can break the test.
        const float expected = static_cast<float>(255 - frame) * 0.007843138f - 1.0f;
        ASSERT_EQ(sound.samples_[frame * 2], expected) << frame;
        ASSERT_EQ(sound.samples_[frame * 2 + 1], expected) << frame;
    }
}

TEST_F(SoundCacheTest, AnEightByteLumpBecomesTheSilentEntryReportedNoMore)
{
    AddWad({{"DSSHORT", DoomSound(11025, "")}});
    SoundEffectDefinition *definition = Definition("DSSHORT");
    SoundData *sound = CacheSoundData(definition);
    EXPECT_TRUE(IsSilentEntry(*sound));
    // The same pointer and a cache size of 1 show that the silent entry is stored like any other
    // sound and the failed load is not tried again.
    EXPECT_EQ(CacheSoundData(definition), sound);
    EXPECT_EQ(SoundCacheSize(), 1);
}

TEST_F(SoundCacheTest, AMissingSoundIsReportedOnceThenPlaysSilence)
{
    DebugCapture debug;
    SoundEffectDefinition *definition = Definition("DSNOSUCH");
    EXPECT_TRUE(IsSilentEntry(*CacheSoundData(definition)));
    EXPECT_TRUE(IsSilentEntry(*CacheSoundData(definition)));
    const std::string text = debug.Text();
    const std::string line = "SFX Loader: Missing sound lump: DSNOSUCH\n";
    // This has to be an assertion that stops the test: if the line were absent, find would give
    // npos, and npos + 1 would wrap to 0 in the search below.
    ASSERT_NE(text.find(line), std::string::npos) << text;
    // The second search starts one character after the first hit, so npos means the line was
    // written exactly once for the two requests.
    EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos) << text;
}

// The frames between polarity changes of a square wave, from frame `from`.
int HalfPeriodAt(const SoundData &sound, int from)
{
    // The run that contains `from` is only skipped; the run after it is measured. With polarity
    // changes at frames 126 and 252, a call from 0 leaves start at 125 and end at 251 and returns
    // 126. A caller may therefore begin in the middle of a run.
    int start = from;
    while (start + 1 < sound.frame_count_ && sound.samples_[start * 2] == sound.samples_[(start + 1) * 2])
        start++;
    int end = start + 1;
    while (end + 1 < sound.frame_count_ && sound.samples_[end * 2] == sound.samples_[(end + 1) * 2])
        end++;
    return end - start;
}

TEST_F(SoundCacheTest, PcSpeakerTonesAreSquareWavesOfTheTimerDivisor)
{
    SoundData sound(nullptr);
    // Four audible tones, 1260 frames, leave room for several whole runs of 126 frames; the tone 0
    // at the end tests silence.
    const std::string lump = PcSpeakerSound(std::string(4, '\x01') + std::string(1, '\0'));
    ASSERT_TRUE(LoadPcSpeakerSound(&sound, Bytes(lump), static_cast<int>(lump.size())));
    EXPECT_EQ(sound.sample_rate_, 44100);
    EXPECT_EQ(sound.frame_count_, 5 * 315);  // 44100 / 140 frames a tone
    // Tone 1 (divisor 6818): a half period of 6818 x 44100 / 2386362 = 125 frames, so the
    // polarity holds 126 frames (the counter runs 0 to 125).
    EXPECT_EQ(6818 * 44100 / 2386362, 125);
    EXPECT_EQ(HalfPeriodAt(sound, 0), 126);
    EXPECT_NEAR(sound.samples_[0], -0.153f, 0.001f);
    EXPECT_NEAR(sound.samples_[126 * 2], 0.161f, 0.001f);
    // The silent last tone.
    for (int i = 4 * 315; i < 5 * 315; i++)
        EXPECT_EQ(sound.samples_[i * 2], 0.0f);
}

TEST_F(SoundCacheTest, BadPcSpeakerLumpsSayWhatIsWrong)
{
    struct Case
    {
        std::string lump;
        const char *message;
    };
    // Strings with NUL bytes inside are built with an explicit length, since a plain literal would
    // end at the first NUL. The two bad counts differ: three tones are too few even though the
    // header agrees, and a header of 5 claims more than the four tones present. Byte 0x80 is the
    // tone value 128.
    const Case cases[] = {
        {std::string("\0\0", 2), "Invalid PC Speaker Sound (too short)\n"},
        {std::string("\1\0\4\0", 4) + std::string(4, '\1'), "Invalid PC Speaker Sound (bad magic number)\n"},
        {PcSpeakerSound(std::string(3, '\1')), "Invalid PC Speaker Sound (bad sample count)\n"},
        {PcSpeakerSound(std::string(4, '\1'), 5), "Invalid PC Speaker Sound (bad sample count)\n"},
        {PcSpeakerSound(std::string(3, '\1') + "\x80"), "Invalid PC Speaker Sound (bad tone value 128)\n"},
    };
    for (const Case &c : cases)
    {
        MessageCapture messages;
        SoundData sound(nullptr);
        EXPECT_FALSE(LoadPcSpeakerSound(&sound, Bytes(c.lump), static_cast<int>(c.lump.size())));
        EXPECT_NE(messages.Text().find(c.message), std::string::npos) << c.message << messages.Text();
    }
}

// A sound that cannot be read says what was wrong and then where: the lump and its file.
TEST_F(SoundCacheTest, FailedSoundsNameTheirLump)
{
    // The RIFF and WAVE marks are in place, so the data is taken for a WAV, but what follows holds
    // no readable chunk.
    const std::string bad_wav = "RIFF" + std::string("\x20\0\0\0", 4) + "WAVE" + std::string(24, 'x');
    // Four zeros pass the length and magic checks and then fail on a tone count of 0.
    const std::string bad_pc(4, '\0');  // as a few of Freedoom's own lumps are
    AddWad({{"DSBADWAV", bad_wav}, {"DSBADPC", bad_pc}});
    const struct
    {
        const char *lump;
        const char *message;
    } cases[] = {
        {"DSBADWAV", "Failed to load WAV sound (corrupt wav?)\n"},
        {"DSBADPC", "Invalid PC Speaker Sound (bad sample count)\n"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.lump);
        MessageCapture messages;
        EXPECT_TRUE(IsSilentEntry(*CacheSoundData(Definition(c.lump))));
        // Both messages are searched for as one string, so the reason has to come first and the
        // place directly after it.
        EXPECT_NE(messages.Text().find(std::string(c.message) + "WARNING: SFX Loader: in " +
                                       c.lump + " in sounds0.wad\n"),
                  std::string::npos)
            << messages.Text();
    }
}

TEST_F(SoundCacheTest, PcSpeakerModeTakesTheDefinitionsPcSpeakerLump)
{
    AddWad({{"DSPISTOL", DoomSound(11025, std::string(100, '\x90'))},
            {"DPPISTOL", PcSpeakerSound(std::string(6, '\x10'))}});
    pc_speaker_mode = true;
    SoundData *with_variant = CacheSoundData(Definition("DSPISTOL", "DPPISTOL"));
    // Six tones of 315 frames make 1890. The digitized lump has 100 frames, so the length tells
    // which of the two was loaded.
    EXPECT_EQ(with_variant->frame_count_, 6 * 315);
    // Without a PC-speaker name a definition is silent in this mode, without a message.
    MessageCapture messages;
    // This definition has the same lump name as the one above, so it also shows that the entry
    // cached for that one is not handed out here.
    EXPECT_TRUE(IsSilentEntry(*CacheSoundData(Definition("DSPISTOL"))));
    EXPECT_EQ(messages.Text(), "");
}

TEST_F(SoundCacheTest, PackedPcsEntriesAreDoomDigitized)
{
    // The same PC-speaker bytes: as a lump by their first byte, as a ".pcs" file as
    // digitized sound (8 bytes of header, then one frame a byte).
    const std::string bytes = PcSpeakerSound(std::string(6, '\x10'));
    WriteTextFile(folder_.Join("beep.pcs"), bytes);
    // The file name decides what is loaded here; no lump called "unused" exists.
    SoundEffectDefinition *definition = Definition("unused");
    definition->file_name_ = folder_.Join("beep.pcs");
    MessageCapture messages;
    SoundData *sound = CacheSoundData(definition);
    // Four bytes of header and six tones are 10 bytes; less the 8 of a digitized header, 2 frames
    // remain.
    EXPECT_EQ(sound->frame_count_, static_cast<int>(bytes.size()) - 8);
    EXPECT_EQ(sound->sample_rate_, 4000);  // the rate field is 6: below 4000
}

TEST_F(SoundCacheTest, GathererJoinsMonoAndStereoChunks)
{
    SoundGatherer gatherer;
    // A mono chunk takes one float a frame and a stereo chunk two. A chunk may be larger than
    // needed: of the three frames written here only two are committed, and 0.3 must not appear in
    // the result.
    float *mono = gatherer.MakeChunk(3, false);
    mono[0] = 0.1f, mono[1] = 0.2f, mono[2] = 0.3f;
    gatherer.CommitChunk(2);
    float *stereo = gatherer.MakeChunk(2, true);
    stereo[0] = 0.5f, stereo[1] = -0.5f, stereo[2] = 0.25f, stereo[3] = -0.25f;
    gatherer.CommitChunk(2);
    // A discarded chunk must add nothing, so the total stays at 2 + 2 = 4 frames.
    gatherer.MakeChunk(4, true);
    gatherer.DiscardChunk();
    SoundData sound(nullptr);
    ASSERT_TRUE(gatherer.Finalise(&sound));
    const float expected[] = {0.1f, 0.1f, 0.2f, 0.2f, 0.5f, -0.5f, 0.25f, -0.25f};
    ASSERT_EQ(sound.frame_count_, 4);
    for (int i = 0; i < 8; i++)
        EXPECT_FLOAT_EQ(sound.samples_[i], expected[i]);
    SoundGatherer empty;
    empty.MakeChunk(5, false);
    empty.CommitChunk(0);
    // Committing 0 frames leaves the gatherer without any sound, which Finalise reports as a
    // failure.
    EXPECT_FALSE(empty.Finalise(&sound));
}

TEST_F(SoundCacheTest, WavSamplesOfEveryLayoutDecodeToTheirValues)
{
    // The same six values are read as six mono frames or as three stereo ones.
    const std::vector<float> frames = {0.5f, -0.5f, 0.25f, -0.25f, 0.0f, 0.75f};
    struct Case
    {
        int bits;
        bool is_float;
        float tolerance;
    };
    // Each tolerance lies above one step of its format: an 8-bit step is 1/128, about 0.008, and a
    // 16-bit step 1/32768, about 0.00003. Float samples have to come back unchanged.
    const Case cases[] = {{8, false, 0.01f}, {16, false, 1e-4f}, {24, false, 1e-6f},
                          {32, false, 1e-6f}, {32, true, 0.0f}};
    for (const Case &c : cases)
    {
        for (uint32_t channels : {1u, 2u})
        {
            const std::string wav = EncodeWav(frames, channels, 22050, c.bits, c.is_float);
            SoundData sound(nullptr);
            ASSERT_TRUE(LoadWavSound(&sound, Bytes(wav), static_cast<int>(wav.size())))
                << c.bits << " bits";
            EXPECT_EQ(sound.sample_rate_, 22050);
            ASSERT_EQ(sound.frame_count_, static_cast<int>(frames.size() / channels));
            for (size_t i = 0; i < frames.size() / channels; i++)
            {
                const float left = frames[i * channels];
                // With one channel this is the same index as left, so mono has to appear on both
                // sides; with two channels it is the second sample of the frame.
                const float right = frames[i * channels + channels - 1];
                EXPECT_NEAR(sound.samples_[i * 2], left, c.tolerance) << c.bits << " bits";
                EXPECT_NEAR(sound.samples_[i * 2 + 1], right, c.tolerance) << c.bits << " bits";
            }
        }
    }
}

TEST_F(SoundCacheTest, OggAndMp3SoundEffectsDecodeAtTheirOwnRate)
{
    const std::vector<float> tone = MakeStereoTone(440.0, 0.5, 22050, 0.5);
    const std::string ogg = EncodeOgg(tone, 2, 22050);
    SoundData from_ogg(nullptr);
    ASSERT_TRUE(LoadOggSound(&from_ogg, Bytes(ogg), static_cast<int>(ogg.size())));
    EXPECT_EQ(from_ogg.sample_rate_, 22050);
    // Half a second at 22050 Hz is 11025 frames. Ogg gives back that exact length; MP3 below is
    // only held to a minimum.
    EXPECT_EQ(from_ogg.frame_count_, 11025);
    const std::string mp3 = EncodeMp3(tone, 2, 22050);
    SoundData from_mp3(nullptr);
    ASSERT_TRUE(LoadMp3Sound(&from_mp3, Bytes(mp3), static_cast<int>(mp3.size())));
    EXPECT_EQ(from_mp3.sample_rate_, 22050);
    // The encoder's delay and padding are part of the stream: at least the tone's frames.
    EXPECT_GE(from_mp3.frame_count_, 11025);
    double peak = 0.0;
    for (int i = 0; i < from_mp3.frame_count_ * 2; i++)
        peak = std::fmax(peak, std::fabs(from_mp3.samples_[i]));
    // MP3 is lossy, so the peak is compared loosely. The check still catches samples that are
    // silent or wrongly scaled.
    EXPECT_NEAR(peak, 0.5, 0.05);
}

// Damaged data of every kit-decoded kind, as a lump or a file of its extension: a warning
// and the silent entry, never a crash or a read outside the data.
TEST_F(SoundCacheTest, DamagedSoundFilesGiveTheirWarningAndSilence)
{
    const std::vector<float> tone = MakeStereoTone(440.0, 0.5, 22050, 0.25);
    struct Kind
    {
        const char *extension;
        std::string bytes;
        const char *warning;
    };
    const Kind kinds[] = {
        {".wav", EncodeWav(tone, 2, 22050, 16), "WAV"},
        {".ogg", EncodeOgg(tone, 2, 22050), "OGG"},
        {".mp3", EncodeMp3(tone, 2, 22050), "MP3"},
    };
    for (const Kind &kind : kinds)
    {
        // Two cuts, two patterns of changed bytes, and a file of only its first four bytes, which
        // for WAV and Ogg is just the opening mark.
        const std::string damaged[] = {Truncated(kind.bytes, 0.02), Truncated(kind.bytes, 0.5),
                                       ByteFlipped(kind.bytes, 4, 7), ByteFlipped(kind.bytes, 0, 1),
                                       kind.bytes.substr(0, 4)};
        for (const std::string &bytes : damaged)
        {
            // The cases of one kind share a path, so the file is written anew and a new definition
            // made before each load.
            const std::string path = folder_.Join(std::string("damaged") + kind.extension);
            WriteTextFile(path, bytes);
            SoundEffectDefinition *definition = Definition("unused");
            definition->file_name_ = path;
            MessageCapture messages;
            const SoundData *sound = CacheSoundData(definition);
            // A cut file may still hold good frames; otherwise it is silent with a warning.
            if (sound->frame_count_ == kSilentSoundFrames && IsSilentEntry(*sound))
            {
                // The expected text is only the name of the format, because the kinds of damage
                // can fail at different stages with different messages.
                EXPECT_NE(messages.Text().find(kind.warning), std::string::npos)
                    << kind.extension << " " << bytes.size() << ": " << messages.Text();
            }
            // Whether the data was partly decoded or replaced by silence, the caller must get an
            // entry with frames and a rate to play.
            EXPECT_GT(sound->frame_count_, 0);
            EXPECT_GT(sound->sample_rate_, 0);
        }
    }
}

TEST_F(SoundCacheTest, SoundEffectsWithoutSamplesTakeTheSilentEntry)
{
    // A WAV whose data chunk is empty: "no samples!" is a failure, not a sound of 0 frames.
    const std::string wav = EncodeWav({}, 2, 22050, 16);
    WriteTextFile(folder_.Join("empty.wav"), wav);
    SoundEffectDefinition *definition = Definition("unused");
    definition->file_name_ = folder_.Join("empty.wav");
    MessageCapture messages;
    EXPECT_TRUE(IsSilentEntry(*CacheSoundData(definition)));
    EXPECT_NE(messages.Text().find("WAV SFX Loader: no samples!\n"), std::string::npos)
        << messages.Text();
    // FLAC is no sound effect: silent without a message.
    WriteTextFile(folder_.Join("tone.flac"), EncodeFlac(MakeStereoTone(440, 0.5, 22050, 0.1), 2, 22050));
    SoundEffectDefinition *flac = Definition("unused");
    flac->file_name_ = folder_.Join("tone.flac");
    // The WAV's warning has to go first, or the empty-text check for FLAC would fail because of
    // it.
    messages.Clear();
    EXPECT_TRUE(IsSilentEntry(*CacheSoundData(flac)));
    EXPECT_EQ(messages.Text(), "");
}

// Every DS lump of both Freedoom IWADs, through the cache by lump name: digitized lumps at
// their own rate with length - 8 frames and no message; the 4-byte lumps of zeros become
// the silent entry with the PC-speaker warning, once.
TEST_F(SoundCacheTest, EveryFreedoomSoundLumpLoads)
{
    std::set<int> rates_seen;
    int silent_lumps = 0;
    for (const char *iwad : {"freedoom1.wad", "freedoom2.wad"})
    {
        const std::string path = std::string(MORV_TEST_IWAD_DIR) + "/" + iwad;
        // Expected values come from the test's own reading of the raw file, so they do not depend
        // on the lump code under test.
        const std::vector<WadLump> lumps = ReadWadLumps(path);
        if (lumps.empty())
            GTEST_SKIP() << iwad << " is not installed";
        // The two IWADs can share lump names. Without the reset and flush, a lump of the second
        // could be answered with the first one's data or cached sound.
        ResetDataFileState();
        FlushSoundCache();
        ProcessFile(new DataFile(path, kDataFilePWad));
        int zero_lumps = 0;
        for (const WadLump &lump : lumps)
        {
            // compare clips the range to the name's length, so a name of fewer than two characters
            // simply does not match.
            if (lump.name.compare(0, 2, "DS") != 0)
                continue;
            MessageCapture messages;
            SoundEffectDefinition *definition = Definition(lump.name);
            const SoundData *sound = CacheSoundData(definition);
            if (lump.bytes == std::string(4, '\0'))
            {
                zero_lumps++;
                EXPECT_TRUE(IsSilentEntry(*sound)) << lump.name;
                // The whole text is compared, so any further message for the lump fails the test
                // as well.
                EXPECT_EQ(messages.Text(), "WARNING: Invalid PC Speaker Sound (bad sample count)\n"
                                           "WARNING: SFX Loader: in " +
                                               lump.name + " in " + iwad + "\n")
                    << lump.name;
                messages.Clear();
                CacheSoundData(definition);
                EXPECT_EQ(messages.Text(), "") << lump.name;
                continue;
            }
            // The format byte is asserted first because the checks below read the rate and samples
            // at the positions of a digitized header.
            ASSERT_EQ(lump.bytes[0], 3) << lump.name;
            EXPECT_EQ(sound->sample_rate_, LumpRate(lump.bytes)) << lump.name;
            EXPECT_EQ(sound->frame_count_, static_cast<int>(lump.bytes.size()) - 8) << lump.name;
            // Dividing by 127.5 and multiplying by the loader's rounded 0.007843138 differ
            // slightly, hence the small tolerance.
            EXPECT_NEAR(sound->samples_[0], static_cast<uint8_t>(lump.bytes[8]) / 127.5 - 1.0, 1e-6)
                << lump.name;
            EXPECT_EQ(messages.Text(), "") << lump.name;
            rates_seen.insert(sound->sample_rate_);
        }
        if (std::string(iwad) == "freedoom2.wad")
        {
            // The count is fixed for this IWAD alone. The sum after the loop is a minimum because
            // the other IWAD's number is left open.
            EXPECT_EQ(zero_lumps, 4);
        }
        silent_lumps += zero_lumps;
    }
    for (int rate : {11025, 16000, 17990, 22050, 44100})
        EXPECT_TRUE(rates_seen.count(rate) == 1) << rate;
    EXPECT_GE(silent_lumps, 4);
}

// Every DP lump with a valid count, in PC speaker mode: R / 140 frames a tone, and each
// tone's square wave holds its polarity for the half period of its divisor.
TEST_F(SoundCacheTest, EveryFreedoomPcSpeakerLumpIsASquareWaveOfItsTones)
{
    const std::string path = std::string(MORV_TEST_IWAD_DIR) + "/freedoom2.wad";
    const std::vector<WadLump> lumps = ReadWadLumps(path);
    if (lumps.empty())
        GTEST_SKIP() << "freedoom2.wad is not installed";
    ProcessFile(new DataFile(path, kDataFilePWad));
    pc_speaker_mode = true;
    int checked = 0;
    for (const WadLump &lump : lumps)
    {
        // Eight bytes are the 4-byte header and the smallest valid count of 4 tones. Checking the
        // size first also keeps the header reads below inside the lump.
        if (lump.name.compare(0, 2, "DP") != 0 || lump.bytes.size() < 8)
            continue;
        const int count = LumpRate(lump.bytes);
        // Lumps that the loader would refuse for their magic or count are left out, so those that
        // remain are expected to load.
        if (lump.bytes[0] != 0 || lump.bytes[1] != 0 || count < 4 ||
            count > static_cast<int>(lump.bytes.size()) - 4)
            continue;
        // Only the second name matters in PC-speaker mode; "DSNONE" just fills the digitized one.
        const SoundData *sound = CacheSoundData(Definition("DSNONE", lump.name));
        const int per_tone = 44100 / 140;
        // The length follows the bytes after the header and not the count field, which may be
        // smaller.
        ASSERT_EQ(sound->frame_count_, static_cast<int>(lump.bytes.size() - 4) * per_tone) << lump.name;
        // The first tone whose half period fits its frames: the wave's period there is
        // 2 (half + 1) frames, so its frequency is R / (2 (half + 1)) ~ 1193181 / divisor Hz.
        for (size_t t = 4; t < lump.bytes.size(); t++)
        {
            const int divisor = kPcSpeakerDivisors[static_cast<uint8_t>(lump.bytes[t])];
            const int half = divisor * 44100 / 2386362;
            // Up to three runs have to fit into the tone's 315 frames: the rest of a run at its
            // start, the run HalfPeriodAt skips and the one it measures. A half period of 125
            // needs 3 x 126 = 378 frames and is passed over.
            if (divisor == 0 || 3 * (half + 1) > per_tone)
                continue;
            const int first = static_cast<int>(t - 4) * per_tone;
            // From the first flip inside the tone, a whole half period.
            int flip = first;
            // Stops on the last frame before a polarity change, so flip + 1 is the first frame of
            // a complete run.
            while (sound->samples_[flip * 2] == sound->samples_[(flip + 1) * 2])
                flip++;
            EXPECT_EQ(HalfPeriodAt(*sound, flip + 1), half + 1) << lump.name << " tone " << t;
            const double frequency = 44100.0 / (2.0 * (half + 1));
            const double expected = 1193181.0 / divisor;
            // The half period is truncated and then lengthened by one frame, which puts the
            // frequency off by at most 1 part in half + 1. The tolerance allows twice that.
            EXPECT_NEAR(frequency, expected, expected * 2.0 / (half + 1)) << lump.name;
            checked++;
            break;
        }
    }
    // A minimum number of measured lumps keeps the test from passing when the filters above have
    // skipped nearly everything.
    EXPECT_GT(checked, 20);
}
}  // namespace
