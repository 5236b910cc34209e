// Seg division and cut points: dividing a seg list along a chosen partition into a left and
// a right list, splitting the segs the partition crosses, and recording where the partition
// meets seg ends, with whether the space on either side of each point lies inside a sector.
//
// The tree builder (bsp_node.h) tries its choice of partition with WouldLeaveSliver, taking
// the next best while the choice would leave a sliver no subsector can close, then calls
// DivideSegs once per node and makes minisegs from the runs of open space between the cut
// points. Cut points come from the builder's pool and
// live until the level is freed; new vertices and segs are records of the builder's lists.

#pragma once

#include <vector>

#include "vxbsp/bsp_records.h"

namespace vxbsp
{
// A stretch of the partition line covered by a seg lying on it, as along distances.
struct CoveredSpan
{
    double from_;
    double to_;
    bool on_right_;  // the seg went to the right list (it faces the partition's right)
};

// The cut points of one division, in ascending along distance, and the stretches of the
// partition that segs on it cover.
struct CutPointList
{
    CutPoint *first_ = nullptr;
    CutPoint *last_ = nullptr;
    std::vector<CoveredSpan> covered_;

    // Whether a seg on the partition covers the point at this along distance.
    bool IsCovered(double along) const;
    // The same for the segs that went to one side.
    bool IsCoveredOnSide(double along, bool on_right) const;
};

// Takes every seg out of the block tree `root` into `left` or `right` (each pushed to the
// front), splitting crossed segs, and records the cut points along the partition.
void DivideSegs(SegBlock *root, const BuilderSeg *partition, BuilderSeg **left, BuilderSeg **right,
                CutPointList *cuts);

// A meeting of a partition and a seg this close to another in x and in y leaves a piece of
// partition or of seg between them too short to be told from nothing once the node file
// rounds it; a list that bends by no more than this is as good as convex.
constexpr double kSliverDistance = 2 * kCutSnapDistance;

// Whether dividing the block tree along the partition would leave a sliver no subsector can
// close: it would meet segs at two points closer than kCutSnapDistance in x and in y that
// are not one point (it crosses a wedge between two segs where the wedge is thinner than
// the snap, so the piece of partition across it would have no length), two segs lying on it
// would face the same side over one stretch, or a seg lying on it only by the snap would go
// across to the side it faces, away from the side it lies on. Changes neither the segs nor
// what the blocks hold; it marks the blocks and segs it found on one side and keeps how the
// near segs meet the partition, which the division along the same partition, if it comes
// next, takes as they are instead of working them out again.
bool WouldLeaveSliver(SegBlock *root, const BuilderSeg *partition);

// Splits the seg at (x, y): the seg keeps its first half and the second half is returned;
// a partner is split at the same new vertex, the halves staying partners.
BuilderSeg *SplitSeg(BuilderSeg *seg, double x, double y);
// A new vertex at (x, y) on the seg, with line tips along the seg in both directions.
BuilderVertex *NewVertexFromSplit(const BuilderSeg *seg, double x, double y);

// Records a cut point at the vertex unless one at the same place exists.
void AddCutPoint(CutPointList *cuts, BuilderVertex *vertex, const BuilderSeg *partition);
// Whether the space just beside the vertex in direction (dx, dy) lies inside a sector.
bool IsVertexOpen(const BuilderVertex *vertex, double dx, double dy);
// Both coordinates closer than kOnLineEpsilon.
bool VerticesMatch(const BuilderVertex *a, const BuilderVertex *b);

}  // namespace vxbsp
