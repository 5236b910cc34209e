// The services that the level loading, the game rules and the game's course call in the
// radius trigger scripts.
//
// Those callers sit below the trigger scripts, so they reach them only through these seams:
// each is a routine slot in rts_seams, bound once at start-up by RtsStartup (BindRtsSeams;
// tests bind the same), and a call function that the callers use. A call through an unbound
// seam does nothing and gives the result that means nothing happened (named at each seam).
// ListUnboundRtsSeams names the seams no code has bound yet. Main thread only.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct InputEvent;
struct MapObject;
struct rad_trigger_t;

// Tag kinds of DisableTaggedTriggers (and RtsSetTaggedDisabled).
enum RtsTagKind
{
    kRtsTagNumber = 0,
    kRtsTagNameHash = 1,
};

// A routine slot for each seam; null while unbound.
struct RtsSeams
{
    void (*parse_text)(const std::string &text, const std::string &source);
    void (*run_triggers)();
    void (*spawn_map_triggers)(const char *map_name);
    void (*delete_triggers)();
    void (*link_trigger)(rad_trigger_t *trigger);
    void (*free_trigger)(rad_trigger_t *trigger);
    void (*set_tagged_disabled)(int64_t value, bool disable, RtsTagKind kind);
    bool (*follow_path)(MapObject *mo);
    void (*note_monster_death)(MapObject *mo);
    void (*close_menu)(int choice);
    bool (*menu_key_event)(const InputEvent &event);
    const char *(*menu_title)();
    int (*menu_option_count)();
    const char *(*menu_option)(int index);
    int (*menu_current)();
    void (*tick_tip_slots)();
    void (*clear_tip_slots)();
};

extern RtsSeams rts_seams;

// Every seam back to unbound.
void UnbindAllRtsSeams();
// The names of the seams still unbound, in the order of the record.
std::vector<std::string> ListUnboundRtsSeams();

// Reading: one whole script text (RtsParseText), the source name shown in its messages.
// Unbound: nothing is read.
void ParseTriggerScriptText(const std::string &text, const std::string &source);

// The live triggers (RtsRunTriggers, RtsSpawnMapTriggers, RtsDeleteTriggers, RtsLinkTrigger,
// RtsFreeTrigger, RtsSetTaggedDisabled). Unbound: nothing happens; a trigger handed to
// LinkLiveTrigger or FreeLiveTrigger stays as it is.
void RunLiveTriggers();
void SpawnMapTriggers(const char *map_name);
void DeleteLiveTriggers();
void LinkLiveTrigger(rad_trigger_t *trigger);
void FreeLiveTrigger(rad_trigger_t *trigger);
void DisableTaggedTriggers(int64_t value, bool disable, RtsTagKind kind);

// Map objects (RtsFollowPath, RtsNoteMonsterDeath). Unbound: nothing, and FollowTriggerPath
// gives false (the node is not reached).
bool FollowTriggerPath(MapObject *mo);
void NoteMonsterDeathToTriggers(MapObject *mo);

// The RTS menu (RtsCloseMenu, RtsMenuKeyEvent and the menu's queries). Unbound: nothing;
// the key event gives false (not taken) and the queries answer as with no menu open (null
// title and option, 0 options, 0 current).
void CloseTriggerMenu(int choice);
bool TriggerMenuKeyEvent(const InputEvent &event);
const char *TriggerMenuTitle();
int TriggerMenuOptionCount();
const char *TriggerMenuOption(int index);
int TriggerMenuCurrent();

// The tip slots (RtsTickTipSlots, RtsClearTipSlots). Unbound: nothing.
void TickTipSlots();
void ClearTipSlots();
