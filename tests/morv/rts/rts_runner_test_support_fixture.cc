// The trigger runner tests' shared record, tic script and fixture.

#include "morv/rts/rts_runner_test_support.h"

#include "morv/core/tic_command.h"
#include "morv/rts/rts_commands.h"
#include "morv/rts/rts_scripts.h"
#include "morv/rts/rts_triggers.h"
#include "morv/rules/level_ticker.h"

// Records which scripts ran and in which tic, and empties the trigger runner around each test.
std::vector<std::pair<std::string, int>> recorded_runs;

void RecordRun(rad_trigger_t *trigger, RtsParameters *)
{
    recorded_runs.emplace_back(trigger->info->script_name ? trigger->info->script_name : "?",
                               level_time);
}

void StandStill(int, int, TicCommand *command)
{
    *command = TicCommand{};
}

void RtsRunnerTest::SetUp()
{
    Freedoom2RunnerTest::SetUp();
    // A skip in the base set-up returns only from that function, so it has to be checked for here.
    if (IsSkipped())
        return;
    RtsClearEverything();
    recorded_runs.clear();
}

void RtsRunnerTest::TearDown()
{
    RtsClearEverything();
}
