// The IT/S3M effects driven tick by tick: one table of fixture rows on channel 0 with a field
// of the channel, its voice or the player read after every tick; then the slide tables against
// their rules, and the behaviours that need more than one field.

#include "kxp/it_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "kxp/it_engine.h"
#include "kxp/it_loader.h"
#include "kxp/it_player.h"
#include "kxp/it_test_support.h"
#include "kxp/module_writer.h"

namespace
{
using namespace kxp_test;  // the commands, Player() and Start()
using kxp_test::ItCell;
using kxp_test::ItSongData;

// Builds one-pattern songs in memory, starts the player on them, steps it with RunItTick and
// compares the state left behind with literal numbers or formulas. EffectSong turns a few rows
// into a song, Trace plays it and collects one value per tick, and a table of cases supplies rows,
// speed, field and expected values. Later tests step the ticks themselves because they need
// several fields or a formula. The player is reached through Player() rather than passed around,
// so Start must come before the ticks, and the accessors read whatever song was started last.
constexpr int kNone = 253;  // no note
constexpr int kC5 = 60;
constexpr uint16_t kLinear = 1 | 8;  // stereo, linear slides
constexpr uint16_t kAmiga = 1;

kxp::ItChannel &Channel(int number = 0)
{
    return Player().channels_[number];
}

kxp::ItVoice &Voice(int number = 0)
{
    return Player().voices_[number];
}

// A sample-mode song of one pattern: `rows` on channel 0, others given per cell; its one sample
// loops so that a voice lasts.
ItSongData EffectSong(const std::vector<ItCell> &rows, uint16_t flags, int speed, int tempo = 125)
{
    // The order list plays pattern 0 and then meets the end mark 255, so a case has 64 rows to
    // work with before the song runs out.
    ItSongData song = kxp_test::PlayableItSong({64}, {0, 255});
    song.flags = flags;
    song.initial_speed = static_cast<uint8_t>(speed);
    song.initial_tempo = static_cast<uint8_t>(tempo);
    song.samples[0].flags = 1 << 4;
    song.samples[0].loop_begin = 0;
    song.samples[0].loop_end = 64;
    kxp_test::ItGrid &grid = song.patterns[0].grid;
    // Row 0 of channel 0 is blanked first, so nothing of the playable song stays there even when
    // rows is empty.
    grid[0][0] = ItCell{};
    // Rows land on consecutive pattern rows from 0. The pattern has 64 and the index is not
    // checked here, so callers pass at most 64.
    for (size_t row = 0; row < rows.size(); ++row)
    {
        grid[row][0] = rows[row];
    }
    return song;
}

// Restarts the song, so a trace never depends on the one before. Element i is the value after tick
// i + 1; at a constant speed s, row r therefore begins at element r x s. With speed 3 the second
// row's first tick is element 3.
std::vector<int> Trace(const ItSongData &song, int ticks, const std::function<int()> &field)
{
    Start(song);
    std::vector<int> values;
    for (int tick = 0; tick < ticks; ++tick)
    {
        kxp::RunItTick();
        values.push_back(field());
    }
    return values;
}

// The volume goes into the volume column, so a slide case knows its starting level without
// depending on the sample's own volume.
ItCell Note(int volume, int command, int parameter)
{
    return ItCell{kC5, 1, volume, command, parameter};
}

// With no note, instrument 0 and volume 255 the row leaves the sounding voice and its volume
// alone, so a change in the trace comes from the command.
ItCell Effect(int command, int parameter)
{
    return ItCell{kNone, 0, 255, command, parameter};
}

int VoiceVolume()
{
    return Voice().volume_set_;
}

int ChannelVolume()
{
    return Channel().channel_volume_;
}

int ChannelPan()
{
    return Channel().pan_;
}

int GlobalVolume()
{
    return Player().global_volume_;
}

int Tempo()
{
    return Player().tempo_;
}

// Folds the flag to 1 or 0 so that it fits the integer traces, whatever bit the flag uses.
int VoiceActive()
{
    return (Voice().flags_ & kxp::kVoiceActive) ? 1 : 0;
}

// One row of the table below. The size of expected also decides how many ticks are played, so
// adding a value lengthens the run. The two members with defaults stand last so that most cases
// can leave them out.
struct EffectCase
{
    std::string name;
    std::vector<ItCell> rows;
    int speed;
    std::function<int()> field;
    std::vector<int> expected;  // after each tick, the row's tick first
    int tempo = 125;
    uint16_t flags = kLinear;
};

// Plays each case from a fresh start and compares the whole trace at once. D0F from 64 at speed 6
// gives 49, 34, 19, 4 and then 0, because 4 - 15 is held at 0; DF0 from 0 climbs to 60 and is held
// at 64.
TEST(ItEffects, FieldsAfterEachTick)
{
    // D02 skips the row's first tick while D0F acts on it, so D02 then D00 at speed 2 reads 64,
    // 62, 62, 60. Q61 takes two thirds, rounded down, at each retrigger: 64, 42, 28. T0F from 40
    // would reach 25 and stops at 32. SD3 at speed 3 lists a fourth value to show that the note
    // does not turn up on the next row either.
    const std::vector<EffectCase> cases = {
        {"D0F: -15 on the row and every tick",
         {Note(64, kD, 0x0F)},
         6,
         VoiceVolume,
         {49, 34, 19, 4, 0, 0}},
        {"DF0: +15 likewise", {Note(0, kD, 0xF0)}, 6, VoiceVolume, {15, 30, 45, 60, 64, 64}},
        {"DFF: a fine slide up by 15", {Note(32, kD, 0xFF)}, 4, VoiceVolume, {47, 47, 47, 47}},
        {"DF1: a fine slide down by 1", {Note(32, kD, 0xF1)}, 3, VoiceVolume, {31, 31, 31}},
        {"D32: nothing", {Note(32, kD, 0x32)}, 3, VoiceVolume, {32, 32, 32}},
        {"D00 takes the memory",
         {Note(64, kD, 0x02), Effect(kD, 0)},
         2,
         VoiceVolume,
         {64, 62, 62, 60}},
        {"K0F as D", {Note(64, kK, 0x0F)}, 3, VoiceVolume, {49, 34, 19}},
        {"KFF fine up", {Note(32, kK, 0xFF)}, 3, VoiceVolume, {47, 47, 47}},
        {"L0F on a playing voice",
         {Note(64, 0, 0), Effect(kL, 0x0F)},
         3,
         VoiceVolume,
         {64, 64, 64, 49, 34, 19}},
        {"LFF: a fine slide up by 15",
         {Note(32, 0, 0), Effect(kL, 0xFF)},
         2,
         VoiceVolume,
         {32, 32, 47, 47}},
        {"LF0: +15 on the row and every tick",
         {Note(0, 0, 0), Effect(kL, 0xF0)},
         2,
         VoiceVolume,
         {0, 0, 15, 30}},
        {"KF0: +15 on the row and every tick", {Note(0, kK, 0xF0)}, 3, VoiceVolume, {15, 30, 45}},
        {"L without a voice plays nothing", {Note(64, kL, 0)}, 3, VoiceActive, {0, 0, 0}},
        {"G without a voice plays the note", {Note(64, kG, 0x10)}, 2, VoiceActive, {1, 1}},
        {"N0F: -15 per tick", {Note(64, kN, 0x0F)}, 4, ChannelVolume, {64, 49, 34, 19}},
        {"NF0: +15 per tick",
         {Note(64, kM, 0x10), Effect(kN, 0xF0)},
         3,
         ChannelVolume,
         {16, 16, 16, 16, 31, 46}},
        {"NFF: +15 at once",
         {Note(64, kM, 0x20), Effect(kN, 0xFF)},
         2,
         ChannelVolume,
         {32, 32, 47, 47}},
        {"NF2: -2 at once", {Note(64, kN, 0xF2)}, 2, ChannelVolume, {62, 62}},
        {"PFF: -15 at once", {Note(64, kP, 0xFF)}, 2, ChannelPan, {17, 17}},
        {"P0F: +15 per tick", {Note(64, kP, 0x0F)}, 4, ChannelPan, {32, 47, 62, 64}},
        {"PF0: -15 per tick", {Note(64, kP, 0xF0)}, 4, ChannelPan, {32, 17, 2, 0}},
        {"WFF: +15 at once",
         {Note(64, kV, 0x40), Effect(kW, 0xFF)},
         2,
         GlobalVolume,
         {64, 64, 79, 79}},
        {"W0F: -15 per tick", {Note(64, kW, 0x0F)}, 3, GlobalVolume, {128, 113, 98}},
        {"Q with x = F at 64 stays 64", {Note(64, kQ, 0xF1)}, 3, VoiceVolume, {64, 64, 64}},
        {"Q with x = 6 at 64 gives 42", {Note(64, kQ, 0x61)}, 3, VoiceVolume, {64, 42, 28}},
        {"Q with x = 1 steps by -1", {Note(64, kQ, 0x12)}, 5, VoiceVolume, {64, 64, 63, 63, 62}},
        {"T10 leaves the tempo", {Note(64, kT, 0x10)}, 4, Tempo, {125, 125, 125, 125}},
        {"T0F at 40 stops at 32", {Note(64, kT, 0x0F)}, 3, Tempo, {40, 32, 32}, 40},
        {"T13 slides up", {Note(64, kT, 0x13)}, 3, Tempo, {125, 128, 131}},
        {"T above 0x20 sets the tempo", {Note(64, kT, 0x90)}, 2, Tempo, {144, 144}},
        {"X7F", {Note(64, kX, 0x7F)}, 1, ChannelPan, {32}},
        {"X00", {Note(64, kX, 0x00)}, 1, ChannelPan, {0}},
        {"XFF", {Note(64, kX, 0xFF)}, 1, ChannelPan, {64}},
        {"S8F", {Note(64, kS, 0x8F)}, 1, ChannelPan, {64}},
        {"S91 surround", {Note(64, kS, 0x91)}, 1, ChannelPan, {100}},
        {"M sets the channel volume", {Note(64, kM, 0x20)}, 1, ChannelVolume, {32}},
        {"M above 64 is ignored", {Note(64, kM, 0x41)}, 1, ChannelVolume, {64}},
        {"V above 128 is ignored", {Note(64, kV, 0x81)}, 1, GlobalVolume, {128}},
        {"SD of the row's length never plays", {Note(64, kS, 0xD3)}, 3, VoiceActive, {0, 0, 0, 0}},
        {"SD1 plays on the next tick", {Note(64, kS, 0xD1)}, 3, VoiceActive, {0, 1, 1}},
        {"SC2 cuts after two ticks",
         {Note(64, kS, 0xC2)},
         4,
         [] { return (Channel().flags_ & kxp::kChannelHasVoice) ? 1 : 0; },
         {1, 1, 0, 0}},
        {"A sets the speed",
         {Note(64, kA, 2), Effect(0, 0), Effect(0, 0)},
         6,
         [] { return static_cast<int>(Player().current_row_); },
         {0, 0, 1, 1, 2}},
        {"the volume column fine up (65 + d)",
         {Note(64, 0, 0), ItCell{kNone, 0, 68, 0, 0}},
         1,
         VoiceVolume,
         {64, 64}},
        {"the volume column slide down (95 + d)",
         {ItCell{kC5, 1, 99, 0, 0}},
         3,
         VoiceVolume,
         {64, 60, 56}},
    };
    for (const EffectCase &c : cases)
    {
        SCOPED_TRACE(c.name);
        ItSongData song = EffectSong(c.rows, c.flags, c.speed, c.tempo);
        EXPECT_EQ(Trace(song, static_cast<int>(c.expected.size()), c.field), c.expected);
    }
}

// Checks that a fine slide is applied once, on the row, and that a coarse slide waits for the tick
// after it.
TEST(ItEffects, PitchSlidesOnTheRowAndTicks)
{
    const uint32_t c5 = 8363;
    struct Case
    {
        int parameter;
        int command;
        uint32_t expected;  // frequency_set_ after the row
    };
    // A low digit of 0 must bypass the tables: entry 0 of the fine down table is 65535, and 8363 x
    // 65535 >> 16 would give 8362 instead of 8363. Digit F steps by 4 x the low digit and digit E
    // by the digit itself, so F1 reads entry 4 and E1 entry 1. Entries are fractions of 65536,
    // hence the shift by 16.
    const Case cases[] = {
        {0xE0, kE, c5},
        {0xF0, kE, c5},
        {0xE0, kF, c5},
        {0xF0, kF, c5},
        {0xF1, kE, static_cast<uint32_t>((uint64_t{c5} * kxp::kFineLinearSlideDown[4]) >> 16)},
        {0xE1, kE, static_cast<uint32_t>((uint64_t{c5} * kxp::kFineLinearSlideDown[1]) >> 16)},
        {0xE3, kF, static_cast<uint32_t>((uint64_t{c5} * kxp::kFineLinearSlideUp[3]) >> 16)},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.parameter);
        Start(EffectSong({Note(64, c.command, c.parameter)}, kLinear, 3));
        kxp::RunItTick();
        // The second tick still belongs to the row at speed 3; a slide that wrongly repeated would
        // show up as a second step here.
        kxp::RunItTick();
        EXPECT_EQ(Voice().frequency_set_, c.expected);
    }
    // A coarse slide: 4 x parameter a tick, through the coarse table.
    Start(EffectSong({Note(64, kF, 0x10)}, kLinear, 3));
    kxp::RunItTick();
    EXPECT_EQ(Voice().frequency_set_, c5);
    kxp::RunItTick();
    // The amount 4 x 16 = 64 is counted in quarters of a coarse entry, so it reads entry 16.
    EXPECT_EQ(Voice().frequency_set_, (uint64_t{c5} * kxp::kLinearSlideUp[16]) >> 16);
}

