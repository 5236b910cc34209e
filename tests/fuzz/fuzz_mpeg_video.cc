// Fuzz target: first byte the switches (bit 0: pictures in decoding order, SetNoDelay; bit 1:
// every picture converted to RGBA, else only the first), then an MPEG-1 video elementary
// stream decoded by MpegVideoDecoder, at most 64 pictures, rewound and its first picture
// decoded again.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mpeg/mpeg_video.h"

namespace
{
using mpeg::MpegBuffer;
using mpeg::MpegFrame;
using mpeg::MpegVideoDecoder;

constexpr int kMaximumPictures = 64;

void Convert(const MpegFrame &frame, std::vector<uint8_t> &rgba)
{
    rgba.resize(static_cast<size_t>(frame.width) * frame.height * 4);
    frame.ToRgba(rgba.data(), static_cast<int>(frame.width) * 4);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    const uint8_t switches = data[0];
    std::vector<uint8_t> stream(data + 1, data + size);
    MpegBuffer *buffer =
        MpegBuffer::CreateWithMemory(stream.data(), static_cast<uint32_t>(stream.size()), false);
    MpegVideoDecoder *decoder = MpegVideoDecoder::Create(buffer, true);
    decoder->SetNoDelay((switches & 1) != 0);
    std::vector<uint8_t> rgba;
    volatile double sink = decoder->GetWidth() + decoder->GetHeight() + decoder->GetFramerate() +
                           decoder->GetPixelAspectRatio();
    for (int picture = 0; picture < kMaximumPictures; picture++)
    {
        const MpegFrame *frame = decoder->Decode();
        if (frame == nullptr)
            break;
        if (picture == 0 || (switches & 2) != 0)
            Convert(*frame, rgba);
        sink = sink + frame->time;
    }
    decoder->Rewind();
    if (const MpegFrame *frame = decoder->Decode())
        sink = sink + frame->time + frame->y.bytes[0];
    MpegVideoDecoder::Destroy(decoder);
    return 0;
}
