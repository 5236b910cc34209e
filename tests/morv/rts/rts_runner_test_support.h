// What the trigger runner's tests on freedoom2's MAP01 share: a state action that records
// its runs, a player who stands still, and a fixture that empties the runner and the record
// before each case and the runner after it.

#pragma once

#include <string>
#include <utility>
#include <vector>

#include "morv/rules/level_runner.h"

struct rad_trigger_t;
struct RtsParameters;
struct TicCommand;

// Every state run RecordRun saw: the script's NAME and the level tic it ran in.
extern std::vector<std::pair<std::string, int>> recorded_runs;

void RecordRun(rad_trigger_t *trigger, RtsParameters *parameters);
// A tic script of the level runner: no movement, no buttons.
void StandStill(int player, int tic, TicCommand *command);

class RtsRunnerTest : public Freedoom2RunnerTest
{
protected:
    void SetUp() override;
    void TearDown() override;
};
