// The tic loop: building every player's tic commands ahead of time and handing them to the
// game one tic at a time.
//
// Commands are built by each player's builder into a ring of 12 per player as the 35 Hz
// clock advances (PollTicCommands), at most 12 ahead of the game; the main loop asks
// GetTicsToRun how many tics to run, and the game ticker takes each tic's commands with
// ConsumeTicCommands. There is no networking: all players are local. With single_tics
// (settings.h) exactly one tic runs per displayed frame; with busy_wait 0 (startup.h) the
// wait for the next tic sleeps. Main thread only.

#pragma once

#include <cstdint>

constexpr int kMaxTicsAhead = 11;  // building stops while make_tic > game_tic + 11

extern int32_t game_tic;  // the next tic to run; its commands are in slot game_tic mod 12
extern int32_t make_tic;  // the next command to build; game_tic <= make_tic <= game_tic + 12

void InitializeTicLoop();
void ShutdownTicLoop();
void ResetTicCounters();  // a new or loaded game starts

int32_t PollTicCommands();  // builds the commands of the time elapsed; returns the tic count
int32_t GetTicsToRun();     // how many tics the main loop runs now
void ConsumeTicCommands();  // every player's command of game_tic into tic_command_, game_tic + 1
