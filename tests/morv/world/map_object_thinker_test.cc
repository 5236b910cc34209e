// The map-object thinker on grid levels built in the test: distance culling by the viewed
// player (and none without a viewed body), the time stop, fuses, sector damage that only
// affects monsters, and pushes scaled by mass.

#include "morv/world/map_object_thinker.h"

#include <gtest/gtest.h>

#include <vector>

#include "ddf/benefits_and_conditions.h"
#include "ddf/sector_type.h"
#include "ddf/states.h"
#include "ddf/thing_definition.h"
#include "morv/core/console_variable.h"
#include "morv/core/tic_counters.h"
#include "morv/images/image_animations.h"
#include "morv/rules/player.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/map_object_states.h"
#include "morv/world/vertical_gaps.h"
#include "morv/world/world_test_support.h"

namespace
{
// One entry per damage call, in call order and with repeats, so a test can count hits as well as
// see who was hit. SetUp empties it, because the pointers mean nothing once the previous level is
// gone.
std::vector<MapObject *> damaged;

// Takes the place of the damage rule. It only notes the target and leaves its health alone, so a
// thing can be hit tic after tic without dying and ending the count.
void RecordDamage(MapObject *target, MapObject *, MapObject *, float, const DamageDefinition *,
                  bool)
{
    damaged.push_back(target);
}

class MapObjectThinkerTest : public ShippedThingsTest
{
protected:
    void SetUp() override
    {
        // Cells of 4096 leave room for things 3000 apart on open floor.
        GridLevelOptions options;
        options.columns = 2;
        options.cell_size = 4096;
        options.ceiling = 256;
        BuildGridLevel(options);
        saved_game_tic_ = game_tic;
        damaged.clear();
        // Unbinding has to come before the recorder is installed, or it would remove the recorder
        // again.
        UnbindAllGameRulesSeams();
        game_rules_seams.damage_map_object = RecordDamage;
    }
    void TearDown() override
    {
        DestroyAllPlayers();
        FreeTestLevel();
        UnbindAllGameRulesSeams();
        // The culling switch, the tic number and the time stop are globals that outlive the
        // fixture, so a value left here would change the next test.
        distance_cull_thinkers.SetInt(0);
        game_tic = saved_game_tic_;
        time_stop_active = false;
    }

    // The viewed player with a body at (x, y).
    static MapObject *ViewedPlayerAt(float x, float y)
    {
        CreatePlayer(0, false);
        console_player = display_player = 0;
        MapObject *body = Spawn("OUR_HERO", x, y);
        // Player and body point at each other. A test that takes the body away must cut both
        // links.
        body->player_ = players[0];
        players[0]->map_object_ = body;
        return body;
    }

    // Whether the object thought in this tic: a think copies x into old_x.
    static bool ThinksInTic(MapObject *mo, int tic)
    {
        game_tic = tic;
        // A marker that is no object's position here. If it survives the tick, the object did not
        // think.
        mo->old_x = -12345;
        TickMapObjects();
        return mo->old_x != -12345;
    }

