// Target acquisition, allies and noise on grid test levels with the shipped things: the
// player search's view angle and its two-players-a-call rhythm, the noise flood through
// sound-blocking lines with its re-flood, the hearing distance, the infighting rules, the
// side searches' ring order and a supporting monster joining a player's side.

#include "morv/rules/target_acquisition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ddf/thing_definition.h"
#include "morv/core/program_variables.h"
#include "morv/core/random.h"
#include "morv/rules/player.h"
#include "morv/rules/thing_action_test_support.h"
#include "morv/world/blockmap.h"
#include "morv/world/map_object_lifecycle.h"

namespace
{
class TargetAcquisitionTest : public ThingActionTest
{
protected:
    void TearDown() override
    {
        for (int slot = 0; slot < kMaximumPlayers; slot++)
            players[slot] = saved_players_[slot];
        ThingActionTest::TearDown();
    }

    void SetUpLevel(const GridLevelOptions &options)
    {
        ThingActionTest::SetUpLevel(options);
        std::copy(players, players + kMaximumPlayers, saved_players_);
        std::fill(players, players + kMaximumPlayers, nullptr);
    }

    // A player in the slot whose body stands at x, y.
    MapObject *PlacePlayer(int slot, float x, float y)
    {
        Player &player = test_players_[slot];
        player.player_number_ = slot;
        player.health_ = 100;
        player.map_object_ = Spawn("OUR_HERO", x, y);
        player.map_object_->player_ = &player;
        players[slot] = &player;
        return player.map_object_;
    }

