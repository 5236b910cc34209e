// BSP tree building: node partition lines.

#include "vxbsp/bsp_node.h"

#include <cmath>

#include "vxbsp/bsp_misc.h"

namespace vxbsp
{
void SetNodePartition(BuilderNode *node, const BuilderSeg *part)
{
    VXBSP_ASSERT(part->linedef_);

    const BuilderLinedef *line = part->linedef_;
    const BuilderVertex *from = part->side_ == 0 ? line->start_ : line->end_;
    const BuilderVertex *to = part->side_ == 0 ? line->end_ : line->start_;
    node->partition_x_ = from->x_;
    node->partition_y_ = from->y_;
    node->partition_dx_ = to->x_ - from->x_;
    node->partition_dy_ = to->y_ - from->y_;

    // The lump's reader keeps partition deltas in 16.16; halving keeps long lines in range
    // without changing the direction.
    if (std::fabs(node->partition_dx_) > kLongestPartitionDelta ||
        std::fabs(node->partition_dy_) > kLongestPartitionDelta)
    {
        node->partition_dx_ /= 2.0;
        node->partition_dy_ /= 2.0;
    }
}

}  // namespace vxbsp
