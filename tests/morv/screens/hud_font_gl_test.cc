// Fonts on a real context: the shipped patch font from freedoom2's STCFN lumps drawn and read
// back against the test's own composition of the patches, and a TrueType font from a fixture
// lump.

#include "morv/screens/hud_font.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ddf/font.h"
#include "ddf/image.h"
#include "morv/images/hud_draw_state.h"
#include "morv/images/image_creation.h"
#include "kri/filesystem.h"
#include "kri/message.h"
#include "morv/core/settings.h"
#include "morv/core/window.h"
#include "morv/data/data_files.h"
#include "morv/data_file_fixture.h"
#include "morv/images/image_buffer.h"
#include "morv/images/image_records.h"
#include "morv/images/texture_upload.h"
#include "morv/images/image_test_support.h"
#include "morv/images/texture_cache.h"
#include "morv/render/colourmaps.h"
#include "morv/render/gl/render_backend.h"
#include "morv/render/gl_test_fixture.h"
#include "ddf/colourmap.h"
#include "ddf/style.h"
#include "morv/screens/hud_draw.h"
#include "morv/screens/hud_messages.h"
#include "morv/screens/hud_style.h"
#include "morv/screens/hud_text.h"
#include "morv/screens/screen_bindings.h"
#include "morv/test_support.h"
#include "test_file_text.h"

