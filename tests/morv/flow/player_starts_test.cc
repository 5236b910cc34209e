// Players put into fixture levels by the real loader: start lists, voodoo dolls, dogs,
// blocked starts, hub starts and the fatal cases; then the condition evaluator.

#include "morv/flow/player_starts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ddf/benefits_and_conditions.h"
#include "ddf/thing_container.h"
#include "morv/core/console_variable.h"
#include "morv/core/random.h"
#include "morv/flow/game_flow.h"
#include "morv/level/level_test_support.h"
#include "morv/level/player_start_lists.h"
#include "morv/level/thing_test_support.h"
#include "morv/rules/player.h"
#include "morv/rules/thing_actions.h"
#include "morv/test_support.h"
#include "morv/world/map_object.h"

// Puts players into small levels read by the real loader, then checks where they stand, which
// object belongs to which player and what the globals hold. LoadRoom writes a one-room PWAD,
// starts the program data, creates the players and loads the map, which fills the start lists; the
// spawn calls in the tests then work from those lists. Players, game action, deathmatch mode and
// generator state are globals, so SetUp sets what the tests depend on and TearDown clears up after
// them. The condition table at the end needs no level: it runs CheckConditions on a bare object
// and hand-linked checks.
extern uint64_t nongame_random_state;

namespace
{
// Sets the three low option bits, the skill bits of Doom's thing format, so the skill chosen in
// SetUp filters no thing out.
constexpr int kEveryOption = 7;

// A 256-unit room (0..256 on both axes) with the things, in freedoom2 with an optional
// DDFTHING lump.
class PlayerStartsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        iwad_ = InstalledIwad("freedoom2.wad");
        // The skip returns from SetUp at once, so the globals below stay as they were and the test
        // body does not run.
        if (iwad_.empty())
            GTEST_SKIP() << "freedoom2.wad is not installed";
        deathmatch = 0;
        game_skill = 2;
        game_state = kGameStateLevel;
        game_action = kGameActionNothing;
        current_hub_tag = 0;
    }
    // GoogleTest calls this even after a skip in SetUp, so it must also work with no players
    // created and no program data started.
    void TearDown() override
    {
        // The players go first, while the definitions that their objects point to are still
        // loaded.
        DestroyAllPlayers();
        StopProgramData();
        deathmatch = 0;
        game_state = kGameStateNothing;
        game_action = kGameActionNothing;
        // The setting outlives a test, so the 2 set by the dog test would otherwise reach the
        // tests after it.
        dogs.ResetToDefault();
    }

    // Creates the players before the level is loaded, so the loader runs with their slots already
    // filled. Loading collects the starts but gives nobody a body; that takes one of the spawn
    // calls.
    void LoadRoom(const std::vector<ThingRecord> &things, int player_count,
                  const std::string &thing_ddf = "")
    {
        FixtureMap map = RowOfRoomsMap(1);
        map.things = ThingsLumpBytes(things);
        std::vector<FixtureLump> lumps = map.Lumps("MAP01");
        if (!thing_ddf.empty())
            lumps.push_back({"DDFTHING", thing_ddf});
        const std::string wad = WriteWad(folder_.Join("room.wad"), "PWAD", lumps);
        // The PWAD is listed after the IWAD, so its MAP01 and DDFTHING are used over those of
        // freedoom2.
        StartProgramData(iwad_, {wad}, folder_.Join("cache"));
        for (int slot = 0; slot < player_count; slot++)
            CreatePlayer(slot, false);
        if (player_count > 0)
            SetConsolePlayer(0);
        LoadTestLevel("MAP01");
    }

    // Selects by is_voodoo because player_ cannot tell a doll from a real body: both point to the
    // same player.
    static std::vector<MapObject *> Dolls()
    {
        std::vector<MapObject *> dolls;
        for (MapObject *mo : LiveMapObjects())
        {
            if (mo->is_voodoo)
                dolls.push_back(mo);
        }
        return dolls;
    }

    std::string iwad_;
    TemporaryFolder folder_;
};

TEST_F(PlayerStartsTest, TheLastStartOfAPlayerIsRealAndTheEarlierOneSpawnsADoll)
{
    // Both records have type 1. The later one, at (192, 160), goes to coop_starts, and the earlier
    // one, at (64, 64), is moved to voodoo_doll_starts.
    LoadRoom({{64, 64, 0, 1, kEveryOption}, {192, 160, 90, 1, kEveryOption}}, 1);
    ASSERT_EQ(coop_starts.size(), 1u);
    ASSERT_EQ(voodoo_doll_starts.size(), 1u);

    SpawnInitialPlayers();
    const MapObject *const body = players[0]->map_object_;
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->x, 192);
    EXPECT_EQ(body->y, 160);
    EXPECT_EQ(body->player_, players[0]);
    EXPECT_EQ(display_player, 0);
    EXPECT_EQ(players[0]->player_state_, kPlayerStateAlive);

    const std::vector<MapObject *> dolls = Dolls();
    ASSERT_EQ(dolls.size(), 1u);
    EXPECT_EQ(dolls[0]->x, 64);
    EXPECT_EQ(dolls[0]->y, 64);
    // The link between doll and player runs one way: the doll names the player, while the player's
    // map_object_ stays with the real body.
    EXPECT_EQ(dolls[0]->player_, players[0]);
    EXPECT_NE(players[0]->map_object_, dolls[0]);
}

