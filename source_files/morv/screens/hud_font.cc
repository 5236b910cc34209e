/*
 * Builds drawable fonts from font definitions and measures text with them. FontContainer::Lookup
 * picks the class by definition type and keeps the result, so a definition's pictures are loaded
 * and measured once. A patch font gathers one picture per character, packs them into an atlas and
 * uploads that as four textures; an image font measures the cells of a single picture. Patch
 * glyphs are keyed by Unicode code point, image font widths by the raw byte. Clear frees the fonts
 * and caches and also drops the font pointers in hud_draw_state.
 */
#include "morv/screens/hud_font.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "ddf/font.h"
#include "kri/file.h"
#include "kri/message.h"
#include "morv/core/gl/render_state.h"
#include "morv/core/screen_seams.h"
#include "morv/core/window.h"
#include "morv/data/data_files.h"
#include "morv/data/wad_directory.h"
#include "morv/images/hud_draw_state.h"
#include "morv/images/image_buffer.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/images/pixel_composition.h"
#include "morv/images/texture_cache.h"

FontContainer font_container;

namespace
{
// Bytes 128 to 255 of IBM code page 437 as Unicode code points.
constexpr int32_t kCodePage437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 136
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 152
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 168
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 184
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 200
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 216
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 232
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 248
};

// Patch range names this long or longer cannot be counted up safely.
constexpr size_t kLongestPatchName = 35;

// The cast matters where char is signed: byte 128 and above would otherwise arrive as a negative
// number instead of an index into the upper half of the table.
int32_t GlyphKey(char ch)
{
    return CodePage437ToUnicode(static_cast<uint8_t>(ch));
}

// A picture's pixels as RGB or RGBA, with its offsets and scale.
ImageBuffer *ReadGlyphPixels(Image *image)
{
    std::unique_ptr<ImageBuffer> buffer = ReadImageInColour(image);
    buffer->offset_x_ = image->offset_x_;
    buffer->offset_y_ = image->offset_y_;
    buffer->scale_x_ = image->scale_x_;
    buffer->scale_y_ = image->scale_y_;
    // Ownership passes to the caller, which has to delete the buffer.
    return buffer.release();
}

// The atlas must hold four bytes per pixel, since GL reads it as GL_RGBA. One filter serves both
// shrinking and enlarging, so a sharp and a smooth version need two textures.
GLuint UploadAtlasTexture(const ImageBuffer &atlas, GLint filter)
{
    GLuint texture = 0;
    render_state->GenTextures(1, &texture);
    render_state->BindTexture(texture);
    render_state->TextureMinFilter(filter);
    render_state->TextureMagFilter(filter);
    render_state->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, atlas.width_, atlas.height_, 0, GL_RGBA,
                             GL_UNSIGNED_BYTE, atlas.pixels_);
    render_state->FinishTextures();
    return texture;
}

const char *TextOrEmpty(const char *text)
{
    return text ? text : "";
}
}  // namespace

int32_t CodePage437ToUnicode(uint8_t byte)
{
    return byte < 128 ? byte : kCodePage437High[byte - 128];
}

std::string IncrementPatchName(const std::string &name)
{
    std::string result = name;
    // Walks from the last character to the left; a wrapped character carries on to the next, any
    // other ends the walk. \"FONT099\" becomes \"FONT100\", \"AZ\" becomes \"BA\", and \"99\"
    // wraps to \"00\" because the name never grows longer.
    for (size_t i = result.size(); i-- > 0;)
    {
        char &c = result[i];
        if (c == 'Z')
            c = 'A';
        else if (c == 'z')
            c = 'a';
        else if (c == '9')
            c = '0';
        else
        {
            if ((c >= 'A' && c < 'Z') || (c >= 'a' && c < 'z') || (c >= '0' && c < '9'))
                c++;
            break;
        }
    }
    return result;
}

// ---- Patch fonts ----

