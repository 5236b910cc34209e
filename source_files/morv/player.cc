// The player slots.

#include "morv/player.h"

Player *players[kMaximumPlayers] = {};
int total_players = 0;
