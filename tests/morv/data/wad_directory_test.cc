// WAD directories: classification, namespaces, level markers, the name index and lump access.

#include "morv/data/wad_directory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "ddf/sources.h"
#include "kri/checksum.h"
#include "kri/file.h"
#include "morv/core/directories.h"
#include "morv/data/data_files.h"
#include "morv/data/script_sources.h"
#include "morv/data_file_fixture.h"
#include "morv/test_support.h"

namespace
{
// Checks how WAD files become the global lump directory, how lumps are classified, and which lump
// a lookup by name returns. A test typically writes a small WAD into a temporary folder through
// Process, which hands it to ProcessFile, and then queries the global lookups or the lists in the
// file's wad_. Lump numbers and data file indexes are global and follow the order of the Process
// calls, so the state is reset before and after each test. Fatal errors are tested with
// EXPECT_EXIT, which runs the statement in a child process and leaves the parent's directory as it
// was.
const std::string kMapLumps[] = {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES"};

// A marker followed by the four lumps of a Doom-format level.
std::vector<FixtureLump> DoomLevel(const std::string &marker)
{
    // The marker has no data and must come first: it counts as a level because of the lumps behind
    // it.
    std::vector<FixtureLump> lumps = {{marker, ""}};
    for (const std::string &name : kMapLumps)
        lumps.push_back({name, "map data"});
    return lumps;
}

// Keeps the order of the parts and of the lumps in them. That matters for level markers, which are
// recognised by what follows them.
std::vector<FixtureLump> Join(std::vector<std::vector<FixtureLump>> parts)
{
    std::vector<FixtureLump> lumps;
    for (const auto &part : parts)
        lumps.insert(lumps.end(), part.begin(), part.end());
    return lumps;
}

// Turns global lump numbers into names, in list order, so that expectations do not depend on how
// many lumps were loaded earlier.
std::vector<std::string> LumpNames(const std::vector<int> &lumps)
{
    std::vector<std::string> names;
    for (const int lump : lumps)
        names.push_back(GetLumpNameForNumber(lump));
    return names;
}

// Resetting on both sides keeps a test from seeing lumps, queued scripts or data files of another
// one, and from leaving its own behind.
class WadDirectoryTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetDataFileState(); }
    void TearDown() override { ResetDataFileState(); }

    // Writes the WAD and processes it as the next data file.
    DataFile *Process(const std::string &file_name, const std::vector<FixtureLump> &lumps,
                      DataFileKind kind = kDataFilePWad)
    {
        // Only kDataFileIWad writes the IWAD identification; an XWA file is written as a PWAD too,
        // so its kind comes from the argument alone.
        const char *identification = kind == kDataFileIWad ? "IWAD" : "PWAD";
        DataFile *df = new DataFile(WriteWad(folder_.Join(file_name), identification, lumps), kind);
        ProcessFile(df);
        return df;
    }

    // Members are destroyed after TearDown has run, so the folder object still exists while the
    // data file state is reset.
    TemporaryFolder folder_;
};

// FF_START and SS_START open the same namespaces as F_START and S_START, but the directory holds
// them under the short name. A lookup of the doubled name therefore finds nothing, and the lumps
// between the markers are still listed as flats and sprites.
TEST_F(WadDirectoryTest, DoubledNamespaceMarkersAreStoredSingleLetter)
{
    DataFile *df = Process("flats.wad", {{"FF_START", ""},
                                         {"FLOOR1", std::string(4096, 'a')},
                                         {"FF_END", ""},
                                         {"SS_START", ""},
                                         {"TROOA1", "sprite"},
                                         {"SS_END", ""}});
    EXPECT_EQ(CheckLumpNumberForName("FF_START"), -1);
    EXPECT_EQ(CheckLumpNumberForName("FF_END"), -1);
    const int start = CheckLumpNumberForName("F_START");
    ASSERT_GE(start, 0);
    EXPECT_EQ(GetLumpKind(start), kLumpMarker);
    EXPECT_GE(CheckLumpNumberForName("F_END"), 0);
    EXPECT_GE(CheckLumpNumberForName("S_START"), 0);
    EXPECT_EQ(LumpNames(df->wad_->flat_lumps_), std::vector<std::string>{"FLOOR1"});
    EXPECT_EQ(GetLumpKind(CheckLumpNumberForName("FLOOR1")), kLumpFlat);
    EXPECT_EQ(LumpNames(df->wad_->sprite_lumps_), std::vector<std::string>{"TROOA1"});
    EXPECT_EQ(GetLumpKind(CheckLumpNumberForName("TROOA1")), kLumpSprite);
}

