// The paged memory areas and the comparison of doubles.

#include "coal/coal_memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "coal/coal_program.h"

namespace
{
using coal::MemoryArea;

// The low 12 bits of an address are the offset in a block, the next 8 the block in its page, and
// the page number starts at bit 20.
constexpr int kBlock = 1 << 12;                                   // address of block 1 of page 0
constexpr int kPageAndHeader = coal::kMemoryPageHeaderBytes * 2;  // the area and one page

enum StepKind
{
    kAlloc,  // Alloc(value) must give `expected`
    kClear,
    kUsed,   // UsedBytes must be `expected`
    kTotal,  // TotalBytes must be `expected`
};

// Only kAlloc uses value, and kClear uses neither number; the zeros in those places are fillers.
struct Step
{
    StepKind kind;
    int value;
    int expected;
};

// The steps of a case run in order on one area, so each expectation depends on all the steps
// before it.
struct AreaCase
{
    const char *name;
    std::vector<Step> steps;
};

// 4000 bytes leave 96 free in a block, too few for the next 4000, so each request opens a new
// block at offset 0.
std::vector<Step> FillBlocksWith4000(int count)
{
    std::vector<Step> steps;
    for (int block = 0; block < count; block++)
        steps.push_back({kAlloc, 4000, block * kBlock});
    return steps;
}

std::vector<Step> Join(std::vector<Step> first, const std::vector<Step> &second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

const std::vector<AreaCase> &AreaCases()
{
    // After twelve blocks the newest is 11, and a small request looks back as far as block 1.
    // There 4000 + 90 + 6 fills the 4096 exactly, so the next byte goes to block 2. A big block
    // takes size / 4096 + 1 units but one block number: 5000 takes two, and 8192 takes three
    // although it would fit in two. After Clear the slot of the freed big block is empty, so the
    // next 5000 bytes get the same address again.
    static const std::vector<AreaCase> cases = {
        {"a fresh area hands out 0, then consecutive offsets",
         {{kTotal, 0, coal::kMemoryPageHeaderBytes},
          {kAlloc, 10, 0},
          {kAlloc, 20, 10},
          {kAlloc, 4, 30},
          {kUsed, 0, 34},
          {kTotal, 0, kPageAndHeader + 4100}}},
        {"Alloc(0) is 0 and allocates nothing",
         {{kAlloc, 0, 0}, {kUsed, 0, 0}, {kAlloc, 8, 0}, {kAlloc, 0, 0}, {kAlloc, 8, 8}}},
        {"a request missing the block's remainder goes to the next block",
         {{kAlloc, 4000, 0}, {kAlloc, 200, kBlock}, {kAlloc, 96, kBlock + 200}, {kUsed, 0, 4296}}},
        {"a small request fills a block ten back, not the one before it",
         Join(FillBlocksWith4000(12), {{kAlloc, 90, kBlock + 4000},
                                       {kAlloc, 6, kBlock + 4090},
                                       {kAlloc, 1, 2 * kBlock + 4000}})},
        {"an exact fit fills a block to 4096",
         {{kAlloc, 4096, 0}, {kAlloc, 1, kBlock}, {kUsed, 0, 4097}}},
        {"a 5000-byte request is a big block of two units, counted as 5000",
         {{kAlloc, 16, 0},
          {kAlloc, 5000, kBlock},
          {kUsed, 0, 5016},
          {kTotal, 0, kPageAndHeader + 4100 + 2 * 4100},
          {kAlloc, 8, 2 * kBlock},
          {kTotal, 0, kPageAndHeader + 4100 + 2 * 4100 + 4100}}},
        {"a big block takes the first empty slot",
         {{kAlloc, 8192, 0},
          {kUsed, 0, 8192},
          {kTotal, 0, kPageAndHeader + 3 * 4100},
          {kAlloc, 4097, kBlock},
          {kTotal, 0, kPageAndHeader + 5 * 4100}}},
        {"Clear frees big blocks and keeps the others for reuse",
         {{kAlloc, 16, 0},
          {kAlloc, 5000, kBlock},
          {kAlloc, 8, 2 * kBlock},
          {kClear, 0, 0},
          {kUsed, 0, 0},
          {kTotal, 0, kPageAndHeader + 4100 + 4100},
          {kAlloc, 8, 0},
          {kAlloc, 5000, kBlock},
          {kUsed, 0, 5008}}},
    };
    return cases;
}

TEST(CoalMemoryAreaTest, AllocationsFollowTheBlockRules)
{
    for (const AreaCase &area_case : AreaCases())
    {
        SCOPED_TRACE(area_case.name);
        // A new area for each case, so that no case sees the blocks of another.
        MemoryArea area;
        int step_number = 0;
        for (const Step &step : area_case.steps)
        {
            // Names the failing step by its position from 0, as several steps of a case can look
            // the same.
            SCOPED_TRACE(step_number++);
            switch (step.kind)
            {
                case kAlloc:
                    EXPECT_EQ(area.Alloc(step.value), step.expected);
                    break;
                case kClear:
                    area.Clear();
                    break;
                case kUsed:
                    EXPECT_EQ(area.UsedBytes(), step.expected);
                    break;
                case kTotal:
                    EXPECT_EQ(area.TotalBytes(), step.expected);
                    break;
            }
        }
    }
}

TEST(CoalMemoryAreaTest, AddressesResolveToTheirOwnBytes)
{
    MemoryArea area;
    // The 200 bytes do not fit in the 96 left by the first request, so the three lie in separate
    // blocks. All are written before any is read back, which would reveal an overlap.
    const int first = area.Alloc(4000);
    const int second = area.Alloc(200);
    const int big = area.Alloc(6000);
    area.Resolve(first)[3999] = 1;
    area.Resolve(second)[0] = 2;
    area.Resolve(big)[5999] = 3;  // a big block's data runs past 4095
    EXPECT_EQ(area.Resolve(first)[3999], 1);
    EXPECT_EQ(area.Resolve(second)[0], 2);
    EXPECT_EQ(area.Resolve(big)[5999], 3);
    // Clearing the low 12 bits gives the start of the block; second is the first request in its
    // block, so both are the same byte.
    EXPECT_EQ(area.Resolve(second) - area.Resolve(second & ~4095), 0);
}

TEST(CoalMemoryAreaTest, PagesFollowOneAnotherAndTheLastOneStops)
{
    MemoryArea area;
    // 256 full blocks use up page 0 exactly. ASSERT stops at the first wrong address, since the
    // following ones would be wrong too.
    for (int i = 0; i < coal::kMemoryPageBlocks; i++)
        ASSERT_EQ(area.Alloc(4096), i << 12);
    EXPECT_EQ(area.Alloc(4096), 1 << 20);  // page 1, block 0
    // Three headers: the area's and those of two pages. The 257 blocks are the full page and the
    // one just opened.
    EXPECT_EQ(area.TotalBytes(), coal::kMemoryPageHeaderBytes * 3 + 257 * 4100);

    // The loop below runs one request past the capacity, hence "<=", and that last one has to end
    // the process. The area is built inside the statement, so only the child process fills it.
    setenv("MORVANE_NO_ERROR_BOX", "1", 1);
    EXPECT_EXIT(
        {
            MemoryArea full;
            for (int i = 0; i <= coal::kMemoryAreaPages * coal::kMemoryPageBlocks; i++)
                full.Alloc(4096);
        },
        ::testing::ExitedWithCode(1), "Assertion 'pos_ < 256' failed");
}

TEST(CoalAlmostEqualTest, ComparesWithinFourUnitsInTheLastPlace)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Moves up by count neighbouring doubles. The target 1e300 lies above every value used, so
    // -5.0 moves towards zero.
    auto units_above = [](double value, int count)
    {
        for (int i = 0; i < count; i++)
            value = std::nextafter(value, 1e300);
        return value;
    };
    struct Case
    {
        double x;
        double y;
        bool equal;
    };
    // Four units apart is still equal and five is not, on both sides of zero. NaN equals nothing,
    // itself included, while 0.0 and -0.0 are equal although their bits differ.
    const Case cases[] = {
        {0.1, std::nextafter(0.1, 1.0), true},
        {0.1, 0.1, true},
        {nan, nan, false},
        {nan, 1.0, false},
        {1.0, nan, false},
        {0.0, -0.0, true},
        {5.0, units_above(5.0, 4), true},
        {5.0, units_above(5.0, 5), false},
        {-5.0, units_above(-5.0, 4), true},
        {-5.0, units_above(-5.0, 5), false},
        // Neighbours across zero: the smallest values of both signs are 2 units apart.
        {-std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::denorm_min(),
         true},
        {1.0, -1.0, false},
    };
    // Each pair is also tried the other way round, because the result must not depend on the
    // order.
    for (const Case &c : cases)
    {
        EXPECT_EQ(coal::AlmostEqual(c.x, c.y), c.equal) << c.x << " " << c.y;
        EXPECT_EQ(coal::AlmostEqual(c.y, c.x), c.equal) << c.y << " " << c.x;
    }
}
}  // namespace
