// Bots: the computer-controlled players of a bot match.
//
// The bots' own thinking and tic commands come later; until then a bot player takes part in
// the game without acting. What exists already is the setting the bot match set-up and the
// configuration file keep. Main thread only.

#pragma once

#include "morv/core/console_variable.h"

// How well the bots run, aim and fire: 0 (weakest) to 4; saved in the configuration file.
extern ConsoleVariable bot_skill;
