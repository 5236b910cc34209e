// The headless level runner.

#include "ddf/thing_definition.h"
#include "morv/core/game_settings.h"
#include "morv/core/random.h"
#include "morv/flow/player_starts.h"
#include "morv/level/level_test_support.h"
#include "morv/rules/combat_bindings.h"
#include "morv/rules/level_runner.h"
#include "morv/rules/level_start.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/player.h"
#include "morv/rules/player_think.h"
#include "morv/rules/pushers.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_states.h"

// thing_actions.h and flow/player_starts.h both name the flag bits Fuzzy, Crouching and
// SideImmune, so the runner declares the one routine it needs of the former.
void BindThingActionRoutines();

namespace
{
// The script is shared by all the runner's players and replaced on each load. The command builder
// ignores its data pointer and reads the script and the tic from here.
RunnerTicScript runner_script = WalkAndFireScript;
int runner_tic = 0;

void BuildScriptedCommand(Player *player, void *, TicCommand *command)
{
    *command = TicCommand{};
    // The script starts from a cleared command, so a ring slot used before leaves nothing behind.
    // The player index is written after the script, which therefore cannot change it.
    runner_script(player->player_number_, runner_tic, command);
    command->player_index = static_cast<int16_t>(player->player_number_);
}

// Used both before a load and after a stop. Setting the generator's index and the script's tic
// back to 0 is what lets two loads of one map run alike.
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

}  // namespace

void WalkAndFireScript(int slot, int tic, TicCommand *command)
{
    // A cycle of 70 tics, shifted by 7 tics per slot: slot 1 starts at phase 7. Half of it goes
    // forward at 50 and half back at 25, so a player gains ground; the turns add up to 20 * 640 -
    // 50 * 320 = -3200, so the path does not close on itself.
    const int phase = (tic + slot * 7) % 70;
    command->forward_move = static_cast<int8_t>(phase < 35 ? 50 : -25);
    command->side_move = static_cast<int8_t>(phase % 10 < 5 ? 24 : -24);
    command->angle_turn = static_cast<int16_t>(phase < 20 ? 640 : -320);
    // Slot 1 fires on tics 1, 18, 35 and so on; the use button below is pressed by all slots
    // together on tics 0, 53, 106.
    if (tic % 17 == slot % 17)
        command->buttons |= kButtonAttack;
    if (tic % 53 == 0)
        command->buttons |= kButtonUse;
}

bool StartLevelRunner(const std::string &iwad_file, const std::string &cache_folder,
                      bool with_pictures, const std::vector<std::string> &pwads)
{
    // Checked before anything is started, so a false result leaves nothing to stop.
    const std::string iwad = InstalledIwad(iwad_file);
    if (iwad.empty())
        return false;
    StartProgramData(iwad, pwads, cache_folder, with_pictures);
    // The start-up's bindings of the game rules built so far.
    BindCombatRules();
    BindPlayerRoutines();
    BindPusherRoutines();
    BindLevelSpecials();
    return true;
}

void LoadRunnerLevel(const std::string &map_name, int player_count, RunnerTicScript script)
{
    DestroyAllPlayers();
    // Reset ahead of the load, so random numbers drawn during the level set-up also count from
    // index 0.
    ResetLevelClock();
    runner_script = script;
    for (int slot = 0; slot < player_count; slot++)
    {
        CreatePlayer(slot, false);
        players[slot]->player_state_ = kPlayerStateReborn;  // a new game's first life
        players[slot]->build_command_ = BuildScriptedCommand;
    }
    // With no players both indices are -1, and the spawning of bodies below is skipped.
    console_player = display_player = player_count > 0 ? 0 : -1;
    LoadTestLevel(map_name);
    // The game flow's level start: the bodies at their starts, and the view waits for the
    // first think to place it.
    if (console_player >= 0)
    {
        SpawnInitialPlayers();
        players[console_player]->view_z_ = kUnsetViewMarker;
    }
}

void RunRunnerTics(int count)
{
    // runner_tic runs on across calls: 34 tics followed by 1 feed the script tics 0 to 34, just as
    // a single call for 35 would.
    for (int tic = 0; tic < count; tic++, runner_tic++)
    {
        for (Player *player : players)
        {
            if (player == nullptr || player->build_command_ == nullptr)
                continue;
            // The ring slot is the tic modulo the ring's size, so old commands are overwritten.
            // All players' commands are in place before LevelTicker runs the tic.
            TicCommand &built = player->command_ring_[runner_tic % kTicCommandRingSize];
            player->build_command_(player, player->build_data_, &built);
            player->tic_command_ = built;
        }
        LevelTicker();
    }
}

void WakeEveryMonsterOntoThePlayer()
{
    BindThingActionRoutines();
    Player *player = players[console_player];
    player->cheats_ |= kPlayerCheatGodMode;
    MapObject *body = player->map_object_;
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        // Passed over are removed objects still in the list, the player's own body, objects with
        // neither the kill-count nor the monster flag, and the dead.
        if (mo->IsRemoved() || mo == body ||
            !(mo->flags & kMapObjectFlagCountAsKill || mo->extendedflags & kExtendedFlagMonster) ||
            mo->health <= 0)
            continue;
        AssignTarget(mo, body);
        if (mo->info_->chase_state_ != 0)
            ScheduleState(mo, mo->info_->chase_state_, 0);
    }
}

void StopLevelRunner()
{
    DestroyAllPlayers();
    StopProgramData();
    ResetLevelClock();
    BindPlayerThink(nullptr);
    UnbindAllGameRulesSeams();
}

bool Freedoom2RunnerTest::started_ = false;

void Freedoom2RunnerTest::SetUpTestSuite()
{
    LevelSuiteTest::SetUpTestSuite();
    // The base set-up comes first because the runner needs its cache folder; the tear-down goes
    // the other way round.
    started_ = StartLevelRunner("freedoom2.wad", cache_->Path());
}

void Freedoom2RunnerTest::TearDownTestSuite()
{
    if (started_)
        StopLevelRunner();
    LevelSuiteTest::TearDownTestSuite();
}

void Freedoom2RunnerTest::SetUp()
{
    // GTEST_SKIP returns from this function only, so a derived SetUp that calls it goes on running
    // afterwards.
    if (!started_)
        GTEST_SKIP() << "freedoom2.wad is not installed";
}
