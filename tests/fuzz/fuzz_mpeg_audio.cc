// Fuzz target: first byte the feeding (0: the whole input in one memory buffer; else the input
// written into an appending buffer in pieces of that many bytes, decoding between pieces),
// then a Layer II elementary stream decoded by MpegAudioDecoder to its end, rewound and
// decoded again.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mpeg/mpeg_audio.h"

namespace
{
using mpeg::MpegAudioDecoder;
using mpeg::MpegBuffer;

// Decodes until a call neither gives samples nor moves in the buffer; each frame's samples
// are read, so that a sanitizer sees every value written.
float DecodeWhileProgressing(MpegAudioDecoder *decoder, MpegBuffer *buffer)
{
    float sum = 0;
    for (;;)
    {
        const uint32_t before = buffer->bit_index();
        const mpeg::MpegSamples *samples = decoder->Decode();
        if (samples == nullptr)
        {
            if (buffer->bit_index() == before)
                return sum;
            continue;
        }
        for (unsigned int i = 0; i < samples->count * 2; i++)
            sum += samples->interleaved[i];
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    const unsigned piece = data[0];
    std::vector<uint8_t> stream(data + 1, data + size);
    volatile float sink = 0;
    if (piece == 0)
    {
        MpegBuffer *buffer = MpegBuffer::CreateWithMemory(
            stream.data(), static_cast<uint32_t>(stream.size()), false);
        MpegAudioDecoder *decoder = MpegAudioDecoder::Create(buffer, true);
        sink = sink + DecodeWhileProgressing(decoder, buffer) + decoder->GetSampleRate();
        decoder->Rewind();
        decoder->SetTime(1.5);
        sink = sink + DecodeWhileProgressing(decoder, buffer) + decoder->GetTime();
        MpegAudioDecoder::Destroy(decoder);
        return 0;
    }
    MpegBuffer *buffer = MpegBuffer::CreateForAppending(256);
    MpegAudioDecoder *decoder = MpegAudioDecoder::Create(buffer, true);
    for (size_t at = 0; at < stream.size(); at += piece)
    {
        const size_t count = stream.size() - at < piece ? stream.size() - at : piece;
        buffer->Write(stream.data() + at, static_cast<uint32_t>(count));
        sink = sink + DecodeWhileProgressing(decoder, buffer);
    }
    buffer->SignalEnd();
    sink = sink + DecodeWhileProgressing(decoder, buffer) + decoder->HasEnded();
    MpegAudioDecoder::Destroy(decoder);
    return 0;
}
