// BSP partition choice: segs, seg blocks, the partition cost and the search.

#include "vxbsp/bsp_partition.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "vxbsp/bsp_misc.h"

namespace vxbsp
{
namespace
{
// Freed blocks, reused by NewSegBlock.
std::vector<SegBlock *> spare_blocks;

// A linedef longer than this may overflow the reader's fixed-point arithmetic.
constexpr double kVeryLongLine = 32000.0;

bool IsPrecious(const BuilderSeg *seg)
{
    return seg->linedef_ != nullptr && seg->linedef_->is_precious_;
}

// A block taller than wide is divided across y, any other across x.
bool IsDividedAcrossY(const SegBlock *block)
{
    return block->x2_ - block->x1_ < block->y2_ - block->y1_;
}

bool HoldsSegs(const SegBlock *block)
{
    return block != nullptr && (block->linedef_seg_count_ != 0 || block->miniseg_count_ != 0);
}

void CountOnSide(const BuilderSeg *seg, bool on_left, PartitionCost *cost)
{
    if (seg->linedef_ != nullptr)
        (on_left ? cost->linedef_segs_left_ : cost->linedef_segs_right_)++;
    else
        (on_left ? cost->minisegs_left_ : cost->minisegs_right_)++;
}

// What the cost worker reads of the partition for every block and seg, taken once per
// evaluation so that it stays in registers.
struct PartitionLine
{
    explicit PartitionLine(const BuilderSeg *seg)
        : source_line(seg->source_line_),
          perp_offset(seg->perp_offset_),
          start_x(seg->start_x_),
          start_y(seg->start_y_),
          delta_x(seg->delta_x_),
          delta_y(seg->delta_y_),
          length(seg->p_length_),
          far_numerator(kNearMissDistance * seg->p_length_),
          is_vertical(IsNearlyZero(seg->delta_x_)),
          is_horizontal(IsNearlyZero(seg->delta_y_))
    {
    }

    double Numerator(double x, double y) const
    {
        return PerpNumerator(perp_offset, delta_x, delta_y, x, y);
    }

