// Whether a test plan drives the game.

#include "morv/core/test_plan_flag.h"

bool test_plan_active = false;
uint64_t test_plan_seed = 0;

uint64_t ChooseNewGameSeed(int64_t clock_seed)
{
    return test_plan_active ? test_plan_seed : static_cast<uint64_t>(clock_seed);
}
