// Bots playing in the headless runner: a FreeDM deathmatch where every player is a bot, and a
// co-operative MAP01 of freedoom2 where three bots keep by the console player. The
// bots move, pick things up and fight, take the human as their leader, never press the
// second attack nor jump, and never draw the game generator.

#include <gtest/gtest.h>

#include <cmath>

#include "ddf/thing_definition.h"
#include "morv/core/game_settings.h"
#include "morv/core/random.h"
#include "morv/rules/bot_maps.h"
#include "morv/rules/bot_nav.h"
#include "morv/rules/bot_think.h"
#include "morv/rules/level_runner.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/line_activation.h"
#include "morv/rules/pickups.h"
#include "morv/rules/player.h"
#include "morv/rules/weapon_actions.h"
#include "morv/world/map_object.h"

// As the level runner does, the test declares the one routine it needs of thing_actions.h.
void BindThingActionRoutines();

namespace
{
// What the start-up binds beyond the runner: pickups, line specials, weapon and thing actions.
void BindTheWholeGame()
{
    BindPickupSeam();
    BindLineSpecialSeams();
    BindWeaponActionRoutines();
    BindThingActionRoutines();
}
}  // namespace

namespace
{
struct BotWatch
{
    float travel = 0;
    int alive_tics = 0;
    int shots = 0, enemy_tics = 0;
    float last_x = 0, last_y = 0;
    bool changed_stores = false;
    int first_ammo = 0, first_weapons = 0;
};

int CountAmmo(const Player *player)
{
    int total = 0;
    for (const playerammo_t &ammo : player->ammo_)
        total += ammo.num;
    return total;
}

int CountWeapons(const Player *player)
{
    int total = 0;
    for (const playerweapon_t &weapon : player->weapons_)
        total += weapon.owned ? 1 : 0;
    return total;
}

// Runs the tics as the tic loop does, checking every bot's command and that building it
// draws nothing of the game generator.
void RunBotTics(int tics, BotWatch *watch)
{
    for (int slot = 0; slot < kMaximumPlayers; slot++)
    {
        if (players[slot] == nullptr || players[slot]->map_object_ == nullptr)
            continue;
        watch[slot].last_x = players[slot]->map_object_->x;
        watch[slot].last_y = players[slot]->map_object_->y;
        watch[slot].first_ammo = CountAmmo(players[slot]);
        watch[slot].first_weapons = CountWeapons(players[slot]);
    }
    for (int tic = 0; tic < tics; tic++)
    {
        for (int slot = 0; slot < kMaximumPlayers; slot++)
        {
            Player *player = players[slot];
            if (player == nullptr || player->build_command_ == nullptr)
                continue;
            TicCommand &built = player->command_ring_[tic % kTicCommandRingSize];
            const uint64_t draws = GetGameRandomIndex();
            player->build_command_(player, player->build_data_, &built);
            if (player->player_flags_ & kPlayerFlagBot)
            {
                ASSERT_EQ(GetGameRandomIndex(), draws) << "tic " << tic;
                ASSERT_EQ(built.extended_buttons, 0) << "tic " << tic;
                ASSERT_EQ(built.upward_move, 0) << "tic " << tic;
            }
            player->tic_command_ = built;
            if (built.buttons & kButtonAttack)
                watch[slot].shots++;
            if (player->map_object_ != nullptr && player->map_object_->target != nullptr)
                watch[slot].enemy_tics++;
        }
        LevelTicker();
        for (int slot = 0; slot < kMaximumPlayers; slot++)
        {
            const Player *player = players[slot];
            if (player == nullptr || player->map_object_ == nullptr)
                continue;
            BotWatch &w = watch[slot];
            const MapObject *body = player->map_object_;
            w.travel += std::hypot(body->x - w.last_x, body->y - w.last_y);
            w.alive_tics += body->health > 0 ? 1 : 0;
            w.last_x = body->x;
            w.last_y = body->y;
            w.changed_stores |=
                CountAmmo(player) != w.first_ammo || CountWeapons(player) != w.first_weapons;
        }
    }
}

void StandStill(int, int, TicCommand *) {}

// The whole game bound over the runner's bindings; the game mode and state put back after.
template <const char *kWad>
class BotMatchSuite : public WadRunnerSuite<kWad, true>
{
protected:
    static void SetUpTestSuite()
    {
        WadRunnerSuite<kWad, true>::SetUpTestSuite();
        BindTheWholeGame();
    }
    void TearDown() override
    {
        deathmatch = 0;
        game_state = kGameStateNothing;
        BotClearNavigation();
    }
};

using BotMatchFreeDMTest = BotMatchSuite<kFreeDMWad>;
using BotCoopTest = BotMatchSuite<kFreedoom2Wad>;

TEST_F(BotMatchFreeDMTest, BotsRunPickUpAndFightWithoutTheGameGenerator)
{
    deathmatch = 1;
    game_state = kGameStateLevel;
    constexpr int kBots = 6;
    LoadRunnerLevel("MAP01", kBots, StandStill);
    for (int slot = 0; slot < kBots; slot++)
        CreateBot(players[slot], false);
    BotBeginLevel();
    ASSERT_FALSE(nav_areas.empty());
    BotWatch watch[kMaximumPlayers];
    RunBotTics(10500, watch);
    int shots_taken = 0;
    for (int slot = 0; slot < kBots; slot++)
    {
        EXPECT_STREQ(players[slot]->player_name_, ("Bot" + std::to_string(slot + 1)).c_str());
        // The runner respawns nobody: a bot is judged by the tics it lived.
        EXPECT_GT(watch[slot].travel, 3.0f * watch[slot].alive_tics) << "bot " << slot;
        EXPECT_TRUE(watch[slot].changed_stores) << "bot " << slot;
        shots_taken +=
            players[slot]->health_ < 100 || players[slot]->player_state_ != kPlayerStateAlive;
    }
    EXPECT_GT(shots_taken, 1);
    BotEndLevel();
    EXPECT_TRUE(nav_areas.empty());
}

TEST_F(BotCoopTest, BotsTakeTheHumanAsLeaderAndShootAtTheMonsters)
{
    game_state = kGameStateLevel;
    LoadRunnerLevel("MAP01", 4, StandStill);
    for (int slot = 1; slot < 4; slot++)
        CreateBot(players[slot], false);
    // The monsters come for the walking human, in god mode, and meet his bots.
    WakeEveryMonsterOntoThePlayer();
    BotBeginLevel();
    BotWatch watch[kMaximumPlayers];
    RunBotTics(2100, watch);
    int shots = 0, enemy_tics = 0;
    for (int slot = 1; slot < 4; slot++)
    {
        EXPECT_EQ(players[slot]->map_object_->supportobj, players[0]->map_object_)
            << "bot " << slot;
        EXPECT_GT(watch[slot].travel, 1.0f * watch[slot].alive_tics) << "bot " << slot;
        shots += watch[slot].shots;
        enemy_tics += watch[slot].enemy_tics;
    }
    EXPECT_GT(enemy_tics, 0);
    EXPECT_GT(shots, 0);
}
}  // namespace
