// Sector lights, the surrounding-light queries, the rooms lit by opening doors and the
// ambient sounds, on grid levels built in the test: a row of three rooms west to east,
// their lights set per test.

#include "morv/rules/sector_lights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "ddf/plane_mover.h"
#include "morv/core/settings.h"
#include "morv/rules/ambient_sounds.h"
#include "morv/rules/level_ticker.h"
#include "morv/world/world_test_support.h"

namespace
{
class SectorLightsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GridLevelOptions options;
        options.columns = 3;
        BuildGridLevel(options);
        west_ = GridSector(0, 0);
        middle_ = GridSector(1, 0);
        east_ = GridSector(2, 0);
        SetLights(100, 160, 50);
        level_time = 0;
    }
    void TearDown() override
    {
        DestroyAllSectorLights();
        ClearLightFollowsDoor();
        DestroyAllAmbientEntries();
        reduce_flash = 0;
        level_time = 0;
        FreeTestLevel();
    }

    void SetLights(int west, int middle, int east)
    {
        west_->props.lightlevel_i = west;
        middle_->props.lightlevel_i = middle;
        east_->props.lightlevel_i = east;
    }
    // Gives the sectors the tag and links them in array order, as level loading does.
    static void TagSectors(int tag, const std::vector<sector_t *> &sectors)
    {
        for (size_t i = 0; i < sectors.size(); i++)
        {
            sectors[i]->tag = tag;
            sectors[i]->tag_next = i + 1 < sectors.size() ? sectors[i + 1] : nullptr;
        }
    }
    static lightdef_c Light(int type, int dark_time, int bright_time, int step = 8, int sync = 0)
    {
        lightdef_c light;
        light.type_ = type;
        light.dark_time_ = dark_time;
        light.bright_time_ = bright_time;
        light.step_ = step;
        light.sync_ = sync;
        return light;
    }
    // The sector's level after each of the tics.
    static std::vector<int> LevelsOver(const sector_t *sector, int tics)
    {
        std::vector<int> levels;
        for (int tic = 0; tic < tics; tic++)
        {
            RunLights();
            level_time++;
            levels.push_back(sector->props.lightlevel_i);
        }
        return levels;
    }

    sector_t *west_ = nullptr, *middle_ = nullptr, *east_ = nullptr;
};

TEST_F(SectorLightsTest, SurroundingLightLooksAcrossTwoSidedLinesOnly)
{
    // The middle room sees both neighbours; the west room only the middle one, its other
    // walls are one-sided.
    EXPECT_EQ(FindMinimumSurroundingLight(middle_, 255), 50);
    EXPECT_EQ(FindMaximumSurroundingLight(middle_, 0), 100);
    EXPECT_EQ(FindMinimumSurroundingLight(west_, 255), 160);
    EXPECT_EQ(FindMinimumSurroundingLight(west_, 90), 90);
    EXPECT_EQ(FindMaximumSurroundingLight(east_, 200), 200);
}

TEST_F(SectorLightsTest, FadeStepsToItsTargetAndThenStopsForReuse)
{
    SetLights(100, 96, 50);
    lightdef_c fade = Light(kLightTypeFade, 0, 2, 16);
    fade.level_ = 160;
    ASSERT_TRUE(AddSectorLight(middle_, &fade));
    const std::vector<int> levels = LevelsOver(middle_, 10);
    const std::vector<int> expected = {96, 112, 112, 128, 128, 144, 144, 160, 160, 160};
    EXPECT_EQ(levels, expected);
    ASSERT_EQ(active_lights.size(), 1u);
    EXPECT_EQ(active_lights.front().count, 0);  // inactive since tic 10

    // A new effect, even on another sector, takes the inactive record.
    lightdef_c set = Light(kLightTypeSet, 0, 3);
    set.level_ = 20;
    AddSectorLight(east_, &set);
    EXPECT_EQ(active_lights.size(), 1u);
    EXPECT_EQ(active_lights.front().sector, east_);
}

