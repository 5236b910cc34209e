// TrueType fonts: one file rasterised once at three pixel sizes into alpha atlases, measured
// in the units of the definition's default size, with kerning.

#include <stb/stb_rect_pack.h>
#include <stb/stb_truetype.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "ddf/font.h"
#include "kri/file.h"
#include "kri/filesystem.h"
#include "kri/message.h"
#include "morv/core/gl/render_state.h"
#include "morv/core/window.h"
#include "morv/data/data_files.h"
#include "morv/data/wad_directory.h"
#include "morv/images/hud_draw_state.h"
#include "morv/screens/hud_font.h"

namespace
{
// One rasterised size: the pixel height of the font and the side of its square atlas.
struct TrueTypeSize
{
    float pixels;
    int atlas_side;
};
// hud_draw_state.truetype_size_index_ and the per-size arrays of TrueTypeFont and TrueTypeGlyph
// follow the order of this table. The atlas side doubles with the pixel height, so the glyphs fill
// about the same share of each atlas.
constexpr TrueTypeSize kTrueTypeSizeTable[kTrueTypeSizes] = {
    {12.0f, 512},
    {24.0f, 1024},
    {48.0f, 2048},
};
constexpr float kTrueTypeDefaultSize = 7.0f;

uint32_t ReadBigEndian32(const uint8_t *p)
{
    // The bytes are widened before the shift, because a byte of 0x80 or more shifted by 24 does
    // not fit a signed int.
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

uint16_t ReadBigEndian16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// The versions of a single font's table directory the rasteriser reads: TrueType 1.0 (also
// under its old tag "1" and Apple's "true"), CFF outlines ("OTTO") and "typ1". Any other start
// it answers with "no font", which must never reach it as an offset.
bool IsFontTag(const uint8_t *data)
{
    static const char kFontTags[][4] = {{0, 1, 0, 0}, {'t', 'r', 'u', 'e'}, {'O', 'T', 'T', 'O'},
                                        {'t', 'y', 'p', '1'}, {'1', 0, 0, 0}};
    for (const char *tag : kFontTags)
        if (std::memcmp(data, tag, 4) == 0)
            return true;
    return false;
}

// Checks that the 12-byte header, its table records of 16 bytes and the tables they point to lie
// within the data. Table offsets count from the start of the file, not from start, which matters
// for a font inside a collection. The 64-bit sums cannot wrap with the 16-bit and 32-bit values
// read here.
bool CheckTableDirectory(const uint8_t *data, uint64_t length, uint64_t start)
{
    if (start + 12 > length)
        return false;
    const uint64_t tables = ReadBigEndian16(data + start + 4);
    if (start + 12 + tables * 16 > length)
        return false;
    for (uint64_t i = 0; i < tables; i++)
    {
        const uint8_t *record = data + start + 12 + i * 16;
        const uint64_t offset = ReadBigEndian32(record + 8);
        const uint64_t table_length = ReadBigEndian32(record + 12);
        // Compares with the room left after the offset: with 1000 bytes, offset 900 and table
        // length 200, 200 exceeds 100 and the font is refused.
        if (offset > length || table_length > length - offset)
            return false;
    }
    return true;
}

// Makes the cache key, so that names differing only in ASCII case share one loaded file. Other
// bytes stay as they are, whatever the locale.
std::string FoldName(const std::string &name)
{
    std::string folded = name;
    for (char &c : folded)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return folded;
}

GLuint UploadCoverage(const std::vector<uint8_t> &rgba, int side, GLint filter)
{
    GLuint texture = 0;
    render_state->GenTextures(1, &texture);
    // The filter calls act on the bound texture, so binding comes first. No mipmaps are uploaded,
    // and OpenGL's default minifying filter would need them.
    render_state->BindTexture(texture);
    render_state->TextureMinFilter(filter);
    render_state->TextureMagFilter(filter);
    render_state->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                             rgba.data());
    render_state->FinishTextures();
    return texture;
}

// Picks the character whose shape sets the cell width: a wide capital if the font has one, else
// the first printable ASCII character present. Glyph index 0 means missing. ASCII has the same
// codes in code page 437 and Unicode, so the result also serves as an index into the packed
// glyphs.
int32_t ReferenceCharacter(const stbtt_fontinfo *info)
{
    for (const int ch : {'M', 'O', 'W'})
        if (stbtt_FindGlyphIndex(info, ch) != 0)
            return ch;
    for (int ch = 32; ch <= 126; ch++)
        if (stbtt_FindGlyphIndex(info, ch) != 0)
            return ch;
    return -1;
}

// The file of a font: a packaged file when the name has an extension, else a lump.
File *OpenFontFile(const std::string &name)
{
    // The caller owns the returned file; null means it was not found.
    if (!PathExtension(name).empty())
        return OpenPackedFile(name);
    const int lump = CheckLumpNumberForName(name);
    return lump < 0 ? nullptr : OpenLumpAsFile(lump);
}
}  // namespace

