// The Lua state as a script meets it: the sandbox, text-only loading, require from the
// packages, and script errors that end the program with the script's name and line.

#include <gtest/gtest.h>
#include <unistd.h>

#include <lua.hpp>
#include <string>
#include <vector>

#include "morv/core/program_variables.h"
#include "morv/data/data_files.h"
#include "morv/data_file_fixture.h"
#include "morv/script/compat/lua_compat.h"
#include "morv/script/compat/lua_vm.h"
#include "morv/script/lua_test_support.h"
#include "morv/test_support.h"

namespace
{
// Each test gets a Lua state of its own, so globals or library tables that one script changes
// cannot reach another test. The state is closed in TearDown, also when a check has failed.
class LuaSandboxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        L_ = CreateLuaState();
        RegisterLuaModules(L_);
    }
    void TearDown() override { lua_close(L_); }

    std::string Run(const std::string &text) { return RunLuaText(L_, text); }

    lua_State *L_ = nullptr;
};

TEST_F(LuaSandboxTest, DisabledFunctionsWarnGiveNilAndTheScriptGoesOn)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"os.exit", "os.exit(3)"},
        {"os.execute", "os.execute('true')"},
        {"os.getenv", "os.getenv('HOME')"},
        {"os.remove", "os.remove('x')"},
        {"os.rename", "os.rename('x', 'y')"},
        {"os.tmpname", "os.tmpname()"},
        {"os.setlocale", "os.setlocale('C')"},
        {"_G.dofile", "dofile('x.lua')"},
        {"_G.loadfile", "loadfile('x.lua')"},
    };
    for (const auto &[name, call] : cases)
    {
        // A new capture for each call means that the warning found belongs to this function and
        // not to an earlier one.
        MessageCapture capture;
        EXPECT_EQ(Run("local r = " + call + "; local after = 'ran'; return tostring(r) .. after"),
                  "nilran")
            << name;
        EXPECT_NE(capture.Text().find("LUA: Called sandbox disabled function " + name + "\n"),
                  std::string::npos)
            << name << ": " << capture.Text();
    }
}

TEST_F(LuaSandboxTest, DisabledFunctionsTouchNoFileAndStartNoProcess)
{
    TemporaryFolder folder;
    const std::string kept = folder.Join("kept.txt");
    const std::string made = folder.Join("made.txt");
    WriteTextFile(kept, "x");
    // Each call would leave a trace if it worked: remove would delete kept.txt, rename would move
    // it, and the shell command would create made.txt. Afterwards the first file must exist and
    // the second must not.
    Run("os.remove('" + kept + "'); os.rename('" + kept + "', '" + made +
        "');"
        "os.execute('touch " +
        made + "'); os.tmpname()");
    EXPECT_TRUE(TestPathExists(kept));
    EXPECT_FALSE(TestPathExists(made));
}

TEST_F(LuaSandboxTest, HarmlessLibrariesStayAndDangerousOnesAreGone)
{
    EXPECT_EQ(Run("return type(os.time()) .. type(os.clock()) .. type(os.date('%Y'))"),
              "numbernumberstring");
    EXPECT_EQ(Run("return tostring(io) .. tostring(debug) .. tostring(package.loadlib) .. "
                  "tostring(package.searchpath)"),
              "nilnilnilnil");
    // Stock Lua has four searchers. Two are left here, which matches the two ways the require
    // tests load a module: from package.preload and from the data packages.
    EXPECT_EQ(Run("return #package.searchers"), "2");
}

TEST_F(LuaSandboxTest, LoadTakesTextAndRefusesPrecompiledChunks)
{
    EXPECT_EQ(Run("return load('return 1')()"), "1");
    // The mode 'bt' asks for binary or text and is still accepted for text. The chunk name, the
    // environment table and the arguments of the loaded function work as in plain Lua.
    EXPECT_EQ(Run("return load('return ...', 'c', 'bt', {})(7)"), "7");
    // string.dump makes a real precompiled chunk. It is refused the way load reports any failure,
    // with nil as the first result, so the script goes on.
    EXPECT_EQ(Run("local f, e = load(string.dump(function() return 1 end)); return tostring(f)"),
              "nil");
    EXPECT_EQ(Run("local f, e = load(string.dump(function() return 1 end), 'x', 'b');"
                  "return tostring(f)"),
              "nil");
    // A reader function handing out the binary chunk piece by piece is refused the same way.
    EXPECT_EQ(Run("local s = string.dump(function() return 1 end); local done = false;"
                  "local f = load(function() if done then return nil end done = true return s end);"
                  "return tostring(f)"),
              "nil");
}

