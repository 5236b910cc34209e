// The HUD script seams: unbound they do nothing and read 0; bound, the calls reach the
// routines with their arguments and give their results; the list of seams still unbound.

#include "morv/rules/hud_script_seams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morv/world/map_object.h"

namespace
{
// The recording lambdas capture nothing, so their log has to live at namespace scope. It outlasts
// a single test, which is why SetUp clears it.
std::vector<std::string> calls;

class HudScriptSeamsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The seam table is global. It is saved before the unbinding and put back in TearDown, so
        // bindings made by other suites survive this one.
        saved_ = hud_script_seams;
        UnbindAllHudScriptSeams();
        calls.clear();
    }
    void TearDown() override { hud_script_seams = saved_; }

    HudScriptSeams saved_{};
};

TEST_F(HudScriptSeamsTest, UnboundSeamsDoNothingAndReadZero)
{
    MapObject mo;
    // The hooks return nothing to compare, so the check is that each call comes back with its
    // routine unbound.
    RunHudNewGameHook();
    RunHudLoadGameHook();
    RunHudSaveGameHook();
    RunHudBeginLevelHook();
    RunHudEndLevelHook();
    EXPECT_EQ(ReadHudScriptNumber("hud", "universal_y_adjust"), 0.0);
    WriteHudScriptVector("player", "inventory_event_handler", 1, 0, 1);
    CallLuaGlobalFunction("some_function", &mo);
}

// The order matters: the list is compared element by element, and the next test erases an entry by
// its index.
const std::vector<std::string> kAllSeams = {
    "RunHudNewGameHook",  "RunHudLoadGameHook",  "RunHudSaveGameHook",   "RunHudBeginLevelHook",
    "RunHudEndLevelHook", "ReadHudScriptNumber", "WriteHudScriptVector", "CallLuaGlobalFunction",
};

TEST_F(HudScriptSeamsTest, EverySeamIsListedUnboundUntilBound)
{
    EXPECT_EQ(ListUnboundHudScriptSeams(), kAllSeams);
    hud_script_seams.read_number = [](const char *, const char *) { return 1.0; };
    std::vector<std::string> rest = kAllSeams;
    // Index 5 follows the five hooks at 0 to 4. Binding one seam must remove that name and leave
    // the order of the others.
    rest.erase(rest.begin() + 5);  // ReadHudScriptNumber
    EXPECT_EQ(ListUnboundHudScriptSeams(), rest);
    UnbindAllHudScriptSeams();
    EXPECT_EQ(ListUnboundHudScriptSeams(), kAllSeams);
}

TEST_F(HudScriptSeamsTest, BoundSeamsReceiveTheirArgumentsAndGiveTheirResults)
{
    // Static, so that the lambda for call_lua_function can compare against its address without a
    // capture.
    static MapObject actor;
    hud_script_seams.run_new_game_hook = [] { calls.push_back("new_game"); };
    hud_script_seams.run_load_game_hook = [] { calls.push_back("load_game"); };
    hud_script_seams.run_save_game_hook = [] { calls.push_back("save_game"); };
    hud_script_seams.run_begin_level_hook = [] { calls.push_back("begin_level"); };
    hud_script_seams.run_end_level_hook = [] { calls.push_back("end_level"); };
    // Only the pair "hud" and "y" reads 4.5, so a lost or swapped argument shows up as -1.
    hud_script_seams.read_number = [](const char *table, const char *field)
    { return std::string(table) == "hud" && std::string(field) == "y" ? 4.5 : -1.0; };
    hud_script_seams.write_vector =
        [](const char *table, const char *field, double x, double y, double z)
    {
        // The three components are written as integers without separators: 1, 0, 1 becomes
        // "player.buttons 101", which also fixes their order.
        calls.push_back(std::string(table) + "." + field + " " + std::to_string(int(x)) +
                        std::to_string(int(y)) + std::to_string(int(z)));
    };
    hud_script_seams.call_lua_function = [](const char *name, MapObject *object)
    { calls.push_back(std::string(name) + (object == &actor ? " actor" : " other")); };

    RunHudNewGameHook();
    RunHudLoadGameHook();
    RunHudSaveGameHook();
    RunHudBeginLevelHook();
    RunHudEndLevelHook();
    WriteHudScriptVector("player", "buttons", 1, 0, 1);
    CallLuaGlobalFunction("on_use", &actor);
    const std::vector<std::string> expected = {"new_game",    "load_game", "save_game",
                                               "begin_level", "end_level", "player.buttons 101",
                                               "on_use actor"};
    // One comparison checks the arguments, the order of the calls and that no routine ran twice.
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(ReadHudScriptNumber("hud", "y"), 4.5);
    EXPECT_EQ(ReadHudScriptNumber("hud", "x"), -1.0);
}
}  // namespace
