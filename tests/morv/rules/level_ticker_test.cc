// The game ticker: its step table, the order of one tic, the conditions that hold the level
// still, erraticism, the level exit and the hub fast-forward.

#include "morv/rules/level_ticker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "morv/core/console.h"
#include "morv/core/console_variable.h"
#include "morv/core/game_settings.h"
#include "morv/rts/rts_menu.h"
#include "morv/rules/player.h"
#include "morv/screens/menus.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/vertical_gaps.h"
#include "morv/world/world_test_support.h"

namespace
{
// The view height of a player who has already been placed. It must stay well away from
// kUnsetViewMarker, because a view near the marker lets one tic run under an open menu.
constexpr float kPlacedViewZ = 41.0f;

// What the recording think saw, call by call.
struct ThinkCall
{
    int slot;
    int32_t level_time;
    bool hub_fast_forward;
};
// The think is bound as a plain function and has no access to the fixture, so its records are
// globals, cleared by SetUp and between the cases of a test.
std::vector<ThinkCall> think_calls;
int idle_slot = -1;  // the think of this slot reports an idle player

// Records the call and places the view, as the first real think does.
bool RecordingThink(Player *player)
{
    // The time and the fast-forward flag are copied at the moment of the call, since both may have
    // changed again by the time the test looks.
    think_calls.push_back({player->player_number_, level_time, hub_fast_forward});
    player->view_z_ = kPlacedViewZ;
    return player->player_number_ != idle_slot;
}

float FloatFromBits(uint32_t bits)
{
    // The bytes are copied because a cast would convert the number instead of keeping its bits.
    // The menu cases use this to step to neighbouring float values.
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

uint32_t BitsOfFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// A fixture for a ticker that works on globals: SetUp puts each switch that could hold the level
// into its neutral state, and binds a think that records its calls in place of the real one.
// LevelTicker then runs on players seated by Seat, and the tests judge a tic by the recorded
// thinks, level_time and game_action.
class LevelTickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        level_time = 0;
        exit_time = kExitTimeNever;
        erraticism_active = false;
        hub_fast_forward = false;
        paused = false;
        network_game = false;
        console_visible = 0;
        menu_active = false;
        rts_menu_active = false;
        game_action = kGameActionNothing;
        erraticism.SetText("0");
        think_calls.clear();
        idle_slot = -1;
        BindPlayerThink(RecordingThink);
    }

    void TearDown() override
    {
        BindPlayerThink(nullptr);
        erraticism.SetText("0");
        paused = network_game = menu_active = rts_menu_active = false;
        console_visible = 0;
        game_action = kGameActionNothing;
        // The seated players point into records_, which is destroyed with the fixture, so no slot
        // may keep its pointer.
        for (Player *&player : players)
            player = nullptr;
        console_player = display_player = -1;
    }

    // Fills the given slots with records of this test; the first is the console player.
    void Seat(const std::vector<int> &slots)
    {
        // Only the first slot has a special meaning, as the console player, and the order of the
        // rest does not matter. The list must not be empty, because front() is called on it. Slots
        // that are not named keep whatever they held.
        for (const int slot : slots)
        {
            records_[slot] = Player{};
            records_[slot].player_number_ = slot;
            records_[slot].view_z_ = kPlacedViewZ;
            players[slot] = &records_[slot];
        }
        console_player = slots.front();
    }

    std::vector<int> ThinkSlots() const
    {
        std::vector<int> slots;
        for (const ThinkCall &call : think_calls)
            slots.push_back(call.slot);
        return slots;
    }

    Player records_[kMaximumPlayers];
};

TEST_F(LevelTickerTest, StepTableHoldsTheBuiltStepsInTicOrder)
{
    // The steps that can hold the level come first, so a held tic moves nothing, and the time
    // advances last, so every step before it still sees the old time.
    const char *const expected[] = {
        "StopWhenPaused",    "StopWhenConsoleOpen", "StopForOpenMenu",
        "ClearErraticism",   "RunPlayerThinks",     "RtsRunTriggers",
        "RunPushers",        "TickMapObjects",      "RunLights",
        "RunActivePlanes",   "RunActiveSliders",    "RunAmbientSounds",
        "TickSpecials",      "P_MobjItemRespawn",   "AdvanceLevelTime",
    };
    const LevelTicStepList steps = LevelTicSteps();
    // An ASSERT, because the loop below indexes expected with the table's own count and would read
    // past its end if the table had grown.
    ASSERT_EQ(steps.count, sizeof(expected) / sizeof(expected[0]));
    for (size_t index = 0; index < steps.count; index++)
    {
        EXPECT_STREQ(steps.steps[index].name, expected[index]) << index;
        EXPECT_NE(steps.steps[index].run, nullptr);
    }
    // The hub fast-forward repeats the plane movers, then the sliding doors.
    const LevelTicStepList movers = HubMoverSteps();
    ASSERT_EQ(movers.count, 2u);
    EXPECT_STREQ(movers.steps[0].name, "RunActivePlanes");
    EXPECT_STREQ(movers.steps[1].name, "RunActiveSliders");
}

