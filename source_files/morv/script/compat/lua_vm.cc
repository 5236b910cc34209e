// The Lua state: creation and sandbox, running script texts, require, errors.

#include "morv/script/compat/lua_vm.h"

#include <cstdlib>
#include <cstring>
#include <lua.hpp>
#include <memory>

#include "kri/file.h"
#include "kri/message.h"
#include "morv/core/program_variables.h"
#include "morv/data/data_files.h"
#include "morv/script/compat/lua_compat.h"
#include "morv/script/compat/lua_hud.h"
#include "morv/script/compat/lua_mapobject.h"
#include "morv/script/compat/lua_player.h"
#include "morv/script/lua_debugger.h"
#include "morv/script/script_api.h"

namespace
{
constexpr size_t kBytesPerMegabyte = 1024 * 1024;
// The budget hook runs every this many instructions of a thread, adding them to the call's
// count; past the budget, at every instruction (see BudgetHook).
constexpr int kBudgetStep = 1000;
// The work of the string and table functions is out of the hook's sight: each this many
// bytes a call allocates count as one instruction, so a loop of few instructions that copies
// large strings meets the budget too (about what an instruction costs in time).
constexpr size_t kAllocatedBytesPerInstruction = 32;

// Bytes the allocator holds for every Lua state of the process (the program has one).
size_t lua_bytes_in_use = 0;
// Instructions of the current call into the scripts, and how deep the engine is inside one
// (a module required by a script runs inside its caller's budget).
long long budget_spent = 0;
int script_call_depth = 0;

size_t LuaMemoryLimit()
{
    return static_cast<size_t>(lua_memory_limit.value_ > 0 ? lua_memory_limit.value_ : 1) *
           kBytesPerMegabyte;
}

// Lua's allocator with the state's memory limit: a block that would take the state past it
// is refused, which Lua raises as its "not enough memory" error (after one emergency
// collection). Shrinking and freeing never fail.
void *LuaAllocate(void *, void *block, size_t old_size, size_t size)
{
    if (block == nullptr)
        old_size = 0;  // then it is the kind of object, not a size
    if (size == 0)
    {
        std::free(block);
        lua_bytes_in_use -= old_size;
        return nullptr;
    }
    if (size > old_size)
    {
        const size_t limit = LuaMemoryLimit();
        const size_t growth = size - old_size;
        if (growth > limit || lua_bytes_in_use > limit - growth)
            return nullptr;
    }
    void *moved = std::realloc(block, size);
    if (moved == nullptr)
        return nullptr;
    lua_bytes_in_use = lua_bytes_in_use - old_size + size;
    if (script_call_depth > 0 && size > old_size)
        budget_spent += static_cast<long long>((size - old_size) / kAllocatedBytesPerInstruction);
    return moved;
}

// The count hook of every thread: past the budget the call fails as a script error at the
// script's line. From then on every instruction of the thread fails the same way, so a script
// that catches the error (pcall, a coroutine) cannot run on: each Lua instruction after the
// catch raises it again until the engine's own protected call has it.
void BudgetHook(lua_State *L, lua_Debug *debug)
{
    budget_spent += lua_gethookcount(L);
    if (budget_spent <= kLuaCallBudget)
        return;
    lua_sethook(L, BudgetHook, LUA_MASKCOUNT, 1);
    lua_getinfo(L, "Sl", debug);
    lua_pushfstring(L, "%s:%d: the script ran past its budget of %d instructions in one call",
                    debug->short_src, debug->currentline, static_cast<int>(kLuaCallBudget));
    lua_error(L);
}

// One call into the scripts, for its lifetime: the outermost starts a new budget. A guard,
// so that the fuzz build's fatal path, which unwinds through it, leaves the depth right.
class ScriptCall
{
public:
    explicit ScriptCall(lua_State *L)
    {
        if (script_call_depth++ == 0)
        {
            budget_spent = 0;
            // Set again each call: a script with the debug library may have changed it.
            lua_sethook(L, BudgetHook, LUA_MASKCOUNT, kBudgetStep);
        }
    }
    ~ScriptCall() { script_call_depth--; }
    ScriptCall(const ScriptCall &) = delete;
    ScriptCall &operator=(const ScriptCall &) = delete;
};

// An error outside every protected call: Lua would abort the program, so stop through the
// fatal path instead, with Lua's text.
int LuaPanic(lua_State *L)
{
    const char *text = lua_tostring(L, -1);
    FatalLuaError("LUA: Unprotected error\n", text != nullptr ? text : "(no message)");
}

// The stand-in of every function the sandbox removes; its upvalue is the function's name.
int SandboxDisabledFunction(lua_State *L)
{
    PrintWarning("LUA: Called sandbox disabled function %s\n",
                 lua_tostring(L, lua_upvalueindex(1)));
    return 0;
}

// `dbg` without lua_debug: one warning a run.
int DbgWithoutDebugger(lua_State *)
{
    static bool warned = false;
    if (!warned)
        PrintWarning(
            "LUA: dbg() called without lua_debug being set.  Please check that a "
            "stray dbg call didn't get left in source.");
    warned = true;
    return 0;
}

// The slot where ReadChunkPiece keeps the last piece, so that it is not collected.
constexpr int kReaderPieceSlot = 5;

// The reader of a chunk given as a function: each call's string, nil or "" at the end.
const char *ReadChunkPiece(lua_State *L, void *, size_t *size)
{
    luaL_checkstack(L, 2, "too many nested functions");
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1))
    {
        lua_pop(L, 1);
        *size = 0;
        return nullptr;
    }
    if (!lua_isstring(L, -1))
        luaL_error(L, "reader function must return a string");
    lua_replace(L, kReaderPieceSlot);
    return lua_tolstring(L, kReaderPieceSlot, size);
}

