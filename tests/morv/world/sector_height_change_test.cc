// Sector height changes on grid levels built in the test, with the game-rules services
// recorded: carrying objects on a moving floor (also while pickups remove items on it),
// crushing a live monster every fourth tic, dropped items vanishing, bodies gibbed once and
// flattened, and the tests of whether a plane may move.

#include "morv/world/sector_height_change.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ddf/states.h"
#include "ddf/thing_definition.h"
#include "morv/core/console_variable.h"
#include "morv/rules/level_ticker.h"
#include "morv/world/blockmap.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/hitscan.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/map_object_states.h"
#include "morv/world/position_check.h"
#include "morv/world/vertical_gaps.h"
#include "morv/world/world_test_support.h"

namespace
{
// What the damage seam was asked to do, as target and amount, in order of the calls.
std::vector<std::pair<MapObject *, float>> crushes;
int pickups = 0;

// Only notes the call and leaves health alone, so a crushed monster stays alive and is hit again
// on later tics.
void RecordDamage(MapObject *target, MapObject *, MapObject *, float amount,
                  const DamageDefinition *, bool)
{
    crushes.push_back({target, amount});
}

// A pickup removes the item, as the game rules' pickups do.
void PickUpByRemoving(MapObject *item, MapObject *)
{
    // Despawning happens inside the sector's own move, while it is still working through the
    // things standing there.
    pickups++;
    DespawnMapObject(item);
}

// A fresh grid level for each test, its floor at 0 and ceiling at 128, with damage and pickups
// sent to the recorders above. The height figures in the tests build on that room of 128.
class SectorHeightChangeTest : public ShippedThingsTest
{
protected:
    void SetUp() override
    {
        GridLevelOptions options;
        options.columns = 2;
        options.ceiling = 128;
        BuildGridLevel(options);
        crushes.clear();
        pickups = 0;
        // Clears hooks left by anything earlier before the two needed here are bound.
        UnbindAllGameRulesSeams();
        game_rules_seams.damage_map_object = RecordDamage;
        game_rules_seams.pick_up_item = PickUpByRemoving;
        // Crushing goes by level_time, so a test must start from a known tic.
        level_time = 0;
        gore_level.SetInt(0);
    }
    void TearDown() override
    {
        FreeTestLevel();
        UnbindAllGameRulesSeams();
        level_time = 0;
    }
};

TEST_F(SectorHeightChangeTest, AFloorCarriesAPickerUpWhileItsPickupsRemoveItems)
{
    sector_t *lift = GridSector(0, 0);
    MapObject *player = Spawn(ShippedThing("OUR_HERO"), 128, 128);
    // Set by hand, so that the player takes items whatever its definition says.
    player->flags |= kMapObjectFlagPickup;
    std::vector<MapObject *> items;
    // The row of items lies around the player's x of 128, so that some are within its reach and
    // others may be left to ride the floor.
    for (const float x : {112.0f, 128.0f, 144.0f, 160.0f})
        items.push_back(Spawn(ShippedThing("STIMPACK"), x, 128));
    // Eight steps of 4 raise the floor to 32, and the 128 ceiling leaves room enough that no step
    // reports something in the way.
    for (int step = 0; step < 8; step++)
        EXPECT_FALSE(ShiftSectorPlane(lift, false, 4, 0, false));
    EXPECT_EQ(player->z, 32);
    EXPECT_EQ(player->floorz, 32);
    EXPECT_GE(pickups, 1);
    // An item was either taken or carried up with the floor; none may be left behind at its old
    // height.
    for (MapObject *item : items)
        EXPECT_TRUE(item->IsRemoved() || item->z == 32);
}

TEST_F(SectorHeightChangeTest, ALoweringCeilingCrushesAMonsterEveryFourthTic)
{
    sector_t *room = GridSector(0, 0);
    MapObject *monster = Spawn(ShippedThing("IMP"), 128, 128);
    // Down to 40, below the monster's 56.
    ShiftSectorPlane(room, true, -88, 10, false);
    // The first move already squeezes the monster and may have recorded damage; the count below
    // starts afresh.
    crushes.clear();
    int no_fit = 0;
    // The loop counter is the global level_time itself, so each call sees the next tic. Twelve
    // half-unit steps take the ceiling from 40 to 34, and the monster fails to fit at each.
    for (level_time = 1; level_time <= 12; level_time++)
        no_fit += ShiftSectorPlane(room, true, -0.5f, 10, false) ? 1 : 0;
    EXPECT_EQ(no_fit, 12);
    ASSERT_EQ(crushes.size(), 3u);  // level tics 4, 8 and 12
    for (const auto &crush : crushes)
    {
        EXPECT_EQ(crush.first, monster);
        EXPECT_EQ(crush.second, 10);
    }
    // Moving up again is an opening: nothing is reported in the way.
    EXPECT_FALSE(ShiftSectorPlane(room, true, 0.5f, 10, false));
}

TEST_F(SectorHeightChangeTest, DroppedItemsInTheWayVanish)
{
    MapObject *item = Spawn(ShippedThing("CLIP"), 128, 128);
    item->flags |= kMapObjectFlagDropped;
    item->height = 16;
    // The floor at 120 leaves 8 units below the ceiling, half the item's height of 16.
    ShiftSectorPlane(GridSector(0, 0), false, 120, 0, false);
    EXPECT_TRUE(item->IsRemoved());
}

TEST_F(SectorHeightChangeTest, ARaisingFloorGibsABodyOnceAndFlattensIt)
{
    MapObjectDefinition gibbable;
    gibbable.CopyDetail(*ShippedThing("IMP"));
    gibbable.state_grp_ = ShippedThing("IMP")->state_grp_;
    // Borrowing the death state gives the body a gib state that surely exists and can be compared
    // below.
    gibbable.gib_state_ = gibbable.death_state_;
    for (const int gore : {0, 1, 2})
    {
        gore_level.SetInt(gore);
        MapObject *body = Spawn(&gibbable, 128, 128);
        body->health = 0;
        body->flags |= kMapObjectFlagCorpse;
        body->state_ = &ddf_states[gibbable.raise_state_];  // anything but the gib state
        // 100 up leaves 28 units under the ceiling, too little for the body.
        ShiftSectorPlane(GridSector(0, 0), false, 100, 0, false);
        const bool gibbed = (body->extendedflags & kExtendedFlagCrushedToGibs) != 0;
        // Gore level 2 leaves the body's state alone, yet the checks after this one hold at each
        // level: it is flattened and no longer solid.
        EXPECT_EQ(gibbed, gore <= 1) << gore;
        if (gibbed)
            EXPECT_EQ(body->state_, &ddf_states[gibbable.gib_state_]);
        EXPECT_EQ(body->height, 0);
        EXPECT_EQ(body->radius, 0);
        EXPECT_FALSE(body->flags & kMapObjectFlagSolid);
        // Once only.
        const State *state = body->state_;
        // Squeezes the flattened body again: a second gibbing would change its state. The move by
        // -102 then undoes 100 + 2, so the next gore level starts from floor 0.
        ShiftSectorPlane(GridSector(0, 0), false, 2, 0, false);
        EXPECT_EQ(body->state_, state);
        ShiftSectorPlane(GridSector(0, 0), false, -102, 0, false);
        DespawnMapObject(body);
    }
}

TEST_F(SectorHeightChangeTest, TinyChangesDoNothingAndThePlaneMayMoveOnlyWithinTheRoom)
{
    sector_t *room = GridSector(0, 0);
    // 4e-45 rounds to the smallest float above zero, so the change is not exactly zero and still
    // has to be ignored.
    EXPECT_FALSE(ShiftSectorPlane(room, false, 4e-45f, 0, false));
    EXPECT_EQ(room->f_h, 0);
    struct Case
    {
        bool ceiling;
        float dh;
        bool clear;
    };
    // With the room from 0 to 128, a plane may touch the other but not pass it: the ceiling may
    // come down 128, not 129. Moves away from the other plane are free at any size. NaN counts as
    // clear, since comparisons with it are false.
    const Case cases[] = {
        {false, 4e-45f, true},  {false, 100, true}, {false, 129, false}, {false, -500, true},
        {true, -128, true},     {true, -129, false}, {true, 1000, true},
        {false, std::numeric_limits<float>::quiet_NaN(), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlaneMoveIsClear(room, c.ceiling, c.dh), c.clear) << c.ceiling << " " << c.dh;
}
}  // namespace
