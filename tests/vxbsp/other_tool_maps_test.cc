// Node builds of maps written by a map-generating script language (tests/vxbsp/maps, see the
// README there), map lumps only, checked by the independent checker. Before their mends the
// builder left in each what the README lists: subsectors of one seg (a seg of zero length) for
// the walls of a sector drawn inside out and for a lone wall in the void, a side no seg covered,
// and, where thin wall sectors cross without vertices, subsectors that did not close.

#include <gtest/gtest.h>

#include <string>

#include "vxbsp/level_build.h"
#include "vxbsp/node_checker.h"
#include "vxbsp/temp_path.h"
#include "vxbsp/vxbsp.h"

namespace
{
std::string MapPath(const std::string &name)
{
    return std::string(MORV_SOURCE_DIR) + "/tests/vxbsp/maps/" + name + ".wad";
}

struct MapBuild
{
    int status = -1;
    std::string messages;
    std::vector<nodecheck::Problem> problems;
    int located_points = 0;
};

// Builds the first level of the WAD as the program does and checks the node file.
MapBuild BuildAndCheckMap(const std::string &name)
{
    MapBuild build;
    const std::string source = MapPath(name);
    const std::string nodes_path = TempPath(name + ".xwa");
    {
        ConsoleCapture capture;
        InitBuildSettings();
        OpenInputWad(source.c_str());
        CreateNodeCacheWad(nodes_path.c_str());
        build.status = BuildLevelNodes(0);
        FinishNodeCacheWad();
        CloseNodeWads();
        build.messages = capture.Text();
    }
    nodecheck::WadImage source_wad;
    nodecheck::WadImage nodes;
    std::string error;
    EXPECT_TRUE(nodecheck::LoadWadFile(source, &source_wad, &error)) << error;
    EXPECT_TRUE(nodecheck::LoadWadFile(nodes_path, &nodes, &error)) << error;
    nodecheck::CheckOptions options;
    options.located_points = &build.located_points;
    build.problems = nodecheck::CheckNodeFile(source_wad, nodes, options);
    return build;
}

TEST(OtherToolMapsTest, NodesCloseEverySubsectorAndCoverEveryWall)
{
    for (const char *name : {"two-counters", "choice-test", "labyrinth"})
    {
        SCOPED_TRACE(name);
        const MapBuild build = BuildAndCheckMap(name);
        EXPECT_EQ(build.status, 0);
        EXPECT_EQ(build.messages.find("is not closed"), std::string::npos) << build.messages;
        EXPECT_EQ(nodecheck::DescribeProblems(build.problems), "");
        // Points were placed and found in subsectors that hold them.
        EXPECT_GT(build.located_points, 10);
    }
}

}  // namespace
