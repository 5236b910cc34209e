// The IT and S3M loaders over files the test writer makes: each case changes a playable song,
// loads it, and checks the song fields against what was written or what the loader derives;
// every case loads the same again from an MMCMP-packed copy. Then the damaged files: every
// truncation and random byte flips load or fail cleanly and the song still plays.

#include "kxp/it_loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "kxp/it_engine.h"
#include "kxp/module_kind.h"
#include "kxp/module_packers.h"
#include "kxp/module_writer.h"

namespace
{
using kxp_test::ItSampleData;
using kxp_test::ItSongData;
using kxp_test::S3mSongData;

// Builds song files in memory, loads them and reads the result out of the one engine object, which
// Song() exposes. ItFile and S3mFile take a small playable song, let a case edit it and return its
// bytes; a case that needs damage patches those bytes afterwards. LoaderCases pairs such a file
// with the expected outcome and a check, and the first test runs each pair on the plain and the
// packed bytes. Because a load replaces the song, checks must run right after their own load. The
// last test feeds cut and altered files and plays what results.
const kxp::ItSong &Song()
{
    return kxp::TheItEngine().song_;
}

bool Load(const std::vector<uint8_t> &bytes)
{
    return kxp::LoadItModule(bytes.data(), bytes.size());
}

// Values stepping through low..high, wrapping round at either end.
std::vector<int32_t> Ramp(size_t frames, int32_t step, int32_t low, int32_t high)
{
    std::vector<int32_t> values(frames);
    // Worked out in 64 bits, since the width of a wide 32-bit range would not fit in 32.
    const int64_t range = static_cast<int64_t>(high) - low + 1;
    for (size_t i = 0; i < frames; ++i)
    {
        // The remainder takes the sign of the step, so a negative one is lifted by the range. Step
        // -53 over -32768 to 32767 gives -53 at i = 1, lifted to 65483, which is the value 32715.
        const int64_t offset = (static_cast<int64_t>(step) * static_cast<int64_t>(i)) % range;
        values[i] = static_cast<int32_t>(low + (offset < 0 ? offset + range : offset));
    }
    return values;
}

// Picks the element width from the sample's flag, so i counts frames and not bytes in both widths.
// The caller keeps i within the data, including the tap frames behind it.
int32_t Frame(const kxp::ItSample &sample, const void *data, size_t i)
{
    if (sample.flags_ & kxp::kItSample16Bit)
    {
        return static_cast<const int16_t *>(data)[i];
    }
    return static_cast<const int8_t *>(data)[i];
}

// Compares as many frames as values holds and does not look at the frames behind them. The
// assertions stop this helper at the first difference, so a wrong sample gives one message and not
// thousands; the calling check goes on.
void ExpectFrames(const kxp::ItSample &sample, const void *data, const std::vector<int32_t> &values,
                  const std::string &what)
{
    ASSERT_NE(data, nullptr) << what;
    for (size_t i = 0; i < values.size(); ++i)
    {
        ASSERT_EQ(Frame(sample, data, i), values[i]) << what << " frame " << i;
    }
}

// A file of every part: old or new instruments, samples of every storage form, patterns.
ItSongData FullSong()
{
    // Two patterns of different length and a skip mark in the orders, so that mixed-up patterns or
    // dropped orders would be noticed.
    ItSongData song = kxp_test::PlayableItSong({64, 32}, {0, 1, 254, 0, 255});
    song.name = "full song name of 25 char";
    song.flags = 1 | 4 | 8 | 32;
    song.global_volume = 100;
    song.mix_volume = 80;
    song.initial_speed = 3;
    song.initial_tempo = 150;
    song.pan_separation = 99;
    for (int i = 0; i < 64; ++i)
    {
        // Channel 5 gets the special pan 100 and channel 6 a pan of 20 with bit 7 set; the others
        // count up so that a shifted table would not match. The volumes run from 64 down to 1 for
        // the same reason.
        song.channel_pan[i] = static_cast<uint8_t>(i == 5 ? 100 : i == 6 ? 128 + 20 : i);
        song.channel_volume[i] = static_cast<uint8_t>(64 - i);
    }
    kxp_test::ItInstrumentData instrument;
    instrument.name = "the instrument";
    instrument.new_note_action = 3;
    instrument.duplicate_check_type = 1;
    instrument.duplicate_check_action = 2;
    instrument.fadeout = 300;
    instrument.pitch_pan_separation = -5;
    instrument.pitch_pan_center = 48;
    instrument.global_volume = 90;
    instrument.default_pan = 20;
    instrument.random_volume = 7;
    instrument.random_pan = 9;
    instrument.filter_cutoff = 127;
    instrument.filter_resonance = 64;
    instrument.midi_channel = 3;
    instrument.midi_program = 12;
    instrument.midi_bank = 0x1234;
    // Key 60 alone is sent to another note and sample. The check also reads key 61, which must
    // keep its own note and sample 1.
    instrument.note_sample[60][0] = 62;
    instrument.note_sample[60][1] = 2;
    // After the flags come loop begin 1 and end 2, then sustain begin 0 and end 1; the nodes are
    // pairs of value and tick.
    instrument.volume = {
        kxp::kItEnvelopeOn | kxp::kItEnvelopeLoop, 1, 2, 0, 1, {{64, 0}, {32, 10}, {0, 20}}};
    instrument.pan = {kxp::kItEnvelopeOn, 0, 0, 0, 0, {{-32, 0}, {32, 50}}};
    instrument.pitch = {kxp::kItEnvelopeFilter, 0, 0, 0, 0, {{5, 0}, {-5, 7}}};
    // Stored twice so that the check can read the second one, which is right only if the loader
    // follows the second instrument offset.
    song.instruments = {instrument, instrument};
    song.samples[0].name = "first sample";
    song.samples[0].global_volume = 50;
    song.samples[0].volume = 40;
    // Bit 7 travels with the pan value and must survive loading unchanged.
    song.samples[0].default_pan = 128 | 10;
    song.samples[0].c5_speed = 22050;
    song.samples[0].vibrato[0] = 1;
    song.samples[0].vibrato[1] = 2;
    song.samples[0].vibrato[2] = 3;
    song.samples[0].vibrato[3] = 4;
    ItSampleData stereo;
    stereo.flags = kxp::kItSample16Bit | kxp::kItSampleStereo;
    // Convert 0 stores the frames unsigned, while the ramps are signed, so the later comparison
    // passes only if the loader converts them.
    stereo.convert = 0;
    stereo.left = Ramp(1000, 97, -32768, 32767);
    stereo.right = Ramp(1000, -53, -32768, 32767);
    // The two channels step in opposite directions, so swapped or doubled channels would be seen.
    song.samples.push_back(stereo);
    ItSampleData compressed;
    compressed.flags = kxp::kItSampleCompressed;
    compressed.left = Ramp(40000, 3, -128, 127);  // two blocks
    song.samples.push_back(compressed);
    ItSampleData delta;
    delta.flags = kxp::kItSampleCompressed | kxp::kItSample16Bit | kxp::kItSampleStereo;
    delta.convert = kxp::kItConvertSigned | kxp::kItConvertDelta;
    delta.left = Ramp(20000, 1200, -32768, 32767);
    delta.right = Ramp(300, -7, -100, 100);
    // The ramp covers 300 frames and the constant 5 fills the rest, which brings the right channel
    // to the same 20000 frames as the left and gives the compressor a long flat stretch as well as
    // a moving one.
    delta.right.resize(20000, 5);
    song.samples.push_back(delta);
    song.message = "a message\rof two lines";
    song.edit_history = 3;
    return song;
}

// Expects the engine to hold the song made by FullSong. Most numbers are written out again here
// instead of being taken from written, so a change to FullSong needs the same change here; written
// serves for the long arrays, the sample frames and the pattern grid.
void ExpectFullSong(const ItSongData &written)
{
    const kxp::ItSong &song = Song();
    EXPECT_TRUE(song.song_loaded_);
    EXPECT_STREQ(song.song_name_, "full song name of 25 char");
    EXPECT_EQ(song.order_count_, 5);
    EXPECT_EQ(song.instrument_count_, 2);
    // The playable song's own sample plus the three that FullSong adds.
    EXPECT_EQ(song.sample_count_, 4);
    EXPECT_EQ(song.pattern_count_, 2);
    EXPECT_EQ(song.created_with_, 0x214);
    EXPECT_EQ(song.compatible_with_, 0x214);
    EXPECT_EQ(song.flags_, 1 | 4 | 8 | 32);
    // Neither bit is set by FullSong itself; both follow from the song having a message and an
    // edit history.
    EXPECT_EQ(song.special_, kxp::kItSpecialMessage | kxp::kItSpecialEditHistory);
    EXPECT_EQ(song.global_volume_, 100);
    EXPECT_EQ(song.mix_volume_, 80);
    EXPECT_EQ(song.initial_speed_, 3);
    EXPECT_EQ(song.initial_tempo_, 150);
    EXPECT_EQ(song.pan_separation_, 99);
    EXPECT_EQ(song.message_length_, written.message.size());
    EXPECT_STREQ(song.message_, "a message\rof two lines");
    EXPECT_EQ(0, std::memcmp(song.channel_pan_, written.channel_pan, 64));
    EXPECT_EQ(0, std::memcmp(song.channel_volume_, written.channel_volume, 64));
    // Four entries are compared although the count is 5, because the fifth is the end mark. It
    // falls under the loop below, which expects 255 in the rest of the table.
    const uint8_t orders[] = {0, 1, 254, 0};
    EXPECT_EQ(0, std::memcmp(song.orders_, orders, 4));
    for (int i = 4; i < 256; ++i)
    {
        EXPECT_EQ(song.orders_[i], 255) << i;
    }
    // A mix volume of 80 becomes an amplification of 20, a quarter of it; the S3M case below shows
    // the same with 48 and 12.
    EXPECT_EQ(kxp::TheItEngine().player_.mix_amplification_, 20u);

    const kxp::ItInstrument &instrument = song.instruments_[1];
    EXPECT_STREQ(instrument.dos_filename_, "INSTR.ITI");
    EXPECT_STREQ(instrument.name_, "the instrument");
    EXPECT_EQ(instrument.new_note_action_, 3);
    EXPECT_EQ(instrument.duplicate_check_type_, 1);
    EXPECT_EQ(instrument.duplicate_check_action_, 2);
    EXPECT_EQ(instrument.fadeout_, 300);
    EXPECT_EQ(instrument.pitch_pan_separation_, -5);
    EXPECT_EQ(instrument.pitch_pan_center_, 48);
    EXPECT_EQ(instrument.global_volume_, 90);
    EXPECT_EQ(instrument.default_pan_, 20);
    EXPECT_EQ(instrument.random_volume_, 7);
    EXPECT_EQ(instrument.random_pan_, 9);
    EXPECT_EQ(instrument.filter_cutoff_, 127);
    EXPECT_EQ(instrument.filter_resonance_, 64);
    EXPECT_EQ(instrument.midi_channel_, 3);
    EXPECT_EQ(instrument.midi_program_, 12);
    EXPECT_EQ(instrument.midi_bank_, 0x1234);
    EXPECT_EQ(instrument.note_sample_table_[60].note, 62);
    EXPECT_EQ(instrument.note_sample_table_[60].sample, 2);
    EXPECT_EQ(instrument.note_sample_table_[61].note, 61);
    EXPECT_EQ(instrument.note_sample_table_[61].sample, 1);
    const kxp::ItEnvelope &volume = instrument.volume_envelope_;
    EXPECT_EQ(volume.flags_, kxp::kItEnvelopeOn | kxp::kItEnvelopeLoop);
    EXPECT_EQ(volume.node_count_, 3);
    EXPECT_EQ(volume.loop_begin_, 1);
    EXPECT_EQ(volume.loop_end_, 2);
    EXPECT_EQ(volume.sustain_end_, 1);
    EXPECT_EQ(volume.nodes_[1].value_, 32);
    EXPECT_EQ(volume.nodes_[2].tick_, 20);
    EXPECT_EQ(instrument.pan_envelope_.nodes_[0].value_, -32);
    EXPECT_EQ(instrument.pan_envelope_.nodes_[1].tick_, 50);
    EXPECT_EQ(instrument.pitch_envelope_.flags_, kxp::kItEnvelopeFilter);
    EXPECT_EQ(instrument.pitch_envelope_.nodes_[1].value_, -5);

    const kxp::ItSample &first = song.samples_[0];
    EXPECT_STREQ(first.dos_filename_, "SAMPLE.ITS");
    EXPECT_STREQ(first.name_, "first sample");
    EXPECT_EQ(first.global_volume_, 50);
    // The exact flag set matters: one sounding mono 8-bit sample has the data flag and no loop,
    // width or stereo flag.
    EXPECT_EQ(first.flags_, kxp::kItSampleHasData);
    EXPECT_EQ(first.volume_, 40);
    EXPECT_EQ(first.convert_, 1);
    EXPECT_EQ(first.default_pan_, 128 | 10);
    EXPECT_EQ(first.length_, 64u);
    EXPECT_EQ(first.c5_speed_, 22050u);
    EXPECT_EQ(first.vibrato_speed_, 1);
    EXPECT_EQ(first.vibrato_depth_, 2);
    EXPECT_EQ(first.vibrato_rate_, 3);
    EXPECT_EQ(first.vibrato_waveform_, 4);
    ExpectFrames(first, first.data_, written.samples[0].left, "mono 8-bit");

    // Unsigned 16-bit stereo: exactly 1000 frames a channel converted; the right block has
    // no tap, so the frame behind it shows any frame converted too many.
    const kxp::ItSample &stereo = song.samples_[1];
    EXPECT_EQ(stereo.length_, 1000u);
    ExpectFrames(stereo, stereo.data_, written.samples[1].left, "stereo left");
    ExpectFrames(stereo, stereo.data_right_, written.samples[1].right, "stereo right");
    EXPECT_EQ(Frame(stereo, stereo.data_right_, 1000), 0);
    const kxp::ItSample &compressed = song.samples_[2];
    EXPECT_EQ(compressed.length_, 40000u);
    ExpectFrames(compressed, compressed.data_, written.samples[2].left, "IT 2.14");
    // 16-bit, stereo and delta coding at once: both channels must come out in full, so the right
    // one has to start where the left one's blocks end.
    const kxp::ItSample &delta = song.samples_[3];
    EXPECT_EQ(delta.length_, 20000u);
    ExpectFrames(delta, delta.data_, written.samples[3].left, "IT 2.15 left");
    ExpectFrames(delta, delta.data_right_, written.samples[3].right, "IT 2.15 right");

    EXPECT_EQ(song.patterns_[0].rows_, 64);
    EXPECT_EQ(song.patterns_[1].rows_, 32);
    // Unpacks the loaded pattern back into a grid and compares cells, so the test does not depend
    // on how the rows were packed.
    const kxp_test::ItGrid grid = kxp_test::ReadItRows(song.patterns_[1].packed_data_, 32);
    EXPECT_TRUE(grid == written.patterns[1].grid);
}

// One entry of the loader table. The file is a function, so its bytes are made when the case runs
// and not when the table is built. check takes no arguments because it reads the engine's current
// song; it is not run when loads is false.
struct LoaderCase
{
    const char *name;
    std::function<std::vector<uint8_t>()> file;
    bool loads;
    std::function<void()> check;
};

// The edit happens before writing, so offsets and counts in the file follow from it. A header that
// should contradict its contents has to be patched into the returned bytes instead.
std::vector<uint8_t> ItFile(const std::function<void(ItSongData *)> &edit)
{
    ItSongData song = kxp_test::PlayableItSong({64}, {0, 255});
    edit(&song);
    return kxp_test::WriteIt(song);
}

// The S3M counterpart of ItFile, with one pattern and one order in front of the end mark.
std::vector<uint8_t> S3mFile(const std::function<void(S3mSongData *)> &edit)
{
    S3mSongData song = kxp_test::PlayableS3mSong(1, {0, 255});
    edit(&song);
    return kxp_test::WriteS3m(song);
}

// A sample of `frames` 8-bit frames with a loop, as the case asks.
ItSampleData LoopedSample(uint8_t flags, uint32_t begin, uint32_t end)
{
    ItSampleData sample;
    sample.flags = flags;
    // 100 frames from -50 to 49 without a repeat, so a value found in the tap at frames 100 and
    // 101 tells which frame it was copied from.
    sample.left = Ramp(100, 1, -50, 60);
    sample.loop_begin = begin;
    sample.loop_end = end;
    return sample;
}

std::vector<uint8_t> WithSample(const ItSampleData &sample)
{
    // Replaces the playable song's sample list, so the sample given is the one FirstSample
    // returns.
    return ItFile([&sample](ItSongData *song) { song->samples = {sample}; });
}

const kxp::ItSample &FirstSample()
{
    return Song().samples_[0];
}

// For 8-bit samples; the cast would read a 16-bit sample at half its frame positions.
const int8_t *Bytes8(const kxp::ItSample &sample)
{
    return static_cast<const int8_t *>(sample.data_);
}

std::vector<LoaderCase> LoaderCases()
{
    // Static, so the lambdas below can use it without a capture and it still exists when they run
    // after this function has returned.
    static const ItSongData full = FullSong();
    std::vector<LoaderCase> cases = {
        {"every field of a full song", [] { return kxp_test::WriteIt(full); }, true,
         [] { ExpectFullSong(full); }},
        {"order count 0 gives 256 end marks",
         [] { return ItFile([](ItSongData *s) { s->orders = {}; }); }, true,
         []
         {
             for (const uint8_t order : Song().orders_)
                 ASSERT_EQ(order, 255);
         }},
        {"order count 1 gives 256 end marks",
         [] { return ItFile([](ItSongData *s) { s->orders = {0}; }); }, true,
         []
         {
             // The single order written is 0, yet the table must read 255 at entry 0 too: a count
             // of 1 is treated like an empty list.
             for (const uint8_t order : Song().orders_)
                 ASSERT_EQ(order, 255);
         }},
        {"order count 257 keeps 256 orders",
         [] { return ItFile([](ItSongData *s) { s->orders.assign(257, 0); }); }, true,
         []
         {
             // The count keeps the number from the file, 257, while the table holds 256, so code
             // that walks the orders must not use the count as its limit.
             EXPECT_EQ(Song().order_count_, 257);
             for (const uint8_t order : Song().orders_)
                 ASSERT_EQ(order, 0);
         }},
        {"order count 258 fails",
         [] { return ItFile([](ItSongData *s) { s->orders.assign(258, 0); }); }, false, [] {}},
        {"tempo 20 loads as 31",
         [] { return ItFile([](ItSongData *s) { s->initial_tempo = 20; }); }, true,
         [] { EXPECT_EQ(Song().initial_tempo_, 31); }},
        {"tempo 31 stays", [] { return ItFile([](ItSongData *s) { s->initial_tempo = 31; }); },
         true, [] { EXPECT_EQ(Song().initial_tempo_, 31); }},
        {"201 instruments fail",
         []
         {
             std::vector<uint8_t> f = ItFile([](ItSongData *) {});
             // Overwrites the instrument count in the header, at offset 34, without adding any
             // instruments. The next two cases do the same to the sample count at 36 and the
             // pattern count at 38; 201 is one more than the limit that each of them has.
             kxp_test::PutU16(&f, 34, 201);
             return f;
         },
         false, [] {}},
        {"201 samples fail",
         []
         {
             std::vector<uint8_t> f = ItFile([](ItSongData *) {});
             kxp_test::PutU16(&f, 36, 201);
             return f;
         },
         false, [] {}},
        {"201 patterns fail",
         []
         {
             std::vector<uint8_t> f = ItFile([](ItSongData *) {});
             kxp_test::PutU16(&f, 38, 201);
             return f;
         },
         false, [] {}},
        {"200 samples load",
         [] { return ItFile([](ItSongData *s) { s->samples.resize(200, s->samples[0]); }); }, true,
         [] { EXPECT_EQ(Song().samples_[199].length_, 64u); }},
        {"a long message gets its closing NUL at 8001",
         [] { return ItFile([](ItSongData *s) { s->message = std::string(9000, 'm'); }); }, true,
         []
         {
             // The 9000 characters are cut to 8000, and the closing NUL sits at index 8000, so the
             // buffer needs one byte more than the longest message.
             EXPECT_EQ(Song().message_length_, 8000);
             EXPECT_EQ(std::strlen(Song().message_), 8000u);
         }},
        {"the edit history is skipped and an embedded MIDI configuration replaces the defaults",
         []
         {
             return ItFile(
                 [](ItSongData *s)
                 {
                     s->edit_history = 5;
                     // 153 macros of 32 bytes: 9 global, 16 for SFx and 128 for the Zxx values
                     // from 0x80, which is why SF0 starts at 9 x 32 and the last one at (25 + 127)
                     // x 32. The zero fill also ends the strings copied in below without their
                     // NUL.
                     s->midi.assign(4896, 0);
                     std::memcpy(s->midi.data(), "F0F0", 4);                     // start
                     std::memcpy(s->midi.data() + 9 * 32, "F0F000z", 7);         // SF0
                     std::memcpy(s->midi.data() + 25 * 32 + 127 * 32, "FF", 2);  // ZFF
                 });
         },
         true,
         []
         {
             const kxp::MidiMacroConfig &macros = kxp::TheItEngine().midi_macros_;
             EXPECT_STREQ(macros.global_[0], "F0F0");
             EXPECT_STREQ(macros.global_[1], "");
             // An empty string shows that the embedded block replaces the default macros as a
             // whole; entries it leaves blank do not keep their default text.
             EXPECT_STREQ(macros.filter_[0], "F0F000z");
             EXPECT_STREQ(macros.fixed_[0], "");
             EXPECT_STREQ(macros.fixed_[127], "FF");
         }},
        {"without one the defaults stand", [] { return ItFile([](ItSongData *) {}); }, true,
         [] { EXPECT_STREQ(kxp::TheItEngine().midi_macros_.global_[3], "9c n v"); }},
        {"an old-layout instrument",
         []
         {
             return ItFile(
                 [](ItSongData *s)
                 {
                     // A compatible version below 0x200 selects the old instrument layout, for the
                     // writer as well as for the loader.
                     s->compatible_with = 0x100;
                     s->flags |= 4;
                     kxp_test::ItInstrumentData instrument;
                     instrument.fadeout = 100;
                     instrument.new_note_action = 2;
                     instrument.duplicate_check_type = 1;
                     instrument.volume = {kxp::kItEnvelopeOn,          1, 2, 0, 0,
                                          {{64, 0}, {10, 20}, {0, 40}}};
                     instrument.note_sample[10][1] = 7;
                     s->instruments = {instrument};
                 });
         },
         true,
         []
         {
             const kxp::ItInstrument &instrument = Song().instruments_[0];
             // The old layout counts the fadeout in steps twice as large, so 100 loads as 200.
             EXPECT_EQ(instrument.fadeout_, 200);
             // The old layout has no place for this and the next two fields, so these are defaults
             // filled in by the loader. The default pan 160 is 128 + 32, the middle with bit 7
             // set.
             EXPECT_EQ(instrument.pitch_pan_center_, 60);
             EXPECT_EQ(instrument.global_volume_, 128);
             EXPECT_EQ(instrument.default_pan_, 160);
             EXPECT_EQ(instrument.new_note_action_, 2);
             EXPECT_EQ(instrument.duplicate_check_type_, 1);
             EXPECT_EQ(instrument.note_sample_table_[10].sample, 7);
             EXPECT_EQ(instrument.volume_envelope_.node_count_, 3);
             EXPECT_EQ(instrument.volume_envelope_.loop_end_, 2);
             EXPECT_EQ(instrument.volume_envelope_.nodes_[1].value_, 10);
             EXPECT_EQ(instrument.volume_envelope_.nodes_[1].tick_, 20);
             // Old instruments carry a volume envelope alone. The other two become switched-off,
             // flat envelopes of two nodes, so code that reads nodes finds a usable pair.
             for (const kxp::ItEnvelope *e :
                  {&instrument.pan_envelope_, &instrument.pitch_envelope_})
             {
                 EXPECT_EQ(e->node_count_, 2);
                 EXPECT_EQ(e->nodes_[1].tick_, 99);
                 EXPECT_EQ(e->nodes_[1].value_, 0);
                 EXPECT_EQ(e->flags_, 0);
             }
         }},
        {"envelope counts, indexes and values are held",
         []
         {
             return ItFile(
                 [](ItSongData *s)
                 {
                     s->compatible_with = 0x214;
                     kxp_test::ItInstrumentData instrument;
                     // Each number tries a limit: loop end 30 and sustain begin 200 are held to
                     // 24, the last of 25 nodes, while loop begin 9 is in range and stays. The
                     // value 100 becomes 64 and -3 becomes 0.
                     instrument.volume = {kxp::kItEnvelopeOn,          9, 30, 200, 3,
                                          {{100, 0}, {-3, 5}, {64, 9}}};
                     // Set apart from the node list, so the file claims 60 nodes where three are
                     // given; the loader holds the count to 25.
                     instrument.volume.node_count = 60;
                     instrument.pan = {kxp::kItEnvelopeOn, 1, 1, 1, 1, {{-40, 0}, {33, 5}}};
                     instrument.pitch = {0, 0, 0, 0, 0, {{127, 0}}};
                     instrument.pitch.node_count = 0;
                     s->instruments = {instrument};
                 });
         },
         true,
         []
         {
             const kxp::ItInstrument &instrument = Song().instruments_[0];
             const kxp::ItEnvelope &volume = instrument.volume_envelope_;
             EXPECT_EQ(volume.node_count_, 25);
             EXPECT_EQ(volume.loop_begin_, 9);
             EXPECT_EQ(volume.loop_end_, 24);
             EXPECT_EQ(volume.sustain_begin_, 24);
             EXPECT_EQ(volume.nodes_[0].value_, 64);
             EXPECT_EQ(volume.nodes_[1].value_, 0);
             // Pan and pitch values have the range -32 to 32, unlike the volume's 0 to 64, so -40,
             // 33 and the pitch value 127 are held there.
             EXPECT_EQ(instrument.pan_envelope_.nodes_[0].value_, -32);
             EXPECT_EQ(instrument.pan_envelope_.nodes_[1].value_, 32);
             EXPECT_EQ(instrument.pan_envelope_.loop_begin_, 1);
             EXPECT_EQ(instrument.pitch_envelope_.nodes_[0].value_, 32);
             // With a node count of 0 there is no last node to hold the indexes to, and the loop
             // end must still come out as 0 and not as -1.
             EXPECT_EQ(instrument.pitch_envelope_.loop_end_, 0);
         }},
        {"convert 4 without compression gives no data",
         []
         {
             ItSampleData sample = LoopedSample(0, 0, 0);
             // 5 is the delta bit 4 together with the signed bit 1.
             sample.convert = 5;
             return WithSample(sample);
         },
         true,
         []
         {
             EXPECT_EQ(FirstSample().data_, nullptr);
             // The flag has to go along with the pointer, or a voice could start on a sample
             // without data.
             EXPECT_EQ(FirstSample().flags_ & kxp::kItSampleHasData, 0);
         }},
        {"convert 2 gives no data",
         []
         {
             ItSampleData sample = LoopedSample(0, 0, 0);
             sample.convert = 2;
             return WithSample(sample);
         },
         true, [] { EXPECT_EQ(FirstSample().data_, nullptr); }},
        {"a forward loop's tap is its first two frames",
         [] { return WithSample(LoopedSample(kxp::kItSampleLoop, 10, 90)); }, true,
         []
         {
             const int8_t *data = Bytes8(FirstSample());
             // The sample has 100 frames, so its tap is frames 100 and 101. With the loop
             // beginning at 10 they repeat frames 10 and 11, which lets a read just past the end
             // continue into the loop.
             EXPECT_EQ(data[100], data[10]);
             EXPECT_EQ(data[101], data[11]);
         }},
        {"a ping-pong loop's tap is the frames two before its end",
         [] {
             return WithSample(
                 LoopedSample(kxp::kItSampleLoop | kxp::kItSamplePingPongLoop, 10, 50));
         },
         true,
         []
         {
             const int8_t *data = Bytes8(FirstSample());
             // The loop ends at 50, so the tap repeats frames 48 and 49, in forward order.
             EXPECT_EQ(data[100], data[48]);
             EXPECT_EQ(data[101], data[49]);
         }},
        {"a loop of one frame taps 0",
         [] { return WithSample(LoopedSample(kxp::kItSampleLoop, 10, 11)); }, true,
         []
         {
             // A loop from 10 to 11 has no second frame to copy, so both tap frames are 0 instead
             // of a frame from outside the loop.
             EXPECT_EQ(Bytes8(FirstSample())[100], 0);
             EXPECT_EQ(Bytes8(FirstSample())[101], 0);
         }},
        {"a loop past the length is held to it",
         [] { return WithSample(LoopedSample(kxp::kItSampleLoop, 40, 5000)); }, true,
         []
         {
             // The end 5000 is held to 100 and the loop stays on. The tap is taken after that
             // correction, from frame 40.
             EXPECT_EQ(FirstSample().loop_end_, 100u);
             EXPECT_TRUE(FirstSample().flags_ & kxp::kItSampleLoop);
             EXPECT_EQ(Bytes8(FirstSample())[100], Bytes8(FirstSample())[40]);
         }},
        {"a ping-pong loop end held to the length taps inside the data",
         [] {
             return WithSample(
                 LoopedSample(kxp::kItSampleLoop | kxp::kItSamplePingPongLoop, 40, 90000));
         },
         true, [] { EXPECT_EQ(Bytes8(FirstSample())[100], Bytes8(FirstSample())[98]); }},
        {"a loop beginning past the length is dropped",
         []
         {
             ItSampleData sample =
                 LoopedSample(kxp::kItSampleLoop | kxp::kItSampleSustainLoop, 300, 400);
             // This sustain loop lies inside the sample but is empty, with its begin equal to its
             // end, so it is dropped for a different reason than the normal loop.
             sample.sustain_loop_begin = 50;
             sample.sustain_loop_end = 50;
             return WithSample(sample);
         },
         true,
         []
         {
             // Both flags must be clear, and with no loop left the tap is silent.
             EXPECT_EQ(FirstSample().flags_ & (kxp::kItSampleLoop | kxp::kItSampleSustainLoop), 0);
             EXPECT_EQ(Bytes8(FirstSample())[100], 0);
         }},
        {"a sample asking for more frames than the file holds gets what is there",
         []
         {
             ItSampleData sample = LoopedSample(0, 0, 0);
             // Changes the length in the header and not the frames written, so the header asks for
             // far more than the 100 frames stored.
             sample.length = 0xFFFFFFFF;
             return WithSample(sample);
         },
         true,
         []
         {
             // An upper bound and not an exact length: what matters is that the huge request was
             // cut down to the file's size while frame 99, the last real one, is still there.
             EXPECT_LE(FirstSample().length_, 100u + 64u * 12u);
             EXPECT_EQ(Bytes8(FirstSample())[99], LoopedSample(0, 0, 0).left[99]);
         }},
        {"a pattern offset past the end keeps the patterns before",
         []
         {
             ItSongData song = kxp_test::PlayableItSong({64, 16, 8}, {0, 1, 2, 255});
             std::vector<uint8_t> f = kxp_test::WriteIt(song);
             // The pattern offsets stand behind the 192-byte header, one byte per order and four
             // per sample offset. With 4 orders and 1 sample the table begins at 200, and the
             // entry at 204 belongs to the second pattern.
             const size_t table = 192 + song.orders.size() + 4 * song.samples.size();
             kxp_test::PutU32(&f, table + 4, static_cast<uint32_t>(f.size() + 10));
             return f;
         },
         true,
         []
         {
             EXPECT_EQ(Song().patterns_[0].rows_, 64);
             EXPECT_FALSE(Song().patterns_[0].packed_data_.empty());
             EXPECT_EQ(Song().patterns_[1].rows_, 0);
             // The third pattern has a good offset, yet it stays empty too: loading patterns ends
             // at the first bad offset, and the song still counts as loaded.
             EXPECT_EQ(Song().patterns_[2].rows_, 0);
         }},
        {"a pattern without an offset stays empty",
         []
         {
             return ItFile(
                 [](ItSongData *s)
                 {
                     // The copy is made while pattern 0 is still present, so the second pattern is
                     // a normal one behind a pattern with no offset. Unlike a bad offset, a
                     // missing one does not end the pattern loading.
                     s->patterns.push_back(s->patterns[0]);
                     s->patterns[0].present = false;
                 });
         },
         true,
         []
         {
             EXPECT_EQ(Song().patterns_[0].rows_, 0);
             EXPECT_TRUE(Song().patterns_[0].packed_data_.empty());
             EXPECT_EQ(Song().patterns_[1].rows_, 64);
         }},
        {"a sample header offset past the end fails",
         []
         {
             std::vector<uint8_t> f = ItFile([](ItSongData *) {});
             // With two orders and no instruments the first sample offset is at 192 + 2. It is set
             // to the file size, the first position that is outside.
             kxp_test::PutU32(&f, 192 + 2, static_cast<uint32_t>(f.size()));
             return f;
         },
         false, [] {}},
        {"neither IT nor S3M fails",
         []
         {
             std::vector<uint8_t> f = ItFile([](ItSongData *) {});
             f[0] = 'X';
             return f;
         },
         false, [] {}},

        // S3M.
        {"S3M header into the IT model",
         []
         {
             return S3mFile(
                 [](S3mSongData *s)
                 {
                     s->global_volume = 40;
                     s->initial_speed = 4;
                     s->initial_tempo = 140;
                     // Bit 7 is the stereo switch and turns into song flag 1; the remaining 0x30
                     // is the mix volume.
                     s->master_volume = 0x80 | 0x30;
                     s->flags = 8;
                     // Four kinds of setting: 9 is a right channel and loads as pan 64, 20 is
                     // neither side and gives the middle 32, 130 has bit 7 set and gives 128 + 32,
                     // and 3 is a left channel with pan 0.
                     s->channel_settings[0] = 9;
                     s->channel_settings[1] = 20;
                     s->channel_settings[2] = 130;
                     s->channel_settings[3] = 3;
                 });
         },
         true,
         []
         {
             const kxp::ItSong &song = Song();
             EXPECT_STREQ(song.song_name_, "s3m test song");
             // The S3M scale ends at 64 and the song's at 128, so 40 is doubled.
             EXPECT_EQ(song.global_volume_, 80);
             EXPECT_EQ(song.initial_speed_, 4);
             EXPECT_EQ(song.initial_tempo_, 140);
             EXPECT_EQ(song.mix_volume_, 0x30);
             EXPECT_EQ(song.flags_, 2 | 1);
             EXPECT_EQ(song.pan_separation_, 128);
             EXPECT_EQ(song.instrument_count_, 0);
             EXPECT_EQ(song.sample_count_, 1);
             EXPECT_EQ(song.pattern_count_, 1);
             EXPECT_EQ(song.channel_pan_[0], 64);
             EXPECT_EQ(song.channel_pan_[1], 32);
             EXPECT_EQ(song.channel_pan_[2], 160);
             EXPECT_EQ(song.channel_pan_[3], 0);
             // A channel the file does not set up gets the middle pan with bit 7 set, the same as
             // channel 2 above.
             EXPECT_EQ(song.channel_pan_[40], 160);
             EXPECT_EQ(song.channel_volume_[63], 64);
             EXPECT_EQ(song.orders_[0], 0);
             EXPECT_EQ(song.orders_[1], 255);
             EXPECT_EQ(kxp::TheItEngine().player_.mix_amplification_, 12u);
         }},
        {"S3M mono without the zero-volume flag",
         [] { return S3mFile([](S3mSongData *s) { s->master_volume = 0x30; }); }, true,
         [] { EXPECT_EQ(Song().flags_, 16); }},
        {"the S3M default-pan table",
         []
         {
             return S3mFile(
                 [](S3mSongData *s)
                 {
                     // This value announces that a table of pans is stored in the file; the
                     // entries below take effect because of it.
                     s->default_pan_byte = 252;
                     s->channel_settings[0] = 3;
                     s->channel_settings[1] = 200;
                     s->default_pans[0] = 32 | 15;
                     s->default_pans[1] = 32 | 3;
                     s->default_pans[2] = 15;  // bit 5 clear: kept
                 });
         },
         true,
         []
         {
             // Bit 5 marks an entry as used and its low four bits p give 4 x p + 2, so 15 becomes
             // 62 and 3 becomes 14.
             EXPECT_EQ(Song().channel_pan_[0], 62);
             // The setting 200 has bit 7 set, and that mark stays when the table supplies the pan:
             // 128 + 14.
             EXPECT_EQ(Song().channel_pan_[1], 128 | 14);
             EXPECT_EQ(Song().channel_pan_[2], 0);
         }},
        {"S3M tempo 0 plays at 125",
         [] { return S3mFile([](S3mSongData *s) { s->initial_tempo = 0; }); }, true,
         [] { EXPECT_EQ(Song().initial_tempo_, 125); }},
        {"S3M tempo 30 plays at 31",
         [] { return S3mFile([](S3mSongData *s) { s->initial_tempo = 30; }); }, true,
         [] { EXPECT_EQ(Song().initial_tempo_, 31); }},
        {"S3M tempo 32 stays",
         [] { return S3mFile([](S3mSongData *s) { s->initial_tempo = 32; }); }, true,
         [] { EXPECT_EQ(Song().initial_tempo_, 32); }},
        {"S3M samples: signed from unsigned, 16-bit, stereo, looped",
         []
         {
             return S3mFile(
                 [](S3mSongData *s)
                 {
                     kxp_test::S3mSampleData wide;
                     // The S3M bits for loop, stereo and 16-bit, in that order. They differ from
                     // the IT bits the loaded sample carries, so the check names the IT constants.
                     wide.flags = 1 | 2 | 4;
                     wide.left = Ramp(500, 301, -32768, 32767);
                     wide.right = Ramp(500, -17, -32768, 32767);
                     wide.loop_begin = 10;
                     // 100 frames past the end of the sample, to be held to 500.
                     wide.loop_end = 600;
                     wide.c2_speed = 16000;
                     wide.volume = 33;
                     s->samples.push_back(wide);
                 });
         },
         true,
         []
         {
             // Index 1, since the sample was added behind the playable song's own.
             const kxp::ItSample &sample = Song().samples_[1];
             EXPECT_EQ(sample.flags_, kxp::kItSampleHasData | kxp::kItSample16Bit |
                                          kxp::kItSampleStereo | kxp::kItSampleLoop);
             EXPECT_EQ(sample.length_, 500u);
             EXPECT_EQ(sample.loop_end_, 500u);
             EXPECT_EQ(sample.c5_speed_, 16000u);
             EXPECT_EQ(sample.volume_, 33);
             EXPECT_EQ(sample.global_volume_, 64);
             EXPECT_EQ(sample.default_pan_, 32);
             EXPECT_STREQ(sample.name_, "s3m sample");
             ExpectFrames(sample, sample.data_, Ramp(500, 301, -32768, 32767), "left");
             ExpectFrames(sample, sample.data_right_, Ramp(500, -17, -32768, 32767), "right");
             // Frame 500 is the first tap frame and repeats the loop's first frame, 10, as for an
             // IT sample.
             EXPECT_EQ(Frame(sample, sample.data_, 500), Frame(sample, sample.data_, 10));
         }},
        {"an S3M pattern through the conversion",
         []
         {
             return S3mFile(
                 [](S3mSongData *s) {
                     // Each cell gives row, channel, note, instrument, volume, command and
                     // parameter. The values are picked to be changed: a note in octave and
                     // semitone form, a volume over 64, an instrument number too high to use, no
                     // volume, and a command that has to become another one.
                     s->patterns[0].cells = {{0, 0, 0x41, 5, 70, 4, 0x42},
                                             {1, 3, 254, 120, -1, 24, 0xA4}};
                 });
         },
         true,
         []
         {
             const kxp_test::ItGrid grid =
                 kxp_test::ReadItRows(Song().patterns_[0].packed_data_, 64);
             // Note 0x41 is octave 4, semitone 1: 4 x 12 + 1, plus 12, is 61. Volume 70 is held to
             // 64, and of the parameter 0x42 the low digit 2 remains.
             EXPECT_TRUE((grid[0][0] == kxp_test::ItCell{61, 5, 64, 4, 2}));
             // Instrument 120 becomes 0, the absent volume becomes 255, and command 24 with 0xA4
             // turns into command 19 with 0x91, the surround setting.
             EXPECT_TRUE((grid[1][3] == kxp_test::ItCell{254, 0, 255, 19, 0x91}));
         }},
        {"an S3M pattern length below 2 is an empty pattern",
         []
         {
             std::vector<uint8_t> f = S3mFile([](S3mSongData *s) { s->patterns[0].packed = {0}; });
             // Behind the 96-byte header come two orders and one two-byte sample pointer, so the
             // pattern pointer is at 100.
             const size_t pointer = 96 + 2 + 2;
             // S3M pointers count units of 16 bytes. The pattern begins with its 16-bit length,
             // which is then set to 1, less than the two bytes of the length field itself.
             const size_t at = (f[pointer] | f[pointer + 1] << 8) * 16;
             kxp_test::PutU16(&f, at, 1);
             return f;
         },
         true, [] { EXPECT_EQ(Song().patterns_[0].rows_, 0); }},
        {"S3M orders past 256 keep the first 256",
         []
         {
             return S3mFile(
                 [](S3mSongData *s)
                 {
                     // 300 orders do not fit the table of 256, but the sample and pattern pointers
                     // lie behind all 300. The checks on pattern 0 and sample 0 fail if the loader
                     // steps over 256 alone.
                     s->orders.assign(300, 0);
                     // A distinct value in the last entry that is kept, to tell it from the zeros
                     // around it.
                     s->orders[255] = 254;
                 });
         },
         true,
         []
         {
             EXPECT_EQ(Song().orders_[255], 254);
             EXPECT_EQ(Song().patterns_[0].rows_, 64);
             EXPECT_EQ(Song().samples_[0].length_, 64u);
         }},
        {"S3M samples and patterns past 100 are dropped, the pointers behind them kept",
         []
         {
             return S3mFile(
                 [](S3mSongData *s)
                 {
                     s->samples.resize(101, s->samples[0]);
                     s->patterns.resize(101, s->patterns[0]);
                 });
         },
         true,
         []
         {
             EXPECT_EQ(Song().sample_count_, 100);
             EXPECT_EQ(Song().pattern_count_, 100);
             EXPECT_EQ(Song().samples_[99].length_, 64u);
             // The pattern pointers follow 101 sample pointers. Stepping over the 100 that are
             // kept would read a sample pointer as the first pattern's and not find its 64 rows.
             EXPECT_EQ(Song().patterns_[0].rows_, 64);
         }},
        {"an S3M of 24 bytes fails",
         []
         {
             std::vector<uint8_t> f = S3mFile([](S3mSongData *) {});
             f.resize(24);
             return f;
         },
         false, [] {}},
    };
    return cases;
}

// Runs each case on the plain bytes and on a packed copy, so unpacking has to give the loader the
// same image. A check reads the engine's song and therefore runs before the next load replaces it.
TEST(ItLoader, WrittenFilesReadBack)
{
    for (const LoaderCase &c : LoaderCases())
    {
        const std::vector<uint8_t> file = c.file();
        const std::vector<uint8_t> packed = kxp_test::PackWithMmcmp(file);
        for (const std::vector<uint8_t> *image : {&file, &packed})
        {
            SCOPED_TRACE(std::string(c.name) + (image == &packed ? " (MMCMP)" : ""));
            // Fatal on purpose: with the wrong outcome the checks below would look at a song they
            // were not written for.
            ASSERT_EQ(Load(*image), c.loads);
            EXPECT_EQ(Song().song_loaded_, c.loads);
            if (!c.loads)
            {
                // A failed load must also leave no orders of the previous case behind, so the
                // table has to read as end marks throughout.
                for (const uint8_t order : Song().orders_)
                    ASSERT_EQ(order, 255);
                continue;
            }
            c.check();
        }
    }
}

TEST(ItLoader, ShortAndForeignImagesFail)
{
    const uint8_t impm[] = {'I', 'M', 'P', 'M'};
    // A null pointer with size 0 is refused before anything is read.
    EXPECT_FALSE(kxp::LoadItModule(nullptr, 0));
    // Three bytes, one fewer than the signature has.
    EXPECT_FALSE(kxp::LoadItModule(impm, 3));
    EXPECT_FALSE(kxp::LoadItModule(impm, 4));  // the header is short
    std::vector<uint8_t> bad_mmcmp = kxp_test::PackWithMmcmp(kxp_test::WriteIt(ItSongData()));
    kxp_test::PutU32(&bad_mmcmp, 14, 15);  // unpacked size under 16
    EXPECT_FALSE(Load(bad_mmcmp));
    // The flag has to be false after the failure, so a caller may ask the song itself and need not
    // keep the result of the load.
    EXPECT_FALSE(Song().song_loaded_);
}

// Every truncation and random flips: each load succeeds or fails with the song empty, and
// the song then plays 2,000 ticks. The sanitizer build shows any read outside the image.
TEST(ItLoader, DamagedFilesLoadOrFailCleanly)
{
    // One small file brings several paths together: a skip mark in the orders, the old instrument
    // layout, and plain, compressed and looped samples.
    ItSongData it = kxp_test::PlayableItSong({64, 20}, {0, 254, 1, 255});
    it.compatible_with = 0x100;
    it.flags |= 4;
    it.instruments.resize(1);
    it.samples.push_back(FullSong().samples[2]);
    // Cut from 40000 to 600 frames because the loop below loads the file once for every possible
    // length; the cost grows with the square of the file size.
    it.samples.back().left.resize(600);
    it.samples.push_back(LoopedSample(kxp::kItSampleLoop, 3, 50));
    const std::vector<std::vector<uint8_t>> files = {
        kxp_test::WriteIt(it),
        kxp_test::WriteS3m(kxp_test::PlayableS3mSong(2, {1, 0, 255})),
        kxp_test::PackWithMmcmp(kxp_test::WriteIt(kxp_test::PlayableItSong({8}, {0, 255}))),
    };
    // A fixed seed, so a failing round comes back in the next run with the same bytes.
    std::mt19937 random(75);
    // Prepares the engine before starting the song and runs whether or not the load worked, so a
    // song left empty has to survive 2,000 ticks as well.
    auto play = []
    {
        kxp::PrepareItEngine(44100);
        kxp::StartItModule(true);
        for (int tick = 0; tick < 2000; ++tick)
            kxp::RunItTick();
    };
    for (const std::vector<uint8_t> &file : files)
    {
        // The upper bound is included, so the lengths go from an empty image to the whole file.
        for (size_t length = 0; length <= file.size(); ++length)
        {
            const std::vector<uint8_t> cut(file.begin(), file.begin() + length);
            const bool loaded = Load(cut);
            ASSERT_EQ(Song().song_loaded_, loaded) << length;
            // Playing is slow next to loading, so one length in 97 is played, and length 0 is
            // among them.
            if (length % 97 == 0)
                play();
        }
        for (int round = 0; round < 300; ++round)
        {
            std::vector<uint8_t> flipped = file;
            // The XOR value is 1 to 255 and never 0, so each step really changes its byte; two
            // steps may still meet on the same one.
            for (int flip = 0; flip < 4; ++flip)
                flipped[random() % flipped.size()] ^= static_cast<uint8_t>(1 + random() % 255);
            // Either outcome is allowed here, so the result is not looked at. The point is that
            // the load returns and that what it leaves behind can be played.
            Load(flipped);
            if (round % 10 == 0)
                play();
        }
    }
}
}  // namespace
