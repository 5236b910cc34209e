// Filesystem and paths: path text, opening files, listing and walking folders, copying.

#include "kri/filesystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kri/file.h"
#include "kri/temporary_folder.h"

namespace
{
// Checks path text handling, file opening, folder listing, recursive collecting and file copying
// against fixed results. The path text tests walk tables of inputs and expected texts and need no
// files on disk. The opening and folder tests work on real files in a TemporaryFolder, so each
// test starts from a known tree that goes away with it. Names from listings are full paths, which
// is why the expected ones are built with Path(), and they are sorted before a compare because
// listing order is not relied on.
struct PathCase
{
    const char *path;
    const char *expected;
};

using PathFunction = std::string (*)(std::string_view);

// A function pointer carries no name, so function_name is passed along just for the failure text,
// such as PathStem("x/name."). EXPECT_EQ lets the remaining rows run after one fails.
void ExpectPathCases(const char *function_name, PathFunction function,
                     std::initializer_list<PathCase> cases)
{
    for (const PathCase &c : cases)
        EXPECT_EQ(function(c.path), c.expected) << function_name << "(\"" << c.path << "\")";
}

TEST(PathTextTest, FileNameNeverSplitsAtTheLastCharacter)
{
    // A separator that is the final character is no split point: "a/b/" splits at the slash before
    // it and gives "b/", and "/" comes back whole. Both slash kinds count and the last one wins,
    // so "a/b\c/d.lmp" gives "d.lmp".
    ExpectPathCases("PathFileName", PathFileName,
                    {{"dir/file.wad", "file.wad"},
                     {"file.wad", "file.wad"},
                     {"/", "/"},
                     {"a\\b", "b"},
                     {"a/b/", "b/"},
                     {"/x", "x"},
                     {"a/b\\c/d.lmp", "d.lmp"}});
}

TEST(PathTextTest, StemDropsTheExtensionButKeepsLeadingDotsAndSlashes)
{
    // The stem is not simply the file name without its extension. For "/x.wad" the slash at index
    // 0 stays and the result is "/x", while PathFileName("/x") gives "x". A dot at the very end
    // also stays, so "name." is its own stem although PathExtension reports "." for such a name.
    ExpectPathCases("PathStem", PathStem,
                    {{"/home/x/doom2.wad", "doom2"},
                     {"x/.hidden", ".hidden"},
                     {"x/name.", "name."},
                     {"/x.wad", "/x"},
                     {".cfg", ".cfg"},
                     {"a.b.c", "a.b"},
                     {"doom2.wad", "doom2"},
                     {"C:\\games\\tnt.wad", "tnt"},
                     {"x", "x"},
                     {"/", "/"},
                     {"a/b/", "b/"},
                     {"/.cfg", "/.cfg"}});
}

TEST(PathTextTest, DirectoryPartKeepsItsSeparator)
{
    // A path without a separator gives an empty text. PathJoin asserts that its parent is not
    // empty, so a caller must test for this before joining.
    ExpectPathCases("PathDirectoryPart", PathDirectoryPart,
                    {{"a/b", "a/"}, {"a/b/", "a/b/"}, {"abc", ""}, {"a\\b", "a\\"}, {"/", "/"}});
    // The kept slash does not double: PathJoin drops one separator from the end of "maps/" and
    // puts one back at the seam.
    EXPECT_EQ(PathJoin(PathDirectoryPart("maps/e1m1.wad"), "e1m2.wad"), "maps/e1m2.wad");
}

TEST(PathTextTest, ExtensionTreatsALeadingDotAsPartOfTheName)
{
    // A dot counts when it follows at least one character of the last path component. In "a.b/c"
    // the dot belongs to the folder, and in "dir/.cfg" it leads the name, so both give an empty
    // text. "file." gives ".", which keeps a bare final dot distinct from no extension at all.
    // Letter case is kept.
    ExpectPathCases("PathExtension", PathExtension,
                    {{"file.WAD", ".WAD"},
                     {"file.", "."},
                     {".cfg", ""},
                     {"dir/.cfg", ""},
                     {"dir\\.cfg", ""},
                     {"a.b/c", ""},
                     {"a.b.c", ".c"},
                     {"wad", ""}});
}

TEST(PathTextTest, SetExtensionReplacesOnlyARealExtension)
{
    // The rows agree with PathExtension: where that gives an empty text the new extension is
    // appended (".cfg" becomes ".cfg.bak"), otherwise the old one is replaced. "x." has the
    // extension ".", so the result is "x.y" and not "x..y". The new extension brings its own dot.
    const struct
    {
        const char *path;
        const char *ext;
        const char *expected;
    } cases[] = {
        {"a.wad", ".xwa", "a.xwa"}, {".cfg", ".bak", ".cfg.bak"}, {"dir/a", ".wad", "dir/a.wad"},
        {"a.b/c", ".d", "a.b/c.d"}, {"x.", ".y", "x.y"},          {"a.b.c", ".d", "a.b.d"},
    };
    for (const auto &c : cases)
    {
        // PathSetExtension changes its argument in place, so each row works on its own copy.
        std::string path = c.path;
        PathSetExtension(path, c.ext);
        EXPECT_EQ(path, c.expected) << c.path << " with " << c.ext;
    }
}

TEST(PathTextTest, JoinDropsOneSeparatorAtTheSeamOnly)
{
    // At most one separator is dropped on each side and one forward slash is put in. "a//" loses
    // one slash and gains one, giving "a//b"; a backslash at the seam turns into a forward slash.
    // The end of the child is left alone, as "a/b/" shows.
    const struct
    {
        const char *parent;
        const char *child;
        const char *expected;
    } cases[] = {
        {"a/", "/b", "a/b"}, {"/", "b", "/b"},    {"a//", "b", "a//b"}, {"a/", "b/", "a/b/"},
        {"a", "b", "a/b"},   {"a\\", "b", "a/b"}, {"a", "\\b", "a/b"},  {"a", "//b", "a//b"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PathJoin(c.parent, c.child), c.expected) << c.parent << " + " << c.child;

    // A rooted child replaces the parent entirely, with either kind of slash, where PathJoin would
    // have glued "a" and "\b" into "a/b".
    EXPECT_EQ(PathJoinUnlessRooted("a", "/b"), "/b");
    EXPECT_EQ(PathJoinUnlessRooted("a", "\\b"), "\\b");
    EXPECT_EQ(PathJoinUnlessRooted("a/", "b"), "a/b");
}

TEST(PathTextTest, RelativeToCutsTheLeadingParent)
{
    EXPECT_EQ(PathRelativeTo("/home/x", "/home/x/pack/a.wad"), "pack/a.wad");
    // The separator after the parent is cut whether the parent text includes it or not, so the
    // result does not start with a slash.
    EXPECT_EQ(PathRelativeTo("/home/x/", "/home/x/a.wad"), "a.wad");
    // The match is by characters and knows no folder boundary: cutting the 7 characters of
    // "/home/x" from "/home/xy" leaves "y".
    EXPECT_EQ(PathRelativeTo("/home/x", "/home/xy"), "y");
    EXPECT_EQ(PathRelativeTo("/other", "/home/y/z"), "/home/y/z");
    // A parent text met further in is no parent: the child stays whole.
    EXPECT_EQ(PathRelativeTo("pack", "/data/pack/a.wad"), "/data/pack/a.wad");
}

TEST(PathTextTest, RootedAndForwardSlashes)
{
    // The first character decides. A slash further in, as in "a/", does not make a path rooted.
    EXPECT_TRUE(PathIsRooted("/a"));
    EXPECT_TRUE(PathIsRooted("\\a"));
    EXPECT_FALSE(PathIsRooted("a/"));
    EXPECT_EQ(PathWithForwardSlashes("a\\b\\c/d"), "a/b/c/d");
    // An empty text is accepted here, unlike in PathStem or PathJoin, where it is an assertion
    // failure.
    EXPECT_EQ(PathWithForwardSlashes(""), "");
}

class PathTextDeathTest : public ::testing::Test
{
protected:
    // EXPECT_EXIT runs its statement in a child process, which inherits the environment, so the
    // variable must be set before the test body starts.
    void SetUp() override { setenv("MORVANE_NO_ERROR_BOX", "1", 1); }
};

TEST_F(PathTextDeathTest, EmptyArgumentsAreAssertions)
{
    // The last argument is a regular expression matched against the child's error output, hence
    // the escaped parentheses. It quotes the asserted expression, so rewording an assertion or
    // renaming its parameter also changes this test.
    EXPECT_EXIT(PathStem(""), ::testing::ExitedWithCode(1), "'!path.empty\\(\\)'");
    EXPECT_EXIT(PathJoin("a", ""), ::testing::ExitedWithCode(1),
                "'!parent.empty\\(\\) && !child.empty\\(\\)'");
    // The child must be strictly longer than the parent, so two equal texts fail this assertion as
    // well.
    EXPECT_EXIT(PathRelativeTo("abc", "ab"), ::testing::ExitedWithCode(1),
                "child.size\\(\\) > parent.size\\(\\)");
    EXPECT_EXIT(PathExists(""), ::testing::ExitedWithCode(1), "'!name.empty\\(\\)'");
}

// ---- Opening files --------------------------------------------------------------------

TEST(OpenFileTest, FlagsChooseTheMode)
{
    TemporaryFolder folder;
    const std::string name = folder.WriteFile("data.bin", "abc");

    // A usable mode needs read, write or append. Append together with write is refused with or
    // without read, and the binary flag alone selects nothing.
    EXPECT_EQ(OpenFileHandle(name, 0), nullptr);
    EXPECT_EQ(OpenFileHandle(name, kFileAccessWrite | kFileAccessAppend), nullptr);
    EXPECT_EQ(OpenFileHandle(name, kFileAccessRead | kFileAccessWrite | kFileAccessAppend),
              nullptr);
    EXPECT_EQ(OpenFileHandle(name, kFileAccessBinary), nullptr);
    // Opening for reading does not create a file, and both the handle and the object form report
    // the failure as null.
    EXPECT_EQ(OpenFileHandle(folder.PathOf("missing"), kFileAccessRead), nullptr);
    EXPECT_EQ(OpenFileObject(folder.PathOf("missing"), kFileAccessRead), nullptr);
    // With no mode the name is never looked at, so even an empty one gives null.
    EXPECT_EQ(OpenFileHandle("", kFileAccessWrite | kFileAccessAppend), nullptr);

    {
        // OpenFileObject hands ownership to the caller. Each block destroys its File before the
        // next one opens the same name, so two of them never overlap on this file.
        std::unique_ptr<File> append(OpenFileObject(name, kFileAccessAppend | kFileAccessBinary));
        ASSERT_NE(append, nullptr);
        EXPECT_EQ(append->Write("de", 2), 2u);
    }
    {
        std::unique_ptr<File> read(OpenFileObject(name, kFileAccessRead));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->LoadAsString(), "abcde");
    }
    {
        std::unique_ptr<File> rewrite(OpenFileObject(name, kFileAccessRead | kFileAccessWrite));
        ASSERT_NE(rewrite, nullptr);
        // Read together with write empties an existing file: the five bytes "abcde" are gone as
        // soon as it is open.
        EXPECT_EQ(rewrite->Size(), 0);
        EXPECT_EQ(rewrite->Write("xy", 2), 2u);
        // The position stands after the two written bytes, yet the whole text comes back, so
        // LoadAsString does not start from the current position.
        EXPECT_EQ(rewrite->LoadAsString(), "xy");
    }
}

// ---- Folders --------------------------------------------------------------------------

std::vector<std::string> SortedNames(const std::vector<DirectoryItem> &items)
{
    std::vector<std::string> names;
    for (const DirectoryItem &item : items)
        names.push_back(item.name);
    // The sort is by byte value, so capitals come before small letters: "EXTRA.Wad" stands ahead
    // of "doom.wad" in the expected lists.
    std::sort(names.begin(), names.end());
    return names;
}

// Builds the same tree for each test, since the test framework makes a fresh fixture every time.
// The top folder holds seven entries, five files and two folders, and the listing tests count on
// that number. Adding an entry to SetUp means changing those counts.
class FolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The path is empty when the folder could not be made. Going on would turn
        // PathOf("doom.wad") into "/doom.wad", at the root of the file system; a fatal failure
        // here also skips the test body.
        ASSERT_FALSE(folder_.Path().empty());
        folder_.WriteFile("doom.wad", "IWAD1234");
        // This file and the next are near misses for the mask "*.wad": one has the extension
        // ".bak", the other is named "wad" and has no extension.
        folder_.WriteFile("x.wad.bak", "");
        folder_.WriteFile("wad", "");
        folder_.WriteFile("EXTRA.Wad", "PWAD");
        folder_.WriteFile("readme.txt", "hi");
        folder_.MakeFolder("maps.wad");
        // This makes "sub" as well as "deeper". It has to come before the files below, because
        // opening an output stream does not create folders.
        folder_.MakeFolder("sub/deeper");
        folder_.WriteFile("sub/a.lmp", "12345");
        folder_.WriteFile("sub/deeper/b.lmp", "");
    }
    std::string Path(const std::string &name) const { return folder_.PathOf(name); }

    TemporaryFolder folder_;
};

