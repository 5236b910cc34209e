// The game-action machine on fixture levels loaded by the real loader: new games through
// their PRE finale, level ends through finales, intermission and skip exits, deaths, the
// game-flag merge, the responder; then the map lookup, the exits and the appear test.

#include "morv/flow/game_flow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddf/level.h"
#include "ddf/line_type.h"
#include "ddf/sector_type.h"
#include "ddf/thing_container.h"
#include "kri/filesystem.h"
#include "morv/core/directories.h"
#include "morv/core/game_flow_seams.h"
#include "morv/core/input.h"
#include "morv/core/settings.h"
#include "morv/flow/player_starts.h"
#include "morv/flow/savegame_chunk.h"
#include "morv/flow/savegame_globals.h"
#include "morv/flow/savegame_slots.h"
#include "morv/flow/savegame_structures.h"
#include "morv/images/sky_image.h"
#include "morv/level/level_test_support.h"
#include "morv/level/thing_test_support.h"
#include "morv/level/type_lookups.h"
#include "morv/program/startup.h"
#include "morv/rules/level_exits.h"
#include "morv/rules/level_start.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/line_activation.h"
#include "morv/rules/plane_movers.h"
#include "morv/screens/finale.h"
#include "morv/screens/screen_bindings.h"
#include "morv/test_support.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/intermission_stats.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"

namespace
{
// Freedoom2 with MAP01 and MAP02 replaced by 256-unit rooms, each with a player 1 start.
class GameFlowTest : public ::testing::Test
{
protected:
    // The order matters: the data is started before definitions are added or looked up, and the
    // rules are bound before a test starts a game. When the IWAD is missing, the skip returns
    // early with map01_ still null, and TearDown runs all the same.
    void SetUp() override
    {
        BindScreens();  // the level HUD, the intermission, the finale and the menus
        const std::string iwad = InstalledIwad("freedoom2.wad");
        if (iwad.empty())
            GTEST_SKIP() << "freedoom2.wad is not installed";
        std::vector<FixtureLump> lumps;
        for (const char *name : {"MAP01", "MAP02"})
        {
            // MakeMap is virtual and is called here, not in a constructor, so a derived fixture
            // can supply its own rooms for both maps.
            for (const FixtureLump &lump : MakeMap().Lumps(name))
                lumps.push_back(lump);
        }
        const std::string wad = WriteWad(folder_.Join("rooms.wad"), "PWAD", lumps);
        StartProgramData(iwad, {wad}, folder_.Join("cache"));
        AddDefinitions();
        map01_ = level_definitions.FindByName("MAP01");
        map02_ = level_definitions.FindByName("MAP02");
        ASSERT_NE(map01_, nullptr);
        ASSERT_NE(map02_, nullptr);
        // Tests change the finale text, the intermission style and the next map of MAP01, so its
        // details are kept here and copied back in TearDown.
        saved_map01_.CopyDetail(*map01_);
        // As start-up binds them: leaving a level then frees its movers and lights, the
        // ticker takes the tic commands and the end of a game starts the title sequence.
        BindLevelSpecials();
        BindLineSpecialSeams();
        BindGameFlowSeams();
        BindProgramSeams();
        ResetFlow();
    }
    void TearDown() override
    {
        // The pointer is null when SetUp skipped the test or did not get as far as the lookup.
        if (map01_ != nullptr)
            map01_->CopyDetail(saved_map01_);
        // The players go while the program data is still there, and the flow globals are cleared
        // last, once the stopping calls can no longer change them.
        DestroyAllPlayers();
        StopProgramData();
        UnbindAllGameRulesSeams();
        ResetFlow();
    }
    // Each of the two maps: one room with the starts of players 1 and 2.
    virtual FixtureMap MakeMap() const
    {
        // Each entry is x, y, angle, thing type and flags. Types 1 and 2 are the player starts,
        // and flags 7 set all three Doom skill bits. The first test checks the body at (64, 96).
        FixtureMap map = RowOfRoomsMap(1);
        map.things = ThingsLumpBytes({{64, 96, 0, 1, 7}, {160, 96, 0, 2, 7}});
        return map;
    }
    virtual void AddDefinitions() {}

