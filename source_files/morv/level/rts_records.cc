// The records of the radius trigger scripts: the script list, the live list and the tip slots.

#include "morv/level/rts_records.h"

RadScript *rts_scripts = nullptr;
rad_trigger_t *active_triggers = nullptr;
drawtip_t tip_slots[kMaximumTipSlots];
