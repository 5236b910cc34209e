// The COAL natives against the script API's lists: every name registered once and declared
// by the shipped coal_api.mq; the core natives on tables of cases; COAL's own argument rules
// (a missing argument, set_counter's count, math.log's input); and the printer's cut.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <string>

#include "coal/coal_machine.h"
#include "morv/script/coal_core.h"
#include "morv/script/coal_hud.h"
#include "morv/script/coal_player.h"
#include "morv/script/coal_vm.h"
#include "morv/test_support.h"

namespace
{
using ::testing::HasSubstr;

// The script API's functions by module, as the modules list them.
const char *const kSysNames[] = {"error", "print", "debug_print", "morv_version"};
const char *const kMathNames[] = {"rint", "floor", "ceil", "random", "random2", "cos", "sin",
                                  "tan",  "acos",  "asin", "atan",   "atan2",   "log"};
const char *const kStringsNames[] = {"len", "sub", "tonumber", "find"};
const char *const kHudNames[] = {"coord_sys",
                                 "text_font",
                                 "text_color",
                                 "set_scale",
                                 "set_alpha",
                                 "set_render_who",
                                 "solid_box",
                                 "solid_line",
                                 "thin_box",
                                 "gradient_box",
                                 "draw_image",
                                 "stretch_image",
                                 "scroll_image",
                                 "tile_image",
                                 "draw_text",
                                 "draw_number",
                                 "draw_num2",
                                 "automap_color",
                                 "automap_option",
                                 "automap_zoom",
                                 "automap_player_arrow",
                                 "render_automap",
                                 "render_world",
                                 "game_mode",
                                 "game_name",
                                 "game_skill",
                                 "map_name",
                                 "map_title",
                                 "map_author",
                                 "which_hud",
                                 "check_automap",
                                 "get_time",
                                 "game_paused",
                                 "erraticism_active",
                                 "time_stop_active",
                                 "screen_aspect",
                                 "get_image_width",
                                 "get_image_height",
                                 "get_text_width",
                                 "lookup_LDF",
                                 "get_average_color",
                                 "get_average_top_border_color",
                                 "get_average_bottom_border_color",
                                 "get_lightest_color",
                                 "get_darkest_color",
                                 "get_average_hue",
                                 "play_sound",
                                 "kill_sound",
                                 "rts_enable",
                                 "rts_disable",
                                 "rts_isactive"};
const char *const kPlayerNames[] = {"num_players",
                                    "set_who",
                                    "is_bot",
                                    "get_name",
                                    "get_pos",
                                    "get_angle",
                                    "get_mlook",
                                    "health",
                                    "armor",
                                    "total_armor",
                                    "has_power",
                                    "power_left",
                                    "has_key",
                                    "air_in_lungs",
                                    "ammo",
                                    "ammomax",
                                    "main_ammo",
                                    "ammo_type",
                                    "ammo_pershot",
                                    "clip_ammo",
                                    "clip_size",
                                    "clip_is_shared",
                                    "has_weapon",
                                    "has_weapon_slot",
                                    "cur_weapon",
                                    "cur_weapon_slot",
                                    "weapon_state",
                                    "is_swimming",
                                    "under_water",
                                    "is_jumping",
                                    "is_crouching",
                                    "on_ground",
                                    "is_using",
                                    "is_action1",
                                    "is_action2",
                                    "is_attacking",
                                    "is_rampaging",
                                    "is_grinning",
                                    "is_zoomed",
                                    "is_outside",
                                    "move_speed",
                                    "hurt_by",
                                    "hurt_mon",
                                    "hurt_pain",
                                    "hurt_dir",
                                    "hurt_angle",
                                    "kills",
                                    "items",
                                    "secrets",
                                    "time",
                                    "map_enemies",
                                    "map_items",
                                    "map_secrets",
                                    "frags",
                                    "sector_tag",
                                    "sector_light",
                                    "floor_flat",
                                    "sector_floor_height",
                                    "sector_ceiling_height",
                                    "play_footstep",
                                    "inventory",
                                    "inventorymax",
                                    "counter",
                                    "counter_max",
                                    "set_counter",
                                    "use_inventory",
                                    "rts_enable_tagged",
                                    "query_object",
                                    "query_weapon"};
const char *const kMapObjectNames[] = {"query_tagged", "query_tid", "count", "render_view_tag",
                                       "render_view_tid"};

// One row of kModules. The names array decays to a pointer here, so its length has to travel
// beside it.
struct ModuleList
{
    const char *module;
    const char *const *names;
    size_t count;
};

// Takes the array itself, since sizeof on a pointer would give a wrong count. For kStringsNames it
// divides the size of four pointers by the size of one, giving 4.
#define MORV_MODULE(module, names)                      \
    {                                                   \
        module, names, sizeof(names) / sizeof(names[0]) \
    }
const ModuleList kModules[] = {
    MORV_MODULE("sys", kSysNames),         MORV_MODULE("math", kMathNames),
    MORV_MODULE("strings", kStringsNames), MORV_MODULE("hud", kHudNames),
    MORV_MODULE("player", kPlayerNames),   MORV_MODULE("mapobject", kMapObjectNames),
};

// Joins module and function with a dot, for example "strings.len". A name listed twice in one
// module collapses in the set, so the caller's check of the size notices it.
std::set<std::string> ExpectedNatives()
{
    std::set<std::string> names;
    for (const ModuleList &list : kModules)
        for (size_t i = 0; i < list.count; i++)
            names.insert(std::string(list.module) + "." + list.names[i]);
    return names;
}

// The path starts at the source directory fixed when the test is built, so the tests read the API
// script of the source tree whatever the working directory is.
std::string ApiText()
{
    return ReadTextFile(std::string(MORV_SOURCE_DIR) + "/morv_defs/coal_api.mq");
}

// "module.name" of every native declaration of the text.
std::set<std::string> DeclaredNatives(const std::string &text)
{
    std::set<std::string> names;
    // Anchored at the first column, so an indented module line isn't recognised.
    const std::regex module_line("^module (\\w+)");
    // The function's head and "= native" must stand on one line to match; a declaration spread
    // over several lines would be missing from the result. Under "module strings", an indented
    // "function len(s : string) : float = native" gives "strings.len".
    const std::regex native_line("^\\s*function (\\w+)\\(.*= native");
    std::string module_name;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        // A last line without a newline runs to the end of the text. The step past it then puts
        // start at size + 1, which ends the loop.
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        std::smatch match;
        // A line that opens a module is not searched for natives as well, so a module written on a
        // single line would add no names.
        if (std::regex_search(line, match, module_line))
            module_name = match[1];
        else if (std::regex_search(line, match, native_line))
            names.insert(module_name + "." + match[1].str());
        start = end + 1;
    }
    return names;
}