    // Runs before and after each test. The flow state is held in globals, so an action or a hub
    // left by one test would otherwise steer the next.
    static void ResetFlow()
    {
        game_state = kGameStateNothing;
        game_action = kGameActionNothing;
        current_hub_tag = 0;
        hub_first_map = nullptr;
        next_map = nullptr;
        paused = false;
        deathmatch = 0;
        sky_image = nullptr;  // an image of the program data stopped after the test
    }

    // A new game of one local player on MAP01, carried out at once.
    void StartGame(bool skip_pre_finale, int skill = 2)
    {
        // DeferredNewGame only stores the request, and DoBigGameStuff carries it out. With
        // skip_pre_finale the level loads without going through the PRE finale.
        NewGameParameters params;
        params.map_ = map01_;
        params.skill_ = skill;
        params.SetLocalPlayerAndBots(0);
        params.level_skip_ = skip_pre_finale;
        DeferredNewGame(params);
        DoBigGameStuff();
    }

    // Stops with the action still pending, so a test can check it before calling DoBigGameStuff.
    // The limit ends the loop when no action comes, and if one is already pending no tic is run.
    static void RunUntilAction(int limit)
    {
        for (int tic = 0; tic < limit && game_action == kGameActionNothing; tic++)
            GameTicker();
    }

    LevelDefinition *map01_ = nullptr;
    LevelDefinition *map02_ = nullptr;
    LevelDefinition saved_map01_;
    TemporaryFolder folder_;
};

TEST_F(GameFlowTest, AnEmptyPreFinaleLoadsTheLevelInTheSameCall)
{
    // Passing false takes the way through the PRE finale. MAP01 has nothing in it here, so the
    // level must be loaded when the call returns.
    StartGame(false);
    EXPECT_EQ(game_action, kGameActionNothing);
    EXPECT_EQ(game_state, kGameStateLevel);
    EXPECT_EQ(current_map, map01_);
    // A null here shows that the stored request was used up and cannot start a second game.
    EXPECT_EQ(defer_params, nullptr);
    ASSERT_NE(players[console_player], nullptr);
    const MapObject *const body = players[console_player]->map_object_;
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->x, 64);
    EXPECT_EQ(body->y, 96);
    EXPECT_EQ(level_time, 0);
    EXPECT_EQ(exit_time, kExitTimeNever);
}

TEST_F(GameFlowTest, APreFinaleWithTextEntersTheFinaleState)
{
    map01_->pre_finale_.text_ = "Once upon a time";
    StartGame(false);
    EXPECT_EQ(game_state, kGameStateFinale);
    // Loading the level is put off until the finale ends, so the player exists but has no body
    // yet.
    EXPECT_EQ(finale_next_action, kGameActionLoadLevel);
    EXPECT_EQ(players[console_player]->map_object_, nullptr);
    // Text is the only part the test gave this finale, so nothing is left from the movie stage on.
    EXPECT_EQ(HasFinale(&map01_->pre_finale_, kFinaleStageMovie), kFinaleStageDone);
}

TEST_F(GameFlowTest, EndGameRequestsAndUnknownActions)
{
    // With no game running the request is dropped, while the same call during a level sets the
    // action.
    game_state = kGameStateTitleScreen;
    DeferredEndGame();
    EXPECT_EQ(game_action, kGameActionNothing);
    StartGame(true);
    DeferredEndGame();
    EXPECT_EQ(game_action, kGameActionEndGame);
    DoBigGameStuff();
    EXPECT_EQ(game_state, kGameStateTitleScreen);  // the end of a game returns to the title
    EXPECT_EQ(players[0], nullptr);

    game_action = 9;
    // The exit happens in a child process, so game_action is still 9 in this one until TearDown
    // resets it.
    EXPECT_EXIT(DoBigGameStuff(), ::testing::ExitedWithCode(1),
                "DoBigGameStuff: Unknown game_action 9");
}