namespace
{
// Loads patch, image sheet and TrueType fonts from definition text and small WADs, then checks
// their metrics, drawn pixels and recorded quads. The fixtures build on one another: one prepares
// images and font definitions on a real context, the next adds a tiny layout font and a GL
// recorder, and the last adds a style definition. Data files and definitions have to be in place
// before a font is looked up, because the lookup is what builds it from its lumps. Fonts, styles,
// messages and draw state are globals, so tests and teardowns clear them. Tests that depend on an
// installed font or WAD skip themselves without it.
constexpr const char *kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A solid patch of palette index 4 with the given offsets.
std::string SolidPatch(int width, int height, int left, int top)
{
    // The patch begins with an 8-byte header and one 4-byte offset per column. The zero fill also
    // supplies the upper two bytes of each offset, which are not written below, so the patch has
    // to stay under 65536 bytes.
    std::string patch(8 + width * 4, '\0');
    auto put16 = [&](size_t at, int value)
    {
        // Low byte first. A negative offset keeps its two's complement form: -3 becomes 0xFD,
        // 0xFF.
        patch[at] = static_cast<char>(value & 255);
        patch[at + 1] = static_cast<char>((value >> 8) & 255);
    };
    put16(0, width);
    put16(2, height);
    put16(4, left);
    put16(6, top);
    for (int column = 0; column < width; column++)
    {
        const size_t at = 8 + column * 4;
        // Taken before the column is appended, so it is the place where that column will start.
        // For a patch 8 wide, the first is 8 + 8 * 4 = 40.
        const uint32_t offset = static_cast<uint32_t>(patch.size());
        patch[at] = static_cast<char>(offset & 255);
        patch[at + 1] = static_cast<char>(offset >> 8);
        patch += std::string("\x00", 1) + static_cast<char>(height) + std::string("\x00", 1) +
                 std::string(height, '\x04') + "\x00\xff";
    }
    return patch;
}

TEST(PatchNames, IncrementCountsUpTheLastLetterOrDigit)
{
    // A 9 or a Z wraps round and carries into the character to its left: 039 becomes 040, and TZ
    // becomes UA. The case of letters is kept, and a name ending in neither a letter nor a digit
    // comes back unchanged.
    const char *cases[][2] = {
        {"STCFN039", "STCFN040"}, {"STCFN033", "STCFN034"}, {"FONTZ", "FONUA"},
        {"FONT-", "FONT-"},       {"AAZ", "ABA"},           {"fontz", "fonua"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IncrementPatchName(c[0]), c[1]) << c[0];
}

TEST(CodePage437, HighBytesMapToTheirCodePoints)
{
    // 127 is the last byte that stands for itself in these cases and 128 the first that goes
    // through the code page. 219 is the full block, whose width the sheet test below measures as
    // 0xDB.
    const int32_t cases[][2] = {{65, 65}, {127, 127}, {128, 0x00C7}, {156, 0x00A3},
                                {176, 0x2591}, {219, 0x2588}, {224, 0x03B1}, {255, 0x00A0}};
    for (const auto &c : cases)
        EXPECT_EQ(CodePage437ToUnicode(static_cast<uint8_t>(c[0])), c[1]) << c[0];
}

// The screen maps virtual units 1:1 to pixels; freedoom2, its palette and the images are
// loaded as the program loads them.
class FontOnContextTest : public GLContextTest
{
protected:
    void SetUp() override
    {
        GLContextTest::SetUp();
        BindScreens();
        // With pixels 5/6 as wide as high, a 320 x 200 window has the shape 320 * 5/6 to 200,
        // which is 4:3, so no side bars take up room.
        pixel_aspect_ratio.SetFloat(0.8333333f);
        SetArguments({"morvane"});
        InitializeImages();
        DDFFontInit();
    }
    void TearDown() override
    {
        // Fonts go first, while the images they point to and the GL context that owns their
        // textures still exist. The base teardown comes last for the same reason.
        font_container.Clear();
        FlushImageTextures(false);
        FreeAllImageRecords();
        ResetDataFileState();
        DDFImageInit();
        DDFFontInit();
        pixel_aspect_ratio.ResetToDefault();
        GLContextTest::TearDown();
    }
    bool LoadFreedoom2()
    {
        const std::string path = FreedoomPath("freedoom2.wad");
        // A missing WAD is reported to the caller instead of failing here, so that each test can
        // decide whether to skip.
        if (!PathIsReadable(path))
            return false;
        // The test keeps its own reading of the WAD, so expected pictures come from the raw lumps
        // and not from the font code under test.
        wad_ = ReadTestWad(path);
        ProcessFile(new DataFile(path, kDataFileIWad));
        // The palette is set up after the WAD is added, since that is where its colours come from.
        InitializePalette();
        return true;
    }
    HudFont *LookupFont(const std::string &name)
    {
        // An unknown name fails the test and gives a null pointer, so callers assert on the result
        // before they use its members.
        FontDefinition *definition = font_definitions.FindByName(name.c_str());
        EXPECT_NE(definition, nullptr) << name;
        return definition ? font_container.Lookup(definition) : nullptr;
    }
    std::vector<uint8_t> ReadFrame() const
    {
        // Four bytes a pixel with no padding between rows. The first row is the bottom of the
        // screen.
        std::vector<uint8_t> pixels(static_cast<size_t>(screenwidth) * screenheight * 4);
        render_backend->ReadScreen(screenwidth, screenheight, screenwidth * 4, pixels.data());
        return pixels;
    }
    TestWad wad_;
};

TEST_F(FontOnContextTest, ShippedPatchFontDrawsTheStcfnPatches)
{
    if (!LoadFreedoom2())
        GTEST_SKIP() << "freedoom2.wad is not installed";
    DDFReadFonts(ShippedDefinitionText("fonts.ddf"));
    HudFont *font = LookupFont("DOOM");
    ASSERT_NE(font, nullptr);
    // A second lookup has to return the same object, not build another font with its own textures.
    EXPECT_EQ(LookupFont("DOOM"), font);
    PatchFont *patch = static_cast<PatchFont *>(font);
    // Set before the reset, because ResetDrawState makes the default font the current one.
    hud_draw_state.default_font_ = font;
    ResetDrawState();

    // Lower-case letters take their capitals; a character beyond the ranges the missing patch.
    auto same_picture = [&](char a, char b)
    {
        // Compares size and offsets but not the place in the atlas, so two characters may have
        // rectangles of their own and still match.
        const AtlasRect *first = patch->FindGlyph(a);
        const AtlasRect *second = patch->FindGlyph(b);
        return first && second && first->width == second->width &&
               first->height == second->height && first->offset_x == second->offset_x &&
               first->offset_y == second->offset_y;
    };
    EXPECT_TRUE(same_picture('a', 'A'));
    EXPECT_TRUE(same_picture('z', 'Z'));
    // Where char is signed this value is -56, so the lookup has to treat it as the byte 200 to
    // reach the missing patch.
    EXPECT_TRUE(same_picture(static_cast<char>(200), '?'));  // STCFN063, the missing patch
    EXPECT_TRUE(patch->HasGlyph('y'));  // STCFN121 is a range of its own
    EXPECT_FALSE(patch->HasGlyph(' '));

    // 77 is the code of 'M', the glyph that gives the font its cell. The first two 16-bit fields
    // of a patch are its width and height.
    const std::string m = wad_.DataOf("STCFN077");
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(patch->cell_width_, Signed16At(m, 0));
    EXPECT_EQ(patch->cell_height_, Signed16At(m, 2));
    // A space has no patch, so its width is a share of the cell. The expected picture below moves
    // its pen by the same share.
    EXPECT_FLOAT_EQ(patch->GetGlyphWidth(' '), 0.6f * patch->cell_width_);

    // A pure blue background lets the test tell glyph pixels apart: whatever is no longer exactly
    // blue counts as lit.
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const char *text = "HELLO 123";
    const int x = 40, y = 60;
    DrawText(x, y, text);
    const std::vector<uint8_t> frame = ReadFrame();
    auto lit = [&](int px, int py_from_top)
    {
        // The frame is stored from the bottom up while the expected picture counts from the top.
        // In a window 200 high, row 0 from the top is stored as row 199.
        const int row = screenheight - 1 - py_from_top;
        const uint8_t *p = frame.data() + (static_cast<size_t>(row) * screenwidth + px) * 4;
        return !(p[0] == 0 && p[1] == 0 && p[2] == 255);
    };
    // The expected picture: each glyph's patch at the pen, less its offsets.
    std::vector<std::vector<bool>> expected(screenheight, std::vector<bool>(screenwidth, false));
    // The pen repeats the advance rule independently of DrawText, so a change to glyph spacing
    // there has to be matched here.
    int pen = x;
    for (const char *c = text; *c; c++)
    {
        if (*c == ' ')
        {
            pen += static_cast<int>(0.6f * patch->cell_width_);
            continue;
        }
        char name[16];
        // The lump number is the character code in three decimal digits, so 'H' is STCFN072.
        std::snprintf(name, sizeof(name), "STCFN%03d", *c);
        const std::string lump = wad_.DataOf(name);
        ASSERT_FALSE(lump.empty()) << name;
        // A positive left or top offset moves the picture left or up from the pen, hence the
        // subtractions below.
        const int left = Signed16At(lump, 4), top = Signed16At(lump, 6);
        const TestPicture picture = ComposePatch(lump, 0);
        for (size_t row = 0; row < picture.size(); row++)
            for (size_t column = 0; column < picture[row].size(); column++)
                if (picture[row][column] != kUncovered)
                    expected[y - top + row][pen - left + column] = true;
        // The advance is the patch's width less its left offset, not the cell width, so narrow
        // letters sit closer together.
        pen += Signed16At(lump, 0) - left;
    }
    int expected_lit = 0, matched = 0, stray = 0;
    for (int py = 0; py < screenheight; py++)
        for (int px = 0; px < screenwidth; px++)
        {
            // A bool adds as 0 or 1. Lit pixels are then split into those the composed picture
            // covers and those outside it.
            expected_lit += expected[py][px];
            if (lit(px, py))
                (expected[py][px] ? matched : stray)++;
        }
    // Without this floor an empty expected picture would let both percentage checks pass with
    // nothing drawn.
    ASSERT_GT(expected_lit, 50);
    // The margin allows for small differences at the edges. With 200 expected pixels, at least 190
    // must be lit and at most 10 may be stray.
    EXPECT_GE(matched, expected_lit * 95 / 100);
    EXPECT_LE(stray, expected_lit * 5 / 100);
}

TEST_F(FontOnContextTest, PatchFontOfDefaultSizeScalesItsCell)
{
    // A 7 x 8 'M' patch in a fixture WAD.
    const std::string patch = SolidPatch(7, 8, 0, 0);
    TemporaryFolder folder;
    const std::string wad = PathJoin(folder.Path(), "font.wad");
    WriteWad(wad, "PWAD", {{"FONTM", patch}});
    ProcessFile(new DataFile(wad, kDataFilePWad));
    // FONTM(77) gives one patch to the single code 77, 'M', so that glyph supplies the cell for
    // the whole font.
    DDFReadFonts("<FONTS>[SMALL] TYPE = PATCH; PATCHES = FONTM(77); DEFAULT_SIZE = 8; SPACING = 1;");
    PatchFont *font = static_cast<PatchFont *>(LookupFont("SMALL"));
    ASSERT_NE(font, nullptr);
    EXPECT_FLOAT_EQ(font->cell_width_, 7);
    EXPECT_FLOAT_EQ(font->cell_height_, 8);
    // Width over height, 7 / 8. The default size is a height, and this ratio turns it into a
    // width.
    EXPECT_FLOAT_EQ(font->ratio_, 0.875f);
    // 0.6 * 7 + 1 = 5.2: the spacing is added after the share of the cell is taken.
    EXPECT_FLOAT_EQ(font->GetGlyphWidth(' '), 0.6f * 7 + 1);
    EXPECT_FLOAT_EQ(font->GetGlyphWidth('M'), 1 + 8 * 7.0f / 8);
    // A character without a glyph still takes up room, here the same 8 as 'M', so text with gaps
    // in its font keeps its length.
    EXPECT_FLOAT_EQ(font->GetGlyphWidth('Q'), 8);  // no glyph
    EXPECT_FALSE(font->HasGlyph('Q'));
}

TEST_F(FontOnContextTest, OverlongRangeNameIsSkippedWithAWarning)
{
    TemporaryFolder folder;
    const std::string wad = PathJoin(folder.Path(), "long.wad");
    WriteWad(wad, "PWAD", {{"LONGM", SolidPatch(6, 6, 0, 0)}});
    ProcessFile(new DataFile(wad, kDataFilePWad));
    // The name is 36 characters long. A good range follows it in the definition to show that
    // skipping one range does not stop the rest from loading.
    const std::string long_name(36, 'A');
    DDFReadFonts("<FONTS>[LONG] TYPE = PATCH; PATCHES = " + long_name + "(65), LONGM(77);");
    // Capture starts after the definitions are read, because the warning is expected from the
    // lookup, when the ranges are loaded.
    MessageCapture capture;
    PatchFont *font = static_cast<PatchFont *>(LookupFont("LONG"));
    ASSERT_NE(font, nullptr);
    EXPECT_NE(capture.Text().find("is too long, range skipped"), std::string::npos);
    EXPECT_FALSE(font->HasGlyph('A'));
    EXPECT_TRUE(font->HasGlyph('M'));
}

TEST_F(FontOnContextTest, ShippedCodePageSheetIsAGridOfSixteenBySixteenCells)
{
    const std::string folder = std::string(MORV_SOURCE_DIR) + "/morv_defs";
    ProcessFile(new DataFile(folder, kDataFileBaseFolder));
    // The image definitions are registered before the lookup, since a font of type IMAGE finds its
    // sheet by name.
    DDFReadImages(ReadTextFile(folder + "/images.ddf"));
    AddDDFImageDefinitions();
    // SHEET is added with a spacing of 1, so the checks can tell a width with spacing from one
    // without.
    DDFReadFonts(ShippedDefinitionText("fonts.ddf") +
                 "<FONTS>[SHEET] TYPE = IMAGE; IMAGE = CP437_FONT; SPACING = 1;");
    ImageFont *sheet = static_cast<ImageFont *>(LookupFont("SHEET"));
    ImageFont *endoom = static_cast<ImageFont *>(LookupFont("ENDFONT"));
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(endoom, nullptr);
    const Image *image = sheet->image_;
    // 256 characters in 16 columns and 16 rows: a cell is a sixteenth of the sheet each way, in
    // scaled units.
    EXPECT_FLOAT_EQ(sheet->cell_width_, image->width_ / 16 * image->scale_x_);
    EXPECT_FLOAT_EQ(sheet->cell_height_, image->height_ / 16 * image->scale_y_);
    EXPECT_FLOAT_EQ(endoom->cell_width_, 16 * image->scale_x_);
    // The width of a space includes the spacing, while its aspect below is the bare share of the
    // cell.
    EXPECT_FLOAT_EQ(sheet->GetGlyphWidth(' '), 0.4f * sheet->cell_width_ + 1);
    EXPECT_FLOAT_EQ(sheet->GetGlyphAspect(' '), 0.4f);
    // The sheet's characters sit in the middle half of their cells: the full block is half a
    // cell wide, and narrower glyphs narrower still.
    EXPECT_GT(sheet->GetGlyphWidth('i'), 1);
    EXPECT_LT(sheet->GetGlyphWidth('i'), sheet->GetGlyphWidth('W'));
    // The stored widths leave out the spacing, so there is no + 1 here as there is for
    // GetGlyphWidth.
    EXPECT_FLOAT_EQ(sheet->widths_[0xDB], sheet->cell_width_ / 2);
}

class TrueTypeFontTest : public FontOnContextTest
{
protected:
    // A PWAD with the font file as lump `lump`, and the definitions text.
    bool LoadFontWad(const std::string &font_bytes, const std::string &definitions)
    {
        const std::string wad = PathJoin(folder_.Path(), "ttf.wad");
        // The WAD has one fixed name in the test's folder, so a second call in the same test would
        // write over a file already in use.
        WriteWad(wad, "PWAD", {{"DEJAVU", font_bytes}});
        ProcessFile(new DataFile(wad, kDataFilePWad));
        DDFReadFonts(definitions);
        return true;
    }
    // A member, so the folder outlasts the base teardown, which resets the data files opened from
    // it.
    TemporaryFolder folder_;
};

TEST_F(TrueTypeFontTest, DejaVuMeasuresAndSharesItsFile)
{
    const std::string bytes = ReadPathText(kDejaVuSans);
    if (bytes.empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    // SANS asks for size 0 to show that a default of 7 takes its place. SANS2 names the lump in
    // lower case to show that sharing the file does not depend on case.
    LoadFontWad(bytes, "<FONTS>[SANS] TYPE = TRUETYPE; TTF = DEJAVU; DEFAULT_SIZE = 0;"
                       "[SANS2] TYPE = TRUETYPE; TTF = dejavu; DEFAULT_SIZE = 14;");
    TrueTypeFont *font = static_cast<TrueTypeFont *>(LookupFont("SANS"));
    TrueTypeFont *other = static_cast<TrueTypeFont *>(LookupFont("SANS2"));
    ASSERT_NE(font, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(font_definitions.FindByName("SANS")->default_size_, 7.0f);
    // The file's bytes and its parsed information are shared, but the textures are not, because
    // the two fonts are rasterised at different sizes.
    EXPECT_EQ(font->font_data_, other->font_data_);
    EXPECT_EQ(font->font_info_, other->font_info_);
    EXPECT_NE(font->plain_texture_[0], other->plain_texture_[0]);
    EXPECT_EQ(font_container.truetype_files_.size(), 1u);

    // The order matters: asking whether a glyph exists does not add it, while measuring it does.
    EXPECT_FALSE(font->HasGlyph('q'));
    font->GetGlyphWidth('q');
    EXPECT_TRUE(font->HasGlyph('q'));

    for (const float aspect : {1.0f, 0.8333333f})
    {
        // The aspect changes without rebuilding the font, so the width has to follow the setting
        // at the time of the call.
        pixel_aspect_ratio.SetFloat(aspect);
        for (int size = 0; size < kTrueTypeSizes; size++)
        {
            hud_draw_state.truetype_size_index_ = size;
            // Repeats the steps in the font's order: times 3, over 5, then to float, then the
            // spacing, and the pixel aspect over the whole sum.
            const float expected =
                (static_cast<float>((font->cell_width_[size] * 3) / 5) + font->spacing_) * aspect;
            EXPECT_FLOAT_EQ(font->GetGlyphWidth(' '), expected) << size;
        }
    }
    // The loop leaves the global index at the largest size, so it is put back for the code that
    // follows.
    hud_draw_state.truetype_size_index_ = 0;
    EXPECT_FLOAT_EQ(font->spacing_, 0.5f);
}

TEST_F(TrueTypeFontTest, DrawnLineSpansItsMeasuredWidth)
{
    const std::string bytes = ReadPathText(kDejaVuSans);
    if (bytes.empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    LoadFontWad(bytes, "<FONTS>[SANS] TYPE = TRUETYPE; TTF = DEJAVU; DEFAULT_SIZE = 12;");
    HudFont *font = LookupFont("SANS");
    ASSERT_NE(font, nullptr);
    hud_draw_state.default_font_ = font;
    ResetDrawState();
    SetDrawScale(2);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const char *text = "Hello World";
    const float x = 20;
    DrawText(x, 50, text);
    // GetTextWidth leaves out the drawing scale, so the factor 2 set above is applied here.
    const float width = font->GetTextWidth(text) * 2;
    std::vector<uint8_t> frame = ReadFrame();
    int first = -1, last = -1;
    // Going column by column makes the first lit pixel found the leftmost one, and the last one
    // found the rightmost.
    for (int px = 0; px < screenwidth; px++)
        for (int py = 0; py < screenheight; py++)
        {
            const uint8_t *p = frame.data() + (static_cast<size_t>(py) * screenwidth + px) * 4;
            // The threshold leaves out the faint edge pixels of smoothed glyphs, which would blur
            // the ends of the line.
            if (p[0] > 64)
            {
                if (first < 0)
                    first = px;
                last = px;
            }
        }
    ASSERT_GE(first, 0);
    EXPECT_NEAR(first, x, 2);
    EXPECT_LE(last, x + width + 2);
    // The measured width includes spacing after the last letter, where nothing is lit. With a
    // spacing of 0.5 the allowance is 2 + 2 * 0.5 * 2 = 4 pixels.
    EXPECT_GE(last, x + width - 2 - 2 * font->spacing_ * 2);
}

// The full image flush of the renderer's shutdown deletes the atlases of every loaded font
// (patch and TrueType) and every overlay texture, and leaves no stale texture name behind.
TEST_F(TrueTypeFontTest, FullImageFlushDeletesFontAtlasesAndOverlays)
{
    const std::string bytes = ReadPathText(kDejaVuSans);
    // The WAD is loaded only if the font file was read, because the condition stops at its first
    // true part.
    if (bytes.empty() || !LoadFreedoom2())
        GTEST_SKIP() << "DejaVu Sans or freedoom2 is not installed";
    DDFReadFonts(ShippedDefinitionText("fonts.ddf"));
    LoadFontWad(bytes, "<FONTS>[SANS] TYPE = TRUETYPE; TTF = DEJAVU;");
    TrueTypeFont *sans = static_cast<TrueTypeFont *>(LookupFont("SANS"));
    PatchFont *doom = static_cast<PatchFont *>(LookupFont("DOOM"));
    ASSERT_NE(sans, nullptr);
    ASSERT_NE(doom, nullptr);
    // The names are copied now because the flush sets the fonts' own fields to 0, and the deleted
    // names are needed for the checks afterwards.
    const std::vector<GLuint> made = {sans->plain_texture_[0], sans->smoothed_texture_[2],
                                      doom->plain_texture_, doom->whitened_smoothed_texture_};
    ImageBuffer pixels(4, 4, 4);
    // An overlay is owned by the map and not by a font, so it shows that the flush covers both
    // places.
    overlay_images["FIXTURE"] = UploadImageAsTexture(&pixels, 0, 1 << 20);
    const GLuint overlay = overlay_images["FIXTURE"];
    for (const GLuint texture : made)
        ASSERT_TRUE(glIsTexture(texture)) << texture;
    // glIsTexture is true once a name has been bound and false after it is deleted. Checking
    // before the flush gives the later false its meaning.
    ASSERT_TRUE(glIsTexture(overlay));

    FlushImageTextures(true);

    for (const GLuint texture : made)
        EXPECT_FALSE(glIsTexture(texture)) << texture;
    EXPECT_FALSE(glIsTexture(overlay));
    // Zeroed fields matter as much as the deletion: OpenGL may hand out a freed name again, and a
    // stale copy would then refer to some other texture.
    EXPECT_EQ(sans->plain_texture_[0], 0u);
    EXPECT_EQ(doom->plain_texture_, 0u);
    // The map does not end up empty: the entry "None" is there after the flush, and it is the sole
    // one.
    EXPECT_EQ(overlay_images.size(), 1u);
    EXPECT_EQ(overlay_images.count("None"), 1u);
}

TEST_F(TrueTypeFontTest, TableDirectoryPastTheEndIsRefused)
{
    const std::string bytes = ReadPathText(kDejaVuSans);
    if (bytes.empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    // The whole file has to pass first, so that the refusals below can be put down to the cut.
    EXPECT_TRUE(CheckTrueTypeTables(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()));
    // The file cut after its table directory: the tables point past its end.
    const size_t tables = static_cast<uint8_t>(bytes[4]) << 8 | static_cast<uint8_t>(bytes[5]);
    // The table count is a big-endian number at byte 4, and the directory has 16 bytes a table
    // after a 12-byte header. With 20 tables the cut would keep 12 + 320 + 64 = 396 bytes,
    // directory included.
    const std::string cut = bytes.substr(0, 12 + tables * 16 + 64);
    EXPECT_FALSE(CheckTrueTypeTables(reinterpret_cast<const uint8_t *>(cut.data()), cut.size()));
    // One byte short of the 12-byte header, so the table count must not be trusted at this length.
    EXPECT_FALSE(CheckTrueTypeTables(reinterpret_cast<const uint8_t *>(cut.data()), 11));
    LoadFontWad(cut, "<FONTS>[CUT] TYPE = TRUETYPE; TTF = DEJAVU;");
    // The dying child runs its own copy of the test: a forked one would share this window's
    // display connection, and its exit would break the parent's.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Reading the definitions does not fail. The program exits at the lookup, when the font's file
    // is first opened.
    EXPECT_EXIT(LookupFont("CUT"), ::testing::ExitedWithCode(1),
                ::testing::HasSubstr("LoadFontTTF: Could not initialize font CUT."));
}

// The font as the only member of a collection of the given version and font count: the header
// of 16 bytes before it, its table offsets moved by as much.
std::string AsCollection(const std::string &font, uint32_t version, uint32_t fonts)
{
    // The tag and three 32-bit numbers make 16 bytes. The last number, 16, is the offset of the
    // single font, which follows straight after this header.
    std::string bytes = "ttcf";
    // Font files store numbers with the high byte first, hence the shifts from 24 down to 0.
    for (const uint32_t value : {version, fonts, 16u})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += static_cast<char>(value >> shift);
    std::string moved = font;
    const size_t tables = static_cast<uint8_t>(font[4]) << 8 | static_cast<uint8_t>(font[5]);
    for (size_t i = 0; i < tables; i++)
    {
        // In a directory entry the table's offset is the third of four 32-bit fields, 8 bytes in.
        uint8_t *offset = reinterpret_cast<uint8_t *>(&moved[12 + i * 16 + 8]);
        uint32_t value = static_cast<uint32_t>(offset[0]) << 24 | offset[1] << 16 |
                         offset[2] << 8 | offset[3];
        // Table offsets count from the start of the file, not of the font. A table at 300 is found
        // at 316 once the header stands before it.
        value += 16;
        for (int b = 0; b < 4; b++)
            offset[b] = static_cast<uint8_t>(value >> (24 - 8 * b));
    }
    return bytes + moved;
}

// A start the rasteriser does not take for a font or a collection is answered with "no font"
// (-1), which it must never be handed as the font's offset.
TEST_F(TrueTypeFontTest, OnlyStartsTheRasteriserReadsPass)
{
    const std::string bytes = ReadPathText(kDejaVuSans);
    if (bytes.empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    struct Case
    {
        std::string file;
        bool passes;
    };
    // Replaces just the first four bytes, so the verdict depends on the tag alone. The explicit
    // length is needed because two of the tags contain zero bytes.
    const auto tagged = [&bytes](const char *tag) { return std::string(tag, 4) + bytes.substr(4); };
    // Collection versions 1 and 2 pass and 3 does not. A collection needs at least one font, and a
    // count of 0x80000000 is refused too: read as a signed 32-bit number it would be negative.
    const Case cases[] = {
        {tagged("\0\1\0\0"), true},
        {tagged("true"), true},
        {tagged("OTTO"), true},
        {tagged("\1\0\0\0"), false},
        {tagged("abcd"), false},
        {AsCollection(bytes, 0x00010000, 1), true},
        {AsCollection(bytes, 0x00020000, 1), true},
        {AsCollection(bytes, 0x00030000, 1), false},
        {AsCollection(bytes, 0x00010000, 0), false},
        {AsCollection(bytes, 0x00010000, 0x80000000), false},
    };
    for (const Case &c : cases)
    {
        const uint8_t *data = reinterpret_cast<const uint8_t *>(c.file.data());
        // The pointer difference is the index of the case, which identifies a failure without
        // printing a whole font file.
        EXPECT_EQ(CheckTrueTypeTables(data, c.file.size()), c.passes) << &c - cases;
    }
    // The same refusal seen through the font loader: a tag the check turns down must end in the
    // error exit and not reach the rasteriser.
    LoadFontWad(tagged("abcd"), "<FONTS>[ODD] TYPE = TRUETYPE; TTF = DEJAVU;");
    // The dying child runs its own copy of the test: a forked one would share this window's
    // display connection, and its exit would break the parent's.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(LookupFont("ODD"), ::testing::ExitedWithCode(1),
                ::testing::HasSubstr("LoadFontTTF: Could not initialize font ODD."));
}
}  // namespace

namespace
{
// Text layout with a fixture patch font of 8 x 8 glyphs: 'M' plain, 'A' with offset y 2 and
// 'B' with offset y -3; the quads read back from a recorder of the GL calls.
class TextLayoutTest : public FontOnContextTest
{
protected:
    void SetUp() override
    {
        // The base fixture runs first because the WAD, the definitions and the lookup below rely
        // on the tables and the context it prepares.
        FontOnContextTest::SetUp();
        const std::string wad = PathJoin(folder_.Path(), "layout.wad");
        WriteWad(wad, "PWAD",
                 {{"LAYA", SolidPatch(8, 8, 0, 2)},
                  {"LAYB", SolidPatch(8, 8, 0, -3)},
                  {"LAYM", SolidPatch(8, 8, 0, 0)}});
        ProcessFile(new DataFile(wad, kDataFilePWad));
        InitializePaletteIfMissing();
        DDFReadFonts("<FONTS>[LAYOUT] TYPE = PATCH; PATCHES = LAYA(65), LAYB(66), LAYM(77);");
        font_ = static_cast<PatchFont *>(LookupFont("LAYOUT"));
        hud_draw_state.default_font_ = font_;
        ResetDrawState();
        // Created last, so the recorder holds the quads of the test's own drawing and not the GL
        // calls made while the font was built.
        recorder_ = std::make_unique<GLRecorder>();
    }
    void TearDown() override
    {
        // Removed before the base teardown, so the deletion of textures there no longer goes
        // through the recorder.
        recorder_.reset();
        FontOnContextTest::TearDown();
    }
    void InitializePaletteIfMissing()
    {
        // Unlike the picture tests, the layout tests go on without the WAD: they compare vertices
        // and vertex colours, not the colours of texture pixels.
        const std::string path = FreedoomPath("freedoom2.wad");
        if (PathIsReadable(path))
            LoadFreedoom2();
    }
    struct Box
    {
        float x1, y1, x2, y2;  // virtual units: y1 the top
    };
    // Every glyph quad drawn, in order.
    std::vector<Box> Quads() const
    {
        std::vector<Box> boxes;
        std::vector<std::vector<float>> corners;
        for (const GLCall &call : recorder_->calls())
            if (call.name == "glVertex3fv")
                corners.push_back(call.floats);
        // Four vertices make a quad. The bound i + 3 leaves out an incomplete group at the end, so
        // the inner loop cannot run past the corners.
        for (size_t i = 0; i + 3 < corners.size(); i += 4)
        {
            // Starts inside out, so the first corner replaces all four values whatever order the
            // corners come in.
            Box box = {1e9f, 1e9f, -1e9f, -1e9f};
            for (size_t j = i; j < i + 4; j++)
            {
                box.x1 = std::min(box.x1, corners[j][0]);
                box.x2 = std::max(box.x2, corners[j][0]);
                // GL's y runs up from the bottom of the 200-high screen. Subtracting from 200
                // gives virtual y from the top, so a vertex at 180 becomes 20.
                box.y1 = std::min(box.y1, 200 - corners[j][1]);
                box.y2 = std::max(box.y2, 200 - corners[j][1]);
            }
            boxes.push_back(box);
        }
        return boxes;
    }
    TemporaryFolder folder_;
    PatchFont *font_ = nullptr;
    std::unique_ptr<GLRecorder> recorder_;
};

TEST_F(TextLayoutTest, RightAlignedLinesEndAtX)
{
    ASSERT_NE(font_, nullptr);
    SetDrawAlignment(kHudAlignEnd, kHudAlignStart);
    // Quad 0 is the first line and quads 1 and 2 the second. Each line is aligned by its own
    // width, so the second starts at 200 - 16 = 184.
    DrawText(200, 20, "M\nMM");
    const std::vector<Box> quads = Quads();
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_FLOAT_EQ(quads[0].x2, 200);
    EXPECT_FLOAT_EQ(quads[2].x2, 200);
    EXPECT_FLOAT_EQ(quads[1].x1, 200 - 16);
}

TEST_F(TextLayoutTest, BottomAlignmentLiftsByTheScaledHeight)
{
    ASSERT_NE(font_, nullptr);
    SetDrawAlignment(kHudAlignStart, kHudAlignEnd);
    SetDrawScale(2);
    DrawText(20, 100, "M");
    DrawText(60, 100, "M", 10);
    const std::vector<Box> quads = Quads();
    ASSERT_EQ(quads.size(), 2u);
    // Without a given size the lift is 2 * (2 * 8) = 32, so the top is at 68. With size 10 it is
    // 10 * 2 = 20, and the glyph is drawn 20 high.
    EXPECT_FLOAT_EQ(quads[0].y1, 100 - 2 * (2 * 8));
    EXPECT_FLOAT_EQ(quads[1].y1, 100 - 20);
    EXPECT_FLOAT_EQ(quads[1].y2 - quads[1].y1, 20);
}

TEST_F(TextLayoutTest, LinesAdvanceByHeightOffsetsAndOne)
{
    ASSERT_NE(font_, nullptr);
    DrawText(20, 20, "MAB\nM");
    DrawText(120, 20, "M\n\nM");
    const std::vector<Box> quads = Quads();
    // Line breaks draw nothing, so quads 0 to 3 belong to the first text and 4 and 5 to the
    // second. The gaps below are 9 + 3 + 1 = 13 for one line with offsets, and 2 * (9 + 1) = 20
    // across the empty line.
    ASSERT_EQ(quads.size(), 6u);
    // Offsets 2 and -3: the largest magnitude, 3, widens the gap.
    EXPECT_FLOAT_EQ(quads[3].y1 - quads[0].y1, (8 + 1) + 3 + 1);
    // An empty line still takes its place.
    EXPECT_FLOAT_EQ(quads[5].y1 - quads[4].y1, 2 * ((8 + 1) + 1));
    // A glyph's offset moves it against the pen.
    EXPECT_FLOAT_EQ(quads[1].y1, 20 - 2);
    // A negative offset moves the glyph down: 20 - (-3) = 23.
    EXPECT_FLOAT_EQ(quads[2].y1, 20 + 3);
}

TEST_F(TextLayoutTest, MeasuresCountLinesAndFirstLineCharacters)
{
    ASSERT_NE(font_, nullptr);
    // A line break at the end opens another line, so this is two cells of 8 and a gap of 1, 17 in
    // all.
    EXPECT_FLOAT_EQ(GetTextBlockHeight("a\n"), 2 * 8 + 1);
    EXPECT_FLOAT_EQ(GetTextBlockHeight("a"), 8);
    EXPECT_EQ(CountTextLines("a\n"), 2);
    EXPECT_EQ(GetTextBlockHeight(nullptr), 0);
    // 'W' has no glyph in this font, so it measures 8.
    EXPECT_FLOAT_EQ(EstimateTextWidth("MMM\nMMM", 0), 3 * 8);
    SetDrawScale(2);
    // The estimate counts characters at one common width, so three letters the font lacks still
    // give 3 * 8 * 2 = 48.
    EXPECT_FLOAT_EQ(EstimateTextWidth("abc", 0), 3 * 8 * 2);
    // The measure adds up real glyph widths, with a space at 0.6 of the cell: (8 + 4.8 + 8) * 2 =
    // 41.6.
    EXPECT_FLOAT_EQ(MeasureTextWidth("M M"), (8 + 0.6f * 8 + 8) * 2);
}
}  // namespace

namespace
{
// Styles drawn with the layout font through the recorder.
class StyleDrawTest : public TextLayoutTest
{
protected:
    void SetUp() override
    {
        TextLayoutTest::SetUp();
        definition_.SetDefaults();
        definition_.name_ = "TEST";
    }
    void TearDown() override
    {
        // The styles are dropped before the image, since a style may still point to it. Deleting a
        // null image in tests that made none does nothing.
        hud_styles.Clear();
        delete image_;
        TextLayoutTest::TearDown();
    }
    StyleDefinition definition_;
    Image *image_ = nullptr;
};

TEST_F(StyleDrawTest, BackgroundTranslucencyBelowTwoPercentDrawsNothing)
{
    definition_.background_.colour_ = 0x204060FF;
    struct Case
    {
        float translucency;
        int quads;
    };
    // The limit itself draws: 0.01 is skipped and 0.02 gives a quad.
    const Case cases[] = {{0.01f, 0}, {0.02f, 1}, {1.0f, 1}};
    for (const Case &c : cases)
    {
        definition_.background_.translucency_ = c.translucency;
        recorder_->Clear();
        // The lookup returns the style made in the first round, so the style has to read the
        // translucency from the definition when it draws.
        hud_styles.Lookup(&definition_)->FillBackground();
        EXPECT_EQ(recorder_->Count("glBegin"), c.quads) << c.translucency;
        // The background changes the global alpha while it draws, and has to leave it at 1 for
        // whatever is drawn next.
        EXPECT_EQ(GetDrawAlpha(), 1.0f);
    }
}

TEST_F(StyleDrawTest, NoColourAndNoImageDrawNothing)
{
    HudStyle *style = hud_styles.Lookup(&definition_);
    // One definition gives one style, so pointers held elsewhere stay valid until the container is
    // cleared.
    EXPECT_EQ(hud_styles.Lookup(&definition_), style);
    SetDrawAlpha(1);
    style->FillBackground();
    EXPECT_EQ(recorder_->Count("glBegin"), 0);
    EXPECT_EQ(GetDrawAlpha(), 1.0f);
}

TEST_F(StyleDrawTest, WideImageWithoutSpecialIsCentred)
{
    image_ = CreateDummyImage("WIDE", 0x808080, 0x808080);
    HudStyle *style = hud_styles.Lookup(&definition_);
    for (const int width : {320, 400})
    {
        // The 16-pixel placeholder scaled to the width.
        image_->scale_x_ = width / 16.0f;
        // The image is put straight into the style, so the definition needs no image name. At
        // width 400 the left side is 160 - 200 = -40, beyond the virtual frame.
        style->background_image_ = image_;
        recorder_->Clear();
        style->FillBackground();
        const std::vector<Box> quads = Quads();
        ASSERT_EQ(quads.size(), 1u);
        EXPECT_FLOAT_EQ(quads[0].x1, 160 - width / 2.0f) << width;
        EXPECT_FLOAT_EQ(quads[0].x2 - quads[0].x1, width);
    }
}

TEST_F(StyleDrawTest, DropShadowLiesScaledOffsetAwayInItsColour)
{
    Colourmap shadow;
    shadow.colour_ = 0x11223300 | 0xFF;
    // The font is set before the lookup, because the style takes its font from the definition when
    // it is made.
    definition_.text_[kTextStyleText].font_ = font_definitions.FindByName("LAYOUT");
    definition_.text_[kTextStyleText].shadow_colourmap_ = &shadow;
    definition_.text_[kTextStyleText].shadow_offset_ = 1;
    HudStyle *style = hud_styles.Lookup(&definition_);
    EXPECT_EQ(style->fonts_[kTextStyleText], font_);
    style->WriteText(kTextStyleText, 40, 30, "M", 2);
    const std::vector<Box> quads = Quads();
    ASSERT_EQ(quads.size(), 2u);
    // The shadow is drawn first, so that the text covers it. An offset of 1 at scale 2 puts it 2
    // units to the right and 2 down.
    EXPECT_FLOAT_EQ(quads[0].x1 - quads[1].x1, 2);
    EXPECT_FLOAT_EQ(quads[0].y1 - quads[1].y1, 2);
    std::vector<std::vector<long>> colours;
    for (const GLCall &call : recorder_->calls())
        if (call.name == "glColor4ub")
            colours.push_back(call.arguments);
    ASSERT_FALSE(colours.empty());
    EXPECT_EQ(colours.front(), (std::vector<long>{0x11, 0x22, 0x33, 255}));
    EXPECT_EQ(colours.back(), (std::vector<long>{255, 255, 255, 255}));
    // WriteText sets the scale and the colour for itself, and must put both back so they do not
    // carry over into later text.
    EXPECT_EQ(hud_draw_state.scale_, 1.0f);
    EXPECT_EQ(hud_draw_state.text_colour_, kHudTextColourNone);
}
}  // namespace

namespace
{
TEST_F(StyleDrawTest, MessagesFadeInTheirLastTics)
{
    definition_.text_[kTextStyleText].translucency_ = 0.5f;
    // Without a background quad, the last colour recorded belongs to the text.
    definition_.background_.translucency_ = 0;  // no background quad
    messages_style = hud_styles.Lookup(&definition_);
    // The message list is global, so it is emptied to make sure that front() below is the message
    // added here.
    hud_messages.clear();
    maximum_pickup_messages.ResetToDefault();
    AddHudMessage("M");
    struct Case
    {
        int tics_left;
        long alpha;
    };
    // From 35 tics up the text is opaque. Below that the alpha is tics * 0.5 / 35 of 255, cut to a
    // whole number: 34 gives 123 and 1 gives 3.
    const Case cases[] = {
        {35, 255},
        {34, static_cast<long>(static_cast<int>(34 * 0.5f / 35 * 255))},
        {1, static_cast<long>(static_cast<int>(1 * 0.5f / 35 * 255))},
    };
    for (const Case &c : cases)
    {
        // Setting the tics directly tests the fade without running the message clock.
        hud_messages.front().tics_left = c.tics_left;
        recorder_->Clear();
        DrawHudMessages();
        // Stays -1 if no colour is set at all, so a message that is not drawn fails the
        // comparison.
        long alpha = -1;
        for (const GLCall &call : recorder_->calls())
            if (call.name == "glColor4ub")
                alpha = call.arguments[3];
        EXPECT_EQ(alpha, c.alpha) << c.tics_left;
        EXPECT_EQ(GetDrawAlpha(), 1.0f);
    }
    hud_messages.clear();
    // The style belongs to hud_styles, which the teardown clears, so the global pointer must not
    // outlive the test.
    messages_style = nullptr;
}

TEST_F(StyleDrawTest, ImportantStyleWithoutFontMeasuresWithTheDefaultFont)
{
    // With no background the single quad counted below is the letter.
    definition_.background_.translucency_ = 0;
    important_messages_style = hud_styles.Lookup(&definition_);
    // Makes sure the style really has no font, so that the measurement has to fall back on the
    // layout font set as the default.
    ASSERT_EQ(important_messages_style->fonts_[kTextStyleText], nullptr);
    SetImportantMessage("M");
    DrawHudMessages();
    const std::vector<Box> quads = Quads();
    ASSERT_EQ(quads.size(), 1u);
    // Centred on 160, about y = 90 + 8 / 2 (the default font's cell is 8 high).
    EXPECT_FLOAT_EQ(quads[0].x1, 160 - 4);
    EXPECT_FLOAT_EQ(quads[0].y1, 94 - 4);
    // Both globals are reset, so no later test draws this message or follows a pointer to a
    // deleted style.
    important_message = ImportantMessage{};
    important_messages_style = nullptr;
}
}  // namespace
