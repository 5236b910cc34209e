// The kit's built-in decoding backends for the encoding formats: WAV (our own reader of
// PCM 8, 16, 24 and 32-bit and 32-bit float data), FLAC (libFLAC's stream decoder) and MP3
// (libmpg123), each reading straight from the encoded bytes in memory and giving 32-bit
// float frames. The decoder (decoder.h) tries them after its custom backends, by the
// configuration's encoding format (all three for an unknown one).

#pragma once

#include "morv/sound/kit/decoder.h"

namespace audio_kit
{
extern const DecodingBackendOperations kWavDecodingBackend;
extern const DecodingBackendOperations kFlacDecodingBackend;
extern const DecodingBackendOperations kMp3DecodingBackend;

// The format every built-in backend's data source reports: 32-bit float frames of the
// source's channels and rate, in the standard channel order.
inline Result ReportFloatFormat(uint32_t source_channels, uint32_t source_rate,
                                SampleFormat *format, uint32_t *channels, uint32_t *sample_rate,
                                ChannelPosition *channel_map, size_t channel_map_capacity)
{
    *format = kSampleFormatFloat32;
    *channels = source_channels;
    *sample_rate = source_rate;
    GetChannelMap(kChannelOrderStandard, source_channels, channel_map, channel_map_capacity);
    return kSuccess;
}
}  // namespace audio_kit
