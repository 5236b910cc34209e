// Sector height change: whether a floor or ceiling may move by a height change
// (PlaneMoveIsClear), and the move itself (ShiftSectorPlane), which rechecks every object
// touching the sector and the sectors of the extrafloors it controls: objects are carried,
// pushed down, crushed and gibbed, dropped items in the way vanish, and the mover learns
// whether something did not fit. The moving floors and ceilings of the game rules and the
// RTS sector actions call them. Main thread only.

#pragma once

#include "morv/world/level_records.h"


constexpr int kCrushDamageInterval = 4;  // level tics between crush damage

extern int crush_damage;
extern bool crush_nofit;

// gore_level (world/hitscan.h): below 2 allows gibbing and crush blood.

// True when the plane may move by dh; a change within 4 units in the last place of zero
// always may (NaN never).
bool PlaneMoveIsClear(sector_t *sector, bool ceiling, float dh);
// True when something did not fit. A change nearly zero does nothing and reports false.
bool ShiftSectorPlane(sector_t *sector, bool ceiling, float dh, int crush, bool skip_objects);
// Rechecks every object of the contact list after the floor moved by a and the ceiling by b.
// The objects are gathered before any is handled, since handling one may remove others.
void ChangeSectorThings(SectorContact *first, float floor_change, float ceiling_change);
