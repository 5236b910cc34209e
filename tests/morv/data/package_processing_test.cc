// Package processing: scripts, HUD language flags and WADs inside packages.

#include "morv/data/package_processing.h"

#include <gtest/gtest.h>

#include "address_space_limit.h"
#include "ddf/sources.h"
#include "morv/data/data_files.h"
#include "morv/data/pack_file.h"
#include "morv/data/script_sources.h"
#include "morv/data/wad_directory.h"
#include "morv/data_file_fixture.h"
#include "morv/test_support.h"

namespace
{
// Runs archives and folders through ProcessFile and checks the effects: data files for WADs found
// inside, queued scripts and definitions, and the flags for the HUD language. ProcessZip writes
// the archive and processes it under a given kind, and the kind decides how its contents are
// treated. The results gather in global lists, which the fixture clears around each test. Order
// matters, since a package's place in data_files is checked and changes the rules for a base
// package.
class PackageProcessingTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetDataFileState(); }
    void TearDown() override { ResetDataFileState(); }

    // ProcessFile enters the new DataFile in data_files, so the tests use the returned pointer
    // without deleting it.
    DataFile *ProcessZip(const std::string &name, const std::vector<FixtureMember> &members,
                         DataFileKind kind = kDataFilePackage)
    {
        const std::string path = folder_.Join(name);
        WriteZip(path, members);
        DataFile *df = new DataFile(path, kind);
        ProcessFile(df);
        return df;
    }

    TemporaryFolder folder_;
};

TEST_F(PackageProcessingTest, NestedWadIsProcessedRightAfterItsPackage)
{
    // One letter per lump is enough: the marker followed by its level lumps is what makes MAP01
    // count as a level.
    const std::string wad = BuildWad("PWAD", {{"MAP01", ""},
                                              {"THINGS", "t"},
                                              {"LINEDEFS", "l"},
                                              {"SIDEDEFS", "s"},
                                              {"VERTEXES", "v"},
                                              {"NEWLUMP", "n"}});
    MessageCapture messages;
    ProcessZip("first.pk3", {{"readme.txt", "r"}, {"maps/x.wad", wad}});
    ProcessZip("second.pk3", {{"other.txt", "o"}});

    // first.pk3 is 0, x.wad is 1 and second.pk3 is 2. The nested WAD takes its index before the
    // next package is processed, so later files rank after it.
    ASSERT_EQ(data_files.size(), 3u);
    // The name is the file name alone, without the "maps/" folder.
    EXPECT_EQ(data_files[1]->name_, "x.wad");
    EXPECT_EQ(data_files[1]->kind_, kDataFilePackWad);
    ASSERT_NE(data_files[1]->wad_, nullptr);
    EXPECT_EQ(data_files[1]->wad_->level_markers_.size(), 1u);
    EXPECT_EQ(CheckFileIndexForLumpName("NEWLUMP"), 1);
    EXPECT_EQ(LoadLumpAsStringByName("NEWLUMP"), "n");
    EXPECT_NE(messages.Text().find("  Processing: x.wad\n"), std::string::npos);
}

TEST_F(PackageProcessingTest, WadInAGamePackageIsAnIwad)
{
    const std::string wad = BuildWad("IWAD", {{"FREEDOOM", "f"}, {"MAP01", "m"}});
    DataFile *package = ProcessZip("game.mpk", {{"maps/game.wad", wad}}, kDataFileGamePackage);
    ASSERT_EQ(data_files.size(), 2u);
    EXPECT_EQ(data_files[1]->name_, "game.wad");
    // The kind follows from the outer package: the same nesting in an ordinary package gives
    // kDataFilePackWad.
    EXPECT_EQ(data_files[1]->kind_, kDataFilePackIWad);
    EXPECT_EQ(IdentifyGameInPackWads(package), 3);
}

TEST_F(PackageProcessingTest, ModHudScriptsSetTheLanguageFlags)
{
    // The script is found in a subfolder, under its other name and in different case, yet it is
    // queued under the fixed name coal_hud.mq.
    ProcessZip("mod.pk3", {{"hud/COALHUDS.txt", "coal hud"}});
    EXPECT_TRUE(IsCOALHudDetected());
    EXPECT_FALSE(IsLuaHudDetected());
    ASSERT_EQ(queued_coal_scripts.size(), 1u);
    EXPECT_EQ(queued_coal_scripts[0].text, "coal hud");
    EXPECT_EQ(queued_coal_scripts[0].name, "coal_hud.mq in mod.pk3");

    // With both scripts in one package Lua wins, and the COAL flag set by mod.pk3 is cleared. The
    // COAL script is still queued, which makes two, one from each package.
    ProcessZip("both.pk3", {{"coal_hud.mq", "coal"}, {"scripts/morv_hud.LUA", "lua"}});
    EXPECT_TRUE(IsLuaHudDetected());
    EXPECT_FALSE(IsCOALHudDetected());
    ASSERT_EQ(queued_lua_scripts.size(), 1u);
    // The queue shows the fixed lower-case name, although the member is spelled morv_hud.LUA.
    EXPECT_EQ(queued_lua_scripts[0].name, "both.pk3 => morv_hud.lua");
    EXPECT_EQ(queued_lua_scripts[0].text, "lua");
    EXPECT_EQ(queued_coal_scripts.size(), 2u);
}

