// The independent node checker: it accepts good node files (written by the builder's lump
// writer from trees built by hand) and rejects each kind of fault injected into them.

#include "vxbsp/node_checker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "vxbsp/bsp_misc.h"
#include "vxbsp/bsp_node_lump.h"
#include "vxbsp/hand_built_nodes.h"
#include "vxbsp/synthetic_wad.h"
#include "vxbsp/temp_path.h"
#include "vxbsp/vxbsp.h"

using nodecheck::CheckNodeLump;
using nodecheck::DescribeProblems;
using nodecheck::HasProblem;
using nodecheck::MapGeometry;
using nodecheck::ProblemKind;
using synthetic::Get32;
using synthetic::Set32;

namespace
{
// A source WAD and its node file, written with a hand-built tree.
struct GoodFile
{
    nodecheck::WadImage source;
    nodecheck::WadImage nodes;
    MapGeometry map;
    std::vector<uint8_t> lump;  // the level's node lump
};

// `rooms` of 0 means the L-shaped room, -1 the triangle room; otherwise a row of rooms.
GoodFile WriteGoodFile(int rooms, bool compress = false)
{
    const synthetic::Level level = rooms == 0    ? synthetic::LShapedRoom()
                                   : rooms == -1 ? synthetic::TriangleRoom()
                                                 : synthetic::RowOfRooms(rooms);
    // The arguments go into the file names, so a plain and a compressed file of the same map do
    // not share a path: three rooms give checker_3 and checker_3z.
    const std::string name = "checker_" + std::to_string(rooms) + (compress ? "z" : "");
    const std::string source = TempPath(name + ".wad");
    const std::string nodes = TempPath(name + ".xwa");
    synthetic::WriteBytes(source, synthetic::BuildWad(synthetic::LevelLumps(level)));

    handbuilt::LoadSyntheticLevel(source);
    // This setting is global and outlives the call, so it is assigned on each call, also when
    // false; otherwise a compressed run would leak into the next plain one. It has to be set
    // before SaveLevelNodeLump below.
    vxbsp::build_settings.compress_lumps = compress;
    CreateNodeCacheWad(nodes.c_str());
    // The root stays null for the two single-room shapes: their one subsector needs no node to
    // split it.
    vxbsp::BuilderNode *root = nullptr;
    if (rooms > 0)
    {
        root = handbuilt::BuildRowOfRoomsTree(rooms);
    }
    else
    {
        // All lines of the level, in order and seen from side 0, become the segs of one subsector.
        // That is a sound result for the triangle, but for the L-shaped room it gives a subsector
        // that is not convex, which a test below depends on.
        std::vector<std::pair<int, int>> segs;
        for (size_t line = 0; line < level.lines.size(); line++)
            segs.push_back({static_cast<int>(line), 0});
        handbuilt::MakeSubsector(segs);
        handbuilt::NumberAllSegs();
    }
    vxbsp::SaveLevelNodeLump(root);
    FinishNodeCacheWad();
    handbuilt::CloseSyntheticLevel();

    GoodFile file;
    std::string error;
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns one. After a failure the caller still gets a GoodFile,
    // perhaps half filled.
    EXPECT_TRUE(nodecheck::LoadWadFile(source, &file.source, &error)) << error;
    EXPECT_TRUE(nodecheck::LoadWadFile(nodes, &file.nodes, &error)) << error;
    EXPECT_TRUE(nodecheck::ReadDoomMap(file.source, "MAP01", &file.map, &error)) << error;
    // Entry 1 of the node WAD is the level's lump; the broken-file test below edits the same
    // entry.
    file.lump = nodecheck::EntryData(file.nodes, 1);
    return file;
}

// Byte offsets of the sections of a plain ("XGL3") lump.
struct Sections
{
    size_t subsectors, segs, nodes;

    explicit Sections(const std::vector<uint8_t> &lump)
    {
        // The section starts after the magic (4 bytes), two 32-bit counts (8 bytes) and the
        // vertices stored in the lump, 8 bytes each, whose number is the second count, at offset
        // 8.
        subsectors = 4 + 8 + 8 * Get32(lump, 8);
        // Each section opens with its own 32-bit count, hence the 4 here and below. With 3
        // subsectors and 12 segs, segs lies 4 + 12 = 16 bytes after subsectors, and nodes 4 + 156
        // = 160 bytes after segs.
        segs = subsectors + 4 + 4 * Get32(lump, subsectors);
        nodes = segs + 4 + 13 * Get32(lump, segs);
    }
    size_t SubsectorCount(int subsector) const { return subsectors + 4 + 4 * subsector; }
    // A seg takes 13 bytes: three 32-bit fields and one side byte at offset 12. The side must be
    // written as a single byte, since Set32 there would run into the start vertex of the next seg.
    size_t Seg(int seg, int field) const { return segs + 4 + 13 * seg + 4 * field; }
    // A node takes ten 32-bit words: four for the partition line, two for each child's box (four
    // 16-bit edges) and one for each child.
    size_t Node(int node, int word) const { return nodes + 4 + 40 * node + 4 * word; }
};

// Seg fields and node words.
constexpr int kSegStart = 0, kSegPartner = 1, kSegLinedef = 2, kSegSide = 3;
constexpr int kNodeY = 1, kNodeDy = 3, kNodeRightBox = 4, kNodeRightChild = 8, kNodeLeftChild = 9;

void SwapBlocks(std::vector<uint8_t> &lump, size_t a, size_t b, size_t size)
{
    // The two blocks must not overlap and must lie inside the lump; nothing here checks it.
    for (size_t i = 0; i < size; i++)
        std::swap(lump[a + i], lump[b + i]);
}
}  // namespace

