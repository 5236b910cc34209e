// Extrafloors and vertical gaps.
//
// An extrafloor is a slab (thick), a plane (thin) or a liquid volume that a line with an
// extrafloor type puts into every sector of its tag; the line's front sector (the control
// sector) gives its heights, surfaces and region properties. Each sector keeps its solid and
// its liquid extrafloors in two lists ordered by bottom height (equal bottoms in attach
// order). The gaps are the open vertical spans, lowest first and never empty: a sector's
// (for sight) and a two-sided line's (for movement). Level set-up attaches the extrafloors,
// propagates the region properties and computes every gap; the sector movers recompute the
// gaps of the sectors whose heights they change.
//
// The gap work is sized by the gaps at hand, not by a fixed buffer: a sector's list holds at
// most one more gap than it has extrafloors, which its max_gaps slots provide for, and a
// line's at most its two sectors' lists together less one. Main thread only.

#pragma once

#include "morv/world/level_records.h"

struct MapObject;

// Requested heights that stand for the floor and for the ceiling (within 4 units in the last
// place).
constexpr float kOnFloorZ = -2147483648.0f;
constexpr float kOnCeilingZ = 2147483648.0f;

// ClassifyZRangeInSector's answers.
enum ZRangeClass
{
    kZRangeFree = 0,
    kZRangeAboveCeiling = 1,
    kZRangeBelowFloor = 2,
    kZRangeInExtrafloor = 3,
};

void AttachExtrafloor(sector_t *sector, line_t *line);
void PropagateRegionProperties(sector_t *sector);
void RecalcLineGaps(line_t *line);
// Every line of the sector, then the sector's own gaps.
void RecalcSectorGaps(sector_t *sector);

// Removes [bottom, top] from the ordered gaps; the array must have room for count + 1 gaps.
// Returns the new count; the result stays ordered.
int SubtractFromGaps(HeightGap *gaps, int count, float bottom, float top);
// The gap for an object spanning [bottom, top]; -1 for none.
int PickGapForSpan(const HeightGap *gaps, int count, float bottom, float top);
// Resolves the on-floor and on-ceiling heights and returns z; writes the chosen gap's floor
// and ceiling (both the floor height when no gap is open). The offsets account for sloped
// planes at the object's position.
float PlaceInSectorGap(const MapObject *mo, const sector_t *sector, float z, float *floor,
                       float *ceiling, float floor_offset, float ceiling_offset);
int ClassifyZRangeInSector(const sector_t *sector, float bottom, float top);
