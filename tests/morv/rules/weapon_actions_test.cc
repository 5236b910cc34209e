// The weapon action routines, run on a hand-made action state: the binding of the weapon
// action table, the edge cases of the keywords and their fatal texts.

#include "morv/rules/weapon_actions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "ddf/action_tables.h"
#include "ddf/state_arguments.h"
#include "ddf/states.h"
#include "ddf/weapon.h"
#include "morv/core/console_variable.h"
#include "morv/core/game_flags.h"
#include "morv/core/random.h"
#include "morv/core/settings.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/player.h"
#include "morv/rules/weapon_states.h"
#include "morv/rules/weapon_test_support.h"
#include "morv/world/map_object.h"

namespace
{
// Calls the action routines directly through the routine table, without a tic of the state
// machine, so each expectation sees the effect of one routine alone. The tests fill state_ by
// hand. What they put in it, the argument above all, stays there for later Run calls until it is
// replaced or reset.
class WeaponActionsTest : public PlayerWeaponsFixture
{
protected:
    // The base set-up goes first because Hold works on what the base class provides. The fatal
    // texts below name PISTOL because this is the weapon held.
    void SetUp() override
    {
        PlayerWeaponsFixture::SetUp();
        Hold("PISTOL");
    }
    // These settings are globals that outlive the fixture, so a value left behind would reach
    // later tests. They go back to fixed values, not to ones saved in SetUp.
    void TearDown() override
    {
        level_game_flags = default_game_flags;
        erraticism.SetInt(0);
        reduce_flash = 0;
        PlayerWeaponsFixture::TearDown();
    }

    // Runs the keyword's routine with state_ as the action state of the weapon sprite.
    void Run(DDFActionRoutineId slot)
    {
        // Both assignments are needed before the call: the sprite supplies the state with its
        // argument and jump, and action_sprite_ tells the routine which sprite it acts for.
        player_->psprites_[kPlayerSpriteWeapon].state = &state_;
        player_->action_sprite_ = kPlayerSpriteWeapon;
        const DDFActionRoutine routine = DDFGetActionRoutine(slot);
        // A fatal assertion leaves only this function, so a missing routine is not called, but the
        // test that called Run carries on with its next line.
        ASSERT_NE(routine, nullptr) << slot;
        routine(body_);
    }

