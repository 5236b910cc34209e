// The quit screen drawn from freedoom2's ENDOOM page and read back: untextured backgrounds in
// the text-mode colours, characters in their cells, blinking characters hidden while the
// blink counter is 16 or more.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddf/font.h"
#include "kri/filesystem.h"
#include "morv/core/console.h"
#include "morv/core/quit_lines.h"
#include "morv/core/settings.h"
#include "morv/core/window.h"
#include "morv/data/data_files.h"
#include "morv/data_file_fixture.h"
#include "morv/images/hud_draw_state.h"
#include "morv/images/image_records.h"
#include "morv/images/image_test_support.h"
#include "morv/images/texture_cache.h"
#include "morv/render/colourmaps.h"
#include "morv/render/gl/render_backend.h"
#include "morv/render/gl_test_fixture.h"
#include "morv/screens/hud_font.h"
#include "morv/screens/hud_text.h"
#include "morv/test_support.h"

namespace
{
// A 128 x 128 font sheet patch (16 x 16 cells of 8 x 8) in which only the middle four columns
// of the cell of `lit` carry pixels, so that a drawn character never reaches the middle of a
// neighbouring cell.
std::string FontSheet(uint8_t lit)
{
    constexpr int kSide = 128;
    // A Doom patch starts with an 8-byte header, followed by a 4-byte offset for each column: 8 +
    // 128 x 4 = 520 bytes before the first column's data.
    std::string patch(8 + kSide * 4, '\0');
    patch[0] = static_cast<char>(kSide);
    patch[2] = static_cast<char>(kSide);
    // For character 0xdb, which is 219, the cell is column 11 of row 13, so its corner is at x 88,
    // y 104 and the lit columns are 90 to 93.
    const int cell_x = (lit % 16) * 8, cell_y = (lit / 16) * 8;
    for (int column = 0; column < kSide; column++)
    {
        const size_t at = 8 + column * 4;
        // The offset is taken before this column's data is appended. The first is 520, stored low
        // byte first as 8 and 2. The whole patch is 696 bytes, so the upper two bytes can stay 0.
        const uint32_t offset = static_cast<uint32_t>(patch.size());
        patch[at] = static_cast<char>(offset & 255);
        patch[at + 1] = static_cast<char>(offset >> 8);
        // A lit column holds one post: its top row, a length of 8, a padding byte, eight pixels
        // and another padding byte.
        if (column >= cell_x + 2 && column < cell_x + 6)
            patch += std::string(1, static_cast<char>(cell_y)) + std::string(1, '\x08') +
                     std::string(1, '\0') + std::string(8, '\x04') + std::string(1, '\0');
        // This byte ends the column's list of posts. An empty column consists of it alone.
        patch += '\xff';
    }
    return patch;
}

// Draws the quit screen on a 640 x 400 context and compares single pixels with the text-mode
// colours. Load must succeed before Cell or DrawAndRead is used, since it fills quit_lines and
// sets the fonts.
class QuitScreenTest : public GLContextTest
{
protected:
    // CellCentre and DrawAndRead have 640 and 400 written out, so a change of size here must be
    // made there too.
    int ScreenWidth() const override { return 640; }
    int ScreenHeight() const override { return 400; }
    void SetUp() override
    {
        GLContextTest::SetUp();
        SetArguments({"morvane"});
        InitializeImages();
        DDFFontInit();
    }
    void TearDown() override
    {
        ClearQuitScreen();
        console_blink = 0;
        // The pointer was looked up in font_container, so it is dropped before the container is
        // emptied.
        endoom_font = nullptr;
        font_container.Clear();
        FlushImageTextures(false);
        FreeAllImageRecords();
        ResetDataFileState();
        DDFFontInit();
        GLContextTest::TearDown();
    }
    // freedoom2 and a font sheet whose one visible character is `lit`; false without the IWAD.
    bool Load(uint8_t lit)
    {
        const std::string path = FreedoomPath("freedoom2.wad");
        if (!PathIsReadable(path))
            return false;
        const TestWad wad = ReadTestWad(path);
        const std::string endoom = wad.DataOf("ENDOOM");
        // The page is 80 x 25 cells of two bytes, 4000 in all; a shorter one would make the row
        // copies below read past its end.
        if (endoom.size() < 4000)
            return false;
        // The IWAD has to be loaded before InitializePalette, which needs its palette.
        ProcessFile(new DataFile(path, kDataFileIWad));
        InitializePalette();
        const std::string sheet = PathJoin(folder_.Path(), "sheet.wad");
        WriteWad(sheet, "PWAD", {{"ENDSHEET", FontSheet(lit)}});
        ProcessFile(new DataFile(sheet, kDataFilePWad));
        DDFReadFonts("<FONTS>[DOOM] TYPE = IMAGE; IMAGE = ENDSHEET;"
                     "[ENDFONT] TYPE = IMAGE; IMAGE = ENDSHEET; DEFAULT_SIZE = 16;");
        endoom_font = font_container.Lookup(font_definitions.FindByName("ENDFONT"));
        hud_draw_state.default_font_ =
            font_container.Lookup(font_definitions.FindByName("DOOM"));
        ResetDrawState();
        for (int row = 0; row < kQuitScreenRows; row++)
        {
            quit_lines[row] = std::make_unique<ConsoleLine>();
            quit_lines[row]->endoom_cells.assign(endoom.begin() + row * kEndoomRowBytes,
                                                 endoom.begin() + (row + 1) * kEndoomRowBytes);
        }
        return true;
    }
    // Returns a reference, so a test can change the page before drawing. Byte column * 2 is the
    // character and the one after it the attribute.
    uint8_t &Cell(int row, int byte) { return quit_lines[row]->endoom_cells[byte]; }
    // The pixel in the middle of a cell.
    uint32_t CellCentre(const std::vector<uint8_t> &frame, int row, int column) const
    {
        // The cell width is the smaller of 400 x 0.9 / 200 x 4 = 7.2 and the screen width shared
        // among the columns. With 80 columns that share is 8, so 7.2 is used and the left margin
        // is (640 - 576) / 2 = 32.
        const float f = std::min(400 * 0.9f / 200 * 4, 640.0f / kQuitScreenColumns);
        const float left = std::max(0.0f, (640 - kQuitScreenColumns * f) / 2);
        const int x = static_cast<int>(left + (column + 0.5f) * f);
        // Cells are twice as high as wide, 14.4 pixels here, and y falls as the row grows: row 0
        // has its centre at y 392.
        const int y = static_cast<int>(400 - 2 * f * (row + 0.5f));
        const uint8_t *p = frame.data() + (static_cast<size_t>(y) * 640 + x) * 4;
        return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
    }
    std::vector<uint8_t> DrawAndRead()
    {
        // Clearing to magenta means a cell that was not drawn reads back as that colour and not as
        // part of an earlier frame.
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        DrawQuitScreen();
        std::vector<uint8_t> frame(640 * 400 * 4);
        render_backend->ReadScreen(640, 400, 640 * 4, frame.data());
        return frame;
    }
    TemporaryFolder folder_;
};

TEST_F(QuitScreenTest, BlankCellsShowTheirBackgroundColour)
{
    if (!Load('\xdb'))
        GTEST_SKIP() << "freedoom2.wad is not installed";
    const std::vector<uint8_t> frame = DrawAndRead();
    int blank = 0;
    for (int row = 0; row < kQuitScreenRows - 1; row++)
        for (int column = 0; column < kQuitScreenColumns; column++)
        {
            const uint8_t ch = Cell(row, column * 2);
            const uint8_t attribute = Cell(row, column * 2 + 1);
            if (ch != ' ' && ch != 0)
                continue;
            blank++;
            // Bits 4 to 6 of the attribute are the background and bit 7 is the blink flag, which
            // the mask removes: 0x9E gives background 1.
            EXPECT_EQ(CellCentre(frame, row, column), kTextModePalette[(attribute >> 4) & 7])
                << row << " " << column;
        }
    // Without this the test would pass on a page where no blank cell was found.
    EXPECT_GT(blank, 100);
}

TEST_F(QuitScreenTest, CharactersSitInTheirCellsAndBlinkingOnesVanish)
{
    // The most frequent non-blank character of the page is the one the sheet shows.
    if (!PathIsReadable(FreedoomPath("freedoom2.wad")))
        GTEST_SKIP() << "freedoom2.wad is not installed";
    const TestWad wad = ReadTestWad(FreedoomPath("freedoom2.wad"));
    const std::string endoom = wad.DataOf("ENDOOM");
    int counts[256] = {};
    // Steps of two visit the characters and skip the attributes.
    for (size_t i = 0; i + 1 < endoom.size() && i < 4000; i += 2)
        counts[static_cast<uint8_t>(endoom[i])]++;
    int lit = 1;
    for (int ch = 1; ch < 256; ch++)
        if (ch != ' ' && counts[ch] > counts[lit])
            lit = ch;
    ASSERT_TRUE(Load(static_cast<uint8_t>(lit)));
    int row = -1, column = -1;
    // Looks for the first cell with the lit character whose foreground and background differ, as
    // equal colours would hide it. The break leaves only the inner loop; the row < 0 condition
    // ends the outer one.
    for (int r = 0; r < kQuitScreenRows - 1 && row < 0; r++)
        for (int c = 0; c < kQuitScreenColumns; c++)
            if (Cell(r, c * 2) == lit &&
                (Cell(r, c * 2 + 1) & 15) !=
                    ((Cell(r, c * 2 + 1) >> 4) & 7))
            {
                row = r;
                column = c;
                break;
            }
    ASSERT_GE(row, 0);
    uint8_t &attribute = Cell(row, column * 2 + 1);
    // The mask leaves out the blink bit, so this colour stays valid after the bit is set below.
    const uint32_t background = kTextModePalette[(attribute >> 4) & 7];
    EXPECT_NE(CellCentre(DrawAndRead(), row, column), background);
    // Changes the stored page through the reference, so the next two draws treat the cell as
    // blinking.
    attribute |= 0x80;
    console_blink = 15;
    EXPECT_NE(CellCentre(DrawAndRead(), row, column), background);
    console_blink = 16;
    EXPECT_EQ(CellCentre(DrawAndRead(), row, column), background);
}
}  // namespace
