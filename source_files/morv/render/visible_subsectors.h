// Drawing the visible subsectors the BSP walk collected.
//
// A list of VisibleSubsector records is drawn in two passes, each one render-unit batch:
// first every opaque piece front to back (a sorted batch), then every translucent piece back
// to front. Both passes walk every record; each wall, plane and flood piece decides by itself
// whether it belongs to the pass that runs (IsSolidPass). Within a subsector the slices are
// drawn in floor_list order, each with the wall parts of every visible seg, then its ceiling,
// its floor and its things. Lines drawn for the first time are remembered and marked mapped
// at the start of the next frame, so the automap of a frame shows what earlier frames saw.
// Main thread only.

#pragma once

#include <vector>

struct line_t;
struct Seg;
struct Subsector;
struct VisibleSubsector;

// Set while the solid pass runs; the list drawing sets it, pieces drawn on their own (the
// tests) set it first.
bool IsSolidPass();
void SetSolidPass(bool solid);

// The record, its subsector and the seg being drawn now (null outside the drawing).
extern VisibleSubsector *current_visible_subsector;
extern Subsector *current_subsector;
extern Seg *current_seg;

// in_mirror: the list of a mirror rather than the frame's draw_list.
void DrawVisibleSubsectorList(const std::vector<VisibleSubsector *> &list, bool in_mirror);
void DrawVisibleSubsector(VisibleSubsector *vs, bool in_mirror);

// Remembers a line drawn this frame (no-op for one already mapped); MarkMappedLines maps it.
void RememberDrawnLine(line_t *line);
// Sets kLineFlagMapped on every line drawn since the last call and forgets them.
void MarkMappedLines();
// Forgets the drawn lines without marking them (a new level).
void ClearMappedLines();
// Lines waiting to be marked (for the tests).
int PendingMappedLineCount();
