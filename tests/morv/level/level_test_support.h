// Shared set-up of the level tests: the program's own data files, definitions, images and
// node cache started for an IWAD (and PWADs) as the program's start-up does, and a level
// loaded the way the game flow's level start will: current_map set from levels.ddf, then
// LoadLevelFromMap. Without a GL context the level set-up's image precache is switched off.
//
// Every suite that starts the data calls StopProgramData afterwards (the level freed, every
// data file, definition and image record emptied).

#pragma once

#include <string>
#include <vector>

// The path of an installed Freedoom IWAD ("freedoom2.wad"); empty when it is not installed.
std::string InstalledIwad(const std::string &file_name);

// Registers and processes the definitions, the IWAD, its base package and the PWADs, reads
// every definition, sets up the palette, the language and the images, and builds or finds
// the node cache file of every WAD in cache_folder (made when missing).
void StartProgramData(const std::string &iwad_path, const std::vector<std::string> &pwads,
                      const std::string &cache_folder);
void StopProgramData();

// current_map from levels.ddf (made on demand for a marker without an entry), then
// LoadLevelFromMap; fatal as the game flow's "no such level" when neither exists.
void LoadTestLevel(const std::string &map_name);
