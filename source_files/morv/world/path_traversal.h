// The path walk: every line and map object that a straight path crosses, gathered from the
// blocks of the blockmap the path passes through and handed to a callback in the order of
// their distance along the path.
//
// A path never starts exactly on a block boundary (the start is nudged 0.1 east or north),
// and the walk passes at most kPathTraversalMaximumBlocks blocks. The crossings and the path
// (the current trace, which callbacks read to turn a fraction into a position) live in
// globals that every walk overwrites, so a callback must not start another walk; a walk
// needed inside a callback gathers into a PathWalk of its own (GatherPathCrossings). Main
// thread only.

#pragma once

#include <vector>

#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"

struct MapObject;

constexpr int kPathTraversalMaximumBlocks = 64;

// What a walk gathers (bits of its flags).
enum PathTraversalFlag : int
{
    kPathAddLines = 1,
    kPathAddThings = 2,
};

struct PathCrossing
{
    float fraction;    // 0 at the (nudged) start, 1 at the end
    MapObject *thing;  // null for a line crossing
    line_t *line;      // null for an object crossing
};

using PathCrossingCallback = bool (*)(PathCrossing *crossing, void *data);

// The crossings of one walk and its path {x1, y1, x2 - x1, y2 - y1} with the nudged start.
struct PathWalk
{
    std::vector<PathCrossing> crossings;  // in fraction order
    DirectedLine trace;
};

// The path of the last TracePath walk.
extern DirectedLine path_trace;

// True when the callback accepted every crossing (or there was none), false as soon as it
// answered false.
bool TracePath(float x1, float y1, float x2, float y2, int flags, PathCrossingCallback callback,
               void *data);
// The gathering of TracePath into the caller's walk, emptied first, and nothing called: it
// leaves the shared crossings and path_trace alone, so a TracePath callback may run it. It
// raises visit_stamp as every walk does.
void GatherPathCrossings(float x1, float y1, float x2, float y2, int flags, PathWalk *walk);
