// Node trees built by hand on the builder's records.

#include <cmath>

#include "vxbsp/bsp_level.h"
#include "vxbsp/bsp_misc.h"
#include "vxbsp/bsp_node.h"
#include "vxbsp/bsp_partition.h"
#include "vxbsp/bsp_wad.h"
#include "vxbsp/hand_built_nodes.h"
#include "vxbsp/synthetic_wad.h"
#include "vxbsp/vxbsp.h"

using namespace vxbsp;

namespace handbuilt
{
// Sets up a loaded level and assembles segs, subsectors and nodes directly on the builder's global
// records, without running a partition search. Loading comes first, because segs are made from
// `builder_linedefs`. The row-of-rooms tree then grows by recursion from the leftmost room, each
// room becoming a four-seg subsector. Partner links and seg numbers are filled in last, once both
// sides of each inner wall exist. Closing frees the level's records, so pointers returned from
// here must not be used afterwards.
void LoadSyntheticLevel(const std::string &path, int level_number)
{
    InitBuildSettings();
    OpenInputWad(path.c_str());
    LoadBuilderLevel(level_number);
}

void CloseSyntheticLevel()
{
    CloseNodeWads();
    FreeBuilderLevel();
}

BuilderSeg *MakeLineSeg(int line, int side)
{
    BuilderLinedef *linedef = builder_linedefs[line];
    BuilderSeg *seg = AddBuilderSeg();
    seg->linedef_ = linedef;
    seg->source_line_ = linedef;
    seg->side_ = side;
    seg->start_ = side == 0 ? linedef->start_ : linedef->end_;
    seg->end_ = side == 0 ? linedef->end_ : linedef->start_;
    // Stays -1 until NumberAllSegs gives the seg its place in the subsector order.
    seg->index_ = -1;
    // Must follow the choice of ends above, since side 1 runs against its linedef.
    RecomputeSegGeometry(seg);
    return seg;
}

BuilderSubsector *MakeSubsector(const std::vector<std::pair<int, int>> &segs)
{
    BuilderSubsector *subsector = AddBuilderSubsector();
    subsector->index_ = static_cast<int32_t>(builder_subsectors.size() - 1);
    // `tail` points at the link to fill next, so segs are appended in the caller's order without a
    // special case for the first.
    BuilderSeg **tail = &subsector->segs_;
    for (const auto &[line, side] : segs)
    {
        BuilderSeg *seg = MakeLineSeg(line, side);
        *tail = seg;
        tail = &seg->next_;
        subsector->seg_count_++;
    }
    return subsector;
}

void NumberAllSegs()
{
    int next = 0;
    for (BuilderSubsector *subsector : builder_subsectors)
    {
        for (BuilderSeg *seg = subsector->segs_; seg != nullptr; seg = seg->next_)
            seg->index_ = next++;
    }
}

namespace
{
// Rooms are 64 units square and the box is one unit wider on each side: rooms 1 to 2 give x from
// 63 to 193.
void SetBounds(NodeChild *child, int first_room, int last_room)
{
    child->bounds_[kBoundMinX] = 64 * first_room - 1;
    child->bounds_[kBoundMaxX] = 64 * (last_room + 1) + 1;
    child->bounds_[kBoundMinY] = -1;
    child->bounds_[kBoundMaxY] = 65;
}

// Clockwise from the room's left side going up.
BuilderSubsector *MakeRoom(int rooms, int room)
{
    using namespace synthetic;
    const std::pair<int, int> left =
        room == 0 ? std::make_pair(LeftWall(rooms), 0) : std::make_pair(InnerWall(rooms, room), 1);
    const std::pair<int, int> right = room == rooms - 1
                                          ? std::make_pair(RightWall(rooms), 0)
                                          : std::make_pair(InnerWall(rooms, room + 1), 0);
    return MakeSubsector({left, {TopLine(room), 0}, right, {BottomLine(room), 0}});
}

BuilderSeg *FindSeg(int line, int side)
{
    for (BuilderSeg *seg : builder_segs)
    {
        if (seg->linedef_ == builder_linedefs[line] && seg->side_ == side)
            return seg;
    }
    return nullptr;
}

// The subtree of rooms first_room .. rooms-1, split at the wall left of first_room + 1.
BuilderNode *BuildRooms(int rooms, int first_room, NodeChild *out)
{
    // The last room is a leaf: it is handed back through `out`, and the null return leaves the
    // caller's `child_node_` empty.
    if (first_room == rooms - 1)
    {
        out->child_subsector_ = MakeRoom(rooms, first_room);
        return nullptr;
    }
    BuilderNode *node = AddBuilderNode();
    const int wall = first_room + 1;
    // A temporary on the stack, so FindSeg cannot come across it among the real segs of this wall.
    BuilderSeg part = {};
    part.linedef_ = builder_linedefs[synthetic::InnerWall(rooms, wall)];
    SetNodePartition(node, &part);

    SetBounds(&node->left_, wall, rooms - 1);
    SetBounds(&node->right_, first_room, first_room);
    // Recursing before making the right room sets the subsector order: with three rooms, subsector
    // 0 is room 2 and subsector 2 is room 0.
    node->left_.child_node_ = BuildRooms(rooms, wall, &node->left_);
    node->right_.child_subsector_ = MakeRoom(rooms, first_room);
    return node;
}
}  // namespace

BuilderNode *BuildRowOfRoomsTree(int rooms)
{
    NodeChild root = {};
    BuilderNode *root_node = BuildRooms(rooms, 0, &root);
    // Side 0 of a wall comes from the room on its left and side 1 from the next room, so both
    // lookups succeed only after the whole tree is built.
    for (int wall = 1; wall < rooms; wall++)
    {
        BuilderSeg *front = FindSeg(synthetic::InnerWall(rooms, wall), 0);
        BuilderSeg *back = FindSeg(synthetic::InnerWall(rooms, wall), 1);
        front->partner_ = back;
        back->partner_ = front;
    }
    NumberAllSegs();
    return root_node;
}

}  // namespace handbuilt
