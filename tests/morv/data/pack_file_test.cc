// Packages: scans of zip archives and folders, entry order, name resolution and ZIPFile.

#include "morv/data/pack_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "kri/file.h"
#include "morv/data/data_files.h"
#include "morv/data_file_fixture.h"
#include "morv/test_support.h"

namespace
{
// Opens small zip archives and folders as packages and checks how files are sorted into
// directories, how names resolve to entries, and how reads and seeks behave, also on damaged
// archives. OpenAndRead joins a lookup with ReadAll, which drains a File in pieces until a read
// returns 0, so that tables can compare plain strings. PackFileTest keeps a package in package_
// and frees it in TearDown, while tests that open several packages use local DataFiles and free
// them themselves. FolderPackageTest adds a prepared folder tree to that fixture.
std::string ReadAll(File *file)
{
    std::string text;
    char buffer[300];
    unsigned int got = 0;
    while ((got = file->ReadBytes(buffer, sizeof(buffer))) > 0)
        text.append(buffer, got);
    return text;
}

// Opens through the package and returns the contents, or "<null>".
std::string OpenAndRead(PackFile *pack, const std::string &name)
{
    // The caller owns the File, so the unique_ptr closes it. "<null>" keeps a refused name apart
    // from an empty file, which gives "".
    std::unique_ptr<File> file(PackOpenFile(pack, name));
    return file ? ReadAll(file.get()) : "<null>";
}

// The compare is exact, including case. The result points into directories_, so it must not be
// kept once the pack is freed; null means there is no such directory.
const PackDirectory *FindDirectory(const PackFile *pack, const std::string &name)
{
    for (const PackDirectory &directory : pack->directories_)
    {
        if (directory.name_ == name)
            return &directory;
    }
    return nullptr;
}

// Keeps the stored order, so comparing the result also checks the sorting.
std::vector<std::string> EntryNames(const PackDirectory &directory)
{
    std::vector<std::string> names;
    for (const PackEntry &entry : directory.entries_)
        names.push_back(entry.name_);
    return names;
}

class PackFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetDataFileState(); }
    void TearDown() override
    {
        // A test may open no package here, or expect the open to fail, so both pointers are
        // checked before freeing.
        if (package_ && package_->pack_)
            FreePackFile(package_.get());
        ResetDataFileState();
    }

    // Meant for one package per test: another call replaces package_, and TearDown calls
    // FreePackFile for the last one only.
    PackFile *OpenZip(const std::vector<FixtureMember> &members)
    {
        const std::string path = folder_.Join("test.pk3");
        WriteZip(path, members);
        package_ = std::make_unique<DataFile>(path, kDataFilePackage);
        OpenPackFile(package_.get());
        return package_->pack_;
    }

    PackFile *OpenFolder(const std::string &path)
    {
        package_ = std::make_unique<DataFile>(path, kDataFileFolder);
        OpenPackFile(package_.get());
        return package_->pack_;
    }

    // Declared before package_ and so destroyed after it, which keeps the folder on disk as long
    // as the DataFile that names a path in it.
    TemporaryFolder folder_;
    std::unique_ptr<DataFile> package_;
};

TEST(PackStemHashTest, IsFnv1FoldedToUpperCase)
{
    // With no bytes to mix in, the hash is still the FNV starting value.
    EXPECT_EQ(PackStemHash(""), 2166136261u);
    // FNV-1 of "A": (2166136261 * 16777619) ^ 0x41 modulo 2^32.
    EXPECT_EQ(PackStemHash("A"), static_cast<uint32_t>(2166136261u * 16777619u) ^ 0x41u);
    EXPECT_EQ(PackStemHash("playpal"), PackStemHash("PLAYPAL"));
    EXPECT_NE(PackStemHash("PLAYPAL"), PackStemHash("PLAYPAM"));
}