// Runs one slide off the top of the range and one normal slide down, both with Amiga periods.
// Going too high ends the voice and releases it from the channel instead of holding the pitch at a
// limit.
TEST(ItEffects, AmigaSlideUpPastTheHighestFrequencyStopsTheVoice)
{
    Start(EffectSong({ItCell{119, 1, 64, kF, 0xDF}}, kAmiga, 3));
    kxp::RunItTick();
    ASSERT_TRUE(Channel().flags_ & kxp::kChannelHasVoice);
    // Taken after the row's tick, before the slide acts, to show that the tick which stops the
    // voice leaves its frequency as it was.
    const uint32_t frequency = Voice().frequency_;
    kxp::RunItTick();
    EXPECT_TRUE(Voice().flags_ & kxp::kVoiceStopped);
    EXPECT_FALSE(Channel().flags_ & kxp::kChannelHasVoice);
    EXPECT_EQ(Voice().frequency_, frequency);
    // Downwards an Amiga slide follows the period: f x C / (C + f x amount).
    Start(EffectSong({Note(64, kE, 0x02)}, kAmiga, 2));
    kxp::RunItTick();
    kxp::RunItTick();
    const uint64_t c5 = 8363;
    // Parameter 2 gives the amount 4 x 2 = 8, applied once because speed 2 leaves a single tick
    // after the row's. The product is formed in 64 bits.
    EXPECT_EQ(Voice().frequency_set_, c5 * kxp::kAmigaConstant / (kxp::kAmigaConstant + c5 * 8));
}

