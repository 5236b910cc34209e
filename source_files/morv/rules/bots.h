// Bots: the computer-controlled players of a bot match, and the setting that scales them.
//
// The bots' record and thinking are in bot_think.h, their tasks in bot_tasks.h and their
// navigation in bot_nav.h; this header holds what the bot match set-up and the
// configuration file keep. Main thread only.

#pragma once

#include "morv/core/console_variable.h"

// How well the bots run, aim and fire: 0 (weakest) to 4; saved in the configuration file. A
// value outside 0..4 falls back to the default with the console variables' warning, since
// the weave interval and the firing divisor hold only within it.
extern ConsoleVariable bot_skill;
