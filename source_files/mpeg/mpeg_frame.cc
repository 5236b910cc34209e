#include "mpeg/mpeg_frame.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mpeg
{
namespace
{
// Where red, green and blue go in one destination pixel of a packed form.
struct PixelLayout
{
    int bytes_per_pixel;
    int red;
    int green;
    int blue;
};

constexpr PixelLayout kRgb = {3, 0, 1, 2};
constexpr PixelLayout kBgr = {3, 2, 1, 0};
constexpr PixelLayout kRgba = {4, 0, 1, 2};
constexpr PixelLayout kBgra = {4, 2, 1, 0};
constexpr PixelLayout kArgb = {4, 1, 2, 3};
constexpr PixelLayout kAbgr = {4, 3, 2, 1};

// The BT.601 studio-range conversion in 16.16 fixed point, as tables: the luma term of each
// sample value, and the limiting of a sum of terms to a byte.
constexpr int kClampOffset = 384;  // every sum of a luma and a chroma term lies in -384..639

struct ConversionTables
{
    int luma[256];
    uint8_t clamp[1024];
};

constexpr ConversionTables MakeConversionTables()
{
    ConversionTables tables = {};
    for (int value = 0; value < 256; value++)
        tables.luma[value] = ((value - 16) * 76309) >> 16;
    for (int i = 0; i < 1024; i++)
    {
        const int value = i - kClampOffset;
        tables.clamp[i] = static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
    }
    return tables;
}

constexpr ConversionTables kTables = MakeConversionTables();

// Writes one pixel of the layout from its luma term and the chroma terms of its 2 x 2 group
// (the red and blue terms with kClampOffset added, the green term subtracted from it).
template <const PixelLayout &layout>
inline void WritePixel(uint8_t *pixel, int yy, int red, int green, int blue)
{
    pixel[layout.red] = kTables.clamp[yy + red];
    pixel[layout.green] = kTables.clamp[yy + green];
    pixel[layout.blue] = kTables.clamp[yy + blue];
}

#if defined(__SSE2__)
constexpr unsigned kPairsAtOnce = 8;  // 16 columns of two rows a step

// The same conversion for 16 columns of two rows in 16-bit lanes. Each 16.16 factor is split
// into a whole multiple of 65536 and a remainder that fits 16 bits, so that the high half of
// the 16-bit product gives exactly the shift of the 32-bit one:
//   (y - 16) × 76309 >> 16 = a + (a × 10773 >> 16) with a = y - 16,
//   cr × 104597 >> 16 = 2 cr + (cr × -26475 >> 16),  cb × 132201 >> 16 = 2 cb + (cb × 1129 >> 16),
//   (cb × 25674 + cr × 53278) >> 16 = cr + ((cb × 25674 - cr × 12258) >> 16).
// The saturating pack to bytes is the limit to 0..255; the fourth byte of each pixel is
// written back as it was.
struct ChromaTerms
{
    __m128i red;
    __m128i green;
    __m128i blue;
};

inline ChromaTerms ComputeChromaTerms(const uint8_t *cr_row, const uint8_t *cb_row)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi16(128);
    const __m128i cr = _mm_sub_epi16(
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(cr_row)), zero), bias);
    const __m128i cb = _mm_sub_epi16(
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(cb_row)), zero), bias);
    ChromaTerms terms;
    terms.red = _mm_add_epi16(_mm_add_epi16(cr, cr), _mm_mulhi_epi16(cr, _mm_set1_epi16(-26475)));
    terms.blue = _mm_add_epi16(_mm_add_epi16(cb, cb), _mm_mulhi_epi16(cb, _mm_set1_epi16(1129)));
    const __m128i factors = _mm_setr_epi16(25674, -12258, 25674, -12258, 25674, -12258, 25674,
                                           -12258);
    const __m128i low = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(cb, cr), factors), 16);
    const __m128i high = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(cb, cr), factors), 16);
    terms.green = _mm_add_epi16(_mm_packs_epi32(low, high), cr);
    return terms;
}

