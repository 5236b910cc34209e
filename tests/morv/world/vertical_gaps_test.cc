// Extrafloors and vertical gaps: attaching, ordering, the region properties beneath each
// extrafloor, the gaps of sectors and lines, and where an object is placed in a sector.

#include "morv/world/vertical_gaps.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "ddf/line_type.h"
#include "morv/test_support.h"
#include "morv/world/map_object.h"
#include "morv/world/slider_move.h"
#include "morv/world/world_test_support.h"

using ::testing::HasSubstr;

namespace
{
constexpr int kThin = kExtraFloorTypePresent;
constexpr int kThick = kExtraFloorTypePresent | kExtraFloorTypeThick;
constexpr int kLiquid = kThick | kExtraFloorTypeLiquid;

std::vector<HeightGap> Gaps(const HeightGap *gaps, int count)
{
    return std::vector<HeightGap>(gaps, gaps + count);
}

MATCHER_P2(GapIs, floor, ceiling, "")
{
    return arg.floor == floor && arg.ceiling == ceiling;
}

class VerticalGapsTest : public ::testing::Test
{
protected:
    void TearDown() override { FreeTestLevel(); }

    // Two sectors side by side, each with room for the given number of extrafloors, and as
    // many control sectors.
    void BuildTwoRooms(int extrafloors_each = 4)
    {
        GridLevelOptions options;
        options.columns = 2;
        options.extrafloor_slots = extrafloors_each;
        options.control_sectors = 2 * extrafloors_each;
        BuildGridLevel(options);
        left_ = GridSector(0, 0);
        right_ = GridSector(1, 0);
        between_ = LineBetween(left_, right_);
    }

    // Attaches an extrafloor of the type from `bottom` to `top` (the control sector's floor
    // and ceiling) to the sector.
    extrafloor_t *Attach(sector_t *sector, int type, float bottom, float top)
    {
        line_types_.emplace_back(new LineType);
        line_types_.back()->ef_.type_ = type;
        sector_t *const control = ControlSector(next_control_);
        line_t *const line = ControlLine(next_control_++);
        SetSectorHeights(control, bottom, top);
        line->special = line_types_.back().get();
        AttachExtrafloor(sector, line);
        return sector->extrafloor_first + sector->extrafloor_used - 1;
    }

