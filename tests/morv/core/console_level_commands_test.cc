// The console commands of a level, on freedoom2's MAP01 at skill index 2: spawn, god,
// noclip, move's blockmap test, showmaps and map.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "ddf/language.h"
#include "ddf/thing_definition.h"
#include "morv/core/console.h"
#include "morv/core/console_test_support.h"
#include "morv/core/game_settings.h"
#include "morv/flow/game_flow.h"
#include "morv/flow/player_starts.h"
#include "morv/images/image_test_support.h"
#include "morv/program/console_commands.h"
#include "morv/rules/level_runner.h"
#include "morv/rules/player.h"
#include "morv/world/blockmap.h"
#include "morv/world/freedoom_map_geometry.h"
#include "morv/world/map_object.h"

namespace
{
// Bits of a map thing's options, as ZombiemenInThings tests them: bit 2 must be set and bit 16
// clear. Options 7 counts, 4 lacks the skill, and 23 (16 + 7) is left out.
constexpr int kMediumSkillBit = 2;
constexpr int kMultiplayerOnlyBit = 16;

// Walks the global object list. A removed object can still be linked there, so it is skipped;
// health is not looked at, so a body that is not yet removed would count too.
int CountLiveThings(int number)
{
    int count = 0;
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
        if (!mo->IsRemoved() && mo->info_->number_ == number)
            count++;
    return count;
}

// Zombiemen that MAP01 places for a single player at skill index 2, from its THINGS lump.
int ZombiemenInThings()
{
    for (const MapLumps &map : ReadMaps(FreedoomPath("freedoom2.wad")))
    {
        if (map.name != "MAP01")
            continue;
        int count = 0;
        for (const MapThing &thing : ReadMapThings(map))
            if (thing.type == 3004 && (thing.options & kMediumSkillBit) &&
                !(thing.options & kMultiplayerOnlyBit))
                count++;
        return count;
    }
    // Without a MAP01 the result is -1, which no count can equal, so the comparison in the spawn
    // test fails.
    return -1;
}

class ConsoleLevelCommandTest : public Freedoom2RunnerTest
{
protected:
    void SetUp() override
    {
        Freedoom2RunnerTest::SetUp();
        if (!started_)
            return;
        // Set before the level loads, because the skill decides which things are placed, and the
        // spawn test compares the live count with the lump's.
        game_skill = 2;
        LoadRunnerLevel("MAP01", 1);  // the player stands at its start
        ASSERT_NE(players[console_player]->map_object_, nullptr);
        game_state = kGameStateLevel;
        SetConsoleMessageSink(WriteConsoleText);
        RegisterConsoleCommands(console_commands);
        ClearConsoleForTest();
    }
    void TearDown() override
    {
        // The sink goes first, so that nothing printed during the base class's shutdown lands in
        // the console. The pending action is cleared as well, since the map test leaves a new game
        // waiting.
        SetConsoleMessageSink(nullptr);
        ClearConsoleForTest();
        game_state = kGameStateNothing;
        game_action = kGameActionNothing;
        Freedoom2RunnerTest::TearDown();
    }
    std::string Run(const char *line)
    {
        // Emptied first, so the returned text holds this command's output alone.
        ClearConsoleForTest();
        TryConsoleCommand(line);
        return ConsoleText();
    }
};

TEST_F(ConsoleLevelCommandTest, SpawnAddsALiveThingFourRadiiAhead)
{
    const int placed = ZombiemenInThings();
    ASSERT_EQ(CountLiveThings(3004), placed);
    MapObject *player = players[console_player]->map_object_;
    // Remembers the objects by address, so that the new one is recognised wherever it is linked
    // into the list.
    std::set<const MapObject *> before;
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
        before.insert(mo);
    EXPECT_EQ(Run("spawn ZOMBIEMAN"), "");
    EXPECT_EQ(CountLiveThings(3004), placed + 1);
    const MapObject *spawned = nullptr;
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
        if (before.count(mo) == 0)
            spawned = mo;
    ASSERT_NE(spawned, nullptr);
    EXPECT_EQ(spawned->info_->number_, 3004);
    const float distance = std::hypot(spawned->x - player->x, spawned->y - player->y);
    // Measured in the plane only: a thing of radius 20 belongs 80 units from the player, give or
    // take half a unit.
    EXPECT_NEAR(distance, 4 * spawned->info_->radius_, 0.5f);
    EXPECT_EQ(spawned->angle, player->angle);

    // The player has not moved, so this aims at the spot where the first zombieman stands, and a
    // thing is still added.
    EXPECT_EQ(Run("spawn 3004"), "");  // by number
    EXPECT_EQ(CountLiveThings(3004), placed + 2);
    EXPECT_EQ(Run("spawn 0"), "Unknown DDF thing 0; cannot spawn\n");  // 0 is a name
    EXPECT_EQ(Run("spawn NO_SUCH_THING"), "Unknown DDF thing NO_SUCH_THING; cannot spawn\n");
}

TEST_F(ConsoleLevelCommandTest, SpawnAndMoveCheckTheBlockmap)
{
    const float inside_y = blockmap_origin_y + 64;
    // The column is the offset divided by 128 with the fraction dropped: -127 gives 0 and passes,
    // -128 gives -1 and is refused.
    const std::string left_127 = std::to_string(blockmap_origin_x - 127);
    const std::string left_128 = std::to_string(blockmap_origin_x - 128);
    const std::string y = std::to_string(inside_y);
    EXPECT_EQ(Run(("move " + left_128 + " " + y).c_str()),
              "Invalid X coordinate " + std::to_string(static_cast<int>(blockmap_origin_x - 128)) +
                  "\n");
    const std::string accepted = Run(("move " + left_127 + " " + y).c_str());
    EXPECT_EQ(accepted.find("Invalid"), std::string::npos) << accepted;
    // Outside the map the movement checks refuse it; a short step in the open is taken.
    MapObject *player = players[console_player]->map_object_;
    char refused[160];
    // Built from the player's position after the refused move, so a player that had moved would
    // spoil the match.
    std::snprintf(refused, sizeof(refused), "Move from (%g,%g) to (%g,%g) failed!\n", player->x,
                  player->y, blockmap_origin_x - 127, inside_y);
    EXPECT_EQ(accepted, refused);
    const float x = player->x + 2, y2 = player->y;
    EXPECT_EQ(Run(("move " + std::to_string(x) + " " + std::to_string(y2)).c_str()), "");
    EXPECT_FLOAT_EQ(player->x, x);

    // A thing there links into the first block, never outside the blockmap.
    const int before = CountLiveThings(3004);
    EXPECT_EQ(Run(("spawn 3004 " + left_127 + " " + y).c_str()), "");
    ASSERT_EQ(CountLiveThings(3004), before + 1);
    EXPECT_EQ(BlockmapColumn(blockmap_origin_x - 127), 0);
    // X is valid here, so the message must name Y. Rows run from 0 to blockmap_height - 1, and
    // this Y is the first beyond them: with 10 rows, 1280 / 128 = 10.
    EXPECT_EQ(Run(("spawn 3004 " + std::to_string(blockmap_origin_x) + " " +
                   std::to_string(blockmap_origin_y + 128.0f * blockmap_height)).c_str()),
              "Invalid Y coordinate " +
                  std::to_string(static_cast<int>(blockmap_origin_y + 128.0f * blockmap_height)) +
                  "\n");
}

TEST_F(ConsoleLevelCommandTest, GodAndNoclipToggleTheCheats)
{
    Player *player = players[console_player];
    // Health is held both by the player and by its map object; both start at 40 to show that
    // switching god mode on lifts both to 100.
    player->health_ = 40;
    player->map_object_->health = 40;
    EXPECT_EQ(Run("god"), std::string(ddf_languages.GetText("GodModeOn")) + "\n");
    EXPECT_TRUE(player->cheats_ & kPlayerCheatGodMode);
    EXPECT_EQ(player->health_, 100);
    EXPECT_EQ(player->map_object_->health, 100);
    EXPECT_EQ(Run("GOD"), std::string(ddf_languages.GetText("GodModeOff")) + "\n");
    EXPECT_FALSE(player->cheats_ & kPlayerCheatGodMode);

    // ClipOn announces that the noclip cheat is on, not that clipping is.
    EXPECT_EQ(Run("noclip"), std::string(ddf_languages.GetText("ClipOn")) + "\n");
    EXPECT_TRUE(player->cheats_ & kPlayerCheatNoClip);
    EXPECT_EQ(Run("noclip"), std::string(ddf_languages.GetText("ClipOff")) + "\n");
    EXPECT_FALSE(player->cheats_ & kPlayerCheatNoClip);
}

TEST_F(ConsoleLevelCommandTest, ShowmapsListsTheMapsOfTheIwad)
{
    const std::string text = Run("showmaps");
    ASSERT_EQ(text.substr(0, 32), "Warp Name           Description\n");
    // Takes off one newline for the heading.
    const int listed = static_cast<int>(std::count(text.begin(), text.end(), '\n')) - 1;
    EXPECT_EQ(listed, static_cast<int>(ReadMaps(FreedoomPath("freedoom2.wad")).size()));
    EXPECT_NE(text.find("  MAP01                     "), std::string::npos);
}

TEST_F(ConsoleLevelCommandTest, MapStartsANewGameOrSaysItCannot)
{
    EXPECT_EQ(Run("map MAP99"), std::string(ddf_languages.GetText("ImpossibleChange")) + "\n");
    EXPECT_EQ(game_action, kGameActionNothing);
    // warp is expected to act like map. Only the request is made here: the new game waits in
    // game_action and defer_params, with the skill 2 from SetUp.
    EXPECT_EQ(Run("warp MAP02"), std::string(ddf_languages.GetText("LevelChange")) + "\n");
    EXPECT_EQ(game_action, kGameActionNewGame);
    ASSERT_NE(defer_params, nullptr);
    EXPECT_EQ(defer_params->skill_, 2);
    EXPECT_TRUE(defer_params->level_skip_);
}
}  // namespace
