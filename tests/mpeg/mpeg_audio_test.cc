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
    {"low_48k_stereo", "ffmpeg", 48000, 2, 64, "", kStereo},     // 8 subbands
    {"low_44k_mono", "ffmpeg", 44100, 1, 48, "", kSingle},       // 8 subbands
    {"low_32k_stereo", "ffmpeg", 32000, 2, 96, "", kStereo},     // 12 subbands
    {"low_32k_mono", "ffmpeg", 32000, 1, 32, "", kSingle},       // 12 subbands
    {"mid_48k_mono", "ffmpeg", 48000, 1, 64, "", kSingle},       // 27 subbands
    {"mid_44k_stereo", "ffmpeg", 44100, 2, 128, "", kStereo},    // 27 subbands
    {"high_48k_stereo", "ffmpeg", 48000, 2, 384, "", kStereo},   // 27 subbands
    {"high_44k_stereo", "ffmpeg", 44100, 2, 256, "", kStereo},   // 30 subbands
    {"high_32k_mono", "ffmpeg", 32000, 1, 192, "", kSingle},     // 30 subbands
    {"joint_44k", "twolame", 44100, 2, 128, "-m j", kJoint},     // 27 subbands
    {"joint_32k_low", "twolame", 32000, 2, 64, "-m j", kJoint},  // 12 subbands
    {"crc_48k", "twolame", 48000, 2, 192, "-m s -p", kStereo},   // 27 subbands
    {"dual_44k", "twolame", 44100, 2, 192, "-m d", kDual},       // 30 subbands
    // Ancillary data after the samples: energy levels, and reserved bits.
    {"energy_48k", "twolame", 48000, 2, 192, "-m s -E", kStereo},       // 27 subbands
    {"reserved_32k", "twolame", 32000, 1, 96, "-m m -R 300", kSingle},  // 30 subbands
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
    constexpr int kKbits[16] = {0,   32,  48,  56,  64,  80,  96,  112,
                                128, 160, 192, 224, 256, 320, 384, 0};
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

