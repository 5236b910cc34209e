// Seg division and cut points.

#include "vxbsp/bsp_division.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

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

// Where a seg goes in a division and where it meets the partition.
enum SegPlace
{
    kPlaceLeft,
    kPlaceRight,
    kPlaceSplit,  // crossed: the part before the cut on the side of its start
};

struct SegMeeting
{
    SegPlace place = kPlaceLeft;
    bool lies_along = false;  // on the partition: it covers the stretch between its ends
    // Of a seg lying along: whether it lies on the partition's own line (a seg of its
    // linedef or a miniseg an earlier division along that line made); for one that does
    // not, whether an end lies off the line at all, and the side of the farther end.
    bool is_on_own_line = false;
    bool lies_off_line = false;
    SegPlace lies_on = kPlaceLeft;
    bool start_on_line = false;  // within kOnLineEpsilon
    bool end_on_line = false;
    bool meets_at_start = false;
    bool meets_at_end = false;
    bool starts_left = false;  // of a split seg
    double cut_x = 0.0;        // of a split seg
    double cut_y = 0.0;
};

// The side a seg lying along the partition goes to: the one it faces.
SegPlace PlaceAlong(const BuilderSeg *seg, const BuilderSeg *partition)
{
    const double dot = seg->delta_x_ * partition->delta_x_ + seg->delta_y_ * partition->delta_y_;
    return dot < 0 ? kPlaceLeft : kPlaceRight;
}

// Most segs lie well to one side: both ends at least kSliverDistance away (so that the seg
// neither meets the partition nor lies near it), which the distances' numerators show
// without dividing (as in the partition cost). +1 for such a seg on the right, -1 on the
// left, else 0.
inline int FarSide(const BuilderSeg *seg, const BuilderSeg *partition)
{
    if (seg->source_line_ == partition->source_line_)
        return 0;
    const double far = kSliverDistance * partition->p_length_;
    const double numerator_a = PerpNumerator(partition, seg->start_x_, seg->start_y_);
    const double numerator_b = PerpNumerator(partition, seg->end_x_, seg->end_y_);
    if (numerator_a >= far && numerator_b >= far)
        return 1;
    if (numerator_a <= -far && numerator_b <= -far)
        return -1;
    return 0;
}

// How a seg near the partition (FarSide 0: its callers place the far ones themselves) lies
// on it; changes nothing, so that a partition can be tried before the division.
SegMeeting MeetPartition(const BuilderSeg *seg, const BuilderSeg *partition)
{
    SegMeeting meeting;
    const double a = PerpDistance(partition, seg->start_x_, seg->start_y_);
    const double b = PerpDistance(partition, seg->end_x_, seg->end_y_);

    const bool is_own_line = seg->source_line_ == partition->source_line_;
    if (is_own_line || (std::fabs(a) <= kCutSnapDistance && std::fabs(b) <= kCutSnapDistance))
    {
        meeting.lies_along = true;
        meeting.is_on_own_line = is_own_line;
        meeting.lies_off_line = !is_own_line && (a != 0.0 || b != 0.0);
        meeting.start_on_line = std::fabs(a) < kOnLineEpsilon;
        meeting.end_on_line = std::fabs(b) < kOnLineEpsilon;
        meeting.lies_on = (std::fabs(a) > std::fabs(b) ? a : b) < 0 ? kPlaceLeft : kPlaceRight;
        meeting.meets_at_start = true;
        meeting.meets_at_end = true;
        meeting.place = PlaceAlong(seg, partition);
        return meeting;
    }

    if (a > -kOnLineEpsilon && b > -kOnLineEpsilon)
    {
        meeting.meets_at_start = a < kOnLineEpsilon;
        meeting.meets_at_end = !meeting.meets_at_start && b < kOnLineEpsilon;
        meeting.place = kPlaceRight;
        return meeting;
    }

    if (a < kOnLineEpsilon && b < kOnLineEpsilon)
    {
        meeting.meets_at_start = a > -kOnLineEpsilon;
        meeting.meets_at_end = !meeting.meets_at_start && b > -kOnLineEpsilon;
        return meeting;
    }

    double x;
    double y;
    CrossingPoint(seg, partition, a, b, &x, &y);
    // A cut within a hair of an end would leave a piece without length, and an end within a
    // hair of the partition lies on it (as a seg with both ends that near does): the seg
    // touches the partition at that end instead and lies wholly on the side of its other end.
    // Cut at the line, a seg meeting the partition at a shallow angle would leave a sliver
    // between the cut and its end on the far side, with nothing there to close it.
    if (std::fabs(a) <= kCutSnapDistance || IsWithinCutSnap(x, y, seg->start_x_, seg->start_y_))
    {
        meeting.meets_at_start = true;
        meeting.place = b < 0 ? kPlaceLeft : kPlaceRight;
        return meeting;
    }
    if (std::fabs(b) <= kCutSnapDistance || IsWithinCutSnap(x, y, seg->end_x_, seg->end_y_))
    {
        meeting.meets_at_end = true;
        meeting.place = a < 0 ? kPlaceLeft : kPlaceRight;
        return meeting;
    }
    meeting.place = kPlaceSplit;
    meeting.starts_left = a < 0;
    meeting.cut_x = x;
    meeting.cut_y = y;
    return meeting;
}