    const BuilderLinedef *source_line;
    double perp_offset;
    double start_x;
    double start_y;
    double delta_x;
    double delta_y;
    double length;
    // A numerator at least this far from 0 gives a distance of at least kNearMissDistance:
    // the product is exact (a power of two) and rounding keeps the order, so the quotient
    // cannot fall below the limit. Ends that far need no division.
    double far_numerator;
    bool is_vertical;
    bool is_horizontal;
};

double NearMissCost(double q)
{
    return 70.0 * build_settings.split_cost_factor * (q * q - 1.0);
}

// Counts a seg that lies on the partition line. One at right angles to it (possible only
// for a tiny seg within kOnLineEpsilon at both ends) counts on the right whichever way the
// partition runs, so the partition's partner would count it differently.
void CountOnPartition(const BuilderSeg *seg, const PartitionLine &line, PartitionCost *cost,
                      bool *is_mirrored_exactly)
{
    const double dot = seg->delta_x_ * line.delta_x + seg->delta_y_ * line.delta_y;
    if (dot == 0)
        *is_mirrored_exactly = false;
    CountOnSide(seg, dot < 0, cost);
}

// The cost one seg of a block adds to the partition, counting it on its side.
void AddSegCost(const BuilderSeg *seg, const PartitionLine &line, PartitionCost *cost,
                bool *is_mirrored_exactly)
{
    const double factor = build_settings.split_cost_factor;
    if (seg->source_line_ == line.source_line)
    {
        CountOnPartition(seg, line, cost, is_mirrored_exactly);
        return;
    }

    // Both ends far from the line: on one side without a near miss, or cut cleanly.
    const double numerator_a = line.Numerator(seg->start_x_, seg->start_y_);
    const double numerator_b = line.Numerator(seg->end_x_, seg->end_y_);
    // Most segs take this way, so it counts without branching on the side: +1 right,
    // -1 left, 0 near the line.
    const double far = line.far_numerator;
    const int side_a = static_cast<int>(numerator_a >= far) - static_cast<int>(numerator_a <= -far);
    const int side_b = static_cast<int>(numerator_b >= far) - static_cast<int>(numerator_b <= -far);
    if (side_a != 0 && side_b != 0)
    {
        const bool is_whole = side_a == side_b;
        const bool on_left = side_a < 0;
        const bool on_linedef = seg->linedef_ != nullptr;
        cost->linedef_segs_left_ += is_whole & on_left & on_linedef;
        cost->linedef_segs_right_ += is_whole & !on_left & on_linedef;
        cost->minisegs_left_ += is_whole & on_left & !on_linedef;
        cost->minisegs_right_ += is_whole & !on_left & !on_linedef;
        if (!is_whole)
            cost->cost_ += IsPrecious(seg) ? 100.0 * factor * 100.0 : 100.0 * factor;
        return;
    }

    const double a = numerator_a / line.length;
    const double b = numerator_b / line.length;
    if (std::fabs(a) <= kOnLineEpsilon && std::fabs(b) <= kOnLineEpsilon)
    {
        CountOnPartition(seg, line, cost, is_mirrored_exactly);
        return;
    }

    // Touching a precious linedef at one end.
    if ((std::fabs(a) <= kOnLineEpsilon) != (std::fabs(b) <= kOnLineEpsilon) && IsPrecious(seg))
        cost->cost_ += 40.0 * factor * 100.0;

    if (a > -kOnLineEpsilon && b > -kOnLineEpsilon)
    {
        CountOnSide(seg, false, cost);
        if (((a >= kNearMissDistance || a <= kOnLineEpsilon) && b >= kNearMissDistance) ||
            (b <= kOnLineEpsilon && a >= kNearMissDistance))
            return;
        const double q = (a <= kOnLineEpsilon || b <= kOnLineEpsilon)
                             ? kNearMissDistance / std::max(a, b)
                             : kNearMissDistance / std::min(a, b);
        cost->cost_ += NearMissCost(q);
        return;
    }

    if (a < kOnLineEpsilon && b < kOnLineEpsilon)
    {
        CountOnSide(seg, true, cost);
        if (((a <= -kNearMissDistance || a >= -kOnLineEpsilon) && b <= -kNearMissDistance) ||
            (b >= -kOnLineEpsilon && a <= -kNearMissDistance))
            return;
        const double q = (a >= -kOnLineEpsilon || b >= -kOnLineEpsilon)
                             ? kNearMissDistance / std::fabs(std::min(a, b))
                             : kNearMissDistance / std::fabs(std::max(a, b));
        cost->cost_ += NearMissCost(q);
        return;
    }

    // The partition cuts the seg.
    cost->cost_ += IsPrecious(seg) ? 100.0 * factor * 100.0 : 100.0 * factor;
    if (std::fabs(a) < kNearMissDistance || std::fabs(b) < kNearMissDistance)
    {
        const double q = kNearMissDistance / std::min(std::fabs(a), std::fabs(b));
        cost->cost_ += 140.0 * factor * (q * q - 1.0);
    }
}

// A fast-pick candidate: the axis-aligned seg whose line lies nearest the middle.
struct FastCandidate
{
    BuilderSeg *seg = nullptr;
    double distance = 0.0;

