// The node builder's WAD reader and writer: level detection and formats, namespaces, the
// directory limits, and lump writing.

#include "vxbsp/bsp_wad.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "kri/file.h"
#include "vxbsp/bsp_misc.h"
#include "vxbsp/synthetic_wad.h"
#include "vxbsp/temp_path.h"

using namespace vxbsp;
using synthetic::BuildWad;
using synthetic::Lump;

namespace
{
// A read-mode WadFile over the lumps, through a memory file.
class MemoryWad
{
public:
    // Each member points into the one before it: file_ reads the memory of bytes_, and wad_ reads
    // through file_. Members are initialised in the order they are declared, so the fields must
    // keep that order whatever this list says.
    explicit MemoryWad(const std::vector<Lump> &lumps, const char *magic = "PWAD")
        : bytes_(BuildWad(lumps, magic)),
          file_(bytes_.data(), static_cast<int>(bytes_.size())),
          wad_(WadFile::OpenOverFile("memory.wad", &file_))
    {
    }
    // The WadFile is owned here and has to go first, while file_ and bytes_ still exist; those two
    // are destroyed after this body ends.
    ~MemoryWad()
    {
        wad_->CloseFile();
        delete wad_;
    }
    // Lets a test write wad->LevelCount() as with a plain pointer. Where a WadFile reference is
    // needed, the tests dereference the result of this operator.
    WadFile *operator->() const { return wad_; }

private:
    std::vector<uint8_t> bytes_;
    MemFile file_;
    WadFile *wad_;
};

// A lump without data is enough for the level tests, which depend on lump names and their order.
Lump Empty(const char *name)
{
    return {name, {}};
}
Lump Bytes(const char *name, size_t size)
{
    // The contents do not matter, but the size does: a namespace lists a lump just when it has
    // data.
    return {name, std::vector<uint8_t>(size, 1)};
}

// Walks the level numbers, not the directory, so the result shows the sorted order.
// LevelMarkerIndex turns a level number into the marker's index in the directory.
std::vector<std::string> LevelNames(const WadFile &wad)
{
    std::vector<std::string> names;
    for (int level = 0; level < wad.LevelCount(); level++)
        names.push_back(wad.LumpAt(wad.LevelMarkerIndex(level))->Name());
    return names;
}

void ExpectFreedoomLevels(const char *file, const std::vector<std::string> &expected)
{
    // MORV_TEST_IWAD_DIR must be defined by the build as a string naming the directory that holds
    // the two IWADs.
    const std::string path = std::string(MORV_TEST_IWAD_DIR) + "/" + file;
    WadFile *wad = WadFile::OpenPath(path.c_str(), 'r');
    // A failed ASSERT leaves this helper but not the test that called it, so the next call in the
    // test still runs.
    ASSERT_NE(wad, nullptr) << path;
    EXPECT_EQ(wad->HeaderKind(), 'I');
    EXPECT_EQ(LevelNames(*wad), expected);
    for (int level = 0; level < wad->LevelCount(); level++)
        EXPECT_EQ(wad->LevelMapFormat(level), kLevelFormatDoom) << expected[level];
    wad->CloseFile();
    delete wad;
}
}  // namespace

TEST(BuilderWadTest, FreedoomIwadsHaveTheirLevelsSortedAndInDoomFormat)
{
    std::vector<std::string> episodes;
    // Four episodes of nine maps give 36 names, and the nested loops produce them in the same
    // order as sorting by bytes.
    for (int episode = 1; episode <= 4; episode++)
        for (int map = 1; map <= 9; map++)
            episodes.push_back("E" + std::to_string(episode) + "M" + std::to_string(map));
    ExpectFreedoomLevels("freedoom1.wad", episodes);

    std::vector<std::string> maps;
    // The leading zero makes byte order agree with number order; without it MAP10 would sort
    // before MAP2.
    for (int map = 1; map <= 32; map++)
        maps.push_back((map < 10 ? "MAP0" : "MAP") + std::to_string(map));
    ExpectFreedoomLevels("freedoom2.wad", maps);
}

