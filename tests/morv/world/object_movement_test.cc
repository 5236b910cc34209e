// Horizontal and vertical movement on grid levels built in the test, with the shipped things
// and the game-rules services recorded: the step plan, the momentum limit, missiles against
// walls, bounces, corpses over drops, players stopping, landings, floorless spots, sky planes
// and reverse gravity.

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

#include "ddf/line_type.h"
#include "ddf/thing_definition.h"
#include "morv/core/game_flags.h"
#include "morv/images/image_records.h"
#include "morv/rules/player.h"
#include "morv/world/blockmap.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/horizontal_movement.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/map_object_states.h"
#include "morv/world/position_check.h"
#include "morv/world/vertical_gaps.h"
#include "morv/world/vertical_movement.h"
#include "morv/world/world_test_support.h"

namespace
{
// Drives the horizontal and vertical movers directly and checks where an object ends up, what
// momentum it keeps and which game-rules calls it set off. Apart from the step-plan test, the
// tests spawn objects on a small grid, set momentum by hand and run MoveObjectHorizontally or
// MoveObjectVertically with a copy of a sector's region properties. Shots, damage and missile hits
// go through game_rules_seams to the recorders, which only append to the shared vectors below.
// SetUp therefore has to clear those vectors and bind the recorders before a test moves anything,
// and TearDown unbinds them and restores the global flags.
struct Shot
{
    line_t *line;
    int side;
    MapObject *shooter;
};

std::vector<Shot> shots;
std::vector<std::pair<MapObject *, float>> damage_dealt;
std::vector<MapObject *> missile_hits;

void RecordShot(line_t *line, int side, MapObject *shooter)
{
    shots.push_back({line, side, shooter});
}

// Keeps only the target and the amount. No health is taken, so a test sees the damage that was
// asked for and the target lives on.
void RecordDamage(MapObject *target, MapObject *, MapObject *, float amount,
                  const DamageDefinition *, bool)
{
    damage_dealt.push_back({target, amount});
}

// Takes the place of the real hit handling, so the thing struck is noted but not hurt.
int RecordMissileHit(MapObject *, MapObject *thing)
{
    missile_hits.push_back(thing);
    return 1;
}

class ObjectMovementTest : public ShippedThingsTest
{
protected:
    // Two cells of 512 units give an edge between sectors at x = 512, which the corpse test relies
    // on. All seams are unbound first, so that only the three recorders are in place. The
    // properties can be copied only after BuildGridLevel has made the sector.
    void SetUp() override
    {
        GridLevelOptions options;
        options.columns = 2;
        options.cell_size = 512;
        options.ceiling = 256;
        BuildGridLevel(options);
        saved_flags_ = level_game_flags;
        shots.clear();
        damage_dealt.clear();
        missile_hits.clear();
        UnbindAllGameRulesSeams();
        game_rules_seams.activate_line_by_shooting = RecordShot;
        game_rules_seams.damage_map_object = RecordDamage;
        game_rules_seams.missile_hit_thing = RecordMissileHit;
        properties_ = GridSector(0, 0)->props;
    }
    void TearDown() override
    {
        UnbindAllGameRulesSeams();
        FreeTestLevel();
        level_game_flags = saved_flags_;
        sky_flat_image = nullptr;
    }

    // The west wall of the grid: the one-sided line at x = 0.
    static line_t *WestWall()
    {
        for (int i = 0; i < total_level_lines; i++)
        {
            line_t &line = level_lines[i];
            if (line.back_sector == nullptr && line.vert1->x == 0 && line.vert2->x == 0)
                return &line;
        }
        return nullptr;
    }

