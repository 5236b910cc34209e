// BSP tree building and subsector finishing: the recursive build of one level's tree from
// its segs, the minisegs that close each partition's gaps, the nodes with their partition
// lines and child boxes, and the clockwise ordering and numbering of every subsector's segs.
//
// BuildLevelNodes (vxbsp.h) calls BuildSubtree once with the level's segs, then
// FinishSubsectors once, before the node lump is written. Subsectors are numbered as they
// are made (depth-first, left side first); segs in FinishSubsectors; nodes only when the
// lump is written. Every failure is fatal, except a subsector whose segs do not close,
// which is reported and counted.

#pragma once

#include <cstdint>

#include "vxbsp/bsp_records.h"

namespace vxbsp
{
// Partition direction components beyond this are halved (both, once) for the node lump.
constexpr double kLongestPartitionDelta = 32766.0;
// Cut points this far out of ascending order along the partition are an internal fault.
constexpr double kCutOrderTolerance = 0.001;

// Builds the tree of a seg list: a node (through `node`) or, for a convex list, a subsector
// (through `subsector`); `bounds` receives the list's box (min x, min y, max x, max y).
// Returns 0.
int BuildSubtree(BuilderSeg *list, int32_t bounds[4], BuilderNode **node,
                 BuilderSubsector **subsector);

struct CutPointList;

// A pair of minisegs over every run of open space between two neighbouring cut points
// that no seg on the partition covers: the one along the partition is pushed to the front
// of `right`, its partner back along it to the front of `left`. Cut points out of order
// are fatal.
void AddPartitionMinisegs(const CutPointList &cuts, const BuilderSeg *partition, BuilderSeg **left,
                          BuilderSeg **right);

// The node's partition line from the whole linedef of the partition seg `part` (which must
// lie on one): from the linedef's start along it for side 0, from its end back for side 1.
void SetNodePartition(BuilderNode *node, const BuilderSeg *part);

// Moves every seg of the block tree to the front of the subsector's list.
void GatherBlockSegs(SegBlock *block, BuilderSubsector *subsector);
// The average of the seg end points; (0, 0) without segs.
void ComputeSubsectorMiddle(BuilderSubsector *subsector);
// A new subsector holding every seg of the block tree, which is freed.
BuilderSubsector *MakeLeafSubsector(SegBlock *block);

// Orders, numbers and checks every subsector in list order; returns the number of
// subsectors whose segs do not close (each reported with a message).
int FinishSubsectors();
// Clockwise order, starting at the seg that best stands for the subsector.
void SortSubsectorSegs(BuilderSubsector *subsector);
// Numbers the subsector's segs from *counter on and sets its seg count.
void NumberSubsectorSegs(BuilderSubsector *subsector, int *counter);
// The number of gaps between consecutive segs; a message when there is any.
int ReportOpenSubsector(const BuilderSubsector *subsector);
// The first seg on a linedef; fatal when the subsector has none.
BuilderSeg *FirstLinedefSeg(const BuilderSubsector *subsector);

// Appends a seg at the end of a list, clearing its link.
void AppendSeg(BuilderSeg **list, BuilderSeg *seg);
// 1 for no node, else 1 + the larger height of its two child nodes.
int SubtreeHeight(const BuilderNode *node);

}  // namespace vxbsp
