// The script host's Lua side and the core Lua modules: starting the state and running the
// queued scripts, the game hooks and draw_all, the engine's protected reads and writes of
// the script variables (sys.gametic, hud.custom_stbar, hud.x_left, hud.x_right,
// hud.universal_y_adjust, player.inventory_event_handler), and the modules sys, math.rint,
// _map and _sector. Main thread only.

#pragma once

#include <lua.hpp>

struct MapObject;

// Creates the state and registers the modules (an internal check: only once).
void StartLuaVM();
// Runs every queued Lua script in order ("Compiling: %s"), then marks an add-on STBAR.
void CompileQueuedLuaScripts();
lua_State *GetGlobalLuaState();  // null before StartLuaVM

// Calls the global function of that name, with the object's info table when given, its
// results dropped. A failure, a missing function included,
// is fatal "Error calling global function %s\n" with Lua's message.
void CallLuaGlobalHook(const char *name, MapObject *object = nullptr);
void RunLuaNewGameHook();
void RunLuaLoadGameHook();
void RunLuaSaveGameHook();
void RunLuaBeginLevelHook();
void RunLuaEndLevelHook();
void RunLuaDrawAllHook();

// ---- The script variables -----------------------------------------------------------

// A value the engine writes into a field of a global script table.
struct LuaScriptValue
{
    enum Kind
    {
        kNumber,
        kBoolean,
        kVector,  // made by the script's global vec3
    };
    Kind kind = kNumber;
    double numbers[3] = {};
    bool flag = false;
};

// Sets table.field in protected mode. A global that is not a table, a vec3 that fails or a
// metamethod error skips the write with one warning per variable name.
void WriteLuaScriptVariable(const char *table, const char *field, const LuaScriptValue &value);
// table.field as a number; a missing table or a missing or non-numeric field reads as 0.
double ReadLuaScriptNumber(const char *table, const char *field);

// ---- Helpers of the module bindings -------------------------------------------------

// Pushes vec3(x, y, z) (fatal through the caller's protected call when vec3 fails).
void PushLuaVector(lua_State *L, double x, double y, double z);
// Reads a vector argument: a table whose elements 1, 2 and 3 are numbers.
void ReadLuaVector(lua_State *L, int argument, double vector[3]);
// Argument checks with script numbers saturated into ints.
int CheckLuaInt(lua_State *L, int argument);
int OptionalLuaInt(lua_State *L, int argument, int fallback);
// hud.rts_enable and player.rts_enable_tagged: enables the RTS triggers of the name given
// (an empty name enables none).
int EnableLuaRtsTagged(lua_State *L);

// ---- The module openers -------------------------------------------------------------

int OpenLuaSysModule(lua_State *L);
int OpenLuaMapModule(lua_State *L);
int OpenLuaSectorModule(lua_State *L);
int LuaMathRint(lua_State *L);
// The version check of every module opener, then a table for that many functions.
void CreateLuaModuleTable(lua_State *L, const luaL_Reg *functions, int count);
