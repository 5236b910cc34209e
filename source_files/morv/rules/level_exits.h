// Leaving a level and finding maps.
//
// An exit never changes the level at once: it chooses next_map, the exit hub tag and the
// skip flag and sets exit_time a few tics ahead; the level ticker sets the level-ended action
// when level_time reaches it. FindMap turns a map name, or a one- or two-digit map number,
// into a level definition whose map lump exists. CheckWhenAppear tests a definition's
// WHEN_APPEAR mask against the skill and the game mode. Main thread only.

#pragma once

#include <cstdint>

#include "ddf/value_parsers.h"  // the WHEN_APPEAR bits (DDFAppearance)

class LevelDefinition;

constexpr int kHubExitTics = 5;

// The exit chosen, read by the game flow when the level ends.
extern const LevelDefinition *next_map;
extern int exit_hub_tag;
extern bool exit_skip_all;   // no intermission and no end finale for this exit
extern bool exit_by_secret;  // the exit is the level's secret exit

void ExitLevel(int tics);
void ExitLevelSecret(int tics);
// skip_all: neither intermission nor end finale.
void ExitToLevel(const char *name, int tics, bool skip_all);
// Fatal for a tag below 1 or a map FindMap does not find.
void ExitToHub(const char *name, int tag);
// The map of that number in the current map's naming ("E%dM%d" or "MAP%02d").
void ExitToHub(int map_number, int tag);

const LevelDefinition *FindMap(const char *name);
bool MapExists(const LevelDefinition *level);
bool CheckWhenAppear(int32_t mask);
