// Shared set-up of the script tests.

#include <lua.hpp>

#include "morv/script/compat/lua_compat.h"
#include "morv/script/compat/lua_vm.h"
#include "morv/script/lua_test_support.h"
#include "morv/test_support.h"

// Made on the first call and handed back by later ones, so globals that one script leaves behind
// are still there for the next.
lua_State *SharedLuaState()
{
    if (GetGlobalLuaState() == nullptr)
    {
        StartLuaVM();
        const std::string api =
            ReadTextFile(std::string(MORV_SOURCE_DIR) + "/morv_defs/morv_api.lua");
        RunLuaText(GetGlobalLuaState(), api);
    }
    return GetGlobalLuaState();
}

std::string RunLuaText(lua_State *L, const std::string &text, const std::string &name)
{
    const int top = lua_gettop(L);
    const int results = RunLuaChunk(L, name, text);
    std::string first;
    if (results > 0)
    {
        // The first result sits at top + 1, whatever follows it. Its text is pushed above the
        // results and copied into the std::string before lua_settop drops it.
        luaL_tolstring(L, top + 1, nullptr);
        first = lua_tostring(L, -1);
    }
    lua_settop(L, top);
    return first;
}

std::string RunLua(const std::string &text)
{
    return RunLuaText(SharedLuaState(), text);
}