TEST_F(FolderTest, ListDirectoryMatchesTheMaskExtensionBlindToCase)
{
    std::vector<DirectoryItem> items;
    // The folder "maps.wad" is listed beside the files, so callers that want files must check
    // is_dir themselves.
    ASSERT_TRUE(ListDirectory(items, folder_.Path(), "*.WAD"));
    EXPECT_EQ(SortedNames(items),
              (std::vector<std::string>{Path("EXTRA.Wad"), Path("doom.wad"), Path("maps.wad")}));
    for (const DirectoryItem &item : items)
    {
        if (item.name == Path("doom.wad"))
        {
            EXPECT_EQ(item.size, 8);
            EXPECT_FALSE(item.is_dir);
        }
        if (item.name == Path("maps.wad"))
        {
            EXPECT_TRUE(item.is_dir);
        }
    }

    // Only the mask's extension counts.
    for (const char *mask : {"x*.wad", ".wad", "*.wad"})
    {
        // The vector is not cleared between masks, so a steady count of 3 also shows that a
        // listing replaces the old items.
        ASSERT_TRUE(ListDirectory(items, folder_.Path(), mask));
        EXPECT_EQ(items.size(), 3u) << mask;
    }
}

TEST_F(FolderTest, ListDirectoryEveryEntryOrThoseWithoutExtension)
{
    std::vector<DirectoryItem> items;
    // Seven is the number of entries SetUp made, so the system's own "." and ".." entries are left
    // out.
    ASSERT_TRUE(ListDirectory(items, folder_.Path(), "*.*"));
    EXPECT_EQ(items.size(), 7u);
    ASSERT_TRUE(ListDirectory(items, folder_.Path(), ".*"));
    EXPECT_EQ(items.size(), 7u);
    ASSERT_TRUE(ListDirectory(items, folder_.Path(), ""));
    EXPECT_EQ(items.size(), 7u);

    // A mask without a dot asks for names without an extension, files and folders alike. It does
    // not mean everything, as "*.*" and the empty mask do.
    ASSERT_TRUE(ListDirectory(items, folder_.Path(), "*"));
    EXPECT_EQ(SortedNames(items), (std::vector<std::string>{Path("sub"), Path("wad")}));
}

