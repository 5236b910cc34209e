// The Freedoom IWADs read by the WAD reader, checked against a small independent reader.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include "ddf/level.h"
#include "kri/checksum.h"
#include "kri/file.h"
#include "kri/filesystem.h"
#include "morv/core/directories.h"
#include "morv/data/data_files.h"
#include "morv/data/game_table.h"
#include "morv/data/wad_directory.h"
#include "morv/data_file_fixture.h"

namespace
{
// What a plain reading of a WAD's directory gives, following the WAD format on its own.
struct WadFigures
{
    int lumps = 0;
    int levels = 0;
    int sprites = 0;
    int flats = 0;
    // Stays -1 when the WAD has no PLAYPAL; if there are several, the last one's size remains.
    int playpal_size = -1;
    // Covers the bytes of the directory alone, not the lump data.
    std::string directory_md5;
};

// Copying the bytes avoids an unaligned read. The caller must make sure that four bytes exist at
// the offset.
int32_t Int32At(const std::string &bytes, size_t offset)
{
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);  // the machine is little-endian, as WADs are
    return value;
}

std::string NameAt(const std::string &directory, int index)
{
    // A directory entry is 16 bytes: position, size, then the name at byte 8. Entry 2 therefore
    // has its name at 40.
    const char *name = directory.data() + index * 16 + 8;
    // A name of eight characters has no terminator, so the length is capped at 8.
    return std::string(name, strnlen(name, 8));
}

WadFigures ReadFigures(const std::string &path)
{
    // The path must name a readable WAD; the tests check for that before calling.
    std::ifstream stream(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(stream)),
                            std::istreambuf_iterator<char>());
    WadFigures figures;
    // The header holds the lump count at byte 4 and the directory's offset at byte 8.
    figures.lumps = Int32At(bytes, 4);
    // Cut out of the file so that entry numbers start at 0 for the digest and the name lookups.
    const std::string directory = bytes.substr(Int32At(bytes, 8), figures.lumps * 16);

    Md5Digest digest;
    digest.Calculate(reinterpret_cast<const uint8_t *>(directory.data()),
                     static_cast<uint32_t>(directory.size()));
    figures.directory_md5 = digest.ToHexString();

    bool in_sprites = false;
    bool in_flats = false;
    std::set<std::string> level_names;
    for (int i = 0; i < figures.lumps; ++i)
    {
        const std::string name = NameAt(directory, i);
        const int32_t size = Int32At(directory, i * 16 + 4);
        if (name == "PLAYPAL")
            figures.playpal_size = size;
        // Markers take the earlier branches and so are not counted themselves. Inside a flat
        // range, the inner start markers such as "F1_START" are left out by comparing from the
        // second character on.
        if (name == "S_START" || name == "SS_START")
            in_sprites = true;
        else if (name == "S_END" || name == "SS_END")
            in_sprites = false;
        else if (name == "F_START" || name == "FF_START")
            in_flats = true;
        else if (name == "F_END" || name == "FF_END")
            in_flats = false;
        else if (size > 0 && in_sprites)
            ++figures.sprites;
        else if (size > 0 && in_flats && name.compare(1, 7, "1_START") != 0 &&
                 name.compare(1, 7, "2_START") != 0 && name.compare(1, 7, "3_START") != 0)
            ++figures.flats;

        // Two following names identify the classic layout, and the bound asks for at least four
        // lumps after the marker.
        const bool doom_level = i + 4 < figures.lumps && NameAt(directory, i + 1) == "THINGS" &&
                                NameAt(directory, i + 2) == "LINEDEFS";
        const bool udmf_level = i + 2 < figures.lumps && NameAt(directory, i + 1) == "TEXTMAP";
        // The name is put into the set only once the layout and length have passed, so a repeated
        // classic level counts once. A level with TEXTMAP counts each time.
        if ((doom_level && name.size() <= 5 && level_names.insert(name).second) || udmf_level)
            ++figures.levels;
    }
    return figures;
}

struct FreedoomCase
{
    const char *file;
    // The result expected from CheckForUniqueGameLumps; the on-demand level test also uses it to
    // choose a map name.
    int game_row;
    // Published figures of the packaged IWADs, which the independent reader must agree with.
    int lumps;
    int levels;
    int sprites;
    const char *directory_md5;
};

