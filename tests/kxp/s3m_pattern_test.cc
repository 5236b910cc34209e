// The S3M pattern conversion, read back through the test writer's reader of IT packed
// patterns.

#include "kxp/s3m_pattern.h"

#include <gtest/gtest.h>

#include <vector>

#include "kxp/module_writer.h"

namespace
{
using kxp_test::S3mCell;
using TestCell = kxp_test::ItCell;
using Grid = kxp_test::ItGrid;

// Gives a grid indexed by row and then channel. The row count comes from the converted pattern
// itself, so a wrong rows_ also changes what is read back here.
Grid ReadItPattern(const kxp::ItPattern &pattern)
{
    return kxp_test::ReadItRows(pattern.packed_data_, pattern.rows_);
}

// The cell fields are row, channel, note, instrument, volume, command and parameter, in that
// order, and -1 marks a note, volume or command that is absent.
std::vector<uint8_t> WriteS3mRows(const std::vector<S3mCell> &cells, int rows)
{
    return kxp_test::PackS3mRows(cells, rows);
}

TEST(S3mPatternConversion, CellsBecomeTheirItMeaning)
{
    struct Case
    {
        const char *name;
        S3mCell in;
        TestCell out;
    };
    // An expected cell holds note, instrument, volume, command and parameter, where 253 is no note
    // and 255 no volume. Notes keep the octave in the high nibble: 0x41 gives 4 * 12 + 1 + 12 =
    // 61. The parameter of C is read as decimal digits, so 0x25 gives 25. V doubles its parameter
    // and stops at 255, since 0x90 would give 288.
    const Case cases[] = {
        {"D42 keeps its low nibble", {0, 0, -1, 0, -1, 4, 0x42}, {253, 0, 255, 4, 0x02}},
        {"D4F stays", {0, 0, -1, 0, -1, 4, 0x4F}, {253, 0, 255, 4, 0x4F}},
        {"DF4 stays", {0, 0, -1, 0, -1, 4, 0xF4}, {253, 0, 255, 4, 0xF4}},
        {"D40 stays", {0, 0, -1, 0, -1, 4, 0x40}, {253, 0, 255, 4, 0x40}},
        {"D04 stays", {0, 0, -1, 0, -1, 4, 0x04}, {253, 0, 255, 4, 0x04}},
        {"C in BCD", {0, 0, -1, 0, -1, 3, 0x25}, {253, 0, 255, 3, 25}},
        {"X A4 is surround", {0, 0, -1, 0, -1, 24, 0xA4}, {253, 0, 255, 19, 0x91}},
        {"X40 doubles", {0, 0, -1, 0, -1, 24, 0x40}, {253, 0, 255, 24, 0x80}},
        {"V40 doubles", {0, 0, -1, 0, -1, 22, 0x40}, {253, 0, 255, 22, 0x80}},
        {"V90 is 255", {0, 0, -1, 0, -1, 22, 0x90}, {253, 0, 255, 22, 255}},
        {"note 0x41", {0, 0, 0x41, 5, -1, -1, 0}, {61, 5, 255, 0, 0}},
        {"note 0", {0, 0, 0x00, 1, -1, -1, 0}, {12, 1, 255, 0, 0}},
        {"note cut", {0, 0, 254, 0, -1, -1, 0}, {254, 0, 255, 0, 0}},
        {"note 255 is none", {0, 0, 255, 7, -1, -1, 0}, {253, 7, 255, 0, 0}},
        {"instrument 100 is none", {0, 0, 0x30, 100, -1, -1, 0}, {48, 0, 255, 0, 0}},
        {"instrument 99 stays", {0, 0, 0x30, 99, -1, -1, 0}, {48, 99, 255, 0, 0}},
        {"volume 65 is 64", {0, 0, -1, 0, 65, -1, 0}, {253, 0, 64, 0, 0}},
        {"volume 64 stays", {0, 0, -1, 0, 64, -1, 0}, {253, 0, 64, 0, 0}},
        {"volume 255 is none", {0, 0, -1, 0, 255, -1, 0}, {253, 0, 255, 0, 0}},
    };
    for (const Case &c : cases)
    {
        const std::vector<uint8_t> data = WriteS3mRows({c.in}, 64);
        kxp::ItPattern pattern;
        // A failed conversion ends the whole test, because the pattern would hold nothing worth
        // comparing. The checks below only record a failure and go on to the next case.
        ASSERT_TRUE(kxp::ConvertS3mPattern(data.data(), data.size(), &pattern)) << c.name;
        EXPECT_EQ(pattern.rows_, 64) << c.name;
        // The whole cell is compared, so a value that leaks into a field the case leaves empty
        // fails too.
        EXPECT_TRUE(ReadItPattern(pattern)[0][0] == c.out) << c.name;
    }
}

TEST(S3mPatternConversion, ItPackingGivesTheCellsAgain)
{
    // Repeated values on a channel use the reuse bits; changes of mask rewrite it.
    const std::vector<S3mCell> cells = {
        {0, 0, 0x40, 1, 32, 1, 6},  {0, 5, 0x41, 2, -1, -1, 0}, {0, 31, -1, 0, 10, -1, 0},
        {1, 0, 0x40, 1, 32, 1, 6},  {2, 0, 0x40, 1, 33, 1, 6},  {3, 0, 0x52, 3, -1, 19, 0x80},
        {3, 5, 0x41, 2, -1, -1, 0}, {10, 5, 254, 0, -1, -1, 0}, {63, 31, 0x10, 9, 64, 8, 0x44},
    };
    Grid expected(64, std::vector<TestCell>(64));
    // The note conversion written out a second time: 0x52 gives 2 + 60 + 12 = 74, and the note cut
    // 254 passes through.
    auto note = [](int s3m) { return s3m == 254 ? 254 : (s3m & 15) + (s3m >> 4) * 12 + 12; };
    for (const S3mCell &c : cells)
    {
        TestCell &cell = expected[c.row][c.channel];
        if (c.note >= 0)
        {
            cell.note = note(c.note);
            cell.instrument = c.instrument;
        }
        if (c.volume >= 0)
        {
            cell.volume = c.volume;
        }
        if (c.command >= 0)
        {
            cell.command = c.command;
            cell.parameter = c.parameter;
        }
    }
    const std::vector<uint8_t> data = WriteS3mRows(cells, 64);
    kxp::ItPattern pattern;
    ASSERT_TRUE(kxp::ConvertS3mPattern(data.data(), data.size(), &pattern));
    const Grid grid = ReadItPattern(pattern);
    for (int row = 0; row < 64; ++row)
    {
        for (int channel = 0; channel < 64; ++channel)
        {
            EXPECT_TRUE(grid[row][channel] == expected[row][channel]) << row << "," << channel;
        }
    }
    // Row 1 repeats row 0 on channel 0: the mask of reuse bits alone, no values.
    int zeros = 0;
    // Row 0 packs no value of zero, so the first zero byte is its end mark and row1 stops on the
    // byte after it. A zero parameter or instrument added to row 0 would break this search.
    size_t row1 = 0;
    while (zeros < 1)
    {
        zeros += pattern.packed_data_[row1++] == 0;
    }
    // 0x81 is channel 1, counted from one, with the bit that says a mask byte follows. 0xF0 sets
    // the four reuse bits, and the zero after it ends the row.
    EXPECT_EQ(pattern.packed_data_[row1], 0x81);
    EXPECT_EQ(pattern.packed_data_[row1 + 1], 0xF0);
    EXPECT_EQ(pattern.packed_data_[row1 + 2], 0);
}

TEST(S3mPatternConversion, ShortDataLeavesTheRestEmpty)
{
    std::vector<uint8_t> data =
        WriteS3mRows({{0, 0, 0x40, 1, -1, -1, 0}, {2, 1, 0x40, 1, 20, 1, 3}}, 64);
    // Cut inside row 2's cell, after its note and instrument: row 2 keeps what was there.
    // An exact copy, so that the sanitizers see any read past it.
    const std::vector<uint8_t> cut(data.begin(), data.begin() + 8);
    kxp::ItPattern pattern;
    ASSERT_TRUE(kxp::ConvertS3mPattern(cut.data(), cut.size(), &pattern));
    const Grid grid = ReadItPattern(pattern);
    EXPECT_EQ(grid[0][0].note, 60);
    EXPECT_EQ(grid[2][1].note, 60);
    // The mask of this cell announces a volume and a command, but their bytes are cut off, so both
    // must read as empty.
    EXPECT_EQ(grid[2][1].volume, 255);
    EXPECT_EQ(grid[2][1].command, 0);
    // No data at all: 64 empty rows.
    ASSERT_TRUE(kxp::ConvertS3mPattern(nullptr, 0, &pattern));
    EXPECT_EQ(pattern.rows_, 64);
    // An empty row is one zero byte. The pattern object still held the cut song's rows, so
    // equality also shows that a conversion replaces the old bytes.
    EXPECT_EQ(pattern.packed_data_, std::vector<uint8_t>(64, 0));
}
}  // namespace