// The working save slot "current" holds the levels of a running game: a new game, a level
// start outside a hub and the end of a game each empty it.
TEST_F(GameFlowTest, NewGamesLevelStartsAndGameEndsEmptyTheCurrentSlot)
{
    const std::string current = PathJoin(savegame_directory, kCurrentSaveSlot);
    const std::string left_over = PathJoin(current, "MAP07.svg");
    // Writes a stray level file into the slot. Its disappearance is the proof that the slot was
    // emptied, so it is written again before each step.
    const auto leave_a_level = [&] {
        CreateDirectoryAt(current);
        WriteTextFile(left_over, "an old level");
        ASSERT_TRUE(PathExists(left_over));
    };
    leave_a_level();
    StartGame(true);
    EXPECT_FALSE(PathExists(left_over)) << "new game";

    leave_a_level();
    DeferredEndGame();
    DoBigGameStuff();
    EXPECT_FALSE(PathExists(left_over)) << "end of game";
    // Emptying removes the contents but keeps the folder itself.
    EXPECT_TRUE(PathIsDirectory(current));
}

TEST_F(GameFlowTest, InitNewChecksItsPlayers)
{
    // One slot is filled but two players are announced. The message gives the counted number first
    // and the announced one second.
    NewGameParameters miscount;
    miscount.map_ = map01_;
    miscount.players_[0] = 0;
    miscount.total_players_ = 2;
    EXPECT_EXIT(InitNew(miscount), ::testing::ExitedWithCode(1),
                "Internal Error: InitNew: player miscount \\(1 != 2\\)");
    NewGameParameters bots_only;
    bots_only.map_ = map01_;
    // The count is right this time, one bot and one player, so the check reached is the one for a
    // local player.
    bots_only.players_[0] = kPlayerSlotBot;
    bots_only.total_players_ = 1;
    EXPECT_EXIT(InitNew(bots_only), ::testing::ExitedWithCode(1),
                "Internal Error: InitNew: no local players!");
}

TEST_F(GameFlowTest, AnExitWithoutStatsGoesThroughEmptyFinalesToTheNextMap)
{
    // Without an intermission style no statistics screen stands between the two levels.
    map01_->wistyle_ = kIntermissionStyleNone;
    map01_->next_map_name_ = "MAP02";
    StartGame(true);
    // The delay counts from the current level time, which is 0 here, so the exit falls due at 3.
    // The limit of 10 leaves room for an exit that comes too late to be seen as such.
    ExitLevel(3);
    EXPECT_EQ(next_map, map02_);
    EXPECT_EQ(exit_time, 3);
    RunUntilAction(10);
    EXPECT_EQ(level_time, 3);
    EXPECT_EQ(game_action, kGameActionLevelEnded);
    DoBigGameStuff();
    EXPECT_EQ(current_map, map02_);
    EXPECT_EQ(game_state, kGameStateLevel);
    EXPECT_EQ(level_time, 0);
    EXPECT_NE(players[0]->map_object_, nullptr);
}

// The last map without statistics and without an END finale ends the game: by a normal exit
// and by a skipping exit whose map is not found alike, the title comes back in the same call.
TEST_F(GameFlowTest, AnExitWithNoNextMapAndAnEmptyEndFinaleReturnsToTheTitle)
{
    // The second round starts from the title screen that the first one ended on, so it also shows
    // that a new game can follow.
    for (const bool skip_all : {false, true})
    {
        map01_->wistyle_ = kIntermissionStyleNone;
        map01_->next_map_name_ = "";
        StartGame(true);
        if (skip_all)
            ExitToLevel("NOSUCHMAP", 1, true);
        else
            ExitLevel(1);
        EXPECT_EQ(next_map, nullptr) << skip_all;
        RunUntilAction(5);
        EXPECT_EQ(game_action, kGameActionLevelEnded) << skip_all;
        DoBigGameStuff();
        EXPECT_EQ(game_action, kGameActionNothing) << skip_all;
        EXPECT_EQ(game_state, kGameStateTitleScreen) << skip_all;
        EXPECT_EQ(players[0], nullptr) << skip_all;
    }
}