TEST_F(FolderTest, ListDirectoryFailureLeavesItemsAndEmptyFolderClearsThem)
{
    // The placeholder entry tells failure from an empty result: a missing folder, an empty folder
    // name or a null mask leaves it in place, while a successful listing without matches removes
    // it.
    std::vector<DirectoryItem> items{{"kept", 1, false}};
    EXPECT_FALSE(ListDirectory(items, Path("missing"), "*.wad"));
    EXPECT_FALSE(ListDirectory(items, "", "*.wad"));
    EXPECT_FALSE(ListDirectory(items, folder_.Path(), nullptr));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "kept");

    const std::string empty = folder_.MakeFolder("empty");
    EXPECT_TRUE(ListDirectory(items, empty, "*.wad"));
    EXPECT_TRUE(items.empty());
}

TEST_F(FolderTest, CollectFilesRecursiveAppendsPlainFilesOnly)
{
    std::vector<DirectoryItem> items{{"kept", 1, false}};
    // The link points to a plain file but is still not collected. The walk goes down into
    // "deeper", and the folders themselves are not added.
    ASSERT_EQ(symlink(Path("doom.wad").c_str(), Path("sub/link.wad").c_str()), 0);
    ASSERT_TRUE(CollectFilesRecursive(items, Path("sub")));
    EXPECT_EQ(SortedNames(items),
              (std::vector<std::string>{Path("sub/a.lmp"), Path("sub/deeper/b.lmp"), "kept"}));
    for (const DirectoryItem &item : items)
    {
        EXPECT_FALSE(item.is_dir);
        if (item.name == Path("sub/a.lmp"))
        {
            EXPECT_EQ(item.size, 5);
        }
    }

    // A failed walk adds nothing and keeps what was there. A successful one appends, where
    // ListDirectory replaces.
    EXPECT_FALSE(CollectFilesRecursive(items, Path("missing")));
    EXPECT_FALSE(CollectFilesRecursive(items, ""));
    EXPECT_EQ(items.size(), 3u);
}