PatchFont::PatchFont(FontDefinition *definition) : HudFont(definition, definition->spacing_)
{
    KRI_ASSERT(definition->patches_);
    int first = 9999;
    int last = 0;
    for (const FontPatch *patch = definition->patches_; patch; patch = patch->next)
    {
        first = std::min(first, patch->char1);
        last = std::max(last, patch->char2);
    }
    KRI_ASSERT(last - first + 1 >= 1);

    std::unique_ptr<ImageBuffer> missing;
    if (!definition->missing_patch_.empty())
    {
        Image *image = ImageLookup(definition->missing_patch_.c_str(), kImageKindGraphic,
                                   kLookupNullIfMissing | kLookupWhiteDummy);
        if (image)
            missing.reset(ReadGlyphPixels(image));
    }

    // Holds raw pointers because several keys may share one buffer: a capital also serves its
    // lower-case letter, and the missing patch serves many codes. The buffers are freed by hand
    // after packing.
    std::unordered_map<int, ImageBuffer *> pixels;
    for (const FontPatch *patch = definition->patches_; patch; patch = patch->next)
    {
        if (patch->patch_name_.size() > kLongestPatchName)
        {
            PrintWarning("Font [%s]: patch name '%s' is too long, range skipped.\n",
                       definition->name_.c_str(), patch->patch_name_.c_str());
            continue;
        }
        std::string name = patch->patch_name_;
        // The name advances with the code even when a character is skipped, so a gap in the
        // pictures does not shift the later ones. Where ranges overlap, the first picture found
        // for a key is kept.
        for (int code = patch->char1; code <= patch->char2; code++, name = IncrementPatchName(name))
        {
            const int32_t key = CodePage437ToUnicode(static_cast<uint8_t>(code & 255));
            if (pixels.count(key))
                continue;
            Image *image = ImageLookup(name.c_str(), kImageKindGraphic,
                                       kLookupNullIfMissing | kLookupWhiteDummy);
            if (image)
                pixels[key] = ReadGlyphPixels(image);
        }
    }

    // Lower-case letters fall back to their capitals, anything else to the missing patch.
    std::vector<std::unique_ptr<ImageBuffer>> copies;
    // Covers all 256 bytes, so with a missing patch loaded each byte ends up with a glyph. For 'q'
    // without a picture, 113 - 97 + 65 = 81 finds 'Q'.
    for (int ch = 0; ch < 256; ch++)
    {
        const int32_t key = CodePage437ToUnicode(static_cast<uint8_t>(ch));
        if (pixels.count(key))
            continue;
        if (ch >= 'a' && ch <= 'z' && pixels.count(ch - 'a' + 'A'))
            pixels[key] = pixels[ch - 'a' + 'A'];
        else if (missing)
            pixels[key] = missing.get();
    }

    if (!pixels.empty())
    {
        std::unique_ptr<PackedAtlas> atlas(PackImages(pixels));
        if (!atlas)
            ExitWithError("Failed to create atlas for patch font %s!\n", definition->name_.c_str());
        glyphs_ = atlas->rects_;
        // The order matters: MakeGreyscale changes the atlas pixels in place, so both coloured
        // textures must be uploaded before it and both whitened ones after it.
        plain_texture_ = UploadAtlasTexture(*atlas->data_, GL_NEAREST);
        smoothed_texture_ = UploadAtlasTexture(*atlas->data_, GL_LINEAR);
        atlas->data_->MakeGreyscale();
        whitened_texture_ = UploadAtlasTexture(*atlas->data_, GL_NEAREST);
        whitened_smoothed_texture_ = UploadAtlasTexture(*atlas->data_, GL_LINEAR);
    }
    // Shared buffers (capitals, missing patch) are freed once.
    std::vector<ImageBuffer *> owned;
    // The missing patch still belongs to its unique_ptr, so deleting it here would free it twice.
    // Sorting brings equal pointers together, which lets std::unique remove the repeats.
    for (const auto &entry : pixels)
        if (entry.second != missing.get())
            owned.push_back(entry.second);
    std::sort(owned.begin(), owned.end());
    owned.erase(std::unique(owned.begin(), owned.end()), owned.end());
    for (ImageBuffer *buffer : owned)
        delete buffer;

    const AtlasRect *reference = nullptr;
    // The cell is sized from one typical glyph: 'M', else 'm', else '0', else whichever the map
    // yields first.
    for (const int32_t key : {int32_t('M'), int32_t('m'), int32_t('0')})
        if (!reference && glyphs_.count(key))
            reference = &glyphs_.at(key);
    if (!reference && !glyphs_.empty())
        reference = &glyphs_.begin()->second;
    if (!reference)
    {
        PrintWarning("Font [%s] has no loaded patches !\n", definition->name_.c_str());
        cell_width_ = cell_height_ = 7;
        ratio_ = 1;
        return;
    }
    const float width = reference->width;
    const float height = reference->height;
    if (definition->HasDefaultSize())
    {
        cell_height_ = definition->default_size_;
        // Keeps the reference glyph's proportions at the default height: a 12 x 16 glyph with a
        // default size of 8 gives a cell 6 wide and a ratio of 0.75.
        cell_width_ = definition->default_size_ * width / height;
        ratio_ = cell_width_ / definition->default_size_;
    }
    else
    {
        cell_width_ = width;
        cell_height_ = height;
        ratio_ = width / height;
    }
}