TEST_F(GameFlowTest, ASkipExitLoadsTheNamedMapAtOnceAndTheLaterExitWins)
{
    StartGame(true);
    // The first exit is due at tic 10. After two tics the second asks for 2 more, which moves the
    // exit to 4, and the check of level_time would show 10 if the first had held.
    ExitLevel(10);
    GameTicker();
    GameTicker();
    ExitToLevel("MAP02", 2, true);
    EXPECT_EQ(exit_time, level_time + 2);
    RunUntilAction(20);
    EXPECT_EQ(level_time, 4);
    DoBigGameStuff();
    EXPECT_EQ(current_map, map02_);
    EXPECT_EQ(game_state, kGameStateLevel);
}

TEST_F(GameFlowTest, AnExitWithStatsEntersTheIntermission)
{
    map01_->wistyle_ = kIntermissionStyleDoom;
    map01_->next_map_name_ = "MAP02";
    StartGame(true);
    // A power is given so that the zero after the exit shows it was taken away.
    players[0]->powers_[0] = 10;
    ExitLevel(1);
    RunUntilAction(5);
    DoBigGameStuff();
    EXPECT_EQ(game_state, kGameStateIntermission);
    EXPECT_EQ(intermission_stats.current_level, map01_);
    EXPECT_EQ(intermission_stats.next_level, map02_);
    EXPECT_EQ(players[0]->powers_[0], 0);
    // The exit was due after one tic, so one tic is recorded for the level.
    EXPECT_EQ(players[0]->level_tics_, 1);
}

TEST_F(GameFlowTest, ASinglePlayerDeathReloadsTheLevelAndInAHubItsFirstMap)
{
    StartGame(true);
    // The state is set by hand in place of a real death. GameTicker only requests the reload, and
    // DoBigGameStuff then brings the player back alive.
    players[0]->player_state_ = kPlayerStateReborn;
    GameTicker();
    EXPECT_EQ(game_action, kGameActionLoadLevel);
    EXPECT_EQ(current_map, map01_);
    DoBigGameStuff();
    EXPECT_EQ(players[0]->player_state_, kPlayerStateAlive);

    // Inside a hub entered at MAP01.
    current_map = map02_;
    // Only the globals claim a hub; the level in memory is still MAP01. The rebirth must go back
    // to the hub's first map, not to MAP02, and forget the hub.
    hub_first_map = map01_;
    current_hub_tag = 3;
    players[0]->player_state_ = kPlayerStateReborn;
    GameTicker();
    EXPECT_EQ(game_action, kGameActionLoadLevel);
    EXPECT_EQ(current_map, map01_);
    EXPECT_EQ(current_hub_tag, 0);
    EXPECT_EQ(hub_first_map, nullptr);
}

TEST_F(GameFlowTest, NightmareForcingAndTheGamesOwnFlagsLastEveryLevel)
{
    // Skill 5 ends up as kSkillNightmare, which forces fast monsters and respawning on.
    StartGame(true, 5);
    EXPECT_EQ(game_skill, kSkillNightmare);
    EXPECT_TRUE(level_game_flags.fast_monsters_);
    EXPECT_TRUE(level_game_flags.respawn_);
    map01_->next_map_name_ = "MAP02";
    // The flags of a level are merged anew when it loads, so what nightmare forced must still hold
    // on MAP02.
    ExitToLevel("MAP02", 0, true);
    RunUntilAction(3);
    DoBigGameStuff();
    ASSERT_EQ(current_map, map02_);
    EXPECT_TRUE(level_game_flags.fast_monsters_);
    EXPECT_TRUE(level_game_flags.respawn_);

    GameFlags own = user_game_flags;
    // These three differ from what the test expects of a plain game, so they can only reach the
    // level through CopyFlags.
    own.no_monsters_ = true;
    own.gravity_ = 3;
    own.item_respawn_ = true;
    NewGameParameters params;
    params.map_ = map01_;
    params.SetLocalPlayerAndBots(0);
    params.CopyFlags(&own);
    params.level_skip_ = true;
    DeferredNewGame(params);
    DoBigGameStuff();
    EXPECT_TRUE(level_game_flags.no_monsters_);
    EXPECT_EQ(level_game_flags.gravity_, 3);
    EXPECT_TRUE(level_game_flags.item_respawn_);
}

