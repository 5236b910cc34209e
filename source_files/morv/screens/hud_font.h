// Fonts: drawable fonts made from the font definitions of fonts.ddf.
//
// A HudFont measures and describes the characters of one font definition for the text
// drawing: a patch font (one Doom patch per character, packed into one atlas), an image font
// (one image holding a 16 x 16 grid of characters) or a TrueType font (rasterised at three
// pixel sizes). font_container makes each font on first lookup and keeps it for the run; the
// definition must outlive it. Characters are bytes; a glyph is keyed by the Unicode code
// point of the byte in code page 437. Widths are virtual units at scale 1. Main thread only.

#pragma once

#include <SDL2/SDL_opengl.h>
#include <stb/stb_rect_pack.h>
#include <stb/stb_truetype.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "morv/images/atlas_packing.h"

class FontDefinition;
class Image;

// The Unicode code point of a code page 437 byte (bytes below 128 are themselves).
int32_t CodePage437ToUnicode(uint8_t byte);

// The next patch name of a range: the last letter or digit counts up with a carry ('Z' to
// 'A', 'z' to 'a', '9' to '0'); a character that is neither stops the count unchanged.
std::string IncrementPatchName(const std::string &name);

class HudFont
{
public:
    HudFont(FontDefinition *definition, float spacing) : definition_(definition), spacing_(spacing) {}
    virtual ~HudFont() = default;
    HudFont(const HudFont &) = delete;
    HudFont &operator=(const HudFont &) = delete;

    virtual float GetCellWidth() const = 0;   // spacing included
    virtual float GetCellHeight() const = 0;
    virtual float GetGlyphAspect(char ch) const = 0;
    virtual float GetGlyphWidth(char ch) = 0;  // spacing included
    virtual float GetTextWidth(const char *text) = 0;  // 0 for null or empty
    virtual float GetReferenceShift() const = 0;
    virtual bool HasGlyph(char ch) const = 0;
    // Deletes the GL textures of the font's atlases (the full image flush); an image font
    // has none of its own.
    virtual void DeleteAtlasTextures() {}

    FontDefinition *definition_;
    float spacing_;
};

class PatchFont : public HudFont
{
public:
    explicit PatchFont(FontDefinition *definition);
    ~PatchFont() override;
    void DeleteAtlasTextures() override;

    float GetCellWidth() const override { return cell_width_ + spacing_; }
    float GetCellHeight() const override { return cell_height_; }
    float GetGlyphAspect(char) const override { return 0; }
    float GetGlyphWidth(char ch) override;
    float GetTextWidth(const char *text) override;
    float GetReferenceShift() const override { return 0; }
    bool HasGlyph(char ch) const override;
    // The glyph's offsets; 0 for a missing glyph.
    float GetGlyphOffsetX(char ch) const;
    float GetGlyphOffsetY(char ch) const;
    const AtlasRect *FindGlyph(char ch) const;  // null when missing

    std::unordered_map<int32_t, AtlasRect> glyphs_;
    float cell_width_ = 7;
    float cell_height_ = 7;
    float ratio_ = 1;
    GLuint plain_texture_ = 0;
    GLuint smoothed_texture_ = 0;
    GLuint whitened_texture_ = 0;
    GLuint whitened_smoothed_texture_ = 0;
};

class ImageFont : public HudFont
{
public:
    explicit ImageFont(FontDefinition *definition);

    float GetCellWidth() const override { return cell_width_ + spacing_; }
    float GetCellHeight() const override { return cell_height_; }
    float GetGlyphAspect(char ch) const override;
    float GetGlyphWidth(char ch) override;
    float GetTextWidth(const char *text) override;
    float GetReferenceShift() const override { return 0; }
    bool HasGlyph(char) const override { return true; }

    Image *image_ = nullptr;
    float largest_width_ = 0;
    float cell_width_ = 0;
    float cell_height_ = 0;
    float widths_[256] = {};
    float aspects_[256] = {};
};

constexpr int kTrueTypeSizes = 3;

struct TrueTypeQuad
{
    float x0, y0, s0, t0, x1, y1, s1, t1;
};

struct TrueTypeGlyph
{
    float width[kTrueTypeSizes];
    float height[kTrueTypeSizes];
    int32_t glyph_index;
    float vertical_offset[kTrueTypeSizes];
    TrueTypeQuad quad[kTrueTypeSizes];
};

class TrueTypeFont : public HudFont
{
public:
    explicit TrueTypeFont(FontDefinition *definition);
    ~TrueTypeFont() override;
    void DeleteAtlasTextures() override;

    float GetCellWidth() const override;
    float GetCellHeight() const override;
    float GetGlyphAspect(char) const override { return 0; }
    float GetGlyphWidth(char ch) override;
    float GetTextWidth(const char *text) override;
    float GetReferenceShift() const override;
    bool HasGlyph(char ch) const override;
    int32_t GetGlyphIndex(char ch);
    const TrueTypeGlyph &GetGlyph(char ch);  // made on first use
    // The kerning advance between two glyph indices, unscaled.
    float GetKerning(int32_t first_glyph, int32_t second_glyph) const;

    float kerning_scale_[kTrueTypeSizes] = {};
    GLuint plain_texture_[kTrueTypeSizes] = {};
    GLuint smoothed_texture_[kTrueTypeSizes] = {};
    std::unordered_map<uint8_t, TrueTypeGlyph> glyphs_;
    stbtt_fontinfo *font_info_ = nullptr;  // shared; owned by font_container
    float reference_shift_[kTrueTypeSizes] = {};
    stbtt_pack_range *pack_range_[kTrueTypeSizes] = {};
    int32_t cell_width_[kTrueTypeSizes] = {};
    int32_t cell_height_[kTrueTypeSizes] = {};
    const uint8_t *font_data_ = nullptr;  // shared; owned by font_container

private:
    TrueTypeGlyph MakeGlyph(uint8_t ch) const;
};

// True when the file starts as a font or a collection the rasteriser reads and every table of
// its (first) font's table directory lies inside the file: the rasteriser trusts the offsets
// it reads.
bool CheckTrueTypeTables(const uint8_t *data, size_t length);

class FontContainer
{
public:
    ~FontContainer();
    // The font of a definition, made on first lookup. Null is an internal error; an unknown
    // type is fatal.
    HudFont *Lookup(FontDefinition *definition);
    void Clear();  // every font and cache freed (shutdown and tests)
    void DeleteAtlasTextures();  // every font's atlas textures deleted; the fonts stay

    std::vector<HudFont *> fonts_;
    // The TrueType caches, keyed by the upper-cased file or lump name.
    struct FileData
    {
        std::unique_ptr<uint8_t[]> data;
        size_t length = 0;
    };
    std::unordered_map<std::string, FileData> truetype_files_;
    std::unordered_map<std::string, std::unique_ptr<stbtt_fontinfo>> truetype_infos_;
};

extern FontContainer font_container;

// Binds DeleteFontAtlasTextures (screen_seams.h) to font_container's DeleteAtlasTextures.
void BindFontSeams();
