// Live triggers on freedoom2 MAP01 in the headless level runner: scripts read by the real
// reader, made live by the level start, their states given a recording action by the test,
// and the runner stepping them tic by tic with the player standing at the player-1 start.

#include "morv/rts/rts_triggers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "ddf/states.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/core/random.h"
#include "morv/flow/player_starts.h"
#include "morv/rts/rts_commands.h"
#include "morv/rts/rts_menu.h"
#include "morv/rts/rts_runner_test_support.h"
#include "morv/rts/rts_scripts.h"
#include "morv/rts/rts_test_support.h"
#include "morv/rules/level_runner.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/player.h"
#include "morv/test_support.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_states.h"

namespace
{
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A state that disables its own trigger.
void SleepRun(rad_trigger_t *trigger, RtsParameters *parameters)
{
    RecordRun(trigger, parameters);
    trigger->disabled = true;
}

void PressUse(int, int tic, TicCommand *command)
{
    *command = TicCommand{};
    if (tic >= 3)
        command->buttons = kButtonUse;
}

class RtsTriggerTest : public RtsRunnerTest
{
protected:
    void TearDown() override
    {
        RtsRunnerTest::TearDown();
        rts_menu_active = false;
    }

    // Starts MAP01 with one player standing at its start (or fed by the given script).
    void LoadLevel(RunnerTicScript script = StandStill)
    {
        LoadRunnerLevel("MAP01", 1, script);
        ASSERT_NE(players[0]->map_object_, nullptr);
        start_x_ = players[0]->map_object_->x;
        start_y_ = players[0]->map_object_->y;
    }
    // Reads the scripts, gives every state the recording action and makes the level's
    // triggers, as the level start does.
    static void MakeTriggers(const std::string &text)
    {
        ReadRts(text);
        for (RadScript *s = rts_scripts; s != nullptr; s = s->next)
            for (RadScriptState *state = s->first_state; state != nullptr; state = state->next)
                state->action = RecordRun;
        RtsSpawnMapTriggers("MAP01");
    }
    void StartLevel(const std::string &text, RunnerTicScript script = StandStill)
    {
        LoadLevel(script);
        MakeTriggers(text);
    }

    // A radius trigger of map MAP01 at (x, y) with the property lines and one state.
    static std::string Trigger(const std::string &name, float x, float y, float radius,
                               const std::string &lines = "", const std::string &map = "MAP01")
    {
        char opener[128];
        std::snprintf(opener, sizeof(opener), "RADIUS_TRIGGER %.0f %.0f %.0f\n", x, y, radius);
        return "START_MAP " + map + "\n" + opener + "NAME " + name + "\n" + lines +
               "LABEL go\nEND_RADIUS_TRIGGER\nEND_MAP\n";
    }

    static int CountTriggers()
    {
        int count = 0;
        for (rad_trigger_t *t = active_triggers; t != nullptr; t = t->next)
            count++;
        return count;
    }

    static std::vector<std::string> RunNames()
    {
        std::vector<std::string> names;
        for (const auto &run : recorded_runs)
            names.push_back(run.first);
        return names;
    }

