// The data-file list: registration, processing order, searches over packages and the listing.

#include "morv/data/data_files.h"

#include <gtest/gtest.h>

#include <memory>

#include "ddf/sources.h"
#include "kri/file.h"
#include "morv/data/pack_file.h"
#include "morv/data/wad_directory.h"
#include "morv/data_file_fixture.h"
#include "morv/program/console_commands.h"
#include "morv/test_support.h"

namespace
{
// Exercises the list of data files with small WADs and zip packages written into a temporary
// folder, checking messages, indices and the resource text found. A test either registers names,
// some of which ProcessAllDataFiles then works through, or hands a new DataFile straight to
// ProcessFile and searches the result. The list and the queue of pending files are global, so the
// state is reset before and after a test. Positions count from 0, and in these searches a resource
// at a later position wins over one at an earlier position.
class DataFilesTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetDataFileState(); }
    void TearDown() override { ResetDataFileState(); }

    // Returns what WriteWad gives, which the tests use as the path of the new file. The default
    // tag suits a patch WAD; a test that needs a main WAD passes "IWAD".
    std::string Wad(const std::string &name, const std::vector<FixtureLump> &lumps,
                    const char *identification = "PWAD")
    {
        return WriteWad(folder_.Join(name), identification, lumps);
    }

    // The path is joined first because it is needed twice: for the writer and as the return value.
    std::string Zip(const std::string &name, const std::vector<FixtureMember> &members)
    {
        const std::string path = folder_.Join(name);
        WriteZip(path, members);
        return path;
    }

    // Each test constructs its own fixture and so its own folder object, which lives until after
    // TearDown has reset the list.
    TemporaryFolder folder_;
};

TEST_F(DataFilesTest, ListingShowsNumberLabelAndName)
{
    // No file is created for this name: the listing works on registered names alone, without
    // processing.
    RegisterDataFile("doom2.wad", kDataFileIWad);
    MessageCapture messages;
    PrintDataFileList();
    // The listing counts from 1 while the list's indices count from 0, so index 0 appears here as
    // 1.
    EXPECT_EQ(messages.Text(), "File list:\n  1:  iwad  \"doom2.wad\"\n");

    // The backslashes come out as forward slashes in the listing below.
    RegisterDataFile("C:\\games\\mods", kDataFileFolder);
    // 42 lies outside the known kinds, which run from 0 to 13, so the listing falls back to
    // question marks.
    RegisterDataFile("x.mpk", static_cast<DataFileKind>(42));
    // Drops the text of the first listing, because the second print repeats the whole list and not
    // just the two additions.
    messages.Clear();
    PrintDataFileList();
    EXPECT_EQ(messages.Text(),
              "File list:\n"
              "  1:  iwad  \"doom2.wad\"\n"
              "  2:  dir    \"C:/games/mods\"\n"
              "  3:  ???   \"x.mpk\"\n");
}

TEST(DataFileKindTest, LabelsAndKindGroups)
{
    // Indexed by the numeric kind. Trailing spaces belong to the label: "dir  " plus the two
    // spaces the listing adds gives the four spaces between dir and the quoted name in the listing
    // test.
    const char *const labels[] = {"iwad", "pwad",  "xwad",  "dir  ", "morv",  "mpk  ", "morv",
                                  "pwad", "mpk  ", "dir  ", "iwad",  "ddf  ", "rts  ", "deh  "};
    for (int kind = 0; kind < 14; ++kind)
        EXPECT_STREQ(DataFileKindLabel(kind), labels[kind]) << kind;
    // -1 and 14 are the nearest values outside the range on either side; they must give the
    // fallback label instead of reading past the table.
    EXPECT_STREQ(DataFileKindLabel(-1), "??? ");
    EXPECT_STREQ(DataFileKindLabel(14), "??? ");

    // Kinds 3 to 6, 8 and 9 are packages and kinds 0 to 2, 7 and 10 are WADs. No kind is both, and
    // 11 to 13 (definitions, scripts and patches) are neither.
    const bool packages[] = {false, false, false, true,  true,  true,  true,
                             false, true,  true,  false, false, false, false};
    const bool wads[] = {true, true,  true,  false, false, false, false,
                         true, false, false, true,  false, false, false};
    for (int kind = 0; kind < 14; ++kind)
    {
        EXPECT_EQ(IsPackageKind(kind), packages[kind]) << kind;
        EXPECT_EQ(IsWadKind(kind), wads[kind]) << kind;
    }
}