TEST(PackEntryNameLessTest, OrdersDigitRunsByNumberAfterOtherBytes)
{
    struct Case
    {
        const char *a;
        const char *b;
        bool less;
    };
    // Digit runs compare as numbers, so A2 comes before A10, and of two equal numbers the one
    // without the leading zero comes first. A digit sorts after other bytes: "Ab" precedes "A1"
    // although '1' has the lower code, and so does the byte C8. Letters keep their case, so "B"
    // precedes "a". In the last row 123456789 is the larger number, yet it is expected first: the
    // first eight digits, 12345678, are below 12345679.
    const Case cases[] = {
        {"A1.png", "A2.png", true},
        {"A2.png", "A10.png", true},
        {"A10.png", "A2.png", false},
        {"Ab", "A1", true},
        {"A1", "Ab", false},
        {"A10", "A010", true},
        {"A9", "A10", true},
        {"B", "a", true},
        {"a", "B", false},
        {"abc", "abcd", true},
        {"abcd", "abc", false},
        {"same", "same", false},
        {"x\xC8", "x1", true},
        {"x123456789", "x12345679", true},
    };
    // The row with two equal names matters for sorting, which needs a name not to be less than
    // itself.
    for (const Case &c : cases)
        EXPECT_EQ(PackEntryNameLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST_F(PackFileTest, ZipMembersGoToTheirTopLevelFolder)
{
    // The capture starts before the archive is opened, because the scan itself prints the warnings
    // checked below.
    MessageCapture messages;
    PackFile *pack = OpenZip({
        {"textures/walls/STONE.png", "stone"},
        {"Textures/Other.png", "other"},
        {"sprites/a/X.png", "first"},
        {"sprites/b/x.PNG", "second"},
        {"/abs.png", "absolute"},
        {"README", "read me"},
        {"odd\\", "backslash"},
        {"emptydir/", ""},
        {"root.txt", "root"},
    });
    EXPECT_FALSE(pack->is_folder_);
    // The three are the root, textures and sprites. "Textures" joins "textures" because folder
    // names merge without regard to case, and the empty folder gets no directory.
    ASSERT_EQ(pack->directories_.size(), 3u);
    EXPECT_EQ(pack->directories_[0].name_, "");

    const PackDirectory *textures = FindDirectory(pack, "textures");
    ASSERT_NE(textures, nullptr);
    // Sorted by file name, not by place in the archive. The subfolder "walls" makes no directory
    // of its own and survives only in pack_path_; full_path_ stays empty for archive members.
    ASSERT_EQ(EntryNames(*textures), (std::vector<std::string>{"Other.png", "STONE.png"}));
    EXPECT_EQ(textures->entries_[1].pack_path_, "textures/walls/STONE.png");
    EXPECT_EQ(textures->entries_[1].full_path_, "");

    const PackDirectory *sprites = FindDirectory(pack, "sprites");
    ASSERT_NE(sprites, nullptr);
    // X.png and x.PNG count as one name, so the directory keeps the first entry. The stem map
    // holds both, and opening by bare name gives the one scanned last.
    EXPECT_EQ(EntryNames(*sprites), std::vector<std::string>{"X.png"});
    EXPECT_EQ(PackStemMapCount(pack, PackStemHash("x")), 2);
    EXPECT_EQ(OpenAndRead(pack, "x.png"), "second");

    EXPECT_EQ(EntryNames(pack->directories_[0]), std::vector<std::string>{"root.txt"});
    // The member with a leading slash is dropped without a message, so neither spelling of its
    // stem is known.
    EXPECT_EQ(PackStemMapCount(pack, PackStemHash("/abs")), 0);
    EXPECT_EQ(PackStemMapCount(pack, PackStemHash("abs")), 0);
    EXPECT_NE(
        messages.Text().find("README has no extension. Bare MPK filenames are not supported."),
        std::string::npos);
    // A backslash does not end a folder name here, so "odd\" is taken for a file without an
    // extension. "emptydir/" is a folder record and passes silently.
    EXPECT_NE(messages.Text().find("odd\\ has no extension."), std::string::npos);
    EXPECT_EQ(messages.Text().find("abs.png"), std::string::npos);
    EXPECT_EQ(messages.Text().find("emptydir"), std::string::npos);
}

TEST_F(PackFileTest, NameResolutionInAnArchive)
{
    PackFile *pack = OpenZip({
        {"foo.png", "root foo"},
        {"graphics/foo.png", "graphics foo"},
        {"x.png", "x"},
    });
    struct Case
    {
        const char *name;
        bool has;
        const char *opened;
    };
    // x.png is in the archive, so the rows with ".." or a backslash have a real target and fail
    // because such spellings are refused. "x" fails because a name needs its extension. One
    // leading slash marks a rooted name; a second one is not skipped.
    const Case cases[] = {
        {"..\\x.png", false, "<null>"},
        {"a/../x.png", false, "<null>"},
        {"\\x.png", false, "<null>"},
        {"x", false, "<null>"},
        {"/Foo.PNG", true, "root foo"},     // rooted: the root directory only
        {"Foo.PNG", true, "graphics foo"},  // bare: the last scanned of that name
        {"graphics/foo.png", true, "graphics foo"},
        {"Graphics/foo.png", false, "graphics foo"},  // the archive's own compare ignores case
        {"/graphics/foo.png", true, "graphics foo"},
        {"missing.png", false, "<null>"},
        {"//foo.png", false, "<null>"},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(PackHasFile(pack, c.name), c.has) << c.name;
        EXPECT_EQ(OpenAndRead(pack, c.name), c.opened) << c.name;
    }
}

TEST_F(PackFileTest, RootedNameNeedsARootFile)
{
    // The file lies in a subfolder. A rooted name does not fall back to the other directories,
    // while a bare name searches them too.
    PackFile *pack = OpenZip({{"graphics/only.png", "deep"}});
    EXPECT_FALSE(PackHasFile(pack, "/only.png"));
    EXPECT_TRUE(PackHasFile(pack, "only.png"));
}

TEST_F(PackFileTest, OpenMatchPrefersTheNewestFileOverTheExtensionOrder)
{
    PackFile *pack = OpenZip({
        {"music/theme.ogg", "ogg"},
        {"sounds/theme.wav", "wav"},
    });
    // ".ogg" comes first in the list, yet the .wav wins because it was scanned later. The stem is
    // matched without regard to case.
    std::unique_ptr<File> file(PackOpenMatch(pack, "THEME", {".ogg", ".wav"}));
    ASSERT_TRUE(file);
    EXPECT_EQ(ReadAll(file.get()), "wav");
    // The stem exists in this row and the next, so null comes from the extensions: an empty list
    // matches nothing, and .mp3 is not there.
    EXPECT_EQ(PackOpenMatch(pack, "theme", {}), nullptr);
    EXPECT_EQ(PackOpenMatch(pack, "theme", {".mp3"}), nullptr);
    EXPECT_EQ(PackOpenMatch(pack, "nothing", {".ogg"}), nullptr);
}

TEST_F(PackFileTest, ZipFileSeeksRestartTheMemberWhenMovingBack)
{
    const std::string bytes = PatternBytes(5000);
    PackFile *pack = OpenZip({{"data.bin", bytes}});
    std::unique_ptr<File> file(PackOpenFile(pack, "data.bin"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Size(), 5000);

    char buffer[64];
    ASSERT_EQ(file->ReadBytes(buffer, 40), 40u);
    EXPECT_EQ(std::string(buffer, 40), bytes.substr(0, 40));

    EXPECT_TRUE(file->Seek(-10, kSeekpointCurrent));  // back by 10: restart and skip
    EXPECT_EQ(file->Tell(), 30);
    ASSERT_EQ(file->ReadBytes(buffer, 20), 20u);
    EXPECT_EQ(std::string(buffer, 20), bytes.substr(30, 20));

    // The last read ended at 50, so this seek has 2950 bytes to read and drop.
    EXPECT_TRUE(file->Seek(3000, kSeekpointStart));  // forward across several skip pieces
    ASSERT_EQ(file->ReadBytes(buffer, 8), 8u);
    EXPECT_EQ(std::string(buffer, 8), bytes.substr(3000, 8));

    // A target before the start is clamped to 0 and still reports success.
    EXPECT_TRUE(file->Seek(-5, kSeekpointStart));
    EXPECT_EQ(file->Tell(), 0);
    ASSERT_EQ(file->ReadBytes(buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), bytes.substr(0, 4));

    // A target past the end is refused, and the position stays at 4, where the last read left it.
    // The end itself, 5000, is allowed, and reading there gives 0 bytes.
    EXPECT_FALSE(file->Seek(5001, kSeekpointStart));
    EXPECT_EQ(file->Tell(), 4);
    EXPECT_TRUE(file->Seek(0, kSeekpointEnd));
    EXPECT_EQ(file->Tell(), 5000);
    EXPECT_EQ(file->ReadBytes(buffer, 8), 0u);

    // 5000 - 8 = 4992, so a request for 64 bytes gets the 8 that are left.
    EXPECT_TRUE(file->Seek(-8, kSeekpointEnd));
    ASSERT_EQ(file->ReadBytes(buffer, 64), 8u);
    EXPECT_EQ(std::string(buffer, 8), bytes.substr(4992, 8));
    // The position is at the end here, so LoadAsString has to go back to the start by itself.
    EXPECT_EQ(file->LoadAsString(), bytes);
}

TEST_F(PackFileTest, TwoZipFilesReadOneArchiveIndependently)
{
    PackFile *pack = OpenZip({{"a.txt", "alpha alpha"}, {"b.txt", "beta beta"}});
    std::unique_ptr<File> a(PackOpenFile(pack, "a.txt"));
    std::unique_ptr<File> b(PackOpenFile(pack, "b.txt"));
    char buffer[6];
    // Stops a after 6 of its 11 bytes, then b is read to its end. If the two shared a stream
    // position, the last 5 bytes of a would come out wrong.
    ASSERT_EQ(a->ReadBytes(buffer, 6), 6u);
    EXPECT_EQ(std::string(buffer, 6), "alpha ");
    EXPECT_EQ(ReadAll(b.get()), "beta beta");
    EXPECT_EQ(ReadAll(a.get()), "alpha");
}

TEST_F(PackFileTest, ZipFileWriteIsFatal)
{
    PackFile *pack = OpenZip({{"a.txt", "alpha"}});
    std::unique_ptr<File> file(PackOpenFile(pack, "a.txt"));
    EXPECT_EXIT(file->Write("x", 1), ::testing::ExitedWithCode(1),
                "ZIPFile::Write called, but this is not implemented!");
}

TEST_F(PackFileTest, ArchivesThatCannotBeReadAreFatal)
{
    const std::string not_zip = folder_.Join("broken.pk3");
    WriteTextFile(not_zip, "this is plainly not a zip archive, only some text");
    DataFile broken(not_zip, kDataFilePackage);
    // The failing open runs in a child process, so the DataFile here never gets a pack and needs
    // no FreePackFile.
    EXPECT_EXIT(OpenPackFile(&broken), ::testing::ExitedWithCode(1),
                "Not a MPK file \\(or is corrupted\\): .*broken.pk3");

    DataFile missing(folder_.Join("missing.pk3"), kDataFilePackage);
    EXPECT_EXIT(OpenPackFile(&missing), ::testing::ExitedWithCode(1),
                "Failed to open MPK file: .*missing.pk3");
}

// A member whose header declares 3,000,000,000 bytes (and as many compressed bytes) has no
// more size than its stored bytes within the archive can hold, and reads give what it has.
TEST_F(PackFileTest, ZipFileSizeIsCutToWhatTheMemberCanHold)
{
    for (const ZipDamage damage :
         {ZipDamage::kDeclaredSizeOfThreeGigabytes, ZipDamage::kStoredSizeOfThreeGigabytes})
    {
        const std::string path = folder_.Join("test.pk3");
        WriteZip(path, {{"big.txt", PatternBytes(1000)}});
        DamageFirstZipMember(path, damage);
        DataFile package(path, kDataFilePackage);
        OpenPackFile(&package);
        std::unique_ptr<File> file(PackOpenFile(package.pack_, "big.txt"));
        ASSERT_NE(file, nullptr);
        const int archive = static_cast<int>(ReadTextFile(path).size());
        EXPECT_GE(file->Size(), 1000);
        // Deflate can expand data by at most about 1032 to 1, so an archive of 1,000 bytes bounds
        // a member at 1,032,000 bytes, far below the declared 3,000,000,000.
        EXPECT_LE(file->Size(), archive * 1032);
        EXPECT_EQ(ReadAll(file.get()), PatternBytes(1000));
        // The File reads from the package, so it is closed before the package is freed.
        file.reset();
        FreePackFile(&package);
    }
}

// A member the archive reader cannot stream ends the program with a message that names the
// member and the package, never with an internal check.
TEST_F(PackFileTest, MemberThatCannotBeStreamedIsFatalWithItsName)
{
    const struct
    {
        ZipDamage damage;
        const char *message;
    } cases[] = {
        {ZipDamage::kEncrypted, "Cannot read secret.ddf in .*test.pk3: .*[Pp]assword"},
        {ZipDamage::kLocalHeaderOutside, "Cannot read secret.ddf in .*test.pk3: "},
    };
    for (const auto &c : cases)
    {
        const std::string path = folder_.Join("test.pk3");
        WriteZip(path, {{"secret.ddf", "<THINGS>"}, {"b.txt", "bravo"}});
        DamageFirstZipMember(path, c.damage);
        DataFile package(path, kDataFilePackage);
        // Opening succeeds despite the damage, which shows only when the member is streamed. That
        // is why this call stands outside the exit check.
        OpenPackFile(&package);
        // If the open returned, delete would release the File and the child would not exit with
        // code 1, so the check would fail.
        EXPECT_EXIT(delete PackOpenFile(package.pack_, "secret.ddf"), ::testing::ExitedWithCode(1),
                    ::testing::AllOf(::testing::ContainsRegex(c.message),
                                     ::testing::Not(::testing::HasSubstr("Assertion"))));
        // The damage is limited to the first member, and its neighbour must stay readable.
        EXPECT_EQ(OpenAndRead(package.pack_, "b.txt"), "bravo");
        FreePackFile(&package);
    }
}

// Adds a folder tree named "mod" to the package fixture, with names that differ only in case,
// files without an extension at two depths, and one file beside the tree. Freeing the package is
// left to the base TearDown.
class FolderPackageTest : public PackFileTest
{
protected:
    void SetUp() override
    {
        PackFileTest::SetUp();
        root_ = folder_.Join("mod");
        Make("mod/graphics/deep");
        Make("mod/sprites/a");
        Make("mod/sprites/b");
        WriteTextFile(folder_.Join("mod/foo.png"), "root foo");
        WriteTextFile(folder_.Join("mod/README"), "bare");
        WriteTextFile(folder_.Join("mod/graphics/foo.png"), "graphics foo");
        WriteTextFile(folder_.Join("mod/graphics/deep/NOEXT"), "bare deep");
        WriteTextFile(folder_.Join("mod/sprites/a/X.png"), "first");
        WriteTextFile(folder_.Join("mod/sprites/b/x.PNG"), "second");
        WriteTextFile(folder_.Join("outside.txt"), "outside the package");
    }

    // The path goes through a shell in single quotes, so it must not contain one itself. A failed
    // ASSERT leaves this helper, not the SetUp that called it.
    void Make(const std::string &relative)
    {
        ASSERT_EQ(std::system(("mkdir -p '" + folder_.Join(relative) + "'").c_str()), 0);
    }

    std::string root_;
};

TEST_F(FolderPackageTest, ScanBuildsDirectoriesEntriesAndStems)
{
    MessageCapture messages;
    PackFile *pack = OpenFolder(root_);
    EXPECT_TRUE(pack->is_folder_);

    // Index 0 is the root directory. README is left out for want of an extension, so foo.png is
    // its one entry.
    ASSERT_EQ(pack->directories_[0].entries_.size(), 1u);
    const PackEntry &root_file = pack->directories_[0].entries_[0];
    // Root entries of a folder carry the whole disk path in name_, while entries of subfolders
    // carry the bare file name, as the check on graphics shows. Code that uses name_ has to cope
    // with both.
    EXPECT_EQ(root_file.name_, root_ + "/foo.png");
    EXPECT_EQ(root_file.full_path_, root_ + "/foo.png");
    EXPECT_EQ(root_file.pack_path_, "foo.png");

    const PackDirectory *graphics = FindDirectory(pack, "graphics");
    ASSERT_NE(graphics, nullptr);
    ASSERT_EQ(EntryNames(*graphics), std::vector<std::string>{"foo.png"});
    EXPECT_EQ(graphics->entries_[0].pack_path_, "graphics/foo.png");

    const PackDirectory *sprites = FindDirectory(pack, "sprites");
    ASSERT_NE(sprites, nullptr);
    EXPECT_EQ(sprites->entries_.size(), 1u);
    EXPECT_EQ(PackStemMapCount(pack, PackStemHash("X")), 2);

    EXPECT_NE(messages.Text().find("README has no extension. Bare filenames are not supported for "
                                   "mounted directories."),
              std::string::npos);
    // A bare name below the root is skipped without a warning, unlike README in the root.
    EXPECT_EQ(messages.Text().find("NOEXT"), std::string::npos);

    EXPECT_EQ(OpenAndRead(pack, "/foo.png"), "root foo");
    EXPECT_EQ(OpenAndRead(pack, "graphics/foo.png"), "graphics foo");
    EXPECT_TRUE(PackHasFile(pack, "graphics/foo.png"));
    // Here PackHasFile compares the folder part of the path with its case, as it does for
    // archives.
    EXPECT_FALSE(PackHasFile(pack, "Graphics/foo.png"));
}

TEST_F(FolderPackageTest, NoLookupReachesOutsideThePackageFolder)
{
    PackFile *pack = OpenFolder(root_);
    // A stem entry named like the outside file, so only the refusal stops the open.
    pack->AddStem("outside", "../outside.txt");
    // outside.txt exists beside the folder, so null here cannot come from a missing file. Parent
    // steps, absolute paths and backslashes are each refused.
    EXPECT_EQ(PackOpenFolderFile(pack, "../outside.txt"), nullptr);
    EXPECT_EQ(PackOpenFolderFile(pack, "graphics/../../outside.txt"), nullptr);
    EXPECT_EQ(PackOpenFolderFile(pack, "/etc/passwd"), nullptr);
    EXPECT_EQ(PackOpenFolderFile(pack, "\\outside.txt"), nullptr);
    EXPECT_EQ(PackOpenFile(pack, "/../outside.txt"), nullptr);
    EXPECT_EQ(PackOpenFile(pack, "graphics/../../outside.txt"), nullptr);
    EXPECT_EQ(PackOpenMatch(pack, "../outside", {".txt"}), nullptr);
    // The name asked for is harmless. The path stored under its stem leads outside, so the refusal
    // has to cover the path found as well as the name given.
    EXPECT_EQ(PackOpenMatch(pack, "outside", {".txt"}), nullptr);

    // Shows that the function does open a proper path, so the nulls above are refusals and not a
    // general failure.
    std::unique_ptr<File> inside(PackOpenFolderFile(pack, "graphics/foo.png"));
    ASSERT_TRUE(inside);
    EXPECT_EQ(ReadAll(inside.get()), "graphics foo");
}

TEST_F(FolderPackageTest, FolderThatCannotBeListedIsFatal)
{
    DataFile missing(folder_.Join("nowhere"), kDataFileFolder);
    EXPECT_EXIT(OpenPackFile(&missing), ::testing::ExitedWithCode(1),
                "Failed to read dir: .*nowhere");
}

TEST_F(FolderPackageTest, OpenEntryOfAVanishedFileIsFatal)
{
    PackFile *pack = OpenFolder(root_);
    // Removed after the scan, so entry 0 of directory 0 still names it. Opening by index trusts
    // the scan, and a file gone since then ends the program instead of giving null.
    std::remove((root_ + "/foo.png").c_str());
    EXPECT_EXIT(PackOpenEntry(pack, 0, 0), ::testing::ExitedWithCode(1),
                "Failed to open file: .*foo.png");
}
}  // namespace
