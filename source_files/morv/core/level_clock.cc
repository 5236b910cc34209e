// The level's clock and the game ticker's run state.

#include "morv/core/level_clock.h"

int32_t level_time = 0;
int32_t exit_time = kExitTimeNever;
bool erraticism_active = false;
bool hub_fast_forward = false;
