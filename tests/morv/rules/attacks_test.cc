// Attacks on a room built in the test: the spread of a player's bursts, shot counts, the
// fixed and random spreaders, leading a target, spawn limits and failed spawns, dual
// attacks, where a projectile leaves and what a blocked launch does, and the unknown types.

#include "morv/rules/attacks.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cmath>
#include <string>

#include "ddf/action_routines.h"
#include "ddf/attack.h"
#include "ddf/states.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/core/random.h"
#include "morv/rules/combat_test_support.h"
#include "morv/rules/player.h"
#include "morv/world/hitscan.h"
#include "morv/world/intermission_stats.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object_lifecycle.h"

namespace
{
using ::testing::HasSubstr;

// Drives attack definitions, built in memory or copied from the shipped fireball attack, through
// P_DoAttack, PerformAimedAttack and LaunchProjectile, then reads what they leave behind: shot
// angles, missiles, object counts and currentattack. P_DoAttack takes its attack from the
// attacker, so currentattack has to be set before the call. The tests share the game random
// generator, which SetByteAfterDraws places on a chosen byte, and the map object list, in which
// NewestOf finds the missile just launched.
constexpr BAMAngle kAngle90 = 0x40000000;

// Matches by definition pointer, not by name, and passes over removed objects, so a missile that a
// test has despawned is not taken for the next one. Gives null when no live object of the kind is
// left, which is why callers assert on the result where a launch might have failed.
MapObject *NewestOf(const MapObjectDefinition *kind)
{
    // The list is headed by the newest object.
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
        if (!mo->IsRemoved() && mo->info_ == kind)
            return mo;
    return nullptr;
}

// Sets the game generator so that the draw after `before` draws gives the byte.
void SetByteAfterDraws(int before, int wanted)
{
    // Tries start indexes from 0 upwards and has no upper bound, so a wanted value outside the
    // generator's byte range would never return.
    for (uint64_t index = 0;; index++)
    {
        // With `before` at 3 and index 0, the byte tested is the one drawn at index 3, after three
        // draws have gone by.
        SetGameRandomIndex(index + before);
        if (GameRandomByte() == wanted)
        {
            // The test draw has moved the generator on, so it goes back to the start and the
            // `before` draws are still to come.
            SetGameRandomIndex(index);
            return;
        }
    }
}

class AttacksTest : public CombatTest
{
protected:
    void SetUp() override
    {
        CombatTest::SetUp();
        fireball_ = ddf_attacks.FindByName("IMP_FIREBALL");
        // A fatal failure in SetUp keeps the test body from running, so the tests can use
        // fireball_ without checking it.
        ASSERT_NE(fireball_, nullptr);
    }

    // An attack of the style that fires the imp's fireball thing.
    AttackDefinition FireballAttack(int style)
    {
        AttackDefinition attack;
        attack.CopyDetail(*fireball_);
        attack.attack_style_ = style;
        // Drops whatever flags the shipped attack carries; a test sets the ones it needs after
        // this call.
        attack.attack_specials_ = 0;
        return attack;
    }

