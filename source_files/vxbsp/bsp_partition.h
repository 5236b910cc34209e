// BSP partition choice: the segs made from the linedefs, the seg blocks that group segs by
// area, the cost with which a candidate partition is judged, and the choice itself.
//
// The tree builder (bsp_node.h) calls CreateLevelSegs once per level, then for every seg
// list NewSegBlock/AddSegToBlock and PickFastPartition or PickPartition. Segs are records of
// the builder's seg list (bsp_misc.h); blocks are allocated here and freed with
// FreeSegBlockTree. Every list insertion is at the front, and the search walks blocks in
// pre-order, so the same input always gives the same choice.

#pragma once

#include <cstdint>

#include "vxbsp/bsp_records.h"

namespace vxbsp
{
// A seg end closer than this to the partition is a near miss when the partition does not
// cut the seg, and makes a poor cut when it does.
constexpr double kNearMissDistance = 4.0;
// Widening of a seg block's box when it is tested against a partition.
constexpr double kBlockMargin = 0.4;
// A seg block wider or taller than this is divided.
constexpr int32_t kBlockLeafSize = 320;
// A list with at least this many segs on linedefs tries the two quick candidates first.
constexpr int32_t kFastPickThreshold = 200;
// The starting best cost.
constexpr double kNoCostYet = 1e99;

// One evaluation of a partition.
struct PartitionCost
{
    double cost_;
    int32_t linedef_segs_left_;
    int32_t linedef_segs_right_;
    int32_t minisegs_left_;
    int32_t minisegs_right_;
};

// The last steps of a partition's cost: the balance of the two sides and the diagonal
// penalty added to the summed seg costs; -1 when one side has no segs on linedefs.
double FinishPartitionCost(const BuilderSeg *partition, const PartitionCost &cost);

// Distance of a point from the partition's line at right angles: positive on its right.
double PerpDistance(const BuilderSeg *partition, double x, double y);
// That distance times the partition's length, which PerpDistance divides: a numerator of
// at least kNearMissDistance lengths means a distance of at least kNearMissDistance, since
// the product is exact and rounding keeps the order. Every distance from a partition
// comes from this one expression, so all give the same bits.
inline double PerpNumerator(double perp_offset, double delta_x, double delta_y, double x, double y)
{
    return perp_offset + x * delta_y - y * delta_x;
}
inline double PerpNumerator(const BuilderSeg *partition, double x, double y)
{
    return PerpNumerator(partition->perp_offset_, partition->delta_x_, partition->delta_y_, x, y);
}
// Distance of a point along the partition, from its start in its direction.
double AlongDistance(const BuilderSeg *partition, double x, double y);
// 0 when the point lies on the line (within kOnLineEpsilon), else -1 (left) or +1 (right).
int PointSideOfPartition(const BuilderSeg *partition, double x, double y);

// Refreshes the seg's copies of its end positions and the values derived from them; a seg
// without length is fatal.
void RecomputeSegGeometry(BuilderSeg *seg);

// One seg of a linedef, appended to the builder's seg list; reports a sidedef without a
// sector.
BuilderSeg *MakeSegFromLinedef(BuilderLinedef *line, BuilderVertex *start, BuilderVertex *end,
                               const BuilderSidedef *sidedef, int side);
// The segs of every linedef that has length and stands for itself, as one list (the last
// made first), with the level's warnings about long lines and missing sides.
BuilderSeg *CreateLevelSegs();

// ---- Seg blocks ---------------------------------------------------------------------------

// A block over the box, divided at once into halves down to kBlockLeafSize.
SegBlock *NewSegBlock(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Puts the seg into the smallest block below `block` that holds both its ends.
void AddSegToBlock(SegBlock *block, BuilderSeg *seg);
// AddSegToBlock for every seg of the list, in list order.
void AddSegListToBlock(SegBlock *block, BuilderSeg *list);
// Frees the block and every block below it (not the segs). Freed blocks are kept for the
// next NewSegBlock until ReleaseSpareSegBlocks.
void FreeSegBlockTree(SegBlock *block);
void ReleaseSpareSegBlocks();
// +1 when the whole (widened) block lies on the partition's right, -1 on its left, else 0.
int BlockSideOfPartition(const SegBlock *block, const BuilderSeg *partition);

// ---- Cost and choice ----------------------------------------------------------------------

// Adds the segs of the block tree to the cost; true once the cost exceeds `best_cost`
// (the partition is then too costly and the count incomplete).
bool AccumulatePartitionCost(const SegBlock *block, const BuilderSeg *partition, double best_cost,
                             PartitionCost *cost);
// The whole cost of the partition over the root block, or -1 when it is too costly or
// leaves one side without segs on linedefs.
double EvaluatePartition(const SegBlock *root, const BuilderSeg *partition, double best_cost);
// The full search over every linedef seg of the block tree; lowers *best_cost and sets
// *best_seg for each strictly cheaper partition found.
void PickPartition(const SegBlock *block, const SegBlock *root, BuilderSeg **best_seg,
                   double *best_cost);
// The quick search: the usable one of the horizontal and vertical segs nearest the middle
// of the root block, or null.
BuilderSeg *PickFastPartition(const SegBlock *root);

}  // namespace vxbsp