// A stretch of the partition that a seg lying on it would cover, on the side it goes to.
struct AlongStretch
{
    double from;
    double to;
    SegPlace place;
};

AlongStretch StretchOf(const BuilderSeg *seg, const BuilderSeg *partition, SegPlace place)
{
    const double from = AlongDistance(partition, seg->start_x_, seg->start_y_);
    const double to = AlongDistance(partition, seg->end_x_, seg->end_y_);
    return {std::min(from, to), std::max(from, to), place};
}

bool OverlapsBeyondSnap(const AlongStretch &a, const AlongStretch &b)
{
    return std::min(a.to, b.to) - std::max(a.from, b.from) > kCutSnapDistance;
}

// How the seg meets the partition in a division where `own_line` are the stretches of the
// segs on the partition's own line. A seg that lies along it off that line (within the
// snap) goes to the side it faces, unless a seg of the own line on that stretch faces the
// same way: that one is the wall of the side, and the seg lies across the partition from
// it, facing it over the space between them (the tip of a wedge thinner than the snap). It
// then goes to the side its farther end lies on, meeting the partition at the ends that
// lie on the line.
SegMeeting PlanSeg(const BuilderSeg *seg, const BuilderSeg *partition,
                   const std::vector<AlongStretch> &own_line)
{
    const SegMeeting meeting = MeetPartition(seg, partition);
    if (!meeting.lies_off_line || meeting.lies_on == meeting.place)
        return meeting;
    const AlongStretch stretch = StretchOf(seg, partition, meeting.place);
    for (const AlongStretch &wall : own_line)
    {
        if (wall.place == meeting.place && OverlapsBeyondSnap(wall, stretch))
        {
            SegMeeting beside;
            beside.place = meeting.lies_on;
            beside.meets_at_start = meeting.start_on_line;
            beside.meets_at_end = meeting.end_on_line;
            return beside;
        }
    }
    return meeting;
}

void GatherOwnLineStretches(const SegBlock *block, const BuilderSeg *partition,
                            std::vector<AlongStretch> *own_line)
{
    // A block wholly on one side (with a margin wider than the snap) holds no seg on it.
    if (BlockSideOfPartition(block, partition) != 0)
        return;
    for (const BuilderSeg *seg = block->segs_; seg != nullptr; seg = seg->next_)
    {
        if (seg->source_line_ == partition->source_line_)
            own_line->push_back(StretchOf(seg, partition, PlaceAlong(seg, partition)));
    }
    for (const SegBlock *child : block->children_)
    {
        if (child != nullptr && (child->linedef_seg_count_ != 0 || child->miniseg_count_ != 0))
            GatherOwnLineStretches(child, partition, own_line);
    }
}

