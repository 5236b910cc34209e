#include "morv/world/subsector_cells.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kri/message.h"
#include "morv/world/float_compare.h"

SubsectorCells subsector_cells;

namespace
{
constexpr int kCellSize = 32;
// Cells are found in blocks of this many a side: a block's start is where its cells' walks
// begin, as every cell (grown) lies inside its block (grown alike).
constexpr int kCellsPerBlock = 4;
constexpr int kMaximumCells = 1 << 20;  // a bigger level takes bigger cells
// Map units every cell is grown by: more than the rounding of a point's cell index.
constexpr double kCellGrowth = 1.0;
// The side test's products are rounded twice (the difference, then the product): a box is on
// one side only when its distance in cross-product units clears this share of their size.
constexpr double kRoundingShare = 1e-5;
constexpr double kRoundingFloor = 1e-3;
// Beyond this distance from the origin a point's rounding may pass the growth: no grid.
constexpr double kFarthestExtent = 4.0e6;

struct CellBox
{
    double left, bottom, right, top;
};

// The side of the partition every point of the box takes in SideOfDirectedLine, or -1 when
// two points of it may take different sides. Follows the three cases of the side test:
// a partition nearly upright, nearly level, or neither.
int SideOfWholeBox(const BspNode &node, const CellBox &box)
{
    if (IsNearlyZero(node.dx))
    {
        if (box.right < node.x)
            return node.dy > 0 ? 1 : 0;
        if (box.left > node.x)
            return node.dy > 0 ? 0 : 1;
        return -1;
    }
    if (IsNearlyZero(node.dy))
    {
        if (box.top < node.y)
            return node.dx < 0 ? 1 : 0;
        if (box.bottom > node.y)
            return node.dx < 0 ? 0 : 1;
        return -1;
    }
    double lowest = std::numeric_limits<double>::max();
    double highest = -lowest;
    double size = 0;
    for (const double x : {box.left, box.right})
    {
        for (const double y : {box.bottom, box.top})
        {
            const double along = (x - node.x) * node.dy, across = (y - node.y) * node.dx;
            lowest = std::min(lowest, along - across);
            highest = std::max(highest, along - across);
            size = std::max(size, std::fabs(along) + std::fabs(across));
        }
    }
    const double margin = size * kRoundingShare + kRoundingFloor;
    if (lowest > margin)
        return 0;
    if (highest < -margin)
        return 1;
    return -1;
}

// The deepest node below `from` (which holds the whole box) that still holds it.
uint32_t StartForBox(const CellBox &box, uint32_t from, int *depth)
{
    uint32_t child = from;
    while (!(child & kLeafSubsector))
    {
        const int side = SideOfWholeBox(level_nodes[child], box);
        if (side < 0)
            break;
        child = level_nodes[child].children[side];
        (*depth)++;
    }
    return child;
}

// The level's extent: the boxes of the root's two children.
bool LevelExtent(CellBox *extent)
{
    if (root_node & kLeafSubsector || level_nodes == nullptr)
        return false;
    const BspNode &root = level_nodes[root_node];
    *extent = CellBox{std::min(root.bbox[0][kBoxLeft], root.bbox[1][kBoxLeft]),
                      std::min(root.bbox[0][kBoxBottom], root.bbox[1][kBoxBottom]),
                      std::max(root.bbox[0][kBoxRight], root.bbox[1][kBoxRight]),
                      std::max(root.bbox[0][kBoxTop], root.bbox[1][kBoxTop])};
    const double farthest = std::max({std::fabs(extent->left), std::fabs(extent->right),
                                      std::fabs(extent->bottom), std::fabs(extent->top)});
    return farthest < kFarthestExtent && extent->left <= extent->right &&
           extent->bottom <= extent->top;
}
}  // namespace

SubsectorCellFigures BuildSubsectorCells()
{
    FreeSubsectorCells();
    SubsectorCellFigures figures;
    CellBox extent;
    if (!LevelExtent(&extent))
        return figures;
    SubsectorCells &cells = subsector_cells;
    double size = kCellSize;
    for (;;)
    {
        cells.columns = static_cast<int>((extent.right - extent.left) / size) + 1;
        cells.rows = static_cast<int>((extent.top - extent.bottom) / size) + 1;
        if (static_cast<double>(cells.columns) * cells.rows <= kMaximumCells)
            break;
        size *= 2;
    }
    cells.origin_x = static_cast<float>(std::floor(extent.left));
    cells.origin_y = static_cast<float>(std::floor(extent.bottom));
    cells.inverse_size = static_cast<float>(1.0 / size);
    cells.start.resize(static_cast<size_t>(cells.columns) * cells.rows);
    const auto box_of = [&](int column, int row, int span)
    {
        return CellBox{cells.origin_x + column * size - kCellGrowth,
                       cells.origin_y + row * size - kCellGrowth,
                       cells.origin_x + (column + span) * size + kCellGrowth,
                       cells.origin_y + (row + span) * size + kCellGrowth};
    };
    int64_t depths = 0;
    for (int block_row = 0; block_row < cells.rows; block_row += kCellsPerBlock)
    {
        for (int block_column = 0; block_column < cells.columns; block_column += kCellsPerBlock)
        {
            int block_depth = 0;
            const uint32_t block_start = StartForBox(
                box_of(block_column, block_row, kCellsPerBlock), root_node, &block_depth);
            const int last_row = std::min(cells.rows, block_row + kCellsPerBlock);
            const int last_column = std::min(cells.columns, block_column + kCellsPerBlock);
            for (int row = block_row; row < last_row; row++)
            {
                for (int column = block_column; column < last_column; column++)
                {
                    int depth = block_depth;
                    const uint32_t start = StartForBox(box_of(column, row, 1), block_start, &depth);
                    cells.start[static_cast<size_t>(row) * cells.columns + column] = start;
                    depths += depth;
                    figures.cells_in_subsector += (start & kLeafSubsector) ? 1 : 0;
                }
            }
        }
    }
    cells.nodes = level_nodes;
    cells.node_count = total_level_nodes;
    cells.root = root_node;
    figures.cells = cells.columns * cells.rows;
    figures.mean_depth = static_cast<double>(depths) / figures.cells;
    PrintDebug("Subsector cells: %d of %.0f units, %d inside one subsector, %.1f nodes deep\n",
               figures.cells, size, figures.cells_in_subsector, figures.mean_depth);
    return figures;
}

void FreeSubsectorCells()
{
    subsector_cells = SubsectorCells{};
}