    GameFlags saved_flags_;
    // A copy of the first cell's properties, handed to the movers. A test can alter a further
    // copy, as the reverse gravity test does, without touching the sector.
    region_properties_t properties_;
};

TEST_F(ObjectMovementTest, StepsFollowTheRadiusAndDropATinyAxis)
{
    struct Case
    {
        float mx, my, length;
        std::vector<std::pair<float, float>> moves;
    };
    const Case cases[] = {
        {25, 0, 10, {{10, 0}, {10, 0}, {5, 0}}},  // radius 20: steps of 10
        {6, -3, 8, {{6, -3}}},                     // within one step
        {100, 0.3f, 8, {{8, 0}, {8, 0}, {8, 0}, {8, 0}, {8, 0}, {8, 0}, {8, 0}, {8, 0},
                        {8, 0}, {8, 0}, {8, 0}, {8, 0}, {4, 0}}},  // 0.3 < 100 / 256
        {4, 20, 8, {{1.6f, 8}, {1.6f, 8}, {0.8f, 4}}},
    };
    for (const Case &c : cases)
    {
        MoveSteps steps;
        steps.Start(c.mx, c.my, c.length);
        std::vector<std::pair<float, float>> moves;
        float x = 0, y = 0;
        // The bound of 50 ends the loop if the plan never reports that it is done; the longest
        // case needs 13 steps.
        while (!steps.IsDone() && moves.size() < 50)
        {
            float tx, ty;
            steps.Next(x, y, &tx, &ty);
            moves.push_back({tx - x, ty - y});
            x = tx, y = ty;
        }
        // Has to be an assertion that stops the test, because the loop below indexes the expected
        // moves by the actual count.
        ASSERT_EQ(moves.size(), c.moves.size()) << c.mx << ", " << c.my;
        for (size_t i = 0; i < moves.size(); i++)
        {
            EXPECT_NEAR(moves[i].first, c.moves[i].first, 1e-4) << c.mx << " step " << i;
            EXPECT_NEAR(moves[i].second, c.moves[i].second, 1e-4) << c.mx << " step " << i;
        }
    }
    // The step length is half the radius, which is where the 10 and the 8 in the cases come from.
    MapObject big;
    big.radius = 20;
    EXPECT_EQ(MoveStepLength(&big), 10);
    big.radius = 16;
    EXPECT_EQ(MoveStepLength(&big), 8);
}

// Both axes shrink by the same factor, so the direction is kept: 40 becomes 30, a factor of 0.75,
// and 10 becomes 7.5. From (200, 200) the object reaches (230, 207.5), and friction then acts on
// the limited momentum, not on the original 40 and 10.
TEST_F(ObjectMovementTest, MomentumIsLimitedToThirtyOnTheLargerAxis)
{
    MapObject *mo = Spawn("IMP", 200, 200);
    mo->mom[0] = 40;
    mo->mom[1] = 10;
    ASSERT_TRUE(MoveObjectHorizontally(mo, properties_));
    EXPECT_NEAR(mo->x, 230, 1e-3);
    EXPECT_NEAR(mo->y, 207.5, 1e-3);
    // Friction after the move.
    EXPECT_NEAR(mo->mom[0], 30 * properties_.friction, 1e-3);
    EXPECT_NEAR(mo->mom[1], 7.5 * properties_.friction, 1e-3);
}

// The activation must name the missile's source, not the missile itself, and must happen once even
// though the move may be cut into several steps.
TEST_F(ObjectMovementTest, AMissileActivatesTheShotWallOnceAsItsSource)
{
    line_t *wall = WestWall();
    ASSERT_NE(wall, nullptr);
    LineType shot_type;
    shot_type.trigger_type_ = kLineTriggerShootable;
    shot_type.effect_object_ = ShippedThing("PUFF");
    wall->special = &shot_type;

    MapObject *shooter = Spawn("IMP", 300, 100);
    MapObject *missile = SpawnMissile(30, 100, 20);
    AssignSource(missile, shooter);
    missile->mom[0] = -20;
    // Puffs are counted before and after over the whole object list, so the check depends only on
    // the difference the impact makes.
    int puffs_before = 0;
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
        puffs_before += mo->info_ == ShippedThing("PUFF");
    MoveObjectHorizontally(missile, properties_);

    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].line, wall);
    EXPECT_EQ(shots[0].shooter, shooter);
    EXPECT_FALSE(missile->flags & kMapObjectFlagMissile);  // detonated
    int puffs = 0;
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
        puffs += mo->info_ == ShippedThing("PUFF");
    EXPECT_EQ(puffs, puffs_before + 1);  // the glass's effect object
    // The line type is a local of this test, so the line must not go on pointing at it.
    wall->special = nullptr;
}

