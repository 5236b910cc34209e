#include "mpeg/mpeg_audio.h"

#include <new>

namespace mpeg
{
MpegAudioDecoder *MpegAudioDecoder::Create(MpegBuffer *buffer, bool destroy_when_done)
{
    if (buffer == nullptr)
        return nullptr;
    MpegAudioDecoder *decoder = new (std::nothrow) MpegAudioDecoder();
    if (decoder == nullptr)
        return nullptr;
    decoder->buffer_ = buffer;
    decoder->destroy_buffer_when_done_ = destroy_when_done;
    decoder->samples_.count = kMpegAudioSamplesPerFrame;
    return decoder;
}

void MpegAudioDecoder::Destroy(MpegAudioDecoder *decoder)
{
    if (decoder == nullptr)
        return;
    if (decoder->destroy_buffer_when_done_)
        MpegBuffer::Destroy(decoder->buffer_);
    delete decoder;
}

bool MpegAudioDecoder::HasHeader() { return has_header_; }
int MpegAudioDecoder::GetSampleRate() { return 0; }
void MpegAudioDecoder::SetTime(double seconds) { time_ = seconds; }
void MpegAudioDecoder::Rewind() { buffer_->Rewind(); }
MpegSamples *MpegAudioDecoder::Decode() { return nullptr; }
}  // namespace mpeg
