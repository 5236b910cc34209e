// Node builder level loading: the Doom-format and UDMF readers, side binding, pruning,
// overlaps, line tips and the builder's record lists, checked on small WADs made here and
// against an independent count over every Freedoom level.

#include "vxbsp/bsp_level.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "address_space_limit.h"
#include "test_file_text.h"
#include "vxbsp/bsp_misc.h"
#include "vxbsp/bsp_wad.h"
#include "vxbsp/hand_built_nodes.h"
#include "vxbsp/node_checker.h"
#include "vxbsp/synthetic_wad.h"
#include "vxbsp/temp_path.h"
#include "vxbsp/vxbsp.h"

using namespace vxbsp;

namespace
{
// Loads a level from lumps made in the test, capturing the debug file.
class LevelLoadTest : public ::testing::Test
{
protected:
    // The loader reports through the global debug_file. A fresh temporary file for each test means
    // DebugText() sees only what that test's loads wrote.
    void SetUp() override { debug_file = std::tmpfile(); }
    void TearDown() override
    {
        // Some tests, such as HexenLevelIsRefused, have already closed their last level by the
        // time this runs, so the call has to work with no level loaded as well.
        handbuilt::CloseSyntheticLevel();
        std::fclose(debug_file);
        debug_file = nullptr;
    }

    void Load(const std::vector<synthetic::Lump> &lumps, int level_number = 0)
    {
        LoadBytes(synthetic::BuildWad(lumps), level_number);
    }
    void LoadBytes(const std::vector<uint8_t> &wad, int level_number = 0)
    {
        // The running test's name goes into the file name, so tests get names of their own. A test
        // that loads several levels in a loop asks for the same name each time and writes its WAD
        // anew before each load.
        const std::string path = TempPath(
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + std::string(".wad"));
        synthetic::WriteBytes(path, wad);
        handbuilt::LoadSyntheticLevel(path, level_number);
    }
    void Load(const synthetic::Level &level) { Load(synthetic::LevelLumps(level)); }
    // A fault of the level's data: the loading stops and the first message is kept.
    static void ExitWithLevelProblem()
    {
        // Meant for the child process of EXPECT_EXIT, which matches its pattern against stderr. A
        // load without a problem exits with 0, so a test that expects code 1 fails instead of
        // passing on an empty message.
        std::fputs(LevelProblem().c_str(), stderr);
        std::exit(HasLevelProblem() ? 1 : 0);
    }

    // A level of `vertex_count` vertices on a line and the given linedefs.
    static synthetic::Level LevelWith(int vertex_count, const std::vector<synthetic::Line> &lines,
                                      std::vector<int> side_sectors = {0, 0, 0})
    {
        synthetic::Level level;
        // The points run (0,0), (16,16), (32,0), (48,16) and so on. No two share a place, so the
        // merging of overlapping vertices never interferes with a test that is about something
        // else.
        for (int i = 0; i < vertex_count; i++)
            level.vertices.push_back({16 * i, (i % 2) * 16});
        level.lines = lines;
        level.side_sectors = side_sectors;
        return level;
    }

    std::string DebugText() { return ReadFileText(debug_file); }
};

// TEXTMAP follows the marker directly and holds exactly the characters of the text, with no
// terminating zero, so the reader has to stop by the lump's length.
std::vector<synthetic::Lump> UdmfLevel(const std::string &text)
{
    return {
        {"MAP01", {}}, {"TEXTMAP", std::vector<uint8_t>(text.begin(), text.end())}, {"ENDMAP", {}}};
}

}  // namespace

TEST_F(LevelLoadTest, TriangleRoomLoadsAndPrunesTheUnusedLastVertex)
{
    Load(synthetic::TriangleRoom());
    EXPECT_EQ(current_level_name, "MAP01");
    // The first line counts what the lumps hold, before pruning: 4 vertices loaded, 1 pruned,
    // hence the 3 checked below.
    EXPECT_EQ(DebugText(),
              "    Loaded 4 vertices, 1 sectors, 3 sides, 3 lines\n"
              "    Pruned 1 unused vertices at end\n");
    EXPECT_EQ(map_vertex_count, 3);
    ASSERT_EQ(builder_vertices.size(), 3u);
    EXPECT_EQ(sided_line_count, 3);
    EXPECT_EQ(builder_linedefs[1]->start_, builder_vertices[1]);
    EXPECT_EQ(builder_linedefs[1]->end_, builder_vertices[2]);
    EXPECT_EQ(builder_linedefs[1]->right_, builder_sidedefs[1]);
    EXPECT_EQ(builder_linedefs[1]->left_, nullptr);
    EXPECT_EQ(builder_sidedefs[1]->sector_, builder_sectors[0]);
}

