// The hit rules on a room built in the test: friends, the same species and projectile
// groups, ghosts, sourceless missiles, tunnelling, weak spots, protected players shot by a
// hitscan, chargers, usable and touchy things.

#include "morv/rules/missile_hits.h"

#include <gtest/gtest.h>

#include <string>

#include "ddf/attack.h"
#include "ddf/states.h"
#include "ddf/thing_definition.h"
#include "morv/core/random.h"
#include "morv/rules/combat_test_support.h"
#include "morv/rules/player.h"
#include "morv/rules/thing_actions.h"
#include "morv/test_support.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/map_object_lifecycle.h"

namespace
{
// One degree as a binary angle, 2^32 / 360 rounded up. The rounding is harmless up to 300 degrees,
// but 360 times this value wraps past zero to 104.
constexpr BAMAngle kDegree = 0x00B60B61;

// The tests call the hit functions directly on placed things, so no missile has to fly and
// positions matter just where angles or reach are checked. MissileHitThing answers 1 when the
// victim was hurt, 0 when the missile is stopped without harm and -1 when it passes through. Rules
// are varied on definitions from CopyThing, so the shipped ones stay as they are for other rows.
class MissileHitsTest : public CombatTest
{
protected:
    const AttackDefinition *Fireball() { return ddf_attacks.FindByName("IMP_FIREBALL"); }