// Lets unique_ptr hand the machine back through coal::DeleteVM, the counterpart of CreateVM,
// instead of using plain delete.
struct DeleteMachine
{
    void operator()(coal::CoalMachine *machine) const { coal::DeleteVM(machine); }
};
using MachinePointer = std::unique_ptr<coal::CoalMachine, DeleteMachine>;

// Builds a separate machine with all three groups of natives and gives its ownership to the
// caller. No script is compiled yet, so each caller chooses which declarations the natives are
// used with.
MachinePointer MachineWithNatives()
{
    // The cast isn't checked at run time; it relies on CreateVM making a CoalMachine.
    MachinePointer machine(static_cast<coal::CoalMachine *>(coal::CreateVM()));
    machine->SetPrinter(COALPrinter);
    RegisterCOALCoreNatives(machine.get());
    RegisterCOALHudNatives(machine.get());
    RegisterCOALPlayerNatives(machine.get());
    return machine;
}

// Compares three sources: the lists above, the natives registered in the machine and the
// declarations in the API script. A new native has to be added to all of them, and the two totals
// below raised.
TEST(CoalNatives, EveryApiFunctionIsRegisteredOnceAndDeclaredByTheApi)
{
    const std::set<std::string> expected = ExpectedNatives();
    // The modules add up as 4 + 13 + 4 + 51 + 69 + 5. This stops the test at once, because the
    // comparisons below mean little if the lists themselves are off.
    ASSERT_EQ(expected.size(), 146u);
    MachinePointer machine = MachineWithNatives();
    // The lookups below only show that each expected name is present. The equal count adds the
    // other direction, leaving no room for a native that the lists don't have.
    EXPECT_EQ(machine->NativeCount(), 146);
    for (const std::string &name : expected)
        EXPECT_GE(machine->FindNative(name.c_str(), nullptr), 0) << name;
    const std::string api = ApiText();
    // Comparing whole sets catches both a native the script forgets to declare and a declaration
    // that has no entry in the lists.
    EXPECT_EQ(DeclaredNatives(api), expected);
    machine->CompileFile(api.c_str(), "coal_api.mq");
    // The variables and empty hooks are there; draw_all is the HUD script's.
    EXPECT_DOUBLE_EQ(machine->GetFloat("hud", "x_right"), 320);
    EXPECT_DOUBLE_EQ(machine->GetFloat("hud", "universal_y_adjust"), 0);
    EXPECT_DOUBLE_EQ(machine->GetVectorZ("player", "inventory_event_handler"), 0);
    // This write has no expectation of its own; it only has to complete against the compiled
    // script.
    machine->SetFloat("sys", "gametic", 5);
    // A function that exists has an index above 0, since 0 is the answer for an absent one, as
    // draw_all shows below. Native indexes differ: there 0 is already a valid find.
    for (const char *hook : {"new_game", "load_game", "save_game", "begin_level", "end_level"})
        EXPECT_GT(machine->FindFunction(hook), 0) << hook;
    EXPECT_EQ(machine->FindFunction("draw_all"), 0);
}

