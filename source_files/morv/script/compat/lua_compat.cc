// The script host's Lua side, the script variables and the modules sys, math.rint, _map and
// _sector.

#include "morv/script/compat/lua_compat.h"

#include <cmath>
#include <set>
#include <string>

#include "ddf/language.h"
#include "ddf/level.h"
#include "kri/message.h"
#include "morv/core/game_settings.h"
#include "morv/core/program_variables.h"
#include "morv/data/script_sources.h"
#include "morv/flow/game_flow.h"
#include "morv/images/hud_draw_state.h"
#include "morv/images/replacement_queries.h"
#include "morv/images/sky_image.h"
#include "morv/rts/rts_triggers.h"
#include "morv/rules/player.h"
#include "morv/script/compat/lua_descriptions.h"
#include "morv/script/compat/lua_vm.h"
#include "morv/script/script_api.h"
#include "morv/world/intermission_stats.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"

namespace
{
// Runs the game's Lua scripts on one shared state and exchanges values with them. StartLuaVM
// creates the state and registers the modules, CompileQueuedLuaScripts runs the queued chunks, and
// after that the hooks call global functions the scripts defined. Hook errors end the program,
// while a failed variable access is skipped unless the script overran its call budget. The
// functions that work on the shared state note the stack height first and bring it back at the
// end, so repeated calls leave nothing behind. Without a state, the hooks and variable accesses
// return quietly.
lua_State *global_lua_state = nullptr;

constexpr uint32_t kNoFogColour = 0x01FEFEFF;

// Names of the script variables already warned about: one warning a name.
std::set<std::string> warned_variables;

// The insert succeeds only for a name not seen before, so a variable written each frame, such as
// player.inventory_event_handler, warns once and not on every frame.
void WarnVariableOnce(const std::string &name, const char *why)
{
    if (warned_variables.insert(name).second)
        PrintWarning("LUA: Script variable %s not set: %s\n", name.c_str(), why);
}

// A failed read or write of a script variable: a metamethod that ran past its budget ends the
// program as any runaway script does; other errors skip the variable (writes warn once).
void SkipBrokenVariable(lua_State *L, const std::string &name, bool warn = true)
{
    // Expects the error value on top of the stack and leaves it there for the caller to drop. The
    // text is null when the error is neither a string nor a number, hence the fallback "error"
    // below.
    const char *text = lua_tostring(L, -1);
    if (IsLuaCallBudgetSpent())
        FatalLuaError("LUA: Error in script variable " + name + "\n", text);
    if (warn)
        WarnVariableOnce(name, text != nullptr ? text : "error");
}

// The request passed into a protected call as light userdata. It lives on the C++ stack of the
// caller, which is enough because the call ends before the caller returns. Reads use the same
// struct with a null value.
struct VariableWrite
{
    const char *table;
    const char *field;
    const LuaScriptValue *value;
};

// The protected part of a write: the table is known to be one; vec3 and metamethods may fail.
int WriteVariableProtected(lua_State *L)
{
    const VariableWrite *write = static_cast<const VariableWrite *>(lua_touserdata(L, 1));
    lua_getglobal(L, write->table);
    const LuaScriptValue &value = *write->value;
    switch (value.kind)
    {
        case LuaScriptValue::kNumber:
            lua_pushnumber(L, value.numbers[0]);
            break;
        case LuaScriptValue::kBoolean:
            lua_pushboolean(L, value.flag);
            break;
        case LuaScriptValue::kVector:
            PushLuaVector(L, value.numbers[0], value.numbers[1], value.numbers[2]);
            break;
    }
    // The value is on top and the table just below it, hence index -2. The assignment can run a
    // __newindex metamethod of the script, which is one reason for the protected call.
    lua_setfield(L, -2, write->field);
    return 0;
}

int ReadNumberProtected(lua_State *L)
{
    const VariableWrite *read = static_cast<const VariableWrite *>(lua_touserdata(L, 1));
    lua_getglobal(L, read->table);
    lua_getfield(L, -1, read->field);
    // Returns the field whatever its type; ReadLuaScriptNumber decides whether it counts as a
    // number.
    return 1;
}

[[noreturn]] void FatalHookError(const char *name, lua_State *L)
{
    FatalLuaError(std::string("Error calling global function ") + name + "\n", lua_tostring(L, -1));
}

// ---- sys ------------------------------------------------------------------------------

int SysError(lua_State *L)
{
    // A message that is not a string raises a Lua error in luaL_checkstring first. Otherwise the
    // program ends here, so there is no result to return.
    ExitWithError("%s\n", luaL_checkstring(L, 1));
}
int SysPrint(lua_State *L)
{
    PrintMessage("%s\n", luaL_checkstring(L, 1));
    return 0;
}
int SysDebugPrint(lua_State *L)
{
    PrintDebug("%s\n", luaL_checkstring(L, 1));
    return 0;
}
int SysMorvVersion(lua_State *L)
{
    lua_pushnumber(L, morv_version.float_value_);
    return 1;
}
int SysAllocateConsole(lua_State *)
{
    // Does nothing and returns no value, so a script that calls it simply carries on.
    return 0;
}

// The null pair ends the list for luaL_setfuncs. The count given in OpenLuaSysModule leaves that
// pair out.
const luaL_Reg kSysFunctions[] = {
    {"error", SysError},
    {"print", SysPrint},
    {"debug_print", SysDebugPrint},
    {"morv_version", SysMorvVersion},
    {"allocate_console", SysAllocateConsole},
    {nullptr, nullptr},
};

// ---- _map and _sector -----------------------------------------------------------------

void SetIntegerField(lua_State *L, const char *name, lua_Integer value)
{
    // The four setters expect the table on top of the stack. Pushing the value moves the table to
    // -2, and lua_setfield pops the value, so the table is on top again for the next field.
    lua_pushinteger(L, value);
    lua_setfield(L, -2, name);
}
void SetNumberField(lua_State *L, const char *name, double value)
{
    lua_pushnumber(L, value);
    lua_setfield(L, -2, name);
}
void SetStringField(lua_State *L, const char *name, const char *value)
{
    lua_pushstring(L, value);
    lua_setfield(L, -2, name);
}
void SetBooleanField(lua_State *L, const char *name, bool value)
{
    lua_pushboolean(L, value);
    lua_setfield(L, -2, name);
}

int MapInfo(lua_State *L)
{
    // Created before the check, so that without a current map the script gets an empty table and
    // not nil.
    lua_createtable(L, 0, 6);
    if (current_map == nullptr)
        return 1;
    SetStringField(L, "name", current_map->name_.c_str());
    SetStringField(L, "title", ddf_languages.GetText(current_map->description_.c_str()));
    SetStringField(L, "author", current_map->author_.c_str());
    SetIntegerField(L, "secrets", intermission_stats.secrets_total);
    SetIntegerField(L, "enemies", intermission_stats.kills_total);
    SetIntegerField(L, "items", intermission_stats.items_total);
    return 1;
}

void SetFogColourField(lua_State *L, uint32_t colour)
{
    // Both values count as no fog colour and give -1 in each component, which a real colour cannot
    // have since its bytes are 0 to 255. Otherwise the top three bytes are the components and the
    // lowest is dropped: 0x80402000 gives 128, 64, 32.
    if (colour == 0 || colour == kNoFogColour)
        PushLuaVector(L, -1, -1, -1);
    else
        PushLuaVector(L, (colour >> 24) & 0xFF, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF);
    lua_setfield(L, -2, "fog_color");
}

int SectorInfo(lua_State *L)
{
    lua_createtable(L, 0, 15);
    const sector_t *sector = QueryPlayerSector();
    if (sector == nullptr)
        return 1;
    const MapObject *object = QueryPlayerObject();
    const Image *flat = nullptr;
    // Also fills in the flat that goes with this height, so it must run before floor_flat is set
    // below.
    const float floor_height = EffectiveFloorHeight(sector, object->floorz, &flat);
    SetIntegerField(L, "tag", sector->tag);
    SetIntegerField(L, "light_level", sector->props.lightlevel_i);
    SetIntegerField(L, "floor_height", ScriptNumberToInt(floor_height));
    SetStringField(L, "floor_flat", ImageNameOrEmpty(flat));
    SetIntegerField(L, "ceiling_height",
                    ScriptNumberToInt(EffectiveCeilingHeight(sector, object->floorz)));
    SetBooleanField(L, "is_outside", sector->ceil.image == sky_image);
    SetIntegerField(L, "type", sector->props.type);
    // This field and the next come from the queried player's own state, not from the sector.
    SetBooleanField(L, "is_airless", hud_query_player->airless_);
    SetBooleanField(L, "is_swimmable", hud_query_player->swimming_);
    SetNumberField(L, "gravity", sector->props.gravity);
    SetNumberField(L, "friction", sector->props.friction);
    SetNumberField(L, "viscosity", sector->props.viscosity);
    SetNumberField(L, "drag", sector->props.drag);
    SetFogColourField(L, sector->props.fog_color);
    // Scaled so that a density of 0.01 reads as 100 and 0.005 as 50. Fractions round up, so a
    // result of 25.5 becomes 26 and a faint fog does not read as 0.
    const float density = sector->props.fog_density / 0.01f;
    SetIntegerField(L, "fog_density", ScriptNumberToInt(std::ceil(density * 100.0)));
    return 1;
}

const luaL_Reg kMapFunctions[] = {{"info", MapInfo}, {nullptr, nullptr}};
const luaL_Reg kSectorFunctions[] = {{"info", SectorInfo}, {nullptr, nullptr}};

}  // namespace

