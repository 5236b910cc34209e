// The tic loop: building every player's tic commands ahead of time and handing them to the
// game one tic at a time.
//
// Commands are built by each player's builder into a ring of 12 per player as the 35 Hz
// clock advances (PollTicCommands), at most 12 ahead of the game; the main loop asks
// GetTicsToRun how many tics to run, and the game ticker takes each tic's commands with
// ConsumeTicCommands (a seam of core/program_seams.h that BindTicLoopSeams binds). There is
// no networking: all players are local. With single_tics (settings.h) exactly one tic runs
// per displayed frame; with busy_wait 0 (program_variables.h) the wait for the next tic
// sleeps. The counters are in core/tic_counters.h. Main thread only.

#pragma once

#include <cstdint>

void InitializeTicLoop();
void ShutdownTicLoop();

int32_t PollTicCommands();  // builds the commands of the time elapsed; returns the tic count
int32_t GetTicsToRun();     // how many tics the main loop runs now
// Binds ConsumeTicCommands: every player's command of game_tic into tic_command_, then
// game_tic + 1.
void BindTicLoopSeams();