TEST_F(LevelTickerTest, OneTicThinksForEveryPlayerInSlotOrderThenAdvancesTime)
{
    // The console player is in slot 9, yet the thinks must run from 0 to 15: without erraticism
    // the console player gets no precedence.
    Seat({9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15});
    level_time = 70;
    LevelTicker();
    std::vector<int> every_slot;
    for (int slot = 0; slot < kMaximumPlayers; slot++)
        every_slot.push_back(slot);
    EXPECT_EQ(ThinkSlots(), every_slot);
    for (const ThinkCall &call : think_calls)
        EXPECT_EQ(call.level_time, 70) << call.slot;  // time advances after every think
    EXPECT_EQ(level_time, 71);
}

TEST_F(LevelTickerTest, EmptySlotsAreSkipped)
{
    Seat({12, 3});
    LevelTicker();
    EXPECT_EQ(ThinkSlots(), (std::vector<int>{3, 12}));
    EXPECT_EQ(level_time, 1);
}

TEST_F(LevelTickerTest, PauseConsoleAndMenusHoldTheLevel)
{
    const float marker = kUnsetViewMarker;
    const uint32_t marker_bits = BitsOfFloat(marker);
    struct Case
    {
        const char *what;
        bool paused, console, menu, rts_menu, network;
        float view_z;
        // A fresh level under a menu gives 1 and not 100, because the first tic runs the think,
        // which moves the view from the marker to 41, and the other 99 calls are then held. Pause
        // and console hold even a fresh level, and only the menus give way in a network game.
        int tics_run;  // of 100 calls
    } const cases[] = {
        {"nothing open", false, false, false, false, false, kPlacedViewZ, 100},
        {"paused", true, false, false, false, false, kPlacedViewZ, 0},
        {"paused on a fresh level", true, false, false, false, false, marker, 0},
        {"console open", false, true, false, false, false, kPlacedViewZ, 0},
        {"console open in a network game", false, true, false, false, true, kPlacedViewZ, 0},
        {"menu open", false, false, true, false, false, kPlacedViewZ, 0},
        {"RTS menu open", false, false, false, true, false, kPlacedViewZ, 0},
        {"menu on a fresh level: the first tic places the view", false, false, true, false, false,
         marker, 1},
        {"RTS menu on a fresh level", false, false, false, true, false, marker, 1},
        {"menu, view 4 units above the marker", false, false, true, false, false,
         FloatFromBits(marker_bits + 4), 1},
        {"menu, view 4 units below the marker", false, false, true, false, false,
         FloatFromBits(marker_bits - 4), 1},
        {"menu, view 5 units above the marker", false, false, true, false, false,
         FloatFromBits(marker_bits + 5), 0},
        {"menu, view the negated marker", false, false, true, false, false, -marker, 0},
        {"menu, view NaN", false, false, true, false, false, NAN, 0},
        {"menu in a network game", false, false, true, true, true, kPlacedViewZ, 100},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        think_calls.clear();
        Seat({0});
        // Seat has just given the record a placed view, so the view of the case must be written
        // after it.
        records_[0].view_z_ = c.view_z;
        level_time = 500;
        erraticism_active = true;  // a tic that runs clears it
        paused = c.paused;
        console_visible = c.console ? 1 : 0;
        menu_active = c.menu;
        rts_menu_active = c.rts_menu;
        network_game = c.network;
        for (int call = 0; call < 100; call++)
            LevelTicker();
        EXPECT_EQ(level_time, 500 + c.tics_run);
        EXPECT_EQ(static_cast<int>(think_calls.size()), c.tics_run);
        EXPECT_EQ(erraticism_active, c.tics_run == 0);
    }
}

TEST_F(LevelTickerTest, MenuWithoutConsolePlayerHoldsTheLevel)
{
    Seat({2});
    // Seat made slot 2 the console player. With -1 there is no view to compare with the marker, so
    // the exception for a fresh level cannot apply and the menu holds.
    console_player = -1;
    menu_active = true;
    LevelTicker();
    EXPECT_EQ(level_time, 0);
    EXPECT_TRUE(think_calls.empty());
}

