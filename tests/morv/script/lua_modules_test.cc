// The rules of the script modules as scripts see them: math.rint, the HUD module's colours,
// numbers, drawing-state checks and queries, and the player module on fixture player records.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <lua.hpp>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ddf/thing_definition.h"
#include "ddf/weapon.h"
#include "kri/string_utilities.h"
#include "morv/core/console.h"
#include "morv/core/game_settings.h"
#include "morv/core/settings.h"
#include "morv/core/window.h"
#include "morv/images/image_animations.h"
#include "morv/images/image_records.h"
#include "morv/rts/rts_commands.h"
#include "morv/rts/rts_menu.h"
#include "morv/rts/rts_reader.h"
#include "morv/rts/rts_triggers.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/player.h"
#include "morv/screens/menus.h"
#include "morv/script/compat/lua_compat.h"
#include "morv/script/lua_test_support.h"
#include "morv/script/script_api.h"
#include "morv/test_support.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"

namespace
{
// The script is a Lua expression, not a statement, because ExpectScriptResults puts "return " in
// front of it. The expected text is what the result prints as, so an integer 3 and a float 3.0 are
// told apart.
struct TextCase
{
    const char *script;
    const char *expected;
};

// Runs "return math.rint(2.5)" for the entry "math.rint(2.5)" and compares the text that comes
// back. A mismatch does not stop the loop, so the script is printed with it to show which entry
// failed.
void ExpectScriptResults(const std::vector<TextCase> &cases)
{
    for (const TextCase &c : cases)
        EXPECT_EQ(RunLua(std::string("return ") + c.script), c.expected) << c.script;
}

struct FatalCase
{
    const char *script;
    const char *message;  // a regular expression
};

// EXPECT_EXIT runs the script in a child process, so the exit with code 1 leaves the test program
// alive and nothing the script changed reaches the next case. The message is searched for in the
// child's error output as a regular expression, which is why literal brackets are escaped in the
// tables.
void ExpectFatal(const std::vector<FatalCase> &cases)
{
    for (const FatalCase &c : cases)
        EXPECT_EXIT(RunLua(c.script), ::testing::ExitedWithCode(1), c.message) << c.script;
}

TEST(ScriptMath, RintRoundsHalvesAwayFromZeroToIntegers)
{
    // The two halves rule out other roundings: half-to-even would turn 2.5 into 2, and adding a
    // half before taking the floor would turn -2.5 into -2. Numbers beyond the int range end at
    // its limits, and 0/0, which is not a number, gives 0.
    ExpectScriptResults({
        {"math.rint(2.5)", "3"},
        {"math.rint(-2.5)", "-3"},
        {"math.rint(2.4)", "2"},
        {"math.type(math.rint(2.5))", "integer"},
        {"math.rint(1e300)", "2147483647"},
        {"math.rint(-1e300)", "-2147483648"},
        {"math.rint(0/0)", "0"},
    });
}

TEST(ScriptNumbers, SaturateIntoTheIntRange)
{
    EXPECT_EQ(ScriptNumberToInt(3.9), 3);
    // The fraction is cut off towards zero; a floor would give -4 here.
    EXPECT_EQ(ScriptNumberToInt(-3.9), -3);
    EXPECT_EQ(ScriptNumberToInt(1e10), 2147483647);
    // The lowest int is written as a difference because the literal 2147483648 does not fit an
    // int, so its negation would have a wider type.
    EXPECT_EQ(ScriptNumberToInt(-1e10), -2147483647 - 1);
    EXPECT_EQ(ScriptNumberToInt(std::nan("")), 0);
    EXPECT_EQ(ScriptNumberToInt(INFINITY), 2147483647);
}

TEST(ScriptColours, VectorsBecomePackedColours)
{
    struct Case
    {
        double r, g, b;
        uint32_t expected;
    };
    // Red fills the highest byte, then green, blue and a full alpha of 0xFF: 255, 128 and 0.9
    // become FF, 80, 00 and FF. The first case would pack to 0x01FEFEFF, the value that stands for
    // no colour, so green and blue move up to 255 and the colour stays a real one.
    const Case cases[] = {
        {1, 254, 254, 0x01FFFFFF},    // would equal the no-colour value
        {-1, 0, 0, 0x01FEFEFF},       // no colour
        {300, -5, 10, 0xFF000AFF},    // clamped components
        {255, 128, 0.9, 0xFF8000FF},  // truncated
        {1e300, std::nan(""), 0, 0xFF0000FF},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VectorToColour(c.r, c.g, c.b), c.expected) << c.r << " " << c.g << " " << c.b;
}

TEST(ScriptNumbersOnTheHud, KeepTheLastDigitsOfTheField)
{
    struct Case
    {
        int length, number;
        const char *expected;
    };
    // With more digits than places the front ones go: 12345 in three places leaves "345", and 100
    // in two leaves "00", zeros included. Negative numbers follow another path: -7 gives just the
    // minus sign in two places and an empty text in one.
    const Case cases[] = {
        {3, 12345, "345"}, {2, -7, "-"},   {1, -7, ""}, {3, 0, "0"}, {20, 2147483647, "2147483647"},
        {3, 100, "100"},   {2, 100, "00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatHudNumber(c.length, c.number), c.expected) << c.length << " " << c.number;
    // A length of 20 is accepted in the table above, so 21 is the first one refused. From a script
    // the length is first brought into the int range, which is why 1e300 is reported as
    // 2147483647.
    EXPECT_EXIT(FormatHudNumber(21, 1), ::testing::ExitedWithCode(1),
                "hud.draw_number: bad field length: 21");
    EXPECT_EXIT(RunLua("hud.draw_number(0, 0, 1e300, 5, 1)"), ::testing::ExitedWithCode(1),
                "hud.draw_number: bad field length: 2147483647");
}

TEST(ScriptText, ReplaceAllNeverRescansAReplacement)
{
    EXPECT_EQ(ReplaceAll("IMP_LORD_X", "_", " "), "IMP LORD X");
    // The search goes on behind each inserted text, so three matches give six letters. A search
    // that looked at its own output again would find another "a" each time and not end.
    EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
    // An empty search text matches nothing and leaves the text as it was, instead of matching at
    // each position.
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
}

// ---- The HUD module --------------------------------------------------------------------

class HudModuleTest : public ::testing::Test
{
protected:
    // The Lua state is shared between tests, and so are the engine's globals. Console and display
    // player are set again here because NewGameHookAsksAboutTheNewConsolePlayer leaves both at 2,
    // a slot that this setup does not fill.
    void SetUp() override
    {
        SharedLuaState();
        CreatePlayer(0, false);
        console_player = display_player = 0;
    }
    // Players and the deathmatch setting outlive a test unless they are put back;
    // GameModeFollowsDeathmatchAndPlayers, for one, ends with deathmatch at -1.
    void TearDown() override
    {
        DestroyAllPlayers();
        deathmatch = 0;
    }
};

// The scripts reach the live triggers by tag name: the HUD's enable, disable and query, the
// player's tagged enable, and an inventory item that starts its INVENTORYnn triggers once.
TEST_F(HudModuleTest, TriggerTagNamesAreEnabledDisabledAndAskedFor)
{
    // The order matters: old scripts are dropped, the text is parsed, and then the triggers of
    // MAP01 are spawned, which fills active_triggers. The map name given to the spawn is the one
    // in START_MAP. Both triggers start disabled, so a later "true" comes from the calls under
    // test.
    RtsClearEverything();
    RtsParseText("START_MAP MAP01\nRADIUS_TRIGGER 0 0 1\nTAGGED_DISABLED\nTAG door_a\n"
                 "LABEL a\nEND_RADIUS_TRIGGER\nRADIUS_TRIGGER 0 0 1\nTAGGED_DISABLED\n"
                 "TAG INVENTORY05\nLABEL b\nEND_RADIUS_TRIGGER\nEND_MAP\n",
                 "t.rts");
    RtsSpawnMapTriggers("MAP01");
    ASSERT_NE(active_triggers, nullptr);
    EXPECT_EQ(RunLua("return hud.rts_isactive('door_a')"), "false");
    // The tag is enabled in lower case and asked for in upper case, so the lookup has to ignore
    // case. The script variant in the player module is tried with mixed case further down.
    EXPECT_EQ(RunLua("hud.rts_enable('door_a') return hud.rts_isactive('DOOR_A')"), "true");
    EXPECT_EQ(RunLua("hud.rts_disable('door_a') return hud.rts_isactive('door_a')"), "false");
    EXPECT_EQ(RunLua("return hud.rts_isactive('')"), "false");
    EXPECT_EQ(RunLua("player.rts_enable_tagged('Door_A') return hud.rts_isactive('door_a')"),
              "true");

    hud_query_player = players[0];
    // Scripts count inventory items from 1 and the record counts from 0, so use_inventory(5) takes
    // from entry 4 and starts the trigger tagged INVENTORY05.
    players[0]->inventory_[4].num = 1;
    RunLua("player.use_inventory(5)");
    EXPECT_EQ(players[0]->inventory_[4].num, 0);
    EXPECT_EQ(RunLua("return hud.rts_isactive('INVENTORY05')"), "true");
    // While that trigger runs, a second use takes nothing.
    players[0]->inventory_[4].num = 1;
    RunLua("player.use_inventory(5)");
    EXPECT_EQ(players[0]->inventory_[4].num, 1);
    hud_query_player = nullptr;
    RtsClearEverything();
}

TEST_F(HudModuleTest, ArgumentChecksStopWithTheirTexts)
{
    // Width and height are checked apart: 63 fails beside a good height and 10 beside a good
    // width. The 0/0 case leaves the number out of its pattern, since the way such a value is
    // printed differs between platforms. Index 2 is refused here because one player exists; the
    // next test shows that an index equal to the count is accepted.
    ExpectFatal({
        {"hud.coord_sys(63, 200)", "Bad hud.coord_sys size: 63.000000x200.000000"},
        {"hud.coord_sys(320, 10)", "Bad hud.coord_sys size: 320.000000x10.000000"},
        {"hud.set_scale(0)", "hud.set_scale: Bad scale value: 0.000"},
        {"hud.set_scale(0/0)", "hud.set_scale: Bad scale value"},
        {"hud.automap_color(14, vec3(1, 2, 3))", "hud.automap_color: bad color number: 14"},
        {"hud.automap_color(0, vec3(1, 2, 3))", "hud.automap_color: bad color number: 0"},
        {"hud.automap_option(0, 1)", "hud.automap_option: bad option number: 0"},
        {"hud.automap_option(8, 1)", "hud.automap_option: bad option number: 8"},
        {"hud.set_render_who(2)", "hud.set_render_who: bad index value: 2 \\(numplayers=1\\)"},
        {"hud.set_render_who(-1)", "hud.set_render_who: bad index value: -1"},
        {"player.set_who(2)", "player.set_who: bad index value: 2 \\(numplayers=1\\)"},
        {"hud.text_color(5)", "bad argument #1 to 'text_color'"},
        {"hud.text_color({1, 'x', 3})", "vector element is not a number"},
    });
}

TEST_F(HudModuleTest, PlayerSelectionAcceptsThePlayerCount)
{
    // Slots 0 and 3 are now in use, so the count is 2 while the highest slot is 3. A positive
    // index picks the n-th player in use and not the slot of that number: 2 leads to players[3]
    // and 1 to players[0]. Zero stands for the console player.
    CreatePlayer(3, false);
    RunLua("hud.set_render_who(2); player.set_who(2)");
    EXPECT_EQ(hud_render_player, players[3]);
    EXPECT_EQ(hud_query_player, players[3]);
    RunLua("player.set_who(1)");
    EXPECT_EQ(hud_query_player, players[0]);
    RunLua("player.set_who(0)");
    EXPECT_EQ(hud_query_player, players[console_player]);
}

TEST_F(HudModuleTest, AutomapOverridesAreClampedAndLastOneFrame)
{
    // The draw hook calls the script's draw_all. An empty one shows that the overrides are reset
    // by the hook itself and not by anything a script draws.
    RunLua("function draw_all() end");
    RunLua("hud.automap_zoom(0.05)");
    EXPECT_FLOAT_EQ(automap_overrides.zoom, 0.2f);
    // Option n is bit n - 1, and its value picks the mask: option 1 with 0 puts 1 into
    // options_to_clear, option 3 with 1 puts 4 into options_to_set. The zoom is held between 0.2
    // and 100, and -1 after the hook means that no zoom is asked for.
    RunLua("hud.automap_zoom(500); hud.automap_option(1, 0); hud.automap_option(3, 1)");
    EXPECT_FLOAT_EQ(automap_overrides.zoom, 100.0f);
    EXPECT_EQ(automap_overrides.options_to_clear, 1);
    EXPECT_EQ(automap_overrides.options_to_set, 4);
    RunLuaDrawAllHook();
    EXPECT_FLOAT_EQ(automap_overrides.zoom, -1.0f);
    EXPECT_EQ(automap_overrides.options_to_clear, 0);
    EXPECT_EQ(automap_overrides.options_to_set, 0);
}

TEST_F(HudModuleTest, DrawAllSetsTheHudPlayersAndClearsTheInventoryButtons)
{
    // The buttons are set inside draw_all and read back after the hook, so they must be cleared
    // once draw_all has run; clearing them before it would leave ones. The expected text is three
    // times "0.0" without a separator.
    RunLua("function draw_all() player.inventory_event_handler = vec3(1, 1, 1) end");
    hud_query_player = hud_render_player = nullptr;
    RunLuaDrawAllHook();
    EXPECT_EQ(hud_query_player, players[0]);
    EXPECT_EQ(hud_render_player, players[0]);
    EXPECT_EQ(RunLua("local v = player.inventory_event_handler return v[1] .. v[2] .. v[3]"),
              "0.00.00.0");
}

// The players of a game are freed when the next one begins: the HUD then asks about no
// player, every player query answers empty, and new_game asks about the new console player.
TEST_F(HudModuleTest, NewGameHookAsksAboutTheNewConsolePlayer)
{
    // Both pointers are aimed at the player about to be freed, so DestroyAllPlayers has to null
    // them itself. Left alone, they would point into freed memory and the queries that follow
    // would read it.
    hud_query_player = hud_render_player = players[0];
    DestroyAllPlayers();
    EXPECT_EQ(hud_query_player, nullptr);
    EXPECT_EQ(hud_render_player, nullptr);
    // Every player function but those that choose a player or play a sound, with arguments
    // every one of them takes.
    EXPECT_EQ(RunLua("local skipped = {set_who = true, play_footstep = true}\n"
                     "local answered = 0\n"
                     "for name, f in pairs(_player) do\n"
                     "  if not skipped[name] then f(1, 1, 0); answered = answered + 1 end\n"
                     "end\n"
                     "return answered .. ' ' .. player.health() .. ' ' .. player.get_name()"),
              "67 0 ");

    // The new game has its player in slot 2 and none in slot 0, so a hook that simply took the
    // first slot would be noticed.
    CreatePlayer(2, false);
    console_player = display_player = 2;
    players[2]->health_ = 77;
    // The answers are kept in the global "seen" while new_game runs. It holds 77 and the name only
    // if the query player was chosen before the script's function was called, so this checks the
    // order as well as the pointer.
    RunLua("function new_game() seen = player.health() .. ' ' .. player.get_name() end");
    RunLuaNewGameHook();
    EXPECT_EQ(hud_query_player, players[2]);
    EXPECT_EQ(RunLua("return seen"), "77 " + std::string(players[2]->player_name_));
}

TEST_F(HudModuleTest, FontNamesWithoutADefinitionLeaveTheFont)
{
    EXPECT_EQ(RunLua("return hud.text_font('NOSUCH')"), "false");
}

TEST_F(HudModuleTest, GameModeFollowsDeathmatchAndPlayers)
{
    EXPECT_EQ(RunLua("return hud.game_mode()"), "sp");
    CreatePlayer(1, false);
    EXPECT_EQ(RunLua("return hud.game_mode()"), "coop");
    deathmatch = 2;
    EXPECT_EQ(RunLua("return hud.game_mode()"), "dm");
    // Two players are in the game here, yet the mode is "sp": the number of players decides
    // between "sp" and "coop" while deathmatch is 0, a positive value means "dm", and a negative
    // one gives "sp" whatever the count.
    deathmatch = -1;
    EXPECT_EQ(RunLua("return hud.game_mode()"), "sp");
}

TEST_F(HudModuleTest, GamePausedByAnyHoldingFlag)
{
    bool *const flags[] = {&paused, &menu_active, &rts_menu_active, &time_stop_active,
                           &erraticism_active};
    EXPECT_EQ(RunLua("return hud.game_paused()"), "false");
    // Each flag is raised alone and lowered before the next, so each has to pause the game without
    // help from the others. console_visible is set as a number, not a bool, and gets its own check
    // after the loop.
    for (bool *flag : flags)
    {
        *flag = true;
        EXPECT_EQ(RunLua("return hud.game_paused()"), "true");
        *flag = false;
    }
    console_visible = 1;
    EXPECT_EQ(RunLua("return hud.game_paused()"), "true");
    console_visible = 0;
    time_stop_active = true;
    EXPECT_EQ(RunLua("return hud.time_stop_active()"), "true");
    time_stop_active = false;
}

TEST_F(HudModuleTest, QueriesWithoutAnAnswerGiveEmptyResults)
{
    const int saved_hud = screen_hud;
    screen_hud = 7;
    const float saved_aspect = pixel_aspect_ratio.float_value_;
    // The answer is rounded up to hundredths: 0.8333333 becomes 0.84, where rounding to the
    // nearest would give 0.83. This value and screen_hud are program-wide, so both are saved
    // before and restored after the queries.
    pixel_aspect_ratio.float_value_ = 0.8333333f;
    ExpectScriptResults({
        {"hud.lookup_LDF('x')", "x"},
        {"hud.which_hud()", "7"},
        {"math.type(hud.which_hud())", "integer"},
        {"hud.screen_aspect()", "0.84"},
        {"hud.game_name()", ""},  // no map, no game definition
        {"hud.map_name()", ""},
        {"hud.rts_isactive('')", "false"},
        {"select('#', hud.rts_isactive(''))", "1"},
        {"hud.check_automap()", "false"},
    });
    screen_hud = saved_hud;
    pixel_aspect_ratio.float_value_ = saved_aspect;
}

// ---- The player module on fixture records ----------------------------------------------

class PlayerModuleTest : public HudModuleTest
{
protected:
    // The base class has to run first because it creates players[0]. The record is then joined to
    // the fixture's own objects: player to map object, map object back to player and on to
    // subsector and sector. Queries about floors, air or attackers follow these pointers, so a
    // test just fills in the values it needs.
    void SetUp() override
    {
        HudModuleTest::SetUp();
        player_ = players[0];
        player_->pending_weapon_ = KWeaponSelectionNoChange;
        player_->ready_weapon_ = KWeaponSelectionNone;
        object_.player_ = player_;
        object_.info_ = &thing_;
        object_.subsector_ = &subsector_;
        subsector_.sector = &sector_;
        player_->map_object_ = &object_;
        hud_query_player = player_;
    }
    // The map object is a member of this fixture, not something the game allocated. The record
    // lets go of it before the base class destroys the players.
    void TearDown() override
    {
        player_->map_object_ = nullptr;
        hud_query_player = nullptr;
        HudModuleTest::TearDown();
    }

    // Weapon slot 0 holding the weapon, made ready.
    void ReadyWeapon(WeaponDefinition *weapon, int clip)
    {
        player_->weapons_[0].info = weapon;
        player_->weapons_[0].owned = true;
        // This is the number of rounds now in the clip, held by the player's weapon slot. How many
        // the clip can hold is clip_size_ in the weapon definition.
        player_->weapons_[0].clip_size = clip;
        player_->ready_weapon_ = 0;
    }

    Player *player_ = nullptr;
    MapObjectDefinition thing_;
    MapObject object_;
    // The braces value-initialise subsector and sector, so a test begins without extrafloors or
    // plane images unless it sets them.
    Subsector subsector_{};
    sector_t sector_{};
};

TEST_F(PlayerModuleTest, HealthAndArmourRoundAsTheBarShowsThem)
{
    struct Case
    {
        float health;
        const char *expected;
    };
    // Health is cut to a whole number, 99.5 to 99 and -5.5 to -5, except that a living player does
    // not show 0: 0.4 gives 1. Values beyond the int range stop at its limit.
    for (const Case &c : {Case{0.4f, "1"}, Case{99.5f, "99"}, Case{150.7f, "150"}, Case{0, "0"},
                          Case{-5.5f, "-5"}, Case{1e20f, "2147483647"}})
    {
        player_->health_ = c.health;
        EXPECT_EQ(RunLua("return player.health()"), c.expected) << c.health;
    }
    // Armour rounds differently: 42.005 goes up to 43 and 97.5 to 98, but 98.7 is cut to 98. The
    // Case field named health holds the armour here, and the same value goes into the total and
    // into one armour class, since both queries must round alike.
    for (const Case &c : {Case{42.005f, "43"}, Case{98.7f, "98"}, Case{0, "0"}, Case{97.5f, "98"}})
    {
        player_->total_armour_ = c.health;
        player_->armours_[2] = c.health;
        EXPECT_EQ(RunLua("return player.total_armor()"), c.expected) << c.health;
        EXPECT_EQ(RunLua("return player.armor(3)"), c.expected) << c.health;
    }
    EXPECT_EQ(RunLua("return math.type(player.health())"), "integer");
}

TEST_F(PlayerModuleTest, PowersInSecondsAndTheGodCheat)
{
    // Powers are stored in tics, 35 to the second, so 70 reads as 2.0 seconds. A count of -1 comes
    // back as -1.0 without being divided, and does not count as having the power.
    player_->powers_[0] = 70;
    player_->powers_[3] = -1;
    ExpectScriptResults({
        {"player.power_left(1)", "2.0"},
        {"player.power_left(4)", "-1.0"},
        {"player.has_power(1)", "true"},
        {"player.has_power(4)", "false"},
    });
    player_->powers_[0] = 0;
    EXPECT_EQ(RunLua("return player.has_power(1)"), "false");
    // The cheat answers for power 1 even though its count was just set to 0, and for no other
    // power tried here: number 2 stays false.
    player_->cheats_ = kPlayerCheatGodMode;
    EXPECT_EQ(RunLua("return player.has_power(1)"), "true");
    EXPECT_EQ(RunLua("return player.has_power(2)"), "false");
}

TEST_F(PlayerModuleTest, IndexChecksStopWithTheFunctionsName)
{
    // Numbers start at 1 for scripts, so 0 is refused as well as the first number past the end.
    // The message carries the name of the function that was called, and 1e300 appears as the int
    // limit because it is brought into range before the check.
    ExpectFatal({
        {"player.ammo(0)", "player.ammo: bad ammo number: 0"},
        {"player.ammo(100)", "player.ammo: bad ammo number: 100"},
        {"player.ammomax(1e300)", "player.ammomax: bad ammo number: 2147483647"},
        {"player.armor(6)", "player.armor: bad armor index: 6"},
        {"player.has_power(17)", "player.has_power: bad powerup number: 17"},
        {"player.power_left(0)", "player.power_left: bad powerup number: 0"},
        {"player.has_key(17)", "player.has_key: bad key number: 17"},
        {"player.ammo_type(5)", "player.ammo_type: bad attack number: 5"},
        {"player.clip_ammo(0)", "player.clip_ammo: bad attack number: 0"},
        {"player.has_weapon_slot(10)", "player.has_weapon_slot: bad slot number: 10"},
        {"player.inventory(100)", "player.inventory: bad inv number: 100"},
        {"player.counter_max(0)", "player.counter_max: bad counter number: 0"},
        {"player.use_inventory(0)", "player.use_inventory: bad inventory number: 0"},
        {"player.play_footstep()", "player.play_footstep: No flat name given!"},
    });
}

TEST_F(PlayerModuleTest, CountersAreSetUpToTheirMost)
{
    // Entry 2 is counter number 3 to a script. The limit itself is allowed: 10 of 10 is stored,
    // while 11 stops the program. Too much, too little and a bad number have separate messages.
    player_->counters_[2].max = 10;
    RunLua("player.set_counter(3, 10)");
    EXPECT_EQ(player_->counters_[2].num, 10);
    EXPECT_EQ(RunLua("return player.counter(3)"), "10");
    ExpectFatal({
        {"player.set_counter(3, 11)",
         "player.set_counter: target amount 11 exceeds limit for counter number 3"},
        {"player.set_counter(3, -1)", "player.set_counter: target amount cannot be negative!"},
        {"player.set_counter(100, 1)", "player.set_counter: bad counter number: 100"},
    });
}

TEST_F(PlayerModuleTest, MainAmmoWithAndWithoutTheClipShown)
{
    WeaponDefinition weapon("PISTOL");
    weapon.ammo_[0] = 0;
    weapon.ammopershot_[0] = 2;
    player_->ammo_[0].num = 37;
    ReadyWeapon(&weapon, 8);
    struct Case
    {
        bool show_clip;
        int clip_size, per_shot;
        const char *expected;
    };
    // The player holds 37 rounds and 8 more are in the clip. Without a shown clip the two are
    // added, 37 + 8 = 45; with it, 8 rounds at 2 a shot make 4 shots. The last case would divide
    // by zero if the cost of a shot were not checked first.
    const Case cases[] = {
        {false, 0, 2, "37"},   // no clip: the ammunition
        {false, 10, 2, "45"},  // a clip: the ammunition and the rounds in it
        {true, 10, 2, "4"},    // the clip shown: its rounds in shots
        {true, 10, 0, "8"},    // nothing a shot: the rounds themselves
    };
    for (const Case &c : cases)
    {
        weapon.show_clip_ = c.show_clip;
        weapon.clip_size_[0] = c.clip_size;
        weapon.ammopershot_[0] = c.per_shot;
        EXPECT_EQ(RunLua("return player.main_ammo()"), c.expected) << c.clip_size << c.per_shot;
    }
    // An ammunition type of -1 names no entry of the ammo table, so the query has to answer 0
    // before it uses the type as an index.
    weapon.ammo_[0] = -1;
    EXPECT_EQ(RunLua("return player.main_ammo()"), "0");
    player_->ready_weapon_ = KWeaponSelectionNone;
    EXPECT_EQ(RunLua("return player.main_ammo() .. player.cur_weapon()"), "0none");
}

TEST_F(PlayerModuleTest, CurrentWeaponAndOwnedWeaponsByName)
{
    WeaponDefinition launcher("ROCKET_LAUNCHER");
    launcher.bind_key_ = 5;
    ReadyWeapon(&launcher, 0);
    // The name is compared without regard to case, and a space matches an underscore, so 'rocket
    // launcher' finds ROCKET_LAUNCHER.
    ExpectScriptResults({
        {"player.cur_weapon()", "ROCKET_LAUNCHER"},
        {"player.cur_weapon_slot()", "5"},
        {"player.has_weapon('rocket launcher')", "true"},
        {"player.has_weapon('Rocket_Launcher')", "true"},
        {"player.has_weapon('plasma rifle')", "false"},
    });
    // Slot 0 is still the ready weapon, but a pending choice other than "no change" makes the name
    // read "change".
    player_->pending_weapon_ = 3;
    EXPECT_EQ(RunLua("return player.cur_weapon()"), "change");
    player_->pending_weapon_ = KWeaponSelectionNoChange;
    // The slot is still marked as owned; the removing flag alone is enough for has_weapon to say
    // no.
    player_->weapons_[0].flags = kPlayerWeaponRemoving;
    EXPECT_EQ(RunLua("return player.has_weapon('rocket launcher')"), "false");
}

TEST_F(PlayerModuleTest, HurtDirectionBySideOfTheAttacker)
{
    MapObject attacker;
    player_->attacker_ = &attacker;
    player_->damage_count_ = 5;
    struct Case
    {
        float x, y;
        const char *expected;
    };
    // The signs fit a player at the origin looking along +x: +y is to the left and gives -1, -y to
    // the right and gives 1. An attacker straight ahead or straight behind has no side and gives
    // 0.
    for (const Case &c :
         {Case{0, 100, "-1"}, Case{0, -100, "1"}, Case{100, 0, "0"}, Case{-100, 0, "0"}})
    {
        attacker.x = c.x;
        attacker.y = c.y;
        EXPECT_EQ(RunLua("return player.hurt_dir()"), c.expected) << c.x << "," << c.y;
    }
    attacker.x = 0;
    attacker.y = 100;
    // The fast angle form lands within a degree of straight left.
    EXPECT_EQ(RunLua("return math.abs(player.hurt_angle() - 90) <= 1"), "true");
    EXPECT_EQ(RunLua("return player.hurt_by()"), "enemy");
    attacker.side = object_.side = 1;
    EXPECT_EQ(RunLua("return player.hurt_by()"), "friend");
    player_->attacker_ = &object_;
    // A player who hurt himself has no direction, is named "self" and gives an empty monster name,
    // so the three answers join to "0self".
    EXPECT_EQ(RunLua("return player.hurt_dir() .. player.hurt_by() .. player.hurt_mon()"), "0self");
    player_->attacker_ = nullptr;
    EXPECT_EQ(RunLua("return player.hurt_by()"), "other");
    // The damage count is what says that the player is hurt at all: with damage and no attacker
    // the answer was "other", without damage it is empty.
    player_->damage_count_ = 0;
    EXPECT_EQ(RunLua("return player.hurt_by()"), "");
}

TEST_F(PlayerModuleTest, OnGroundWithinFourUnitsInTheLastPlace)
{
    sector_.f_h = 100;
    object_.z = object_.floorz = 100;
    EXPECT_EQ(RunLua("return player.on_ground()"), "true");
    // Near 100 neighbouring floats lie 2^-17 apart, so four steps are about 0.00003 map units.
    // That much between object and sector floor still counts as standing on it; the fifth step,
    // taken below, does not.
    float near = 100;
    for (int i = 0; i < 4; i++)
        near = std::nextafter(near, 200.0f);
    object_.z = object_.floorz = near;
    sector_.f_h = 100;
    EXPECT_EQ(RunLua("return player.on_ground()"), "true");
    object_.z = object_.floorz = std::nextafter(near, 200.0f);
    EXPECT_EQ(RunLua("return player.on_ground()"), "false");
    object_.z = object_.floorz + 1;
    EXPECT_EQ(RunLua("return player.on_ground()"), "false");
}

TEST_F(PlayerModuleTest, AirInLungsWithoutALungCapacity)
{
    player_->air_in_lungs_ = 350;
    // 350 of 700 is 50 per cent. With a capacity of 0 there is nothing to divide by, so any air
    // left reads as 100 and none as 0.
    thing_.lung_capacity_ = 700;
    EXPECT_EQ(RunLua("return player.air_in_lungs()"), "50.0");
    thing_.lung_capacity_ = 0;
    EXPECT_EQ(RunLua("return player.air_in_lungs()"), "100.0");
    player_->air_in_lungs_ = 0;
    EXPECT_EQ(RunLua("return player.air_in_lungs()"), "0.0");
}

TEST_F(PlayerModuleTest, FloorAndCeilingThroughExtrafloors)
{
    Image floor_image, lower_top, upper_top;
    floor_image.name_ = "FLOOR0_1";
    lower_top.name_ = "FLAT5";
    upper_top.name_ = "CEIL3_1";
    surface_t lower_surface{}, upper_surface{};
    lower_surface.image = &lower_top;
    upper_surface.image = &upper_top;
    sector_.floor.image = &floor_image;
    sector_.f_h = 0;
    sector_.c_h = 256;
    sector_.tag = 7;
    // This is the packed no-colour value from the colour test; a script gets it back as a vector
    // whose first component is -1.
    sector_.props.fog_color = 0x01FEFEFF;
    object_.z = object_.floorz = 0;
    // Without extrafloors: the sector's own planes.
    ExpectScriptResults({
        {"player.floor_flat()", "FLOOR0_1"},
        {"player.sector_floor_height()", "0.0"},
        {"player.sector_ceiling_height()", "256.0"},
        {"_sector.info().floor_flat .. _sector.info().floor_height", "FLOOR0_10"},
        {"_sector.info().tag .. _sector.info().ceiling_height", "7256"},
        {"_sector.info().fog_color[1]", "-1.0"},
        {"player.sector_tag()", "7"},
    });
    // Two extrafloors: 64..96 and 160..192.
    extrafloor_t lower{}, upper{};
    lower.bottom_h = 64;
    lower.top_h = 96;
    lower.top = &lower_surface;
    upper.bottom_h = 160;
    upper.top_h = 192;
    upper.top = &upper_surface;
    lower.higher = &upper;
    upper.lower = &lower;
    // The sector points at the lowest extrafloor and the others are reached through "higher", so
    // the two are linked in order of height before the sector is given the list and its count.
    sector_.bottom_ef = &lower;
    sector_.extrafloor_used = 2;
    // Below both: the sector's floor, the ceiling at the first extrafloor's bottom.
    ExpectScriptResults({
        {"player.floor_flat()", "FLOOR0_1"},
        {"player.sector_floor_height()", "0.0"},
        {"player.sector_ceiling_height()", "64.0"},
        {"_sector.info().ceiling_height", "64"},
    });
    // Standing on the lower one.
    object_.z = object_.floorz = 96;
    // At height 96 the player stands on the lower extrafloor, whose top surface gives the flat,
    // and the space ends at the upper one's bottom, 160. "FLAT596" is the name FLAT5 followed by
    // the height 96.
    ExpectScriptResults({
        {"player.floor_flat()", "FLAT5"},
        {"player.sector_floor_height()", "96.0"},
        {"player.sector_ceiling_height()", "160.0"},
        {"_sector.info().floor_flat .. _sector.info().floor_height", "FLAT596"},
    });
}
}  // namespace

namespace
{
// The shipped HUD's face over fixture player records.
class ShippedFaceTest : public PlayerModuleTest
{
protected:
    // Running the shipped script defines update_face in the shared Lua state. It needs the player
    // that the base setup creates, so it comes after it.
    void SetUp() override
    {
        PlayerModuleTest::SetUp();
        RunLua(ReadTextFile(std::string(MORV_SOURCE_DIR) + "/morv_defs/morv_hud.lua"));
        player_->health_ = 100;
        attacker_.x = 100;
    }
    void TearDown() override
    {
        player_->attacker_ = nullptr;
        // The shared state outlives the test: no other test meets the shipped draw_all.
        RunLua("draw_all = function() end");
        PlayerModuleTest::TearDown();
    }

    std::string FaceAt(int now)
    {
        return RunLua("return update_face(" + std::to_string(now) + ")");
    }
    // The remembered face is replaced by one that ended at tic 0 and has no priority, and the time
    // asked for is 1000. The script then has to choose anew, and nothing carries over from the
    // case before.
    std::string FreshFace()
    {
        RunLua(
            "face_state = { picture = 'STFST01', until_tic = 0, priority = 0, last_health = -1 }");
        return FaceAt(1000);
    }

public:
    // This one is public because the lambdas in ReactionsToTheRecord call it through a
    // ShippedFaceTest pointer. They sit inside a derived test class, and C++ does not let that
    // reach a protected member through a pointer to the base.
    void HurtFrom(float x, float y, float amount)
    {
        player_->attacker_ = &attacker_;
        player_->damage_count_ = 10;
        player_->damage_pain_ = amount;
        attacker_.x = x;
        attacker_.y = y;
    }

protected:
    MapObject attacker_;
};

TEST_F(ShippedFaceTest, PainBandsByHealth)
{
    struct Case
    {
        float health;
        const char *face;  // a regular expression
    };
    // The first digit after STFST is the health band, 0 for full health up to 4 near death. The
    // last digit is one of three glances, which may be any of them at a given moment, so the
    // pattern leaves it open. At health 0 there is just the dead face.
    for (const Case &c :
         {Case{100, "STFST0[012]"}, Case{73, "STFST1[012]"}, Case{50, "STFST2[012]"},
          Case{30, "STFST3[012]"}, Case{10, "STFST4[012]"}, Case{0, "STFDEAD0"}})
    {
        player_->health_ = c.health;
        EXPECT_THAT(FreshFace(), ::testing::MatchesRegex(c.face)) << c.health;
    }
}

TEST_F(ShippedFaceTest, ReactionsToTheRecord)
{
    struct Case
    {
        const char *name;
        void (*set)(ShippedFaceTest *test, Player *player);
        const char *face;
    };
    const Case cases[] = {
        {"attacker left", [](ShippedFaceTest *t, Player *) { t->HurtFrom(0, 100, 10); }, "STFTL00"},
        {"attacker right", [](ShippedFaceTest *t, Player *) { t->HurtFrom(0, -100, 10); },
         "STFTR00"},
        {"a 25-point hit", [](ShippedFaceTest *t, Player *) { t->HurtFrom(0, 100, 25); },
         "STFOUCH0"},
        {"a new weapon", [](ShippedFaceTest *, Player *p) { p->grin_count_ = 20; }, "STFEVL0"},
        {"firing long", [](ShippedFaceTest *, Player *p) { p->rampage_tics_ = 80; }, "STFKILL0"},
        {"the god cheat", [](ShippedFaceTest *, Player *p) { p->cheats_ = kPlayerCheatGodMode; },
         "STFGOD0"},
        {"god while hurt",
         [](ShippedFaceTest *t, Player *p)
         {
             p->cheats_ = kPlayerCheatGodMode;
             t->HurtFrom(0, 100, 10);
         },
         "STFTL00"},
    };
    for (const Case &c : cases)
    {
        // All inputs are cleared first because the cases share one player record; a cheat or grin
        // left over could outrank the next reaction. The last case shows such a ranking: with both
        // set, the hurt face wins over the god face.
        player_->grin_count_ = player_->rampage_tics_ = player_->cheats_ = 0;
        player_->damage_count_ = 0;
        player_->attacker_ = nullptr;
        c.set(this, player_);
        EXPECT_EQ(FreshFace(), c.face) << c.name;
    }
}

TEST_F(ShippedFaceTest, GlancesNowAndThenAndHoldsStillWhilePaused)
{
    std::set<std::string> seen;
    RunLua("face_state = { picture = 'STFST01', until_tic = 0, priority = 0, last_health = -1 }");
    // Twenty seconds at 35 tics, looked at every 5 tics, make 140 samples, enough for the three
    // glances of the best band to turn up and for a face from another band to be noticed.
    for (int now = 0; now < 35 * 20; now += 5)
        seen.insert(FaceAt(now));
    EXPECT_EQ(seen, (std::set<std::string>{"STFST00", "STFST01", "STFST02"}));
    const std::string held = FaceAt(2000);
    // Time and health both move on while the game is paused, yet the face stays. The same tic
    // asked for again after the pause gives a face of band 4, so it was the pause that held it.
    paused = true;
    player_->health_ = 10;
    EXPECT_EQ(FaceAt(5000), held);
    paused = false;
    EXPECT_THAT(FaceAt(5000), ::testing::MatchesRegex("STFST4[012]"));
}
}  // namespace
