// Movies and tracks as the common encoders write them, made at test time by ffmpeg and
// twolame and compared with the reference decoders run as black boxes: a Video CD file (its
// first system header announces no audio), a variable-bit-rate track muxed into a program
// stream, a joint-stereo elementary stream whose frames switch to plain stereo, and sound the
// decoder does not read (MPEG-2 low-rate Layer II, MP3), whose movies play their pictures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>

#include "mpeg/mpeg_audio.h"
#include "mpeg/mpeg_bits.h"
#include "mpeg/mpeg_clips.h"
#include "mpeg/mpeg_player.h"

using mpeg::MpegAudioDecoder;
using mpeg::MpegBuffer;
using mpeg::MpegFrame;
using mpeg::MpegPlayer;
using mpeg::MpegSamples;

namespace
{
constexpr int kSampleFrame = 1152;
constexpr double kTicSeconds = 1.0 / 35;

// Two tones a channel and a little noise, so that the encoders spend bits in many subbands,
// the channels differ, and a variable-bit-rate encoder varies its rate.
std::string StereoSignal(int rate, double seconds)
{
    return "-f lavfi -i \"aevalsrc=0.3*sin(2*PI*440*t)+0.1*sin(2*PI*2500*t)*(1+sgn(t-1))/2+"
           "0.04*(random(0)-0.5)|0.25*sin(2*PI*440*t)+0.1*sin(2*PI*7000*t)*(1-sgn(t-2))/2+"
           "0.04*(random(1)-0.5):s=" +
           std::to_string(rate) + ":d=" + std::to_string(seconds) + "\"";
}

// Two plain tones, one a channel: twolame codes the first frames in joint stereo and the
// rest in plain stereo.
std::string TwoTones(double seconds)
{
    return "-f lavfi -i \"aevalsrc=0.3*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=44100:d=" +
           std::to_string(seconds) + "\"";
}

// twolame's encoding of the signal; empty when an encoder failed.
std::string MakeTwolameTrack(const TemporaryFolder &folder, const std::string &name,
                             const std::string &signal, const std::string &options)
{
    const std::string wave = MakeClip(folder, name + ".wav", signal);
    if (wave.empty())
        return std::string();
    const std::string path = folder.PathOf(name + ".mp2");
    const std::string command =
        "twolame --quiet " + options + " '" + wave + "' '" + path + "' > /dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? path : std::string();
}

// The bit rate codes and modes of an MPEG-1 Layer II elementary stream's frames, walked by
// the lengths their headers give; what the fixtures are made to show.
struct FrameWalk
{
    int frames = 0;
    std::set<int> bitrate_codes;
    std::vector<int> modes;
};

FrameWalk WalkLayerTwoFrames(const std::vector<uint8_t> &bytes)
{
    constexpr int kKbits[15] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
    constexpr int kRates[3] = {44100, 48000, 32000};
    FrameWalk walk;
    size_t at = 0;
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF && (bytes[at + 1] & 0xFE) == 0xFC)
    {
        const int code = bytes[at + 2] >> 4;
        const int rate = (bytes[at + 2] >> 2) & 3;
        if (code == 0 || code == 15 || rate == 3)
            break;
        walk.frames++;
        walk.bitrate_codes.insert(code);
        walk.modes.push_back(bytes[at + 3] >> 6);
        at += kKbits[code] * 144000 / kRates[rate] + ((bytes[at + 2] >> 1) & 1);
    }
    return walk;
}

