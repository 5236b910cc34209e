// BSP partition choice: segs, seg blocks, the partition cost and the search.

#include "vxbsp/bsp_partition.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vxbsp/bsp_misc.h"

namespace vxbsp
{
namespace
{
// Freed blocks, reused by NewSegBlock; those still kept when the program ends are handed
// back then.
class SpareBlocks
{
public:
    ~SpareBlocks()
    {
        for (SegBlock *block : blocks_)
            BuilderFree(block);
    }
    std::vector<SegBlock *> blocks_;
};
SpareBlocks spare_blocks;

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

// What the cost walk reads of the partition for every block and seg, taken once per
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
          on_line_numerator(kOnLineEpsilon / 2 * seg->p_length_),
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
    // A numerator at most this far from 0 gives a distance within half kOnLineEpsilon, for
    // the same reasons: strictly within kOnLineEpsilon, where the rules' strict and loose
    // comparisons with it agree.
    double on_line_numerator;
    bool is_vertical;
    bool is_horizontal;
};

// Two doubles worked on at once: the two ends of a seg. Each lane gives the same bits as
// the same operations on a single double.
typedef double DoublePair __attribute__((vector_size(16)));
typedef int64_t MaskPair __attribute__((vector_size(16)));

// The walk counts whole segs on a side as one sum: segs on linedefs in the low half,
// minisegs in the high half. A level has far fewer than 2^31 segs.
constexpr uint64_t kLinedefSegWeight = 1;
constexpr uint64_t kMinisegWeight = uint64_t{1} << 32;

// One seg as the cost walk reads it. A block tree's segs are copied side by side in walk
// order once per search, so that every evaluation runs through packed memory instead of
// chasing the seg records' links.
struct CostSeg
{
    DoublePair xs;  // start, end
    DoublePair ys;
    const BuilderLinedef *source_line;
    uint64_t weight;  // kLinedefSegWeight or kMinisegWeight
    double cut_cost;  // added when the partition cuts it
    bool is_precious;
};

// One block of the tree as the cost walk reads it, in pre-order. Blocks that hold no segs
// are left out: the walk never enters them.
struct CostBlock
{
    // The box widened by kBlockMargin.
    double low_x;
    double low_y;
    double high_x;
    double high_y;
    int32_t linedef_seg_count;  // held here and in every block below
    int32_t miniseg_count;
    int32_t own_linedef_segs;  // held in the block's own list
    int32_t own_minisegs;
    int32_t first_seg;  // the own list: segs_[first_seg] onwards, own_seg_count of them
    int32_t own_seg_count;
    int32_t children[2];  // indices of the children that hold segs, or -1
};

class CostTree
{
public:
    // Copies the block tree below `root`; the tree stays valid while no seg moves.
    void Copy(const SegBlock *root)
    {
        blocks_.clear();
        segs_.clear();
        segs_.reserve(static_cast<size_t>(root->linedef_seg_count_ + root->miniseg_count_));
        CopyBlock(root);
    }

    const CostBlock &Block(int32_t index) const { return blocks_[static_cast<size_t>(index)]; }
    const CostSeg *Segs(const CostBlock &block) const { return segs_.data() + block.first_seg; }

private:
    int32_t CopyBlock(const SegBlock *block)
    {
        const int32_t index = static_cast<int32_t>(blocks_.size());
        CostBlock copy = {};
        copy.low_x = block->x1_ - kBlockMargin;
        copy.low_y = block->y1_ - kBlockMargin;
        copy.high_x = block->x2_ + kBlockMargin;
        copy.high_y = block->y2_ + kBlockMargin;
        copy.linedef_seg_count = block->linedef_seg_count_;
        copy.miniseg_count = block->miniseg_count_;
        copy.first_seg = static_cast<int32_t>(segs_.size());
        const double cut_cost = 100.0 * build_settings.split_cost_factor;
        const double precious_cut_cost = 100.0 * build_settings.split_cost_factor * 100.0;
        for (const BuilderSeg *seg = block->segs_; seg != nullptr; seg = seg->next_)
        {
            const bool is_precious = IsPrecious(seg);
            segs_.push_back({DoublePair{seg->start_x_, seg->end_x_},
                             DoublePair{seg->start_y_, seg->end_y_}, seg->source_line_,
                             seg->linedef_ != nullptr ? kLinedefSegWeight : kMinisegWeight,
                             is_precious ? precious_cut_cost : cut_cost, is_precious});
            (seg->linedef_ != nullptr ? copy.own_linedef_segs : copy.own_minisegs)++;
        }
        copy.own_seg_count = static_cast<int32_t>(segs_.size()) - copy.first_seg;
        blocks_.push_back(copy);
        for (int k = 0; k < 2; k++)
        {
            const SegBlock *child = block->children_[k];
            const int32_t child_index = HoldsSegs(child) ? CopyBlock(child) : -1;
            blocks_[static_cast<size_t>(index)].children[k] = child_index;
        }
        return index;
    }

