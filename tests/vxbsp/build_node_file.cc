// build_node_file SOURCE.wad NODES.xwa: builds the node file of a WAD with the node builder,
// driving its entry points as the program does, and prints per level the numbers of nodes,
// subsectors and segs, then the totals and the wall time. Exit status 1 when a level's build
// failed (a subsector that does not close). Used by the node benchmark (bench/nodes).

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "kri/message.h"
#include "vxbsp/node_checker.h"
#include "vxbsp/vxbsp.h"

namespace
{
// Counts of one node lump, read back from the file with the independent checker's reader.
struct LumpCounts
{
    uint32_t nodes = 0;
    uint32_t subsectors = 0;
    uint32_t segs = 0;
};

uint32_t Read32(const std::vector<uint8_t> &body, size_t offset)
{
    return offset + 4 <= body.size()
               ? uint32_t(body[offset]) | (uint32_t(body[offset + 1]) << 8) |
                     (uint32_t(body[offset + 2]) << 16) | (uint32_t(body[offset + 3]) << 24)
               : 0;
}

LumpCounts CountLump(const std::vector<uint8_t> &lump)
{
    LumpCounts counts;
    std::vector<uint8_t> body;
    std::string error;
    if (lump.empty() || !nodecheck::NodeLumpBody(lump, &body, &error))
        return counts;
    size_t at = 4;
    at += 4 + size_t(Read32(body, at)) * 8;
    counts.subsectors = Read32(body, at);
    at += 4 + size_t(counts.subsectors) * 4;
    counts.segs = Read32(body, at);
    at += 4 + size_t(counts.segs) * 13;
    counts.nodes = Read32(body, at);
    return counts;
}
}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s SOURCE.wad NODES.xwa\n", argv[0]);
        return 2;
    }
    SetConsoleMessageSink([](const char *text) { std::fputs(text, stderr); });
    const auto start = std::chrono::steady_clock::now();
    InitBuildSettings();
    OpenInputWad(argv[1]);
    CreateNodeCacheWad(argv[2]);
    int failed = 0;
    const int levels = CountInputLevels();
    for (int level = 0; level < levels; level++)
        failed += BuildLevelNodes(level) != 0 ? 1 : 0;
    FinishNodeCacheWad();
    CloseNodeWads();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    nodecheck::WadImage nodes;
    std::string error;
    if (!nodecheck::LoadWadFile(argv[2], &nodes, &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    LumpCounts total;
    for (size_t i = 1; i + 1 < nodes.entries.size(); i++)
    {
        const LumpCounts counts = CountLump(nodecheck::EntryData(nodes, static_cast<int>(i)));
        std::printf("%-8s nodes %6u  subsectors %6u  segs %6u\n", nodes.entries[i].name.c_str(),
                    counts.nodes, counts.subsectors, counts.segs);
        total.nodes += counts.nodes;
        total.subsectors += counts.subsectors;
        total.segs += counts.segs;
    }
    std::printf("TOTAL levels %d  nodes %u  subsectors %u  segs %u  failed %d  seconds %.3f\n",
                levels, total.nodes, total.subsectors, total.segs, failed, seconds);
    return failed > 0 ? 1 : 0;
}
