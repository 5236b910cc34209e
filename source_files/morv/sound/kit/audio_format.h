// The audio kit's shared vocabulary: operation results, sample formats, channel positions
// and the two channel orders (the standard one of WAV files and the Vorbis one), and the
// sample conversions every part of the kit uses.
//
// Everything here is plain data and pure functions, safe from any thread.

#pragma once

#include <cstddef>
#include <cstdint>

namespace audio_kit
{
// What an operation of the kit (or a data source, node or decoding backend written against
// it) reports.
enum Result
{
    kSuccess = 0,
    kAtEnd,             // a data source has no more frames
    kInvalidArguments,  // a missing object, a bad configuration, a refused attachment
    kInvalidData,       // the data cannot be understood
    kInvalidFile,       // no decoder knows the data
    kOutOfMemory,
    kError,  // anything else
};

enum SampleFormat
{
    kSampleFormatUnknown = 0,  // in a configuration: take the source's own
    kSampleFormatFloat32,      // interleaved 32-bit floats, full scale -1..1
    kSampleFormatSigned16,     // interleaved signed 16-bit integers
};

// Where a channel of a frame is heard.
enum ChannelPosition : uint8_t
{
    kChannelNone = 0,
    kChannelMono,
    kChannelFrontLeft,
    kChannelFrontRight,
    kChannelFrontCenter,
    kChannelLowFrequency,
    kChannelBackLeft,
    kChannelBackRight,
    kChannelBackCenter,
    kChannelSideLeft,
    kChannelSideRight,
};

enum ChannelOrder
{
    kChannelOrderStandard,  // WAV and most formats: FL FR FC LFE BL BR SL SR
    kChannelOrderVorbis,    // Ogg Vorbis: FL FC FR ...
};

constexpr uint32_t kMaximumChannels = 8;

// Bytes of one sample; 0 for an unknown format.
uint32_t BytesPerSample(SampleFormat format);

// Fills map[0 .. channels-1] (at most capacity entries) with the positions of that order;
// channels above 8 are left kChannelNone.
void GetChannelMap(ChannelOrder order, uint32_t channels, ChannelPosition *map, size_t capacity);

// Converts count samples; a signed 16-bit sample s is s / 32768, a float is clipped to
// -1..1 and scaled by 32767 when going the other way.
void ConvertSigned16ToFloat(const int16_t *in, float *out, size_t count);
void ConvertFloatToSigned16(const float *in, int16_t *out, size_t count);

// Copies count samples of one format into another (either of the two formats).
void ConvertSamples(const void *in, SampleFormat in_format, void *out, SampleFormat out_format,
                    size_t count);
}  // namespace audio_kit
