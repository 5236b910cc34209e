// The texture cache: records per colourmap and grey, the choice of filters and the build.

#include "morv/images/texture_cache.h"

#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "ddf/image.h"
#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/core/gl/render_state.h"
#include "morv/core/level_clock.h"
#include "morv/core/screen_seams.h"
#include "morv/core/settings.h"
#include "morv/data/renderer_seams.h"
#include "morv/data/wad_directory.h"
#include "morv/images/image_animations.h"
#include "morv/images/image_buffer.h"
#include "morv/images/image_filters.h"
#include "morv/images/image_records.h"
#include "morv/images/palette.h"
#include "morv/images/pixel_composition.h"
#include "morv/images/texture_sets.h"
#include "morv/images/texture_upload.h"

// Turns an image into a GL texture on request and keeps the result for the next one.
// GetImageTexture finds or adds the record that fits the colourmap and greyness, and calls
// BuildTexture when that record has no texture id. BuildTexture chooses the flags and palette,
// reads the pixels, runs them through the colour and filter steps and uploads them. Each new
// record is listed both in its image and in texture_cache_records, through which
// FlushImageTextures reaches it; a flush sets the id to zero, and the next request builds again.
// drawing_tic drives the swirling liquids, whose textures are rebuilt as it changes.
int drawing_tic = 0;

