// The game-flow seams: unbound, each call does nothing and gives the result that means
// nothing happened; BindGameFlowSeams fills every slot and the calls then reach the flow.

#include "morv/core/frame_requests.h"
#include "morv/core/game_flow_seams.h"

#include <gtest/gtest.h>

#include <string>

#include "kri/filesystem.h"
#include "morv/core/directories.h"
#include "morv/core/input.h"
#include "morv/flow/game_flow.h"
#include "morv/flow/savegame_slots.h"
#include "morv/program/main_loop.h"
#include "morv/test_support.h"

namespace
{
// Each test runs on an emptied copy of the global seam table, and the table saved before it goes
// back afterwards, so a binding made in one test can't reach the next. The tests call through
// empty slots first, then bind the table and look for the effects outside it: the screenshot flag
// and files under a temporary folder used as the savegame directory.
class GameFlowSeamsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved_ = game_flow_seams;
        game_flow_seams = GameFlowSeams{};
        savegame_directory = folder_.Path();
        screenshot_requested = false;
        key_states['x'] = 0;
    }
    void TearDown() override
    {
        game_flow_seams = saved_;
        savegame_directory.clear();
        screenshot_requested = false;
        key_states['x'] = 0;
    }

    GameFlowSeams saved_{};
    TemporaryFolder folder_;
};

TEST_F(GameFlowSeamsTest, UnboundCallsDoNothing)
{
    EXPECT_FALSE(GameResponder({kInputEventKeyDown, 'x', 0}));
    EXPECT_EQ(key_states['x'], 0);
    EXPECT_FALSE(IsLocalPlayerAwaitingRebirth());
    DeferredScreenShot();
    EXPECT_FALSE(screenshot_requested);
    ClearWorkingSaveSlot();
    EXPECT_FALSE(TestPathExists(folder_.Join(kCurrentSaveSlot)));
}

TEST_F(GameFlowSeamsTest, BindingFillsEverySlotAndTheCallsReachTheFlow)
{
    BindGameFlowSeams();
    EXPECT_NE(game_flow_seams.game_responder, nullptr);
    EXPECT_NE(game_flow_seams.local_player_awaiting_rebirth, nullptr);
    EXPECT_NE(game_flow_seams.deferred_screen_shot, nullptr);
    EXPECT_NE(game_flow_seams.clear_working_save_slot, nullptr);

    DeferredScreenShot();
    EXPECT_TRUE(screenshot_requested);
    const std::string slot = folder_.Join(kCurrentSaveSlot);
    // The slot needs a file in it before the clear, or the last expectation would hold without any
    // work done. Clearing removes the contents and keeps the directory itself.
    ASSERT_TRUE(CreateDirectoryAt(slot));
    WriteTextFile(slot + "/head.msv", "old game");
    ClearWorkingSaveSlot();
    EXPECT_TRUE(TestPathExists(slot));
    EXPECT_FALSE(TestPathExists(slot + "/head.msv"));
}
}  // namespace
