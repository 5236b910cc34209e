// The IT/S3M replayer core driven tick by tick over songs the test writer makes: the tick
// length, the order walk and the song's end or loop, pattern rows with and without data, the
// seek into a pattern, the note handling's choice of note and sample, the volume column and
// the random generator.

#include "kxp/it_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "kxp/it_engine.h"
#include "kxp/it_loader.h"
#include "kxp/module_kind.h"
#include "kxp/module_writer.h"

namespace
{
using kxp_test::ItCell;
using kxp_test::ItSongData;

// Hands out the player inside the one shared engine. The tests both read its fields and overwrite
// them, so a reference into it shows whatever the last tick or Start left there.
kxp::ItPlayer &Player()
{
    return kxp::TheItEngine().player_;
}

// Prepares the engine at 44100 Hz, loads the song from the bytes the writer makes and starts it,
// in that order. The ASSERTs need a void function and return from this helper alone, so a failure
// here is recorded while the calling test goes on. The file bytes are freed on return.
void Start(const ItSongData &song, bool loop)
{
    ASSERT_TRUE(kxp::PrepareItEngine(44100));
    const std::vector<uint8_t> file = kxp_test::WriteIt(song);
    ASSERT_TRUE(kxp::LoadItModule(file.data(), file.size()));
    kxp::StartItModule(loop);
}

using Position = std::pair<int, int>;  // pattern, row

// With speed 1 every tick reads a row: the rows read by `ticks` ticks, up to the song's end.
std::vector<Position> RowsPlayed(int ticks)
{
    // playing_ is tested before the tick, so the tick that ends a song still adds a position. A
    // song that runs out without looping therefore shows one row more than it has: row 0 of the
    // first order's pattern, reached by the wrap.
    std::vector<Position> rows;
    for (int tick = 0; tick < ticks && Player().playing_; ++tick)
    {
        kxp::RunItTick();
        rows.emplace_back(Player().current_pattern_, Player().current_row_);
    }
    return rows;
}

// Positions first to first + count - 1 of one pattern, to build expected walks from.
std::vector<Position> Rows(int pattern, int first, int count)
{
    std::vector<Position> rows;
    for (int row = first; row < first + count; ++row)
    {
        rows.emplace_back(pattern, row);
    }
    return rows;
}

// Concatenates the parts in order; together with Rows it spells out a walk over several patterns.
std::vector<Position> Joined(std::vector<std::vector<Position>> parts)
{
    std::vector<Position> all;
    for (const std::vector<Position> &part : parts)
    {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// `rows` holds one row count per pattern. One tick a row lets the tests count rows in ticks.
ItSongData SpeedOneSong(const std::vector<int> &rows, const std::vector<uint8_t> &orders)
{
    ItSongData song = kxp_test::PlayableItSong(rows, orders);
    song.initial_speed = 1;
    return song;
}

// Throws the values away; only the move of the seeds matters, so that a later reset of them can be
// seen.
void NextItRandomDraws(int count)
{
    for (int i = 0; i < count; ++i)
    {
        kxp::NextItRandom();
    }
}

// The length is rate * 5 / 2 / tempo, rounded down: 110250 / 125 = 882 at 44100 Hz, and 120000 /
// 255 = 470 at 48000 Hz. The buffer is sized for tempo 31, the longest tick checked here: 110250 /
// 31 = 3556, plus one.
TEST(ItPlayer, TickLengthFollowsRateAndTempo)
{
    Start(SpeedOneSong({4}, {0, 255}), false);
    EXPECT_EQ(Player().samples_per_tick_, 882u);
    EXPECT_EQ(Player().tick_buffer_frames_, 3556u + 1u);  // one tick at tempo 31, plus one
    struct Case
    {
        uint32_t asked, used;
    };
    // Rates outside 8000 to 64000 are pulled to the nearer limit, and the buffer follows the rate
    // used, not the one asked for: 4000 becomes 8000, which gives 20000 / 31 + 1 = 646 frames.
    for (const Case c : {Case{100000, 64000}, Case{4000, 8000}, Case{48000, 48000}})
    {
        ASSERT_TRUE(kxp::PrepareItEngine(c.asked));
        EXPECT_EQ(Player().output_rate_, c.used);
        EXPECT_EQ(Player().tick_buffer_frames_, (c.used / 2 + c.used * 2) / 31 + 1);
    }
    EXPECT_EQ(kxp::ItSamplesPerTick(48000, 255), 470u);
}

TEST(ItPlayer, OrderWalkSkipsAndEndsOrLoops)
{
    // 0, 254, 1, 255: pattern 0, pattern 1, then the wrap back to pattern 0.
    Start(SpeedOneSong({2, 3}, {0, 254, 1, 255}), false);
    // 254 is passed over without costing a tick and 255 wraps. The sixth tick both reads row 0 of
    // pattern 0 again and ends the song, so RowsPlayed stops there, far short of 100.
    const std::vector<Position> expected = Joined({Rows(0, 0, 2), Rows(1, 0, 3), Rows(0, 0, 1)});
    EXPECT_EQ(RowsPlayed(100), expected);
    EXPECT_TRUE(kxp::TheModuleFrontEnd().module_ended_);
    EXPECT_FALSE(Player().playing_);

    // Looping: the same walk again and again, each time from fresh channel state.
    ItSongData song = SpeedOneSong({2, 3}, {0, 254, 1, 255});
    song.patterns[1].grid[1][4] = ItCell{253, 0, 128 + 10, 0, 0};  // pan 10 on channel 4
    Start(song, true);
    // A copy, not a reference: it keeps the channel as the start left it, before the pan in
    // pattern 1 changes it.
    const kxp::ItChannel fresh = Player().channels_[4];
    // Each round is six ticks: five rows, then the wrap. The pan and the seeds are moved off their
    // start values first, so the checks after the wrap prove a reset and not merely that nothing
    // happened.
    for (int round = 0; round < 3; ++round)
    {
        EXPECT_EQ(RowsPlayed(5), Joined({Rows(0, 0, 2), Rows(1, 0, 3)})) << round;
        EXPECT_EQ(Player().channels_[4].pan_, 10);
        NextItRandomDraws(3);
        RowsPlayed(1);  // the wrap: a restart, and the tick after it plays order 0 afresh
        EXPECT_FALSE(kxp::TheModuleFrontEnd().module_ended_);
        EXPECT_TRUE(Player().playing_);
        EXPECT_EQ(Player().channels_[4].pan_, fresh.pan_);
        // The restart leaves the index before order 0, not on it, so the next round's first tick
        // steps to order 0 and reads its row 0.
        EXPECT_EQ(Player().order_index_, 0xFFFF);
        EXPECT_EQ(Player().random_seed_[0], 0x5678);
        EXPECT_EQ(Player().random_seed_[1], 0x1234);
    }
}

// With one-row patterns, tick n plays order n - 1: 256 ticks reach index 255 and the next returns
// to 0. Unlike the wrap at a 255 entry, this one neither stops the player nor marks the module
// ended, even without looping.
TEST(ItPlayer, OrderIndexPast255WrapsWithoutEnding)
{
    // 257 stored orders keep 256 entries of pattern 0 and no end mark.
    Start(SpeedOneSong({1}, std::vector<uint8_t>(257, 0)), false);
    RowsPlayed(256);
    EXPECT_EQ(Player().order_index_, 255);
    RowsPlayed(1);
    EXPECT_EQ(Player().order_index_, 0);
    EXPECT_TRUE(Player().playing_);
    EXPECT_FALSE(kxp::TheModuleFrontEnd().module_ended_);
}

// 210 names no pattern of this song, so it is skipped like 254. Without looping the first tick
// gives up and ends the song. With looping nothing ever ends it, so each tick must come back by
// itself; a search that went on until it found a pattern would hang here.
TEST(ItPlayer, OrderListWithoutPlayableEntryEndsTheSong)
{
    ItSongData song = SpeedOneSong({1}, {254, 254, 210, 255});
    Start(song, false);
    RowsPlayed(1);
    EXPECT_TRUE(kxp::TheModuleFrontEnd().module_ended_);
    Start(song, true);
    RowsPlayed(50);  // returns each tick, silent
    EXPECT_FALSE(kxp::TheModuleFrontEnd().module_ended_);
}

// The absent pattern lasts 64 rows whatever row count it was made with, here 4. The walk is 64 + 4
// rows and the wrap's one, 69 ticks, well within the 200 allowed.
TEST(ItPlayer, PatternWithoutDataPlays64EmptyRows)
{
    ItSongData song = SpeedOneSong({4, 4}, {1, 0, 255});
    song.patterns[1].present = false;
    Start(song, false);
    const std::vector<Position> rows = RowsPlayed(200);
    EXPECT_EQ(rows, Joined({Rows(1, 0, 64), Rows(0, 0, 4), Rows(1, 0, 1)}));
}

TEST(ItPlayer, PackedDataEndingEarlyLeavesTheRowsEmpty)
{
    ItSongData song = SpeedOneSong({8}, {0, 255});
    song.patterns[0].packed = {0x81, 0x01, 60, 0};  // one row of data for eight rows
    Start(song, false);
    // The note is checked after the first tick alone, while row 0 is the only row read. The other
    // seven rows must still take their ticks, so the pattern keeps its eight rows before the wrap.
    std::vector<Position> rows = RowsPlayed(1);
    EXPECT_EQ(Player().channels_[0].note_, 60);
    const std::vector<Position> rest = RowsPlayed(100);
    rows.insert(rows.end(), rest.begin(), rest.end());
    EXPECT_EQ(rows, Joined({Rows(0, 0, 8), Rows(0, 0, 1)}));
}

// Pattern 1 has 8 rows, so 7 is the last valid target. 8 and 200 lie past its end and fall back to
// row 0.
TEST(ItPlayer, BreakRowStartsTheNextPattern)
{
    struct Case
    {
        int break_row;
        int first_row;
    };
    for (const Case c : {Case{5, 5}, Case{7, 7}, Case{8, 0}, Case{200, 0}})
    {
        Start(SpeedOneSong({2, 8}, {0, 1, 255}), false);
        RowsPlayed(1);
        // As a pattern break on row 0 leaves it.
        Player().break_row_ = static_cast<uint16_t>(c.break_row);
        // Makes the next tick move on to the next order instead of reading row 1 of pattern 0; the
        // break row then picks where pattern 1 begins.
        Player().row_index_ = kxp::kItRowStartOrder;
        const std::vector<Position> rows = RowsPlayed(1);
        EXPECT_EQ(rows, Rows(1, c.first_row, 1)) << c.break_row;
    }
}

// The values the same-as-last bits of later rows read.
struct ChannelMemory
{
    uint8_t mask, note, instrument, volume, last_command, last_parameter;
    // Comparing raw bytes works because six uint8_t fields leave no padding. A wider field added
    // here could bring in padding bytes with arbitrary values and make equal memories differ.
    bool operator==(const ChannelMemory &o) const { return std::memcmp(this, &o, sizeof(o)) == 0; }
};

// One entry per channel in channel order, including channels the song never uses, so a seek that
// disturbs an unrelated channel shows up too.
std::vector<ChannelMemory> Memories()
{
    std::vector<ChannelMemory> memories;
    for (const kxp::ItChannel &c : Player().channels_)
    {
        memories.push_back({c.mask_, c.note_, c.instrument_, c.volume_column_, c.last_command_,
                            c.last_parameter_});
    }
    return memories;
}

// Reaches row n of pattern 1 twice, once by playing every row and once by jumping there from
// pattern 0, and expects the same channel memory. A jump has to take in the rows it skips, or
// later cells that reuse earlier values would read the wrong ones.
TEST(ItPlayer, StartingInsideAPatternRestoresTheRowsBefore)
{
    ItSongData song = SpeedOneSong({2, 32}, {0, 1, 255});
    kxp_test::ItGrid &grid = song.patterns[1].grid;
    for (int row = 0; row < 32; ++row)
    {
        for (int channel : {0, 3, 17, 63})
        {
            // Channels 0, 3 and 63 get cells on rows 0, 3, 6 and so on, channel 17 on rows 1, 4,
            // 7. At most rows tried, some channel's memory thus comes from an earlier row.
            if ((row + channel) % 3 == 0)
            {
                // Commands that leave the order walk alone: none, D, E, F, H, J.
                static const int kCommands[6] = {0, 4, 5, 6, 8, 10};
                // For example, row 3 on channel 0 holds note 43, instrument 2, volume 30, command
                // 6 and parameter 0x10.
                grid[row][channel] = ItCell{40 + row % 5, 1 + row % 2, row % 4 == 0 ? 255 : 30,
                                            kCommands[row % 6], row % 6 == 0 ? 0 : 0x10 + row % 3};
            }
        }
    }
    for (const int n : {1, 9, 20, 31})
    {
        Start(song, false);
        RowsPlayed(2 + n + 1);  // pattern 0, then rows 0..n of pattern 1 in turn
        ASSERT_EQ(Player().current_row_, n);
        const std::vector<ChannelMemory> played = Memories();
        // A fresh start clears what the first run left, so any match must come from the seek
        // itself.
        Start(song, false);
        RowsPlayed(1);
        Player().break_row_ = static_cast<uint16_t>(n);
        Player().row_index_ = kxp::kItRowStartOrder;
        RowsPlayed(1);
        ASSERT_EQ(Player().current_row_, n);
        EXPECT_TRUE(Memories() == played) << n;
        // And the rows after it continue in step.
        RowsPlayed(1);
        // For n = 31 this row is the wrap to pattern 0, and the played run below takes the same
        // step on its 35th tick.
        const std::vector<ChannelMemory> next_seeked = Memories();
        Start(song, false);
        RowsPlayed(2 + n + 2);
        EXPECT_TRUE(Memories() == next_seeked) << n;
    }
}

// A row is read on the first tick of each group of `speed` ticks: at speed 3, on ticks 1, 4, 7 and
// 10. The song ends on tick 13, the wrap, which comes only after the last row has had all its
// ticks.
TEST(ItPlayer, SpeedSetsTheTicksPerRow)
{
    for (const int speed : {1, 3, 7})
    {
        ItSongData song = kxp_test::PlayableItSong({4}, {0, 255});
        song.initial_speed = static_cast<uint8_t>(speed);
        Start(song, false);
        int ticks = 0;
        std::vector<int> rows_at;
        // The limit of 1000 keeps a song that fails to end from looping here for ever.
        while (Player().playing_ && ticks < 1000)
        {
            const uint16_t row_before = Player().row_index_;
            kxp::RunItTick();
            ++ticks;
            // A changed row index marks a tick that read a row. The wrap tick changes it too, but
            // has cleared playing_, so it is left out.
            if (Player().playing_ && Player().row_index_ != row_before)
            {
                rows_at.push_back(ticks);
            }
        }
        EXPECT_EQ(rows_at, (std::vector<int>{1, 1 + speed, 1 + 2 * speed, 1 + 3 * speed})) << speed;
        EXPECT_EQ(ticks, 4 * speed + 1) << speed;
    }
}

TEST(ItPlayer, DelayedRowRunsItsCommandsAgainOnly)
{
    ItSongData song = SpeedOneSong({3}, {0, 255});
    song.patterns[0].grid[0][2] = ItCell{50, 1, 20, 4, 0x12};
    Start(song, false);
    RowsPlayed(1);
    Player().row_repeat_ = 3;  // as a pattern delay of two leaves it
    // The cell's volume column holds 20, so a second run of it would show as 20 instead of 0.
    Player().channels_[2].volume_ = 0;
    // A count of 3 holds row 0 for two more ticks; the third one moves on to row 1. The mask must
    // survive the repeats, since it still tells which parts the cell had.
    RowsPlayed(2);
    EXPECT_EQ(Player().current_row_, 0);
    EXPECT_EQ(Player().channels_[2].volume_, 0);  // the volume column did not run again
    EXPECT_EQ(Player().channels_[2].mask_,
              kxp::kItCellNote | kxp::kItCellInstrument | kxp::kItCellVolume | kxp::kItCellCommand);
    RowsPlayed(1);
    EXPECT_EQ(Player().current_row_, 1);
}

TEST(ItPlayer, MutedChannelStillReadsItsCells)
{
    ItSongData song = SpeedOneSong({2}, {0, 255});
    // The 128 bit mutes the channel and the rest is its pan, still read as 32 below.
    song.channel_pan[9] = 128 | 32;
    song.patterns[0].grid[1][9] = ItCell{70, 1, 33, 8, 0x22};
    Start(song, false);
    RowsPlayed(2);
    const kxp::ItChannel &channel = Player().channels_[9];
    EXPECT_EQ(channel.note_, 70);
    EXPECT_EQ(channel.volume_, 33);
    EXPECT_EQ(channel.command_, 8);
    EXPECT_EQ(channel.parameter_, 0x22);
    EXPECT_TRUE(channel.flags_ & kxp::kChannelRowDone);
    EXPECT_EQ(channel.pan_, 32);
}

// Entries are 16.16 ratios to note 60: 65536 there, doubling every 12 notes, so note 0, five
// octaves down, is 65536 / 32 = 2048.
TEST(ItPlayer, NoteFrequencyTableIsTheRoundedPowersOfTwo)
{
    for (int n = 0; n < 120; ++n)
    {
        const double exact = 65536.0 * std::pow(2.0, (n - 60) / 12.0);
        EXPECT_EQ(kxp::kNoteFrequencyTable[n], static_cast<uint32_t>(std::lround(exact))) << n;
    }
    EXPECT_EQ(kxp::kNoteFrequencyTable[0], 2048u);
    EXPECT_EQ(kxp::kNoteFrequencyTable[60], 65536u);
    EXPECT_EQ(kxp::kNoteFrequencyTable[119], 1979448u);
}

// An instrument song: instrument 1 maps note 60 to note 64 of sample 2 and note 61 to no
// sample; instrument 2 sends to MIDI channel 17, instrument 3 to MIDI channel 5.
ItSongData InstrumentSong()
{
    ItSongData song = SpeedOneSong({4}, {0, 255});
    song.flags |= kxp::kItSongInstruments;
    // Sample 2 is a copy of sample 1 except for its volume, so a channel volume of 23 or 64 tells
    // which sample was taken.
    song.samples.push_back(song.samples[0]);
    song.samples[1].volume = 23;
    kxp_test::ItInstrumentData plain;
    // The table is indexed by note: [0] is the note to play, [1] the sample number counted from 1,
    // with 0 for none.
    plain.note_sample[60][0] = 64;
    plain.note_sample[60][1] = 2;
    plain.note_sample[61][1] = 0;
    plain.note_sample[62][1] = 230;  // past the samples there can be
    kxp_test::ItInstrumentData midi_17 = plain;
    midi_17.midi_channel = 17;
    midi_17.midi_program = 9;
    // Copied from midi_17, so it has program 9 and the same note table as well.
    kxp_test::ItInstrumentData midi_5 = midi_17;
    midi_5.midi_channel = 5;
    song.instruments = {plain, midi_17, midi_5};
    return song;
}

TEST(ItPlayer, NoteHandlingTakesTheInstrumentsTable)
{
    struct Case
    {
        const char *name;
        int channel;
        ItCell cell;
        bool done;
        int played_note, sample, midi_channel, volume;
    };
    // Channel 21 with MIDI channel 17 gives 21 % 16 + 1 = 6. Where the table yields no usable
    // sample, the row is abandoned before the volume column, so the volume stays 0 although the
    // cell asks for 40. Note off bypasses the table: sample 1 is the instrument's own number, and
    // the volume is that sample's 64, not sample 2's 23.
    const Case cases[] = {
        {"the table's note and sample", 1, {60, 1, 255, 0, 0}, true, 64, 2, 0, 23},
        {"sample 0 does nothing", 1, {61, 1, 40, 8, 1}, false, 61, 0, 0, 0},
        {"a sample past 200 does nothing", 1, {62, 1, 40, 0, 0}, false, 62, 0, 0, 0},
        {"MIDI channel 17 is the channel's", 21, {60, 2, 255, 0, 0}, true, 64, 101, 6, 0},
        {"MIDI channel 5", 21, {60, 3, 12, 0, 0}, true, 64, 101, 5, 12},
        {"instrument 230 is none", 1, {60, 230, 255, 0, 0}, true, 60, 0, 0, 0},
        {"note off keeps the instrument's number", 1, {255, 1, 255, 0, 0}, true, 255, 1, 0, 64},
    };
    for (const Case &c : cases)
    {
        ItSongData song = InstrumentSong();
        song.patterns[0].grid[0][c.channel] = c.cell;
        Start(song, false);
        RowsPlayed(1);
        const kxp::ItChannel &channel = Player().channels_[c.channel];
        EXPECT_EQ((channel.flags_ & kxp::kChannelRowDone) != 0, c.done) << c.name;
        EXPECT_EQ(channel.played_note_, c.played_note) << c.name;
        EXPECT_EQ(channel.sample_, c.sample) << c.name;
        EXPECT_EQ(channel.midi_channel_, c.midi_channel) << c.name;
        // Both MIDI instruments carry program 9, so it is expected exactly where a MIDI channel
        // is.
        EXPECT_EQ(channel.midi_program_, c.midi_channel != 0 ? 9 : 0) << c.name;
        EXPECT_EQ(channel.volume_, c.volume) << c.name;
    }
}

// 0 to 64 set the volume and 128 to 192 the pan, less 128; the values just outside, 65, 127 and
// 193, change nothing. An instrument number first loads the sample's volume, which a volume in the
// column then replaces: 10 with instrument 1 gives 10, while 130 gives volume 64 and pan 2.
TEST(ItPlayer, VolumeColumnSetsVolumeAndPan)
{
    struct Case
    {
        int volume_column;
        int instrument;
        int volume, pan;
    };
    // Channel 0 starts at volume 0 and pan 32; sample 1's volume is 64.
    const Case cases[] = {
        {0, 0, 0, 32},    {64, 0, 64, 32}, {65, 0, 0, 32},  {127, 0, 0, 32},
        {128, 0, 0, 0},   {160, 0, 0, 32}, {192, 0, 0, 64}, {193, 0, 0, 32},
        {200, 1, 64, 32}, {130, 1, 64, 2}, {10, 1, 10, 32}, {255, 1, 64, 32},
    };
    for (const Case &c : cases)
    {
        ItSongData song = SpeedOneSong({2}, {0, 255});
        song.patterns[0].grid[0][0] = ItCell{253, c.instrument, c.volume_column, 0, 0};
        Start(song, false);
        RowsPlayed(1);
        const kxp::ItChannel &channel = Player().channels_[0];
        EXPECT_EQ(channel.volume_, c.volume) << c.volume_column << " " << c.instrument;
        EXPECT_EQ(channel.pan_, c.pan) << c.volume_column << " " << c.instrument;
    }
}

// Runs a second copy of the generator beside the player's. First draw: t is 0x68AC rotated by 8,
// 0xAC68; u is 0x7856 + 0x5678 = 0xCECE; the new r1 is 0x2546; r2 becomes 0xFA10 - 0x2546 - 0 =
// 0xD4CA, the value returned.
TEST(ItPlayer, RandomSequenceFromTheStartSeeds)
{
    Start(SpeedOneSong({2}, {0, 255}), false);
    uint16_t r1 = 0x5678;
    uint16_t r2 = 0x1234;
    auto rotate = [](uint16_t v, int n)
    {
        n &= 15;
        return static_cast<uint16_t>(n == 0 ? v : (v << n) | (v >> (16 - n)));
    };
    for (int draw = 0; draw < 10000; ++draw)
    {
        const uint16_t t = rotate(static_cast<uint16_t>(r2 + r1), r1 & 15);
        const uint16_t u = static_cast<uint16_t>(rotate(r1, 8) + r1);
        // Kept apart from r1 because the next line still needs the old value.
        const uint16_t new_r1 = static_cast<uint16_t>(u + r1);
        r2 = static_cast<uint16_t>((r1 ^ t) - new_r1 - (u & 1));
        r1 = new_r1;
        // ASSERT stops at the first wrong draw; each draw feeds the next, so the rest would only
        // repeat the failure.
        ASSERT_EQ(kxp::NextItRandom(), r2) << draw;
    }
}

// Takes one song through its life in order. Rewinding stops it but keeps it loaded, so a new start
// plays from row 0. Releasing drops the tick buffer and still keeps the song; only freeing unloads
// it, after which a start has no effect.
TEST(ItPlayer, EngineStartRewindReleaseAndFree)
{
    Start(SpeedOneSong({2}, {0, 255}), true);
    EXPECT_TRUE(Player().playing_);
    EXPECT_TRUE(kxp::TheModuleFrontEnd().module_loop_);
    RowsPlayed(1);
    kxp::RewindItModule();
    EXPECT_FALSE(Player().playing_);
    kxp::StartItModule(false);
    EXPECT_TRUE(Player().playing_);
    EXPECT_EQ(RowsPlayed(1), Rows(0, 0, 1));
    kxp::ReleaseItModule();
    EXPECT_EQ(Player().tick_buffer_, nullptr);
    EXPECT_TRUE(kxp::TheItEngine().song_.song_loaded_);
    // Set by hand so that the return to kModuleKindNone below is a visible change.
    kxp::TheModuleFrontEnd().module_kind_ = kxp::kModuleKindIt;
    kxp::FreeItModule();
    EXPECT_FALSE(kxp::TheItEngine().song_.song_loaded_);
    EXPECT_EQ(kxp::TheModuleFrontEnd().module_kind_, kxp::kModuleKindNone);
    kxp::StartItModule(false);  // nothing loaded: nothing plays
    EXPECT_FALSE(Player().playing_);
}
}  // namespace