// xpcall's handler sits behind the budget's guard; the script sees Lua's own xpcall.
TEST_F(LuaSandboxTest, XpcallRunsItsHandlerAndYieldsAcross)
{
    // The 0 is the level handed to error, which keeps the position out of the message, so the
    // handler receives a plain "x".
    EXPECT_EQ(Run("local ok, m = xpcall(error, function(m) return 'handled ' .. m end, 'x', 0)"
                  "return tostring(ok) .. ' ' .. m"),
              "false handled x");
    // xpcall passes 1 and 2 to the function and returns true in front of its three results, which
    // makes four.
    EXPECT_EQ(Run("return select('#', xpcall(function(a, b) return a, b, 3 end, print, 1, 2))"),
              "4");
    // The coroutine yields 1 from inside the protected call, and resuming it with 41 finishes that
    // call: 41 + 1 = 42. A guard around xpcall that could not be yielded across would raise an
    // error here.
    EXPECT_EQ(Run("local co = coroutine.wrap(function()\n"
                  "  return xpcall(function() return coroutine.yield(1) + 1 end, print)\n"
                  "end)\n"
                  "local first = co()\n"
                  "local ok, second = co(41)\n"
                  "return first .. ' ' .. tostring(ok) .. ' ' .. second"),
              "1 true 42");
}

// string.rep gives an empty text at once, however often it is asked to repeat it.
TEST_F(LuaSandboxTest, StringRepOfNothingReturnsAtOnce)
{
    // With 1 << 40 repeats, a loop that ran through the count would not finish in useful time even
    // though it adds nothing. The empty separator in the last call is the same case and must be
    // caught too.
    EXPECT_EQ(Run("return #string.rep('', 1 << 40) .. #('x'):rep(0) .. #string.rep('', 1 << 40, '')"),
              "000");
    EXPECT_EQ(Run("return string.rep('ab', 3, ',') .. ('x'):rep(2)"), "ab,ab,abxx");
    // An empty text with a separator is not nothing: three empty pieces have two separators
    // between them, so the shortcut must look at both.
    EXPECT_EQ(Run("return string.rep('', 3, '-')"), "--");
}

TEST_F(LuaSandboxTest, PrecompiledScriptStopsTheProgram)
{
    const std::string dumped = Run("return string.dump(function() return 1 end)");
    // ESC followed by "Lua" is the mark at the start of a precompiled chunk. The check makes sure
    // that the refusal below is met by a real one and not by an empty or damaged string.
    ASSERT_EQ(dumped.substr(0, 4), "\x1bLua");
    EXPECT_EXIT(RunLuaChunk(L_, "LUAHUDS in bytes.wad", dumped), ::testing::ExitedWithCode(1),
                "LUA: Error compiling LUAHUDS in bytes.wad\n.*binary chunk");
}

TEST_F(LuaSandboxTest, DbgWithoutTheDebuggerWarnsOnceARun)
{
    MessageCapture capture;
    Run("dbg(); dbg()");
    const std::string text = capture.Text();
    const std::string warning = "LUA: dbg() called without lua_debug being set.";
    // The second search starts one character after the first hit, so it finds a repeated warning
    // but not the same one again.
    const size_t first = text.find(warning);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(warning, first + 1), std::string::npos);
}

TEST_F(LuaSandboxTest, ModuleTablesHaveTheirFunctions)
{
    // The counts pin the modules' size, so a function that is added or lost shows up here. The 69
    // of the player module also fit the HUD test that calls them without a player: it leaves out
    // two and counts 67.
    EXPECT_EQ(Run("local n = 0 for _ in pairs(_hud) do n = n + 1 end return n"), "51");
    EXPECT_EQ(Run("local n = 0 for _ in pairs(_player) do n = n + 1 end return n"), "69");
    EXPECT_EQ(Run("local n = 0 for _ in pairs(sys) do n = n + 1 end return n"), "5");
    EXPECT_EQ(Run("return type(_map.info) .. type(_sector.info) .. type(math.rint)"),
              "functionfunctionfunction");
}

