// Game identification and the search for data files.
//
// Before any data is read, IdentifyVersion registers the program's definitions folder or
// package (always data file 0) and then the game data: an IWAD, a standalone game folder or a
// standalone game package, found on the command line, through the iwad option or by scanning
// the data folders, choosing among several by the game table's priorities and preferred_game.
// AddDataFileFromArgument registers every other file named on the command line or found in an
// autoload folder, its kind taken from its extension. Registration only appends to data_files;
// processing comes later, in order. Main thread only, during start-up.

#pragma once

#include <string>

#include "morv/data/data_files.h"

// Registers the definitions (at definitions_path) and the game data, searching
// data_search_path and the XDG data folders; sets game_base (morv/directories.h).
void IdentifyVersion();

// For a game folder or game package: 0 when it holds a MORVGAME file, else the game row of
// the first recognised WAD inside it, else -1.
int IdentifyGamePackage(const std::string &path, DataFileKind kind);

// Start-up: the game's base folder or package from morv_base (none for a standalone game);
// a missing one is fatal.
void RegisterGameBasePackage();
// Start-up: every file of the autoload folders of the game and home folders.
void AddAutoloadDataFiles();
// Start-up: the loose words at the front of the command line, then the words after `file`.
void AddCommandLineDataFiles();

// Registers one file or folder named on the command line or found in an autoload folder.
void AddDataFileFromArgument(const std::string &path, bool skip_unknown_kinds, bool try_extensions);
