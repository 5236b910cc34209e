// The player slots.

#include "morv/rules/player.h"

Player *players[kMaximumPlayers] = {};
int total_players = 0;
int console_player = 0;
int display_player = 0;
