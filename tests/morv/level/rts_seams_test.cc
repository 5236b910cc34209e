// The RTS seams: unbound they do nothing and give the answers of "nothing there"; bound, the
// calls reach the routines with their arguments and give their results; the RTS binds every
// one of them.

#include "morv/level/rts_seams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morv/core/input.h"
#include "morv/level/rts_records.h"
#include "morv/rts/rts_bindings.h"
#include "morv/world/map_object.h"

namespace
{
// The level code calls the trigger scripts through the replaceable calls of the global rts_seams
// record. The tests go through the public functions, first with every seam unbound, then with
// lambdas in their place, and check what reaches the other side and what comes back. The lambdas
// that have no result to give write a line to this list instead, which also records the order of
// the calls. The binding test then lets the RTS fill the record and asks which seams are left.
std::vector<std::string> calls;

class RtsSeamsTest : public ::testing::Test
{
protected:
    // The record is global, so it is copied before the seams are unbound; TearDown puts the copy
    // back, whatever a test bound in the meantime.
    void SetUp() override
    {
        saved_ = rts_seams;
        UnbindAllRtsSeams();
        calls.clear();
    }
    void TearDown() override { rts_seams = saved_; }

    RtsSeams saved_{};
};

TEST_F(RtsSeamsTest, UnboundSeamsDoNothingAndAnswerAsWithNoScripts)
{
    // The list head is compared with its earlier value rather than with null, so the check holds
    // whatever the list contained before the test.
    rad_trigger_t *const live_before = active_triggers;
    rad_trigger_t trigger;
    MapObject mo;
    InputEvent event{};
    ParseTriggerScriptText("START_MAP map01\n", "t.rts");
    RunLiveTriggers();
    SpawnMapTriggers("MAP01");
    DeleteLiveTriggers();
    LinkLiveTrigger(&trigger);
    FreeLiveTrigger(&trigger);
    DisableTaggedTriggers(7, true, kRtsTagNumber);
    EXPECT_FALSE(FollowTriggerPath(&mo));
    NoteMonsterDeathToTriggers(&mo);
    CloseTriggerMenu(1);
    EXPECT_FALSE(TriggerMenuKeyEvent(event));
    // With nothing bound, the menu queries answer with a null title, no options and current index
    // 0, so a caller has to check the title or the count before it uses an option.
    EXPECT_EQ(TriggerMenuTitle(), nullptr);
    EXPECT_EQ(TriggerMenuOptionCount(), 0);
    EXPECT_EQ(TriggerMenuOption(0), nullptr);
    EXPECT_EQ(TriggerMenuCurrent(), 0);
    TickTipSlots();
    ClearTipSlots();
    // The trigger was neither linked nor freed.
    EXPECT_EQ(active_triggers, live_before);
    EXPECT_EQ(trigger.next, nullptr);
    EXPECT_EQ(trigger.prev, nullptr);
}

// Every seam, in the order of the record.
const std::vector<std::string> kAllSeams = {
    "ParseTriggerScriptText", "RunLiveTriggers",     "SpawnMapTriggers",
    "DeleteLiveTriggers",     "LinkLiveTrigger",     "FreeLiveTrigger",
    "DisableTaggedTriggers",  "FollowTriggerPath",   "NoteMonsterDeathToTriggers",
    "CloseTriggerMenu",       "TriggerMenuKeyEvent", "TriggerMenuTitle",
    "TriggerMenuOptionCount", "TriggerMenuOption",   "TriggerMenuCurrent",
    "TickTipSlots",           "ClearTipSlots",
};

TEST_F(RtsSeamsTest, EverySeamIsListedUntilTheTriggerScriptsBindThemAll)
{
    EXPECT_EQ(ListUnboundRtsSeams(), kAllSeams);
    // One seam bound by hand must take exactly one name off the list and leave the order of the
    // others alone.
    rts_seams.close_menu = [](int) {};
    std::vector<std::string> rest = kAllSeams;
    // Index 9 is the tenth name of kAllSeams. A seam added before it in the record moves this
    // index as well.
    rest.erase(rest.begin() + 9);  // CloseTriggerMenu
    EXPECT_EQ(ListUnboundRtsSeams(), rest);
    BindRtsSeams();
    EXPECT_TRUE(ListUnboundRtsSeams().empty());
    // Unbinding also has to clear what the RTS bound, so the full list comes back.
    UnbindAllRtsSeams();
    EXPECT_EQ(ListUnboundRtsSeams(), kAllSeams);
}

TEST_F(RtsSeamsTest, BoundSeamsReceiveTheirArgumentsAndGiveTheirResults)
{
    // The lambdas capture nothing, so the objects they compare against need static storage.
    static MapObject walker;
    static rad_trigger_t trigger;
    rts_seams.parse_text = [](const std::string &text, const std::string &source)
    { calls.push_back("parse " + text + " from " + source); };
    rts_seams.spawn_map_triggers = [](const char *map_name)
    { calls.push_back(std::string("spawn ") + map_name); };
    rts_seams.link_trigger = [](rad_trigger_t *t)
    { calls.push_back(t == &trigger ? "link" : "link other"); };
    rts_seams.set_tagged_disabled = [](int64_t value, bool disable, RtsTagKind kind)
    {
        // Each argument leaves its own word in the text: -5, false and kRtsTagNameHash give "tag
        // -5 on hash". The negative value shows that the sign survives the call.
        calls.push_back("tag " + std::to_string(value) + (disable ? " off" : " on") +
                        (kind == kRtsTagNameHash ? " hash" : " number"));
    };
    rts_seams.follow_path = [](MapObject *mo) { return mo == &walker; };
    rts_seams.menu_key_event = [](const InputEvent &event)
    { return event.type == kInputEventKeyDown; };
    rts_seams.menu_title = [] { return "Pick"; };
    rts_seams.menu_option_count = [] { return 3; };
    // Only index 2 gives "third", so the answer proves that the index was passed on.
    rts_seams.menu_option = [](int index) { return index == 2 ? "third" : "other"; };
    rts_seams.menu_current = [] { return 2; };

    ParseTriggerScriptText("END_MAP", "a.rts");
    SpawnMapTriggers("E1M1");
    LinkLiveTrigger(&trigger);
    DisableTaggedTriggers(-5, false, kRtsTagNameHash);
    const std::vector<std::string> expected = {"parse END_MAP from a.rts", "spawn E1M1", "link",
                                               "tag -5 on hash"};
    EXPECT_EQ(calls, expected);
    // A second object makes sure that the pointer itself arrives: the seam answers true for walker
    // alone.
    MapObject other;
    EXPECT_TRUE(FollowTriggerPath(&walker));
    EXPECT_FALSE(FollowTriggerPath(&other));
    InputEvent key{};
    key.type = kInputEventKeyDown;
    EXPECT_TRUE(TriggerMenuKeyEvent(key));
    EXPECT_STREQ(TriggerMenuTitle(), "Pick");
    EXPECT_EQ(TriggerMenuOptionCount(), 3);
    EXPECT_STREQ(TriggerMenuOption(2), "third");
    EXPECT_EQ(TriggerMenuCurrent(), 2);
}
}  // namespace