TEST_F(FolderTest, FolderTestsAndCreation)
{
    EXPECT_TRUE(PathIsDirectory(folder_.Path()));
    EXPECT_FALSE(PathIsDirectory(Path("doom.wad")));
    EXPECT_FALSE(PathIsDirectory(Path("missing")));
    EXPECT_TRUE(PathExists(Path("doom.wad")));
    EXPECT_TRUE(PathIsReadable(Path("doom.wad")));
    EXPECT_FALSE(PathExists(Path("missing")));

    EXPECT_TRUE(CreateDirectoryAt(Path("made")));
    EXPECT_TRUE(PathIsDirectory(Path("made")));
    // A folder that already exists counts as failure, so false does not mean that the folder is
    // absent.
    EXPECT_FALSE(CreateDirectoryAt(Path("made")));
    // One level is made at a time: a missing parent is not created on the way.
    EXPECT_FALSE(CreateDirectoryAt(Path("missing/made")));

    EXPECT_TRUE(RemoveFile(Path("readme.txt")));
    EXPECT_FALSE(PathExists(Path("readme.txt")));
    EXPECT_FALSE(RemoveFile(Path("readme.txt")));

    EXPECT_FALSE(CurrentDirectory().empty());
    EXPECT_TRUE(PathIsDirectory(CurrentDirectory()));
}

