// Toy records for the savegame tests and the savegame fuzz target.

#include "kri/message.h"
#include "morv/flow/savegame_chunk.h"
#include "morv/flow/savegame_contents.h"
#include "morv/flow/savegame_globals.h"
#include "morv/flow/savegame_toy_records.h"

// These definitions let the savegame code store and rebuild plain vectors of players and movers.
// Field tables pair member offsets with get and put functions, struct definitions name those
// tables, and array definitions add the functions that count, fetch, create and finish records in
// the shared toy world. Linking must come before a save or load, as it decides which definitions
// are known. Resetting returns the world to its empty state.
ToyWorld toy_world;

namespace
{
// The dummies hold no data of interest; the tables below only measure member offsets in them.
ToyPlayer player_dummy;
ToyWeapon weapon_dummy;
ToyMover mover_dummy;

void GetWeapon(void *storage, int index)
{
    ToyWeapon *weapon = static_cast<ToyWeapon *>(storage) + index;
    // Without a counterpart the weapon keeps what it had, which after CreatePlayers is zero ammo
    // and zero power.
    if (toy_weapon_struct.counterpart != nullptr)
        SV_LoadStruct(weapon, toy_weapon_struct.counterpart);
}

void PutWeapon(void *storage, int index)
{
    SV_WriteStruct(static_cast<ToyWeapon *>(storage) + index, &toy_weapon_struct);
}

void GetName(void *storage, int index)
{
    char **name = static_cast<char **>(storage) + index;
    // The slot owns its string, so the old one is freed before the pointer is replaced.
    SV_FreeString(*name);
    *name = SV_GetString();
}

void PutName(void *storage, int index)
{
    SV_PutString(static_cast<char **>(storage)[index]);
}

constexpr SaveFieldType kString = {kSaveFieldString, 0, nullptr};
// The name must match that of toy_weapon_struct, since the type refers to its struct by text and
// not by pointer.
constexpr SaveFieldType kWeaponType = {kSaveFieldStruct, 0, "weapon_t"};

SaveField weapon_fields[] = {
    {SaveMemberOffset(weapon_dummy, weapon_dummy.ammo), "ammo", 1, kSaveTypeInteger, SR_GetInt,
     SR_PutInt},
    {SaveMemberOffset(weapon_dummy, weapon_dummy.power), "power", 1, kSaveTypeFloat, SR_GetFloat,
     SR_PutFloat},
    {},
};

// The angle and slope members have the same C++ type but are stored differently, one as an integer
// and one as a float. The position counts as one element of three floats, while weapons has 64
// elements, handled one index at a time. The empty last row ends the table.
SaveField player_fields[] = {
    {SaveMemberOffset(player_dummy, player_dummy.health), "health", 1, kSaveTypeInteger, SR_GetInt,
     SR_PutInt},
    {SaveMemberOffset(player_dummy, player_dummy.frags), "frags", 1, kSaveTypeInteger, SR_GetInt,
     SR_PutInt},
    {SaveMemberOffset(player_dummy, player_dummy.speed), "speed", 1, kSaveTypeFloat, SR_GetFloat,
     SR_PutFloat},
    {SaveMemberOffset(player_dummy, player_dummy.angle), "angle", 1, kSaveTypeInteger, SR_GetAngle,
     SR_PutAngle},
    {SaveMemberOffset(player_dummy, player_dummy.alive), "alive", 1, kSaveTypeInteger,
     SR_GetBoolean, SR_PutBoolean},
    {SaveMemberOffset(player_dummy, player_dummy.position), "position", 1, kSaveTypeVec3,
     SR_GetVec3, SR_PutVec3},
    {SaveMemberOffset(player_dummy, player_dummy.slope), "slope", 1, kSaveTypeFloat, SR_GetAngleFromSlope,
     SR_PutAngleToSlope},
    {SaveMemberOffset(player_dummy, player_dummy.name), "name", 1, kString, GetName, PutName},
    {SaveMemberOffset(player_dummy, player_dummy.weapons), "weapons", kToyWeapons, kWeaponType,
     GetWeapon, PutWeapon},
    {},
};

SaveField mover_fields[] = {
    {SaveMemberOffset(mover_dummy, mover_dummy.tag), "tag", 1, kSaveTypeInteger, SR_GetInt,
     SR_PutInt},
    {SaveMemberOffset(mover_dummy, mover_dummy.speed), "speed", 1, kSaveTypeFloat, SR_GetFloat,
     SR_PutFloat},
    {},
};

int CountPlayers()
{
    return static_cast<int>(toy_world.players.size());
}
void *GetPlayer(int index)
{
    // The pointer leads into the vector, so it holds only until the next create or reset.
    return index < CountPlayers() ? &toy_world.players[index] : nullptr;
}
void RefuseHugeCount(int count)
{
    // Exactly 100000 records still pass; 100001 end the program before the vector tries to
    // allocate them.
    if (count > kToyRecordLimit)
        ExitWithError("toy records: %d are too many\n", count);
}
void CreatePlayers(int count)
{
    RefuseHugeCount(count);
    toy_world.created_players = count;
    toy_world.players.assign(count, ToyPlayer());
}
void FinishPlayers()
{
    toy_world.finalised_players++;
    toy_world.finish_order.push_back("players");
}

// Movers: the data chunk holds `data_shortfall` fewer elements than the array chunk says.
int counted_movers = 0;
int CountSliders()
{
    // The first call after a reset returns the true size, and later calls subtract the shortfall.
    // With 5 sliders and a shortfall of 2 the answers are 5, then 3, so the array chunk and the
    // data chunk disagree. With a shortfall of 0 all calls agree.
    const int count = static_cast<int>(toy_world.sliders.size()) - counted_movers;
    counted_movers = toy_world.data_shortfall;
    return count;
}
// The mover records of one list: fetched (null past the end) and created.
template <std::vector<ToyMover> ToyWorld::*movers>
void *GetMover(int index)
{
    std::vector<ToyMover> &list = toy_world.*movers;
    return index < static_cast<int>(list.size()) ? &list[index] : nullptr;
}
template <std::vector<ToyMover> ToyWorld::*movers>
void CreateMovers(int count)
{
    RefuseHugeCount(count);
    (toy_world.*movers).assign(count, ToyMover());
}
void FinishSliders()
{
    toy_world.finish_order.push_back("sliders");
}
int CountPlanes()
{
    return static_cast<int>(toy_world.planes.size());
}
void FinishPlanes()
{
    toy_world.finalised_planes++;
    toy_world.finish_order.push_back("planes");
}
}  // namespace

