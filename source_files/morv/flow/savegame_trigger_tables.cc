// Savegame tables of the live trigger scripts.

#include "morv/flow/savegame_trigger_tables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ddf/command_table.h"
#include "kri/message.h"
#include "morv/flow/savegame_chunk.h"
#include "morv/flow/savegame_structures.h"
#include "morv/level/rts_records.h"
#include "morv/level/rts_seams.h"

namespace
{
// Saves and restores the running triggers through the struct and array tables at the end of the
// file. On loading, CreateTriggers first makes fresh placeholder triggers, the field routines then
// fill them in, and FinishTriggers removes those left without a script. Scripts travel as text
// references and states as positions, so neither depends on a pointer. The info field has to be in
// place before the state field is read, because a position means nothing without its script's
// state list. GetTriggerScript and FinishTriggers share the flag trigger_script_missing.
constexpr size_t kLongestReference = 255;

// A script without a map name matches nothing, not even another nameless one, which also keeps
// null out of DDFLooseCompare.
bool SameMap(const RadScript *a, const RadScript *b)
{
    return a->map_name != nullptr && b->map_name != nullptr &&
           DDFLooseCompare(a->map_name, b->map_name) == 0;
}

// Triggers whose script was not found while loading: dropped when the load finishes.
bool trigger_script_missing = false;

// The trigger's script. A trigger whose script is gone is marked and dropped after the load:
// running another script in its place could spawn, exit or end the game on the wrong map.
void GetTriggerScript(void *storage, int index)
{
    RadScript **script = static_cast<RadScript **>(storage) + index;
    // The text belongs to this routine once read, hence the free below. A null text counts as a
    // missing script too, so that trigger is dropped in FinishTriggers.
    char *text = SV_GetString();
    *script = text != nullptr ? SV_FindScriptByReference(text) : nullptr;
    SV_FreeString(text);
    if (*script == nullptr)
        trigger_script_missing = true;
}

// Turns a saved position back into a pointer by walking the state list of the trigger's own
// script. It takes the script from sv_current_elem, not from storage, so info must already hold
// the loaded script; before that it still points at the placeholder from CreateTriggers.
void GetTriggerState(void *storage, int index)
{
    RadScriptState **state = static_cast<RadScriptState **>(storage) + index;
    const int position = static_cast<int32_t>(SV_GetInt());
    const rad_trigger_t *trigger = static_cast<const rad_trigger_t *>(sv_current_elem);
    *state = nullptr;
    // Position 0 means no state. A negative number and a trigger whose script was not found also
    // leave the state null.
    if (position <= 0 || trigger == nullptr || trigger->info == nullptr)
        return;
    RadScriptState *found = trigger->info->first_state;
    // The count starts at 1 because first_state is position 1: position 3 follows two links.
    for (int i = 1; i < position && found != nullptr; i++)
        found = found->next;
    if (found == nullptr)
    {
        // A position past the end of the list does not stop the load; the trigger continues from
        // the last state of its script.
        PrintWarning("LOADGAME: invalid RTS state !\n");
        found = trigger->info->last_state;
    }
    *state = found;
}

// The storage arguments go unused, since the position can only be worked out from the whole
// trigger, which holds both the state and the script.
void PutTriggerState(void *, int)
{
    SV_PutInt(static_cast<uint32_t>(
        SV_TriggerStatePosition(static_cast<const rad_trigger_t *>(sv_current_elem))));
}

int CountTriggers()
{
    int count = 0;
    for (rad_trigger_t *trigger = active_triggers; trigger != nullptr; trigger = trigger->next)
        count++;
    return count;
}

// The index is the trigger's place along active_triggers, the same order that CountTriggers
// counts.
void *GetTrigger(int index)
{
    rad_trigger_t *trigger = active_triggers;
    for (int i = 0; i < index && trigger != nullptr; i++)
        trigger = trigger->next;
    // A negative index skips the loop and would otherwise yield the list head, so it is tested on
    // its own.
    if (index < 0 || trigger == nullptr)
        SV_ReportCorrupt("LOADGAME: Invalid Trigger: %d\n", index);
    return trigger;
}

// The old triggers go first, so the list holds exactly the count asked for and indexes match the
// saved elements. Each placeholder gets the first script together with that script's first state,
// a matching pair, and stays disabled until its fields are read. With no scripts loaded both
// pointers are null.
void CreateTriggers(int count)
{
    DeleteLiveTriggers();
    trigger_script_missing = false;
    for (int i = 0; i < count; i++)
    {
        rad_trigger_t *trigger = new rad_trigger_t;
        trigger->info = rts_scripts;
        trigger->state = rts_scripts != nullptr ? rts_scripts->first_state : nullptr;
        trigger->disabled = true;
        LinkLiveTrigger(trigger);
    }
}

// Drops the triggers whose script was not found (every trigger when no script was read).
void FinishTriggers()
{
    // The walk is needed in two cases: a reference failed, or the script list is empty. In the
    // second case even placeholders whose info was never read hold null and must go.
    if (!trigger_script_missing && rts_scripts != nullptr)
        return;
    rad_trigger_t *next = nullptr;
    for (rad_trigger_t *trigger = active_triggers; trigger != nullptr; trigger = next)
    {
        // The link is taken before the trigger may be freed, as it cannot be read afterwards.
        next = trigger->next;
        if (trigger->info == nullptr)
            FreeLiveTrigger(trigger);
    }
    trigger_script_missing = false;
}

// Serves only to work out member offsets for the table below; it is never linked into
// active_triggers.
rad_trigger_t trigger_dummy;

constexpr SaveFieldType kString = {kSaveFieldString, 0, nullptr};

// The info field uses GetTriggerScript for reading and not SR_GetScriptReference: the latter falls
// back to the first script, which would hide a missing script from FinishTriggers. It is listed
// ahead of state, which depends on it.
SaveField trigger_fields[] = {
    {SaveMemberOffset(trigger_dummy, trigger_dummy.info), "info", 1, kString, GetTriggerScript,
     SR_PutScriptReference},
    {SaveMemberOffset(trigger_dummy, trigger_dummy.disabled), "disabled", 1, kSaveTypeInteger,
     SR_GetBoolean, SR_PutBoolean},
    {SaveMemberOffset(trigger_dummy, trigger_dummy.activated), "activated", 1, kSaveTypeInteger,
     SR_GetBoolean, SR_PutBoolean},
    {SaveMemberOffset(trigger_dummy, trigger_dummy.acti_players), "acti_players", 1,
     kSaveTypeInteger, SR_GetInt, SR_PutInt},
    {SaveMemberOffset(trigger_dummy, trigger_dummy.repeats_left), "repeats_left", 1,
     kSaveTypeInteger, SR_GetInt, SR_PutInt},
    {SaveMemberOffset(trigger_dummy, trigger_dummy.repeat_delay), "repeat_delay", 1,
     kSaveTypeInteger, SR_GetInt, SR_PutInt},
    {SaveMemberOffset(trigger_dummy, trigger_dummy.state), "state", 1, kSaveTypeInteger,
     GetTriggerState, PutTriggerState},
    {SaveMemberOffset(trigger_dummy, trigger_dummy.wait_tics), "wait_tics", 1, kSaveTypeInteger,
     SR_GetInt, SR_PutInt},
    {SaveMemberOffset(trigger_dummy, trigger_dummy.tip_slot), "tip_slot", 1, kSaveTypeInteger,
     SR_GetInt, SR_PutInt},
    {SaveMemberOffset(trigger_dummy, trigger_dummy.menu_style_name), "menu_style_name", 1, kString,
     SR_GetText, SR_PutText},
    {SaveMemberOffset(trigger_dummy, trigger_dummy.menu_result), "menu_result", 1, kSaveTypeInteger,
     SR_GetInt, SR_PutInt},
    {SaveMemberOffset(trigger_dummy, trigger_dummy.wud_tag), "wud_tag", 1, kSaveTypeInteger,
     SR_GetInt, SR_PutInt},
    {SaveMemberOffset(trigger_dummy, trigger_dummy.wud_count), "wud_count", 1, kSaveTypeInteger,
     SR_GetInt, SR_PutInt},
    {},
};
}  // namespace