// A lump becomes a level marker through the lumps after it: the classic map lumps, TEXTMAP, or GL
// lumps as for MAP03. The resulting list is in file order and holds a repeated name once.
TEST_F(WadDirectoryTest, LevelMarkersFollowTheirLumps)
{
    // Must exist before Process, since the warnings are printed while the directory is read.
    MessageCapture messages;
    const std::vector<FixtureLump> lumps = Join({
        DoomLevel("MAP01"),
        DoomLevel("MAP01"),   // a duplicate in one WAD
        DoomLevel("E1M10"),   // five characters, as many as MAP01
        DoomLevel("MAP100"),  // six characters
        {{"MAP02", ""}, {"TEXTMAP", "namespace"}, {"ENDMAP", ""}},
        {{"MAP03", ""}, {"GL_VERT", "v"}, {"GL_SEGS", "s"}, {"GL_SSECT", "s"}, {"GL_NODES", "n"}},
        {{"things", ""}},
        {{"MAP04", ""}, {"TEXTMAP", "namespace"}},  // nothing follows TEXTMAP: still UDMF
    });
    DataFile *df = Process("levels.wad", lumps);
    EXPECT_EQ(LumpNames(df->wad_->level_markers_),
              (std::vector<std::string>{"MAP01", "E1M10", "MAP02", "MAP03", "MAP04"}));
    EXPECT_TRUE(WadHasLevelMarker(df->wad_, "MAP02"));
    EXPECT_TRUE(WadHasLevelMarker(df->wad_, "MAP04"));
    // A name of six characters is left out of the list as well as reported.
    EXPECT_FALSE(WadHasLevelMarker(df->wad_, "MAP100"));
    EXPECT_NE(messages.Text().find("WARNING: Duplicate level 'MAP01' ignored.\n"),
              std::string::npos);
    EXPECT_NE(messages.Text().find("WARNING: Level name 'MAP100' is too long !!\n"),
              std::string::npos);
}

// The lump "things" does not count as THINGS here, although lookups by name ignore case and the
// directory shows names in upper case. With one of the four lumps not matching, MAP01 is no level.
TEST_F(WadDirectoryTest, LevelMarkerTestComparesRawNamesWithCase)
{
    std::vector<FixtureLump> lumps = {
        {"MAP01", ""}, {"things", "t"}, {"LINEDEFS", "l"}, {"SIDEDEFS", "s"}, {"VERTEXES", "v"}};
    DataFile *df = Process("case.wad", lumps);
    EXPECT_TRUE(df->wad_->level_markers_.empty());
}

// When two files hold the same name, the lump of the file processed last is returned. A name found
// only in the older file still resolves there, as COLORMAP does with index 0.
TEST_F(WadDirectoryTest, NewestDataFileWinsAndItsIndexIsReported)
{
    // The fill bytes 'i' and 'p' differ so that the loaded text shows which file the lump came
    // from.
    Process("doom2.wad", {{"PLAYPAL", std::string(768, 'i')}, {"COLORMAP", "c"}}, kDataFileIWad);
    Process("mod.wad", {{"PLAYPAL", std::string(768, 'p')}});
    const int lump = CheckLumpNumberForName("playpal");
    ASSERT_GE(lump, 0);
    EXPECT_EQ(GetDataFileIndexForLump(lump), 1);
    EXPECT_EQ(CheckFileIndexForLumpName("PLAYPAL"), 1);
    EXPECT_EQ(GetLumpKind(lump), kLumpWadTex);
    // The palette field holds a global lump number, so it can be compared directly with the
    // lookup's result.
    EXPECT_EQ(data_files[1]->wad_->palette_lump_, lump);
    EXPECT_EQ(LoadLumpAsString(lump), std::string(768, 'p'));
    EXPECT_EQ(CheckFileIndexForLumpName("COLORMAP"), 0);
}

