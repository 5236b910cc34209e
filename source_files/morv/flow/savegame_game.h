// Writing the running game into a savegame file and reading one back: the same two routines
// serve saved games (a slot's "head") and hub maps (one file per hub map left, in the slot
// "current").
//
// A load never restores a level from the file alone: it builds the map afresh from the data
// files, proves through the counts and checksums of the map's sectors, lines and things that
// the data files still give the same map, and then overwrites the level's dynamic state from
// the file's arrays. Main thread only.

#pragma once

#include <string>

class LevelDefinition;
struct SaveGlobals;
struct SaveGlobalsCheck;

// Writes the game into the file opened with SV_OpenWriteFile and closes it; false when a
// write failed (the chunk writer has warned, and any earlier file at that path is kept).
bool WriteSaveGame(const char *description);
// Loads the file opened with SV_OpenReadFile and verified, then closes it. False when the
// file's contents cannot be loaded (a checksum that holds over damaged contents, data this
// program's definitions lack, a map whose data changed): SV_CorruptionReason says why, and
// the level and players may then be half loaded, for the caller to put back or free.
bool LoadSavedLevel(bool is_hub);

// The counts and checksums of the map's sectors, lines and things as the level loader
// computes them, read from the map's lumps without building the level; false when they
// cannot be read that way (a UDMF map, or lumps missing).
bool SV_ComputeMapChecks(const LevelDefinition &map, SaveGlobalsCheck *sectors,
                         SaveGlobalsCheck *lines, SaveGlobalsCheck *things);
// Whether the globals' map exists and its data gives the globals' six numbers. Warns with
// the load's messages when not. A map whose numbers cannot be computed before it is built
// passes here and is checked again once built.
bool SV_LevelDataMatches(const SaveGlobals &globals);
