// Sliding doors on a row of three 64-unit test sectors: the opening steps to 90 % of the
// line, waits, closes; things in the doorway keep it open; a last use opens it for good; the
// line passes only once the door is open far enough; and bad restored doors stop clearly.

#include "morv/rules/sliding_doors.h"

#include <gtest/gtest.h>

#include "ddf/line_type.h"
#include "morv/images/image_records.h"
#include "morv/rules/player.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/world_test_support.h"

namespace
{
// The door is the 64-unit line between the first two rooms. The player waits in the third room,
// clear of the doorway, so only things a test spawns at x 64 can block it.
class SlidingDoorTest : public ShippedThingsTest
{
protected:
    void SetUp() override
    {
        GridLevelOptions options;
        options.columns = 3;
        options.cell_size = 64;
        BuildGridLevel(options);
        door_ = LineBetween(GridSector(0, 0), GridSector(1, 0));
        // A count that does not run out, so the door stays usable; the test of the last use sets 1
        // instead.
        door_->count = -1;
        type_.slider_.type_ = kSlidingDoorLeft;
        type_.slider_.distance_ = 0.9f;
        // The target is 0.9 * 64 = 57.6. At 4 units a tic, 14 steps reach 56 and the 15th is cut
        // off at 57.6.
        type_.slider_.speed_ = 4;
        type_.slider_.pause_time_ = 20;
        door_->slide_door = &type_;
        // The gaps are worked out again after slide_door is set, so the line starts shut although
        // both rooms are open.
        RecalcAllGaps();
        player_thing_ = Spawn("OUR_HERO", 160, 32);
        player_thing_->player_ = &player_;
    }
    // The thing lets go of player_, a fixture member, and the sliders are deleted before the lines
    // they refer to are freed.
    void TearDown() override
    {
        player_thing_->player_ = nullptr;
        DeleteAllSliders();
        FreeTestLevel();
    }

    static void RunTics(int count)
    {
        for (int tic = 0; tic < count; tic++)
            RunActiveSliders();
    }
    slider_move_t *Slider() const { return door_->slider_move; }