// ---- The host -------------------------------------------------------------------------

void StartLuaVM()
{
    KRI_ASSERT(!global_lua_state);
    global_lua_state = CreateLuaState();
    RegisterLuaModules(global_lua_state);
}

void CompileQueuedLuaScripts()
{
    lua_State *L = global_lua_state;
    if (IsLuaHudDetected() && IsCOALHudDetected())
        PrintWarning("Lua and COAL huds detected, selecting Lua hud\n");
    const int top = lua_gettop(L);
    for (const LuaScriptSource &entry : queued_lua_scripts)
    {
        PrintMessage("Compiling: %s\n", entry.name.c_str());
        // RunLuaChunk tells how many results the chunk left on the stack. They are dropped at
        // once, and the assert at the end checks that the height is back where it began.
        const int results = RunLuaChunk(L, entry.name, entry.text);
        lua_pop(L, results);
    }
    if (IsLumpFromPwadOrPack("STBAR"))
    {
        LuaScriptValue custom;
        custom.kind = LuaScriptValue::kBoolean;
        custom.flag = true;
        // Written after the scripts have run, so an assignment in their top-level code cannot
        // replace it.
        WriteLuaScriptVariable("hud", "custom_stbar", custom);
    }
    KRI_ASSERT(lua_gettop(global_lua_state) == top);
}

