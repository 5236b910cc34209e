// The services that the game rules, the game's course and the drawing call in the HUD script
// of the run (Lua or COAL, whichever the loaded files ask for: ShouldUseLuaHud).
//
// Those callers sit below the scripts, so they reach them only through these seams: each is
// a routine slot in hud_script_seams, bound once at start-up by the start of the HUD script
// machine (BindHudScriptSeams; tests bind the same), and a call function that the callers
// use. A call through an unbound seam does nothing and gives the result that means nothing
// happened (named at each seam). ListUnboundHudScriptSeams names the seams no code has bound
// yet. Main thread only.

#pragma once

#include <string>
#include <vector>

struct MapObject;

// A routine slot for each seam; null while unbound.
struct HudScriptSeams
{
    void (*run_new_game_hook)();
    void (*run_load_game_hook)();
    void (*run_save_game_hook)();
    void (*run_begin_level_hook)();
    void (*run_end_level_hook)();
    double (*read_number)(const char *table, const char *field);
    void (*write_vector)(const char *table, const char *field, double x, double y, double z);
    void (*call_lua_function)(const char *name, MapObject *object);
};

extern HudScriptSeams hud_script_seams;

// Every seam back to unbound.
void UnbindAllHudScriptSeams();
// The names of the seams still unbound, in the order of the record.
std::vector<std::string> ListUnboundHudScriptSeams();

// The game hooks of the HUD script: new_game, load_game, save_game, begin_level and
// end_level. Unbound: nothing.
void RunHudNewGameHook();
void RunHudLoadGameHook();
void RunHudSaveGameHook();
void RunHudBeginLevelHook();
void RunHudEndLevelHook();

// A number variable of the HUD script (table.field in Lua, module.name in COAL). Unbound: 0.
double ReadHudScriptNumber(const char *table, const char *field);
// Sets a vector variable of the HUD script. Unbound: nothing.
void WriteHudScriptVector(const char *table, const char *field, double x, double y, double z);

// The global Lua function of that name, with the object's info table when given (the
// LUA_RUN_SCRIPT actions of things and weapons: CallLuaGlobalHook). Unbound: nothing.
void CallLuaGlobalFunction(const char *name, MapObject *object);
