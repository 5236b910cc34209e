// Seg division and cut points.

#include "vxbsp/bsp_division.h"

#include <algorithm>
#include <cmath>

#include "vxbsp/bsp_misc.h"
#include "vxbsp/bsp_partition.h"

namespace vxbsp
{
namespace
{
// A tip's angle this close to 360 degrees away runs along the same direction.
constexpr double kFullTurnLessEpsilon = 360.0 - kOnLineEpsilon;

void PushFront(BuilderSeg **list, BuilderSeg *seg)
{
    seg->next_ = *list;
    *list = seg;
}

// The partition's direction and the opposite one as angles, taken once per division: every
// cut point tests the space on both sides of its vertex along the partition.
struct PartitionAngles
{
    explicit PartitionAngles(const BuilderSeg *partition)
        : after(ComputeAngle(partition->delta_x_, partition->delta_y_)),
          before(ComputeAngle(-partition->delta_x_, -partition->delta_y_))
    {
    }

    double after;
    double before;
};

// Whether a tip whose angle lies within kOnLineEpsilon degrees of the direction runs along it:
// its far end must also lie on the line, as the division counts a seg on the partition. A
// long line at a tiny angle from the partition ends far off it, and the space between the two
// is open or not by the tip's sides like that beside any other tip.
bool TipRunsAlong(const LineTip *tip, double difference)
{
    const double degrees = std::min(difference, 360.0 - difference);
    return tip->length_ * std::sin(degrees * (M_PI / 180.0)) <= kCutSnapDistance;
}

bool IsVertexOpenAt(const BuilderVertex *vertex, double angle)
{
    if (vertex->tips_ == nullptr)
        return true;

    for (const LineTip *tip = vertex->tips_; tip != nullptr; tip = tip->next_)
    {
        const double difference = std::fabs(tip->angle_ - angle);
        if ((difference < kOnLineEpsilon || difference > kFullTurnLessEpsilon) &&
            TipRunsAlong(tip, difference))
            return false;
    }

    // The first tip beyond the direction decides by the side facing it. (A tip within
    // kOnLineEpsilon degrees that runs along the direction was met above, so only a near tip
    // that does not run along can lie between the direction and kOnLineEpsilon beyond it.)
    const LineTip *last = nullptr;
    for (const LineTip *tip = vertex->tips_; tip != nullptr; tip = tip->next_)
    {
        if (tip->angle_ > angle)
            return tip->right_open_;
        last = tip;
    }
    return last->left_open_;
}

void AddCutPointAt(CutPointList *cuts, BuilderVertex *vertex, const BuilderSeg *partition,
                   const PartitionAngles &angles)
{
    for (const CutPoint *cut = cuts->first_; cut != nullptr; cut = cut->next_)
    {
        if (VerticesMatch(cut->vertex_, vertex))
            return;
    }

    CutPoint *cut = AddPooledCutPoint();
    cut->vertex_ = vertex;
    cut->along_ = AlongDistance(partition, vertex->x_, vertex->y_);
    cut->open_before_ = IsVertexOpenAt(vertex, angles.before);
    cut->open_after_ = IsVertexOpenAt(vertex, angles.after);

    CutPoint *after = cuts->last_;
    while (after != nullptr && after->along_ > cut->along_)
        after = after->prev_;

    cut->prev_ = after;
    cut->next_ = after != nullptr ? after->next_ : cuts->first_;
    if (cut->next_ != nullptr)
        cut->next_->prev_ = cut;
    else
        cuts->last_ = cut;
    if (after != nullptr)
        after->next_ = cut;
    else
        cuts->first_ = cut;
}


bool IsWithinCutSnap(double x, double y, double end_x, double end_y)
{
    return std::fabs(x - end_x) <= kCutSnapDistance && std::fabs(y - end_y) <= kCutSnapDistance;
}

// Where the partition crosses the seg whose ends lie at perpendicular distances a and b.
void CrossingPoint(const BuilderSeg *seg, const BuilderSeg *partition, double a, double b,
                   double *x, double *y)
{
    if (IsNearlyZero(partition->delta_y_) && IsNearlyZero(seg->delta_x_))
    {
        *x = seg->start_x_;
        *y = partition->start_y_;
        return;
    }
    if (IsNearlyZero(partition->delta_x_) && IsNearlyZero(seg->delta_y_))
    {
        *x = partition->start_x_;
        *y = seg->start_y_;
        return;
    }
    const double t = a / (a - b);
    *x = IsNearlyZero(seg->delta_x_) ? seg->start_x_ : seg->start_x_ + t * seg->delta_x_;
    *y = IsNearlyZero(seg->delta_y_) ? seg->start_y_ : seg->start_y_ + t * seg->delta_y_;
}

// Places one seg taken out of its block.
void DivideOneSeg(BuilderSeg *seg, const BuilderSeg *partition, const PartitionAngles &angles,
                  BuilderSeg **left, BuilderSeg **right, CutPointList *cuts)
{
    // Most segs lie well to one side: both ends at least kNearMissDistance away, which
    // the distances' numerators show without dividing (as in the partition cost).
    if (seg->source_line_ != partition->source_line_)
    {
        const double far = kNearMissDistance * partition->p_length_;
        const double numerator_a = PerpNumerator(partition, seg->start_x_, seg->start_y_);
        const double numerator_b = PerpNumerator(partition, seg->end_x_, seg->end_y_);
        if (numerator_a >= far && numerator_b >= far)
        {
            PushFront(right, seg);
            return;
        }
        if (numerator_a <= -far && numerator_b <= -far)
        {
            PushFront(left, seg);
            return;
        }
    }

    const double a = PerpDistance(partition, seg->start_x_, seg->start_y_);
    const double b = PerpDistance(partition, seg->end_x_, seg->end_y_);

    if (seg->source_line_ == partition->source_line_ ||
        (std::fabs(a) <= kCutSnapDistance && std::fabs(b) <= kCutSnapDistance))
    {
        AddCutPointAt(cuts, seg->start_, partition, angles);
        AddCutPointAt(cuts, seg->end_, partition, angles);
        const double from = AlongDistance(partition, seg->start_x_, seg->start_y_);
        const double to = AlongDistance(partition, seg->end_x_, seg->end_y_);
        cuts->covered_.push_back({std::min(from, to), std::max(from, to)});
        const double dot =
            seg->delta_x_ * partition->delta_x_ + seg->delta_y_ * partition->delta_y_;
        PushFront(dot < 0 ? left : right, seg);
        return;
    }

    if (a > -kOnLineEpsilon && b > -kOnLineEpsilon)
    {
        if (a < kOnLineEpsilon)
            AddCutPointAt(cuts, seg->start_, partition, angles);
        else if (b < kOnLineEpsilon)
            AddCutPointAt(cuts, seg->end_, partition, angles);
        PushFront(right, seg);
        return;
    }

    if (a < kOnLineEpsilon && b < kOnLineEpsilon)
    {
        if (a > -kOnLineEpsilon)
            AddCutPointAt(cuts, seg->start_, partition, angles);
        else if (b > -kOnLineEpsilon)
            AddCutPointAt(cuts, seg->end_, partition, angles);
        PushFront(left, seg);
        return;
    }

    double x;
    double y;
    CrossingPoint(seg, partition, a, b, &x, &y);
    // A cut within a hair of an end would leave a piece without length: the seg touches the
    // partition at that end instead and lies wholly on the side of its other end.
    if (IsWithinCutSnap(x, y, seg->start_x_, seg->start_y_))
    {
        AddCutPointAt(cuts, seg->start_, partition, angles);
        PushFront(b < 0 ? left : right, seg);
        return;
    }
    if (IsWithinCutSnap(x, y, seg->end_x_, seg->end_y_))
    {
        AddCutPointAt(cuts, seg->end_, partition, angles);
        PushFront(a < 0 ? left : right, seg);
        return;
    }
    BuilderSeg *second = SplitSeg(seg, x, y);
    AddCutPointAt(cuts, seg->end_, partition, angles);
    if (a < 0)
    {
        PushFront(left, seg);
        PushFront(right, second);
    }
    else
    {
        PushFront(right, seg);
        PushFront(left, second);
    }
}

// Pre-order: the block's own segs front to back, then the first child's tree, then the
// second's.
void DivideBlock(SegBlock *block, const BuilderSeg *partition, const PartitionAngles &angles,
                 BuilderSeg **left, BuilderSeg **right, CutPointList *cuts)
{
    BuilderSeg *seg = block->segs_;
    block->segs_ = nullptr;
    while (seg != nullptr)
    {
        BuilderSeg *next = seg->next_;
        seg->block_ = nullptr;
        DivideOneSeg(seg, partition, angles, left, right, cuts);
        seg = next;
    }
    // Blocks without segs are passed over: a large list's tree is mostly empty blocks.
    for (SegBlock *child : block->children_)
    {
        if (child != nullptr && (child->linedef_seg_count_ != 0 || child->miniseg_count_ != 0))
            DivideBlock(child, partition, angles, left, right, cuts);
    }
}
}  // namespace

bool CutPointList::IsCovered(double along) const
{
    for (const CoveredSpan &span : covered_)
    {
        if (along > span.from_ && along < span.to_)
            return true;
    }
    return false;
}

void DivideSegs(SegBlock *root, const BuilderSeg *partition, BuilderSeg **left, BuilderSeg **right,
                CutPointList *cuts)
{
    DivideBlock(root, partition, PartitionAngles(partition), left, right, cuts);
}

BuilderVertex *NewVertexFromSplit(const BuilderSeg *seg, double x, double y)
{
    BuilderVertex *vertex = AddBuilderVertex();
    vertex->x_ = x;
    vertex->y_ = y;
    vertex->is_new_ = true;
    vertex->is_used_ = true;
    vertex->index_ = new_vertex_count++;

    bool left_open = true;
    bool right_open = true;
    if (const BuilderLinedef *line = seg->linedef_)
    {
        const bool left_has_sector = line->left_ != nullptr && line->left_->sector_ != nullptr;
        const bool right_has_sector = line->right_ != nullptr && line->right_->sector_ != nullptr;
        left_open = seg->side_ == 0 ? left_has_sector : right_has_sector;
        right_open = seg->side_ == 0 ? right_has_sector : left_has_sector;
    }
    AddTipToVertex(vertex, seg->delta_x_, seg->delta_y_, left_open, right_open);
    AddTipToVertex(vertex, -seg->delta_x_, -seg->delta_y_, right_open, left_open);
    return vertex;
}

BuilderSeg *SplitSeg(BuilderSeg *seg, double x, double y)
{
    BuilderVertex *vertex = NewVertexFromSplit(seg, x, y);

    BuilderSeg *second = AddBuilderSeg();
    *second = *seg;
    second->next_ = nullptr;
    seg->end_ = vertex;
    second->start_ = vertex;
    RecomputeSegGeometry(seg);
    RecomputeSegGeometry(second);

    if (BuilderSeg *partner = seg->partner_)
    {
        BuilderSeg *partner_second = AddBuilderSeg();
        *partner_second = *partner;
        second->partner_ = partner_second;
        partner_second->partner_ = second;
        partner->start_ = vertex;
        partner_second->end_ = vertex;
        RecomputeSegGeometry(partner);
        RecomputeSegGeometry(partner_second);
        partner_second->next_ = partner->next_;
        partner->next_ = partner_second;
    }
    return second;
}

bool VerticesMatch(const BuilderVertex *a, const BuilderVertex *b)
{
    return std::fabs(a->x_ - b->x_) < kOnLineEpsilon && std::fabs(a->y_ - b->y_) < kOnLineEpsilon;
}

bool IsVertexOpen(const BuilderVertex *vertex, double dx, double dy)
{
    return IsVertexOpenAt(vertex, ComputeAngle(dx, dy));
}

void AddCutPoint(CutPointList *cuts, BuilderVertex *vertex, const BuilderSeg *partition)
{
    AddCutPointAt(cuts, vertex, partition, PartitionAngles(partition));
}

}  // namespace vxbsp
