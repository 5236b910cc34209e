// The state programs of map objects: entering a state (its action runs at once), scheduling a
// state for the object's next think, looking labels up in the object's definition, and the
// per-tic countdown that the thinker runs at the end of each think of a live object.
//
// States are named by their index in ddf_states; index 0 is the null state, which removes the
// object. Main thread only.

#pragma once

struct MapObject;

constexpr int kMaximumStateChangesPerTic = 64;

// Puts the object in state n now and runs the state's action; n 0 removes the object. False
// when the object was already removed or n is 0 (true also when the action removed it).
bool EnterState(MapObject *mo, int n);
// EnterState, except that an inherited state carrying a label enters the object's own
// definition's state of that label instead, when it has one.
bool EnterStateWithRedirect(MapObject *mo, int n);
// The object enters state n, with its action, at its next think; false with nothing changed
// when the object is removed or has no next state.
bool ScheduleState(MapObject *mo, int n, int tic_skip);
// The state of the label in the object's definition; 0 when absent.
int LookupStateByLabel(const MapObject *mo, const char *label);
// One tic of the object's state countdown: up to 64 state changes while states last 0 tics.
void RunStateCountdown(MapObject *mo);
