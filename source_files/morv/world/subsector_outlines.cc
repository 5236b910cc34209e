#include "morv/world/subsector_outlines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kri/message.h"
#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"

namespace
{
// Map units: how far a seg's end may lie from the next seg's start in a closed outline, and
// how far a vertex may lie outside an edge of a convex one.
constexpr double kClosingTolerance = 0.01;
// How far inside the guess a point must lie to be taken as in it without the walk: more than
// the side test's rounding, which grows with the distance of the level's points from the
// origin.
constexpr double kGuessMargin = 0.05;
constexpr double kGuessMarginPerUnit = 1e-6;

// An edge as the inside test reads it: the signed distance inside is
// normal_x * x + normal_y * y - offset.
struct InwardEdge
{
    double normal_x, normal_y, offset;
};

struct OutlineTable
{
    std::vector<int> first;  // per subsector and one past the last, into both arrays
    std::vector<SubsectorOutlineEdge> edges;
    std::vector<InwardEdge> inward;
    std::vector<double> side;  // per subsector
    double guess_margin = kGuessMargin;
    // The level it was built for.
    const Subsector *subsectors = nullptr;
    int subsector_count = 0;
    const Seg *segs = nullptr;
};

OutlineTable outlines;

bool TableFitsLevel()
{
    return outlines.subsectors != nullptr && outlines.subsectors == level_subsectors &&
           outlines.subsector_count == total_level_subsectors && outlines.segs == level_segs;
}

double Cross(double ax, double ay, double bx, double by)
{
    return ax * by - ay * bx;
}

// The subsector beyond a seg: -1 for a one-sided wall, -2 when the nodes do not tell.
int SubsectorBeyond(const Seg &seg)
{
    if (seg.partner != nullptr && seg.partner->front_subsector != nullptr)
        return static_cast<int>(seg.partner->front_subsector - level_subsectors);
    if (seg.linedef != nullptr && !seg.miniseg && seg.back_sector == nullptr)
        return -1;
    return -2;
}

// Where each subsector hangs in the tree: its node and the side it takes there (node -1 for
// a subsector that is the root, -2 for one the tree does not hold).
struct LeafPlace
{
    int node = -2;
    int side = 0;
};

// The tree read upwards: each node's parent and side there, and its partition's length.
struct TreeAbove
{
    std::vector<int> parents, sides;
    std::vector<double> lengths;
};

std::vector<LeafPlace> PlaceLeaves(TreeAbove *tree)
{
    std::vector<int> *node_parents = &tree->parents, *node_sides = &tree->sides;
    tree->lengths.resize(total_level_nodes);
    for (int node = 0; node < total_level_nodes; node++)
    {
        const double dx = level_nodes[node].dx, dy = level_nodes[node].dy;
        tree->lengths[node] = std::sqrt(dx * dx + dy * dy);
    }
    std::vector<LeafPlace> leaves(total_level_subsectors);
    node_parents->assign(total_level_nodes, -1);
    node_sides->assign(total_level_nodes, 0);
    if (root_node & kLeafSubsector)
    {
        const uint32_t leaf = root_node & ~kLeafSubsector;
        if (leaf < leaves.size())
            leaves[leaf] = LeafPlace{-1, 0};
    }
    for (int node = 0; node < total_level_nodes; node++)
    {
        for (int side = 0; side < 2; side++)
        {
            const uint32_t child = level_nodes[node].children[side];
            if (child & kLeafSubsector)
            {
                if ((child & ~kLeafSubsector) < leaves.size())
                    leaves[child & ~kLeafSubsector] = LeafPlace{node, side};
            }
            else if (child < node_parents->size())
            {
                (*node_parents)[child] = node;
                (*node_sides)[child] = side;
            }
        }
    }
    return leaves;
}

// True when every vertex of the outline lies on the subsector's side of each partition above
// it in the tree (within the closing tolerance): then a point well inside the outline ends
// the walk down the tree there. Nodes that break this keep the outline out.
bool OutlineLiesInItsLeaf(const std::vector<SubsectorOutlineEdge> &edges, const LeafPlace &leaf,
                          const TreeAbove &tree)
{
    if (leaf.node == -2)
        return false;
    int guard = total_level_nodes + 1;
    for (int node = leaf.node, side = leaf.side; node >= 0 && guard-- > 0;
         side = tree.sides[node], node = tree.parents[node])
    {
        const BspNode &partition = level_nodes[node];
        const double length = tree.lengths[node];
        if (!(length > 0))
            return false;
        for (const SubsectorOutlineEdge &edge : edges)
        {
            // Positive on the front (the right of the partition), side 0.
            const double front =
                -Cross(partition.dx, partition.dy, edge.x - partition.x, edge.y - partition.y) /
                length;
            if ((side == 0 ? front : -front) < -kClosingTolerance)
                return false;
        }
    }
    return guard > 0;
}

// The outline of a subsector when its segs close round a convex shape inside its leaf of the
// tree; else none.
void AddOutline(const Subsector &subsector, const LeafPlace &leaf, const TreeAbove &tree)
{
    static std::vector<SubsectorOutlineEdge> edges;
    edges.clear();
    double area = 0;
    const Seg *first = subsector.segs;
    bool closed = first != nullptr;
    for (const Seg *seg = first; seg != nullptr; seg = seg->sub_next)
    {
        const Seg *next = seg->sub_next != nullptr ? seg->sub_next : first;
        if (std::fabs(seg->vert2->x - next->vert1->x) > kClosingTolerance ||
            std::fabs(seg->vert2->y - next->vert1->y) > kClosingTolerance)
            closed = false;
        const double dx = seg->vert2->x - seg->vert1->x, dy = seg->vert2->y - seg->vert1->y;
        area += Cross(seg->vert1->x, seg->vert1->y, seg->vert2->x, seg->vert2->y);
        edges.push_back(SubsectorOutlineEdge{seg->vert1->x, seg->vert1->y, dx, dy,
                                             std::sqrt(dx * dx + dy * dy), SubsectorBeyond(*seg)});
    }
    const double side = area < 0 ? -1.0 : 1.0;
    // Convex: every vertex on the inner side of every edge (or on it).
    for (const SubsectorOutlineEdge &edge : edges)
    {
        if (!(edge.length > 0))
            closed = false;
        for (const SubsectorOutlineEdge &other : edges)
        {
            if (side * Cross(edge.dx, edge.dy, other.x - edge.x, other.y - edge.y) <
                -kClosingTolerance * edge.length)
                closed = false;
        }
    }
    outlines.side.push_back(side);
    if (closed && std::fabs(area) > 0 && OutlineLiesInItsLeaf(edges, leaf, tree))
    {
        for (const SubsectorOutlineEdge &edge : edges)
        {
            const double normal_x = -side * edge.dy / edge.length;
            const double normal_y = side * edge.dx / edge.length;
            outlines.edges.push_back(edge);
            outlines.inward.push_back(
                InwardEdge{normal_x, normal_y, normal_x * edge.x + normal_y * edge.y});
        }
    }
    outlines.first.push_back(static_cast<int>(outlines.edges.size()));
}

bool InsideOutline(int subsector, double x, double y, double margin)
{
    const int begin = outlines.first[subsector], end = outlines.first[subsector + 1];
    if (begin == end)
        return false;
    for (const InwardEdge *edge = &outlines.inward[begin], *last = &outlines.inward[end];
         edge != last; edge++)
    {
        if (edge->normal_x * x + edge->normal_y * y - edge->offset < margin)
            return false;
    }
    return true;
}
}  // namespace