// A reference decoder's 32-bit float stereo output.
std::vector<float> ReferenceSamples(const std::string &command)
{
    const std::string bytes = CommandOutput(command);
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

std::vector<float> FfmpegAudio(const std::string &path)
{
    return ReferenceSamples("ffmpeg -nostdin -loglevel error -i '" + path +
                            "' -map 0:a -ac 2 -f f32le -");
}

// The correlation of two interleaved stereo signals in one channel over frames first to last,
// ours shifted by lag.
double Correlation(const std::vector<float> &ours, const std::vector<float> &theirs, int channel,
                   int lag, long first, long last)
{
    double sum_ab = 0, sum_aa = 0, sum_bb = 0;
    for (long n = first; n < last; n++)
    {
        const double a = ours[2 * (n + lag) + channel];
        const double b = theirs[2 * n + channel];
        sum_ab += a * b;
        sum_aa += a * a;
        sum_bb += b * b;
    }
    return sum_aa > 0 && sum_bb > 0 ? sum_ab / std::sqrt(sum_aa * sum_bb) : 0;
}

// The correlation over the whole of both at the shift (within one frame) that fits best on a
// stretch after the first frames.
double BestCorrelation(const std::vector<float> &ours, const std::vector<float> &theirs,
                       int channel)
{
    const long frames = static_cast<long>(std::min(ours.size(), theirs.size()) / 2);
    if (frames < 6 * kSampleFrame)
        return 0;
    int best_lag = 0;
    double best = -2;
    for (int lag = -kSampleFrame; lag <= kSampleFrame; lag++)
    {
        const double correlation =
            Correlation(ours, theirs, channel, lag, 2 * kSampleFrame, 4 * kSampleFrame);
        if (correlation > best)
        {
            best = correlation;
            best_lag = lag;
        }
    }
    return Correlation(ours, theirs, channel, best_lag, kSampleFrame, frames - kSampleFrame);
}

struct PlayerDeleter
{
    void operator()(MpegPlayer *player) const { MpegPlayer::Destroy(player); }
};
using PlayerPointer = std::unique_ptr<MpegPlayer, PlayerDeleter>;

// What a movie gives when played as the movie player plays it, tic by tic.
struct Played
{
    int pictures = 0;
    std::set<uint64_t> distinct_pictures;
    std::vector<float> samples;
    bool ended = false;
};

void CountPicture(MpegPlayer *, MpegFrame *frame, void *user)
{
    Played *played = static_cast<Played *>(user);
    played->pictures++;
    uint64_t sum = 0;
    for (unsigned y = 0; y < frame->height; y++)
        for (unsigned x = 0; x < frame->width; x++)
            sum = sum * 31 + frame->y.bytes[y * frame->y.width + x];
    played->distinct_pictures.insert(sum);
}

void KeepSamples(MpegPlayer *, MpegSamples *samples, void *user)
{
    Played *played = static_cast<Played *>(user);
    played->samples.insert(played->samples.end(), samples->interleaved,
                           samples->interleaved + 2 * samples->count);
}

Played PlayByTics(MpegPlayer *player, double seconds)
{
    Played played;
    player->SetVideoDecodeCallback(CountPicture, &played);
    player->SetAudioDecodeCallback(KeepSamples, &played);
    const int limit = static_cast<int>(seconds * 35 * 2) + 100;
    for (int tic = 0; tic < limit && !player->HasEnded(); tic++)
        player->Decode(kTicSeconds);
    played.ended = player->HasEnded();
    return played;
}

int ReferencePictureCount(const std::string &path)
{
    const std::string text = CommandOutput(
        "ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames "
        "-of csv=p=0 '" +
        path + "'");
    return text.empty() ? -1 : std::stoi(text);
}

// The audio bound of the first system header.
int FirstSystemHeaderAudioBound(const std::vector<uint8_t> &bytes)
{
    for (size_t i = 0; i + 12 < bytes.size(); i++)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0xBB)
            return bytes[i + 9] >> 2;
    return -1;
}

void ExpectSoundLikeTheReference(const Played &played, const std::vector<float> &reference)
{
    ASSERT_GT(reference.size(), 2u * 20 * kSampleFrame);
    EXPECT_NEAR(static_cast<double>(played.samples.size()), static_cast<double>(reference.size()),
                2.0 * kSampleFrame);
    for (int channel = 0; channel < 2; channel++)
        EXPECT_GT(BestCorrelation(played.samples, reference, channel), 0.999)
            << "channel " << channel;
}

TEST(MpegEncodedMovies, VideoCdFilePlaysWithItsSound)
{
    TemporaryFolder folder;
    const std::string path =
        MakeClip(folder, "vcd.mpg",
                 "-f lavfi -i testsrc=size=352x288:rate=25 " + StereoSignal(44100, 4) +
                     " -t 4 -threads 1 -target pal-vcd");
    ASSERT_FALSE(path.empty());
    std::vector<uint8_t> bytes = ReadPathBytes(path);
    // The fault this file shows: its audio stream is announced only by a later header.
    ASSERT_EQ(FirstSystemHeaderAudioBound(bytes), 0);

    PlayerPointer player(
        MpegPlayer::CreateWithMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), false));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetNumVideoStreams(), 1);
    ASSERT_EQ(player->GetNumAudioStreams(), 1);
    EXPECT_EQ(player->GetSampleRate(), 44100);
    EXPECT_EQ(player->GetWidth(), 352);
    EXPECT_EQ(player->GetHeight(), 288);
    player->SetAudioLeadTime(1024.0 / 44100);
    const Played played = PlayByTics(player.get(), 4);
    EXPECT_TRUE(played.ended);
    EXPECT_EQ(played.pictures, ReferencePictureCount(path));
    ExpectSoundLikeTheReference(played, FfmpegAudio(path));

    // Read from the file, the same.
    PlayerPointer from_file(MpegPlayer::CreateWithFilename(path.c_str()));
    EXPECT_EQ(from_file->GetNumAudioStreams(), 1);
    EXPECT_EQ(from_file->GetSampleRate(), 44100);
}