// The newer file hides old names only where its lump has an image kind. TROOA1 and WALL are flats
// in new.wad, so the search goes on to old.wad, while STEP is a patch there and wins over both
// older plain lumps.
TEST_F(WadDirectoryTest, TheImageLookupTakesTheNewestLumpOfAnImageKindAcrossFiles)
{
    Process("old.wad", {{"S_START", ""}, {"TROOA1", "old sprite"}, {"S_END", ""},
                        {"WALL", "old plain"}, {"STEP", "first"}, {"STEP", "second"}},
            kDataFileIWad);
    Process("new.wad", {{"F_START", ""}, {"TROOA1", "new flat"}, {"WALL", "new flat"},
                        {"F_END", ""}, {"P_START", ""}, {"STEP", "patch"}, {"P_END", ""}});
    struct Case
    {
        const char *name;
        const char *text;  // empty: no lump
    };
    const Case kCases[] = {
        {"trooa1", "old sprite"},  // the newer one is a flat
        {"WALL", "old plain"},
        {"step", "patch"},  // the newest of three, whatever its file order
        {"NOSUCH", ""},
        {"LONGERTHAN8", ""},
    };
    for (const Case &c : kCases)
    {
        const int lump = CheckImageLumpNumberForName(c.name);
        // A missing name and one over eight characters both give -1 instead of a fatal error, so
        // there is no lump to load for them.
        if (c.text[0] == 0)
            EXPECT_EQ(lump, -1) << c.name;
        else
            EXPECT_EQ(LoadLumpAsString(lump), c.text) << c.name;
    }
}

// Within one file the kind decides first, so the general lookup gives the flat for FLOOR7_1. Both
// STEP lumps are plain, and there the later one is taken.
TEST_F(WadDirectoryTest, WithinOneWadTheHigherKindWinsThenTheLaterLump)
{
    Process("flats.wad", {{"FLOOR7_1", "plain"},
                          {"F_START", ""},
                          {"FLOOR7_1", "flat"},
                          {"F_END", ""},
                          {"STEP", "first"},
                          {"STEP", "second"}});
    EXPECT_EQ(LoadLumpAsString(CheckLumpNumberForName("FLOOR7_1")), "flat");
    EXPECT_EQ(LoadLumpAsString(CheckLumpNumberForName("STEP")), "second");
    // The image lookups take plain, sprite and patch lumps only.
    EXPECT_EQ(LoadLumpAsString(CheckImageLumpNumberForName("floor7_1")), "plain");
    EXPECT_EQ(LoadLumpAsString(CheckPatchLumpNumberForName("FLOOR7_1")), "plain");
    // The patch lookup uses only the first eight characters, so FLOOR7_1XY finds FLOOR7_1.
    // CheckLumpNumberForName refuses such a name instead.
    EXPECT_EQ(LoadLumpAsString(CheckPatchLumpNumberForName("FLOOR7_1XY")), "plain");
}

// Unbalanced markers lead to warnings, not to a failed load. F_END comes without a start, and
// S_START is still open when the directory ends.
TEST_F(WadDirectoryTest, NamespaceWarningsAndEmptyLumps)
{
    MessageCapture messages;
    DataFile *df = Process(
        "loose.wad",
        {{"F_END", ""}, {"S_START", ""}, {"EMPTY", ""}, {"S1_START", "old"}, {"POSSA1", "sprite"}});
    EXPECT_NE(messages.Text().find("WARNING: Unexpected F_END marker in wad.\n"),
              std::string::npos);
    EXPECT_NE(messages.Text().find("WARNING: Missing S_END marker in " + df->name_ + ".\n"),
              std::string::npos);
    // The open sprite namespace still collects POSSA1. EMPTY has no data and S1_START is an old
    // inner marker, so neither is listed as a sprite.
    EXPECT_EQ(LumpNames(df->wad_->sprite_lumps_), std::vector<std::string>{"POSSA1"});
    EXPECT_EQ(GetLumpKind(CheckLumpNumberForName("EMPTY")), kLumpNormal);
    EXPECT_EQ(GetLumpKind(CheckLumpNumberForName("S1_START")), kLumpNormal);
}

