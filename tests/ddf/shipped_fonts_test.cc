// The shipped fonts and their images: fonts.ddf and images.ddf of the definitions package
// read without a word, the console and ENDOOM fonts exist as image fonts, and every image font's
// sheet is a file of the package that decodes to a 16 x 16 grid whose characters sit where the
// image-font drawers expect them (box-drawing characters joining from cell to cell).

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <memory>
#include <string>

#include "ddf/font.h"
#include "ddf/image.h"
#include "ddf_test_support.h"
#include "test_file_text.h"

namespace
{
constexpr int kGrid = 16;

std::string PackagePath(const std::string &name)
{
    return std::string(MORV_SOURCE_DIR) + "/morv_defs/" + name;
}

// A decoded sheet as RGBA rows from the top, with the ink of each cell.
class FontSheet
{
public:
    explicit FontSheet(const std::string &path)
    {
        int channels = 0;
        pixels_.reset(stbi_load(path.c_str(), &width_, &height_, &channels, 4));
    }
    bool IsLoaded() const { return pixels_ != nullptr; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Cell() const { return width_ / kGrid; }

    int Alpha(int x, int y) const { return pixels_.get()[4 * (y * width_ + x) + 3]; }
    // The alpha of pixel (x, y) of the cell of a character, counted from the cell's top left.
    int CellAlpha(int code, int x, int y) const
    {
        return Alpha((code % kGrid) * Cell() + x, (code / kGrid) * Cell() + y);
    }

    // Columns and rows of the cell that hold any coverage; an empty cell gives left > right.
    struct Ink
    {
        int left, right, top, bottom;
        bool IsEmpty() const { return left > right; }
        int Width() const { return IsEmpty() ? 0 : right - left + 1; }
    };
    Ink InkOf(int code) const
    {
        Ink ink = {Cell(), -1, Cell(), -1};
        for (int y = 0; y < Cell(); y++)
        {
            for (int x = 0; x < Cell(); x++)
            {
                if (CellAlpha(code, x, y) == 0)
                    continue;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
        }
        return ink;
    }

private:
    struct Free
    {
        void operator()(unsigned char *pixels) const { stbi_image_free(pixels); }
    };
    std::unique_ptr<unsigned char, Free> pixels_;
    int width_ = 0;
    int height_ = 0;
};

class ShippedFontsTest : public DDFTest
{
protected:
    void SetUp() override
    {
        DDFTest::SetUp();
        DDFImageInit();
        DDFFontInit();
        ConsoleCapture console;
        DDFReadImages(ReadPathText(PackagePath("images.ddf")));
        DDFReadFonts(ReadPathText(PackagePath("fonts.ddf")));
        DDFImageCleanUp();
        DDFFontCleanUp();
        read_output_ = console.Text();
    }
    void TearDown() override
    {
        DDFFontInit();
        DDFImageInit();
        DDFTest::TearDown();
    }

    // The package file behind an image font, or an empty text when the chain is broken.
    static std::string SheetPathOf(const FontDefinition &font)
    {
        const ImageDefinition *image =
            image_definitions.FindByNameAndKind(font.image_name_.c_str(), kImageKindGraphic);
        if (image == nullptr || image->type_ != kImageDataPackage)
            return "";
        return PackagePath(image->info_);
    }

    std::string read_output_;
};

TEST_F(ShippedFontsTest, ConsoleAndEndoomFontsAreImageFonts)
{
    EXPECT_EQ(read_output_, "");
    for (const char *name : {"DOOM", "CON_FONT_2", "ENDFONT"})
        EXPECT_NE(font_definitions.FindByName(name), nullptr) << name;
    for (const char *name : {"CON_FONT_2", "ENDFONT"})
    {
        const FontDefinition *font = font_definitions.FindByName(name);
        ASSERT_NE(font, nullptr) << name;
        EXPECT_EQ(font->type_, kFontTypeImage) << name;
        // The console divides its line height by the default size.
        EXPECT_TRUE(font->HasDefaultSize()) << name;
    }
}

TEST_F(ShippedFontsTest, EveryImageFontHasAFontImageInThePackage)
{
    int image_fonts = 0;
    for (int index = 0; index < font_definitions.Count(); index++)
    {
        const FontDefinition &font = *font_definitions.At(index);
        if (font.type_ != kFontTypeImage)
            continue;
        image_fonts++;
        SCOPED_TRACE(font.name_);
        const ImageDefinition *image =
            image_definitions.FindByNameAndKind(font.image_name_.c_str(), kImageKindGraphic);
        ASSERT_NE(image, nullptr) << font.image_name_;
        EXPECT_EQ(image->type_, kImageDataPackage);
        EXPECT_EQ(image->format_, kImageFormatStandard);
        EXPECT_TRUE(image->is_font_);
        EXPECT_EQ(image->special_ & (kImageSpecialForceNoMip | kImageSpecialForceClamp),
                  kImageSpecialForceNoMip | kImageSpecialForceClamp);

        const FontSheet sheet(SheetPathOf(font));
        ASSERT_TRUE(sheet.IsLoaded()) << SheetPathOf(font);
        EXPECT_EQ(sheet.Width(), sheet.Height());
        EXPECT_EQ(sheet.Width() % kGrid, 0);
        EXPECT_GE(sheet.Width(), 16 * kGrid);
        EXPECT_FALSE(sheet.InkOf('A').IsEmpty());
        for (const int blank : {0, int{' '}, 255})
            EXPECT_TRUE(sheet.InkOf(blank).IsEmpty()) << "code " << blank;
        // Font images lose every pixel of the colour of their first stored pixel (the bottom
        // left corner) unless that pixel is transparent.
        EXPECT_EQ(sheet.Alpha(0, sheet.Height() - 1), 0);
    }
    EXPECT_GE(image_fonts, 2);
}

TEST_F(ShippedFontsTest, ConsoleCharactersJoinFromCellToCell)
{
    const FontDefinition *font = font_definitions.FindByName("CON_FONT_2");
    ASSERT_NE(font, nullptr);
    const FontSheet sheet(SheetPathOf(*font));
    ASSERT_TRUE(sheet.IsLoaded());
    const int cell = sheet.Cell();
    const int left = cell / 4;              // first column of the middle half
    const int right = cell - cell / 4 - 1;  // its last column

    // Every glyph stays inside the middle half; the widest fills it.
    int widest = 0;
    for (int code = 0; code < 256; code++)
    {
        const FontSheet::Ink ink = sheet.InkOf(code);
        if (ink.IsEmpty())
            continue;
        EXPECT_GE(ink.left, left) << "code " << code;
        EXPECT_LE(ink.right, right) << "code " << code;
        widest = std::max(widest, ink.Width());
    }
    EXPECT_EQ(widest, cell / 2);

    // The console's pitch: (widest glyph scaled to the default size + spacing) x line height
    // / character height. Half the line height puts the middle halves edge to edge.
    for (const float line_height : {16.0f, 24.0f})
    {
        const float size = font->default_size_;
        const float pitch = (widest * size / cell + font->spacing_) * line_height / size;
        EXPECT_FLOAT_EQ(pitch, line_height / 2) << line_height;
    }

    // Strokes that join: a horizontal stroke covering the left end of the middle half covers
    // its right end on the same rows, a vertical stroke covering the cell's top row covers its
    // bottom row in the same columns.
    auto horizontal_strokes_join = [&](int code)
    {
        int strokes = 0;
        for (int y = 0; y < cell; y++)
        {
            if (sheet.CellAlpha(code, left, y) != 255)
                continue;
            strokes++;
            if (sheet.CellAlpha(code, right, y) != 255)
                return false;
        }
        return strokes > 0;
    };
    auto vertical_strokes_join = [&](int code)
    {
        int strokes = 0;
        for (int x = left; x <= right; x++)
        {
            if (sheet.CellAlpha(code, x, 0) != 255)
                continue;
            strokes++;
            if (sheet.CellAlpha(code, x, cell - 1) != 255)
                return false;
        }
        return strokes > 0;
    };
    for (const int code : {0xC4, 0xCD, 0xC5, 0xCE})  // ─ ═ ┼ ╬
        EXPECT_TRUE(horizontal_strokes_join(code)) << "code " << code;
    for (const int code : {0xB3, 0xBA, 0xC5, 0xCE})  // │ ║ ┼ ╬
        EXPECT_TRUE(vertical_strokes_join(code)) << "code " << code;

    // The blocks fill the middle half, or its lower or upper part to the cell's edge.
    for (int x = left; x <= right; x++)
    {
        for (int y = 0; y < cell; y++)
            ASSERT_EQ(sheet.CellAlpha(0xDB, x, y), 255) << x << "," << y;  // █
        EXPECT_EQ(sheet.CellAlpha(0xDC, x, cell - 1), 255) << x;           // ▄
        EXPECT_EQ(sheet.CellAlpha(0xDF, x, 0), 255) << x;                  // ▀
    }
}
}  // namespace
