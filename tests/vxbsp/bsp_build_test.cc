// The node builder's core: partition costs and choice, seg division and cut points, the
// tree and its subsectors, and whole builds of the Freedoom IWADs checked by the
// independent checker.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kri/message.h"
#include "vxbsp/bsp_division.h"
#include "vxbsp/bsp_level.h"
#include "vxbsp/bsp_misc.h"
#include "vxbsp/bsp_node.h"
#include "vxbsp/bsp_partition.h"
#include "vxbsp/level_build.h"
#include "vxbsp/node_checker.h"
#include "vxbsp/synthetic_wad.h"
#include "vxbsp/vxbsp.h"

using namespace vxbsp;

namespace
{
// Per process: the test runner may run the tests of this file side by side.
std::string TempPath(const std::string &name)
{
    return ::testing::TempDir() + "vxbsp_build_" + std::to_string(getpid()) + "_" + name;
}

// Records made by hand on the builder's lists; freed after every test.
class BuilderRecordsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitBuildSettings();
        new_vertex_count = 0;
        sector_ = AddBuilderSector();
        sidedef_ = AddBuilderSidedef();
        sidedef_->sector_ = sector_;
    }
    void TearDown() override { FreeBuilderLevel(); }

    BuilderVertex *Vertex(double x, double y)
    {
        BuilderVertex *vertex = AddBuilderVertex();
        vertex->x_ = x;
        vertex->y_ = y;
        vertex->is_used_ = true;
        return vertex;
    }

    // A seg along a one-sided linedef of its own from (x1, y1) to (x2, y2).
    BuilderSeg *Seg(double x1, double y1, double x2, double y2, bool precious = false)
    {
        BuilderLinedef *line = AddBuilderLinedef();
        line->start_ = Vertex(x1, y1);
        line->end_ = Vertex(x2, y2);
        line->right_ = sidedef_;
        line->is_precious_ = precious;
        return MakeSegFromLinedef(line, line->start_, line->end_, sidedef_, 0);
    }

    // A block over a wide box holding the segs, added in the order given.
    SegBlock *Block(const std::vector<BuilderSeg *> &segs)
    {
        SegBlock *block = NewSegBlock(-2048, -2048, 2048, 2048);
        for (BuilderSeg *seg : segs)
            AddSegToBlock(block, seg);
        blocks_.push_back(block);
        return block;
    }

    void FreeBlocks()
    {
        for (SegBlock *block : blocks_)
            FreeSegBlockTree(block);
        blocks_.clear();
    }

    BuilderSector *sector_ = nullptr;
    BuilderSidedef *sidedef_ = nullptr;
    std::vector<SegBlock *> blocks_;
};

// ---- Partition cost ------------------------------------------------------------------------

class PartitionCostTest : public BuilderRecordsTest
{
protected:
    void TearDown() override
    {
        FreeBlocks();
        BuilderRecordsTest::TearDown();
    }
};

TEST_F(PartitionCostTest, CostUnitsOfCutsNearMissesPreciousLinesAndDiagonals)
{
    struct Case
    {
        const char *what;
        bool diagonal;
        double cut_start_perp;  // the cut seg runs from this distance below the line to far above
        bool cut_precious;
        bool touch_precious;  // a precious seg above the line touching it at one end
        double expected;
    };
    const Case cases[] = {
        {"one ordinary cut, 3 left and 1 right", false, -50, false, false, 1100 + 200},
        {"the same with a diagonal partition", true, -50, false, false, 1100 + 200 + 25},
        {"a cut seg starting 1 unit from the line", false, -1, false, false, 24200 + 200},
        {"cutting a precious linedef", false, -50, true, false, 110000 + 200},
        {"touching a precious linedef at one end", false, -50, false, true, 1100 + 44000 + 300},
    };
    for (const Case &test : cases)
    {
        SCOPED_TRACE(test.what);
        // Partition along +x (or the diagonal); its right is below.
        const double ux = test.diagonal ? M_SQRT1_2 : 1.0;
        const double uy = test.diagonal ? M_SQRT1_2 : 0.0;
        // A point at distance `along` along the line and `up` to its left.
        auto at = [&](double along, double up, double *x, double *y)
        {
            *x = along * ux - up * uy;
            *y = along * uy + up * ux;
        };
        double x1, y1, x2, y2;
        at(0, 0, &x1, &y1);
        at(64, 0, &x2, &y2);
        BuilderSeg *partition = Seg(x1, y1, x2, y2);
        std::vector<BuilderSeg *> segs = {partition};
        for (double up : {20.0, 30.0, 40.0})
        {
            at(100, up, &x1, &y1);
            at(164, up, &x2, &y2);
            segs.push_back(Seg(x1, y1, x2, y2));
        }
        // Down from far above to just below the line.
        at(300, 200, &x1, &y1);
        at(300, test.cut_start_perp, &x2, &y2);
        segs.push_back(Seg(x1, y1, x2, y2, test.cut_precious));
        if (test.touch_precious)
        {
            at(500, 0, &x1, &y1);
            at(500, 50, &x2, &y2);
            segs.push_back(Seg(x1, y1, x2, y2, true));
        }
        EXPECT_DOUBLE_EQ(EvaluatePartition(Block(segs), partition, kNoCostYet), test.expected);
    }
}