// The first three fields are the input: features forced on, features forced off and the game's own
// autoaim. The last two are the expected level flags.
struct MergeCase
{
    int32_t force_on, force_off;
    int base_autoaim;
    bool jumping;
    int autoaim;
};

// The autoaim steps run from 0 to 4: off, vertical, vertical snap, full, full snap. Forcing a step
// on raises a lower setting to it and leaves a higher one, so vertical keeps 3. Forcing a step off
// lowers to the one below, so 4 without kLevelFeatureAutoaim becomes 2. Forcing off is applied
// last, which is why the final row ends at 0.
TEST(GameFlagMergeTest, ForcedFeaturesAndTheAutoaimLadder)
{
    const std::vector<MergeCase> cases = {
        {kLevelFeatureJumping, 0, 0, true, 0},
        {0, kLevelFeatureJumping, 0, false, 0},
        {kLevelFeatureAutoaimVertical, 0, 0, true, 1},
        {kLevelFeatureAutoaimVerticalSnap, 0, 0, true, 2},
        {kLevelFeatureAutoaim, 0, 1, true, 3},
        {kLevelFeatureAutoaimFullSnap, 0, 0, true, 4},
        {kLevelFeatureAutoaimVertical, 0, 3, true, 3},
        {0, kLevelFeatureAutoaimFullSnap, 4, true, 3},
        {0, kLevelFeatureAutoaim, 4, true, 2},
        {0, kLevelFeatureAutoaim, 3, true, 2},
        {0, kLevelFeatureAutoaimVerticalSnap, 3, true, 1},
        {0, kLevelFeatureAutoaimVertical, 4, true, 0},
        {kLevelFeatureAutoaimFullSnap, kLevelFeatureAutoaimVertical, 0, true, 0},
    };
    const GameFlags saved = game_base_flags;
    for (const MergeCase &c : cases)
    {
        LevelDefinition map;
        map.force_on_ = c.force_on;
        map.force_off_ = c.force_off;
        game_base_flags = GameFlags();
        game_base_flags.autoaim_ = c.base_autoaim;
        // No case forces gravity, so the 5 must pass from the base flags to the level unchanged.
        game_base_flags.gravity_ = 5;
        MergeLevelGameFlags(map);
        EXPECT_EQ(level_game_flags.jumping_, c.jumping) << c.force_on << "/" << c.force_off;
        EXPECT_EQ(level_game_flags.autoaim_, c.autoaim) << c.force_on << "/" << c.force_off;
        EXPECT_EQ(level_game_flags.gravity_, 5);
    }
    // This test has no fixture to clean up after it, so both sets of flags are put back by hand.
    game_base_flags = saved;
    level_game_flags = saved;
}

TEST_F(GameFlowTest, TheResponderPausesCyclesTheViewAndPassesTheRest)
{
    // StartGame makes a game of one player, so the request is built here. Cycling the view needs a
    // second body to switch to.
    NewGameParameters params;
    params.map_ = map01_;
    params.SetLocalPlayerAndBots(0);
    params.players_[1] = 0;
    params.total_players_ = 2;
    params.level_skip_ = true;
    DeferredNewGame(params);
    DoBigGameStuff();
    ASSERT_NE(players[1], nullptr);
    ASSERT_NE(players[1]->map_object_, nullptr);
    EXPECT_EQ(players[1]->map_object_->side, -1);

    // The key bindings are globals that ResetFlow does not touch, so they are saved here and
    // restored at the end.
    const int saved_pause = key_pause, saved_cycle = key_show_players;
    key_pause = 'p';
    key_show_players = 'v';
    EXPECT_TRUE(GameResponder({kInputEventKeyDown, 'p', 0}));
    EXPECT_TRUE(paused);
    EXPECT_TRUE(GameResponder({kInputEventKeyDown, 'p', 0}));
    EXPECT_FALSE(paused);

    EXPECT_EQ(display_player, 0);
    EXPECT_TRUE(GameResponder({kInputEventKeyDown, 'v', 0}));
    // The view moves on from player 0 to the other player in the game.
    EXPECT_EQ(display_player, 1);

    // An unbound pause key does not match key code 0.
    key_pause = 0;
    GameResponder({kInputEventKeyDown, 0, 0});
    EXPECT_FALSE(paused);

    // A key bound to neither action is passed on and ends up as held down in key_states.
    EXPECT_TRUE(GameResponder({kInputEventKeyDown, 'x', 0}));
    EXPECT_TRUE(key_states['x'] & kKeyStateDown);
    GameResponder({kInputEventKeyUp, 'x', 0});
    key_pause = saved_pause;
    key_show_players = saved_cycle;
}

