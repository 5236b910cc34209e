// Cheats: for now the level change by name that the console commands map and warp use; the
// typed cheat sequences join here once they are built. Main thread only.

#pragma once

// A new game on the named map with the current skill, deathmatch mode and bots: "LevelChange"
// as the important message, or "ImpossibleChange" when no such map is loaded. Nothing for a
// null or empty name.
void ChangeLevelByName(const char *name);