TEST_F(PlayerStartsTest, DogsAppearAtTheStartsOfEmptySlotsUpToTheSetting)
{
    // The number 888 has to equal kDogThingNumber, or the lookup below finds nothing. The single
    // state lasts -1 tics, so the dog stays in it.
    const std::string dog_ddf =
        "<THINGS>\n[FIXTURE_DOG:888]\nRADIUS=12;\nHEIGHT=28;\nSPAWNHEALTH=500;\n"
        "STATES(SPAWN)=PLAY:A:-1:NORMAL:NOTHING;\n";
    const std::vector<ThingRecord> things = {{32, 32, 0, 1, kEveryOption},
                                             {96, 32, 0, 2, kEveryOption},
                                             {160, 32, 0, 3, kEveryOption},
                                             {224, 32, 0, 4, kEveryOption}};
    LoadRoom(things, 1, dog_ddf);
    const MapObjectDefinition *const dog = mapobject_definitions.FindByNumber(kDogThingNumber);
    ASSERT_NE(dog, nullptr);
    // With one player, slots 1 to 3 are empty and offer the starts at x 96, 160 and 224. The limit
    // of 2 is used up by the first two, so 224 stays without a dog.
    dogs.SetInt(2);
    SpawnInitialPlayers();

    std::vector<const MapObject *> found;
    for (const MapObject *mo : LiveMapObjects())
    {
        if (mo->info_ == dog)
            found.push_back(mo);
    }
    ASSERT_EQ(found.size(), 2u);
    for (const MapObject *mo : found)
    {
        // Dogs get the same side value as cooperative players, as the respawn test below shows.
        EXPECT_EQ(mo->side, -1);
        EXPECT_EQ(mo->y, 32);
        EXPECT_TRUE(mo->x == 96 || mo->x == 160) << mo->x;
        EXPECT_EQ(mo->spawnpoint.x, mo->x);
        EXPECT_EQ(mo->player_, nullptr);
    }
}

TEST_F(PlayerStartsTest, ADeathmatchWithEveryStartBlockedRequestsTheEndOfTheGame)
{
    // One deathmatch start (11) and player 1's start, both within 8 units of player 1.
    LoadRoom({{64, 64, 0, 1, kEveryOption}, {70, 66, 0, 11, kEveryOption}}, 2);
    // Set after loading: the loader has collected the type 11 start even though deathmatch was
    // still 0.
    deathmatch = 1;
    ASSERT_EQ(deathmatch_starts.size(), 1u);
    // Spawns straight at the given start without a search, so the body at (64, 64) blocks its own
    // start and the deathmatch start 6 and 2 units away.
    P_SpawnPlayer(players[0], &coop_starts[0], false);
    // A spawn in deathmatch hands out all 16 key bits.
    EXPECT_EQ(players[0]->cards_, 0xFFFF);

    SpawnDeathmatchPlayer(players[1]);
    // With nowhere to go the player is left without a body, and the end of the game is requested
    // through game_action instead of a fatal exit.
    EXPECT_EQ(players[1]->map_object_, nullptr);
    EXPECT_EQ(game_action, kGameActionEndGame);
}

TEST_F(PlayerStartsTest, ACoopRespawnWithEveryStartBlockedStillSpawnsAtACosmeticPick)
{
    // Three players share two starts: the first two take their own, and the third has none of its
    // own and finds both occupied.
    LoadRoom({{64, 64, 0, 1, kEveryOption}, {192, 192, 0, 2, kEveryOption}}, 3);
    SpawnCoopPlayer(players[0]);
    SpawnCoopPlayer(players[1]);
    ASSERT_NE(players[1]->map_object_, nullptr);
    EXPECT_EQ(players[1]->map_object_->side, -1);
    EXPECT_TRUE(players[1]->map_object_->hyperflags & kHyperFlagSideImmune);

    // The draw the spawn will make, seen ahead on a saved generator state.
    const uint64_t saved = nongame_random_state;
    // Taken modulo 2 because coop_starts holds two entries. This must stay right before the spawn,
    // since another draw in between would make the prediction wrong.
    const int expected = NonGameRandomByte() % 2;
    // Puts the state back so that the spawn draws the same byte again.
    nongame_random_state = saved;

    SpawnCoopPlayer(players[2]);
    ASSERT_NE(players[2]->map_object_, nullptr);
    EXPECT_EQ(players[2]->map_object_->x, coop_starts[expected].x);
    EXPECT_EQ(players[2]->map_object_->y, coop_starts[expected].y);
}

