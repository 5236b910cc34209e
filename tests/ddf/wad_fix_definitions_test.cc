// WAD fix definitions: the wadfixes reader.

#include "ddf/wad_fix_definitions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ddf_test_support.h"

using ::testing::HasSubstr;

namespace
{
// Feeds short wadfix texts to DDFLoadWadFixes and reads the results back by position from the
// global ddf_wad_fixes list. All tests share that list and check exact counts, so DDFFixInit runs
// after the base set-up and again before the base tear-down.
class WadFixDefinitionTest : public DDFTest
{
protected:
    void SetUp() override
    {
        DDFTest::SetUp();
        DDFFixInit();
    }
    void TearDown() override
    {
        DDFFixInit();
        DDFTest::TearDown();
    }
};

TEST_F(WadFixDefinitionTest, EntriesKeepTheirDigests)
{
    DDFLoadWadFixes(
        "<FIXES>[DOOM2BFG] MD5 = \"c3bea40570c23e511a7ed3ebcd9865f7\";"
        "[Other] md5 = \"00112233445566778899AABBCCDDEEFF\";");
    ASSERT_EQ(ddf_wad_fixes.Count(), 2);
    EXPECT_EQ(ddf_wad_fixes.At(0)->name_, "DOOM2BFG");
    EXPECT_EQ(ddf_wad_fixes.At(0)->md5_, "c3bea40570c23e511a7ed3ebcd9865f7");
    EXPECT_EQ(ddf_wad_fixes.At(1)->md5_, "00112233445566778899AABBCCDDEEFF");
}

TEST_F(WadFixDefinitionTest, SameNameRefillsOneFix)
{
    DDFLoadWadFixes("<FIXES>[A] MD5 = \"aaaa\"; [A] MD5 = \"bbbb\";");
    ASSERT_EQ(ddf_wad_fixes.Count(), 1);
    EXPECT_EQ(ddf_wad_fixes.At(0)->md5_, "bbbb");
}

TEST_F(WadFixDefinitionTest, ProblemsWarnAndReadingGoesOn)
{
    ConsoleCapture console;
    // One text holds three problems: the nameless entry is stored under a substitute name, EMPTY
    // stays in the list without a digest, and the unknown SIZE is skipped so that B still receives
    // its MD5.
    DDFLoadWadFixes("<FIXES>[] MD5 = \"aa\"; [EMPTY] [B] SIZE = 3; MD5 = \"bb\";");
    EXPECT_THAT(console.Text(), HasSubstr("WARNING: New wadfix entry is missing a name!"));
    EXPECT_THAT(console.Text(), HasSubstr("WARNING: WADFIXES: No MD5 hash defined for EMPTY.\n"));
    EXPECT_THAT(console.Text(), HasSubstr("WARNING: Unknown WADFIXES command: SIZE\n"));
    ASSERT_EQ(ddf_wad_fixes.Count(), 3);
    EXPECT_EQ(ddf_wad_fixes.At(0)->name_, "FIX_WITH_NO_NAME");
    EXPECT_EQ(ddf_wad_fixes.At(1)->md5_, "");
    EXPECT_EQ(ddf_wad_fixes.At(2)->md5_, "bb");
    // Extending an absent fix is fatal, so the read runs in a child process and this one survives.
    EXPECT_EXIT(DDFLoadWadFixes("<FIXES>[++NEW]"), ::testing::ExitedWithCode(1),
                HasSubstr("Unknown fix to extend: NEW"));
}
}  // namespace
