// Savegame tables of the live trigger scripts: the struct rad_trigger_t (marker "trig"), the
// array r_triggers, and the two encodings the triggers and the map objects' path nodes use.
//
// A script is named "B:%s:%d:%X": its map name, its occurrence among the scripts of that map
// with the same checksum (counting from 1 along the script list) and its checksum, so a
// game loads against scripts read in another order. A trigger's state is its 1-based
// position in its script's state list, 0 for none. Main thread only.

#pragma once

#include <string>

struct RadScript;
struct rad_trigger_t;
struct SaveArrayDef;
struct SaveStructDef;

extern SaveStructDef sv_struct_rad_trigger;
extern SaveArrayDef sv_array_r_triggers;

// The reference text of a script of rts_scripts; fatal for a script not in the list.
std::string SV_ScriptReference(const RadScript *script);
// The script a reference names. A text the writer cannot have made is fatal; a script no
// longer read gives the warning "LOADGAME: No such RTS script !!" and null.
RadScript *SV_FindScriptByReference(const char *text);

// The saved position of the trigger's state: 0 for none, else 1-based in its script's list;
// fatal for a state not in the list.
int SV_TriggerStatePosition(const rad_trigger_t *trigger);

// Field routines of a RadScript pointer stored as a script reference (kind 3). A script
// that is gone reads as the first script of the list, as the map objects' path nodes do.
void SR_GetScriptReference(void *storage, int index);
void SR_PutScriptReference(void *storage, int index);