// `load` as Lua has it, but text only whatever mode is asked for. It is a function of its
// own, not a wrapper around Lua's: a wrapper would keep Lua's `load` as an upvalue, which the
// debug library (lua_debug) hands to any script.
int LoadTextOnly(lua_State *L)
{
    size_t length = 0;
    const char *text = lua_tolstring(L, 1, &length);
    luaL_optstring(L, 3, "bt");  // the mode is checked as Lua checks it, then ignored
    const int environment = !lua_isnone(L, 4) ? 4 : 0;
    int status;
    if (text != nullptr)
    {
        const char *chunk_name = luaL_optstring(L, 2, text);
        status = luaL_loadbufferx(L, text, length, chunk_name, "t");
    }
    else
    {
        const char *chunk_name = luaL_optstring(L, 2, "=(load)");
        luaL_checktype(L, 1, LUA_TFUNCTION);
        lua_settop(L, kReaderPieceSlot);
        status = lua_load(L, ReadChunkPiece, nullptr, chunk_name, "t");
    }
    if (status != LUA_OK)
    {
        luaL_pushfail(L);
        lua_insert(L, -2);
        return 2;
    }
    if (environment != 0)
    {
        lua_pushvalue(L, environment);
        if (lua_setupvalue(L, -2, 1) == nullptr)
            lua_pop(L, 1);
    }
    return 1;
}