// The text member selects the kind of case. When it isn't null the result is compared as a string
// and the number is ignored.
struct CoreCase
{
    const char *expression;  // a string expression, or a float one when `number` is used
    const char *text;        // expected text, null for a float case
    double number;
};

// Wraps each expression in a small script that assigns it to a global, runs main and reads the
// global back, so the arguments and the result pass through the COAL machine as they would in a
// real script.
TEST(CoalNatives, CoreNativesOnTablesOfCases)
{
    // Positions in sub count from 1 and include both ends: 2 to 4 of "hello" is "ell", and -3 to
    // -1 counts from the end, giving "llo". Fractions are cut, so 2.9 and 3.9 act as 2 and 3. In
    // contrast find counts from 0, so "lo" is at 3, and -1 means not found. Angles are in degrees,
    // and atan2 takes x before y, which makes (0, 1) 90. The random cases store a comparison,
    // which is 1 when it holds.
    const CoreCase cases[] = {
        {"strings.sub(\"hello\", 2, 4)", "ell", 0},
        {"strings.sub(\"hello\", -3, -1)", "llo", 0},
        {"strings.sub(\"hi\", 2, 1)", "", 0},
        {"strings.sub(\"hi\", 0, 99)", "hi", 0},
        {"strings.sub(\"hello\", 2.9, 3.9)", "el", 0},
        {"strings.sub(\"\", 1, 1)", "", 0},
        {nullptr, nullptr, 0},
        {"strings.find(\"hello\", \"lo\")", nullptr, 3},
        {"strings.find(\"hello\", \"z\")", nullptr, -1},
        {"strings.find(\"hello\", \"\")", nullptr, 0},
        {"strings.len(\"hello\")", nullptr, 5},
        {"strings.tonumber(\"12abc\")", nullptr, 12},
        {"strings.tonumber(\"  2.5e1\")", nullptr, 25},
        {"strings.tonumber(\"abc\")", nullptr, 0},
        {"math.rint(2.5)", nullptr, 3},
        {"math.rint(-2.5)", nullptr, -3},
        {"math.floor(-1.5)", nullptr, -2},
        {"math.ceil(1.25)", nullptr, 2},
        {"math.atan2(0, 1)", nullptr, 90},
        {"math.atan2(1, 0)", nullptr, 0},
        {"math.cos(180)", nullptr, -1},
        {"math.asin(1)", nullptr, 90},
        {"math.log(1)", nullptr, 0},
        {"math.random2() < 11", nullptr, 1},
        {"math.random() < 1", nullptr, 1},
    };
    for (const CoreCase &c : cases)
    {
        // The empty row parts the string cases from the float ones. It must be skipped before the
        // script is built, because adding a null pointer to a std::string is undefined.
        if (c.expression == nullptr)
            continue;
        // Every case gets its own machine, so the globals t and r and the function main are never
        // defined twice in one machine.
        MachinePointer machine = MachineWithNatives();
        const std::string api = ApiText();
        machine->CompileFile(api.c_str(), "coal_api.mq");
        // Declares both globals and assigns just one. The case strings.len("hello") becomes
        // "function main() = { r = strings.len("hello") }", and r is then expected to be 5.
        const std::string text = std::string("var t : string\nvar r\nfunction main() = { ") +
                                 (c.text != nullptr ? "t = " : "r = ") + c.expression + " }\n";
        machine->CompileFile(text.c_str(), "case.mq");
        machine->Execute(machine->FindFunction("main"));
        if (c.text != nullptr)
            EXPECT_STREQ(machine->GetString(nullptr, "t"), c.text) << c.expression;
        else
            EXPECT_NEAR(machine->GetFloat(nullptr, "r"), c.number, 1e-12) << c.expression;
    }
}

