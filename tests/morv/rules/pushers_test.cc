// Thrust, shoves and pushers on fixture sectors: the knock-back figures and their clamp, the
// things a hit leaves alone (a MASS 0 thing among them), true-3D lift, point pushers by
// distance, winds and currents with and without a liquid extrafloor, and the
// sector's pusher bit.

#include "morv/rules/pushers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ddf/attack.h"
#include "ddf/thing_definition.h"
#include "morv/core/game_flags.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/map_object.h"
#include "morv/world/world_test_support.h"

namespace
{
// Measures the momentum that hits, shoves and pusher records give to spawned imps on a small row
// of sectors. KnockBackMapObject and ShoveMapObject change mom at once, whereas a pusher is first
// created for a sector and then acts at each RunPushers, as long as the sector's pusher bit is
// set. Momentum adds up over calls, so the tests spawn new targets or zero it between
// measurements. The pusher list and the level flags are global and are reset around each test; the
// seams are put back by the test that binds them.
class PushersTest : public ShippedThingsTest
{
protected:
    void SetUp() override
    {
        // Three 64-unit cells in a row.
        GridLevelOptions options;
        options.columns = 3;
        options.cell_size = 64;
        BuildGridLevel(options);
        level_game_flags = default_game_flags;
    }
    void TearDown() override
    {
        // A sector may still point to an extrafloor that was a local of the finished test, so the
        // pointer goes before the level is freed.
        for (int column = 0; column < 3; column++)
            GridSector(column, 0)->bottom_liq = nullptr;
        // The records belong to sectors of this level and must go before it does.
        ReleaseAllPushers();
        level_game_flags = default_game_flags;
        FreeTestLevel();
    }

    static MapObject *SpawnPushable(float x, float y, float z = 0)
    {
        MapObject *mo = Spawn("IMP", x, y, z);
        mo->hyperflags |= kHyperFlagPushable;
        // Written again after spawning, so the cases that depend on height get exactly the z they
        // ask for.
        mo->z = z;
        return mo;
    }