TEST_F(PlayerStartsTest, HubStartsMustMatchTagAndPlayer)
{
    LoadRoom({{64, 64, 0, 1, kEveryOption}}, 1);
    // Copies a real start so that the position and remaining fields are valid, then changes just
    // what the hub lookup matches on.
    spawnpoint_t point = coop_starts[0];
    point.tag = 3;
    point.info = mapobject_definitions.FindPlayer(2);
    AddHubStart(point);
    // The tag matches but the start belongs to player 2, which gives a different message from an
    // unknown tag. EXPECT_EXIT runs the call in a child process, so the exit leaves this process
    // and its hub list intact.
    EXPECT_EXIT(SpawnHubPlayer(players[0], 3), ::testing::ExitedWithCode(1),
                "No usable hub start for player 1 \\(tag 3\\)");
    EXPECT_EXIT(SpawnHubPlayer(players[0], 4), ::testing::ExitedWithCode(1),
                "Missing hub starts with tag 4");

    point.info = mapobject_definitions.FindPlayer(1);
    // Both hub starts now carry tag 3. Moving this one from 64 to 100 shows which of them was
    // chosen.
    point.x = 100;
    AddHubStart(point);
    SpawnHubPlayer(players[0], 3);
    ASSERT_NE(players[0]->map_object_, nullptr);
    EXPECT_EQ(players[0]->map_object_->x, 100);
}

TEST_F(PlayerStartsTest, AMapWithoutAStartForTheConsolePlayerIsFatal)
{
    // The map holds one thing that is not a start. Loading it succeeds; the missing start becomes
    // fatal when the players are spawned.
    LoadRoom({{64, 64, 0, 2035, kEveryOption}}, 1);
    EXPECT_EXIT(SpawnInitialPlayers(), ::testing::ExitedWithCode(1), "Missing player start !");
}

TEST_F(PlayerStartsTest, ARebornPlayerGetsANewLifeAndTheLevelEndResetKeepsHubPowers)
{
    LoadRoom({{64, 64, 0, 1, kEveryOption}}, 1);
    Player *const p = players[0];
    // The reborn state makes the spawn begin a new life, which clears the cheats and powers set
    // below and gives fresh health.
    p->player_state_ = kPlayerStateReborn;
    p->cheats_ = kPlayerCheatGodMode;
    p->powers_[0] = 100;
    p->cards_ = 5;
    SpawnInitialPlayers();
    EXPECT_EQ(p->cheats_, 0);
    EXPECT_EQ(p->powers_[0], 0);
    EXPECT_GT(p->health_, 0);
    EXPECT_EQ(p->map_object_->health, p->health_);
    // The eye height is the object's height times the fraction in its definition.
    EXPECT_FLOAT_EQ(p->view_height_, p->map_object_->height * p->map_object_->info_->view_height_);

    p->powers_[1] = 50;
    p->cards_ = 3;
    p->damage_count_ = 9;
    // With true, powers and cards survive while the damage effects are cleared. The same values
    // are then still there for the second call, which passes false and clears them.
    PlayerFinishLevel(p, true);
    EXPECT_EQ(p->powers_[1], 50);
    EXPECT_EQ(p->cards_, 3);
    EXPECT_EQ(p->damage_count_, 0);
    EXPECT_EQ(p->damage_colour_, kDefaultDamageColour);
    PlayerFinishLevel(p, false);
    EXPECT_EQ(p->powers_[1], 0);
    EXPECT_EQ(p->cards_, 0);
}

TEST_F(PlayerStartsTest, OldAvatarsAreReplacedInLinksAndRemoved)
{
    LoadRoom({{64, 64, 0, 1, kEveryOption}, {200, 200, 0, 2035, kEveryOption}}, 1);
    SpawnInitialPlayers();
    MapObject *const old_body = players[0]->map_object_;
    MapObject *barrel = nullptr;
    // The body and the barrel are the two things in this room, so the object without a player is
    // the barrel.
    for (MapObject *mo : LiveMapObjects())
    {
        if (mo->player_ == nullptr)
            barrel = mo;
    }
    ASSERT_NE(barrel, nullptr);
    AssignTarget(barrel, old_body);
    // Marking has to come before the new spawn, so that the removal can tell the old body from the
    // new one. In between, both stand at the same start.
    MarkOldAvatars();
    SpawnInitialPlayers();
    RemoveOldAvatars();
    EXPECT_NE(players[0]->map_object_, old_body);
    // The barrel's link was moved to the new body and not merely cleared.
    EXPECT_EQ(barrel->target, players[0]->map_object_);
    EXPECT_TRUE(old_body->IsRemoved());
}