TEST_F(LevelLoadTest, ShortLumpsGiveWholeEntriesOnly)
{
    synthetic::Level level = LevelWith(0, {}, {});
    std::vector<synthetic::Lump> lumps = synthetic::LevelLumps(level);
    // Places in the list count from the marker at 0: THINGS 1, LINEDEFS 2, SIDEDEFS 3, VERTEXES 4,
    // SECTORS 5. A vertex takes 4 bytes, so 7 / 4 gives 1; a sector takes 26, so 25 / 26 gives 0.
    lumps[4].data = std::vector<uint8_t>(7, 0);   // VERTEXES: one vertex and 3 bytes
    lumps[5].data = std::vector<uint8_t>(25, 0);  // SECTORS: less than one
    Load(lumps);
    EXPECT_EQ(DebugText(),
              "    Loaded 1 vertices, 0 sectors, 0 sides, 0 lines\n"
              "    Pruned 1 unused vertices at end\n");
    EXPECT_EQ(map_vertex_count, 0);
    EXPECT_EQ(sided_line_count, 0);
}

TEST_F(LevelLoadTest, OnlyVerticesAfterTheLastUsedOneArePruned)
{
    // The only linedef runs from vertex 1 to vertex 1. Vertex 2 is cut off the end, while the
    // equally unused vertex 0 stays, because removing it would shift the numbers that linedefs
    // refer to.
    Load(LevelWith(3, {{1, 1, 0, 0xFFFF}}));
    EXPECT_EQ(map_vertex_count, 2);
    EXPECT_FALSE(builder_vertices[0]->is_used_);
    EXPECT_TRUE(builder_linedefs[0]->zero_length_);
    EXPECT_EQ(builder_line_tips.size(), 0u);  // a zero-length linedef has no tips
}

TEST_F(LevelLoadTest, IllegalVertexAndSectorNumbersAreTheLevelsProblem)
{
    const struct
    {
        // A line lists start, end, right side and left side. Number 2 is the first one outside a
        // level of two vertices, and 65535 must be read as unsigned rather than as -1. A sector
        // number of 0xFFFF means no sector, so 65534 is the highest number that can be illegal.
        synthetic::Level level;
        const char *message;
    } cases[] = {
        {LevelWith(2, {{65535, 0, 0, 0xFFFF}}), "VXBSP: illegal vertex number #65535\n"},
        {LevelWith(2, {{0, 2, 0, 0xFFFF}}), "VXBSP: illegal vertex number #2\n"},
        {LevelWith(2, {{0, 1, 0, 0xFFFF}}, {65534}), "VXBSP: illegal sector number #65534\n"},
    };
    for (const auto &c : cases)
    {
        Load(c.level);
        EXPECT_EQ(LevelProblem(), c.message);
        EXPECT_TRUE(builder_line_tips.empty());  // nothing after the fault is done
        // The level is closed even though its loading stopped early, so that the next round starts
        // from empty lists.
        handbuilt::CloseSyntheticLevel();
    }
    // The next level starts without the last one's problem.
    Load(synthetic::TriangleRoom());
    EXPECT_FALSE(HasLevelProblem());
}

TEST_F(LevelLoadTest, SideNumbersBindLikeTheLevelLoader)
{
    // Three sidedefs: 0 and 1 in sector 0, 2 without a sector.
    Load(LevelWith(
        2,
        {{0, 1, 0xFFFF, 0xFFFF}, {0, 1, 7, 0xFFFF}, {0, 1, 1, 9}, {0, 1, 1, 0}, {0, 1, 2, 0xFFFF}},
        {0, 0, 0xFFFF}));
    struct Expected
    {
        int right, left;  // sidedef index, -1 for none
    };
    // With three sidedefs the last is 2. A missing right side becomes sidedef 0, and numbers
    // beyond the end become the last one: right 7 gives 2 and left 9 gives 2. A missing left side
    // stays missing.
    const Expected expected[] = {{0, -1}, {2, -1}, {1, 2}, {1, 0}, {2, -1}};
    for (size_t i = 0; i < std::size(expected); i++)
    {
        const BuilderLinedef *line = builder_linedefs[i];
        EXPECT_EQ(line->right_ ? line->right_->index_ : -1, expected[i].right) << "line " << i;
        EXPECT_EQ(line->left_ ? line->left_->index_ : -1, expected[i].left) << "line " << i;
    }
    EXPECT_EQ(sided_line_count, 5);
    EXPECT_EQ(builder_sidedefs[2]->sector_, nullptr);
}

