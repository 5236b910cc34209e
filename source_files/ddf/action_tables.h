// The thing and weapon action tables: every state action keyword, in table order, with the
// routine slot it names (ddf/action_routines.h) and the parser of its bracketed argument
// (ddf/state_arguments.h).
//
// The thing kind hands ddf_thing_actions to DDFParseStatesCommand, the weapon kind
// ddf_weapon_actions. Both end with a row whose keyword is null.

#pragma once

#include "ddf/states.h"

constexpr int kTotalThingActions = 118;
constexpr int kTotalWeaponActions = 85;

extern const DDFActionCode ddf_thing_actions[kTotalThingActions + 1];
extern const DDFActionCode ddf_weapon_actions[kTotalWeaponActions + 1];