TEST(NodeCheckerTest, AcceptsGoodFiles)
{
    // Shape 0 is left out because its single subsector is not convex and would be rejected.
    for (const int rooms : {-1, 1, 2, 3})
    {
        for (const bool compress : {false, true})
        {
            const GoodFile file = WriteGoodFile(rooms, compress);
            const std::vector<nodecheck::Problem> problems =
                nodecheck::CheckNodeFile(file.source, file.nodes);
            EXPECT_TRUE(problems.empty()) << rooms << " rooms:\n" << DescribeProblems(problems);
        }
    }
}

// In the row of three rooms, subsector 0 is room 2 (segs 0-3), 1 is room 1 (segs 4-7) and 2
// is room 0 (segs 8-11); each room's segs run from its left side clockwise. Node 0 splits
// rooms 1 and 2; node 1, the root, splits room 0 from node 0. Segs 0 and 6, and 4 and 10,
// are partners.
TEST(NodeCheckerTest, RejectsEachInjectedFault)
{
    const GoodFile good = WriteGoodFile(3);
    const Sections at(good.lump);
    // The faults below patch fixed seg, subsector and node numbers, so the test stops here if the
    // layout is not the expected three rooms of four segs.
    ASSERT_EQ(Get32(good.lump, at.segs), 12u);

    struct Fault
    {
        const char *what;
        ProblemKind kind;
        std::function<void(std::vector<uint8_t> &)> inject;
    };
    // The order matters: the entry at index 16 is used again after the loop, so new faults belong
    // after it.
    const Fault faults[] = {
        {"lump cut short", nodecheck::kProblemParse,
         [](std::vector<uint8_t> &lump) { lump.pop_back(); }},
        {"a byte after the nodes", nodecheck::kProblemParse,
         [](std::vector<uint8_t> &lump) { lump.push_back(0); }},
        {"seg count beyond the lump", nodecheck::kProblemParse,
         [&](std::vector<uint8_t> &lump) { Set32(lump, at.segs, 1000); }},
        {"unknown magic", nodecheck::kProblemParse,
         [](std::vector<uint8_t> &lump) { lump[0] = 'Q'; }},
        {"subsector counts do not add up", nodecheck::kProblemSegCount,
         [&](std::vector<uint8_t> &lump) { Set32(lump, at.SubsectorCount(0), 3); }},
        {"left child beyond the nodes", nodecheck::kProblemBadChild,
         [&](std::vector<uint8_t> &lump) { Set32(lump, at.Node(1, kNodeLeftChild), 5); }},
        {"right child beyond the subsectors", nodecheck::kProblemBadChild,
         [&](std::vector<uint8_t> &lump)
         { Set32(lump, at.Node(0, kNodeRightChild), vxbsp::kChildIsSubsector | 7); }},
        {"partner beyond the segs", nodecheck::kProblemBadPartner,
         [&](std::vector<uint8_t> &lump) { Set32(lump, at.Seg(0, kSegPartner), 99); }},
        {"partner that names another seg", nodecheck::kProblemBadPartner,
         [&](std::vector<uint8_t> &lump) { Set32(lump, at.Seg(0, kSegPartner), 5); }},
        {"start vertex beyond the vertices", nodecheck::kProblemBadVertex,
         [&](std::vector<uint8_t> &lump) { Set32(lump, at.Seg(1, kSegStart), 1000); }},
        {"linedef beyond the map", nodecheck::kProblemBadLinedef,
         [&](std::vector<uint8_t> &lump) { Set32(lump, at.Seg(1, kSegLinedef), 999); }},
        {"back side of a one-sided line", nodecheck::kProblemBadLinedef,
         [&](std::vector<uint8_t> &lump) { lump[at.Seg(1, kSegSide)] = 1; }},
        {"a subsector of one seg, which ends where it starts", nodecheck::kProblemSubsector,
         [&](std::vector<uint8_t> &lump)
         {
             // The counts change from 4, 4, 4 to 1, 7, 4. Their sum is still 12, so the total
             // agrees with the seg count and the fault lies in the shape of the subsectors alone.
             Set32(lump, at.SubsectorCount(0), 1);
             Set32(lump, at.SubsectorCount(1), 7);
         }},
        {"seg end off its line", nodecheck::kProblemOffLine,
         [&](std::vector<uint8_t> &lump) { Set32(lump, at.Seg(6, kSegStart), 7); }},
        {"miniseg on no partition", nodecheck::kProblemOffLine,
         [&](std::vector<uint8_t> &lump) { Set32(lump, at.Seg(1, kSegLinedef), vxbsp::kNoIndex); }},
        {"nodes numbered root first", nodecheck::kProblemNumbering,
         [&](std::vector<uint8_t> &lump)
         {
             // The root moves to record 0 and its child to record 1. The root's left child still
             // says 0, which would now be the root itself, so it is pointed at 1.
             SwapBlocks(lump, at.Node(0, 0), at.Node(1, 0), 40);
             Set32(lump, at.Node(0, kNodeLeftChild), 1);
         }},
        {"subsectors numbered right first", nodecheck::kProblemNumbering,
         [&](std::vector<uint8_t> &lump)
         {
             // Both subsectors have four segs, so swapping their blocks leaves the subsector
             // counts right. Old segs 0-3 become 4-7 and the reverse.
             SwapBlocks(lump, at.Seg(0, 0), at.Seg(4, 0), 4 * 13);
             // The pair 0 and 6 is now 4 and 2, and the pair 4 and 10 is now 0 and 10. Both ends
             // of each pair are rewritten so that partners still name each other.
             Set32(lump, at.Seg(2, kSegPartner), 4);  // the moved partners
             Set32(lump, at.Seg(4, kSegPartner), 2);
             Set32(lump, at.Seg(0, kSegPartner), 10);
             Set32(lump, at.Seg(10, kSegPartner), 0);
             // The children follow their rooms, so the tree describes the same geometry and
             // differs just in having the right subsector numbered before the left.
             Set32(lump, at.Node(0, kNodeRightChild), vxbsp::kChildIsSubsector | 0);
             Set32(lump, at.Node(0, kNodeLeftChild), vxbsp::kChildIsSubsector | 1);
         }},
        {"partition facing the other way", nodecheck::kProblemWrongSide,
         [&](std::vector<uint8_t> &lump)
         {
             // Coordinates are 16.16 fixed point, so the line now starts at y 0 and runs up 64
             // units. Its x and dx are kept, as are the children, which therefore end up on the
             // wrong sides.
             Set32(lump, at.Node(0, kNodeY), 0);
             Set32(lump, at.Node(0, kNodeDy), 64 * 65536);
         }},
        {"box smaller than its subsector", nodecheck::kProblemBox,
         [&](std::vector<uint8_t> &lump)
         {
             // Box edges are 16-bit values, so the fourth one starts 6 bytes into the box. This
             // writes its low byte.
             lump[at.Node(1, kNodeRightBox) + 6] = 30;  // the right edge of the right box
         }},
    };

    for (const Fault &fault : faults)
    {
        // Each fault gets a fresh copy, so faults do not pile up.
        std::vector<uint8_t> lump = good.lump;
        fault.inject(lump);
        const std::vector<nodecheck::Problem> problems = CheckNodeLump(good.map, lump);
        // One fault may cause several problems; the test asks that the expected kind is among
        // them.
        EXPECT_TRUE(HasProblem(problems, fault.kind)) << fault.what << ":\n"
                                                      << DescribeProblems(problems);
    }

    // The reordered subsectors are otherwise a sound description of the map.
    std::vector<uint8_t> reordered = good.lump;
    faults[16].inject(reordered);
    const std::vector<nodecheck::Problem> problems = CheckNodeLump(good.map, reordered);
    // Exactly one problem shows that the partners and children were all adjusted; a missed one
    // would add a second.
    ASSERT_EQ(problems.size(), 1u) << DescribeProblems(problems);
}

