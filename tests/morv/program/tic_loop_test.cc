// The tic loop with a clock the test drives, and the main loop's pacing.

#include "morv/program/tic_loop.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "morv/core/console_variable.h"
#include "morv/core/controllers.h"
#include "morv/core/input.h"
#include "morv/core/program_seams.h"
#include "morv/core/program_variables.h"
#include "morv/core/settings.h"
#include "morv/core/tic_counters.h"
#include "morv/core/window.h"
#include "morv/flow/game_flow.h"
#include "morv/program/main_loop.h"
#include "morv/program/startup.h"
#include "morv/rules/player.h"

namespace
{
uint32_t fake_milliseconds = 0;
uint32_t step_per_read = 0;  // how far each clock reading moves the clock on

uint32_t FakeMilliseconds()
{
    const uint32_t now = fake_milliseconds;
    fake_milliseconds += step_per_read;
    return now;
}
uint64_t NoMicroseconds()
{
    return 0;
}
void NoSleep(int) {}

// Each built command records which build it was and for whom.
int built_commands = 0;
std::vector<int> build_order;

void CountingBuilder(Player *player, void *data, TicCommand *command)
{
    (void)player;
    *command = TicCommand{};
    command->forward_move = static_cast<int8_t>(built_commands++);
    command->player_index = static_cast<int16_t>(reinterpret_cast<intptr_t>(data));
    build_order.push_back(command->player_index);
}

class TicLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SDL_InitSubSystem(SDL_INIT_EVENTS);
        BindGameFlowSeams();  // the dispatched events reach the game's responder
        fake_milliseconds = 0;
        step_per_read = 0;
        built_commands = 0;
        build_order.clear();
        SetClockSource(ClockSource{FakeMilliseconds, NoMicroseconds, NoSleep});
        single_tics = false;
        for (Player *&slot : players)
            slot = nullptr;
        total_players = 0;
        InitializeTicLoop();
        BindProgramSeams();  // as start-up binds them
    }
    void TearDown() override
    {
        for (Player *&slot : players)
            slot = nullptr;
        total_players = 0;
        single_tics = false;
        ResetClockSource();
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }
    void AddPlayer(int slot, Player *player)
    {
        player->build_command_ = CountingBuilder;
        player->build_data_ = reinterpret_cast<void *>(static_cast<intptr_t>(slot));
        players[slot] = player;
        total_players++;
    }
};

TEST_F(TicLoopTest, WithoutPlayersTheClockGivesTicsAtMostElevenAtATime)
{
    fake_milliseconds = 1000;  // 35 tics have passed
    EXPECT_EQ(GetTicsToRun(), 11);
    EXPECT_EQ(built_commands, 0);
    EXPECT_EQ(make_tic, 0);

    // A clock advancing 1 ms per reading: over one second about 35 tics run, never 0 and
    // never more than 11 in one pass.
    InitializeTicLoop();
    step_per_read = 1;
    const uint32_t end = fake_milliseconds + 1000;
    int total = 0, passes = 0;
    while (fake_milliseconds < end)
    {
        const int tics = GetTicsToRun();
        EXPECT_GE(tics, 1);
        EXPECT_LE(tics, 11);
        total += tics;
        passes++;
    }
    EXPECT_GE(total, 34);
    EXPECT_LE(total, 36);
    EXPECT_EQ(passes, total);  // each pass waited for the next tic
}

TEST_F(TicLoopTest, AStallBuildsTwelveCommandsAndRunsTwelveTics)
{
    Player player;
    AddPlayer(0, &player);
    EXPECT_EQ(GetTicsToRun(), 0);  // no command ready: the frame runs no tic

    fake_milliseconds = 2000;  // a 2-second stall: 70 tics of time
    EXPECT_EQ(GetTicsToRun(), 12);
    EXPECT_EQ(built_commands, 12);
    EXPECT_EQ(make_tic, 12);
    EXPECT_EQ(GetTicsToRun(), 12);  // time has not moved: nothing more is built

    for (int tic = 0; tic < 12; tic++)
    {
        ConsumeTicCommands();
        EXPECT_EQ(player.tic_command_.forward_move, tic);
    }
    EXPECT_EQ(game_tic, 12);
    ConsumeTicCommands();  // no command left: game_tic stays
    EXPECT_EQ(game_tic, 12);

    fake_milliseconds += 29;  // one more tic of time
    EXPECT_EQ(GetTicsToRun(), 1);
    EXPECT_EQ(built_commands, 13);
}