    Player test_players_[kMaximumPlayers];
    Player *saved_players_[kMaximumPlayers] = {};
};

class OpenGroundTest : public TargetAcquisitionTest
{
protected:
    void SetUp() override
    {
        GridLevelOptions options;
        options.columns = 2;
        options.rows = 2;
        options.cell_size = 1024;
        SetUpLevel(options);
    }
};

TEST_F(OpenGroundTest, AMonsterFacingAwaySeesAPlayerCloseBehindItOnly)
{
    MapObject *zombie = Spawn("ZOMBIEMAN", 1000, 1000);
    ASSERT_EQ(zombie->info_->sight_angle_, kBAMAngle90);
    MapObject *body = PlacePlayer(0, 950, 1000);
    zombie->angle = 0;  // facing east, away from the player in the west
    zombie->last_look = 0;
    EXPECT_TRUE(SearchForPlayers(zombie, zombie->info_->sight_angle_, false));
    EXPECT_EQ(zombie->target, body);

    AssignTarget(zombie, nullptr);
    RepositionThing(body, 930, 1000, 0);
    EXPECT_FALSE(SearchForPlayers(zombie, zombie->info_->sight_angle_, false));
    EXPECT_EQ(zombie->target, nullptr);
    // An all-around view (a negative angle) sees him.
    EXPECT_TRUE(SearchForPlayers(zombie, 0x80000000u, false));

    // Facing him it sees him far away; a friendly search sets the ally instead.
    AssignTarget(zombie, nullptr);
    RepositionThing(body, 1800, 1000, 0);
    EXPECT_TRUE(SearchForPlayers(zombie, zombie->info_->sight_angle_, true));
    EXPECT_EQ(zombie->supportobj, body);
    EXPECT_EQ(zombie->target, nullptr);
}

TEST_F(OpenGroundTest, ASearchExaminesTwoPlayersAndTheNextCallStartsAtTheThird)
{
    MapObject *zombie = Spawn("ZOMBIEMAN", 1000, 1000);
    for (int slot : {3, 7, 12})
    {
        PlacePlayer(slot, 200.0f + slot * 10, 200);
        test_players_[slot].health_ = 0;  // examined, never chosen
    }
    zombie->last_look = 0;
    EXPECT_FALSE(SearchForPlayers(zombie, 0x80000000u, false));
    EXPECT_EQ(zombie->last_look, 12);
    EXPECT_FALSE(SearchForPlayers(zombie, 0x80000000u, false));
    EXPECT_EQ(zombie->last_look, 7);  // 12, then 3, and the third present player is 7

    // The third player alive: the next call finds it first, and keeps the slot.
    test_players_[7].health_ = 100;
    EXPECT_TRUE(SearchForPlayers(zombie, 0x80000000u, false));
    EXPECT_EQ(zombie->target, players[7]->map_object_);
    EXPECT_EQ(zombie->last_look, 7);

    // With one player every call looks only at it and goes round once.
    players[3] = players[12] = nullptr;
    test_players_[7].health_ = 0;
    zombie->last_look = 9;
    EXPECT_FALSE(SearchForPlayers(zombie, 0x80000000u, false));
    EXPECT_EQ(zombie->last_look, 8);
}

TEST_F(OpenGroundTest, LookoutWakesOnTheHeardPlayerAndEntersChase)
{
    MapObject *zombie = Spawn("ZOMBIEMAN", 1000, 1000);
    MapObject *body = PlacePlayer(2, 1500, 1500);
    zombie->angle = kBAMAngle180;  // facing away
    const int lookout = AddState(kThingActionLookout);
    RunAction(zombie, lookout);
    EXPECT_EQ(zombie->target, nullptr);
    EXPECT_EQ(StateNumber(zombie->next_state), lookout);

    zombie->lastheard = 2;
    zombie->threshold = 9;
    RunAction(zombie, lookout);
    EXPECT_EQ(zombie->target, body);
    EXPECT_EQ(zombie->threshold, 0);
    EXPECT_EQ(StateNumber(zombie->next_state), zombie->info_->chase_state_);

    // An ambusher must also see what it heard.
    MapObject *ambusher = Spawn("ZOMBIEMAN", 1000, 200);
    ambusher->flags |= kMapObjectFlagAmbush;
    ambusher->lastheard = 2;
    body->visibility = 0;  // nothing sees him now
    RunAction(ambusher, lookout);
    EXPECT_EQ(StateNumber(ambusher->next_state), lookout);
}

TEST_F(OpenGroundTest, ASupportingMonsterWithoutASideJoinsThePlayersSide)
{
    MapObject *body = PlacePlayer(0, 1100, 1000);
    body->side = 4;
    MapObject *zombie = Spawn("ZOMBIEMAN", 1000, 1000);
    ASSERT_EQ(zombie->side, 0);
    MapObjectDefinition &definition = *CopyOfThing("ZOMBIEMAN");
    definition.meander_state_ = AddState(kActionRoutineNone);
    zombie->info_ = &definition;
    RunAction(zombie, AddState(kThingActionSupportLookout));
    EXPECT_EQ(zombie->side, 4);
    EXPECT_EQ(StateNumber(zombie->next_state), definition.meander_state_);
    zombie->info_ = ShippedThing("ZOMBIEMAN");
}

TEST_F(OpenGroundTest, SideSearchesTakeTheNearestRingFirstAndSpareTheirOwnKind)
{
    MapObject *hunter = Spawn("ZOMBIEMAN", 1000, 1000);
    hunter->side = 1;
    MapObject *far = Spawn("IMP", 1000 + 2 * kBlockmapUnitSize, 1000);  // ring 2
    MapObject *near = Spawn("IMP", 1000, 1000 - kBlockmapUnitSize);     // ring 1
    EXPECT_EQ(FindVisibleEnemyNearby(hunter, 3, 0), near);
    EXPECT_EQ(FindVisibleEnemyNearby(hunter, 1, 0), near);
    // A field of view toward the east leaves only the far one.
    EXPECT_EQ(FindVisibleEnemyNearby(hunter, 3, kBAMAngle90), far);
    // Their own kind is spared unless disloyal.
    MapObject *cousin = Spawn("ZOMBIEMAN", 1010, 1000);
    EXPECT_EQ(FindVisibleEnemyNearby(hunter, 3, 0), near);
    DespawnMapObject(near);
    DespawnMapObject(far);
    EXPECT_EQ(FindVisibleEnemyNearby(hunter, 3, 0), nullptr);
    hunter->extendedflags |= kExtendedFlagDisloyal;
    EXPECT_EQ(FindVisibleEnemyNearby(hunter, 3, 0), cousin);

    // An ally of the same side is followed instead.
    hunter->extendedflags &= ~kExtendedFlagDisloyal;
    cousin->side = 1;
    EXPECT_TRUE(LookForSideTargets(hunter));
    EXPECT_EQ(hunter->supportobj, cousin);
}

TEST_F(OpenGroundTest, AFriendFollowsThePlayerItSeesAndHuntsItsFoes)
{
    MapObject *body = PlacePlayer(0, 1200, 1000);
    body->side = 4;
    MapObject *dog = Spawn("ZOMBIEMAN", 1000, 1000);
    MapObject *imp = Spawn("IMP", 1000, 1400);  // in sight all around the friend
    const int friend_lookout = AddState(kThingActionFriendLookout);
    dog->threshold = 5;
    RunAction(dog, friend_lookout);
    EXPECT_EQ(dog->threshold, 0);
    EXPECT_EQ(dog->supportobj, body);
    EXPECT_EQ(dog->side, 4);
    EXPECT_EQ(dog->target, imp);
    EXPECT_EQ(StateNumber(dog->next_state), dog->info_->chase_state_);

    // Seeing no player it takes side 1 and searches around it.
    MapObject *lone = Spawn("ZOMBIEMAN", 200, 200);
    lone->angle = kBAMAngle180;  // facing away from everyone
    body->visibility = 0;
    RunAction(lone, friend_lookout);
    EXPECT_EQ(lone->supportobj, nullptr);
    EXPECT_EQ(lone->side, 1);
}

// Two monsters alone in the one block of a small level.
class InfightingTest : public TargetAcquisitionTest
{
protected:
    void SetUp() override
    {
        GridLevelOptions options;
        options.cell_size = 100;
        SetUpLevel(options);
        ASSERT_EQ(blockmap_width * blockmap_height, 1);
    }