    // An imp fireball at the thing, fired by the source (none for a sourceless one).
    MapObject *FireballAt(const MapObject *thing, MapObject *source)
    {
        // The missile starts 30 units west of the thing and 20 above its base. Its attack and
        // source are set by hand because SpawnMapObject is not told about either, and the hit
        // rules need both.
        MapObject *missile = Spawn(Fireball()->atk_mobj_, thing->x - 30, thing->y, thing->z + 20);
        missile->currentattack = Fireball();
        AssignSource(missile, source);
        return missile;
    }
};

TEST_F(MissileHitsTest, ImpsSpareEachOtherUnlessTheirGroupIsOffOrOneIsDisloyal)
{
    MapObjectDefinition &ungrouped = *CopyThing("IMP");
    // A group of -1 switches off the sparing of the own species, while the default leaves it on.
    ungrouped.proj_group_ = -1;
    struct Case
    {
        const char *name;
        const MapObjectDefinition *kind;
        uint32_t victim_extended;
        int result;
    };
    const Case cases[] = {
        {"default group", ShippedThing("IMP"), 0, 0},
        {"group -1", &ungrouped, 0, 1},
        {"disloyal victim", ShippedThing("IMP"), kExtendedFlagDisloyal, 1},
    };
    for (const Case &c : cases)
    {
        MapObject *shooter = SpawnMapObject(300, 300, kOnFloorZ, c.kind, 0);
        MapObject *victim = SpawnMapObject(600, 300, kOnFloorZ, c.kind, 0);
        victim->extendedflags |= c.victim_extended;
        // The imp's own attack spares imps anyway unless ATTACK_HURTS.
        victim->extendedflags |= kExtendedFlagAttackHurts;
        // Read just before the hit, so the comparison shows that a result of 0 also means no
        // damage.
        const float health = victim->health;
        EXPECT_EQ(MissileHitThing(FireballAt(victim, shooter), victim), c.result) << c.name;
        EXPECT_EQ(victim->health < health, c.result == 1) << c.name;
    }
}

// The shooter is a zombie, so neither species nor group can spare the imp. Only the fact that the
// fireball is an imp's own attack does, until the flag lifts that rule.
TEST_F(MissileHitsTest, AThingIsSparedByItsOwnKindOfAttackUnlessItHurts)
{
    MapObject *zombie = Spawn("ZOMBIEMAN", 300, 300);
    MapObject *imp = Spawn("IMP", 600, 300);
    EXPECT_EQ(MissileHitThing(FireballAt(imp, zombie), imp), 0);
    imp->extendedflags |= kExtendedFlagAttackHurts;
    EXPECT_EQ(MissileHitThing(FireballAt(imp, zombie), imp), 1);
}

TEST_F(MissileHitsTest, FriendsAndGhostsAndProjectileGroups)
{
    MapObject *shooter = Spawn("ZOMBIEMAN", 300, 300);
    // Sides are compared as bits: 1 and 2 have none in common, so the third victim is hurt
    // although it carries the ghost flag.
    shooter->side = 1;
    struct Case
    {
        const char *name;
        int side;
        uint32_t hyper;
        uint32_t ghost_class;
        int result;
    };
    const Case cases[] = {
        {"side ghost", 1, kHyperFlagSideGhost, 0, -1},
        {"side immune", 1, kHyperFlagSideImmune, 0, 0},
        {"no shared side", 2, kHyperFlagSideGhost, 0, 1},
        {"ghost class", 0, 0, kAttackClassMissile, -1},
    };
    for (const Case &c : cases)
    {
        // A new copy for each row keeps one row's ghost class from reaching the next.
        MapObjectDefinition &kind = *CopyThing("DEMON");
        kind.ghost_ = c.ghost_class;
        MapObject *victim = SpawnMapObject(600, 300, kOnFloorZ, &kind, 0);
        victim->side = c.side;
        victim->hyperflags |= c.hyper;
        EXPECT_EQ(MissileHitThing(FireballAt(victim, shooter), victim), c.result) << c.name;
        // Every victim is placed on the same spot, so the last one is removed first.
        DespawnMapObject(victim);
    }
    // Equal positive projectile groups stop a missile unhurt, and a tunneller passes.
    MapObjectDefinition &grouped_shooter = *CopyThing("ZOMBIEMAN");
    MapObjectDefinition &grouped_victim = *CopyThing("DEMON");
    grouped_shooter.proj_group_ = 4;
    grouped_victim.proj_group_ = 4;
    MapObject *from = SpawnMapObject(300, 600, kOnFloorZ, &grouped_shooter, 0);
    MapObject *victim = SpawnMapObject(600, 600, kOnFloorZ, &grouped_victim, 0);
    EXPECT_EQ(MissileHitThing(FireballAt(victim, from), victim), 0);
    MapObject *borer = FireballAt(victim, from);
    // The same pair gives -1 instead of 0, because a tunnelling missile is not stopped by a thing
    // it may not hurt.
    borer->extendedflags |= kExtendedFlagTunnel;
    EXPECT_EQ(MissileHitThing(borer, victim), -1);
}

// With no source there is no shooter whose species or group could spare the imp, even though the
// missile is made from an imp's definition. The damage comes from that definition as well, since
// no attack is set.
TEST_F(MissileHitsTest, ASourcelessMissileHurtsAnythingWithItsProjectileDamage)
{
    MapObjectDefinition &ball = *CopyThing("IMP");  // a thing of the imp's own kind, fired by nobody
    ball.proj_damage_.value_ = 10;
    // With max and error at 0 the damage is exactly 10 without a random part, so the imp falls
    // from 60 to 50.
    ball.proj_damage_.max_ = 0;
    ball.proj_damage_.error_ = 0;
    MapObject *imp = Spawn("IMP", 600, 300);
    MapObject *missile = SpawnMapObject(570, 300, 20, &ball, 0);
    EXPECT_EQ(MissileHitThing(missile, imp), 1);
    EXPECT_FLOAT_EQ(imp->health, 50);
}

TEST_F(MissileHitsTest, ATunnellingMissileHurtsEachOfItsLastTwoThingsOnce)
{
    MapObject *zombie = Spawn("ZOMBIEMAN", 100, 100);
    MapObject *a = Spawn("DEMON", 400, 300);
    MapObject *b = Spawn("DEMON", 500, 300);
    MapObject *c = Spawn("DEMON", 600, 300);
    for (MapObject *victim : {a, b, c})
        victim->health = 10000;
    MapObject *missile = FireballAt(a, zombie);
    missile->extendedflags |= kExtendedFlagTunnel;
    EXPECT_EQ(MissileHitThing(missile, a), 1);
    EXPECT_EQ(MissileHitThing(missile, a), -1);
    // The missile remembers a and b from here on, so the next hit on a passes.
    EXPECT_EQ(MissileHitThing(missile, b), 1);
    EXPECT_EQ(MissileHitThing(missile, a), -1);
    EXPECT_EQ(MissileHitThing(missile, c), 1);  // pushes a out of the two slots
    EXPECT_EQ(MissileHitThing(missile, a), 1);
    // The slots held b and c, then a pushed b out, so b can be hurt again.
    EXPECT_EQ(MissileHitThing(missile, b), 1);
}

TEST_F(MissileHitsTest, TheWeakSpotWindowOfHeightsAndAngles)
{
    MapObjectDefinition &weak = *CopyThing("DEMON");
    weak.weak_.classes_ = kAttackClassMissile;
    AttackDefinition missile_attack, bullet_attack;
    missile_attack.attack_class_ = kAttackClassMissile;
    bullet_attack.attack_class_ = kAttackClassBullet;
    MapObject *demon = SpawnMapObject(1000, 500, kOnFloorZ, &weak, 0);
    // Weak spot angles are relative to where the thing faces. Facing 0 makes them equal to the map
    // angles of the points in the table.
    demon->angle = 0;  // facing east
    const float top = demon->z + demon->height;
    struct Case
    {
        const char *name;
        float low_height, high_height;
        BAMAngle low_angle, high_angle;
        const AttackDefinition *attack;
        float h, px, py;
        bool weak;
    };
    const Case cases[] = {
        {"straight ahead in a wrapping window", 0, 1, 300 * kDegree, 60 * kDegree,
         &missile_attack, top / 2, 1100, 500, true},
        {"from behind, outside it", 0, 1, 300 * kDegree, 60 * kDegree, &missile_attack,
         top / 2, 900, 500, false},
        {"another class", 0, 1, 0, 0xFFFFFFFF, &bullet_attack, top / 2, 1100, 500, false},
        {"the very top counts as 0.99", 0.99f, 1, 0, 0xFFFFFFFF, &missile_attack, top, 1100,
         500, true},
        {"above 0.99 never", 0.995f, 1, 0, 0xFFFFFFFF, &missile_attack, top, 1100, 500, false},
        {"a plain window", 0, 1, 80 * kDegree, 100 * kDegree, &missile_attack, top / 2, 1000,
         600, true},
    };
    for (const Case &c : cases)
    {
        // The demon was spawned before the loop, yet each row's window applies to it, because the
        // limits are read through its definition at the time of the hit. A window from 300 to 60
        // degrees wraps through 0, so 0 is inside and 180 outside.
        weak.weak_.height_[0] = c.low_height;
        weak.weak_.height_[1] = c.high_height;
        weak.weak_.angle_[0] = c.low_angle;
        weak.weak_.angle_[1] = c.high_angle;
        EXPECT_EQ(IsWeakSpotHit(demon, c.attack, c.h, c.px, c.py), c.weak) << c.name;
    }
}

TEST_F(MissileHitsTest, AWeakSpotMultipliesAMissilesDamage)
{
    MapObjectDefinition &weak = *CopyThing("DEMON");
    weak.weak_.classes_ = kAttackClassMissile;
    weak.weak_.multiply_ = 3;
    // Immunity to the same class would normally cancel the hit, so any damage shows that the weak
    // spot is tested first.
    weak.immunity_ = kAttackClassMissile;  // and passes immunity
    MapObject *demon = SpawnMapObject(600, 300, kOnFloorZ, &weak, 0);
    demon->health = 1000;
    MapObject *zombie = Spawn("ZOMBIEMAN", 100, 300);
    MapObject *missile = FireballAt(demon, zombie);
    // The random index is set to the same value before the expected roll and before the hit. The
    // two agree only while the damage roll is the first random number that MissileHitThing draws,
    // so a new draw ahead of it would break this test.
    SetGameRandomIndex(5);
    const float roll = std::max(RollDamage(ddf_attacks.FindByName("IMP_FIREBALL")->damage_), 0.0f);
    SetGameRandomIndex(5);
    EXPECT_EQ(MissileHitThing(missile, demon), 1);
    EXPECT_FLOAT_EQ(demon->health, 1000 - 3 * roll);
}

TEST_F(MissileHitsTest, AProtectedPlayerShotByAHitscanIsOnlyPushed)
{
    MapObject *zombie = Spawn("ZOMBIEMAN", 600, 1000);
    player_->cheats_ |= kPlayerCheatGodMode;
    // The result is 0 because no harm was done, yet the push is still passed on with the full
    // damage as its amount.
    EXPECT_EQ(BulletHitThing(zombie, hero_, 10, nullptr, hero_->x, hero_->y, 30), 0);
    ASSERT_EQ(recorded_thrusts.size(), 1u);
    EXPECT_EQ(recorded_thrusts[0].target, hero_);
    EXPECT_EQ(recorded_thrusts[0].inflictor, zombie);
    EXPECT_FLOAT_EQ(recorded_thrusts[0].amount, 10);
    EXPECT_EQ(player_->health_, 100);
    recorded_thrusts.clear();
    // Without damage there is nothing to push with, so no thrust may be recorded.
    EXPECT_EQ(BulletHitThing(zombie, hero_, 0, nullptr, hero_->x, hero_->y, 30), 0);
    EXPECT_TRUE(recorded_thrusts.empty());
    // Unprotected, the shot hurts.
    player_->cheats_ = 0;
    EXPECT_EQ(BulletHitThing(zombie, hero_, 10, nullptr, hero_->x, hero_->y, 30), 1);
    EXPECT_EQ(player_->health_, 90);
}

TEST_F(MissileHitsTest, BulletsSpareTheShootersSpeciesAndInvulnerableThings)
{
    MapObject *zombie = Spawn("ZOMBIEMAN", 300, 300);
    MapObject *brother = Spawn("ZOMBIEMAN", 500, 300);
    EXPECT_EQ(BulletHitThing(zombie, brother, 10, nullptr, 500, 300, 30), 0);
    MapObject *imp = Spawn("IMP", 500, 500);
    imp->hyperflags |= kHyperFlagInvulnerable;
    EXPECT_EQ(BulletHitThing(zombie, imp, 10, nullptr, 500, 500, 30), 0);
    imp->hyperflags = 0;
    EXPECT_EQ(BulletHitThing(zombie, imp, 0, nullptr, 500, 500, 30), 0);
    EXPECT_EQ(BulletHitThing(zombie, imp, 10, nullptr, 500, 500, 30), 1);
    // The same imp was shot three times, and a loss of just 10 from 60 shows that the two refused
    // shots cost it nothing.
    EXPECT_FLOAT_EQ(imp->health, 50);
}

// The first pass has no victim, as when a charge ends at a wall, and the second hits a thing. The
// skull must stop in both, or it would go on flying with its old momentum.
TEST_F(MissileHitsTest, AChargerStopsAndGoesIdleWhatEverItHits)
{
    const AttackDefinition *charge = ddf_attacks.FindByName("SKULL_ASSAULT");
    ASSERT_NE(charge, nullptr);
    for (const bool at_thing : {false, true})
    {
        MapObject *skull = Spawn("LOST_SOUL", 500, 500);
        // Set by hand, since the damage of a charge is taken from the charger's current attack.
        skull->currentattack = charge;
        skull->flags |= kMapObjectFlagSkullFly;
        skull->mom[0] = 20;
        MapObject *victim = at_thing ? Spawn("ZOMBIEMAN", 540, 500) : nullptr;
        ChargeHitThing(skull, victim);
        EXPECT_FALSE(skull->flags & kMapObjectFlagSkullFly);
        EXPECT_EQ(skull->mom[0], 0);
        // The idle state is only scheduled here, so it is found in next_state and not yet in
        // state_.
        EXPECT_EQ(StateIndex(skull->next_state), skull->info_->idle_state_);
        if (victim != nullptr)
        {
            EXPECT_LT(victim->health, victim->spawnhealth);
        }
    }
}

TEST_F(MissileHitsTest, AUsableThingWithoutATouchStateIsRefusedWithAWarning)
{
    MapObjectDefinition &usable = *CopyThing("BARREL");
    usable.touch_state_ = 0;
    MapObject *thing = SpawnMapObject(600, 1000, kOnFloorZ, &usable, 0);
    thing->flags |= kMapObjectFlagTouchy;
    thing->extendedflags |= kExtendedFlagUsable;
    // Created before the call so that the warning is caught.
    MessageCapture messages;
    EXPECT_FALSE(ActivateUsableThing(hero_, thing, 0, 512));
    EXPECT_NE(messages.Text().find("Usable thing [BARREL] has no TOUCH state."),
              std::string::npos);
    // With a TOUCH state it is used and disarmed, unless out of reach above or below.
    usable.touch_state_ = usable.death_state_;
    EXPECT_FALSE(ActivateUsableThing(hero_, thing, 200, 512));  // opening above the user's reach
    // A successful use clears the touchy flag, so the refused attempt has to come before this one.
    EXPECT_TRUE(ActivateUsableThing(hero_, thing, 0, 512));
    EXPECT_FALSE(thing->flags & kMapObjectFlagTouchy);
    EXPECT_EQ(StateIndex(thing->next_state), usable.death_state_);
    EXPECT_FALSE(ActivateUsableThing(hero_, thing, 0, 512));  // disarmed
}

TEST_F(MissileHitsTest, ATouchyThingTakesItsTouchStateOrDetonates)
{
    MapObjectDefinition &touchy = *CopyThing("BARREL");
    touchy.touch_state_ = touchy.death_state_;
    MapObject *mine = SpawnMapObject(600, 1000, kOnFloorZ, &touchy, 0);
    mine->flags |= kMapObjectFlagTouchy;
    TriggerTouchyThing(mine, hero_);
    EXPECT_EQ(mine->target, hero_);
    EXPECT_FALSE(mine->flags & kMapObjectFlagTouchy);
    // Unlike a used thing, a touched one has already entered its state when the call returns, so
    // state_ is checked instead of next_state.
    EXPECT_EQ(StateIndex(mine->state_), touchy.death_state_);
    // A dead toucher does nothing.
    MapObject *other = SpawnMapObject(800, 1000, kOnFloorZ, &touchy, 0);
    other->flags |= kMapObjectFlagTouchy;
    MapObject *corpse = Spawn("ZOMBIEMAN", 820, 1000);
    corpse->health = 0;
    TriggerTouchyThing(other, corpse);
    // The flag has to remain, so that a living thing can still set it off later.
    EXPECT_TRUE(other->flags & kMapObjectFlagTouchy);
}
}  // namespace
