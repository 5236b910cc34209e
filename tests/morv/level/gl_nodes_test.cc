// GL node lumps of the Freedoom levels: the plain and the compressed form of a level load the
// same records, and lumps cut short or with bytes flipped either load or end with one of the
// loader's fatal messages, never with a crash or a hang.

#include "morv/level/gl_nodes.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "morv/data/data_files.h"
#include "morv/images/image_test_support.h"
#include "morv/level/level_test_support.h"
#include "morv/test_support.h"
#include "morv/world/level_records.h"

namespace
{
std::string Inflate(const std::string &compressed)
{
    std::string body(compressed.size() * 8, '\0');
    for (;;)
    {
        uLongf size = body.size();
        const int result =
            uncompress(reinterpret_cast<Bytef *>(&body[0]), &size,
                       reinterpret_cast<const Bytef *>(compressed.data()), compressed.size());
        if (result != Z_BUF_ERROR)
        {
            body.resize(size);
            return body;
        }
        body.resize(body.size() * 2);
    }
}

// The node lumps of the node file, by level, in file order.
std::vector<std::pair<std::string, std::string>> NodeLumps(const std::string &node_file)
{
    const TestWad wad = ReadTestWad(node_file);
    std::vector<std::pair<std::string, std::string>> lumps;
    bool inside = false;
    for (const TestWadLump &lump : wad.lumps)
    {
        if (lump.name == "XG_START" || lump.name == "XG_END")
            inside = lump.name == "XG_START";
        else if (inside)
            lumps.push_back({lump.name, wad.Data(lump)});
    }
    return lumps;
}

void LoadNodes(const std::string &lump)
{
    ReleaseNodeRecords();
    LoadXGL3NodesFromBytes(reinterpret_cast<const uint8_t *>(lump.data()),
                           static_cast<int>(lump.size()));
}

// The node records with pointers as indexes, to compare two loads.
std::vector<double> NodeRecordFigures()
{
    std::vector<double> figures;
    const auto vertex = [&figures](const Vertex *v)
    {
        figures.push_back(v->x);
        figures.push_back(v->y);
    };
    const auto index = [](const void *p, const void *base, size_t size)
    {
        return p == nullptr ? -1.0
                            : static_cast<double>(
                                  (static_cast<const char *>(p) - static_cast<const char *>(base)) /
                                  static_cast<ptrdiff_t>(size));
    };
    for (int i = 0; i < total_level_segs; i++)
    {
        const Seg &seg = level_segs[i];
        vertex(seg.vert1);
        vertex(seg.vert2);
        for (const double value :
             {static_cast<double>(seg.angle), static_cast<double>(seg.length),
              static_cast<double>(seg.offset), static_cast<double>(seg.side),
              static_cast<double>(seg.miniseg), index(seg.partner, level_segs, sizeof(Seg)),
              index(seg.linedef, level_lines, sizeof(line_t)),
              index(seg.sidedef, level_sides, sizeof(side_t)),
              index(seg.front_sector, level_sectors, sizeof(sector_t)),
              index(seg.back_sector, level_sectors, sizeof(sector_t)),
              index(seg.sub_next, level_segs, sizeof(Seg)),
              index(seg.front_subsector, level_subsectors, sizeof(Subsector))})
            figures.push_back(value);
    }
    for (int i = 0; i < total_level_subsectors; i++)
    {
        const Subsector &subsector = level_subsectors[i];
        figures.push_back(index(subsector.sector, level_sectors, sizeof(sector_t)));
        figures.push_back(index(subsector.segs, level_segs, sizeof(Seg)));
        figures.push_back(index(subsector.sec_next, level_subsectors, sizeof(Subsector)));
        for (int corner = 0; corner < 4; corner++)
            figures.push_back(subsector.bbox[corner]);
    }
    for (int i = 0; i < total_level_nodes; i++)
    {
        const BspNode &node = level_nodes[i];
        for (const float value : {node.x, node.y, node.dx, node.dy, node.length})
            figures.push_back(value);
        for (int child = 0; child < 2; child++)
        {
            figures.push_back(node.children[child]);
            for (int corner = 0; corner < 4; corner++)
                figures.push_back(node.bbox[child][corner]);
        }
    }
    figures.push_back(root_node);
    return figures;
}

class GLNodesTest : public LevelSuiteTest
{
protected:
    static void TearDownTestSuite()
    {
        StopProgramData();
        LevelSuiteTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        const std::string iwad = InstalledIwad("freedoom2.wad");
        if (iwad.empty())
            GTEST_SKIP() << "freedoom2.wad is not installed";
        if (data_files.empty())
            StartProgramData(iwad, {}, cache_->Path());
    }

};


TEST_F(GLNodesTest, PlainAndCompressedFormsLoadTheSameRecords)
{
    for (const auto &[level, lump] : NodeLumps(data_files.back()->name_))
    {
        SCOPED_TRACE(level);
        ASSERT_EQ(lump.compare(0, 4, "ZGL3"), 0);
        LoadTestLevel(level);
        LoadNodes(lump);  // as the set-up loaded it, before line grouping completed the segs
        const std::vector<double> compressed = NodeRecordFigures();
        LoadNodes("XGL3" + Inflate(lump.substr(4)));
        EXPECT_EQ(NodeRecordFigures(), compressed);
    }
}

// How a child process ended: its exit status (-1 for a signal, -2 for a hang) and what it
// wrote to the standard error.
struct ChildResult
{
    int status;
    std::string error_text;
};

ChildResult RunInChild(const std::string &lump)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return {-3, "no pipe"};
    const pid_t child = fork();
    if (child == 0)
    {
        close(pipe_ends[0]);
        dup2(pipe_ends[1], 2);
        alarm(20);
        LoadNodes(lump);
        std::_Exit(0);
    }
    close(pipe_ends[1]);
    std::string text;
    char buffer[512];
    ssize_t got;
    while ((got = read(pipe_ends[0], buffer, sizeof(buffer))) > 0)
        text.append(buffer, static_cast<size_t>(got));
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status))
        return {WTERMSIG(status) == SIGALRM ? -2 : -1, text};
    return {WEXITSTATUS(status), text};
}

