// The node builder's entry points around the level builds: settings, the source WAD, the
// node file's markers, closing, and the start-up screen lines.

#include "vxbsp/vxbsp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kri/file.h"
#include "vxbsp/bsp_level.h"
#include "vxbsp/bsp_misc.h"
#include "vxbsp/bsp_wad.h"
#include "vxbsp/node_checker.h"
#include "vxbsp/synthetic_wad.h"
#include "vxbsp/temp_path.h"

namespace
{
// Drives the node builder through its entry points and checks what they leave in its globals, in
// the node file and on stderr. The builder's settings and open WADs are global, so tests that open
// WADs in their own process end with CloseNodeWads. The start-up hook takes a plain function, so
// the captured lines go to this shared vector.
std::vector<std::string> startup_lines;
void CaptureStartupLine(const char *text)
{
    startup_lines.push_back(text);
}
}  // namespace

TEST(NodeBuilderEntryTest, SettingsAreResetForEveryBuild)
{
    // Both values differ from the expected ones, so the checks pass only if InitBuildSettings
    // writes both fields.
    vxbsp::build_settings = {false, 3};
    InitBuildSettings();
    EXPECT_TRUE(vxbsp::build_settings.compress_lumps);
    EXPECT_EQ(vxbsp::build_settings.split_cost_factor, 11);
}

TEST(NodeBuilderEntryTest, NodeFileHoldsOnlyTheMarkersWithoutLevels)
{
    EXPECT_EQ(CountInputLevels(), 0);
    const std::string path = TempPath("markers.xwa");
    CreateNodeCacheWad(path.c_str());
    nodecheck::WadImage wad;
    std::string error;
    // The file is read back while the builder still has it open, so the start marker must already
    // be on disk.
    ASSERT_TRUE(nodecheck::LoadWadFile(path, &wad, &error)) << error;
    ASSERT_EQ(wad.entries.size(), 1u);
    EXPECT_EQ(wad.entries[0].name, "XG_START");

    FinishNodeCacheWad();
    CloseNodeWads();
    EXPECT_EQ(vxbsp::xwa_wad, nullptr);
    ASSERT_TRUE(nodecheck::LoadWadFile(path, &wad, &error)) << error;
    ASSERT_EQ(wad.entries.size(), 2u);
    EXPECT_EQ(wad.entries[1].name, "XG_END");
    // The markers carry no data: a 12-byte header and two directory entries of 16 bytes make 44.
    EXPECT_EQ(wad.bytes.size(), 12u + 32u);
}

TEST(NodeBuilderEntryTest, SourceFromMemoryAndStartupLines)
{
    const std::vector<uint8_t> bytes =
        synthetic::BuildWad(synthetic::LevelLumps(synthetic::TriangleRoom()));
    MemFile file(bytes.data(), static_cast<int>(bytes.size()));
    OpenInputWadFromMemory("inner.wad", &file);
    EXPECT_EQ(CountInputLevels(), 1);

    SetNodeBuilderStartupMessageHook(CaptureStartupLine);
    // The hook must be set before this call, which reports the level under its marker's name.
    vxbsp::LoadBuilderLevel(0);
    SetNodeBuilderStartupMessageHook(nullptr);
    EXPECT_EQ(startup_lines, std::vector<std::string>{"Building nodes for MAP01\n"});
    EXPECT_EQ(vxbsp::builder_linedefs.size(), 3u);

    vxbsp::FreeBuilderLevel();
    CloseNodeWads();
    // Closing also forgets the source, so the level count falls back to 0.
    EXPECT_EQ(vxbsp::cur_wad, nullptr);
    EXPECT_EQ(CountInputLevels(), 0);
}

TEST(NodeBuilderEntryTest, FilesThatCannotBeOpenedOrCreatedAreFatal)
{
    // TempPath puts its prefix before the folder name, giving a folder that does not exist, so
    // both opening and creating fail. EXPECT_EXIT runs each call in a child process, and the test
    // itself survives the exit.
    const std::string missing = TempPath("no_such_folder/source.wad");
    EXPECT_EXIT(OpenInputWad(missing.c_str()), ::testing::ExitedWithCode(1),
                "VXBSP: Cannot open file: .*no_such_folder/source.wad\n");
    EXPECT_EXIT(OpenInputWadFromMemory("packed.wad", nullptr), ::testing::ExitedWithCode(1),
                "VXBSP: Cannot open file from memory: packed.wad\n");
    EXPECT_EXIT(CreateNodeCacheWad(missing.c_str()), ::testing::ExitedWithCode(1),
                "VXBSP: Cannot create file: .*no_such_folder/source.wad\n");
}