// Lumps with a reserved name are remembered in fields of WadInfo, and some of them change kind as
// well: DEHACKED, ANIMATED and SWITCHES become kLumpDDFRTS, while UMAPINFO stays kLumpNormal.
TEST_F(WadDirectoryTest, SpecialLumpsAndSkins)
{
    DataFile *df = Process("special.wad", {{"PNAMES", "p"},
                                           {"TEXTURE1", "t1"},
                                           {"TEXTURE2", "t2"},
                                           {"DEHACKED", "Patch File for DeHackEd v3.0\n"},
                                           {"DEHACKED", ""},
                                           {"UMAPINFO", "map MAP01 {}"},
                                           {"ANIMATED", "a"},
                                           {"SWITCHES", "s"},
                                           {"S_SKIN1", "skin"},
                                           {"MYSTUFF", "x"}});
    const WadInfo *wad = df->wad_;
    EXPECT_TRUE(IsLumpNamed(wad->pnames_lump_, "PNAMES"));
    EXPECT_TRUE(IsLumpNamed(wad->texture1_lump_, "TEXTURE1"));
    EXPECT_TRUE(IsLumpNamed(wad->texture2_lump_, "TEXTURE2"));
    // Two DEHACKED lumps go in and one is listed, because the second is empty.
    ASSERT_EQ(wad->dehacked_lumps_.size(), 1u);
    EXPECT_EQ(GetLumpKind(wad->dehacked_lumps_[0]), kLumpDDFRTS);
    EXPECT_EQ(GetLumpKind(wad->umapinfo_lump_), kLumpNormal);
    EXPECT_EQ(GetLumpKind(wad->animated_lump_), kLumpDDFRTS);
    EXPECT_EQ(GetLumpKind(wad->switches_lump_), kLumpDDFRTS);
    EXPECT_EQ(LumpNames(wad->skin_lumps_), std::vector<std::string>{"S_SKIN1"});
    EXPECT_EQ(GetLumpKind(wad->skin_lumps_[0]), kLumpMarker);
    // A field whose lump is not in the file holds -1. Zero could not serve for that, being a valid
    // lump number.
    EXPECT_EQ(wad->palette_lump_, -1);
    EXPECT_EQ(wad->coal_huds_lump_, -1);
}

// Both scripts of hud.wad are queued, but only the Lua one counts as a detected HUD. The choice is
// not final: a later file that has just COALHUDS turns it back to COAL.
TEST_F(WadDirectoryTest, HudScriptsAreQueuedAndTheLuaLumpWins)
{
    Process("hud.wad", {{"COALHUDS", "coal text"}, {"LUAHUDS", "lua text"}});
    ASSERT_EQ(queued_coal_scripts.size(), 1u);
    EXPECT_EQ(queued_coal_scripts[0].text, "coal text");
    // The script's name gives the lump and the bare file name, without the temporary folder.
    EXPECT_EQ(queued_coal_scripts[0].name, "COALHUDS in hud.wad");
    ASSERT_EQ(queued_lua_scripts.size(), 1u);
    EXPECT_EQ(queued_lua_scripts[0].name, "LUAHUDS in hud.wad");
    EXPECT_TRUE(IsLuaHudDetected());
    EXPECT_FALSE(IsCOALHudDetected());
    EXPECT_TRUE(ShouldUseLuaHud());

    Process("coal.wad", {{"COALHUDS", "later coal"}});
    EXPECT_TRUE(IsCOALHudDetected());
    EXPECT_FALSE(ShouldUseLuaHud());
}