bool IsLoaderMessage(const std::string &text)
{
    return text.rfind("LoadXGL3Nodes: ", 0) == 0 || text.rfind("Bad GWA file: ", 0) == 0;
}

// Every node lump of freedoom2, plain and compressed, cut at a random length and with bytes
// flipped at random, each load in a child process (which costs a fork: the fuzz target
// gl_nodes sweeps far more inputs in-process): each load ends cleanly or with one of the
// loader's messages.
TEST_F(GLNodesTest, DamagedLumpsLoadOrStopWithTheLoadersMessage)
{
    std::mt19937 random(2026);
    int failures = 0;
    for (const auto &[level, lump] : NodeLumps(data_files.back()->name_))
    {
        LoadTestLevel(level);
        const std::string plain = "XGL3" + Inflate(lump.substr(4));
        std::vector<std::pair<std::string, std::string>> cases;  // kind, bytes
        constexpr int kCuts = 1;
        for (int i = 0; i < kCuts; i++)
        {
            const size_t at = random() % plain.size();
            cases.push_back({"cut plain", plain.substr(0, at)});
            cases.push_back({"cut compressed", lump.substr(0, at * lump.size() / plain.size())});
        }
        for (int i = 0; i < 1; i++)
        {
            std::string flipped = plain;
            for (int f = 0; f < 4; f++)
                flipped[4 + random() % (flipped.size() - 4)] ^=
                    static_cast<char>(1 << (random() % 8));
            cases.push_back({"flipped", flipped});
        }
        for (const auto &[kind, bytes] : cases)
        {
            const ChildResult result = RunInChild(bytes);
            const bool fine =
                result.status == 0 || (result.status == 1 && IsLoaderMessage(result.error_text));
            if (!fine && failures++ < 10)
                ADD_FAILURE() << level << " " << kind << " of " << bytes.size() << " bytes: status "
                              << result.status << ": " << result.error_text;
            if (kind == "cut compressed" && bytes.size() >= 12)
                EXPECT_EQ(result.error_text, "LoadXGL3Nodes: Failed to decompress ZGL3 nodes!\n")
                    << level << " cut at " << bytes.size();
        }
    }
    EXPECT_EQ(failures, 0);
}
}  // namespace