    void Offer(BuilderSeg *offered, double offered_distance)
    {
        if (seg == nullptr || offered_distance < distance)
        {
            seg = offered;
            distance = offered_distance;
        }
    }
};

void FindFastCandidates(const SegBlock *block, double mid_x, double mid_y,
                        FastCandidate *horizontal, FastCandidate *vertical)
{
    for (BuilderSeg *seg = block->segs_; seg != nullptr; seg = seg->next_)
    {
        if (seg->linedef_ == nullptr || seg->linedef_->is_precious_)
            continue;
        if (IsNearlyZero(seg->delta_y_))
            horizontal->Offer(seg, std::fabs(seg->start_y_ - mid_y));
        else if (IsNearlyZero(seg->delta_x_))
            vertical->Offer(seg, std::fabs(seg->start_x_ - mid_x));
    }
    for (const SegBlock *child : block->children_)
    {
        if (child != nullptr)
            FindFastCandidates(child, mid_x, mid_y, horizontal, vertical);
    }
}
}  // namespace

double FinishPartitionCost(const BuilderSeg *partition, const PartitionCost &cost)
{
    if (cost.linedef_segs_left_ == 0 || cost.linedef_segs_right_ == 0)
        return -1.0;
    double total = cost.cost_;
    total += 100.0 * std::abs(cost.linedef_segs_left_ - cost.linedef_segs_right_);
    total += 50.0 * std::abs(cost.minisegs_left_ - cost.minisegs_right_);
    if (!IsNearlyZero(partition->delta_x_) && !IsNearlyZero(partition->delta_y_))
        total += 25.0;
    return total;
}

// ---- Distances ----------------------------------------------------------------------------

double PerpDistance(const BuilderSeg *partition, double x, double y)
{
    return PerpNumerator(partition, x, y) / partition->p_length_;
}

double AlongDistance(const BuilderSeg *partition, double x, double y)
{
    return (partition->along_offset_ + x * partition->delta_x_ + y * partition->delta_y_) /
           partition->p_length_;
}

int PointSideOfPartition(const BuilderSeg *partition, double x, double y)
{
    const double perp = PerpDistance(partition, x, y);
    if (std::fabs(perp) <= kOnLineEpsilon)
        return 0;
    return perp < 0 ? -1 : +1;
}

// ---- Segs ---------------------------------------------------------------------------------

void RecomputeSegGeometry(BuilderSeg *seg)
{
    seg->start_x_ = seg->start_->x_;
    seg->start_y_ = seg->start_->y_;
    seg->end_x_ = seg->end_->x_;
    seg->end_y_ = seg->end_->y_;
    seg->delta_x_ = seg->end_x_ - seg->start_x_;
    seg->delta_y_ = seg->end_y_ - seg->start_y_;
    seg->p_length_ = std::hypot(seg->delta_x_, seg->delta_y_);
    if (seg->p_length_ <= 0)
        ExitWithError("VXBSP: Seg %p has zero p_length_.\n", static_cast<void *>(seg));
    seg->along_offset_ = -(seg->start_x_ * seg->delta_x_ + seg->start_y_ * seg->delta_y_);
    seg->perp_offset_ = seg->start_y_ * seg->delta_x_ - seg->start_x_ * seg->delta_y_;
}

BuilderSeg *MakeSegFromLinedef(BuilderLinedef *line, BuilderVertex *start, BuilderVertex *end,
                               const BuilderSidedef *sidedef, int side)
{
    if (sidedef->sector_ == nullptr)
        PrintMessage("Bad sidedef on linedef #%d (Z_CheckHeap error)\n", line->index_);

    BuilderSeg *seg = AddBuilderSeg();
    seg->start_ = start;
    seg->end_ = end;
    seg->linedef_ = line;
    seg->source_line_ = line;
    seg->side_ = side;
    seg->index_ = -1;
    RecomputeSegGeometry(seg);
    return seg;
}

BuilderSeg *CreateLevelSegs()
{
    BuilderSeg *list = nullptr;
    auto push = [&list](BuilderSeg *seg)
    {
        seg->next_ = list;
        list = seg;
    };

    for (BuilderLinedef *line : builder_linedefs)
    {
        if (line->zero_length_ || line->overlap_ != nullptr)
            continue;

        const double length =
            std::hypot(line->end_->x_ - line->start_->x_, line->end_->y_ - line->start_->y_);
        if (length >= kVeryLongLine)
            PrintMessage("Linedef #%d is VERY long, it may cause problems\n", line->index_);

        BuilderSeg *right = nullptr;
        if (line->right_ != nullptr)
        {
            right = MakeSegFromLinedef(line, line->start_, line->end_, line->right_, 0);
            push(right);
        }
        else
        {
            PrintMessage("Linedef #%d has no right sidedef!\n", line->index_);
        }

        if (line->left_ != nullptr)
        {
            BuilderSeg *left = MakeSegFromLinedef(line, line->end_, line->start_, line->left_, 1);
            push(left);
            if (right != nullptr)
            {
                right->partner_ = left;
                left->partner_ = right;
            }
        }
        else if (line->two_sided_)
        {
            PrintMessage("Linedef #%d is 2s but has no left sidedef\n", line->index_);
            line->two_sided_ = false;
        }
    }
    return list;
}

// ---- Seg blocks ---------------------------------------------------------------------------

SegBlock *NewSegBlock(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    SegBlock *block = nullptr;
    if (spare_blocks.empty())
    {
        block = static_cast<SegBlock *>(BuilderAlloc(sizeof(SegBlock)));
    }
    else
    {
        block = spare_blocks.back();
        spare_blocks.pop_back();
        *block = SegBlock{};
    }
    block->x1_ = x1;
    block->y1_ = y1;
    block->x2_ = x2;
    block->y2_ = y2;
    if (x2 - x1 <= kBlockLeafSize && y2 - y1 <= kBlockLeafSize)
        return block;

    if (IsDividedAcrossY(block))
    {
        const int32_t middle = y1 + (y2 - y1) / 2;
        block->children_[0] = NewSegBlock(x1, y1, x2, middle);
        block->children_[1] = NewSegBlock(x1, middle, x2, y2);
    }
    else
    {
        const int32_t middle = x1 + (x2 - x1) / 2;
        block->children_[0] = NewSegBlock(x1, y1, middle, y2);
        block->children_[1] = NewSegBlock(middle, y1, x2, y2);
    }
    return block;
}

void AddSegToBlock(SegBlock *block, BuilderSeg *seg)
{
    const bool on_linedef = seg->linedef_ != nullptr;
    const double low_x = std::min(seg->start_x_, seg->end_x_);
    const double high_x = std::max(seg->start_x_, seg->end_x_);
    const double low_y = std::min(seg->start_y_, seg->end_y_);
    const double high_y = std::max(seg->start_y_, seg->end_y_);
    for (;;)
    {
        if (on_linedef)
            block->linedef_seg_count_++;
        else
            block->miniseg_count_++;

        if (block->children_[0] == nullptr)
            break;

        const bool across_y = IsDividedAcrossY(block);
        const double low = across_y ? low_y : low_x;
        const double high = across_y ? high_y : high_x;
        const SegBlock *second = block->children_[1];
        const SegBlock *first = block->children_[0];
        if (low > (across_y ? second->y1_ : second->x1_))
            block = block->children_[1];
        else if (high < (across_y ? first->y2_ : first->x2_))
            block = block->children_[0];
        else
            break;
    }
    seg->next_ = block->segs_;
    block->segs_ = seg;
    seg->block_ = block;
}

void AddSegListToBlock(SegBlock *block, BuilderSeg *list)
{
    while (list != nullptr)
    {
        BuilderSeg *next = list->next_;
        AddSegToBlock(block, list);
        list = next;
    }
}

void FreeSegBlockTree(SegBlock *block)
{
    for (SegBlock *child : block->children_)
    {
        if (child != nullptr)
            FreeSegBlockTree(child);
    }
    // Every node of the tree makes and frees a whole block tree: blocks are kept for reuse.
    spare_blocks.push_back(block);
}

void ReleaseSpareSegBlocks()
{
    for (SegBlock *block : spare_blocks)
        BuilderFree(block);
    spare_blocks.clear();
}

namespace
{
int BlockSide(const SegBlock *block, const PartitionLine &line)
{
    const double x1 = block->x1_ - kBlockMargin;
    const double y1 = block->y1_ - kBlockMargin;
    const double x2 = block->x2_ + kBlockMargin;
    const double y2 = block->y2_ + kBlockMargin;

    if (line.is_vertical)
    {
        const bool up = line.delta_y >= 0;
        if (x1 > line.start_x && x2 > line.start_x)
            return up ? +1 : -1;
        if (x1 <= line.start_x && x2 <= line.start_x)
            return up ? -1 : +1;
        return 0;
    }
    if (line.is_horizontal)
    {
        const bool rightwards = line.delta_x >= 0;
        if (y2 < line.start_y)
            return rightwards ? +1 : -1;
        if (!(y1 < line.start_y))
            return rightwards ? -1 : +1;
        return 0;
    }

    double first;
    double second;
    if (line.delta_x * line.delta_y > 0)
    {
        first = line.Numerator(x1, y2) / line.length;
        second = line.Numerator(x2, y1) / line.length;
    }
    else
    {
        first = line.Numerator(x1, y1) / line.length;
        second = line.Numerator(x2, y2) / line.length;
    }
    if (std::fabs(first) <= kOnLineEpsilon || std::fabs(second) <= kOnLineEpsilon)
        return 0;
    if (first > 0 && second > 0)
        return +1;
    if (first < 0 && second < 0)
        return -1;
    return 0;
}

// One walk of the cost worker over a block tree.
struct CostWalk
{
    CostWalk(const BuilderSeg *partition, const SegBlock *root, double best, PartitionCost *running,
             bool bounds_balance)
        : line(partition),
          best_cost(best),
          cost(running),
          bounds_balance(bounds_balance),
          unseen_linedef_segs(root->linedef_seg_count_),
          unseen_minisegs(root->miniseg_count_)
    {
    }

