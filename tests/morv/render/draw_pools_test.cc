// The per-frame draw pools, the renderer's sine table and its start-up line.

#include "morv/render/draw_pools.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ddf/language.h"
#include "morv/test_support.h"

namespace
{
class DrawPoolsTest : public ::testing::Test
{
protected:
    void SetUp() override { AllocateDrawPools(); }
    void TearDown() override { FreeDrawPools(); }
};

TEST_F(DrawPoolsTest, AFrameBeyondTheStartUpCountGrowsOnceAndReusesAfter)
{
    EXPECT_NE(draw_memory_buffer, nullptr);
    EXPECT_EQ(DrawPoolRecordCount(2), kVisibleSegPoolSize);
    VisibleSeg *last = nullptr;
    for (int index = 0; index < kVisibleSegPoolSize; index++)
        last = GetVisibleSeg();
    VisibleSeg *extra = GetVisibleSeg();  // the 65537th
    EXPECT_EQ(DrawPoolRecordCount(2), kVisibleSegPoolSize + 1);
    EXPECT_EQ(extra->seg, nullptr);  // zero-filled
    EXPECT_NE(extra, last);

    ResetDrawPools();
    for (int index = 0; index < kVisibleSegPoolSize; index++)
        GetVisibleSeg();
    EXPECT_EQ(GetVisibleSeg(), extra);  // reused, nothing allocated
    EXPECT_EQ(DrawPoolRecordCount(2), kVisibleSegPoolSize + 1);
}

TEST_F(DrawPoolsTest, RecordsComeBackWithTheirOldContentsAfterAReset)
{
    DrawThing *first = GetDrawThing();
    DrawThing *second = GetDrawThing();
    EXPECT_NE(first, second);
    first->depth = 123.5f;
    ResetDrawPools();
    EXPECT_EQ(GetDrawThing(), first);
    EXPECT_EQ(first->depth, 123.5f);

    // Carved records with containers start empty and keep what the frame put in them.
    VisibleSubsector *subsector = GetVisibleSubsector();
    EXPECT_TRUE(subsector->floors.empty());
    EXPECT_TRUE(subsector->segs.empty());
    EXPECT_TRUE(subsector->mirrors.empty());
    subsector->segs.push_back(GetVisibleSeg());
    VisibleMirror *mirror = GetVisibleMirror();
    EXPECT_TRUE(mirror->subsectors.empty());
    mirror->subsectors.push_back(subsector);
    EXPECT_EQ(DrawPoolRecordCount(4), kVisibleMirrorPoolSize);
    EXPECT_EQ(automap_lines.size(), static_cast<size_t>(kAutomapLinePoolSize));
    // FreeDrawPools (TearDown) releases the list nodes of both.
}

TEST_F(DrawPoolsTest, FreeingEmptiesEveryPoolSoTheyCanBeMadeAgain)
{
    for (int index = 0; index < kVisibleMirrorPoolSize + 3; index++)
        GetVisibleMirror()->subsectors.push_back(nullptr);
    FreeDrawPools();
    EXPECT_EQ(draw_memory_buffer, nullptr);
    for (int pool = 0; pool < 5; pool++)
        EXPECT_EQ(DrawPoolRecordCount(pool), 0) << pool;
    EXPECT_TRUE(automap_lines.empty());
    AllocateDrawPools();
    EXPECT_EQ(DrawPoolRecordCount(4), kVisibleMirrorPoolSize);
}

long MinorFaults()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

TEST(DrawPoolsStartupTest, MakingThePoolsTouchesNoneOfTheBlock)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer fills the memory it hands out";
#endif
    const size_t block_pages = (sizeof(DrawThing) + sizeof(VisibleFloor) + sizeof(VisibleSeg) +
                                sizeof(VisibleSubsector)) *
                               65536 / 4096;
    const long before = MinorFaults();
    AllocateDrawPools();
    const long faults = MinorFaults() - before;
    // Only the pointer vectors are written: well under a third of the block's pages.
    EXPECT_LT(faults, static_cast<long>(block_pages / 3)) << block_pages << " pages in the block";

    // Records that own containers are built as they are first handed out, each one empty,
    // and freeing after a partial frame releases what the frame put in them.
    for (int index = 0; index < 1000; index++)
    {
        VisibleSubsector *subsector = GetVisibleSubsector();
        ASSERT_TRUE(subsector->floors.empty() && subsector->segs.empty()) << index;
        ASSERT_TRUE(subsector->mirrors.empty()) << index;
        subsector->floors.push_back(GetVisibleFloor());
        subsector->segs.push_back(GetVisibleSeg());
    }
    ResetDrawPools();
    EXPECT_EQ(GetVisibleSubsector()->floors.size(), 1u);  // the first again, as the frame left it
    EXPECT_EQ(GetDrawThing()->map_object, nullptr);       // a plain record, zeroed, never built
    FreeDrawPools();
    EXPECT_EQ(DrawPoolRecordCount(3), 0);
}

using DrawPoolsDeathTest = DrawPoolsTest;

TEST_F(DrawPoolsDeathTest, SecondAllocationStops)
{
    EXPECT_DEATH(AllocateDrawPools(), "Assertion '!draw_memory_buffer' failed");
}

// Address space barely above what the process holds: the block cannot be had.
void LimitAddressSpace()
{
    // Free heap memory kept from earlier allocations would let the block fit without growing
    // the address space: hand it back first.
    malloc_trim(0);
    long pages = 0;
    FILE *statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1)
        std::abort();
    std::fclose(statm);
    const rlim_t limit = static_cast<rlim_t>(pages) * 4096 + (4 << 20);
    const rlimit bounds = {limit, limit};
    setrlimit(RLIMIT_AS, &bounds);
}

TEST(DrawPoolsOutOfMemoryDeathTest, BlockThatCannotBeAllocatedStopsNamingItsSize)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves address space of its own";
#endif
    EXPECT_DEATH(
        {
            LimitAddressSpace();
            AllocateDrawPools();
        },
        "AllocateDrawPools: unable to allocate [0-9]+ bytes for the draw pools");
}

TEST(RendererStartupTest, PrintsRefreshDaemonAndFillsTheSineTable)
{
    MessageCapture capture;
    InitializeRenderer();
    // Without a language the entry name itself is the text.
    EXPECT_NE(capture.Text().find(ddf_languages.GetText("RefreshDaemon")), std::string::npos)
        << capture.Text();
    EXPECT_EQ(sine_table[0], 0.0f);
    EXPECT_EQ(sine_table[256], std::sin(256.0f * 360.0f / 1023.0f * 0.017453292f));
    EXPECT_NEAR(sine_table[256], std::sin(90.088 * M_PI / 180), 1e-6);
    EXPECT_LT(sine_table[256], 1.0f);
    EXPECT_NEAR(sine_table[1023], 0.0f, 1e-5);
    for (int index = 1; index < 1024; index++)
        ASSERT_EQ(sine_table[index],
                  std::sin(static_cast<float>(index) * 360.0f / 1023.0f * 0.017453292f))
            << index;
}
}  // namespace
