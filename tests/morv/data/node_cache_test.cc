// The node cache driver: a cache file per WAD with levels, built once under a temporary
// name and reused, added as a data file after all the others.

#include "morv/data/node_cache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <string>
#include <vector>

#include "kri/file.h"
#include "kri/filesystem.h"
#include "morv/core/directories.h"
#include "morv/data/data_files.h"
#include "morv/data/wad_directory.h"
#include "morv/data_file_fixture.h"
#include "morv/test_support.h"

namespace
{
// Drives the node cache from registered WADs to finished cache files and checks what ends up on
// disk, in data_files and in the message log. A test writes a WAD into its own folder, and
// ProcessWads clears the shared data-file state and loads the WAD. BuildNodesForAllWads then
// builds or reuses the cache file and appends it to data_files, where it follows the WAD at index
// 1. CachePathOf works out the expected name from the key of a loaded file, so it can be called
// only after ProcessWads.
class NodeCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetDataFileState();
        // cache_directory is a global. Pointing it into this test's own folder keeps a cache file
        // of one test from being reused by another.
        cache_directory = folder_.Join("cache");
        mkdir(cache_directory.c_str(), 0755);
    }
    void TearDown() override { ResetDataFileState(); }

    // Registers and processes the WADs, as start-up does before the node cache.
    void ProcessWads(const std::vector<std::string> &paths)
    {
        // Starting from an empty list gives the first path index 0. It also lets a test call this
        // twice to play a second start-up, with the cache folder still on disk.
        ResetDataFileState();
        for (const std::string &path : paths)
            RegisterDataFile(path, kDataFilePWad);
        ProcessAllDataFiles();
    }

    // The index must be that of a processed file, since the key is computed from its data_files
    // entry. The same content gives the same path after a reset.
    std::string CachePathOf(int file) const
    {
        return cache_directory + "/level-" + NodeCacheKey(data_files[file]) + ".xwa";
    }

    TemporaryFolder folder_;
};