// Calls PitchSlide directly with amounts no pattern row needs to produce. Four units make one
// entry, so 1027 / 4 = 256 is the last index of a 257-entry table, and 2000 or 32767 must be held
// to it.
TEST(ItEffects, PitchSlideIndexStaysInsideTheTables)
{
    Start(EffectSong({Note(64, 0, 0)}, kLinear, 3));
    kxp::RunItTick();
    kxp::ItVoice &voice = Voice();
    for (const int amount : {2000, -2000, 32767, -32768, 1027, -1027})
    {
        // 65536 stands for a factor of one, so after the shift by 16 the result is the table entry
        // itself. It is set again for each amount because the slide changes it.
        voice.frequency_ = 65536;
        kxp::PitchSlide(&Channel(), &voice, amount);
        const uint32_t entry = amount > 0 ? kxp::kLinearSlideUp[256] : kxp::kLinearSlideDown[256];
        EXPECT_EQ(voice.frequency_, entry) << amount;
    }
}

TEST(ItEffects, PatternLoopPlaysRowsTwiceThenMovesItsStart)
{
    std::vector<ItCell> rows(8, ItCell{});
    rows[0] = Effect(kS, 0xB0);
    rows[3] = Effect(kS, 0xB1);
    // At speed 1 each tick is one row, so the rows collected are the rows played.
    Start(EffectSong(rows, kLinear, 1));
    std::vector<int> played;
    for (int tick = 0; tick < 10; ++tick)
    {
        kxp::RunItTick();
        played.push_back(Player().current_row_);
    }
    EXPECT_EQ(played, (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3, 4, 5}));
    // Once the loop is used up its start moves to the row after the SB1, so a later SBx without an
    // SB0 of its own would return to row 4 and not to row 0.
    EXPECT_EQ(Channel().loop_row_, 4);
}