class FreedoomTest : public ::testing::TestWithParam<FreedoomCase>
{
protected:
    void SetUp() override
    {
        ResetDataFileState();
        path_ = std::string(MORV_TEST_IWAD_DIR) + "/" + GetParam().file;
        if (!PathIsReadable(path_))
            GTEST_SKIP() << path_ << " is not installed";
    }
    void TearDown() override { ResetDataFileState(); }

    std::string path_;
};

TEST_P(FreedoomTest, ReaderAgreesWithAnIndependentReading)
{
    const WadFigures expected = ReadFigures(path_);
    EXPECT_EQ(expected.lumps, GetParam().lumps);
    EXPECT_EQ(expected.levels, GetParam().levels);
    EXPECT_EQ(expected.sprites, GetParam().sprites);
    EXPECT_EQ(expected.directory_md5, GetParam().directory_md5);

    game_base = "freedoom2";
    // The pointer stays in use after ProcessFile, since the test reads the WAD information through
    // it.
    DataFile *df = new DataFile(path_, kDataFileIWad);
    ProcessFile(df);
    const WadInfo *wad = df->wad_;
    // The lump table is shared by the loaded WADs, so this equality relies on the reset in SetUp
    // having emptied it.
    EXPECT_EQ(static_cast<int>(lump_info.size()), expected.lumps);
    EXPECT_EQ(static_cast<int>(wad->level_markers_.size()), expected.levels);
    EXPECT_EQ(static_cast<int>(wad->sprite_lumps_.size()), expected.sprites);
    EXPECT_EQ(static_cast<int>(wad->flat_lumps_.size()), expected.flats);
    EXPECT_EQ(wad->md5_string_, expected.directory_md5);
    // Must hold before the next line uses the number as a lump index.
    ASSERT_GE(wad->palette_lump_, 0);
    EXPECT_EQ(GetLumpLength(wad->palette_lump_), expected.playpal_size);
    EXPECT_EQ(CheckLumpNumberForName("PLAYPAL"), wad->palette_lump_);

    std::unique_ptr<File> file(OpenFileObject(path_, kFileAccessRead));
    EXPECT_EQ(CheckForUniqueGameLumps(file.get()), GetParam().game_row);
    // The check reads the file but must leave it at the start for whoever reads it next.
    EXPECT_EQ(file->Tell(), 0);
}

// A map that the loaded WADs hold but no levels.ddf entry describes is made on demand; a
// lump that is no level marker is not.
TEST_P(FreedoomTest, LevelsAreMadeOnDemandForTheWadsMaps)
{
    game_base = "freedoom2";
    ProcessFile(new DataFile(path_, kDataFileIWad));
    // Starts from empty level definitions, so a level found below can only have been made through
    // the hook.
    DDFLevelInit();
    DDFSetLevelMarkerHook(AnyWadHasLevelMarker);
    // Row 3 names its maps MAP01 and so on, while the other IWAD uses episode and map numbers.
    const char *map = GetParam().game_row == 3 ? "MAP01" : "E1M1";
    const LevelDefinition *level = level_definitions.FindByName(map);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->lump_, map);
    ASSERT_NE(level->episode_, nullptr);
    // PLAYPAL is a lump but not a level marker, and MAP99 is not in the WAD; neither may create a
    // level.
    EXPECT_EQ(level_definitions.FindByName("PLAYPAL"), nullptr);
    EXPECT_EQ(level_definitions.FindByName("MAP99"), nullptr);
    // The hook is global and asks about loaded WADs, so it is removed before those are released.
    DDFSetLevelMarkerHook(nullptr);
    DDFLevelInit();
}

INSTANTIATE_TEST_SUITE_P(Iwads, FreedoomTest,
                         ::testing::Values(FreedoomCase{"freedoom2.wad", 3, 3649, 32, 1461,
                                                        "d7cb0121a05d905fb7dd07d6605f16e8"},
                                           FreedoomCase{"freedoom1.wad", 2, 3081, 36, 848,
                                                        "f3a0e61376758f9bd360e1eab3d4c075"}));

TEST(FreedoomFiguresTest, Freedoom2HasItsPublishedFlatAndPaletteFigures)
{
    const std::string path = std::string(MORV_TEST_IWAD_DIR) + "/freedoom2.wad";
    if (!PathIsReadable(path))
        GTEST_SKIP() << path << " is not installed";
    const WadFigures figures = ReadFigures(path);
    EXPECT_EQ(figures.flats, 233);
    // 10752 bytes are 14 palettes of 256 colours with 3 bytes each: 14 * 768.
    EXPECT_EQ(figures.playpal_size, 10752);
}
}  // namespace
