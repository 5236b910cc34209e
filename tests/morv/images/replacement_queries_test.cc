// Replacement queries: whether graphics, skies and resources of the game come from add-ons.

#include "morv/images/replacement_queries.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "morv/data/data_files.h"
#include "morv/data/resource_test_support.h"
#include "morv/images/image_records.h"
#include "morv/images/texture_sets.h"

using ::testing::HasSubstr;

namespace
{
// Each test loads its own data files in order. A file's index is its place in that order, and the
// add-on always follows the game.
class ReplacementQueriesTest : public ResourceListTest
{
protected:
    // The definitions (index 0) and an IWAD (index 1) with STBAR and a sky made of SKYPATCH.
    void LoadGame()
    {
        LoadWad("defs.wad", {{"DEFS", "x"}});
        // Both textures draw their one patch from PNAMES entry 0, SKYPATCH, so a PWAD can change a
        // sky by bringing that patch alone.
        LoadWad(
            "game.wad",
            {{"PLAYPAL", std::string(768, '\0')},
             {"STBAR", SolidPatch(4, 4, 1)},
             {"SKYPATCH", SolidPatch(4, 4, 1)},
             {"PNAMES", PatchNamesLump({"SKYPATCH"})},
             {"TEXTURE1", TextureLump({{"SKY1", 4, 4, {{0, 0, 0}}}, {"SKY2", 4, 4, {{0, 0, 0}}}})}},
            true);
    }
    void LoadZip(const std::string &name, const std::vector<FixtureMember> &members)
    {
        const std::string path = folder_.Join(name);
        WriteZip(path, members);
        ProcessFile(new DataFile(path, kDataFilePackage));
    }
};

TEST_F(ReplacementQueriesTest, StatusBarComesFromAnAddOnOnlyWhenOneHoldsIt)
{
    LoadGame();
    EXPECT_FALSE(IsLumpFromPwadOrPack("STBAR"));
    EXPECT_FALSE(IsLumpFromPwadOrPack(nullptr));
    LoadWad("mod.wad", {{"STBAR", SolidPatch(4, 4, 2)}});
    EXPECT_TRUE(IsLumpFromPwadOrPack("STBAR"));

    // Running the fixture by hand drops mod.wad, so the package alone must answer for STBAR. SetUp
    // has to follow, as the framework calls TearDown once more at the end.
    TearDown();
    SetUp();
    LoadGame();
    LoadZip("mod.pk3", {{"graphics/stbar.png", "png"}});
    EXPECT_TRUE(IsLumpFromPwadOrPack("STBAR"));
    // An images.ddf graphic counts as replaced whatever its source.
    AddRecord(image_graphics, "TITLEPIC", kImageSourceDefinition);
    // No loaded file holds TITLEPIC, so the record alone gives this answer.
    EXPECT_TRUE(IsLumpFromPwadOrPack("TITLEPIC"));
}

TEST_F(ReplacementQueriesTest, LumpOrPackEntryExistsSearchesAllButTheLastDataFile)
{
    LoadGame();
    LoadZip("first.pk3", {{"graphics/M_EXTRA.png", "png"}});
    // M_EXTRA can be found only because this file is loaded after first.pk3; were first.pk3 the
    // last, its entries would be passed over as M_LAST is here.
    LoadZip("last.pk3", {{"graphics/M_LAST.png", "png"}});
    EXPECT_TRUE(LumpOrPackEntryExists("STBAR"));     // a lump
    EXPECT_TRUE(LumpOrPackEntryExists("m_extra"));   // a package stem
    EXPECT_FALSE(LumpOrPackEntryExists("M_LAST"));   // only in the last data file
    EXPECT_FALSE(LumpOrPackEntryExists("NOTHING"));  // neither
    EXPECT_FALSE(LumpOrPackEntryExists(nullptr));
    DebugCapture debug;
    EXPECT_FALSE(LumpOrPackEntryExists("MUCHTOOLONGNAME"));
    EXPECT_THAT(debug.Text(),
                HasSubstr("CheckLumpNumberForName: Name 'MUCHTOOLONGNAME' longer than 8 chars!\n"));
}

TEST_F(ReplacementQueriesTest, StockSkyIsOverriddenByAnAddOnSkyOrDefinition)
{
    LoadGame();
    // The lump SKY1_N alone does not count as an add-on sky box: the first query below still
    // answers true, and turns false only once an image record of that name exists.
    LoadWad("mod.wad", {{"SKY1_N", "face"}, {"SKYPATCH", SolidPatch(4, 4, 2)}});
    InitializeTextures();
    DebugCapture debug;
    // SKY1's first patch now comes from the PWAD.
    EXPECT_TRUE(IsStockSkyboxOverridden("SKY1"));
    AddRecord(image_textures, "SKY1_N", kImageSourceDefinition);
    EXPECT_FALSE(IsStockSkyboxOverridden("SKY1"));  // an add-on's own sky box
    // SKY3 is in no TEXTURE1, so the definition decides, and its debug line names no lump.
    AddRecord(image_textures, "SKY3", kImageSourceDefinition);
    EXPECT_TRUE(IsStockSkyboxOverridden("SKY3"));
    EXPECT_FALSE(IsStockSkyboxOverridden("NOSKY"));
    const std::string text = debug.Text();
    EXPECT_THAT(text, HasSubstr("SKYBOX: Sky is: SKY1. Type:4 lumpnum:"));
    EXPECT_THAT(text, HasSubstr("SKYBOX: Sky is: SKY1_N. Type:5 lumpnum:"));
    EXPECT_THAT(text, HasSubstr("SKYBOX: Sky is: SKY3. Type:5  \n"));
}

TEST_F(ReplacementQueriesTest, TheIwadsOwnSkyIsStock)
{
    LoadGame();
    InitializeTextures();
    DebugCapture debug;
    // SKY2 uses the same patch as SKY1, but no add-on replaces it here, so it leads back to file
    // 1, the IWAD.
    EXPECT_FALSE(IsStockSkyboxOverridden("SKY2"));
    EXPECT_THAT(debug.Text(), HasSubstr("SKYBOX: Sky is: SKY2. Type:4 lumpnum:"));
    EXPECT_THAT(debug.Text(), HasSubstr(" filenum:1 \n"));
}
}  // namespace
