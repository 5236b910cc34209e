// BSP tree building: the nodes made from the chosen partitions.
//
// The partition search, the division of segs and the recursive build join this module;
// for now it holds the step that turns a partition seg into a node's partition line.

#pragma once

#include "vxbsp/bsp_records.h"

namespace vxbsp
{
// Partition direction components beyond this are halved (both, once) for the node lump.
constexpr double kLongestPartitionDelta = 32766.0;

// The node's partition line from the whole linedef of the partition seg `part` (which must
// lie on one): from the linedef's start along it for side 0, from its end back for side 1.
void SetNodePartition(BuilderNode *node, const BuilderSeg *part);

}  // namespace vxbsp