// Channel 0 asks for one repeat and channel 5 for two on the same row. row_repeat_ is 1 + 1 = 2,
// where the later channel would have made it 3.
TEST(ItEffects, FirstPatternDelayOfARowWins)
{
    ItSongData song = EffectSong({Effect(kS, 0xE1)}, kLinear, 1);
    song.patterns[0].grid[0][5] = Effect(kS, 0xE2);
    Start(song);
    kxp::RunItTick();
    EXPECT_EQ(Player().row_repeat_, 2);
    kxp::RunItTick();
    EXPECT_EQ(Player().current_row_, 0);  // repeated once
    kxp::RunItTick();
    EXPECT_EQ(Player().current_row_, 1);
}

// Recomputes the random sequence beside the player and compares them tick by tick. The two agree
// only if both start from the same seed and the player draws exactly one number per vibrato tick,
// none of them during row 0.
TEST(ItEffects, RandomVibratoTakesANewValueEveryTick)
{
    // At speed 4 the eight compared ticks span rows 1 and 2; the H00 on row 2 continues with the
    // remembered parameter.
    Start(EffectSong({ItCell{kC5, 1, 64, kS, 0x33}, Effect(kH, 0x48), Effect(kH, 0)}, kLinear, 4));
    uint16_t seed[2] = {0x5678, 0x1234};
    auto next = [&seed]
    {
        const auto rotate = [](uint16_t v, int n)
        {
            // For n = 0 both shift counts become 0 and the OR returns v unchanged.
            n &= 15;
            return static_cast<uint16_t>((v << n) | (v >> ((16 - n) & 15)));
        };
        // Both old halves are copied first, since seed[0] is overwritten before seed[1] is worked
        // out from it.
        const uint16_t r1 = seed[0], r2 = seed[1];
        const uint16_t t = rotate(static_cast<uint16_t>(r2 + r1), r1 & 15);
        const uint16_t u = static_cast<uint16_t>(rotate(r1, 8) + r1);
        seed[0] = static_cast<uint16_t>(u + r1);
        seed[1] = static_cast<uint16_t>((r1 ^ t) - seed[0] - (u & 1));
        // Keeps seven bits and centres them, giving -64 to 63. The first draw ends with seed[1] =
        // 0xD4CA, whose low seven bits are 74, so the value is 10.
        return static_cast<int>(seed[1] & 0x7F) - 64;
    };
    for (int tick = 0; tick < 4; ++tick)
    {
        kxp::RunItTick();  // row 0: the waveform only
    }
    for (int tick = 0; tick < 8; ++tick)
    {
        kxp::RunItTick();
        EXPECT_EQ(Channel().vibrato_value_, next()) << tick;
    }
}

