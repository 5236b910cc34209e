// Savegame tables of the RTS tip slots: the struct drawtip_t (marker "dtip") and the array
// tip_slots of the 45 slots. Loading resets the slots first (RtsClearTipSlots) and marks
// every slot still showing for redrawing at the end. Main thread only.

#pragma once

struct SaveArrayDef;
struct SaveStructDef;

extern SaveStructDef sv_struct_drawtip;
extern SaveArrayDef sv_array_tip_slots;