// Both files hold a lump called MAP01. The node lookup must return the one between the XG markers,
// in file 1, and the level lookup the one in file 0, even though the XWA file is newer.
TEST_F(WadDirectoryTest, NodeAndLevelLookupsKeepTheXglNamespaceApart)
{
    Process("maps.wad", DoomLevel("MAP01"));
    Process("maps-cache.xwa", {{"XG_START", ""}, {"MAP01", "m"}, {"GL_NODES", "n"}, {"XG_END", ""}},
            kDataFileXWad);
    const int node = CheckNodeLumpNumberForName("MAP01");
    ASSERT_GE(node, 0);
    EXPECT_EQ(GetDataFileIndexForLump(node), 1);
    EXPECT_EQ(GetLumpKind(CheckNodeLumpNumberForName("GL_NODES")), kLumpXGL);
    const int level = CheckLevelLumpNumberForName("map01");
    ASSERT_GE(level, 0);
    EXPECT_EQ(GetDataFileIndexForLump(level), 0);
}

// Eight characters are the limit. A ninth gives -1 rather than a cut name, which would wrongly
// match ABCDEFGH here.
TEST_F(WadDirectoryTest, LongNamesAreAbsent)
{
    DebugCapture debug;
    Process("one.wad", {{"ABCDEFGH", "x"}});
    EXPECT_GE(CheckLumpNumberForName("abcdefgh"), 0);
    EXPECT_EQ(CheckLumpNumberForName("ABCDEFGHI"), -1);
    EXPECT_NE(debug.Text().find("CheckLumpNumberForName: Name 'ABCDEFGHI' longer than 8 chars!\n"),
              std::string::npos);
    // The node lookup reports the long name as a warning in the messages, whereas the general
    // lookup above writes to the debug log. Its text names CheckLumpNumberForName all the same.
    MessageCapture messages;
    EXPECT_EQ(CheckNodeLumpNumberForName("ABCDEFGHI"), -1);
    EXPECT_NE(messages.Text().find("WARNING: CheckLumpNumberForName: Name 'ABCDEFGHI' longer"),
              std::string::npos);
}

// Reading must go by the length in the directory, not by a terminator, so SECOND has a NUL in the
// middle. Its explicit length of 3 is needed, or the literal would end after "a".
TEST_F(WadDirectoryTest, LumpReadingGivesTheBytesWithANul)
{
    Process("data.wad", {{"FIRST", "hello"}, {"SECOND", std::string("a\0b", 3)}});
    int length = 0;
    uint8_t *data = W_ReadLumpByName("SECOND", &length);
    ASSERT_EQ(length, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(data), 3), std::string("a\0b", 3));
    // The buffer is one byte longer than the reported length and ends in a NUL, so text lumps can
    // be used as C strings.
    EXPECT_EQ(data[3], 0);
    // The caller owns the buffer and must release it as an array.
    delete[] data;

    // The opened File belongs to the caller as well. It covers just the lump, hence a size of 5
    // and not that of the WAD.
    std::unique_ptr<File> file(OpenLumpAsFileByName("first"));
    EXPECT_EQ(file->Size(), 5);
    EXPECT_EQ(file->LoadAsString(), "hello");
    EXPECT_EQ(LoadLumpAsStringByName("FIRST"), "hello");
    EXPECT_EQ(GetLumpLength(CheckLumpNumberForName("FIRST")), 5);
    EXPECT_FALSE(IsLumpIndexValid(-1));
    // Two lumps are loaded, so 0 and 1 are valid and 2 is the first index past the end.
    EXPECT_FALSE(IsLumpIndexValid(2));
    // This comparison respects case, unlike the lookups by name, and the stored name is in upper
    // case.
    EXPECT_FALSE(IsLumpNamed(0, "first"));
    EXPECT_TRUE(IsLumpNamed(0, "FIRST"));
}

