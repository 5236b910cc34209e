// The whole Lua API as one table: every module holds exactly its functions, every required
// argument is checked by Lua's own argument check naming that argument (fatal through the
// hook that ran the script), and every range check stops with its message.

#include <gtest/gtest.h>

#include <lua.hpp>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "morv/images/image_records.h"
#include "morv/rules/player.h"
#include "morv/script/compat/lua_compat.h"
#include "morv/script/lua_test_support.h"
#include "morv/script/script_api.h"

namespace
{
// A function and sample values of its required arguments, in order: a text sample is
// quoted, a vector sample is a vec3 call, anything else is a number.
struct ApiFunction
{
    // The global table that holds the function. Names with an underscore, such as _hud, are the
    // tables tested here; HUD scripts use the copies without it.
    const char *module;
    const char *name;
    // Optional arguments are left out: query_weapon has two entries here, though it also accepts a
    // third. An entry's index plus 1 is the argument number that Lua reports.
    std::vector<const char *> required;
};

// When a later argument is tested, the samples before it must pass their own checks, or the error
// would name the wrong argument. Where a function needs other values, its row gives them, as
// coord_sys does with 320 and 200.
const char *const kN = "1";
const char *const kS = "'x'";
// This is pasted into the script as a call, so the Lua state must already have vec3 as a global.
const char *const kV = "vec3(1, 2, 3)";

// The table is built on the first call and then shared by reference, so the tests work from the
// same rows.
const std::vector<ApiFunction> &ApiFunctions()
{
    // A new function needs a row here and a higher count in EveryModuleHoldsExactlyItsFunctions.
    // Its argument checks are then tested without further code.
    static const std::vector<ApiFunction> functions = {
        {"sys", "error", {kS}},
        {"sys", "print", {kS}},
        {"sys", "debug_print", {kS}},
        {"sys", "morv_version", {}},
        {"sys", "allocate_console", {}},
        // The HUD module: drawing state, shapes, images, text, automap and view.
        {"_hud", "coord_sys", {"320", "200"}},
        {"_hud", "text_font", {kS}},
        {"_hud", "text_color", {kV}},
        {"_hud", "set_scale", {kN}},
        {"_hud", "set_alpha", {kN}},
        {"_hud", "set_render_who", {"0"}},
        {"_hud", "solid_box", {kN, kN, kN, kN, kV}},
        {"_hud", "solid_line", {kN, kN, kN, kN, kV}},
        {"_hud", "thin_box", {kN, kN, kN, kN, kV}},
        {"_hud", "gradient_box", {kN, kN, kN, kN, kV, kV, kV, kV}},
        {"_hud", "draw_image", {kN, kN, kS}},
        {"_hud", "stretch_image", {kN, kN, kN, kN, kS}},
        {"_hud", "scroll_image", {kN, kN, kS, kN, kN}},
        {"_hud", "tile_image", {kN, kN, kN, kN, kS, kN, kN}},
        {"_hud", "draw_text", {kN, kN, kS}},
        {"_hud", "draw_number", {kN, kN, kN, kN, kN}},
        {"_hud", "draw_num2", {kN, kN, kN, kN}},
        {"_hud", "automap_color", {kN, kV}},
        {"_hud", "automap_option", {kN, kN}},
        {"_hud", "automap_zoom", {kN}},
        {"_hud", "automap_player_arrow", {kN}},
        {"_hud", "render_automap", {kN, kN, kN, kN}},
        {"_hud", "render_world", {kN, kN, kN, kN}},
        // The HUD module's queries.
        {"_hud", "game_mode", {}},
        {"_hud", "game_name", {}},
        {"_hud", "game_skill", {}},
        {"_hud", "map_name", {}},
        {"_hud", "map_title", {}},
        {"_hud", "map_author", {}},
        {"_hud", "which_hud", {}},
        {"_hud", "check_automap", {}},
        {"_hud", "get_time", {}},
        {"_hud", "game_paused", {}},
        {"_hud", "erraticism_active", {}},
        {"_hud", "time_stop_active", {}},
        {"_hud", "screen_aspect", {}},
        {"_hud", "get_image_width", {kS}},
        {"_hud", "get_image_height", {kS}},
        {"_hud", "get_text_width", {kS}},
        {"_hud", "lookup_LDF", {kS}},
        {"_hud", "get_average_color", {kS}},
        {"_hud", "get_average_top_border_color", {kS}},
        {"_hud", "get_average_bottom_border_color", {kS}},
        {"_hud", "get_lightest_color", {kS}},
        {"_hud", "get_darkest_color", {kS}},
        {"_hud", "get_average_hue", {kS}},
        {"_hud", "play_sound", {kS}},
        {"_hud", "kill_sound", {kS}},
        {"_hud", "rts_enable", {kS}},
        {"_hud", "rts_disable", {kS}},
        {"_hud", "rts_isactive", {kS}},
        // The player module.
        {"_player", "num_players", {}},
        {"_player", "set_who", {"0"}},
        {"_player", "is_bot", {}},
        {"_player", "get_name", {}},
        {"_player", "get_pos", {}},
        {"_player", "get_angle", {}},
        {"_player", "get_mlook", {}},
        {"_player", "health", {}},
        {"_player", "armor", {kN}},
        {"_player", "total_armor", {}},
        {"_player", "has_power", {kN}},
        {"_player", "power_left", {kN}},
        {"_player", "has_key", {kN}},
        {"_player", "air_in_lungs", {}},
        {"_player", "ammo", {kN}},
        {"_player", "ammomax", {kN}},
        {"_player", "main_ammo", {}},
        {"_player", "ammo_type", {kN}},
        {"_player", "ammo_pershot", {kN}},
        {"_player", "clip_ammo", {kN}},
        {"_player", "clip_size", {kN}},
        {"_player", "clip_is_shared", {}},
        {"_player", "has_weapon", {kS}},
        {"_player", "has_weapon_slot", {kN}},
        {"_player", "cur_weapon", {}},
        {"_player", "cur_weapon_slot", {}},
        {"_player", "weapon_state", {kS, kS}},
        {"_player", "is_swimming", {}},
        {"_player", "under_water", {}},
        {"_player", "is_jumping", {}},
        {"_player", "is_crouching", {}},
        {"_player", "on_ground", {}},
        {"_player", "is_using", {}},
        {"_player", "is_action1", {}},
        {"_player", "is_action2", {}},
        {"_player", "is_attacking", {}},
        {"_player", "is_rampaging", {}},
        {"_player", "is_grinning", {}},
        {"_player", "is_zoomed", {}},
        {"_player", "is_outside", {}},
        {"_player", "move_speed", {}},
        {"_player", "hurt_by", {}},
        {"_player", "hurt_mon", {}},
        {"_player", "hurt_pain", {}},
        {"_player", "hurt_dir", {}},
        {"_player", "hurt_angle", {}},
        {"_player", "kills", {}},
        {"_player", "items", {}},
        {"_player", "secrets", {}},
        {"_player", "time", {}},
        {"_player", "map_enemies", {}},
        {"_player", "map_items", {}},
        {"_player", "map_secrets", {}},
        {"_player", "frags", {}},
        {"_player", "sector_tag", {}},
        {"_player", "sector_light", {}},
        {"_player", "floor_flat", {}},
        {"_player", "sector_floor_height", {}},
        {"_player", "sector_ceiling_height", {}},
        // Its missing flat name is the function's own fatal text (see the messages below).
        {"_player", "play_footstep", {kS}},
        {"_player", "inventory", {kN}},
        {"_player", "inventorymax", {kN}},
        {"_player", "counter", {kN}},
        {"_player", "counter_max", {kN}},
        {"_player", "set_counter", {kN, "0"}},
        {"_player", "use_inventory", {kN}},
        {"_player", "rts_enable_tagged", {kS}},
        {"_player", "query_object", {kN, kN}},
        {"_player", "query_weapon", {kN, kN}},
        // The object queries, the game and the map.
        {"_mapobject", "query_tagged", {kN, kN}},
        {"_mapobject", "query_tid", {kN, kN}},
        {"_mapobject", "tagged_info", {kN}},
        {"_mapobject", "tid_info", {kN}},
        {"_mapobject", "objects_in_radius", {kN, kN, kN}},
        {"_mapobject", "object_info", {kN}},
        {"_mapobject", "weapon_info", {kN}},
        {"_mapobject", "count", {kN}},
        {"_mapobject", "render_view_tag", {kN, kN, kN, kN, kN}},
        {"_mapobject", "render_view_tid", {kN, kN, kN, kN, kN}},
        {"_game", "info", {}},
        {"_map", "info", {}},
        {"_sector", "info", {}},
    };
    return functions;
}

// The names a module table holds, read from the running state.
std::set<std::string> ModuleNames(const std::string &module)
{
    // Functions only: the engine also writes variables into sys (sys.gametic).
    const std::string listing = RunLua("local s = '' for name, value in pairs(" + module +
                                       ") do if type(value) == 'function' then s = s .. name .. "
                                       "':function ' end end return s");
    std::set<std::string> names;
    size_t start = 0;
    while (start < listing.size())
    {
        // The Lua loop ends every entry with a space, so "a:function b:function " splits into two
        // names and find always succeeds. Keep that trailing space: without it find would return
        // npos, and adding 1 would wrap start back to 0. An empty table skips the loop and gives
        // an empty set.
        const size_t end = listing.find(' ', start);
        names.insert(listing.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// The value has to be one that Lua won't convert. A number would be accepted where a string is
// wanted, so a table is used against both strings and numbers. A vector is itself a table, so
// there a number is the wrong value.
std::string WrongValueFor(const std::string &sample)
{
    return sample.rfind("vec3", 0) == 0 ? "5" : "{}";
}

// Returns the type's name as it appears in Lua's messages. Vectors count as "table", and the
// opening quote marks a string. The sample must not be empty, as its first character is read.
std::string ExpectedType(const std::string &sample)
{
    if (sample.rfind("vec3", 0) == 0)
        return "table";
    return sample[0] == '\'' ? "string" : "number";
}

// The call with argument k replaced (0-based), through pcall; its error text.
std::string CallErrorText(const ApiFunction &function, size_t k, const std::string &value)
{
    std::string arguments;
    for (size_t i = 0; i < function.required.size(); i++)
    {
        if (i > 0)
            arguments += ", ";
        // A k equal to the number of arguments replaces nothing, which the test of a missing last
        // argument makes use of.
        arguments += i == k ? value : function.required[i];
    }
    // Since pcall takes the function and its arguments separately, coord_sys with k = 1 and "{}"
    // becomes pcall(_hud.coord_sys, 320, {}). The error comes back as text instead of ending the
    // process. If the call succeeds, the result is "no error", which contains none of the expected
    // parts, so an absent check fails the test.
    return RunLua(std::string("local ok, e = pcall(") + function.module + "." + function.name +
                  (arguments.empty() ? "" : ", " + arguments) +
                  ") return ok and 'no error' or tostring(e)");
}

// Gives the Lua functions one player to work on. The messages with "numplayers=1" in the range
// checks depend on there being exactly one.
class LuaApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SharedLuaState();
        // Must precede the last line, which takes players[0] as the player that queries refer to.
        CreatePlayer(0, false);
        console_player = display_player = 0;
        hud_query_player = players[0];
    }
    void TearDown() override
    {
        // Cleared first, so that it never points at a player who has been destroyed.
        hud_query_player = nullptr;
        DestroyAllPlayers();
        FreeAllImageRecords();  // the placeholders of the picture names the calls looked up
    }
};

// Compares each module's table in the running state with the rows above in both directions, so an
// extra function fails just as a missing one does.
TEST_F(LuaApiTest, EveryModuleHoldsExactlyItsFunctions)
{
    std::map<std::string, std::set<std::string>> expected;
    // The suffix matches the entries that ModuleNames returns, so the two sets can be compared
    // directly.
    for (const ApiFunction &function : ApiFunctions())
        expected[function.module].insert(std::string(function.name) + ":function");
    // These counts are written out by hand as a second check: a row entered twice would vanish in
    // the set, but here it leaves the module one short of its number if that was raised for both.
    // The loop goes over this map, so a new module is compared only once it is entered here.
    const std::map<std::string, size_t> sizes = {{"sys", 5},  {"_hud", 51},    {"_player", 69},
                                                 {"_mapobject", 10}, {"_game", 1}, {"_map", 1},
                                                 {"_sector", 1}};
    for (const auto &module : sizes)
    {
        EXPECT_EQ(expected[module.first].size(), module.second) << module.first;
        EXPECT_EQ(ModuleNames(module.first), expected[module.first]) << module.first;
    }
    // Lua's standard math library has no rint, so finding it shows that the engine's addition was
    // made.
    EXPECT_EQ(RunLua("return type(math.rint)"), "function");
    // The API script's copies that HUD scripts use.
    EXPECT_EQ(RunLua("return type(hud.coord_sys) .. type(player.query_weapon) .. "
                     "type(mapobject.count) .. tostring(mapobject.count == _mapobject.count)"),
              "functionfunctionfunctiontrue");
}

// Breaks one argument at a time, first by leaving it out and then by giving it the wrong type,
// while the others keep their samples. The error must name both the argument's number and the type
// it should have.
TEST_F(LuaApiTest, EveryRequiredArgumentIsCheckedByName)
{
    for (const ApiFunction &function : ApiFunctions())
    {
        const std::string full = std::string(function.module) + "." + function.name;
        for (size_t k = 0; k < function.required.size(); k++)
        {
            // Lua counts arguments from 1 and k counts from 0, so k = 1 looks for "bad argument #2
            // to '".
            const std::string number = "bad argument #" + std::to_string(k + 1) + " to '";
            const std::string type = ExpectedType(function.required[k]);
            // Missing: nil in its place (or nothing at all when it is the last one).
            const bool last = k + 1 == function.required.size();
            // Only the missing case is skipped for play_footstep; the wrong type is still tested
            // below.
            if (!(last && std::string(function.name) == "play_footstep"))
            {
                // For the last argument, a copy of the row without it is called, and the index
                // passed lies past the shortened list, so the empty value is never used. An
                // earlier argument can't be dropped that way, because those after it would move
                // up; nil holds its place. With solid_box and k = 1 the arguments are 1, nil, 1, 1
                // and the vector.
                const std::string missing =
                    last ? CallErrorText({function.module, function.name,
                                          std::vector<const char *>(function.required.begin(),
                                                                    function.required.end() - 1)},
                                         function.required.size(), "")
                         : CallErrorText(function, k, "nil");
                // The number and the type are searched for separately, because the function's name
                // stands between them and may be written with or without its table.
                EXPECT_NE(missing.find(number), std::string::npos) << full << " " << missing;
                EXPECT_NE(missing.find(type + " expected"), std::string::npos)
                    << full << " " << missing;
            }
            const std::string wrong = CallErrorText(function, k, WrongValueFor(function.required[k]));
            EXPECT_NE(wrong.find(number), std::string::npos) << full << " " << wrong;
            EXPECT_NE(wrong.find(type + " expected"), std::string::npos) << full << " " << wrong;
        }
    }
}

// Unlike the test above, there is no pcall here, so the error travels out of the script to the
// code that called the hook, which ends the process with code 1.
TEST_F(LuaApiTest, AnArgumentErrorInAHookIsFatalWithLuasMessage)
{
    // Only the definition runs here; the faulty call happens when the hook is called inside the
    // child process. The width is given and the height is not, hence argument 2 and "got no
    // value".
    RunLua("function argument_hook() hud.coord_sys(320) end");
    EXPECT_EXIT(CallLuaGlobalHook("argument_hook"), ::testing::ExitedWithCode(1),
                "Error calling global function argument_hook\n.*bad argument #2 to "
                "'[_a-z.]*coord_sys' \\(number expected, got no value\\)");
    // Replaces the earlier hook of the same name. The first four arguments are valid numbers, so
    // the check gets as far as the table in fifth place.
    RunLua("function argument_hook() mapobject.render_view_tid(0, 0, 320, 200, {}) end");
    EXPECT_EXIT(CallLuaGlobalHook("argument_hook"), ::testing::ExitedWithCode(1),
                "bad argument #5 to '[_a-z.]*render_view_tid' \\(number expected, got table\\)");
}

// These arguments have the right type but a value out of range, so Lua's own check lets them pass
// and the function's check has to stop the script.
TEST_F(LuaApiTest, EveryRangeCheckStopsWithItsMessage)
{
    struct Case
    {
        // Run as a whole chunk, using the module names that HUD scripts use rather than the
        // underscored ones.
        const char *script;
        const char *message;  // a regular expression
    };
    // Many values lie just outside a range, such as 0 where numbering starts at 1. The amount
    // 1e300 doesn't fit an int and is reported as 2147483647, the largest one. Here coord_sys
    // prints 63.5 in full, where COAL cuts it to 63, and draw_num2 reports its field length under
    // draw_number's name.
    const Case cases[] = {
        {"player.ammo(0)", "player.ammo: bad ammo number: 0"},
        {"player.ammomax(100)", "player.ammomax: bad ammo number: 100"},
        {"player.armor(0)", "player.armor: bad armor index: 0"},
        {"player.has_power(17)", "player.has_power: bad powerup number: 17"},
        {"player.power_left(0)", "player.power_left: bad powerup number: 0"},
        {"player.has_key(0)", "player.has_key: bad key number: 0"},
        {"player.ammo_type(0)", "player.ammo_type: bad attack number: 0"},
        {"player.ammo_pershot(5)", "player.ammo_pershot: bad attack number: 5"},
        {"player.clip_ammo(5)", "player.clip_ammo: bad attack number: 5"},
        {"player.clip_size(0)", "player.clip_size: bad attack number: 0"},
        {"player.has_weapon_slot(-1)", "player.has_weapon_slot: bad slot number: -1"},
        {"player.inventory(0)", "player.inventory: bad inv number: 0"},
        {"player.inventorymax(100)", "player.inventorymax: bad inv number: 100"},
        {"player.counter(0)", "player.counter: bad counter number: 0"},
        {"player.counter_max(100)", "player.counter_max: bad counter number: 100"},
        {"player.set_counter(0, 1)", "player.set_counter: bad counter number: 0"},
        {"player.set_counter(1, -1)", "player.set_counter: target amount cannot be negative!"},
        {"player.set_counter(1, 1e300)",
         "player.set_counter: target amount 2147483647 exceeds limit for counter number 1"},
        {"player.use_inventory(100)", "player.use_inventory: bad inventory number: 100"},
        {"player.play_footstep()", "player.play_footstep: No flat name given!"},
        {"player.set_who(2)", "player.set_who: bad index value: 2 \\(numplayers=1\\)"},
        {"hud.set_render_who(-1)", "hud.set_render_who: bad index value: -1 \\(numplayers=1\\)"},
        {"hud.coord_sys(63.5, 200)", "Bad hud.coord_sys size: 63.500000x200.000000"},
        {"hud.set_scale(-1)", "hud.set_scale: Bad scale value: -1.000"},
        {"hud.automap_color(0, vec3(0, 0, 0))", "hud.automap_color: bad color number: 0"},
        {"hud.automap_option(8, 0)", "hud.automap_option: bad option number: 8"},
        {"hud.draw_number(0, 0, 0, 5, 0)", "hud.draw_number: bad field length: 0"},
        {"hud.draw_num2(0, 0, 21, 5)", "hud.draw_number: bad field length: 21"},
        {"sys.error('a script stops')", "a script stops"},
        {"player.query_object(1024, 8)", "player.query_object: bad whatInfo number: 8"},
        {"player.query_weapon(1024, 0)", "player.query_weapon: bad whatInfo number: 0"},
        {"player.query_weapon(1024, 1, 2)", "player.query_weapon: bad secAttackInfo number: 2"},
    };
    // Each script runs in its own child process, so one fatal stop doesn't keep the remaining
    // cases from running, and nothing a script changes reaches the next.
    for (const Case &c : cases)
        EXPECT_EXIT(RunLua(c.script), ::testing::ExitedWithCode(1), c.message) << c.script;
}
}  // namespace