TEST_F(NodeCacheTest, BuiltOnceThenReusedUntouched)
{
    const std::string wad = WriteWad(folder_.Join("level.wad"), "PWAD", SquareRoomLevel("MAP01"));
    ProcessWads({wad});
    const std::string cache = CachePathOf(0);
    {
        MessageCapture messages;
        DebugCapture debug;
        BuildNodesForAllWads();
        // Position 0 means the message is the first text printed, not merely present somewhere.
        EXPECT_EQ(messages.Text().find("Building XGL nodes for: " + wad + "\n"), 0u)
            << messages.Text();
        const std::string text = debug.Text();
        // The last item is spelled as std::string because a braced list in a range-for needs one
        // element type, and the concatenations before it are std::string already.
        for (const std::string &line :
             {"XWA filename: " + cache + "\n", "# source: '" + wad + "'\n",
              "#   dest: '" + cache + "'\n", std::string("VX_BuildNodes: FINISHED\n")})
            EXPECT_NE(text.find(line), std::string::npos) << line << text;
    }
    // This is an ASSERT because the next lines index element 1: the WAD is 0 and the cache file is
    // appended after it.
    ASSERT_EQ(data_files.size(), 2u);
    EXPECT_EQ(data_files[1]->kind_, kDataFileXWad);
    EXPECT_EQ(data_files[1]->name_, cache);
    EXPECT_TRUE(TestPathExists(cache));
    EXPECT_FALSE(TestPathExists(cache + kNodeCacheTemporarySuffix));
    // The level's node lump is found in the node namespace.
    EXPECT_GE(CheckNodeLumpNumberForName("MAP01"), 0);

    // Content and modification time are both kept, since a needless rebuild could well write the
    // same bytes again.
    const std::string bytes = ReadTextFile(cache);
    struct stat before;
    ASSERT_EQ(stat(cache.c_str(), &before), 0);

    // Second start-up with the same WAD: the key is unchanged, so the existing file is found and
    // no build message appears.
    ProcessWads({wad});
    {
        MessageCapture messages;
        BuildNodesForAllWads();
        EXPECT_EQ(messages.Text().find("Building XGL nodes"), std::string::npos);
    }
    ASSERT_EQ(data_files.size(), 2u);
    EXPECT_EQ(data_files[1]->name_, cache);
    struct stat after;
    ASSERT_EQ(stat(cache.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    // A rewrite within the same second would show only in the nanoseconds.
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(ReadTextFile(cache), bytes);
}

TEST_F(NodeCacheTest, WadWithoutLevelsGetsNoFile)
{
    const std::string wad = WriteWad(folder_.Join("graphics.wad"), "PWAD", {{"BFGGA0", "b"}});
    ProcessWads({wad});
    MessageCapture messages;
    // An empty path means there was nothing to build, and the full run below then appends no data
    // file.
    EXPECT_EQ(VX_BuildNodes(data_files[0]), "");
    BuildNodesForAllWads();
    EXPECT_EQ(data_files.size(), 1u);
    EXPECT_EQ(messages.Text(), "");
    std::vector<DirectoryItem> items;
    // The listing itself must succeed, or a folder that could not be read would pass for an empty
    // one.
    ASSERT_TRUE(ListDirectory(items, cache_directory, "*.*"));
    EXPECT_TRUE(items.empty());
}

TEST_F(NodeCacheTest, WadInsideAPackageIsBuiltFromItsMemoryCopy)
{
    const std::string bytes = BuildWad("PWAD", SquareRoomLevel("E1M1"));
    DataFile *df = new DataFile("inner/level.wad", kDataFilePackWad);
    // The name matches nothing the test wrote to disk. The bytes come from the MemFile, which has
    // to be in file_ before ProcessFile reads the WAD.
    df->file_ = new MemFile(reinterpret_cast<const uint8_t *>(bytes.data()),
                            static_cast<int>(bytes.size()), true);
    ProcessFile(df);
    MessageCapture messages;
    BuildNodesForAllWads();
    EXPECT_EQ(messages.Text().find("Building XGL nodes for: inner/level.wad\n"), 0u);
    ASSERT_EQ(data_files.size(), 2u);
    EXPECT_EQ(data_files[1]->name_, CachePathOf(0));
    EXPECT_GE(CheckNodeLumpNumberForName("E1M1"), 0);
}

TEST_F(NodeCacheTest, StaleTemporaryFileIsReplaced)
{
    const std::string wad = WriteWad(folder_.Join("level.wad"), "PWAD", SquareRoomLevel("MAP01"));
    ProcessWads({wad});
    const std::string cache = CachePathOf(0);
    WriteTextFile(cache + kNodeCacheTemporarySuffix, "half a node file");
    // The returned path is the final name. Had the build appended to the leftover, the file would
    // start with "half" instead of "PWAD".
    EXPECT_EQ(VX_BuildNodes(data_files[0]), cache);
    EXPECT_FALSE(TestPathExists(cache + kNodeCacheTemporarySuffix));
    EXPECT_EQ(ReadTextFile(cache).substr(0, 4), "PWAD");
}

TEST_F(NodeCacheTest, UnreadableLevelIsSkippedAndTheOthersAreBuilt)
{
    // A Hexen-format level cannot be built: it costs that level, not the file's others.
    std::vector<FixtureLump> lumps = SquareRoomLevel("MAP01");
    // The names continue the usual lump order of a level up to BEHAVIOR, the lump that marks a
    // level as Hexen format.
    for (const char *name : {"SEGS", "SSECTORS", "NODES", "REJECT", "BLOCKMAP", "BEHAVIOR"})
        lumps.push_back({name, "x"});
    std::vector<FixtureLump> both = SquareRoomLevel("MAP00");
    both.insert(both.end(), lumps.begin(), lumps.end());
    const std::string wad = WriteWad(folder_.Join("level.wad"), "PWAD", both);
    ProcessWads({wad});
    const std::string cache = CachePathOf(0);
    MessageCapture messages;
    BuildNodesForAllWads();
    EXPECT_THAT(messages.Text(),
                ::testing::HasSubstr(
                    "WARNING: VXBSP: Level MAP01 is Hexen format (not supported).\n"
                    "WARNING: VXBSP: Level MAP01 in " +
                    wad + " is skipped: no nodes are built for it.\n"));
    // The file exists although one level failed: MAP00 has its node lump in it, while the lookup
    // of MAP01 gives a negative number.
    EXPECT_TRUE(TestPathExists(cache));
    EXPECT_GE(CheckNodeLumpNumberForName("MAP00"), 0);
    EXPECT_LT(CheckNodeLumpNumberForName("MAP01"), 0);
}

TEST_F(NodeCacheTest, KeyFollowsEveryByteTheBuilderReads)
{
    // A map edited in place keeps its directory (every lump keeps its place and size), so
    // only the bytes of the lumps tell the versions apart.
    std::vector<FixtureLump> doom = SquareRoomLevel("MAP01");
    for (FixtureLump &lump : doom)
        if (lump.name == "THINGS")
            lump.data = std::string(10, '\0');  // one thing, so that it has a byte to change
    // A text-format level, framed by its marker and ENDMAP, so that the key is tested on both
    // level formats.
    doom.push_back({"MAP02", ""});
    doom.push_back({"TEXTMAP", "namespace = \"doom\";\nvertex { x = 0.0; y = 0.0; }\n"});
    doom.push_back({"ENDMAP", ""});
    // Each version is written to the same path, so a changed key can come only from the contents.
    const auto key_of = [this](const std::vector<FixtureLump> &lumps)
    {
        ProcessWads({WriteWad(folder_.Join("level.wad"), "PWAD", lumps)});
        return NodeCacheKey(data_files[0]);
    };
    const std::string original = key_of(doom);
    EXPECT_EQ(original.size(), 32u);
    EXPECT_EQ(key_of(doom), original);  // the same bytes find the same file

    struct Case
    {
        const char *lump;
        bool builder_reads;
    };
    // THINGS is the counter-example: objects play no part in the nodes, so editing them must keep
    // the existing cache file valid.
    for (const Case &c : {Case{"VERTEXES", true}, Case{"LINEDEFS", true}, Case{"SIDEDEFS", true},
                          Case{"SECTORS", true}, Case{"TEXTMAP", true}, Case{"THINGS", false}})
    {
        SCOPED_TRACE(c.lump);
        std::vector<FixtureLump> edited = doom;
        // Flipping the lowest bit of the last byte keeps the lump's size, and shows that the key
        // covers the lump to its end. back() needs a lump that is not empty.
        for (FixtureLump &lump : edited)
            if (lump.name == c.lump)
                lump.data.back() = static_cast<char>(lump.data.back() ^ 1);
        const std::string key = key_of(edited);
        EXPECT_EQ(key != original, c.builder_reads);
    }
}

TEST_F(NodeCacheTest, EditedInPlaceGetsItsOwnNewFile)
{
    std::vector<FixtureLump> lumps = SquareRoomLevel("MAP01");
    const std::string wad = WriteWad(folder_.Join("level.wad"), "PWAD", lumps);
    ProcessWads({wad});
    BuildNodesForAllWads();
    // Taken as a copy, because the next ProcessWads resets data_files.
    const std::string first = data_files[1]->name_;

    // The first byte is the low byte of the first vertex's x, so adding 16 moves it by 16 units
    // unless the byte wraps.
    for (FixtureLump &lump : lumps)
        if (lump.name == "VERTEXES")
            lump.data[0] = static_cast<char>(lump.data[0] + 16);  // one vertex moved
    WriteWad(wad, "PWAD", lumps);
    ProcessWads({wad});
    MessageCapture messages;
    BuildNodesForAllWads();
    EXPECT_NE(messages.Text().find("Building XGL nodes for: " + wad + "\n"), std::string::npos);
    ASSERT_EQ(data_files.size(), 2u);
    EXPECT_NE(data_files[1]->name_, first);
    EXPECT_TRUE(TestPathExists(first));  // old files are not removed here
}

TEST_F(NodeCacheTest, BuildCutShortLeavesNoCacheFile)
{
    // A node file that cannot be written stops the build half way: the cache name must
    // stay free, or every later start would reuse the broken file.
    const std::string wad = WriteWad(folder_.Join("level.wad"), "PWAD", SquareRoomLevel("MAP01"));
    ProcessWads({wad});
    // Worked out before the child process starts, so that the parent knows which path to look for
    // afterwards.
    const std::string cache = CachePathOf(0);
    // The body runs in a child process, which keeps the file size limit away from the other tests.
    // With SIGXFSZ ignored, a write past the limit of 0 bytes fails with an error instead of
    // killing the child by signal, which would not count as exit code 1.
    EXPECT_EXIT(
        {
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit;
            limit.rlim_cur = limit.rlim_max = 0;
            setrlimit(RLIMIT_FSIZE, &limit);
            BuildNodesForAllWads();
        },
        ::testing::ExitedWithCode(1), "");  // the limit holds back the message file too
    EXPECT_FALSE(TestPathExists(cache));
}

}  // namespace