bool CheckTrueTypeTables(const uint8_t *data, size_t length)
{
    if (!data || length < 12)
        return false;
    if (std::memcmp(data, "ttcf", 4) == 0)
    {
        // The rasteriser finds no font in a collection of another version or with a font
        // count it reads as negative, and would take its "no font" answer as an offset.
        const uint32_t version = ReadBigEndian32(data + 4);
        const uint32_t fonts = ReadBigEndian32(data + 8);
        // The length test also covers the read at offset 12 below, where the first font's position
        // is stored. The other fonts of a collection are not examined, since the constructor loads
        // index 0.
        if (length < 16 || (version != 0x00010000 && version != 0x00020000) || fonts < 1 ||
            fonts > 0x7fffffff)
            return false;
        return CheckTableDirectory(data, length, ReadBigEndian32(data + 12));
    }
    if (!IsFontTag(data))
        return false;
    return CheckTableDirectory(data, length, 0);
}

// Loads or reuses the file and its parsed tables, then packs three atlases for this definition.
// Fonts naming the same file share its bytes and stbtt_fontinfo through font_container, which owns
// both; the font holds plain pointers, so the container's entries must outlive it. Each font has
// its own atlases, as size and spacing belong to the definition. A missing name, file or usable
// character ends in ExitWithError.
TrueTypeFont::TrueTypeFont(FontDefinition *definition) : HudFont(definition, definition->spacing_)
{
    const char *font_name = definition->name_.c_str();
    if (definition->ttf_name_.empty())
        ExitWithError("LoadFontTTF: No TTF file/lump name provided for font %s!", font_name);
    const std::string key = FoldName(definition->ttf_name_);

    auto file_entry = font_container.truetype_files_.find(key);
    if (file_entry == font_container.truetype_files_.end())
    {
        std::unique_ptr<File> file(OpenFontFile(definition->ttf_name_));
        if (!file)
            ExitWithError("LoadFontTTF: '%s' not found for font %s.\n",
                          definition->ttf_name_.c_str(), font_name);
        FontContainer::FileData data;
        data.length = static_cast<size_t>(std::max(file->Size() - file->Tell(), 0));
        data.data.reset(file->LoadIntoMemory());
        if (!data.data)
            ExitWithError("LoadFontTTF: '%s' not found for font %s.\n",
                          definition->ttf_name_.c_str(), font_name);
        file_entry = font_container.truetype_files_.emplace(key, std::move(data)).first;
    }
    // The stbtt_fontinfo made below keeps this pointer too, so the bytes must stay in memory after
    // parsing.
    font_data_ = file_entry->second.data.get();

    auto info_entry = font_container.truetype_infos_.find(key);
    if (info_entry == font_container.truetype_infos_.end())
    {
        std::unique_ptr<stbtt_fontinfo> info(new stbtt_fontinfo());
        // The table check has to come first: stb_truetype does not compare table offsets with the
        // data length, and data that fails the check never reaches it.
        if (!CheckTrueTypeTables(font_data_, file_entry->second.length) ||
            !stbtt_InitFont(info.get(), font_data_, stbtt_GetFontOffsetForIndex(font_data_, 0)))
            ExitWithError("LoadFontTTF: Could not initialize font %s.\n", font_name);
        info_entry = font_container.truetype_infos_.emplace(key, std::move(info)).first;
    }
    font_info_ = info_entry->second.get();

    const int32_t reference = ReferenceCharacter(font_info_);
    if (reference < 0)
        ExitWithError("LoadFontTTF: No suitable characters in font %s.\n", font_name);
    // Written back to the definition because MakeGlyph and the size factor of the text drawing
    // read it from there.
    if (definition->default_size_ == 0)
        definition->default_size_ = kTrueTypeDefaultSize;
    const float size = definition->default_size_;

    // Static because the pack ranges keep a pointer to it after the constructor returns. Its index
    // is the code page 437 byte, and so is the index of the packed glyphs.
    static int32_t code_points[256];
    for (int i = 0; i < 256; i++)
        code_points[i] = CodePage437ToUnicode(static_cast<uint8_t>(i));

    TrueTypeGlyph reference_glyph = {};
    for (int i = 0; i < kTrueTypeSizes; i++)
    {
        const TrueTypeSize &entry = kTrueTypeSizeTable[i];
        const int side = entry.atlas_side;
        // Brings font units to the default size, not to the pixel height of the atlas, so the
        // three entries are equal.
        kerning_scale_[i] = stbtt_ScaleForPixelHeight(font_info_, size);

        pack_range_[i] = new stbtt_pack_range();
        pack_range_[i]->font_size = entry.pixels;
        pack_range_[i]->first_unicode_codepoint_in_range = 0;
        pack_range_[i]->array_of_unicode_codepoints = code_points;
        pack_range_[i]->num_chars = 256;
        pack_range_[i]->chardata_for_range = new stbtt_packedchar[256]();

        std::vector<uint8_t> coverage(static_cast<size_t>(side) * side);
        stbtt_pack_context context;
        stbtt_PackBegin(&context, coverage.data(), side, side, 0, 1, nullptr);
        // Must precede the packing call it affects. Each glyph is rasterised at twice the
        // resolution in both directions, while its quad keeps the nominal size.
        stbtt_PackSetOversampling(&context, 2, 2);
        stbtt_PackFontRanges(&context, font_data_, 0, pack_range_[i], 1);
        stbtt_PackEnd(&context);

        std::vector<uint8_t> rgba(coverage.size() * 4);
        for (size_t p = 0; p < coverage.size(); p++)
        {
            // White with the coverage in alpha, so that the glyph's colour can come from the
            // drawing.
            rgba[p * 4 + 0] = rgba[p * 4 + 1] = rgba[p * 4 + 2] = 255;
            rgba[p * 4 + 3] = coverage[p];
        }
        plain_texture_[i] = UploadCoverage(rgba, side, GL_NEAREST);
        smoothed_texture_[i] = UploadCoverage(rgba, side, GL_LINEAR);

        stbtt_aligned_quad quad;
        float x = 0, y = 0;
        // The pen stands at 0, 0 on the baseline, y grows downwards, and the last argument keeps
        // the quad from being rounded to whole pixels.
        stbtt_GetPackedQuad(pack_range_[i]->chardata_for_range, side, side, reference, &x, &y,
                            &quad, 0);
        int ascent = 0, descent = 0, line_gap = 0;
        stbtt_GetFontVMetrics(font_info_, &ascent, &descent, &line_gap);
        const float pixel_scale = stbtt_ScaleForPixelHeight(font_info_, entry.pixels);
        const float k = size / entry.pixels;
        const float width = k * (quad.x1 - quad.x0);
        const float height = k * (quad.y1 - quad.y0);
        cell_width_[i] = static_cast<int32_t>(width);
        // stbtt_ScaleForPixelHeight is the pixel height divided by ascent - descent, so this comes
        // back to about the default size, cut to a whole number: 7.5 gives 7.
        cell_height_[i] = static_cast<int32_t>(k * (ascent - descent) * pixel_scale);
        reference_glyph.width[i] = width;
        reference_glyph.height[i] = height;
        // Distance from the top of the cell to the top of the glyph, with the baseline at the
        // cell's bottom. In a cell of 7, a glyph 5 high standing on the baseline gets 2; one
        // reaching 1 unit below it gets 3.
        reference_glyph.vertical_offset[i] = k * quad.y1 + (cell_height_[i] - height);
        reference_glyph.quad[i] = {quad.x0, quad.y0, quad.s0, quad.t0,
                                   quad.x1, quad.y1, quad.s1, quad.t1};
        reference_shift_[i] = reference_glyph.vertical_offset[i];
    }
    reference_glyph.glyph_index = stbtt_FindGlyphIndex(font_info_, reference);
    glyphs_[static_cast<uint8_t>(reference)] = reference_glyph;
    // Replaces the spacing given to HudFont with one half a unit larger. Stored glyph widths leave
    // spacing out; GetGlyphWidth adds it on each call.
    spacing_ = definition->spacing_ + 0.5f;
}

