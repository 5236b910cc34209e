// The game table: identification of a WAD by its unique lumps.

#include "morv/data/game_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "kri/file.h"
#include "morv/core/console_variable.h"
#include "morv/data_file_fixture.h"
#include "morv/test_support.h"

namespace
{
// An 80x25 text screen of blanks with `text` at a row and column, as ENDOOM stores it.
std::string EndoomShowing(const std::string &text, int row, int column, int size = 4000)
{
    // 4000 bytes are 80 columns by 25 rows at two bytes a cell. Another size makes a screen that
    // should be refused.
    std::string screen(size, 0);
    // Each cell is a character followed by its colour byte. The bound keeps the pair inside the
    // buffer, so at size 3999 the last byte stays zero.
    for (int i = 0; i + 1 < size; i += 2)
    {
        screen[i] = ' ';
        screen[i + 1] = 0x07;
    }
    // Writes the characters and leaves the colours. Row 6, column 33 is cell 513, so the text
    // starts at byte 1026. The caller must keep the text within the screen.
    for (size_t i = 0; i < text.size(); ++i)
        screen[(row * 80 + column + i) * 2] = text[i];
    return screen;
}

// Builds a WAD in memory and returns the matching row, or -1. It also checks in each case that the
// file is left at its start for the next reader.
int Identify(const char *identification, const std::vector<FixtureLump> &lumps)
{
    const std::string bytes = BuildWad(identification, lumps);
    MemFile wad(reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<int>(bytes.size()));
    const int row = CheckForUniqueGameLumps(&wad);
    EXPECT_EQ(wad.Tell(), 0);
    return row;
}

// The order of the rows matters: preferred_game stores a row number and is archived, so moving a
// row would change what a saved setting means. Its lower limit of 1 leaves out row 0, the
// standalone game.
TEST(GameTableTest, RowsAndThePreferredGame)
{
    EXPECT_STREQ(game_checks[0].base, "custom");
    EXPECT_STREQ(game_checks[3].title, "Freedoom 2");
    EXPECT_EQ(game_checks[17].priority, 19);
    EXPECT_STREQ(game_checks[19].unique_lumps[1], "RGELOGO");
    EXPECT_EQ(preferred_game.value_, 17);
    EXPECT_EQ(preferred_game.flags_, kConsoleVariableFlagArchive);
    EXPECT_EQ(preferred_game.minimum_, 1.0f);
    EXPECT_EQ(preferred_game.maximum_, 19.0f);
}

TEST(GameTableTest, WadsAreIdentifiedByTheFirstMatchingRow)
{
    const std::string chex = EndoomShowing("chexquest", 6, 33);
    struct Case
    {
        const char *identification;
        std::vector<FixtureLump> lumps;
        int row;
    };
    // Rows are tried in order, so a WAD with the lumps of rows 17 and 18 gives 17. MORVGAME counts
    // in a PWAD too, while BFGGA0 with MAP01 needs an IWAD. The ENDOOM rows need the right text at
    // the right place on a full screen: the same text in 3999 bytes gives -1.
    const Case cases[] = {
        {"PWAD", {{"MAP01", "m"}, {"MORVGAME", ""}, {"BFGGA0", "b"}}, 0},
        {"PWAD", {{"MAP01", "m"}, {"BFGGA0", "b"}}, -1},
        {"IWAD", {{"MAP01", "m"}, {"BFGGA0", "b"}}, 17},
        {"IWAD", {{"BFGGA0", "b"}, {"MAP01", "m"}, {"DMENUPIC", "d"}, {"MAP33", "m"}}, 17},
        {"IWAD", {{"DMENUPIC", "d"}, {"MAP33", "m"}}, 18},
        {"PWAD", {{"DMENUPIC", "d"}, {"MAP33", "m"}}, 18},
        {"IWAD", {{"E1M1", "m"}, {"BLASPHEM", "b"}}, 1},
        {"IWAD", {{"E1M1", "m"}, {"FREEDOOM", "f"}}, 2},
        {"IWAD", {{"FREEDOOM", "f"}, {"E1M1", "m"}, {"MAP01", "m"}}, 2},
        {"IWAD", {{"FREEDOOM", "f"}, {"MAP01", "m"}}, 3},
        {"IWAD", {{"ENDOOM", chex}, {"MAP01", "m"}}, 8},
        {"IWAD", {{"ENDOOM", chex}, {"E4M1", "m"}}, 10},
        {"IWAD", {{"ENDOOM", EndoomShowing("chexquest", 6, 33, 3999)}, {"MAP01", "m"}}, -1},
        {"IWAD", {{"ENDOOM", EndoomShowing("chexquest.org", 7, 27)}, {"BOSSBACK", "b"}}, 9},
        {"IWAD", {{"ENDOOM", EndoomShowing("something", 6, 33)}, {"MAP01", "m"}}, -1},
        {"IWAD", {{"VELLOGO", "v"}, {"RGELOGO", "r"}}, 19},
        {"IWAD", {{"velLOGO", "v"}, {"RGELOGO", "r"}}, -1},  // names compared as stored
        {"IWAD", {}, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Identify(c.identification, c.lumps), c.row) << "case of row " << c.row;
}

TEST(GameTableTest, ANullFileIsReported)
{
    MessageCapture messages;
    EXPECT_EQ(CheckForUniqueGameLumps(nullptr), -1);
    EXPECT_NE(messages.Text().find("CheckForUniqueGameLumps: Received null file_c pointer!"),
              std::string::npos);
}

TEST(GameTableTest, ADirectoryThatDoesNotFitMatchesNothing)
{
    // Pairs of lump count and directory offset: a negative count, a count whose directory size
    // overflows 32 bits, an offset past the end and a negative offset.
    const int32_t bad_values[][2] = {{-1, 12}, {0x7FFFFFFF, 12}, {1, 1 << 30}, {2, -8}};
    for (const auto &values : bad_values)
    {
        // MORVGAME would match row 0 if the directory were read, so -1 shows that the header was
        // refused.
        std::string bytes = BuildWad("IWAD", {{"MORVGAME", ""}});
        // In a WAD header the lump count is at byte 4 and the directory offset at byte 8.
        std::memcpy(&bytes[4], &values[0], 4);
        std::memcpy(&bytes[8], &values[1], 4);
        MemFile wad(reinterpret_cast<const uint8_t *>(bytes.data()),
                    static_cast<int>(bytes.size()));
        EXPECT_EQ(CheckForUniqueGameLumps(&wad), -1);
        EXPECT_EQ(wad.Tell(), 0);
    }
    // An ENDOOM entry pointing past the end is not read.
    std::string bytes = BuildWad("IWAD", {{"ENDOOM", std::string(4000, ' ')}, {"MAP01", "m"}});
    const int32_t far = 1 << 30;
    // The directory comes last, with 16 bytes an entry. Of two entries, ENDOOM's begins 32 bytes
    // from the end, with its file position first.
    std::memcpy(&bytes[bytes.size() - 32], &far, 4);
    MemFile wad(reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<int>(bytes.size()));
    EXPECT_EQ(CheckForUniqueGameLumps(&wad), -1);
}
}  // namespace