TEST(SideBindingTest, OneRuleForLoaderAndBuilder)
{
    struct Case
    {
        int number;
        bool is_right;
        int count;
        BoundSide bound;
    };
    // An out-of-range number, negative ones included, binds to count - 1: 3 of 3 gives 2, and so
    // does -7. With no sidedefs that same formula gives -1, which is also the value for no side.
    // The second member tells these cases apart, so a caller can report why a side was changed.
    const Case cases[] = {
        {kNoSideNumber, true, 3, {0, kSideMissingRight}},
        {kNoSideNumber, false, 3, {-1, kSideAbsent}},
        {1, true, 3, {1, kSideAsNumbered}},
        {3, false, 3, {2, kSideOutOfRange}},
        {-7, true, 3, {2, kSideOutOfRange}},
        {0, true, 0, {-1, kSideOutOfRange}},
        {kNoSideNumber, true, 0, {-1, kSideMissingRight}},
    };
    for (const Case &c : cases)
    {
        const BoundSide bound = BindLinedefSide(c.number, c.is_right, c.count);
        EXPECT_EQ(bound.sidedef, c.bound.sidedef) << c.number << " of " << c.count;
        EXPECT_EQ(bound.binding, c.bound.binding) << c.number << " of " << c.count;
    }
}

TEST_F(LevelLoadTest, SelfReferencingAndPreciousLinedefs)
{
    synthetic::Level level = LevelWith(2,
                                       {{0, 1, 0, 1},                  // both sides without sector
                                        {0, 1, 2, 3},                  // both sides sector 0
                                        {0, 1, 2, 4},                  // sectors 0 and 1
                                        {0, 1, 2, 0xFFFF, 0, 0, 950},  // tag 950
                                        {0, 1, 2, 0xFFFF, 4, 0, 1000}},  // tag 1000, two-sided flag
                                       {0xFFFF, 0xFFFF, 0, 0, 1});
    // Sidedef 4 refers to sector 1, which would be an illegal number in a level with a single
    // sector.
    level.sector_count = 2;
    Load(level);
    const bool self_ref[] = {true, true, false, false, false};
    const bool precious[] = {true, true, false, true, false};
    for (size_t i = 0; i < 5; i++)
    {
        EXPECT_EQ(builder_linedefs[i]->self_ref_, self_ref[i]) << "line " << i;
        EXPECT_EQ(builder_linedefs[i]->is_precious_, precious[i]) << "line " << i;
    }
    EXPECT_TRUE(builder_linedefs[4]->two_sided_);
}

TEST_F(LevelLoadTest, LevelWithoutLinedefsLosesAllItsVertices)
{
    // With no linedef there is no last used vertex, so pruning runs down to the very first. The
    // three sides are the default ones of LevelWith.
    Load(LevelWith(5, {}));
    EXPECT_EQ(DebugText(),
              "    Loaded 5 vertices, 1 sectors, 3 sides, 0 lines\n"
              "    Pruned 5 unused vertices at end\n");
    EXPECT_EQ(map_vertex_count, 0);
    EXPECT_TRUE(builder_vertices.empty());
}

TEST_F(LevelLoadTest, HexenLevelIsRefused)
{
    // With the node lumps BEHAVIOR is the eleventh lump after the marker; without them, the
    // sixth.
    std::vector<synthetic::Lump> lumps = synthetic::LevelLumps(synthetic::TriangleRoom());
    // The added lumps are empty: the presence of the name BEHAVIOR decides the format, not its
    // content.
    for (const char *name : {"SEGS", "SSECTORS", "NODES", "REJECT", "BLOCKMAP", "BEHAVIOR"})
        lumps.push_back({name, {}});
    std::vector<synthetic::Lump> bare = synthetic::LevelLumps(synthetic::TriangleRoom());
    bare.push_back({"BEHAVIOR", {}});
    for (const auto &map : {lumps, bare})
    {
        Load(map);
        EXPECT_EQ(LevelProblem(), "VXBSP: Level MAP01 is Hexen format (not supported).\n");
        handbuilt::CloseSyntheticLevel();
    }
}

TEST_F(LevelLoadTest, OverlappingLinedefsGetNoTips)
{
    // Lines 0 and 2 share their ends (in opposite directions).
    Load(LevelWith(3, {{0, 1, 0, 0xFFFF}, {1, 2, 1, 0xFFFF}, {1, 0, 2, 0xFFFF}}));
    EXPECT_EQ(builder_linedefs[0]->overlap_, nullptr);
    EXPECT_EQ(builder_linedefs[1]->overlap_, nullptr);
    // The later line points to the earlier one it repeats, so the first of a group keeps a null
    // overlap_ and stands for the rest.
    EXPECT_EQ(builder_linedefs[2]->overlap_, builder_linedefs[0]);
    EXPECT_EQ(builder_line_tips.size(), 4u);
}

