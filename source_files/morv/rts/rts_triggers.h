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
// (the next level set-up or a game load). Main thread only, in the game tic.

#pragma once

#include <cstdint>

struct MapObject;
struct RadScript;
struct RadScriptState;

// The savegame names the fields it stores after the members below.
struct rad_trigger_t
{
    rad_trigger_t *next = nullptr;
    rad_trigger_t *prev = nullptr;
    RadScript *info = nullptr;  // the script run; never null
    bool disabled = false;      // skipped entirely
    bool activated = false;     // the conditions held; RETRIGGER clears it
    int32_t acti_players = 0;   // bit i: player i helped fire it the last time
    int32_t repeats_left = 0;
    int32_t repeat_delay = 0;         // tics before the conditions are tested again
    RadScriptState *state = nullptr;  // the next state to run; null when exhausted
    int32_t wait_tics = 0;            // tics before `state` runs
    int32_t tip_slot = 0;             // 0 to 44
    char *menu_style_name = nullptr;  // owned; MENU_STYLE
    int32_t menu_result = 0;
    float sound_origin[3] = {};  // PLAYSOUND's origin; KILLSOUND stops the sounds from it
    int32_t wud_tag = 0;         // the WAIT_UNTIL_DEAD tag waited for
    int32_t wud_count = 0;       // tagged monsters still alive; waits while above 0
    const char *last_console_text = nullptr;  // the tip text last echoed to the console
};

// Tag kinds of RtsSetTaggedDisabled.
enum RtsTagKind
{
    kRtsTagNumber = 0,
    kRtsTagNameHash = 1,
};

extern rad_trigger_t *active_triggers;  // the live list, first-read script first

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