// Sends the same bouncing missile at a barrel with no hyper flag, with invulnerable and with
// immortal. Without either flag the hit ends the missile despite its bounce flag. With one of them
// it stays a missile and must not have entered the barrel.
TEST_F(ObjectMovementTest, ABouncerHittingAThingBouncesOnlyWhenItCannotDie)
{
    for (const uint32_t hyper : {0u, static_cast<uint32_t>(kHyperFlagInvulnerable),
                                 static_cast<uint32_t>(kHyperFlagImmortal)})
    {
        MapObject *wall = Spawn("BARREL", 300, 300);
        MapObject *ball = SpawnMissile(260, 300, wall->z + 4);
        ball->extendedflags |= kExtendedFlagBounce;
        ball->hyperflags |= hyper;
        ball->mom[0] = 12;
        MoveObjectHorizontally(ball, properties_);
        if (hyper == 0)
        {
            EXPECT_FALSE(ball->flags & kMapObjectFlagMissile) << "detonates";
        }
        else
        {
            EXPECT_TRUE(ball->flags & kMapObjectFlagMissile) << hyper;
            // The contact position is the barrel's centre less both radii; the 0.01 leaves room
            // for float rounding.
            EXPECT_LT(ball->x, 300 - wall->radius - ball->radius + 0.01f);
        }
        // Both objects go before the next pass, which spawns a new pair at the same spots.
        DespawnMapObject(ball);
        DespawnMapObject(wall);
    }
}

// Moving 20 from x = 500 puts the centre at 520, past the edge at 512, while the square still
// reaches back over the high floor. So floorz stays 0 although the sector below the centre is at
// -128, and that mismatch is what holds friction off.
TEST_F(ObjectMovementTest, ACorpseOverADropKeepsItsMomentumUntilItsFloorMatches)
{
    SetSectorHeights(GridSector(1, 0), -128, 256);
    RecalcAllGaps();
    MapObject *corpse = Spawn("IMP", 500, 256);
    corpse->flags |= kMapObjectFlagCorpse | kMapObjectFlagDropOff;
    corpse->flags &= ~kMapObjectFlagSolid;
    corpse->mom[0] = 20;
    MoveObjectHorizontally(corpse, properties_);
    // Its centre is over the low floor, its square still on the high one.
    ASSERT_GT(corpse->x, 512);
    ASSERT_EQ(corpse->floorz, 0);
    // An exact comparison, since even one application of friction would change the value.
    EXPECT_EQ(corpse->mom[0], 20);
    // Once the square is clear of the edge the floor matches and friction acts again.
    corpse->mom[0] = 1;
    // At x = 600 the square is clear of the edge at 512. The floor height and z are then set by
    // hand, so that the next move starts from an object resting on the low floor.
    RepositionThing(corpse, 600, 256, corpse->z);
    corpse->floorz = -128;
    corpse->z = -128;
    MoveObjectHorizontally(corpse, properties_);
    EXPECT_LT(corpse->mom[0], 1);
}

// The body and the doll share one player, but only the body is the player's map_object_. The stop
// for the body depends on both the speed and the input, while the doll ignores the input.
TEST_F(ObjectMovementTest, APlayersBodyStopsBelowTheThresholdAndAVoodooDollAlways)
{
    CreatePlayer(0, false);
    Player *player = players[0];
    MapObject *body = Spawn("OUR_HERO", 200, 200);
    body->player_ = player;
    player->map_object_ = body;
    MapObject *doll = Spawn("OUR_HERO", 300, 300);
    doll->player_ = player;
    doll->is_voodoo = true;

    struct Case
    {
        MapObject *mo;
        int forward;
        float momentum;
        bool stops;
    };
    const Case cases[] = {
        {body, 0, 0.06f, true},   // no input, below 0.0625 after friction
        {body, 50, 0.06f, false}, // pressing forward keeps it gliding
        {body, 0, 1.0f, false},   // still fast
        {doll, 50, 0.06f, true},  // the doll stops whatever the player presses
    };
    for (const Case &c : cases)
    {
        // The command is reset for each case, so that input from the case before does not carry
        // over.
        player->tic_command_ = TicCommand{};
        player->tic_command_.forward_move = static_cast<int8_t>(c.forward);
        c.mo->mom[0] = c.momentum;
        c.mo->mom[1] = 0;
        MoveObjectHorizontally(c.mo, properties_);
        EXPECT_EQ(c.mo->mom[0] == 0, c.stops) << c.forward << " " << c.momentum;
    }
    // The links are cleared before the player is destroyed, so neither object is left pointing at
    // it.
    body->player_ = doll->player_ = nullptr;
    DestroyAllPlayers();
}

