// Whether a test plan drives the game: set once when a plan starts (morv/flow/test_plan.h),
// read by the window, the controllers and the tic loop, which hold their clock- and
// focus-chosen behaviour still while a plan runs. Main thread only.

#pragma once

extern bool test_plan_active;