    float start_x_ = 0, start_y_ = 0;
};

TEST_F(RtsTriggerTest, AreaAroundTheStartFiresOnTheFirstTicAndAFarOneNever)
{
    LoadLevel();
    MakeTriggers(Trigger("near", start_x_, start_y_, 64) +
                 Trigger("far", start_x_ + 512, start_y_, 64));
    ASSERT_EQ(CountTriggers(), 2);
    RunRunnerTics(35);
    EXPECT_THAT(recorded_runs, ElementsAre(std::make_pair(std::string("near"), 0)));
    // Not repeatable: it ran once and is gone; the far one still waits.
    ASSERT_EQ(CountTriggers(), 1);
    EXPECT_STREQ(active_triggers->info->script_name, "far");
    EXPECT_FALSE(active_triggers->activated);
    // Inside the far box's edge by the player's radius, it fires.
    players[0]->map_object_->x = start_x_ + 512 - 64 - players[0]->map_object_->radius + 1;
    RunRunnerTics(1);
    EXPECT_EQ(recorded_runs.size(), 2u);
    EXPECT_EQ(CountTriggers(), 0);
}

TEST_F(RtsTriggerTest, WhoExistsOnTheLevel)
{
    StartLevel(Trigger("mine", 0, 0, 16) + Trigger("every", 0, 0, 16, "", "ALL") +
               Trigger("other", 0, 0, 16, "", "MAP02") +
               Trigger("two", 0, 0, 16, "WHEN_PLAYER_NUM 2\n") +
               Trigger("hard", 0, 0, 16, "WHEN_APPEAR 4-5\n") +
               "START_MAP MAP01\nRADIUS_TRIGGER 0 0 16\nNAME empty\nEND_RADIUS_TRIGGER\n"
               "END_MAP\n");
    std::vector<std::string> names;
    for (rad_trigger_t *t = active_triggers; t != nullptr; t = t->next)
        names.push_back(t->info->script_name);
    // In the order read; the other map's, the two-player, the hard and the stateless
    // scripts never become triggers.
    EXPECT_THAT(names, ElementsAre("mine", "every"));
}

TEST_F(RtsTriggerTest, ImmediateTriggersFireInReadOrderAndRepeatAsTold)
{
    StartLevel(Trigger("once", 0, 0, 1, "TAGGED_IMMEDIATE\n") +
               Trigger("ever", 0, 0, 1, "TAGGED_IMMEDIATE\nTAGGED_REPEATABLE\n") +
               Trigger("thrice", 0, 0, 1, "TAGGED_IMMEDIATE\nTAGGED_REPEATABLE 3 0T\n"));
    RunRunnerTics(6);
    // The default repeat delay of one tic makes "ever" run every other tic.
    EXPECT_THAT(recorded_runs, ElementsAre(std::make_pair(std::string("once"), 0),
                                  std::make_pair(std::string("ever"), 0),
                                  std::make_pair(std::string("thrice"), 0),
                                  std::make_pair(std::string("thrice"), 1),
                                  std::make_pair(std::string("ever"), 2),
                                  std::make_pair(std::string("thrice"), 2),
                                  std::make_pair(std::string("ever"), 4)));
    ASSERT_EQ(CountTriggers(), 1);
    EXPECT_EQ(active_triggers->acti_players, 1);
}

TEST_F(RtsTriggerTest, TagsEnableAndDisableAndAnOwnSleepResumesWhereItStopped)
{
    StartLevel(
        "START_MAP MAP01\nRADIUS_TRIGGER 0 0 1\nNAME steps\nTAGGED_IMMEDIATE\n"
        "TAGGED_DISABLED\nTAG door_a\nWAIT 1T\nLABEL two\n"
        "END_RADIUS_TRIGGER\nEND_MAP\n" +
        Trigger("numbered", 0, 0, 1, "TAGGED_IMMEDIATE\nTAGGED_DISABLED\nTAG 12\n"));
    rad_trigger_t *steps = RtsFindTriggerByName("steps");
    ASSERT_NE(steps, nullptr);
    // The first state of "steps" puts its own trigger to sleep.
    steps->info->first_state->action = SleepRun;
    RunRunnerTics(2);
    EXPECT_TRUE(recorded_runs.empty());
    EXPECT_FALSE(RtsIsNamedTagActive("DOOR_A"));

    EXPECT_EQ(RtsSetTaggedDisabledByName("Door_A", false), RtsTagNameHash("DOOR_A"));
    EXPECT_TRUE(RtsIsNamedTagActive("door_a"));
    RunRunnerTics(2);
    EXPECT_THAT(RunNames(), ElementsAre("steps"));
    EXPECT_FALSE(RtsIsNamedTagActive("door_a"));

    RtsSetTaggedDisabled(12, false, kRtsTagNumber);
    RtsSetTaggedDisabled(RtsTagNameHash("DOOR_A"), false, kRtsTagNameHash);
    RunRunnerTics(1);
    // The sleeper goes on with its second state; the numbered one runs for the first time.
    EXPECT_THAT(RunNames(), ElementsAre("steps", "steps", "numbered"));
    EXPECT_EQ(CountTriggers(), 0);
}

TEST_F(RtsTriggerTest, UseConditionsAndOpenMenusHoldTriggersBack)
{
    const std::string text =
        Trigger("use", 0, 0, 1, "TAGGED_IMMEDIATE\nTAGGED_USE\n") +
        Trigger("health", 0, 0, 1, "TAGGED_IMMEDIATE\nONCONDITION HEALTH(50)\n") +
        Trigger("height", 0, 0, 1, "TAGGED_IMMEDIATE\nONHEIGHT 9000 9999\n");
    StartLevel(text, PressUse);
    rts_menu_active = true;
    RunRunnerTics(4);
    EXPECT_TRUE(recorded_runs.empty()) << "an open RTS menu holds every trigger";
    rts_menu_active = false;
    players[0]->map_object_->health = 40;
    RunRunnerTics(1);
    EXPECT_THAT(RunNames(), ElementsAre("use"));
    players[0]->map_object_->health = 60;
    RunRunnerTics(1);
    EXPECT_THAT(RunNames(), ElementsAre("use", "health"));
    ASSERT_EQ(CountTriggers(), 1);
    EXPECT_STREQ(active_triggers->info->script_name, "height");
}

TEST_F(RtsTriggerTest, DeathChecksCountTheLiveObjectsOfTheirType)
{
    // Freedoom2's MAP01 places shotgun guys (9) but never an arachnotron (68).
    StartLevel(Trigger("guys", 0, 0, 1, "TAGGED_IMMEDIATE\nONDEATH 9 0\n") +
               Trigger("spider", 0, 0, 1, "TAGGED_IMMEDIATE\nONDEATH 68\n"));
    RunRunnerTics(2);
    EXPECT_TRUE(recorded_runs.empty());
    const MapObjectDefinition *guy = nullptr;
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        if (!mo->IsRemoved() && mo->info_ != nullptr && mo->info_->number_ == 9)
        {
            guy = mo->info_;
            mo->health = 0;
        }
    }
    ASSERT_NE(guy, nullptr) << "MAP01 has shotgun guys";
    RunRunnerTics(1);
    EXPECT_THAT(RunNames(), ElementsAre("guys"));
}