    // Out of many seeded tries, the share that picked a fight.
    static double AggressionShare(MapObject *actor, int tries)
    {
        int fights = 0;
        for (int attempt = 0; attempt < tries; attempt++)
        {
            AssignTarget(actor, nullptr);
            SetGameRandomIndex(900 + attempt * 5);
            fights += TryCreateAggression(actor) ? 1 : 0;
        }
        return static_cast<double>(fights) / tries;
    }
};

TEST_F(InfightingTest, MonstersOfOneKindFightOnlyWhenDisloyalAndHurtByAttacks)
{
    MapObjectDefinition &kind = *CopyOfThing("IMP");
    MapObject *a = Spawn(&kind, 30, 50);
    Spawn(&kind, 70, 50);
    EXPECT_EQ(AggressionShare(a, 500), 0.0);
    kind.extended_flags_ |= kExtendedFlagDisloyal;
    EXPECT_EQ(AggressionShare(a, 500), 0.0);
    kind.extended_flags_ |= kExtendedFlagAttackHurts;
    constexpr int kTries = 4000;
    const double p = 100.0 / 256;
    EXPECT_NEAR(AggressionShare(a, kTries), p, 3 * std::sqrt(p * (1 - p) / kTries));
}

TEST_F(InfightingTest, ForceInfightingPicksFightsFromLookout)
{
    MapObject *imp = Spawn("IMP", 30, 50);
    MapObject *demon = Spawn("DEMON", 70, 50);
    const int lookout = AddState(kThingActionLookout);
    force_infighting.SetInt(1);
    int woke = 0;
    for (int attempt = 0; attempt < 200 && woke == 0; attempt++)
    {
        SetGameRandomIndex(300 + attempt);
        RunAction(imp, lookout);
        if (imp->target == demon)
            woke++;
    }
    force_infighting.SetInt(0);
    ASSERT_EQ(imp->target, demon);
    EXPECT_EQ(StateNumber(imp->next_state), imp->info_->chase_state_);

    // A live target keeps it from picking another.
    AssignTarget(demon, imp);
    EXPECT_FALSE(TryCreateAggression(demon));
}

// Noise through a row of sectors a | b | c | d with sound-blocking lines between each, and
// below a and b a detour e | f joined to them by plain lines; the rest of the lower row is
// walled off.
class NoiseFloodTest : public TargetAcquisitionTest
{
protected:
    void SetUp() override
    {
        GridLevelOptions options;
        options.columns = 4;
        options.rows = 2;
        options.cell_size = 256;
        SetUpLevel(options);
        LineBetween(Sector('a'), Sector('b'))->flags |= kLineFlagSoundBlock;
        LineBetween(Sector('b'), Sector('c'))->flags |= kLineFlagSoundBlock;
        LineBetween(Sector('c'), Sector('d'))->flags |= kLineFlagSoundBlock;
        Wall(Sector('f'), GridSector(2, 0));
        Wall(Sector('c'), GridSector(2, 0));
        Wall(Sector('d'), GridSector(3, 0));
        body_ = PlacePlayer(1, 128, 256 + 128);
    }

