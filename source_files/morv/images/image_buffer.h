// Image buffers: the block of pixels every image path works on.
//
// Decoded image files, composed patches, flats and textures, filtered copies, atlases and
// screenshots all live in an ImageBuffer of depth 1 (palette index), 3 (R, G, B) or 4
// (R, G, B, A). Rows are stored bottom row first, as GL textures expect: pixel (x, y) starts
// at byte (y * width_ + x) * depth_ and row 0 is the bottom of the picture.
//
// Rules for callers:
// - The buffer owns its pixel array. Operations that change the pixel count or depth either
//   work inside the same array or replace it; pointers into pixels_ do not survive them.
// - The offsets and scales belong to the picture: no operation here reads or changes them.
// - Packed colours are 0xRRGGBBAA; the colour statistics always answer with alpha 255, and
//   0x000000FF for a rectangle without a counted pixel.
// - A rectangle of (-1, 1000000, -1, 1000000) means the whole picture.
// Main thread only.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "kri/colour.h"

constexpr int kSwirlSineTableSize = 10240;
// 16.16 fixed-point sine, 8192 entries a turn: entry k is 65536 * sin((k + 0.5) * 2 pi / 8192)
// truncated toward zero. Only entries 0..8191 are read.
extern const std::array<int32_t, kSwirlSineTableSize> kSwirlSineTable;

class ImageBuffer
{
public:
    ImageBuffer(int width, int height, int depth);  // pixels not initialised
    ~ImageBuffer();

    ImageBuffer(const ImageBuffer &) = delete;
    ImageBuffer &operator=(const ImageBuffer &) = delete;

    // Offsets in size_t: the byte offset of a large buffer's last pixel passes an int.
    uint8_t *PixelAt(int x, int y) { return pixels_ + PixelOffset(x, y); }
    const uint8_t *PixelAt(int x, int y) const { return pixels_ + PixelOffset(x, y); }
    size_t PixelOffset(int x, int y) const
    {
        return (static_cast<size_t>(y) * width_ + x) * depth_;
    }

    void Clear(uint8_t value);  // every byte of the pixels
    void MakeGreyscale();       // depth 3 or 4
    void FlipVertical();
    void FlipHorizontal();

    // Block averages in place; the new sizes divide the old ones into whole blocks, and
    // columns and rows beyond the last whole block are ignored.
    void Shrink(int new_width, int new_height);
    // Alpha-weighted: transparent pixels lend no colour. Depths other than 4 go to Shrink.
    void ShrinkMasked(int new_width, int new_height);
    void Grow(int new_width, int new_height);  // nearest neighbour, new array

    void RemoveAlpha();                  // depth 4 becomes 3, colours premultiplied
    void SetAlpha(int alpha);            // depth 3 becomes 4; depth 4 gets that alpha
    void ThresholdAlpha(uint8_t alpha);  // depth 4: alpha 255 from the threshold up, else 0
    // The colour of the first stored pixel becomes transparent (depth 3 becomes 4).
    void RemoveBackground();
    void FourWaySymmetry();
    void EightWaySymmetry();  // square buffers only

    // The extent of the content inside the rectangle (limits inclusive). A pixel is content
    // when it differs from the background colour, or, with background 0, when its alpha is
    // not 0; in a palette buffer every index but the transparent 247 is content. With no content:
    // left x2, right x1, bottom y2, top y1 (after clamping).
    void FindContentBounds(uint16_t *bottom, uint16_t *left, uint16_t *right, uint16_t *top,
                           PackedColour background, int x1, int x2, int y1, int y2) const;

    // Colour statistics over the rectangle (x2 and y2 exclusive). Sums are 64-bit, so any
    // buffer size gives the right colour. A palette buffer has no counted pixel.
    PackedColour AverageHue(int x1, int x2, int y1, int y2) const;
    PackedColour MostFrequentColor(int x1, int x2, int y1, int y2) const;
    PackedColour LightestColor(int x1, int x2, int y1, int y2) const;
    PackedColour DarkestColor(int x1, int x2, int y1, int y2) const;

    // The liquid warp; width and height must be powers of two. New array of the same size.
    void Swirl(int tic, int swirl_kind);
    // Hue shift (-1800..1800), saturation (-1 keeps each pixel's own, else 0..255), value
    // change; depth 3 or 4.
    void AdjustHSV(int hue_shift, int saturation, int value_change);

    int16_t width_;
    int16_t height_;
    int16_t depth_;
    float offset_x_ = 0;
    float offset_y_ = 0;
    float scale_x_ = 1.0f;
    float scale_y_ = 1.0f;
    uint8_t *pixels_;

private:
    struct Rectangle
    {
        int x1, x2, y1, y2;  // x2 and y2 exclusive
    };
    Rectangle ClampStatisticsRectangle(int x1, int x2, int y1, int y2) const;
    bool IsCountedPixel(const uint8_t *pixel) const;
    // Calls visit(pixel) for the counted pixels of the rectangle, row by row from the first.
    template <typename Visit>
    void VisitCountedPixels(int x1, int x2, int y1, int y2, Visit visit) const;
    // The first pixel whose R + G + B is better than every earlier one and than start_sum.
    template <typename Better>
    PackedColour ExtremeColor(int x1, int x2, int y1, int y2, int start_sum, Better better) const;
    void ReplacePixels(uint8_t *pixels, int depth);
    // Shrink's blocks: calls visit(output pixel, x of block, y of block, step_x, step_y).
    template <typename Visit>
    void ShrinkBlocks(int new_width, int new_height, Visit visit);
};