TEST_F(GameFlowTest, FindMapByNameAndByNumber)
{
    // A defined map without a lump, defined last and ending in "07".
    LevelDefinition *const ghost = AddTestLevelDefinition("GHOST07");
    // The ghost shares its ending with MAP07, so the number 7 must pass it by for lack of a lump.
    // For the same reason its exact name finds nothing.
    level_definitions.GiveTemporaryEpisode(ghost);
    // Names match in either case. A number of one or two digits finds the map with that number, as
    // 7 finds MAP07, while 0, three digits and a mix of letter and digit find none.
    struct Case
    {
        const char *name;
        const char *found;  // null: none
    } cases[] = {{"MAP05", "MAP05"}, {"map05", "MAP05"}, {"GHOST07", nullptr},
                 {"7", "MAP07"},     {"23", "MAP23"},    {"0", nullptr},
                 {"123", nullptr},   {"A1", nullptr},    {"E1M1", nullptr}};
    for (const Case &c : cases)
    {
        const LevelDefinition *const level = FindMap(c.name);
        if (c.found == nullptr)
            EXPECT_EQ(level, nullptr) << c.name;
        else
            EXPECT_TRUE(level != nullptr && level->name_ == c.found) << c.name;
    }
}

TEST_F(GameFlowTest, HubExitsBuildTheirNameAndCheckTagAndMap)
{
    // The number becomes a two-digit name, 5 giving MAP05, even though the current map is called
    // e1m1.
    LevelDefinition *const lower = AddTestLevelDefinition("e1m1");
    current_map = lower;
    // The exit time is counted from the level time, so with 0 it equals kHubExitTics itself.
    level_time = 0;
    ExitToHub(5, 2);
    ASSERT_NE(next_map, nullptr);
    EXPECT_EQ(next_map->name_, "MAP05");
    EXPECT_EQ(exit_hub_tag, 2);
    EXPECT_TRUE(exit_skip_all);
    EXPECT_EQ(exit_time, kHubExitTics);
    // Each bad call has one fault only: an existing map with tag 0, then a good tag with an
    // unknown map. That way the message shows which check stopped it.
    EXPECT_EXIT(ExitToHub("MAP02", 0), ::testing::ExitedWithCode(1),
                "Hub exit line/command: bad tag 0");
    EXPECT_EXIT(ExitToHub("NOWHERE", 1), ::testing::ExitedWithCode(1),
                "ExitToHub: No such map NOWHERE !");
    // The made-up level must not stay current when TearDown stops the program data.
    current_map = nullptr;
}

// Both maps: room 0 with the player 1 start, room 1 a hub room (a sector type of HUB, tag 1)
// with a hub start of player 1.
class HubFlowTest : public GameFlowTest
{
protected:
    // The room's special and the number of the added sector type must be the same, or room 1 would
    // not count as a hub room.
    static constexpr int kHubSectorType = 4000;

    // Both things are starts of player 1, and the sector under them tells them apart. Rooms are
    // 256 units wide, so x = 384 lies in room 1. The tests therefore check for x above 256 to see
    // that the hub start was used.
    FixtureMap MakeMap() const override
    {
        FixtureMap map = RowOfRoomsMap(2);
        map.sectors[1].special = kHubSectorType;
        map.sectors[1].tag = 1;
        map.things = ThingsLumpBytes({{64, 96, 0, 1, 7}, {384, 128, 0, 1, 7}});
        return map;
    }
    // Called from SetUp once the program data is started. SV_LinkDefinitions comes after the
    // append, so the savegame code is linked with the new type already in the list.
    void AddDefinitions() override
    {
        SectorType *hub = new SectorType;
        hub->number_ = kHubSectorType;
        hub->hub_ = true;
        sector_types.Append(hub);
        SV_LinkDefinitions();
    }

