// The RTS seams: their routine slots and the calls through them.

#include "morv/level/rts_seams.h"

#include "morv/core/seam_names.h"

// All slots start null, so the calls below are harmless before the trigger scripts bind them.
RtsSeams rts_seams = {};

namespace
{
// Ties the name of a public call to the slot it goes through. A renamed call needs its string
// changed by hand, as nothing compares the two.
#define SEAM_ROW(name, member) MORV_SEAM_ROW(rts_seams, name, member)
const SeamName kSeamNames[] = {
    SEAM_ROW("ParseTriggerScriptText", parse_text),
    SEAM_ROW("RunLiveTriggers", run_triggers),
    SEAM_ROW("SpawnMapTriggers", spawn_map_triggers),
    SEAM_ROW("DeleteLiveTriggers", delete_triggers),
    SEAM_ROW("LinkLiveTrigger", link_trigger),
    SEAM_ROW("FreeLiveTrigger", free_trigger),
    SEAM_ROW("DisableTaggedTriggers", set_tagged_disabled),
    SEAM_ROW("FollowTriggerPath", follow_path),
    SEAM_ROW("NoteMonsterDeathToTriggers", note_monster_death),
    SEAM_ROW("CloseTriggerMenu", close_menu),
    SEAM_ROW("TriggerMenuKeyEvent", menu_key_event),
    SEAM_ROW("TriggerMenuTitle", menu_title),
    SEAM_ROW("TriggerMenuOptionCount", menu_option_count),
    SEAM_ROW("TriggerMenuOption", menu_option),
    SEAM_ROW("TriggerMenuCurrent", menu_current),
    SEAM_ROW("TickTipSlots", tick_tip_slots),
    SEAM_ROW("ClearTipSlots", clear_tip_slots),
};
#undef SEAM_ROW
// Dividing the struct's size by that of a function pointer gives its number of slots, which holds
// while RtsSeams contains nothing but such pointers. A new slot without a row stops the build; a
// row that names the wrong member does not.
static_assert(sizeof(kSeamNames) / sizeof(kSeamNames[0]) == sizeof(RtsSeams) / sizeof(void (*)()),
              "every seam has its name");
}  // namespace

// Afterwards each call below falls back to its unbound result: nothing done, false, null or 0.
void UnbindAllRtsSeams()
{
    rts_seams = RtsSeams{};
}

std::vector<std::string> ListUnboundRtsSeams()
{
    return ListUnboundSeamNames(kSeamNames);
}

// Text passed while the slot is unbound is dropped, not kept for later, so binding must come
// before the scripts are read.
void ParseTriggerScriptText(const std::string &text, const std::string &source)
{
    if (rts_seams.parse_text != nullptr)
        rts_seams.parse_text(text, source);
}

void RunLiveTriggers()
{
    if (rts_seams.run_triggers != nullptr)
        rts_seams.run_triggers();
}

void SpawnMapTriggers(const char *map_name)
{
    if (rts_seams.spawn_map_triggers != nullptr)
        rts_seams.spawn_map_triggers(map_name);
}

void DeleteLiveTriggers()
{
    if (rts_seams.delete_triggers != nullptr)
        rts_seams.delete_triggers();
}

void LinkLiveTrigger(rad_trigger_t *trigger)
{
    if (rts_seams.link_trigger != nullptr)
        rts_seams.link_trigger(trigger);
}

// While unbound this frees nothing and the trigger stays allocated.
void FreeLiveTrigger(rad_trigger_t *trigger)
{
    if (rts_seams.free_trigger != nullptr)
        rts_seams.free_trigger(trigger);
}

void DisableTaggedTriggers(int64_t value, bool disable, RtsTagKind kind)
{
    if (rts_seams.set_tagged_disabled != nullptr)
        rts_seams.set_tagged_disabled(value, disable, kind);
}

// False is also the answer while unbound, so the caller sees an object that follows no path.
bool FollowTriggerPath(MapObject *mo)
{
    if (rts_seams.follow_path == nullptr)
        return false;
    return rts_seams.follow_path(mo);
}

void NoteMonsterDeathToTriggers(MapObject *mo)
{
    if (rts_seams.note_monster_death != nullptr)
        rts_seams.note_monster_death(mo);
}

void CloseTriggerMenu(int choice)
{
    if (rts_seams.close_menu != nullptr)
        rts_seams.close_menu(choice);
}

bool TriggerMenuKeyEvent(const InputEvent &event)
{
    if (rts_seams.menu_key_event == nullptr)
        return false;
    return rts_seams.menu_key_event(event);
}

// Callers must accept null, the result while unbound.
const char *TriggerMenuTitle()
{
    if (rts_seams.menu_title == nullptr)
        return nullptr;
    return rts_seams.menu_title();
}

// With 0 while unbound, a loop over the options never reaches TriggerMenuOption.
int TriggerMenuOptionCount()
{
    if (rts_seams.menu_option_count == nullptr)
        return 0;
    return rts_seams.menu_option_count();
}

const char *TriggerMenuOption(int index)
{
    if (rts_seams.menu_option == nullptr)
        return nullptr;
    return rts_seams.menu_option(index);
}

// The 0 given while unbound looks like an ordinary index; check TriggerMenuOptionCount before
// using it.
int TriggerMenuCurrent()
{
    if (rts_seams.menu_current == nullptr)
        return 0;
    return rts_seams.menu_current();
}

void TickTipSlots()
{
    if (rts_seams.tick_tip_slots != nullptr)
        rts_seams.tick_tip_slots();
}

// While unbound, tip_slots keeps whatever it holds.
void ClearTipSlots()
{
    if (rts_seams.clear_tip_slots != nullptr)
        rts_seams.clear_tip_slots();
}
