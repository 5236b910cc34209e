// Radius trigger scripts as read: the script record, its states, its trigger conditions and
// the parameter records of its actions.
//
// rts_scripts is the one list of every script read, newest first; it owns its scripts and
// lives for the whole run. A script joins it when its opener is read; its map name and its
// checksum are set when its block closes. Savegames name a script by map name, ordinal among
// the scripts of that map with the same checksum, and the checksum.
//
// Main thread only.

#pragma once

#include <cstdint>

struct ConditionCheck;
struct MapObjectDefinition;
struct sector_t;
struct RadScript;
struct rad_trigger_t;

// The base of every parameter and trigger-condition record; a record owns its texts.
struct RtsParameters
{
    virtual ~RtsParameters();
};

// ONDEATH: at most `threshold` live things of the type.
struct DeathCheck : RtsParameters
{
    ~DeathCheck() override;
    DeathCheck *next = nullptr;
    char *thing_name = nullptr;
    int32_t thing_type = 0;
    int32_t threshold = 0;
    const MapObjectDefinition *cached_definition = nullptr;  // filled at run time
};

// ONHEIGHT and ONCEILINGHEIGHT.
struct HeightCheck : RtsParameters
{
    HeightCheck *next = nullptr;
    bool is_ceiling = false;
    float low = 0;
    float high = 0;
    int32_t sector_index = -1;  // -1: the sector under the script's centre
    sector_t *cached_sector = nullptr;
};

// TAGGED_PATH: one possible next script of a path.
struct PathNode
{
    PathNode *next = nullptr;
    char *script_name = nullptr;
    RadScript *cached_script = nullptr;
};

// The look of a tip slot; also the 15 default tip styles. Negative or null: unchanged.
struct TipSlotParameters : RtsParameters
{
    TipSlotParameters() = default;
    TipSlotParameters(const TipSlotParameters &) = delete;
    TipSlotParameters &operator=(const TipSlotParameters &) = delete;
    ~TipSlotParameters() override;
    int32_t slot_num = -1;
    float x_pos = -1;
    float y_pos = -1;
    int32_t left_just = -1;
    char *colour = nullptr;
    float translucency = -1;
    int32_t fade_time = 0;
};

constexpr int kRtsDefaultTipStyleCount = 15;
extern TipSlotParameters default_tip_styles[kRtsDefaultTipStyleCount];

// The routine of a state, called with the live trigger and the state's parameter record.
using RtsActionRoutine = void (*)(rad_trigger_t *trigger, RtsParameters *parameters);

// The empty state's action: nothing.
void RtsActionNothing(rad_trigger_t *trigger, RtsParameters *parameters);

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

// Puts the script at the head of rts_scripts.
void RtsLinkScript(RadScript *script);
// Takes the script out of rts_scripts (it is not destroyed).
void RtsUnlinkScript(RadScript *script);
// Frees everything the script owns and the script; the caller unlinks it first.
void RtsDestroyScript(RadScript *script);
// Unlinks and destroys every script.
void RtsClearAllScripts();

// The identity checksum of a script (Adler-32 over its name, tag, properties, rounded area
// and flags; not its states or map name).
uint32_t RtsComputeScriptChecksum(const RadScript &script);

// A float as an int, rounded half away from zero, saturated to the int range, NaN as 0.
int32_t RtsRoundToInt(double value);

// The RTS tag-name hash: FNV-1 over the bytes with a to z folded to upper case.
uint32_t RtsTagNameHash(const char *name);