TEST_F(PartitionCostTest, OneSidedPartitionsAreNeverChosen)
{
    // A convex room: every seg has all the others on its right.
    BuilderSeg *segs[] = {Seg(0, 0, 0, 64), Seg(0, 64, 64, 64), Seg(64, 64, 64, 0),
                          Seg(64, 0, 0, 0)};
    SegBlock *block = Block({segs[0], segs[1], segs[2], segs[3]});
    for (BuilderSeg *seg : segs)
        EXPECT_EQ(EvaluatePartition(block, seg, kNoCostYet), -1.0);
    BuilderSeg *best = nullptr;
    double best_cost = kNoCostYet;
    PickPartition(block, block, &best, &best_cost);
    EXPECT_EQ(best, nullptr);
    EXPECT_EQ(best_cost, kNoCostYet);
}

TEST_F(PartitionCostTest, TooCostlyPartitionsStopEarly)
{
    BuilderSeg *partition = Seg(0, 0, 64, 0);
    SegBlock *block = Block({partition, Seg(10, 20, 20, 20), Seg(300, 200, 300, -50)});
    EXPECT_DOUBLE_EQ(EvaluatePartition(block, partition, kNoCostYet), 1100);
    EXPECT_EQ(EvaluatePartition(block, partition, 1000), -1.0);
}

TEST_F(PartitionCostTest, TiesGoToTheFirstSegOfTheWalkAndToTheHorizontalQuickPick)
{
    // Mirrored across y = x with the directions reversed: the horizontal and the vertical
    // candidate cost the same.
    BuilderSeg *a = Seg(20, 0, 40, 0);
    BuilderSeg *a_mirror = Seg(0, 40, 0, 20);
    BuilderSeg *b = Seg(60, 60, 80, 60);
    BuilderSeg *b_mirror = Seg(60, 80, 60, 60);
    SegBlock *root = NewSegBlock(-1, -1, 81, 81);
    blocks_.push_back(root);
    for (BuilderSeg *seg : {a, a_mirror, b, b_mirror})
        AddSegToBlock(root, seg);
    EXPECT_EQ(EvaluatePartition(root, b, kNoCostYet),
              EvaluatePartition(root, b_mirror, kNoCostYet));
    EXPECT_EQ(PickFastPartition(root), b);

    // The full search meets the segs front first: the last added.
    BuilderSeg *best = nullptr;
    double best_cost = kNoCostYet;
    PickPartition(root, root, &best, &best_cost);
    ASSERT_NE(best, nullptr);
    double lowest = kNoCostYet;
    BuilderSeg *first_lowest = nullptr;
    for (BuilderSeg *seg = root->segs_; seg != nullptr; seg = seg->next_)
    {
        const double cost = EvaluatePartition(root, seg, kNoCostYet);
        if (cost >= 0 && cost < lowest)
        {
            lowest = cost;
            first_lowest = seg;
        }
    }
    EXPECT_EQ(best, first_lowest);
    EXPECT_EQ(best_cost, lowest);
}

// One seg's share of a partition's cost as the rules state it, with both distances
// divided out and no shortcut.
void AddPlainSegCost(const BuilderSeg *seg, const BuilderSeg *partition, PartitionCost *cost)
{
    const double factor = 11;
    const double eps = kOnLineEpsilon;
    const double near = kNearMissDistance;
    const double a = PerpDistance(partition, seg->start_x_, seg->start_y_);
    const double b = PerpDistance(partition, seg->end_x_, seg->end_y_);
    auto count = [&](bool on_left)
    {
        if (seg->linedef_ != nullptr)
            (on_left ? cost->linedef_segs_left_ : cost->linedef_segs_right_)++;
        else
            (on_left ? cost->minisegs_left_ : cost->minisegs_right_)++;
    };
    if (seg->source_line_ == partition->source_line_ ||
        (std::fabs(a) <= eps && std::fabs(b) <= eps))
    {
        count(seg->delta_x_ * partition->delta_x_ + seg->delta_y_ * partition->delta_y_ < 0);
        return;
    }
    const bool precious = seg->linedef_ != nullptr && seg->linedef_->is_precious_;
    if ((std::fabs(a) <= eps) != (std::fabs(b) <= eps) && precious)
        cost->cost_ += 40 * factor * 100;
    if (a > -eps && b > -eps)
    {
        count(false);
        if (((a >= near || a <= eps) && b >= near) || (b <= eps && a >= near))
            return;
        const double q = (a <= eps || b <= eps) ? near / std::max(a, b) : near / std::min(a, b);
        cost->cost_ += 70 * factor * (q * q - 1);
        return;
    }
    if (a < eps && b < eps)
    {
        count(true);
        if (((a <= -near || a >= -eps) && b <= -near) || (b >= -eps && a <= -near))
            return;
        const double q = (a >= -eps || b >= -eps) ? near / std::fabs(std::min(a, b))
                                                  : near / std::fabs(std::max(a, b));
        cost->cost_ += 70 * factor * (q * q - 1);
        return;
    }
    cost->cost_ += precious ? 100 * factor * 100 : 100 * factor;
    if (std::fabs(a) < near || std::fabs(b) < near)
    {
        const double q = near / std::min(std::fabs(a), std::fabs(b));
        cost->cost_ += 140 * factor * (q * q - 1);
    }
}

void AddPlainBlockCost(const SegBlock *block, const BuilderSeg *partition, PartitionCost *cost)
{
    const int side = BlockSideOfPartition(block, partition);
    if (side != 0)
    {
        (side < 0 ? cost->linedef_segs_left_ : cost->linedef_segs_right_) +=
            block->linedef_seg_count_;
        (side < 0 ? cost->minisegs_left_ : cost->minisegs_right_) += block->miniseg_count_;
        return;
    }
    for (const BuilderSeg *seg = block->segs_; seg != nullptr; seg = seg->next_)
        AddPlainSegCost(seg, partition, cost);
    for (const SegBlock *child : block->children_)
    {
        if (child != nullptr && (child->linedef_seg_count_ != 0 || child->miniseg_count_ != 0))
            AddPlainBlockCost(child, partition, cost);
    }
}