TrueTypeFont::~TrueTypeFont()
{
    DeleteAtlasTextures();
    for (int i = 0; i < kTrueTypeSizes; i++)
    {
        // The glyph array goes before the range that points to it. The file bytes and font info
        // belong to font_container and are not freed here.
        if (pack_range_[i])
            delete[] pack_range_[i]->chardata_for_range;
        delete pack_range_[i];
    }
}

// Computes a glyph's measures in default-size units for each atlas, by the same formulas as the
// reference glyph. ch is a code page 437 byte: it indexes the packed glyphs directly, but is
// converted to Unicode to find the glyph index for kerning.
TrueTypeGlyph TrueTypeFont::MakeGlyph(uint8_t ch) const
{
    TrueTypeGlyph glyph = {};
    for (int i = 0; i < kTrueTypeSizes; i++)
    {
        const TrueTypeSize &entry = kTrueTypeSizeTable[i];
        stbtt_aligned_quad quad;
        float x = 0, y = 0;
        stbtt_GetPackedQuad(pack_range_[i]->chardata_for_range, entry.atlas_side,
                            entry.atlas_side, ch, &x, &y, &quad, 0);
        const float k = definition_->default_size_ / entry.pixels;
        // A space has no ink to measure, so it takes three fifths of the cell width in whole
        // numbers: a cell of 6 gives 18 / 5 = 3.
        glyph.width[i] = ch == ' ' ? static_cast<float>((cell_width_[i] * 3) / 5)
                                   : k * (quad.x1 - quad.x0);
        glyph.height[i] = k * (quad.y1 - quad.y0);
        glyph.vertical_offset[i] = cell_height_[i] - glyph.height[i] + k * quad.y1;
        glyph.quad[i] = {quad.x0, quad.y0, quad.s0, quad.t0, quad.x1, quad.y1, quad.s1, quad.t1};
    }
    glyph.glyph_index = stbtt_FindGlyphIndex(font_info_, CodePage437ToUnicode(ch));
    return glyph;
}

