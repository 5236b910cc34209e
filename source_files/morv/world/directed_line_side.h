// The side of a directed line on which a point lies, defined in a header so that the walks of
// the BSP tree (the line of sight visits a node or a seg at every step) can have it inline.
//
// Included only by the world's own sources, which are all built without contraction of
// multiply-adds: every copy of the function computes exactly as SideOfDirectedLine does.
// Sides: 0 is the front (right of the direction), 1 the back.

#pragma once

#include "morv/world/float_compare.h"
#include "morv/world/map_geometry.h"

inline int SideOfDirectedLineInline(float x, float y, const DirectedLine &line)
{
    if (IsNearlyZero(line.dx))
        return (x <= line.x) == (line.dy > 0) ? 1 : 0;
    if (IsNearlyZero(line.dy))
        return (y <= line.y) == (line.dx < 0) ? 1 : 0;
    const float px = x - line.x;
    const float py = y - line.y;
    const int negatives = (line.dx < 0) + (line.dy < 0) + (px < 0) + (py < 0);
    if (negatives & 1)
        return (line.dy < 0) != (px < 0) ? 1 : 0;
    return px * line.dy > py * line.dx ? 0 : 1;
}
