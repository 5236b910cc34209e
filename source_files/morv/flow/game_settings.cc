/*
 * Defines the settings with the values held before a game starts.
 */
#include "morv/flow/game_settings.h"

const LevelDefinition *current_map = nullptr;
int game_skill = 2;
int deathmatch = 0;
