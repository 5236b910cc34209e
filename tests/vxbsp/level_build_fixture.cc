/*
 * Takes a synthetic level through a whole build and back. The level becomes a source WAD on disk,
 * the builder turns it into a node file, and the checker compares that file with the same WAD
 * built again in memory. Messages travel through one static pointer, so two captures must not
 * overlap.
 */
#include "vxbsp/level_build.h"

#include <gtest/gtest.h>

#include "kri/message.h"
#include "vxbsp/temp_path.h"
#include "vxbsp/vxbsp.h"

std::string *ConsoleCapture::text_ = nullptr;

ConsoleCapture::ConsoleCapture()
{
    // Set before the sink is installed, because the lambda captures nothing and appends through
    // this pointer.
    text_ = &captured_;
    SetConsoleMessageSink([](const char *text) { *text_ += text; });
}

ConsoleCapture::~ConsoleCapture()
{
    SetConsoleMessageSink(nullptr);
}

LevelBuild BuildSyntheticLevel(const synthetic::Level &level, const std::string &name)
{
    LevelBuild build;
    const std::string source = TempPath(name + ".wad");
    build.path = TempPath(name + ".xwa");
    synthetic::WriteBytes(source, synthetic::BuildWad(synthetic::LevelLumps(level)));
    ConsoleCapture capture;
    InitBuildSettings();
    OpenInputWad(source.c_str());
    CreateNodeCacheWad(build.path.c_str());
    build.status = BuildLevelNodes(0);
    FinishNodeCacheWad();
    CloseNodeWads();
    build.messages = capture.Text();
    return build;
}

std::vector<nodecheck::Problem> CheckBuild(const synthetic::Level &level, const LevelBuild &build)
{
    nodecheck::WadImage source;
    nodecheck::WadImage nodes;
    std::string error;
    EXPECT_TRUE(
        nodecheck::ParseWad(synthetic::BuildWad(synthetic::LevelLumps(level)), &source, &error));
    EXPECT_TRUE(nodecheck::LoadWadFile(build.path, &nodes, &error)) << error;
    return nodecheck::CheckNodeFile(source, nodes);
}
