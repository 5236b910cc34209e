// The simulation's speed with fighting, as bench/simulation runs it: freedoom2.wad's MAP01
// loaded through the headless level runner, the player in god mode, every monster woken onto
// the player, then TICS level tics without drawing and without sound. Prints the tics run
// per second of wall time, the object count at the start and the end, and the simulation
// checksum (equal from run to run). With --all every map of both Freedoom IWADs runs in
// turn.
// Usage: simulation_bench CACHE_FOLDER [--all | MAP] [TICS]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ddf/level.h"
#include "ddf/thing_definition.h"
#include "morv/flow/player_starts.h"
#include "morv/rules/level_exits.h"
#include "morv/rules/level_runner.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/combat_bindings.h"
#include "morv/rules/player.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_states.h"

namespace
{
// The player stands still; the monsters come to him.
void StandStill(int, int, TicCommand *)
{
}

int CountObjects()
{
    int count = 0;
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
        if (!mo->IsRemoved())
            count++;
    return count;
}

// The body goes with the level; the player record is the runner's.
void DetachBody()
{
    if (console_player < 0 || players[console_player] == nullptr)
        return;
    Player *player = players[console_player];
    if (player->map_object_ != nullptr)
        player->map_object_->player_ = nullptr;
    player->map_object_ = nullptr;
}

void RunMap(const std::string &map, int tics)
{
    // The monsters chase and fight with the combat rules the start-up binds.
    BindCombatRules();
    DetachBody();
    LoadRunnerLevel(map, 1, StandStill);
    // The game flow's new life at the coop start: reborn with the initial benefits.
    players[console_player]->player_state_ = kPlayerStateReborn;
    SpawnCoopPlayer(players[console_player]);
    WakeEveryMonsterOntoThePlayer();
    const int objects_at_start = CountObjects();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    RunRunnerTics(tics);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%s: %d tics in %.3f s: %.0f tics/s; objects %d at start, %d at end; "
                "checksum %08x\n",
                map.c_str(), tics, seconds, tics / seconds, objects_at_start, CountObjects(),
                ComputeSimulationChecksum());
    std::fflush(stdout);
}

// The maps of the IWAD's naming that the loaded data holds.
std::vector<std::string> InstalledMaps(bool episodes)
{
    std::vector<std::string> maps;
    char name[16];
    for (int episode = 1; episode <= (episodes ? 4 : 1); episode++)
    {
        for (int number = 1; number <= (episodes ? 9 : 32); number++)
        {
            if (episodes)
                std::snprintf(name, sizeof(name), "E%dM%d", episode, number);
            else
                std::snprintf(name, sizeof(name), "MAP%02d", number);
            const LevelDefinition *level = level_definitions.FindByName(name);
            if (level != nullptr && MapExists(level))
                maps.push_back(name);
        }
    }
    return maps;
}
}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: simulation_bench CACHE_FOLDER [--all | MAP] [TICS]\n");
        return 2;
    }
    const bool all = argc > 2 && std::strcmp(argv[2], "--all") == 0;
    const std::string map = argc > 2 && !all ? argv[2] : "MAP01";
    const int tics = argc > 3 ? std::atoi(argv[3]) : 10000;
    if (!all)
    {
        if (!StartLevelRunner("freedoom2.wad", argv[1]))
        {
            std::fprintf(stderr, "freedoom2.wad is not installed\n");
            return 2;
        }
        RunMap(map, tics);
        DetachBody();
        StopLevelRunner();
        return 0;
    }
    for (const char *iwad : {"freedoom1.wad", "freedoom2.wad"})
    {
        if (!StartLevelRunner(iwad, argv[1]))
        {
            std::fprintf(stderr, "%s is not installed\n", iwad);
            continue;
        }
        for (const std::string &name : InstalledMaps(std::strcmp(iwad, "freedoom1.wad") == 0))
            RunMap(name, tics);
        DetachBody();
        StopLevelRunner();
    }
    return 0;
}