TEST_F(SectorLightsTest, NewFadeOnAFadingSectorReplacesTheOldEffect)
{
    lightdef_c up = Light(kLightTypeFade, 0, 4, 8);
    up.level_ = 255;
    lightdef_c down = Light(kLightTypeFade, 0, 4, 8);
    down.level_ = 0;
    AddSectorLight(middle_, &up);
    LevelsOver(middle_, 4);
    EXPECT_EQ(middle_->props.lightlevel_i, 168);
    AddSectorLight(middle_, &down);
    ASSERT_EQ(active_lights.size(), 1u);
    EXPECT_EQ(active_lights.front().type, &down);
    EXPECT_EQ(active_lights.front().minlight, 168);
    LevelsOver(middle_, 4);
    EXPECT_EQ(middle_->props.lightlevel_i, 160);
}

TEST_F(SectorLightsTest, SetChangesAfterItsBrightTimeAndNeverWithoutOne)
{
    lightdef_c set = Light(kLightTypeSet, 0, 5);
    set.level_ = 32;
    AddSectorLight(middle_, &set);
    const std::vector<int> levels = LevelsOver(middle_, 6);
    EXPECT_EQ(levels, (std::vector<int>{160, 160, 160, 160, 32, 32}));

    lightdef_c never = Light(kLightTypeSet, 0, 0);
    never.level_ = 200;
    AddSectorLight(west_, &never);
    for (int level : LevelsOver(west_, 50))
        EXPECT_EQ(level, 100);
}

TEST_F(SectorLightsTest, TaggedLevelZeroOrOneSearchesNeighboursAndCarriesTheFoundLevel)
{
    struct Case
    {
        int level;
        int west_after, east_after;
    };
    // West sees only the middle (160); the level found there goes on to the east room.
    const Case cases[] = {
        {0, 160, 160},
        {1, 160, 160},
        {77, 77, 77},
    };
    for (const Case &c : cases)
    {
        SetLights(100, 160, 50);
        TagSectors(5, {west_, east_});
        SetTaggedLightLevel(5, c.level);
        EXPECT_EQ(west_->props.lightlevel_i, c.west_after) << c.level;
        EXPECT_EQ(east_->props.lightlevel_i, c.east_after) << c.level;
        EXPECT_EQ(middle_->props.lightlevel_i, 160) << c.level;
    }
}

TEST_F(SectorLightsTest, StrobeAmongEquallyBrightNeighboursAlternatesWithDarkness)
{
    SetLights(160, 160, 160);
    lightdef_c strobe = Light(kLightTypeStrobe, 3, 2);
    AddSectorLight(middle_, &strobe);
    EXPECT_EQ(active_lights.front().minlight, 0);
    const std::vector<int> levels = LevelsOver(middle_, 8);
    EXPECT_EQ(levels, (std::vector<int>{160, 160, 0, 0, 0, 160, 160, 0}));
}

TEST_F(SectorLightsTest, SyncedLightsChangeInStepAndUnsyncedAfterTheirDarkTime)
{
    // Each of the three strobes first changes to darkness; 13 % 10 + 1 = 4.
    level_time = 13;
    const lightdef_c synced = Light(kLightTypeStrobe, 7, 7, 8, 10);
    const lightdef_c unsynced = Light(kLightTypeStrobe, 9, 7);
    AddSectorLight(west_, &synced);
    AddSectorLight(east_, &synced);
    AddSectorLight(middle_, &unsynced);
    std::vector<int> first_change(3, 0);
    const sector_t *const sectors[] = {west_, east_, middle_};
    int before[3] = {100, 50, 160};
    for (int tic = 1; tic <= 30; tic++)
    {
        RunLights();
        level_time++;
        for (int i = 0; i < 3; i++)
        {
            if (first_change[i] == 0 && sectors[i]->props.lightlevel_i != before[i])
                first_change[i] = tic;
        }
    }
    EXPECT_EQ(first_change, (std::vector<int>{4, 4, 9}));
    // From then on the synced pair keeps the same rhythm.
    EXPECT_EQ(west_->props.lightlevel_i == 0, east_->props.lightlevel_i == 0);
}

