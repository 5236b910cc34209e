// Monster chase and movement on grid test levels with the shipped things: the direction
// choice against its published try order with scripted game draws and over random blocked
// neighbourhoods, the turn toward the move direction, the melee reach, the missile decision
// over seeded trials, the step length by floor friction and the floating step.

#include "morv/rules/monster_chase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "ddf/attack.h"
#include "ddf/line_type.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/core/game_flags.h"
#include "morv/core/random.h"
#include "morv/rts/rts_scripts.h"
#include "morv/rules/thing_action_test_support.h"
#include "morv/world/blockmap.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/map_object_states.h"

namespace
{
constexpr float kCell = 48;  // a 20-unit monster in the middle cell touches its neighbours
constexpr float kMiddle = kCell * 1.5f;

// Directions run counterclockwise from 0 for east, so the opposite is 4 further, modulo 8. Index
// 8, no direction, maps to itself.
const int kOpposite[9] = {4, 5, 6, 7, 0, 1, 2, 3, 8};

// The try order of the direction choice, drawn from the game generator as the choice does,
// given which directions can be stepped: the direction chosen and movecount.
struct ExpectedChoice
{
    int direction;
    // Stays -1 when no direction works; the test compares it only when one was chosen.
    int movecount;
};

// Makes its draws from the game generator in the order the real choice must make them. The caller
// sets the index before the call and rewinds it afterwards, so both see the same numbers.
ExpectedChoice PredictChoice(int old, float dx, float dy, bool has_goal, const bool works[8])
{
    const int back = kOpposite[old];
    ExpectedChoice result = {kMoveDirectionNone, -1};
    // Draws a movecount of 0 to 15 only after a direction has worked. A blocked direction uses up
    // no random number, which the comparison of draw counts depends on.
    const auto attempt = [&](int direction)
    {
        if (!works[direction])
            return false;
        result = {direction, GameRandomByte() & 15};
        return true;
    };
    int first = kMoveDirectionNone, second = kMoveDirectionNone;
    if (has_goal)
    {
        // An offset of 10 or less on an axis gives no direction for it: dx = 10 yields none, dx =
        // 11 yields east. The y axis works alike with 2 for north and 6 for south.
        first = dx > 10 ? 0 : dx < -10 ? 4 : kMoveDirectionNone;
        second = dy < -10 ? 6 : dy > 10 ? 2 : kMoveDirectionNone;
        if (first != kMoveDirectionNone && second != kMoveDirectionNone)
        {
            const int diagonals[4] = {3, 1, 5, 7};
            // Bit 0 of the index is set for east and bit 1 for south. With dx = -20 and dy = -15
            // the index is 2, which gives direction 5, southwest.
            const int diagonal = diagonals[(dx > 0 ? 1 : 0) + (dy < 0 ? 2 : 0)];
            if (diagonal != back && attempt(diagonal))
                return result;
        }
    }
    // The draw stands first in the condition so that it is made whatever the offsets are. The axes
    // are swapped when it is 201 or more, or when the y offset is the larger one.
    if (!(GameRandomByte() < 201 && std::fabs(dy) <= std::fabs(dx)))
        std::swap(first, second);
    for (const int choice : {first, second})
    {
        if (choice != kMoveDirectionNone && choice != back && attempt(choice))
            return result;
    }
    // With both goal axes exhausted, going on as before comes ahead of any search.
    if (old != kMoveDirectionNone && attempt(old))
        return result;
    // The low bit of one draw decides which end the search starts from: even goes from 7 down to
    // 0, odd from 0 up to 7. The way back is left out of both.
    if ((GameRandomByte() & 1) == 0)
    {
        for (int d = 7; d >= 0; d--)
            if (d != back && attempt(d))
                return result;
    }
    else
    {
        for (int d = 0; d <= 7; d++)
            if (d != back && attempt(d))
                return result;
    }
    // Turning round is the last resort. Without an old direction, back is also none and there is
    // nothing left to try.
    if (back != kMoveDirectionNone && attempt(back))
        return result;
    return result;
}

class MonsterChaseTest : public ThingActionTest
{
protected:
    // A 3 x 3 grid of small cells, the monster in the middle one.
    void BuildNeighbourhood()
    {
        GridLevelOptions options;
        options.columns = 3;
        options.rows = 3;
        options.cell_size = kCell;
        SetUpLevel(options);
    }
    // Replaces the inherited set-up with nothing, because each test builds its own grid. A test
    // that forgets to call SetUpLevel has no level.
    void SetUp() override {}