// What the division along a partition knows before it starts: the stretches of the
// partition's own line, and how the segs near it meet it as the try of the same partition
// worked out (a seg whose tried_stamp_ is `stamp` has its meeting at tried_meeting_; a seg
// split since the try, or made by a split, has lost its stamp).
struct DivisionPlan
{
    const std::vector<AlongStretch> &own_line;
    const std::vector<SegMeeting> &meetings;
    uint32_t stamp;
};

// A tried_meeting_ at or past this says that the seg lies far on one side.
constexpr uint32_t kTriedFarLeft = 0xFFFFFFFEu;
constexpr uint32_t kTriedFarRight = 0xFFFFFFFFu;

// Places one seg taken out of its block.
void DivideOneSeg(BuilderSeg *seg, const BuilderSeg *partition, const PartitionAngles &angles,
                  const DivisionPlan &plan, BuilderSeg **left, BuilderSeg **right,
                  CutPointList *cuts)
{
    const bool is_tried = seg->tried_stamp_ == plan.stamp;
    const int far_side = !is_tried                               ? FarSide(seg, partition)
                         : seg->tried_meeting_ == kTriedFarRight ? 1
                         : seg->tried_meeting_ == kTriedFarLeft  ? -1
                                                                 : 0;
    if (far_side != 0)
    {
        PushFront(far_side > 0 ? right : left, seg);
        return;
    }
    const SegMeeting meeting =
        is_tried ? plan.meetings[seg->tried_meeting_] : PlanSeg(seg, partition, plan.own_line);
    if (meeting.meets_at_start)
        AddCutPointAt(cuts, seg->start_, partition, angles);
    if (meeting.meets_at_end)
        AddCutPointAt(cuts, seg->end_, partition, angles);
    if (meeting.lies_along)
    {
        const AlongStretch stretch = StretchOf(seg, partition, meeting.place);
        cuts->covered_.push_back({stretch.from, stretch.to, meeting.place == kPlaceRight});
    }
    if (meeting.place != kPlaceSplit)
    {
        PushFront(meeting.place == kPlaceLeft ? left : right, seg);
        return;
    }

    BuilderSeg *second = SplitSeg(seg, meeting.cut_x, meeting.cut_y);
    AddCutPointAt(cuts, seg->end_, partition, angles);
    PushFront(meeting.starts_left ? left : right, seg);
    PushFront(meeting.starts_left ? right : left, second);
}

// Takes every seg out of a block tree that lies wholly on one side onto that side's list,
// in the order DivideBlock visits them.
void PushBlockTree(SegBlock *block, BuilderSeg **list)
{
    BuilderSeg *seg = block->segs_;
    block->segs_ = nullptr;
    while (seg != nullptr)
    {
        BuilderSeg *next = seg->next_;
        seg->block_ = nullptr;
        PushFront(list, seg);
        seg = next;
    }
    for (SegBlock *child : block->children_)
    {
        if (child != nullptr && (child->linedef_seg_count_ != 0 || child->miniseg_count_ != 0))
            PushBlockTree(child, list);
    }
}

// Pre-order: the block's own segs front to back, then the first child's tree, then the
// second's. A block the try found wholly on one side goes there whole: every seg in it lies
// farther from the partition than the block's margin, which is far wider than FarSide's.
void DivideBlock(SegBlock *block, const BuilderSeg *partition, const PartitionAngles &angles,
                 const DivisionPlan &plan, BuilderSeg **left, BuilderSeg **right,
                 CutPointList *cuts)
{
    if (block->tried_stamp_ == plan.stamp)
    {
        PushBlockTree(block, block->tried_side_ > 0 ? right : left);
        return;
    }
    BuilderSeg *seg = block->segs_;
    block->segs_ = nullptr;
    while (seg != nullptr)
    {
        BuilderSeg *next = seg->next_;
        seg->block_ = nullptr;
        DivideOneSeg(seg, partition, angles, plan, left, right, cuts);
        seg = next;
    }
    // Blocks without segs are passed over: a large list's tree is mostly empty blocks.
    for (SegBlock *child : block->children_)
    {
        if (child != nullptr && (child->linedef_seg_count_ != 0 || child->miniseg_count_ != 0))
            DivideBlock(child, partition, angles, plan, left, right, cuts);
    }
}

