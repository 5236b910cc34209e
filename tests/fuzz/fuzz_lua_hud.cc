// Fuzz target: a LUAHUDS script as the Lua host runs it: a new state with the sandbox and the
// engine's modules, the shipped API script, then the input as a HUD script chunk and the game
// hooks that need no level (new_game, begin_level, end_level), every call under the call
// budget and the state under a memory limit (16 MB here, so that a script that allocates
// without end meets it soon, also under the sanitizers). A run-away or allocating script
// must end as a script error, a refusal, well within the fuzzer's time-out.
//
// There is no level and no screen: the HUD functions that draw, measure pictures or text, or
// play sounds are replaced by functions that do nothing before the API script copies the
// module. After every input the state is closed, whatever ended the input.

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "fuzz_support.h"
#include "kri/message.h"
#include "morv/script/compat/lua_vm.h"
#include "morv/test_support.h"

namespace
{
// The HUD functions that work without a level or a screen.
const std::set<std::string> kKeptHudFunctions = {
    "coord_sys",       "text_color",     "set_scale",         "set_alpha",
    "set_render_who",  "automap_color",  "automap_option",    "automap_zoom",
    "game_mode",       "game_name",      "game_skill",        "map_name",
    "map_title",       "map_author",     "which_hud",         "check_automap",
    "get_time",        "game_paused",    "erraticism_active", "time_stop_active",
    "screen_aspect",   "rts_enable",     "rts_disable",       "rts_isactive",
};

int DoNothing(lua_State *)
{
    return 0;
}

void StubDrawingFunctions(lua_State *L)
{
    lua_getglobal(L, "_hud");
    lua_pushnil(L);
    std::set<std::string> names;
    while (lua_next(L, -2) != 0)
    {
        lua_pop(L, 1);
        names.insert(lua_tostring(L, -1));
    }
    for (const std::string &name : names)
    {
        if (kKeptHudFunctions.count(name) != 0)
            continue;
        lua_pushcfunction(L, DoNothing);
        lua_setfield(L, -2, name.c_str());
    }
    lua_pop(L, 1);
}

void CallHook(lua_State *L, const char *name)
{
    lua_getglobal(L, name);
    if (CallLuaProtected(L, 0, 0) != LUA_OK)
        FatalLuaError(std::string("Error calling global function ") + name + "\n",
                      lua_tostring(L, -1));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string api = ReadTextFile(MORV_SOURCE_DIR "/morv_defs/morv_api.lua");
    lua_memory_limit.SetInt(16);
    const std::string text(reinterpret_cast<const char *>(data), size);
    lua_State *L = CreateLuaState();
    RegisterLuaModules(L);
    StubDrawingFunctions(L);
    RunReader(
        [L, &text]
        {
            lua_settop(L, 0);
            lua_pop(L, RunLuaChunk(L, "morv_defs => morv_api.lua", api));
            lua_pop(L, RunLuaChunk(L, "LUAHUDS in fuzz.wad", text));
            for (const char *hook : {"new_game", "begin_level", "end_level"})
                CallHook(L, hook);
        });
    lua_close(L);
    return 0;
}
