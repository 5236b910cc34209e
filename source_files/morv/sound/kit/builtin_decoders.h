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
}  // namespace audio_kit