TEST(BuilderWadTest, LevelMarkersNeedFourDifferentMapLumpsOrATextmap)
{
    // MAP02 is followed by THINGS twice, then LINEDEFS and SIDEDEFS: four map lumps but three
    // kinds, which is not enough. MAP01 has exactly four kinds and is accepted.
    MemoryWad wad({Empty("THINGS"),   Empty("LINEDEFS"), Empty("SIDEDEFS"), Empty("VERTEXES"),
                   Empty("SEGS"),     Empty("MAP02"),    Empty("THINGS"),   Empty("THINGS"),
                   Empty("LINEDEFS"), Empty("SIDEDEFS"), Empty("MAP01"),    Empty("THINGS"),
                   Empty("LINEDEFS"), Empty("SIDEDEFS"), Empty("VERTEXES"), Empty("MAP04"),
                   Empty("THINGS"),   Empty("LINEDEFS"), Empty("SIDEDEFS"), Empty("VERTEXES"),
                   Empty("SECTORS"),  Empty("MAP03"),    Empty("TEXTMAP")});
    // Map lumps at the very start have no marker; MAP02's lumps repeat a kind; the THINGS of
    // MAP04, a level without node lumps, is no marker although four map lumps follow it.
    EXPECT_EQ(LevelNames(*wad.operator->()), (std::vector<std::string>{"MAP01", "MAP03", "MAP04"}));
    // MAP03 and its TEXTMAP end the WAD without ENDMAP: still UDMF, as the loader reads it.
    EXPECT_EQ(wad->LevelMapFormat(wad->LevelNamed("MAP03")), kLevelFormatUDMF);
}

TEST(BuilderWadTest, LevelMarkersSortByBytes)
{
    auto level = [](const char *name)
    {
        return std::vector<Lump>{Empty(name),       Empty("THINGS"),   Empty("LINEDEFS"),
                                 Empty("SIDEDEFS"), Empty("VERTEXES"), Empty("SEGS")};
    };
    std::vector<Lump> lumps;
    // Upper-case letters come before lower-case ones in byte order, so map01 lands behind MAP10
    // despite its lower number.
    for (const char *name : {"MAP10", "MAP02", "map01"})
    {
        const std::vector<Lump> one = level(name);
        lumps.insert(lumps.end(), one.begin(), one.end());
    }
    MemoryWad wad(lumps);
    EXPECT_EQ(LevelNames(*wad.operator->()), (std::vector<std::string>{"MAP02", "MAP10", "map01"}));
    // Lookup by name ignores case although sorting does not, so MAP01 finds the marker written as
    // map01, which is level 2.
    EXPECT_EQ(wad->LevelNamed("MAP01"), 2);
    // The argument is the number in the map's name and the result a level number: map 2 is MAP02,
    // which sorts first. A number without a map gives -1.
    EXPECT_EQ(wad->LevelForMapNumber(2), 0);
    EXPECT_EQ(wad->LevelForMapNumber(0), -1);
    EXPECT_EQ(wad->FirstLevelNumber(), 0);
}

TEST(BuilderWadTest, LevelFormatsAndLumpRanges)
{
    std::vector<Lump> hexen = {Empty("MAP01"),    Empty("THINGS"),   Empty("LINEDEFS"),
                               Empty("SIDEDEFS"), Empty("VERTEXES"), Empty("SEGS"),
                               Empty("SSECTORS"), Empty("NODES"),    Empty("SECTORS"),
                               Empty("REJECT"),   Empty("BLOCKMAP"), Empty("BEHAVIOR"),
                               Empty("GL_VERT"),  Empty("DEMO1"),    Empty("VERTEXES")};
    std::vector<Lump> udmf = {Empty("MAP02"), Empty("TEXTMAP"), Empty("ZNODES"), Empty("ENDMAP"),
                              Empty("VERTEXES")};
    hexen.insert(hexen.end(), udmf.begin(), udmf.end());
    MemoryWad wad(hexen);

    ASSERT_EQ(wad->LevelCount(), 2);
    EXPECT_EQ(wad->LevelMapFormat(0), kLevelFormatHexen);
    // The end index is inclusive. DEMO1 at 13 belongs to no map and ends the level, so the
    // VERTEXES behind it at 14 is not part of it.
    EXPECT_EQ(wad->LevelEndIndex(0), 12);  // GL_VERT is the last of its lumps
    // The name is matched without regard to case, and a lump outside the level's range gives -1
    // even if the WAD has it.
    EXPECT_EQ(wad->LevelLumpNamed(0, "sectors"), 8);
    EXPECT_EQ(wad->LevelLumpNamed(0, "DEMO1"), -1);
    EXPECT_EQ(wad->LevelMapFormat(1), kLevelFormatUDMF);
    // For a UDMF level the range runs up to and includes ENDMAP, here at index 18.
    EXPECT_EQ(wad->LevelEndIndex(1), 18);
    EXPECT_EQ(wad->LevelLumpNamed(1, "VERTEXES"), -1);  // after ENDMAP
}

