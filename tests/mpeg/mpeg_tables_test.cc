// The code trees of the macroblock layer: every code of the standard's tables reads its
// value through MpegBuffer::ReadVlc, the trees hold the standard's number of codes with its
// Kraft sums, and the values of codes as the standard prints them.

#include "mpeg/mpeg_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mpeg/mpeg_bits.h"

using mpeg::MpegBuffer;
using mpeg::MpegVlc;

namespace
{
// One complete code of a tree: the bits from the root down, written as '0' and '1' characters,
// with the value stored at its end.
struct Leaf
{
    std::string code;
    int value;
};

// Walks the tree depth first, the 0 branch before the 1 branch. Two neighbouring entries, pair and
// pair + 1, are the branches for the next bit. Leaves are appended to the vector, so the caller
// passes an empty one.
void CollectLeaves(const MpegVlc *table, int pair, const std::string &prefix,
                   std::vector<Leaf> &leaves)
{
    for (int bit = 0; bit < 2; bit++)
    {
        const MpegVlc node = table[pair + bit];
        const std::string code = prefix + char('0' + bit);
        // A positive index leads to the next pair. Zero can mark a leaf because pair 0 is the root
        // and no branch leads back to it. A negative index is a dead branch without a code, and is
        // left out.
        if (node.index > 0)
            CollectLeaves(table, node.index, code, leaves);
        else if (node.index == 0)
            leaves.push_back({code, node.value});
    }
}

int ReadCode(const MpegVlc *table, const std::string &code, uint32_t *bits_read)
{
    std::vector<uint8_t> bytes = BitStringBytes(code, '1');
    MpegBuffer *buffer = BufferOver(bytes);
    // The position is taken before the buffer is destroyed. Reading starts at bit 0, so the
    // position equals the number of bits used.
    const int value = buffer->ReadVlc(table);
    *bits_read = buffer->bit_index();
    MpegBuffer::Destroy(buffer);
    return value;
}

struct TreeForm
{
    const char *name;
    const MpegVlc *table;
    size_t codes;
    int kraft_numerator;  // over 2^kraft_bits
    int kraft_bits;
    std::vector<Leaf> printed;  // codes as the standard prints them
};

TEST(MpegCodeTrees, HoldTheStandardsCodes)
{
    using namespace mpeg;
    const TreeForm trees[] = {
        {"macroblock_address_increment",
         kMacroblockAddressIncrementVlc,
         35,
         1013,
         10,
         {{"1", 1},
          {"011", 2},
          {"010", 3},
          {"00000011000", 33},
          {"00000001111", kAddressIncrementStuffing},
          {"00000001000", kAddressIncrementEscape}}},
        {"macroblock_type I",
         kMacroblockTypeIntraVlc,
         2,
         3,
         2,
         {{"1", kMacroblockIntra}, {"01", kMacroblockQuantiser | kMacroblockIntra}}},
        {"macroblock_type P",
         kMacroblockTypePredictiveVlc,
         7,
         63,
         6,
         {{"1", kMacroblockMotionForward | kMacroblockPattern},
          {"01", kMacroblockPattern},
          {"001", kMacroblockMotionForward},
          {"00011", kMacroblockIntra}}},
        {"macroblock_type B",
         kMacroblockTypeBidirectionalVlc,
         11,
         63,
         6,
         {{"10", kMacroblockMotionForward | kMacroblockMotionBackward},
          {"11", kMacroblockMotionForward | kMacroblockMotionBackward | kMacroblockPattern}}},
        {"coded_block_pattern", kCodedBlockPatternVlc, 63, 255, 8, {{"111", 60}}},
        {"motion_code", kMotionCodeVlc, 33, 253, 8, {{"1", 0}, {"010", 1}, {"011", -1}}},
        {"dct_dc_size_luminance",
         kDcSizeLuminanceVlc,
         9,
         127,
         7,
         {{"100", 0}, {"00", 1}, {"01", 2}}},
        {"dct_dc_size_chrominance",
         kDcSizeChrominanceVlc,
         9,
         255,
         8,
         {{"00", 0}, {"01", 1}, {"10", 2}}},
    };
    for (const TreeForm &tree : trees)
    {
        SCOPED_TRACE(tree.name);
        std::vector<Leaf> leaves;
        CollectLeaves(tree.table, 0, "", leaves);
        EXPECT_EQ(leaves.size(), tree.codes);
        // The Kraft sum, counted in units of 2^-16.
        long kraft = 0;
        for (const Leaf &leaf : leaves)
            kraft += 1L << (16 - leaf.code.size());
        EXPECT_EQ(kraft, static_cast<long>(tree.kraft_numerator) << (16 - tree.kraft_bits));
        for (const Leaf &leaf : leaves)
        {
            uint32_t bits_read = 0;
            EXPECT_EQ(ReadCode(tree.table, leaf.code, &bits_read), leaf.value) << leaf.code;
            EXPECT_EQ(bits_read, leaf.code.size()) << leaf.code;
        }
        // The loop above takes its expected values from the table itself, so a wrong value there
        // would still agree. These codes are written out by hand and pin the values independently.
        for (const Leaf &leaf : tree.printed)
        {
            uint32_t bits_read = 0;
            EXPECT_EQ(ReadCode(tree.table, leaf.code, &bits_read), leaf.value) << leaf.code;
            EXPECT_EQ(bits_read, leaf.code.size()) << leaf.code;
        }
    }
}

TEST(MpegCodeTrees, PatternThatIsNoCodeReadsZero)
{
    uint32_t bits_read = 0;
    // The coded block pattern has no code 00000000 (that is MPEG-2's pattern 0).
    EXPECT_EQ(ReadCode(mpeg::kCodedBlockPatternVlc, "00000000", &bits_read), 0);
    // The bit count shows where reading stopped: at the dead branch, after the eighth bit. The
    // value 0 alone would not tell, since motion_code has a real code for 0.
    EXPECT_EQ(bits_read, 8u);
    EXPECT_EQ(ReadCode(mpeg::kMacroblockTypeIntraVlc, "00", &bits_read), 0);
    EXPECT_EQ(bits_read, 2u);
}
}  // namespace