TEST_F(LevelLoadTest, LineTipsKeepAscendingAngleAndOpenSides)
{
    // Vertex 0 at the centre, lines leaving it to the east, north and west, and one coming
    // in from the south; only the north line has a sector on its right.
    synthetic::Level level;
    level.vertices = {{0, 0}, {64, 0}, {0, 64}, {-64, 0}, {0, -64}};
    // The order of the lines is mixed on purpose. Tips reach vertex 0 as 90, 0, 270 and 180
    // degrees, so the sorted insertion has to put one at the front, one at the end and one in the
    // middle.
    level.lines = {{0, 2, 0, 0xFFFF}, {0, 1, 1, 2}, {4, 0, 1, 0xFFFF}, {0, 3, 1, 1}};
    level.side_sectors = {0, 0xFFFF, 0};
    Load(level);

    std::vector<double> angles;
    std::vector<std::pair<bool, bool>> open;
    for (const LineTip *tip = builder_vertices[0]->tips_; tip != nullptr; tip = tip->next_)
    {
        angles.push_back(tip->angle_);
        open.push_back({tip->left_open_, tip->right_open_});
        if (tip->next_ != nullptr)
        {
            // The list is linked both ways, so an insertion in the middle must mend prev_ of the
            // following tip as well as the next_ links.
            EXPECT_EQ(tip->next_->prev_, tip);
        }
    }
    // Compared exactly, not within a tolerance: directions along the axes must give these angles
    // without rounding error.
    EXPECT_EQ(angles, (std::vector<double>{0.0, 90.0, 180.0, 270.0}));
    // East: left sidedef 2 (sector 0) open, right sidedef 1 without sector. North: right
    // open. West: sidedef 1 on both sides. South: the line arrives at the vertex, so its tip
    // points back south with its sides swapped (neither has a sector).
    EXPECT_EQ(open, (std::vector<std::pair<bool, bool>>{
                        {true, false}, {false, true}, {false, false}, {false, false}}));
}

