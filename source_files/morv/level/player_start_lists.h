// The four player start lists of the loaded level: cooperative, deathmatch, voodoo-doll and
// hub starts.
//
// The start lists live for one level: the level set-up empties them (ClearPlayerStarts) and
// the thing loader refills them thing by thing. A coop start of a player number already
// listed pushes the earlier one onto the voodoo-doll list, so the last start of each number
// is the real one. The player spawns (morv/flow/player_starts.h) read them. Main thread only.

#pragma once

#include <vector>

#include "morv/world/spawn_point.h"

extern std::vector<spawnpoint_t> coop_starts;
extern std::vector<spawnpoint_t> deathmatch_starts;
extern std::vector<spawnpoint_t> voodoo_doll_starts;
extern std::vector<spawnpoint_t> hub_starts;

void ClearPlayerStarts();
void AddCoopStart(const spawnpoint_t &point);
void AddDeathmatchStart(const spawnpoint_t &point);
void AddVoodooDollStart(const spawnpoint_t &point);
void AddHubStart(const spawnpoint_t &point);
// The coop start whose definition has this player number, or null.
spawnpoint_t *FindCoopPlayerStart(int number);
// The player number of the start's thing definition (the start must have one).
int StartPlayerNumber(const spawnpoint_t &point);