lua_State *GetGlobalLuaState()
{
    return global_lua_state;
}

void CallLuaGlobalHook(const char *name, MapObject *object)
{
    if (IsCOALHudDetected())
    {
        PrintWarning("Error calling LUA function '%s': No LUAHUDS present\n", name);
        return;
    }
    // Before the start-up's script step there is no state and nothing to call.
    if (global_lua_state == nullptr)
        return;
    lua_State *L = global_lua_state;
    const int top = lua_gettop(L);
    // A missing global pushes nil. Calling nil fails inside the protected call, which is how a
    // missing hook reaches FatalHookError.
    lua_getglobal(L, name);
    int arguments = 0;
    if (object != nullptr)
    {
        PushObjectInfoTable(L, object);
        arguments = 1;
    }
    if (CallLuaProtected(L, arguments, 0) != LUA_OK)
        FatalHookError(name, L);
    // Restores the height noted above, whatever the call left on the stack.
    lua_settop(L, top);
}

void RunLuaNewGameHook()
{
    // The players of the previous game are freed by now: the hook asks about the new one.
    SetHudPlayersToConsolePlayer();
    CallLuaGlobalHook("new_game");
}
void RunLuaLoadGameHook()
{
    SetHudPlayersToDisplayPlayer();
    CallLuaGlobalHook("load_game");
}
void RunLuaSaveGameHook()
{
    CallLuaGlobalHook("save_game");
}
void RunLuaBeginLevelHook()
{
    SetHudPlayersToDisplayPlayer();
    CallLuaGlobalHook("begin_level");
}
void RunLuaEndLevelHook()
{
    CallLuaGlobalHook("end_level");
}

void RunLuaDrawAllHook()
{
    ResetDrawState();
    ResetAutomapOverrides();
    SetHudPlayersToDisplayPlayer();
    CallLuaGlobalHook("draw_all");
    // The numbers of a new value are zero, so this writes vec3(0, 0, 0). Coming after the hook, it
    // keeps an event from being seen by a second draw_all.
    LuaScriptValue idle;
    idle.kind = LuaScriptValue::kVector;
    WriteLuaScriptVariable("player", "inventory_event_handler", idle);
    ResetDrawState();
}

// ---- The script variables -------------------------------------------------------------