PatchFont::~PatchFont()
{
    DeleteAtlasTextures();
}

void PatchFont::DeleteAtlasTextures()
{
    for (GLuint *texture :
         {&plain_texture_, &smoothed_texture_, &whitened_texture_, &whitened_smoothed_texture_})
    {
        // Texture 0 means none was made, and render_state may already be gone at shutdown. Zeroing
        // the names lets the destructor run after a full flush without deleting anything twice.
        if (*texture && render_state)
            render_state->DeleteTexture(texture);
        *texture = 0;
    }
}

const AtlasRect *PatchFont::FindGlyph(char ch) const
{
    const auto found = glyphs_.find(GlyphKey(ch));
    return found == glyphs_.end() ? nullptr : &found->second;
}

float PatchFont::GetGlyphWidth(char ch)
{
    // A space is measured from the cell and not from a glyph, even if a picture exists for it.
    if (ch == ' ')
        return 0.6f * cell_width_ + spacing_;
    const AtlasRect *glyph = FindGlyph(ch);
    // A character without a glyph takes a fixed 8 units, with no spacing added.
    if (!glyph)
        return 8;
    // Each glyph is scaled by its own height, not by the cell's: at a default size of 10, a 6 x 12
    // glyph is 5 wide before spacing.
    if (definition_->HasDefaultSize())
        return spacing_ + definition_->default_size_ * glyph->width / glyph->height;
    return glyph->width + spacing_;
}

float PatchFont::GetTextWidth(const char *text)
{
    float width = 0;
    for (const char *c = TextOrEmpty(text); *c; c++)
        width += GetGlyphWidth(*c);
    return width;
}

bool PatchFont::HasGlyph(char ch) const
{
    // A space counts as having no glyph even when the missing patch was assigned to it.
    return ch != ' ' && FindGlyph(ch) != nullptr;
}

float PatchFont::GetGlyphOffsetX(char ch) const
{
    const AtlasRect *glyph = FindGlyph(ch);
    return glyph ? glyph->offset_x : 0;
}

float PatchFont::GetGlyphOffsetY(char ch) const
{
    const AtlasRect *glyph = FindGlyph(ch);
    return glyph ? glyph->offset_y : 0;
}

// ---- Image fonts ----

