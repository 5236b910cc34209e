// The game table: the Doom-engine games the program plays and the lumps that identify them.
//
// A game is referred to by its row index (0..19) everywhere; row 0 is a standalone game
// marked by a MORVGAME lump. CheckForUniqueGameLumps reads a WAD's directory from an open file
// and returns the first row whose two unique lumps it holds; game identification chooses among
// several candidates with the rows' priorities and preferred_game. Main thread only.

#pragma once

#include <cstdint>

class ConsoleVariable;
class File;

struct GameCheck
{
    uint8_t priority;  // the higher wins when several games are found
    const char *title;
    const char *base;  // names the game's base package and folder
    const char *unique_lumps[2];
};

constexpr int kTotalGameChecks = 20;
constexpr int kCustomGameRow = 0;

extern const GameCheck game_checks[kTotalGameChecks];

// The row index of the game to choose when several are found (default 17, Doom II).
extern ConsoleVariable preferred_game;

// The row of the game whose unique lumps the WAD holds, or -1. Reads the WAD header from the
// file's current position and leaves the file at position 0; the caller keeps the file. A
// directory that does not fit the file matches nothing.
int CheckForUniqueGameLumps(File *file);