// The Check lookups answer -1 for a missing name; the functions here end the program with exit
// code 1. With one lump loaded, index 1 is the first invalid one.
TEST_F(WadDirectoryTest, BadLumpRequestsAreFatal)
{
    Process("data.wad", {{"FIRST", "hello"}});
    EXPECT_EXIT(GetLumpLength(1), ::testing::ExitedWithCode(1), "GetLumpLength: 1 >= numlumps");
    // The message comes from GetLumpLength because reading a lump asks for its length first.
    EXPECT_EXIT(W_ReadLump(-1), ::testing::ExitedWithCode(1), "GetLumpLength: -1 >= numlumps");
    EXPECT_EXIT(GetLumpNumberForName("NOSUCH"), ::testing::ExitedWithCode(1),
                "GetLumpNumberForName: 'NOSUCH' not found!");
    EXPECT_EXIT(LoadLumpAsStringByName("NOSUCH"), ::testing::ExitedWithCode(1), "not found!");
    EXPECT_EXIT(GetLumpKind(5), ::testing::ExitedWithCode(1), "IsLumpIndexValid\\(lump\\)");
}

// The digest covers the directory as it is stored in the file, before names are upper-cased. The
// lower-case "one" makes this visible: hashing the converted names would give another value.
TEST_F(WadDirectoryTest, DirectoryMd5IsTakenOverTheRawDirectory)
{
    const std::vector<FixtureLump> lumps = {{"one", "1"}, {"TWO", "22"}};
    DataFile *df = Process("md5.wad", lumps);
    const std::string bytes = BuildWad("PWAD", lumps);
    // BuildWad puts the directory last, at 16 bytes per lump, so two lumps take the final 32
    // bytes.
    const std::string directory = bytes.substr(bytes.size() - 2 * 16);
    Md5Digest digest;
    digest.Calculate(reinterpret_cast<const uint8_t *>(directory.data()),
                     static_cast<uint32_t>(directory.size()));
    EXPECT_EQ(df->wad_->md5_string_, digest.ToHexString());
    EXPECT_EQ(df->wad_->md5_string_.size(), 32u);
    EXPECT_STREQ(GetLumpNameForNumber(0), "ONE");
}

TEST_F(WadDirectoryTest, AWadWithoutItsIdentificationIsFatal)
{
    const std::string path = folder_.Join("bad.wad");
    // Twelve bytes are as long as a full header, so the load fails on the identification and not
    // on a short read.
    WriteTextFile(path, "JUNKxxxxxxxx");
    EXPECT_EXIT(ProcessFile(new DataFile(path, kDataFilePWad)), ::testing::ExitedWithCode(1),
                "Wad file .*bad.wad doesn't have IWAD or PWAD id");
    // A file that cannot be opened stops with its own message, before any identification is looked
    // at.
    EXPECT_EXIT(ProcessFile(new DataFile(folder_.Join("absent.wad"), kDataFilePWad)),
                ::testing::ExitedWithCode(1), "Couldn't open file: .*absent.wad");
}

// Header fields that do not fit the file never lead to a read outside it.
TEST_F(WadDirectoryTest, BrokenHeadersAreFatalWithTheirFigures)
{
    struct Case
    {
        int32_t count;
        int32_t offset;
        const char *expected;
    };
    // The file is 28 bytes long. One lump at offset 20 would need 36 bytes, and 0x7FFFFFFF lumps
    // of 16 bytes exceed a 32-bit size, so that case also shows that the check does not wrap
    // around.
    const Case cases[] = {
        {-1, 12, "broken directory \\(-1 lumps at offset 12 in 28 bytes\\)"},
        {0x7FFFFFFF, 12, "broken directory \\(2147483647 lumps at offset 12 in 28 bytes\\)"},
        {1, 20, "broken directory \\(1 lumps at offset 20 in 28 bytes\\)"},
        {1, -16, "broken directory \\(1 lumps at offset -16 in 28 bytes\\)"},
    };
    for (const Case &c : cases)
    {
        std::string bytes = BuildWad("PWAD", {{"ONE", ""}});  // 12 + 16 bytes
        // The count is stored at byte 4 and the directory offset at byte 8, right after the
        // identification.
        std::memcpy(&bytes[4], &c.count, 4);
        std::memcpy(&bytes[8], &c.offset, 4);
        const std::string path = folder_.Join("broken.wad");
        WriteTextFile(path, bytes);
        EXPECT_EXIT(ProcessFile(new DataFile(path, kDataFilePWad)), ::testing::ExitedWithCode(1),
                    c.expected);
    }
}