TEST_F(DataFilesTest, RegistrationWritesADebugLine)
{
    DebugCapture debug;
    // The return value is the position in the list, starting at 0 after the reset.
    EXPECT_EQ(RegisterDataFile("first.wad", kDataFilePWad), 0);
    EXPECT_EQ(RegisterDataFile("second.wad", kDataFilePWad), 1);
    // The pending queue has its own numbering, so this is 0 again although two files are
    // registered. The entry does not count in the total and writes no debug line.
    EXPECT_EQ(RegisterPendingDataFile("fix.mpk", kDataFilePackage), 0);
    EXPECT_EQ(GetTotalDataFiles(), 2);
    EXPECT_EQ(debug.Text(), "Added filename: first.wad\nAdded filename: second.wad\n");
}

TEST_F(DataFilesTest, IndicesFollowProcessingNotRegistration)
{
    // The two files are registered at 0 and 1, but b.wad ends at 2 once the pending file has been
    // put in before it. An index returned by registration therefore cannot be relied on after
    // processing.
    RegisterDataFile(Wad("a.wad", {{"ALUMP", "a"}}), kDataFilePWad);
    RegisterDataFile(Wad("b.wad", {{"BLUMP", "b"}}), kDataFilePWad);
    // A file queued while the first is processed (as a WAD fix is) comes right after it.
    RegisterPendingDataFile(Wad("fix.wad", {{"FIXLUMP", "f"}}), kDataFilePWad);

    MessageCapture messages;
    ProcessAllDataFiles();
    ASSERT_EQ(data_files.size(), 3u);
    EXPECT_NE(data_files[0]->name_.find("a.wad"), std::string::npos);
    EXPECT_NE(data_files[1]->name_.find("fix.wad"), std::string::npos);
    EXPECT_NE(data_files[2]->name_.find("b.wad"), std::string::npos);
    // Lump lookups report the position in the processed list, so the fix WAD answers with 1 even
    // though it was queued last.
    EXPECT_EQ(CheckFileIndexForLumpName("FIXLUMP"), 1);
    EXPECT_EQ(CheckFileIndexForLumpName("BLUMP"), 2);
    // Processing must drain the queue; an entry left behind would still be waiting after its file
    // had joined the list.
    EXPECT_TRUE(pending_data_files.empty());
    EXPECT_NE(messages.Text().find("  Processing: " + data_files[1]->name_ + "\n"),
              std::string::npos);
}

// The text of the resource OpenLumpOrPackMatch opens; "(none)" when it opens nothing.
std::string OpenedMatchText(const char *name, const std::vector<std::string> &extensions)
{
    // The caller owns the returned File, so its text is copied out before it is deleted.
    File *const file = OpenLumpOrPackMatch(name, extensions);
    if (file == nullptr)
        return "(none)";
    const std::string text = file->LoadAsString();
    delete file;
    return text;
}