TEST_F(RtsTriggerTest, SectorIndexAreasAndBadConditions)
{
    StartLevel(Trigger("box", 0, 0, 1));
    rad_trigger_t *trigger = active_triggers;
    RadScript *script = trigger->info;
    MapObject *body = players[0]->map_object_;
    const int own = static_cast<int>(body->subsector_->sector - level_sectors);
    script->sector_index = own;
    EXPECT_TRUE(RtsThingInTriggerArea(body, script));
    script->sector_index = own == 0 ? 1 : 0;
    EXPECT_FALSE(RtsThingInTriggerArea(body, script));
    // One past the last sector matches nothing; further on the box decides.
    script->sector_index = total_level_sectors;
    script->half_x = script->half_y = -1;
    EXPECT_FALSE(RtsThingInTriggerArea(body, script));
    script->sector_index = total_level_sectors + 1;
    EXPECT_TRUE(RtsThingInTriggerArea(body, script));
    script->z = body->z + body->height / 2 + 100;
    script->half_z = 99 - body->height / 2;
    EXPECT_FALSE(RtsThingInTriggerArea(body, script));

    RtsClearEverything();
    StartLevel(Trigger("nowhere", 0, 0, 1, "TAGGED_IMMEDIATE\nONHEIGHT 0 64 30000\n"));
    EXPECT_EXIT(RunRunnerTics(1), ::testing::ExitedWithCode(1),
                HasSubstr("RTS ONHEIGHT: no such sector 30000.\n"));
    RtsClearEverything();
    StartLevel(Trigger("unknown", 0, 0, 1, "TAGGED_IMMEDIATE\nONDEATH 31999\n"));
    EXPECT_EXIT(RunRunnerTics(1), ::testing::ExitedWithCode(1),
                HasSubstr("RTS ONDEATH: Unknown thing type 31999.\n"));
}

