// The one Lua state of the program and its sandbox: which standard libraries a script gets,
// how require finds modules inside the loaded packages, how a script text is run, and how a
// script error ends the program with the script's name and line.
//
// Scripts are loaded as text only: Lua does not verify precompiled chunks, so a binary chunk
// from an add-on could corrupt memory. `load` is text only for the same reason, with
// lua_debug too. Every engine access to the state outside a running script goes through
// CallLuaProtected or CallLuaWithoutHandler, and a panic (an error outside any protected
// call) stops through the fatal path with Lua's text.
//
// A script cannot hang or exhaust the program: each call into the scripts (a chunk, a hook,
// an engine write of a script variable) may run kLuaCallBudget Lua instructions, counted over
// all its coroutines, with every 32 bytes it allocates counted as one more (the library
// functions' copying is out of the count hook's sight), and the state may hold
// lua_memory_limit megabytes. Past either the call
// fails as any script error does: at the script's line with "the script ran past its budget
// ...", or with Lua's "not enough memory". Main thread only.

#pragma once

#include <cstddef>
#include <string>

#include "morv/core/console_variable.h"

struct lua_State;

// Instructions one call into the scripts may run: far above the shipped HUD's most expensive
// frame (bench/lua_hud prints both), so only a script that does not return meets it.
constexpr int kLuaCallBudget = 20000000;

// Megabytes the Lua state may hold (default 256; read-only at the console, given on the
// command line, never saved to the configuration).
extern ConsoleVariable lua_memory_limit;

// True while the console variable lua_debug is not 0 (read each time).
bool IsLuaDebugOn();

// A new state with the sandboxed standard libraries, the package searchers, the debugger
// (with lua_debug) or the warning `dbg` (without). The stack is left empty.
lua_State *CreateLuaState();
// The engine's module tables: sys with math.rint, _hud, _player, _mapobject, _game, _map,
// _sector.
void RegisterLuaModules(lua_State *L);

// Runs a script text (up to its first NUL) under the chunk name "@" + name. Returns the
// number of values the chunk returned, left on the stack. A load or run error is fatal:
// "LUA: Error compiling %s\n" or "LUA: Error in %s\n" with Lua's message.
int RunLuaChunk(lua_State *L, const std::string &name, const std::string &text);

// "scripts/lua/%s.lua" with every '.' of the name turned into '/'.
std::string ModuleNameToScriptPath(const std::string &name);

// The message handler of protected calls: the error text (or the text of a __tostring
// metamethod, then without traceback) followed by the traceback.
int LuaTracebackHandler(lua_State *L);
// Calls the function below its `arguments` arguments on the stack in protected mode, through
// the debugger's handler with lua_debug, else through LuaTracebackHandler. The Lua status.
int CallLuaProtected(lua_State *L, int arguments, int results);
// The same with no message handler, for the engine's reads and writes of script variables.
int CallLuaWithoutHandler(lua_State *L, int arguments, int results);
// True once the current (or last) call into the scripts ran past its budget.
bool IsLuaCallBudgetSpent();
// Bytes the allocator holds for the Lua state.
size_t LuaMemoryInUse();

// Ends the program: the header followed by the error text with every tab shown as '>'.
[[noreturn]] void FatalLuaError(const std::string &header, const char *error_text);
