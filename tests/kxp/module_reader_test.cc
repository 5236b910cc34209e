// The module reader: what each read copies, when it reports a short read, and where seeks and
// skips leave the cursor.

#include "kxp/module_reader.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
const std::vector<uint8_t> kImage = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

TEST(ModuleReader, ReadsCopyWhatIsLeftAndReportShortReads)
{
    kxp::ModuleReader reader(kImage.data(), 10);
    uint8_t out[16] = {};
    EXPECT_TRUE(reader.ReaderRead(out, 4));
    EXPECT_EQ(out[3], 4);
    EXPECT_EQ(reader.remaining(), 6u);
    EXPECT_FALSE(reader.at_end());
    EXPECT_TRUE(reader.ReaderRead(out, 0));

    // A read that takes the last byte exactly succeeds and sets the end.
    EXPECT_TRUE(reader.ReaderRead(out, 6));
    EXPECT_EQ(out[5], 10);
    EXPECT_TRUE(reader.at_end());
    EXPECT_EQ(reader.Offset(), 10u);
    EXPECT_FALSE(reader.ReaderRead(out, 0));  // at the end, even for nothing
    EXPECT_EQ(reader.ReaderReadUpTo(out, 4), 0u);

    // A short read copies what there is and reports failure.
    reader.ReaderSeek(7);
    EXPECT_FALSE(reader.at_end());
    uint8_t tail[5] = {0, 0, 0, 0, 99};
    EXPECT_FALSE(reader.ReaderRead(tail, 5));
    EXPECT_EQ(tail[0], 8);
    EXPECT_EQ(tail[2], 10);
    EXPECT_EQ(tail[3], 0);
    EXPECT_EQ(tail[4], 99);
    EXPECT_TRUE(reader.at_end());

    reader.ReaderSeek(2);
    EXPECT_EQ(reader.ReaderReadUpTo(out, 100), 8u);
    EXPECT_EQ(out[0], 3);
}

TEST(ModuleReader, SeeksAndSkipsParkAtTheEnd)
{
    struct Case
    {
        uint32_t seek;
        uint32_t skip;
        uint32_t offset;
        uint32_t remaining;
        bool at_end;
    };
    const Case cases[] = {
        {0, 0, 0, 10, false}, {9, 0, 9, 1, false},          {10, 0, 10, 0, true},
        {11, 0, 10, 0, true}, {0xFFFFFFFF, 0, 10, 0, true}, {3, 6, 9, 1, false},
        {3, 7, 10, 0, true},  {3, 0xFFFFFFFF, 10, 0, true},
    };
    for (const Case &c : cases)
    {
        kxp::ModuleReader reader(kImage.data(), 10);
        reader.ReaderSeek(c.seek);
        if (c.skip)
        {
            reader.ReaderSkip(c.skip);
        }
        EXPECT_EQ(reader.Offset(), c.offset) << c.seek << "+" << c.skip;
        EXPECT_EQ(reader.remaining(), c.remaining) << c.seek << "+" << c.skip;
        EXPECT_EQ(reader.at_end(), c.at_end) << c.seek << "+" << c.skip;
    }
}

TEST(ModuleReader, WithoutAnImageNothingReads)
{
    kxp::ModuleReader reader(nullptr, 100);
    uint8_t out[4];
    EXPECT_FALSE(reader.ReaderRead(out, 1));
    EXPECT_EQ(reader.ReaderReadUpTo(out, 4), 0u);
    reader.ReaderSeek(0);
    EXPECT_FALSE(reader.ReaderRead(out, 1));
    EXPECT_EQ(reader.size(), 0u);
}
}  // namespace
