// The tic loop and its command ring.

#include "morv/program/tic_loop.h"

#include <cstdlib>

#include "kri/message.h"
#include "morv/core/console_variable.h"
#include "morv/core/controllers.h"
#include "morv/core/input.h"
#include "morv/core/program_seams.h"
#include "morv/core/program_variables.h"
#include "morv/core/settings.h"
#include "morv/core/system.h"
#include "morv/core/tic_counters.h"
#include "morv/core/window.h"
#include "morv/data/script_sources.h"
#include "morv/rules/player.h"
#include "morv/script/coal_vm.h"
#include "morv/script/compat/lua_compat.h"

namespace
{
constexpr int kWaitSleepMilliseconds = 5;

bool CanBuildAhead()
{
    return total_players != 0 && make_tic <= game_tic + kMaxTicsAhead;
}

// One command for every player with a builder, in slot order, then the next tic.
void BuildPass()
{
    for (Player *player : players)
    {
        if (player != nullptr && player->build_command_ != nullptr)
            player->build_command_(player, player->build_data_,
                                   &player->command_ring_[make_tic % kTicCommandRingSize]);
    }
    make_tic++;
}

int32_t ElapsedSince(int32_t *latch, int32_t now)
{
    const int32_t elapsed = now - *latch;
    *latch = now;
    return elapsed;
}
}  // namespace

void InitializeTicLoop()
{
    srand(static_cast<unsigned>(GetClockSeed()));
    ResetTicCounters();
}

void ShutdownTicLoop() {}

int32_t PollTicCommands()
{
    const int32_t now = GetTimeInTics();
    if (single_tics)
        return now;
    const int32_t elapsed = ElapsedSince(&poll_latch, now);
    if (elapsed <= 0)
        return now;
    PumpEvents();
    DispatchInputEvents();
    for (int32_t pass = 0; pass < elapsed && CanBuildAhead(); pass++)
        BuildPass();
    // Key-ups of this tic are forgotten only after the commands that saw them are built.
    ClearReleasedKeys();
    return now;
}

int32_t GetTicsToRun()
{
    if (single_tics)
    {
        PumpEvents();
        DispatchInputEvents();
        if (CanBuildAhead())
            BuildPass();
        ClearReleasedKeys();
        return 1;
    }
    int32_t now = PollTicCommands();
    int32_t elapsed = ElapsedSince(&tics_to_run_latch, now);
    if (total_players != 0)
    {
        KRI_ASSERT(game_tic <= make_tic);
        return make_tic - game_tic;
    }
    while (elapsed <= 0)
    {
        if (busy_wait.value_ == 0)
            SleepMilliseconds(kWaitSleepMilliseconds);
        now = PollTicCommands();
        elapsed = ElapsedSince(&tics_to_run_latch, now);
    }
    return elapsed < kMaxTicsAhead ? elapsed : kMaxTicsAhead;
}

namespace
{
// The routine behind the ConsumeTicCommands seam (core/program_seams.h).
void ConsumeTicCommandsRoutine()
{
    KRI_ASSERT(game_tic <= make_tic);
    if (game_tic == make_tic)
        return;
    for (Player *player : players)
    {
        if (player != nullptr)
            player->tic_command_ = player->command_ring_[game_tic % kTicCommandRingSize];
    }
    // The HUD scripts learn the tic before it advances; the Lua number passes through single
    // precision.
    if (ShouldUseLuaHud())
    {
        LuaScriptValue tic;
        tic.numbers[0] = static_cast<float>(game_tic);
        WriteLuaScriptVariable("sys", "gametic", tic);
    }
    else
        SetCOALFloat("sys", "gametic", game_tic);
    game_tic++;
}
}  // namespace

void BindTicLoopSeams()
{
    program_seams.consume_tic_commands = ConsumeTicCommandsRoutine;
}
