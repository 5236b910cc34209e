// Pixel composition: the pixels of an image record, read fresh from its source.
//
// Flats and raw blocks are copied, Doom patches are drawn column by column, composed
// textures are drawn from their patches, image files are decoded, definition colours are
// filled and placeholders are painted. The texture cache calls ReadAsBlock for every
// texture it builds; fonts, the sky box and HUD scripts call it for pictures they process
// themselves.
//
// Rules for callers:
// - Palette-index buffers hold kTransparentPixel only where no source pixel landed: a
//   source pixel 247 becomes the black index of the game palette.
// - A damaged picture goes on without what is damaged, after a warning naming its lump and
//   file: a patch graphic whose column table or column offsets point outside it is drawn
//   without those columns, and an image file that cannot be decoded (a cut PNG) comes back
//   transparent at its size. Every other failure is fatal (the source was examined when
//   the record was made), a composed texture's bad patch naming the patch's lump and file.
//   Patch data is never read outside its lump: posts that run past the end stop the
//   column there.
// Main thread only.

#pragma once

#include <cstdint>

class Image;
class ImageBuffer;

// A new buffer owned by the caller: depth 1 for patches, raw blocks, flats and composed
// textures, the decoded depth for image files, 3 for definition colours, 4 for
// placeholders. Never null.
ImageBuffer *ReadAsBlock(Image *image);

// Draws one patch column (its posts from `column` up to `end`) into a depth-1 buffer of
// the image's size at column x, shifted down by y_origin rows.
void DrawPatchColumn(const Image *image, ImageBuffer *buffer, const uint8_t *column,
                     const uint8_t *end, int x, int y_origin);

// A new RGB buffer (solid) or RGBA buffer (otherwise) of the palette colours; 247 becomes
// black, and transparent in RGBA. A buffer whose depth is not 1 is returned itself.
ImageBuffer *ExpandPalettedImage(ImageBuffer *source, const uint8_t *palette, int opacity);

// The ImageOpacity of a buffer and whether it shows nothing.
int DetermineOpacity(const ImageBuffer *buffer, bool *is_empty);

// Depth 1: 247 becomes the black index; depth 4: transparent pixels get colour 0.
void BlackenTransparentPixels(ImageBuffer *buffer);
