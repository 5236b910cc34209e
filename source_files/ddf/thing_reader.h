// The reader of things.ddf: the things command table, the four SPECIAL keyword tables, the
// thing state labels, the parsers particular to things and the life of an entry (new,
// extended, replaced, built from a template, finished).
//
// DDFReadThings reads one text (the kinds table names it). The attacks reader builds the
// thing an attack describes inline with the same record: it sets ddf_current_mobj to that
// thing and hands the commands its own table does not take to DDFMobjParseField.
//
// A thing named again ([NAME]) is reset in place and moved to the end of the container, so
// pointers to it stay valid; [++NAME] keeps its values and adds a state range. Main thread
// only, during start-up.

#pragma once

#include <string>

#include "ddf/command_table.h"
#include "ddf/states.h"
#include "ddf/thing_definition.h"

// The entry being filled (also an attack's inline thing); null outside entries.
extern MapObjectDefinition *ddf_current_mobj;
// The TEMPLATE of the current entry, empty when none.
extern std::string ddf_mobj_template_name;
// "__DEFAULT_MOBJ", number 0, every default; made by DDFMobjInit, never in the container.
extern MapObjectDefinition *ddf_default_mobj;
// "too large" dynamic-light warnings given so far.
extern int ddf_dlight_warning_count;

extern const DDFCommand ddf_thing_commands[];
extern const DDFStateLabelInfo ddf_thing_labels[];
extern const DDFSpecialFlag ddf_thing_flags[];           // bits of flags_
extern const DDFSpecialFlag ddf_thing_extended_flags[];  // bits of extended_flags_
extern const DDFSpecialFlag ddf_thing_hyper_flags[];     // bits of hyper_flags_
extern const DDFSpecialFlag ddf_thing_mbf21_flags[];     // bits of mbf21_flags_

void DDFReadThings(const std::string &text);

// The reader callbacks.
void DDFMobjStartEntry(const char *name, bool extend);
void DDFMobjParseField(const char *field, const char *contents, int index, bool is_last);
void DDFMobjFinishEntry();
void DDFMobjClearAll();

// Start-up: deletes every thing definition, empties the container, makes ddf_default_mobj.
void DDFMobjInit();

// A MASS below 1 becomes 1; one of 0 or below (or not a number) is refused with a problem
// naming the entry, and the default mass is used.
void DDFMobjCheckMass(MapObjectDefinition &thing);

// One SPECIAL keyword applied to ddf_current_mobj.
void DDFMobjGetSpecial(const char *keyword);

// Value parsers particular to things (storage: the member the row locates).
void DDFMobjGetExtra(const char *contents, void *storage);     // uint32_t extended flags
void DDFMobjGetPlayer(const char *contents, void *storage);    // int32_t
void DDFMobjGetYAlign(const char *contents, void *storage);    // int32_t SpriteYAlignment
void DDFMobjGetGlowType(const char *contents, void *storage);  // int32_t GlowType