TEST_F(LevelTickerTest, UnsetViewMarkerIsTheFloatOfItsBits)
{
    EXPECT_EQ(BitsOfFloat(kUnsetViewMarker), 0x404B928Du);
    EXPECT_TRUE(IsUnsetViewMarker(FloatFromBits(0x404B928D)));
    EXPECT_FALSE(IsUnsetViewMarker(0.0f));
    EXPECT_FALSE(IsUnsetViewMarker(-0.0f));
    EXPECT_FALSE(IsUnsetViewMarker(INFINITY));
    EXPECT_FALSE(IsUnsetViewMarker(-NAN));
}

// Runs the ticker on a real grid level with erraticism switched on. The linger count of a removed
// object serves as a clock for the world, separate from level_time: it stands still when the world
// is held and drops by one when a tic runs. The thing definitions are loaded once for the whole
// suite, and each test builds its own level.
class ErraticismTest : public LevelTickerTest
{
protected:
    static void SetUpTestSuite()
    {
        LoadShippedThingDefinitions();
        GiveEverySpriteAFrame();
    }
    static void TearDownTestSuite() { ResetDefinitions(); }

    void SetUp() override
    {
        // The base class sets erraticism to "0", so it has to run before the "1" at the end of
        // this method.
        LevelTickerTest::SetUp();
        BuildGridLevel(GridLevelOptions());
        // A removed object counts its linger down once for every tic the world runs.
        removed_ = SpawnMapObject(128, 128, kOnFloorZ, ShippedThing("IMP"), 0);
        DespawnMapObject(removed_);
        erraticism.SetText("1");
    }
    void TearDown() override
    {
        // The reverse of SetUp: the level goes first, then the state of the base class.
        FreeTestLevel();
        LevelTickerTest::TearDown();
    }

    MapObject *removed_ = nullptr;
};

TEST_F(ErraticismTest, IdleConsolePlayerThinksAloneAndHoldsTheWorld)
{
    Seat({5, 0, 9});
    // The console player is the idle one, so his think is the only one to run. It has to run,
    // because its return value is what tells the ticker that he is idle.
    idle_slot = 5;
    LevelTicker();
    EXPECT_EQ(ThinkSlots(), (std::vector<int>{5}));
    EXPECT_EQ(level_time, 0);
    EXPECT_TRUE(erraticism_active);
    EXPECT_EQ(removed_->fuse, kRemovedObjectLingerTics);
}

TEST_F(ErraticismTest, ActingConsolePlayerThinksFirstThenTheOthersInSlotOrder)
{
    Seat({5, 0, 9, 15});
    // Set in advance to show that a tic in which the console player acts clears it again.
    erraticism_active = true;
    LevelTicker();
    EXPECT_EQ(ThinkSlots(), (std::vector<int>{5, 0, 9, 15}));
    EXPECT_EQ(level_time, 1);
    EXPECT_FALSE(erraticism_active);
    EXPECT_EQ(removed_->fuse, kRemovedObjectLingerTics - 1);
}

TEST_F(ErraticismTest, AnIdleOtherPlayerDoesNotHoldTheWorld)
{
    Seat({5, 0});
    // Slot 5 is the console player, so the idle report comes from another player and must not stop
    // the tic.
    idle_slot = 0;
    LevelTicker();
    EXPECT_EQ(ThinkSlots(), (std::vector<int>{5, 0}));
    EXPECT_EQ(level_time, 1);
    EXPECT_FALSE(erraticism_active);
}

TEST_F(LevelTickerTest, LevelEndsWhenTimeReachesTheExit)
{
    Seat({0});
    level_time = 100;
    exit_time = level_time + 5;
    // Four tics bring the time from 100 to 104, one short of the exit at 105. The fifth reaches it
    // and ends the level within the same tic.
    for (int tic = 1; tic <= 4; tic++)
    {
        LevelTicker();
        EXPECT_EQ(game_action, kGameActionNothing) << tic;
    }
    LevelTicker();
    EXPECT_EQ(level_time, 105);
    EXPECT_EQ(game_action, kGameActionLevelEnded);
}

