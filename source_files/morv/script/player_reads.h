// The player module's reads as tables, one row a script function: the reads of the query
// player with no argument, the reads that take a 1-based index, and the texts. Each binding
// registers a function for every row, so the two languages answer from the same code. Without
// a query player a read gives 0 (a flag false, a text ""). Main thread only.

#pragma once

#include <string>

struct Player;

enum PlayerReadKind
{
    kPlayerReadFlag,
    kPlayerReadInteger,  // an integer in Lua, a number in COAL
    kPlayerReadNumber,
};

struct PlayerRead
{
    const char *name;
    PlayerReadKind kind;
    double (*read)(const Player &player);
};

struct IndexedPlayerRead
{
    const char *name;
    int count;         // valid indices are 1..count
    const char *what;  // for the range message, as CheckScriptIndex takes it
    PlayerReadKind kind;
    double (*read)(const Player &player, int index);  // index 0-based
};

struct PlayerTextRead
{
    const char *name;
    std::string (*read)(const Player &player);
};

extern const PlayerRead kPlayerReads[];
extern const int kPlayerReadCount;
extern const IndexedPlayerRead kIndexedPlayerReads[];
extern const int kIndexedPlayerReadCount;
extern const PlayerTextRead kPlayerTextReads[];
extern const int kPlayerTextReadCount;

// The row's answer about the query player.
double ReadQueryPlayer(const PlayerRead &row);
// The index checked (fatal "player.<name>: bad <what>: %d"), then the row's answer.
double ReadQueryPlayerIndexed(const IndexedPlayerRead &row, int index);
std::string ReadQueryPlayerText(const PlayerTextRead &row);

// player.get_angle and player.get_mlook in degrees (the look from -180 to 180); 0 without
// a map object.
double QueryPlayerAngle();
double QueryPlayerMlook();
bool QueryPlayerHasWeapon(const char *name);
// A slot outside 0..9 is fatal "player.has_weapon_slot: bad slot number: %d".
bool QueryPlayerHasWeaponSlot(int slot);
bool SetQueryPlayerWeaponState(const char *weapon_name, const char *label);
// The flat's footstep sound; a null name is fatal "player.play_footstep: No flat name given!".
// True when a sound was started.
bool PlayScriptFootstep(const char *flat);

// player.use_inventory of the query player: the item's RTS script starts unless it runs.
void UseQueryPlayerInventory(int item);