TEST_F(TicLoopTest, BothPlayersAreBuiltInSlotOrderInOnePass)
{
    Player first, second;
    AddPlayer(3, &second);
    AddPlayer(1, &first);
    fake_milliseconds = 58;  // two tics
    EXPECT_EQ(PollTicCommands(), 2);
    EXPECT_EQ(build_order, (std::vector<int>{1, 3, 1, 3}));
    EXPECT_EQ(make_tic, 2);
}

TEST_F(TicLoopTest, KeyPressedAndReleasedBetweenTicsReachesThatTicsCommand)
{
    Player player;
    player.build_command_ = [](Player *, void *, TicCommand *command) { BuildTicCommand(command); };
    players[0] = &player;
    total_players = 1;
    key_use = kKeySpace;
    PostInputEvent(InputEvent{kInputEventKeyDown, kKeySpace, 0});
    PostInputEvent(InputEvent{kInputEventKeyUp, kKeySpace, 0});
    fake_milliseconds = 29;
    PollTicCommands();
    EXPECT_EQ(player.command_ring_[0].buttons & kButtonUse, kButtonUse);
    EXPECT_EQ(key_states[kKeySpace], 0);
    fake_milliseconds = 58;
    PollTicCommands();
    EXPECT_EQ(player.command_ring_[1].buttons & kButtonUse, 0);
    key_use = 0;
}

TEST_F(TicLoopTest, SingleTicsRunsOneTicPerFrameWhateverTheClock)
{
    Player player;
    AddPlayer(0, &player);
    single_tics = true;
    fake_milliseconds = 5000;
    EXPECT_EQ(PollTicCommands(), TicsFromMilliseconds(5000));
    EXPECT_EQ(built_commands, 0);
    EXPECT_EQ(GetTicsToRun(), 1);
    EXPECT_EQ(GetTicsToRun(), 1);
    EXPECT_EQ(built_commands, 2);
}

TEST_F(TicLoopTest, TheTicRunsItsStepsInTheirFixedOrder)
{
    // The game ticker starts every tic, the tickers of later subsystems join behind it (the
    // movie, the console, the menus and their save pages, the sound listener, then the music)
    // and the command poll ends every tic.
    const char *const order[] = {"GameTicker",          "MovieTicker",
                                 "ConsoleTicker",       "TickMenus",
                                 "TickSavePages",       "UpdateSoundListener",
                                 "UpdateMusicPlayback", "PollTicCommands"};
    ASSERT_EQ(kTicStepCount, 8);
    for (int step = 0; step < kTicStepCount; step++)
        EXPECT_STREQ(kTicSteps[step].name, order[step]);

    Player player;
    AddPlayer(0, &player);
    fake_milliseconds = 29;
    step_per_read = 29;  // every clock reading is one tic later
    RunTics(3);
    EXPECT_EQ(built_commands, 3);
}

// The main loop with the window unfocused: with busy_wait 0 it sleeps, so it costs little
// processor time; it ends on the quit request.
TEST(MainLoopTest, UnfocusedWindowSleepsWhenBusyWaitIsOff)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_TIMER), 0);
    busy_wait.SetInt(0);
    app_state = 0;
    const SDL_TimerID timer = SDL_AddTimer(
        500,
        [](Uint32, void *) -> Uint32
        {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            return 0;
        },
        nullptr);
    ASSERT_NE(timer, 0);
    const clock_t processor_start = std::clock();
    const uint32_t wall_start = SDL_GetTicks();
    RunMainLoop();
    const double processor_seconds =
        static_cast<double>(std::clock() - processor_start) / CLOCKS_PER_SEC;
    const uint32_t wall_milliseconds = SDL_GetTicks() - wall_start;
    EXPECT_EQ(app_state, kApplicationQuit);
    EXPECT_GE(wall_milliseconds, 450u);
    EXPECT_LT(processor_seconds, 0.15) << "the unfocused loop kept the processor busy";
    busy_wait.SetInt(1);
    SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_TIMER);
}

TEST(MainLoopTest, QuitBitSetBeforeTheLoopRunsNoPass)
{
    app_state = kApplicationQuit;
    RunMainLoop();
    EXPECT_EQ(app_state, kApplicationQuit);
    app_state = kApplicationActive;
}
}  // namespace