    // The neighbour cells whose bit is set get a floor no monster can step onto.
    void BlockNeighbours(unsigned mask)
    {
        // Bits are given out row by row, skipping the middle cell: bit 0 is cell (0,0), bit 3 is
        // (0,1), bit 4 is (2,1) and bit 7 is (2,2).
        int bit = 0;
        for (int row = 0; row < 3; row++)
        {
            for (int column = 0; column < 3; column++)
            {
                if (row == 1 && column == 1)
                    continue;
                SetSectorHeights(GridSector(column, row), (mask >> bit) & 1 ? 100.0f : 0.0f,
                                 400);
                bit++;
            }
        }
        // The middle cell is kept open at floor 0, and the gaps are rebuilt once after all heights
        // are set, so that movement sees the new floors.
        SetSectorHeights(GridSector(1, 1), 0, 400);
        RecalcAllGaps();
    }

    // Which of the eight directions one step from the middle would take.
    void ProbeDirections(MapObject *mo, bool works[8])
    {
        // Fills works by really taking each step. The monster is put back after each one, as a
        // successful step would change the starting point of the next. It leaves movedir at 7, so
        // callers must set it afterwards.
        for (int direction = 0; direction < 8; direction++)
        {
            mo->movedir = direction;
            works[direction] = StepInMoveDirection(mo, false);
            RepositionThing(mo, kMiddle, kMiddle, 0);
        }
    }
};

TEST_F(MonsterChaseTest, TheDirectionChoiceFollowsItsTryOrderWithScriptedDraws)
{
    BuildNeighbourhood();
    MapObject *monster = Spawn("ZOMBIEMAN", kMiddle, kMiddle);
    MapObject *target = Spawn("IMP", 2000, 2000);  // outside the cells: only its offset counts
    // The fixed seed gives the same 10000 configurations in each run, so a reported trial number
    // can be reproduced.
    std::mt19937 pick(36);
    int turnarounds = 0, blocked_all = 0;
    for (int trial = 0; trial < 10000; trial++)
    {
        BlockNeighbours(pick() & 0xFF);
        RepositionThing(monster, kMiddle, kMiddle, 0);
        bool works[8];
        ProbeDirections(monster, works);

        // Covers the eight directions and 8 for none.
        const int old = static_cast<int>(pick() % 9);
        const int goal_kind = static_cast<int>(pick() % 3);  // target, none, straight along
        // Kinds 1 and 2 are treated alike: no target is assigned and the goal lies straight along
        // the old direction. If old is 8 as well, there is no goal at all.
        AssignTarget(monster, goal_kind == 0 ? target : nullptr);
        float dx = 0, dy = 0;
        if (goal_kind == 0)
        {
            // Offsets in whole units around the dead zone and the diagonal.
            target->x = kMiddle + static_cast<float>(static_cast<int>(pick() % 61) - 30);
            // Written straight into the object without relinking it, which is enough because only
            // the offset is used. Values run from -30 to 30, so they fall on both sides of the
            // 10-unit limit.
            target->y = kMiddle + static_cast<float>(static_cast<int>(pick() % 61) - 30);
            dx = target->x - kMiddle;
            dy = target->y - kMiddle;
        }
        else if (old < 8)
        {
            dx = 128 * kMoveDirectionX[old];
            dy = 128 * kMoveDirectionY[old];
        }
        const bool has_goal = goal_kind == 0 || old < 8;

        // A choice makes at most three draws: the axis swap, the search order and the movecount. A
        // spacing of 17 therefore gives each trial numbers of its own.
        const uint64_t index = 1000 + trial * 17;
        SetGameRandomIndex(index);
        const ExpectedChoice expected = PredictChoice(old, dx, dy, has_goal, works);
        const uint64_t draws = GetGameRandomIndex() - index;

        // Rewinds to where the prediction began, so that the real choice meets the same draws.
        SetGameRandomIndex(index);
        monster->movedir = old;
        monster->movecount = -1;
        ChooseChaseDirection(monster);
        // Choosing a direction may also have moved the monster, so it goes back to the middle.
        RepositionThing(monster, kMiddle, kMiddle, 0);
        ASSERT_EQ(monster->movedir, expected.direction) << "trial " << trial;
        if (expected.direction != kMoveDirectionNone)
        {
            ASSERT_EQ(monster->movecount, expected.movecount) << "trial " << trial;
        }
        // The same direction with a different number of draws would still shift later game
        // randomness, so the count must match too.
        ASSERT_EQ(GetGameRandomIndex() - index, draws) << "trial " << trial;

        // Turning around only when nothing else works.
        const int back = kOpposite[old];
        if (back != kMoveDirectionNone && monster->movedir == back)
        {
            turnarounds++;
            // When the monster turned back, each other direction must have been blocked in the
            // probe.
            for (int direction = 0; direction < 8; direction++)
                ASSERT_TRUE(direction == back || !works[direction]) << "trial " << trial;
        }
        if (monster->movedir == kMoveDirectionNone)
            blocked_all++;
    }
    target->x = target->y = 2000;  // back where it is linked
    // The configurations reach every branch.
    EXPECT_GT(turnarounds, 0);
    EXPECT_GT(blocked_all, 0);
}

TEST_F(MonsterChaseTest, TheTurnTowardTheMoveDirectionSnapsByAtMost45Degrees)
{
    BuildNeighbourhood();
    MapObject *monster = Spawn("ZOMBIEMAN", kMiddle, kMiddle);
    struct Case
    {
        BAMAngle angle;
        int movedir;
        BAMAngle expected;
    };
    // The expected angles follow from cutting the angle down to a multiple of 0x20000000, 45
    // degrees, and then going one such step toward the direction. 0x70000000 becomes 0x60000000,
    // then 0x40000000 on the way to east; 0xF0000000 becomes 0xE0000000, and one step up wraps to
    // 0.
    const Case cases[] = {
        {0x10000000, 2, 0x20000000},  // toward north: one grid step
        {0x70000000, 0, 0x40000000},  // toward east, down from 157.5 degrees
        {0x45000000, 2, 0x40000000},  // on the right step: snapped
        {0xF0000000, 0, 0x00000000},  // across east from below wraps up to it
        {0x12345678, 8, 0x12345678},  // no direction: no turn
    };
    for (const Case &c : cases)
    {
        monster->angle = c.angle;
        monster->movedir = c.movedir;
        TurnTowardMoveDirection(monster);
        EXPECT_EQ(monster->angle, c.expected) << std::hex << c.angle << " " << c.movedir;
    }
}

// Uses cells of 4096 units, so that neither walls nor ledges interfere with the distances tested,
// and a custom state whose action is the chase. The level flags are saved because tests change
// them.
class ChaseOnOpenGroundTest : public MonsterChaseTest
{
protected:
    void SetUp() override
    {
        GridLevelOptions options;
        options.cell_size = 4096;
        options.ceiling = 1024;
        SetUpLevel(options);
        saved_flags_ = level_game_flags;
        chase_state_ = AddState(kThingActionChase, 4);
    }
    void TearDown() override
    {
        level_game_flags = saved_flags_;
        MonsterChaseTest::TearDown();
    }