// EvaluatePartition without a best cost, as the rules state it.
double PlainPartitionCost(const SegBlock *root, const BuilderSeg *partition)
{
    PartitionCost cost = {};
    AddPlainBlockCost(root, partition, &cost);
    return FinishPartitionCost(partition, cost);
}

// Segs touching the partition line at one end, with the other end far on either side:
// the cost takes a shortcut for an end plainly on the line, and must still follow the
// rules where an end lies exactly at the on-line distance, where they treat the two sides
// differently (a touch on one side, a cut with a poor end on the other).
TEST_F(PartitionCostTest, EndsAtTheOnLineDistanceCostAsTheRulesSay)
{
    const double eps = kOnLineEpsilon;
    struct Case
    {
        double touching_up;  // the touching end's distance above the line (its left)
        double far_up;       // the other end's
        bool precious;
    };
    const Case cases[] = {
        {0, 50, false},          {0, -50, false},   {0, 50, true},     {eps / 4, -50, false},
        {-eps / 4, 50, false},   {eps, -50, false}, {-eps, 50, false}, {eps, 50, false},
        {-eps, -50, false},      {eps, -50, true},  {-eps, 50, true},  {eps * 1.5, -50, false},
        {-eps * 0.75, 50, true},
    };
    for (const Case &test : cases)
    {
        SCOPED_TRACE(testing::Message() << test.touching_up << " to " << test.far_up
                                        << (test.precious ? " precious" : ""));
        // Along +x: its right is below, so a distance up is the negated perpendicular.
        BuilderSeg *partition = Seg(0, 0, 64, 0);
        SegBlock *block = Block({partition, Seg(10, 20, 50, 20), Seg(10, -20, 50, -20),
                                 Seg(100, test.touching_up, 100, test.far_up, test.precious)});
        EXPECT_EQ(EvaluatePartition(block, partition, kNoCostYet),
                  PlainPartitionCost(block, partition));
        FreeBlocks();
    }
}

// The linedef segs of a block tree in the search's walk order.
void CollectCandidates(const SegBlock *block, std::vector<BuilderSeg *> *candidates)
{
    for (BuilderSeg *seg = block->segs_; seg != nullptr; seg = seg->next_)
    {
        if (seg->linedef_ != nullptr)
            candidates->push_back(seg);
    }
    for (const SegBlock *child : block->children_)
    {
        if (child != nullptr)
            CollectCandidates(child, candidates);
    }
}

// Compares the full search at the node of this list with judging every candidate whole,
// then divides the list as the tree builder does (the quick pick first for long lists)
// and goes on with both sides, until the first mismatch.
void CheckChoicesBelow(BuilderSeg *list, bool *matched)
{
    if (list == nullptr || !*matched)
        return;
    double low_x = 1e9, low_y = 1e9, high_x = -1e9, high_y = -1e9;
    for (const BuilderSeg *seg = list; seg != nullptr; seg = seg->next_)
    {
        low_x = std::min({low_x, seg->start_x_, seg->end_x_});
        low_y = std::min({low_y, seg->start_y_, seg->end_y_});
        high_x = std::max({high_x, seg->start_x_, seg->end_x_});
        high_y = std::max({high_y, seg->start_y_, seg->end_y_});
    }
    SegBlock *block = NewSegBlock(
        static_cast<int32_t>(std::floor(low_x)) - 1, static_cast<int32_t>(std::floor(low_y)) - 1,
        static_cast<int32_t>(std::ceil(high_x)) + 1, static_cast<int32_t>(std::ceil(high_y)) + 1);
    AddSegListToBlock(block, list);

    BuilderSeg *best = nullptr;
    double best_cost = kNoCostYet;
    PickPartition(block, block, &best, &best_cost);

    std::vector<BuilderSeg *> candidates;
    CollectCandidates(block, &candidates);
    BuilderSeg *expected = nullptr;
    double lowest = kNoCostYet;
    for (BuilderSeg *candidate : candidates)
    {
        const double cost = EvaluatePartition(block, candidate, kNoCostYet);
        const double plain = PlainPartitionCost(block, candidate);
        if (cost != plain && *matched)
        {
            ADD_FAILURE() << "list of " << candidates.size() << " linedef segs: a cost of " << cost
                          << " where the rules give " << plain;
            *matched = false;
        }
        if (cost >= 0 && cost < lowest)
        {
            lowest = cost;
            expected = candidate;
        }
    }
    if (best != expected || best_cost != lowest)
    {
        ADD_FAILURE() << "list of " << candidates.size() << " linedef segs: chose cost "
                      << best_cost << ", the cheapest costs " << lowest;
        *matched = false;
    }
    BuilderSeg *partition =
        block->linedef_seg_count_ >= kFastPickThreshold ? PickFastPartition(block) : nullptr;
    if (partition == nullptr)
        partition = best;
    if (partition == nullptr)
    {
        FreeSegBlockTree(block);
        return;
    }

    BuilderSeg *left = nullptr;
    BuilderSeg *right = nullptr;
    CutPointList cuts;
    DivideSegs(block, partition, &left, &right, &cuts);
    FreeSegBlockTree(block);
    AddPartitionMinisegs(cuts, partition, &left, &right);
    CheckChoicesBelow(left, matched);
    CheckChoicesBelow(right, matched);
}