SaveStructDef sv_struct_rad_trigger = {nullptr, "rad_trigger_t", "trig", trigger_fields};

SaveArrayDef sv_array_r_triggers = {
    nullptr,       "r_triggers", &sv_struct_rad_trigger, true,           true,
    CountTriggers, GetTrigger,   CreateTriggers,         FinishTriggers,
};

// Compares addresses along the list, so with states A, B, C a trigger waiting at B gives 2. A
// trigger with a state must also have a script, since info is followed without a test.
int SV_TriggerStatePosition(const rad_trigger_t *trigger)
{
    if (trigger->state == nullptr)
        return 0;
    int position = 1;
    for (const RadScriptState *walk = trigger->info->first_state; walk != nullptr;
         walk = walk->next, position++)
        if (walk == trigger->state)
            return position;
    ExitWithError("INTERNAL ERROR: no such RTS state %p !\n",
                  static_cast<const void *>(trigger->state));
    return 0;
}

// Counts the matching scripts that come before this one. If two scripts of MAP01 share the
// checksum 1A2B, the first becomes "B:MAP01:1:1A2B" and the second "B:MAP01:2:1A2B". The pointer
// must not be null; SR_PutScriptReference handles that case itself.
std::string SV_ScriptReference(const RadScript *script)
{
    int occurrence = 1;
    const RadScript *walk = rts_scripts;
    for (; walk != nullptr && walk != script; walk = walk->next)
        if (SameMap(walk, script) && walk->checksum == script->checksum)
            occurrence++;
    if (walk == nullptr)
        ExitWithError("SaveGamePutRADScript: invalid ScriptPtr %p\n",
                      static_cast<const void *>(script));
    char text[kLongestReference + 64];
    std::snprintf(text, sizeof(text), "B:%s:%d:%X", script->map_name ? script->map_name : "",
                  occurrence, script->checksum);
    return text;
}

