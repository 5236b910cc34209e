// The map-object effects on a one-sector test level with the shipped things: heading and
// speed, missile detonation, effect objects and puffs with their draws of the game
// generator, and items coming back through the respawn queue.

#include "morv/world/map_object_effects.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ddf/flat.h"
#include "ddf/states.h"
#include "ddf/thing_definition.h"
#include "morv/core/game_flags.h"
#include "morv/core/game_settings.h"
#include "morv/core/random.h"
#include "morv/images/image_records.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/map_object_states.h"
#include "morv/world/vertical_gaps.h"
#include "morv/world/world_test_support.h"

namespace
{
// Each test gets a freshly built level, and the two globals changed here, the level's flags and
// the deathmatch mode, are put back afterwards so that no setting leaks into the next test.
class MapObjectEffectsTest : public ShippedThingsTest
{
protected:
    void SetUp() override
    {
        BuildGridLevel(GridLevelOptions());
        // Read after the level is built, so TearDown restores the flags as the build left them.
        saved_flags_ = level_game_flags;
        saved_deathmatch_ = deathmatch;
    }
    void TearDown() override
    {
        FreeTestLevel();
        level_game_flags = saved_flags_;
        deathmatch = saved_deathmatch_;
    }

    // Walks the global list from its head. A removed object stays linked until its linger time is
    // over, so it is filtered out here. Definitions are compared by address, which makes a copied
    // definition count as a different one.
    static int CountObjectsOf(const MapObjectDefinition *definition)
    {
        int count = 0;
        for (const MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
            count += !mo->IsRemoved() && mo->info_ == definition;
        return count;
    }

    GameFlags saved_flags_;
    int saved_deathmatch_ = 0;
};

TEST_F(MapObjectEffectsTest, HeadingAndSpeedClampTheSpeedToThirty)
{
    MapObject *mo = SpawnMapObject(128, 128, kOnFloorZ, ShippedThing("IMP"), 0);
    // Angles are 32-bit fractions of a full turn, so 0x40000000 is 90 degrees. The third argument
    // is a slope and the last the speed, which is cut from 50 to 30 before it is split over the
    // axes.
    SetHeadingAndSpeed(mo, 0x40000000, 0, 50);  // north, level
    EXPECT_EQ(mo->angle, 0x40000000u);
    EXPECT_NEAR(mo->mom[0], 0, 1e-4);
    EXPECT_NEAR(mo->mom[1], 30, 1e-4);
    EXPECT_NEAR(mo->mom[2], 0, 1e-4);
    // A slope of 1 rises as much as it goes forward. The speed of 10 is shared between the two
    // directions as 7.07 each, so the total length stays 10.
    SetHeadingAndSpeed(mo, 0, 1, 10);  // 45 degrees up
    EXPECT_NEAR(mo->vertangle, 0x20000000u, 16);
    EXPECT_NEAR(mo->mom[0], 10 / std::sqrt(2.0), 1e-3);
    EXPECT_NEAR(mo->mom[2], 10 / std::sqrt(2.0), 1e-3);
}

TEST_F(MapObjectEffectsTest, DetonationSchedulesTheDeathStateOrRemoval)
{
    MapObject *mo = SpawnMapObject(128, 128, 40, ShippedThing("IMP"), 0);
    RunStateCountdown(mo);  // into the spawn state
    mo->flags |= kMapObjectFlagMissile;
    mo->mom[0] = 5;
    // The index moves by one with each draw of the game generator, so differences of it count
    // draws.
    const uint64_t draws = GetGameRandomIndex();
    DetonateMissile(mo);
    EXPECT_EQ(GetGameRandomIndex(), draws + 1);
    EXPECT_EQ(mo->mom[0], 0);
    EXPECT_FALSE(mo->flags & kMapObjectFlagMissile);
    // The death state is only scheduled: next_state points at it with no tics left, and the next
    // countdown enters it. For the skip only the upper bound is checked.
    EXPECT_EQ(mo->next_state, &ddf_states[mo->info_->death_state_]);
    EXPECT_EQ(mo->tics, 0);
    EXPECT_LE(mo->tic_skip, 3);

    // A definition without a DEATH state: gone at the next think.
    MapObjectDefinition no_death;
    no_death.CopyDetail(*ShippedThing("IMP"));
    no_death.state_grp_ = ShippedThing("IMP")->state_grp_;
    // Index 0 means no state, so the detonation has nothing to schedule.
    no_death.death_state_ = 0;
    MapObject *plain = SpawnMapObject(64, 64, 40, &no_death, 0);
    // The first countdown enters the spawn state, so that the second one acts on what the
    // detonation has set up.
    RunStateCountdown(plain);
    DetonateMissile(plain);
    // The removal waits for the countdown, so the object is still usable right after the
    // detonation.
    EXPECT_FALSE(plain->IsRemoved());
    RunStateCountdown(plain);
    EXPECT_TRUE(plain->IsRemoved());
}

TEST_F(MapObjectEffectsTest, EffectsAndPuffsDrawTheirNumbersAndDrift)
{
    const MapObjectDefinition *puff = ShippedThing("PUFF");
    uint64_t draws = GetGameRandomIndex();
    // A plain spawn is measured first, so the checks below count only the draws that the effect
    // functions add, however many a spawn itself takes.
    SpawnMapObjectUntagged(puff, 100, 100, 20);
    const uint64_t spawn_draws = GetGameRandomIndex() - draws;
    draws = GetGameRandomIndex();
    MapObject *effect = EmitEffectObject(100, 100, 20, 0, puff);
    EXPECT_EQ(GetGameRandomIndex(), draws + spawn_draws + 1);
    // The sideways drift is half the climb, and together they make a speed of 0.25: the square
    // root of 0.0125 + 0.05. Taking the hypotenuse leaves the direction open.
    EXPECT_NEAR(std::hypot(effect->mom[0], effect->mom[1]), 0.11180339, 1e-6);
    EXPECT_NEAR(effect->mom[2], 0.22360681, 1e-6);
    // At least one tic must be left, whatever number was drawn.
    EXPECT_GE(effect->tics, 1);

    draws = GetGameRandomIndex();
    MapObject *small = SpawnPuff(100, 100, 20, puff, 0, true);
    // The height's difference (two draws) and the tics' byte.
    EXPECT_EQ(GetGameRandomIndex(), draws + spawn_draws + 3);
    EXPECT_EQ(small->radius, 1.5259e-05f);
    EXPECT_EQ(small->mom[2], puff->float_speed_);
    // Two bytes differ by at most 255, and an 80th of that is 3.1875, the furthest the puff may
    // lie from the height asked for. The small extra absorbs rounding.
    EXPECT_NEAR(small->z, 20, 255.0 / 80 + 1e-4);
    // The cosmetic generator's draws leave the game's alone.
    draws = GetGameRandomIndex();
    NonGameRandomByte();
    EXPECT_EQ(GetGameRandomIndex(), draws);
}

// An item of the definitions package that respawns: picked up (removed), it is queued.
const MapObjectDefinition *RespawningItem()
{
    // The first candidate that has a respawn effect is taken. Null means that none qualifies,
    // which the caller has to check.
    for (const char *name : {"GREEN_ARMOUR", "STIMPACK", "CLIP"})
    {
        const MapObjectDefinition *item = ShippedThing(name);
        if (item != nullptr && item->respawn_effect_ != nullptr)
            return item;
    }
    return nullptr;
}

TEST_F(MapObjectEffectsTest, ItemsComeBackInTheCallOfTheirRespawnTime)
{
    const MapObjectDefinition *item = RespawningItem();
    ASSERT_NE(item, nullptr);
    struct Case
    {
        int deathmatch;
        bool items_respawn;
        bool returns;
    };
    // With neither setting nothing is queued; the level's flag alone or deathmatch mode 2 alone is
    // enough to bring the item back.
    for (const Case &c : {Case{0, false, false}, Case{0, true, true}, Case{2, false, true}})
    {
        SCOPED_TRACE(c.deathmatch);
        deathmatch = c.deathmatch;
        level_game_flags.item_respawn_ = c.items_respawn;
        MapObject *mo = SpawnMapObject(128, 128, kOnFloorZ, item, 0);
        // The queue works from the spawnpoint, which SpawnMapObject is not given here, so it is
        // filled in by hand. The angle is chosen to be recognised on the item that returns.
        mo->spawnpoint.info = item;
        mo->spawnpoint.x = 128;
        mo->spawnpoint.y = 128;
        mo->spawnpoint.z = kOnFloorZ;
        mo->spawnpoint.angle = 0x40000000;
        DespawnMapObject(mo);
        // An empty queue is right only for the case that expects no return; the other two fail
        // here if nothing was queued.
        if (item_respawn_queue == nullptr)
        {
            EXPECT_FALSE(c.returns);
            continue;
        }
        // Replaces the definition's respawn time, so the count is known: 599 calls leave one tic,
        // and the 600th spawns the item together with its effect.
        item_respawn_queue->time = 600;
        const int before = CountObjectsOf(item), effects = CountObjectsOf(item->respawn_effect_);
        for (int call = 1; call < 600; call++)
            P_MobjItemRespawn();
        EXPECT_EQ(CountObjectsOf(item), before);
        P_MobjItemRespawn();
        EXPECT_EQ(CountObjectsOf(item), before + (c.returns ? 1 : 0));
        EXPECT_EQ(CountObjectsOf(item->respawn_effect_), effects + (c.returns ? 1 : 0));
        if (c.returns)
        {
            EXPECT_EQ(item_respawn_queue, nullptr);
            // New objects are linked at the head, so this looks at the one spawned last. Its angle
            // has to come from the saved spawnpoint.
            EXPECT_EQ(map_object_list_head->angle, 0x40000000u);
        }
        ClearItemRespawnQueue();
    }
}
TEST_F(MapObjectEffectsTest, BloodIsOneObjectOrSevenToThirteenWithMoreBlood)
{
    const MapObjectDefinition *blood = ShippedThing("BLOOD");
    ASSERT_NE(blood, nullptr);
    level_game_flags.more_blood_ = false;
    SpawnBlood(128, 128, 40, 20, 0, blood);
    ASSERT_EQ(CountObjectsOf(blood), 1);
    // The blood just spawned is the newest object and therefore the head of the list.
    const MapObject *one = map_object_list_head;
    EXPECT_EQ(one->mom[0], 0);
    EXPECT_EQ(one->mom[2], 0);
    // Turns the 32-bit angle into radians, 4294967296 being a full turn. The blood looks up at a
    // slope of 2, about 63.4 degrees.
    EXPECT_NEAR(std::tan(one->vertangle * 2.0 * M_PI / 4294967296.0), 2.0, 1e-3);

    level_game_flags.more_blood_ = true;
    // The number is random, so twenty runs test the bounds and not a value. Blood of earlier runs
    // is still live, hence the count taken before each.
    for (int run = 0; run < 20; run++)
    {
        const int before = CountObjectsOf(blood);
        SpawnBlood(128, 128, 40, 20, 0, blood);
        const int made = CountObjectsOf(blood) - before;
        EXPECT_GE(made, 7);
        EXPECT_LE(made, 13);
    }
}

TEST_F(MapObjectEffectsTest, ABouncingMissileEntersItsBounceStateOnceUntilRearmed)
{
    MapObjectDefinition bouncer;
    bouncer.CopyDetail(*ShippedThing("IMP"));
    bouncer.state_grp_ = ShippedThing("IMP")->state_grp_;
    // The bounce state is pointed at the pain state, so entering it can be told from staying in
    // the spawn state.
    bouncer.bounce_state_ = bouncer.pain_state_;
    bouncer.bounce_speed_ = 0.5f;
    MapObject *mo = SpawnMapObject(128, 128, 40, &bouncer, 0);
    RunStateCountdown(mo);  // into the spawn state
    mo->speed = 10;
    mo->mom[0] = 10;
    mo->angle = 0;
    line_t wall{};
    wall.dx = 0;
    wall.dy = -100;  // running south: its front faces west, towards the mover
    // The mover meets the wall head on, so its heading turns from east to west, and its speed of
    // 10 is halved to 5.
    BounceOffWall(mo, &wall);
    EXPECT_EQ(mo->state_, &ddf_states[bouncer.pain_state_]);
    EXPECT_TRUE(mo->extendedflags & kExtendedFlagJustBounced);
    EXPECT_NEAR(mo->mom[0], -5, 1e-3);  // back west at half the speed
    EXPECT_NEAR(mo->mom[1], 0, 1e-3);

    // Puts the object back by hand while the just-bounced flag stays set, so that a second entry
    // into the bounce state would show.
    EnterState(mo, mo->info_->spawn_state_);
    BounceOffPlane(mo, 1);
    EXPECT_EQ(mo->state_, &ddf_states[mo->info_->spawn_state_]);  // not again
    // Each bounce halves the speed, even when the state is left alone: 10, 5, 2.5.
    EXPECT_NEAR(mo->speed, 2.5, 1e-4);                             // the momentum still bounces
    mo->extendedflags &= ~kExtendedFlagJustBounced;               // rearmed
    BounceOffPlane(mo, 1);
    EXPECT_EQ(mo->state_, &ddf_states[bouncer.pain_state_]);
}

TEST_F(MapObjectEffectsTest, AFloorWithAnImpactObjectEmitsItOnlyAtTheRealSectorFloor)
{
    Image floor_image;
    // The flat is looked up by the name of the floor's image, so both carry the same one.
    floor_image.name_ = "TESTWATR";
    FlatDefinition *flat = new FlatDefinition();
    flat->name_ = "TESTWATR";
    flat->liquid_ = "THIN";
    flat->impact_object_ = const_cast<MapObjectDefinition *>(ShippedThing("PUFF"));
    flat_definitions.Add(flat);
    sector_t *sector = GridSector(0, 0);
    // The test's image is a local variable, so the sector must get its own back before the test
    // returns.
    Image *const saved_image = sector->floor.image;
    sector->floor.image = &floor_image;

    MapObject *mo = SpawnMapObject(128, 128, kOnFloorZ, ShippedThing("IMP"), 0);
    EXPECT_EQ(LookupFloorFlat(mo), flat);
    const int puffs = CountObjectsOf(ShippedThing("PUFF"));
    EXPECT_TRUE(PlayFloorImpact(mo));
    EXPECT_EQ(CountObjectsOf(ShippedThing("PUFF")), puffs + 1);

    // Above the floor, or standing on something higher than the sector floor: none.
    mo->z = 30;
    EXPECT_EQ(LookupFloorFlat(mo), nullptr);
    // Now z equals floorz, so the object does stand on something. Only the comparison with the
    // sector's own floor height rules the impact out.
    mo->z = mo->floorz = 30;
    EXPECT_FALSE(PlayFloorImpact(mo));
    EXPECT_EQ(CountObjectsOf(ShippedThing("PUFF")), puffs + 1);
    mo->hyperflags |= kHyperFlagNoSplash;
    // Back on the real floor, where the impact would play, so the flag alone accounts for the
    // refusal.
    mo->z = mo->floorz = sector->f_h;
    EXPECT_FALSE(PlayFloorImpact(mo));

    sector->floor.image = saved_image;
    flat_definitions.Clear();
}

}  // namespace
