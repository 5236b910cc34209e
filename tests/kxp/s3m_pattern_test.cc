// The S3M pattern conversion, read back through the test's own reader of IT packed patterns.

#include "kxp/s3m_pattern.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct TestCell
{
    int note = 253;
    int instrument = 0;
    int volume = 255;
    int command = 0;
    int parameter = 0;
    bool operator==(const TestCell &o) const
    {
        return note == o.note && instrument == o.instrument && volume == o.volume &&
               command == o.command && parameter == o.parameter;
    }
};

using Grid = std::vector<std::vector<TestCell>>;  // [row][channel]

// Reads IT packed rows as the format describes them: channel byte, mask when bit 7 is set,
// then the values the mask's low bits name; the high bits reuse the channel's last values.
Grid ReadItPattern(const kxp::ItPattern &pattern)
{
    Grid grid(pattern.rows_, std::vector<TestCell>(64));
    int last_mask[64] = {};
    TestCell last[64];
    const std::vector<uint8_t> &data = pattern.packed_data_;
    size_t at = 0;
    for (int row = 0; row < pattern.rows_; ++row)
    {
        while (at < data.size())
        {
            const int what = data[at++];
            if (what == 0)
            {
                break;
            }
            const int channel = (what - 1) & 63;
            if (what & 128)
            {
                last_mask[channel] = data[at++];
            }
            const int mask = last_mask[channel];
            TestCell &cell = grid[row][channel];
            TestCell &memory = last[channel];
            if (mask & 1)
            {
                memory.note = data[at++];
            }
            if (mask & 2)
            {
                memory.instrument = data[at++];
            }
            if (mask & 4)
            {
                memory.volume = data[at++];
            }
            if (mask & 8)
            {
                memory.command = data[at++];
                memory.parameter = data[at++];
            }
            if (mask & (1 | 16))
            {
                cell.note = memory.note;
            }
            if (mask & (2 | 32))
            {
                cell.instrument = memory.instrument;
            }
            if (mask & (4 | 64))
            {
                cell.volume = memory.volume;
            }
            if (mask & (8 | 128))
            {
                cell.command = memory.command;
                cell.parameter = memory.parameter;
            }
        }
    }
    return grid;
}

// An S3M cell as written: any of note and instrument, volume, command and parameter.
struct S3mCell
{
    int row;
    int channel;
    int note;  // -1: no note and instrument bytes
    int instrument;
    int volume;   // -1: no volume byte
    int command;  // -1: no command bytes
    int parameter;
};

std::vector<uint8_t> WriteS3mRows(const std::vector<S3mCell> &cells, int rows)
{
    std::vector<uint8_t> data;
    size_t next = 0;
    for (int row = 0; row < rows; ++row)
    {
        for (; next < cells.size() && cells[next].row == row; ++next)
        {
            const S3mCell &c = cells[next];
            uint8_t what = static_cast<uint8_t>(c.channel);
            what |= c.note >= 0 ? 32 : 0;
            what |= c.volume >= 0 ? 64 : 0;
            what |= c.command >= 0 ? 128 : 0;
            data.push_back(what);
            if (c.note >= 0)
            {
                data.push_back(static_cast<uint8_t>(c.note));
                data.push_back(static_cast<uint8_t>(c.instrument));
            }
            if (c.volume >= 0)
            {
                data.push_back(static_cast<uint8_t>(c.volume));
            }
            if (c.command >= 0)
            {
                data.push_back(static_cast<uint8_t>(c.command));
                data.push_back(static_cast<uint8_t>(c.parameter));
            }
        }
        data.push_back(0);
    }
    return data;
}

TEST(S3mPatternConversion, CellsBecomeTheirItMeaning)
{
    struct Case
    {
        const char *name;
        S3mCell in;
        TestCell out;
    };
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
        ASSERT_TRUE(kxp::ConvertS3mPattern(data.data(), data.size(), &pattern)) << c.name;
        EXPECT_EQ(pattern.rows_, 64) << c.name;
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
    size_t row1 = 0;
    while (zeros < 1)
    {
        zeros += pattern.packed_data_[row1++] == 0;
    }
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
    EXPECT_EQ(grid[2][1].volume, 255);
    EXPECT_EQ(grid[2][1].command, 0);
    // No data at all: 64 empty rows.
    ASSERT_TRUE(kxp::ConvertS3mPattern(nullptr, 0, &pattern));
    EXPECT_EQ(pattern.rows_, 64);
    EXPECT_EQ(pattern.packed_data_, std::vector<uint8_t>(64, 0));
}
}  // namespace
