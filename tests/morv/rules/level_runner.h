// The headless level runner of the game-rules tests and benchmarks: a map of an installed
// Freedoom IWAD loaded through the program's own data files, definitions and level set-up
// without a window, players created and fed scripted tic commands, the game ticker run tic
// by tic, and a checksum of the simulation. The level specials are bound behind their seams
// as the program binds them at start-up.
//
// The runner takes the game flow's place around the level: it resets the ticker's globals
// and the game generator, creates the players, loads the level, spawns their bodies at their
// starts and marks the console player's view unset, as the level start does; and it binds
// the game-rules routines as the start-up does. Every suite that starts the runner stops it
// again (StopLevelRunner), which frees the level and every player and unbinds the routines.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "morv/core/tic_command.h"
#include "morv/level/level_test_support.h"
#include "morv/rules/simulation_checksum.h"  // ComputeSimulationChecksum

// Fills the command of one player for one tic (tic counts from 0 on each load).
using RunnerTicScript = void (*)(int slot, int tic, TicCommand *command);

// The script of the runner's players unless a test gives its own: walking, turning and
// firing in a pattern that differs by slot and tic.
void WalkAndFireScript(int slot, int tic, TicCommand *command);

// Starts the program data for an installed IWAD ("freedoom2.wad") with the node cache in
// cache_folder (with pictures: the flats and textures too, as switches need); false when the
// IWAD is not installed. The PWADs (paths) are loaded after the IWAD, as on the command line.
bool StartLevelRunner(const std::string &iwad_file, const std::string &cache_folder,
                      bool with_pictures = false, const std::vector<std::string> &pwads = {});
// Loads the map (freeing the one before) with players in slots 0 .. player_count - 1, slot 0
// the console and display player, each fed by the script.
void LoadRunnerLevel(const std::string &map_name, int player_count,
                     RunnerTicScript script = WalkAndFireScript);
// One tic at a time: every player's command built into its ring and taken as the tic's
// command, as the tic loop does, then LevelTicker.
void RunRunnerTics(int count);
// The console player turns god, so that the fight lasts, and every living monster of the
// level takes the player's body as its target and goes to its chase state; the thing
// actions are bound first, as the start-up binds them.
void WakeEveryMonsterOntoThePlayer();
// Frees the level and the players, and stops the program data.
void StopLevelRunner();

// A suite run on the level runner started once for freedoom2.wad; every test is skipped when
// that IWAD is not installed. A suite with a SetUp of its own calls this one first.
class Freedoom2RunnerTest : public LevelSuiteTest
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static bool started_;
};