// Cuts a private copy of the text at its colons, then walks rts_scripts until the wanted match.
// "B:MAP01:2:1A2B" gives the map MAP01, occurrence 2 and checksum 0x1A2B, and returns the second
// script that fits both map and checksum.
RadScript *SV_FindScriptByReference(const char *text)
{
    char buffer[kLongestReference + 1];
    std::strncpy(buffer, text, kLongestReference);
    // strncpy writes no terminator when the text fills the whole length, so one is set by hand.
    buffer[kLongestReference] = 0;
    if (std::strncmp(buffer, "B:", 2) != 0)
    {
        SV_ReportCorrupt("Corrupt savegame: bad script ref 1/4: `%s'\n", buffer);
        return nullptr;
    }
    char *map_name = buffer + 2;
    char *second = std::strchr(map_name, ':');
    if (second == nullptr || second == map_name)
    {
        SV_ReportCorrupt("Corrupt savegame: bad script ref 2/4: `%s'\n", buffer);
        return nullptr;
    }
    *second = 0;
    char *occurrence_text = second + 1;
    char *third = std::strchr(occurrence_text, ':');
    const int idx_val = third != nullptr ? std::atoi(occurrence_text) : 0;
    // Occurrences count from 1, so 0 or unreadable digits are refused. The first colon is put back
    // before reporting, otherwise the message would stop after the map name.
    if (third == nullptr || third == occurrence_text || idx_val < 1)
    {
        *second = ':';
        SV_ReportCorrupt("Corrupt savegame: bad script ref 3/4: `%s'\n", buffer);
        return nullptr;
    }
    *third = 0;
    const uint32_t checksum = static_cast<uint32_t>(std::strtoul(third + 1, nullptr, 16));
    int seen = 0;
    for (RadScript *script = rts_scripts; script != nullptr; script = script->next)
    {
        if (script->map_name == nullptr || DDFLooseCompare(script->map_name, map_name) != 0 ||
            script->checksum != checksum)
            continue;
        if (++seen == idx_val)
            return script;
    }
    PrintWarning("LOADGAME: No such RTS script !!\n");
    return nullptr;
}

// A null text stays a null pointer; only a reference that names no present script falls back to
// the head of the list, which may itself be null.
void SR_GetScriptReference(void *storage, int index)
{
    RadScript **script = static_cast<RadScript **>(storage) + index;
    char *text = SV_GetString();
    *script = nullptr;
    if (text != nullptr)
    {
        *script = SV_FindScriptByReference(text);
        if (*script == nullptr)
            *script = rts_scripts;
    }
    SV_FreeString(text);
}

void SR_PutScriptReference(void *storage, int index)
{
    const RadScript *script = static_cast<RadScript *const *>(storage)[index];
    if (script == nullptr)
    {
        SV_PutString(nullptr);
        return;
    }
    SV_PutString(SV_ScriptReference(script).c_str());
}