TEST_F(PlayerStartsTest, TheDisplayPlayerCyclesThroughExistingPlayers)
{
    LoadRoom({{64, 64, 0, 1, kEveryOption}}, 1);
    // Leaves slots 1 and 2 empty, so the cycle must skip from 0 to 3 and then wrap round to 0.
    CreatePlayer(3, false);
    SetDisplayPlayer(0);
    CycleDisplayPlayer();
    EXPECT_EQ(display_player, 3);
    EXPECT_TRUE(players[3]->player_flags_ & kPlayerFlagDisplay);
    EXPECT_FALSE(players[0]->player_flags_ & kPlayerFlagDisplay);
    CycleDisplayPlayer();
    EXPECT_EQ(display_player, 0);
}

// The condition evaluator on bare records.
struct ConditionCase
{
    const char *what;
    std::vector<ConditionCheck> list;  // linked in order
    // When false, the object's player_ is null.
    bool with_player;
    bool holds;
};

// The meaning of sub depends on the type: a bit mask for keys, an index for ammo and powers, and a
// class or kConditionAnyArmour for armour.
ConditionCheck Condition(ConditionType type, float amount, int sub = 0, bool exact = false,
                         bool negate = false)
{
    ConditionCheck check;
    check.type = type;
    check.amount = amount;
    check.sub.type = sub;
    check.exact = exact;
    check.negate = negate;
    return check;
}

TEST(CheckConditionsTest, TableOfConditions)
{
    // Checks are joined by "and", except that an exact health match ends the list: 50 matches, so
    // the demand for 1000 is not reached. A key mask needs one common bit, as 0x6 and 0x2 have. A
    // power must be strictly above its amount: 35 passes 34 but not 35, and negating the latter
    // makes it hold.
    const std::vector<ConditionCase> cases = {
        {"exact health ends the list at once",
         {Condition(kConditionHealth, 50, 0, true), Condition(kConditionHealth, 1000)},
         false,
         true},
        {"exact health differs", {Condition(kConditionHealth, 49, 0, true)}, false, false},
        {"health at least", {Condition(kConditionHealth, 50)}, false, true},
        {"not health at least", {Condition(kConditionHealth, 50, 0, false, true)}, false, false},
        {"health needs no player, armour does",
         {Condition(kConditionHealth, 10), Condition(kConditionArmour, 0, kConditionAnyArmour)},
         false,
         false},
        {"armour total", {Condition(kConditionArmour, 30, kConditionAnyArmour)}, true, true},
        {"armour total exact",
         {Condition(kConditionArmour, 30, kConditionAnyArmour, true)},
         true,
         true},
        {"one armour class", {Condition(kConditionArmour, 30, 1)}, true, false},
        {"key mask held", {Condition(kConditionKey, 1, 0x6)}, true, true},
        {"key mask not held", {Condition(kConditionKey, 1, 0x8)}, true, false},
        {"not key mask", {Condition(kConditionKey, 1, 0x8, false, true)}, true, true},
        {"walking on the floor", {Condition(kConditionWalking, 1)}, true, true},
        {"not walking", {Condition(kConditionWalking, 1, 0, false, true)}, true, false},
        {"jumping", {Condition(kConditionJumping, 1)}, true, false},
        {"types above walking hold", {Condition(static_cast<ConditionType>(40), 1)}, false, true},
        {"ammo exact", {Condition(kConditionAmmo, 20, 0, true)}, true, true},
        {"ammo at least", {Condition(kConditionAmmo, 21)}, true, false},
        {"power above", {Condition(kConditionPowerup, 34, 2)}, true, true},
        {"power at most", {Condition(kConditionPowerup, 35, 2, false, true)}, true, true},
    };
    for (const ConditionCase &c : cases)
    {
        // A copy is linked because the case is const. The list must not grow after linking, or the
        // next pointers would dangle.
        std::vector<ConditionCheck> list = c.list;
        for (size_t i = 0; i + 1 < list.size(); i++)
            list[i].next = &list[i + 1];
        Player player{};
        player.armours_[0] = 10;
        player.armours_[1] = 20;
        // The total is a field of its own, so it is set by hand to the sum of the two classes, 10
        // + 20.
        player.total_armour_ = 30;
        player.cards_ = 0x2;
        player.actual_speed_ = 2;
        player.ammo_[0].num = 20;
        player.powers_[2] = 35;
        MapObject mo;
        mo.health = 50;
        // Equal heights put the object on the floor, so walking can hold and jumping cannot.
        mo.z = mo.floorz = 0;
        mo.player_ = c.with_player ? &player : nullptr;
        EXPECT_EQ(CheckConditions(&mo, list.data()), c.holds) << c.what;
    }
}
}  // namespace
