// The live triggers through a real savegame: every saved field back in list order, scripts
// found again by map, occurrence and checksum when the scripts are read in another order,
// and the references and state positions a damaged or outdated file holds.

#include "morv/flow/savegame_trigger_tables.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "morv/flow/savegame_structures.h"
#include "morv/flow/savegame_test_support.h"
#include "morv/rts/rts_bindings.h"
#include "morv/rts/rts_commands.h"
#include "morv/rts/rts_reader.h"
#include "morv/rts/rts_scripts.h"
#include "morv/rts/rts_triggers.h"

namespace
{
using ::testing::HasSubstr;

// Three scripts of MAP01: one that waits between its two states, a twin of it with other
// states (an equal identity, so only the ordinal tells them apart) and a disabled one.
const char *const kWaiter =
    "START_MAP map01\nRADIUS_TRIGGER 0 0 64\nWAIT 9T\nLABEL b\nEND_RADIUS_TRIGGER\n"
    "END_MAP\n";
const char *const kRepeater =
    "START_MAP map01\nRADIUS_TRIGGER 0 0 64\nLABEL r\nEND_RADIUS_TRIGGER\nEND_MAP\n";
const char *const kSleeper =
    "START_MAP map01\nRADIUS_TRIGGER 0 0 64\nNAME sleeper\nTAGGED_DISABLED\nLABEL s\n"
    "END_RADIUS_TRIGGER\nEND_MAP\n";

class SavegameTriggerTest : public SavegameTest
{
protected:
    void SetUp() override
    {
        SavegameTest::SetUp();
        BindRtsSeams();  // the tables create and free the live triggers through them
        RtsClearEverything();
        SaveStructDef *const structs[] = {&sv_struct_rad_trigger, nullptr};
        SaveArrayDef *const arrays[] = {&sv_array_r_triggers, nullptr};
        SV_LinkDefinitionTables(structs, arrays);
    }
    void TearDown() override
    {
        RtsClearEverything();
        SavegameTest::TearDown();
    }

    static void ReadScripts(const std::vector<const char *> &texts)
    {
        for (const char *text : texts)
            RtsParseText(text, "t.rts");
    }

    static std::vector<rad_trigger_t *> Triggers()
    {
        std::vector<rad_trigger_t *> list;
        for (rad_trigger_t *t = active_triggers; t != nullptr; t = t->next)
            list.push_back(t);
        return list;
    }

    // The saved fields of a trigger, with its script and state named by position.
    static std::string Describe(const rad_trigger_t *t)
    {
        int script = 0;
        for (const RadScript *s = rts_scripts; s != nullptr && s != t->info; s = s->next)
            script++;
        int state = 0;
        for (const RadScriptState *s = t->info->first_state; s != nullptr; s = s->next)
        {
            state++;
            if (s == t->state)
                break;
        }
        if (t->state == nullptr)
            state = 0;
        char text[256];
        std::snprintf(text, sizeof(text),
                      "%s/%d d%d a%d p%d r%d rd%d s%d w%d tip%d m%s mr%d wud%d,%d",
                      t->info->script_name ? t->info->script_name : "-", script, t->disabled,
                      t->activated, t->acti_players, t->repeats_left, t->repeat_delay, state,
                      t->wait_tics, t->tip_slot, t->menu_style_name ? t->menu_style_name : "-",
                      t->menu_result, t->wud_tag, t->wud_count);
        return text;
    }
    static std::vector<std::string> DescribeAll()
    {
        std::vector<std::string> all;
        for (const rad_trigger_t *t : Triggers())
            all.push_back(Describe(t));
        return all;
    }