// The cost takes shortcuts (no division for ends far from the line) and the full search
// passes over candidates it can show cannot win (a seg whose partner was judged and
// mirrors it exactly, one whose cost must exceed the best). Neither may change anything:
// every cost equals the rules' cost bit for bit, and the choice is the first candidate of
// the lowest cost. Every node of real levels is checked: lists of every size, with split
// segs (whose partners no longer mirror them exactly) and minisegs.
TEST(PartitionChoiceTest, ShortcutsNeverChangeACostOrTheChoice)
{
    const std::string source = std::string(MORV_TEST_IWAD_DIR) + "/freedoom2.wad";
    std::FILE *file = std::fopen(source.c_str(), "rb");
    if (file == nullptr)
        GTEST_SKIP() << source << " is not installed";
    std::fclose(file);

    ConsoleCapture capture;
    InitBuildSettings();
    OpenInputWad(source.c_str());
    for (const int level : {5, 9, 13})  // MAP06, MAP10, MAP14
    {
        SCOPED_TRACE(level);
        LoadBuilderLevel(level);
        bool matched = true;
        CheckChoicesBelow(CreateLevelSegs(), &matched);
        FreeBuilderLevel();
    }
    CloseNodeWads();
}

TEST_F(PartitionCostTest, QuickPickRunsFromTwoHundredLinedefSegs)
{
    // Parallel walls crowded at the left and a few spread far to the right: the full search
    // balances the sides near the crowd, the quick pick takes the wall nearest the middle.
    for (const int count : {199, 200})
    {
        SCOPED_TRACE(count);
        BuilderSeg *list = nullptr;
        for (int i = 0; i < count; i++)
        {
            const double x = i < 150 ? i * 8.0 : 2000.0 + (i - 150) * 200.0;
            BuilderSeg *seg = Seg(x, 0, x, 16);
            seg->next_ = list;
            list = seg;
        }
        int32_t bounds[4];
        BuilderNode *node = nullptr;
        BuilderSubsector *subsector = nullptr;
        BuildSubtree(list, bounds, &node, &subsector);
        ASSERT_NE(node, nullptr);
        const double middle = (bounds[kBoundMinX] + bounds[kBoundMaxX]) / 2;
        if (count == 200)
            EXPECT_LE(std::fabs(node->partition_x_ - middle), 100.0) << node->partition_x_;
        else
            EXPECT_LT(node->partition_x_, 2000.0);
        FreeBuilderLevel();
        SetUp();
    }
}

TEST_F(PartitionCostTest, BlocksDivideOnlyBeyondTheirLeafSize)
{
    SegBlock *exact = NewSegBlock(0, 0, 320, 320);
    EXPECT_EQ(exact->children_[0], nullptr);
    SegBlock *wider = NewSegBlock(0, 0, 321, 320);
    ASSERT_NE(wider->children_[0], nullptr);
    EXPECT_EQ(wider->children_[0]->x2_, 160);
    EXPECT_EQ(wider->children_[1]->x1_, 160);
    SegBlock *taller = NewSegBlock(0, 0, 320, 321);
    ASSERT_NE(taller->children_[0], nullptr);
    EXPECT_EQ(taller->children_[0]->y2_, 160);
    FreeSegBlockTree(exact);
    FreeSegBlockTree(wider);
    FreeSegBlockTree(taller);
}

// ---- Division and cut points -----------------------------------------------------------------

class DivisionTest : public BuilderRecordsTest
{
protected:
    // Divides the segs along the partition (which must be among them).
    void Divide(const BuilderSeg *partition, const std::vector<BuilderSeg *> &segs)
    {
        SegBlock *block = NewSegBlock(-2048, -2048, 2048, 2048);
        for (BuilderSeg *seg : segs)
            AddSegToBlock(block, seg);
        DivideSegs(block, partition, &left_, &right_, &cuts_);
        FreeSegBlockTree(block);
    }
    static int Count(const BuilderSeg *list)
    {
        int count = 0;
        for (; list != nullptr; list = list->next_)
            count++;
        return count;
    }
    int CutCount() const
    {
        int count = 0;
        for (const CutPoint *cut = cuts_.first_; cut != nullptr; cut = cut->next_)
            count++;
        return count;
    }

    BuilderSeg *left_ = nullptr;
    BuilderSeg *right_ = nullptr;
    CutPointList cuts_;
};

// The report of a subsector whose segs do not close, which the build gives for gaps that no
// step before it closed.
TEST_F(DivisionTest, OpenSubsectorIsReportedWithItsGaps)
{
    BuilderSubsector *subsector = AddBuilderSubsector();
    subsector->index_ = 7;
    BuilderSeg *first = Seg(0, 0, 0, 64);
    BuilderSeg *second = Seg(0, 64, 64, 64);
    BuilderSeg *third = Seg(64, 64, 64, 0);
    subsector->segs_ = first;
    first->next_ = second;
    second->next_ = third;
    third->next_ = nullptr;
    ComputeSubsectorMiddle(subsector);
    ConsoleCapture capture;
    EXPECT_EQ(ReportOpenSubsector(subsector), 1);
    EXPECT_NE(capture.Text().find("Subsector #7 near (32.0,42.7) is not closed (1 gaps, 3 segs)\n"),
              std::string::npos)
        << capture.Text();
}

