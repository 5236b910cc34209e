// The subsector cells: a grid laid over the level's BSP tree that tells, for each cell, the
// deepest node (or the subsector) below which every point of the cell lies, so that finding
// the subsector of a point starts there instead of at the root.
//
// A cell's start is taken only where every point that can fall into the cell (the cell grown
// by a unit on every side, for the rounding of the cell's index) lies on one side of each
// partition above it by more than the rounding of the side test, so FindSubsectorAtPoint
// gives exactly the subsector the walk from the root gives. The level set-up builds the grid
// once the nodes are in; the level's freeing drops it. A level made by hand, without the
// grid, is walked from the root. Main thread only.

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "morv/world/level_records.h"

struct SubsectorCells
{
    float origin_x = 0, origin_y = 0;
    float inverse_size = 0;  // cells per map unit
    int columns = 0, rows = 0;
    std::vector<uint32_t> start;  // per cell, row after row: a node or kLeafSubsector | index
    // The tree it was built for.
    const BspNode *nodes = nullptr;
    int node_count = 0;
    uint32_t root = 0;
};

extern SubsectorCells subsector_cells;

// What one build cost; printed in the developer log at level load.
struct SubsectorCellFigures
{
    int cells = 0;
    int cells_in_subsector = 0;  // cells wholly inside one subsector
    double mean_depth = 0;       // of the starts, in nodes below the root
};

SubsectorCellFigures BuildSubsectorCells();
void FreeSubsectorCells();

// Where the walk down the tree for the point may start: the root, unless the grid built for
// the level in holds the point.
inline uint32_t FirstNodeForPoint(float x, float y)
{
    const SubsectorCells &cells = subsector_cells;
    if (cells.nodes != level_nodes || cells.node_count != total_level_nodes ||
        cells.root != root_node)
        return root_node;
    const float column = (x - cells.origin_x) * cells.inverse_size;
    const float row = (y - cells.origin_y) * cells.inverse_size;
    // Written so that a NaN fails too.
    if (!(column >= 0 && column < static_cast<float>(cells.columns) && row >= 0 &&
          row < static_cast<float>(cells.rows)))
        return root_node;
    return cells.start[static_cast<size_t>(static_cast<int>(row)) * cells.columns +
                       static_cast<int>(column)];
}