    std::vector<CostBlock> blocks_;
    std::vector<CostSeg> segs_;
};

// Reused by every search: one search runs at a time.
CostTree cost_tree;

// Where a seg near the partition line counts.
enum class SegPlace
{
    kLeft,
    kRight,
    kNeither,  // cut by the partition
};

double NearMissCost(double q)
{
    return 70.0 * build_settings.split_cost_factor * (q * q - 1.0);
}

// A seg that lies on the partition line. One at right angles to it (possible only for a
// tiny seg within kOnLineEpsilon at both ends) counts on the right whichever way the
// partition runs, so the partition's partner would count it differently.
SegPlace PlaceOnPartition(const CostSeg &seg, const PartitionLine &line, bool *is_mirrored_exactly)
{
    // The seg's deltas are its end minus its start, as the copied ends give them.
    const DoublePair deltas = {seg.xs[1] - seg.xs[0], seg.ys[1] - seg.ys[0]};
    const double dot = deltas[0] * line.delta_x + deltas[1] * line.delta_y;
    if (dot == 0)
        *is_mirrored_exactly = false;
    return dot < 0 ? SegPlace::kLeft : SegPlace::kRight;
}

// The share of a seg on the partition line or with an end near it, given the numerators
// of its ends' distances: adds to the running cost and tells where the seg counts. Kept
// out of the walk's loop, whose running sums then stay in registers; few segs come here.
__attribute__((noinline)) SegPlace AddNearSegCost(const CostSeg &seg, const PartitionLine &line,
                                                  double numerator_a, double numerator_b,
                                                  double *cost, bool *is_mirrored_exactly)
{
    const double factor = build_settings.split_cost_factor;
    if (seg.source_line == line.source_line)
        return PlaceOnPartition(seg, line, is_mirrored_exactly);

    // Most segs come here because they share a vertex with the partition: one end on the
    // line, the other far from it. The numerators show that without dividing.
    const bool is_a_on_line = std::fabs(numerator_a) <= line.on_line_numerator;
    const bool is_b_on_line = std::fabs(numerator_b) <= line.on_line_numerator;
    const bool is_a_far = std::fabs(numerator_a) >= line.far_numerator;
    const bool is_b_far = std::fabs(numerator_b) >= line.far_numerator;
    if ((is_a_on_line && is_b_far) || (is_b_on_line && is_a_far))
    {
        // Touching at one end: no near miss, whichever end touches.
        if (seg.is_precious)
            *cost += 40.0 * factor * 100.0;
        const double far_end = is_a_far ? numerator_a : numerator_b;
        return far_end > 0 ? SegPlace::kRight : SegPlace::kLeft;
    }

    const double a = numerator_a / line.length;
    const double b = numerator_b / line.length;
    // As the division places it (bsp_division.cc).
    if (std::fabs(a) <= kCutSnapDistance && std::fabs(b) <= kCutSnapDistance)
        return PlaceOnPartition(seg, line, is_mirrored_exactly);

    // Touching a precious linedef at one end.
    const bool is_precious = seg.is_precious;
    if ((std::fabs(a) <= kOnLineEpsilon) != (std::fabs(b) <= kOnLineEpsilon) && is_precious)
        *cost += 40.0 * factor * 100.0;

    if (a > -kOnLineEpsilon && b > -kOnLineEpsilon)
    {
        if (((a >= kNearMissDistance || a <= kOnLineEpsilon) && b >= kNearMissDistance) ||
            (b <= kOnLineEpsilon && a >= kNearMissDistance))
            return SegPlace::kRight;
        const double q = (a <= kOnLineEpsilon || b <= kOnLineEpsilon)
                             ? kNearMissDistance / std::max(a, b)
                             : kNearMissDistance / std::min(a, b);
        *cost += NearMissCost(q);
        return SegPlace::kRight;
    }

    if (a < kOnLineEpsilon && b < kOnLineEpsilon)
    {
        if (((a <= -kNearMissDistance || a >= -kOnLineEpsilon) && b <= -kNearMissDistance) ||
            (b >= -kOnLineEpsilon && a <= -kNearMissDistance))
            return SegPlace::kLeft;
        const double q = (a >= -kOnLineEpsilon || b >= -kOnLineEpsilon)
                             ? kNearMissDistance / std::fabs(std::min(a, b))
                             : kNearMissDistance / std::fabs(std::max(a, b));
        *cost += NearMissCost(q);
        return SegPlace::kLeft;
    }

    // The partition cuts the seg.
    *cost += seg.cut_cost;
    if (std::fabs(a) < kNearMissDistance || std::fabs(b) < kNearMissDistance)
    {
        const double q = kNearMissDistance / std::min(std::fabs(a), std::fabs(b));
        *cost += 140.0 * factor * (q * q - 1.0);
    }
    return SegPlace::kNeither;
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
        // The seg's own fields first: diagonal segs are passed over without a visit to
        // their linedef.
        const bool is_horizontal = IsNearlyZero(seg->delta_y_);
        if (!is_horizontal && !IsNearlyZero(seg->delta_x_))
            continue;
        if (seg->linedef_ == nullptr || seg->linedef_->is_precious_ ||
            seg->linedef_->is_refused_partition_)
            continue;
        if (is_horizontal)
            horizontal->Offer(seg, std::fabs(seg->start_y_ - mid_y));
        else
            vertical->Offer(seg, std::fabs(seg->start_x_ - mid_x));
    }
    // Blocks without segs are passed over: a large list's tree is mostly empty blocks.
    for (const SegBlock *child : block->children_)
    {
        if (HoldsSegs(child))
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
    if (spare_blocks.blocks_.empty())
    {
        block = static_cast<SegBlock *>(BuilderAlloc(sizeof(SegBlock)));
    }
    else
    {
        block = spare_blocks.blocks_.back();
        spare_blocks.blocks_.pop_back();
        *block = SegBlock{};
    }
    block->x1_ = x1;
    block->y1_ = y1;
    block->x2_ = x2;
    block->y2_ = y2;
    if (x2 - x1 <= kBlockLeafSize && y2 - y1 <= kBlockLeafSize)
        return block;

    block->is_divided_across_y_ = IsDividedAcrossY(block);
    if (block->is_divided_across_y_)
    {
        const int32_t middle = y1 + (y2 - y1) / 2;
        block->split_ = middle;
        block->children_[0] = NewSegBlock(x1, y1, x2, middle);
        block->children_[1] = NewSegBlock(x1, middle, x2, y2);
    }
    else
    {
        const int32_t middle = x1 + (x2 - x1) / 2;
        block->split_ = middle;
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
    int32_t SegBlock::*const count =
        on_linedef ? &SegBlock::linedef_seg_count_ : &SegBlock::miniseg_count_;
    for (;;)
    {
        (block->*count)++;
        if (block->children_[0] == nullptr)
            break;

        // The second child starts at the split, the first ends there.
        const double low = block->is_divided_across_y_ ? low_y : low_x;
        const double high = block->is_divided_across_y_ ? high_y : high_x;
        if (low > block->split_)
            block = block->children_[1];
        else if (high < block->split_)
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
    spare_blocks.blocks_.push_back(block);
}

void ReleaseSpareSegBlocks()
{
    for (SegBlock *block : spare_blocks.blocks_)
        BuilderFree(block);
    spare_blocks.blocks_.clear();
}

namespace
{
// The side of the widened box x1..x2, y1..y2.
int BlockSide(double x1, double y1, double x2, double y2, const PartitionLine &line)
{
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

// One walk of the cost worker over a copied block tree.
struct CostWalk
{
    CostWalk(const BuilderSeg *partition, const CostTree &blocks, double best,
             PartitionCost *running, bool bounds_balance)
        : line(partition),
          tree(blocks),
          best_cost(best),
          cost(running),
          bounds_balance(bounds_balance),
          unseen_linedef_segs(blocks.Block(0).linedef_seg_count),
          unseen_minisegs(blocks.Block(0).miniseg_count)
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
    const CostTree &tree;
    const double best_cost;
    PartitionCost *const cost;
    const bool bounds_balance;
    int32_t unseen_linedef_segs;
    int32_t unseen_minisegs;
    // No seg so far counted in a way the partition's partner would not mirror.
    bool is_mirrored_exactly = true;
};

// How a seg lies by its two ends' numerators, indexed by the ends beyond +far (bits 0 and
// 1, start and end) and beyond -far (bits 2 and 3): the masks of the side it counts on
// whole, or whether it is cut cleanly or needs the exact rules (an end near the line).
struct FarPlace
{
    uint64_t left_mask;
    uint64_t right_mask;
    bool is_near;
    bool is_cut;
};
constexpr uint64_t kAll = ~uint64_t{0};
constexpr FarPlace kNearPlace = {0, 0, true, false};
constexpr FarPlace kCutPlace = {0, 0, false, true};
constexpr FarPlace kWholeRightPlace = {0, kAll, false, false};
constexpr FarPlace kWholeLeftPlace = {kAll, 0, false, false};
constexpr FarPlace kFarPlaces[16] = {
    kNearPlace,        // 0: both ends near
    kNearPlace,        // 1: start far right
    kNearPlace,        // 2: end far right
    kWholeRightPlace,  // 3: both far right
    kNearPlace,        // 4: start far left
    kNearPlace,        // 5: start on both sides (impossible)
    kCutPlace,         // 6: start far left, end far right
    kNearPlace,        // 7: impossible
    kNearPlace,        // 8: end far left
    kCutPlace,         // 9: start far right, end far left
    kNearPlace,        // 10: impossible
    kNearPlace,        // 11: impossible
    kWholeLeftPlace,   // 12: both far left
    kNearPlace,        // 13: impossible
    kNearPlace,        // 14: impossible
    kNearPlace,        // 15: impossible
};

// The lanes of a comparison as two bits, lane 0 in bit 0.
uint32_t LaneBits(MaskPair mask)
{
#if defined(__SSE2__)
    return static_cast<uint32_t>(_mm_movemask_pd(reinterpret_cast<__m128d>(mask)));
#else
    return static_cast<uint32_t>(mask[0] & 1) | static_cast<uint32_t>(mask[1] & 2);
#endif
}

// The shares of a block's own segs, front to back; true as soon as the running cost
// exceeds the best. Most segs lie with both ends at least kNearMissDistance from the line:
// they count on their side, or are cut cleanly, without a division or a branch on the
// side. The running sums stay in locals, so that they live in registers.
bool AddOwnSegCosts(const CostSeg *seg, const CostSeg *end, CostWalk *walk)
{
    const PartitionLine &line = walk->line;
    const BuilderLinedef *const source_line = line.source_line;
    const DoublePair perp_offset = {line.perp_offset, line.perp_offset};
    const DoublePair delta_x = {line.delta_x, line.delta_x};
    const DoublePair delta_y = {line.delta_y, line.delta_y};
    const DoublePair far = {line.far_numerator, line.far_numerator};
    const DoublePair near_far = -far;
    const double best_cost = walk->best_cost;
    double cost = walk->cost->cost_;
    // Whole segs on each side, as seg weights (kLinedefSegWeight, kMinisegWeight).
    uint64_t left = 0;
    uint64_t right = 0;
    bool is_too_costly = false;
    for (; seg != end; ++seg)
    {
        if (cost > best_cost)
        {
            is_too_costly = true;
            break;
        }
        // PerpNumerator for both ends.
        const DoublePair numerators = perp_offset + seg->xs * delta_y - seg->ys * delta_x;
        const uint32_t far_bits =
            LaneBits(numerators >= far) | (LaneBits(numerators <= near_far) << 2);
        const FarPlace &place = kFarPlaces[far_bits];
        if (place.is_near || seg->source_line == source_line)
        {
            double near_cost = cost;
            const SegPlace near_place = AddNearSegCost(*seg, line, numerators[0], numerators[1],
                                                       &near_cost, &walk->is_mirrored_exactly);
            cost = near_cost;
            left += near_place == SegPlace::kLeft ? seg->weight : 0;
            right += near_place == SegPlace::kRight ? seg->weight : 0;
            continue;
        }
        left += seg->weight & place.left_mask;
        right += seg->weight & place.right_mask;
        if (place.is_cut)
            cost += seg->cut_cost;
    }
    PartitionCost *total = walk->cost;
    total->cost_ = cost;
    total->linedef_segs_left_ += static_cast<int32_t>(left & 0xFFFFFFFFu);
    total->minisegs_left_ += static_cast<int32_t>(left >> 32);
    total->linedef_segs_right_ += static_cast<int32_t>(right & 0xFFFFFFFFu);
    total->minisegs_right_ += static_cast<int32_t>(right >> 32);
    return is_too_costly;
}

bool AccumulateCost(int32_t block_index, CostWalk *walk)
{
    const CostBlock &block = walk->tree.Block(block_index);
    PartitionCost *cost = walk->cost;
    const int side = BlockSide(block.low_x, block.low_y, block.high_x, block.high_y, walk->line);
    if (side != 0)
    {
        const bool on_left = side < 0;
        (on_left ? cost->linedef_segs_left_ : cost->linedef_segs_right_) += block.linedef_seg_count;
        (on_left ? cost->minisegs_left_ : cost->minisegs_right_) += block.miniseg_count;
        walk->Saw(block.linedef_seg_count, block.miniseg_count);
        return false;
    }

    const CostSeg *segs = walk->tree.Segs(block);
    if (AddOwnSegCosts(segs, segs + block.own_seg_count, walk))
        return true;
    walk->Saw(block.own_linedef_segs, block.own_minisegs);
    if (walk->IsTooCostly())
        return true;

    if (block.children[0] >= 0)
    {
        if (AccumulateCost(block.children[0], walk) || walk->IsTooCostly())
            return true;
    }
    if (block.children[1] >= 0)
        return AccumulateCost(block.children[1], walk);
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
void PickInBlocks(const SegBlock *block, uint32_t stamp, BuilderSeg **best_seg, double *best_cost)
{
    for (BuilderSeg *seg = block->segs_; seg != nullptr; seg = seg->next_)
    {
        if (seg->linedef_ == nullptr || seg->linedef_->is_refused_partition_)
            continue;
        const BuilderSeg *partner = seg->partner_;
        if (partner != nullptr && partner->choice_stamp_ == stamp && MirrorsExactly(seg, partner))
            continue;

        // Only the choice bounds the balance: a partition it drops could never have been
        // strictly cheaper than the best, while EvaluatePartition must give whole costs.
        PartitionCost cost = {};
        CostWalk walk(seg, cost_tree, *best_cost, &cost, true);
        const bool is_too_costly = AccumulateCost(0, &walk);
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
            PickInBlocks(child, stamp, best_seg, best_cost);
    }
}

// The cost of the partition over the copied tree; -1 when it is too costly or leaves one
// side without segs on linedefs.
double EvaluateOnCostTree(const BuilderSeg *partition, double best_cost)
{
    PartitionCost cost = {};
    CostWalk walk(partition, cost_tree, best_cost, &cost, false);
    if (AccumulateCost(0, &walk))
        return -1.0;
    return FinishPartitionCost(partition, cost);
}
}  // namespace

int BlockSideOfPartition(const SegBlock *block, const BuilderSeg *partition)
{
    return BlockSide(block->x1_ - kBlockMargin, block->y1_ - kBlockMargin,
                     block->x2_ + kBlockMargin, block->y2_ + kBlockMargin,
                     PartitionLine(partition));
}

// ---- Cost and choice ----------------------------------------------------------------------

bool AccumulatePartitionCost(const SegBlock *block, const BuilderSeg *partition, double best_cost,
                             PartitionCost *cost)
{
    cost_tree.Copy(block);
    CostWalk walk(partition, cost_tree, best_cost, cost, false);
    return AccumulateCost(0, &walk);
}

double EvaluatePartition(const SegBlock *root, const BuilderSeg *partition, double best_cost)
{
    cost_tree.Copy(root);
    return EvaluateOnCostTree(partition, best_cost);
}

void PickPartition(const SegBlock *block, const SegBlock *root, BuilderSeg **best_seg,
                   double *best_cost)
{
    static uint32_t last_stamp = 0;
    cost_tree.Copy(root);
    PickInBlocks(block, ++last_stamp, best_seg, best_cost);
}

BuilderSeg *PickFastPartition(const SegBlock *root)
{
    const double mid_x = (root->x1_ + root->x2_) / 2;
    const double mid_y = (root->y1_ + root->y2_) / 2;
    FastCandidate horizontal;
    FastCandidate vertical;
    FindFastCandidates(root, mid_x, mid_y, &horizontal, &vertical);

    cost_tree.Copy(root);
    const double horizontal_cost =
        horizontal.seg != nullptr ? EvaluateOnCostTree(horizontal.seg, kNoCostYet) : -1.0;
    const double vertical_cost =
        vertical.seg != nullptr ? EvaluateOnCostTree(vertical.seg, kNoCostYet) : -1.0;

    if (horizontal_cost < 0 && vertical_cost < 0)
        return nullptr;
    if (horizontal_cost < 0)
        return vertical.seg;
    if (vertical_cost < 0)
        return horizontal.seg;
    return vertical_cost < horizontal_cost ? vertical.seg : horizontal.seg;
}

}  // namespace vxbsp