// Damage is the landing speed above max_fall times g. With g = 1 and a limit of 10, a landing at
// 14 costs 4 and one at 9 costs nothing. A max_fall of 0 switches the damage off instead of making
// every landing hurt.
TEST_F(ObjectMovementTest, FallingDamagePassesMaxFallTimesGravity)
{
    MapObjectDefinition heavy;
    heavy.CopyDetail(*ShippedThing("IMP"));
    heavy.state_grp_ = ShippedThing("IMP")->state_grp_;
    level_game_flags.gravity_ = 8;  // g = 1 with the region gravity 8
    struct Case
    {
        float max_fall;
        float momentum;
        float damage;  // -1: none
    };
    const Case cases[] = {{0, -14, -1}, {10, -14, 4}, {10, -9, -1}};
    for (const Case &c : cases)
    {
        heavy.max_fall_ = c.max_fall;
        MapObject *mo = SpawnMapObject(200, 200, 5, &heavy, 0);
        RunStateCountdown(mo);
        mo->mom[2] = c.momentum;
        damage_dealt.clear();
        MoveObjectVertically(mo, properties_);
        // The landing itself is the same in all cases: the object rests on the floor with no
        // vertical momentum, whether or not it was hurt.
        EXPECT_EQ(mo->z, 0);
        EXPECT_EQ(mo->mom[2], 0);
        if (c.damage < 0)
        {
            EXPECT_TRUE(damage_dealt.empty()) << c.max_fall;
        }
        else
        {
            ASSERT_EQ(damage_dealt.size(), 1u);
            EXPECT_NEAR(damage_dealt[0].second, c.damage, 1e-4);
        }
        DespawnMapObject(mo);
    }
}

// The mover does not look at the cheat: a landing at 20 against a limit of 10 still sends 10 to
// the damage service. The view also dips by an eighth of the landing momentum, here -2.5.
TEST_F(ObjectMovementTest, AGodModeLandingStillPassesItsDamageOn)
{
    MapObjectDefinition hero;
    hero.CopyDetail(*ShippedThing("OUR_HERO"));
    hero.state_grp_ = ShippedThing("OUR_HERO")->state_grp_;
    hero.max_fall_ = 10;
    CreatePlayer(0, false);
    Player *player = players[0];
    player->cheats_ |= kPlayerCheatGodMode;
    player->health_ = 100;
    MapObject *body = SpawnMapObject(200, 200, 10, &hero, 0);
    RunStateCountdown(body);
    body->player_ = player;
    player->map_object_ = body;
    body->mom[2] = -20;
    MoveObjectVertically(body, properties_);
    ASSERT_EQ(damage_dealt.size(), 1u);
    EXPECT_NEAR(damage_dealt[0].second, 10, 1e-4);
    EXPECT_NEAR(player->delta_view_height_, -20.0f / 8, 1e-5);  // the squat
    // The body outlives the player here, so it has to let go of it first.
    body->player_ = nullptr;
    DestroyAllPlayers();
    DestroyAllMapObjects(true);  // before the definition goes
}

// An object that reaches the floorless height is put at the ceiling with its fall speed kept. Once
// that speed is past kHeldAtCeilingSpeed the object is held there.
TEST_F(ObjectMovementTest, AFloorlessSpotHoldsAFastFallerAtTheCeiling)
{
    SetSectorHeights(GridSector(0, 0), kFloorlessHeight, 256);
    RecalcAllGaps();
    MapObject *mo = Spawn("BARREL", 200, 200, 100);
    mo->floorz = kFloorlessHeight;
    mo->z = kFloorlessHeight;
    mo->mom[2] = -60;
    for (int tic = 0; tic < 10 && !mo->held_at_ceiling; tic++)
    {
        // Puts the object back at the bottom each time, so that every pass meets the floor again
        // without waiting for a full fall. Ten passes is the limit for the hold to set in.
        mo->z = mo->floorz;
        MoveObjectVertically(mo, properties_);
        EXPECT_EQ(mo->z, mo->ceilingz - mo->height);
    }
    EXPECT_TRUE(mo->held_at_ceiling);
    EXPECT_LT(mo->mom[2], kHeldAtCeilingSpeed);
    // This time z is left alone: a held object must stay at the ceiling despite its downward
    // momentum.
    MoveObjectVertically(mo, properties_);
    EXPECT_EQ(mo->z, mo->ceilingz - mo->height);
}

