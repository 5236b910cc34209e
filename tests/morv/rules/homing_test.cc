// Homing missiles, trackers and blasts on a room built in the test: the tracer's turn and
// its one chance to give up, the DeHackEd angle, the tracker's throw by mass, MUSHROOM's
// fireball counts and the explosion radius taken from the damage.

#include "morv/rules/homing.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ddf/action_routines.h"
#include "ddf/attack.h"
#include "ddf/states.h"
#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "morv/core/random.h"
#include "morv/rules/attacks.h"
#include "morv/rules/combat_bindings.h"
#include "morv/rules/combat_test_support.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object_lifecycle.h"

namespace
{
// One degree of a 32-bit angle whose full turn is 2^32: 4294967296 / 360 = 11930464.7, rounded up
// to 11930465. The cases use whole multiples of it, so turns can be compared exactly.
constexpr BAMAngle kDegree = 0x00B60B61;

class HomingTest : public CombatTest
{
protected:
    void SetUp() override
    {
        CombatTest::SetUp();
        BindCombatRules();
    }
};

TEST_F(HomingTest, ATracerTurnsAtMostItsTraceAngleAndNeverPastItsGoal)
{
    // The goal stands due east of the missiles, at angle 0, while the cases turn toward other
    // angles: the heading to reach comes from the angle argument, not from where this object
    // stands.
    MapObject *goal = Spawn("ZOMBIEMAN", 1500, 1000);
    struct Case
    {
        const char *name;
        BAMAngle start, goal, max_turn, result;
    };
    // Each side has one case inside the limit and one beyond it. A right turn is written 0u - 10 *
    // kDegree, which wraps to 4175662646; an unsigned comparison would take that for 350 degrees
    // to the left, so these cases check that the shorter way is chosen.
    const Case cases[] = {
        {"10 degrees left within 16", 0, 10 * kDegree, 16 * kDegree, 10 * kDegree},
        {"30 degrees left, 16 at most", 0, 30 * kDegree, 16 * kDegree, 16 * kDegree},
        {"10 degrees right within 16", 0, 0u - 10 * kDegree, 16 * kDegree, 0u - 10 * kDegree},
        {"30 degrees right, 16 at most", 0, 0u - 30 * kDegree, 16 * kDegree, 0u - 16 * kDegree},
        {"already facing", 5 * kDegree, 5 * kDegree, 16 * kDegree, 5 * kDegree},
    };
    for (const Case &c : cases)
    {
        // A new missile for each case, so no angle or momentum carries over from the one before.
        MapObject *missile = Spawn(ddf_attacks.FindByName("IMP_FIREBALL")->atk_mobj_, 1000, 1000, 28);
        missile->angle = c.start;
        TurnMissileToward(missile, c.goal, c.max_turn, goal);
        EXPECT_EQ(missile->angle, c.result) << c.name;
        // The turn must re-aim the momentum as well as the angle. Radians are angle * 2 pi / 2^32,
        // so a missile turned by 16 degrees keeps about 0.961 of its speed along x.
        const double heading = missile->angle * 2.0 * M_PI / 4294967296.0;
        EXPECT_NEAR(missile->mom[0], missile->speed * std::cos(heading), 1e-3) << c.name;
        DespawnMapObject(missile);
    }
}

TEST_F(HomingTest, TheTracerActionHomesOnItsTargetWithOneChanceToGiveUp)
{
    // The attack is built here, so the turn limit and the give-up chance are the test's own; the
    // missile reaches it through currentattack.
    AttackDefinition tracer;
    tracer.attack_style_ = kAttackStyleProjectile;
    tracer.trace_angle_ = 16 * kDegree;
    MapObject *target = Spawn("ZOMBIEMAN", 1500, 1000);
    // A chance of 1 makes giving up certain and 0 rules it out, so neither outcome depends on the
    // generator's state.
    for (const float give_up : {1.0f, 0.0f})
    {
        tracer.no_trace_chance_ = give_up;
        MapObject *missile = Spawn(ddf_attacks.FindByName("IMP_FIREBALL")->atk_mobj_, 1000, 900, 28);
        missile->currentattack = &tracer;
        missile->angle = 0;
        // The flag marks a missile whose one check is still to come. The action has to clear it
        // whichever way the roll goes.
        missile->extendedflags |= kExtendedFlagFirstTracerCheck;
        AssignTarget(missile, target);
        RunAction(kThingActionTracer, missile);
        EXPECT_FALSE(missile->extendedflags & kExtendedFlagFirstTracerCheck);
        if (give_up > 0)
        {
            // Giving up drops the target and leaves the heading alone; with no target left, the
            // second half of the loop does not apply.
            EXPECT_EQ(missile->target, nullptr);
            EXPECT_EQ(missile->angle, 0u);
            continue;
        }
        EXPECT_EQ(missile->target, target);
        EXPECT_NE(missile->angle, 0u);  // turned toward the target, up and to the left
        // Later checks never roll again.
        tracer.no_trace_chance_ = 1.0f;
        // With the chance now at 1, a second roll would be certain to drop the target. The
        // unchanged index also shows that the action drew no game random number at all.
        const uint64_t draws = GetGameRandomIndex();
        RunAction(kThingActionTracer, missile);
        EXPECT_EQ(missile->target, target);
        EXPECT_EQ(GetGameRandomIndex(), draws);
    }
}

TEST_F(HomingTest, DehackedAnglesAreSixteenDotSixteenDegrees)
{
    // The input is 16.16 fixed point, so 90 << 16 is 90 degrees. For -90 the expected value is 270
    // * 11930465 = 3221225550; negating the 90-degree result would wrap to 3221225446, 104 less,
    // and fail the exact comparison.
    EXPECT_EQ(AngleFromDehackedValue(90 << 16), static_cast<BAMAngle>(90 * 11930465.0));
    EXPECT_EQ(AngleFromDehackedValue(-(90 << 16)), static_cast<BAMAngle>(270 * 11930465.0));
    EXPECT_EQ(AngleFromDehackedValue(0), 0u);
}

TEST_F(HomingTest, TheEffectTrackerThrowsItsTargetUpByItsMass)
{
    struct Case
    {
        float mass;
        float thrown;
    };
    // Masses 500 and 100 follow 1000 / mass, giving 2 and 10. Mass 0 has no such quotient and is
    // expected to throw at 2000.
    for (const Case &c : {Case{0, 2000}, Case{500, 2}, Case{100, 10}})
    {
        MapObjectDefinition &kind = *CopyThing("ZOMBIEMAN");
        kind.mass_ = c.mass;
        MapObject *target = SpawnMapObject(1500, 1000, kOnFloorZ, &kind, 0);
        // Enough health to outlast the attack, so the throw and the loss of health can both be
        // read from a living target.
        target->health = 10000;
        MapObject *vile = Spawn("ARCHVILE", 1000, 1000);
        AssignTarget(vile, target);
        vile->currentattack = nullptr;  // the ARCHVILE_FIRE attack is taken then
        RunAction(kThingActionEffectTracker, vile);
        EXPECT_FLOAT_EQ(target->mom[2], c.thrown) << c.mass;
        EXPECT_LT(target->health, 10000);
        DespawnMapObject(target);
        DespawnMapObject(vile);
    }
}

TEST_F(HomingTest, MushroomSpraysAFireballForEveryEightUnitsOfProjectileDamage)
{
    const MapObjectDefinition *fireball = ddf_attacks.FindByName("MANCUBUS_FIREBALL")->atk_mobj_;
    ASSERT_NE(fireball, nullptr);
    EXPECT_EQ(fireball->name_, "atk:MANCUBUS_FIREBALL");
    struct Case
    {
        float damage;
        int fireballs;
    };
    // The counts fit a square grid stepped by 8 from -damage to +damage: 0 gives one step and 1
    // ball, 5 gives -5 and 3 and so 4 balls, 8 gives -8, 0 and 8 and so 9.
    for (const Case &c : {Case{0, 1}, Case{5, 4}, Case{8, 9}})
    {
        MapObjectDefinition &kind = *CopyThing("BARREL");
        kind.proj_damage_.value_ = c.damage;
        // With the explosion damage at 0, a count taken from it by mistake would be 1 each time
        // and fail the last two cases.
        kind.explode_damage_.value_ = 0;
        MapObject *barrel = SpawnMapObject(1000, 1000, kOnFloorZ, &kind, 0);
        // Fireballs of earlier cases are not despawned here, so only the difference counts.
        const int before = CountLive(fireball);
        RunAction(kThingActionMushroom, barrel);
        EXPECT_EQ(CountLive(fireball) - before, c.fireballs) << c.damage;
        // A lone ball is the centre of the grid, so its flight is known exactly: straight along
        // angle 0 at half its kind's speed, with no vertical momentum.
        if (c.fireballs == 1)
        {
            MapObject *ball = map_object_list_head;  // the newest
            ASSERT_EQ(ball->info_, fireball);
            EXPECT_EQ(ball->angle, 0u);
            EXPECT_NEAR(ball->mom[0], 0.5f * fireball->speed_, 1e-4);
            EXPECT_EQ(ball->mom[2], 0);
            EXPECT_EQ(ball->z, barrel->z + 32);
            EXPECT_FALSE(ball->flags & kMapObjectFlagNoGravity);
            EXPECT_EQ(ball->source, barrel);
        }
    }
}

TEST_F(HomingTest, AnExplosionWithoutARadiusReachesAsFarAsItsDamage)
{
    MapObjectDefinition &kind = *CopyThing("BARREL");
    kind.explode_radius_ = 0;
    kind.explode_damage_.value_ = 50;
    // No random spread is left, so the damage is exactly 50.
    kind.explode_damage_.max_ = 0;
    kind.explode_damage_.error_ = 0;
    MapObject *barrel = SpawnMapObject(1000, 1000, kOnFloorZ, &kind, 0);
    // The two targets stand on different axes from the barrel, so the near one is not between the
    // barrel and the far one.
    MapObject *near = Spawn("ZOMBIEMAN", 1000 + 40 + 20, 1000);   // 40 from its side
    MapObject *far = Spawn("ZOMBIEMAN", 1000, 1000 + 60 + 20);    // 60 from its side
    near->health = far->health = 1000;
    RunAction(kThingActionExplosionDamage, barrel);
    // Damage falls off with distance over the radius of 50: 50 * (50 - 40) / 50 = 10, leaving 990.
    // The far target, 60 away, is out of reach.
    EXPECT_NEAR(near->health, 1000 - 50 * (50 - 40) / 50.0f, 1e-3);
    EXPECT_EQ(far->health, 1000);
}
}  // namespace