TEST(LuaModuleNames, BecomePathsUnderTheScriptFolder)
{
    EXPECT_EQ(ModuleNameToScriptPath("hud.widgets"), "scripts/lua/hud/widgets.lua");
    EXPECT_EQ(ModuleNameToScriptPath("a.b.c"), "scripts/lua/a/b/c.lua");
    // Each dot becomes a slash, so leading dots turn into extra slashes and not into a step to the
    // parent folder; the path still begins with scripts/lua.
    EXPECT_EQ(ModuleNameToScriptPath("..secret"), "scripts/lua///secret.lua");
}

// Two folder packages that both hold scripts/lua/hud/widgets.lua, the later one winning.
class LuaRequireTest : public LuaSandboxTest
{
protected:
    void SetUp() override
    {
        ResetDataFileState();
        for (const char *name : {"first", "second"})
        {
            const std::string root = folder_.Join(name);
            // This file lies beside the two package folders, not in them. It is the bait for the
            // names in MissingModulesStopTheProgram, which must not reach it.
            WriteTextFile(folder_.Join("secret.lua"), "leaked = true");
            ASSERT_EQ(system(("mkdir -p " + root + "/scripts/lua/hud").c_str()), 0);
            // The module counts its own runs in the global "loads" and returns the name of its
            // package, so a test can tell both which copy was taken and how often it ran.
            WriteTextFile(root + "/scripts/lua/hud/widgets.lua",
                          std::string("loads = (loads or 0) + 1; return '") + name + "'");
            ProcessFile(new DataFile(root, kDataFileFolder));
        }
        // The base setup creates the Lua state after both packages are in place. TearDown goes the
        // other way and closes the state before the package list is reset.
        LuaSandboxTest::SetUp();
    }
    void TearDown() override
    {
        LuaSandboxTest::TearDown();
        ResetDataFileState();
    }

    TemporaryFolder folder_;
};

TEST_F(LuaRequireTest, LoadsFromTheLastPackageOnce)
{
    // The expected text is "second" from both calls and a load count of 1: the later package wins,
    // and the second require gets the remembered result without running the file again.
    EXPECT_EQ(Run("local a = require('hud.widgets'); local b = require('hud.widgets');"
                  "return a .. b .. loads"),
              "secondsecond1");
}

TEST_F(LuaRequireTest, PreloadNeedsNoFile)
{
    // Neither package has a file for 'tools', so the name must be found in package.preload before
    // the packages are asked; otherwise the program would end.
    EXPECT_EQ(Run("package.preload['tools'] = function() return 'preloaded' end;"
                  "return require('tools')"),
              "preloaded");
}

TEST_F(LuaRequireTest, MissingModulesStopTheProgram)
{
    EXPECT_EXIT(Run("require('nosuch')"), ::testing::ExitedWithCode(1),
                "LUA: Unable to load file scripts/lua/nosuch.lua");
    // No name reaches the file beside the packages.
    for (const char *name : {"..secret", "../secret", "/../../secret", "secret\\0x"})
        EXPECT_EXIT(Run(std::string("require('") + name + "')"), ::testing::ExitedWithCode(1),
                    "LUA: Unable to load file")
            << name;
}

// ---- Errors end the program with the script's name and line -----------------------------

TEST(LuaScriptErrors, SyntaxErrorNamesTheScriptAndLine)
{
    lua_State *L = SharedLuaState();
    // The doubled equals sign is on the third line, and the pattern asks for exactly that number
    // after the script's name.
    EXPECT_EXIT(RunLuaChunk(L, "LUAHUDS in broken.wad", "a = 1\nb = 2\nc = = 3\n"),
                ::testing::ExitedWithCode(1),
                "LUA: Error compiling LUAHUDS in broken.wad\n.*broken.wad:3:");
}