TEST(NodeCheckerTest, RejectsASubsectorThatIsNotConvex)
{
    const GoodFile file = WriteGoodFile(0);
    nodecheck::CheckOptions options;
    options.location_points = 0;  // points of the notch would fail too
    const std::vector<nodecheck::Problem> problems = CheckNodeLump(file.map, file.lump, options);
    ASSERT_EQ(problems.size(), 1u) << DescribeProblems(problems);
    EXPECT_EQ(problems[0].kind, nodecheck::kProblemSubsector);
}

TEST(NodeCheckerTest, PointsInsideSectorsAreLocatedInTheirSubsectors)
{
    const GoodFile file = WriteGoodFile(4);
    int located = 0;
    nodecheck::CheckOptions options;
    options.located_points = &located;
    EXPECT_EQ(DescribeProblems(CheckNodeLump(file.map, file.lump, options)), "");
    // A clean result would mean little if hardly any points had been tried, so the count needs a
    // floor.
    EXPECT_GT(located, 300);

    // The root's partition moved 32 units: points between the two lines are walked to the
    // wrong side.
    std::vector<uint8_t> moved = file.lump;
    // Nodes are the last section and the root is the last node, so its record is the final 40
    // bytes. Word 0 of it is the partition's x.
    const size_t root = moved.size() - 40;
    Set32(moved, root, Get32(moved, root) + (32u << 16));
    EXPECT_TRUE(HasProblem(CheckNodeLump(file.map, moved), nodecheck::kProblemLocation));
}