// From z = 0.2 a momentum of -0.3 reaches the floor, and a quarter of speed 1 leaves a rebound of
// only 0.25, too weak to go on, so vertical momentum becomes 0. Horizontal momentum is cleared as
// well, except under the dehacked flag, which keeps it.
TEST_F(ObjectMovementTest, ABounceThatDiesOutStops)
{
    for (const bool dehacked : {false, true})
    {
        MapObject *mo = Spawn("IMP", 200, 200, 0.2f);
        mo->extendedflags |= kExtendedFlagBounce;
        if (dehacked)
            mo->hyperflags |= kHyperFlagDehackedCompat;
        mo->speed = 1;  // the bounce keeps a quarter of it upward
        mo->mom[0] = 3;
        mo->mom[2] = -0.3f;
        MoveObjectVertically(mo, properties_);
        EXPECT_EQ(mo->mom[2], 0) << dehacked;
        EXPECT_EQ(mo->mom[0] != 0, dehacked);
        DespawnMapObject(mo);
    }
}

// The missile starts 10 above the monster's head and moves 20 down, so the move ends inside the
// monster. The hit has to come from the vertical move alone, as there is no horizontal momentum.
TEST_F(ObjectMovementTest, ARocketFiredStraightDownHitsTheMonsterUnderIt)
{
    level_game_flags.true3d_ = true;
    MapObject *monster = Spawn("IMP", 200, 200);
    MapObject *rocket = SpawnMissile(200, 200, monster->height + 10);
    rocket->mom[2] = -20;
    MoveObjectVertically(rocket, properties_);
    ASSERT_EQ(missile_hits.size(), 1u);
    EXPECT_EQ(missile_hits[0], monster);
    EXPECT_FALSE(rocket->flags & kMapObjectFlagMissile);  // detonated on it
}

// The plane's image is matched with sky_flat_image by pointer, so both the floor and the ceiling
// are tried. The missile is reported as removed and no thing is recorded as hit.
TEST_F(ObjectMovementTest, AMissileMeetingASkyPlaneVanishesWithoutItsDeathState)
{
    Image *sky = reinterpret_cast<Image *>(&properties_);  // only compared
    sky_flat_image = sky;
    GridSector(0, 0)->floor.image = sky;
    GridSector(0, 0)->ceil.image = sky;
    for (const float momentum : {-20.0f, 20.0f})
    {
        MapObject *missile = SpawnMissile(200, 200, momentum < 0 ? 10 : 200);
        missile->mom[2] = momentum;
        EXPECT_EQ(MoveObjectVertically(missile, properties_), VerticalOutcome::kRemoved);
        EXPECT_TRUE(missile->IsRemoved());
        EXPECT_TRUE(missile_hits.empty());
    }
    // The sector's images are reset here; TearDown clears only sky_flat_image itself.
    GridSector(0, 0)->floor.image = nullptr;
    GridSector(0, 0)->ceil.image = nullptr;
}

// The mirror of a hard landing: with g = -1 the ceiling takes the floor's part. Both objects start
// 2 units below it and reach it, but only the one at 14 is past the limit of 10, for a damage of
// 4.
TEST_F(ObjectMovementTest, ReverseGravityHurtsOnlyPastMaxFallIntoTheCeiling)
{
    MapObjectDefinition heavy;
    heavy.CopyDetail(*ShippedThing("IMP"));
    heavy.state_grp_ = ShippedThing("IMP")->state_grp_;
    heavy.max_fall_ = 10;
    region_properties_t reversed = properties_;
    reversed.gravity = -8;  // g = -1
    for (const float momentum : {5.0f, 14.0f})
    {
        MapObject *mo = SpawnMapObject(200, 200, 256 - heavy.height_ - 2, &heavy, 0);
        RunStateCountdown(mo);
        mo->mom[2] = momentum;
        damage_dealt.clear();
        MoveObjectVertically(mo, reversed);
        EXPECT_EQ(mo->z, mo->ceilingz - mo->height);
        if (momentum < 10)
        {
            EXPECT_TRUE(damage_dealt.empty());
        }
        else
        {
            ASSERT_EQ(damage_dealt.size(), 1u);
            EXPECT_NEAR(damage_dealt[0].second, 4, 1e-4);
        }
        DespawnMapObject(mo);
    }
}
}  // namespace