// BEHAVIOR among a map's own lumps makes it Hexen, wherever it stands; after a lump that
// belongs to no map it is not the map's.
TEST(BuilderWadTest, HexenMapsWithAndWithoutNodeLumps)
{
    MemoryWad wad({Empty("MAP01"), Empty("THINGS"), Empty("LINEDEFS"), Empty("SIDEDEFS"),
                   Empty("VERTEXES"), Empty("SECTORS"), Empty("BEHAVIOR"), Empty("MAP02"),
                   Empty("THINGS"), Empty("LINEDEFS"), Empty("SIDEDEFS"), Empty("VERTEXES"),
                   Empty("SECTORS"), Empty("DEMO1"), Empty("BEHAVIOR")});
    ASSERT_EQ(wad->LevelCount(), 2);
    EXPECT_EQ(wad->LevelMapFormat(0), kLevelFormatHexen);
    EXPECT_EQ(wad->LevelEndIndex(0), 6);
    // DEMO1 at index 13 closes MAP02's range at 12, so the BEHAVIOR behind it does not turn the
    // map into a Hexen one.
    EXPECT_EQ(wad->LevelMapFormat(1), kLevelFormatDoom);
    EXPECT_EQ(wad->LevelEndIndex(1), 12);
}

TEST(BuilderWadTest, NamespacesListTheirNonEmptyLumps)
{
    MemoryWad wad({Empty("P_START"), Bytes("WALL1", 8), Empty("P1_START"), Bytes("WALL2", 8),
                   Empty("EMPTY"), Empty("P1_END"), Empty("P_END"), Empty("FF_START"),
                   Bytes("FLOOR", 4096), Empty("F_END"), Bytes("WALL3", 8)});
    // WALL1 and WALL2 both lie between P_START and P_END. The inner P1_END must not close the
    // group, and EMPTY is left out because it has no data.
    EXPECT_NE(wad->FindLumpInNamespace("wall1", 'P'), nullptr);
    EXPECT_NE(wad->FindLumpInNamespace("WALL2", 'P'), nullptr);  // P1_START changes nothing
    EXPECT_EQ(wad->FindLumpInNamespace("EMPTY", 'P'), nullptr);
    EXPECT_EQ(wad->FindLumpInNamespace("WALL3", 'P'), nullptr);
    // The group opens with FF_START and closes with F_END, so the two spellings can be mixed.
    EXPECT_NE(wad->FindLumpInNamespace("FLOOR", 'F'), nullptr);
    // 'S' is a known group that is empty here and gives null, whereas an unknown letter such as
    // 'X' below ends the program.
    EXPECT_EQ(wad->FindLumpInNamespace("FLOOR", 'S'), nullptr);
    EXPECT_EQ(wad->LumpIndexNamed("wall3"), 10);
    EXPECT_EXIT(wad->FindLumpInNamespace("FLOOR", 'X'), ::testing::ExitedWithCode(1),
                "VXBSP: FindLumpInNamespace: bad group 'X'");
}