    // Uses tag 1, the tag of the hub room, and needs the hub exit to fall due within 100 tics. A
    // failed assertion here only leaves this helper, so the test itself goes on.
    static void LeaveThroughHub(const char *map)
    {
        ExitToHub(map, 1);
        RunUntilAction(100);
        ASSERT_EQ(game_action, kGameActionLevelEnded);
        DoBigGameStuff();
        ASSERT_EQ(game_state, kGameStateLevel);
    }
};

TEST_F(HubFlowTest, AHubMapComesBackAsLeftWithThePlayersAtTheHubStarts)
{
    StartGame(true);
    ASSERT_EQ(current_map, map01_);
    // A wounded monster, a door opening and forty tics played.
    const MapObjectDefinition *imp = mapobject_definitions.FindByName("IMP", true);
    ASSERT_NE(imp, nullptr);
    MapObject *monster = SpawnMapObject(200, 200, 0, imp, 0);
    // The odd health value is the mark by which the monster is recognised after the return. With
    // the shootable flag cleared it keeps that value.
    monster->health = 33;
    monster->flags &= ~kMapObjectFlagShootable;
    // The mover is made directly from the ceiling part of line type 1, with no line crossed or
    // used.
    plane_move_t *door =
        CreatePlaneMover(&level_sectors[1], &P_LookupLineType(1)->ceiling_, &level_sectors[1]);
    ASSERT_NE(door, nullptr);
    // Forty tics leave the door partly moved and the level time well above zero, so a restarted
    // clock can be told from one that was kept.
    RunUntilAction(40);
    const float ceiling_left = level_sectors[1].c_h;
    const int time_left = level_time;
    // MAP01 is saved with a health of 80, and the player later changes to 64. Finding 64 after the
    // return shows that the player was not taken from the hub file.
    players[0]->health_ = 80;

    LeaveThroughHub("MAP02");
    EXPECT_EQ(current_map, map02_);
    EXPECT_EQ(current_hub_tag, 1);
    EXPECT_EQ(hub_first_map, map01_);
    ASSERT_NE(players[0]->map_object_, nullptr);
    EXPECT_GT(players[0]->map_object_->x, 256) << "at the hub start";
    // Leaving a hub map writes it to the current slot, and the return below depends on that file.
    EXPECT_TRUE(PathExists(SV_FileName(kCurrentSaveSlot, "map01")));
    players[0]->health_ = 64;  // the later hub load keeps the player as it is now

    LeaveThroughHub("MAP01");
    EXPECT_EQ(current_map, map01_);
    EXPECT_LT(level_time, time_left) << "the level time starts again";
    EXPECT_LE(level_time, kHubFastForwardTics);
    int bodies = 0;
    const MapObject *found = nullptr;
    // Removed objects can still be in the list, so they are passed over. The saved level holds the
    // avatar from the first visit, and a count of one shows it went when the player arrived.
    for (const MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        if (mo->IsRemoved())
            continue;
        bodies += mo->player_ != nullptr ? 1 : 0;
        if (mo->info_ == imp && mo->health == 33)
            found = mo;
    }
    EXPECT_EQ(bodies, 1) << "the old avatar is removed";
    EXPECT_NE(found, nullptr) << "the wounded monster";
    EXPECT_GT(players[0]->map_object_->x, 256) << "at the hub start";
    EXPECT_FLOAT_EQ(players[0]->health_, 64);
    // The ceiling is higher than before leaving, so the mover was saved with the level and kept
    // running.
    EXPECT_GT(level_sectors[1].c_h, ceiling_left) << "the door went on in the fast-forward";
}