    // The share of seeded CHASE calls that start a missile attack.
    double MissileShare(MapObject *monster, MapObject *target, int trials, uint64_t seed)
    {
        int fired = 0;
        const float x = monster->x, y = monster->y;
        AssignTarget(monster, target);
        for (int trial = 0; trial < trials; trial++)
        {
            // Each trial has its own starting index, so the share comes from different draws yet
            // is the same in each run.
            SetGameRandomIndex(seed + trial * 7);
            RepositionThing(monster, x, y, monster->z);
            // A call may set these flags, move the monster or change its counters. All are reset
            // so that each trial decides under the same conditions; a left-over JustAttacked flag
            // would lead to a direction choice instead of an attack.
            monster->flags &= ~(kMapObjectFlagJustAttacked | kMapObjectFlagJustHit);
            // At normal speed a movecount above 0 holds the missile decision back, so it has to be
            // 0 here.
            monster->movecount = 0;
            monster->threshold = 0;
            RunAction(monster, chase_state_);
            // The decision shows in the state the monster is sent to next, so no attack needs to
            // run.
            if (StateNumber(monster->next_state) == monster->info_->missile_state_)
                fired++;
        }
        RepositionThing(monster, x, y, monster->z);
        return static_cast<double>(fired) / trials;
    }

    int chase_state_ = 0;
    GameFlags saved_flags_;
};

TEST_F(ChaseOnOpenGroundTest, TheMissileDecisionFiresWithItsPublishedFrequency)
{
    // Changed copies of the shipped attack: a range of 100 lies below the tested distance of 300.
    AttackDefinition short_attack(*ShippedThing("ZOMBIEMAN")->range_attack_);
    short_attack.range_ = 100;
    AttackDefinition shy_attack(*ShippedThing("ZOMBIEMAN")->range_attack_);
    // With 200 the margin of 192 no longer matters: the case at distance 300 expects no shot at
    // all.
    shy_attack.too_close_ = 200;

    struct Case
    {
        const char *name;
        const char *thing;
        float distance;
        void (*change)(MapObjectDefinition *definition, MapObject *mo);
        double expected;  // 1 - p
    };
    // The case lambdas have to convert to plain function pointers and so cannot capture. Static
    // pointers give them access to the two local attacks.
    static AttackDefinition *short_range = &short_attack;
    static AttackDefinition *too_close = &shy_attack;
    // The chance of holding fire is the distance less the margin, capped, over 255. ZOMBIEMAN at
    // 300: 300 - 192 = 108. IMP at 300: 300 - 64 = 236, capped at 200; at 150 it is 86.
    // TRIGGER_HAPPY halves 108 to 54, and at 400 HIGHERMPROB caps 336 at 160.
    const Case cases[] = {
        {"no melee: margin 192", "ZOMBIEMAN", 300, nullptr, 1 - 108.0 / 255},
        {"with melee: margin 64, capped at 200", "IMP", 300, nullptr, 1 - 200.0 / 255},
        {"with melee, near", "IMP", 150, nullptr, 1 - 86.0 / 255},
        {"inside the margin: always", "ZOMBIEMAN", 150, nullptr, 1.0},
        {"TRIGGER_HAPPY halves", "ZOMBIEMAN", 300,
         [](MapObjectDefinition *, MapObject *mo) { mo->extendedflags |= kExtendedFlagTriggerHappy; },
         1 - 54.0 / 255},
        {"HIGHERMPROB caps at 160", "IMP", 400,
         [](MapObjectDefinition *, MapObject *mo) { mo->mbf21flags |= kMBF21FlagHigherMissileChance; },
         1 - 160.0 / 255},
        {"MINATTACK_CHANCE", "IMP", 400,
         [](MapObjectDefinition *definition, MapObject *) { definition->min_attack_chance_ = 0.5f; },
         0.5},
        {"SHORTMRANGE: never from 896 on", "ZOMBIEMAN", 1100,
         [](MapObjectDefinition *, MapObject *mo) { mo->mbf21flags |= kMBF21FlagShortMissileRange; },
         0.0},
        {"beyond the attack's range", "ZOMBIEMAN", 300,
         [](MapObjectDefinition *definition, MapObject *) { definition->range_attack_ = short_range; },
         0.0},
        {"within TOO_CLOSE_RANGE", "ZOMBIEMAN", 300,
         [](MapObjectDefinition *definition, MapObject *) { definition->range_attack_ = too_close; },
         0.0},
        {"reaction time pending", "ZOMBIEMAN", 300,
         [](MapObjectDefinition *, MapObject *mo) { mo->reactiontime = 1000000; }, 0.0},
    };
    constexpr int kTrials = 10000;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        // A copy is used because some cases change the definition itself.
        MapObjectDefinition &definition = *CopyOfThing(c.thing);
        MapObject *monster = Spawn(&definition, 1000, 1000);
        MapObject *target = Spawn("OUR_HERO", 1000 + c.distance, 1000);
        monster->reactiontime = 0;
        if (c.change != nullptr)
            c.change(&definition, monster);
        const double share = MissileShare(monster, target, kTrials, 5000);
        // The standard error of a share over kTrials draws, with three of them allowed. For 0.5
        // and 10000 trials it is 0.005, so the limit is 0.015. For 0 and 1 the error is 0, and
        // 1e-9 leaves room for rounding alone.
        const double error = std::sqrt(c.expected * (1 - c.expected) / kTrials);
        EXPECT_NEAR(share, c.expected, 3 * error + 1e-9);
        // The target reference is dropped before either object goes away, and the objects are
        // destroyed so the next case starts on empty ground.
        AssignTarget(monster, nullptr);
        DespawnMapObject(monster);
        DespawnMapObject(target);
        DestroyAllMapObjects(false);
    }
}

