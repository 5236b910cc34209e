// Floors, ceilings and flood fills of the visible subsectors, and the liquid swirl that the
// walls share.
//
// DrawPlane draws the floor or ceiling of one slice as one polygon through the start vertices
// of the subsector's segs, with plane and vertex slopes, the flat's offsets, scale and
// rotation, bobbing liquids and swirl, lit by the colourmap shader of its region and by every
// dynamic light and glow that reaches it. A flood fill covers the gap that a missing lower or
// upper texture leaves between two sectors: a grid of vertical quad strips along the seg whose
// texture is the neighbouring flat projected from the eye onto its height. Main thread only.

#pragma once

struct sector_t;
struct Seg;
struct surface_t;
struct VisibleFloor;

// face +1 the floor, -1 the ceiling of the slice, at height.
void DrawPlane(VisibleFloor *slice, surface_t *surface, int face, float height);

// The flood fills of the current seg within the slice (the wall step's last part).
void DrawSegFloodFills(Seg *seg, VisibleFloor *slice);

// Fills the gap [bottom, top] of the current seg with the floor (face +1) or ceiling (-1) of
// the neighbouring sector.
void DrawFloodPlane(sector_t *sector, int face, float bottom, float top);

// How a flood gap of the given width and height is cut into columns and rows: halving the
// longer side while either is above 16 units, at most 16 columns and 64 pieces.
void SplitFloodGap(float width, float height, int *columns, int *rows);

// The liquid wobble of a texture coordinate pair at a position, by swirl_mode and
// thick_liquid (surface_lighting.h) and the swirling_flats setting.
void ComputeSwirl(float *uv, const float *position);

