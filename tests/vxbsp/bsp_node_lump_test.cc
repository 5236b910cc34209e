// The GL node lump writer: the byte layout of the lump and the node file, compression,
// fixed-point rounding, partition halving, boxes, numbering and the writer's own checks.

#include "vxbsp/bsp_node_lump.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "vxbsp/bsp_level.h"
#include "vxbsp/bsp_misc.h"
#include "vxbsp/bsp_node.h"
#include "vxbsp/bsp_wad.h"
#include "vxbsp/hand_built_nodes.h"
#include "vxbsp/node_checker.h"
#include "vxbsp/synthetic_wad.h"
#include "vxbsp/temp_path.h"
#include "vxbsp/vxbsp.h"

using namespace vxbsp;
using synthetic::Put32;

namespace
{
// Asks googletest for the running test, so it works just inside a test or its fixture hooks;
// outside them current_test_info() is null. File names built from it keep the tests of this
// fixture from sharing files.
std::string TestName()
{
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// Writes node files for levels made in the test, with hand-built trees.
class NodeLumpWriterTest : public ::testing::Test
{
protected:
    // Runs after a failed ASSERT as well. LongBodyCompressesThroughManyBufferFulls has already
    // closed its level by then, so CloseSyntheticLevel must accept a second call in a row.
    void TearDown() override { handbuilt::CloseSyntheticLevel(); }

    // Source WAD of the levels, the node file opened, the first level loaded.
    void Start(const std::vector<synthetic::Level> &levels, bool compress = false)
    {
        // The lumps of the levels are joined in the order given, but level numbers follow the
        // sorted names. Level 0 is therefore the lowest name, which need not be the first element
        // of levels.
        std::vector<synthetic::Lump> lumps;
        for (const synthetic::Level &level : levels)
        {
            const std::vector<synthetic::Lump> one = synthetic::LevelLumps(level);
            lumps.insert(lumps.end(), one.begin(), one.end());
        }
        source_path_ = TempPath(TestName() + ".wad");
        node_path_ = TempPath(TestName() + ".xwa");
        synthetic::WriteBytes(source_path_, synthetic::BuildWad(lumps));
        handbuilt::LoadSyntheticLevel(source_path_, 0);
        // Assigned on every Start, so a test that asks for compression does not leave the global
        // setting on for the next one.
        build_settings.compress_lumps = compress;
        CreateNodeCacheWad(node_path_.c_str());
    }

    // Takes a sorted level number. The old level's builder records are released before the new
    // ones are loaded, so node and seg pointers from the previous level must not be used
    // afterwards.
    void LoadNext(int level)
    {
        FreeBuilderLevel();
        LoadBuilderLevel(level);
    }

    // Adds the XG_END marker, closes the WADs and then reads the file back from disk. Anything a
    // test still needs from the builder's records must be copied before this call.
    std::vector<uint8_t> Finish()
    {
        FinishNodeCacheWad();
        CloseNodeWads();
        return synthetic::ReadBytes(node_path_);
    }

    // The data of the node file's lump at directory index `index`.
    static std::vector<uint8_t> LumpData(const std::vector<uint8_t> &file, int index)
    {
        // A WAD header keeps the directory offset at byte 8, and a directory entry takes 16 bytes:
        // offset, size and an eight-byte name. With the directory at 80, index 1 is the entry at
        // 96. Index 0 is XG_START, so the first level saved has index 1.
        const size_t entry = synthetic::Get32(file, 8) + 16 * index;
        const size_t offset = synthetic::Get32(file, entry);
        const size_t size = synthetic::Get32(file, entry + 4);
        return std::vector<uint8_t>(file.begin() + offset, file.begin() + offset + size);
    }

    std::string source_path_;
    std::string node_path_;
};

// A seg takes 4 + 4 + 4 + 1 = 13 bytes with no padding after the side byte, which is why seg
// offsets are not multiples of 4. A seg without a partner passes kNoIndex. The end vertex is not
// stored.
void PutSeg(std::vector<uint8_t> &bytes, uint32_t start, uint32_t partner, uint32_t linedef,
            uint8_t side)
{
    Put32(bytes, start);
    Put32(bytes, partner);
    Put32(bytes, linedef);
    bytes.push_back(side);
}

void PutName(std::vector<uint8_t> &bytes, const char *name)
{
    std::string padded(name);
    // Directory names take exactly eight bytes, so MAP01 gets three zero bytes. A longer name
    // would be cut by the same call.
    padded.resize(8, '\0');
    bytes.insert(bytes.end(), padded.begin(), padded.end());
}

// The plain body of the triangle room: three map vertices, one subsector of three segs.
std::vector<uint8_t> TriangleBody()
{
    std::vector<uint8_t> body;
    Put32(body, 3);  // map vertices (the fourth is pruned)
    Put32(body, 0);  // new vertices
    Put32(body, 1);  // subsectors
    // A subsector is stored as nothing but its seg count. The segs must therefore follow in
    // subsector order, or a reader would give them to the wrong subsector.
    Put32(body, 3);
    Put32(body, 3);  // segs
    PutSeg(body, 0, kNoIndex, 0, 0);
    PutSeg(body, 1, kNoIndex, 1, 0);
    PutSeg(body, 2, kNoIndex, 2, 0);
    Put32(body, 0);  // nodes
    return body;
}

void BuildTriangleSubsector()
{
    // The segs have to be made in the order TriangleBody lists them, and numbered before saving,
    // because the writer compares index_ with the position it writes.
    handbuilt::MakeSubsector({{0, 0}, {1, 0}, {2, 0}});
    handbuilt::NumberAllSegs();
}

// The bytes Python's zlib inflates a stream to.
std::vector<uint8_t> InflateWithPython(const std::vector<uint8_t> &stream)
{
    const std::string in = TempPath(TestName() + ".z");
    const std::string out = TempPath(TestName() + ".inflated");
    synthetic::WriteBytes(in, stream);
    // Inflating with a separate program means an error shared by the writer and a reader of its
    // own cannot hide. It needs python3 on the path. zlib.decompress raises an error on a
    // truncated stream, which shows as a non-zero exit status here.
    const std::string command =
        "python3 -c 'import sys, zlib; sys.stdout.buffer.write(zlib.decompress("
        "open(sys.argv[1], \"rb\").read()))' " +
        in + " > " + out;
    EXPECT_EQ(std::system(command.c_str()), 0);
    return synthetic::ReadBytes(out);
}
}  // namespace

TEST_F(NodeLumpWriterTest, TriangleRoomGivesAByteExactPlainLumpAndNodeFile)
{
    Start({synthetic::TriangleRoom()});
    BuildTriangleSubsector();
    // A level with a single subsector has no partition, so the root is null and the node count in
    // the body is 0.
    SaveLevelNodeLump(nullptr);
    const std::vector<uint8_t> file = Finish();

    std::vector<uint8_t> lump = {'X', 'G', 'L', '3'};
    const std::vector<uint8_t> body = TriangleBody();
    lump.insert(lump.end(), body.begin(), body.end());
    // 4 bytes of magic, five counts of 4 bytes, one subsector of 4 and three segs of 13: 4 + 20 +
    // 4 + 39 = 67.
    ASSERT_EQ(lump.size(), 67u);

    std::vector<uint8_t> expected = {'P', 'W', 'A', 'D'};
    Put32(expected, 3);
    Put32(expected, 80);  // 12 + 67, padded to a multiple of 4
    expected.insert(expected.end(), lump.begin(), lump.end());
    // The padding byte moves the directory from 79 to 80 but is not part of the lump, whose
    // directory size stays 67.
    expected.push_back(0);
    for (const auto &[offset, size, name] :
         {std::make_tuple(0u, 0u, "XG_START"), std::make_tuple(12u, 67u, "MAP01"),
          std::make_tuple(0u, 0u, "XG_END")})
    {
        Put32(expected, offset);
        Put32(expected, size);
        PutName(expected, name);
    }
    EXPECT_EQ(file, expected);
}

TEST_F(NodeLumpWriterTest, CompressedLumpInflatesToThePlainBody)
{
    Start({synthetic::TriangleRoom()}, true);
    BuildTriangleSubsector();
    SaveLevelNodeLump(nullptr);
    const std::vector<uint8_t> lump = LumpData(Finish(), 1);
    // Stops the test before the fixed indexes below could run past a lump that is too short.
    ASSERT_GT(lump.size(), 6u);
    EXPECT_EQ(std::string(lump.begin(), lump.begin() + 4), "ZGL3");
    EXPECT_EQ(lump[4], 0x78);  // a zlib header
    // The four magic bytes stay uncompressed and the zlib stream starts right behind them. The
    // stream holds the body alone, without the magic.
    EXPECT_EQ(InflateWithPython(std::vector<uint8_t>(lump.begin() + 4, lump.end())),
              TriangleBody());
}

TEST_F(NodeLumpWriterTest, LongBodyCompressesThroughManyBufferFulls)
{
    // Two hundred rooms with partners and nodes: the compressed form fills the output
    // buffer several times and must still inflate to the plain body.
    std::vector<uint8_t> plain;
    // The plain pass must come first, since it supplies the body that the compressed pass is
    // compared with. Both passes use the same file names, so the level is closed before the second
    // Start.
    for (const bool compress : {false, true})
    {
        Start({synthetic::RowOfRooms(200)}, compress);
        BuilderNode *root = handbuilt::BuildRowOfRoomsTree(200);
        SaveLevelNodeLump(root);
        const std::vector<uint8_t> lump = LumpData(Finish(), 1);
        handbuilt::CloseSyntheticLevel();
        if (!compress)
        {
            plain.assign(lump.begin() + 4, lump.end());
            continue;
        }
        // Guards the purpose of the test: a much smaller result would no longer fill the output
        // buffer several times, and the comparison below would prove less.
        EXPECT_GT(lump.size(), 3000u);
        EXPECT_EQ(InflateWithPython(std::vector<uint8_t>(lump.begin() + 4, lump.end())), plain);
    }
}

TEST_F(NodeLumpWriterTest, NodesAreWrittenInPostOrderWithTheirBoxes)
{
    Start({synthetic::RowOfRooms(3)});
    BuilderNode *root = handbuilt::BuildRowOfRoomsTree(3);
    SaveLevelNodeLump(root);
    const int root_index = root->index_;  // the builder's records are freed at Finish
    const std::vector<uint8_t> lump = LumpData(Finish(), 1);

    // Body: 8 vertex bytes, 4 + 3 * 4 subsector bytes, 4 + 12 * 13 seg bytes, then nodes.
    const size_t nodes = 4 + 8 + 16 + 4 + 12 * 13;
    // A node takes 40 bytes: four partition words (16), eight 16-bit box values (16) and two child
    // words (8). Here nodes is 188, so the lump has 188 + 4 + 80 = 272 bytes.
    ASSERT_EQ(lump.size(), nodes + 4 + 2 * 40);
    EXPECT_EQ(synthetic::Get32(lump, nodes), 2u);
    EXPECT_EQ(root_index, 1);  // the root is the last node

    // Words 0 to 3 are the partition and words 8 and 9 the right and left child. Words 4 to 7 are
    // the boxes, which need the 16-bit reader below.
    auto node_word = [&](int node, int word)
    { return static_cast<int32_t>(synthetic::Get32(lump, nodes + 4 + 40 * node + 4 * word)); };
    auto box = [&](int node, int value)
    {
        // The boxes start 16 bytes into the node. The two bytes are joined low byte first and then
        // cast, so that 0xFFFF reads as -1 and not as 65535.
        const size_t at = nodes + 4 + 40 * node + 16 + 2 * value;
        return static_cast<int16_t>(lump[at] | (lump[at + 1] << 8));
    };
    // The root: the inner wall at x = 64, running down from y = 64.
    EXPECT_EQ(node_word(1, 0), 64 * 65536);
    EXPECT_EQ(node_word(1, 1), 64 * 65536);
    EXPECT_EQ(node_word(1, 2), 0);
    EXPECT_EQ(node_word(1, 3), -64 * 65536);
    // Right box (room 0), then left box (rooms 1 and 2): top, bottom, left, right.
    const int16_t root_boxes[8] = {65, -1, -1, 65, 65, -1, 63, 193};
    // The boxes reach one unit beyond the rooms on every side. Room 0 covers 0 to 64 and gives -1
    // to 65; rooms 1 and 2 cover x from 64 to 192 and give 63 to 193.
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(box(1, i), root_boxes[i]) << i;
    // A child word with the kChildIsSubsector bit holds a subsector index, and one without it a
    // node index. Subsectors count in the order the tree made them, here from the last room to the
    // first, so room 0 is subsector 2.
    EXPECT_EQ(static_cast<uint32_t>(node_word(1, 8)), kChildIsSubsector | 2);  // room 0
    EXPECT_EQ(node_word(1, 9), 0);                                             // node 0
    EXPECT_EQ(static_cast<uint32_t>(node_word(0, 8)), kChildIsSubsector | 1);  // room 1
    EXPECT_EQ(static_cast<uint32_t>(node_word(0, 9)), kChildIsSubsector | 0);  // room 2
}

TEST_F(NodeLumpWriterTest, LevelWithoutSidedLinedefsGetsAnEmptyLump)
{
    synthetic::Level level = synthetic::TriangleRoom();
    // 0xFFFF is the "no sidedef" value. With the right sides gone and the sidedefs cleared too, no
    // linedef can produce a seg.
    for (synthetic::Line &line : level.lines)
        line.right = 0xFFFF;
    level.side_sectors.clear();
    Start({level});
    EXPECT_EQ(sided_line_count, 0);
    SaveLevelNodeLump(nullptr);
    const std::vector<uint8_t> file = Finish();
    // Skips the 16 bytes of the XG_START entry. The level still gets its named entry, with size 0
    // and not even a magic.
    const size_t entry = synthetic::Get32(file, 8) + 16;
    EXPECT_EQ(synthetic::Get32(file, entry), 0u);
    EXPECT_EQ(synthetic::Get32(file, entry + 4), 0u);
    EXPECT_EQ(std::string(file.begin() + entry + 8, file.begin() + entry + 13), "MAP01");
    // No lump has data, so the directory follows the 12-byte header directly.
    EXPECT_EQ(synthetic::Get32(file, 8), 12u);
}

TEST_F(NodeLumpWriterTest, NodeFileIsACompleteWadAfterEveryLevel)
{
    synthetic::Level first = synthetic::TriangleRoom();
    synthetic::Level second = synthetic::RowOfRooms(2);
    synthetic::Level third = synthetic::TriangleRoom();
    first.name = "MAP03";
    second.name = "MAP01";
    third.name = "MAP02";
    Start({first, second, third});

    std::vector<std::string> names = {"XG_START"};
    // Level 0 is already loaded by Start and is loaded again here, so that every level takes the
    // same path. Sorted order makes MAP01, the row of two rooms, level 0, which is why that level
    // alone gets a tree with a node.
    for (int level = 0; level < CountInputLevels(); level++)
    {
        LoadNext(level);
        BuilderNode *root = nullptr;
        if (level == 0)
            root = handbuilt::BuildRowOfRoomsTree(2);
        else
            BuildTriangleSubsector();
        SaveLevelNodeLump(root);
        names.push_back(current_level_name);

        nodecheck::WadImage wad;
        std::string error;
        // The file is read while the writer still has it open, so header and directory must
        // already have reached the disk when SaveLevelNodeLump returns.
        ASSERT_TRUE(nodecheck::ParseWad(synthetic::ReadBytes(node_path_), &wad, &error)) << error;
        std::vector<std::string> found;
        for (const nodecheck::WadEntry &entry : wad.entries)
        {
            found.push_back(entry.name);
            EXPECT_EQ(entry.offset % 4, 0u);
        }
        EXPECT_EQ(found, names);
        EXPECT_EQ(wad.directory_offset % 4, 0u);
    }
    // XG_END is absent because Finish has not run yet.
    EXPECT_EQ(names, (std::vector<std::string>{"XG_START", "MAP01", "MAP02", "MAP03"}));
    Finish();
}

// Saves the level's lump with the node file unable to grow beyond 4 KiB.
void SaveWithFileSizeLimit(BuilderNode *root)
{
    // By default SIGXFSZ kills the process at the limit. Once it is ignored, the write fails with
    // an error instead and the writer's own error path can run.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = {};
    limit.rlim_cur = 4096;
    // Lowering the hard limit cannot be undone by an ordinary process, and it applies to every
    // file the process writes. Call this function from a death test's child process and nowhere
    // else.
    limit.rlim_max = 4096;
    setrlimit(RLIMIT_FSIZE, &limit);
    SaveLevelNodeLump(root);
}

TEST_F(NodeLumpWriterTest, FailedWritesStopTheBuildInsteadOfLeavingABrokenFile)
{
    // The size matters: 200 rooms have 800 segs, which alone take 10400 bytes and so pass the
    // 4096-byte limit.
    Start({synthetic::RowOfRooms(200)});
    BuilderNode *root = handbuilt::BuildRowOfRoomsTree(200);
    EXPECT_EXIT(SaveWithFileSizeLimit(root), ::testing::ExitedWithCode(1),
                "VXBSP: Error writing the node lump of MAP01.\n");
}

TEST(FixedPointTest, RoundsHalvesAwayFromZeroAndRefusesWhatDoesNotFit)
{
    const struct
    {
        double value;
        int32_t fixed;
    } cases[] = {{-0.5, -32768},        {0.00001, 1},       {1.5 / 65536, 2},
                 {-1.5 / 65536, -2},    {2.5 / 65536, 3},   {0.4 / 65536, 0},
                 {-32768.0, INT32_MIN}, {64.0, 64 * 65536}, {-0.00001, -1}};
    // Dividing by 65536 is exact in a double, so 2.5 / 65536 is a true half; it becomes 3, where
    // rounding to even would give 2. 0.00001 scales to about 0.66 and becomes 1.
    for (const auto &c : cases)
    {
        EXPECT_TRUE(FitsFixedPoint(c.value)) << c.value;
        EXPECT_EQ(ToFixedPoint(c.value), c.fixed) << c.value;
    }
    // 32768.0 scales to 2147483648, one more than an int32_t holds. NaN compares false with
    // everything, so a check that looks for values outside the range would let it through.
    for (const double value : {32768.0, 40000.0, -32768.00001, 1e300, std::nan("")})
        EXPECT_FALSE(FitsFixedPoint(value)) << value;
    // Scales to about 2147483646.7 and rounds to INT32_MAX, the largest value that still fits.
    EXPECT_TRUE(FitsFixedPoint(32767.99998));

    const int32_t box_cases[][2] = {
        {40000, 32767}, {-40000, -32768}, {32767, 32767}, {-32769, -32768}, {100, 100}};
    for (const auto &c : box_cases)
        EXPECT_EQ(ClampToBoxRange(c[0]), c[1]) << c[0];
}

TEST(NodePartitionTest, LongPartitionsAreHalvedOnce)
{
    struct Case
    {
        double start_x, start_y, end_x, end_y;
        int side;
        double x, y, dx, dy;
    };
    const Case cases[] = {
        {-20000, 0, 20000, 0, 0, -20000, 0, 20000, 0},
        {-20000, 0, 20000, 0, 1, 20000, 0, -20000, 0},
        {0, -16000, 10, 16767, 0, 0, -16000, 5, 16383.5},
        {0, 0, 32766, 100, 0, 0, 0, 32766, 100},  // exactly 32766: kept
        {5, 5, -65530, 40000, 1, -65530, 40000, 32767.5, -19997.5},
    };
    // A length of 32767 on one axis is halved and 32766 is not. Both components are halved
    // together to keep the direction, so 10 by 32767 becomes 5 by 16383.5. The last case halves
    // 65535 to 32767.5 and stops there, although that is still above 32766.
    for (const Case &c : cases)
    {
        BuilderVertex start = {}, end = {};
        start.x_ = c.start_x;
        start.y_ = c.start_y;
        end.x_ = c.end_x;
        end.y_ = c.end_y;
        BuilderLinedef line = {};
        line.start_ = &start;
        line.end_ = &end;
        BuilderSeg part = {};
        part.linedef_ = &line;
        // Side 1 runs the partition from the linedef's end to its start, so both the origin and
        // the sign of the deltas change.
        part.side_ = c.side;
        BuilderNode node = {};
        SetNodePartition(&node, &part);
        EXPECT_EQ(node.partition_x_, c.x);
        EXPECT_EQ(node.partition_y_, c.y);
        EXPECT_EQ(node.partition_dx_, c.dx);
        EXPECT_EQ(node.partition_dy_, c.dy);
    }
    // A miniseg has no linedef to take a partition from, so choosing one ends the build with an
    // assertion.
    BuilderSeg miniseg = {};
    BuilderNode node = {};
    EXPECT_EXIT(SetNodePartition(&node, &miniseg), ::testing::ExitedWithCode(1),
                "Assertion 'part->linedef_' failed \\(vxbsp/bsp_node.cc:");
}

TEST_F(NodeLumpWriterTest, BoxesBeyondSixteenBitsAreClampedNotWrapped)
{
    Start({synthetic::RowOfRooms(2)});
    BuilderNode *root = handbuilt::BuildRowOfRoomsTree(2);
    // The bounds are changed after the tree is built, and the writer takes them as they stand. Cut
    // to 16 bits, -40000 would turn into 25536 and 70000 into 4464.
    root->right_.bounds_[kBoundMinX] = -40000;
    root->left_.bounds_[kBoundMaxX] = 70000;
    SaveLevelNodeLump(root);
    const std::vector<uint8_t> lump = LumpData(Finish(), 1);
    // The single node is the last 40 bytes of the lump, and its boxes follow 16 bytes of
    // partition.
    const size_t boxes = lump.size() - 40 + 16;
    auto box = [&](int value)
    { return static_cast<int16_t>(lump[boxes + 2 * value] | (lump[boxes + 2 * value + 1] << 8)); };
    EXPECT_EQ(box(2), -32768);  // right box, left side
    EXPECT_EQ(box(7), 32767);   // left box, right side
}

TEST_F(NodeLumpWriterTest, CoordinatesBeyondSixteenSixteenAreRefused)
{
    Start({synthetic::RowOfRooms(2)});
    BuilderNode *root = handbuilt::BuildRowOfRoomsTree(2);
    BuilderVertex *vertex = AddBuilderVertex();
    vertex->is_new_ = true;
    vertex->index_ = 0;
    vertex->x_ = 40000;
    vertex->y_ = 8;
    // The count is raised by hand to match the added vertex and its index 0, so the range check is
    // what stops the writer.
    new_vertex_count = 1;
    EXPECT_EXIT(SaveLevelNodeLump(root), ::testing::ExitedWithCode(1),
                "VXBSP: New vertex #0 at \\(40000.000,8.000\\) does not fit 16.16 fixed point");
    // The death test ran in a child process, so this level is still intact. The vertex must be
    // brought back into range, or the writer would stop there before it reaches the partition.
    vertex->x_ = 8;
    root->partition_x_ = 33000;
    EXPECT_EXIT(SaveLevelNodeLump(root), ::testing::ExitedWithCode(1),
                "VXBSP: Partition of node 0 \\(33000.000,64.000 by 0.000,-64.000\\) does not fit");
}

TEST_F(NodeLumpWriterTest, NumberingFaultsStopTheWriter)
{
    Start({synthetic::RowOfRooms(2)});
    BuilderNode *root = handbuilt::BuildRowOfRoomsTree(2);

    // Each fault below is tried in a child process and undone here before the next, because the
    // writer stops at the first one it finds. An index of -1 marks a seg that no subsector has
    // numbered.
    builder_segs[5]->index_ = -1;
    EXPECT_EXIT(SaveLevelNodeLump(root), ::testing::ExitedWithCode(1),
                "VXBSP: Seg 5 never reached a subsector!\n");
    // Each room has four segs, so seg 5 is the second one of subsector 1. The message gives the
    // expected position first and the stored index second.
    builder_segs[5]->index_ = 9;
    EXPECT_EXIT(SaveLevelNodeLump(root), ::testing::ExitedWithCode(1),
                "VXBSP: PutZSubsecs: seg index mismatch in sub 1 \\(5 != 9\\)\n");
    builder_segs[5]->index_ = 5;

    // The walk over subsector 0 finds four segs while the stored count says three.
    builder_subsectors[0]->seg_count_ = 3;
    EXPECT_EXIT(SaveLevelNodeLump(root), ::testing::ExitedWithCode(1),
                "VXBSP: PutZSubsecs: miscounted segs in sub 0 \\(4 != 3\\)\n");
    builder_subsectors[0]->seg_count_ = 4;

    // A ninth seg in the list that no subsector holds: the subsectors account for 8 segs and the
    // list has 9.
    AddBuilderSeg()->index_ = 8;
    EXPECT_EXIT(SaveLevelNodeLump(root), ::testing::ExitedWithCode(1),
                "VXBSP: PutZSubsecs miscounted segs \\(8 != 9\\)\n");
    builder_segs.pop_back();  // its record goes back with the level's records

    // The seg list is sorted before it is written, so only a list changed afterwards can
    // reach the seg check.
    EXPECT_EXIT(
        {
            xwa_wad->BeginWrite();
            BeginNodeCompression(xwa_wad->NewLump("MAP01", -1));
            std::swap(builder_segs[0], builder_segs[1]);
            PutXGL3Segs();
        },
        ::testing::ExitedWithCode(1), "VXBSP: PutXGL3Segs: seg index mismatch \\(1 != 0\\)\n");

    // The extra node is in the list but not in the tree, so the walk from the root writes one node
    // where two were announced.
    AddBuilderNode();
    EXPECT_EXIT(SaveLevelNodeLump(root), ::testing::ExitedWithCode(1),
                "VXBSP: PutZNodes miscounted \\(1 != 2\\)\n");
    builder_nodes.pop_back();
    root->left_.child_subsector_ = nullptr;
    EXPECT_EXIT(SaveLevelNodeLump(root), ::testing::ExitedWithCode(1),
                "VXBSP: Bad left child in V5 node 0\n");
    // The left child is still missing too, yet the message names the right one, because the right
    // child is checked first.
    root->right_.child_subsector_ = nullptr;
    EXPECT_EXIT(SaveLevelNodeLump(root), ::testing::ExitedWithCode(1),
                "VXBSP: Bad right child in V5 node 0\n");
}
