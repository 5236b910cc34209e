// The GL node lump writer: one "ZGL3" (compressed) or "XGL3" (plain) lump per level in the
// node file, holding the new vertices, the subsectors, the segs and the nodes.
//
// Called once per level after the tree is built and FinishSubsectors has numbered the
// segs; SaveLevelNodeLump does the whole job. The writer checks the builder's numbering
// and stops with "VXBSP: ..." when it is out of step. Fixed-point values are rounded, halves
// away from zero; a coordinate that 16.16 cannot hold is refused, and child boxes are
// clamped to the 16-bit range, so nothing wraps silently.
//
// Body (little-endian): uint32 map vertex count, uint32 new vertex count, {int32 x, y} per
// new vertex; uint32 subsector count, uint32 seg count per subsector; uint32 seg count,
// 13 bytes per seg {uint32 start vertex, partner, linedef; uint8 side}; uint32 node count,
// 40 bytes per node {int32 x, y, dx, dy; int16 right box top, bottom, left, right; the left
// box; uint32 right child, left child}. Nodes are numbered in post-order, right subtree
// first; a child subsector is 0x80000000 | its index.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vxbsp/bsp_records.h"

namespace vxbsp
{
class WadLump;

constexpr uint32_t kChildIsSubsector = 0x80000000u;
constexpr uint32_t kNoIndex = 0xFFFFFFFFu;  // no partner, no linedef

// Whether a map coordinate can be held as 16.16 fixed point (-32768 to just below 32768).
bool FitsFixedPoint(double value);
// The coordinate times 65536, rounded to the nearest integer, halves away from zero;
// the value must fit (FitsFixedPoint).
int32_t ToFixedPoint(double value);
// A box value in the int16 range of the lump.
int16_t ClampToBoxRange(int32_t value);

// For the level being built: a lump named like its marker in the node file, empty when no
// linedef has a sidedef; `root_node` is null for a level of one subsector.
void SaveLevelNodeLump(BuilderNode *root_node);

// Checks that every seg was numbered, then sorts the seg list by index.
void OrderSegsByIndex();

// The magic, then the body through the compressor when compression is on.
void WriteNodeLump(WadLump *lump, BuilderNode *root_node);

void PutZVertices();
void PutZSubsecs();
void PutXGL3Segs();
void PutZNodes(BuilderNode *root_node);
void WriteNodeSubtree(BuilderNode *node);

// The output path: the current lump and, when compressing, one deflate stream.
void BeginNodeCompression(WadLump *lump);
void WriteNodeBytes(const void *data, size_t length);
void FinishNodeCompression();

}  // namespace vxbsp