    // The running cost already exceeds the best. When the walk bounds the balance, also
    // true once the finished cost must exceed it: the balance terms can shrink by at most
    // the segs not yet seen, and adding terms that are not negative never lowers a sum.
    bool IsTooCostly() const
    {
        if (cost->cost_ > best_cost)
            return true;
        if (!bounds_balance)
            return false;
        const int32_t linedef_excess =
            std::abs(cost->linedef_segs_left_ - cost->linedef_segs_right_) - unseen_linedef_segs;
        const int32_t miniseg_excess =
            std::abs(cost->minisegs_left_ - cost->minisegs_right_) - unseen_minisegs;
        double least = cost->cost_;
        least += 100.0 * std::max(linedef_excess, 0);
        least += 50.0 * std::max(miniseg_excess, 0);
        return least > best_cost;
    }

    // Segs counted: those of a whole block, or of a block's own list.
    void Saw(int32_t linedef_segs, int32_t minisegs)
    {
        unseen_linedef_segs -= linedef_segs;
        unseen_minisegs -= minisegs;
    }

    const PartitionLine line;
    const double best_cost;
    PartitionCost *const cost;
    const bool bounds_balance;
    int32_t unseen_linedef_segs;
    int32_t unseen_minisegs;
    // No seg so far counted in a way the partition's partner would not mirror.
    bool is_mirrored_exactly = true;
};

bool AccumulateCost(const SegBlock *block, CostWalk *walk)
{
    PartitionCost *cost = walk->cost;
    const int side = BlockSide(block, walk->line);
    if (side != 0)
    {
        const bool on_left = side < 0;
        (on_left ? cost->linedef_segs_left_ : cost->linedef_segs_right_) +=
            block->linedef_seg_count_;
        (on_left ? cost->minisegs_left_ : cost->minisegs_right_) += block->miniseg_count_;
        walk->Saw(block->linedef_seg_count_, block->miniseg_count_);
        return false;
    }

    for (const BuilderSeg *seg = block->segs_; seg != nullptr; seg = seg->next_)
    {
        if (cost->cost_ > walk->best_cost)
            return true;
        AddSegCost(seg, walk->line, cost, &walk->is_mirrored_exactly);
    }

    const SegBlock *first = block->children_[0];
    const SegBlock *second = block->children_[1];
    int32_t own_linedef_segs = block->linedef_seg_count_;
    int32_t own_minisegs = block->miniseg_count_;
    for (const SegBlock *child : block->children_)
    {
        if (child != nullptr)
        {
            own_linedef_segs -= child->linedef_seg_count_;
            own_minisegs -= child->miniseg_count_;
        }
    }
    walk->Saw(own_linedef_segs, own_minisegs);
    if (walk->IsTooCostly())
        return true;

    if (HoldsSegs(first))
    {
        if (AccumulateCost(first, walk) || walk->IsTooCostly())
            return true;
    }
    if (HoldsSegs(second))
        return AccumulateCost(second, walk);
    return false;
}

// Whether the partner's cost is bound to equal the seg's: it runs along the same line the
// other way, and every value a distance is measured by is the exact negation of the seg's
// (always so between map vertices, whose products are exact). Rounding is symmetric, so
// every distance from the partner is the negation of the distance from the seg bit for
// bit: each seg and block lands on the other side with the same cost terms in the same
// order, the counts of the two sides swap, and the finished cost comes out the same.
bool MirrorsExactly(const BuilderSeg *seg, const BuilderSeg *partner)
{
    const bool is_vertical = IsNearlyZero(seg->delta_x_);
    const bool is_horizontal = IsNearlyZero(seg->delta_y_);
    return partner->source_line_ == seg->source_line_ && !(is_vertical && is_horizontal) &&
           partner->delta_x_ == -seg->delta_x_ && partner->delta_y_ == -seg->delta_y_ &&
           partner->perp_offset_ == -seg->perp_offset_ && partner->p_length_ == seg->p_length_ &&
           (!is_vertical || partner->start_x_ == seg->start_x_) &&
           (!is_horizontal || partner->start_y_ == seg->start_y_);
}

// PickPartition's walk. A seg whose partner was judged earlier in the same search, and
// mirrors it exactly, cannot be strictly cheaper than the partner was: the best cost is
// already at most that, so the seg is passed over without changing the choice.
void PickInBlocks(const SegBlock *block, const SegBlock *root, uint32_t stamp,
                  BuilderSeg **best_seg, double *best_cost)
{
    for (BuilderSeg *seg = block->segs_; seg != nullptr; seg = seg->next_)
    {
        if (seg->linedef_ == nullptr)
            continue;
        const BuilderSeg *partner = seg->partner_;
        if (partner != nullptr && partner->choice_stamp_ == stamp && MirrorsExactly(seg, partner))
            continue;

        // Only the choice bounds the balance: a partition it drops could never have been
        // strictly cheaper than the best, while EvaluatePartition must give whole costs.
        PartitionCost cost = {};
        CostWalk walk(seg, root, *best_cost, &cost, true);
        const bool is_too_costly = AccumulateCost(root, &walk);
        if (walk.is_mirrored_exactly)
            seg->choice_stamp_ = stamp;
        if (is_too_costly)
            continue;
        const double total = FinishPartitionCost(seg, cost);
        if (total >= 0 && total < *best_cost)
        {
            *best_cost = total;
            *best_seg = seg;
        }
    }
    for (const SegBlock *child : block->children_)
    {
        if (HoldsSegs(child))
            PickInBlocks(child, root, stamp, best_seg, best_cost);
    }
}
}  // namespace

int BlockSideOfPartition(const SegBlock *block, const BuilderSeg *partition)
{
    return BlockSide(block, PartitionLine(partition));
}

// ---- Cost and choice ----------------------------------------------------------------------

bool AccumulatePartitionCost(const SegBlock *block, const BuilderSeg *partition, double best_cost,
                             PartitionCost *cost)
{
    CostWalk walk(partition, block, best_cost, cost, false);
    return AccumulateCost(block, &walk);
}

double EvaluatePartition(const SegBlock *root, const BuilderSeg *partition, double best_cost)
{
    PartitionCost cost = {};
    if (AccumulatePartitionCost(root, partition, best_cost, &cost))
        return -1.0;
    return FinishPartitionCost(partition, cost);
}

void PickPartition(const SegBlock *block, const SegBlock *root, BuilderSeg **best_seg,
                   double *best_cost)
{
    static uint32_t last_stamp = 0;
    PickInBlocks(block, root, ++last_stamp, best_seg, best_cost);
}

BuilderSeg *PickFastPartition(const SegBlock *root)
{
    const double mid_x = (root->x1_ + root->x2_) / 2;
    const double mid_y = (root->y1_ + root->y2_) / 2;
    FastCandidate horizontal;
    FastCandidate vertical;
    FindFastCandidates(root, mid_x, mid_y, &horizontal, &vertical);

    const double horizontal_cost =
        horizontal.seg != nullptr ? EvaluatePartition(root, horizontal.seg, kNoCostYet) : -1.0;
    const double vertical_cost =
        vertical.seg != nullptr ? EvaluatePartition(root, vertical.seg, kNoCostYet) : -1.0;

    if (horizontal_cost < 0 && vertical_cost < 0)
        return nullptr;
    if (horizontal_cost < 0)
        return vertical.seg;
    if (vertical_cost < 0)
        return horizontal.seg;
    return vertical_cost < horizontal_cost ? vertical.seg : horizontal.seg;
}

}  // namespace vxbsp