    // Spawns MAP01's triggers and gives them states in the middle of their lives.
    static void SpawnBusyTriggers()
    {
        RtsSpawnMapTriggers("MAP01");
        std::vector<rad_trigger_t *> list = Triggers();
        ASSERT_EQ(list.size(), 3u);
        rad_trigger_t *waiter = list[0];
        waiter->activated = true;
        waiter->acti_players = 1;
        waiter->state = waiter->info->first_state->next;
        waiter->wait_tics = 7;
        waiter->tip_slot = 4;
        waiter->menu_style_name = strdup("RTS MENU");
        waiter->menu_result = 2;
        rad_trigger_t *repeater = list[1];
        repeater->repeats_left = 3;
        repeater->repeat_delay = 2;
        repeater->wud_tag = 12;
        repeater->wud_count = 1;
    }
};

TEST_F(SavegameTriggerTest, TriggersComeBackInOrderAgainstScriptsReadInAnotherOrder)
{
    ReadScripts({kWaiter, kRepeater, kSleeper});
    SpawnBusyTriggers();
    const std::vector<std::string> before = DescribeAll();
    // The first two scripts differ only in their states: the same checksum, ordinals 2 and 1
    // (the script list holds the newest first).
    EXPECT_EQ(rts_scripts->next->checksum, rts_scripts->next->next->checksum);
    EXPECT_EQ(
        SV_ScriptReference(rts_scripts->next->next),
        "B:MAP01:2:" +
            []
            {
                char hex[16];
                std::snprintf(hex, sizeof(hex), "%X", rts_scripts->next->checksum);
                return std::string(hex);
            }());
    WriteContents(Path("head.msv"));

    // The same scripts read in another order, as another run might.
    RtsClearEverything();
    ReadScripts({kSleeper, kWaiter, kRepeater});
    ASSERT_TRUE(LoadContents(Path("head.msv"), false));
    std::vector<std::string> after;
    for (const rad_trigger_t *t : Triggers())
        after.push_back(Describe(t));
    ASSERT_EQ(after.size(), 3u);
    // Script positions differ with the order read; everything else is equal.
    for (size_t i = 0; i < 3; i++)
    {
        const std::string a = before[i].substr(before[i].find(' '));
        const std::string b = after[i].substr(after[i].find(' '));
        EXPECT_EQ(a, b) << i;
    }
    EXPECT_STREQ(Triggers()[2]->info->script_name, "sleeper");
    EXPECT_EQ(Triggers()[0]->info->first_state->next, Triggers()[0]->state);
}

TEST_F(SavegameTriggerTest, ScriptsThatAreGoneDropTheirTriggers)
{
    ReadScripts({kWaiter, kRepeater, kSleeper});
    SpawnBusyTriggers();
    WriteContents(Path("head.msv"));

    // The sleeper got another NAME (another checksum): its trigger is dropped with the
    // warning, the other two come back.
    RtsClearEverything();
    std::string renamed = kSleeper;
    renamed.replace(renamed.find("sleeper"), 7, "dreamer");
    ReadScripts({kWaiter, kRepeater, renamed.c_str()});
    ASSERT_TRUE(LoadContents(Path("head.msv"), false));
    EXPECT_THAT(messages.Text(), HasSubstr("LOADGAME: No such RTS script !!\n"));
    ASSERT_EQ(Triggers().size(), 2u);
    for (const rad_trigger_t *t : Triggers())
        EXPECT_EQ(t->info->script_name, nullptr);

    // With no script read at all every saved trigger goes.
    RtsClearEverything();
    ASSERT_TRUE(LoadContents(Path("head.msv"), false));
    EXPECT_TRUE(Triggers().empty());
}

TEST_F(SavegameTriggerTest, BadReferencesAreReportedWithTheirStep)
{
    ReadScripts({kWaiter});
    const struct
    {
        const char *text;
        const char *message;
    } rows[] = {
        {"X:MAP01:1:5", "Corrupt savegame: bad script ref 1/4: `X:MAP01:1:5'\n"},
        {"B::1:5", "Corrupt savegame: bad script ref 2/4: `B::1:5'\n"},
        {"B:MAP01", "Corrupt savegame: bad script ref 2/4: `B:MAP01'\n"},
        {"B:MAP01:", "Corrupt savegame: bad script ref 3/4: `B:MAP01:'\n"},
        {"B:MAP01::5", "Corrupt savegame: bad script ref 3/4: `B:MAP01::5'\n"},
        {"B:MAP01:0:5", "Corrupt savegame: bad script ref 3/4: `B:MAP01:0:5'\n"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(CorruptionReportedBy(
                      [&row] { EXPECT_EQ(SV_FindScriptByReference(row.text), nullptr); }),
                  row.message)
            << row.text;
    // A name differing only in case, blanks or underscores still matches.
    const std::string good = SV_ScriptReference(rts_scripts);
    std::string lower = good;
    lower.replace(2, 5, "map_01");
    EXPECT_EQ(SV_FindScriptByReference(lower.c_str()), rts_scripts);
    RadScript stranger;
    EXPECT_EXIT(SV_ScriptReference(&stranger), ::testing::ExitedWithCode(1),
                HasSubstr("SaveGamePutRADScript: invalid ScriptPtr"));
}

TEST_F(SavegameTriggerTest, StatePositionsBeyondTheListTakeTheLastState)
{
    ReadScripts({kWaiter});
    RtsSpawnMapTriggers("MAP01");
    rad_trigger_t *trigger = active_triggers;
    ASSERT_NE(trigger, nullptr);
    trigger->state = nullptr;  // ran out: position 0
    WriteContents(Path("none.msv"));
    trigger->state = trigger->info->first_state->next;
    WriteContents(Path("second.msv"));

    // The script lost its second state since: position 2 is beyond its list.
    RtsClearEverything();
    ReadScripts(
        {"START_MAP map01\nRADIUS_TRIGGER 0 0 64\nLABEL a\nEND_RADIUS_TRIGGER\n"
         "END_MAP\n"});
    ASSERT_TRUE(LoadContents(Path("second.msv"), false));
    ASSERT_NE(active_triggers, nullptr);
    EXPECT_EQ(active_triggers->state, rts_scripts->last_state);
    EXPECT_THAT(messages.Text(), HasSubstr("LOADGAME: invalid RTS state !\n"));
    ASSERT_TRUE(LoadContents(Path("none.msv"), false));
    EXPECT_EQ(active_triggers->state, nullptr);
}
}  // namespace
