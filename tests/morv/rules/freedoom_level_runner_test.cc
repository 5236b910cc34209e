// freedoom2.wad's MAP01 run headless through the game ticker: the clock, the exit, the
// checksum of two runs, and the order in which the level set-up and level end reach the
// game-rules seams.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddf/level.h"
#include "morv/core/game_settings.h"
#include "morv/core/random.h"
#include "morv/level/level_setup.h"
#include "morv/level/level_test_support.h"
#include "morv/rules/level_runner.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/player.h"
#include "morv/test_support.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"

namespace
{
using FreedoomLevelRunnerTest = Freedoom2RunnerTest;

TEST_F(FreedoomLevelRunnerTest, TwoThousandOneHundredTicsAdvanceTheClockWithoutEndingTheLevel)
{
    LoadRunnerLevel("MAP01", 1);
    EXPECT_EQ(level_time, 0);
    EXPECT_EQ(exit_time, kExitTimeNever);
    RunRunnerTics(2100);
    EXPECT_EQ(level_time, 2100);
    EXPECT_EQ(game_action, kGameActionNothing);
}

TEST_F(FreedoomLevelRunnerTest, LevelEndsOnTheExitTicAndNotBefore)
{
    LoadRunnerLevel("MAP01", 2);
    exit_time = 35;
    RunRunnerTics(34);
    EXPECT_EQ(game_action, kGameActionNothing);
    RunRunnerTics(1);
    EXPECT_EQ(level_time, 35);
    EXPECT_EQ(game_action, kGameActionLevelEnded);
}

TEST_F(FreedoomLevelRunnerTest, TwoLoadsOfTheMapGiveTheSameChecksum)
{
    std::vector<uint32_t> sums;
    for (int load = 0; load < 2; load++)
    {
        LoadRunnerLevel("MAP01", 4);
        const uint32_t at_start = ComputeSimulationChecksum();
        RunRunnerTics(700);
        sums.push_back(ComputeSimulationChecksum());
        EXPECT_NE(sums.back(), at_start);
    }
    EXPECT_EQ(sums[0], sums[1]);
    // The sum sees the players and the game generator.
    players[3]->health_ += 1;
    EXPECT_NE(ComputeSimulationChecksum(), sums[1]);
    players[3]->health_ -= 1;
    GameRandomByte();
    EXPECT_NE(ComputeSimulationChecksum(), sums[1]);
}

std::vector<std::string> seam_calls;

// Where the set-up stands when a seam is reached: whether map objects exist yet.
std::string ThingsSoFar()
{
    return map_object_list_head != nullptr ? " (things placed)" : " (no things)";
}

// Every seam of the set-up is reached while no level is active.
int seams_reached_with_level_active = 0;
void NoteLevelActive()
{
    seams_reached_with_level_active += level_active;
}

void BindRecordingLevelSeams()
{
    game_rules_seams.prepare_level_specials = []
    {
        NoteLevelActive();
        seam_calls.push_back("PrepareLevelSpecials" + ThingsSoFar());
    };
    game_rules_seams.start_level_specials = [](int tag)
    {
        NoteLevelActive();
        seam_calls.push_back("StartLevelSpecials " + std::to_string(tag) + ThingsSoFar());
    };
}

TEST_F(FreedoomLevelRunnerTest, SetUpAndLevelEndReachTheSeamsInOrder)
{
    FreeLevelIfActive();
    const GameRulesSeams saved = game_rules_seams;
    BindRecordingLevelSeams();
    seam_calls.clear();
    seams_reached_with_level_active = 0;
    LoadRunnerLevel("MAP01", 1);
    EXPECT_TRUE(level_active);
    const std::string start =
        "StartLevelSpecials " + std::to_string(current_map->autotag_) + " (things placed)";
    // The things are placed between the line specials' preparation and their start.
    EXPECT_EQ(seam_calls,
              (std::vector<std::string>{"PrepareLevelSpecials (no things)", start}));
    seam_calls.clear();
    FreeLevel();
    // The level's release reaches no seam: it calls the owners of the thinkers itself.
    EXPECT_TRUE(seam_calls.empty());
    // level_active is false from the start of the free and until the set-up's last step.
    EXPECT_EQ(seams_reached_with_level_active, 0);
    EXPECT_FALSE(level_active);
    game_rules_seams = saved;
}
}  // namespace
