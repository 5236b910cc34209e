// The test autopilot (command-line option -testplan FILE), a testing aid only: a plan file
// of one step per line ('#' starts a comment) that drives the program without a person, so
// that tests and benchmarks can run whole games and compare text dumps of their state.
//
// The whole file is read at start-up; a line the plan cannot read stops the program with the
// file name, line number and line. With a plan the game runs one tic per frame (single_tics)
// and a new game takes its random seed from the plan (0 until a "seed" step) instead of the
// clock, so two runs of one plan give the same game, and every frame shows its tic's own
// state (no position between two tics from the clock), so frames are the same every run. Each main-loop pass runs the plan's
// steps up to the next wait before the pending game actions; a plan that ends without
// "quit" quits at its end. The steps are one table, one name a step:
//   inlevel STEP           the step, only while a level is being played (else skipped), so
//                          that a plan can try a second way out of a level it may have left
//   seed N                 the random draw index of the next new game
//   tics N                 run N tics
//   key down|up|press NAME key events of the key-name table (press: up one tic later)
//   exit normal | exit secret | exit map NAME [skip] | exit hub NAME TAG
//   dump FILE              a text dump of the game (WriteGameDump)
//   player health N | armour TYPE N | ammo TYPE NUM MAX | key N | weapon NAME | cheat BITS |
//          inventory N COUNT | counts KILLS ITEMS SECRETS
//                          changes the console player's record (types and keys from 1)
//   console LINE           the line run as Enter runs it in the console (echo, history)
//   quit                   the application's quit request
//   message TEXT           a HUD message (the console's message type 1)
//   important TEXT         the important message (the console's message type 2)
//   camera X Y [Z] ANGLE [PITCH]
//                          places the display player's object at (X, Y) with its eye at
//                          height Z (default: the floor there plus the view height), facing
//                          ANGLE degrees (0 east, anticlockwise) with PITCH degrees up; the
//                          previous-tic position and angle too, so nothing is interpolated
//   damage NAME N          every live object of the thing NAME takes N damage from nothing
//   frames N               draws N frames and runs no tic meanwhile
//   drawevery N            from now on a frame is drawn only in every Nth tic of a level
//                          (level times that are multiples of N) and every Nth pass
//                          outside one; screenshot and frames steps still draw theirs.
//                          The input of a pass without a frame is still read
//   screenshot FILE        writes the frame drawn next as a PNG, top row first
//   timing FILE            from now on writes each frame's duration in microseconds, a line
//                          each
//   clearcolour RRGGBB     every frame starts from this colour for the rest of the run
//   save SLOT "DESCRIPTION" | load SLOT
//                          the deferred save or load of a slot, carried out before the
//                          next step; a save keys the effects' random numbers (flickering
//                          lights and the like) from the game's draw, as loading it does
//   rekey                  keys them so without saving: a plan that never saves then draws
//                          the effects of one that saved at that point and was loaded
// Main thread only.

#pragma once

#include <cstdint>
#include <string>

#include "morv/core/test_plan_flag.h"  // test_plan_active, its seed and ChooseNewGameSeed

// Reads the plan file; fatal on a file that cannot be read or a line no step reads.
void LoadTestPlan(const std::string &path);
// -testplan FILE when given: LoadTestPlan, and one tic per frame.
void StartTestPlanFromArguments();
// The steps of one main-loop pass; nothing without a plan.
void RunTestPlanPass();
// False for the passes a "drawevery" step leaves without a frame.
bool ShouldTestPlanDrawFrame();
// True while a "frames" step draws frames without tics.
bool IsTestPlanHoldingTics();

// The game state, action, map, skill, times, draw index, console and display player, the
// last frame's statistics, the automap's state, the intermission's phase, counts and marks,
// the finale's stage and cast member, the important and the HUD messages, then
// every map object, player, sector, line, side, extrafloor, plane mover, sliding door,
// light, button and item waiting to respawn, each group closed by its checksum line, the
// trigger scripts and the simulation checksum; false when the file cannot be written.
bool WriteGameDump(const std::string &path);
