// Radius trigger scripts as read: the script list, destroying, the checksum, the tip styles.

#include "morv/rts/rts_scripts.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ddf/benefits_and_conditions.h"
#include "kri/checksum.h"

// Keeps the doubly linked list of scripts headed by rts_scripts and frees what hangs from them.
// Clearing takes each script through RtsUnlinkScript before RtsDestroyScript, because destroying
// frees the script's own lists but leaves its neighbours' links alone. The checksum and the tag
// hash only read their input, with RtsRoundToInt making coordinates whole before they are summed.
// The default tip styles are filled once, during static initialisation, and hold heap texts that
// their destructors free.
RtsParameters::~RtsParameters() = default;

DeathCheck::~DeathCheck()
{
    free(thing_name);
}

TipSlotParameters::~TipSlotParameters()
{
    free(colour);
}

// Defined above default_tip_styles_filled so that it is constructed before it is filled; statics
// in one source file initialise in order of definition.
TipSlotParameters default_tip_styles[kRtsDefaultTipStyleCount];

namespace
{
// Three places (centred, upper left, lower left) in each of five colours, the fourth empty.
bool FillDefaultTipStyles()
{
    const float kPlaces[3][2] = {{0.5f, 0.5f}, {0.2f, 0.25f}, {0.2f, 0.75f}};
    const char *const kColours[5] = {"#FFFFFF", "#3333FF", "#FFFF00", "", "#33FF33"};
    for (int i = 0; i < kRtsDefaultTipStyleCount; i++)
    {
        TipSlotParameters &style = default_tip_styles[i];
        style.slot_num = i + 1;
        style.x_pos = kPlaces[i % 3][0];
        // The index splits into place i % 3 and colour i / 3: i = 7 gives slot 8, place 1 (0.2,
        // 0.25) and colour 2, #FFFF00.
        style.y_pos = kPlaces[i % 3][1];
        style.left_just = (i % 3 == 0) ? 0 : 1;
        // Copied to the heap because ~TipSlotParameters calls free on it, which a literal would
        // not survive.
        style.colour = strdup(kColours[i / 3]);
        style.translucency = 1.0f;
        style.fade_time = 0;
    }
    return true;
}
const bool default_tip_styles_filled = FillDefaultTipStyles();
}  // namespace

void RtsActionNothing(rad_trigger_t *, RtsParameters *) {}

void RtsLinkScript(RadScript *script)
{
    script->prev = nullptr;
    script->next = rts_scripts;
    if (rts_scripts != nullptr)
        rts_scripts->prev = script;
    rts_scripts = script;
}

void RtsUnlinkScript(RadScript *script)
{
    // No predecessor means the script is the head, so rts_scripts itself moves on.
    if (script->prev != nullptr)
        script->prev->next = script->next;
    else
        rts_scripts = script->next;
    if (script->next != nullptr)
        script->next->prev = script->prev;
    script->next = script->prev = nullptr;
}

void RtsDestroyScript(RadScript *script)
{
    free(script->map_name);
    free(script->script_name);
    free(script->path_event_label);
    while (DeathCheck *check = script->death_checks)
    {
        // The head steps on before the delete, since next lies inside the record being freed.
        script->death_checks = check->next;
        delete check;
    }
    while (HeightCheck *check = script->height_checks)
    {
        script->height_checks = check->next;
        delete check;
    }
    while (ConditionCheck *check = script->condition_checks)
    {
        script->condition_checks = check->next;
        delete check;
    }
    while (PathNode *node = script->path_nodes)
    {
        script->path_nodes = node->next;
        // PathNode has no destructor of its own, so its text is freed here.
        free(node->script_name);
        delete node;
    }
    while (RadScriptState *state = script->first_state)
    {
        script->first_state = state->next;
        // The virtual base destructor runs the derived record's clean-up; a null pointer is
        // harmless.
        delete state->parameters;
        free(state->label);
        delete state;
    }
    delete script;
}

void RtsClearAllScripts()
{
    while (RadScript *script = rts_scripts)
    {
        RtsUnlinkScript(script);
        RtsDestroyScript(script);
    }
}

int32_t RtsRoundToInt(double value)
{
    if (std::isnan(value))
        return 0;
    value = std::round(value);
    // Tested before the cast, because casting an out-of-range double to an integer is undefined.
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

uint32_t RtsComputeScriptChecksum(const RadScript &script)
{
    Adler32Sum sum;
    if (script.script_name != nullptr)
        sum.FeedCString(script.script_name);
    // A tagged_use script with height checks gives 0x02 | 0x20 = 0x22; the lists count only as
    // present or absent.
    const uint32_t flags =
        (script.tagged_disabled ? 0x01 : 0) | (script.tagged_use ? 0x02 : 0) |
        (script.tagged_independent ? 0x04 : 0) | (script.tagged_immediate ? 0x08 : 0) |
        (script.death_checks != nullptr ? 0x10 : 0) | (script.height_checks != nullptr ? 0x20 : 0) |
        (script.condition_checks != nullptr ? 0x40 : 0) | (script.path_nodes != nullptr ? 0x80 : 0);
    const uint32_t fed[] = {
        static_cast<uint32_t>(script.tag_number),
        static_cast<uint32_t>(script.tag_hash),
        script.appear,
        static_cast<uint32_t>(script.min_players),
        static_cast<uint32_t>(script.max_players),
        static_cast<uint32_t>(script.repeat_count),
        static_cast<uint32_t>(RtsRoundToInt(script.x)),
        static_cast<uint32_t>(RtsRoundToInt(script.y)),
        static_cast<uint32_t>(RtsRoundToInt(script.z)),
        static_cast<uint32_t>(RtsRoundToInt(script.half_x)),
        static_cast<uint32_t>(RtsRoundToInt(script.half_y)),
        static_cast<uint32_t>(RtsRoundToInt(script.half_z)),
        static_cast<uint32_t>(script.sector_tag),
        static_cast<uint32_t>(script.sector_index),
        flags,
    };
    for (uint32_t value : fed)
        sum.FeedInt(value);
    return sum.value;
}

uint32_t RtsTagNameHash(const char *name)
{
    uint32_t hash = 0x811C9DC5;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; p++)
    {
        // Only ASCII letters fold, so "Door" and "DOOR" hash alike while other bytes go in
        // unchanged.
        unsigned char c = *p;
        if (c >= 'a' && c <= 'z')
            c = static_cast<unsigned char>(c - 'a' + 'A');
        hash *= 0x01000193;
        hash ^= c;
    }
    return hash;
}