TEST_F(DataFilesTest, PackageFileBeatsALumpOnlyWhenProcessedLater)
{
    const std::string folder_package = folder_.Join("empty_folder");
    // The single quotes keep a folder path with spaces as one shell argument.
    ASSERT_EQ(std::system(("mkdir -p '" + folder_package + "'").c_str()), 0);
    const std::string iwad = Wad("doom2.wad", {{"PLAYPAL", "lump palette"}}, "IWAD");
    const std::string pwad = Wad("other.wad", {{"OTHER", "o"}});
    const std::string zip = Zip("pal.pk3", {{"playpal.pal", "package palette"}});

    // The order of these calls sets the positions: folder 0, IWAD 1, PWAD 2, zip 3. The palette
    // lump at 1 therefore loses to the package's palette at 3, and the entries at 0 and 2 hold no
    // match.
    ProcessFile(new DataFile(folder_package, kDataFileFolder));
    ProcessFile(new DataFile(iwad, kDataFileIWad));
    ProcessFile(new DataFile(pwad, kDataFilePWad));
    ProcessFile(new DataFile(zip, kDataFilePackage));

    int length = 0;
    uint8_t *data = LoadLumpOrPackMatch("PLAYPAL", {".pal"}, &length);
    ASSERT_NE(data, nullptr);
    // Built from pointer and length, so the comparison covers exactly the reported bytes.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(data), length), "package palette");
    // The buffer has one byte more than the reported length, and it is zero, so text can also be
    // read as a C string.
    EXPECT_EQ(data[length], 0);
    // The loaded block belongs to the caller and is an array, hence delete[].
    delete[] data;

    // The zip holds no playpal.lmp, so the later package drops out and the lump at position 1 is
    // used.
    data = LoadLumpOrPackMatch("PLAYPAL", {".lmp"}, &length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(data), length), "lump palette");
    delete[] data;
    EXPECT_EQ(LoadLumpOrPackMatch("NOTHING", {".pal"}, &length), nullptr);

    // Opened instead of loaded, the same choices.
    EXPECT_EQ(OpenedMatchText("PLAYPAL", {".pal"}), "package palette");
    EXPECT_EQ(OpenedMatchText("PLAYPAL", {".lmp"}), "lump palette");
    EXPECT_EQ(OpenLumpOrPackMatch("NOTHING", {".pal"}), nullptr);
}

TEST_F(DataFilesTest, LumpOfALaterWadBeatsAnEarlierPackage)
{
    // The reverse order of the previous test: the package is at 0 and the IWAD at 1, so the lump
    // wins even though the extension matches the package's file.
    ProcessFile(
        new DataFile(Zip("pal.pk3", {{"playpal.pal", "package palette"}}), kDataFilePackage));
    ProcessFile(
        new DataFile(Wad("doom2.wad", {{"PLAYPAL", "lump palette"}}, "IWAD"), kDataFileIWad));
    int length = 0;
    uint8_t *data = LoadLumpOrPackMatch("PLAYPAL", {".pal"}, &length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(data), length), "lump palette");
    delete[] data;
    EXPECT_EQ(OpenedMatchText("PLAYPAL", {".pal"}), "lump palette");
}

TEST_F(DataFilesTest, PackageSearchesStartFromTheNewest)
{
    // Gives defs.pk3 position 0, maps.wad 1 and mod.pk3 2. The WAD in between shows that the
    // result is a position in the whole list, not a count of packages.
    ProcessFile(new DataFile(Zip("defs.pk3", {{"version.txt", "1.53"}}), kDataFilePackage));
    ProcessFile(new DataFile(Wad("maps.wad", {{"MAP01", ""}}), kDataFilePWad));
    ProcessFile(new DataFile(Zip("mod.pk3", {{"version.txt", "9.99"}, {"x/y.txt", "y"}}),
                             kDataFilePackage));
    EXPECT_EQ(FindPackIndexForPath("/version.txt"), 2);
    // A path without the leading slash is found as well, and so is one inside a subfolder.
    EXPECT_EQ(FindPackIndexForPath("x/y.txt"), 2);
    EXPECT_EQ(FindPackIndexForPath("/missing.txt"), -1);
    // A path that climbs with ".." finds nothing, although version.txt does exist at the root of
    // both packages.
    EXPECT_EQ(FindPackIndexForPath("/../version.txt"), -1);
    std::unique_ptr<File> file(OpenPackedFile("/version.txt"));
    ASSERT_TRUE(file);
    // "9.99" comes from mod.pk3; "1.53" would mean that the oldest package had been searched
    // first.
    EXPECT_EQ(file->LoadAsString(), "9.99");
    EXPECT_EQ(OpenPackedFile("missing.txt"), nullptr);
}