    sector_t *left_ = nullptr;
    sector_t *right_ = nullptr;
    line_t *between_ = nullptr;
    int next_control_ = 0;
    std::vector<std::unique_ptr<LineType>> line_types_;
};

TEST_F(VerticalGapsTest, ClosedDoorBlocksUnlessASideIsSloped)
{
    BuildTwoRooms();
    SetSectorHeights(right_, 0, 0);
    RecalcAllGaps();
    EXPECT_EQ(right_->gap_count, 0);
    EXPECT_TRUE(between_->blocked);
    EXPECT_EQ(between_->gap_count, 0);

    left_->floor_slope = new SlopePlane{0, 0, 0, 256, 0, 16};  // freed with the level
    RecalcAllGaps();
    EXPECT_FALSE(between_->blocked);
    EXPECT_EQ(between_->gap_count, 0);
}

TEST_F(VerticalGapsTest, ExtrafloorsShapeSectorAndLineGaps)
{
    BuildTwoRooms();
    Attach(left_, kThin, 64, 64);                                // splits the gap in two
    Attach(left_, kThick | kExtraFloorTypeSeeThrough, 90, 100);  // sight passes, movement not
    Attach(right_, kLiquid | kExtraFloorTypeWater, 0, 32);       // liquids never close lines
    RecalcAllGaps();
    EXPECT_THAT(Gaps(left_->gaps, left_->gap_count),
                ::testing::ElementsAre(GapIs(0.0f, 64.0f), GapIs(64.0f, 128.0f)));
    EXPECT_THAT(Gaps(right_->gaps, right_->gap_count),
                ::testing::ElementsAre(GapIs(32.0f, 128.0f)));
    EXPECT_FALSE(between_->blocked);
    EXPECT_THAT(
        Gaps(between_->gaps, between_->gap_count),
        ::testing::ElementsAre(GapIs(0.0f, 64.0f), GapIs(64.0f, 90.0f), GapIs(100.0f, 128.0f)));
}

TEST_F(VerticalGapsTest, EqualBottomsKeepTheirAttachOrder)
{
    BuildTwoRooms();
    extrafloor_t *const high = Attach(left_, kThick, 40, 60);
    extrafloor_t *const first = Attach(left_, kThin, 20, 20);
    extrafloor_t *const second = Attach(left_, kThin, 20, 20);
    extrafloor_t *const low = Attach(left_, kThin, 10, 10);
    std::vector<extrafloor_t *> order;
    for (extrafloor_t *ef = left_->bottom_ef; ef != nullptr; ef = ef->higher)
        order.push_back(ef);
    EXPECT_THAT(order, ::testing::ElementsAre(low, first, second, high));
    EXPECT_EQ(left_->top_ef, high);
    EXPECT_EQ(high->lower, second);
    // The control sector chains its extrafloors newest first.
    EXPECT_EQ(ControlSector(0)->control_floors, high);
}

TEST_F(VerticalGapsTest, WaterIsFloorOnlyForWaterWalkersInPlacement)
{
    BuildTwoRooms();
    Attach(left_, kLiquid | kExtraFloorTypeWater, 0, 32);
    Attach(left_, kLiquid, 40, 48);  // not water: never floor
    RecalcAllGaps();
    MapObject walker;
    walker.height = 16;
    walker.extendedflags = kExtendedFlagWaterWalker;
    MapObject swimmer;
    swimmer.height = 16;
    float floor, ceiling;
    EXPECT_EQ(PlaceInSectorGap(&walker, left_, 50, &floor, &ceiling, 0, 0), 50.0f);
    EXPECT_EQ(floor, 32.0f);
    EXPECT_EQ(ceiling, 128.0f);
    PlaceInSectorGap(&swimmer, left_, 50, &floor, &ceiling, 0, 0);
    EXPECT_EQ(floor, 0.0f);
    EXPECT_THAT(Gaps(between_->gaps, between_->gap_count),
                ::testing::ElementsAre(GapIs(0.0f, 128.0f)));
}

TEST_F(VerticalGapsTest, PlacementResolvesTheFloorAndCeilingHeights)
{
    BuildTwoRooms();
    Attach(left_, kThin, 32, 32);
    RecalcAllGaps();
    MapObject mo;
    mo.height = 56;
    float floor, ceiling;
    EXPECT_EQ(PlaceInSectorGap(&mo, left_, kOnCeilingZ, &floor, &ceiling, 0, 0), 72.0f);
    EXPECT_EQ(floor, 32.0f);  // the gap that holds [72, 128]
    EXPECT_EQ(ceiling, 128.0f);
    // On the floor, too tall for the low gap: the gap that is tall enough, z unchanged.
    EXPECT_EQ(PlaceInSectorGap(&mo, left_, kOnFloorZ, &floor, &ceiling, 0, 0), 0.0f);
    EXPECT_EQ(floor, 32.0f);
    mo.height = 16;
    EXPECT_EQ(PlaceInSectorGap(&mo, left_, kOnFloorZ, &floor, &ceiling, 0, 0), 0.0f);
    EXPECT_EQ(ceiling, 32.0f);
    // Floor offsets of a sloped floor raise the gap but not the resolved floor height.
    EXPECT_EQ(PlaceInSectorGap(&mo, right_, kOnFloorZ, &floor, &ceiling, 8, 4), 0.0f);
    EXPECT_EQ(floor, 8.0f);
    EXPECT_EQ(ceiling, 124.0f);
    // A closed sector has no gap: everything at the floor.
    SetSectorHeights(right_, 16, 16);
    EXPECT_EQ(PlaceInSectorGap(&mo, right_, 40, &floor, &ceiling, 0, 0), 16.0f);
    EXPECT_EQ(floor, 16.0f);
    EXPECT_EQ(ceiling, 16.0f);
}

TEST_F(VerticalGapsTest, SlidingDoorsOpenTheLineLateAndCloseItEarly)
{
    BuildTwoRooms();
    LineType door;
    between_->slide_door = &door;
    RecalcLineGaps(between_);
    EXPECT_EQ(between_->gap_count, 0);  // no door moving: closed

    slider_move_t move;
    move.target = 100;
    between_->slider_move = &move;
    struct Case
    {
        int direction;
        float opening;
        int gaps;
    } const cases[] = {
        {1, 40, 0}, {1, 50, 1}, {-1, 70, 0}, {-1, 80, 1}, {0, 10, 1},
    };
    for (const Case &c : cases)
    {
        move.direction = c.direction;
        move.opening = c.opening;
        RecalcLineGaps(between_);
        EXPECT_FALSE(between_->blocked);
        EXPECT_EQ(between_->gap_count, c.gaps) << c.direction << " at " << c.opening;
    }
    between_->slider_move = nullptr;
}

TEST_F(VerticalGapsTest, SolidExtrafloorsStuckInPlanesOrEachOtherAreWarnedAbout)
{
    BuildTwoRooms();
    MessageCapture capture;
    Attach(left_, kThick, 100, 200);
    Attach(left_, kThick, -10, 10);
    Attach(left_, kThick, 20, 50);
    Attach(left_, kThick, 40, 60);
    EXPECT_THAT(capture.Text(),
                HasSubstr("WARNING: Extrafloor with z range of 100 / 200 is stuck in sector #0's "
                          "ceiling.\n"));
    EXPECT_THAT(capture.Text(),
                HasSubstr("WARNING: Extrafloor with z range of -10 / 10 is stuck in sector #0's "
                          "floor.\n"));
    EXPECT_THAT(capture.Text(),
                HasSubstr("WARNING: Extrafloor with z range of 40 / 60 is stuck in sector #0 in "
                          "another extrafloor.\n"));
    EXPECT_EQ(left_->extrafloor_used, 4);  // attached anyway
}

TEST_F(VerticalGapsTest, InvertedThickExtrafloorAndSlotOverflowAreFatal)
{
    BuildTwoRooms(1);
    EXPECT_EXIT(Attach(right_, kThick, 100, 50), ::testing::ExitedWithCode(1),
                HasSubstr("Bad Extrafloor in sector #1: z range is 100 / 50\n"));
    Attach(right_, kThin, 10, 10);
    EXPECT_EXIT(Attach(right_, kThin, 20, 20), ::testing::ExitedWithCode(1),
                HasSubstr("INTERNAL ERROR: extrafloor overflow in sector 1\n"));
}

TEST_F(VerticalGapsTest, RegionPropertiesPassDownThroughFloodersAndUnshadedExtrafloors)
{
    BuildTwoRooms(4);
    extrafloor_t *const plain_top = Attach(left_, kThick, 96, 100);
    extrafloor_t *const unshaded = Attach(left_, kThick | kExtraFloorTypeNoShade, 64, 70);
    extrafloor_t *const flooder = Attach(left_, kThick | kExtraFloorTypeFlooder, 32, 40);
    extrafloor_t *const plain_low = Attach(left_, kThick, 16, 20);
    PropagateRegionProperties(left_);
    auto own = [](const extrafloor_t *ef) { return &ef->ef_line->front_sector->props; };
    EXPECT_EQ(plain_top->p, own(plain_top));
    EXPECT_EQ(unshaded->p, own(plain_top));  // takes the one above
    EXPECT_EQ(flooder->p, own(flooder));
    EXPECT_EQ(plain_low->p, own(flooder));  // flooded from above
    EXPECT_EQ(left_->p, &left_->props);

    // A liquid flooder at the ceiling floods the whole sector.
    extrafloor_t *const surface = Attach(right_, kLiquid | kExtraFloorTypeFlooder, 128, 140);
    extrafloor_t *const below = Attach(right_, kThick, 50, 60);
    PropagateRegionProperties(right_);
    EXPECT_EQ(right_->p, own(surface));
    EXPECT_EQ(below->p, own(surface));
}

TEST_F(VerticalGapsTest, GapWorkIsSizedByTheSectorNotByAFixedBuffer)
{
    // 150 thin extrafloors in one sector: 151 gaps, beyond any 100-gap work buffer.
    GridLevelOptions options;
    options.ceiling = 1024;
    options.extrafloor_slots = 150;
    options.control_sectors = 150;
    BuildGridLevel(options);
    sector_t *const sector = GridSector(0, 0);
    LineType thin;
    thin.ef_.type_ = kThin;
    for (int i = 0; i < 150; i++)
    {
        SetSectorHeights(ControlSector(i), 5.0f * (i + 1), 5.0f * (i + 1));
        ControlLine(i)->special = &thin;
        AttachExtrafloor(sector, ControlLine(i));
    }
    RecalcSectorGaps(sector);
    ASSERT_EQ(sector->gap_count, 151);
    for (int i = 0; i < 151; i++)
    {
        EXPECT_EQ(sector->gaps[i].floor, 5.0f * i);
        EXPECT_EQ(sector->gaps[i].ceiling, i == 150 ? 1024.0f : 5.0f * (i + 1));
    }
}

TEST(GapArithmeticTest, SubtractionAndSpanChoice)
{
    HeightGap gaps[4] = {{0, 100}};
    int count = SubtractFromGaps(gaps, 1, 40, 60);
    ASSERT_EQ(count, 2);
    EXPECT_THAT(Gaps(gaps, count),
                ::testing::ElementsAre(GapIs(0.0f, 40.0f), GapIs(60.0f, 100.0f)));
    count = SubtractFromGaps(gaps, count, -10, 40);  // covers the first gap
    EXPECT_THAT(Gaps(gaps, count), ::testing::ElementsAre(GapIs(60.0f, 100.0f)));
    count = SubtractFromGaps(gaps, count, 100, 120);  // touches only: no change
    EXPECT_THAT(Gaps(gaps, count), ::testing::ElementsAre(GapIs(60.0f, 100.0f)));

    const HeightGap three[3] = {{0, 20}, {30, 40}, {60, 200}};
    struct Case
    {
        float bottom, top;
        int chosen;
    } const cases[] = {
        {65, 100, 2},  // held by a gap
        {25, 35, 1},   // none holds it, none too short to matter: the nearest floor
        {22, 60, 2},   // only the last is tall enough
        {-5, 300, 0},  // none tall enough: the nearest floor
        {25, 30, 1},   // tall enough: the nearest of those (30 beats 0)
    };
    for (const Case &c : cases)
        EXPECT_EQ(PickGapForSpan(three, 3, c.bottom, c.top), c.chosen) << c.bottom << ".." << c.top;
    EXPECT_EQ(PickGapForSpan(three, 0, 0, 1), -1);
    EXPECT_EQ(PickGapForSpan(three, 1, 500, 600), 0);
}
}  // namespace
