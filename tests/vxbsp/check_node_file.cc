// check_node_file SOURCE.wad NODES.xwa: checks a node file against its source WAD with the
// independent node checker and lists every problem. Exit status 0 when there is none.

#include <cstdio>
#include <string>

#include "vxbsp/node_checker.h"

int main(int argc, char **argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s SOURCE.wad NODES.xwa\n", argv[0]);
        return 2;
    }
    nodecheck::WadImage source;
    nodecheck::WadImage nodes;
    std::string error;
    if (!nodecheck::LoadWadFile(argv[1], &source, &error) ||
        !nodecheck::LoadWadFile(argv[2], &nodes, &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    const std::vector<nodecheck::Problem> problems = nodecheck::CheckNodeFile(source, nodes);
    std::fputs(nodecheck::DescribeProblems(problems).c_str(), stdout);
    std::printf("%zu problem(s)\n", problems.size());
    return problems.empty() ? 0 : 1;
}
