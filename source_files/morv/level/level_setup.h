// The level set-up: LoadLevelFromMap turns the map that current_map names into the level
// records and brings the level to life; FreeLevel takes it all down again.
//
// The game flow's level start sets current_map and calls LoadLevelFromMap once per level,
// after the players and game flags are set. The set-up frees the previous level first, reads
// the map's Doom-format lumps (or, later, its TEXTMAP) and the GL nodes of the WAD's node
// cache file, groups the lines, computes the gaps, places the things and starts the level;
// every failure on bad data is fatal, so no partial level is ever played. The level records
// and the map objects live until the next LoadLevelFromMap or the engine shutdown
// (FreeLevelIfActive). level_active is false from the start of FreeLevel and true only once
// a set-up is complete. Main thread only.

#pragma once

#include <string>

#include "morv/core/console_variable.h"

// Not 0: a TEXTMAP's namespace is checked (default "1", saved).
extern ConsoleVariable udmf_strict_namespace;

// The image precache at the end of the set-up; a built-in switch, on. Tests without a GL
// context turn it off.
extern bool precache_level_images;

// A copy of the TEXTMAP lump of a UDMF map, for the UDMF passes.
extern std::string udmf_text;

void LoadLevelFromMap();
void FreeLevel();
// FreeLevel when a level is loaded; the engine shutdown calls it.
void FreeLevelIfActive();

// Start-up step: no player may exist yet.
void InitializePlayState();