    State state_;
};

TEST_F(WeaponActionsTest, EveryWeaponKeywordButNothingHasARoutine)
{
    // Bound with the thing actions and with the attacks.
    const std::set<DDFActionRoutineId> elsewhere = {
        kThingActionSetInvulnerable, kThingActionClearInvulnerable, kThingActionGravity,
        kThingActionNoGravity,       kThingActionStop,              kWeaponActionDehWeaponMelee,
        kWeaponActionDehWeaponBullet, kWeaponActionDehWeaponProjectile};
    // The count goes up in the loop header, so rows that leave the body early through continue are
    // counted too. The total therefore covers NOTHING and the keywords bound elsewhere.
    int rows = 0;
    for (const DDFActionCode *row = ddf_weapon_actions; row->keyword != nullptr; row++, rows++)
    {
        if (std::string(row->keyword) == "NOTHING")
        {
            EXPECT_EQ(row->routine, kActionRoutineNone);
            continue;
        }
        // The match is on the routine id, not the keyword, so a second spelling of an excluded
        // action is skipped as well.
        if (elsewhere.count(row->routine) != 0)
            continue;
        EXPECT_NE(DDFGetActionRoutine(row->routine), nullptr) << row->keyword;
    }
    EXPECT_EQ(rows, kTotalWeaponActions);
}

TEST_F(WeaponActionsTest, SecondAttackKeywordsShareOneRoutine)
{
    std::string sec_keyword, second_keyword;
    DDFActionRoutineId sec = kActionRoutineNone, second = kActionRoutineNone;
    for (const DDFActionCode *row = ddf_weapon_actions; row->keyword != nullptr; row++)
    {
        if (std::string(row->keyword) == "SEC_SHOOT")
            sec = row->routine;
        if (std::string(row->keyword) == "2ND_SHOOT")
            second = row->routine;
    }
    // Both ids start as kActionRoutineNone, so equality alone would also hold if neither keyword
    // were in the table. The next expectation demands a real routine.
    EXPECT_EQ(sec, second);
    EXPECT_NE(DDFGetActionRoutine(sec), nullptr);
}

TEST_F(WeaponActionsTest, KickNeedsWeaponKickAndNoErraticism)
{
    struct Case
    {
        bool weapon_kick;
        int erraticism;
        float argument;  // 0: none
        float expected;
    };
    // With weapon kick on and erraticism 0, no argument gives the default 0.05 and an argument of
    // 3 gives 3. Turning the flag off or erraticism on gives 0 even with the argument 3.
    const Case cases[] = {
        {true, 0, 0, 0.05f}, {true, 0, 3, 3}, {false, 0, 3, 0}, {true, 1, 3, 0},
    };
    for (const Case &c : cases)
    {
        level_game_flags.weapon_kick_ = c.weapon_kick;
        erraticism.SetInt(c.erraticism);
        state_.action_argument.Reset();
        if (c.argument != 0)
            state_.action_argument.Own(new float(c.argument));
        // Cleared for each row, since a suppressed kick must be told apart from one left over by
        // the row before.
        player_->delta_view_height_ = 0;
        player_->kick_offset_ = 0;
        Run(kWeaponActionKick);
        // The kick lowers the view and raises the offset by the same amount: an argument of 3
        // gives a delta of -3 and an offset of 3.
        EXPECT_FLOAT_EQ(-player_->delta_view_height_, c.expected) << c.weapon_kick << c.erraticism;
        EXPECT_FLOAT_EQ(player_->kick_offset_, c.expected);
    }
}

TEST_F(WeaponActionsTest, LightsGiveNothingUnderReduceFlashing)
{
    struct Case
    {
        DDFActionRoutineId slot;
        int reduce;
        int expected;
    };
    const Case cases[] = {{kWeaponActionLight1, 0, 1}, {kWeaponActionLight2, 0, 2},
                          {kWeaponActionLight2, 1, 0}, {kWeaponActionLight1, 1, 0},
                          {kWeaponActionLight0, 0, 0}};
    for (const Case &c : cases)
    {
        reduce_flash = c.reduce;
        // No row expects 7, so a routine that returned without writing would fail, also in the
        // rows that expect 0. Reduced flashing has to clear the light, not merely leave it alone.
        player_->extra_light_ = 7;
        Run(c.slot);
        EXPECT_EQ(player_->extra_light_, c.expected);
    }
}

TEST_F(WeaponActionsTest, TurnRandomDrawsFromTheCosmeticGenerator)
{
    // The index is compared after the turn: a draw from the game generator would move it.
    const uint64_t game_draws = GetGameRandomIndex();
    state_.action_argument.Own(new int32_t(0));
    body_->angle = 90 * kBAMAnglePerDegree + 100;
    Run(kWeaponActionTurnRandom);
    EXPECT_EQ(GetGameRandomIndex(), game_draws);
    // An argument of 0 adds nothing: the whole degrees come back in the integer form.
    EXPECT_EQ(body_->angle, 90u * 11930464u + 90u * 7u / 10u);

    state_.action_argument.Own(new int32_t(-30));
    for (int draw = 0; draw < 20; draw++)
    {
        // The angle is set afresh for each draw so that turns do not add up. With -30 each turn
        // may only subtract, which leaves 150 to 180 degrees.
        body_->angle = 180 * kBAMAnglePerDegree;
        Run(kWeaponActionTurnRandom);
        const int degrees = static_cast<int>(body_->angle / 11930464u);
        EXPECT_GE(degrees, 150);
        EXPECT_LE(degrees, 180);
    }
}

TEST_F(WeaponActionsTest, TranslucencyIsClampedToTheUnitRange)
{
    pspdef_t &sprite = player_->psprites_[kPlayerSpriteWeapon];
    state_.action_argument.Own(new float(1.5f));
    Run(kWeaponActionTransSet);
    EXPECT_EQ(sprite.visibility, 1);
    EXPECT_EQ(sprite.vis_target, 1);
    state_.action_argument.Own(new float(-0.5f));
    // The fade writes only the target, clamped from -0.5 to 0. Visibility keeps the 1 that the set
    // action wrote to both fields.
    Run(kWeaponActionTransFade);
    EXPECT_EQ(sprite.vis_target, 0);
    EXPECT_EQ(sprite.visibility, 1);
    state_.action_argument.Reset();
    Run(kWeaponActionTransSet);
    EXPECT_EQ(sprite.visibility, 1);
}

TEST_F(WeaponActionsTest, ZoomOnlyWhenNothingIsPending)
{
    WeaponDefinition *const pistol = Weapon("PISTOL");
    const int saved = pistol->zoom_fov_;
    pistol->zoom_fov_ = 30;
    // A weapon change under way blocks the zoom, so the field of view stays at 0, the value for
    // not zoomed.
    player_->pending_weapon_ = Slot("FIST");
    Run(kWeaponActionZoom);
    EXPECT_EQ(player_->zoom_fov_, 0);
    player_->pending_weapon_ = KWeaponSelectionNoChange;
    Run(kWeaponActionZoom);
    EXPECT_EQ(player_->zoom_fov_, 30);
    Run(kWeaponActionUnzoom);
    EXPECT_EQ(player_->zoom_fov_, 0);
    // The definition is shared with other tests. The checks above do not stop the test on failure,
    // so this line is reached even then.
    pistol->zoom_fov_ = saved;
}

TEST_F(WeaponActionsTest, AmmoActionsCheckAndConsume)
{
    SetAmmo("BULLETS", 3);
    state_.action_argument.Own(new StateIntegerList{{5}});
    Run(kWeaponActionDehWeaponConsumeAmmo);
    EXPECT_EQ(Ammo("BULLETS"), 0);  // not below 0

    SetAmmo("BULLETS", 3);
    // The jump is an index into ddf_states. With 3 bullets against a required 4 the check fails,
    // and the routine puts that state in next_state.
    state_.jump = Weapon("PISTOL")->ready_state_;
    StateJumpInfo *const check = new StateJumpInfo;
    check->value = 4;
    state_.action_argument.Own(check);
    Run(kWeaponActionDehWeaponCheckAmmo);
    EXPECT_EQ(player_->psprites_[kPlayerSpriteWeapon].next_state, &ddf_states[state_.jump]);
}

TEST_F(WeaponActionsTest, JumpFollowsItsChance)
{
    state_.jump = Weapon("PISTOL")->down_state_;
    state_.next = Weapon("PISTOL")->ready_state_;
    for (const float chance : {0.0f, 1.0f})
    {
        StateJumpInfo *const jump = new StateJumpInfo;
        jump->chance = chance;
        state_.action_argument.Own(jump);
        // Set to the plain successor before each run: a chance of 0 must leave it there, and a
        // chance of 1 must replace it with the jump target.
        player_->psprites_[kPlayerSpriteWeapon].next_state = &ddf_states[state_.next];
        Run(kWeaponActionJump);
        EXPECT_EQ(player_->psprites_[kPlayerSpriteWeapon].next_state,
                  &ddf_states[chance > 0 ? state_.jump : state_.next]);
    }
}

TEST_F(WeaponActionsTest, MovesPushTheBodyAlongItsAngle)
{
    // At 90 degrees forward is +y and right is +x, so the same argument of 4 shows up in a
    // different momentum component for each move.
    body_->angle = kBAMAngle90;
    state_.action_argument.Own(new float(4));
    Run(kWeaponActionMoveForward);
    EXPECT_NEAR(body_->mom[0], 0, 1e-4);
    EXPECT_NEAR(body_->mom[1], 4, 1e-4);
    Run(kWeaponActionMoveRight);
    EXPECT_NEAR(body_->mom[0], 4, 1e-4);
    Run(kWeaponActionMoveUp);
    EXPECT_NEAR(body_->mom[2], 4, 1e-4);
}

TEST_F(WeaponActionsTest, FatalTexts)
{
    struct Case
    {
        const char *label;
        DDFActionRoutineId slot;
        // A lambda without captures converts to this plain function pointer, which lets each row
        // prepare the argument its routine complains about.
        void (*argument)(State *state);
        const char *text;
    };
    const Case cases[] = {
        {"skin", kWeaponActionSetSkin, [](State *s) { s->action_argument.Own(new int32_t(12)); },
         "Weapon \\[PISTOL\\]: Bad skin number 12 in SET_SKIN action."},
        {"become", kWeaponActionBecome, [](State *s) { s->action_argument.Reset(); },
         "BECOME used in weapon \\[PISTOL\\] without a label !"},
        {"sound", kWeaponActionDehWeaponSound, [](State *s) { s->action_argument.Reset(); },
         "Weapon \\[PISTOL\\] missing args for A_WeaponSound."},
        {"consume", kWeaponActionDehWeaponConsumeAmmo,
         [](State *s) { s->action_argument.Reset(); },
         "Weapon \\[PISTOL\\] missing args for A_ConsumeAmmo."},
    };
    for (const Case &c : cases)
    {
        c.argument(&state_);
        // The routine ends the process, so it runs in a child and the loop goes on in the parent.
        // The text is a regular expression, hence the escaped brackets.
        EXPECT_EXIT(Run(c.slot), ::testing::ExitedWithCode(1), c.text) << c.label;
    }

    WeaponDefinition *const pistol = Weapon("PISTOL");
    const AttackDefinition *const attack = pistol->attack_[0];
    // With no argument and no first attack, the three routines below have no attack to use. The
    // pointer is put back at the end because the definition is shared.
    pistol->attack_[0] = nullptr;
    state_.action_argument.Reset();
    EXPECT_EXIT(Run(kWeaponActionDehFireChaingun), ::testing::ExitedWithCode(1),
                "Weapon \\[PISTOL\\] missing attack for A_FireCGun action.");
    EXPECT_EXIT(Run(kWeaponActionShoot), ::testing::ExitedWithCode(1),
                "Weapon \\[PISTOL\\] missing attack for SHOOT action.");
    EXPECT_EXIT(Run(kWeaponActionEject), ::testing::ExitedWithCode(1),
                "Weapon \\[PISTOL\\] missing attack for EJECT action.");
    pistol->attack_[0] = attack;
}
}  // namespace