ImageFont::ImageFont(FontDefinition *definition) : HudFont(definition, definition->spacing_)
{
    if (definition->image_name_.empty())
        ExitWithError("LoadFontImage: No image name provided for font %s!",
                      definition->name_.c_str());
    image_ = ImageLookup(definition->image_name_.c_str(), kImageKindGraphic,
                         kLookupNullIfMissing | kLookupOnlyOwnContainer);
    if (!image_)
        ExitWithError("LoadFontImage: Image %s not found for font %s!",
                      definition->image_name_.c_str(), definition->name_.c_str());
    // The picture is a 16 x 16 grid, and the integer division ignores leftover pixels at its
    // edges.
    const int grid_width = image_->width_ / 16;
    const int grid_height = image_->height_ / 16;
    const float size = definition->default_size_;
    if (size != 0)
    {
        cell_width_ = size * image_->scale_x_;
        cell_height_ = size * image_->scale_y_;
    }
    else
    {
        cell_width_ = grid_width * image_->scale_x_;
        cell_height_ = grid_height * image_->scale_y_;
    }
    std::unique_ptr<ImageBuffer> pixels(ReadGlyphPixels(image_));
    // An RGB picture has no alpha to mark empty space, so its first stored pixel is taken as the
    // background colour when looking for content.
    const PackedColour background =
        pixels->depth_ == 3 ? MakePackedColour(pixels->pixels_[0], pixels->pixels_[1],
                                               pixels->pixels_[2])
                            : 0;
    for (int i = 0; i < 256; i++)
    {
        const int x1 = (i % 16) * grid_width;
        // Pixel rows are stored from the bottom up while characters run from the top down, hence
        // 15 minus the row. In a 128 x 128 picture 'A' (65) is in column 1, row 4, so its cell
        // starts at x 8, y 88.
        const int y1 = (15 - i / 16) * grid_height;
        uint16_t left = 0, right = 0;
        pixels->FindContentBounds(nullptr, &left, &right, nullptr, background, x1,
                                  x1 + grid_width - 1, y1, y1 + grid_height - 1);
        // Both bounds are inclusive, so columns 2 to 6 count as 5. With a default size of 16 and
        // cells 8 pixels wide, those 5 become 10 at a picture scale of 1.
        float width = right >= left ? (right - left + 1) * image_->scale_x_ : 0;
        if (size > 0 && grid_width > 0)
            width *= size / grid_width;
        widths_[i] = width;
        largest_width_ = std::max(largest_width_, width);
        aspects_[i] = cell_height_ > 0 ? width / cell_height_ : 0;
    }
}

float ImageFont::GetGlyphAspect(char ch) const
{
    return ch == ' ' ? 0.4f : aspects_[static_cast<uint8_t>(ch)];
}

float ImageFont::GetGlyphWidth(char ch)
{
    return spacing_ + (ch == ' ' ? 0.4f * cell_width_ : widths_[static_cast<uint8_t>(ch)]);
}

float ImageFont::GetTextWidth(const char *text)
{
    float width = 0;
    for (const char *c = TextOrEmpty(text); *c; c++)
        width += GetGlyphWidth(*c);
    return width;
}

// ---- The container ----

FontContainer::~FontContainer()
{
    Clear();
}

HudFont *FontContainer::Lookup(FontDefinition *definition)
{
    KRI_ASSERT(definition);
    // Fonts are matched by the definition's address, not its name, so a definition must not move
    // or be freed while its font is kept here.
    for (HudFont *font : fonts_)
        if (font->definition_ == definition)
            return font;
    HudFont *font = nullptr;
    switch (definition->type_)
    {
    case kFontTypePatch:
        font = new PatchFont(definition);
        break;
    case kFontTypeImage:
        font = new ImageFont(definition);
        break;
    case kFontTypeTrueType:
        font = new TrueTypeFont(definition);
        break;
    default:
        ExitWithError("FontContainer::Lookup, unknown font type for %s\n",
                      definition->name_.c_str());
    }
    fonts_.push_back(font);
    return font;
}

void FontContainer::DeleteAtlasTextures()
{
    for (HudFont *font : fonts_)
        font->DeleteAtlasTextures();
}

namespace
{
void DeleteFontAtlasTexturesRoutine()
{
    font_container.DeleteAtlasTextures();
}
}  // namespace

// Call this before anything uses the seam; the routine behind it has internal linkage and is
// reached through this binding alone.
void BindFontSeams()
{
    screen_seams.delete_font_atlas_textures = DeleteFontAtlasTexturesRoutine;
}

void FontContainer::Clear()
{
    // Fonts go before the caches because a TrueTypeFont points into the file data and font info
    // that the two maps own.
    for (HudFont *font : fonts_)
        delete font;
    fonts_.clear();
    truetype_infos_.clear();
    truetype_files_.clear();
    // Both would otherwise point at deleted fonts. The next BeginDrawFrame sees the null default
    // and looks it up afresh.
    hud_draw_state.default_font_ = nullptr;
    hud_draw_state.current_font_ = nullptr;
}