// Every flickering kind with reduce_flash stays at the midpoint of its two levels.
TEST_F(SectorLightsTest, ReduceFlashHoldsFlickerFlashAndStrobeAtTheMidpoint)
{
    reduce_flash = 1;
    for (int type : {kLightTypeFlicker, kLightTypeFlash, kLightTypeStrobe})
    {
        DestroyAllSectorLights();
        SetLights(100, 160, 50);
        lightdef_c light = Light(type, 2, 3, 16);
        AddSectorLight(middle_, &light);
        LevelsOver(middle_, 2);  // the first change comes after the dark time
        std::set<int> levels;
        for (int level : LevelsOver(middle_, 200))
            levels.insert(level);
        EXPECT_EQ(levels, (std::set<int>{(50 + 160) / 2})) << type;
    }
}

// Without reduce_flash each kind stays between its dark level (the darkest neighbour, 50)
// and its bright level (its own, 160), and comes as near to each end as it can: a flicker
// only dims by up to three steps, a glow turns one step short of either end.
TEST_F(SectorLightsTest, EveryTimedKindMovesWithinItsRange)
{
    struct Case
    {
        int type;
        int lowest_at_most, highest_at_least;
    };
    const Case cases[] = {
        {kLightTypeFlicker, 136, 160},
        {kLightTypeFlash, 50, 160},
        {kLightTypeStrobe, 50, 160},
        {kLightTypeGlow, 58, 152},
    };
    for (const Case &c : cases)
    {
        DestroyAllSectorLights();
        SetLights(100, 160, 50);
        lightdef_c light = Light(c.type, 3, 4, 8);
        AddSectorLight(middle_, &light);
        int lowest = 255, highest = 0;
        for (int level : LevelsOver(middle_, 700))
        {
            lowest = std::min(lowest, level);
            highest = std::max(highest, level);
        }
        EXPECT_GE(lowest, 50) << c.type;
        EXPECT_LE(highest, 160) << c.type;
        EXPECT_LE(lowest, c.lowest_at_most) << c.type;
        EXPECT_GE(highest, c.highest_at_least) << c.type;
    }
}

TEST_F(SectorLightsTest, RoomFollowsAHalfOpenDoorBetweenItsDarkestAndBrightest)
{
    // The west room is the door; the east room is tagged 9 and sees the middle room (160)
    // while its own light is 50.
    line_t *const door_line = LineBetween(west_, middle_);
    ASSERT_NE(door_line, nullptr);
    sector_t *const door = door_line->back_sector;
    door_line->tag = 9;
    TagSectors(9, {east_});
    AddLightFollowsDoor(door_line);
    ASSERT_EQ(light_follows_door.size(), 1u);
    EXPECT_EQ(light_follows_door.front().door_sector, door);
    EXPECT_EQ(east_->light_low, 50);
    EXPECT_EQ(east_->light_high, 160);

    door->c_h = 64;  // halfway from 0 to 128
    LightDoorRooms(light_follows_door.front(), 0, 128);
    EXPECT_EQ(east_->props.lightlevel_i, 105);
    door->c_h = 128;
    LightDoorRooms(light_follows_door.front(), 0, 128);
    EXPECT_EQ(east_->props.lightlevel_i, 160);
    // A closing mover (destination below the start) leaves the room alone.
    door->c_h = 0;
    LightDoorRooms(light_follows_door.front(), 128, 0);
    EXPECT_EQ(east_->props.lightlevel_i, 160);
}

TEST_F(SectorLightsTest, AmbientSoundComesDueEveryEighthTic)
{
    AddAmbientSound(middle_, nullptr);
    std::vector<int> due;
    for (int tic = 1; tic <= 30; tic++)
    {
        RunAmbientSounds();
        if (ambient_sounds.front().countdown == kAmbientSoundInterval)
            due.push_back(tic);
    }
    EXPECT_EQ(due, (std::vector<int>{8, 16, 24}));
    DestroyAllAmbientEntries();
    EXPECT_TRUE(ambient_sounds.empty());
}
}  // namespace