TEST(BuilderWadTest, HeaderWithTooManyOrNegativeEntriesIsRefused)
{
    for (const int32_t count : {32001, -1})
    {
        std::vector<uint8_t> bytes = BuildWad({});
        // Bytes 4 to 7 of the header hold the entry count. It is read as a signed number, so
        // 0xFFFFFFFF is reported as -1, and it is refused before any directory entry is read.
        synthetic::Set32(bytes, 4, static_cast<uint32_t>(count));
        MemFile file(bytes.data(), static_cast<int>(bytes.size()));
        EXPECT_EXIT(WadFile::OpenOverFile("bad.wad", &file), ::testing::ExitedWithCode(1),
                    "VXBSP: Bad WAD header, too many entries \\(" + std::to_string(count) + "\\)");
    }
    std::vector<uint8_t> bytes = BuildWad({});
    // A WAD header has 12 bytes, so 8 bytes cut it off before the directory offset.
    bytes.resize(8);
    MemFile file(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EXIT(WadFile::OpenOverFile("short.wad", &file), ::testing::ExitedWithCode(1),
                "VXBSP: Error reading WAD header.");
}

TEST(BuilderWadTest, DirectoryPastTheEndIsAnError)
{
    std::vector<uint8_t> bytes = BuildWad({Bytes("A", 4), Bytes("B", 4)});
    // The directory stands at the end of the file, so this removes the last four bytes of B's name
    // and leaves 28 of the 32 directory bytes.
    bytes.resize(bytes.size() - 4);
    MemFile file(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EXIT(WadFile::OpenOverFile("cut.wad", &file), ::testing::ExitedWithCode(1),
                "VXBSP: Error reading WAD directory_.");
}

TEST(BuilderWadTest, MissingFileGivesNoWad)
{
    EXPECT_EQ(WadFile::OpenPath(TempPath("does_not_exist.wad").c_str(), 'r'), nullptr);
    // Append mode does not create a missing file but gives null as read mode does. An unknown mode
    // letter is a programming error and stops at the assertion.
    EXPECT_EQ(WadFile::OpenPath(TempPath("appending.wad").c_str(), 'a'), nullptr);
    EXPECT_EXIT(WadFile::OpenPath("x.wad", 'q'), ::testing::ExitedWithCode(1),
                "Assertion 'mode == 'r' \\|\\| mode == 'w' \\|\\| mode == 'a'' failed "
                "\\(vxbsp/bsp_wad.cc:");
}

TEST(BuilderWadTest, ReadsLumpDataAndTextLines)
{
    Lump text = {"TEXT", {}};
    for (const char c : std::string("one\ntwo\nlast"))
        text.data.push_back(static_cast<uint8_t>(c));
    MemoryWad wad({Bytes("FIRST", 6), text, Bytes("AFTER", 4)});
    WadLump *lump = wad->LumpNamed("text");
    ASSERT_NE(lump, nullptr);
    // Text and data are read from wherever SeekData put the file position, so it has to be called
    // before the first read.
    ASSERT_TRUE(lump->SeekData());

    char line[64];
    std::vector<std::string> lines;
    while (lump->ReadTextLine(line, sizeof(line)))
        lines.push_back(line);
    // The newline stays in the line, so a final line without one can be told from the others.
    EXPECT_EQ(lines, (std::vector<std::string>{"one\n", "two\n", "last"}));

    // Offset 4 is just behind "one" and its newline. A three-byte buffer has room for two
    // characters and the closing zero, so the line is cut to "tw" and not refused.
    ASSERT_TRUE(lump->SeekData(4));
    char small[3];
    ASSERT_TRUE(lump->ReadTextLine(small, sizeof(small)));
    EXPECT_STREQ(small, "tw");

    uint8_t data[6];
    ASSERT_TRUE(wad->LumpAt(0)->SeekData());
    EXPECT_TRUE(wad->LumpAt(0)->ReadData(data, 6));
    EXPECT_EXIT(wad->LumpAt(2)->SeekData(-1), ::testing::ExitedWithCode(1),
                "Assertion 'offset >= 0' failed \\(vxbsp/bsp_wad.cc:");
}

TEST(BuilderWadTest, WrittenFileIsACompleteWadAfterEveryWrite)
{
    const std::string path = TempPath("written.wad");
    WadFile *wad = WadFile::OpenPath(path.c_str(), 'w');
    ASSERT_NE(wad, nullptr);

    // Performs one complete write in the order the writer requires: BeginWrite, NewLump, the data,
    // Complete, EndWrite. An ASSERT in here leaves the lambda but not the test.
    auto add = [&](const char *name, const std::string &data)
    {
        wad->BeginWrite();
        WadLump *lump = wad->NewLump(name, -1);
        if (!data.empty())
        {
            ASSERT_TRUE(lump->WriteData(data.data(), static_cast<int32_t>(data.size())));
        }
        ASSERT_TRUE(lump->Complete());
        wad->EndWrite();
    };
    add("xg_start", "");
    std::vector<uint8_t> bytes = synthetic::ReadBytes(path);
    // 12 bytes of header and one directory entry of 16.
    ASSERT_EQ(bytes.size(), 28u);
    EXPECT_EQ(synthetic::Get32(bytes, 4), 1u);
    EXPECT_EQ(synthetic::Get32(bytes, 8), 12u);  // only empty lumps: directory at 12
    EXPECT_EQ(synthetic::Get32(bytes, 12), 0u);  // empty lump at offset 0
    // The name was given in lower case, so the writer is what turned it into upper case.
    EXPECT_EQ(std::string(bytes.begin() + 20, bytes.begin() + 28), std::string("XG_START"));

    add("Five", "12345");
    add("three", "abc");
    add("XG_END", "");
    bytes = synthetic::ReadBytes(path);
    // The four lumps end at 24: FIVE takes 12 to 16 and is padded to 20, THREE takes 20 to 22 and
    // is padded to 24. FIVE starts where the first directory stood, so each write puts the
    // directory behind the new data.
    std::vector<uint8_t> want = {'P', 'W', 'A', 'D', 4, 0, 0, 0, 24, 0, 0, 0};
    // The length 12 is given explicitly because the text contains zero bytes, and a string built
    // without it would end after 12345.
    for (const char c : std::string("12345\0\0\0abc\0", 12))
        want.push_back(static_cast<uint8_t>(c));
    const struct
    {
        uint32_t offset, size;
        const char *name;
    } entries[] = {{0, 0, "XG_START"}, {12, 5, "FIVE"}, {20, 3, "THREE"}, {0, 0, "XG_END"}};
    for (const auto &entry : entries)
    {
        synthetic::Put32(want, entry.offset);
        synthetic::Put32(want, entry.size);
        std::string name(entry.name);
        name.resize(8, '\0');
        want.insert(want.end(), name.begin(), name.end());
    }
    EXPECT_EQ(bytes, want);

    wad->CloseFile();
    delete wad;
}

TEST(BuilderWadTest, InsertedLumpsAndGapsAndLimits)
{
    const std::string path = TempPath("insert.wad");
    WadFile *wad = WadFile::OpenPath(path.c_str(), 'w');
    ASSERT_NE(wad, nullptr);
    wad->BeginWrite();
    WadLump *first = wad->NewLump("FIRST", -1);
    first->WriteData("abcdefgh", 8);
    first->Complete();
    WadLump *last = wad->NewLump("LAST", -1);
    last->WriteData("wxyz", 4);
    last->Complete();
    // The next lump goes in at index 1, before LAST, and the position moves on with each
    // insertion, so THINGS lands behind MAP01 and not in front of it.
    wad->SetInsertPosition(1);
    int level = -1;
    WadLump *marker = wad->NewLevelMarker("map01", -1, &level);
    marker->Complete();
    WadLump *things = wad->NewLump("THINGS", -1);
    things->Complete();
    wad->EndWrite();

    // The level number comes back through the pointer passed to NewLevelMarker. MAP01 is the sole
    // level and therefore number 0.
    EXPECT_EQ(level, 0);
    EXPECT_EQ(wad->LevelMarkerIndex(0), 1);
    EXPECT_STREQ(wad->LumpAt(1)->Name(), "MAP01");
    EXPECT_STREQ(wad->LumpAt(2)->Name(), "THINGS");
    EXPECT_STREQ(wad->LumpAt(3)->Name(), "LAST");

    // A limited lump goes into the first gap big enough: here after LAST's data.
    wad->BeginWrite();
    wad->RestartLump(first, 8);
    // FIRST's old data occupies 12 to 19 and LAST's 20 to 23, so 24 is the first byte after both.
    EXPECT_EQ(first->DataOffset(), 24);
    first->WriteData("123456789", 9);
    // The limit is checked in Complete, not while writing, so the ninth byte goes out before the
    // error appears. The exit happens in a child process, and here the lump stays uncompleted.
    EXPECT_EXIT(first->Complete(), ::testing::ExitedWithCode(1),
                "VXBSP: Internal Error: wrote too much in lump \\(9 > 8\\)");
    EXPECT_EXIT(wad->BeginWrite(), ::testing::ExitedWithCode(1),
                "VXBSP: WadFile::BeginWrite\\(\\) called again without EndWrite\\(\\)");
    // Ends the write begun above, which the failed attempts in the child processes left open here.
    wad->EndWrite();
    EXPECT_EXIT(wad->EndWrite(), ::testing::ExitedWithCode(1),
                "VXBSP: WadFile::EndWrite\\(\\) called without BeginWrite\\(\\)");
    wad->CloseFile();
    delete wad;

    // Opened again from disk, the directory has to list FIRST, MAP01, THINGS and LAST.
    WadFile *reader = WadFile::OpenPath(path.c_str(), 'r');
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->NumLumps(), 4);
    EXPECT_EXIT(reader->BeginWrite(), ::testing::ExitedWithCode(1),
                "VXBSP: WadFile::BeginWrite\\(\\) called on read-only file");
    reader->CloseFile();
    delete reader;
}
