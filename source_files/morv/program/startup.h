// The start-up sequence and the engine shutdown: the spine of the program.
//
// main (program_main.cc) initialises SDL, records the program folder, runs MorvStartup, then
// ShutdownEngine and SystemShutdown. MorvStartup brings every subsystem up in a fixed order,
// listed in one table in startup.cc: later steps rely on earlier ones (the configuration is
// read before the command line overrides it, the folders exist before the log files open,
// definitions are parsed before anything looks them up). Every failure during start-up is
// fatal. A fatal error skips the engine shutdown and runs only the system shutdown.

#pragma once

#include <string>

// The start-up sequence, the initial state and the main loop; returns when the loop ends.
void MorvStartup(int argc, const char *const *argv);

// The engine half of the shutdown (the system half is SystemShutdown).
void ShutdownEngine();

// Individual steps, also used by the tests.

// Registers the console commands and binds the program's seams (core/program_seams.h): the
// start-up screen, the tic commands, the screen wipe and the title sequence. The second step,
// before anything below the program can call up.
void BindProgramSeams();

// Deletes the ".gwa" and ".hwa" files (any case) of the cache folder; fatal when the folder
// cannot be listed.
void PurgeCache();

// Applies the `lang` option to `language` and chooses that language; an unknown name warns
// and takes the first language; none at all is fatal.
void SetupLanguage();

// The turbo percentage the command line asks for: 100 without the option, 200 with the
// option alone, else its value clamped to 10..400.
int TurboScaleFromArguments();

// The definitions version as the version file's text gives it: major and minor number
// separated by one character, (major * 100 + minor) / 100, so "1.5" reads as 1.05.
float ParseDefinitionsVersion(const std::string &text);

// The start-up choice between loading a game, starting a new one and the title screen.
enum InitialStateKind
{
    kInitialStateTitleScreen = 0,
    kInitialStateLoadGame = 1,
    kInitialStateNewGame = 2,
};

struct InitialStateChoice
{
    InitialStateKind kind = kInitialStateTitleScreen;
    int load_slot = 0;   // kInitialStateLoadGame
    int skill = 2;       // kInitialStateNewGame: skill index from 0
    int deathmatch = 0;  // 0 none, 1 deathmatch, 2 alternate, above: that mode
    int bots = 0;
    std::string warp_map;  // as typed; empty without the option
};

// Reads the initial-state options; the demo options are fatal.
InitialStateChoice ChooseInitialState();
