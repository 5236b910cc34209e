// The views of target points on the crowded map of 6 x 6 rooms (doorways of 64 in the middle
// of walls of 16, rooms of 256 inside, every 272 units): a view is made only once enough
// checks asked about one point; a looker that no straight line through the doorways reaches
// is answered blind though its room may see the target's, one in line with the doorways is
// left to the walk; a target standing in a wall gets no view. Whether the answers agree with
// the walk is tested with the walk's own agreement test over every map.

#include <gtest/gtest.h>

#include <string>

#include "morv/rules/crowded_map.h"
#include "morv/rules/level_runner.h"
#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"
#include "morv/world/sight_bound.h"
#include "morv/world/sight_wedges.h"

namespace
{
constexpr int kAcross = 6;
constexpr float kRoomStep = 272;
constexpr float kRoomInside = 16;  // the first wall, then the room
constexpr int kAsksBeforeView = 24;

struct Spot
{
    float x, y;
};

// A point of the room at (row, column), by its offset from the room's south-west corner.
Spot InRoom(int row, int column, float dx, float dy)
{
    return Spot{column * kRoomStep + kRoomInside + dx, row * kRoomStep + kRoomInside + dy};
}

int SectorAt(const Spot &spot)
{
    return static_cast<int>(FindSubsectorAtPoint(spot.x, spot.y)->sector - level_sectors);
}

bool ShutView(const Spot &looker, const Spot &target)
{
    return SightWedgesShutView(FindSubsectorAtPoint(looker.x, looker.y), looker.x, looker.y,
                               FindSubsectorAtPoint(target.x, target.y), target.x, target.y);
}

class SightWedgesTest : public LevelSuiteTest
{
protected:
    bool StartCrowdedMap()
    {
        ResetSightWedgeCounts();
        return StartEmptyCrowdedMap(folder_.Path(), cache_->Path(), kAcross);
    }

    TemporaryFolder folder_;
};

TEST_F(SightWedgesTest, AViewIsMadeOnceEnoughChecksAskedAboutOnePoint)
{
    if (!StartCrowdedMap())
        GTEST_SKIP() << "freedoom2.wad is not installed";
    const Spot target = InRoom(2, 2, 128, 128);
    // In the same row two rooms on, in the north-east corner: the line to it leaves the
    // target's room through the east doorway and meets the next room's east wall.
    const Spot hidden = InRoom(2, 4, 230, 230);
    ASSERT_TRUE(SightBoundMaySee(SectorAt(hidden), SectorAt(target)));
    for (int ask = 1; ask < kAsksBeforeView; ask++)
        EXPECT_FALSE(ShutView(hidden, target)) << "ask " << ask;
    EXPECT_TRUE(ShutView(hidden, target));
    EXPECT_EQ(CountSightWedges().views_made, 1);
    EXPECT_TRUE(ShutView(hidden, target));
    // A point a unit away is another point: no view of it yet.
    EXPECT_FALSE(ShutView(hidden, Spot{target.x + 1, target.y}));
    StopLevelRunner();
}

TEST_F(SightWedgesTest, OnlyLookersNoStraightLineReachesAreBlind)
{
    if (!StartCrowdedMap())
        GTEST_SKIP() << "freedoom2.wad is not installed";
    const Spot target = InRoom(2, 2, 128, 128);
    for (int ask = 0; ask < kAsksBeforeView; ask++)
        ShutView(InRoom(0, 0, 10, 10), target);
    ASSERT_EQ(CountSightWedges().views_made, 1);
    struct Case
    {
        Spot looker;
        bool blind;
        const char *why;
    };
    const Case kCases[] = {
        {InRoom(2, 5, 128, 128), false, "in line with the east doorways"},
        {InRoom(5, 2, 100, 150), false, "in line with the north doorways"},
        {InRoom(2, 3, 40, 160), false, "the next room beside its doorway, seen through it"},
        {InRoom(2, 4, 230, 230), true, "two rooms on, behind the next room's east wall"},
        {InRoom(4, 4, 10, 245), true, "a room diagonally off, in its far corner"},
        {InRoom(2, 2, 10, 10), false, "the target's own room"},
    };
    for (const Case &c : kCases)
        EXPECT_EQ(ShutView(c.looker, target), c.blind) << c.why;
    StopLevelRunner();
}

TEST_F(SightWedgesTest, ATargetStandingInAWallGetsNoView)
{
    if (!StartCrowdedMap())
        GTEST_SKIP() << "freedoom2.wad is not installed";
    // Inside the wall east of room (2, 2), south of its doorway.
    const Spot target{2 * kRoomStep + kRoomInside + 256 + 8, 2 * kRoomStep + kRoomInside + 40};
    const Spot looker = InRoom(2, 4, 230, 230);
    for (int ask = 0; ask < 3 * kAsksBeforeView; ask++)
        EXPECT_FALSE(ShutView(looker, target));
    EXPECT_EQ(CountSightWedges().views_made, 0);
    EXPECT_GE(CountSightWedges().views_refused, 1);
    StopLevelRunner();
}
}  // namespace