TEST_F(PackageProcessingTest, DefinitionsPackageQueuesItsInterfacesWithoutTouchingTheFlags)
{
    MessageCapture messages;
    ProcessZip("morv_defs.mpk",
               {{"coal_api.mq", "api"},
                {"coal_hud.mq", "hud"},
                {"lua/morv_api.lua", "lua api"},
                {"lua/morv_hud.lua", "lua hud"}},
               kDataFileBasePackage);
    EXPECT_NE(messages.Text().find("Loading WADFIXES\n"), std::string::npos);
    // The API comes before the HUD script in each queue, so the HUD script can rely on what the
    // API defines.
    ASSERT_EQ(queued_coal_scripts.size(), 2u);
    EXPECT_EQ(queued_coal_scripts[0].name, "coal_api.mq in morv_defs.mpk");
    EXPECT_EQ(queued_coal_scripts[0].text, "api");
    EXPECT_EQ(queued_coal_scripts[1].name, "coal_hud.mq in morv_defs.mpk");
    ASSERT_EQ(queued_lua_scripts.size(), 2u);
    EXPECT_EQ(queued_lua_scripts[0].name, "morv_defs.mpk => morv_api.lua");
    EXPECT_EQ(queued_lua_scripts[1].name, "morv_defs.mpk => morv_hud.lua");
    // The flags record what a mod brings, so the definitions package leaves both unset. With
    // neither set, Lua is the choice.
    EXPECT_FALSE(IsCOALHudDetected());
    EXPECT_FALSE(IsLuaHudDetected());
    EXPECT_TRUE(ShouldUseLuaHud());
}

TEST_F(PackageProcessingTest, DefinitionsPackageWithoutItsInterfacesIsFatal)
{
    // Each exit check runs in a child process, so data_files stays empty in the parent and each
    // package here is processed at index 0, where the interfaces are required. This one lacks the
    // COAL interface, the next one the Lua interface.
    EXPECT_EXIT(ProcessZip("morv_defs.mpk", {{"morv_api.lua", "lua"}}, kDataFileBasePackage),
                ::testing::ExitedWithCode(1),
                "coal_api.mq not found in morv_defs; unable to initialize COAL!");
    EXPECT_EXIT(ProcessZip("morv_defs.mpk", {{"coal_api.mq", "coal"}}, kDataFileBasePackage),
                ::testing::ExitedWithCode(1),
                "morv_api.lua not found in morv_defs; unable to initialize LUA!");
    // Interface names count exactly; other packages need neither.
    EXPECT_EXIT(ProcessZip("morv_defs.mpk", {{"COAL_API.MQ", "coal"}}, kDataFileBasePackage),
                ::testing::ExitedWithCode(1), "coal_api.mq not found");
    // The game's base package (a base package after index 0) needs neither.
    ProcessFile(new DataFile(WriteWad(folder_.Join("a.wad"), "PWAD", {}), kDataFilePWad));
    // The WAD above holds index 0, so this package gets index 1. Reaching the next line shows that
    // the missing interfaces were not fatal.
    ProcessZip("doom2.mpk", {{"readme.txt", "r"}}, kDataFileBasePackage);
    EXPECT_TRUE(queued_coal_scripts.empty());
}

TEST_F(PackageProcessingTest, FolderPackageScriptsAndDisplayName)
{
    const std::string root = folder_.Join("mymod");
    ASSERT_EQ(std::system(("mkdir -p '" + root + "/hud'").c_str()), 0);
    WriteTextFile(root + "/hud/morv_hud.lua", "folder lua");
    WriteTextFile(root + "/inner.wad", BuildWad("PWAD", {{"INNER", "i"}}));
    DataFile *df = new DataFile(root, kDataFileFolder);
    ProcessFile(df);
    // For a folder, the display name is the last part of its path.
    EXPECT_EQ(PackageDisplayName(df), "mymod");
    ASSERT_EQ(queued_lua_scripts.size(), 1u);
    EXPECT_EQ(queued_lua_scripts[0].name, "mymod => morv_hud.lua");
    EXPECT_TRUE(IsLuaHudDetected());
    ASSERT_EQ(data_files.size(), 2u);
    // A WAD in the root of a folder package keeps its whole disk path as name, unlike x.wad from
    // an archive.
    EXPECT_EQ(data_files[1]->name_, root + "/inner.wad");
    EXPECT_EQ(LoadLumpAsStringByName("INNER"), "i");
}
}  // namespace

