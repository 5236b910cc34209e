#include "morv/world/path_traversal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "morv/world/blockmap.h"
#include "morv/world/float_compare.h"
#include "morv/world/map_object.h"

DirectedLine path_trace;

namespace
{
constexpr double kBlockScale = 0.0078125;  // 1 / 128
constexpr float kNoStepIntercept = 256.0f;

// The walk of TracePath. Every walk empties it; the storage is kept, so a walk allocates
// only when it gathers more crossings than any walk before it.
PathWalk shared_walk;

// Whether a double lies within 4 units in the last place of zero.
bool IsDoubleNearlyZero(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & 0x7FFFFFFFFFFFFFFFull) <= 4;
}

// The start moves 0.1 on when it lies on a block boundary of its axis.
float NudgeOffBlockBoundary(float start, float origin)
{
    if (IsDoubleNearlyZero(std::fmod(static_cast<double>(start - origin), 128.0)))
        return start + 0.1f;
    return start;
}

float FractionalPart(float value)
{
    return value - std::floor(value);
}

void AddLineCrossings(int block, PathWalk *walk)
{
    const DirectedLine &trace = walk->trace;
    const bool long_trace = std::fabs(trace.dx) > 16 || std::fabs(trace.dy) > 16;
    for (line_t *line : blockmap_lines[block])
    {
        if (IsLineVisitedElseMark(line))
            continue;
        const DirectedLine directed = LineAsDirectedLine(*line);
        bool crosses;
        if (long_trace)
            crosses = SideOfDirectedLine(line->vert1->x, line->vert1->y, trace) !=
                      SideOfDirectedLine(line->vert2->x, line->vert2->y, trace);
        else
            crosses = SideOfDirectedLine(trace.x, trace.y, directed) !=
                      SideOfDirectedLine(trace.x + trace.dx, trace.y + trace.dy, directed);
        if (!crosses)
            continue;
        const float fraction = DirectedLineCrossingFraction(trace, directed);
        if (fraction < 0 || fraction > 1)
            continue;
        walk->crossings.push_back(PathCrossing{fraction, nullptr, line});
    }
}

void AddThingCrossings(int block, PathWalk *walk)
{
    const DirectedLine &trace = walk->trace;
    const bool rising_diagonal = (trace.dx >= 0) == (trace.dy >= 0);
    for (MapObject *mo = blockmap_things[block]; mo != nullptr; mo = mo->blockmap_next_)
    {
        const float r = mo->radius;
        DirectedLine diagonal;
        if (rising_diagonal)
            diagonal = DirectedLine{mo->x - r, mo->y + r, 2 * r, -2 * r};
        else
            diagonal = DirectedLine{mo->x - r, mo->y - r, 2 * r, 2 * r};
        if (SideOfDirectedLine(diagonal.x, diagonal.y, trace) ==
            SideOfDirectedLine(diagonal.x + diagonal.dx, diagonal.y + diagonal.dy, trace))
            continue;
        const float fraction = DirectedLineCrossingFraction(trace, diagonal);
        if (fraction < 0 || fraction > 1)
            continue;
        walk->crossings.push_back(PathCrossing{fraction, mo, nullptr});
    }
}

// The step of one axis: direction, the other axis's step per block and its first intercept.
struct AxisStep
{
    int step;
    float other_step;
    float intercept;
};

AxisStep PlanAxisStep(int block_start, int block_end, float start, float end, float other_start,
                      float other_end)
{
    const float span = end - start;
    const float other_block = other_start * static_cast<float>(kBlockScale);
    const float start_block = start * static_cast<float>(kBlockScale);
    if (block_start < block_end && span > 0.001f)
    {
        const float other_step = (other_end - other_start) / std::fabs(span);
        return AxisStep{1, other_step, other_block + (1 - FractionalPart(start_block)) * other_step};
    }
    if (block_start > block_end && span < -0.001f)
    {
        const float other_step = (other_end - other_start) / std::fabs(span);
        return AxisStep{-1, other_step, other_block + FractionalPart(start_block) * other_step};
    }
    return AxisStep{0, kNoStepIntercept, other_block + kNoStepIntercept};
}
}  // namespace

void GatherPathCrossings(float x1, float y1, float x2, float y2, int flags, PathWalk *walk)
{
    visit_stamp++;
    walk->crossings.clear();

    x1 = NudgeOffBlockBoundary(x1, blockmap_origin_x);
    y1 = NudgeOffBlockBoundary(y1, blockmap_origin_y);
    const float ox = x1 - blockmap_origin_x, oy = y1 - blockmap_origin_y;
    walk->trace = DirectedLine{x1, y1, x2 - x1, y2 - y1};
    const float ex = x2 - blockmap_origin_x, ey = y2 - blockmap_origin_y;

    const int xt1 = static_cast<int>(ox * kBlockScale), yt1 = static_cast<int>(oy * kBlockScale);
    const int xt2 = static_cast<int>(ex * kBlockScale), yt2 = static_cast<int>(ey * kBlockScale);

    const AxisStep across = PlanAxisStep(xt1, xt2, ox, ex, oy, ey);  // y intercept, x steps
    const AxisStep along = PlanAxisStep(yt1, yt2, oy, ey, ox, ex);   // x intercept, y steps
    float y_intercept = across.intercept, x_intercept = along.intercept;

    int column = xt1, row = yt1;
    for (int pass = 0; pass < kPathTraversalMaximumBlocks; pass++)
    {
        if (column >= 0 && column < blockmap_width && row >= 0 && row < blockmap_height)
        {
            const int block = row * blockmap_width + column;
            if (flags & kPathAddLines)
                AddLineCrossings(block, walk);
            if (flags & kPathAddThings)
                AddThingCrossings(block, walk);
        }
        if (column == xt2 && row == yt2)
            break;
        // The y intercept alone decides: out of the row means the path leaves the block
        // through a row boundary. The x intercept, which also decides when neither lies in
        // the block, is the less trusted of the two on a shallow path and at a corner, where
        // rounding can put both past the block; the walk would then stand still and miss
        // every crossing beyond.
        if (static_cast<int>(y_intercept) == row || along.step == 0)
        {
            y_intercept += across.other_step;
            column += across.step;
        }
        else
        {
            x_intercept += along.other_step;
            row += along.step;
        }
    }

    std::sort(walk->crossings.begin(), walk->crossings.end(),
              [](const PathCrossing &a, const PathCrossing &b) { return a.fraction < b.fraction; });
}

bool TracePath(float x1, float y1, float x2, float y2, int flags, PathCrossingCallback callback,
               void *data)
{
    GatherPathCrossings(x1, y1, x2, y2, flags, &shared_walk);
    path_trace = shared_walk.trace;
    const std::vector<PathCrossing> &path_crossings = shared_walk.crossings;
    // By index and by copy: a callback that breaks the rule and starts a walk of its own
    // empties the list, which must end this walk rather than read freed storage.
    for (size_t i = 0; i < path_crossings.size(); i++)
    {
        PathCrossing crossing = path_crossings[i];
        if (!callback(&crossing, data))
            return false;
    }
    return true;
}
