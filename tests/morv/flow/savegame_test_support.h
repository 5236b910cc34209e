// Shared helpers of the savegame tests: a set of toy records with their struct and array
// definitions, a debug file that can be read back, and a savegame folder of their own.

#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kri/bam_angle.h"
#include "morv/flow/savegame_structures.h"
#include "morv/test_support.h"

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

// A test fixture: a fresh savegame folder, a debug file read back by DebugText, console
// lines in `messages`, empty toy world; the program's definition lists are put back after.
class SavegameTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::string DebugText() const;
    std::string Path(const std::string &name) const { return folder_.Join(name); }

    TemporaryFolder folder_;
    MessageCapture messages;

private:
    FILE *saved_debug_file_ = nullptr;
    FILE *test_debug_file_ = nullptr;
    std::string saved_savegame_directory_;
    SaveStructDef *saved_structs_ = nullptr;
    SaveArrayDef *saved_arrays_ = nullptr;
};

// Writes a whole toy savegame (globals of the given record, then the toy contents) to
// `path`; true when the close reported success.
bool WriteToySavegame(const std::string &path);
// Opens and verifies `path`; true when the header and contents check out.
bool OpenAndVerify(const std::string &path);

std::string ReadBinaryFile(const std::string &path);
void WriteBinaryFile(const std::string &path, const std::string &bytes);
