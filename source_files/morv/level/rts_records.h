// The records of the radius trigger scripts that the game below them reads: the scripts read
// (rts_scripts, newest first) with their states, the live triggers (active_triggers,
// first-read script first) and the 45 tip slots. The trigger scripts build, run and free them
// (rts_scripts.h, rts_triggers.h, rts_tips.h); the savegame's trigger and tip tables read and
// write them, the autopilot dumps them and a monster on a TAGGED_PATH heads for its node.
//
// Main thread only.

#pragma once

#include <cstdint>

#include "kri/colour.h"

class Image;
struct ConditionCheck;
struct DeathCheck;
struct HeightCheck;
struct PathNode;
struct RtsParameters;
struct rad_trigger_t;

// ---- The scripts read -------------------------------------------------------------------

// The routine of a state, called with the live trigger and the state's parameter record.
using RtsActionRoutine = void (*)(rad_trigger_t *trigger, RtsParameters *parameters);

struct RadScriptState
{
    RadScriptState *next = nullptr;
    RadScriptState *prev = nullptr;
    int32_t tics = 0;  // waited before the state runs
    RtsActionRoutine action = nullptr;
    RtsParameters *parameters = nullptr;  // owned
    char *label = nullptr;                // owned
};

constexpr uint32_t kRtsAppearAll = 0xFFFF;

struct RadScript
{
    RadScript *next = nullptr;
    RadScript *prev = nullptr;
    char *map_name = nullptr;  // upper case; set when the block closes
    uint32_t appear = kRtsAppearAll;
    int32_t min_players = 0;
    int32_t max_players = 16;
    float x = 0, y = 0, z = 0;
    float half_x = -1, half_y = -1, half_z = -1;  // negative: unbounded
    int32_t sector_tag = 0;
    int32_t sector_index = -1;
    char *script_name = nullptr;
    int64_t tag_number = 0;
    int64_t tag_hash = 0;
    bool tagged_disabled = false;
    bool tagged_use = false;
    bool tagged_independent = false;
    bool tagged_immediate = false;
    int32_t repeat_count = -1;  // -1 not repeatable, 0 for ever
    int32_t repeat_delay = 0;
    DeathCheck *death_checks = nullptr;
    HeightCheck *height_checks = nullptr;
    ConditionCheck *condition_checks = nullptr;
    PathNode *path_nodes = nullptr;
    int32_t path_count = 0;
    char *path_event_label = nullptr;
    int32_t path_event_offset = 0;
    RadScriptState *first_state = nullptr;
    RadScriptState *last_state = nullptr;
    uint32_t checksum = 1;
};

extern RadScript *rts_scripts;

// ---- The live triggers -----------------------------------------------------------------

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

extern rad_trigger_t *active_triggers;  // the live list, first-read script first

// ---- The tip slots ----------------------------------------------------------------------

constexpr int kMaximumTipSlots = 45;
// The scale of a TIP_GRAPHIC that gives none.
constexpr float kDefaultTipScale = 1.0f;

// The look of a slot, as the tip-property commands set it.
struct TipProperties
{
    int32_t slot_num = 0;  // the slot's own index
    float x_pos = 0.5f;    // fractions of the 320 x 200 frame
    float y_pos = 0.5f;
    int32_t left_just = 0;         // non-zero: left-aligned at x; 0: centred on x
    const char *colour = nullptr;  // "#RRGGBB" or a colourmap name; empty for none
    float translucency = 1.0f;     // the alpha now
    int32_t fade_time = 0;         // of the record; slots do not read it
};

struct drawtip_t
{
    TipProperties p;
    int32_t delay = -1;            // tics left to show; -1: the slot is off
    bool dirty = false;            // changed by a script: the next drawing derives the colour again
    char *tip_text = nullptr;      // owned
    Image *tip_graphic = nullptr;  // drawn instead of the text
    bool playsound = false;        // the tip sound at the next drawing
    float scale = 0.0f;
    PackedColour color = kPackedColourNone;
    int32_t fade_time = 0;  // tics left of a translucency fade
    float fade_target = 0.0f;
};

extern drawtip_t tip_slots[kMaximumTipSlots];
