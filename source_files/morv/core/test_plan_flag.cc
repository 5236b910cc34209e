// Whether a test plan drives the game.

#include "morv/core/test_plan_flag.h"

bool test_plan_active = false;