namespace
{
// The most pixels a texture may have at detail levels 0, 1 and 2; ImageTextureBudget picks the
// entry.
constexpr int kPixelBudgets[3] = {512 * 512, 1024 * 1024, 2048 * 2048};

bool IsDefinitionOfNamespace(const Image *image, int first_kind, int second_kind)
{
    if (image->source_type_ != kImageSourceDefinition || image->image_definition_ == nullptr)
        return false;
    const int belong = image->image_definition_->belong_;
    return belong == first_kind || belong == second_kind;
}

bool IsSwirlingLiquid(const Image *image)
{
    return image->liquid_type_ > 0 && (swirling_flats == 1 || swirling_flats == 2);
}

// The definition specials that act on the texture: the definition's for a definition
// image, the copied flags of a Doom-patch definition.
uint32_t TextureSpecials(const Image *image)
{
    if (image->source_type_ == kImageSourceDefinition && image->image_definition_ != nullptr)
        return image->image_definition_->special_;
    return image->from_definition_ ? static_cast<uint32_t>(image->special_flags_) : 0;
}

struct TextureChoice
{
    bool clamp;
    bool mipmap;
    bool smooth;
    bool flip;
    bool invert;
};

// Sets defaults from the kind of image and the user's settings, then lets the definition's
// specials override them. The order decides conflicts: force-clamp beats force-repeat, and the
// "force" half of the mipmap and smoothing pairs beats its "no" half.
TextureChoice ChooseTextureFlags(const Image *image)
{
    const int type = image->source_type_;
    const uint32_t specials = TextureSpecials(image);
    TextureChoice choice{};
    choice.clamp = type == kImageSourceGraphic || type == kImageSourceRawBlock ||
                   type == kImageSourceSprite ||
                   (IsDefinitionOfNamespace(image, kImageKindGraphic, kImageKindSprite) &&
                    !(specials & kImageSpecialForceRepeat));
    // Names starting with SKY get no mipmaps by default, whatever their kind; only the
    // force-mipmap special below can turn them on.
    choice.mipmap = ComparePrefixNoCase(image->name_, "SKY") != 0 && mipmapping != 0 &&
                    (type == kImageSourceFlat || type == kImageSourceComposedTexture ||
                     type == kImageSourceStandaloneTexture ||
                     IsDefinitionOfNamespace(image, kImageKindTexture, kImageKindFlat));
    // A blurred picture is smoothed even when smoothing is switched off.
    choice.smooth = !AlmostEqualFloats(image->blur_factor_, 0.0f) || smoothing != 0;
    if (specials & kImageSpecialForceClamp)
        choice.clamp = true;
    if (specials & kImageSpecialForceMip)
        choice.mipmap = true;
    else if (specials & kImageSpecialForceNoMip)
        choice.mipmap = false;
    if (specials & kImageSpecialForceSmooth)
        choice.smooth = true;
    else if (specials & kImageSpecialForceNoSmooth)
        choice.smooth = false;
    choice.flip = (specials & kImageSpecialFlip) != 0;
    choice.invert = (specials & kImageSpecialInvert) != 0;
    return choice;
}

// Each level includes the one before it: 1 scales graphics and raw blocks, 2 adds sprites, 3 takes
// everything. BuildTexture asks only for paletted pictures, so true-colour ones are not scaled at
// any level.
bool UsesHq2x(const Image *image)
{
    const int type = image->source_type_;
    switch (hq2x_scaling)
    {
        case 3:
            return true;
        case 2:
            return type == kImageSourceGraphic || type == kImageSourceRawBlock ||
                   type == kImageSourceSprite;
        case 1:
            return type == kImageSourceGraphic || type == kImageSourceRawBlock;
        default:
            return false;
    }
}

void MeasureOpacity(Image *image, const ImageBuffer *buffer)
{
    bool empty = false;
    image->opacity_ = DetermineOpacity(buffer, &empty);
    image->is_empty_ = empty ? 1 : 0;
}

// Font pictures lose the colour of their first pixel, and their opacity is measured again.
ImageBuffer *RemoveFontBackground(Image *image, ImageBuffer *buffer)
{
    if (!image->is_font_)
        return buffer;
    buffer->RemoveBackground();
    MeasureOpacity(image, buffer);
    return buffer;
}

// Takes over the buffer it is given: with a blur it deletes that buffer and returns a new one,
// without a blur it returns the same one. Callers must therefore give up their own ownership
// first.
ImageBuffer *ApplyBlur(const Image *image, ImageBuffer *buffer)
{
    if (!(image->blur_factor_ > 0))
        return buffer;
    ImageBuffer *blurred = BoxBlur(buffer, image->blur_factor_);
    delete buffer;
    return blurred;
}

GLuint BuildTexture(TextureCacheRecord *record)
{
    Image *image = record->parent;
    const TextureChoice choice = ChooseTextureFlags(image);

    // Declared at this level because `palette` may point into it until the pixels are expanded,
    // and the true-colour branch reads it again. It is filled only when the record has a
    // colourmap.
    std::array<uint8_t, kPaletteBytes> translated;
    std::unique_ptr<uint8_t[]> lump_palette;
    const uint8_t *palette = &global_palette.palettes[0][0][0];
    // A colourmap is applied to the global palette, so the image's own palette lump counts only
    // for records without one.
    if (record->colourmap != nullptr)
    {
        BuildTranslatedPalette(translated.data(), palette, record->colourmap);
        palette = translated.data();
    }
    else
    {
        palette = ImagePaletteFor(image, &lump_palette);
    }

    std::unique_ptr<ImageBuffer> buffer(ReadAsBlock(image));
    if (IsSwirlingLiquid(image))
    {
        // Remembers the tic of this swirl, which GetImageTexture compares with drawing_tic to
        // decide whether the texture is out of date.
        image->swirl_tic_ = drawing_tic;
        buffer->Swirl(drawing_tic, image->liquid_type_);
    }
    // Must come before the expansion, since both ways of expanding use the opacity. The result
    // stays on the image, so later builds skip the measuring.
    if (image->opacity_ == kOpacityUnknown)
        MeasureOpacity(image, buffer.get());

    if (buffer->depth_ == 1)
    {
        std::unique_ptr<ImageBuffer> expanded;
        if (UsesHq2x(image))
        {
            const bool solid = image->opacity_ == kOpacitySolid;
            // A solid picture passes -1, which matches no palette index, so that pixels of the
            // transparent index keep their colour.
            SetupHq2xTables(palette, solid ? -1 : kTransparentPixel);
            expanded.reset(Hq2xScale(buffer.get(), solid, false));
        }
        else
        {
            expanded.reset(ExpandPalettedImage(buffer.get(), palette, image->opacity_));
        }
        buffer = std::move(expanded);
        // release() runs before reset(), so the helper holds the only pointer and reset() has
        // nothing left to delete. Without the release a blurred buffer would be deleted twice.
        buffer.reset(RemoveFontBackground(image, buffer.release()));
        buffer.reset(ApplyBlur(image, buffer.release()));
    }
    else
    {
        buffer.reset(RemoveFontBackground(image, buffer.release()));
        buffer.reset(ApplyBlur(image, buffer.release()));
        // True-colour pixels have no palette index to translate, so each is matched to its nearest
        // global palette colour instead.
        if (record->colourmap != nullptr)
            TranslateRGBImage(buffer.get(), translated.data(), &global_palette.palettes[0][0][0]);
    }

    // A negative saturation means "leave alone", whereas 0 is a real setting; for hue and
    // brightness 0 is the neutral value.
    if (image->saturation_ >= 0 || image->hue_rotation_ != 0 || image->brightness_ != 0)
        buffer->AdjustHSV(image->hue_rotation_, image->saturation_, image->brightness_);
    if (record->whiten)
        buffer->MakeGreyscale();
    if (choice.flip)
        buffer->FlipHorizontal();
    if (choice.invert)
        buffer->FlipVertical();

    // Measured after scaling and flipping, so the bounds describe the picture as uploaded, in its
    // own pixels. Without an alpha channel there is nothing to trim and the whole buffer counts.
    if (buffer->depth_ == 4)
    {
        uint16_t bottom = 0, left = 0, right = 0, top = 0;
        buffer->FindContentBounds(&bottom, &left, &right, &top, 0, -1, 1000000, -1, 1000000);
        image->bounds_bottom_ = static_cast<int16_t>(bottom);
        image->bounds_left_ = static_cast<int16_t>(left);
        image->bounds_right_ = static_cast<int16_t>(right);
        image->bounds_top_ = static_cast<int16_t>(top);
    }
    else
    {
        image->bounds_bottom_ = 0;
        image->bounds_left_ = 0;
        image->bounds_top_ = buffer->height_;
        image->bounds_right_ = buffer->width_;
    }

    const int flags = (choice.smooth ? kTextureSmooth : 0) | (choice.clamp ? kTextureClamp : 0) |
                      (choice.mipmap ? kTextureMipmap : 0) |
                      (image->opacity_ == kOpacityMasked ? kTextureMasked : 0);
    return UploadImageAsTexture(buffer.get(), flags, ImageTextureBudget());
}

// A grey request matches on greyness alone, whatever the colourmap, so GetImageTexture adds no
// second grey record to an image. Other requests need the same colourmap pointer; null is the
// untranslated picture.
bool RecordMatches(const TextureCacheRecord *record, const Colourmap *colourmap, bool whiten)
{
    if (whiten)
        return record->whiten != 0;
    return record->whiten == 0 && record->colourmap == colourmap;
}

// The last 16 distinct colours with their nearest base-palette index, newest first.
struct NearestColourCache
{
    static constexpr int kSize = 16;
    uint32_t colours[kSize];
    int indices[kSize];
    int count = 0;

