// The blast on a grid level built in the test, with the game-rules services recorded: the
// fall-off from the side of an object's square and, in a true 3D game, vertically; the
// objects a blast spares; thrust-only blasts.

#include "morv/world/blast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "ddf/thing_definition.h"
#include "morv/core/game_flags.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/map_object_states.h"
#include "morv/world/vertical_gaps.h"
#include "morv/world/world_test_support.h"

namespace
{
// Two maps, keyed by the object hit, stand in for the game's damage and thrust services: SetUp
// empties them, binds the recorders and puts a barrel at (500, 500) as the centre of the blast. A
// test then places targets at known distances, calls ApplyBlast and compares the sums. An object
// with no entry was never passed to the service, which is why spared objects are checked with
// count; reading with [] would add an entry of 0.
std::map<MapObject *, float> damage;
std::map<MapObject *, float> thrust;

void RecordDamage(MapObject *target, MapObject *, MapObject *, float amount,
                  const DamageDefinition *, bool)
{
    // Amounts add up over several blasts, so a test that wants the result of one blast alone has
    // to clear the map before it.
    damage[target] += amount;
}

void RecordThrust(MapObject *target, MapObject *, float amount)
{
    thrust[target] += amount;
}

class BlastTest : public ShippedThingsTest
{
protected:
    void SetUp() override
    {
        GridLevelOptions options;
        options.cell_size = 1024;
        // The high ceiling leaves room for an imp placed 200 units up.
        options.ceiling = 512;
        BuildGridLevel(options);
        saved_flags_ = level_game_flags;
        damage.clear();
        thrust.clear();
        UnbindAllGameRulesSeams();
        game_rules_seams.damage_map_object = RecordDamage;
        game_rules_seams.thrust_map_object = RecordThrust;
        spot_ = Spawn("BARREL", 500, 500);
    }
    void TearDown() override
    {
        FreeTestLevel();
        UnbindAllGameRulesSeams();
        level_game_flags = saved_flags_;
    }

    GameFlags saved_flags_;
    MapObject *spot_ = nullptr;
};

TEST_F(BlastTest, DamageFallsOffFromTheSideOfTheSquare)
{
    MapObject *near = Spawn("IMP", 560, 500);
    MapObject *diagonal = Spawn("IMP", 420, 580);  // 80 away on both axes
    MapObject *far = Spawn("IMP", 500, 700);       // 200 - 20 = 180: out of reach
    ApplyBlast(spot_, nullptr, 128, 100, nullptr, false);
    const float r = near->radius;
    // With the imp's radius of 20 the near side is 60 - 20 = 40 away, giving 100 * 88 / 128 =
    // 68.75.
    EXPECT_NEAR(damage[near], 100 * (128 - (60 - r)) / 128, 1e-3);
    // The larger of the two axis distances counts, not the straight line of about 113: 80 - 20 =
    // 60 gives 100 * 68 / 128 = 53.125.
    EXPECT_NEAR(damage[diagonal], 100 * (128 - (80 - r)) / 128, 1e-3);
    EXPECT_EQ(damage.count(far), 0u);
    EXPECT_EQ(damage.count(spot_), 1u);  // the barrel itself, at distance 0
    EXPECT_NEAR(damage[spot_], 100, 1e-3);
}

TEST_F(BlastTest, InTrue3DTheHeightCountsToo)
{
    MapObject *above = Spawn("IMP", 520, 500, 200);
    above->flags |= kMapObjectFlagNoGravity;
    ApplyBlast(spot_, nullptr, 128, 100, nullptr, false);
    // The imp's centre is 20 away and its radius is 20, so the distance is 0 and the 200 units of
    // height change nothing.
    EXPECT_NEAR(damage[above], 100, 1e-3);  // flat: only the square's side counts
    damage.clear();
    level_game_flags.true3d_ = true;
    ApplyBlast(spot_, nullptr, 256, 100, nullptr, false);
    // This comes down to the gap between the barrel's middle and the imp's feet. Were the barrel
    // 40 high on a floor at 0, it would be 200 - 20 = 180, and the damage 100 * 76 / 256, about
    // 29.7.
    const float dz = std::fabs((200 + above->height / 2) - (spot_->z + spot_->height / 2)) -
                     above->height / 2;
    EXPECT_NEAR(damage[above], 100 * (256 - dz) / 256, 1e-3);
}

TEST_F(BlastTest, SplashGroupsAndExplodeImmunityAreSpared)
{
    // The flags and groups are changed on copies, so the shipped definitions stay as they are for
    // other tests.
    MapObjectDefinition grouped, immune;
    for (MapObjectDefinition *definition : {&grouped, &immune})
    {
        definition->CopyDetail(*ShippedThing("IMP"));
        definition->state_grp_ = ShippedThing("IMP")->state_grp_;
    }
    MapObjectDefinition grouped_spot;
    grouped_spot.CopyDetail(*ShippedThing("BARREL"));
    grouped_spot.state_grp_ = ShippedThing("BARREL")->state_grp_;
    grouped_spot.splash_group_ = 3;
    grouped.splash_group_ = 3;
    immune.extended_flags_ |= kExtendedFlagExplodeImmune;
    MapObject *spot = SpawnMapObject(300, 300, kOnFloorZ, &grouped_spot, 0);
    // Both targets stand 40 away, well within the reach of 128, so a missing entry means the
    // object was spared and not that it was too far off.
    MapObject *friend_of_spot = SpawnMapObject(340, 300, kOnFloorZ, &grouped, 0);
    MapObject *untouchable = SpawnMapObject(300, 340, kOnFloorZ, &immune, 0);
    MapObject *source = Spawn("IMP", 800, 800);
    ApplyBlast(spot, source, 128, 50, nullptr, false);
    EXPECT_EQ(damage.count(friend_of_spot), 0u);
    EXPECT_EQ(damage.count(untouchable), 0u);
    // A source with FORCERADIUSDMG hurts the immune one.
    source->mbf21flags |= kMBF21FlagForceRadiusDamage;
    ApplyBlast(spot, source, 128, 50, nullptr, false);
    EXPECT_EQ(damage.count(untouchable), 1u);
    EXPECT_EQ(damage.count(friend_of_spot), 0u);
    // Thrust only: nothing is damaged, the others are pushed.
    MapObject *plain = Spawn("IMP", 300, 260);
    damage.clear();
    ApplyBlast(spot, nullptr, 128, 50, nullptr, true);
    EXPECT_TRUE(damage.empty());
    // The thrust map is not cleared before this blast, but this imp was spawned after the earlier
    // ones, so its entry can only come from the last.
    EXPECT_EQ(thrust.count(plain), 1u);
    EXPECT_EQ(thrust.count(friend_of_spot), 0u);
    // TearDown runs after this body has returned, when the local definitions that these objects
    // point to no longer exist.
    DestroyAllMapObjects(true);  // before the definitions go
}
}  // namespace
