// The BSP walk: which subsectors of the level a frame draws, near to far.
//
// From the root node the walk visits both children of every node whose boxes are visible
// (inside the angular clip window, near enough with draw_culling, not behind what solid
// walls already hide in the occlusion buffer), and for every subsector it reaches builds a
// VisibleSubsector record: its vertical slices between extrafloors (VisibleFloor, farthest
// from the eye first in floor_list), its visible segs and its things. Closed lines fill the
// occlusion buffer as they are met. Nothing is drawn here: the records go to draw_list in
// walk order and visible_subsectors.h draws them. Everything comes from the per-frame pools.
// Main thread only.

#pragma once

#include <vector>

#include "kri/bam_angle.h"

struct extrafloor_t;
struct region_properties_t;
struct sector_t;
struct Seg;
struct surface_t;
struct VisibleSubsector;

// The frame's visible subsectors outside any mirror, in walk order; RenderFrame empties it.
extern std::vector<VisibleSubsector *> draw_list;

// A node index, or kLeafSubsector | subsector index.
void WalkBspNode(uint32_t node);
// box: top, bottom, left, right.
bool IsBoxVisible(const float *box);
void WalkSeg(VisibleSubsector *visible_subsector, Seg *seg);

// The floor and ceiling a sector shows to the eye at height z, by the height-sector rules:
// the heights, surfaces and region properties of the view's height zone.
struct SectorPlanes
{
    float floor_height, ceiling_height;
    surface_t *floor, *ceiling;
    region_properties_t *properties;
};
SectorPlanes EffectiveSectorPlanes(sector_t *sector, float z);

// The next extrafloor of the two height-ordered lists (solid and liquid), advancing the one
// taken; the solid one first only when its bottom is strictly lower. nullptr when both are
// used up.
extrafloor_t *TakeLowerExtrafloor(extrafloor_t **solid, extrafloor_t **liquid);

// Clips the angle pair (relative to the view, a1 the left end) to the view's clip window as
// the walk does; false when nothing of it is inside.
bool ClipAnglesToView(BAMAngle *a1, BAMAngle *a2);
