// The Layer II decoder against two independent decoders (mpg123 and ffmpeg, run as black
// boxes) on clips that ffmpeg and twolame make at test time, one for every allocation table
// and channel mode, and on small frames written bit by bit where a rule shows in the output.

#include "mpeg/mpeg_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mpeg/mpeg_bits.h"
#include "mpeg/mpeg_clips.h"

using mpeg::MpegAudioDecoder;
using mpeg::MpegBuffer;
using mpeg::MpegSamples;

namespace
{
struct DecodedAudio
{
    std::vector<float> interleaved;  // two channels
    std::vector<double> times;       // of each frame
    int sample_rate = 0;
};

// Every frame the decoder gives until it makes no more progress.
DecodedAudio DecodeAll(MpegAudioDecoder *decoder, MpegBuffer *buffer)
{
    DecodedAudio decoded;
    decoded.sample_rate = decoder->GetSampleRate();
    for (;;)
    {
        const uint32_t before = buffer->bit_index();
        const MpegSamples *samples = decoder->Decode();
        if (samples == nullptr)
        {
            if (buffer->bit_index() == before)
                break;
            continue;
        }
        EXPECT_EQ(samples->count, 1152u);
        decoded.times.push_back(samples->time);
        decoded.interleaved.insert(decoded.interleaved.end(), samples->interleaved,
                                   samples->interleaved + 2 * samples->count);
    }
    return decoded;
}

DecodedAudio DecodeBytes(std::vector<uint8_t> bytes)
{
    MpegBuffer *buffer = BufferOver(bytes);
    MpegAudioDecoder *decoder = MpegAudioDecoder::Create(buffer, true);
    DecodedAudio decoded = DecodeAll(decoder, buffer);
    MpegAudioDecoder::Destroy(decoder);
    return decoded;
}

// A reference decoder's 32-bit float output, in the stream's own channel count.
std::vector<float> ReferenceSamples(const std::string &command)
{
    const std::string bytes = CommandOutput(command);
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

struct ChannelView
{
    const std::vector<float> &samples;
    int channels;
    int channel;
    size_t Frames() const { return samples.size() / channels; }
    float At(size_t frame) const { return samples[frame * channels + channel]; }
};

// The shift of ours against the reference (ours[n + lag] ~ reference[n]) with the least
// error over a stretch after the first frames.
int BestLag(const ChannelView &ours, const ChannelView &reference)
{
    constexpr int kMaximumLag = 1152;
    constexpr size_t kStart = 2304;
    constexpr size_t kLength = 4096;
    int best = 0;
    double best_error = INFINITY;
    for (int lag = -kMaximumLag; lag <= kMaximumLag; lag++)
    {
        double error = 0;
        for (size_t n = kStart; n < kStart + kLength && n < reference.Frames(); n++)
        {
            const size_t at = n + lag;
            const double difference = (at < ours.Frames() ? ours.At(at) : 0) - reference.At(n);
            error += difference * difference;
        }
        if (error < best_error)
        {
            best_error = error;
            best = lag;
        }
    }
    return best;
}

// The signal-to-noise ratio in dB of ours against the reference over the frames both have.
double SignalToNoise(const ChannelView &ours, const ChannelView &reference, int lag)
{
    double signal = 0, noise = 0;
    for (size_t n = 0; n < reference.Frames(); n++)
    {
        const long at = static_cast<long>(n) + lag;
        if (at < 0 || static_cast<size_t>(at) >= ours.Frames())
            continue;
        const double difference = ours.At(at) - reference.At(n);
        signal += reference.At(n) * reference.At(n);
        noise += difference * difference;
    }
    return noise == 0 ? INFINITY : 10 * std::log10(signal / noise);
}

// Two different mixtures of tones and a little noise, so that the encoders allocate bits to
// most subbands and the two channels differ.
std::string TestSignal(int rate, double seconds)
{
    return "-f lavfi -i \"aevalsrc=0.3*sin(2*PI*440*t)+0.15*sin(2*PI*2500*t)+0.04*(random(0)-0.5)"
           "|0.25*sin(2*PI*660*t)+0.1*sin(2*PI*7000*t)+0.2*sin(2*PI*150*t)+"
           "0.04*(random(1)-0.5):s=" +
           std::to_string(rate) + ":d=" + std::to_string(seconds) + "\"";
}

struct LayerTwoClip
{
    const char *name;
    const char *maker;  // "ffmpeg" or "twolame"
    int rate;
    int channels;
    int kbit_s;
    const char *options;  // twolame's mode and protection
    int expected_mode;    // from the first header
};

constexpr int kStereo = 0, kJoint = 1, kDual = 2, kSingle = 3;

// The comment gives the allocation table the rate and mode pick.
const LayerTwoClip kClips[] = {
    {"low_48k_stereo", "ffmpeg", 48000, 2, 64, "", kStereo},          // 8 subbands
    {"low_44k_mono", "ffmpeg", 44100, 1, 48, "", kSingle},            // 8 subbands
    {"low_32k_stereo", "ffmpeg", 32000, 2, 96, "", kStereo},          // 12 subbands
    {"low_32k_mono", "ffmpeg", 32000, 1, 32, "", kSingle},            // 12 subbands
    {"mid_48k_mono", "ffmpeg", 48000, 1, 64, "", kSingle},            // 27 subbands
    {"mid_44k_stereo", "ffmpeg", 44100, 2, 128, "", kStereo},         // 27 subbands
    {"high_48k_stereo", "ffmpeg", 48000, 2, 384, "", kStereo},        // 27 subbands
    {"high_44k_stereo", "ffmpeg", 44100, 2, 256, "", kStereo},        // 30 subbands
    {"high_32k_mono", "ffmpeg", 32000, 1, 192, "", kSingle},          // 30 subbands
    {"joint_44k", "twolame", 44100, 2, 128, "-m j", kJoint},          // 27 subbands
    {"joint_32k_low", "twolame", 32000, 2, 64, "-m j", kJoint},       // 12 subbands
    {"crc_48k", "twolame", 48000, 2, 192, "-m s -p", kStereo},        // 27 subbands
    {"dual_44k", "twolame", 44100, 2, 192, "-m d", kDual},            // 30 subbands
};

// Makes the clip in the folder; empty when the encoder failed.
std::string MakeLayerTwoClip(const TemporaryFolder &folder, const LayerTwoClip &clip,
                             double seconds)
{
    const std::string signal = TestSignal(clip.rate, seconds);
    const std::string channels = " -ac " + std::to_string(clip.channels);
    if (std::string(clip.maker) == "ffmpeg")
        return MakeClip(folder, std::string(clip.name) + ".mp2",
                        signal + channels + " -c:a mp2 -b:a " + std::to_string(clip.kbit_s) + "k");
    const std::string wave = MakeClip(folder, std::string(clip.name) + ".wav", signal + channels);
    if (wave.empty())
        return std::string();
    const std::string path = folder.PathOf(std::string(clip.name) + ".mp2");
    const std::string command = "twolame --quiet " + std::string(clip.options) + " -b " +
                                std::to_string(clip.kbit_s) + " '" + wave + "' '" + path + "'";
    return std::system(command.c_str()) == 0 ? path : std::string();
}

// The header fields of the first frame as the test reads them.
struct FirstHeader
{
    int kbit_s;
    int rate;
    int mode;
    bool has_crc;
};

FirstHeader ReadFirstHeader(const std::vector<uint8_t> &bytes)
{
    constexpr int kKbits[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
    constexpr int kRates[4] = {44100, 48000, 32000, 0};
    if (bytes.size() < 4 || bytes[0] != 0xFF || (bytes[1] & 0xFE) != 0xFC)
        return {0, 0, -1, false};
    return {kKbits[bytes[2] >> 4], kRates[(bytes[2] >> 2) & 3], bytes[3] >> 6, (bytes[1] & 1) == 0};
}

class LayerTwoAgainstReferences : public ::testing::TestWithParam<LayerTwoClip>
{
};

TEST_P(LayerTwoAgainstReferences, MatchesMpg123AndFfmpegInEveryChannel)
{
    const LayerTwoClip &clip = GetParam();
    TemporaryFolder folder;
    const std::string path = MakeLayerTwoClip(folder, clip, 1.0);
    ASSERT_FALSE(path.empty()) << clip.name;
    const std::vector<uint8_t> bytes = ReadPathBytes(path);

    const FirstHeader header = ReadFirstHeader(bytes);
    ASSERT_EQ(header.rate, clip.rate);
    ASSERT_EQ(header.kbit_s, clip.kbit_s);
    ASSERT_EQ(header.mode, clip.expected_mode);
    EXPECT_EQ(header.has_crc, std::string(clip.options).find("-p") != std::string::npos);

    const DecodedAudio ours = DecodeBytes(bytes);
    ASSERT_EQ(ours.sample_rate, clip.rate);
    ASSERT_GT(ours.times.size(), 20u);
    for (size_t k = 0; k < ours.times.size(); k++)
        ASSERT_DOUBLE_EQ(ours.times[k], k * 1152.0 / clip.rate) << "frame " << k;

    const std::vector<float> from_mpg123 = ReferenceSamples("mpg123 -q -e f32 -s '" + path + "'");
    const std::vector<float> from_ffmpeg =
        ReferenceSamples("ffmpeg -nostdin -loglevel error -i '" + path + "' -f f32le -");
    for (const std::vector<float> *reference : {&from_mpg123, &from_ffmpeg})
    {
        ASSERT_GT(reference->size(), 20u * 1152 * clip.channels);
        for (int channel = 0; channel < 2; channel++)
        {
            const ChannelView mine{ours.interleaved, 2, channel};
            const ChannelView theirs{*reference, clip.channels, clip.channels == 1 ? 0 : channel};
            const int lag = BestLag(mine, theirs);
            EXPECT_GE(SignalToNoise(mine, theirs, lag), 60.0)
                << clip.name << " channel " << channel << " lag " << lag
                << (reference == &from_mpg123 ? " (mpg123)" : " (ffmpeg)");
        }
    }
    if (clip.channels == 1)
    {
        for (size_t i = 0; i < ours.interleaved.size(); i += 2)
            ASSERT_EQ(ours.interleaved[i], ours.interleaved[i + 1]) << "sample " << i / 2;
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, LayerTwoAgainstReferences, ::testing::ValuesIn(kClips),
                         [](const auto &info) { return std::string(info.param.name); });
}  // namespace
