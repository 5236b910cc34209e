// The XM and MOD loaders over the writer's fixtures: what each header and layout gives, the
// counts they refuse or hold, delta decoding, loop clamping and the taps, and bad input.

#include "kxp/xm_loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "kxp/mod_loader.h"
#include "kxp/xm_render.h"
#include "kxp/xm_song.h"
#include "kxp/xm_writer.h"

namespace
{
using kxp::xm_song;

// Values run from -100 to 99, so a scale of 1 fits 8 bits and a scale of 300 stays within -30000
// to 29700. Since 37 and 200 share no factor, 200 frames in a row all differ, and a tap copied
// from the wrong frame shows up.
std::vector<int16_t> Ramp(int frames, int scale)
{
    std::vector<int16_t> pcm;
    for (int i = 0; i < frames; ++i)
    {
        pcm.push_back(static_cast<int16_t>(((i * 37) % 200 - 100) * scale));
    }
    return pcm;
}

// Two patterns with notes, an 8-bit and a 16-bit instrument with envelopes.
xm_test::XmFile BaseXm()
{
    xm_test::XmFile file;
    file.channels = 4;
    file.song_length = 2;
    file.orders = {0, 1};
    // The two patterns have different lengths, so a test can tell from the row count which one it
    // got.
    for (int p = 0; p < 2; ++p)
    {
        xm_test::Pattern pattern = xm_test::EmptyPattern(p == 0 ? 64 : 32, file.channels);
        // CellAt takes the channel count, the row and the channel. The count must match
        // file.channels, as it is the stride from row to row. A cell is note, instrument, volume,
        // effect and parameter.
        xm_test::CellAt(&pattern, 4, 0, 0) = {49, 1, 0x40, 0, 0};
        xm_test::CellAt(&pattern, 4, 3, 1) = {61, 2, 0, 0x0C, 0x20};
        xm_test::CellAt(&pattern, 4, 5, 3).effect = 0x0F;
        xm_test::CellAt(&pattern, 4, 5, 3).parameter = 0x03;
        file.patterns.push_back(pattern);
    }
    xm_test::Sample narrow;
    // Both loops end inside their samples, at frame 250 of 300 here and at 120 of 200 in the wide
    // one, so there are real frames after the loop for the tap to overwrite.
    narrow.pcm = Ramp(300, 1);
    narrow.loop_start = 100;
    narrow.loop_length = 150;
    narrow.loop_type = 1;
    xm_test::Instrument first = xm_test::OneSampleInstrument(narrow);
    // XM envelope points are pairs of tick and value: at tick 10 the value is 32.
    first.volume.points = {{0, 64}, {10, 32}, {20, 0}};
    first.volume.type = 1 | 2;
    first.volume.sustain = 1;
    first.fadeout = 256;
    xm_test::Sample wide;
    wide.pcm = Ramp(200, 300);
    wide.sixteen_bit = true;
    wide.loop_start = 20;
    wide.loop_length = 100;
    wide.loop_type = 2;
    wide.relative_note = 12;
    wide.finetune = -16;
    xm_test::Instrument second = xm_test::OneSampleInstrument(wide);
    second.pan.points = {{0, 0}, {8, 64}};
    second.pan.type = 1;
    file.instruments = {first, second};
    return file;
}

// Serves XM and MOD images alike, as LoadXmModule tells them apart. The result goes into the
// global xm_song, which the tests read afterwards, so each load replaces what the one before left
// there.
bool Load(const std::vector<uint8_t> &image)
{
    return kxp::LoadXmModule(image.data(), image.size());
}

// Gives the samples as frames whatever their width. length_ counts bytes, so a 16-bit sample has
// half as many frames.
std::vector<int16_t> Frames(const kxp::XmSample &sample)
{
    std::vector<int16_t> frames;
    const int count = sample.Is16Bit() ? sample.length_ / 2 : sample.length_;
    for (int i = 0; i < count; ++i)
    {
        int16_t value = 0;
        if (sample.Is16Bit())
        {
            // Copied byte by byte, because nothing here promises that the data is aligned for
            // 16-bit reads.
            std::memcpy(&value, sample.Bytes() + 2 * i, 2);
        }
        else
        {
            value = sample.Bytes()[i];
        }
        frames.push_back(value);
    }
    return frames;
}

TEST(XmLoader, HeaderFieldsAreRefusedOrHeld)
{
    struct Case
    {
        const char *what;
        int channels;
        int speed;
        int tempo;
        int song_length;
        int restart;
        bool loads;
        int want_speed;
        int want_tempo;
        int want_length;
        int want_restart;
    };
    // For a refused case the wanted values are zeros that nothing reads. The restart position may
    // equal the song length, and only 3 against a length of 2 goes back to 0.
    const Case cases[] = {
        {"2 channels", 2, 6, 125, 2, 0, true, 6, 125, 2, 0},
        {"32 channels", 32, 6, 125, 2, 0, true, 6, 125, 2, 0},
        {"31 channels", 31, 6, 125, 2, 0, false, 0, 0, 0, 0},
        {"34 channels", 34, 6, 125, 2, 0, false, 0, 0, 0, 0},
        {"speed 0 plays at 1", 4, 0, 125, 2, 0, true, 1, 125, 2, 0},
        {"tempo 0 plays at 125", 4, 6, 0, 2, 0, true, 6, 125, 2, 0},
        {"restart at the length is kept", 4, 6, 125, 2, 2, true, 6, 125, 2, 2},
        {"restart above the length is 0", 4, 6, 125, 2, 3, true, 6, 125, 2, 0},
        {"song length held to 256", 4, 6, 125, 300, 0, true, 6, 125, 256, 0},
        {"song length 0 held to 1", 4, 6, 125, 0, 0, true, 6, 125, 1, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        xm_test::XmFile file = BaseXm();
        file.channels = c.channels;
        // The patterns of BaseXm are laid out for four channels, so they are rebuilt with the
        // stride of this case's count.
        for (xm_test::Pattern &pattern : file.patterns)
        {
            pattern = xm_test::EmptyPattern(pattern.rows, c.channels);
            xm_test::CellAt(&pattern, c.channels, 0, 0) = {49, 1, 0, 0, 0};
        }
        file.speed = c.speed;
        file.tempo = c.tempo;
        file.song_length = c.song_length;
        file.restart = c.restart;
        ASSERT_EQ(Load(xm_test::WriteXm(file)), c.loads);
        EXPECT_EQ(xm_song.song_loaded_, c.loads);
        if (!c.loads)
        {
            // The 31-channel case follows one that loaded, so this also shows that a refused load
            // drops the instruments of the song before it.
            for (const auto &instrument : xm_song.instruments_)
            {
                EXPECT_EQ(instrument, nullptr);
            }
            continue;
        }
        EXPECT_EQ(xm_song.channel_count_, c.channels);
        EXPECT_EQ(xm_song.initial_speed_, c.want_speed);
        EXPECT_EQ(xm_song.initial_tempo_, c.want_tempo);
        EXPECT_EQ(xm_song.song_length_, c.want_length);
        EXPECT_EQ(xm_song.restart_position_, c.want_restart);
    }
}

TEST(XmLoader, ReadsTheSongModel)
{
    ASSERT_TRUE(Load(xm_test::WriteXm(BaseXm())));
    EXPECT_STREQ(xm_song.name_, "test song");
    EXPECT_TRUE(xm_song.linear_frequencies_);
    EXPECT_EQ(xm_song.pattern_rows_[0], 64);
    EXPECT_EQ(xm_song.pattern_rows_[1], 32);
    // Cells lie row after row, so row 3, channel 1 of four channels is index 13.
    const kxp::XmCell &cell = xm_song.patterns_[1][3 * 4 + 1];
    EXPECT_EQ(cell.note_, 61);
    EXPECT_EQ(cell.instrument_, 2);
    EXPECT_EQ(cell.effect_, 0x0C);
    EXPECT_EQ(cell.parameter_, 0x20);
    EXPECT_EQ(xm_song.patterns_[0][5 * 4 + 3].effect_, 0x0F);
    // Slot 0 stands for notes without instrument, silent.
    ASSERT_NE(xm_song.instruments_[0], nullptr);
    EXPECT_EQ(xm_song.instruments_[0]->samples_[0].volume_, 0);
    const kxp::XmInstrument &first = *xm_song.instruments_[1];
    EXPECT_EQ(first.volume_point_count_, 3);
    EXPECT_EQ(first.volume_points_[1].tick_, 10);
    EXPECT_EQ(first.volume_points_[1].value_, 32);
    EXPECT_EQ(first.fadeout_, 256);
    const kxp::XmSample &wide = xm_song.instruments_[2]->samples_[0];
    EXPECT_TRUE(wide.Is16Bit());
    // Lengths and loop points are kept in bytes: 200 frames of 16 bits give 400, and a loop start
    // at frame 20 gives 40.
    EXPECT_EQ(wide.length_, 400);
    EXPECT_EQ(wide.loop_start_, 40);
    EXPECT_EQ(wide.relative_note_, 12);
    EXPECT_EQ(wide.finetune_, -16);
    // Delta decoding gives back the written PCM, 8- and 16-bit, up to the frame after each
    // loop, which holds the interpolation tap.
    std::vector<int16_t> narrow = Frames(first.samples_[0]);
    std::vector<int16_t> want = Ramp(300, 1);
    // The forward loop ends at frame 100 + 150 = 250, and that frame holds a copy of the loop's
    // first one. Putting the written value back lets the rest be compared in one step.
    EXPECT_EQ(narrow[250], want[100]);
    narrow[250] = want[250];
    EXPECT_EQ(narrow, want);
    std::vector<int16_t> wide_frames = Frames(wide);
    want = Ramp(200, 300);
    // The ping-pong loop ends at 20 + 100 = 120. Play turns back there, so the tap repeats the
    // last loop frame, 119, instead of the first.
    EXPECT_EQ(wide_frames[120], want[119]);
    wide_frames[120] = want[120];
    EXPECT_EQ(wide_frames, want);
}

TEST(XmLoader, OldLayoutsGiveTheSameSong)
{
    xm_test::XmFile file = BaseXm();
    ASSERT_TRUE(Load(xm_test::WriteXm(file)));
    // 64 rows of four channels with five bytes a cell. The cells and the wide sample are copied
    // out because the next load replaces the song they belong to.
    std::vector<uint8_t> cells(64 * 4 * 5);
    std::memcpy(cells.data(), xm_song.patterns_[0].get(), cells.size());
    const std::vector<int16_t> wide = Frames(xm_song.instruments_[2]->samples_[0]);
    for (uint16_t version : {0x0102, 0x0103})
    {
        SCOPED_TRACE(version);
        file.version = version;
        ASSERT_TRUE(Load(xm_test::WriteXm(file)));
        EXPECT_EQ(xm_song.pattern_rows_[0], 64);
        EXPECT_EQ(xm_song.pattern_rows_[1], 32);
        // Comparing raw bytes relies on a loaded cell being exactly five bytes, without padding.
        EXPECT_EQ(std::memcmp(cells.data(), xm_song.patterns_[0].get(), cells.size()), 0);
        EXPECT_EQ(Frames(xm_song.instruments_[2]->samples_[0]), wide);
        EXPECT_EQ(xm_song.instruments_[1]->volume_point_count_, 3);
    }
}

TEST(XmLoader, PatternsAndInstrumentsAtTheirEdges)
{
    xm_test::XmFile file = BaseXm();
    file.song_length = 4;
    file.orders = {0, 1, 2, 3};
    file.patterns.push_back(xm_test::EmptyPattern(16, 4));  // cells all zero
    // Row 255 is the last one kept and row 299 is past the limit, so the note at 255 shows where
    // the pattern is cut.
    xm_test::Pattern tall = xm_test::EmptyPattern(300, 4);  // rows beyond 256
    xm_test::CellAt(&tall, 4, 299, 0).note = 1;
    xm_test::CellAt(&tall, 4, 255, 0).note = 2;
    file.patterns.push_back(tall);
    file.patterns[0].header_length = 12;  // a longer header's surplus is skipped
    xm_test::Instrument empty;
    file.instruments.push_back(empty);  // sample count 0
    xm_test::Sample sample;
    sample.pcm = Ramp(10, 1);
    xm_test::Instrument big_envelope = xm_test::OneSampleInstrument(sample);
    big_envelope.volume.points = {{0, 64}, {4, 0}};
    // The file claims 40 points. The count is held to 12, and the sustain and loop end indices to
    // 11, the last of those points.
    big_envelope.volume.count_override = 40;
    big_envelope.volume.sustain = 30;
    big_envelope.volume.loop_end = 200;
    file.instruments.push_back(big_envelope);
    ASSERT_TRUE(Load(xm_test::WriteXm(file)));
    // A pattern of empty cells is not stored, and its row count becomes 64 instead of the 16
    // written. Code that reads patterns_ has to expect a null entry.
    EXPECT_EQ(xm_song.patterns_[2], nullptr);
    EXPECT_EQ(xm_song.pattern_rows_[2], 64);
    EXPECT_EQ(xm_song.pattern_rows_[3], 256);
    EXPECT_EQ(xm_song.patterns_[3][255 * 4].note_, 2);
    EXPECT_EQ(xm_song.patterns_[0][0].note_, 49);
    // An instrument without samples leaves its slot null but still uses up its number, so the next
    // one is found in slot 4.
    EXPECT_EQ(xm_song.instruments_[3], nullptr);
    const kxp::XmInstrument &held = *xm_song.instruments_[4];
    EXPECT_EQ(held.volume_point_count_, 12);
    EXPECT_EQ(held.volume_sustain_, 11);
    EXPECT_EQ(held.volume_loop_end_, 11);
}

TEST(XmLoader, SampleLoopsAreClampedAndTapped)
{
    struct Case
    {
        const char *what;
        bool sixteen_bit;
        uint8_t loop_type;
        uint32_t loop_start;
        uint32_t loop_length;
        uint8_t want_type;
        int32_t want_start;   // frames
        int32_t want_length;  // frames
        int tap_frame;        // where the tap is
        int tap_source;       // the frame it copies, -1 for zero
    };
    // For a loop the tap sits at start plus length, 10 + 20 = 30 in the first case. Without one it
    // is a zero just past the last frame, at 50, so the storage must hold one frame more than the
    // length. The loop 40 + 30 passes the end at 50 and is cut to 10 frames, with its tap at 50
    // copied from 40.
    const Case cases[] = {
        {"forward loop", false, 1, 10, 20, 1, 10, 20, 30, 10},
        {"ping-pong loop", false, 2, 10, 20, 2, 10, 20, 30, 29},
        {"no loop", false, 0, 0, 0, 0, 0, 0, 50, -1},
        {"end past the sample is shortened", false, 1, 40, 30, 1, 40, 10, 50, 40},
        {"start past the sample", false, 1, 70, 30, 0, 50, 0, 50, -1},
        {"a loop of length 0 is no loop", false, 1, 10, 0, 0, 10, 0, 50, -1},
        {"16-bit forward", true, 1, 5, 25, 1, 5, 25, 30, 5},
        {"16-bit ping-pong", true, 2, 5, 25, 2, 5, 25, 30, 29},
        {"type 3 counts as forward", false, 3, 10, 20, 3, 10, 20, 30, 10},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        xm_test::XmFile file = BaseXm();
        xm_test::Sample sample;
        sample.pcm = Ramp(50, c.sixteen_bit ? 100 : 1);
        sample.sixteen_bit = c.sixteen_bit;
        sample.loop_type = c.loop_type;
        sample.loop_start = c.loop_start;
        sample.loop_length = c.loop_length;
        file.instruments = {xm_test::OneSampleInstrument(sample)};
        ASSERT_TRUE(Load(xm_test::WriteXm(file)));
        const kxp::XmSample &loaded = xm_song.instruments_[1]->samples_[0];
        // The table counts frames and the loaded sample bytes.
        const int scale = c.sixteen_bit ? 2 : 1;
        // Only the two loop bits are compared, as the same field also tells 16-bit samples apart.
        EXPECT_EQ(loaded.type_ & 3, c.want_type);
        EXPECT_EQ(loaded.loop_start_, c.want_start * scale);
        EXPECT_EQ(loaded.loop_length_, c.want_length * scale);
        const std::vector<int16_t> pcm = sample.pcm;
        int16_t tap = 0;
        if (c.sixteen_bit)
        {
            std::memcpy(&tap, loaded.Bytes() + 2 * c.tap_frame, 2);
        }
        else
        {
            tap = loaded.Bytes()[c.tap_frame];
        }
        // The source is read from the written PCM and not from the loaded sample, so a decoding
        // error cannot hide a wrong tap.
        EXPECT_EQ(tap, c.tap_source < 0 ? 0 : pcm[c.tap_source]);
    }
}

// Each header the loader refuses, by a field changed in a written file: a song without
// patterns and one instrument, whose header starts at offset 336.
TEST(XmLoader, BadHeadersFail)
{
    xm_test::XmFile file = BaseXm();
    // Without patterns the instrument header comes straight after the 336 bytes of song header,
    // which fixes the offsets used below.
    file.patterns.clear();
    file.instruments.resize(1);
    const std::vector<uint8_t> good = xm_test::WriteXm(file);
    ASSERT_TRUE(Load(good));
    // Writes the low byte first and touches two bytes only, so the upper half of a four-byte field
    // keeps its value.
    auto put16 = [](std::vector<uint8_t> *image, size_t at, uint32_t value)
    {
        (*image)[at] = value & 0xFF;
        (*image)[at + 1] = (value >> 8) & 0xFF;
    };
    struct Case
    {
        const char *what;
        size_t offset;
        uint32_t value;
    };
    // Offset 62 is the upper half of the four-byte header size, so 0x7FFF there asks for far more
    // than the image has. The sample count lies 27 bytes into the instrument header, after its
    // size, name and type.
    const Case cases[] = {
        {"version 0x0101", 58, 0x0101},
        {"version 0x0105", 58, 0x0105},
        {"257 patterns", 70, 257},
        {"129 instruments", 72, 129},
        {"a header size past the image", 62, 0x7FFF},
        {"an instrument header size below 4", 336, 3},
        {"17 samples", 336 + 4 + 23, 17},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case starts from the good image again, so the changed field is the only reason for
        // it to fail.
        std::vector<uint8_t> image = good;
        put16(&image, c.offset, c.value);
        EXPECT_FALSE(Load(image));
        EXPECT_FALSE(xm_song.song_loaded_);
        // Slot 0 is filled by each load that succeeds, so a null there shows that a failed load
        // leaves no part of a song behind.
        EXPECT_EQ(xm_song.instruments_[0], nullptr);
    }
    // The sample headers cut short, and an image of no more than the 336 header bytes.
    std::vector<uint8_t> image(good.begin(), good.begin() + 336 + 263 + 20);
    // After the 263 bytes of instrument header only 20 of the sample header's 40 bytes are left.
    EXPECT_FALSE(Load(image));
    image.resize(336);
    EXPECT_FALSE(Load(image));
}

TEST(XmLoader, SamplesNeverTakeMoreThanTheImageHolds)
{
    xm_test::XmFile file = BaseXm();
    xm_test::Sample sample;
    sample.pcm = Ramp(40, 1);
    // The image ends after this sample's 40 bytes, so the loader has to go by what remains and not
    // by the length in the header. The loop is then held to the shortened sample.
    sample.length_override = 0x7FFFFFF0;
    sample.loop_type = 1;
    sample.loop_start = 0;
    sample.loop_length = 0x1000000;
    file.instruments = {xm_test::OneSampleInstrument(sample)};
    ASSERT_TRUE(Load(xm_test::WriteXm(file)));
    const kxp::XmSample &loaded = xm_song.instruments_[1]->samples_[0];
    EXPECT_EQ(loaded.length_, 40);
    EXPECT_EQ(loaded.loop_length_, 40);
    EXPECT_EQ(Frames(loaded), Ramp(40, 1));

    // A MOD sample whose header asks for 128 KB of the last 200 bytes: it gets the 200, and
    // its loop is held to them.
    xm_test::ModFile mod;
    mod.patterns.push_back(std::vector<xm_test::ModCell>(64 * 4, {428, 1, 0, 0}));
    xm_test::ModSample long_sample;
    long_sample.pcm.assign(200, 5);
    // MOD lengths count words of two bytes, so 0xFFFF asks for 131070 bytes. The loop starts at 50
    // words, byte 100, and its 2000 bytes are cut to the 100 that remain.
    long_sample.length_words_override = 0xFFFF;
    long_sample.loop_start_words = 50;
    long_sample.loop_length_words = 1000;
    mod.samples.push_back(long_sample);
    ASSERT_TRUE(Load(xm_test::WriteMod(mod)));
    const kxp::XmSample &held = xm_song.instruments_[1]->samples_[0];
    EXPECT_EQ(held.length_, 200);
    EXPECT_EQ(held.loop_start_, 100);
    EXPECT_EQ(held.loop_length_, 100);
    EXPECT_EQ(held.Bytes()[199], 5);
}

// ---- MOD ----

xm_test::ModFile BaseMod(const std::string &tag, int channels)
{
    // Builds a song with any channel count from two up, as each filled row uses channels 0 and 1.
    // The tag is given apart from the count, and the caller has to keep the two in agreement.
    xm_test::ModFile file;
    file.tag = tag;
    file.channels = channels;
    file.song_length = 2;
    file.orders = {0, 1};
    for (int p = 0; p < 2; ++p)
    {
        std::vector<xm_test::ModCell> cells(64 * channels);
        // A cell is period, instrument, effect and parameter, and its index is row times channels
        // plus channel. Both patterns get the same cells.
        cells[0] = {428, 1, 0, 0};
        cells[1] = {27, 2, 0x01, 0};
        cells[channels] = {0, 0, 0x05, 0};
        cells[channels + 1] = {856, 17, 0x06, 0};
        cells[2 * channels] = {0, 0, 0x0A, 0};
        cells[2 * channels + 1] = {113, 0, 0x0C, 80};
        cells[3 * channels] = {0, 0, 0x02, 0};
        cells[3 * channels + 1] = {1712, 0, 0x0C, 40};
        cells[4 * channels] = {453, 0, 0x01, 3};
        file.patterns.push_back(cells);
    }
    xm_test::ModSample sample;
    sample.name = "first";
    sample.pcm.assign(200, 0);
    for (int i = 0; i < 200; ++i)
    {
        // Values run from -100 to 99, so byte 7 is -93, which the conversion test looks for.
        sample.pcm[i] = static_cast<int8_t>(i - 100);
    }
    sample.finetune = 15;
    // Above the MOD maximum of 64, so the loader has to lower it.
    sample.volume = 80;
    sample.loop_start_words = 20;
    sample.loop_length_words = 40;
    file.samples.push_back(sample);
    xm_test::ModSample second = sample;
    second.finetune = 8;
    // The loop starts at byte 160 and asks for 80 bytes of a 200-byte sample, which leaves 40.
    second.loop_start_words = 80;
    second.loop_length_words = 40;  // reaches past the end: shortened to 40 bytes
    file.samples.push_back(second);
    xm_test::ModSample third = sample;
    third.finetune = 7;
    third.loop_start_words = 100;  // starts at the end: no loop
    file.samples.push_back(third);
    xm_test::ModSample fourth = sample;
    fourth.loop_start_words = 99;
    fourth.loop_length_words = 5;  // 2 bytes left: no loop
    file.samples.push_back(fourth);
    return file;
}

TEST(ModLoader, TagsGiveTheChannelsAndLayout)
{
    struct Case
    {
        const char *tag;
        int channels;
        int want_channels;
        int want_instruments;
    };
    // The empty tag stands for the old layout, with 15 instruments instead of 31 and always four
    // channels.
    const Case cases[] = {
        {"M.K.", 4, 4, 31}, {"6CHN", 6, 6, 31}, {"28CH", 28, 28, 31}, {"2CHN", 2, 2, 31},
        {"FLT4", 4, 4, 31}, {"OCTA", 8, 8, 31}, {"", 4, 4, 15},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.tag);
        ASSERT_TRUE(Load(xm_test::WriteMod(BaseMod(c.tag, c.channels))));
        EXPECT_EQ(xm_song.channel_count_, c.want_channels);
        EXPECT_EQ(xm_song.instrument_count_, c.want_instruments);
        EXPECT_EQ(xm_song.song_length_, 2);
        EXPECT_FALSE(xm_song.linear_frequencies_);
        EXPECT_EQ(xm_song.patterns_[0][0].note_, 49);
        EXPECT_EQ(xm_song.patterns_[1][0].note_, 49);
        EXPECT_STREQ(xm_song.instruments_[1]->samples_[0].name_, "first");
    }
    // "4CHN" is no tag: its bytes are read as an untagged module's.
    xm_test::ModFile untagged = BaseMod("", 4);
    std::vector<uint8_t> image = xm_test::WriteMod(untagged);
    // Offset 1080 is where a tag would be. In an untagged module it falls inside the first
    // pattern, so these four bytes replace a cell and the song must still load with 15
    // instruments.
    std::memcpy(&image[1080], "4CHN", 4);
    ASSERT_TRUE(Load(image));
    EXPECT_EQ(xm_song.instrument_count_, 15);
    EXPECT_EQ(xm_song.channel_count_, 4);
    uint8_t tag[4] = {'3', '1', 'C', 'H'};
    // The array has no terminating zero, as exactly four characters are read. A result of 0 means
    // the bytes are no tag.
    EXPECT_EQ(kxp::ModTagChannels(tag), 0);
}

TEST(ModLoader, CellsAndSamplesAreConverted)
{
    ASSERT_TRUE(Load(xm_test::WriteMod(BaseMod("M.K.", 4))));
    const kxp::XmCell *cells = xm_song.patterns_[0].get();
    struct Want
    {
        int cell;
        uint8_t note, instrument, effect, parameter;
    };
    // The first number is the cell's index, row times four plus channel. Halving the period raises
    // the note by 12: 1712 gives 25, 856 gives 37 and 428 gives 49. Instrument 17 needs more than
    // four bits, so it shows that both parts of the number are joined.
    const Want wants[] = {
        {0, 49, 1, 0, 0},       // period 428
        {1, 0, 2, 0, 0},        // period below 28: no note; 1 with 0 becomes 0
        {4, 0, 0, 3, 0},        // 5 with 0 becomes 3
        {5, 37, 17, 4, 0},      // 6 with 0 becomes 4; the instrument's high nibble
        {8, 0, 0, 0, 0},        // A with 0 becomes 0
        {9, 72, 0, 0x0C, 64},   // C above 64 becomes 64
        {12, 0, 0, 0, 0},       // 2 with 0 becomes 0
        {13, 25, 0, 0x0C, 40},  // period 1712
        {16, 48, 0, 1, 3},
    };
    for (const Want &want : wants)
    {
        SCOPED_TRACE(want.cell);
        EXPECT_EQ(cells[want.cell].note_, want.note);
        EXPECT_EQ(cells[want.cell].instrument_, want.instrument);
        EXPECT_EQ(cells[want.cell].effect_, want.effect);
        EXPECT_EQ(cells[want.cell].parameter_, want.parameter);
    }
    // Period 0 is no note. The shortest period taken, 28, gives the highest note, 96, and one as
    // long as 7000 is held to the lowest, 1.
    EXPECT_EQ(kxp::ModPeriodToNote(0), 0);
    EXPECT_EQ(kxp::ModPeriodToNote(28), 96);
    EXPECT_EQ(kxp::ModPeriodToNote(7000), 1);

    struct SampleWant
    {
        int slot;
        int8_t finetune;
        uint8_t type;
        int32_t loop_start, loop_length;
    };
    // The finetune nibble is signed and scaled by 16: 15 is -1 and gives -16, 8 is -8 and gives
    // -128, 7 gives 112. Loop points become bytes, so 20 and 40 words give 40 and 80. A loop with
    // nothing or only 2 bytes left to play is dropped, with its type and both points at 0.
    const SampleWant samples[] = {
        {1, -16, 1, 40, 80},  // nibble 15
        {2, -128, 1, 160, 40},
        {3, 112, 0, 0, 0},
        {4, -16, 0, 0, 0},
    };
    for (const SampleWant &want : samples)
    {
        SCOPED_TRACE(want.slot);
        const kxp::XmSample &sample = xm_song.instruments_[want.slot]->samples_[0];
        EXPECT_EQ(sample.length_, 200);
        EXPECT_EQ(sample.volume_, 64);
        EXPECT_EQ(sample.panning_, 128);
        EXPECT_EQ(sample.finetune_, want.finetune);
        EXPECT_EQ(sample.type_, want.type);
        EXPECT_EQ(sample.loop_start_, want.loop_start);
        EXPECT_EQ(sample.loop_length_, want.loop_length);
        EXPECT_EQ(sample.Bytes()[7], -93);
    }
}

TEST(ModLoader, ShortImagesFail)
{
    std::vector<uint8_t> image = xm_test::WriteMod(BaseMod("M.K.", 4));
    // 1084 bytes of header and 64 * 4 * 4 = 1024 bytes of the first pattern are whole, and the
    // second has 100 of its 1024 bytes.
    image.resize(1084 + 64 * 4 * 4 + 100);  // the second pattern cut short
    EXPECT_FALSE(Load(image));
    EXPECT_FALSE(xm_song.song_loaded_);
    image.resize(1084);
    EXPECT_FALSE(Load(image));
    // A null pointer is refused even with a size that would do for a header, and so is a size of
    // zero with a real pointer.
    EXPECT_FALSE(kxp::LoadXmModule(nullptr, 2000));
    EXPECT_FALSE(kxp::LoadXmModule(image.data(), 0));
}

// Every truncation and random byte flips of the fixtures load or fail cleanly, and rendering
// after them stays in bounds (the sanitizer build checks the reads).
TEST(XmLoader, DamagedImagesLoadOrFailCleanly)
{
    xm_test::XmFile xm = BaseXm();
    const std::vector<std::vector<uint8_t>> fixtures = {xm_test::WriteXm(xm),
                                                        xm_test::WriteMod(BaseMod("M.K.", 4)),
                                                        xm_test::WriteMod(BaseMod("", 4))};
    // The seed is fixed, so a failure comes back with the same bytes on the next run.
    std::mt19937 random(77);
    // Two values a frame for the 1024 frames asked for in each call below. The three numbers have
    // to change together.
    std::vector<int16_t> out(2 * 1024);
    auto check = [&](const std::vector<uint8_t> &image, int render_frames)
    {
        kxp::PrepareXmEngine(8000, 1024);
        const bool loaded = Load(image);
        EXPECT_EQ(loaded, xm_song.song_loaded_);
        if (!loaded)
        {
            // A load that fails part of the way must give up the instruments and patterns it had
            // already stored, as well as those of the song before.
            for (const auto &instrument : xm_song.instruments_)
            {
                ASSERT_EQ(instrument, nullptr);
            }
            for (const auto &pattern : xm_song.patterns_)
            {
                ASSERT_EQ(pattern, nullptr);
            }
        }
        // Started and rendered after a failed load too, so the engine must cope with having no
        // song.
        kxp::StartXmModule(true);
        for (int done = 0; done < render_frames; done += 1024)
        {
            kxp::RenderXmModule(out.data(), 1024);
        }
    };
    for (const std::vector<uint8_t> &fixture : fixtures)
    {
        // Lengths go up in steps of 13 from the empty image, which keeps the run short and still
        // cuts inside headers, cells and sample data.
        for (size_t length = 0; length < fixture.size(); length += 13)
        {
            std::vector<uint8_t> cut(fixture.begin(), fixture.begin() + length);
            check(cut, 1024);
        }
        for (int round = 0; round < 200; ++round)
        {
            std::vector<uint8_t> flipped = fixture;
            for (int i = 0; i < 8; ++i)
            {
                // The value is between 1 and 255, so each step changes the byte it hits. Two steps
                // on the same byte may still cancel out.
                flipped[random() % flipped.size()] ^= static_cast<uint8_t>(1 + random() % 255);
            }
            // The first 20 rounds of each fixture play for about two seconds at 8000 Hz, far
            // enough to reach later rows and sample loops. The others render two blocks, to save
            // time.
            check(flipped, round < 20 ? 16000 : 2048);
        }
    }
}
}  // namespace
