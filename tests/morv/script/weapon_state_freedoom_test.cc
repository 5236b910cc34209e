// player.weapon_state in play on freedoom2's MAP01: the pistol sent to another state through
// the weapon state machine is in it after the next tic, and unknown names stop the program
// with their texts.

#include <gtest/gtest.h>

#include "ddf/action_routines.h"
#include "ddf/states.h"
#include "ddf/weapon.h"
#include "morv/rules/level_runner.h"
#include "morv/rules/player.h"
#include "morv/rules/weapon_actions.h"
#include "morv/script/lua_test_support.h"
#include "morv/script/script_api.h"

namespace
{
void StandStill(int, int, TicCommand *command)
{
    *command = TicCommand();
}

// The runner with the pictures: a weapon without sprites is never given.
class WeaponStateFreedoomTest : public LevelSuiteTest
{
protected:
    static void SetUpTestSuite()
    {
        LevelSuiteTest::SetUpTestSuite();
        started_ = StartLevelRunner("freedoom2.wad", cache_->Path(), true);
        // The weapon states' routines, as the start-up binds them.
        if (started_)
            BindWeaponActionRoutines();
    }
    static void TearDownTestSuite()
    {
        if (started_)
            StopLevelRunner();
        started_ = false;
        for (int slot = 1; slot < kTotalActionRoutines; slot++)
            DDFRegisterActionRoutine(static_cast<DDFActionRoutineId>(slot), nullptr);
        LevelSuiteTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        if (!started_)
            GTEST_SKIP() << "freedoom2.wad is not installed";
        SharedLuaState();
        LoadRunnerLevel("MAP01", 1, StandStill);
        player_ = players[0];
        hud_query_player = player_;
        pistol_ = ddf_weapons.FindByName("PISTOL");
        // The pistol comes up.
        for (int tic = 0; tic < 70 && pistol_ != nullptr && WeaponSprite() != StateOf("READY"); tic++)
            RunRunnerTics(1);
    }
    void TearDown() override { hud_query_player = nullptr; }

    const State *StateOf(const char *label) const
    {
        return &ddf_states[DDFStateIndexForLabel(pistol_->state_grp_, label, true)];
    }
    const State *WeaponSprite() const { return player_->psprites_[kPlayerSpriteWeapon].state; }

    Player *player_ = nullptr;
    const WeaponDefinition *pistol_ = nullptr;
    static bool started_;
};

bool WeaponStateFreedoomTest::started_ = false;

TEST_F(WeaponStateFreedoomTest, ThePistolEntersTheStateAfterTheNextTic)
{
    ASSERT_NE(pistol_, nullptr);
    ASSERT_EQ(WeaponSprite(), StateOf("READY"));
    EXPECT_EQ(RunLua("return player.weapon_state('PISTOL', 'ATTACK')"), "true");
    // Deferred: the sprite keeps its state until it ticks.
    EXPECT_EQ(WeaponSprite(), StateOf("READY"));
    RunRunnerTics(1);
    EXPECT_EQ(WeaponSprite(), StateOf("ATTACK"));
    EXPECT_EQ(RunLua("return player.weapon_state('pistol', 'READY')"), "true");
    RunRunnerTics(1);
    EXPECT_EQ(WeaponSprite(), StateOf("READY"));
    // A weapon not owned: nothing changes.
    EXPECT_EQ(RunLua("return player.weapon_state('BFG9000', 'READY')"), "false");
}

TEST_F(WeaponStateFreedoomTest, UnknownNamesStopWithTheirTexts)
{
    EXPECT_EXIT(RunLua("player.weapon_state('PISTOL', 'NOSUCH')"), ::testing::ExitedWithCode(1),
                "player.weapon_state: frame 'NOSUCH' in \\[PISTOL\\] not found!");
    EXPECT_EXIT(RunLua("player.weapon_state('BLASTER', 'READY')"), ::testing::ExitedWithCode(1),
                "player.weapon_state: Unknown weapon name 'BLASTER'.");
}
}  // namespace
