// The Lua debugger support: loading the debugger module and calling through its handler.

#include "morv/script/lua_debugger.h"

#include <memory>
#include <string>

#include "kri/file.h"
#include "kri/message.h"
#include "morv/data/data_files.h"

namespace
{
// Loads the packed debugger script into a Lua state and runs protected calls through its message
// handler. dbg_setup must come first: it stores the module's msgh field in the Lua registry, where
// dbg_call fetches it. Keeping it there ties the handler to its state.
constexpr const char *kDebuggerPath = "scripts/lua/core/debugger.lua";
constexpr const char *kModuleRegistryKey = "DEBUGGER_LUA_MODULE";
constexpr const char *kHandlerRegistryKey = "DEBUGGER_LUA_MSGH";

// The loader of the debugger module: its chunk's last result.
int OpenDebuggerModule(lua_State *L)
{
    std::unique_ptr<File> file(OpenPackedFile(kDebuggerPath));
    KRI_ASSERT(file);
    const std::string text = file->LoadAsString();
    const int top = lua_gettop(L);
    // Whether loading or running fails, the error value is on top of the stack, where lua_error
    // takes it.
    if (luaL_loadbufferx(L, text.c_str(), text.size(), "<debugger.lua>", "t") != LUA_OK ||
        lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK)
        return lua_error(L);
    // A chunk without results gets a nil, so that there is one value to return.
    if (lua_gettop(L) == top)
        lua_pushnil(L);
    return 1;
}
}  // namespace

void dbg_setup(lua_State *L, const char *module_name, const char *global_name,
               lua_CFunction read_function, lua_CFunction write_function)
{
    lua_pushstring(L, module_name);
    lua_setfield(L, LUA_REGISTRYINDEX, kModuleRegistryKey);
    // The 0 keeps the module from becoming a global under module_name; global_name decides that
    // below.
    luaL_requiref(L, module_name, OpenDebuggerModule, 0);
    if (lua_istable(L, -1))
    {
        lua_getfield(L, -1, "msgh");
        lua_setfield(L, LUA_REGISTRYINDEX, kHandlerRegistryKey);
        if (read_function != nullptr)
        {
            lua_pushcfunction(L, read_function);
            lua_setfield(L, -2, "read");
        }
        if (write_function != nullptr)
        {
            lua_pushcfunction(L, write_function);
            lua_setfield(L, -2, "write");
        }
    }
    // luaL_requiref left the module on the stack, and both branches take it off.
    if (global_name != nullptr)
        lua_setglobal(L, global_name);
    else
        lua_pop(L, 1);
}

int dbg_call(lua_State *L, int arguments, int results, int handler_index)
{
    if (handler_index != 0)
        return lua_pcall(L, arguments, results, handler_index);
    lua_getfield(L, LUA_REGISTRYINDEX, kHandlerRegistryKey);
    if (lua_isnil(L, -1))
    {
        lua_pop(L, 1);
        return luaL_error(L, "Tried to call dbg_call() before calling dbg_setup().");
    }
    // The handler must lie below the function. With the function at 1, two arguments above it and
    // the handler at 4, this gives 4 - 2 - 1 = 1, and the insert shifts the others up.
    const int handler = lua_gettop(L) - arguments - 1;
    lua_insert(L, handler);
    const int status = lua_pcall(L, arguments, results, handler);
    // lua_pcall leaves the handler in place; removing it moves the results or the error down to
    // where the function was.
    lua_remove(L, handler);
    return status;
}