TEST(MpegEncodedMovies, VariableBitRateTrackInAProgramStreamDecodesWhole)
{
    TemporaryFolder folder;
    const std::string track = MakeTwolameTrack(folder, "vbr", StereoSignal(44100, 4), "-v -V 10");
    ASSERT_FALSE(track.empty());
    const FrameWalk walk = WalkLayerTwoFrames(ReadPathBytes(track));
    ASSERT_GT(walk.frames, 100);
    ASSERT_GT(walk.bitrate_codes.size(), 1u) << "the track's bit rate does not vary";

    const std::string path =
        MakeClip(folder, "vbr.mpg",
                 "-f lavfi -i testsrc=size=176x120:rate=25 -i '" + track +
                     "' -t 4 -threads 1 -c:v mpeg1video -bf 2 -g 12 -c:a copy -f mpeg");
    ASSERT_FALSE(path.empty());
    PlayerPointer player(MpegPlayer::CreateWithFilename(path.c_str()));
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->GetSampleRate(), 44100);
    const Played played = PlayByTics(player.get(), 4);
    EXPECT_TRUE(played.ended);
    EXPECT_EQ(played.samples.size(), 2u * kSampleFrame * walk.frames);
    ExpectSoundLikeTheReference(played, ReferenceSamples("mpg123 -q -e f32 -s '" + track + "'"));
}

TEST(MpegEncodedMovies, JointStereoStreamDecodesEveryFrame)
{
    TemporaryFolder folder;
    const std::string track = MakeTwolameTrack(folder, "joint", TwoTones(4), "-m j -b 128");
    ASSERT_FALSE(track.empty());
    std::vector<uint8_t> bytes = ReadPathBytes(track);
    const FrameWalk walk = WalkLayerTwoFrames(bytes);
    ASSERT_GT(walk.frames, 100);
    constexpr int kJointStereo = 1;
    ASSERT_EQ(walk.modes.front(), kJointStereo);
    ASSERT_NE(std::count(walk.modes.begin(), walk.modes.end(), kJointStereo), walk.frames)
        << "every frame is joint stereo";

    MpegBuffer *buffer = BufferOver(bytes);
    MpegAudioDecoder *decoder = MpegAudioDecoder::Create(buffer, true);
    Played decoded;
    for (int call = 0; call < 4 * walk.frames && !decoder->HasEnded(); call++)
        if (const MpegSamples *samples = decoder->Decode())
            decoded.samples.insert(decoded.samples.end(), samples->interleaved,
                                   samples->interleaved + 2 * samples->count);
    EXPECT_TRUE(decoder->HasEnded());
    MpegAudioDecoder::Destroy(decoder);
    EXPECT_EQ(decoded.samples.size(), 2u * kSampleFrame * walk.frames);
    ExpectSoundLikeTheReference(decoded, ReferenceSamples("mpg123 -q -e f32 -s '" + track + "'"));
}

// Sound the decoder does not read: no samples at all (no sync is found inside the frames'
// data), the format is named, and the pictures play to the end.
TEST(MpegEncodedMovies, UnreadableSoundLeavesThePicturesPlaying)
{
    const struct
    {
        const char *name;
        const char *audio;
        const char *format;
    } cases[] = {
        {"mpeg2_22k", "-ar 22050 -c:a mp2 -b:a 64k", "MPEG-2 Layer II, 22050 Hz"},
        {"mpeg2_16k", "-ar 16000 -c:a mp2 -b:a 48k", "MPEG-2 Layer II, 16000 Hz"},
        {"mp3", "-ar 44100 -c:a libmp3lame -b:a 128k", "MPEG-1 Layer III, 44100 Hz"},
    };
    TemporaryFolder folder;
    for (const auto &test : cases)
    {
        SCOPED_TRACE(test.name);
        const std::string path =
            MakeClip(folder, std::string(test.name) + ".mpg",
                     "-f lavfi -i testsrc=size=176x120:rate=25 " + StereoSignal(44100, 3) +
                         " -t 3 -threads 1 -c:v mpeg1video -bf 2 -g 12 " + test.audio + " -f mpeg");
        ASSERT_FALSE(path.empty());
        std::vector<uint8_t> bytes = ReadPathBytes(path);
        PlayerPointer player(
            MpegPlayer::CreateWithMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), false));
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->GetNumAudioStreams(), 1);
        EXPECT_EQ(player->GetSampleRate(), 0);
        mpeg::MpegAudioFormat format;
        ASSERT_TRUE(player->GetRefusedAudioFormat(&format));
        EXPECT_EQ(mpeg::DescribeMpegAudioFormat(format), test.format);

        const Played played = PlayByTics(player.get(), 3);
        EXPECT_TRUE(played.ended);
        EXPECT_EQ(played.pictures, ReferencePictureCount(path));
        EXPECT_GT(played.distinct_pictures.size(), 50u);
        EXPECT_TRUE(played.samples.empty());
    }
}
}  // namespace
