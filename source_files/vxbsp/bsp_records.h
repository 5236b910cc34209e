// The node builder's records: the level geometry it loads, the segs, subsectors and nodes
// it builds, and the line tips and cut points that tell open space from solid space.
//
// Every record is a plain structure handed out zero-filled by the builder's record pools and
// owned by one of its record lists (bsp_misc.h); no record holds a standard container or
// anything with a constructor, so zero bytes are a valid empty record. A record lives from
// the loading of a level to the end of that level's build. Coordinates are doubles in map
// units; lists inside records are intrusive (next_ links), with insertion at the front
// unless an operation says otherwise, because the build order depends on list order.

#pragma once

#include <cstdint>

namespace vxbsp
{
struct LineTip;
struct SegBlock;

// A distance from a line at or below this counts as on the line; two points closer than
// it in x and in y are the same point.
constexpr double kOnLineEpsilon = 1.0 / 1024.0;
// A seg whose two ends lie this close to a partition lies on it, and a cut point this close
// to a seg's end in x and in y is taken at the end: a piece shorter than this would have no
// length in a node file, and a seg that near would leave a sliver of no width between it
// and the partition.
constexpr double kCutSnapDistance = 1.0 / 256.0;
// Vertices (and linedef ends) closer than this in x and in y lie on top of each other.
constexpr double kOverlapEpsilon = 0.0001;

struct BuilderVertex
{
    double x_;
    double y_;
    int32_t index_;  // map vertices: list position; new vertices: number among the new ones
    bool is_new_;    // made by splitting a seg
    bool is_used_;   // an end of at least one linedef
    BuilderVertex *overlap_;  // the vertex at the same place that stands for this one
    LineTip *tips_;           // linedefs leaving this vertex, in ascending angle
    // The partition try that last listed this vertex, and where (bsp_division.cc).
    uint32_t tried_stamp_;
    uint32_t tried_point_;
};

struct BuilderSector
{
    int32_t index_;
    // Its lines do not close round it: a line's end that no other of its lines leads on
    // from, or lines that run round it the wrong way (drawn inside out). Set by
    // MarkSectorsFacingVoid.
    bool faces_void_;
};

struct BuilderSidedef
{
    BuilderSector *sector_;  // none when the sidedef names no sector
    int32_t index_;
};

struct BuilderLinedef
{
    BuilderVertex *start_;  // after merging of overlapping vertices
    BuilderVertex *end_;
    BuilderSidedef *right_;  // front
    BuilderSidedef *left_;   // back
    int32_t type_;           // the line special; read, not used by the build
    bool two_sided_;
    bool is_precious_;         // a partition should not cut it
    bool zero_length_;         // ends within kOnLineEpsilon in x and in y
    bool self_ref_;            // both sidedefs name the same sector (or both none)
    BuilderLinedef *overlap_;  // an earlier linedef with the same two ends
    int32_t index_;
    // Not to be chosen as the partition of the seg list being divided (bsp_node.cc).
    bool is_refused_partition_;
};

// One linedef end at a vertex: the direction of the linedef leaving the vertex and whether
// the space on either side of that direction belongs to a sector.
struct LineTip
{
    LineTip *next_;
    LineTip *prev_;
    double angle_;     // degrees, 0 to below 360, counter-clockwise from +x
    double length_;    // of the line (or seg) it leaves the vertex along
    bool left_open_;   // towards larger angles
    bool right_open_;  // towards smaller angles
};

// The fields the partition cost reads for every seg come first, so that they share one or
// two cache lines.
struct BuilderSeg
{
    BuilderSeg *next_;             // link in the list that holds the seg
    BuilderLinedef *linedef_;      // none for a miniseg
    BuilderLinedef *source_line_;  // for a miniseg: the linedef of the partition that made it
    double start_x_;
    double start_y_;
    double end_x_;
    double end_y_;
    double delta_x_;  // end minus start
    double delta_y_;
    double p_length_;
    double along_offset_;  // -(start_x_ * delta_x_ + start_y_ * delta_y_)
    double perp_offset_;   // start_y_ * delta_x_ - start_x_ * delta_y_
    BuilderVertex *start_;
    BuilderVertex *end_;
    int32_t side_;         // 0 along the linedef's direction, 1 against it
    int32_t index_;        // -1 until numbered
    BuilderSeg *partner_;  // the seg on the other side of the same stretch
    SegBlock *block_;      // the block that holds it
    double sort_angle_;    // used by the clockwise ordering
    // The partition search that last judged this seg, when its partner's cost is known to
    // equal its own (bsp_partition.cc).
    uint32_t choice_stamp_;
    // The partition try that last worked out how this seg meets the partition, and where it
    // keeps that (or that the seg lies far on one side), for the division along the same
    // partition (bsp_division.cc).
    uint32_t tried_stamp_;
    uint32_t tried_meeting_;
};

// A box of the map holding segs: a tree whose leaves are at most 320 units on a side, so
// that the cost of a partition can count a whole block lying on one side at once.
struct SegBlock
{
    int32_t x1_;
    int32_t y1_;
    int32_t x2_;
    int32_t y2_;
    SegBlock *children_[2];      // both or neither
    int32_t linedef_seg_count_;  // segs on linedefs held here and in every block below
    int32_t miniseg_count_;      // minisegs held here and below
    BuilderSeg *segs_;           // the block's own segs
    // With children: the edge they share, a y when divided across y, else an x. Kept here
    // so that a seg finds its block without a visit to every child on the way.
    double split_;
    bool is_divided_across_y_;
    // The partition try that found the whole block on one side of the partition, and the
    // side (+1 right, -1 left), for the division along the same partition (bsp_division.cc).
    int32_t tried_side_;
    uint32_t tried_stamp_;
};

struct BuilderSubsector
{
    BuilderSeg *segs_;  // clockwise after finishing
    int32_t seg_count_;
    int32_t index_;  // position in the subsector list (creation order)
    double mid_x_;
    double mid_y_;
};

struct BuilderNode;

// One side of a node: exactly one of the two children is set after the build.
struct NodeChild
{
    BuilderNode *child_node_;
    BuilderSubsector *child_subsector_;
    int32_t bounds_[4];  // min x, min y, max x, max y
};

// Indices into NodeChild::bounds_.
enum NodeBound
{
    kBoundMinX = 0,
    kBoundMinY = 1,
    kBoundMaxX = 2,
    kBoundMaxY = 3,
};

struct BuilderNode
{
    double partition_x_;
    double partition_y_;
    double partition_dx_;
    double partition_dy_;
    NodeChild right_;
    NodeChild left_;
    int32_t index_;  // number in the node lump, given while writing
};

// A point where a partition line meets a seg end or cuts a seg, with whether the space
// just before and just after it along the partition lies inside a sector.
struct CutPoint
{
    CutPoint *next_;
    CutPoint *prev_;
    BuilderVertex *vertex_;
    double along_;
    bool open_before_;
    bool open_after_;
};

}  // namespace vxbsp