// A point where a tried partition would meet a seg (its vertex, or none for a cut), or a seg
// end that lies beside the partition, nearer than kSliverDistance, without meeting it.
struct MeetingPoint
{
    const BuilderVertex *vertex;
    double x;
    double y;
    bool meets;
    double along;
};

bool IsWithinSliverDistance(const MeetingPoint &a, const MeetingPoint &b)
{
    return std::fabs(a.x - b.x) <= kSliverDistance && std::fabs(a.y - b.y) <= kSliverDistance;
}

// Two vertices joined by a seg that the division keeps whole, the lower address first.
typedef std::pair<const BuilderVertex *, const BuilderVertex *> KeptEdge;

KeptEdge MakeKeptEdge(const BuilderVertex *a, const BuilderVertex *b)
{
    return std::less<const BuilderVertex *>()(a, b) ? KeptEdge(a, b) : KeptEdge(b, a);
}

// Where the last partition tried would meet the segs of its block tree, kept until the
// next division: the division along it reuses the stretches of its own line.
struct TriedDivision
{
    uint32_t stamp = 0;  // of this try, in the vertices it lists
    const SegBlock *root = nullptr;
    const BuilderSeg *partition = nullptr;
    std::vector<AlongStretch> own_line;
    std::vector<BuilderSeg *> near_segs;  // neither far on one side nor on the own line
    std::vector<SegMeeting> meetings;     // of the near segs, in their order
    std::vector<MeetingPoint> points;
    std::vector<KeptEdge> kept_edges;  // segs kept whole with both ends listed
    std::vector<AlongStretch> stretches;
    bool faces_across = false;  // a seg along it by the snap would go across (GatherMeetings)

    void Clear()
    {
        faces_across = false;
        root = nullptr;
        partition = nullptr;
        own_line.clear();
        near_segs.clear();
        meetings.clear();
        points.clear();
        kept_edges.clear();
        stretches.clear();
    }
};
TriedDivision last_tried;

// Lists a vertex once per try; a vertex listed beside the partition meets it when any seg
// meets it there.
void AddVertexPoint(BuilderVertex *vertex, bool meets, TriedDivision *tried)
{
    if (vertex->tried_stamp_ == tried->stamp)
    {
        tried->points[vertex->tried_point_].meets |= meets;
        return;
    }
    vertex->tried_stamp_ = tried->stamp;
    vertex->tried_point_ = static_cast<uint32_t>(tried->points.size());
    tried->points.push_back({vertex, vertex->x_, vertex->y_, meets, 0.0});
}

// Lists the end when it meets the partition or lies near it; whether it is listed.
bool AddSegEnd(const BuilderSeg *partition, BuilderVertex *end, bool meets, TriedDivision *tried)
{
    if (meets || end->tried_stamp_ == tried->stamp)
    {
        AddVertexPoint(end, meets, tried);
        return true;
    }
    if (std::fabs(PerpDistance(partition, end->x_, end->y_)) > kSliverDistance)
        return false;
    AddVertexPoint(end, false, tried);
    return true;
}

