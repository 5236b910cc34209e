// The game ticker.

#include "morv/rules/level_ticker.h"

#include "morv/core/console.h"
#include "morv/core/console_variable.h"
#include "morv/core/game_settings.h"
#include "morv/core/screen_flags.h"
#include "morv/level/rts_seams.h"
#include "morv/rules/ambient_sounds.h"
#include "morv/rules/plane_movers.h"
#include "morv/rules/player.h"
#include "morv/rules/pushers.h"
#include "morv/rules/sector_lights.h"
#include "morv/rules/sliding_doors.h"
#include "morv/rules/specials_ticker.h"
#include "morv/world/float_compare.h"
#include "morv/world/map_object_effects.h"
#include "morv/world/map_object_lifecycle.h"

// Any nonzero value ties the world to the console player: RunPlayerThinks then runs that player's
// think ahead of the others and ends the tic when it returns false.
ConsoleVariable erraticism("erraticism", "0", kConsoleVariableFlagArchive);
ConsoleVariable view_bobbing("view_bobbing", "0", kConsoleVariableFlagArchive);

namespace
{
// Null until BindPlayerThink is called. RunPlayerThink then returns true without running anything,
// so an unbound think cannot hold the world.
PlayerThinkRoutine player_think = nullptr;

bool RunPlayerThink(Player *player)
{
    if (player_think == nullptr)
        return true;
    return player_think(player);
}

const Player *ConsolePlayer()
{
    // The index may lie outside the array, and a slot inside it may be empty, so callers have to
    // test the result for null.
    if (console_player < 0 || console_player >= kMaximumPlayers)
        return nullptr;
    return players[console_player];
}

// ---- The steps -----------------------------------------------------------------------

bool StopWhenPaused()
{
    return !paused;
}

bool StopWhenConsoleOpen()
{
    return console_visible == 0;
}

// A freshly loaded level still gets the tic that places the view.
bool StopForOpenMenu()
{
    // A network game goes on under an open menu; this step can hold just a single-player one.
    if (network_game || (!menu_active && !rts_menu_active))
        return true;
    const Player *const player = ConsolePlayer();
    // Under a menu the tic runs while view_z_ still holds the marker. Once a player think has
    // replaced it, or when there is no console player, the tic ends here.
    return player != nullptr && IsUnsetViewMarker(player->view_z_);
}

bool ClearErraticism()
{
    // Has to come before RunPlayerThinks, which may set the flag again in the same tic. A tic
    // stopped by an earlier step leaves the old value standing.
    erraticism_active = false;
    return true;
}

// With erraticism the console player thinks first, and an idle one holds the world.
bool RunPlayerThinks()
{
    Player *console = nullptr;
    if (erraticism.value_ != 0 && console_player >= 0 && console_player < kMaximumPlayers)
        console = players[console_player];
    // Returning false here skips the other players as well as the rest of the table, so level_time
    // stands still too.
    if (console != nullptr && !RunPlayerThink(console))
    {
        erraticism_active = true;
        return false;
    }
    for (Player *player : players)
    {
        // Without erraticism console is null and the players think in slot order. With it, this
        // test keeps the console player from thinking twice in one tic. The result is ignored, so
        // no other player can hold the world.
        if (player != nullptr && player != console)
            RunPlayerThink(player);
    }
    return true;
}

bool RunTriggerScripts()
{
    RunLiveTriggers();
    return true;
}

bool RunLevelPushers()
{
    RunPushers();
    return true;
}

bool RunMapObjectThinkers()
{
    TickMapObjects();
    return true;
}

bool RunPlaneMovers()
{
    RunActivePlanes();
    return true;
}

bool RunSlidingDoors()
{
    RunActiveSliders();
    return true;
}

bool RunLightEffects()
{
    RunLights();
    return true;
}

bool RunAmbientSectorSounds()
{
    RunAmbientSounds();
    return true;
}

bool RunSpecials()
{
    TickSpecials();
    return true;
}

bool RespawnQueuedItems()
{
    P_MobjItemRespawn();
    return true;
}

bool AdvanceLevelTime()
{
    level_time++;
    // With exit_time 100, the tic that raises level_time from 99 to 100 ends the level. A pending
    // game action is not overwritten; because the test is >= and not ==, a later tic can still end
    // the level.
    if (level_time >= exit_time && game_action == kGameActionNothing)
        game_action = kGameActionLevelEnded;
    return true;
}

// ---- The tables ----------------------------------------------------------------------

// In the order of a level tic; the steps of code not built yet are named at their place.
const LevelTicStep kLevelTicSteps[] = {
    {"StopWhenPaused", StopWhenPaused},
    {"StopWhenConsoleOpen", StopWhenConsoleOpen},
    {"StopForOpenMenu", StopForOpenMenu},
    {"ClearErraticism", ClearErraticism},
    {"RunPlayerThinks", RunPlayerThinks},
    {"RtsRunTriggers", RunTriggerScripts},
    {"RunPushers", RunLevelPushers},
    {"TickMapObjects", RunMapObjectThinkers},
    {"RunLights", RunLightEffects},
    {"RunActivePlanes", RunPlaneMovers},
    {"RunActiveSliders", RunSlidingDoors},
    {"RunAmbientSounds", RunAmbientSectorSounds},
    {"TickSpecials", RunSpecials},
    {"P_MobjItemRespawn", RespawnQueuedItems},
    {"AdvanceLevelTime", AdvanceLevelTime},
};

// Steps 10 and 11 of the level tic, each once a round.
const LevelTicStep kHubMoverSteps[] = {
    {"RunActivePlanes", RunPlaneMovers},
    {"RunActiveSliders", RunSlidingDoors},
};
constexpr size_t kHubMoverStepCount = sizeof(kHubMoverSteps) / sizeof(kHubMoverSteps[0]);

void RunSteps(LevelTicStepList list)
{
    for (size_t index = 0; index < list.count; index++)
    {
        if (!list.steps[index].run())
            return;
    }
}
}  // namespace

LevelTicStepList LevelTicSteps()
{
    return {kLevelTicSteps, sizeof(kLevelTicSteps) / sizeof(kLevelTicSteps[0])};
}

LevelTicStepList HubMoverSteps()
{
    return {kHubMoverSteps, kHubMoverStepCount};
}

void LevelTicker()
{
    RunSteps(LevelTicSteps());
}

void HubFastForward()
{
    FastForwardHubLevel(HubMoverSteps());
}

void FastForwardHubLevel(LevelTicStepList mover_steps)
{
    hub_fast_forward = true;
    // The rounds run the mover rows directly, so neither level_time nor the pause, console and
    // menu steps take part. The tics after them go through the whole table and can be stopped by
    // it.
    for (int round = 0; round < kHubFastForwardRounds; round++)
        RunSteps(mover_steps);
    for (int tic = 0; tic < kHubFastForwardTics; tic++)
        LevelTicker();
    hub_fast_forward = false;
}

bool IsUnsetViewMarker(float view_z)
{
    // A NaN fails the first comparison, so AlmostEquals is not reached with one.
    return view_z >= 0 && AlmostEquals(view_z, kUnsetViewMarker);
}

void BindPlayerThink(PlayerThinkRoutine think)
{
    player_think = think;
}