TEST_F(DivisionTest, SegWithinTheEpsilonOfTheLineIsNotSplit)
{
    BuilderSeg *partition = Seg(0, 0, 64, 0);
    BuilderSeg *near = Seg(100, 0.0005, 120, -0.0005);
    Divide(partition, {partition, near});
    EXPECT_EQ(new_vertex_count, 0);
    EXPECT_EQ(Count(right_), 2);
    EXPECT_EQ(Count(left_), 0);
    EXPECT_EQ(CutCount(), 4);
    EXPECT_TRUE(cuts_.IsCovered(110));
    EXPECT_FALSE(cuts_.IsCovered(90));
}

// Ends a little further off the line than the on-line distance, but too near for a piece of
// the seg to have length in a node file: the seg lies on the line, or touches it at that end.
TEST_F(DivisionTest, SegsThatWouldLeavePiecesWithoutLength)
{
    BuilderSeg *partition = Seg(0, 0, 64, 0);
    BuilderSeg *shallow = Seg(100, 0.003, 120, -0.003);  // both ends 3/1000 off
    BuilderSeg *steep = Seg(200, 0.002, 200.5, -500);    // crossing 2/1000 from its start
    Divide(partition, {partition, shallow, steep});
    EXPECT_EQ(new_vertex_count, 0);
    // The shallow seg runs along the partition; the steep one touches it at its start and
    // lies on the side of its end, the right.
    EXPECT_EQ(Count(right_), 3);
    EXPECT_EQ(Count(left_), 0);
    EXPECT_EQ(CutCount(), 5);
    EXPECT_TRUE(cuts_.IsCovered(110));
}

// A seg leaving the partition at a shallow angle from an end a little off the line would be
// cut a long way from that end, leaving a piece within a hair of the line with nothing to
// close the space beside it: the seg touches the partition at that end instead.
TEST_F(DivisionTest, ShallowSegWithAnEndWithinTheSnapTouchesThere)
{
    BuilderSeg *partition = Seg(0, 0, 64, 0);
    BuilderSeg *shallow = Seg(300, 0.003, 400, -1);  // would be cut 0.3 from its start
    Divide(partition, {partition, shallow});
    EXPECT_EQ(new_vertex_count, 0);
    EXPECT_EQ(Count(right_), 2);
    EXPECT_EQ(Count(left_), 0);
    ASSERT_EQ(CutCount(), 3);
    EXPECT_EQ(cuts_.last_->vertex_, shallow->start_);
}

// A seg within the snap of the partition at both ends, facing the side where a seg lying
// exactly on that stretch faces too, is the far wall of a wedge thinner than the snap: it
// goes to the side it lies on, with the space it faces, not across to the other wall.
TEST_F(DivisionTest, SegAlongByTheSnapFacingAWallOnTheLineLiesOnItsOwnSide)
{
    // Left of the line, facing right: off by the snap at both ends, and off by less than the
    // on-line distance at one end and on the line at the other.
    for (const double start_y : {0.002, 0.0005})
    {
        SCOPED_TRACE(start_y);
        left_ = right_ = nullptr;
        BuilderSeg *partition = Seg(0, 0, 64, 0);
        BuilderSeg *above = Seg(10, start_y, 20, start_y == 0.002 ? 0.002 : 0.0);
        Divide(partition, {partition, above});
        EXPECT_EQ(Count(right_), 1);
        ASSERT_EQ(Count(left_), 1);
        EXPECT_EQ(left_, above);
    }
}

struct SliverCase
{
    const char *what;
    std::vector<std::vector<double>> segs;  // x1, y1, x2, y2 besides the partition's
    bool leaves_sliver;
};

TEST_F(DivisionTest, PartitionsThatWouldLeaveASliver)
{
    const SliverCase cases[] = {
        {"two walls crossed 2/1000 apart",
         {{100, -10, 100, 10}, {100.002, 10, 100.002, -10}},
         true},
        {"two walls crossed a unit apart", {{100, -10, 100, 10}, {101, 10, 101, -10}}, false},
        {"a wall crossed 2/1000 from another's end",
         {{100, -10, 100, 10}, {100.002, 0, 90, 30}},
         true},
        {"a wall crossed at another's end", {{100, -10, 100, 10}, {100, 0, 90, 30}}, false},
        {"a wall crossed 6/1000 from another's end beside the line",
         {{100, -10, 100, 10}, {100.003, -0.006, 90, -30}},
         true},
        {"a short wall from the line to beside it", {{100, 0, 100.003, -0.006}}, false},
        {"two walls facing the same side along the line",
         {{10, -0.002, 20, -0.002}, {30, 0.003, 40, 0.003}},
         true},
        {"walls along the line facing each other's sides", {{20, 0.002, 10, 0.002}}, false},
        // Beside the line by the snap, facing across it: nothing of the line's own walls
        // on that stretch to face, so the wall would go across, away from its space.
        {"a wall beside the line by the snap facing across it", {{70, 0.002, 80, 0.002}}, true},
        {"a wall beside the line by the snap facing a wall of the line",
         {{10, 0.002, 20, 0.002}},
         false},
    };
    for (const SliverCase &item : cases)
    {
        SCOPED_TRACE(item.what);
        std::vector<BuilderSeg *> segs = {Seg(0, 0, 64, 0)};
        for (const std::vector<double> &ends : item.segs)
            segs.push_back(Seg(ends[0], ends[1], ends[2], ends[3]));
        SegBlock *block = Block(segs);
        EXPECT_EQ(WouldLeaveSliver(block, segs[0]), item.leaves_sliver);
        FreeBlocks();
    }
}

