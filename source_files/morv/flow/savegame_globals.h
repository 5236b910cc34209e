// Savegame globals: the "Glob" chunk, the first top-level chunk of every savegame.
//
// Each global is written as a pair of strings (name, text value) in its own "Vari" chunk,
// so a loader skips names it does not know and keeps the defaults of names the file lacks.
// SaveGlobals collects the values for the writer and receives them from the loader; the
// game's save and load fill it from the game and apply it back. Main thread only.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "morv/core/game_flags.h"
#include "morv/images/sky_image.h"

class Image;

constexpr int kSaveExitTimeNever = 2147483647;
// SKY_TRANSFER values besides a side number: no transferred sky, and a file written before
// the transfer was kept (the level's own set-up then decides, as it did for such files).
constexpr int kSaveNoSkyTransfer = -1;
constexpr int kSaveSkyTransferUnsaid = -2;

// A count and the checksum of the data counted (a level's sectors, lines or things).
struct SaveGlobalsCheck
{
    int count = 0;
    uint32_t crc = 0;
};

struct SaveGlobals
{
    std::string game;   // the games.ddf entry of the map; empty for none
    std::string level;  // the map's name
    GameFlags flags;    // the gravity goes with them
    int hub_tag = 0;
    std::string hub_first;  // the first map of the hub; empty for none
    int level_time = 0;
    int exit_time = kSaveExitTimeNever;
    uint64_t p_random = 0;  // the game random draw index
    int total_kills = 0;
    int total_items = 0;
    int total_secrets = 0;
    int console_player = 0;
    int skill = 0;
    int netgame = 0;                   // deathmatch mode + 1 in a network game, else 0
    const Image *sky_image = nullptr;  // none: no sky override
    // The side whose upper texture gives the sky (a line effect's transfer), and whether it
    // is drawn mirrored.
    int sky_transfer = kSaveSkyTransferUnsaid;
    int sky_flipped = 0;
    std::string description;
    std::string desc_date;
    SaveGlobalsCheck mapsector;
    SaveGlobalsCheck mapline;
    SaveGlobalsCheck mapthing;
    // Written as "0 0" and read without use.
    SaveGlobalsCheck rscript, ddfatk, ddfgame, ddflevl, ddfline, ddfsect, ddfmobj, ddfweap;
    std::vector<std::string> wad_names;  // data-file names; the game's writer leaves it empty
};

// A record of zeros (and no game flags set) with EXIT_TIME 2147483647.
SaveGlobals *SV_NewGLOB();
void SV_FreeGLOB(SaveGlobals *globals);

// Writes the "Glob" chunk.
void SV_SaveGLOB(const SaveGlobals *globals);
// Reads the "Glob" chunk into a new record; null when the first top-level chunk is not
// "Glob".
SaveGlobals *SV_LoadGLOB();

// The FLAGS text form: the bit set of the flags, and the flags of a bit set (every flag
// cleared first, gravity 0 included).
int SV_GameFlagsToBits(const GameFlags &flags);
void SV_GameFlagsFromBits(int bits, GameFlags &flags);
