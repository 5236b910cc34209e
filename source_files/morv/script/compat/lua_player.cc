// The Lua binding of the player module.

#include "morv/script/compat/lua_player.h"

#include <cstdio>
#include <string>

#include "ddf/benefits_and_conditions.h"
#include "ddf/flat.h"
#include "ddf/sound.h"
#include "ddf/weapon.h"
#include "kri/message.h"
#include "morv/core/settings.h"
#include "morv/flow/game_flow.h"
#include "morv/rts/rts_triggers.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/player.h"
#include "morv/script/compat/lua_compat.h"
#include "morv/script/compat/lua_mapobject.h"
#include "morv/script/player_queries.h"
#include "morv/script/player_reads.h"
#include "morv/script/script_api.h"
#include "morv/world/intermission_stats.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"
#include "morv/world/sound_effects.h"

namespace
{
// Builds the player module from two sources: hand-written functions and three tables of read rows.
// One generic function serves all rows of a table, finding its own row through a pointer stored in
// its closure, and the row's kind decides which Lua type a number becomes. Scripts choose a player
// with set_who, which stores it in a shared variable until the next choice, so it should come
// before calls that depend on the player.
int PushRow(lua_State *L, PlayerReadKind kind, double value)
{
    if (kind == kPlayerReadFlag)
        lua_pushboolean(L, value != 0);
    else if (kind == kPlayerReadInteger)
        lua_pushinteger(L, ScriptNumberToInt(value));
    else
        lua_pushnumber(L, value);
    return 1;
}

int ReadRow(lua_State *L)
{
    // The upvalue is the row pointer stored by AddRows. The cast is unchecked, so this function
    // must be registered only with rows of type PlayerRead; the other two readers are tied to
    // their row types in the same way.
    const PlayerRead *row = static_cast<const PlayerRead *>(lua_touserdata(L, lua_upvalueindex(1)));
    return PushRow(L, row->kind, ReadQueryPlayer(*row));
}

int ReadIndexedRow(lua_State *L)
{
    const IndexedPlayerRead *row =
        static_cast<const IndexedPlayerRead *>(lua_touserdata(L, lua_upvalueindex(1)));
    // The row comes from the closure, so the index is the script's first argument.
    return PushRow(L, row->kind, ReadQueryPlayerIndexed(*row, CheckLuaInt(L, 1)));
}

int ReadTextRow(lua_State *L)
{
    const PlayerTextRead *row =
        static_cast<const PlayerTextRead *>(lua_touserdata(L, lua_upvalueindex(1)));
    lua_pushstring(L, ReadQueryPlayerText(*row).c_str());
    return 1;
}

// Each row of a read table as a function of the module table on the stack's top.
template <typename Row>
void AddRows(lua_State *L, const Row *rows, int count, lua_CFunction function)
{
    for (int i = 0; i < count; i++)
    {
        // Lua stores the bare address and neither copies nor frees the row, so the tables must
        // outlive the Lua state. The const_cast only satisfies the API's pointer type: the readers
        // cast back to const.
        lua_pushlightuserdata(L, const_cast<Row *>(&rows[i]));
        // Takes the pointer off the stack and puts the closure in its place.
        lua_pushcclosure(L, function, 1);
        // The closure is on top and the module table just below it, at -2. Setting the field pops
        // the closure, so the table is on top again for the next row.
        lua_setfield(L, -2, rows[i].name);
    }
}

// ---- Selection and counts -------------------------------------------------------------

int NumPlayers(lua_State *L)
{
    lua_pushinteger(L, total_players);
    return 1;
}

int SetWho(lua_State *L)
{
    hud_query_player = SelectScriptPlayer(CheckLuaInt(L, 1), "player.set_who");
    return 0;
}

int GetPos(lua_State *L)
{
    const MapObject *object = QueryPlayerObject();
    // Without an object the script still gets a vector, 0, 0, 0, so it can use the components
    // without a test.
    if (object == nullptr)
        PushLuaVector(L, 0, 0, 0);
    else
        PushLuaVector(L, object->x, object->y, object->z);
    return 1;
}

int GetAngle(lua_State *L)
{
    lua_pushnumber(L, QueryPlayerAngle());
    return 1;
}

int GetMlook(lua_State *L)
{
    lua_pushnumber(L, QueryPlayerMlook());
    return 1;
}

// ---- Weapons and footsteps ------------------------------------------------------------

int HasWeapon(lua_State *L)
{
    lua_pushboolean(L, QueryPlayerHasWeapon(luaL_checkstring(L, 1)));
    return 1;
}

int HasWeaponSlot(lua_State *L)
{
    lua_pushboolean(L, QueryPlayerHasWeaponSlot(CheckLuaInt(L, 1)));
    return 1;
}

int WeaponState(lua_State *L)
{
    const char *weapon = luaL_checkstring(L, 1);
    const char *label = luaL_checkstring(L, 2);
    lua_pushboolean(L, SetQueryPlayerWeaponState(weapon, label));
    return 1;
}

int PlayFootstep(lua_State *L)
{
    // The name is optional: when it is absent or nil, a null pointer is passed on.
    lua_pushboolean(L, PlayScriptFootstep(luaL_optstring(L, 1, nullptr)));
    return 1;
}

// ---- Inventory, counters and triggers -------------------------------------------------

int SetCounter(lua_State *L)
{
    const int counter = CheckLuaInt(L, 1);
    const int value = CheckLuaInt(L, 2);
    // Both arguments are checked even when no player is selected; the call then changes nothing.
    if (hud_query_player != nullptr)
        ScriptSetCounter(hud_query_player, counter, value);
    return 0;
}

int UseInventory(lua_State *L)
{
    UseQueryPlayerInventory(CheckLuaInt(L, 1));
    return 0;
}

// The functions besides the rows of the read tables.
const luaL_Reg kPlayerFunctions[] = {
    {"num_players", NumPlayers},
    {"set_who", SetWho},
    {"get_pos", GetPos},
    {"get_angle", GetAngle},
    {"get_mlook", GetMlook},
    {"has_weapon", HasWeapon},
    {"has_weapon_slot", HasWeaponSlot},
    {"weapon_state", WeaponState},
    {"play_footstep", PlayFootstep},
    {"set_counter", SetCounter},
    {"use_inventory", UseInventory},
    {"rts_enable_tagged", EnableLuaRtsTagged},
    {"query_object", LuaQueryObject},
    {"query_weapon", LuaQueryWeapon},
    {nullptr, nullptr},
};
// Leaves out the closing null entry, which gives 14 functions.
constexpr int kPlayerFunctionCount = sizeof(kPlayerFunctions) / sizeof(kPlayerFunctions[0]) - 1;
}  // namespace

int OpenLuaPlayerModule(lua_State *L)
{
    const int total =
        kPlayerFunctionCount + kPlayerReadCount + kIndexedPlayerReadCount + kPlayerTextReadCount;
    // The 14 functions here leave 55 rows for the three read tables together. Adding or removing a
    // function or a row means changing this total.
    KRI_ASSERT(total == 69);
    CreateLuaModuleTable(L, kPlayerFunctions, kPlayerFunctionCount);
    // The module table must already be on top of the stack, because AddRows writes into it. Rows
    // are added after the functions, so a row with the same name as a function would replace it.
    AddRows(L, kPlayerReads, kPlayerReadCount, ReadRow);
    AddRows(L, kIndexedPlayerReads, kIndexedPlayerReadCount, ReadIndexedRow);
    AddRows(L, kPlayerTextReads, kPlayerTextReadCount, ReadTextRow);
    return 1;
}