TEST(LuaScriptErrors, RunErrorInAHookGivesTheLineAndATracebackWithoutTabs)
{
    lua_State *L = SharedLuaState();
    RunLuaText(L,
               "function failing_hook()\n"
               "  local t = {}\n"
               "  t.missing.field()\n"
               "end\n");
    EXPECT_EXIT(CallLuaGlobalHook("failing_hook"), ::testing::ExitedWithCode(1),
                "Error calling global function failing_hook\n.*test:3:.*\nstack traceback:\n>");
    EXPECT_EXIT(CallLuaGlobalHook("no_such_hook"), ::testing::ExitedWithCode(1),
                "Error calling global function no_such_hook\n.*attempt to call a nil value");
}

TEST(LuaScriptErrors, ErrorObjectWithToStringShowsItsTextAlone)
{
    lua_State *L = SharedLuaState();
    RunLuaText(L,
               "function table_error() error(setmetatable({}, {__tostring = function() "
               "return 'custom failure' end})) end");
    // The $ ends the pattern straight after the object's own text: no position and no traceback
    // may follow it.
    EXPECT_EXIT(CallLuaGlobalHook("table_error"), ::testing::ExitedWithCode(1),
                "Error calling global function table_error\ncustom failure$");
    RunLuaText(L, "function plain_table_error() error({}) end");
    EXPECT_EXIT(CallLuaGlobalHook("plain_table_error"), ::testing::ExitedWithCode(1),
                "\\(error object is a table value\\)");
}

// ---- A script cannot hang or exhaust the program ---------------------------------------

// Each way a script could run on without returning, also catching the budget's error: each
// ends the program at one of its lines.
TEST(LuaCallBudget, ARunawayScriptStopsTheProgramAtItsLine)
{
    lua_State *L = SharedLuaState();
    struct Case
    {
        const char *name;
        const char *text;
        const char *line;
    };
    // pcall and xpcall can catch the budget's error and loop again, and coroutines run on stacks
    // of their own, so none of these may start the count afresh. Where the script can run out at
    // one line alone, that line is expected; the other cases name just the script.
    const Case cases[] = {
        {"top level", "local n = 0\nwhile true do n = n + 1 end\n", "runaway:2:"},
        {"pcall", "while true do\n  pcall(function() while true do end end)\nend\n", "runaway:"},
        {"xpcall handler",
         "while true do\n  xpcall(function() while true do end end, function() while true do "
         "end end)\nend\n",
         "runaway:"},
        {"coroutines",
         "while true do\n  coroutine.resume(coroutine.create(function() while true do end "
         "end))\nend\n",
         "runaway:"},
        // Few instructions, each copying a large string: the copies count too.
        {"copying", "local s\nfor i = 1, 1e6 do s = string.rep('x', 400000) .. i end\n",
         "runaway:2:"},
        {"wrapped coroutine", "local f = coroutine.wrap(function() while true do end end)\nf()\n",
         "runaway:1:"},
        {"to-be-closed",
         "local guard <close> = setmetatable({}, {__close = function() while true do end end})\n"
         "while true do end\n",
         "runaway:"},
    };
    for (const Case &c : cases)
        EXPECT_EXIT(RunLuaChunk(L, "runaway", c.text), ::testing::ExitedWithCode(1),
                    std::string("LUA: Error in runaway\n.*") + c.line +
                        ".* the script ran past its budget of " +
                        std::to_string(kLuaCallBudget) + " instructions")
            << c.name;
}

