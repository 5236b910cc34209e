/*
 * Finds what stands in a doorway by descending the BSP tree with a box and handing each object of
 * the subsectors reached to a callback. The callbacks answer true for an object that does not
 * block, so a walk cut short means blocked, and both queries return the walk's result negated. A
 * callback receives only the object, so the line or box must be in the globals before the walk
 * starts.
 */
#include "morv/world/bsp_box_walks.h"

#include "ddf/thing_definition.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"

namespace
{
line_t widened_line;
float query_box[4];

bool BoxesMeet(const float *box, const float *child)
{
    // Strict comparisons, so boxes that merely share an edge still meet.
    return !(box[kBoxRight] < child[kBoxLeft] || box[kBoxLeft] > child[kBoxRight] ||
             child[kBoxBottom] > box[kBoxTop] || box[kBoxBottom] > child[kBoxTop]);
}

// Items and corpses that are not solid never block a doorway.
bool NeverBlocks(const MapObject *mo)
{
    if (mo->flags & kMapObjectFlagSpecial)
        return true;
    return (mo->flags & kMapObjectFlagCorpse) && !(mo->flags & kMapObjectFlagSolid);
}

bool CheckThingAcrossLine(MapObject *mo)
{
    const float r = mo->radius;
    const float square[4] = {mo->y + r, mo->y - r, mo->x - r, mo->x + r};
    if (widened_line.slope_type < kLineSlopeHorizontal || widened_line.slope_type > kLineSlopeNegative)
        return true;
    if (SideOfLineForBox(square, widened_line) != -1)
        return true;
    return NeverBlocks(mo);
}

bool CheckThingInBox(MapObject *mo)
{
    const float r = mo->radius;
    const float *box = query_box;
    // Edges count: an object at x = 100 with radius 16 meets a box whose left side is 116.
    const bool meets = box[kBoxLeft] <= mo->x + r && mo->x - r <= box[kBoxRight] &&
                       box[kBoxBottom] <= mo->y + r && mo->y - r <= box[kBoxTop];
    return !meets || NeverBlocks(mo);
}
}  // namespace

bool WalkBspThingsInBox(uint32_t index, const float *box, SubsectorThingCallback callback)
{
    // Recurses into child 0 but loops on child 1, so depth grows only along first children; a leaf
    // index skips the loop.
    while (!(index & kLeafSubsector))
    {
        const BspNode &node = level_nodes[index];
        if (BoxesMeet(box, node.bbox[0]) && !WalkBspThingsInBox(node.children[0], box, callback))
            return false;
        if (!BoxesMeet(box, node.bbox[1]))
            return true;
        index = node.children[1];
    }
    const Subsector &subsector = level_subsectors[index & ~kLeafSubsector];
    MapObject *next;
    for (MapObject *mo = subsector.thing_list; mo != nullptr; mo = next)
    {
        // Read before the call, since the callback may unlink the object.
        next = mo->subsector_next_;
        if (!callback(mo))
            return false;
    }
    return true;
}

bool ForEachSubsectorThingInBox(const float *box, SubsectorThingCallback callback)
{
    return WalkBspThingsInBox(root_node, box, callback);
}

bool ThingBlocksLine(const line_t *line)
{
    // Widens a copy, leaving the level's own line unchanged. A vertical line at x = 256 searches
    // 224 to 288, reaching subsectors of objects centred beside it.
    widened_line = *line;
    widened_line.bbox[kBoxTop] += kDoorwayMargin;
    widened_line.bbox[kBoxBottom] -= kDoorwayMargin;
    widened_line.bbox[kBoxLeft] -= kDoorwayMargin;
    widened_line.bbox[kBoxRight] += kDoorwayMargin;
    return !ForEachSubsectorThingInBox(widened_line.bbox, CheckThingAcrossLine);
}

bool AnyBlockingThingInBox(const float *box)
{
    for (int i = 0; i < 4; i++)
        query_box[i] = box[i];
    return !ForEachSubsectorThingInBox(query_box, CheckThingInBox);
}