TEST_F(RtsTriggerTest, DyingMonstersReleaseTheirWaitsAndAnExhaustedTriggerEnds)
{
    StartLevel(Trigger("wait7", 0, 0, 1, "TAGGED_IMMEDIATE\n") +
               Trigger("wait17", 0, 0, 1, "TAGGED_IMMEDIATE\n"));
    rad_trigger_t *seven = RtsFindTriggerByName("wait7");
    rad_trigger_t *seventeen = RtsFindTriggerByName("wait17");
    seven->wud_tag = 7;
    seven->wud_count = 2;
    seventeen->wud_tag = 17;
    seventeen->wud_count = 1;
    MapObject *monster = map_object_list_head;
    monster->hyperflags |= kHyperFlagWaitUntilDead;
    monster->wud_tags = "7,,17";
    RunRunnerTics(2);
    EXPECT_TRUE(recorded_runs.empty());
    RtsNoteMonsterDeath(monster);
    EXPECT_EQ(monster->hyperflags & kHyperFlagWaitUntilDead, 0u);
    EXPECT_EQ(seven->wud_count, 1);
    EXPECT_EQ(seventeen->wud_count, 0);
    RtsNoteMonsterDeath(monster);  // the flag is gone: nothing more
    EXPECT_EQ(seven->wud_count, 1);
    RunRunnerTics(1);
    EXPECT_THAT(RunNames(), ElementsAre("wait17"));

    // A trigger left with no state and no wait (a game saved as its states ran out) ends
    // instead of stopping the program.
    seven->wud_count = 0;
    seven->state = nullptr;
    RunRunnerTics(1);
    EXPECT_EQ(CountTriggers(), 0);

    MessageCapture capture;
    EXPECT_EQ(RtsFindTriggerByName("gone"), nullptr);
    EXPECT_THAT(capture.Text(), HasSubstr("RTS: No such trigger `gone'.\n"));
}
TEST_F(RtsTriggerTest, PathNodesEnableTheirTriggerSendTheObjectAndChooseTheNextByTheDraw)
{
    LoadLevel();
    MapObject *monster = nullptr;
    for (MapObject *mo = map_object_list_head; mo != nullptr && monster == nullptr; mo = mo->next_)
        if (!mo->IsRemoved() && mo->info_ != nullptr && LookupStateByLabel(mo, "PAIN") != 0)
            monster = mo;
    ASSERT_NE(monster, nullptr) << "MAP01 has monsters with a PAIN state";
    char node[256];
    std::snprintf(node, sizeof(node),
                  "START_MAP MAP01\nRADIUS_TRIGGER %.0f %.0f 8\nNAME node1\nTAGGED_DISABLED\n"
                  "TAGGED_PATH node2\nTAGGED_PATH node3\nPATH_EVENT pain:2\nLABEL go\n"
                  "END_RADIUS_TRIGGER\nEND_MAP\n",
                  monster->x, monster->y);
    MakeTriggers(std::string(node) + Trigger("node2", 0, 0, 1, "TAGGED_DISABLED\n") +
                 Trigger("node3", 0, 0, 1, "TAGGED_DISABLED\n") +
                 Trigger("lonely", 0, 0, 1, "TAGGED_PATH nowhere\n"));
    rad_trigger_t *first = RtsFindTriggerByName("node1");
    ASSERT_NE(first, nullptr);

    // Away from the node nothing happens.
    monster->path_trigger = RtsFindTriggerByName("node2")->info;
    EXPECT_FALSE(RtsFollowPath(monster));
    EXPECT_EQ(monster->path_trigger, RtsFindTriggerByName("node2")->info);

    // At the node: its trigger is enabled, the object goes one state past its PAIN label at
    // its next tic, and the game draw picks the next node (entries count from the last
    // TAGGED_PATH read).
    monster->path_trigger = first->info;
    const uint64_t draw = GetGameRandomIndex();
    const int pick = GameRandomByte() % 2;
    SetGameRandomIndex(draw);
    ASSERT_TRUE(RtsFollowPath(monster));
    EXPECT_FALSE(first->disabled);
    EXPECT_EQ(GetGameRandomIndex(), draw + 1);
    EXPECT_EQ(monster->next_state, &ddf_states[LookupStateByLabel(monster, "PAIN") + 1]);
    EXPECT_EQ(monster->path_trigger, RtsFindTriggerByName(pick == 0 ? "node3" : "node2")->info);
    EXPECT_TRUE(RtsFindTriggerByName("node2")->disabled);

    // A path entry naming no script of the map stops the game.
    rad_trigger_t *lonely = RtsFindTriggerByName("lonely");
    lonely->info->x = monster->x;
    lonely->info->y = monster->y;
    monster->path_trigger = lonely->info;
    EXPECT_EXIT(RtsFollowPath(monster), ::testing::ExitedWithCode(1),
                HasSubstr("RTS: No such script `nowhere' on map MAP01.\n"));
}
}  // namespace
