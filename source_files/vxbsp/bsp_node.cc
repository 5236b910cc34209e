// BSP tree building and subsector finishing.

#include "vxbsp/bsp_node.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "vxbsp/bsp_division.h"
#include "vxbsp/bsp_misc.h"
#include "vxbsp/bsp_partition.h"

namespace vxbsp
{
namespace
{
// Child boxes reach this far past the seg ends before rounding outwards.
constexpr double kBoundsMargin = 0.2;
// A choice that leaves a sliver gives way to the next best at most this many times.
constexpr size_t kMostRefusedPartitions = 16;
// Beyond every map coordinate (they fit 16.16 fixed point).
constexpr double kBeyondEveryCoordinate = 1e9;

void ComputeListBounds(const BuilderSeg *list, int32_t bounds[4])
{
    if (list == nullptr)
    {
        bounds[kBoundMinX] = 0;
        bounds[kBoundMinY] = 0;
        bounds[kBoundMaxX] = 4;
        bounds[kBoundMaxY] = 4;
        return;
    }
    // Rounding outwards never reverses the order of two values, so the extremes of the
    // end points are rounded once instead of every end point on its own.
    double low_x = kBeyondEveryCoordinate;
    double low_y = kBeyondEveryCoordinate;
    double high_x = -kBeyondEveryCoordinate;
    double high_y = -kBeyondEveryCoordinate;
    for (const BuilderSeg *seg = list; seg != nullptr; seg = seg->next_)
    {
        low_x = std::min(low_x, std::min(seg->start_x_, seg->end_x_));
        low_y = std::min(low_y, std::min(seg->start_y_, seg->end_y_));
        high_x = std::max(high_x, std::max(seg->start_x_, seg->end_x_));
        high_y = std::max(high_y, std::max(seg->start_y_, seg->end_y_));
    }
    bounds[kBoundMinX] = std::min(32767, static_cast<int32_t>(std::floor(low_x - kBoundsMargin)));
    bounds[kBoundMinY] = std::min(32767, static_cast<int32_t>(std::floor(low_y - kBoundsMargin)));
    bounds[kBoundMaxX] = std::max(-32768, static_cast<int32_t>(std::ceil(high_x + kBoundsMargin)));
    bounds[kBoundMaxY] = std::max(-32768, static_cast<int32_t>(std::ceil(high_y + kBoundsMargin)));
}

void PushFront(BuilderSeg **list, BuilderSeg *seg)
{
    seg->next_ = *list;
    *list = seg;
}

BuilderSeg *NewMiniseg(BuilderVertex *start, BuilderVertex *end, const BuilderSeg *partition)
{
    BuilderSeg *seg = AddBuilderSeg();
    seg->start_ = start;
    seg->end_ = end;
    seg->index_ = -1;
    seg->source_line_ = partition->linedef_;
    RecomputeSegGeometry(seg);
    return seg;
}

// How well a seg stands for its subsector as the first seg.
int FirstSegScore(const BuilderSeg *seg)
{
    if (seg->linedef_ == nullptr)
        return 0;
    return seg->linedef_->self_ref_ ? 2 : 3;
}

bool PointsDiffer(double ax, double ay, double bx, double by)
{
    return std::fabs(ax - bx) > kOnLineEpsilon || std::fabs(ay - by) > kOnLineEpsilon;
}

void CollectBlockSegs(const SegBlock *block, std::vector<const BuilderSeg *> *segs)
{
    for (const BuilderSeg *seg = block->segs_; seg != nullptr; seg = seg->next_)
        segs->push_back(seg);
    for (const SegBlock *child : block->children_)
    {
        if (child != nullptr && (child->linedef_seg_count_ != 0 || child->miniseg_count_ != 0))
            CollectBlockSegs(child, segs);
    }
}

// Whether every seg end of the block tree lies on the front (right) of every seg, or behind
// it by no more than kSliverDistance.
bool IsConvexWithinSnap(const SegBlock *block)
{
    static std::vector<const BuilderSeg *> segs;  // reused: one test at a time
    segs.clear();
    CollectBlockSegs(block, &segs);
    for (const BuilderSeg *line : segs)
    {
        for (const BuilderSeg *seg : segs)
        {
            if (PerpDistance(line, seg->start_x_, seg->start_y_) < -kSliverDistance ||
                PerpDistance(line, seg->end_x_, seg->end_y_) < -kSliverDistance)
                return false;
        }
    }
    return true;
}

// Whether a seg on a linedef has an end behind the line by more than kSliverDistance.
bool HasLinedefSegBehind(const BuilderSeg *line, const std::vector<const BuilderSeg *> &segs)
{
    for (const BuilderSeg *seg : segs)
    {
        if (seg->linedef_ != nullptr &&
            (PerpDistance(line, seg->start_x_, seg->start_y_) < -kSliverDistance ||
             PerpDistance(line, seg->end_x_, seg->end_y_) < -kSliverDistance))
            return true;
    }
    return false;
}

// A partition for a list that bends but where every line leaves one side without segs on
// linedefs by the cost's count, which counts a seg the partition cuts on neither side: where
// lines cross without a vertex, or a wall ends on another's middle, the part of a seg behind
// a line is all that lies there. The first line in walk order with a seg on a linedef
// reaching behind it, preferring one that leaves no sliver; none when no line has one.
BuilderSeg *PickDividingPartition(SegBlock *block)
{
    std::vector<const BuilderSeg *> segs;
    CollectBlockSegs(block, &segs);
    BuilderSeg *first_found = nullptr;
    for (const BuilderSeg *seg : segs)
    {
        if (seg->linedef_ == nullptr || !HasLinedefSegBehind(seg, segs))
            continue;
        BuilderSeg *candidate = const_cast<BuilderSeg *>(seg);
        if (!WouldLeaveSliver(block, candidate))
            return candidate;
        if (first_found == nullptr)
            first_found = candidate;
    }
    return first_found;
}

// The cheapest partition of the block tree that leaves no sliver between its cut points
// (WouldLeaveSliver): the next best is tried while the choice leaves one. None when the
// list needs no division.
BuilderSeg *ChoosePartition(SegBlock *block)
{
    BuilderSeg *partition = nullptr;
    if (block->linedef_seg_count_ >= kFastPickThreshold)
        partition = PickFastPartition(block);
    if (partition == nullptr)
    {
        double best_cost = kNoCostYet;
        PickPartition(block, block, &partition, &best_cost);
    }
    // Only where lines cross or end on others' middles can a list that bends leave every
    // line without segs on one side by the cost's count.
    if (partition == nullptr)
        return !level_lines_meet || IsConvexWithinSnap(block) ? nullptr
                                                              : PickDividingPartition(block);
    if (!WouldLeaveSliver(block, partition))
        return partition;

    static std::vector<BuilderLinedef *> refused;  // reused: one choice at a time
    refused.clear();
    BuilderSeg *const first_choice = partition;
    do
    {
        partition->linedef_->is_refused_partition_ = true;
        refused.push_back(partition->linedef_);
        partition = nullptr;
        if (refused.size() == kMostRefusedPartitions)
            break;
        double best_cost = kNoCostYet;
        PickPartition(block, block, &partition, &best_cost);
    } while (partition != nullptr && WouldLeaveSliver(block, partition));
    for (BuilderLinedef *line : refused)
        line->is_refused_partition_ = false;
    if (partition != nullptr)
        return partition;
    // Every line would leave a sliver: the list is one subsector when it bends nowhere by
    // more than kSliverDistance (a bend of a hair is what lets its lines divide it at all).
    return IsConvexWithinSnap(block) ? nullptr : first_choice;
}
}  // namespace

namespace
{
// Cut points out of ascending order along the partition are an internal fault.
void CheckCutOrder(const CutPoint *cut, const CutPoint *next)
{
    if (next->along_ < cut->along_ - kCutOrderTolerance)
        ExitWithError("VXBSP: Bad order in intersect list: %1.3f > %1.3f\n", cut->along_,
                      next->along_);
}

// What a ray from a point beside the partition meets first.
enum RayMeeting
{
    kRayMeetsNothing,
    kRayMeetsFront,   // the front of a seg: the point lies inside a sector
    kRayMeetsBack,    // only the back of segs
    kRayMeetsVertex,  // a seg end, which does not tell
};

// Whether the seg's front is a sector whose lines do not close round it: the space it faces
// is not held in by them.
bool FacesVoid(const BuilderSeg *seg)
{
    const BuilderLinedef *line = seg->linedef_;
    if (line == nullptr)
        return false;
    const BuilderSidedef *side = seg->side_ == 0 ? line->right_ : line->left_;
    return side != nullptr && side->sector_ != nullptr && side->sector_->faces_void_;
}

// Casts a ray from (x, y) along the normal (nx, ny) over the segs of a side's list, passing
// over the segs that lie on the partition (the caller knows which of them covers the
// point). Of the two segs of a two-sided line, met at one distance, one faces the point.
RayMeeting CastRayBeside(const BuilderSeg *list, const BuilderSeg *partition, double x, double y,
                         double nx, double ny)
{
    // A meeting this near a seg's end (as a fraction of the seg) is taken for the end.
    constexpr double kEndFraction = 1e-6;
    RayMeeting meeting = kRayMeetsNothing;
    double nearest_distance = 0.0;
    for (const BuilderSeg *seg = list; seg != nullptr; seg = seg->next_)
    {
        if (std::fabs(PerpDistance(partition, seg->start_x_, seg->start_y_)) <= kOnLineEpsilon &&
            std::fabs(PerpDistance(partition, seg->end_x_, seg->end_y_)) <= kOnLineEpsilon)
            continue;
        const double denominator = nx * seg->delta_y_ - ny * seg->delta_x_;
        if (denominator == 0.0)
            continue;  // parallel to the ray
        const double ox = seg->start_x_ - x;
        const double oy = seg->start_y_ - y;
        const double distance = (ox * seg->delta_y_ - oy * seg->delta_x_) / denominator;
        const double along = (ox * ny - oy * nx) / denominator;
        if (distance <= 0.0 || along < -kEndFraction || along > 1.0 + kEndFraction)
            continue;
        const RayMeeting this_meeting =
            along <= kEndFraction || along >= 1.0 - kEndFraction ? kRayMeetsVertex
            : PerpDistance(seg, x, y) > 0.0 && !FacesVoid(seg)   ? kRayMeetsFront
                                                                 : kRayMeetsBack;
        if (meeting == kRayMeetsNothing || distance < nearest_distance - kOnLineEpsilon)
        {
            meeting = this_meeting;
            nearest_distance = distance;
        }
        else if (distance <= nearest_distance + kOnLineEpsilon)
        {
            // At one distance: an end does not tell, else a front wins over a back.
            if (this_meeting == kRayMeetsVertex || meeting == kRayMeetsVertex)
                meeting = kRayMeetsVertex;
            else if (this_meeting == kRayMeetsFront)
                meeting = kRayMeetsFront;
            nearest_distance = std::min(nearest_distance, distance);
        }
    }
    return meeting;
}

// Where along the stretch between two cut points the rays start, in turn, until one meets no
// seg end first.
constexpr double kRayStartFractions[] = {0.5, 0.381966, 0.618034, 0.25, 0.75, 0.1, 0.9};
// The rays' directions, as the sine and cosine of their angle from the normal: where sectors
// overlap, the ray along the normal may meet the back of the other sector's wall first, and
// a ray at a slant reaches the wall of the sector the point lies in.
constexpr double kRaySlants[][2] = {
    {0.0, 1.0},
    {0.5, 0.8660254037844386},
    {-0.5, 0.8660254037844386},
    {0.8660254037844386, 0.5},
    {-0.8660254037844386, 0.5},
};

// Whether the space beside the stretch from (x1, y1) to (x2, y2) on the side the normal
// (nx, ny) points to lies inside a sector: some ray into that side meets the front of a seg
// first. (In a level whose sectors do not overlap every ray meets a front or none does.)
bool IsInsideBeside(const BuilderSeg *list, const BuilderSeg *partition, double x1, double y1,
                    double x2, double y2, double nx, double ny)
{
    for (const double fraction : kRayStartFractions)
    {
        const double x = x1 + (x2 - x1) * fraction;
        const double y = y1 + (y2 - y1) * fraction;
        bool told = false;
        for (const auto &slant : kRaySlants)
        {
            // The normal turned by the slant's angle, towards the partition's direction
            // for a positive sine: (ny, -nx) is the normal turned a right angle.
            const double dx = nx * slant[1] - ny * slant[0];
            const double dy = ny * slant[1] + nx * slant[0];
            const RayMeeting meeting = CastRayBeside(list, partition, x, y, dx, dy);
            if (meeting == kRayMeetsFront)
                return true;
            told = told || meeting != kRayMeetsVertex;
        }
        if (told)
            return false;
    }
    return false;
}

// Minisegs for a level whose lines cross or end on other lines' middles: the line tips at a
// cut point then tell only of the lines through it, while another sector may overlap it, so
// each side of the stretch between two cut points is tested on its own. A side gets a miniseg
// when the space there lies inside a sector and no seg on the partition facing that side
// covers the stretch; the two are partners when both sides get one.
void AddMinisegsWhereLinesMeet(const CutPointList &cuts, const BuilderSeg *partition,
                               BuilderSeg **left, BuilderSeg **right)
{
    const double length = partition->p_length_;
    const double right_x = partition->delta_y_ / length;
    const double right_y = -partition->delta_x_ / length;
    BuilderSeg *const right_list = *right;
    BuilderSeg *const left_list = *left;
    for (const CutPoint *cut = cuts.first_; cut != nullptr && cut->next_ != nullptr;
         cut = cut->next_)
    {
        const CutPoint *next = cut->next_;
        const double middle = (cut->along_ + next->along_) / 2;
        const bool right_open =
            !cuts.IsCoveredOnSide(middle, true) &&
            IsInsideBeside(right_list, partition, cut->vertex_->x_, cut->vertex_->y_,
                           next->vertex_->x_, next->vertex_->y_, right_x, right_y);
        const bool left_open =
            !cuts.IsCoveredOnSide(middle, false) &&
            IsInsideBeside(left_list, partition, cut->vertex_->x_, cut->vertex_->y_,
                           next->vertex_->x_, next->vertex_->y_, -right_x, -right_y);
        BuilderSeg *forward = nullptr;
        BuilderSeg *backward = nullptr;
        if (right_open)
        {
            forward = NewMiniseg(cut->vertex_, next->vertex_, partition);
            PushFront(right, forward);
        }
        if (left_open)
        {
            backward = NewMiniseg(next->vertex_, cut->vertex_, partition);
            PushFront(left, backward);
        }
        if (forward != nullptr && backward != nullptr)
        {
            forward->partner_ = backward;
            backward->partner_ = forward;
        }
    }
}
}  // namespace

void AddPartitionMinisegs(const CutPointList &cuts, const BuilderSeg *partition, BuilderSeg **left,
                          BuilderSeg **right)
{
    if (level_lines_meet)
    {
        for (const CutPoint *cut = cuts.first_; cut != nullptr && cut->next_ != nullptr;
             cut = cut->next_)
            CheckCutOrder(cut, cut->next_);
        AddMinisegsWhereLinesMeet(cuts, partition, left, right);
        return;
    }

    for (const CutPoint *cut = cuts.first_; cut != nullptr && cut->next_ != nullptr;
         cut = cut->next_)
    {
        const CutPoint *next = cut->next_;
        CheckCutOrder(cut, next);
        if (!cut->open_after_ || !next->open_before_)
            continue;
        // A linedef that crosses other lines without a vertex of its own leaves the cut
        // points beside it open; a miniseg over its own seg would close nothing.
        if (cuts.IsCovered((cut->along_ + next->along_) / 2))
            continue;
        BuilderSeg *forward = NewMiniseg(cut->vertex_, next->vertex_, partition);
        BuilderSeg *backward = NewMiniseg(next->vertex_, cut->vertex_, partition);
        forward->partner_ = backward;
        backward->partner_ = forward;
        PushFront(right, forward);
        PushFront(left, backward);
    }
}

int BuildSubtree(BuilderSeg *list, int32_t bounds[4], BuilderNode **node,
                 BuilderSubsector **subsector)
{
    *node = nullptr;
    *subsector = nullptr;

    ComputeListBounds(list, bounds);
    SegBlock *block =
        NewSegBlock(bounds[kBoundMinX], bounds[kBoundMinY], bounds[kBoundMaxX], bounds[kBoundMaxY]);
    AddSegListToBlock(block, list);

    BuilderSeg *partition = ChoosePartition(block);

    if (partition == nullptr)
    {
        *subsector = MakeLeafSubsector(block);
        return 0;
    }

    BuilderNode *made = AddBuilderNode();
    *node = made;

    BuilderSeg *left = nullptr;
    BuilderSeg *right = nullptr;
    CutPointList cuts;
    DivideSegs(block, partition, &left, &right, &cuts);
    FreeSegBlockTree(block);

    if (right == nullptr)
        ExitWithError("VXBSP: Separated seg-list has empty RIGHT side\n");
    if (left == nullptr)
        ExitWithError("VXBSP: Separated seg-list has empty LEFT side\n");

    AddPartitionMinisegs(cuts, partition, &left, &right);
    SetNodePartition(made, partition);

    const int status = BuildSubtree(left, made->left_.bounds_, &made->left_.child_node_,
                                    &made->left_.child_subsector_);
    if (status != 0)
        return status;
    return BuildSubtree(right, made->right_.bounds_, &made->right_.child_node_,
                        &made->right_.child_subsector_);
}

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

// ---- Leaves -------------------------------------------------------------------------------

void GatherBlockSegs(SegBlock *block, BuilderSubsector *subsector)
{
    BuilderSeg *seg = block->segs_;
    block->segs_ = nullptr;
    while (seg != nullptr)
    {
        BuilderSeg *next = seg->next_;
        seg->block_ = nullptr;
        PushFront(&subsector->segs_, seg);
        seg = next;
    }
    for (SegBlock *child : block->children_)
    {
        if (child != nullptr)
            GatherBlockSegs(child, subsector);
    }
}

void ComputeSubsectorMiddle(BuilderSubsector *subsector)
{
    double sum_x = 0;
    double sum_y = 0;
    int count = 0;
    for (const BuilderSeg *seg = subsector->segs_; seg != nullptr; seg = seg->next_)
    {
        sum_x += seg->start_x_ + seg->end_x_;
        sum_y += seg->start_y_ + seg->end_y_;
        count++;
    }
    subsector->mid_x_ = count > 0 ? sum_x / (count * 2) : 0.0;
    subsector->mid_y_ = count > 0 ? sum_y / (count * 2) : 0.0;
}

namespace
{
// Whether the seg ends are the seg starts, as a whole: their sums, and the sums of their
// squares, agree. Segs that close do; a gap moves the ends off the starts, and gaps that
// cancel out in both would need a contrived subsector. Far cheaper than ordering the segs.
bool EndsMatchStarts(const BuilderSubsector *subsector)
{
    double x = 0.0, y = 0.0, squares = 0.0, scale = 1.0;
    int count = 0;
    for (const BuilderSeg *seg = subsector->segs_; seg != nullptr; seg = seg->next_)
    {
        x += seg->end_x_ - seg->start_x_;
        y += seg->end_y_ - seg->start_y_;
        squares += (seg->end_x_ * seg->end_x_ + seg->end_y_ * seg->end_y_) -
                   (seg->start_x_ * seg->start_x_ + seg->start_y_ * seg->start_y_);
        scale = std::max(scale, std::fabs(seg->start_x_) + std::fabs(seg->start_y_));
        count++;
    }
    // Each end may lie off its start by kOnLineEpsilon.
    const double allowance = kOnLineEpsilon * count;
    return std::fabs(x) <= allowance && std::fabs(y) <= allowance &&
           std::fabs(squares) <= 4.0 * allowance * scale;
}

// A leaf whose segs, in clockwise order, leave gaps between one seg's end and the next one's
// start faces space that no sector's lines close: a one-sided wall whose sector is drawn
// inside out or never closed (a lone wall in the void, say). The cut points of the
// partitions above it are open on one side only there, so no miniseg reached it; each gap
// is closed by a miniseg from the end to the next start, without partner, which keeps the
// subsector within its own segs (for a lone seg, the miniseg runs back along it).
void CloseOpenSides(BuilderSubsector *subsector)
{
    if (subsector->segs_ == nullptr || EndsMatchStarts(subsector))
        return;
    SortSubsectorSegs(subsector);
    bool added = false;
    for (BuilderSeg *seg = subsector->segs_; seg != nullptr;)
    {
        BuilderSeg *next = seg->next_;
        const BuilderSeg *following = next != nullptr ? next : subsector->segs_;
        if (PointsDiffer(seg->end_x_, seg->end_y_, following->start_x_, following->start_y_))
        {
            BuilderSeg *closing = NewMiniseg(seg->end_, following->start_, seg);
            closing->source_line_ = seg->source_line_;
            closing->next_ = next;
            seg->next_ = closing;
            added = true;
        }
        seg = next;
    }
    if (added)
        ComputeSubsectorMiddle(subsector);
}
}  // namespace

BuilderSubsector *MakeLeafSubsector(SegBlock *block)
{
    BuilderSubsector *subsector = AddBuilderSubsector();
    subsector->index_ = static_cast<int32_t>(builder_subsectors.size() - 1);
    GatherBlockSegs(block, subsector);
    ComputeSubsectorMiddle(subsector);
    FreeSegBlockTree(block);
    CloseOpenSides(subsector);
    return subsector;
}

// ---- Finishing ----------------------------------------------------------------------------

namespace
{
bool IsClosedOrder(const std::vector<BuilderSeg *> &segs)
{
    for (size_t j = 0; j < segs.size(); j++)
    {
        const BuilderSeg *next = segs[(j + 1) % segs.size()];
        if (PointsDiffer(segs[j]->end_x_, segs[j]->end_y_, next->start_x_, next->start_y_))
            return false;
    }
    return true;
}

// The clockwise order by angle round the middle fails for a sliver, a subsector a few units
// wide and thousands long, whose corners at one end lie at angles too close to tell apart:
// there the segs are ordered by following each one's end to the next one's start, from the
// same first seg, taking the earliest in angle order where two start at the same point. The
// angle order stays when the segs do not form one closed chain.
void ChainByEnds(std::vector<BuilderSeg *> *segs)
{
    std::vector<BuilderSeg *> chain = {segs->front()};
    std::vector<bool> used(segs->size(), false);
    used[0] = true;
    while (chain.size() < segs->size())
    {
        const BuilderSeg *last = chain.back();
        size_t found = 0;
        for (size_t j = 1; j < segs->size() && found == 0; j++)
        {
            if (!used[j] && !PointsDiffer(last->end_x_, last->end_y_, (*segs)[j]->start_x_,
                                          (*segs)[j]->start_y_))
                found = j;
        }
        if (found == 0)
            return;
        used[found] = true;
        chain.push_back((*segs)[found]);
    }
    if (IsClosedOrder(chain))
        *segs = chain;
}
}  // namespace

void SortSubsectorSegs(BuilderSubsector *subsector)
{
    static std::vector<BuilderSeg *> segs;  // reused: one sort per subsector
    segs.clear();
    for (BuilderSeg *seg = subsector->segs_; seg != nullptr; seg = seg->next_)
    {
        // The seg's own copy of its start, which saves a visit to the vertex.
        seg->sort_angle_ =
            ComputeAngle(seg->start_x_ - subsector->mid_x_, seg->start_y_ - subsector->mid_y_);
        segs.push_back(seg);
    }
    if (segs.empty())
        return;

    // An exchange sort, descending, that keeps equal angles in their order.
    size_t i = 0;
    while (i + 1 < segs.size())
    {
        if (segs[i + 1]->sort_angle_ > segs[i]->sort_angle_)
        {
            std::swap(segs[i], segs[i + 1]);
            if (i > 0)
                i--;
        }
        else
        {
            i++;
        }
    }

    size_t first = 0;
    for (size_t j = 1; j < segs.size(); j++)
    {
        if (FirstSegScore(segs[j]) > FirstSegScore(segs[first]))
            first = j;
    }

    std::rotate(segs.begin(), segs.begin() + static_cast<std::ptrdiff_t>(first), segs.end());
    if (!IsClosedOrder(segs))
        ChainByEnds(&segs);

    BuilderSeg **tail = &subsector->segs_;
    for (BuilderSeg *seg : segs)
    {
        *tail = seg;
        tail = &seg->next_;
    }
    *tail = nullptr;
}

void NumberSubsectorSegs(BuilderSubsector *subsector, int *counter)
{
    int count = 0;
    for (BuilderSeg *seg = subsector->segs_; seg != nullptr; seg = seg->next_)
    {
        seg->index_ = (*counter)++;
        count++;
    }
    subsector->seg_count_ = count;
}

int ReportOpenSubsector(const BuilderSubsector *subsector)
{
    int gaps = 0;
    int segs = 0;
    for (const BuilderSeg *seg = subsector->segs_; seg != nullptr; seg = seg->next_)
    {
        const BuilderSeg *next = seg->next_ != nullptr ? seg->next_ : subsector->segs_;
        if (PointsDiffer(seg->end_x_, seg->end_y_, next->start_x_, next->start_y_))
            gaps++;
        segs++;
    }
    if (gaps > 0)
        PrintMessage("Subsector #%d near (%1.1f,%1.1f) is not closed (%d gaps, %d segs)\n",
                     subsector->index_, subsector->mid_x_, subsector->mid_y_, gaps, segs);
    return gaps;
}

BuilderSeg *FirstLinedefSeg(const BuilderSubsector *subsector)
{
    for (BuilderSeg *seg = subsector->segs_; seg != nullptr; seg = seg->next_)
    {
        if (seg->linedef_ != nullptr)
            return seg;
    }
    // Degenerate geometry (every vertex at one point, say): the level is skipped like any
    // other level whose data the builder cannot use.
    ReportLevelProblem("VXBSP: Subsector #%d near (%1.1f,%1.1f) has no real seg!\n",
                       subsector->index_, subsector->mid_x_, subsector->mid_y_);
    return nullptr;
}

int FinishSubsectors()
{
    int counter = 0;
    int open_subsectors = 0;
    for (BuilderSubsector *subsector : builder_subsectors)
    {
        SortSubsectorSegs(subsector);
        NumberSubsectorSegs(subsector, &counter);
        if (ReportOpenSubsector(subsector) > 0)
            open_subsectors++;
        FirstLinedefSeg(subsector);
    }
    return open_subsectors;
}

void AppendSeg(BuilderSeg **list, BuilderSeg *seg)
{
    seg->next_ = nullptr;
    while (*list != nullptr)
        list = &(*list)->next_;
    *list = seg;
}

int SubtreeHeight(const BuilderNode *node)
{
    if (node == nullptr)
        return 1;
    return 1 + std::max(SubtreeHeight(node->right_.child_node_),
                        SubtreeHeight(node->left_.child_node_));
}

}  // namespace vxbsp