// The byte of channel at position in a pixel of the layout: red, green, blue or none (zero).
template <const PixelLayout &layout>
inline __m128i ChannelAt(int position, __m128i red, __m128i green, __m128i blue)
{
    return position == layout.red     ? red
           : position == layout.green ? green
           : position == layout.blue  ? blue
                                      : _mm_setzero_si128();
}

template <const PixelLayout &layout>
inline void StorePixels(uint8_t *destination, __m128i pixels, __m128i keep)
{
    __m128i *at = reinterpret_cast<__m128i *>(destination);
    const __m128i old = _mm_loadu_si128(at);
    _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(old, keep), pixels));
}

// One row of 16 pixels from its luma samples and the terms of the eight groups under it.
template <const PixelLayout &layout>
inline void ConvertSixteenPixels(const uint8_t *luma, __m128i red_low, __m128i red_high,
                                 __m128i green_low, __m128i green_high, __m128i blue_low,
                                 __m128i blue_high, uint8_t *destination)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i *>(luma));
    const __m128i factor = _mm_set1_epi16(10773);
    const __m128i a_low = _mm_sub_epi16(_mm_unpacklo_epi8(samples, zero), _mm_set1_epi16(16));
    const __m128i a_high = _mm_sub_epi16(_mm_unpackhi_epi8(samples, zero), _mm_set1_epi16(16));
    const __m128i yy_low = _mm_add_epi16(a_low, _mm_mulhi_epi16(a_low, factor));
    const __m128i yy_high = _mm_add_epi16(a_high, _mm_mulhi_epi16(a_high, factor));
    const __m128i red =
        _mm_packus_epi16(_mm_add_epi16(yy_low, red_low), _mm_add_epi16(yy_high, red_high));
    const __m128i green =
        _mm_packus_epi16(_mm_sub_epi16(yy_low, green_low), _mm_sub_epi16(yy_high, green_high));
    const __m128i blue =
        _mm_packus_epi16(_mm_add_epi16(yy_low, blue_low), _mm_add_epi16(yy_high, blue_high));
    const __m128i c0 = ChannelAt<layout>(0, red, green, blue);
    const __m128i c1 = ChannelAt<layout>(1, red, green, blue);
    const __m128i c2 = ChannelAt<layout>(2, red, green, blue);
    const __m128i c3 = ChannelAt<layout>(3, red, green, blue);
    const int untouched = 6 - layout.red - layout.green - layout.blue;
    const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFFu << (8 * untouched)));
    const __m128i pairs01_low = _mm_unpacklo_epi8(c0, c1);
    const __m128i pairs01_high = _mm_unpackhi_epi8(c0, c1);
    const __m128i pairs23_low = _mm_unpacklo_epi8(c2, c3);
    const __m128i pairs23_high = _mm_unpackhi_epi8(c2, c3);
    StorePixels<layout>(destination, _mm_unpacklo_epi16(pairs01_low, pairs23_low), keep);
    StorePixels<layout>(destination + 16, _mm_unpackhi_epi16(pairs01_low, pairs23_low), keep);
    StorePixels<layout>(destination + 32, _mm_unpacklo_epi16(pairs01_high, pairs23_high), keep);
    StorePixels<layout>(destination + 48, _mm_unpackhi_epi16(pairs01_high, pairs23_high), keep);
}

