// The tip slots in savegames: every slot's saved fields come back after a load that starts
// from reset slots; showing slots are marked for redrawing.

#include "morv/flow/savegame_tip_tables.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "morv/flow/savegame_structures.h"
#include "morv/flow/savegame_test_support.h"
#include "morv/flow/savegame_trigger_tables.h"
#include "morv/rts/rts_tips.h"

namespace
{
using ::testing::HasSubstr;

// The tests fill tip slots, save them, disturb them and load them back through the real tip
// definitions, which setup links in place of the toy ones. Slots are global and are therefore
// cleared before and after each test. The first test covers the saved fields and the values a load
// sets by itself, the second the handling of an index outside the table.
class SavegameTipTest : public SavegameTest
{
protected:
    void SetUp() override
    {
        SavegameTest::SetUp();
        RtsClearTipSlots();
        // With the triggers after the slots, as the program links them: recreating the
        // triggers clears the slots, which must not lose the slots read.
        SaveStructDef *const structs[] = {&sv_struct_drawtip, &sv_struct_rad_trigger, nullptr};
        SaveArrayDef *const arrays[] = {&sv_array_tip_slots, &sv_array_r_triggers, nullptr};
        SV_LinkDefinitionTables(structs, arrays);
    }
    void TearDown() override
    {
        // The base teardown resets only the toy world, so slots left filled here would reach the
        // next test.
        RtsClearTipSlots();
        SavegameTest::TearDown();
    }
};

TEST_F(SavegameTipTest, SlotsComeBackWithTheirSavedFields)
{
    drawtip_t &shown = tip_slots[0];
    shown.tip_text = strdup("on screen");
    shown.delay = 50;
    shown.p.x_pos = 0.25f;
    shown.p.y_pos = 0.75f;
    shown.p.left_just = 1;
    shown.p.translucency = 0.6f;
    shown.playsound = true;
    shown.fade_time = 12;
    shown.fade_target = 0.25f;
    shown.color = 0xFF0000FF;
    // Slot 44 is the last one, so both ends of the table are covered. Its delay of 0 also makes it
    // the counterpart of slot 0, whose delay is 50: only the slot with time left is expected to be
    // dirty after the load.
    drawtip_t &ended = tip_slots[44];
    ended.delay = 0;
    ended.tip_text = strdup("ended");
    WriteContents(Path("tips.msv"));

    RtsClearTipSlots();
    // Slot 7 is filled after the file was written, so its text and delay of 9 must give way to the
    // reset values: no text and a delay of -1.
    tip_slots[7].tip_text = strdup("not saved");
    tip_slots[7].delay = 9;
    ASSERT_TRUE(LoadContents(Path("tips.msv"), false));
    EXPECT_STREQ(shown.tip_text, "on screen");
    EXPECT_EQ(shown.delay, 50);
    EXPECT_FLOAT_EQ(shown.p.x_pos, 0.25f);
    EXPECT_FLOAT_EQ(shown.p.y_pos, 0.75f);
    EXPECT_EQ(shown.p.left_just, 1);
    EXPECT_FLOAT_EQ(shown.p.translucency, 0.6f);
    EXPECT_TRUE(shown.playsound);
    EXPECT_EQ(shown.fade_time, 12);
    EXPECT_FLOAT_EQ(shown.fade_target, 0.25f);
    EXPECT_EQ(shown.color, 0xFF0000FFu);
    EXPECT_EQ(shown.tip_graphic, nullptr);
    EXPECT_TRUE(shown.dirty) << "a slot still showing is drawn afresh";
    EXPECT_FLOAT_EQ(shown.scale, 1.0f) << "unsaved, the scale is the TIP's default, not 0";
    EXPECT_STREQ(ended.tip_text, "ended");
    EXPECT_FALSE(ended.dirty);
    EXPECT_EQ(tip_slots[7].tip_text, nullptr) << "the slots are reset before reading";
    EXPECT_EQ(tip_slots[7].delay, -1);
    EXPECT_EQ(tip_slots[7].p.slot_num, 7);
}

TEST_F(SavegameTipTest, ASlotPastTheLastIsTheLast)
{
    EXPECT_EQ(sv_array_tip_slots.count_elems(), kMaximumTipSlots);
    // With 45 slots the valid indexes are 0 to 44. Index 45 yields the last slot and a console
    // warning instead of a null pointer.
    EXPECT_EQ(sv_array_tip_slots.get_elem(45), &tip_slots[44]);
    EXPECT_THAT(messages.Text(), HasSubstr("LOADGAME: Invalid Tip: 45\n"));
}
}  // namespace