    // The cached indices hold for one base palette, so a cache must be used with the same `base`
    // throughout. A hit does not move its entry forward: the entry dropped is the one added
    // longest ago, not the one least used.
    int Find(uint32_t colour, const uint8_t *base)
    {
        for (int i = 0; i < count; i++)
            if (colours[i] == colour)
                return indices[i];
        const int index = NearestPaletteIndex(colour, base);
        // Makes room at the front. With 3 entries all 3 shift and the count becomes 4; with 16
        // only 15 shift, the last is overwritten and the count stays 16.
        const int kept = count < kSize ? count : kSize - 1;
        std::memmove(colours + 1, colours, kept * sizeof(uint32_t));
        std::memmove(indices + 1, indices, kept * sizeof(int));
        colours[0] = colour;
        indices[0] = index;
        count = kept + 1;
        return index;
    }

    // Expects 0xRRGGBB with a zero top byte, as red is not masked: 0xFF8000 splits into 255, 128
    // and 0. The largest possible distance, 3 * 255 * 255 = 195075, is below the starting value,
    // so entry 0 is accepted first; on a tie the lower index stays.
    static int NearestPaletteIndex(uint32_t colour, const uint8_t *base)
    {
        const int red = static_cast<int>(colour >> 16);
        const int green = static_cast<int>((colour >> 8) & 0xFF);
        const int blue = static_cast<int>(colour & 0xFF);
        int best = 0;
        int best_distance = 1 << 30;
        for (int i = 0; i < 256; i++)
        {
            const int dr = red - base[i * 3];
            const int dg = green - base[i * 3 + 1];
            const int db = blue - base[i * 3 + 2];
            const int distance = dr * dr + dg * dg + db * db;
            if (distance < best_distance)
            {
                best_distance = distance;
                best = i;
            }
        }
        return best;
    }
};
}  // namespace