// Has the variadic shape a printer needs and reads none of its arguments, so whatever the machine
// prints through it is dropped.
void IgnorePrinted(const char *, ...) {}

// Meant to run inside EXPECT_EXIT, whose child process the script's error ends. If the script
// raises no error the function simply returns, and the expectation fails because the child didn't
// exit as required.
void RunAfterApi(const std::string &text)
{
    MachinePointer machine = MachineWithNatives();
    machine->SetPrinter(IgnorePrinted);
    const std::string api = ApiText();
    machine->CompileFile(api.c_str(), "coal_api.mq");
    // The name given here is the one error messages show. The API script is compiled separately,
    // so line numbers count from the start of this text alone.
    machine->CompileFile(text.c_str(), "case.mq");
    machine->Execute(machine->FindFunction("main"));
}

// Leaves the API script out so that the text can declare a native with a signature of its own,
// such as an optional argument.
void RunWithoutApi(const std::string &text)
{
    MachinePointer machine = MachineWithNatives();
    machine->CompileFile(text.c_str(), "case.mq");
    machine->Execute(machine->FindFunction("main"));
}

// GoogleTest runs suites whose names end in DeathTest before the others, which keeps the forking
// of child processes away from whatever later tests start.
TEST(CoalNativesDeathTest, ArgumentRulesStopWithTheirTexts)
{
    // Must come before the first EXPECT_EXIT, because each child process takes its environment
    // from this one. The last argument replaces a value that is already set.
    setenv("MORVANE_NO_ERROR_BOX", "1", 1);
    // Each names the script's function and the line of the statement that called it.
    EXPECT_EXIT(RunAfterApi("function main() =\n{\n    var x = math.log(0)\n}"),
                ::testing::ExitedWithCode(1),
                HasSubstr("math.log: illegal input: 0 in main() at case.mq:3"));
    EXPECT_EXIT(RunAfterApi("function main() = { player.set_counter(1) }"),
                ::testing::ExitedWithCode(1),
                HasSubstr("player.set_counter: wrong number of arguments given"));
    EXPECT_EXIT(RunAfterApi("function main() = { player.use_inventory() }"),
                ::testing::ExitedWithCode(1),
                HasSubstr("player.use_inventory: can't parse inventory number!"));
    EXPECT_EXIT(RunAfterApi("function main() = { var s : string = player.query_object(10) }"),
                ::testing::ExitedWithCode(1),
                HasSubstr("player.query_object: can't parse WhatInfo!"));
    // The expected text spells the module mapobjects, while scripts call it mapobject; the match
    // depends on that spelling.
    EXPECT_EXIT(RunAfterApi("function main() = { var s = mapobject.count() }"),
                ::testing::ExitedWithCode(1),
                HasSubstr("mapobjects.count: can't parse thing id/type!"));
    EXPECT_EXIT(RunAfterApi("function f() =\n{\n    hud.coord_sys(63.9,\n        200)\n}\n"
                            "function main() = { f() }"),
                ::testing::ExitedWithCode(1),
                HasSubstr("Bad hud.coord_sys size: 63x200 in f() at case.mq:3"));
    // An add-on may declare a native its own way: a left-out argument, or a number where
    // the native reads a text, is a missing argument.
    EXPECT_EXIT(
        RunWithoutApi("module strings { function len(optional s : string) : float = native }\n"
                      "function main() = { var n = strings.len() }"),
        ::testing::ExitedWithCode(1),
        HasSubstr("strings.len: missing argument 1 in main() at case.mq:2"));
    // The parameter p is declared without a type, so the number 123456 gets as far as the native,
    // which wants text there. Arguments are counted from 1, so it is reported as number 2.
    EXPECT_EXIT(RunWithoutApi("module strings { function find(s : string, p) : float = native }\n"
                              "function main() = { var n = strings.find(\"abc\", 123456) }"),
                ::testing::ExitedWithCode(1), HasSubstr("strings.find: missing argument 2"));
}

