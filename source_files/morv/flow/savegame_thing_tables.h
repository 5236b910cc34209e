// Savegame tables of the map objects, their spawn points and the item respawn queue (the
// structs mobj_t, spawnpoint_t and iteminque_t and the arrays mobjs and itemquehead).
//
// The loader destroys every object the level set-up spawned, makes as many blank objects as
// the file holds, fills them and then links them into the level again: positions, the
// counted links, the tag and tid indexes and the set of spawned definitions. References
// between objects are list positions; definitions and states are names and labels:
//   a state is "OWNER:LABEL:N": OWNER "*" for the object's own definition, else the name of
//   the definition whose states hold it; LABEL the nearest label at or before it; N 1 + the
//   states from the label to it.
// Main thread only.

#pragma once

#include <string>

struct MapObject;
struct SaveArrayDef;
struct SaveStructDef;
struct State;

extern SaveStructDef sv_struct_mobj;
extern SaveStructDef sv_struct_spawnpoint;
extern SaveStructDef sv_struct_iteminque;

extern SaveArrayDef sv_array_mobjs;
extern SaveArrayDef sv_array_itemquehead;

// The reference of the object's state (empty for none, as null is written) and the state a
// reference names for the object (null for none).
std::string SV_ThingStateReference(const MapObject *mo, const State *state);
const State *SV_FindThingState(const MapObject *mo, const char *text);