// A bad entry costs only that lump: the rest of the WAD still loads, and each skipped entry is
// reported.
TEST_F(WadDirectoryTest, EntriesOutsideTheFileAreSkipped)
{
    // Lumps: GOOD (4 bytes at 12), then three entries pointing outside, then an empty marker
    // whose position is nonsense.
    std::string bytes = BuildWad("PWAD", {{"GOOD", "good"},
                                          {"PAST", "xxxx"},
                                          {"NEGSIZE", "yyyy"},
                                          {"NEGPOS", "zzzz"},
                                          {"MARKER", ""}});
    // Five entries of 16 bytes end the file. In an entry the position is at byte 0, the size at
    // byte 4 and the name at byte 8.
    const size_t directory = bytes.size() - 5 * 16;
    const int32_t past = 1 << 30;
    const int32_t negative = -4;
    std::memcpy(&bytes[directory + 16 + 0], &past, 4);
    std::memcpy(&bytes[directory + 32 + 4], &negative, 4);
    std::memcpy(&bytes[directory + 48 + 0], &negative, 4);
    // MARKER gets the same impossible position as PAST but has size 0. There is nothing to read,
    // so it must be kept; dropping it would lose markers.
    std::memcpy(&bytes[directory + 64 + 0], &past, 4);
    const std::string path = folder_.Join("holes.wad");
    WriteTextFile(path, bytes);

    MessageCapture messages;
    DataFile *df = new DataFile(path, kDataFilePWad);
    ProcessFile(df);
    // Skipped entries take no lump number, so GOOD and MARKER are the whole directory.
    EXPECT_EQ(lump_info.size(), 2u);
    EXPECT_EQ(LoadLumpAsStringByName("GOOD"), "good");
    EXPECT_EQ(CheckLumpNumberForName("PAST"), -1);
    EXPECT_EQ(CheckLumpNumberForName("NEGSIZE"), -1);
    EXPECT_EQ(CheckLumpNumberForName("NEGPOS"), -1);
    const int marker = CheckLumpNumberForName("MARKER");
    ASSERT_GE(marker, 0);
    EXPECT_EQ(LoadLumpAsString(marker), "");
    std::unique_ptr<File> window(OpenLumpAsFile(marker));
    EXPECT_EQ(window->Size(), 0);
    // The number in the message is the entry's position in the file, counted from 0, and not a
    // global lump number.
    EXPECT_NE(messages.Text().find("Lump 1 (PAST) of " + path + " lies outside the file"),
              std::string::npos);
    EXPECT_NE(messages.Text().find("Lump 2 (NEGSIZE)"), std::string::npos);
    EXPECT_NE(messages.Text().find("Lump 3 (NEGPOS)"), std::string::npos);
    // The MD5 still covers the directory exactly as stored.
    EXPECT_EQ(df->wad_->md5_string_.size(), 32u);
}

// The lists are fetched by data file index. A file without lumps of some kind gives an empty list,
// not a null pointer, as the sprite check shows.
TEST_F(WadDirectoryTest, PerFileListsAndTheirChecks)
{
    Process("flats.wad", {{"F_START", ""},
                          {"FLAT1", "f"},
                          {"F_END", ""},
                          {"P_START", ""},
                          {"WALL", "p"},
                          {"P_END", ""}});
    ASSERT_NE(GetFlatLumpsOfFile(0), nullptr);
    EXPECT_EQ(LumpNames(*GetFlatLumpsOfFile(0)), std::vector<std::string>{"FLAT1"});
    EXPECT_EQ(LumpNames(*GetPatchLumpsOfFile(0)), std::vector<std::string>{"WALL"});
    EXPECT_TRUE(GetSpriteLumpsOfFile(0)->empty());
    // One file is loaded, so index 1 is already out of range and ends the program.
    EXPECT_EXIT(GetFlatLumpsOfFile(1), ::testing::ExitedWithCode(1),
                "0 <= file && file < \\(int\\)data_files.size\\(\\)");
}

