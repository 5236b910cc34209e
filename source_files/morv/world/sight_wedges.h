// Sight wedges: the view from a target's standing point, for the line-of-sight check of a
// crowd that keeps asking about one target (every chasing monster asks about the player it
// chases, twice a chase call while he is out of sight).
//
// Once enough checks asked about the same target point, every direction in which a straight
// line from it passes from subsector to subsector through anything but one-sided walls is
// worked out from the subsector outlines (subsector_outlines.h), and kept
// per subsector as wedges of directions. A looker standing inside its subsector's outline
// whose direction from the target lies in none of that subsector's wedges cannot be seen:
// every straight line between the two crosses a one-sided wall, which shuts the walk's view
// whatever the heights, doors or lifts. The openings' ends are taken a unit longer and the
// target must stand well inside its own outline, so that a line grazing a corner is never
// counted shut; the wedges err only towards "may see", and the walk then decides.
//
// The views depend on nothing but the level's fixed outlines, so a view holds for as long as
// its level; a few are kept, the least used replaced. Main thread only.

#pragma once

#include <cstdint>

struct Subsector;

// True when no straight line from the point (x0, y0) of subsector `from` to the point
// (x1, y1) of subsector `to` avoids the one-sided walls. False when it cannot tell: no view of
// the target point is held yet (this call counts towards making one), or the looker does not
// stand inside its outline.
bool SightWedgesShutView(const Subsector *from, float x0, float y0, const Subsector *to, float x1,
                         float y1);
// The kept views go; the level set-up and the level's freeing call it.
void FreeSightWedges();

// For the benchmark and the tests: the checks the wedges answered, and the views made.
struct SightWedgeCounts
{
    int64_t answers = 0;
    int64_t views_made = 0;
    int64_t views_refused = 0;  // too wide a view, or a target on no outline
    int64_t wedges = 0;         // in all views made
    double milliseconds = 0;    // spent making views, refused ones too
};
SightWedgeCounts CountSightWedges();
void ResetSightWedgeCounts();
