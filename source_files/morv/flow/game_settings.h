// The settings of the running game that the level code reads: the level being played, the
// skill and the deathmatch mode. The game flow sets them when a game or a level starts.
// Main thread only.

#pragma once

class LevelDefinition;

constexpr int kSkillNightmare = 4;  // the hardest of the skills 0 to 4

extern const LevelDefinition *current_map;  // null outside a level
extern int game_skill;                      // 0 to 4
extern int deathmatch;  // 0 none or cooperative, 1 deathmatch, 2 the altdeath option
