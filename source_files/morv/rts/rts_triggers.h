// Live trigger scripts: the scripts of the current level made into triggers, tested and
// stepped once per game tic.
//
// When a level starts every script of that level (or of map "ALL") that may appear in the
// current game becomes a rad_trigger_t at the head of active_triggers, so the list keeps the
// order in which the scripts were read. Each tic the runner tests every trigger's
// conditions (players in its area, the use button, floor or ceiling heights, monsters
// dead, DDF conditions) and, once fired, runs its states; a trigger that has run its last
// state repeats or is deleted. The runner visits only the triggers that an index of the
// list names as able to do something in the tic (rts_trigger_schedule.h); the others would
// find their conditions failing and change nothing. Triggers are enabled and disabled by tag
// number or tag name, map objects follow TAGGED_PATH nodes, and dying monsters release
// WAIT_UNTIL_DEAD waits.
//
// The list owns its triggers; they live until their states run out or RtsDeleteTriggers
// (the next level set-up or a game load). The trigger record (rad_trigger_t, active_triggers)
// is in level/rts_records.h; the game's lower layers reach the routines below through the
// RTS seams (level/rts_seams.h). Main thread only, in the game tic.

#pragma once

#include <cstdint>

#include "morv/level/rts_records.h"
#include "morv/level/rts_seams.h"

struct MapObject;

// Puts a new trigger at the head of the live list (the list owns it from then on).
void RtsLinkTrigger(rad_trigger_t *trigger);
// Takes a trigger out of the live list and frees it.
void RtsFreeTrigger(rad_trigger_t *trigger);

// Makes the live triggers of the level; the level's things exist already.
void RtsSpawnMapTriggers(const char *map_name);
// One tic of every live trigger, in list order.
void RtsRunTriggers();
// A check of the runner's index for tests and benchmarks: while set, the runner visits every
// live trigger each tic instead of the index's candidates. The outcome is the same.
void RtsSetVisitEveryTrigger(bool every);
// Frees every live trigger and forgets the scripts' cached ONDEATH things and ONHEIGHT
// sectors (level set-up and game load).
void RtsDeleteTriggers();

// Sets or clears `disabled` of every live trigger whose tag of that kind equals value.
void RtsSetTaggedDisabled(int64_t value, bool disable, RtsTagKind kind);
// The same for the tag-name hash of the name; returns the hash.
int64_t RtsSetTaggedDisabledByName(const char *name, bool disable);
// True when some enabled live trigger has that tag name.
bool RtsIsNamedTagActive(const char *name);
// The first live trigger of a script of that NAME (loose compare), or null with a warning.
rad_trigger_t *RtsFindTriggerByName(const char *name);
// The first state of the script with that label (loose compare), or null.
RadScriptState *RtsFindStateByLabel(RadScript *script, const char *label);

// Whether the object is inside the script's area: the sector tag, else the sector index,
// else the box; with a z half size also its middle height. The box form leaves out the
// sector tag (its callers test that themselves).
bool RtsThingInTriggerArea(const MapObject *mo, const RadScript *script);
bool RtsThingInTriggerBox(const MapObject *mo, const RadScript *script);

// One path step of an object whose path_trigger is set: true when it reached the node (the
// node's trigger is enabled, its PATH_EVENT state scheduled and the next node chosen).
bool RtsFollowPath(MapObject *mo);
// A dying map object releases the WAIT_UNTIL_DEAD waits it was counted in.
void RtsNoteMonsterDeath(MapObject *mo);
