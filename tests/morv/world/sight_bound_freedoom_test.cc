// The visibility bound on the crowded map of 6 x 6 rooms (sector row * 6 + column; every
// doorway in the middle of its wall): rooms that a straight line really joins through the
// doorways are never held blind (neighbours, a row, a column, the diagonal staircase of
// doorways), many other pairs are, and the bound of the 28 x 28 map (10,920 lines) stays
// small, makes a sector's row only when a target there is asked about, and needs no fallback.
// Whether its blind answers agree with the walk is tested with the walk's own agreement test
// over every map.

#include <gtest/gtest.h>

#include <string>

#include "morv/rules/crowded_map.h"
#include "morv/rules/level_runner.h"
#include "morv/world/sight_bound.h"

namespace
{
constexpr int kAcross = 6;

int Room(int row, int column)
{
    return row * kAcross + column;
}

class SightBoundTest : public LevelSuiteTest
{
protected:
    bool StartCrowdedMap(int across)
    {
        return StartEmptyCrowdedMap(folder_.Path(), cache_->Path(), across);
    }

    TemporaryFolder folder_;
};

TEST_F(SightBoundTest, RoomsJoinedByAStraightLineMaySeeAndMostOthersAreBlind)
{
    if (!StartCrowdedMap(kAcross))
        GTEST_SKIP() << "freedoom2.wad is not installed";
    struct Pair
    {
        int a, b;
        const char *why;
    };
    const Pair kSeeing[] = {
        {Room(2, 2), Room(2, 3), "east neighbour"},
        {Room(2, 2), Room(3, 2), "north neighbour"},
        {Room(0, 0), Room(0, 5), "one row, the doorways in line"},
        {Room(0, 4), Room(5, 4), "one column"},
        {Room(0, 0), Room(3, 3), "the diagonal staircase of doorways"},
        {Room(4, 4), Room(4, 4), "the room itself"},
    };
    for (const Pair &pair : kSeeing)
    {
        EXPECT_TRUE(SightBoundMaySee(pair.a, pair.b)) << pair.why;
        EXPECT_TRUE(SightBoundMaySee(pair.b, pair.a)) << pair.why;
    }
    int blind = 0;
    const int rooms = kAcross * kAcross;
    for (int a = 0; a < rooms; a++)
    {
        for (int b = 0; b < rooms; b++)
            blind += !SightBoundMaySee(a, b);
    }
    EXPECT_GT(blind, rooms * rooms / 5);
    // A knight's move off: no line through the corner room's doorways bends one row up and
    // three columns over (the doorways of a row all lie in one band, the staircase climbs
    // one row a column).
    EXPECT_FALSE(SightBoundMaySee(Room(0, 0), Room(1, 3)));
    EXPECT_FALSE(SightBoundMaySee(Room(3, 1), Room(0, 0)));
    StopLevelRunner();
}

TEST_F(SightBoundTest, TheBoundOfTheCrowdedMapIsSmallAndComplete)
{
    if (!StartCrowdedMap(28))
        GTEST_SKIP() << "freedoom2.wad is not installed";
    const SightBoundFigures figures = BuildSightBound();
    EXPECT_EQ(figures.sectors, 28 * 28);
    EXPECT_LT(figures.bytes, size_t{32} << 20);
    // A row is made when a check first asks about a target in its sector, once.
    EXPECT_EQ(CountSightBoundRows().rows, 0);
    SightBoundMaySee(0, 406);
    SightBoundMaySee(17, 406);
    EXPECT_EQ(CountSightBoundRows().rows, 1);
    for (int target = 0; target < figures.sectors; target++)
        SightBoundMaySee(0, target);
    EXPECT_EQ(CountSightBoundRows().rows, figures.sectors);
    EXPECT_EQ(CountSightBoundRows().rows_past_budget, 0);
    StopLevelRunner();
}
}  // namespace
