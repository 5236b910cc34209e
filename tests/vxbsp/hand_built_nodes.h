// Node trees built by hand on the builder's records, for testing the node lump writer and
// giving the checker known-good files before the partition search exists.
//
// A level must be loaded first (LoadSyntheticLevel); the records are the builder's, freed
// with FreeBuilderLevel. Segs are numbered here as subsector finishing would number them.

#pragma once

#include <string>
#include <utility>
#include <vector>

#include "vxbsp/bsp_records.h"

namespace handbuilt
{
// Opens the WAD at `path` as the builder's input and loads level `level_number`.
void LoadSyntheticLevel(const std::string &path, int level_number = 0);
// Closes the input and the node file and frees the level's records.
void CloseSyntheticLevel();

// A seg along linedef `line` on `side`, from its start for side 0, from its end for side 1.
vxbsp::BuilderSeg *MakeLineSeg(int line, int side);

// One subsector holding the segs of the given (linedef, side) pairs in that order.
vxbsp::BuilderSubsector *MakeSubsector(const std::vector<std::pair<int, int>> &segs);

// Numbers the segs subsector by subsector, as subsector finishing does.
void NumberAllSegs();

// The tree of synthetic::RowOfRooms(rooms): one node per inner wall, the room left of the
// wall on its right side; built left side first. Returns the root (null for one room).
vxbsp::BuilderNode *BuildRowOfRoomsTree(int rooms);

}  // namespace handbuilt
