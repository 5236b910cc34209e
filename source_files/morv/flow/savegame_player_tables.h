// Savegame tables of the players (the structs player_t, playerweapon_t, playerammo_t,
// playerinv_t, playercounter_t and pspdef_t, and the array players).
//
// Loading a saved game replaces the players with the file's records, then puts each into
// the slot its saved number names, restores the console and display player and refreshes
// the derived weapon and armour values. Hub loads skip the array: the players coming from
// the previous map keep their state. Weapon sprite states are written as "WEAPON:LABEL:N"
// (the weapon whose states hold it, the nearest label at or before it, 1 + the states from
// the label). Main thread only.

#pragma once

#include <string>

struct SaveArrayDef;
struct SaveStructDef;
struct State;

extern SaveStructDef sv_struct_player;
extern SaveStructDef sv_struct_playerweapon;
extern SaveStructDef sv_struct_playerammo;
extern SaveStructDef sv_struct_playerinv;
extern SaveStructDef sv_struct_playercounter;
extern SaveStructDef sv_struct_pspdef;

extern SaveArrayDef sv_array_players;

std::string SV_WeaponStateReference(const State *state);
const State *SV_FindWeaponState(const char *text);