    int saved_game_tic_ = 0;
};

TEST_F(MapObjectThinkerTest, FarObjectsThinkInTheirShareOfTicsWithCulling)
{
    ViewedPlayerAt(100, 100);
    MapObject *near = Spawn("BARREL", 600, 100);
    MapObject *far = Spawn("BARREL", 3100, 100);  // 3000 away: n = 3
    distance_cull_thinkers.SetInt(1);
    int near_thinks = 0, far_thinks = 0;
    for (int tic = 0; tic < 6; tic++)
    {
        // Both markers are set before one shared tick. Calling ThinksInTic for each object would
        // tick the level twice per tic number.
        game_tic = tic;
        near->old_x = far->old_x = -12345;
        TickMapObjects();
        near_thinks += near->old_x != -12345;
        far_thinks += far->old_x != -12345;
    }
    EXPECT_EQ(near_thinks, 6);
    // One tic in three over six consecutive tics gives 6 / 3 = 2, whichever tic the object's share
    // starts on.
    EXPECT_EQ(far_thinks, 2);
    // Culling off: every tic.
    distance_cull_thinkers.SetInt(0);
    for (int tic = 0; tic < 6; tic++)
        EXPECT_TRUE(ThinksInTic(far, tic));
}

TEST_F(MapObjectThinkerTest, WithoutAViewedBodyNothingIsCulled)
{
    MapObject *body = ViewedPlayerAt(100, 100);
    // The body stays in the level but no longer belongs to the player, so display_player still
    // names a player with nothing to measure distance from.
    players[0]->map_object_ = nullptr;
    body->player_ = nullptr;
    MapObject *far = Spawn("BARREL", 3100, 100);
    distance_cull_thinkers.SetInt(1);
    for (int tic = 0; tic < 6; tic++)
        EXPECT_TRUE(ThinksInTic(far, tic)) << tic;
    // And with no viewed player at all.
    display_player = -1;
    for (int tic = 0; tic < 6; tic++)
        EXPECT_TRUE(ThinksInTic(far, tic)) << tic;
}

TEST_F(MapObjectThinkerTest, ATimeStopFreezesEverythingButPlayersBodies)
{
    MapObject *body = ViewedPlayerAt(100, 100);
    MapObject *missile = SpawnMissile(1000, 1000, 40);
    missile->mom[0] = 10;
    players[0]->powers_[kPowerTypeTimeStop] = 100;
    body->mom[0] = 5;
    const float missile_x = missile->x, body_x = body->x;
    for (int tic = 0; tic < 3; tic++)
        TickMapObjects();
    EXPECT_TRUE(time_stop_active);
    EXPECT_EQ(missile->x, missile_x);
    EXPECT_GT(body->x, body_x);
    // A single tick must both clear the flag and move the missile, so the flag has to be worked
    // out before the objects think.
    players[0]->powers_[kPowerTypeTimeStop] = 0;
    TickMapObjects();
    EXPECT_FALSE(time_stop_active);
    EXPECT_GT(missile->x, missile_x);
}

TEST_F(MapObjectThinkerTest, AFuseOfOneDetonatesAtTheNextThinkAndZeroNever)
{
    MapObject *timed = SpawnMissile(500, 500, 40);
    timed->fuse = 1;
    MapObject *untimed = SpawnMissile(900, 500, 40);
    untimed->fuse = 0;
    TickMapObjects();
    EXPECT_FALSE(timed->flags & kMapObjectFlagMissile);
    EXPECT_EQ(timed->state_, &ddf_states[timed->info_->death_state_]);
    // Ten more tics show that a zero fuse is not counted down past zero into a detonation.
    for (int tic = 0; tic < 10; tic++)
        TickMapObjects();
    EXPECT_TRUE(untimed->flags & kMapObjectFlagMissile);
}

TEST_F(MapObjectThinkerTest, SectorDamageForMonstersOnlyHurtsMonstersOnTheFloor)
{
    // The sector keeps a pointer to this local, so the pointer is cleared before the test returns.
    SectorType hurting;
    hurting.damage_.value_ = 5;
    hurting.damage_.only_affects_ = kOnlyAffectsMonsters;
    sector_t *sector = GridSector(0, 0);
    sector->props.special = &hurting;
    MapObject *monster = Spawn("IMP", 500, 500);
    MapObject *barrel = Spawn("BARREL", 900, 500);
    MapObject *flying = Spawn("IMP", 1300, 500, 100);
    // Without gravity it stays 100 above the floor. Otherwise it could fall and be hurt like the
    // first monster.
    flying->flags |= kMapObjectFlagNoGravity;
    for (int tic = 0; tic < 3; tic++)
        TickMapObjects();
    int monster_hits = 0;
    for (MapObject *mo : damaged)
    {
        EXPECT_EQ(mo, monster);
        monster_hits += mo == monster;
    }
    // One hit in each of three tics.
    EXPECT_EQ(monster_hits, 3);
    (void)barrel;
    sector->props.special = nullptr;
}

TEST_F(MapObjectThinkerTest, APlainPushMovesAHeavierObjectLess)
{
    sector_t *sector = GridSector(0, 0);
    sector->props.push[0] = 1;
    // The spawned objects refer to these locals, which must therefore outlive them.
    MapObjectDefinition light, heavy;
    for (MapObjectDefinition *definition : {&light, &heavy})
    {
        definition->CopyDetail(*ShippedThing("BARREL"));
        definition->state_grp_ = ShippedThing("BARREL")->state_grp_;
    }
    light.mass_ = 100;
    heavy.mass_ = 400;
    MapObject *a = SpawnMapObject(500, 500, kOnFloorZ, &light, 0);
    MapObject *b = SpawnMapObject(500, 900, kOnFloorZ, &heavy, 0);
    TickMapObjects();
    // The masses differ by 4, and asking for a factor above 3 leaves slack. The next check rules
    // out a heavy object that never moved, which would also satisfy this one.
    EXPECT_GT(a->x - 500, 3 * (b->x - 500));
    EXPECT_GT(b->x, 500);
    // A constant push moves both alike.
    sector->props.push_constant = true;
    // Fresh starting points and zeroed momentum keep the first push out of the second comparison.
    const float ax = a->x, bx = b->x;
    a->mom[0] = b->mom[0] = 0;
    TickMapObjects();
    EXPECT_NEAR(a->x - ax, b->x - bx, 1e-3);
    sector->props.push[0] = 0;
    sector->props.push_constant = false;
    DestroyAllMapObjects(true);  // before the definitions go
}
}  // namespace
