// A decoded MPEG-1 picture in YCbCr 4:2:0 and its conversions to packed 8-bit RGB forms.
//
// The luma plane covers the picture rounded up to whole 16 x 16 macroblocks, each chroma
// plane half of that in both directions. A conversion writes (width / 2) x 2 columns and
// (height / 2) x 2 rows of the destination, at stride bytes a row: with an odd width or
// height the last column or row is left as it was. The fourth byte of the four-byte forms
// is never written; a caller that needs alpha fills it itself.

#pragma once

#include <cstdint>

namespace mpeg
{
struct MpegPlane
{
    unsigned width = 0;
    unsigned height = 0;
    uint8_t *bytes = nullptr;  // rows of width bytes, one byte a sample
};

struct MpegFrame
{
    double time = 0;  // presentation time in seconds
    unsigned width = 0;
    unsigned height = 0;
    MpegPlane y;
    MpegPlane cr;
    MpegPlane cb;

    void ToRgb(uint8_t *destination, int stride) const;
    void ToBgr(uint8_t *destination, int stride) const;
    void ToRgba(uint8_t *destination, int stride) const;  // the alpha byte untouched
    void ToBgra(uint8_t *destination, int stride) const;
    void ToArgb(uint8_t *destination, int stride) const;
    void ToAbgr(uint8_t *destination, int stride) const;
};
}  // namespace mpeg
