// The Lua debugger support, switched on by the console variable lua_debug: the debugger is a
// Lua module of the definitions package ("scripts/lua/core/debugger.lua"); the program loads
// it, exposes it as a global and routes protected calls through its message handler `msgh`.
// A developer aid: with it the io and debug libraries are open. Main thread only.

#pragma once

#include <lua.hpp>

// Loads the debugger module under `module_name`, keeps its `msgh` for dbg_call, sets its
// `read` and `write` fields to the given functions when not null, and makes it the global
// `global_name` (popped when null).
void dbg_setup(lua_State *L, const char *module_name, const char *global_name,
               lua_CFunction read_function, lua_CFunction write_function);
// lua_pcall through the debugger's handler (handler index 0) or a plain lua_pcall with the
// given handler index. A Lua error when dbg_setup has not run.
int dbg_call(lua_State *L, int arguments, int results, int handler_index);
