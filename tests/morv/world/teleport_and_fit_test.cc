// Teleport placement, fit checks, corpse raising and the spawner's path test on grid levels
// built in the test, with the game-rules services recorded.

#include "morv/world/teleport_and_fit.h"

#include <gtest/gtest.h>

#include <vector>

#include "ddf/level.h"
#include "ddf/states.h"
#include "ddf/thing_definition.h"
#include "morv/core/game_flags.h"
#include "morv/core/game_settings.h"
#include "morv/rules/player.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/map_object_states.h"
#include "morv/world/position_check.h"
#include "morv/world/vertical_gaps.h"
#include "morv/world/world_test_support.h"

namespace
{
std::vector<MapObject *> killed;

void RecordKill(MapObject *target, MapObject *, const DamageDefinition *)
{
    killed.push_back(target);
}

class TeleportAndFitTest : public ShippedThingsTest
{
protected:
    void SetUp() override
    {
        GridLevelOptions options;
        options.columns = 2;
        options.ceiling = 128;
        BuildGridLevel(options);
        saved_flags_ = level_game_flags;
        saved_map_ = current_map;
        killed.clear();
        UnbindAllGameRulesSeams();
        game_rules_seams.instant_kill_map_object = RecordKill;
    }
    void TearDown() override
    {
        DestroyAllPlayers();
        FreeTestLevel();
        UnbindAllGameRulesSeams();
        level_game_flags = saved_flags_;
        current_map = saved_map_;
    }

    GameFlags saved_flags_;
    const LevelDefinition *saved_map_ = nullptr;
};

TEST_F(TeleportAndFitTest, ATeleportKillsWhatItLandsOnUnlessTheLevelForbidsMonsterStomps)
{
    MapObject *victim = Spawn("IMP", 128, 128);
    MapObject *player = Spawn("OUR_HERO", 400, 128);
    CreatePlayer(0, false);
    player->player_ = players[0];
    EXPECT_TRUE(TeleportThingTo(player, 130, 128, 0));
    EXPECT_EQ(player->x, 130);
    ASSERT_EQ(killed.size(), 1u);
    EXPECT_EQ(killed[0], victim);

    LevelDefinition no_stomp;
    no_stomp.force_off_ = kLevelFeatureEnemyStomp;
    current_map = &no_stomp;
    killed.clear();
    MapObject *monster = Spawn("IMP", 400, 64);
    EXPECT_FALSE(TeleportThingTo(monster, 126, 128, 0));
    EXPECT_EQ(monster->x, 400);  // nothing moved
    EXPECT_TRUE(killed.empty());
    // A player's body still may.
    EXPECT_TRUE(TeleportThingTo(player, 128, 130, 0));
    EXPECT_EQ(killed.size(), 1u);
    player->player_ = nullptr;
}

TEST_F(TeleportAndFitTest, ATrue3DLandingAboveAnObjectOnlyNarrowsTheFloor)
{
    level_game_flags.true3d_ = true;
    MapObject *below = Spawn("BARREL", 128, 128);
    MapObject *jumper = Spawn("IMP", 400, 128);
    const float top = below->z + below->height;
    EXPECT_TRUE(TeleportThingTo(jumper, 128, 128, top + 1));
    EXPECT_TRUE(killed.empty());
    EXPECT_EQ(jumper->floorz, top);
}

TEST_F(TeleportAndFitTest, FitAtTheOnFloorHeightTakesAnyTallEnoughGap)
{
    MapObject *standing = Spawn("BARREL", 128, 128);
    MapObject *mover = Spawn("IMP", 400, 128);
    level_game_flags.true3d_ = true;
    // Far above the barrel in a true 3D game it fits; at the on-floor height the barrel's
    // height is not looked at, so the two overlap.
    EXPECT_TRUE(ThingFitsAt(mover, 130, 128, standing->z + standing->height + 1));
    EXPECT_FALSE(ThingFitsAt(mover, 130, 128, kOnFloorZ));
    // Across the line between the rooms the gap decides.
    EXPECT_TRUE(ThingFitsAt(mover, 256, 64, kOnFloorZ));
    SetSectorHeights(GridSector(1, 0), 0, 40);
    RecalcAllGaps();
    EXPECT_FALSE(ThingFitsAt(mover, 256, 64, kOnFloorZ));
    // A no-clipping mover fits anywhere.
    mover->flags |= kMapObjectFlagNoClip;
    EXPECT_TRUE(ThingFitsAt(mover, 256, 64, kOnFloorZ));
}

TEST_F(TeleportAndFitTest, OnlyARestingCorpseWithARespawnStateIsRaised)
{
    MapObject *raiser = Spawn("IMP", 100, 128);
    raiser->movedir = 0;  // east
    raiser->speed = 30;
    MapObject *corpse = Spawn("IMP", 140, 128);
    corpse->flags = (corpse->flags | kMapObjectFlagCorpse) & ~(kMapObjectFlagSolid | kMapObjectFlagShootable);
    corpse->health = 0;
    corpse->mom[0] = 3;

    corpse->tics = 5;  // still falling
    EXPECT_EQ(FindRaisableCorpse(raiser), nullptr);
    corpse->tics = -1;
    EXPECT_EQ(FindRaisableCorpse(raiser), corpse);
    EXPECT_EQ(corpse->mom[0], 0);  // it stops moving
    raiser->movedir = kMoveDirectionNone;
    EXPECT_EQ(FindRaisableCorpse(raiser), nullptr);

    MapObjectDefinition unraisable;
    unraisable.CopyDetail(*ShippedThing("IMP"));
    unraisable.state_grp_ = ShippedThing("IMP")->state_grp_;
    unraisable.raise_state_ = 0;
    corpse->info_ = &unraisable;
    raiser->movedir = 0;
    EXPECT_EQ(FindRaisableCorpse(raiser), nullptr);
    corpse->info_ = ShippedThing("IMP");
}

TEST_F(TeleportAndFitTest, APathThroughALineWhoseGapsDoNotHoldTheThingIsBlocked)
{
    MapObject *spawner = Spawn("IMP", 128, 128);
    MapObject *spawned = Spawn("LOST_SOUL", 400, 128);
    EXPECT_FALSE(LineBlocksPath(spawner, spawned));
    // The far room's floor rises over the thing's feet: the line's gap no longer holds it.
    SetSectorHeights(GridSector(1, 0), 20, 128);
    RecalcAllGaps();
    EXPECT_TRUE(LineBlocksPath(spawner, spawned));
    EXPECT_NE(blocking_line, nullptr);
    // A sloped floor under the thing that stays below its feet leaves room.
    sector_t *far = GridSector(1, 0);
    far->floor_vertex_slope = true;
    const float points[3][3] = {{256, 0, -10}, {512, 0, -10}, {256, 256, -10}};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            far->floor_z_verts[i][j] = points[i][j];
    far->floor_vs_normal[0] = 0;
    far->floor_vs_normal[1] = 0;
    far->floor_vs_normal[2] = 1;
    EXPECT_FALSE(LineBlocksPath(spawner, spawned));
    far->floor_vertex_slope = false;
}
}  // namespace