TEST_F(DivisionTest, SplittingASegSplitsItsPartnerAtTheSameVertex)
{
    BuilderSeg *partition = Seg(0, 0, 64, 0);
    BuilderSeg *up = Seg(100, -10, 100, 30);
    BuilderSeg *down = MakeSegFromLinedef(up->linedef_, up->end_, up->start_, sidedef_, 1);
    up->partner_ = down;
    down->partner_ = up;
    Divide(partition, {partition, up, down});

    ASSERT_EQ(new_vertex_count, 1);
    BuilderVertex *made = builder_vertices.back();
    EXPECT_TRUE(made->is_new_);
    EXPECT_EQ(made->index_, 0);
    EXPECT_DOUBLE_EQ(made->x_, 100);
    EXPECT_DOUBLE_EQ(made->y_, 0);
    // Four segs of the wall now, two on each side, each ending or starting at the new
    // vertex and partnered with the one covering its stretch backwards.
    int halves = 0;
    for (BuilderSeg *list : {left_, right_})
    {
        for (BuilderSeg *seg = list; seg != nullptr; seg = seg->next_)
        {
            if (seg->linedef_ != up->linedef_)
                continue;
            halves++;
            ASSERT_NE(seg->partner_, nullptr);
            EXPECT_EQ(seg->partner_->partner_, seg);
            EXPECT_EQ(seg->partner_->start_, seg->end_);
            EXPECT_EQ(seg->partner_->end_, seg->start_);
            EXPECT_TRUE(seg->start_ == made || seg->end_ == made);
        }
    }
    EXPECT_EQ(halves, 4);
    EXPECT_EQ(Count(left_), 2);
    EXPECT_EQ(Count(right_), 3);
    EXPECT_EQ(CutCount(), 3);  // the partition's two ends and the split
}

TEST_F(DivisionTest, OneCutPointWhereLinedefsMeet)
{
    // Two walls meeting on the partition line, and the partition's own seg ending there.
    BuilderSeg *partition = Seg(0, 0, 64, 0);
    BuilderVertex *corner = partition->end_;
    BuilderLinedef *up_line = AddBuilderLinedef();
    up_line->start_ = corner;
    up_line->end_ = Vertex(64, 64);
    up_line->right_ = sidedef_;
    BuilderSeg *up = MakeSegFromLinedef(up_line, up_line->start_, up_line->end_, sidedef_, 0);
    BuilderLinedef *down_line = AddBuilderLinedef();
    down_line->start_ = Vertex(100, -64);
    down_line->end_ = corner;
    down_line->right_ = sidedef_;
    BuilderSeg *down =
        MakeSegFromLinedef(down_line, down_line->start_, down_line->end_, sidedef_, 0);
    Divide(partition, {partition, up, down});
    EXPECT_EQ(CutCount(), 2);
    EXPECT_EQ(new_vertex_count, 0);
}

TEST_F(DivisionTest, OpennessAroundAVertex)
{
    BuilderVertex *bare = Vertex(0, 0);
    for (const auto &direction :
         {std::make_pair(1.0, 0.0), std::make_pair(0.0, 1.0), std::make_pair(-1.0, -1.0)})
        EXPECT_TRUE(IsVertexOpen(bare, direction.first, direction.second));

    // One linedef leaving east with sectors on both sides: along it is closed, else open.
    BuilderVertex *vertex = Vertex(10, 10);
    AddTipToVertex(vertex, 1, 0, true, true);
    EXPECT_FALSE(IsVertexOpen(vertex, 5, 0));
    EXPECT_TRUE(IsVertexOpen(vertex, 0, 1));
    // A one-sided wall leaving north with its sector on the right (east).
    BuilderVertex *wall = Vertex(20, 20);
    AddTipToVertex(wall, 0, 1, false, true);
    AddTipToVertex(wall, 0, -1, true, false);
    EXPECT_TRUE(IsVertexOpen(wall, 1, 0));
    EXPECT_FALSE(IsVertexOpen(wall, -1, 0));
    EXPECT_FALSE(IsVertexOpen(wall, 0, 1));

    // A wall 3000 long leaving east, its sector on its left (north): a partition less than
    // 1/1024 of a degree from it, but 1/25 of a unit off at the wall's far end, runs beside
    // it, through the open space on its left or into the void on its right. One that stays
    // within 1/256 of the wall runs along it.
    BuilderVertex *corner = Vertex(30, 30);
    AddTipToVertex(corner, 3000, 0, true, false);
    AddTipToVertex(corner, -1, 0, false, true);
    EXPECT_TRUE(IsVertexOpen(corner, 3000, 0.04));
    EXPECT_FALSE(IsVertexOpen(corner, 3000, -0.04));
    EXPECT_FALSE(IsVertexOpen(corner, 3000, 0.001));
}

TEST_F(DivisionTest, MinisegsOnlyBetweenOpenNeighbours)
{
    BuilderSeg *partition = Seg(0, 0, 64, 0);
    auto cut = [&](double along, bool before, bool after)
    {
        CutPoint *point = AddPooledCutPoint();
        point->vertex_ = Vertex(along, 0);
        point->along_ = along;
        point->open_before_ = before;
        point->open_after_ = after;
        point->prev_ = cuts_.last_;
        (cuts_.last_ != nullptr ? cuts_.last_->next_ : cuts_.first_) = point;
        cuts_.last_ = point;
    };
    cut(0, false, true);
    cut(10, true, false);
    cut(20, true, true);
    AddPartitionMinisegs(cuts_, partition, &left_, &right_);
    ASSERT_EQ(Count(right_), 1);
    ASSERT_EQ(Count(left_), 1);
    EXPECT_EQ(right_->start_->x_, 0);
    EXPECT_EQ(right_->end_->x_, 10);
    EXPECT_EQ(left_->start_->x_, 10);
    EXPECT_EQ(right_->partner_, left_);
    EXPECT_EQ(right_->linedef_, nullptr);
    EXPECT_EQ(right_->source_line_, partition->linedef_);
    EXPECT_EQ(right_->index_, -1);
}

