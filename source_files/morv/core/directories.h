// The program's folders and the paths derived from them.
//
// InitializeDirectories runs once, early in start-up (after the argument list exists and
// before the log files open): it chooses the game folder (the program folder or the `game`
// option), reads the game folder's branding file and "parms" response file, chooses the home
// folder (the game folder in portable mode or when the configuration file lies there, else
// the `home` option, else the user's SDL preference folder) and makes the cache, savegame and
// screenshot folders below it. Every path lives for the whole run. Main thread only.

#pragma once

#include <string>
#include <vector>

extern std::string program_directory;     // folder of the executable; "." until main sets it
extern std::string game_directory;        // the program folder or the `game` option
extern std::string home_directory;        // configuration, logs, cache, saves, screenshots
extern std::string cache_directory;       // node cache files
extern std::string savegame_directory;    // save slots
extern std::string screenshot_directory;  // screenshots
extern std::string branding_file;         // "branding.cfg" in the game folder
extern std::string configuration_file;    // the configuration file's full path
extern std::string definitions_path;      // the definitions folder or package
extern std::vector<std::string> data_search_path;  // folders searched for data files, in order
extern std::string game_base;                      // base name of the identified game

void InitializeDirectories();

// Fills data_search_path: the current folder, the home folder, the game folder when it
// differs, DOOMWADDIR when it names a folder, and the non-empty pieces of DOOMWADPATH.
void BuildDataSearchPath();