// One walk for both: the stretches of the own line, and the segs near the partition; the
// blocks and segs far on one side are marked with their side for the division.
void GatherNearSegs(SegBlock *block, const BuilderSeg *partition, TriedDivision *tried)
{
    // A block wholly on one side (with a margin wider than the snap) holds no seg near it.
    const int block_side = BlockSideOfPartition(block, partition);
    if (block_side != 0)
    {
        block->tried_stamp_ = tried->stamp;
        block->tried_side_ = block_side;
        return;
    }
    for (BuilderSeg *seg = block->segs_; seg != nullptr; seg = seg->next_)
    {
        if (seg->source_line_ == partition->source_line_)
        {
            const AlongStretch stretch = StretchOf(seg, partition, PlaceAlong(seg, partition));
            tried->own_line.push_back(stretch);
            tried->stretches.push_back(stretch);
            AddVertexPoint(seg->start_, true, tried);
            AddVertexPoint(seg->end_, true, tried);
            tried->kept_edges.push_back(MakeKeptEdge(seg->start_, seg->end_));
        }
        else if (const int far_side = FarSide(seg, partition))
        {
            seg->tried_stamp_ = tried->stamp;
            seg->tried_meeting_ = far_side > 0 ? kTriedFarRight : kTriedFarLeft;
        }
        else
        {
            tried->near_segs.push_back(seg);
        }
    }
    for (SegBlock *child : block->children_)
    {
        if (child != nullptr && (child->linedef_seg_count_ != 0 || child->miniseg_count_ != 0))
            GatherNearSegs(child, partition, tried);
    }
}

void GatherMeetings(const BuilderSeg *partition, TriedDivision *tried)
{
    for (BuilderSeg *seg : tried->near_segs)
    {
        const SegMeeting meeting = PlanSeg(seg, partition, tried->own_line);
        seg->tried_stamp_ = tried->stamp;
        seg->tried_meeting_ = static_cast<uint32_t>(tried->meetings.size());
        tried->meetings.push_back(meeting);
        const bool start_listed = AddSegEnd(partition, seg->start_, meeting.meets_at_start, tried);
        const bool end_listed = AddSegEnd(partition, seg->end_, meeting.meets_at_end, tried);
        if (meeting.place == kPlaceSplit)
            tried->points.push_back({nullptr, meeting.cut_x, meeting.cut_y, true, 0.0});
        else if (start_listed && end_listed)
            tried->kept_edges.push_back(MakeKeptEdge(seg->start_, seg->end_));
        if (meeting.lies_along)
            tried->stretches.push_back(StretchOf(seg, partition, meeting.place));
        // A seg along the partition only by the snap that goes across, by its facing, from
        // the side it lies on (no wall of the own line there faces the same way): the space
        // it faces is the sliver between it and the partition, and the side it would go to
        // may hold nothing to close a subsector round it.
        if (meeting.lies_along && meeting.lies_off_line && meeting.place != meeting.lies_on)
            tried->faces_across = true;
    }
}

// Two meetings at one place: cuts of a seg and its partner (which the division makes at one
// new vertex). A vertex is listed once.
bool IsSameMeeting(const MeetingPoint &a, const MeetingPoint &b)
{
    return std::fabs(a.x - b.x) < kOverlapEpsilon && std::fabs(a.y - b.y) < kOverlapEpsilon;
}

// Two vertices that a seg kept whole joins: the division makes nothing new between them.
bool AreJoinedByKeptSeg(const TriedDivision &tried, const MeetingPoint &a, const MeetingPoint &b)
{
    if (a.vertex == nullptr || b.vertex == nullptr)
        return false;
    const KeptEdge edge = MakeKeptEdge(a.vertex, b.vertex);
    return std::find(tried.kept_edges.begin(), tried.kept_edges.end(), edge) !=
           tried.kept_edges.end();
}

// Up to this many meeting points and stretches are paired each with each; more are sorted
// first (pairing only neighbours gives the same answer, since both tests are symmetric and
// hold only within a reach along the partition).
constexpr size_t kFewestSortedMeetings = 8;

// Whether any two of the items satisfy the test.
template <typename Item, typename Test>
bool HasPair(const std::vector<Item> &items, const Test &test)
{
    for (size_t i = 0; i < items.size(); i++)
    {
        for (size_t j = i + 1; j < items.size(); j++)
        {
            if (test(items[i], items[j]))
                return true;
        }
    }
    return false;
}
}  // namespace