    const AttackDefinition *fireball_ = nullptr;
};

TEST_F(AttacksTest, APlayersFirstShotHasNoSpreadAndTheSecondHas)
{
    AttackDefinition shot;
    shot.attack_style_ = kAttackStyleShot;
    shot.count_ = 1;
    shot.damage_.value_ = 5;
    // A full turn is 2^32, so this is a sixteenth of it, 22.5 degrees.
    shot.accuracy_angle_ = 0x10000000;
    shot.puff_ = const_cast<MapObjectDefinition *>(ShippedThing("PUFF"));
    hero_->angle = 0x12345678;
    hero_->currentattack = &shot;
    player_->refire_ = 0;
    P_DoAttack(hero_);
    EXPECT_EQ(shot_check.angle, hero_->angle);
    // Only the refire count and the generator differ from the first shot, so a changed angle can
    // come only from the spread.
    player_->refire_ = 1;
    SetByteAfterDraws(0, 255);  // a difference far from 0
    P_DoAttack(hero_);
    EXPECT_NE(shot_check.angle, hero_->angle);
}

TEST_F(AttacksTest, ShotCountZeroFiresNothing)
{
    AttackDefinition shot;
    shot.attack_style_ = kAttackStyleShot;
    shot.count_ = 0;
    // A marker no test shot would leave: it survives only if the attack traces nothing at all.
    shot_check.angle = 777;
    hero_->currentattack = &shot;
    P_DoAttack(hero_);
    EXPECT_EQ(shot_check.angle, 777u);
}

TEST_F(AttacksTest, TheFixedSpreaderWrapsAfterItsSixthCall)
{
    AttackDefinition spread = FireballAttack(kAttackStyleFixedSpreader);
    // Set because the attacker has no target assigned.
    spread.attack_specials_ = kAttackFlagNoTarget;
    MapObject *mancubus = Spawn("MANCUBUS", 1000, 1000);
    mancubus->angle = 0;
    mancubus->currentattack = &spread;
    // The attacker itself turns by 0x08000000, which is 11.25 degrees, on the first call, holds
    // that angle over the second and is back at 0 from the third.
    const BAMAngle turned[] = {0x08000000, 0x08000000, 0, 0, 0, 0};
    for (int call = 0; call < 6; call++)
    {
        P_DoAttack(mancubus);
        EXPECT_EQ(mancubus->angle, turned[call]) << call;
        // Each call adds 2, so the count reads 12 after the sixth call and 2 again after the
        // seventh.
        EXPECT_EQ(mancubus->spreadcount, 2 * (call + 1));
    }
    P_DoAttack(mancubus);
    EXPECT_EQ(mancubus->spreadcount, 2);
    EXPECT_EQ(mancubus->angle, 0x08000000u);  // the turning first pair again
    // The second pair turns the missile, not the attacker.
    P_DoAttack(mancubus);
    // The copied attack still points at the shipped missile definition, so its missiles are found
    // under fireball_->atk_mobj_.
    MapObject *missile = NewestOf(fireball_->atk_mobj_);
    ASSERT_NE(missile, nullptr);
    EXPECT_EQ(mancubus->angle, 0x08000000u);
    // The missile flies at twice the attacker's turn: 0x08000000 from the attacker and as much
    // again of its own. The tolerance is 1/256 of a turn, about 1.4 degrees.
    EXPECT_NEAR(static_cast<double>(missile->angle), 0x10000000 * 1.0, 0x01000000);
}

TEST_F(AttacksTest, TheRandomSpreaderTurnsByItsDraw)
{
    AttackDefinition spread = FireballAttack(kAttackStyleRandomSpreader);
    spread.attack_specials_ = kAttackFlagNoTarget;
    struct Case
    {
        int draw;
        BAMAngle turn;
    };
    // Draws 128 and 129 act like 0 and 1 and give no turn, while 2 and 3 give the same quarter
    // turn in opposite directions. The unsigned subtraction wraps to 0xC0000000, which is minus 90
    // degrees.
    const Case cases[] = {{0, 0}, {1, 0}, {128, 0}, {129, 0}, {2, kAngle90}, {3, 0u - kAngle90}};
    // The draws a plain launch makes come before the spreader's own.
    AttackDefinition plain = FireballAttack(kAttackStyleProjectile);
    plain.attack_specials_ = kAttackFlagNoTarget;
    MapObject *launcher = Spawn("IMP", 1000, 1000);
    launcher->angle = 0;
    launcher->currentattack = &plain;
    const uint64_t before_launch = GetGameRandomIndex();
    P_DoAttack(launcher);
    // The index moves on by one for each draw, so the difference is the number of draws to skip
    // before the spreader's own. A wrong count would put the forced byte on another draw.
    const int launch_draws = static_cast<int>(GetGameRandomIndex() - before_launch);
    // The baseline for the turns below, which are measured against a plain launch and not against
    // the imp's angle.
    const BAMAngle straight = NewestOf(fireball_->atk_mobj_)->angle;
    DespawnMapObject(NewestOf(fireball_->atk_mobj_));
    DespawnMapObject(launcher);
    for (const Case &c : cases)
    {
        MapObject *imp = Spawn("IMP", 1000, 1000);
        imp->angle = 0;
        imp->currentattack = &spread;
        // Done after Spawn, so that a draw made while spawning cannot move the generator off the
        // chosen start.
        SetByteAfterDraws(launch_draws, c.draw);
        P_DoAttack(imp);
        MapObject *missile = NewestOf(fireball_->atk_mobj_);
        ASSERT_NE(missile, nullptr);
        EXPECT_EQ(missile->angle - straight, c.turn) << c.draw;
        // Converts the angle to radians. The momentum must follow the turned angle, or the missile
        // would face one way and fly another.
        const double heading = missile->angle * 2.0 * M_PI / 4294967296.0;
        EXPECT_NEAR(missile->mom[0], missile->speed * std::cos(heading), 1e-3) << c.draw;
        EXPECT_NEAR(missile->mom[1], missile->speed * std::sin(heading), 1e-3) << c.draw;
        DespawnMapObject(missile);
        DespawnMapObject(imp);
    }
}

TEST_F(AttacksTest, TheSmartProjectileLeadsAMovingTargetOnlyWhenItCan)
{
    AttackDefinition smart = FireballAttack(kAttackStyleSmartProjectile);
    struct Case
    {
        const char *name;
        float vx, vy;
        bool leads;
    };
    const Case cases[] = {
        {"a target standing still", 0, 0, false},
        {"faster than the missile, sideways (disc < 0)", 0, 50, false},
        {"walking sideways", 0, 4, true},
    };
    for (const Case &c : cases)
    {
        MapObject *imp = Spawn("IMP", 500, 1000);
        imp->angle = 0;
        MapObject *target = Spawn("ZOMBIEMAN", 1000, 1000);
        target->mom[0] = c.vx;
        target->mom[1] = c.vy;
        AssignTarget(imp, target);
        imp->currentattack = &smart;
        P_DoAttack(imp);
        MapObject *missile = NewestOf(fireball_->atk_mobj_);
        ASSERT_NE(missile, nullptr);
        // Imp and target share y = 1000 with the target to the east, so an aim without any lead is
        // exactly 0.
        const BAMAngle straight = 0;
        EXPECT_EQ(missile->angle != straight, c.leads) << c.name;
        DespawnMapObject(missile);
        DespawnMapObject(imp);
        DespawnMapObject(target);
    }
}

TEST_F(AttacksTest, ASpawnLimitCountsTheLiveObjects)
{
    AttackDefinition spawner;
    spawner.attack_style_ = kAttackStyleSpawner;
    spawner.attack_specials_ = kAttackFlagPrestepSpawn;
    spawner.spawned_obj_ = const_cast<MapObjectDefinition *>(ShippedThing("LOST_SOUL"));
    spawner.spawn_limit_ = 20;
    MapObject *elemental = Spawn("PAIN_ELEMENTAL", 1000, 1000);
    elemental->angle = 0;
    elemental->currentattack = &spawner;
    // Nineteen souls in rows of ten, at y 200 and 300 and well away from the elemental. None was
    // spawned by the attack, yet they count towards its limit.
    for (int i = 0; i < 19; i++)
        Spawn("LOST_SOUL", 100 + 80 * (i % 10), 200 + 100 * (i / 10));
    P_DoAttack(elemental);
    EXPECT_EQ(CountLive(spawner.spawned_obj_), 20);
    // With 20 alive the limit is reached, so this attack adds nothing.
    P_DoAttack(elemental);
    EXPECT_EQ(CountLive(spawner.spawned_obj_), 20);
}

TEST_F(AttacksTest, AFailedSpawnLeavesNoObjectAndTheTotalsUnchanged)
{
    AttackDefinition spawner;
    spawner.attack_style_ = kAttackStyleSpawner;
    spawner.attack_specials_ = kAttackFlagPrestepSpawn;
    spawner.spawned_obj_ = const_cast<MapObjectDefinition *>(ShippedThing("IMP"));
    MapObject *elemental = Spawn("PAIN_ELEMENTAL", 40, 1000);
    elemental->angle = 0x80000000;  // facing the west wall, close by
    elemental->currentattack = &spawner;
    // Read after the elemental is spawned, so that anything it adds to the totals is already in
    // them.
    const int kills = intermission_stats.kills_total;
    const int items = intermission_stats.items_total;
    P_DoAttack(elemental);
    EXPECT_EQ(CountLive(spawner.spawned_obj_), 0);
    EXPECT_EQ(intermission_stats.kills_total, kills);
    EXPECT_EQ(intermission_stats.items_total, items);
}

TEST_F(AttacksTest, ADualAttackWhoseFirstIsDualRunsThreeAttacks)
{
    AttackDefinition spawners[3];
    const char *kinds[3] = {"LOST_SOUL", "BARREL", "CLIP"};
    for (int i = 0; i < 3; i++)
    {
        spawners[i].attack_style_ = kAttackStyleSpawner;
        spawners[i].attack_specials_ = kAttackFlagPrestepSpawn;
        spawners[i].spawned_obj_ = const_cast<MapObjectDefinition *>(ShippedThing(kinds[i]));
        // Offsets of 0, 67.5 and 135 degrees keep the three spawned things apart, so that none
        // stands in the way of another.
        spawners[i].angle_offset_ = static_cast<BAMAngle>(i) * 0x30000000;
    }
    AttackDefinition inner, outer;
    inner.attack_style_ = outer.attack_style_ = kAttackStyleDualAttack;
    inner.dual_attack1_ = &spawners[0];
    inner.dual_attack2_ = &spawners[1];
    outer.dual_attack1_ = &inner;
    outer.dual_attack2_ = &spawners[2];
    MapObject *elemental = Spawn("PAIN_ELEMENTAL", 1000, 1000);
    PerformAimedAttack(elemental, &outer);
    for (const char *kind : kinds)
        EXPECT_EQ(CountLive(ShippedThing(kind)), 1) << kind;
    // Each part becomes the current attack as it runs, so the last one is left behind, not the
    // outer dual attack.
    EXPECT_EQ(elemental->currentattack, &spawners[2]);
}

TEST_F(AttacksTest, AnImpFireballLeavesAtTheAttackHeightJustAheadOfTheImp)
{
    MapObject *imp = Spawn("IMP", 500, 1000);
    imp->angle = 0;
    // Needed before the direct call: the missile's attack and its launch height both come from the
    // imp's current attack.
    imp->currentattack = fireball_;
    // Without a target the aim rises by the attack height: aimed at the floor, it flies level.
    MapObject *missile = LaunchProjectile(imp, nullptr, fireball_->atk_mobj_, 2500, 1000, 0);
    ASSERT_NE(missile, nullptr);
    EXPECT_EQ(missile->currentattack, fireball_);
    EXPECT_EQ(missile->source, imp);
    // The launch point, then the first half-step of the missile's speed.
    EXPECT_NEAR(missile->x, 500 + (imp->radius - 0.5f) + missile->speed / 2, 1e-3);
    EXPECT_NEAR(missile->z, imp->z + fireball_->height_, 0.5);
    EXPECT_NEAR(missile->mom[0], missile->speed, 1e-3);
}

TEST_F(AttacksTest, ABlockedLaunchDetonatesAtOnce)
{
    AttackDefinition far_ahead = FireballAttack(kAttackStyleProjectile);
    // From x = 30 facing west, 60 units ahead is already x = -30, before any radius is added.
    far_ahead.y_offset_ = 60;
    MapObject *imp = Spawn("IMP", 30, 1000);
    imp->angle = 0x80000000;  // the launch point lies beyond the west wall
    imp->currentattack = &far_ahead;
    // The caller gets null although the missile exists and is exploding, so the test has to look
    // it up in the list.
    EXPECT_EQ(LaunchProjectile(imp, nullptr, far_ahead.atk_mobj_, -2000, 1000, 32), nullptr);
    MapObject *missile = NewestOf(far_ahead.atk_mobj_);
    ASSERT_NE(missile, nullptr);
    EXPECT_EQ(StateIndex(missile->next_state), missile->info_->death_state_);
    EXPECT_EQ(missile->mom[0], 0);
}

TEST_F(AttacksTest, AnUnknownAttackTypeIsFatalOnlyUnderStrictDefinitions)
{
    AttackDefinition none;
    none.attack_style_ = kAttackStyleNone;
    // P_DoAttack does not split a dual attack, which is the work of PerformAimedAttack; here that
    // style counts as unknown too.
    AttackDefinition dual;
    dual.attack_style_ = kAttackStyleDualAttack;
    MapObject *imp = Spawn("IMP", 500, 1000);
    for (const AttackDefinition *attack : {&none, &dual})
    {
        imp->currentattack = attack;
        P_DoAttack(imp);  // nothing happens
    }
    imp->currentattack = &none;
    // The statement runs in a child process, so strict_errors stays unchanged for the tests that
    // follow.
    EXPECT_EXIT(
        {
            strict_errors = true;
            P_DoAttack(imp);
        },
        ::testing::ExitedWithCode(1), HasSubstr("P_DoAttack: IMP has an unknown attack type."));
}
TEST_F(AttacksTest, AWeaponStateWithoutItsAttackIsFatal)
{
    player_->action_sprite_ = 0;  // the weapon sprite, with no state
    struct Case
    {
        DDFActionRoutineId slot;
        const char *message;
    };
    const Case cases[] = {
        {kWeaponActionDehWeaponMelee, "missing attack for A_WeaponMeleeAttack."},
        {kWeaponActionDehWeaponBullet, "missing attack for A_WeaponBulletAttack."},
        {kWeaponActionDehWeaponProjectile, "missing attack for A_WeaponProjectile."},
    };
    // Has to come before the lookups below, which call whatever routine is bound to the slot.
    BindAttackActionRoutines();
    for (const Case &c : cases)
        EXPECT_EXIT(DDFGetActionRoutine(c.slot)(hero_), ::testing::ExitedWithCode(1),
                    HasSubstr(c.message));
}
}  // namespace
