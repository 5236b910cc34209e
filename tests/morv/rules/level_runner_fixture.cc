// The headless level runner.

#include "ddf/states.h"
#include "ddf/weapon.h"
#include "kri/checksum.h"
#include "morv/core/random.h"
#include "morv/flow/game_settings.h"
#include "morv/level/level_test_support.h"
#include "morv/rules/level_runner.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/player.h"
#include "morv/world/map_object.h"

namespace
{
RunnerTicScript runner_script = WalkAndFireScript;
int runner_tic = 0;

void BuildScriptedCommand(Player *player, void *, TicCommand *command)
{
    *command = TicCommand{};
    runner_script(player->player_number_, runner_tic, command);
    command->player_index = static_cast<int16_t>(player->player_number_);
}

void ResetLevelClock()
{
    level_time = 0;
    exit_time = kExitTimeNever;
    erraticism_active = false;
    hub_fast_forward = false;
    game_action = kGameActionNothing;
    runner_tic = 0;
    SetGameRandomIndex(0);
}

int StateNumber(const State *state)
{
    return state == nullptr ? -1 : static_cast<int>(state - ddf_states.data());
}

int WeaponNumber(const WeaponDefinition *weapon)
{
    for (int index = 0; index < ddf_weapons.Count(); index++)
    {
        if (ddf_weapons.At(index) == weapon)
            return index;
    }
    return -1;
}

void FeedMapObject(Adler32Sum &sum, const MapObject *mo)
{
    for (const float value : {mo->x, mo->y, mo->z, mo->mom[0], mo->mom[1], mo->mom[2], mo->health})
        sum.FeedFloat(value);
    for (const uint32_t value :
         {mo->angle, mo->vertangle, mo->flags, mo->extendedflags, mo->hyperflags})
        sum.FeedInt(value);
    sum.FeedInt(static_cast<uint32_t>(StateNumber(mo->state_)));
    sum.FeedInt(static_cast<uint32_t>(mo->tics));
}

template <typename Store>
void FeedStores(Adler32Sum &sum, const Store *stores, int count)
{
    for (int index = 0; index < count; index++)
    {
        sum.FeedInt(static_cast<uint32_t>(stores[index].num));
        sum.FeedInt(static_cast<uint32_t>(stores[index].max));
    }
}

void FeedPlayer(Adler32Sum &sum, const Player &player)
{
    for (const int value :
         {player.player_number_, player.player_state_, player.player_flags_, player.cards_,
          player.ready_weapon_, player.pending_weapon_, player.cheats_, player.refire_,
          player.frags_, player.kill_count_, player.item_count_, player.secret_count_,
          player.damage_count_, player.bonus_count_, player.jump_wait_, player.idle_wait_,
          player.air_in_lungs_})
        sum.FeedInt(static_cast<uint32_t>(value));
    for (const float value : {player.view_z_, player.view_height_, player.delta_view_height_,
                              player.standard_view_height_, player.bob_, player.health_,
                              player.total_armour_, player.actual_speed_})
        sum.FeedFloat(value);
    for (const float points : player.armours_)
        sum.FeedFloat(points);
    for (const float timer : player.powers_)
        sum.FeedFloat(timer);
    for (const playerweapon_t &slot : player.weapons_)
    {
        sum.FeedInt(static_cast<uint32_t>(WeaponNumber(slot.info)));
        for (const int value : {int(slot.owned), slot.flags, slot.clip_size, slot.sa_clip_size,
                                slot.ta_clip_size, slot.fa_clip_size})
            sum.FeedInt(static_cast<uint32_t>(value));
    }
    FeedStores(sum, player.ammo_, kTotalAmmunitionTypes);
    FeedStores(sum, player.inventory_, kTotalInventoryTypes);
    FeedStores(sum, player.counters_, kTotalCounterTypes);
    for (const pspdef_t &sprite : player.psprites_)
    {
        sum.FeedInt(static_cast<uint32_t>(StateNumber(sprite.state)));
        sum.FeedInt(static_cast<uint32_t>(sprite.tics));
        sum.FeedFloat(sprite.sx);
        sum.FeedFloat(sprite.sy);
    }
}
}  // namespace

void WalkAndFireScript(int slot, int tic, TicCommand *command)
{
    const int phase = (tic + slot * 7) % 70;
    command->forward_move = static_cast<int8_t>(phase < 35 ? 50 : -25);
    command->side_move = static_cast<int8_t>(phase % 10 < 5 ? 24 : -24);
    command->angle_turn = static_cast<int16_t>(phase < 20 ? 640 : -320);
    if (tic % 17 == slot % 17)
        command->buttons |= kButtonAttack;
    if (tic % 53 == 0)
        command->buttons |= kButtonUse;
}

bool StartLevelRunner(const std::string &iwad_file, const std::string &cache_folder)
{
    const std::string iwad = InstalledIwad(iwad_file);
    if (iwad.empty())
        return false;
    StartProgramData(iwad, {}, cache_folder);
    return true;
}

void LoadRunnerLevel(const std::string &map_name, int player_count, RunnerTicScript script)
{
    DestroyAllPlayers();
    ResetLevelClock();
    runner_script = script;
    for (int slot = 0; slot < player_count; slot++)
    {
        CreatePlayer(slot, false);
        players[slot]->build_command_ = BuildScriptedCommand;
    }
    console_player = display_player = player_count > 0 ? 0 : -1;
    LoadTestLevel(map_name);
    // The game flow's level start: the view waits for the first think to place it.
    if (console_player >= 0)
        players[console_player]->view_z_ = kUnsetViewMarker;
}

void RunRunnerTics(int count)
{
    for (int tic = 0; tic < count; tic++, runner_tic++)
    {
        for (Player *player : players)
        {
            if (player == nullptr || player->build_command_ == nullptr)
                continue;
            TicCommand &built = player->command_ring_[runner_tic % kTicCommandRingSize];
            player->build_command_(player, player->build_data_, &built);
            player->tic_command_ = built;
        }
        LevelTicker();
    }
}

void StopLevelRunner()
{
    DestroyAllPlayers();
    StopProgramData();
    ResetLevelClock();
}

uint32_t ComputeSimulationChecksum()
{
    Adler32Sum sum;
    for (const MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
        FeedMapObject(sum, mo);
    for (const Player *player : players)
    {
        if (player != nullptr)
            FeedPlayer(sum, *player);
    }
    sum.FeedInt(static_cast<uint32_t>(level_time));
    const uint64_t draws = GetGameRandomIndex();
    sum.FeedInt(static_cast<uint32_t>(draws >> 32));
    sum.FeedInt(static_cast<uint32_t>(draws));
    return sum.value;
}
