/*
 * Defines the shared state of the running game with its start-up values.
 */
#include "morv/core/game_settings.h"

const LevelDefinition *current_map = nullptr;
int game_skill = 2;
int deathmatch = 0;
int game_state = kGameStateNothing;
int game_action = kGameActionNothing;
bool paused = false;
bool network_game = false;
bool rts_menu_active = false;
