// The player think: one tic of one player, run by the game ticker for every player in slot
// order (the console player first under erraticism). It is one table of named steps
// (PlayerThinkSteps) that keeps the drawing history, runs the death view or the movement,
// the eye height, the sector effects, the buttons, the timers and powers, and for the
// console player the reverb update. Also here: the small player operations of other
// callers (SwitchToWeapon, the local tic-command builder) and the start-up binding of the
// player routines into the game ticker and the game-rules seams. Main thread only.

#pragma once

#include <cstddef>

class WeaponDefinition;
struct Player;
struct TicCommand;

// One tic of a player; false only when erraticism is set and the player was idle. A player
// without a body is fatal, and so is an attacker_ that has been removed.
bool PlayerThink(Player *player);

// The state of one run of the player think, shared by its steps.
struct PlayerThinkTic
{
    Player *player;
    bool acted;  // the result: the player did something this tic
};

// One step of the think; false ends the think there with tic.acted as its result.
struct PlayerThinkStep
{
    const char *name;
    bool (*run)(PlayerThinkTic &tic);
};

struct PlayerThinkStepList
{
    const PlayerThinkStep *steps;
    size_t count;
};
PlayerThinkStepList PlayerThinkSteps();

// Whether the player did something worth a tic of the world under erraticism; an idle
// player's body loses its horizontal momentum when its vertical momentum is exactly 0.
bool PlayerActedThisTic(Player *player);

// The first owned slot holding the weapon becomes the pending weapon; false (nothing
// changed) when no owned slot holds it or it is already the ready weapon.
bool SwitchToWeapon(Player *player, const WeaponDefinition *weapon);

// The builder of the local player: the input system's command, with the player's number.
void LocalTicCommandBuilder(Player *player, void *data, TicCommand *command);

// Binds the player think into the game ticker and PlayerJump into its game-rules seam.
void BindPlayerRoutines();
