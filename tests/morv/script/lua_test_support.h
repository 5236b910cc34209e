// Shared set-up of the script tests: the program's one Lua state, started once a test run
// with the shipped API script run in it, and helpers that run a text in a state and read
// back what it returned.

#pragma once

#include <string>

struct lua_State;

// The global state (StartLuaVM), with morv_defs/morv_api.lua run in it; made on first use.
lua_State *SharedLuaState();
// Runs the text as a chunk of that name and returns its first result in text form
// (tostring), or "" when it returned nothing; the stack is left as found.
std::string RunLuaText(lua_State *L, const std::string &text, const std::string &name = "test");
// The same in the shared state.
std::string RunLua(const std::string &text);
