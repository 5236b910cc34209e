// Radius trigger scripts as read: the script record, its states, its trigger conditions and
// the parameter records of its actions.
//
// rts_scripts is the one list of every script read, newest first; it owns its scripts and
// lives for the whole run. A script joins it when its opener is read; its map name and its
// checksum are set when its block closes. Savegames name a script by map name, ordinal among
// the scripts of that map with the same checksum, and the checksum. The script and state
// records (RadScript, RadScriptState, rts_scripts) are in level/rts_records.h.
//
// Main thread only.

#pragma once

#include <cstdint>

#include "morv/level/rts_records.h"

struct ConditionCheck;
struct MapObjectDefinition;
struct sector_t;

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

// The empty state's action: nothing.
void RtsActionNothing(rad_trigger_t *trigger, RtsParameters *parameters);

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