namespace
{
TEST_F(PackageProcessingTest, DefinitionFilesAnywhereInThePackageAreQueued)
{
    // The .rts file comes first in the archive but is queued second, because the files in the root
    // directory are taken before those in folders.
    ProcessZip("defs.pk3", {{"scripts/map01.rts", "rts"},
                            {"things.ddf", "root things"},
                            {"mydefs/things.ddf", "folder things"},
                            {"extra/DDFSFX.txt", "sounds"},
                            {"notes.txt", "not a definition"}});
    ASSERT_EQ(ddf_sources.size(), 4u);
    EXPECT_EQ(ddf_sources[0].kind, kDDFKindThings);
    EXPECT_EQ(ddf_sources[0].source, "things.ddf in defs.pk3");
    EXPECT_EQ(ddf_sources[0].text, "root things");
    // The other directories follow in the order the scan met them.
    EXPECT_EQ(ddf_sources[1].kind, kDDFKindRadTrig);
    EXPECT_EQ(ddf_sources[1].source, "map01.rts in defs.pk3");
    // The source text drops the folder, so both things.ddf entries read alike and only their text
    // tells them apart.
    EXPECT_EQ(ddf_sources[2].source, "things.ddf in defs.pk3");
    EXPECT_EQ(ddf_sources[2].text, "folder things");
    EXPECT_EQ(ddf_sources[3].kind, kDDFKindSounds);
    EXPECT_EQ(ddf_sources[3].source, "DDFSFX.txt in defs.pk3");
}
// A definitions or script entry whose archive header declares far more bytes than the member
// holds is read with buffers sized by what arrives; its short read warns with its name and
// queues nothing (a HUD script so skipped chooses no HUD language), and the package's other
// entries are still read. The child may map only 64 MB more than it has.
TEST_F(PackageProcessingTest, EntryDeclaringMoreThanItHoldsWarnsAndIsSkipped)
{
    const char *const members[] = {"things.ddf", "coal_hud.mq", "scripts/morv_hud.lua"};
    // Each round damages one kind of entry: a definition file, a COAL script or a Lua script.
    for (const char *member : members)
    {
        ResetDataFileState();
        const std::string path = folder_.Join("big.pk3");
        // Long enough to be deflated: the cut to what the member can hold leaves more than it has.
        const std::string text = "<THINGS>\n[A]\n" + std::string(4000, '/');
        // The damage hits the first member, so lines.ddf stays intact and shows that processing
        // goes on after the skipped entry.
        WriteZip(path, {{member, text}, {"lines.ddf", "<LINES>\n"}});
        DamageFirstZipMember(path, ZipDamage::kDeclaredSizeOfThreeGigabytes);

        MessageCapture messages;
        ProcessFile(new DataFile(path, kDataFilePackage));
        EXPECT_NE(messages.Text().find("WARNING: Could not read " + std::string(member) +
                                       " in big.pk3; skipped.\n"),
                  std::string::npos)
            << messages.Text();
        // In the things.ddf round a second source here would mean that the short read was queued
        // after all.
        ASSERT_EQ(ddf_sources.size(), 1u) << member;
        EXPECT_EQ(ddf_sources[0].source, "lines.ddf in big.pk3");
        EXPECT_TRUE(queued_coal_scripts.empty()) << member;
        EXPECT_TRUE(queued_lua_scripts.empty()) << member;
        EXPECT_FALSE(IsCOALHudDetected() || IsLuaHudDetected()) << member;

        // The child process starts from a copy of this state, so the lists must be empty for its
        // count of sources to be right.
        ResetDataFileState();
        // 64 << 20 is 67,108,864 bytes, far less than the declared 3,000,000,000, so a buffer
        // sized from the header could not be allocated. The child exits with 0 only if it gets
        // through and has queued lines.ddf alone; another count gives 2.
        EXPECT_EXIT(
            {
                LimitAddressSpaceGrowth(64 << 20);
                ProcessFile(new DataFile(path, kDataFilePackage));
                std::exit(ddf_sources.size() == 1 ? 0 : 2);
            },
            ::testing::ExitedWithCode(0), "")
            << member;
    }
}
}  // namespace
