// The occlusion buffer: which directions of the current view solid walls and mirrors already
// hide.
//
// The BSP walk skips boxes and segs whose whole angle range lies behind what is stored here.
// The buffer is one-dimensional: a sorted list of disjoint angle ranges kept exactly as
// BAMAngle intervals, relative to the view direction (0 straight ahead, left positive), so a
// range straight ahead wraps through 0 and is stored in two parts. Nodes come from a free
// list and are never released: after the first frames nothing is allocated. The mirror walk
// shares the buffer with the main view. Main thread only.

#pragma once

#include "kri/bam_angle.h"

// Empties the buffer (the start of every frame): the whole list moves to the free list.
void ClearOcclusion();

// Marks [low, high] occluded; a range with high below low wraps through 0. The span
// high - low must be under 180 degrees (fatal assertion otherwise).
void OccludeAngleRange(BAMAngle low, BAMAngle high);

// True when the whole of [low, high] is occluded; the same span rule as OccludeAngleRange.
bool IsAngleRangeOccluded(BAMAngle low, BAMAngle high);

// Inserts [low, high], low <= high unsigned, merging it with every range it overlaps or
// touches.
void InsertOcclusionRange(BAMAngle low, BAMAngle high);

// Ranges stored now and nodes ever allocated (for the tests).
int OcclusionRangeCount();
int OcclusionNodesAllocated();
// The stored range at the position in the list (for the tests); false past the end.
bool GetOcclusionRange(int position, BAMAngle *low, BAMAngle *high);