    static sector_t *Sector(char name)
    {
        switch (name)
        {
            case 'a': return GridSector(0, 1);
            case 'b': return GridSector(1, 1);
            case 'c': return GridSector(2, 1);
            case 'd': return GridSector(3, 1);
            case 'e': return GridSector(0, 0);
            default: return GridSector(1, 0);
        }
    }
    // Noise passes only two-sided lines.
    static void Wall(const sector_t *one, const sector_t *other)
    {
        LineBetween(one, other)->flags &= ~kLineFlagTwoSided;
    }
    static bool Reached(char name, int pass_sector_stamp)
    {
        return Sector(name)->noise_stamp_ == pass_sector_stamp;
    }

    MapObject *body_ = nullptr;
};

TEST_F(NoiseFloodTest, NoiseCrossesOneSoundBlockingLineButNotTwo)
{
    // The flood from a sees the blocking line to b first: b is reached blocked, then again
    // unblocked through the detour e, f.
    sector_t *a = Sector('a');
    line_t *blocking = LineBetween(a, Sector('b'));
    std::stable_partition(a->lines, a->lines + a->line_count,
                          [&](line_t *line) { return line == blocking; });

    MapObject *in_c = Spawn("ZOMBIEMAN", 512 + 128, 256 + 128);
    MapObject *in_d = Spawn("ZOMBIEMAN", 768 + 128, 256 + 128);
    NoiseAlertForPlayer(players[1]);
    const int pass = a->noise_stamp_;
    for (char name : {'a', 'b', 'c', 'e', 'f'})
        EXPECT_TRUE(Reached(name, pass)) << name;
    EXPECT_FALSE(Reached('d', pass));
    EXPECT_EQ(Sector('b')->noise_depth_, 1);  // flooded again when reached unblocked
    EXPECT_EQ(Sector('c')->noise_depth_, 2);
    EXPECT_EQ(Sector('b')->sound_player, 1);
    EXPECT_EQ(in_c->lastheard, 1);
    EXPECT_EQ(in_d->lastheard, -1);

    // Without the detour c lies two blocking lines away.
    Wall(a, Sector('e'));
    in_c->lastheard = -1;
    NoiseAlertForPlayer(players[1]);
    EXPECT_FALSE(Reached('c', a->noise_stamp_));
    EXPECT_EQ(in_c->lastheard, -1);
}

TEST_F(NoiseFloodTest, AHearingDistanceLimitsWhoHears)
{
    MapObjectDefinition &definition = *CopyOfThing("ZOMBIEMAN");
    definition.hear_distance_ = 200;
    MapObject *far = Spawn(&definition, 128 + 300, 256 + 128);
    MapObject *near = Spawn(&definition, 128, 256 + 128 - 150);
    NoiseAlertForPlayer(players[1]);
    EXPECT_EQ(far->lastheard, -1);
    EXPECT_EQ(near->lastheard, 1);

    // NOISE_ALERT floods from the actor with what it heard.
    near->lastheard = 1;
    MapObject *listener = Spawn("ZOMBIEMAN", 1024 - 128 + 64, 256 + 128);  // in d
    RunAction(near, AddState(kThingActionNoiseAlert));
    EXPECT_EQ(listener->lastheard, -1);
    RunAction(listener, AddState(kThingActionNoiseAlert));  // heard nobody: player 0
    EXPECT_EQ(Sector('d')->sound_player, 0);
}
}  // namespace