namespace
{
std::string Bits(int value, int count)
{
    std::string bits;
    for (int i = count - 1; i >= 0; i--)
        bits.push_back(((value >> i) & 1) ? '1' : '0');
    return bits;
}

std::string Repeat(const std::string &bits, int count)
{
    std::string repeated;
    for (int i = 0; i < count; i++)
        repeated += bits;
    return repeated;
}

struct HeaderFields
{
    int bitrate_code = 1;  // 32 kbit/s
    int rate_code = 1;     // 48000 Hz
    int mode = kSingle;
    int mode_extension = 0;
    int version = 3;  // MPEG-1
    int layer = 2;    // Layer II
};

int FrameBytes(const HeaderFields &fields)
{
    constexpr int kKbits[15] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
    constexpr int kRates[3] = {44100, 48000, 32000};
    return kKbits[fields.bitrate_code] * 144000 / kRates[fields.rate_code];
}

// A frame without CRC or padding: the header, then the body bits, then zero bits.
std::vector<uint8_t> Frame(const HeaderFields &fields, const std::string &body)
{
    const std::string bits = "11111111111" + Bits(fields.version, 2) + Bits(fields.layer, 2) + "1" +
                             Bits(fields.bitrate_code, 4) + Bits(fields.rate_code, 2) + "00" +
                             Bits(fields.mode, 2) + Bits(fields.mode_extension, 2) + "0000" + body;
    std::vector<uint8_t> bytes = BitStringBytes(bits, '0');
    bytes.resize(std::max<size_t>(FrameBytes(fields), 8), 0);
    return bytes;
}

// 48 kHz single channel at 32 kbit/s (the 8-subband table): subband 0 coded with 3 levels,
// one scale factor selection for the frame, then the twelve code words of its granules.
std::vector<uint8_t> MonoFrame(int selection, const std::vector<int> &factors,
                               const std::vector<int> &code_words)
{
    std::string body = "0001" + Bits(0, 4) + Repeat("000", 6);
    body += Bits(selection, 2);
    for (int factor : factors)
        body += Bits(factor, 6);
    for (int word : code_words)
        body += Bits(word, 5);
    return Frame(HeaderFields(), body);
}

std::vector<uint8_t> Joined(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> joined;
    for (const std::vector<uint8_t> &part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// Code words of three 3-level samples: 26 is (2, 2, 2), the lowest level; 13 is (1, 1, 1),
// the middle level, which is zero.
constexpr int kLowWord = 26, kMiddleWord = 13;

TEST(MpegAudioFrames, ScaleFactor63SilencesItsPartOnly)
{
    const std::vector<int> low(12, kLowWord);
    std::vector<int> middle_in_part_1 = low;
    std::fill(middle_in_part_1.begin() + 4, middle_in_part_1.begin() + 8, kMiddleWord);

    const std::vector<uint8_t> silent_part_1 = MonoFrame(0, {0, 63, 0}, low);
    const std::vector<uint8_t> zero_part_1 = MonoFrame(0, {0, 0, 0}, middle_in_part_1);
    const DecodedAudio with_63 = DecodeBytes(Joined({silent_part_1, silent_part_1}));
    const DecodedAudio with_zeros = DecodeBytes(Joined({zero_part_1, zero_part_1}));
    ASSERT_EQ(with_63.times.size(), 2u);
    EXPECT_EQ(with_63.interleaved, with_zeros.interleaved);

    const std::vector<uint8_t> all_63 = MonoFrame(2, {63}, low);
    const DecodedAudio silent = DecodeBytes(Joined({all_63, all_63}));
    ASSERT_EQ(silent.times.size(), 2u);
    EXPECT_TRUE(std::all_of(silent.interleaved.begin(), silent.interleaved.end(),
                            [](float sample) { return sample == 0; }));
    const DecodedAudio loud = DecodeBytes(MonoFrame(2, {62}, low));
    EXPECT_TRUE(std::any_of(loud.interleaved.begin(), loud.interleaved.end(),
                            [](float sample) { return sample != 0; }));
}

TEST(MpegAudioFrames, JointStereoSharesSamplesAboveTheBoundWithEachChannelsFactor)
{
    // 48 kHz joint stereo at 64 kbit/s (the 8-subband table), bound 4: subbands 0 to 3 carry
    // two allocation fields, 4 to 7 one; only subband 4 is coded, with the factor 2.0 on the
    // left and 1.0 on the right.
    HeaderFields fields;
    fields.bitrate_code = 4;
    fields.mode = kJoint;
    fields.mode_extension = 0;
    std::string body = Repeat("0000", 4) + Repeat("000", 4) + "001" + Repeat("000", 3);
    body +=
        "10"
        "10" +
        Bits(0, 6) + Bits(3, 6);
    for (int granule = 0; granule < 12; granule++)
        body += Bits(granule % 2 ? kLowWord : 5, 5);
    const std::vector<uint8_t> frame = Frame(fields, body);
    const DecodedAudio decoded = DecodeBytes(Joined({frame, frame}));
    ASSERT_EQ(decoded.times.size(), 2u);
    bool any_sound = false;
    for (size_t i = 0; i < decoded.interleaved.size(); i += 2)
    {
        ASSERT_EQ(decoded.interleaved[i], 2 * decoded.interleaved[i + 1]) << "sample " << i / 2;
        any_sound = any_sound || decoded.interleaved[i] != 0;
    }
    EXPECT_TRUE(any_sound);
}

// A frame of another kind between two good ones, its header written over a Layer II frame's
// bits. Where the header gives the frame's true length (the good frame follows at that
// distance) the frame is passed over whole and its format kept; where it does not, its
// header is no sync and the search goes on to the next good frame. An invalid header (bit
// rate 15, sampling rate 3) does not vouch for the frame before it, which is then not
// trusted either. A change of bit rate or mode is no other kind: that frame is decoded.
TEST(MpegAudioFrames, FramesOfOtherKindsArePassedOverAndDecodingGoesOn)
{
    const std::vector<uint8_t> good = MonoFrame(2, {10}, std::vector<int>(12, kLowWord));
    struct Case
    {
        const char *what;
        HeaderFields fields;
        size_t frames;
        const char *refused_format;  // "" when none is kept
    };
    auto with = [](auto change)
    {
        HeaderFields fields;
        change(fields);
        return fields;
    };
    const Case cases[] = {
        {"Layer I", with([](HeaderFields &f) { f.layer = 3; }), 2, ""},
        {"Layer III", with([](HeaderFields &f) { f.layer = 1; }), 2, "MPEG-1 Layer III, 48000 Hz"},
        {"MPEG-2", with([](HeaderFields &f) { f.version = 2; }), 2, ""},
        {"free format", with([](HeaderFields &f) { f.bitrate_code = 0; }), 2, ""},
        {"bit rate 15", with([](HeaderFields &f) { f.bitrate_code = 15; }), 1, ""},
        {"sampling rate 3", with([](HeaderFields &f) { f.rate_code = 3; }), 1, ""},
        {"other sampling rate", with([](HeaderFields &f) { f.rate_code = 0; }), 2,
         "MPEG-1 Layer II, 44100 Hz"},
        {"other bit rate", with([](HeaderFields &f) { f.bitrate_code = 2; }), 3, ""},
        {"other mode", with([](HeaderFields &f) { f.mode = kStereo; }), 3, ""},
    };
    for (const Case &test : cases)
    {
        SCOPED_TRACE(test.what);
        HeaderFields sized = test.fields;
        if (sized.bitrate_code == 0 || sized.bitrate_code == 15)
            sized.bitrate_code = 1;
        if (sized.rate_code == 3)
            sized.rate_code = 1;
        std::vector<uint8_t> other = Frame(sized, Repeat("01", 200));
        other[2] = static_cast<uint8_t>((test.fields.bitrate_code << 4) |
                                        (test.fields.rate_code << 2) | (other[2] & 3));
        other[1] =
            static_cast<uint8_t>(0xE0 | (test.fields.version << 3) | (test.fields.layer << 1) | 1);
        std::vector<uint8_t> bytes = Joined({good, other, good});
        MpegBuffer *buffer = BufferOver(bytes);
        MpegAudioDecoder *decoder = MpegAudioDecoder::Create(buffer, true);
        const DecodedAudio decoded = DecodeAll(decoder, buffer);
        EXPECT_EQ(decoded.times.size(), test.frames);
        for (size_t k = 0; k < decoded.times.size(); k++)
            EXPECT_DOUBLE_EQ(decoded.times[k], k * 1152.0 / 48000);
        EXPECT_TRUE(decoder->HasEnded());
        mpeg::MpegAudioFormat format;
        const bool refused = decoder->GetRefusedFormat(&format);
        EXPECT_EQ(refused ? mpeg::DescribeMpegAudioFormat(format) : "", test.refused_format);
        MpegAudioDecoder::Destroy(decoder);
    }
}

// A header is taken for a sync only where the next one follows at the distance it gives, or
// where its frame is the last: junk before and after the frames is skipped, and a frame
// followed by junk is not trusted.
TEST(MpegAudioFrames, ASyncIsTakenOnlyWhereTheNextHeaderFollows)
{
    const std::vector<uint8_t> good = MonoFrame(2, {10}, std::vector<int>(12, kLowWord));
    const std::vector<uint8_t> junk = {0x00, 0x00, 0x12, 0xFF, 0x34, 0xFF, 0xFE, 0xFF};
    const DecodedAudio clean = DecodeBytes(Joined({good, good}));
    ASSERT_EQ(clean.times.size(), 2u);
    const DecodedAudio framed_by_junk = DecodeBytes(Joined({junk, good, good, junk}));
    EXPECT_EQ(framed_by_junk.interleaved, clean.interleaved);
    const DecodedAudio junk_after_first = DecodeBytes(Joined({good, junk, good, good}));
    EXPECT_EQ(junk_after_first.interleaved, clean.interleaved);
}

TEST(MpegAudioFrames, AFrameNotYetHeldIsWaitedFor)
{
    const std::vector<uint8_t> good = MonoFrame(2, {10}, std::vector<int>(12, kLowWord));
    MpegBuffer *buffer = MpegBuffer::CreateForAppending(1024);
    MpegAudioDecoder *decoder = MpegAudioDecoder::Create(buffer, true);
    EXPECT_FALSE(decoder->HasHeader());
    EXPECT_EQ(decoder->GetSampleRate(), 0);
    EXPECT_EQ(decoder->Decode(), nullptr);

    // The sync of the first frame arrives split after its first byte; its header counts once
    // the next one has come.
    buffer->Write(good.data(), 1);
    EXPECT_EQ(decoder->Decode(), nullptr);
    buffer->Write(good.data() + 1, 20);
    EXPECT_EQ(decoder->GetSampleRate(), 0);
    EXPECT_EQ(decoder->Decode(), nullptr);
    buffer->Write(good.data() + 21, static_cast<uint32_t>(good.size() - 21));
    EXPECT_EQ(decoder->Decode(), nullptr);
    buffer->Write(good.data(), 4);
    EXPECT_EQ(decoder->GetSampleRate(), 48000);
    const MpegSamples *first = decoder->Decode();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->time, 0);
    // The second follows the first where it ended and is taken at once.
    EXPECT_EQ(decoder->Decode(), nullptr);
    buffer->Write(good.data() + 4, static_cast<uint32_t>(good.size() - 4));
    const MpegSamples *second = decoder->Decode();
    ASSERT_NE(second, nullptr);
    EXPECT_DOUBLE_EQ(second->time, 1152.0 / 48000);
    MpegAudioDecoder::Destroy(decoder);
}

// Decodes the bytes twice: from memory, and from an append buffer fed 333 bytes a load as
// the player feeds its packets; bounded, and never reading outside the held bytes.
size_t DecodeDamagedBytes(std::vector<uint8_t> bytes)
{
    const DecodedAudio from_memory = DecodeBytes(bytes);
    struct Feeder
    {
        const std::vector<uint8_t> *bytes;
        size_t position = 0;
        static void Load(MpegBuffer *buffer, void *user)
        {
            Feeder *feeder = static_cast<Feeder *>(user);
            const size_t count = std::min<size_t>(333, feeder->bytes->size() - feeder->position);
            if (count == 0)
                return;  // the end was signalled with the last bytes
            buffer->Write(feeder->bytes->data() + feeder->position, static_cast<uint32_t>(count));
            feeder->position += count;
            if (feeder->position == feeder->bytes->size())
                buffer->SignalEnd();
        }
    } feeder{&bytes};
    MpegBuffer *buffer = MpegBuffer::CreateWithCapacity(256);
    buffer->SetLoadCallback(Feeder::Load, &feeder);
    MpegAudioDecoder *decoder = MpegAudioDecoder::Create(buffer, true);
    size_t frames = 0;
    for (int call = 0; call < 20000 && !decoder->HasEnded(); call++)
        if (decoder->Decode() != nullptr)
            frames++;
    EXPECT_TRUE(decoder->HasEnded());
    MpegAudioDecoder::Destroy(decoder);
    EXPECT_EQ(frames, from_memory.times.size());
    return frames;
}

TEST(MpegAudioClips, CutAndDamagedStreamsDecodeWhatIsReadable)
{
    TemporaryFolder folder;
    const LayerTwoClip clip = {"clip", "twolame", 44100, 2, 128, "-m j", kJoint};
    const std::string path = MakeLayerTwoClip(folder, clip, 0.5);
    ASSERT_FALSE(path.empty());
    const std::vector<uint8_t> whole = ReadPathBytes(path);
    const size_t clean = DecodeDamagedBytes(whole);
    ASSERT_GT(clean, 10u);
    for (size_t cut = 331; cut < whole.size(); cut += 331)
        EXPECT_LE(DecodeDamagedBytes(std::vector<uint8_t>(whole.begin(), whole.begin() + cut)),
                  clean);
    std::mt19937 random(90);
    for (int variant = 0; variant < 40; variant++)
        EXPECT_LE(DecodeDamagedBytes(FlipRandomBits(whole, random, 12)), clean + 2);
}

TEST(MpegAudioClips, AChangeOfSamplingRateIsDecodedUpToTheChange)
{
    TemporaryFolder folder;
    const LayerTwoClip first = {"first", "ffmpeg", 44100, 2, 128, "", kStereo};
    const LayerTwoClip second = {"second", "ffmpeg", 48000, 2, 128, "", kStereo};
    const std::string first_path = MakeLayerTwoClip(folder, first, 0.5);
    const std::string second_path = MakeLayerTwoClip(folder, second, 0.5);
    ASSERT_FALSE(first_path.empty());
    ASSERT_FALSE(second_path.empty());
    const std::vector<uint8_t> first_bytes = ReadPathBytes(first_path);
    const DecodedAudio alone = DecodeBytes(first_bytes);
    const DecodedAudio joined = DecodeBytes(Joined({first_bytes, ReadPathBytes(second_path)}));
    ASSERT_GT(alone.times.size(), 10u);
    EXPECT_EQ(joined.times, alone.times);
    EXPECT_EQ(joined.interleaved, alone.interleaved);
}

TEST(MpegAudioClips, RewindAndSetTimeCountTheTimeAgain)
{
    TemporaryFolder folder;
    const LayerTwoClip clip = {"clip", "ffmpeg", 32000, 2, 192, "", kStereo};
    const std::string path = MakeLayerTwoClip(folder, clip, 0.5);
    ASSERT_FALSE(path.empty());
    std::vector<uint8_t> bytes = ReadPathBytes(path);
    MpegBuffer *buffer = BufferOver(bytes);
    MpegAudioDecoder *decoder = MpegAudioDecoder::Create(buffer, true);
    const DecodedAudio first = DecodeAll(decoder, buffer);
    ASSERT_GT(first.times.size(), 10u);
    EXPECT_TRUE(decoder->HasEnded());

    decoder->Rewind();
    EXPECT_EQ(decoder->GetTime(), 0);
    const DecodedAudio again = DecodeAll(decoder, buffer);
    EXPECT_EQ(again.times, first.times);
    // The synthesis keeps the last 512 samples' history (and its place in the buffer) across
    // the rewind; after that the samples are the same but for the order of float sums.
    ASSERT_EQ(again.interleaved.size(), first.interleaved.size());
    for (size_t i = 2 * 512; i < first.interleaved.size(); i++)
        ASSERT_NEAR(again.interleaved[i], first.interleaved[i], 1e-6) << "sample " << i / 2;

    decoder->Rewind();
    decoder->SetTime(2.0);
    EXPECT_EQ(decoder->GetTime(), 2.0);
    const MpegSamples *samples = decoder->Decode();
    ASSERT_NE(samples, nullptr);
    EXPECT_EQ(samples->time, 2.0);
    EXPECT_DOUBLE_EQ(decoder->GetTime(), (64000 + 1152) / 32000.0);
    MpegAudioDecoder::Destroy(decoder);
}
}  // namespace