TEST_F(DivisionTest, NoMinisegOverASegOnThePartition)
{
    BuilderSeg *partition = Seg(0, 0, 64, 0);
    cuts_.covered_.push_back({0, 64, true});
    for (double along : {0.0, 64.0})
    {
        CutPoint *point = AddPooledCutPoint();
        point->vertex_ = Vertex(along, 0);
        point->along_ = along;
        point->open_before_ = point->open_after_ = true;
        point->prev_ = cuts_.last_;
        (cuts_.last_ != nullptr ? cuts_.last_->next_ : cuts_.first_) = point;
        cuts_.last_ = point;
    }
    AddPartitionMinisegs(cuts_, partition, &left_, &right_);
    EXPECT_EQ(left_, nullptr);
    EXPECT_EQ(right_, nullptr);
}

// ---- Whole levels --------------------------------------------------------------------------

synthetic::Level SquareRoom(bool closed)
{
    synthetic::Level level;
    level.vertices = {{0, 0}, {0, 64}, {64, 64}, {64, 0}};
    level.side_sectors = {0, 0, 0, 0};
    level.lines = {{0, 1, 0, 0xFFFF}, {1, 2, 1, 0xFFFF}, {2, 3, 2, 0xFFFF}};
    if (closed)
        level.lines.push_back({3, 0, 3, 0xFFFF});
    return level;
}

TEST(LevelBuildTest, ConvexRoomIsOneSubsectorWithoutNodes)
{
    const synthetic::Level level = SquareRoom(true);
    const LevelBuild build = BuildSyntheticLevel(level, "square");
    EXPECT_EQ(build.status, 0);
    EXPECT_EQ(build.messages, "");
    EXPECT_EQ(nodecheck::DescribeProblems(CheckBuild(level, build)), "");

    nodecheck::WadImage nodes;
    std::string error;
    ASSERT_TRUE(nodecheck::LoadWadFile(build.path, &nodes, &error));
    std::vector<uint8_t> body;
    ASSERT_TRUE(nodecheck::NodeLumpBody(nodecheck::EntryData(nodes, 1), &body, &error));
    // map vertices 4, new 0; one subsector of 4 segs; 4 segs of 13 bytes; no nodes.
    ASSERT_EQ(body.size(), 8u + 8u + 4u + 4 * 13u + 4u);
    EXPECT_EQ(synthetic::Get32(body, 8), 1u);
    EXPECT_EQ(synthetic::Get32(body, 12), 4u);
    EXPECT_EQ(synthetic::Get32(body, body.size() - 4), 0u);
}

TEST(LevelBuildTest, RoomsInARowCheckClean)
{
    for (const synthetic::Level &level : {synthetic::RowOfRooms(5), synthetic::LShapedRoom()})
    {
        const LevelBuild build = BuildSyntheticLevel(level, "rooms");
        EXPECT_EQ(build.status, 0);
        EXPECT_EQ(nodecheck::DescribeProblems(CheckBuild(level, build)), "");
    }
}

// A room with a wall missing: no line closes the sector, and the side left open is closed by a
// miniseg from the end of the last wall to the start of the first, which the checker finds
// closing against nothing.
TEST(LevelBuildTest, RoomWithAWallMissingIsClosedByAMiniseg)
{
    const synthetic::Level level = SquareRoom(false);
    const LevelBuild build = BuildSyntheticLevel(level, "open");
    EXPECT_EQ(build.status, 0);
    EXPECT_EQ(build.messages, "");
    EXPECT_EQ(nodecheck::DescribeProblems(CheckBuild(level, build)), "");
    nodecheck::WadImage nodes;
    std::string error;
    ASSERT_TRUE(nodecheck::LoadWadFile(build.path, &nodes, &error));
    std::vector<uint8_t> body;
    ASSERT_TRUE(nodecheck::NodeLumpBody(nodecheck::EntryData(nodes, 1), &body, &error));
    // One subsector of 4 segs: the three walls and the miniseg (no linedef, no partner).
    ASSERT_EQ(body.size(), 8u + 8u + 4u + 4 * 13u + 4u);
    EXPECT_EQ(synthetic::Get32(body, 12), 4u);
    int minisegs = 0;
    for (size_t seg = 0; seg < 4; seg++)
    {
        const size_t at = 20 + seg * 13;
        if (synthetic::Get32(body, at + 8) == 0xFFFFFFFFu)
        {
            minisegs++;
            EXPECT_EQ(synthetic::Get32(body, at + 4), 0xFFFFFFFFu);
        }
    }
    EXPECT_EQ(minisegs, 1);
}

TEST(LevelBuildTest, FirstSegOfASubsectorStandsOnARealLinedef)
{
    // Each room of the row is one subsector closed by a miniseg or a wall; its first seg is
    // never the miniseg.
    const synthetic::Level level = synthetic::RowOfRooms(3);
    const LevelBuild build = BuildSyntheticLevel(level, "first_seg");
    nodecheck::WadImage nodes;
    std::string error;
    ASSERT_TRUE(nodecheck::LoadWadFile(build.path, &nodes, &error));
    std::vector<uint8_t> body;
    ASSERT_TRUE(nodecheck::NodeLumpBody(nodecheck::EntryData(nodes, 1), &body, &error));
    const uint32_t new_vertices = synthetic::Get32(body, 4);
    size_t at = 8 + new_vertices * 8;
    const uint32_t subsectors = synthetic::Get32(body, at);
    std::vector<uint32_t> counts;
    for (uint32_t i = 0; i < subsectors; i++)
        counts.push_back(synthetic::Get32(body, at + 4 + i * 4));
    at += 4 + subsectors * 4 + 4;
    uint32_t first = 0;
    for (const uint32_t count : counts)
    {
        EXPECT_NE(synthetic::Get32(body, at + first * 13 + 8), 0xFFFFFFFFu);
        first += count;
    }
}