// The message handler of a script's xpcall: the script's handler (upvalue 1), except once the
// budget is spent. The budget's error is raised inside the count hook, where Lua runs the
// handler with hooks off: a handler that did not return would never be stopped.
int GuardedMessageHandler(lua_State *L)
{
    if (IsLuaCallBudgetSpent())
        return 1;  // the error as it is
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

int FinishGuardedCall(lua_State *L, int status, lua_KContext extra)
{
    if (status != LUA_OK && status != LUA_YIELD)
    {
        lua_pushboolean(L, 0);
        lua_pushvalue(L, -2);
        return 2;
    }
    return lua_gettop(L) - static_cast<int>(extra);
}

// `xpcall` as Lua has it, its handler behind GuardedMessageHandler.
int GuardedXpcall(lua_State *L)
{
    const int given = lua_gettop(L);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_pushvalue(L, 2);
    lua_pushcclosure(L, GuardedMessageHandler, 1);
    lua_replace(L, 2);
    lua_pushboolean(L, 1);  // the first result of a success
    lua_pushvalue(L, 1);
    lua_rotate(L, 3, 2);  // both below the function's arguments
    const int status = lua_pcallk(L, given - 2, LUA_MULTRET, 2, 2, FinishGuardedCall);
    return FinishGuardedCall(L, status, 2);
}

// `string.rep` as Lua has it (upvalue 1), except that an empty result is given at once: Lua
// would copy the empty text n times, a loop neither the count hook nor the allocation count
// sees (string.rep('', 1 << 30) takes minutes).
int GuardedStringRep(lua_State *L)
{
    size_t length = 0;
    size_t separator_length = 0;
    luaL_checklstring(L, 1, &length);
    const lua_Integer count = luaL_checkinteger(L, 2);
    luaL_optlstring(L, 3, "", &separator_length);
    if (count <= 0 || (length == 0 && separator_length == 0))
    {
        lua_pushliteral(L, "");
        return 1;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

// Replaces the named functions of the table on top of the stack by SandboxDisabledFunction.
void DisableFunctions(lua_State *L, const char *library, const char *const *names)
{
    for (const char *const *name = names; *name != nullptr; name++)
    {
        lua_pushfstring(L, "%s.%s", library, *name);
        lua_pushcclosure(L, SandboxDisabledFunction, 1);
        lua_setfield(L, -2, *name);
    }
}

void DisableLibraryFunctions(lua_State *L, const char *library, const char *const *names)
{
    lua_getglobal(L, library);
    DisableFunctions(L, library, names);
    lua_pop(L, 1);
}

int PackageScriptLoader(lua_State *L)
{
    const std::string name = luaL_checkstring(L, 1);
    const std::string path = ModuleNameToScriptPath(name);
    std::unique_ptr<File> file(OpenPackedFile(path));
    if (!file)
        ExitWithError("LUA: %s.lua: NOT FOUND\n", name.c_str());
    const std::string text = file->LoadAsString();
    file.reset();
    return RunLuaChunk(L, path, text);
}

int PackageScriptSearcher(lua_State *L)
{
    size_t length = 0;
    const char *name = luaL_checklstring(L, 1, &length);
    const std::string path = ModuleNameToScriptPath(std::string(name, length));
    // A name with a NUL in it could name another file than the one checked: none holds it.
    if (std::strlen(name) != length || FindPackIndexForPath(path) < 0)
        ExitWithError("LUA: Unable to load file %s", path.c_str());
    lua_pushcfunction(L, PackageScriptLoader);
    lua_pushvalue(L, 1);
    return 2;
}

void OpenStandardLibraries(lua_State *L)
{
    const luaL_Reg libraries[] = {
        {LUA_GNAME, luaopen_base},       {LUA_LOADLIBNAME, luaopen_package},
        {LUA_OSLIBNAME, luaopen_os},     {LUA_COLIBNAME, luaopen_coroutine},
        {LUA_TABLIBNAME, luaopen_table}, {LUA_STRLIBNAME, luaopen_string},
        {LUA_MATHLIBNAME, luaopen_math}, {LUA_UTF8LIBNAME, luaopen_utf8},
    };
    for (const luaL_Reg &library : libraries)
    {
        luaL_requiref(L, library.name, library.func, 1);
        lua_pop(L, 1);
    }
}

// package.searchers: the preload searcher, then the packages; no path or native searchers.
void ReplaceSearchers(lua_State *L)
{
    lua_getglobal(L, LUA_LOADLIBNAME);
    lua_getfield(L, -1, "searchers");
    lua_createtable(L, 2, 0);
    lua_rawgeti(L, -2, 1);
    lua_rawseti(L, -2, 1);
    lua_pushcfunction(L, PackageScriptSearcher);
    lua_rawseti(L, -2, 2);
    lua_setfield(L, -3, "searchers");
    lua_pop(L, 1);
    lua_pushnil(L);
    lua_setfield(L, -2, "loadlib");
    lua_pushnil(L);
    lua_setfield(L, -2, "searchpath");
    lua_pop(L, 1);
}

// load: text only; xpcall: its handler guarded; string.rep: no endless empty copying.
void ReplaceUnboundedFunctions(lua_State *L)
{
    lua_pushcfunction(L, LoadTextOnly);
    lua_setglobal(L, "load");
    lua_pushcfunction(L, GuardedXpcall);
    lua_setglobal(L, "xpcall");
    lua_getglobal(L, LUA_STRLIBNAME);
    lua_getfield(L, -1, "rep");
    lua_pushcclosure(L, GuardedStringRep, 1);
    lua_setfield(L, -2, "rep");
    lua_pop(L, 1);
}

void OpenDebuggerLibraries(lua_State *L)
{
    luaL_requiref(L, LUA_DBLIBNAME, luaopen_debug, 1);
    luaL_requiref(L, LUA_IOLIBNAME, luaopen_io, 1);
    lua_pop(L, 2);
    const char *const io_functions[] = {"close", "input",   "lines", "open", "output",
                                        "popen", "tmpfile", "type",  nullptr};
    DisableLibraryFunctions(L, LUA_IOLIBNAME, io_functions);
    lua_newtable(L);
    lua_setglobal(L, "__mq_debugger_source");
    dbg_setup(L, "debugger", "dbg", nullptr, nullptr);
}

// lua_debug: a chunk name run before is skipped with a warning; else its text is kept.
bool IsRedundantDebugChunk(lua_State *L, const std::string &name, const std::string &text)
{
    lua_getglobal(L, "__mq_debugger_source");
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        return false;
    }
    lua_getfield(L, -1, name.c_str());
    const bool seen = lua_type(L, -1) == LUA_TSTRING;
    lua_pop(L, 1);
    if (seen)
        PrintWarning("LUA: Redundant execution of %s", name.c_str());
    else
    {
        lua_pushstring(L, text.c_str());
        lua_setfield(L, -2, name.c_str());
    }
    lua_pop(L, 1);
    return seen;
}

int OpenMathRint(lua_State *L)
{
    lua_getglobal(L, LUA_MATHLIBNAME);
    lua_pushcfunction(L, LuaMathRint);
    lua_setfield(L, -2, "rint");
    lua_pop(L, 1);
    return 0;
}
}  // namespace

ConsoleVariable lua_memory_limit("lua_memory_limit", "256", kConsoleVariableFlagReadOnly, nullptr,
                                 1, 4096);

bool IsLuaDebugOn()
{
    return lua_debug.value_ != 0;
}

lua_State *CreateLuaState()
{
    lua_State *L = lua_newstate(LuaAllocate, nullptr);
    if (L == nullptr)
        ExitWithError("LUA: Unable to create the script state\n");
    lua_atpanic(L, LuaPanic);
    OpenStandardLibraries(L);
    ReplaceSearchers(L);
    const char *const os_functions[] = {"execute", "exit",      "getenv",  "remove",
                                        "rename",  "setlocale", "tmpname", nullptr};
    DisableLibraryFunctions(L, LUA_OSLIBNAME, os_functions);
    const char *const base_functions[] = {"dofile", "loadfile", nullptr};
    DisableLibraryFunctions(L, LUA_GNAME, base_functions);
    ReplaceUnboundedFunctions(L);
    if (IsLuaDebugOn())
        OpenDebuggerLibraries(L);
    else
    {
        lua_pushcfunction(L, DbgWithoutDebugger);
        lua_setglobal(L, "dbg");
    }
    KRI_ASSERT(!lua_gettop(L));
    return L;
}

void RegisterLuaModules(lua_State *L)
{
    luaL_requiref(L, "sys", OpenLuaSysModule, 1);
    lua_pop(L, 1);
    OpenMathRint(L);
    luaL_requiref(L, "_hud", OpenLuaHudModule, 1);
    lua_pop(L, 1);
    const luaL_Reg modules[] = {
        {"_player", OpenLuaPlayerModule},
        {"_mapobject", OpenLuaMapObjectModule},
        {"_game", OpenLuaGameModule},
        {"_map", OpenLuaMapModule},
        {"_sector", OpenLuaSectorModule},
    };
    for (const luaL_Reg &module : modules)
    {
        luaL_requiref(L, module.name, module.func, 1);
        lua_pop(L, 1);
    }
}

int RunLuaChunk(lua_State *L, const std::string &name, const std::string &text)
{
    const bool debugging = IsLuaDebugOn();
    const int top = lua_gettop(L);
    if (debugging && IsRedundantDebugChunk(L, name, text))
    {
        lua_settop(L, top);
        return 0;
    }
    const std::string chunk_name = "@" + name;
    const size_t length = std::strlen(text.c_str());
    if (luaL_loadbufferx(L, text.c_str(), length, chunk_name.c_str(), "t") != LUA_OK)
        FatalLuaError("LUA: Error compiling " + name + "\n", lua_tostring(L, -1));
    if (CallLuaProtected(L, 0, LUA_MULTRET) != LUA_OK)
        FatalLuaError("LUA: Error in " + name + "\n", lua_tostring(L, -1));
    return lua_gettop(L) - top;
}

std::string ModuleNameToScriptPath(const std::string &name)
{
    std::string path = name;
    for (char &c : path)
        if (c == '.')
            c = '/';
    return "scripts/lua/" + path + ".lua";
}

int LuaTracebackHandler(lua_State *L)
{
    const char *text = lua_tostring(L, 1);
    if (text == nullptr)
    {
        if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING)
            return 1;
        text = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    }
    luaL_traceback(L, L, text, 1);
    return 1;
}

int CallLuaProtected(lua_State *L, int arguments, int results)
{
    const ScriptCall call(L);
    if (IsLuaDebugOn())
        return dbg_call(L, arguments, results, 0);
    const int handler = lua_gettop(L) - arguments;
    lua_pushcfunction(L, LuaTracebackHandler);
    lua_insert(L, handler);
    const int status = lua_pcall(L, arguments, results, handler);
    lua_remove(L, handler);
    return status;
}

int CallLuaWithoutHandler(lua_State *L, int arguments, int results)
{
    const ScriptCall call(L);
    return lua_pcall(L, arguments, results, 0);
}

bool IsLuaCallBudgetSpent()
{
    return budget_spent > kLuaCallBudget;
}

size_t LuaMemoryInUse()
{
    return lua_bytes_in_use;
}

void FatalLuaError(const std::string &header, const char *error_text)
{
    std::string text = error_text != nullptr ? error_text : "";
    for (char &c : text)
        if (c == '\t')
            c = '>';
    ExitWithError("%s", (header + text).c_str());
}
