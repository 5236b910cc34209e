// The trigger scripts' routines behind the RTS seams.

#include "morv/rts/rts_bindings.h"

#include "morv/level/rts_seams.h"
#include "morv/rts/rts_menu.h"
#include "morv/rts/rts_reader.h"
#include "morv/rts/rts_tips.h"
#include "morv/rts/rts_triggers.h"

// Fills the rts_seams table with plain assignments, so that code below the script layer can reach
// the reader, triggers, menu and tips through pointers alone. It has to run before a call through
// a seam can arrive at these routines. Running it again just stores the same pointers, and their
// order does not matter.
void BindRtsSeams()
{
    rts_seams.parse_text = RtsParseText;
    rts_seams.run_triggers = RtsRunTriggers;
    rts_seams.spawn_map_triggers = RtsSpawnMapTriggers;
    rts_seams.delete_triggers = RtsDeleteTriggers;
    rts_seams.link_trigger = RtsLinkTrigger;
    rts_seams.free_trigger = RtsFreeTrigger;
    rts_seams.set_tagged_disabled = RtsSetTaggedDisabled;
    rts_seams.follow_path = RtsFollowPath;
    rts_seams.note_monster_death = RtsNoteMonsterDeath;
    rts_seams.close_menu = RtsCloseMenu;
    rts_seams.menu_key_event = RtsMenuKeyEvent;
    rts_seams.menu_title = RtsMenuTitle;
    rts_seams.menu_option_count = RtsMenuOptionCount;
    rts_seams.menu_option = RtsMenuOption;
    rts_seams.menu_current = RtsMenuCurrent;
    rts_seams.tick_tip_slots = RtsTickTipSlots;
    rts_seams.clear_tip_slots = RtsClearTipSlots;
}