// Converts the groups of whole steps of kPairsAtOnce of a row pair; returns how many groups
// were done (none for the three-byte forms, which the scalar loop takes whole).
template <const PixelLayout &layout>
unsigned ConvertRowPairWide(const uint8_t *y0, const uint8_t *y1, const uint8_t *cr_row,
                            const uint8_t *cb_row, uint8_t *d0, uint8_t *d1, unsigned pairs)
{
    if (layout.bytes_per_pixel != 4)
        return 0;
    unsigned q = 0;
    for (; q + kPairsAtOnce <= pairs; q += kPairsAtOnce)
    {
        const ChromaTerms terms = ComputeChromaTerms(cr_row + q, cb_row + q);
        const __m128i red_low = _mm_unpacklo_epi16(terms.red, terms.red);
        const __m128i red_high = _mm_unpackhi_epi16(terms.red, terms.red);
        const __m128i green_low = _mm_unpacklo_epi16(terms.green, terms.green);
        const __m128i green_high = _mm_unpackhi_epi16(terms.green, terms.green);
        const __m128i blue_low = _mm_unpacklo_epi16(terms.blue, terms.blue);
        const __m128i blue_high = _mm_unpackhi_epi16(terms.blue, terms.blue);
        ConvertSixteenPixels<layout>(y0 + 2 * q, red_low, red_high, green_low, green_high,
                                     blue_low, blue_high, d0 + 8 * q);
        ConvertSixteenPixels<layout>(y1 + 2 * q, red_low, red_high, green_low, green_high,
                                     blue_low, blue_high, d1 + 8 * q);
    }
    return q;
}
#else
template <const PixelLayout &>
unsigned ConvertRowPairWide(const uint8_t *, const uint8_t *, const uint8_t *, const uint8_t *,
                            uint8_t *, uint8_t *, unsigned)
{
    return 0;
}
#endif

// The chroma terms are computed once for each 2 x 2 group of luma samples that shares them.
template <const PixelLayout &layout>
void ConvertFrame(const MpegFrame &frame, uint8_t *destination, int stride)
{
    const size_t luma_width = frame.y.width;
    const size_t chroma_width = frame.cb.width;
    const unsigned pairs_across = frame.width / 2;
    const unsigned pairs_down = frame.height / 2;
    constexpr int kStep = layout.bytes_per_pixel;
    for (unsigned p = 0; p < pairs_down; p++)
    {
        const uint8_t *y0 = frame.y.bytes + 2 * p * luma_width;
        const uint8_t *y1 = y0 + luma_width;
        const uint8_t *cr_row = frame.cr.bytes + p * chroma_width;
        const uint8_t *cb_row = frame.cb.bytes + p * chroma_width;
        uint8_t *d0 = destination + static_cast<long>(2 * p) * stride;
        uint8_t *d1 = d0 + stride;
        const unsigned done =
            ConvertRowPairWide<layout>(y0, y1, cr_row, cb_row, d0, d1, pairs_across);
        y0 += 2 * done;
        y1 += 2 * done;
        d0 += 2 * kStep * done;
        d1 += 2 * kStep * done;
        for (unsigned q = done; q < pairs_across;
             q++, y0 += 2, y1 += 2, d0 += 2 * kStep, d1 += 2 * kStep)
        {
            const int cr = cr_row[q] - 128;
            const int cb = cb_row[q] - 128;
            const int red = kClampOffset + ((cr * 104597) >> 16);
            const int green = kClampOffset - ((cb * 25674 + cr * 53278) >> 16);
            const int blue = kClampOffset + ((cb * 132201) >> 16);
            WritePixel<layout>(d0, kTables.luma[y0[0]], red, green, blue);
            WritePixel<layout>(d0 + kStep, kTables.luma[y0[1]], red, green, blue);
            WritePixel<layout>(d1, kTables.luma[y1[0]], red, green, blue);
            WritePixel<layout>(d1 + kStep, kTables.luma[y1[1]], red, green, blue);
        }
    }
}
}  // namespace

void MpegFrame::ToRgb(uint8_t *destination, int stride) const
{
    ConvertFrame<kRgb>(*this, destination, stride);
}
void MpegFrame::ToBgr(uint8_t *destination, int stride) const
{
    ConvertFrame<kBgr>(*this, destination, stride);
}
void MpegFrame::ToRgba(uint8_t *destination, int stride) const
{
    ConvertFrame<kRgba>(*this, destination, stride);
}
void MpegFrame::ToBgra(uint8_t *destination, int stride) const
{
    ConvertFrame<kBgra>(*this, destination, stride);
}
void MpegFrame::ToArgb(uint8_t *destination, int stride) const
{
    ConvertFrame<kArgb>(*this, destination, stride);
}
void MpegFrame::ToAbgr(uint8_t *destination, int stride) const
{
    ConvertFrame<kAbgr>(*this, destination, stride);
}
}  // namespace mpeg