SaveStructDef toy_weapon_struct = {nullptr, "weapon_t", "weap", weapon_fields};
SaveStructDef toy_player_struct = {nullptr, "player_t", "play", player_fields};
// Sliders and planes share the marker and the field table, so only the struct name tells them
// apart.
SaveStructDef toy_slider_struct = {nullptr, "slider_move_t", "pmov", mover_fields};
SaveStructDef toy_plane_struct = {nullptr, "plane_move_t", "pmov", mover_fields};

// The second flag is false here and true for both mover arrays; it is what sets players apart as
// the array without hub.
SaveArrayDef toy_players_array = {nullptr,      "players", &toy_player_struct, true,         false,
                                  CountPlayers, GetPlayer, CreatePlayers,      FinishPlayers};
SaveArrayDef toy_sliders_array = {
    nullptr,      "sliders",    &toy_slider_struct,           true,
    true,         CountSliders, GetMover<&ToyWorld::sliders>, CreateMovers<&ToyWorld::sliders>,
    FinishSliders};
SaveArrayDef toy_planes_array = {
    nullptr,     "planes",    &toy_plane_struct,           true,
    true,        CountPlanes, GetMover<&ToyWorld::planes>, CreateMovers<&ToyWorld::planes>,
    FinishPlanes};

std::vector<SaveField> ToyPlayerFields()
{
    std::vector<SaveField> rows;
    // The closing row is left out so that a test can add or change rows; it must append an empty
    // row itself before using them as a table.
    for (const SaveField *field = player_fields; field->type.kind != kSaveFieldInvalid; field++)
        rows.push_back(*field);
    return rows;
}

void LinkToyDefinitionsWithPlayer(SaveStructDef *player)
{
    SaveStructDef *const structs[] = {&toy_slider_struct, &toy_plane_struct, &toy_weapon_struct,
                                      player, nullptr};
    SaveArrayDef *const arrays[] = {&toy_sliders_array, &toy_planes_array, &toy_players_array,
                                    nullptr};
    // The array has to follow the linked struct, or players would be written with one table while
    // another is known.
    toy_players_array.sdef = player;
    SV_LinkDefinitionTables(structs, arrays);
}

void LinkToyDefinitions()
{
    LinkToyDefinitionsWithPlayer(&toy_player_struct);
}

void ResetToyWorld()
{
    // ToyPlayer has no destructor, so the names must be freed before the assignment below drops
    // the pointers.
    for (ToyPlayer &player : toy_world.players)
        SV_FreeString(player.name);
    toy_world = ToyWorld();
    // This counter lives outside ToyWorld, so the assignment does not reach it; left over, it
    // would shorten the first count of the next save.
    counted_movers = 0;
}

bool WriteToySavegame(const std::string &path)
{
    if (!SV_OpenWriteFile(path, kSavegameVersion))
        return false;
    SaveGlobals *globals = SV_NewGLOB();
    globals->level = "MAP01";
    SV_BeginSave();
    SV_SaveGLOB(globals);
    SV_SaveContents();
    SV_FreeGLOB(globals);
    SV_FinishSave();
    return SV_CloseWriteFile();
}