TEST_F(ChaseOnOpenGroundTest, MeleeHappensWithinReachEvenWhileTheReactionTimeRuns)
{
    MapObjectDefinition &definition = *CopyOfThing("IMP");
    MapObject *imp = Spawn(&definition, 1000, 1000);
    MapObject *target = Spawn("ZOMBIEMAN", 1040, 1000);  // within the claw's 64
    AssignTarget(imp, target);
    // Still pending after the call, where it must have gone down by exactly one although the melee
    // attack started.
    imp->reactiontime = 50;
    RunAction(imp, chase_state_);
    EXPECT_EQ(StateNumber(imp->next_state), definition.melee_state_);
    EXPECT_EQ(imp->reactiontime, 49);

    struct Case
    {
        const char *name;
        float dx, dz;
        void (*change)(MapObjectDefinition *definition, MapObject *mo);
        bool in_range;
    };
    // The limit itself is out of reach: 63 passes and 64 does not, and likewise 127 and 128 or 99
    // and 100. In the last two cases the 10 units of distance are well within reach, so the height
    // of 60 alone makes the difference, and only under true 3D rules.
    const Case cases[] = {
        {"63 units", 63, 0, nullptr, true},
        {"64 units", 64, 0, nullptr, false},
        {"LONGMELEE: 127", 127, 0,
         [](MapObjectDefinition *, MapObject *mo) { mo->mbf21flags |= kMBF21FlagLongMelee; }, true},
        {"LONGMELEE: 128", 128, 0,
         [](MapObjectDefinition *, MapObject *mo) { mo->mbf21flags |= kMBF21FlagLongMelee; }, false},
        {"MELEE_RANGE 100: 99", 99, 0,
         [](MapObjectDefinition *d, MapObject *) { d->melee_range_ = 100; }, true},
        {"MELEE_RANGE 100: 100", 100, 0,
         [](MapObjectDefinition *d, MapObject *) { d->melee_range_ = 100; }, false},
        {"above, flat rules", 10, 60, nullptr, true},
        {"above, true 3D", 10, 60,
         [](MapObjectDefinition *, MapObject *) { level_game_flags.true3d_ = true; }, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        // One imp serves all cases, so its definition, flags and the 3D rule are set back before
        // each; otherwise LONGMELEE or MELEE_RANGE would carry over into the next.
        definition.CopyDetail(*ShippedThing("IMP"));
        imp->mbf21flags = 0;
        level_game_flags.true3d_ = false;
        RepositionThing(target, 1000 + c.dx, 1000, c.dz);
        if (c.change != nullptr)
            c.change(&definition, imp);
        EXPECT_EQ(IsTargetInMeleeRange(imp, nullptr), c.in_range);
    }
    // An attack's own range counts instead.
    AttackDefinition reach(*definition.close_attack_);
    reach.range_ = 200;
    // 190 units are far beyond the claw's 64 but inside 200. The target returns to the floor
    // because true 3D is still on from the last case.
    RepositionThing(target, 1190, 1000, 0);
    EXPECT_TRUE(IsTargetInMeleeRange(imp, &reach));
}

TEST_F(ChaseOnOpenGroundTest, AfterAnAttackTheNextCallPicksANewDirectionUnlessFast)
{
    // The target is 500 units off on both axes, so the choice tries the northeast diagonal first.
    // It is not the way back from west, which is east, and on open ground it works.
    MapObject *zombie = Spawn("ZOMBIEMAN", 1000, 1000);
    MapObject *target = Spawn("OUR_HERO", 1500, 1500);
    AssignTarget(zombie, target);
    zombie->reactiontime = 0;
    zombie->flags |= kMapObjectFlagJustAttacked;
    zombie->movedir = kMoveDirectionWest;
    RunAction(zombie, chase_state_);
    EXPECT_EQ(zombie->flags & kMapObjectFlagJustAttacked, 0u);
    EXPECT_EQ(zombie->movedir, kMoveDirectionNorthEast);  // toward the target
    // The call after an attack goes into the new direction, not into another attack.
    EXPECT_EQ(StateNumber(zombie->next_state), chase_state_);

    level_game_flags.fast_monsters_ = true;
    zombie->flags |= kMapObjectFlagJustAttacked;
    zombie->movedir = kMoveDirectionWest;
    RunAction(zombie, chase_state_);
    // With fast monsters the flag no longer leads to a new choice, so the old direction stays
    // although the target lies the other way.
    EXPECT_EQ(zombie->movedir, kMoveDirectionWest);

    // Fast monsters decide while movecount is above 0: at point-blank range always.
    RepositionThing(target, 1100, 1000, 0);
    // At 100 units the distance less the margin of 192 is negative, so no draw can hold the shot
    // back and one call is enough to prove the decision was made.
    zombie->movecount = 5;
    RunAction(zombie, chase_state_);
    EXPECT_EQ(StateNumber(zombie->next_state), zombie->info_->missile_state_);
    level_game_flags.fast_monsters_ = false;
    // Without clearing the flag, the call at normal speed would stop at the direction choice and
    // never show that movecount held the attack back.
    zombie->flags &= ~kMapObjectFlagJustAttacked;
    zombie->movecount = 5;
    RunAction(zombie, chase_state_);
    EXPECT_EQ(StateNumber(zombie->next_state), chase_state_);
}

TEST_F(ChaseOnOpenGroundTest, StepsFollowTheFloorFriction)
{
    MapObject *zombie = Spawn("ZOMBIEMAN", 1000, 1000);
    // The expected steps below are worked out with this speed.
    ASSERT_EQ(zombie->speed, 8.0f);
    region_properties_t *floor = GridSector(0, 0)->p;
    struct Case
    {
        const char *name;
        float friction, movefactor;
        float step;
    };
    // Steps for speed 8: normal ground 0.90625 * 8 = 7.25, ice 0.03 * 32 * 0.8 * 8 = 6.144, mud
    // 0.95 * 0.05 * 16 * 8 = 6.08. The fast ice would give 128 and is limited to the speed of 8;
    // the thick mud would give about 0.12 and is raised to 1.
    const Case cases[] = {
        {"normal ground", 0.90625f, 1.0f, 0.90625f * 8},
        {"ice", 0.8f, 0.03f, 0.03f * 32 * 0.8f * 8},
        {"mud", 0.95f, 0.05f, 0.95f * 0.05f * 16 * 8},
        {"fast ice stays within the speed", 0.5f, 1.0f, 8},
        {"thick mud moves at least one unit", 0.95f, 0.001f, 1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        floor->friction = c.friction;
        floor->movefactor = c.movefactor;
        RepositionThing(zombie, 1000, 1000, 0);
        zombie->movedir = kMoveDirectionEast;
        ASSERT_TRUE(StepInMoveDirection(zombie, false));
        EXPECT_NEAR(zombie->x - 1000, c.step, 1e-4f);
    }
    // The properties belong to the sector and not to the monster, so normal ground is put back by
    // hand.
    floor->friction = 0.90625f;
    floor->movefactor = 1.0f;
}

TEST_F(MonsterChaseTest, AFloatingMonsterBlockedByALedgeRisesTowardIt)
{
    GridLevelOptions options;
    options.columns = 2;
    options.cell_size = 256;
    options.ceiling = 400;
    SetUpLevel(options);
    SetSectorHeights(GridSector(1, 0), 64, 400);
    RecalcAllGaps();
    // Stands just short of the ledge at x = 256, so a step east meets the floor 64 units higher.
    MapObject *caco = Spawn("CACODEMON", 256 - 34, 128);
    ASSERT_NE(caco->flags & kMapObjectFlagFloat, 0u);
    const float z = caco->z;
    caco->movedir = kMoveDirectionEast;
    // Rising counts as a step taken: the result is true although x does not change and only z
    // grows, by the float speed.
    EXPECT_TRUE(StepInMoveDirection(caco, false));
    EXPECT_EQ(caco->x, 256 - 34);
    EXPECT_FLOAT_EQ(caco->z, z + caco->info_->float_speed_);
    EXPECT_NE(caco->flags & kMapObjectFlagFloatingStep, 0u);

    // A monster that cannot float is simply blocked.
    MapObject *zombie = Spawn("ZOMBIEMAN", 256 - 24, 40);
    zombie->movedir = kMoveDirectionEast;
    EXPECT_FALSE(StepInMoveDirection(zombie, false));
}
}  // namespace

namespace
{
TEST_F(ChaseOnOpenGroundTest, AResurrectorRaisesTheCorpseAheadOfItIntoItsOwnSide)
{
    MapObject *vile = Spawn("ARCHVILE", 1000, 1000);
    MapObject *corpse = Spawn("ZOMBIEMAN", 1050, 1000);
    MapObject *hero = Spawn("OUR_HERO", 1500, 1000);
    // Makes the body a corpse by hand, without a death sequence: flagged as a corpse, neither
    // solid nor shootable, with no health and a state that does not time out.
    corpse->flags = (corpse->flags | kMapObjectFlagCorpse) & ~kMapObjectFlagShootable &
                    ~kMapObjectFlagSolid;
    corpse->health = 0;
    corpse->tics = -1;
    // Given a target of its own so that the check below can show that raising replaces it.
    AssignTarget(corpse, hero);
    vile->side = 2;
    vile->movedir = kMoveDirectionEast;
    // Faces north while moving east, so that turning to the corpse is visible as an angle of 0.
    vile->angle = kBAMAngle90;
    RunAction(vile, AddState(kThingActionResChase));

    const MapObjectDefinition *zombie = ShippedThing("ZOMBIEMAN");
    EXPECT_EQ(vile->angle, 0u);  // faced the corpse
    EXPECT_EQ(StateNumber(vile->next_state), vile->info_->res_state_);
    EXPECT_EQ(corpse->health, corpse->spawnhealth);
    // The flags come back from the definition, except that the raised monster no longer counts as
    // a kill.
    EXPECT_EQ(corpse->flags, zombie->flags_ & ~kMapObjectFlagCountAsKill);
    EXPECT_EQ(corpse->radius, zombie->radius_);
    EXPECT_EQ(StateNumber(corpse->state_), zombie->raise_state_);
    EXPECT_EQ(corpse->target, nullptr);  // the resurrector follows nobody
    EXPECT_EQ(corpse->side, 2);

    // Without a corpse ahead it chases as usual.
    vile->movedir = kMoveDirectionWest;
    // The first corpse has been raised by now, and the resurrector looks the other way with a
    // living target.
    AssignTarget(vile, hero);
    vile->reactiontime = 0;
    RunAction(vile, AddState(kThingActionResChase));
    EXPECT_NE(StateNumber(vile->next_state), vile->info_->res_state_);
}
}  // namespace

namespace
{
// The counter and answer of the fake line use. They are globals because the seam takes a plain
// function; the fixture resets the counter for each test, while a test that changes the answer
// must restore it.
int uses = 0;
bool use_succeeds = true;
bool RecordUse(MapObject *, line_t *, int, float, float)
{
    uses++;
    return use_succeeds;
}

// Two cells with a shut door between them: a two-sided line with a special and no opening.
class DoorStepTest : public MonsterChaseTest
{
protected:
    void SetUp() override
    {
        GridLevelOptions options;
        options.columns = 2;
        options.cell_size = 256;
        SetUpLevel(options);
        SetSectorHeights(GridSector(1, 0), 0, 0);
        RecalcAllGaps();
        door_ = LineBetween(GridSector(0, 0), GridSector(1, 0));
        // The line needs a special for the blocked step to attempt using it. The line holds only a
        // pointer to the fixture's door_type_.
        door_->special = &door_type_;
        game_rules_seams.activate_line_by_using = RecordUse;
        uses = 0;
    }
    void TearDown() override
    {
        // Undone before the level is torn down, since the line is part of it. The seam is global
        // and would otherwise keep the recorder in later tests.
        game_rules_seams.activate_line_by_using = nullptr;
        door_->special = nullptr;
        MonsterChaseTest::TearDown();
    }

    // The share of steps into the door that count as taken.
    double StepShare(int trials)
    {
        MapObject *zombie = Spawn("ZOMBIEMAN", 256 - 24, 128);
        int taken = 0;
        for (int trial = 0; trial < trials; trial++)
        {
            // Each attempt starts at a different index, so the results are spread over the
            // generator's values and still repeatable.
            SetGameRandomIndex(40 + trial * 3);
            // Has to be set again each time, because an attempt at the door leaves the monster
            // without a direction.
            zombie->movedir = kMoveDirectionEast;
            taken += StepInMoveDirection(zombie, false) ? 1 : 0;
            EXPECT_EQ(zombie->movedir, kMoveDirectionNone);
            // Even a step that counts as taken does not move the monster, as the recorder never
            // opens the door.
            EXPECT_EQ(zombie->x, 256 - 24);
        }
        return static_cast<double>(taken) / trials;
    }

    LineType door_type_;
    line_t *door_ = nullptr;
};

TEST_F(DoorStepTest, ADoorTheMonsterOpenedCountsAsAStepExceptIn26Of256)
{
    constexpr int kTrials = 4000;
    const double p = 230.0 / 256;
    // The share is 230 / 256, about 0.898. With 4000 trials three standard errors come to about
    // 0.014.
    EXPECT_NEAR(StepShare(kTrials), p, 3 * std::sqrt(p * (1 - p) / kTrials));
    // The line is used once per attempt, including those that end up not counting as a step.
    EXPECT_EQ(uses, kTrials);
}

TEST_F(DoorStepTest, ARefusedUseLeavesTheStepBlocked)
{
    use_succeeds = false;
    EXPECT_EQ(StepShare(50), 0.0);
    use_succeeds = true;
}

TEST_F(MonsterChaseTest, APathFollowerThatCannotStepWandersBeforeAimingAgain)
{
    GridLevelOptions options;
    options.columns = 2;
    options.cell_size = 256;
    SetUpLevel(options);
    SetSectorHeights(GridSector(1, 0), 100, 400);
    RecalcAllGaps();
    RadScript node;
    // The node lies in the second cell, whose floor of 100 cannot be climbed, so walking toward it
    // fails at the first step.
    node.x = 384;
    node.y = 128;
    node.half_x = node.half_y = 16;
    MapObject *zombie = Spawn("ZOMBIEMAN", 256 - 24, 128);
    zombie->path_trigger = &node;
    zombie->movedir = kMoveDirectionPathAim;
    zombie->angle = 0;
    SetGameRandomIndex(600);
    // Reads the two draws in advance and rewinds, so that the action meets the same values: first
    // the angle, then the length of the walk.
    const int angle_draw = GameRandomByte();
    const int count_draw = GameRandomByte();
    SetGameRandomIndex(600);
    const int follow = AddState(kThingActionPathFollow);
    RunAction(zombie, follow);
    EXPECT_EQ(zombie->movedir, kMoveDirectionPathWander);
    // The byte becomes the top eight bits of the angle: 64 gives 0x40000000, which is 90 degrees.
    EXPECT_EQ(zombie->angle, static_cast<BAMAngle>(angle_draw) << 24);
    // Taking three bits and adding one gives 1 to 8 calls of wandering.
    EXPECT_EQ(zombie->movecount, (count_draw & 7) + 1);
    // With a movecount of 3, two more calls still wander and the third, after the loop, goes on to
    // aiming again. A count of 1 skips the loop.
    for (int step = zombie->movecount; step > 1; step--)
    {
        RunAction(zombie, follow);
        EXPECT_EQ(zombie->movedir, kMoveDirectionPathWander);
    }
    RunAction(zombie, follow);
    EXPECT_EQ(zombie->movedir, kMoveDirectionPathAimAgain);
    // The node is local to this test, so the monster must not keep pointing at it.
    zombie->path_trigger = nullptr;
}
}  // namespace

namespace
{
TEST_F(ChaseOnOpenGroundTest, MeanderingStepsTurnsAndForgetsItsThreshold)
{
    MapObject *zombie = Spawn("ZOMBIEMAN", 1000, 1000);
    zombie->movedir = kMoveDirectionNorth;
    zombie->movecount = 3;
    // Set above 0 so that the check can tell forgetting it from merely counting it down by one,
    // which would leave 8.
    zombie->threshold = 9;
    zombie->angle = 0;
    RunAction(zombie, AddState(kThingActionMeander));
    EXPECT_EQ(zombie->movecount, 2);
    EXPECT_EQ(zombie->threshold, 0);
    // One normal step north: 0.90625 * 8 = 7.25 units.
    EXPECT_FLOAT_EQ(zombie->y, 1000 + 0.90625f * 8);
    EXPECT_EQ(zombie->angle, 0x20000000u);  // one grid step toward north
}

TEST_F(ChaseOnOpenGroundTest, WalkSoundChaseWithoutAWalkSoundIsFatalOnlyWhenStrict)
{
    MapObject *zombie = Spawn("ZOMBIEMAN", 1000, 1000);
    // The test depends on the shipped thing having no walk sound.
    ASSERT_EQ(zombie->info_->walk_sound_, nullptr);
    const int walk = AddState(kThingActionWalkSoundChase);
    zombie->reactiontime = 3;
    RunAction(zombie, walk);
    // An unchanged reaction time shows that the chase part was left out, since a chase call counts
    // it down.
    EXPECT_EQ(zombie->reactiontime, 3);  // no chase either
    strict_errors = true;
    // The exit happens in a child process of the death test. This process goes on and has to clear
    // strict_errors itself, or later tests would run in strict mode.
    EXPECT_EXIT(RunAction(zombie, walk), ::testing::ExitedWithCode(1),
                "WALKSOUND_CHASE: ZOMBIEMAN hasn't got a walksound_\\.");
    strict_errors = false;
}
}  // namespace