bool WouldLeaveSliver(SegBlock *root, const BuilderSeg *partition)
{
    TriedDivision &tried = last_tried;
    tried.Clear();
    tried.stamp++;
    tried.root = root;
    tried.partition = partition;
    GatherNearSegs(root, partition, &tried);
    GatherMeetings(partition, &tried);
    if (tried.faces_across)
        return true;

    std::vector<MeetingPoint> &points = tried.points;
    for (MeetingPoint &point : points)
        point.along = AlongDistance(partition, point.x, point.y);
    // Points near each other in x and in y lie within twice that distance along the
    // partition.
    const auto is_sliver_pair = [&tried](const MeetingPoint &a, const MeetingPoint &b)
    {
        return std::fabs(b.along - a.along) <= 2 * kSliverDistance && (a.meets || b.meets) &&
               IsWithinSliverDistance(a, b) && !IsSameMeeting(a, b) &&
               !AreJoinedByKeptSeg(tried, a, b);
    };
    // Two segs on the partition facing the same side over one stretch: one of them lies
    // on it only by the snap, and the space between the two has no width.
    const auto is_sliver_overlap = [](const AlongStretch &a, const AlongStretch &b)
    { return a.place == b.place && OverlapsBeyondSnap(a, b); };
    std::vector<AlongStretch> &stretches = tried.stretches;
    if (points.size() <= kFewestSortedMeetings && stretches.size() <= kFewestSortedMeetings)
        return HasPair(points, is_sliver_pair) || HasPair(stretches, is_sliver_overlap);

    // Many: in order along the partition, only neighbours within reach are paired.
    std::sort(points.begin(), points.end(),
              [](const MeetingPoint &a, const MeetingPoint &b) { return a.along < b.along; });
    for (size_t i = 0; i < points.size(); i++)
    {
        for (size_t j = i + 1;
             j < points.size() && points[j].along - points[i].along <= 2 * kSliverDistance; j++)
        {
            if (is_sliver_pair(points[i], points[j]))
                return true;
        }
    }
    std::sort(stretches.begin(), stretches.end(),
              [](const AlongStretch &a, const AlongStretch &b) { return a.from < b.from; });
    for (size_t i = 0; i < stretches.size(); i++)
    {
        for (size_t j = i + 1; j < stretches.size() && stretches[j].from < stretches[i].to; j++)
        {
            if (is_sliver_overlap(stretches[i], stretches[j]))
                return true;
        }
    }
    return false;
}

bool CutPointList::IsCovered(double along) const
{
    for (const CoveredSpan &span : covered_)
    {
        if (along > span.from_ && along < span.to_)
            return true;
    }
    return false;
}

bool CutPointList::IsCoveredOnSide(double along, bool on_right) const
{
    for (const CoveredSpan &span : covered_)
    {
        if (span.on_right_ == on_right && along > span.from_ && along < span.to_)
            return true;
    }
    return false;
}

void DivideSegs(SegBlock *root, const BuilderSeg *partition, BuilderSeg **left, BuilderSeg **right,
                CutPointList *cuts)
{
    if (last_tried.root != root || last_tried.partition != partition)
    {
        // Not the partition last tried: nothing of that try holds, and no seg's stamp may
        // match.
        last_tried.Clear();
        last_tried.stamp++;
        GatherOwnLineStretches(root, partition, &last_tried.own_line);
    }
    const DivisionPlan plan = {last_tried.own_line, last_tried.meetings, last_tried.stamp};
    DivideBlock(root, partition, PartitionAngles(partition), plan, left, right, cuts);
    last_tried.Clear();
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
    // The halves meet the partition otherwise than the whole seg did when it was tried.
    seg->tried_stamp_ = 0;
    second->tried_stamp_ = 0;
    seg->end_ = vertex;
    second->start_ = vertex;
    RecomputeSegGeometry(seg);
    RecomputeSegGeometry(second);

    if (BuilderSeg *partner = seg->partner_)
    {
        BuilderSeg *partner_second = AddBuilderSeg();
        *partner_second = *partner;
        partner->tried_stamp_ = 0;
        partner_second->tried_stamp_ = 0;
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
