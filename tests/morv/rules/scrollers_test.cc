// The scrollers and the specials ticker on grid levels built in the test: two rooms west and
// east with one control sector, wall parts with and without an image.

#include "morv/rules/scrollers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ddf/line_type.h"
#include "morv/images/image_records.h"
#include "morv/rules/line_effects.h"
#include "morv/rules/specials_ticker.h"
#include "morv/world/world_test_support.h"

namespace
{
// Runs the scrollers for a counted number of tics and compares offsets with sums worked out by
// hand. A record in line_scrollers or sector_scrollers describes extra speed, and the wall or
// sector it moves must also be in scrolling_lines or scrolling_sectors. TickSpecials first turns
// the records into the extra of this tic and then moves the offsets by base plus extra. Controlled
// scrollers are made by ApplySectorEffect and follow the height of a control sector. The lists are
// global and point into the level, so TearDown clears them before freeing it.
class ScrollersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GridLevelOptions options;
        options.columns = 2;
        options.control_sectors = 1;
        BuildGridLevel(options);
        west_ = GridSector(0, 0);
        east_ = GridSector(1, 0);
        control_ = ControlSector(0);
        source_ = ControlLine(0);
        wall_ = LineBetween(west_, east_);
        // The sides hold a bare pointer to this image. As a member it is destroyed after TearDown,
        // when the level that used it is already gone.
        image_.reset(NewImageRecord(64, 128, kOpacitySolid));
    }
    void TearDown() override
    {
        ClearScrollers();
        FreeTestLevel();
    }

    // Both sides of the wall get an image on the middle and bottom; the tops stay bare.
    void GiveWallImages()
    {
        for (side_t *side : wall_->side)
        {
            side->middle.image = image_.get();
            side->bottom.image = image_.get();
        }
    }
    static void RunTics(int count)
    {
        for (int i = 0; i < count; i++)
            TickSpecials();
    }

    sector_t *west_ = nullptr, *east_ = nullptr, *control_ = nullptr;
    line_t *source_ = nullptr, *wall_ = nullptr;
    std::unique_ptr<Image> image_;
};

// Each scroller step has to come before the step that moves its lines or sectors; the other way
// round, the extra of a tic would be missing from that tic's movement.
TEST_F(ScrollersTest, TickerRunsItsStepsInOrder)
{
    const char *const expected[] = {"LevelTimer",      "LightFollowsDoor", "LineScrollers",
                                    "ScrollingLines",  "SectorScrollers",  "ScrollingSectors",
                                    "RunButtons"};
    const SpecialsTickStepList steps = SpecialsTickSteps();
    ASSERT_EQ(steps.count, sizeof(expected) / sizeof(expected[0]));
    for (size_t i = 0; i < steps.count; i++)
        EXPECT_STREQ(steps.steps[i].name, expected[i]) << i;
}

// The right_ values move side 0 and the left_ values side 1. After three tics the right side is at
// 3 * 1 and the left at 3 * -2, with old_offset one tic behind at 2. A wall listed twice would
// move twice as far, which is why the second AddScrollingLine must change nothing.
TEST_F(ScrollersTest, PlainLineScrollerMovesOnlyPartsWithAnImage)
{
    GiveWallImages();
    LineScroller record;
    record.line = wall_;
    record.right_x = 1;
    record.left_y = -2;
    line_scrollers.push_back(record);
    AddScrollingLine(wall_);
    AddScrollingLine(wall_);  // held once
    EXPECT_EQ(scrolling_lines.size(), 1u);
    RunTics(3);
    const side_t &right = *wall_->side[0];
    const side_t &left = *wall_->side[1];
    EXPECT_FLOAT_EQ(right.middle.offset[0], 3);
    EXPECT_FLOAT_EQ(right.bottom.offset[0], 3);
    EXPECT_FLOAT_EQ(right.middle.old_offset[0], 2);
    EXPECT_FLOAT_EQ(right.top.offset[0], 0);
    EXPECT_FLOAT_EQ(left.middle.offset[1], -6);
    EXPECT_FLOAT_EQ(left.middle.offset[0], 0);
    EXPECT_FLOAT_EQ(left.top.offset[1], 0);
    // The extra is used up within its tic; left standing, it would be added again in the next one
    // and the wall would speed up.
    EXPECT_FLOAT_EQ(right.middle.net_scroll[0], 0);
}