// A hub file that verifies but does not hold this map (its checksum holds over the wrong
// contents) is refused with its reason, and the map starts afresh as on a first visit.
TEST_F(HubFlowTest, ADamagedHubFileIsLeftOutAndTheMapStartsAfresh)
{
    StartGame(true);
    const MapObjectDefinition *imp = mapobject_definitions.FindByName("IMP", true);
    ASSERT_NE(imp, nullptr);
    MapObject *monster = SpawnMapObject(200, 200, 0, imp, 0);
    monster->health = 33;
    monster->flags &= ~kMapObjectFlagShootable;
    RunUntilAction(40);
    LeaveThroughHub("MAP02");
    // The good file of MAP01 is overwritten with one that holds the globals alone.
    const std::string hub_file = SV_FileName(kCurrentSaveSlot, "map01");
    ASSERT_TRUE(PathExists(hub_file));
    ASSERT_TRUE(SV_OpenWriteFile(hub_file, kSavegameVersion));
    SaveGlobals *globals = SV_NewGLOB();
    // The name is the right one, so the refusal comes from the level data and not from a different
    // map name.
    globals->level = "MAP01";  // with no counts or checksums of its records
    SV_SaveGLOB(globals);
    SV_FreeGLOB(globals);
    ASSERT_TRUE(SV_CloseWriteFile());
    players[0]->health_ = 64;

    // The capture starts after the first trip, so the messages belong to the return to MAP01.
    MessageCapture messages;
    LeaveThroughHub("MAP01");
    EXPECT_THAT(messages.Text(),
                ::testing::HasSubstr("LOAD-GAME: Savegame is corrupt !\nLOAD-GAME: Level data "
                                     "does not match !  Check WADs\n"));
    EXPECT_THAT(messages.Text(), ::testing::HasSubstr("LOAD-HUB failed with filename: "));
    EXPECT_EQ(current_map, map01_);
    EXPECT_EQ(game_state, kGameStateLevel);
    // A monster with 33 health could only come from the refused file, so finding one would mean
    // part of it was loaded.
    for (const MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
        EXPECT_FALSE(!mo->IsRemoved() && mo->info_ == imp && mo->health == 33) << "as left";
    ASSERT_NE(players[0]->map_object_, nullptr);
    // The afresh loaded map must still join player and body in both directions and use the hub
    // start.
    EXPECT_EQ(players[0]->map_object_->player_, players[0]);
    EXPECT_GT(players[0]->map_object_->x, 256) << "at the hub start";
    EXPECT_FLOAT_EQ(players[0]->health_, 64);
}

TEST(CheckWhenAppearTest, SkillBitsAndGameModes)
{
    // The low five bits stand for the skills 0 to 4. 0x1B is binary 11011 and lacks the bit of
    // skill 2, while 0x10 holds skill 4 alone and 0x01 skill 0 alone. The mode bit must fit too:
    // single for one player, coop for two, deathmatch when that is 1.
    struct Case
    {
        int32_t mask;
        int skill, deathmatch, players;
        bool appears;
    } cases[] = {
        {0x1F | kAppearSingle, 2, 0, 1, true},
        {0x1B | kAppearSingle, 2, 0, 1, false},  // no skill 2 bit
        {0x1F | kAppearCoop, 2, 0, 1, false},
        {0x1F | kAppearCoop, 2, 0, 2, true},
        {0x1F | kAppearSingle, 2, 0, 2, false},
        {0x1F | kAppearDeathmatch, 4, 1, 2, true},
        {0x1F | kAppearSingle, 4, 1, 2, false},
        {0x10 | kAppearSingle, 4, -1, 1, true},  // a mode below 1 admits everything
        {0x01 | kAppearSingle, 0, 0, 1, true},
    };
    const int saved_skill = game_skill, saved_players = total_players;
    for (const Case &c : cases)
    {
        game_skill = c.skill;
        deathmatch = c.deathmatch;
        total_players = c.players;
        EXPECT_EQ(CheckWhenAppear(c.mask), c.appears) << std::hex << c.mask << " " << c.skill;
    }
    // CheckWhenAppear reads its conditions from globals, so they are put back for the tests that
    // follow.
    game_skill = saved_skill;
    deathmatch = 0;
    total_players = saved_players;
}
}  // namespace
