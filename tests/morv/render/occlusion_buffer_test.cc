// The occlusion buffer: merging, wrapping ranges, queries and node reuse.

#include "morv/render/occlusion_buffer.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
using Range = std::pair<BAMAngle, BAMAngle>;

// Reads the buffer from position 0 until GetOcclusionRange returns false. The tests compare the
// whole list, so they check the ascending order as well as the ranges.
std::vector<Range> StoredRanges()
{
    std::vector<Range> ranges;
    BAMAngle low, high;
    for (int position = 0; GetOcclusionRange(position, &low, &high); position++)
        ranges.push_back({low, high});
    return ranges;
}

// The buffer is global and outlives each test. Clearing before and after keeps ranges from one
// test out of the next, though the nodes allocated so far remain.
class OcclusionBufferTest : public ::testing::Test
{
protected:
    void SetUp() override { ClearOcclusion(); }
    void TearDown() override { ClearOcclusion(); }
};

TEST_F(OcclusionBufferTest, InsertionsMergeOnlyWhenTheyOverlapOrTouch)
{
    struct Case
    {
        std::vector<Range> occluded;
        std::vector<Range> stored;
    };
    // Both ends belong to a range. The ranges 10..20 and 21..30 share no angle and stay apart,
    // while 10..20 and 20..30 share 20 and become one.
    const Case cases[] = {
        {{{10, 20}, {21, 30}}, {{10, 20}, {21, 30}}},
        {{{10, 20}, {20, 30}}, {{10, 30}}},
        {{{21, 30}, {10, 20}}, {{10, 20}, {21, 30}}},            // inserted before
        {{{10, 20}, {15, 18}}, {{10, 20}}},                      // inside
        {{{10, 20}, {40, 50}, {70, 80}, {15, 75}}, {{10, 80}}},  // one range swallows two
        {{{10, 20}, {40, 50}, {5, 40}}, {{5, 50}}},
        {{{40, 50}, {10, 20}, {60, 70}}, {{10, 20}, {40, 50}, {60, 70}}},
    };
    for (const Case &test : cases)
    {
        ClearOcclusion();
        for (const Range &range : test.occluded)
            OccludeAngleRange(range.first, range.second);
        EXPECT_EQ(StoredRanges(), test.stored);
    }
}

TEST_F(OcclusionBufferTest, QueriesAnswerOnlyForWhollyCoveredRanges)
{
    OccludeAngleRange(100, 200);
    OccludeAngleRange(300, 400);
    struct Case
    {
        BAMAngle low, high;
        bool occluded;
    };
    // In 150..350 both ends are hidden but 201..299 is open, so testing the ends alone would give
    // the wrong answer.
    const Case cases[] = {
        {100, 200, true}, {120, 180, true},  {90, 150, false},  {150, 250, false},
        {310, 400, true}, {201, 299, false}, {150, 350, false}, {500, 600, false},
    };
    for (const Case &test : cases)
        EXPECT_EQ(IsAngleRangeOccluded(test.low, test.high), test.occluded)
            << test.low << ".." << test.high;
}

TEST_F(OcclusionBufferTest, ARangeStraightAheadIsStoredInTwoPartsAndNeedsBoth)
{
    // Low is numerically above high, so the range runs up through 0xFFFFFFFF and on from 0.
    // Unsigned subtraction still gives its true width, 0x40000000, a quarter turn.
    OccludeAngleRange(0xE0000000u, 0x20000000u);
    EXPECT_EQ(StoredRanges(), (std::vector<Range>{{0, 0x20000000u}, {0xE0000000u, 0xFFFFFFFFu}}));
    EXPECT_TRUE(IsAngleRangeOccluded(0xE0000000u, 0x20000000u));
    EXPECT_TRUE(IsAngleRangeOccluded(0xF0000000u, 0x10000000u));
    EXPECT_FALSE(IsAngleRangeOccluded(0xD0000000u, 0x10000000u));
    EXPECT_FALSE(IsAngleRangeOccluded(0xF0000000u, 0x30000000u));

    // Only the left part: the wrapping query fails, the part's own range is still hidden.
    ClearOcclusion();
    // InsertOcclusionRange stores one range that does not wrap, which lets the test set up a
    // single part without the other.
    InsertOcclusionRange(0, 0x20000000u);
    EXPECT_FALSE(IsAngleRangeOccluded(0xE0000000u, 0x20000000u));
    EXPECT_TRUE(IsAngleRangeOccluded(0x100, 0x10000000u));
    // Only the right part.
    ClearOcclusion();
    InsertOcclusionRange(0xE0000000u, 0xFFFFFFFFu);
    EXPECT_FALSE(IsAngleRangeOccluded(0xE0000000u, 0x20000000u));
    EXPECT_TRUE(IsAngleRangeOccluded(0xE0000000u, 0xF0000000u));
}

TEST_F(OcclusionBufferTest, ClearingEmptiesTheBufferAndTheNextInsertionsReuseItsNodes)
{
    for (BAMAngle low = 0; low < 1000; low += 100)
        OccludeAngleRange(low, low + 10);
    EXPECT_EQ(OcclusionRangeCount(), 10);
    // Nodes from earlier tests in the same process may be counted too, so the checks below compare
    // with this number and not with ten.
    const int allocated = OcclusionNodesAllocated();

    ClearOcclusion();
    EXPECT_EQ(OcclusionRangeCount(), 0);
    EXPECT_FALSE(IsAngleRangeOccluded(0, 10));
    EXPECT_FALSE(IsAngleRangeOccluded(0xE0000000u, 0x20000000u));

    for (BAMAngle low = 0; low < 1000; low += 100)
        OccludeAngleRange(low, low + 10);
    EXPECT_EQ(OcclusionNodesAllocated(), allocated);

    // The left part of a range straight ahead swallows all ten; the right part needs a node.
    OccludeAngleRange(0xE0000000u, 0x20000000u);
    EXPECT_EQ(StoredRanges(), (std::vector<Range>{{0, 0x20000000u}, {0xE0000000u, 0xFFFFFFFFu}}));
    EXPECT_EQ(OcclusionNodesAllocated(), allocated + 1);

    // The swallowed nodes went back to the free list: all of them serve again.
    ClearOcclusion();
    // The ranges lie 100 apart and never merge, so each takes a node and together they use up
    // every one allocated. The range added after the loop is far from them all and has to
    // allocate.
    for (int index = 0; index < allocated + 1; index++)
        OccludeAngleRange(index * 100, index * 100 + 10);
    EXPECT_EQ(OcclusionNodesAllocated(), allocated + 1);
    OccludeAngleRange(0x10000000u, 0x10000010u);
    EXPECT_EQ(OcclusionNodesAllocated(), allocated + 2);
}

TEST(OcclusionBufferDeathTest, ASpanOfHalfATurnOrMoreIsAnInternalError)
{
    // Exactly half a turn already fails, as the check is a strict less-than. The text is matched
    // as a regular expression, hence the escaped brackets.
    EXPECT_DEATH(OccludeAngleRange(0, 0x80000000u),
                 "\\(BAMAngle\\)\\(high - low\\) < kBAMAngle180");
    EXPECT_DEATH(IsAngleRangeOccluded(0x10000000u, 0xA0000000u), "kBAMAngle180");
}

}  // namespace