TEST(ComputeAngleTest, DegreesCounterClockwiseFromEast)
{
    // The zero vector has no direction and yields 270, the same as due south. 1e-320 is so small
    // that dy / dx would overflow to infinity, and the angle must still come out as 90.
    const struct
    {
        double dx, dy, angle;
    } cases[] = {{1, 0, 0},   {0, 1, 90},   {-1, 0, 180},   {0, -1, 270},
                 {0, 0, 270}, {1, -1, 315}, {1e-320, 1, 90}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(ComputeAngle(c.dx, c.dy), c.angle) << c.dx << "," << c.dy;
    EXPECT_TRUE(IsNearlyZero(-0.0));
    // 4.9e-324 is the smallest positive double, so these two lines fix the limit at four such
    // steps: four still count as zero, five do not. NaN fails every comparison and so is not
    // nearly zero.
    EXPECT_TRUE(IsNearlyZero(4.9e-324 * 4));
    EXPECT_FALSE(IsNearlyZero(4.9e-324 * 5));
    EXPECT_FALSE(IsNearlyZero(std::nan("")));
}

TEST(OverlapTest, VerticesWithinATenThousandthMerge)
{
    // Vertices 1 and 3 lie 0.00005 from vertex 0, one along x and one along y, and merge into it.
    // Vertex 2 lies 0.0002 from vertex 0 and about 0.00015 from vertex 1, too far from either.
    const double positions[][2] = {{10, 10}, {10.00005, 10}, {10.0002, 10}, {10, 10.00005}};
    for (const auto &position : positions)
    {
        BuilderVertex *vertex = AddBuilderVertex();
        vertex->x_ = position[0];
        vertex->y_ = position[1];
    }
    BuilderLinedef *line = AddBuilderLinedef();
    // The line starts at a vertex that gets merged and ends at one that does not. Afterwards its
    // start must point to vertex 0, since later steps follow the linedef's pointers and not
    // overlap_.
    line->start_ = builder_vertices[3];
    line->end_ = builder_vertices[2];
    DetectOverlappingVertices();
    EXPECT_EQ(builder_vertices[0]->overlap_, nullptr);
    EXPECT_EQ(builder_vertices[1]->overlap_, builder_vertices[0]);
    EXPECT_EQ(builder_vertices[2]->overlap_, nullptr);
    EXPECT_EQ(builder_vertices[3]->overlap_, builder_vertices[0]);
    EXPECT_EQ(line->start_, builder_vertices[0]);
    EXPECT_EQ(line->end_, builder_vertices[2]);
    // A merged vertex must not collect tips of its own: they belong to the vertex it was merged
    // into. The assertion ends only the child process, so the lists here stay as they were.
    EXPECT_EXIT(AddTipToVertex(builder_vertices[1], 1, 0, true, true), ::testing::ExitedWithCode(1),
                "Assertion 'overlap_ == nullptr' failed \\(vxbsp/bsp_misc.cc:");
    FreeBuilderLevel();
}

TEST(RecordListTest, IndexesRestartAfterTheLevelIsFreed)
{
    AddBuilderVertex();
    AddBuilderSector();
    // Each kind of record is numbered on its own: the sector added in between does not move the
    // second vertex to 2.
    EXPECT_EQ(AddBuilderVertex()->index_, 1);
    FreeBuilderLevel();
    EXPECT_TRUE(builder_vertices.empty());
    // The record lists are global and outlive a level, so an index that went on counting after the
    // free would no longer match the record's place in its list.
    EXPECT_EQ(AddBuilderVertex()->index_, 0);
    EXPECT_EQ(AddBuilderSector()->index_, 0);
    EXPECT_EQ(AddBuilderLinedef()->index_, 0);
    EXPECT_EQ(AddBuilderSidedef()->index_, 0);
    const BuilderSeg *seg = AddBuilderSeg();
    EXPECT_EQ(seg->next_, nullptr);  // zero-filled
    FreeBuilderLevel();
    EXPECT_EXIT(BuilderFree(nullptr), ::testing::ExitedWithCode(1),
                "VXBSP: Trying to free a nullptr pointer\n");
}

TEST(RecordListTest, RecordsStayInPlaceAndComeBackZeroFilled)
{
    // More records than one chunk of the pool holds: none moves or overlaps another.
    constexpr int kCount = 3000;
    for (int i = 0; i < kCount; i++)
    {
        BuilderSeg *seg = AddBuilderSeg();
        seg->index_ = i;
        seg->p_length_ = i;
        // Each record points to itself. Had the pool moved its records when it grew, the copied
        // pointer would still hold the old address and the check below would fail.
        seg->partner_ = seg;
    }
    for (int i = 0; i < kCount; i++)
    {
        // Read back only after all 3000 have been added, so a later record that overlapped an
        // earlier one would have overwritten its values by now.
        const BuilderSeg *seg = builder_segs[i];
        ASSERT_TRUE(seg->index_ == i && seg->p_length_ == i && seg->partner_ == seg) << i;
    }
    FreeBuilderLevel();

    // The next level's records reuse that memory, and must not see the old values.
    for (int i = 0; i < kCount; i++)
    {
        const BuilderSeg *seg = AddBuilderSeg();
        ASSERT_TRUE(seg->index_ == 0 && seg->p_length_ == 0 && seg->partner_ == nullptr) << i;
    }
    EXPECT_EQ(builder_segs.size(), static_cast<size_t>(kCount));
    FreeBuilderLevel();
}

TEST(DegenerateVertexTest, MovesToTheNextWholeUnitTowardsTheSecondPoint)
{
    // The new vertex takes its index from this counter, not from the length of the list, and
    // raises it by one: 7 becomes the index and 8 the new count.
    map_vertex_count = 7;
    BuilderVertex first = {};
    BuilderVertex second = {};
    first.x_ = 10.2;
    first.y_ = 5;
    second.x_ = 10.2;
    second.y_ = 100;
    BuilderVertex *vertex = NewVertexDegenerate(&first, &second);
    EXPECT_EQ(vertex->index_, 7);
    EXPECT_EQ(map_vertex_count, 8);
    EXPECT_TRUE(vertex->is_used_);
    EXPECT_FALSE(vertex->is_new_);
    EXPECT_DOUBLE_EQ(vertex->x_, 10.2);
    // The direction from first to second is straight up, so y goes from 5 to the next whole unit,
    // 6, while x keeps its fraction of 10.2.
    EXPECT_DOUBLE_EQ(vertex->y_, 6);
    // With both points the same there is no direction to move in, which is fatal and not a problem
    // of the level.
    EXPECT_EXIT(NewVertexDegenerate(&first, &first), ::testing::ExitedWithCode(1),
                "VXBSP: NewVertexDegenerate: bad delta!\n");
    FreeBuilderLevel();
    // The counter was set by hand above, so the test puts it back for whatever runs next in this
    // process.
    map_vertex_count = 0;
}

// ---- UDMF -----------------------------------------------------------------------------------

TEST_F(LevelLoadTest, UdmfRoomReadsTheBspSubset)
{
    Load(UdmfLevel(synthetic::kUdmfRoom));
    EXPECT_EQ(current_level_format, kLevelFormatUDMF);
    // No line about pruning follows, because the three linedefs use all three vertices.
    EXPECT_EQ(DebugText(), "    Loaded 3 vertices, 1 sectors, 4 sides, 3 lines\n");
    EXPECT_EQ(map_vertex_count, 3);
    // UDMF coordinates may have a fraction, which has to survive loading; the 16-bit vertices of
    // the Doom format could not hold 64.5.
    EXPECT_DOUBLE_EQ(builder_vertices[2]->x_, 64.5);
    EXPECT_DOUBLE_EQ(builder_vertices[1]->y_, 64.0);
    const BuilderLinedef *diagonal = builder_linedefs[1];
    EXPECT_EQ(diagonal->start_, builder_vertices[1]);
    EXPECT_EQ(diagonal->type_, 11);
    EXPECT_TRUE(diagonal->two_sided_);
    EXPECT_EQ(diagonal->right_, builder_sidedefs[1]);
    EXPECT_EQ(builder_linedefs[2]->left_, builder_sidedefs[3]);
    EXPECT_EQ(builder_sidedefs[3]->sector_, nullptr);  // no sector key
    EXPECT_EQ(sided_line_count, 3);
}

// Each fault of the text stops the level's loading with its message and a second line that
// names the level and the line of the text where the fault lies; a text that ends inside a
// block or a statement says it is cut short, with its last line.
TEST_F(LevelLoadTest, UdmfFaultsStopTheLevelsLoadingAtTheirLine)
{
    const char *const kAtLine = "The TEXTMAP of level MAP01, line ";
    const char *const kCut = "The TEXTMAP of level MAP01 is cut short: it ends at line ";
    const struct
    {
        const char *text;
        const char *message;
        const char *where;
        int line;
    } cases[] = {
        {"thing\n{\nx = 1\n}", "VXBSP: Malformed TEXTMAP lump: missing ';'\n", kAtLine, 3},
        {"thing {\n x =\n }", "VXBSP: Malformed TEXTMAP lump: missing value\n", kAtLine, 3},
        {"\nthing { x 1; }", "VXBSP: Malformed TEXTMAP lump: missing '='\n", kAtLine, 2},
        {"thing {\n\n 5 = 1; }", "VXBSP: Malformed TEXTMAP lump: missing key\n", kAtLine, 3},
        {"thing { x = 1;\ny = 2;", "VXBSP: Malformed TEXTMAP lump: unclosed block\n", kCut, 2},
        {"thing\nx = 1; }", "VXBSP: Malformed TEXTMAP lump: missing '{'\n", kAtLine, 1},
        {"namespace = \"doom\"", "VXBSP: Malformed TEXTMAP lump: missing ';'\n", kAtLine, 1},
        {"namespace =", "VXBSP: Malformed TEXTMAP lump: missing ';'\n", kCut, 1},
        {"\n\n\"thing\" { }", "VXBSP: Malformed TEXTMAP lump.\n", kAtLine, 3},
        {"vertex { x = 0; y = 0; }\nlinedef {\nv1 = 0;\n}",
         "VXBSP: Linedef #0 is missing a vertex!\n", kAtLine, 4},
        {"vertex { x = 0; y = 0; }\nlinedef { v1 = 0;\nv2 = 1; }",
         "VXBSP: illegal vertex number #1\n", kAtLine, 3},
        {"sidedef {\nsector = 0; }", "VXBSP: illegal sector number #0\n", kAtLine, 2},
    };
    for (const auto &c : cases)
    {
        Load(UdmfLevel(c.text));
        // The message already ends in a line break, so the place forms the second line, closed by
        // the number and a full stop.
        EXPECT_EQ(LevelProblem(), c.message + std::string(c.where) + std::to_string(c.line) + ".\n")
            << c.text;
        handbuilt::CloseSyntheticLevel();
    }
    // A fault of the whole level, not of a line, keeps its own message.
    EXPECT_EXIT(
        {
            Load(UdmfLevel(
                "vertex { x = 40000.0; y = 0; } vertex { x = 0; y = 0; } linedef { v1 = 0; v2 = 1; }"));
            ExitWithLevelProblem();
        },
        ::testing::ExitedWithCode(1),
        "VXBSP: Level MAP01: vertex #0 at \\(40000.000,0.000\\) lies outside the node range");
}

TEST_F(LevelLoadTest, UdmfLumpLongerThanItsFileIsAReadError)
{
    std::vector<uint8_t> wad = synthetic::BuildWad(UdmfLevel(synthetic::kUdmfRoom));
    // The WAD header holds the directory's offset at byte 8. Entries take 16 bytes each, so adding
    // 16 skips the marker to reach TEXTMAP, and 4 more reaches its length field. 0x7FFFFFF0 is
    // nearly 2 GB but still positive as a signed 32-bit number.
    synthetic::Set32(wad, synthetic::Get32(wad, 8) + 16 + 4, 0x7FFFFFF0u);
    LoadBytes(wad);
    EXPECT_EQ(LevelProblem(), "VXBSP: Error reading TEXTMAP lump.\n");
}

// A Doom-format map lump whose directory length lies beyond the file is refused before any
// buffer of that length exists: the child may map only 64 MB more than it has.
TEST_F(LevelLoadTest, DoomLumpLongerThanItsFileIsAReadError)
{
    const struct
    {
        int lump;  // place in the level's lumps after the marker
        const char *message;
    } cases[] = {
        {2, "VXBSP: Error reading linedefs.\n"},
        {3, "VXBSP: Error reading sidedefs.\n"},
        {4, "VXBSP: Error reading vertices.\n"},
        {5, "VXBSP: Error reading sectors.\n"},
    };
    for (const auto &c : cases)
    {
        std::vector<uint8_t> wad =
            synthetic::BuildWad(synthetic::LevelLumps(synthetic::TriangleRoom()));
        // The length field again, this time of the entry c.lump places after the marker: for the
        // linedefs that is 16 * 2 + 4 = 36 bytes into the directory.
        synthetic::Set32(wad, synthetic::Get32(wad, 8) + 16 * c.lump + 4, 0x7FFFFFF0u);
        EXPECT_EXIT(
            {
                LimitAddressSpaceGrowth(64 << 20);
                LoadBytes(wad);
                ExitWithLevelProblem();
            },
            ::testing::ExitedWithCode(1), c.message)
            << c.message;
    }
}

// ---- Every Freedoom level, against an independent count ----------------------------------------

namespace
{
// What the loader must report and find, counted straight from the map lumps.
struct IndependentCount
{
    std::string expected_debug;
    // The counts start at zero because the struct serves twice: CountLevel fills one from the
    // lumps, and CheckFreedoomLevels fills another from the loaded records.
    int overlapping_vertices = 0;
    int overlapping_lines = 0;
    int zero_length_lines = 0;
    int self_referencing = 0;
    int sided_lines = 0;
};

uint16_t U16(const std::vector<uint8_t> &bytes, size_t offset)
{
    // WAD numbers are little-endian: the bytes 0x34 0x12 give 0x1234.
    return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

IndependentCount CountLevel(const nodecheck::WadImage &wad, const std::string &level)
{
    const int marker = nodecheck::FindEntry(wad, level);
    // Every level uses the same lump names, so the search is given the marker's place in order to
    // find the lumps of this level and not those of another.
    auto lump = [&](const char *name)
    { return nodecheck::EntryData(wad, nodecheck::FindEntry(wad, name, marker)); };
    const std::vector<uint8_t> vertexes = lump("VERTEXES");
    const std::vector<uint8_t> linedefs = lump("LINEDEFS");
    const std::vector<uint8_t> sidedefs = lump("SIDEDEFS");
    const std::vector<uint8_t> sectors = lump("SECTORS");
    // Whole entries only, as in the loader: 4 bytes for a vertex, 14 for a linedef, 30 for a
    // sidedef, and 26 for a sector below.
    const size_t vertex_count = vertexes.size() / 4, line_count = linedefs.size() / 14,
                 side_count = sidedefs.size() / 30;

    IndependentCount count;
    char text[200];
    std::snprintf(text, sizeof(text),
                  "    Loaded %zu vertices, %zu sectors, %zu sides, %zu lines\n", vertex_count,
                  sectors.size() / 26, side_count, line_count);
    count.expected_debug = text;

    // Starting at -1 makes a level without linedefs prune all its vertices: vertex_count - (-1 +
    // 1) is the full count.
    int last_used = -1;
    // Coordinates are signed, unlike vertex numbers. As they are whole numbers, the loader's
    // tolerance of a ten-thousandth comes to the same as plain equality, so exact keys in a map
    // are enough here.
    auto position = [&](int v)
    { return std::make_pair(int16_t(U16(vertexes, 4 * v)), int16_t(U16(vertexes, 4 * v + 2))); };
    std::map<std::pair<std::pair<int16_t, int16_t>, std::pair<int16_t, int16_t>>, int> line_ends;
    for (size_t i = 0; i < line_count; i++)
    {
        const int start = U16(linedefs, 14 * i), end = U16(linedefs, 14 * i + 2);
        last_used = std::max({last_used, start, end});
        auto key = std::make_pair(position(start), position(end));
        // The smaller end goes first, so two lines between the same places get one key whichever
        // way they run. Positions are used and not vertex numbers, because the loader merges
        // vertices that share a place.
        if (key.second < key.first)
            std::swap(key.first, key.second);
        // The first line at a key is not an overlap, only the repeats are: three lines on the same
        // ends count as two.
        if (line_ends[key]++ > 0)
            count.overlapping_lines++;
        if (key.first == key.second)
            count.zero_length_lines++;

        // The level loader's binding: a left side beyond the sidedefs is the last one.
        const int right = U16(linedefs, 14 * i + 10), left = U16(linedefs, 14 * i + 12);
        auto sector_of = [&](int side)
        {
            // A missing side, 0xFFFF, would also be turned into the last sidedef here, so callers
            // have to deal with it first. With no sidedefs the index would be -1, which is why
            // side_count is checked before each use.
            const int bound = side >= static_cast<int>(side_count) ? int(side_count) - 1 : side;
            return U16(sidedefs, 30 * bound + 28);
        };
        // A right side always binds to something as long as one sidedef exists, so either every
        // linedef of a level is sided or none is.
        if (side_count > 0)
            count.sided_lines++;
        if (side_count > 0 && left != 0xFFFF &&
            sector_of(right == 0xFFFF ? 0 : right) == sector_of(left))
            count.self_referencing++;
    }
    const int pruned = static_cast<int>(vertex_count) - (last_used + 1);
    if (pruned > 0)
    {
        std::snprintf(text, sizeof(text), "    Pruned %d unused vertices at end\n", pruned);
        count.expected_debug += text;
    }
    std::map<std::pair<int16_t, int16_t>, int> places;
    // Stops at the last used vertex, because the loader's list no longer holds the pruned ones
    // when its overlaps are counted.
    for (int v = 0; v <= last_used; v++)
    {
        if (places[position(v)]++ > 0)
            count.overlapping_vertices++;
    }
    return count;
}

void CheckFreedoomLevels(const char *file, size_t expected_levels)
{
    const std::string path = std::string(MORV_TEST_IWAD_DIR) + "/" + file;
    nodecheck::WadImage wad;
    std::string error;
    // The WAD is read a second time by the checker's own reader, so the expected counts do not
    // depend on the builder's WAD code.
    ASSERT_TRUE(nodecheck::LoadWadFile(path, &wad, &error)) << error;

    InitBuildSettings();
    OpenInputWad(path.c_str());
    ASSERT_EQ(static_cast<size_t>(CountInputLevels()), expected_levels);
    for (int level = 0; level < CountInputLevels(); level++)
    {
        const std::string name = cur_wad->LumpAt(cur_wad->LevelMarkerIndex(level))->Name();
        const IndependentCount expected = CountLevel(wad, name);

        // All levels write to the same temporary file, each from its start. A shorter report
        // leaves the tail of a longer one behind it, so the text is cut at the position reached by
        // this level.
        std::rewind(debug_file);
        LoadBuilderLevel(level);
        std::fflush(debug_file);
        // Taken before ReadFileText uses the same stream, while the position still marks the end
        // of what this level wrote.
        const long written = std::ftell(debug_file);
        std::string text = ReadFileText(debug_file).substr(0, static_cast<size_t>(written));

        IndependentCount found;
        for (const BuilderVertex *vertex : builder_vertices)
            found.overlapping_vertices += vertex->overlap_ != nullptr;
        for (const BuilderLinedef *line : builder_linedefs)
        {
            found.overlapping_lines += line->overlap_ != nullptr;
            found.zero_length_lines += line->zero_length_;
            found.self_referencing += line->self_ref_;
        }
        EXPECT_EQ(text, expected.expected_debug) << name;
        EXPECT_EQ(found.overlapping_vertices, expected.overlapping_vertices) << name;
        EXPECT_EQ(found.overlapping_lines, expected.overlapping_lines) << name;
        EXPECT_EQ(found.zero_length_lines, expected.zero_length_lines) << name;
        EXPECT_EQ(found.self_referencing, expected.self_referencing) << name;
        EXPECT_EQ(sided_line_count, expected.sided_lines) << name;
        // After pruning, the counter and the list must agree, since new vertices take their index
        // from the counter.
        EXPECT_EQ(map_vertex_count, static_cast<int>(builder_vertices.size())) << name;
        // Frees the records before the next level, whose indexes must start at 0 again.
        FreeBuilderLevel();
    }
    CloseNodeWads();
}
}  // namespace

TEST(FreedoomLevelLoadTest, EveryLevelAgreesWithAnIndependentCount)
{
    // This test does not use the fixture, so it has to supply debug_file itself before the first
    // load. One file serves both WADs.
    debug_file = std::tmpfile();
    // Four episodes of nine maps make 36; the second WAD numbers its maps from MAP01 to MAP32.
    CheckFreedoomLevels("freedoom1.wad", 36);
    CheckFreedoomLevels("freedoom2.wad", 32);
    std::fclose(debug_file);
    debug_file = nullptr;
}
