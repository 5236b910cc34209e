// The routines of the weapon action keywords (the weapon action table of the definitions).
//
// A weapon state names its action by keyword; the weapon sprite runner (weapon_states.h)
// calls the routine with the player's body whenever a sprite enters the state. Inside a
// routine the player is the body's player, the weapon the ready weapon, and the action state
// the state of the sprite whose action runs (action_sprite_). BindWeaponActionRoutines puts
// every routine of this module into its slot at start-up; the keywords shared with thing
// actions (SET_INVULNERABLE, CLEAR_INVULNERABLE, GRAVITY, NO_GRAVITY, STOP) and the three
// DeHackEd-style attacks are bound with the thing actions and the attacks. Main thread only.

#pragma once

#include "ddf/action_routines.h"

// Every weapon routine of this module into its slot.
void BindWeaponActionRoutines();
// The slots this module binds, in table order, ending with kActionRoutineNone.
const DDFActionRoutineId *WeaponActionSlotsBoundHere();