void TrueTypeFont::DeleteAtlasTextures()
{
    // Without a render state there is nothing to delete the textures through. Otherwise the names
    // are zeroed, so a second call does not pass the old ones again.
    if (render_state == nullptr)
        return;
    for (int i = 0; i < kTrueTypeSizes; i++)
    {
        render_state->DeleteTexture(&plain_texture_[i]);
        render_state->DeleteTexture(&smoothed_texture_[i]);
        plain_texture_[i] = 0;
        smoothed_texture_[i] = 0;
    }
}

// Makes the glyph on first use and keeps it. The unsigned key maps characters above 127 to 128 to
// 255, the upper half of the packed range.
const TrueTypeGlyph &TrueTypeFont::GetGlyph(char ch)
{
    const uint8_t byte = static_cast<uint8_t>(ch);
    auto found = glyphs_.find(byte);
    if (found == glyphs_.end())
        found = glyphs_.emplace(byte, MakeGlyph(byte)).first;
    return found->second;
}

float TrueTypeFont::GetCellWidth() const
{
    return cell_width_[hud_draw_state.truetype_size_index_] + spacing_;
}

float TrueTypeFont::GetCellHeight() const
{
    return static_cast<float>(cell_height_[hud_draw_state.truetype_size_index_]);
}

float TrueTypeFont::GetReferenceShift() const
{
    return reference_shift_[hud_draw_state.truetype_size_index_];
}

// Tells whether the glyph is in the cache, not whether the font contains it: right after
// construction that holds for the reference character alone.
bool TrueTypeFont::HasGlyph(char ch) const
{
    return glyphs_.count(static_cast<uint8_t>(ch)) != 0;
}

int32_t TrueTypeFont::GetGlyphIndex(char ch)
{
    return GetGlyph(ch).glyph_index;
}

float TrueTypeFont::GetGlyphWidth(char ch)
{
    const TrueTypeGlyph &glyph = GetGlyph(ch);
    // The spacing is stretched by the pixel aspect along with the glyph.
    return (glyph.width[hud_draw_state.truetype_size_index_] + spacing_) *
           pixel_aspect_ratio.float_value_;
}

// In font units; callers multiply by kerning_scale_ for the current size.
float TrueTypeFont::GetKerning(int32_t first_glyph, int32_t second_glyph) const
{
    return static_cast<float>(stbtt_GetGlyphKernAdvance(font_info_, first_glyph, second_glyph));
}

// Adds up widths and pair kerning at the default size, before the HUD scale. CharacterAdvance uses
// the same terms, so for a single line without a size override the measured width matches the
// drawn one.
float TrueTypeFont::GetTextWidth(const char *text)
{
    if (!text || !*text)
        return 0;
    float width = 0;
    const float kerning_scale = kerning_scale_[hud_draw_state.truetype_size_index_];
    for (const char *c = text; *c; c++)
    {
        width += GetGlyphWidth(*c);
        if (c[1])
            width += GetKerning(GetGlyphIndex(c[0]), GetGlyphIndex(c[1])) * kerning_scale;
    }
    return width;
}
