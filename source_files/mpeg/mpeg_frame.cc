#include "mpeg/mpeg_frame.h"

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

inline uint8_t ClampToByte(int value)
{
    return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// The BT.601 studio-range conversion in 16.16 fixed point; the chroma terms are computed
// once for each 2 x 2 group of luma samples that shares them.
template <const PixelLayout &layout>
void ConvertFrame(const MpegFrame &frame, uint8_t *destination, int stride)
{
    const unsigned luma_width = frame.y.width;
    const unsigned chroma_width = frame.cb.width;
    for (unsigned p = 0; p < frame.height / 2; p++)
    {
        for (unsigned q = 0; q < frame.width / 2; q++)
        {
            const int cr = frame.cr.bytes[p * chroma_width + q] - 128;
            const int cb = frame.cb.bytes[p * chroma_width + q] - 128;
            const int dr = (cr * 104597) >> 16;
            const int dg = (cb * 25674 + cr * 53278) >> 16;
            const int db = (cb * 132201) >> 16;
            for (unsigned j = 2 * p; j < 2 * p + 2; j++)
            {
                for (unsigned i = 2 * q; i < 2 * q + 2; i++)
                {
                    const int yy = ((frame.y.bytes[j * luma_width + i] - 16) * 76309) >> 16;
                    uint8_t *pixel =
                        destination + static_cast<long>(j) * stride + i * layout.bytes_per_pixel;
                    pixel[layout.red] = ClampToByte(yy + dr);
                    pixel[layout.green] = ClampToByte(yy - dg);
                    pixel[layout.blue] = ClampToByte(yy + db);
                }
            }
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