TEST_F(DataFilesTest, TextFilesThatCannotBeReadAreFatal)
{
    // EXPECT_EXIT runs the statement in a child process, so the exit does not end the test run and
    // the parent's list stays unchanged. The script was never written to the folder.
    EXPECT_EXIT(ProcessFile(new DataFile(folder_.Join("map01.rts"), kDataFileRTS)),
                ::testing::ExitedWithCode(1), "Couldn't open file: .*map01.rts");
    // This kind needs file_ to be set on the DataFile beforehand. One built from a path alone
    // stops at the assertion even though x.wad exists.
    EXPECT_EXIT(ProcessFile(new DataFile(Wad("x.wad", {}), kDataFilePackWad)),
                ::testing::ExitedWithCode(1), "Assertion 'df->file_' failed");
}

TEST_F(DataFilesTest, APatchThatCannotBeOpenedIsSkipped)
{
    MessageCapture messages;
    const std::string missing = folder_.Join("missing.deh");
    ProcessFile(new DataFile(missing, kDataFileDeh));
    EXPECT_NE(messages.Text().find("Converting DEH file: " + missing + "\n"), std::string::npos);
    EXPECT_NE(messages.Text().find("FAILED to open file: " + missing + "\n"), std::string::npos);
    // The failed patch still occupies a place in the list, so the indices of later files count it.
    EXPECT_EQ(GetTotalDataFiles(), 1);
}

TEST_F(DataFilesTest, ShutdownReleasesEveryDataFile)
{
    // One WAD and one package, so that shutdown has to release both sorts of contents. TearDown
    // then resets a list that is already empty.
    ProcessFile(new DataFile(Wad("a.wad", {{"A", "a"}}), kDataFilePWad));
    ProcessFile(new DataFile(Zip("b.pk3", {{"b.txt", "b"}}), kDataFilePackage));
    ShutdownDataFiles();
    EXPECT_EQ(GetTotalDataFiles(), 0);
}
}  // namespace

namespace
{
TEST_F(DataFilesTest, DefinitionAndScriptFilesAreQueuedByKind)
{
    // The mixed case shows that the name is matched to its kind without regard to case.
    const std::string things = folder_.Join("Things.DDF");
    const std::string script = folder_.Join("map01.rts");
    WriteTextFile(things, "<THINGS>");
    WriteTextFile(script, "START_MAP map01");
    MessageCapture messages;
    ProcessFile(new DataFile(things, kDataFileDDF));
    ProcessFile(new DataFile(script, kDataFileRTS));
    ASSERT_EQ(ddf_sources.size(), 2u);
    EXPECT_EQ(ddf_sources[0].kind, kDDFKindThings);
    // The source keeps the full path as given, including its case.
    EXPECT_EQ(ddf_sources[0].source, things);
    EXPECT_EQ(ddf_sources[0].text, "<THINGS>");
    // The script is queued by its file kind, so its name does not have to be a known one.
    EXPECT_EQ(ddf_sources[1].kind, kDDFKindRadTrig);
    EXPECT_EQ(ddf_sources[1].text, "START_MAP map01");
    EXPECT_NE(messages.Text().find("Reading DDF file: " + things + "\n"), std::string::npos);
    EXPECT_NE(messages.Text().find("Reading RTS script: " + script + "\n"), std::string::npos);

    // The contents are the same as those of Things.DDF above, which shows that the name and not
    // the text decides the definition kind. The fatal message gives the name without its folder.
    const std::string unknown = folder_.Join("mystuff.ddf");
    WriteTextFile(unknown, "<THINGS>");
    EXPECT_EXIT(ProcessFile(new DataFile(unknown, kDataFileDDF)), ::testing::ExitedWithCode(1),
                "Unknown DDF filename: mystuff.ddf\n");
}
}  // namespace

namespace
{
TEST_F(DataFilesTest, ShowfilesCommandPrintsTheList)
{
    RegisterDataFile("doom2.wad", kDataFileIWad);
    // The command is found by name, so the table is filled before it is tried.
    RegisterConsoleCommands(console_commands);
    MessageCapture messages;
    TryConsoleCommand("showfiles");
    EXPECT_EQ(messages.Text(), "File list:\n  1:  iwad  \"doom2.wad\"\n");
}
}  // namespace