int ImageTextureBudget()
{
    // Levels outside the table are pulled to its ends: -1 uses the first entry and 5 the last.
    return kPixelBudgets[detail_level < 0 ? 0 : detail_level > 2 ? 2 : detail_level];
}

GLuint GetImageTexture(Image *image, bool animated, const Colourmap *colourmap, bool whiten)
{
    // An animated image hands over to its current frame, and the cache, grey flag and swirl below
    // then belong to that frame. Liquids stay on their own picture while swirling_flats is set, as
    // the swirl takes the place of the animation.
    if (animated && !(image->liquid_type_ != kLiquidNone && swirling_flats != 0) &&
        image->animation_.current != nullptr)
        image = image->animation_.current;
    if (image->grayscale_)
        whiten = true;

    TextureCacheRecord *record = nullptr;
    // The list may hold null entries; one is reused for a new record so that the list does not
    // grow needlessly.
    int empty_slot = -1;
    for (size_t i = 0; i < image->texture_cache_.size(); i++)
    {
        TextureCacheRecord *candidate = image->texture_cache_[i];
        if (candidate == nullptr)
        {
            empty_slot = static_cast<int>(i);
            continue;
        }
        if (RecordMatches(candidate, colourmap, whiten))
        {
            record = candidate;
            break;
        }
    }
    if (record == nullptr)
    {
        // Starts with texture id 0, which makes the check further down build it.
        record = new TextureCacheRecord{image, colourmap, 0, static_cast<uint8_t>(whiten)};
        texture_cache_records.push_back(record);
        if (empty_slot >= 0)
            image->texture_cache_[empty_slot] = record;
        else
            image->texture_cache_.push_back(record);
    }

    // While time is stopped or erraticism is active the old texture stays, which freezes the
    // liquid. Otherwise a tic different from the last swirl drops the texture, and the build below
    // makes the next step.
    if (IsSwirlingLiquid(image) && !time_stop_active && !erraticism_active &&
        image->swirl_tic_ != drawing_tic && record->texture_id != 0)
    {
        render_state->DeleteTexture(&record->texture_id);
        record->texture_id = 0;
    }
    if (record->texture_id == 0)
        record->texture_id = BuildTexture(record);
    KRI_ASSERT(record->parent);
    return record->texture_id;
}