TEST(ItEffects, SlideTablesFollowTheirRulesExceptTheListedEntries)
{
    // Entry i is 65536 x 2^(i / divisor): divisor 192 doubles at i = 192, and a negative divisor
    // gives the slide down.
    const auto rounded = [](int i, double divisor)
    { return static_cast<uint32_t>(std::lround(65536.0 * std::exp2(i / divisor))); };
    // These entries differ slightly from the formula and are pinned to their exact values, so
    // regenerating the tables from the rule would fail here.
    const std::vector<std::pair<int, uint32_t>> up_exceptions = {
        {21, 70693}, {35, 73563}, {108, 96784}, {152, 113453}, {201, 135399}, {243, 156569}};
    const std::vector<std::pair<int, uint32_t>> down_exceptions = {
        {0, 65535}, {85, 48128}, {132, 40639}, {133, 40566}, {135, 40253}, {214, 30226}};
    const std::vector<std::pair<int, uint32_t>> fine_down_exceptions = {
        {0, 65535}, {7, 65359}, {11, 64888}, {15, 64645}};
    const auto expected =
        [&](int i, double divisor, const std::vector<std::pair<int, uint32_t>> &exceptions)
    {
        for (const auto &exception : exceptions)
        {
            if (exception.first == i)
            {
                return exception.second;
            }
        }
        return rounded(i, divisor);
    };
    // 257 entries, because index 256 is the one that oversized slides are held to.
    for (int i = 0; i < 257; ++i)
    {
        EXPECT_EQ(kxp::kLinearSlideUp[i], expected(i, 192.0, up_exceptions)) << i;
        EXPECT_EQ(kxp::kLinearSlideDown[i], expected(i, -192.0, down_exceptions)) << i;
    }
    // The divisor 768 is 4 x 192, so one fine entry is a quarter of a coarse one.
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(kxp::kFineLinearSlideUp[i], rounded(i, 768.0)) << i;
        EXPECT_EQ(kxp::kFineLinearSlideDown[i], expected(i, -768.0, fine_down_exceptions)) << i;
    }
    // Sine, a ramp falling from 64 at 0 to -64 at 255, and a square that is 64 for the first half
    // and 0, not -64, for the second.
    for (int i = 0; i < 256; ++i)
    {
        EXPECT_EQ(kxp::kWaveformTable[0][i], std::lround(64.0 * std::sin(2 * M_PI * i / 256.0)))
            << i;
        EXPECT_EQ(kxp::kWaveformTable[1][i], 64 - ((i + 1) >> 1)) << i;
        EXPECT_EQ(kxp::kWaveformTable[2][i], i < 128 ? 64 : 0) << i;
    }
}
}  // namespace
