// The game ticker: one tic of a loaded level, in a fixed order.
//
// LevelTicker stands still while the game is paused or the console is open, and in a
// single-player game while a menu is up once the first tic has placed the view; otherwise it
// runs the players, then the trigger scripts, then the world, and advances level_time. The
// order is one table of named steps (LevelTicSteps). HubFastForward settles the plane movers
// and sliding doors of a restored hub level, then runs 11 ordinary tics. The game flow calls
// both; nothing else advances the level's simulation. Main thread only.

#pragma once

#include <cstddef>
#include <cstdint>

#include "kri/bam_angle.h"
#include "morv/core/level_clock.h"  // level_time, exit_time and the run state flags it sets

class ConsoleVariable;
struct Player;

extern ConsoleVariable erraticism;    // nonzero: the world moves only when the player acts
extern ConsoleVariable view_bobbing;  // 0 view and weapon bob, 1 view only, 2 weapon only, 3 none

constexpr BAMAngle kMaximumLookAngle = 0x35555554;  // one unit short of 75 degrees
// Level loading stores this in the console player's view_z_ before the first tic; the first
// player think replaces it.
constexpr float kUnsetViewMarker = 3.18081979f;  // bits 0x404B928D
constexpr int kHubFastForwardRounds = 280;
constexpr int kHubFastForwardTics = 11;

// One step of a level tic; false ends the tic there.
struct LevelTicStep
{
    const char *name;
    bool (*run)();
};

struct LevelTicStepList
{
    const LevelTicStep *steps;
    size_t count;
};

// The rows of LevelTicker in their order, and the mover rows HubFastForward repeats.
LevelTicStepList LevelTicSteps();
LevelTicStepList HubMoverSteps();

void LevelTicker();
void HubFastForward();
// HubFastForward with the given mover rows: 280 rounds of them, then 11 level tics.
void FastForwardHubLevel(LevelTicStepList mover_steps);

// Whether the view height still holds the unset-view marker (within 4 units in the last
// place; a negative or NaN view never does).
bool IsUnsetViewMarker(float view_z);

// The player think of the player movement code: one tic of a player; false only when
// erraticism is set and the player was idle. Until it is bound the players step runs no
// think and counts the console player as acting.
using PlayerThinkRoutine = bool (*)(Player *player);
void BindPlayerThink(PlayerThinkRoutine think);