TEST(NodeCheckerTest, RejectsLinesNotCoveredBySegs)
{
    const GoodFile file = WriteGoodFile(2);
    // From here the map is altered and the lump is not, so the two disagree about which lines
    // exist.
    MapGeometry map = file.map;
    map.vertices.push_back({500, 500});
    map.vertices.push_back({600, 500});
    // The indices name the two vertices just added, so this wall stands apart from the rooms and
    // has no seg.
    map.lines.push_back({static_cast<int>(map.vertices.size()) - 2,
                         static_cast<int>(map.vertices.size()) - 1, 0, -1});
    // A duplicate of an existing line and a zero-length line need no segs.
    map.lines.push_back({map.lines[0].end, map.lines[0].start, 0, -1});
    map.lines.push_back({3, 3, 0, -1});
    const std::vector<nodecheck::Problem> problems = CheckNodeLump(map, file.lump);
    // One problem, for the separate wall, also proves that the duplicate and the zero-length line
    // raise none.
    ASSERT_EQ(problems.size(), 1u) << DescribeProblems(problems);
    EXPECT_EQ(problems[0].kind, nodecheck::kProblemCoverage);

    // A back side that the map gives the inner wall but no seg covers.
    MapGeometry with_back = file.map;
    // Starting again from the unaltered map keeps the lines added above from causing the expected
    // problem.
    with_back.lines[synthetic::TopLine(0)].left_side = 0;
    EXPECT_TRUE(HasProblem(CheckNodeLump(with_back, file.lump), nodecheck::kProblemCoverage));
}

TEST(NodeCheckerTest, RejectsABrokenNodeFile)
{
    GoodFile file = WriteGoodFile(2);
    // The unedited file must pass first, so that the failures below come from the edits. Each edit
    // is made to its own copy.
    EXPECT_TRUE(nodecheck::CheckNodeFile(file.source, file.nodes).empty());

    nodecheck::WadImage renamed = file.nodes;
    renamed.entries[1].name = "MAP02";
    EXPECT_TRUE(
        HasProblem(nodecheck::CheckNodeFile(file.source, renamed), nodecheck::kProblemFile));

    nodecheck::WadImage unmarked = file.nodes;
    unmarked.entries.pop_back();
    EXPECT_TRUE(
        HasProblem(nodecheck::CheckNodeFile(file.source, unmarked), nodecheck::kProblemFile));

    nodecheck::WadImage emptied = file.nodes;
    // The entry keeps its name and place in the directory but has no data.
    emptied.entries[1].size = 0;
    emptied.entries[1].offset = 0;
    EXPECT_TRUE(
        HasProblem(nodecheck::CheckNodeFile(file.source, emptied), nodecheck::kProblemFile));
}

TEST(NodeCheckerTest, ReadsEveryFreedoomMap)
{
    for (const auto &[file, count] :
         {std::make_pair("freedoom1.wad", 36u), std::make_pair("freedoom2.wad", 32u)})
    {
        nodecheck::WadImage wad;
        std::string error;
        // ASSERT ends the whole test if a WAD cannot be loaded, so the second file is not tried
        // after a failure of the first.
        ASSERT_TRUE(
            nodecheck::LoadWadFile(std::string(MORV_TEST_IWAD_DIR) + "/" + file, &wad, &error))
            << error;
        const std::vector<std::string> levels = nodecheck::SourceLevels(wad);
        ASSERT_EQ(levels.size(), count) << file;
        // The names must come in string order, such as MAP09 before MAP10.
        EXPECT_TRUE(std::is_sorted(levels.begin(), levels.end()));
        for (const std::string &level : levels)
        {
            MapGeometry map;
            // EXPECT lets the loop go on, so one run reports every level that cannot be read.
            EXPECT_TRUE(nodecheck::ReadDoomMap(wad, level, &map, &error)) << level << ": " << error;
            EXPECT_GT(map.lines.size(), 0u) << level;
            EXPECT_GT(map.sidedef_count, 0) << level;
        }
    }
}