// The record alone is not enough: as the wall is in no list, its extra is neither collected nor
// applied.
TEST_F(ScrollersTest, EmptyScrollingLineListAppliesNoRecord)
{
    GiveWallImages();
    LineScroller record;
    record.line = wall_;
    record.right_x = 1;
    line_scrollers.push_back(record);
    RunTics(2);
    EXPECT_FLOAT_EQ(wall_->side[0]->middle.net_scroll[0], 0);
    EXPECT_FLOAT_EQ(wall_->side[0]->middle.offset[0], 0);
}

TEST_F(ScrollersTest, BaseScrollIsRestoredFromTheSavedSpeedEachTic)
{
    GiveWallImages();
    // Only the middle gets a speed, so the bottom stays at 0 although it too has an image.
    AddSideScroll(wall_->side[0], kLinePartRightMiddle, 2, 0);
    AddScrollingLine(wall_);
    RunTics(1);
    EXPECT_FLOAT_EQ(wall_->side[0]->middle.offset[0], 2);
    EXPECT_TRUE(wall_->old_stored);
    // A stray change of the base speed lasts only until the next tic restores it.
    wall_->side[0]->middle.scroll[0] = 50;
    // The second tic adds the saved 2 and reaches 4; with the stray speed it would have reached
    // 52.
    RunTics(1);
    EXPECT_FLOAT_EQ(wall_->side[0]->middle.offset[0], 4);
    EXPECT_FLOAT_EQ(wall_->side[0]->bottom.offset[0], 0);
}

TEST_F(ScrollersTest, SideScrollSelectsPartsByBitsOrAllForZero)
{
    side_t &side = *wall_->side[0];
    // Speeds add up per part. Zero selects all three parts and gives each 1 on both axes; the bits
    // then add 2 along x to top and bottom, which makes 3, and leave the middle at 1. A null side
    // is ignored.
    AddSideScroll(&side, 0, 1, 1);
    AddSideScroll(&side, kLinePartRightUpper | kLinePartRightLower, 2, 0);
    AddSideScroll(nullptr, 0, 5, 5);
    EXPECT_FLOAT_EQ(side.top.scroll[0], 3);
    EXPECT_FLOAT_EQ(side.middle.scroll[0], 1);
    EXPECT_FLOAT_EQ(side.bottom.scroll[0], 3);
    EXPECT_FLOAT_EQ(side.bottom.scroll[1], 1);
}

// A control sector whose floor rises by 8 drives a floor scroller of source dx 64.
class ControlledScrollerTest : public ScrollersTest
{
protected:
    // The source line's vector sets the rate: a dx of 64 gives -2 of floor scroll per unit the
    // control floor rises, so a rise of 8 gives -16.
    void MakeFloorScroller(int scroll_type)
    {
        type_.sector_effect_ = kSectorEffectScrollFloor;
        type_.scroll_type_ = scroll_type;
        source_->dx = 64;
        source_->dy = 0;
        ApplySectorEffect(east_, source_, &type_);
    }
    // The floor offset's change in each of the tics; the control floor rises by 8 in the
    // second tic and then stays.
    std::vector<float> FloorSteps(int tics)
    {
        std::vector<float> steps;
        for (int tic = 1; tic <= tics; tic++)
        {
            // The floor moves before the tic runs, so the change is seen in that same tic, the
            // second entry of the result.
            if (tic == 2)
                control_->f_h += 8;
            const float before = east_->floor.offset[0];
            TickSpecials();
            steps.push_back(east_->floor.offset[0] - before);
        }
        return steps;
    }