TEST(LuaCallBudget, EachCallHasItsOwnBudget)
{
    lua_State *L = SharedLuaState();
    // Two thirds of the budget a call (about four instructions a turn), many times over.
    const int turns = kLuaCallBudget / 6;
    RunLuaText(L, "function busy_hook() local n = 0 for i = 1, " + std::to_string(turns) +
                      " do n = n + i end end");
    // Three calls at two thirds of a budget make two budgets in all. If the count were carried
    // over from one call to the next, the second call would already run out.
    for (int call = 0; call < 3; call++)
        CallLuaGlobalHook("busy_hook");
    EXPECT_FALSE(IsLuaCallBudgetSpent());

    // The third argument names the chunk, and this name and line must appear in the message of a
    // hook that runs much later than the text was loaded.
    RunLuaText(L, "function endless_hook()\n  while true do end\nend\n", "hooks.lua");
    EXPECT_EXIT(CallLuaGlobalHook("endless_hook"), ::testing::ExitedWithCode(1),
                "Error calling global function endless_hook\n.*hooks.lua:2: the script ran past "
                "its budget");
    // A metamethod that never returns, met by the engine's write of a script variable.
    RunLuaText(L, "probe = setmetatable({}, {__newindex = function() while true do end end})");
    LuaScriptValue value;
    // Other errors in a script's metamethod make the engine skip the write with a warning, as the
    // script variable tests show. A spent budget is different and ends the program, and so it does
    // for the read below.
    EXPECT_EXIT(WriteLuaScriptVariable("probe", "gametic", value), ::testing::ExitedWithCode(1),
                "LUA: Error in script variable probe.gametic\n.*ran past its budget");
    RunLuaText(L, "probe = setmetatable({}, {__index = function() while true do end end})");
    EXPECT_EXIT(ReadLuaScriptNumber("probe", "universal_y_adjust"),
                ::testing::ExitedWithCode(1),
                "LUA: Error in script variable probe.universal_y_adjust\n.*ran past its budget");
}

// The state's memory is limited: past the limit an allocation is Lua's "not enough memory",
// which a script may catch; once the memory is let go the state goes on.
TEST(LuaMemoryLimit, AllocationsPastTheLimitFailAsNotEnoughMemory)
{
    const int saved = lua_memory_limit.value_;
    // The limit is set before the state is created and put back at the end, since the setting is
    // shared by the whole program.
    lua_memory_limit.SetInt(16);
    lua_State *L = CreateLuaState();
    RegisterLuaModules(L);
    const size_t before = LuaMemoryInUse();
    // The table is declared outside the pcall so that it is still there after the failure: its
    // length is taken, then it is dropped and collected. Under a limit of 16, fewer than 17
    // strings of a million letters can be held.
    EXPECT_EQ(RunLuaText(L,
                         "local kept = {}\n"
                         "local ok, why = pcall(function()\n"
                         "  for i = 1, 1000 do kept[i] = string.rep('x', 1000000) .. i end\n"
                         "end)\n"
                         "local count = #kept\n"
                         "kept = nil\n"
                         "collectgarbage()\n"
                         "return tostring(ok) .. ' ' .. why .. ' ' .. tostring(count < 17)"),
              "false not enough memory true");
    // Four million bytes fit again, which shows that the collected memory was really given back to
    // the limit and that the failure did not damage the state.
    EXPECT_EQ(RunLuaText(L, "return #string.rep('y', 4000000)"), "4000000");
    RunLuaText(L, "collectgarbage()");
    // A single request larger than the whole limit is refused too.
    EXPECT_EQ(RunLuaText(L, "return select(2, pcall(string.rep, 'z', 1 << 30))"),
              "not enough memory");
    // After a collection, the memory in use has to be within 4 MiB of where it began, so neither
    // the failed allocations nor the dropped strings may stay in the count.
    EXPECT_LT(LuaMemoryInUse(), before + 4 * 1024 * 1024);
    EXPECT_EXIT(RunLuaChunk(L, "LUAHUDS in hungry.wad",
                            "local t = {} for i = 1, 1000 do t[i] = string.rep('x', 1000000) .. i end"),
                ::testing::ExitedWithCode(1), "LUA: Error in LUAHUDS in hungry.wad\nnot enough memory");
    lua_close(L);
    lua_memory_limit.SetInt(saved);
}

TEST(LuaScriptErrors, RunErrorOfAQueuedScriptNamesIt)
{
    lua_State *L = SharedLuaState();
    EXPECT_EXIT(RunLuaChunk(L, "morv_hud.lua", "local x = nil\nreturn x.y\n"),
                ::testing::ExitedWithCode(1), "LUA: Error in morv_hud.lua\n.*:2:");
}
}  // namespace