SubsectorOutlineFigures BuildSubsectorOutlines()
{
    FreeSubsectorOutlines();
    SubsectorOutlineFigures figures;
    outlines.first.push_back(0);
    double farthest = 0;
    for (int i = 0; i < total_level_vertexes; i++)
        farthest = std::max({farthest, std::fabs(static_cast<double>(level_vertexes[i].x)),
                             std::fabs(static_cast<double>(level_vertexes[i].y))});
    TreeAbove tree;
    const std::vector<LeafPlace> leaves = PlaceLeaves(&tree);
    for (int i = 0; i < total_level_subsectors; i++)
    {
        AddOutline(level_subsectors[i], leaves[i], tree);
        figures.without_outline += outlines.first[i + 1] == outlines.first[i] ? 1 : 0;
    }
    outlines.guess_margin = kGuessMargin + kGuessMarginPerUnit * farthest;
    outlines.subsectors = level_subsectors;
    outlines.subsector_count = total_level_subsectors;
    outlines.segs = level_segs;
    figures.subsectors = total_level_subsectors;
    figures.bytes =
        outlines.first.size() * sizeof(int) + outlines.edges.size() * sizeof(SubsectorOutlineEdge) +
        outlines.inward.size() * sizeof(InwardEdge) + outlines.side.size() * sizeof(double);
    PrintDebug("Subsector outlines: %d subsectors, %d without one, %.1f KB\n", figures.subsectors,
               figures.without_outline, figures.bytes / 1024.0);
    return figures;
}

void FreeSubsectorOutlines()
{
    outlines = OutlineTable{};
}

SubsectorOutline OutlineOfSubsector(const Subsector *subsector)
{
    if (subsector == nullptr || !TableFitsLevel())
        return SubsectorOutline{};
    const int index = static_cast<int>(subsector - level_subsectors);
    const int begin = outlines.first[index], end = outlines.first[index + 1];
    if (begin == end)
        return SubsectorOutline{};
    return SubsectorOutline{outlines.edges.data() + begin, end - begin, outlines.side[index]};
}

bool IsInsideSubsectorOutline(const Subsector *subsector, double x, double y, double margin)
{
    return subsector != nullptr && TableFitsLevel() &&
           InsideOutline(static_cast<int>(subsector - level_subsectors), x, y, margin);
}

Subsector *FindSubsectorNear(float x, float y, Subsector *guess)
{
    // Any subsector of the level in may be the guess; anything else is not looked at.
    if (guess >= level_subsectors && guess < level_subsectors + total_level_subsectors &&
        TableFitsLevel() &&
        InsideOutline(static_cast<int>(guess - level_subsectors), x, y, outlines.guess_margin))
        return guess;
    return FindSubsectorAtPoint(x, y);
}