    line_t *door_ = nullptr;
    LineType type_;
    Player player_;
    MapObject *player_thing_ = nullptr;
};

TEST_F(SlidingDoorTest, ADoorOpensInFifteenStepsWaitsAndCloses)
{
    EXPECT_EQ(door_->gap_count, 0) << "a closed door";
    ASSERT_TRUE(RunSlidingDoor(door_, door_, player_thing_, &type_));
    ASSERT_NE(Slider(), nullptr);
    EXPECT_FLOAT_EQ(Slider()->target, 57.6f);
    EXPECT_FALSE(RunSlidingDoor(door_, door_, player_thing_, &type_)) << "still opening";
    // Half of 57.6 is 28.8: seven steps give 28 and still block the line, the eighth gives 32 and
    // lets things pass.
    RunTics(7);
    EXPECT_EQ(Slider()->opening, 28);
    EXPECT_EQ(door_->gap_count, 0) << "below half the opening";
    RunTics(1);
    EXPECT_EQ(door_->gap_count, 1) << "half open";
    RunTics(6);
    EXPECT_EQ(Slider()->direction, 1);
    RunTics(1);
    EXPECT_EQ(Slider()->direction, 0) << "fully open after the 15th step";
    EXPECT_FLOAT_EQ(Slider()->opening, 57.6f);
    RunTics(20);
    EXPECT_EQ(Slider()->direction, -1);
    RunTics(4);  // 41.6: below three quarters of 57.6
    EXPECT_EQ(door_->gap_count, 0) << "a closing door shuts the line early";
    // 15 closing steps make 60 units, more than the 57.6 to cover, so the slider ends and is
    // removed. The line keeps slide_door and can be opened again.
    RunTics(11);
    EXPECT_EQ(Slider(), nullptr);
    EXPECT_TRUE(ActiveSliders().empty());
    EXPECT_EQ(door_->slide_door, &type_);
}

TEST_F(SlidingDoorTest, AThingInTheDoorwayKeepsItOpenAndPushesAClosingDoorBack)
{
    ASSERT_TRUE(RunSlidingDoor(door_, door_, player_thing_, &type_));
    // Leaves one tic of the 20-tic wait, so the imp arrives just before the door would close.
    RunTics(15 + 19);
    MapObject *const imp = Spawn("IMP", 64, 32);
    for (int round = 0; round < 3; round++)
    {
        RunTics(1);
        EXPECT_EQ(Slider()->direction, 0);
        EXPECT_EQ(Slider()->waited, 11);
        // Ten tics bring the count from 11 back to 1, so each round meets the same last tic of
        // waiting with the imp still in the way.
        RunTics(10);
    }
    DespawnMapObject(imp);
    RunTics(1);
    EXPECT_EQ(Slider()->direction, -1);
    // Three steps down from 57.6 leave 45.6. The blocked tic then raises it to 49.6 and keeps the
    // direction, so the door tries to close again on the next tic.
    RunTics(3);
    const float closing = Slider()->opening;
    MapObject *const blocker = Spawn("OUR_HERO", 64, 32);
    RunTics(1);
    EXPECT_FLOAT_EQ(Slider()->opening, closing + 4) << "moved back one step";
    EXPECT_EQ(Slider()->direction, -1);
    DespawnMapObject(blocker);
}

TEST_F(SlidingDoorTest, APlayersUseEndsTheWaitButAMonstersDoesNot)
{
    ASSERT_TRUE(RunSlidingDoor(door_, door_, player_thing_, &type_));
    RunTics(15);
    ASSERT_EQ(Slider()->direction, 0);
    MapObject *const imp = Spawn("IMP", 160, 100);
    EXPECT_FALSE(RunSlidingDoor(door_, door_, imp, &type_));
    EXPECT_EQ(Slider()->waited, 20);
    EXPECT_TRUE(RunSlidingDoor(door_, door_, player_thing_, &type_));
    // The closing starts on the next tic, 19 tics before the wait would have ended by itself.
    RunTics(1);
    EXPECT_EQ(Slider()->direction, -1);
    DespawnMapObject(imp);
}

TEST_F(SlidingDoorTest, ALastUseOpensTheDoorForGood)
{
    door_->count = 1;
    door_->special = &type_;
    Image door_image;
    door_->side[0]->middle.image = &door_image;
    door_->side[1]->middle.image = &door_image;
    ASSERT_TRUE(RunSlidingDoor(door_, door_, player_thing_, &type_));
    // With the last use spent, the 15th step removes the slider where other doors would start to
    // wait. It also takes the special, the door type and both middle images off the line.
    RunTics(15);
    EXPECT_EQ(Slider(), nullptr);
    EXPECT_TRUE(ActiveSliders().empty());
    EXPECT_EQ(door_->special, nullptr);
    EXPECT_EQ(door_->slide_door, nullptr);
    EXPECT_EQ(door_->side[0]->middle.image, nullptr);
    EXPECT_EQ(door_->side[1]->middle.image, nullptr);
    EXPECT_EQ(door_->gap_count, 1);
}

TEST_F(SlidingDoorTest, AOneSidedLineIsNoDoorAndABadDirectionStops)
{
    EXPECT_FALSE(RunSlidingDoor(&level_lines[0], nullptr, nullptr, &type_));
    // Built by hand as a loaded game might leave it; AddActiveSlider links it to its line, and
    // DeleteAllSliders frees it in TearDown.
    slider_move_t *const restored = new slider_move_t();
    restored->info = &type_.slider_;
    restored->line = door_;
    restored->direction = 3;
    AddActiveSlider(restored);
    EXPECT_EQ(door_->slider_move, restored);
    // Only 1, 0 and -1 are known directions. The exit happens in the child process of the death
    // test, so this process goes on to TearDown.
    EXPECT_EXIT(RunActiveSliders(), ::testing::ExitedWithCode(1), "MoveSlider: Unknown direction 3");
}
}  // namespace