TEST_F(LevelTickerTest, PendingActionIsKeptAndTheExitWaitsForIt)
{
    Seat({0});
    exit_time = 5;
    for (int tic = 1; tic <= 4; tic++)
        LevelTicker();
    // The time passes the exit at 5 while the save is pending and stands at 6 afterwards. The next
    // tic ends the level at 7, so the exit must be tested as reached or passed. A test for
    // equality would miss it for good.
    game_action = kGameActionSaveGame;
    LevelTicker();
    LevelTicker();
    EXPECT_EQ(level_time, 6);
    EXPECT_EQ(game_action, kGameActionSaveGame);
    game_action = kGameActionNothing;  // the game flow carried it out
    LevelTicker();
    EXPECT_EQ(game_action, kGameActionLevelEnded);
}

// What the mover rows of a fast-forward saw.
std::vector<std::string> mover_calls;
bool mover_saw_fast_forward_clear = false;

void RecordMover(const char *name)
{
    mover_calls.push_back(name);
    // Once set it stays set, so a single call made outside the fast-forward is enough to fail the
    // check after the run.
    mover_saw_fast_forward_clear |= !hub_fast_forward;
}

TEST_F(LevelTickerTest, HubFastForwardRunsTheMoverRoundsThenElevenTics)
{
    // These rows stand in for the real movers and only record their calls. The lambdas capture
    // nothing, so they can serve as plain functions in the table.
    const LevelTicStep movers[] = {
        {"RunActivePlanes",
         []
         {
             RecordMover("planes");
             return true;
         }},
        {"RunActiveSliders",
         []
         {
             RecordMover("sliders");
             return true;
         }},
    };
    struct Case
    {
        bool paused;
        // The pause stops only the tics: the mover rounds are called directly and run in both
        // cases, while the 11 tics pass through the ticker's own pause check.
        int tics_run;
    } const cases[] = {{false, 11}, {true, 0}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.paused ? "paused" : "running");
        mover_calls.clear();
        mover_saw_fast_forward_clear = false;
        think_calls.clear();
        Seat({0});
        level_time = 300;
        paused = c.paused;
        FastForwardHubLevel({movers, 2});
        ASSERT_EQ(mover_calls.size(), 2u * kHubFastForwardRounds);
        // Each round runs the planes and then the sliders, so even positions hold planes and odd
        // ones sliders. Running all rounds of one mover first would give the same count but fail
        // here.
        for (size_t index = 0; index < mover_calls.size(); index++)
            EXPECT_EQ(mover_calls[index], index % 2 == 0 ? "planes" : "sliders") << index;
        EXPECT_FALSE(mover_saw_fast_forward_clear);
        EXPECT_EQ(level_time, 300 + c.tics_run);
        ASSERT_EQ(static_cast<int>(think_calls.size()), c.tics_run);
        for (const ThinkCall &call : think_calls)
            EXPECT_TRUE(call.hub_fast_forward);
        // The flag must be down again even when the pause held all the tics, or later play would
        // still be taken for a fast-forward.
        EXPECT_FALSE(hub_fast_forward);
    }
}

TEST_F(LevelTickerTest, HubFastForwardOfTheBuiltRowsRunsElevenTics)
{
    Seat({0});
    HubFastForward();
    EXPECT_EQ(level_time, kHubFastForwardTics);
    EXPECT_EQ(think_calls.size(), static_cast<size_t>(kHubFastForwardTics));
    EXPECT_FALSE(hub_fast_forward);
}

TEST_F(LevelTickerTest, UnboundThinkCountsThePlayerAsActing)
{
    // Erraticism is on, so an idle player would hold the world. The time moving to 1 shows that a
    // missing think counts as acting.
    BindPlayerThink(nullptr);
    Seat({0});
    erraticism.SetText("1");
    LevelTicker();
    EXPECT_EQ(level_time, 1);
    EXPECT_FALSE(erraticism_active);
}

TEST(LevelTickerSettingsTest, ConsoleVariablesStartAtZeroAndAreSaved)
{
    // Only the registered defaults, flags and limits are read, not the current text, so it does
    // not matter that other tests change erraticism.
    for (const char *name : {"erraticism", "view_bobbing"})
    {
        SCOPED_TRACE(name);
        const ConsoleVariable *const variable = FindConsoleVariable(name);
        ASSERT_NE(variable, nullptr);
        EXPECT_STREQ(variable->default_text_, "0");
        EXPECT_EQ(variable->flags_, kConsoleVariableFlagArchive);
        EXPECT_EQ(variable->minimum_, kConsoleVariableMinimum);
        EXPECT_EQ(variable->maximum_, kConsoleVariableMaximum);
    }
    // One unit short of 75 degrees of the 2^32 turn.
    EXPECT_EQ(kMaximumLookAngle, (uint64_t(1) << 32) * 75 / 360 - 1);
}
}  // namespace