TEST_F(FolderTest, DuplicateFileCopiesAndReplaces)
{
    const std::string copy = Path("copy.wad");
    // The old destination is longer than the eight bytes copied over it, so a copy that did not
    // shorten the file would leave a visible tail.
    folder_.WriteFile("copy.wad", "an older and longer destination");
    ASSERT_TRUE(DuplicateFile(Path("doom.wad"), copy));
    std::unique_ptr<File> read(OpenFileObject(copy, kFileAccessRead));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->LoadAsString(), "IWAD1234");

    // An empty source is a successful copy and still creates the destination.
    ASSERT_TRUE(DuplicateFile(Path("wad"), Path("empty.copy")));
    EXPECT_TRUE(PathExists(Path("empty.copy")));

    // A failed copy must leave no empty destination behind.
    EXPECT_FALSE(DuplicateFile(Path("missing"), Path("never")));
    EXPECT_FALSE(PathExists(Path("never")));
}

TEST_F(FolderTest, DuplicateFileOntoItselfKeepsTheFile)
{
    EXPECT_FALSE(DuplicateFile(Path("doom.wad"), Path("doom.wad")));
    // Both names reach the same file through different texts, so comparing the path texts would
    // not notice it. Opening the destination for writing would empty the source before it was
    // read.
    EXPECT_FALSE(DuplicateFile(Path("doom.wad"), Path("sub/../doom.wad")));
    std::unique_ptr<File> read(OpenFileObject(Path("doom.wad"), kFileAccessRead));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->LoadAsString(), "IWAD1234");
}
}  // namespace
