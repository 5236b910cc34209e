// The texture cache: the GL texture of an image, built on first use and kept until a flush.
//
// Drawing code asks GetImageTexture for an image, optionally through a colourmap and
// optionally grey. The first request composes the pixels, swirls liquids, expands palette
// pictures (or scales them with hq2x), removes font backgrounds, blurs, adjusts colour,
// greys and flips as asked, measures the content bounds and uploads the result with the
// filters that the image's kind, its definition and the image settings choose. Each variant
// lives in a TextureCacheRecord that stays for the run; a flush only forgets the texture
// names, so the next request rebuilds with the settings then in force. Main thread only.

#pragma once

#include <SDL2/SDL_opengl.h>

#include <cstdint>
#include <memory>
#include <vector>

class Colourmap;
class Image;
class ImageBuffer;

struct TextureCacheRecord
{
    Image *parent;
    const Colourmap *colourmap;  // null for none
    GLuint texture_id;           // 0 when not built
    uint8_t whiten;              // made grey
};

// The drawing tic, latched at the start of each frame by the screen drawing: a liquid's
// swirled texture is remade once per drawing tic.
extern int drawing_tic;

GLuint GetImageTexture(Image *image, bool animated = false, const Colourmap *colourmap = nullptr,
                       bool whiten = false);
// The plain texture now; for "SW1..." and "SW2..." also the texture of the other switch
// picture when image_textures holds one.
void PreloadImageTexture(Image *image);
// The 768-byte palette of an image's palette indices: its own palette lump (a short lump
// padded with black), held in `storage`, else the game palette.
const uint8_t *ImagePaletteFor(const Image *image, std::unique_ptr<uint8_t[]> *storage);
// The picture's pixels in colour (RGB, or RGBA unless solid): palette indices are expanded
// through ImagePaletteFor, and an opacity not yet known is measured and kept on the image.
std::unique_ptr<ImageBuffer> ReadImageInColour(Image *image);
// Deletes every built texture (the records stay). With `full`, frees every image record
// too, as at shutdown.
void FlushImageTextures(bool full);
// Recolours an RGB or RGBA buffer: each pixel's nearest base-palette colour is replaced by
// its translation when the translation differs.
void TranslateRGBImage(ImageBuffer *buffer, const uint8_t *translated, const uint8_t *base);

// The pixel budget of the detail_level setting.
int ImageTextureBudget();
