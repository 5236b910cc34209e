// The built-in and the live game flags.

#include "morv/core/game_flags.h"

const GameFlags default_game_flags;
GameFlags user_game_flags;
GameFlags level_game_flags;
