// The tic counters and their reset.

#include "morv/core/tic_counters.h"

#include "morv/core/window.h"

int32_t game_tic = 0;
int32_t make_tic = 0;
int32_t poll_latch = 0;
int32_t tics_to_run_latch = 0;

void ResetTicCounters()
{
    fractional_tic = 0;
    game_tic = make_tic = 0;
    poll_latch = tics_to_run_latch = GetTimeInTics();
}