void WriteLuaScriptVariable(const char *table, const char *field, const LuaScriptValue &value)
{
    lua_State *L = global_lua_state;
    if (L == nullptr)
        return;
    const std::string name = std::string(table) + "." + field;
    const int top = lua_gettop(L);
    lua_getglobal(L, table);
    const bool is_table = lua_istable(L, -1);
    // The table is dropped again here, because the protected function fetches it anew by name.
    lua_settop(L, top);
    if (!is_table)
    {
        WarnVariableOnce(name, (std::string(table) + " is not a table").c_str());
        return;
    }
    VariableWrite write{table, field, &value};
    lua_pushcfunction(L, WriteVariableProtected);
    lua_pushlightuserdata(L, &write);
    // On failure the error value is on top, and SkipBrokenVariable has to read it before the line
    // below clears the stack.
    if (CallLuaWithoutHandler(L, 1, 0) != LUA_OK)
        SkipBrokenVariable(L, name);
    lua_settop(L, top);
}

double ReadLuaScriptNumber(const char *table, const char *field)
{
    lua_State *L = global_lua_state;
    if (L == nullptr)
        return 0;
    const int top = lua_gettop(L);
    lua_getglobal(L, table);
    const bool is_table = lua_istable(L, -1);
    lua_settop(L, top);
    double number = 0;
    VariableWrite read{table, field, nullptr};
    lua_pushcfunction(L, ReadNumberProtected);
    lua_pushlightuserdata(L, &read);
    if (is_table)
    {
        // A failed read gives 0 without a warning, but an overrun call budget is still fatal.
        if (CallLuaWithoutHandler(L, 1, 1) != LUA_OK)
            SkipBrokenVariable(L, std::string(table) + "." + field, false);
        else if (lua_type(L, -1) == LUA_TNUMBER)
            number = lua_tonumber(L, -1);
    }
    lua_settop(L, top);
    return number;
}

// ---- Helpers of the module bindings -----------------------------------------------------

void PushLuaVector(lua_State *L, double x, double y, double z)
{
    lua_getglobal(L, "vec3");
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    lua_pushnumber(L, z);
    // An unprotected call that leaves exactly one result. An error in vec3 jumps out to the
    // protected call around the caller, so this must run inside one.
    lua_call(L, 3, 1);
}

void ReadLuaVector(lua_State *L, int argument, double vector[3])
{
    luaL_checktype(L, argument, LUA_TTABLE);
    for (int i = 0; i < 3; i++)
    {
        lua_geti(L, argument, i + 1);
        // Strings that look like numbers pass this test too, so {"1", 2, 3} is accepted.
        // luaL_argerror does not return, so the element left on the stack does no harm.
        if (!lua_isnumber(L, -1))
            luaL_argerror(L, argument, "vector element is not a number");
        vector[i] = lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
}

int CheckLuaInt(lua_State *L, int argument)
{
    return ScriptNumberToInt(luaL_checknumber(L, argument));
}

int OptionalLuaInt(lua_State *L, int argument, int fallback)
{
    // An absent or nil argument gives the fallback, while any other value that is not a number
    // raises a Lua error.
    return ScriptNumberToInt(luaL_optnumber(L, argument, fallback));
}

int EnableLuaRtsTagged(lua_State *L)
{
    const char *tag = luaL_checkstring(L, 1);
    // The false passed below means not disabled, so the call switches the named triggers on.
    if (tag[0] != 0)
        RtsSetTaggedDisabledByName(tag, false);
    return 0;
}

// ---- The module openers -----------------------------------------------------------------

void CreateLuaModuleTable(lua_State *L, const luaL_Reg *functions, int count)
{
    // Raises a Lua error when the version or the number sizes expected here do not match the Lua
    // library in use. The count below only reserves room; luaL_setfuncs copies entries up to the
    // null pair.
    luaL_checkversion_(L, 504, LUAL_NUMSIZES);
    lua_createtable(L, 0, count);
    luaL_setfuncs(L, functions, 0);
}

int OpenLuaSysModule(lua_State *L)
{
    CreateLuaModuleTable(L, kSysFunctions, 5);
    return 1;
}
int OpenLuaMapModule(lua_State *L)
{
    CreateLuaModuleTable(L, kMapFunctions, 1);
    return 1;
}
int OpenLuaSectorModule(lua_State *L)
{
    CreateLuaModuleTable(L, kSectorFunctions, 1);
    return 1;
}

int LuaMathRint(lua_State *L)
{
    // Pushed as a Lua integer, so a script sees 3 and not 3.0.
    lua_pushinteger(L, RoundScriptNumber(luaL_checknumber(L, 1)));
    return 1;
}