namespace
{
// -lua_debug 1: the developer switch opens io and debug, keeps io.write and loads the shipped
// debugger as dbg.
class LuaDebuggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetDataFileState();
        // The shipped definitions are added as a folder package so that the debugger script can be
        // found. The switch has to be set before the state is created, because it decides which
        // libraries the new state gets.
        ProcessFile(new DataFile(std::string(MORV_SOURCE_DIR) + "/morv_defs", kDataFileFolder));
        lua_debug.SetInt(1);
        L_ = CreateLuaState();
        RegisterLuaModules(L_);
    }
    void TearDown() override
    {
        // The state is closed while the switch is still on; after that the switch and the
        // packages, which other tests share, go back to their usual state.
        lua_close(L_);
        lua_debug.SetInt(0);
        ResetDataFileState();
    }

    // The expression's first result is not a function: it refused the dumped chunk (or is nil).
    void ExpectDumpRefused(const std::string &expression)
    {
        // With the debugger on, a chunk name that has already run is skipped, and a skipped run
        // returns an empty text. That would pass as "not a function" without testing anything, so
        // each call gets a new name from this counter.
        static int run = 0;
        // The expression runs inside pcall, so it may refuse by raising an error as well as by
        // returning nil: f is then the error's text or nil, and its type is not "function" in
        // either case.
        const std::string text = "local dump = string.dump(function() return 1 end)\n"
                                 "local ok, f = pcall(function() return " +
                                 expression + " end)\nreturn type(f)";
        EXPECT_NE(RunLuaText(L_, text, "refused " + std::to_string(run++)), "function")
            << expression;
    }

    lua_State *L_ = nullptr;
};

TEST_F(LuaDebuggerTest, OpensWriteButNotFiles)
{
    MessageCapture capture;
    // io.write goes to the real standard output, so it is captured there, while the warning about
    // io.open arrives through the program's messages and is read from the other capture.
    testing::internal::CaptureStdout();
    EXPECT_EQ(
        RunLuaText(L_, "io.write('written\\n'); local f = io.open('x', 'w'); return tostring(f)"),
        "nil");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "written\n");
    EXPECT_NE(capture.Text().find("LUA: Called sandbox disabled function io.open"),
              std::string::npos);
    EXPECT_EQ(RunLuaText(L_, "return type(debug) .. type(dbg) .. type(dbg.msgh)", "second"),
              "tabletablefunction");
}

TEST_F(LuaDebuggerTest, HandlerAddsATracebackAndDbgListsLocals)
{
    testing::internal::CaptureStdout();
    // The local is assigned before dbg() is called, so it is in scope and must appear in the
    // listing with its value.
    RunLuaText(L_, "local function f() local answer = 42; dbg() end f()");
    const std::string listing = testing::internal::GetCapturedStdout();
    EXPECT_NE(listing.find("answer = 42"), std::string::npos) << listing;
    EXPECT_EXIT(RunLuaChunk(L_, "debugged.lua", "error('deliberate')"),
                ::testing::ExitedWithCode(1),
                "LUA: Error in debugged.lua\n.*deliberate\nstack traceback");
}

// The debug library reaches upvalues and the registry: no way through it leads to a loader
// that takes precompiled chunks.
TEST_F(LuaDebuggerTest, EveryLoaderStaysTextOnly)
{
    ExpectDumpRefused("load(dump)");
    ExpectDumpRefused("load(dump, 'x', 'b')");
    // The reader hands out the dump once and clears it, so its second call returns nil, which
    // tells load that the chunk is complete.
    ExpectDumpRefused("load(function() local s = dump; dump = nil; return s end)");
    // getupvalue returns a name and a value, and select takes the value. If the text-only load
    // kept Lua's own loader as an upvalue, this would pull it out and call it on the dump; the
    // check on load's first upvalue below finds none.
    ExpectDumpRefused("select(2, debug.getupvalue(load, 1))(dump)");
    ExpectDumpRefused("debug.getregistry()._LOADED._G.load(dump)");
    EXPECT_EQ(RunLuaText(L_, "return debug.getupvalue(load, 1)", "upvalues"), "");
    EXPECT_EQ(RunLuaText(L_, "return load('return 5')()", "text"), "5");
}

