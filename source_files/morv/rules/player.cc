// The player slots.

#include "morv/rules/player.h"

Player *players[kMaximumPlayers] = {};
int total_players = 0;
