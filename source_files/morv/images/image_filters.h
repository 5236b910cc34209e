// Image filters: a box blur for pictures whose definition asks for one, and the hq2x
// magnification of palette pictures.
//
// The texture builder replaces a picture by its BoxBlur when the image has a blur factor, and
// scales a palette picture with Hq2xScale when hq2x_scaling asks for it. The hq2x colour
// tables are process-wide: every scaling must follow a SetupHq2xTables for the palette in
// force for that picture. Main thread only.

#pragma once

#include <cstdint>

class ImageBuffer;

// The box radius for a one-box approximation of a Gaussian of that sigma.
int BoxBlurRadius(float sigma);

// A new RGB or RGBA buffer of the same size: R, G and B blurred with the radius of sigma,
// alpha kept. The source's pixels are used as scratch; the caller frees it. The radius is
// limited to what the picture holds, so a picture too small for any radius comes back as a
// copy.
ImageBuffer *BoxBlur(ImageBuffer *image, float sigma);

// Per palette index: 0xAARRGGBB, and 0xAAYYUUVV (Y the luma, U and V the halved chroma biased
// by 128). The transparent entry is 0 and 0x8080 (alpha 0).
extern uint32_t hq2x_rgb_table[256];
extern uint32_t hq2x_yuv_table[256];

// Fills both tables from 256 RGB triples; a transparent index outside 0..255 means none.
void SetupHq2xTables(const uint8_t *palette, int transparent_index);

// A new buffer of twice the width and height of a palette (depth 1) buffer: RGB when solid
// (the alpha of the blends dropped), else RGBA. With flip the output is upside down. The
// picture's border pixels are repeated outward.
ImageBuffer *Hq2xScale(const ImageBuffer *source, bool solid, bool flip);
// Source row `row` of a width x height palette picture into the two RGBA output rows at
// `output` (2 x width pixels each, one after the other); with flip the two are exchanged.
void Hq2xScaleRow(int row, int width, int height, bool flip, uint8_t *output,
                  const uint8_t *source_row);
// True when the colours of two palette indices count as different: one is transparent and
// the other not, or their luma differs by more than 48 or a chroma by more than 7.
bool Hq2xDiff(uint8_t first, uint8_t second);
// One RGBA pixel: each channel of the packed 0xAARRGGBB colours weighted, summed and
// shifted right.
void Hq2xBlend3(uint8_t *output, uint32_t first, uint32_t second, uint32_t third, int first_weight,
                int second_weight, int third_weight, int shift);
// One RGBA pixel: (3 first + second) / 4 per channel.
void Hq2xBlend2(uint8_t *output, uint32_t first, uint32_t second);
// Copies 2 x width RGBA pixels as RGB triples.
void CopyRowRGBAToRGB(uint8_t *output, const uint8_t *source, int width);