// Degenerate geometry costs the level, not the program: no real seg is a level problem, the
// level is skipped with a warning naming it and its file, and no node lump is written.
TEST(LevelBuildTest, ZeroLengthLinesLeaveNoRealSegAndSkipTheLevel)
{
    synthetic::Level level;
    level.vertices = {{5, 5}, {5, 5}};
    level.side_sectors = {0};
    level.lines = {{0, 1, 0, 0xFFFF}};
    const LevelBuild build = BuildSyntheticLevel(level, "zero");
    EXPECT_EQ(build.status, 1);
    // The level's WAD lies beside its node file, named alike.
    const std::string source = build.path.substr(0, build.path.size() - 4) + ".wad";
    const std::string warning =
        "WARNING: VXBSP: Subsector #0 near (0.0,0.0) has no real seg!\n"
        "WARNING: VXBSP: Level MAP01 in " +
        source + " is skipped: no nodes are built for it.\n";
    EXPECT_NE(build.messages.find(warning), std::string::npos) << build.messages;
    nodecheck::WadImage nodes;
    std::string error;
    ASSERT_TRUE(nodecheck::LoadWadFile(build.path, &nodes, &error)) << error;
    EXPECT_EQ(nodecheck::FindEntry(nodes, "MAP01"), -1);
}

// ---- Freedoom ------------------------------------------------------------------------------

struct IwadBuild
{
    std::string source;
    std::string nodes;
    int expected_levels;
    bool present = false;
    std::vector<int> statuses;
    std::string messages;
};

// The three IWADs are built once for the whole test run (each one only when installed).
class FreedoomNodesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        for (IwadBuild &build : builds_)
            Build(&build, build.nodes);
    }

    static void Build(IwadBuild *build, const std::string &output)
    {
        std::FILE *file = std::fopen(build->source.c_str(), "rb");
        build->present = file != nullptr;
        if (file == nullptr)
            return;
        std::fclose(file);
        ConsoleCapture capture;
        InitBuildSettings();
        OpenInputWad(build->source.c_str());
        CreateNodeCacheWad(output.c_str());
        const int levels = CountInputLevels();
        for (int level = 0; level < levels; level++)
            build->statuses.push_back(BuildLevelNodes(level));
        FinishNodeCacheWad();
        CloseNodeWads();
        build->messages = capture.Text();
    }

    static IwadBuild builds_[3];
};

IwadBuild FreedoomNodesTest::builds_[3] = {
    {std::string(MORV_TEST_IWAD_DIR) + "/freedoom1.wad",
     TempPath("freedoom1.xwa"),
     36,
     false,
     {},
     ""},
    {std::string(MORV_TEST_IWAD_DIR) + "/freedoom2.wad",
     TempPath("freedoom2.xwa"),
     32,
     false,
     {},
     ""},
    {std::string(MORV_TEST_IWAD_DIR) + "/freedm.wad", TempPath("freedm.xwa"), 32, false, {}, ""},
};

TEST_F(FreedoomNodesTest, EveryLevelBuildsClosedAndPassesTheIndependentChecker)
{
    int levels = 0;
    for (const IwadBuild &build : builds_)
    {
        if (!build.present)
            continue;
        SCOPED_TRACE(build.source);
        for (size_t level = 0; level < build.statuses.size(); level++)
            EXPECT_EQ(build.statuses[level], 0) << "level " << level;
        EXPECT_EQ(build.messages.find("is not closed"), std::string::npos) << build.messages;

        nodecheck::WadImage source;
        nodecheck::WadImage nodes;
        std::string error;
        ASSERT_TRUE(nodecheck::LoadWadFile(build.source, &source, &error)) << error;
        ASSERT_TRUE(nodecheck::LoadWadFile(build.nodes, &nodes, &error)) << error;
        int located = 0;
        nodecheck::CheckOptions options;
        options.located_points = &located;
        const std::vector<nodecheck::Problem> problems =
            nodecheck::CheckNodeFile(source, nodes, options);
        EXPECT_EQ(nodecheck::DescribeProblems(problems), "");
        // Enough points fell inside sectors for the location test to mean something.
        EXPECT_GT(located, 100 * static_cast<int>(build.statuses.size()));
        EXPECT_EQ(static_cast<int>(build.statuses.size()), build.expected_levels);
        levels += static_cast<int>(build.statuses.size());
    }
    if (levels == 0)
        GTEST_SKIP() << "the Freedoom IWADs are not installed";
}

TEST_F(FreedoomNodesTest, TwoBuildsAreByteIdentical)
{
    const IwadBuild &first = builds_[0];
    if (!first.present)
        GTEST_SKIP() << first.source << " is not installed";
    IwadBuild again = first;
    again.statuses.clear();
    Build(&again, TempPath("freedoom1_again.xwa"));
    EXPECT_EQ(synthetic::ReadBytes(TempPath("freedoom1_again.xwa")),
              synthetic::ReadBytes(first.nodes));
}

}  // namespace