// The program's own VM, where the script API's checks (shared with Lua) stop through the
// running native too.
void RunInProgramVm(const std::string &text)
{
    // Has to come first, since the lines below work on the global coal_vm. Inside EXPECT_EXIT this
    // happens in the child, so the test process keeps its own coal_vm as it was.
    StartCOALVM();
    coal_vm->SetPrinter(IgnorePrinted);
    const std::string api = ApiText();
    coal_vm->CompileFile(api.c_str(), "coal_api.mq");
    coal_vm->CompileFile(text.c_str(), "case.mq");
    coal_vm->Execute(coal_vm->FindFunction("main"));
}

TEST(CoalNativesDeathTest, SharedArgumentChecksNameTheScriptLine)
{
    setenv("MORVANE_NO_ERROR_BOX", "1", 1);
    // The messages become part of a regular expression, so a character with a special meaning
    // there needs escaping; a plain dot matches itself among others.
    const struct
    {
        const char *call;
        const char *message;
    } cases[] = {
        {"hud.automap_color(99, '1 1 1')", "hud.automap_color: bad color number: 99"},
        {"hud.set_scale(0)", "hud.set_scale: Bad scale value: 0.000"},
        {"player.set_who(-1)", "player.set_who: bad index value: -1"},
    };
    // The call is put on the third line, after the head of f and its brace, which is why every
    // case expects "in f() at case.mq:3".
    for (const auto &c : cases)
        EXPECT_EXIT(RunInProgramVm(std::string("function f() =\n{\n    ") + c.call +
                                   "\n}\nfunction main() = { f() }"),
                    ::testing::ExitedWithCode(1),
                    ::testing::ContainsRegex(std::string(c.message) + ".* in f\\(\\) at case.mq:3"))
            << c.call;
}

TEST(CoalPrinter, LongMessagesAreCutTo1023Characters)
{
    // Has to exist before the printer is called, so that it can collect the message.
    MessageCapture capture;
    // Well over the limit, so 977 of the 2000 characters must be dropped.
    const std::string message(2000, 'x');
    COALPrinter("%s", message.c_str());
    EXPECT_THAT(capture.Text(), HasSubstr("COAL: " + std::string(1023, 'x')));
    // Together the two expectations fix the length exactly: a run of 1023 is present and one of
    // 1024 is not. The "COAL: " in front isn't part of the 1023.
    EXPECT_THAT(capture.Text(), ::testing::Not(HasSubstr(std::string(1024, 'x'))));
}
}  // namespace
