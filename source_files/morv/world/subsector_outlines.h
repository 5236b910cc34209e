// Subsector outlines: the convex shape the segs of each subsector close round, taken from the
// GL nodes at level load, with what lies beyond each edge.
//
// The tests that must know a point lies well inside its subsector read them: the visibility
// bound and the sight wedges answer only for such points, and a move whose step stays well
// inside the mover's subsector takes that subsector without walking the tree (a point that far
// inside lies on the subsector's side of every partition above it by more than the rounding
// of the side test, so the walk would end there too). A subsector whose segs do not close
// round a convex shape has no outline, and no point counts as inside it. The level set-up
// builds the outlines once the nodes are in; the level's freeing drops them. Main thread only.

#pragma once

#include <cstddef>

struct Subsector;

// One edge, from a seg, with the subsector beyond it (-1 for a one-sided wall, -2 when the
// nodes do not tell). Inside lies where side * the cross product of (dx, dy) and
// (point - (x, y)) is positive.
struct SubsectorOutlineEdge
{
    double x, y, dx, dy, length;
    int beyond;
};

// A subsector's outline in the order of its segs; no edges when it has none, or the outlines
// are not built for the level in.
struct SubsectorOutline
{
    const SubsectorOutlineEdge *edges = nullptr;
    int count = 0;
    double side = 0;  // +1 or -1
};

struct SubsectorOutlineFigures
{
    int subsectors = 0;
    int without_outline = 0;
    size_t bytes = 0;
};

SubsectorOutlineFigures BuildSubsectorOutlines();
void FreeSubsectorOutlines();

SubsectorOutline OutlineOfSubsector(const Subsector *subsector);
// The point lies inside the subsector's outline by more than margin map units (false where
// it has none).
bool IsInsideSubsectorOutline(const Subsector *subsector, double x, double y, double margin);
// FindSubsectorAtPoint's answer, given at once when the point lies well inside the guess.
Subsector *FindSubsectorNear(float x, float y, Subsector *guess);
