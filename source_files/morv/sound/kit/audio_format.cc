// Sample formats, channel maps and conversions of the audio kit.

#include "morv/sound/kit/audio_format.h"

#include <cstring>

namespace audio_kit
{
namespace
{
// Describes and converts the two sample formats of the kit, and looks up where each channel of a
// frame is heard. GetChannelMap reads the two tables here, where row n - 1 lists the positions for
// n channels and the unused tail of a row is kChannelNone. ConvertSamples picks the copy or
// conversion for a pair of formats. Nothing is kept between calls.
constexpr ChannelPosition kStandardOrders[kMaximumChannels][kMaximumChannels] = {
    {kChannelMono},
    {kChannelFrontLeft, kChannelFrontRight},
    {kChannelFrontLeft, kChannelFrontRight, kChannelFrontCenter},
    {kChannelFrontLeft, kChannelFrontRight, kChannelBackLeft, kChannelBackRight},
    {kChannelFrontLeft, kChannelFrontRight, kChannelFrontCenter, kChannelBackLeft,
     kChannelBackRight},
    {kChannelFrontLeft, kChannelFrontRight, kChannelFrontCenter, kChannelLowFrequency,
     kChannelBackLeft, kChannelBackRight},
    {kChannelFrontLeft, kChannelFrontRight, kChannelFrontCenter, kChannelLowFrequency,
     kChannelBackCenter, kChannelSideLeft, kChannelSideRight},
    {kChannelFrontLeft, kChannelFrontRight, kChannelFrontCenter, kChannelLowFrequency,
     kChannelBackLeft, kChannelBackRight, kChannelSideLeft, kChannelSideRight},
};

// Rows of one, two and four channels match the standard table. The others put the centre between
// left and right and, from six channels up, the low-frequency channel last.
constexpr ChannelPosition kVorbisOrders[kMaximumChannels][kMaximumChannels] = {
    {kChannelMono},
    {kChannelFrontLeft, kChannelFrontRight},
    {kChannelFrontLeft, kChannelFrontCenter, kChannelFrontRight},
    {kChannelFrontLeft, kChannelFrontRight, kChannelBackLeft, kChannelBackRight},
    {kChannelFrontLeft, kChannelFrontCenter, kChannelFrontRight, kChannelBackLeft,
     kChannelBackRight},
    {kChannelFrontLeft, kChannelFrontCenter, kChannelFrontRight, kChannelBackLeft,
     kChannelBackRight, kChannelLowFrequency},
    {kChannelFrontLeft, kChannelFrontCenter, kChannelFrontRight, kChannelSideLeft,
     kChannelSideRight, kChannelBackCenter, kChannelLowFrequency},
    {kChannelFrontLeft, kChannelFrontCenter, kChannelFrontRight, kChannelSideLeft,
     kChannelSideRight, kChannelBackLeft, kChannelBackRight, kChannelLowFrequency},
};
}  // namespace

uint32_t BytesPerSample(SampleFormat format)
{
    switch (format)
    {
        case kSampleFormatFloat32:
            return 4;
        case kSampleFormatSigned16:
            return 2;
        default:
            return 0;
    }
}

void GetChannelMap(ChannelOrder order, uint32_t channels, ChannelPosition *map, size_t capacity)
{
    const auto &orders = order == kChannelOrderVorbis ? kVorbisOrders : kStandardOrders;
    // With no channels the loop does not run, so channels - 1 cannot wrap and index the table.
    // Entries of map from channels up to capacity are left as they were, so a caller that reads
    // them must clear them first.
    for (size_t i = 0; i < capacity && i < channels; i++)
        map[i] = (channels <= kMaximumChannels) ? orders[channels - 1][i] : kChannelNone;
}

void ConvertSigned16ToFloat(const int16_t *in, float *out, size_t count)
{
    // Dividing by 32768 maps -32768 to exactly -1, while 32767 lands just below 1.
    for (size_t i = 0; i < count; i++)
        out[i] = static_cast<float>(in[i]) * (1.0f / 32768.0f);
}

void ConvertFloatToSigned16(const float *in, int16_t *out, size_t count)
{
    for (size_t i = 0; i < count; i++)
    {
        float value = in[i];
        value = value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value);
        // The cast drops the fraction, so 0.5 becomes 16383. Since -1 becomes -32767, a sample of
        // -32768 does not survive a round trip through float.
        out[i] = static_cast<int16_t>(value * 32767.0f);
    }
}

void ConvertSamples(const void *in, SampleFormat in_format, void *out, SampleFormat out_format,
                    size_t count)
{
    // count is in samples, not frames: callers multiply by the channel count. A pair of formats
    // that matches no branch leaves out untouched.
    if (in_format == out_format)
        std::memcpy(out, in, count * BytesPerSample(in_format));
    else if (in_format == kSampleFormatSigned16 && out_format == kSampleFormatFloat32)
        ConvertSigned16ToFloat(static_cast<const int16_t *>(in), static_cast<float *>(out), count);
    else if (in_format == kSampleFormatFloat32 && out_format == kSampleFormatSigned16)
        ConvertFloatToSigned16(static_cast<const float *>(in), static_cast<int16_t *>(out), count);
}
}  // namespace audio_kit
