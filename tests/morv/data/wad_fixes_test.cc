// WAD fixes: a WAD whose directory digest has a fix definition gets its fix package right
// after it; the Doom II BFG Edition is recognised by its lumps.

#include "morv/data/wad_fixes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ddf/wad_fix_definitions.h"
#include "kri/message.h"
#include "morv/core/directories.h"
#include "morv/data/data_files.h"
#include "morv/data_file_fixture.h"
#include "morv/test_support.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
// The MD5 of freedoom2.wad's directory.
constexpr const char *kFreedoom2Digest = "d7cb0121a05d905fb7dd07d6605f16e8";

// Each test gets a temporary folder as the game directory, with an empty morv_fixes folder in it,
// so a fix package exists just where a test writes one. A test registers its files, runs
// ProcessAllDataFiles, then checks the captured messages and the order of data_files.
class WadFixesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetDataFileState();
        // The definitions are set up afresh before and after a test, because the tests add their
        // own, either through a wadfixes.ddf or by calling DDFLoadWadFixes.
        DDFFixInit();
        // game_directory is a global of the whole test program, so the old value is kept here and
        // put back in TearDown.
        saved_game_directory_ = game_directory;
        game_directory = folder_.Path();
        mkdir(folder_.Join("morv_fixes").c_str(), 0755);
    }
    void TearDown() override
    {
        ResetDataFileState();
        DDFFixInit();
        game_directory = saved_game_directory_;
    }

    // Returns the full path because that is also the name the package gets in data_files, which
    // lets a test compare the two directly.
    std::string WriteFixPackage(const std::string &file_name)
    {
        const std::string path = folder_.Join("morv_fixes/" + file_name);
        WriteZip(path, {{"fixed.txt", "fixed"}});
        return path;
    }

    // Keeps the order of data_files, since the place of the fix behind its WAD is what the tests
    // compare.
    std::vector<std::string> ProcessedNames() const
    {
        std::vector<std::string> names;
        for (const DataFile *df : data_files)
            names.push_back(df->name_);
        return names;
    }

    TemporaryFolder folder_;
    std::string saved_game_directory_;
};

TEST_F(WadFixesTest, FreedoomDigestQueuesTheFixRightAfterTheWad)
{
    const std::string freedoom = std::string(MORV_TEST_IWAD_DIR) + "/freedoom2.wad";
    const std::string fix = WriteFixPackage(std::string(kFreedoom2Digest) + ".mpk");
    // The second WAD shows where the fix goes: it must stand between freedoom2.wad and extra.wad,
    // not at the end of the list.
    const std::string pwad = WriteWad(folder_.Join("extra.wad"), "PWAD", {{"THING", "x"}});
    // The definitions folder carries the fix list; the definition's digest is upper case,
    // the package is named by the lower-case one.
    const std::string definitions = folder_.Join("morv_defs");
    mkdir(definitions.c_str(), 0755);
    // The first entry does not match, and the other two hold the same digest in different case.
    // The first match wins, so SECOND_MATCH must not appear in the messages.
    WriteTextFile(definitions + "/wadfixes.ddf",
                  "<FIXES>\n[OTHER] MD5 = \"00000000000000000000000000000000\";\n"
                  "[FREEDOOM2] MD5 = \"D7CB0121A05D905FB7DD07D6605F16E8\";\n"
                  "[SECOND_MATCH] MD5 = \"d7cb0121a05d905fb7dd07d6605f16e8\";\n");
    WriteTextFile(definitions + "/coal_api.mq", "");
    WriteTextFile(definitions + "/morv_api.lua", "");
    RegisterDataFile(definitions, kDataFileBaseFolder);
    RegisterDataFile(freedoom, kDataFileIWad);
    RegisterDataFile(pwad, kDataFilePWad);

    MessageCapture console;
    ProcessAllDataFiles();
    EXPECT_THAT(console.Text(), HasSubstr("WADFIXES: Applying fixes for FREEDOOM2\n"));
    EXPECT_THAT(console.Text(), Not(HasSubstr("SECOND_MATCH")));
    EXPECT_THAT(console.Text(), HasSubstr("Loading WADFIXES\n"));
    EXPECT_EQ(ProcessedNames(), (std::vector<std::string>{definitions, freedoom, fix, pwad}));
    // Index 2 is the fix package, after the definitions folder at 0 and the IWAD at 1.
    EXPECT_EQ(data_files[2]->kind_, kDataFilePackage);
    EXPECT_NE(data_files[2]->pack_, nullptr);
}

TEST_F(WadFixesTest, MissingFixPackageWarnsAndTheWadIsUsedAsItIs)
{
    const std::string freedoom = std::string(MORV_TEST_IWAD_DIR) + "/freedoom2.wad";
    // The definition is loaded directly, so no definitions folder takes part. Nothing was written
    // to morv_fixes, which leaves the match without a package.
    DDFLoadWadFixes("<FIXES>[FREEDOOM2] MD5 = \"d7cb0121a05d905fb7dd07d6605f16e8\";");
    RegisterDataFile(freedoom, kDataFileIWad);

    MessageCapture console;
    ProcessAllDataFiles();
    EXPECT_THAT(console.Text(),
                HasSubstr("WARNING: WADFIXES: FREEDOOM2 defined, but no fix WAD located in "
                          "morv_fixes!\n"));
    EXPECT_EQ(ProcessedNames(), (std::vector<std::string>{freedoom}));
}

TEST_F(WadFixesTest, BfgEditionIsKnownByItsLumpsInAnIwadOnly)
{
    const std::vector<FixtureLump> lumps = {{"MAP33", "m"}, {"DMENUPIC", "p"}};
    const std::string iwad = WriteWad(folder_.Join("doom2.wad"), "IWAD", lumps);

    // The first pass runs without a package and must warn. The second finds doom2_bfg.mpk, which
    // has a fixed name and not one built from the digest.
    RegisterDataFile(iwad, kDataFileIWad);
    {
        MessageCapture console;
        ProcessAllDataFiles();
        EXPECT_THAT(console.Text(),
                    HasSubstr("WARNING: WADFIXES: Doom 2 BFG Edition detected, but fix not "
                              "found in morv_fixes directory!\n"));
    }

    // Without this the entry of the first pass would still be listed, and the exact comparison
    // with IWAD and fix would fail.
    ResetDataFileState();
    const std::string fix = WriteFixPackage("doom2_bfg.mpk");
    RegisterDataFile(iwad, kDataFileIWad);
    {
        MessageCapture console;
        ProcessAllDataFiles();
        EXPECT_THAT(console.Text(), HasSubstr("WADFIXES: Applying fixes for Doom 2 BFG Edition\n"));
        EXPECT_EQ(ProcessedNames(), (std::vector<std::string>{iwad, fix}));
    }

    // A PWAD with the same lumps is tested by its digest instead, and has none here.
    ResetDataFileState();
    // doom2_bfg.mpk still lies in morv_fixes at this point, so the silence comes from the WAD
    // being a PWAD and not from a missing package.
    const std::string pwad = WriteWad(folder_.Join("bfglike.wad"), "PWAD", lumps);
    RegisterDataFile(pwad, kDataFilePWad);
    MessageCapture console;
    ProcessAllDataFiles();
    EXPECT_THAT(console.Text(), Not(HasSubstr("WADFIXES")));
    EXPECT_EQ(ProcessedNames(), (std::vector<std::string>{pwad}));
}
}  // namespace