    LineType type_;
};

// The speed is the height change since the previous tic. The rise of 8 therefore shows once as
// -16, and a control floor at rest gives 0.
TEST_F(ControlledScrollerTest, DisplaceScrollerMovesOnlyInTheTicOfTheMove)
{
    MakeFloorScroller(kScrollTypeDisplace);
    ASSERT_EQ(sector_scrollers.size(), 1u);
    EXPECT_EQ(sector_scrollers[0].control_sector, control_);
    EXPECT_EQ(FloorSteps(4), (std::vector<float>{0, -16, 0, 0}));
}

// Height changes are added to a speed that is kept, so the -16 from the second tic goes on after
// the floor has stopped.
TEST_F(ControlledScrollerTest, AccelScrollerKeepsScrollingAfterTheMoveStops)
{
    MakeFloorScroller(kScrollTypeAccel);
    EXPECT_EQ(FloorSteps(5), (std::vector<float>{0, -16, -16, -16, -16}));
}

TEST_F(ControlledScrollerTest, SettlingAnAccelScrollerFoldsTheDistanceIntoItsBaseSpeed)
{
    MakeFloorScroller(kScrollTypeAccel);
    // Only the address is used, as a mover distinct from null. There is no plane_move_t behind it,
    // so it may be compared but not read.
    char mover_storage = 0;
    const plane_move_t *const mover = reinterpret_cast<const plane_move_t *>(&mover_storage);
    control_->f_h += 8;
    SettleAccelScrollers(mover);  // not this control sector's mover: nothing
    EXPECT_FLOAT_EQ(east_->floor.scroll[0], 0);
    // Makes the mover the control floor's own, so the second call finds its scroller and moves the
    // 8 units of rise into the base speed as 8 * -2.
    control_->floor_move = const_cast<plane_move_t *>(mover);
    SettleAccelScrollers(mover);
    EXPECT_FLOAT_EQ(east_->floor.scroll[0], -16);
    // The saved speed has to change along with the live one, or the next restore would undo the
    // settling.
    EXPECT_FLOAT_EQ(east_->floor.old_scroll[0], -16);
    // The made-up mover must not be found when the level is freed.
    control_->floor_move = nullptr;
}

// The starting offsets are not zero, which shows that the base speed is not derived from them.
// Four tics at 1.5 take the floor from 17 to 23, with old_offset at 21.5, and the ceiling goes
// from -3 to 5 on the record's 2 alone.
TEST_F(ScrollersTest, ScrollingSectorKeepsItsBaseSpeedWhateverItsOffsets)
{
    east_->floor.offset[0] = 17;
    east_->ceil.offset[1] = -3;
    east_->floor.scroll[0] = 1.5f;
    east_->props.push[0] = 0.25f;
    SectorScroller record;
    record.sector = east_;
    record.ceiling_y = 2;
    record.push_y = 0.5f;
    sector_scrollers.push_back(record);
    AddScrollingSector(east_);
    AddScrollingSector(east_);
    EXPECT_EQ(scrolling_sectors.size(), 1u);
    RunTics(4);
    EXPECT_FLOAT_EQ(east_->floor.offset[0], 17 + 4 * 1.5f);
    EXPECT_FLOAT_EQ(east_->floor.old_offset[0], 17 + 3 * 1.5f);
    EXPECT_FLOAT_EQ(east_->ceil.offset[1], -3 + 4 * 2);
    // The push of a tic is the base push plus this tic's extra.
    EXPECT_FLOAT_EQ(east_->props.push[0], 0.25f);
    EXPECT_FLOAT_EQ(east_->props.push[1], 0.5f);
    EXPECT_FLOAT_EQ(east_->props.net_push[1], 0);
}
}  // namespace