TEST_F(LuaDebuggerTest, SecondRunOfAChunkNameIsSkipped)
{
    MessageCapture capture;
    RunLuaText(L_, "runs = (runs or 0) + 1");
    // The text before it ran under the default name "test", so giving that name here makes this
    // the second run. The warning must name it.
    RunLuaChunk(L_, "test", "runs = (runs or 0) + 1");
    EXPECT_EQ(RunLuaText(L_, "return runs"), "");  // the same name again: skipped too
    EXPECT_NE(capture.Text().find("LUA: Redundant execution of test"), std::string::npos);
}
}  // namespace

namespace
{
// The engine's own reads and writes of script variables survive a script that broke them.
TEST(LuaScriptVariables, WritesSkipBrokenTablesWithOneWarningAName)
{
    SharedLuaState();
    LuaScriptValue value;
    value.numbers[0] = 12;
    RunLua("probe = {}");
    WriteLuaScriptVariable("probe", "gametic", value);
    EXPECT_EQ(RunLua("return probe.gametic"), "12.0");

    // A number cannot hold a field, so both writes fail, but the warning may come once. The broken
    // __newindex is then tried under another field name, because a repeated name would be silent
    // anyway.
    RunLua("probe = 5");
    MessageCapture capture;
    WriteLuaScriptVariable("probe", "gametic", value);
    WriteLuaScriptVariable("probe", "gametic", value);
    RunLua("probe = setmetatable({}, {__newindex = function() error('refused') end})");
    WriteLuaScriptVariable("probe", "custom_stbar", value);
    WriteLuaScriptVariable("probe", "custom_stbar", value);
    const std::string text = capture.Text();
    for (const char *name : {"probe.gametic", "probe.custom_stbar"})
    {
        const std::string warning = std::string("LUA: Script variable ") + name + " not set";
        const size_t first = text.find(warning);
        EXPECT_NE(first, std::string::npos) << text;
        EXPECT_EQ(text.find(warning, first + 1), std::string::npos) << text;
    }

    // A vector needs the script's vec3; a broken one skips the write.
    value.kind = LuaScriptValue::kVector;
    // The script's vec3 is set aside and replaced by a number, so no vector can be built and the
    // field stays nil. It is put back at once: the shared state outlives this test, and the last
    // write needs it.
    RunLua("probe = {}; saved_vec3 = vec3; vec3 = 7");
    WriteLuaScriptVariable("probe", "buttons", value);
    RunLua("vec3 = saved_vec3");
    EXPECT_EQ(RunLua("return tostring(probe.buttons)"), "nil");
    WriteLuaScriptVariable("probe", "buttons", value);
    EXPECT_EQ(RunLua("return #probe.buttons"), "3");
}

TEST(LuaScriptVariables, ReadsOfMissingOrBrokenValuesGiveZero)
{
    SharedLuaState();
    // Reading from 'text' raises no error, since Lua strings can be indexed and simply lack the
    // field; the number 0 then stands for the missing value. The last entry does raise an error,
    // and the engine must get 0 there as well.
    const std::vector<std::pair<std::string, double>> cases = {
        {"probe = {universal_y_adjust = 6.5}", 6.5},
        {"probe = {universal_y_adjust = 'six'}", 0},
        {"probe = {}", 0},
        {"probe = nil", 0},
        {"probe = 'text'", 0},
        {"probe = setmetatable({}, {__index = function() error('no') end})", 0},
    };
    for (const auto &[script, expected] : cases)
    {
        RunLua(script);
        EXPECT_EQ(ReadLuaScriptNumber("probe", "universal_y_adjust"), expected) << script;
    }
}

TEST(LuaPanic, AnUnprotectedErrorStopsThroughTheFatalPath)
{
    lua_State *L = CreateLuaState();
    // Calling nil through lua_call without a protected call around it leads to Lua's panic
    // function. The block runs in the child process, so the state in this process is untouched and
    // can still be closed afterwards.
    EXPECT_EXIT(
        {
            lua_pushnil(L);
            lua_call(L, 0, 0);
        },
        ::testing::ExitedWithCode(1), "LUA: Unprotected error\n.*attempt to call a nil value");
    lua_close(L);
}
}  // namespace