    // Variants of the imp; members, so that they outlive the objects until the level's free.
    MapObjectDefinition massless_;
    MapObjectDefinition immune_;
};

// The target stands due east, so the whole push falls on x. At mass 100 the momentum is 0.12 of
// the amount: 100 gives 12 and 50 gives 6. An amount of 1000 would give 120 and is held at 40; a
// negative one pulls towards the inflictor and is held at -40.
TEST_F(PushersTest, ThrustScalesWithMassAndIsClamped)
{
    MapObject *inflictor = Spawn("IMP", 10, 32);
    struct Case
    {
        float amount;
        float expected;
    };
    const Case cases[] = {{100, 12}, {1000, 40}, {-1000, -40}, {50, 6}};
    for (const Case &c : cases)
    {
        MapObject *target = Spawn("IMP", 110, 32);
        ASSERT_EQ(target->info_->mass_, 100);
        KnockBackMapObject(target, inflictor, c.amount);
        EXPECT_NEAR(target->mom[0], c.expected, 1e-4) << c.amount;
        EXPECT_NEAR(target->mom[1], 0, 1e-3) << c.amount;
        EXPECT_EQ(target->mom[2], 0) << c.amount;
    }
}

TEST_F(PushersTest, SomeTargetsAreNeverThrust)
{
    // With the inflictor at x 100, the first case puts its target at 100.5. An offset that small
    // gives no usable direction, so no thrust is applied.
    MapObject *inflictor = Spawn("IMP", 100, 32);
    MapObjectDefinition &massless = massless_;
    massless.CopyDetail(*inflictor->info_);
    massless.mass_ = 0;
    AttackDefinition attack;
    attack.attack_class_ = 4;

    struct Case
    {
        const char *what;
        float dx;
        uint32_t hyperflags;
        const MapObjectDefinition *definition;  // null: the imp's own
        bool immune_attack;
    };
    const Case cases[] = {
        {"offsets below 1 unit", 0.5f, 0, nullptr, false},
        {"immovable", 50, kHyperFlagImmovable, nullptr, false},
        {"invulnerable", 50, kHyperFlagInvulnerable, nullptr, false},
        {"immune to every class of the attack", 50, 0, nullptr, true},
        {"MASS 0 (stands as if immovable)", 50, 0, &massless, false},
    };
    MapObjectDefinition &immune = immune_;
    immune.CopyDetail(*inflictor->info_);
    // Covers the attack's only class bit, 4, and one more, so no class of the attack is left to
    // get through.
    immune.immunity_ = 4 | 8;
    for (const Case &c : cases)
    {
        MapObject *target = Spawn("IMP", 100 + c.dx, 32);
        target->hyperflags |= c.hyperflags;
        if (c.definition != nullptr)
            target->info_ = c.definition;
        if (c.immune_attack)
        {
            target->info_ = &immune;
            inflictor->currentattack = &attack;
        }
        KnockBackMapObject(target, inflictor, 100);
        EXPECT_EQ(target->mom[0], 0) << c.what;
        EXPECT_EQ(target->mom[1], 0) << c.what;
        EXPECT_TRUE(std::isfinite(target->mom[0])) << c.what;
        // The attack counts for one case only; the next one must be spared for its own reason.
        inflictor->currentattack = nullptr;
    }
    // The shove of the movement also leaves a massless thing where it is.
    MapObject *target = Spawn("IMP", 150, 32);
    target->info_ = &massless;
    ShoveMapObject(target, inflictor, 8);
    EXPECT_EQ(target->mom[0], 0);
    // Bound, the seams reach these routines.
    const GameRulesSeams saved = game_rules_seams;
    BindPusherRoutines();
    // Back to mass 100, the target can be moved again. Each of the two seams adds 12, which makes
    // 24 after the second.
    target->info_ = inflictor->info_;
    ThrustMapObject(target, inflictor, 100);
    EXPECT_NEAR(target->mom[0], 12, 1e-4);
    PushMapObject(target, inflictor, 100);
    EXPECT_NEAR(target->mom[0], 24, 1e-4);
    game_rules_seams = saved;
}

// The vertical part depends on where the inflictor is and whether the target stands. From z 80 the
// push would go down, which a standing thing ignores while it still gets the full 12 along x; from
// z -80 it goes up and is applied. A thing in the air at z 30 is driven down as well.
TEST_F(PushersTest, TrueThreeDimensionalThrustNeverDrivesAStandingThingDown)
{
    level_game_flags.true3d_ = true;
    MapObject *above = Spawn("IMP", 10, 32);
    above->z = 80;
    MapObject *below = Spawn("IMP", 10, 32);
    below->z = -80;

    MapObject *standing = Spawn("IMP", 110, 32);
    KnockBackMapObject(standing, above, 100);
    EXPECT_EQ(standing->mom[2], 0);
    EXPECT_NEAR(standing->mom[0], 12, 1e-4);
    KnockBackMapObject(standing, below, 100);
    EXPECT_GT(standing->mom[2], 0);

    MapObject *flying = Spawn("IMP", 110, 32);
    flying->z = 30;
    KnockBackMapObject(flying, above, 100);
    EXPECT_LT(flying->mom[2], 0);
    // A shove always adds its vertical part.
    MapObject *shoved = Spawn("IMP", 110, 32);
    ShoveMapObject(shoved, above, 100);
    EXPECT_LT(shoved->mom[2], 0);

    // Without true3d_ even a push from below has no vertical part.
    level_game_flags.true3d_ = false;
    MapObject *flat = Spawn("IMP", 110, 32);
    KnockBackMapObject(flat, below, 100);
    EXPECT_EQ(flat->mom[2], 0);
}

TEST_F(PushersTest, PointPusherFallsOffWithDistanceAndNeedsSight)
{
    sector_t *sector = GridSector(0, 0);
    sector->props.type |= kSectorTypePusherBit;
    MapObject *source = Spawn("IMP", 20, 32);
    source->hyperflags |= kHyperFlagPointForce;
    // The amount 64 gives twice that as radius, 128, and a strength of 64 * speed / 128, which is
    // half the source's speed.
    CreatePointPushers(sector, 64);
    ASSERT_EQ(pushers.size(), 1u);
    const Pusher &pusher = *pushers[0];
    EXPECT_EQ(pusher.kind_, kPusherPoint);
    EXPECT_EQ(pusher.radius_, 128);
    EXPECT_FLOAT_EQ(pusher.strength_, 64 * source->info_->speed_ / 128);

    // Distances are counted from the source at x 20: 84 is 64 away, half the radius, and gets a
    // quarter of the strength, while 150 is 130 away and just outside the 128.
    MapObject *at_64 = SpawnPushable(84, 32);            // a quarter of the strength, east
    MapObject *at_130 = SpawnPushable(150, 32);          // out of reach
    MapObject *on_top = SpawnPushable(20, 32);           // distance 0: no direction
    MapObject *not_pushable = Spawn("IMP", 60, 32);
    not_pushable->hyperflags &= ~kHyperFlagPushable;  // shootable things are pushable
    MapObject *no_clip = SpawnPushable(60, 32);
    no_clip->flags |= kMapObjectFlagNoClip;
    RunPushers();
    EXPECT_NEAR(at_64->mom[0], pusher.strength_ / 4, 1e-5);
    EXPECT_NEAR(at_64->mom[1], 0, 1e-6);
    EXPECT_EQ(at_130->mom[0], 0);
    // At distance 0, dividing the offset by the distance would give NaN, which would then spread
    // into the thing's position.
    EXPECT_TRUE(std::isfinite(on_top->mom[0]) && std::isfinite(on_top->mom[1]));
    EXPECT_EQ(on_top->mom[0], 0);
    EXPECT_EQ(not_pushable->mom[0], 0);
    EXPECT_EQ(no_clip->mom[0], 0);

    // A negative strength pulls.
    pushers[0]->strength_ = -pusher.strength_;
    // Cleared so that the next run's push is seen alone.
    at_64->mom[0] = 0;
    RunPushers();
    // The reference follows the record, so strength_ is already negative here and the same
    // expression now expects a pull.
    EXPECT_NEAR(at_64->mom[0], pusher.strength_ / 4, 1e-5);
    EXPECT_LT(at_64->mom[0], 0);

    // A cleared pusher bit stops the push at once; the record stays.
    sector->props.type &= ~kSectorTypePusherBit;
    at_64->mom[0] = 0;
    RunPushers();
    EXPECT_EQ(at_64->mom[0], 0);
    EXPECT_EQ(pushers.size(), 1u);
}

// A wind acts on things above the floor or the liquid, a current on those at the floor or below
// the liquid's surface, and a thing in between gets half. With the bottom at 50, a thing 40 high
// is wholly below it at z 0, since its top is at 40, and reaches through it at z 20, where its top
// is at 60.
TEST_F(PushersTest, WindsAndCurrentsActByHeight)
{
    sector_t *sector = GridSector(0, 0);
    sector->props.type |= kSectorTypePusherBit;
    extrafloor_t liquid{};
    liquid.bottom_h = 50;
    struct Case
    {
        const char *what;
        bool wind;
        bool with_liquid;
        float z, height;
        float factor;  // of the push
    };
    const Case cases[] = {
        {"wind on the floor: half", true, false, 0, 56, 0.5f},
        {"wind 10 above the floor: full", true, false, 10, 56, 1},
        {"current 10 above the floor: none", false, false, 10, 56, 0},
        {"current on the floor under the ceiling: full", false, false, 0, 56, 1},
        {"current reaching the ceiling: half", false, false, 0, 128, 0.5f},
        {"wind below the liquid's bottom: none", true, true, 0, 40, 0},
        {"wind just above the liquid's bottom: half", true, true, 51, 40, 0.5f},
        {"wind well above the liquid: full", true, true, 60, 40, 1},
        {"current above the liquid: none", false, true, 60, 40, 0},
        {"current wholly below the liquid's bottom: full", false, true, 0, 40, 1},
        {"current reaching through the bottom: half", false, true, 20, 40, 0.5f},
    };
    for (const Case &c : cases)
    {
        // Pushers add up, so the one from the previous case must go first.
        ReleaseAllPushers();
        // Each unit of the pusher's vector gives 1/128 of momentum: 256 and -128 make 2 and -1 at
        // full push, and half of that, 1 and -0.5, for a factor of 0.5.
        CreateSectorPusher(sector, c.wind, 256, -128);
        sector->bottom_liq = c.with_liquid ? &liquid : nullptr;
        MapObject *mo = SpawnPushable(32, 32, c.z);
        mo->height = c.height;
        RunPushers();
        EXPECT_FLOAT_EQ(mo->mom[0], c.factor * 2) << c.what;
        EXPECT_FLOAT_EQ(mo->mom[1], c.factor * -1) << c.what;
        mo->hyperflags &= ~kHyperFlagPushable;  // out of the later cases
    }
    // A thing that is not PUSHABLE feels no wind.
    ReleaseAllPushers();
    sector->bottom_liq = nullptr;
    CreateSectorPusher(sector, true, 256, 0);
    MapObject *plain = Spawn("IMP", 32, 32);
    plain->hyperflags &= ~kHyperFlagPushable;
    RunPushers();
    EXPECT_EQ(plain->mom[0], 0);
}
}  // namespace