// TROOB1 comes first in the file but last in the list, so code that walks the sprite list may rely
// on name order and not on file order.
TEST_F(WadDirectoryTest, SpriteListIsSortedByName)
{
    DataFile *df = Process(
        "sprites.wad",
        {{"S_START", ""}, {"TROOB1", "b"}, {"POSSA1", "a"}, {"TROOA1", "a"}, {"S_END", ""}});
    EXPECT_EQ(LumpNames(df->wad_->sprite_lumps_),
              (std::vector<std::string>{"POSSA1", "TROOA1", "TROOB1"}));
}
}  // namespace

namespace
{
// A WAD without lumps is valid. Its directory digest is still filled in, and lookups simply find
// nothing.
TEST_F(WadDirectoryTest, AnEmptyWadHasAnEmptyDirectory)
{
    DataFile *df = Process("empty.wad", {});
    EXPECT_TRUE(lump_info.empty());
    EXPECT_EQ(df->wad_->md5_string_, "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(CheckLumpNumberForName("ANY"), -1);
}
}  // namespace

namespace
{
// Names are matched without regard to case, and a DDF prefix alone is not enough: DDFOTHER stays
// an ordinary lump and is not queued.
TEST_F(WadDirectoryTest, DefinitionLumpsOfAPwadAreQueuedByKind)
{
    MessageCapture messages;
    DataFile *df = Process("mod.wad", {{"ddfthing", "things text"},
                                       {"RSCRIPT", "rts text"},
                                       {"DDFSFX", "sounds text"},
                                       {"DDFOTHER", "plain"}});
    // The file order is things, RTS, sounds, so the queue order below cannot come from the
    // position in the WAD.
    ASSERT_EQ(ddf_sources.size(), 3u);
    // Queued in kind-number order: sounds 13, things 17, RTS 19.
    EXPECT_EQ(ddf_sources[0].kind, kDDFKindSounds);
    EXPECT_EQ(ddf_sources[1].kind, kDDFKindThings);
    EXPECT_EQ(ddf_sources[1].source, "DDFTHING in mod.wad");
    EXPECT_EQ(ddf_sources[1].text, "things text");
    EXPECT_EQ(ddf_sources[2].kind, kDDFKindRadTrig);
    EXPECT_EQ(ddf_sources[2].source, "RSCRIPT in mod.wad");
    // ddf_lumps_ is indexed by definition kind and holds the global lump number.
    EXPECT_EQ(df->wad_->ddf_lumps_[kDDFKindThings], CheckLumpNumberForName("DDFTHING"));
    EXPECT_EQ(GetLumpKind(CheckLumpNumberForName("DDFTHING")), kLumpDDFRTS);
    EXPECT_EQ(GetLumpKind(CheckLumpNumberForName("DDFOTHER")), kLumpNormal);
    EXPECT_NE(messages.Text().find("Loading DDFTHING lump in mod.wad\n"), std::string::npos);
}

// The same lump name in an IWAD is ignored or queued depending on game_base, which must be set
// before Process because lumps are classified while the file is read.
TEST_F(WadDirectoryTest, DefinitionLumpsOfAnIwadCountOnlyForAStandaloneGame)
{
    game_base = "doom2";
    Process("doom2.wad", {{"DDFTHING", "things"}}, kDataFileIWad);
    EXPECT_TRUE(ddf_sources.empty());
    EXPECT_EQ(GetLumpKind(CheckLumpNumberForName("DDFTHING")), kLumpNormal);

    game_base = "custom";
    Process("game.wad", {{"DDFTHING", "standalone things"}}, kDataFileIWad);
    // The only source is the one from game.wad; the lump passed over earlier is not queued
    // afterwards.
    ASSERT_EQ(ddf_sources.size(), 1u);
    EXPECT_EQ(ddf_sources[0].source, "DDFTHING in game.wad");
}
}  // namespace
