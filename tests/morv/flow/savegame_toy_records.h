// Toy records for the savegame tests and the savegame fuzz target: players with weapon
// elements and two mover kinds sharing one marker, with their struct and array definitions.
// No test framework is needed here.

#pragma once

#include <string>
#include <vector>

#include "kri/bam_angle.h"
#include "morv/flow/savegame_structures.h"

constexpr int kToyWeapons = 64;  // weapon slots of the program's toy player

struct ToyWeapon
{
    int ammo = 0;
    float power = 0;
};

struct ToyPlayer
{
    int health = 0;
    int frags = 0;
    float speed = 0;
    BAMAngle angle = 0;
    bool alive = false;
    float position[3] = {};
    BAMAngle slope = 0;
    char *name = nullptr;
    ToyWeapon weapons[kToyWeapons];
};

// A mover record; sliders and plane movers share its struct layout and the marker "pmov".
struct ToyMover
{
    int tag = 0;
    float speed = 0;
};

// The live toy records the toy arrays count, create, fetch and finish.
struct ToyWorld
{
    std::vector<ToyPlayer> players;
    std::vector<ToyMover> sliders;
    std::vector<ToyMover> planes;
    int created_players = -1;  // the count create_elems got, -1 when not called
    int finalised_players = 0;
    int finalised_planes = 0;
    std::vector<std::string> finish_order;  // array names in the order they were finished
    int data_shortfall = 0;  // the "Data" chunks hold this many elements fewer than "Arry"
};
extern ToyWorld toy_world;

// The program's toy definitions: player_t (with weapon_t elements), slider_move_t and
// plane_move_t, in the arrays "players" (no hub), "sliders" and "planes".
extern SaveStructDef toy_weapon_struct;
extern SaveStructDef toy_player_struct;
extern SaveStructDef toy_slider_struct;
extern SaveStructDef toy_plane_struct;
extern SaveArrayDef toy_players_array;
extern SaveArrayDef toy_sliders_array;
extern SaveArrayDef toy_planes_array;

// The rows of the program's toy player_t table, without the closing row.
std::vector<SaveField> ToyPlayerFields();

// Links the program's toy definitions as the known lists.
void LinkToyDefinitions();
// Links the given struct table for player_t in place of the program's (others stay).
void LinkToyDefinitionsWithPlayer(SaveStructDef *player);

// Creating more toy records than this is refused as a fatal error (a damaged count).
constexpr int kToyRecordLimit = 100000;

// Writes a whole toy savegame (globals with the level "MAP01", then the toy contents with
// the definitions linked now) to `path`; true when the close reported success.
bool WriteToySavegame(const std::string &path);

// Frees the players' names and empties the toy world.
void ResetToyWorld();