// Also loads the other state of a switch, so that pressing it need not build a texture during
// play: SW1COMP brings in SW2COMP and the reverse. A switch without a partner texture loads alone.
void PreloadImageTexture(Image *image)
{
    GetImageTexture(image);
    const std::string &name = image->name_;
    if (name.size() <= 3 ||
        (ComparePrefixNoCase(name, "SW1") != 0 && ComparePrefixNoCase(name, "SW2") != 0))
        return;
    std::string other = name;
    other[2] = other[2] == '1' ? '2' : '1';
    Image *partner = FindImageInContainer(image_textures, other, kNoPreference);
    if (partner != nullptr)
        GetImageTexture(partner);
}

// The returned pointer belongs either to the global palette or to `storage`, so the caller must
// keep `storage` alive as long as it reads the colours. Without a palette lump `storage` is left
// untouched.
const uint8_t *ImagePaletteFor(const Image *image, std::unique_ptr<uint8_t[]> *storage)
{
    if (image->palette_lump_ < 0)
        return &global_palette.palettes[0][0][0];
    int length = 0;
    storage->reset(W_ReadLump(image->palette_lump_, &length));
    if (length < kPaletteBytes)  // a short palette lump leaves its missing colours black
    {
        std::unique_ptr<uint8_t[]> padded(new uint8_t[kPaletteBytes]());
        std::memcpy(padded.get(), storage->get(), length);
        *storage = std::move(padded);
    }
    return storage->get();
}

// Gives the caller its own copy of the pixels outside the cache, without colourmap, swirl, blur or
// HSV changes. Paletted pictures are expanded with the image's palette; others come back as read.
// The opacity may be stored on the image as a side effect.
std::unique_ptr<ImageBuffer> ReadImageInColour(Image *image)
{
    std::unique_ptr<ImageBuffer> block(ReadAsBlock(image));
    if (block->depth_ != 1)
        return block;
    if (image->opacity_ == kOpacityUnknown)
    {
        bool is_empty = false;
        image->opacity_ = DetermineOpacity(block.get(), &is_empty);
    }
    std::unique_ptr<uint8_t[]> lump_palette;
    const uint8_t *palette = ImagePaletteFor(image, &lump_palette);
    return std::unique_ptr<ImageBuffer>(ExpandPalettedImage(block.get(), palette, image->opacity_));
}

// A partial flush deletes textures but keeps the records, so images can be requested again
// straight away. A full one goes on to free the image records too, which is why the texture ids
// are released first.
void FlushImageTextures(bool full)
{
    for (TextureCacheRecord *record : texture_cache_records)
    {
        KRI_ASSERT(record != nullptr);
        if (record->texture_id == 0)
            continue;
        render_state->DeleteTexture(&record->texture_id);
        record->texture_id = 0;
    }
    FlushSkyTextures();
    FlushColourmapTextures();
    if (!full)
        return;
    FlushLightImages();
    DeleteFontAtlasTextures();
    FreeOverlayImages();
    FlushCrosshairs();
    FreeSaveSlotTextures();
    FreeTextureSets();
    FreeAllImageRecords();
    FlushScreenWipe();
}

void TranslateRGBImage(ImageBuffer *buffer, const uint8_t *translated, const uint8_t *base)
{
    if (buffer->depth_ < 3)
        return;
    NearestColourCache cache;
    const int count = buffer->width_ * buffer->height_;
    for (int i = 0; i < count; i++)
    {
        uint8_t *pixel = buffer->pixels_ + i * buffer->depth_;
        // Fully transparent pixels show no colour, so the palette search is spared.
        if (buffer->depth_ == 4 && pixel[3] == 0)
            continue;
        const uint32_t colour = (pixel[0] << 16) | (pixel[1] << 8) | pixel[2];
        const int index = cache.Find(colour, base);
        // Only colours whose palette entry the colourmap changes are replaced. A pixel nearest to
        // an unchanged entry keeps its exact colour instead of being rounded to the palette; one
        // nearest to a changed entry takes the translated colour, and its alpha stays.
        if (std::memcmp(translated + index * 3, base + index * 3, 3) != 0)
            std::memcpy(pixel, translated + index * 3, 3);
    }
}
