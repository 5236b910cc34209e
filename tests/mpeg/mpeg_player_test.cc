// The player object on ffmpeg-made program streams: pacing by Decode steps of 1/35 s, the
// audio lead, looping, the end, the pull forms, and seeks checked against ffprobe's packet
// list and against a straight decode of the same clip.

#include "mpeg/mpeg_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "mpeg/mpeg_clips.h"

using mpeg::MpegFrame;
using mpeg::MpegPlayer;
using mpeg::MpegSamples;

namespace
{
constexpr double kTicSeconds = 1.0 / 35;
constexpr double kPictureSeconds = 1.0 / 25;
constexpr int kSampleFrame = 1152;

const char kVideoOnlyArguments[] =
    "-f lavfi -i testsrc=size=176x120:rate=25 -t 2 -c:v mpeg1video -bf 2 -g 12 -f mpeg";
const char kWithAudioArguments[] =
    "-f lavfi -i testsrc=size=176x120:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 "
    "-t 2 -c:v mpeg1video -bf 2 -g 12 -c:a mp2 -b:a 128k -f mpeg";
// Without B pictures: after a seek the intra picture is the first one out. (With them, the B
// pictures that precede it in display order follow it in the stream and would come first,
// without their forward reference.) Small packets put a time stamp on every intra picture.
const char kSeekArguments[] =
    "-f lavfi -i testsrc=size=176x120:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 "
    "-t 2 -c:v mpeg1video -bf 0 -g 12 -c:a mp2 -b:a 128k -packetsize 800 -f mpeg";

// The clips are made once for every test of this file.
class MpegPlayerTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder_ = new TemporaryFolder;
        video_only_ = MakeClip(*folder_, "video.mpg", kVideoOnlyArguments);
        with_audio_ = MakeClip(*folder_, "video_audio.mpg", kWithAudioArguments);
        seekable_ = MakeClip(*folder_, "seekable.mpg", kSeekArguments);
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }

    static TemporaryFolder *folder_;
    static std::string video_only_;
    static std::string with_audio_;
    static std::string seekable_;
};
TemporaryFolder *MpegPlayerTest::folder_ = nullptr;
std::string MpegPlayerTest::video_only_;
std::string MpegPlayerTest::with_audio_;
std::string MpegPlayerTest::seekable_;

struct PlayerDeleter
{
    void operator()(MpegPlayer *player) const { MpegPlayer::Destroy(player); }
};
using PlayerPointer = std::unique_ptr<MpegPlayer, PlayerDeleter>;

PlayerPointer Open(const std::string &path)
{
    return PlayerPointer(MpegPlayer::CreateWithFilename(path.c_str()));
}

// A sum over the visible luma: tells pictures apart.
uint64_t LumaSum(const MpegFrame &frame)
{
    uint64_t sum = 0;
    for (unsigned y = 0; y < frame.height; y++)
        for (unsigned x = 0; x < frame.width; x++)
            sum = sum * 31 + frame.y.bytes[y * frame.y.width + x];
    return sum;
}

// What the callbacks saw, with the player's time at each call.
struct Seen
{
    std::vector<double> picture_times;
    std::vector<uint64_t> picture_sums;
    std::vector<double> sample_times;
    std::vector<int> sample_counts;
    std::vector<bool> mono_equal;
};

void RecordPicture(MpegPlayer *, MpegFrame *frame, void *user)
{
    Seen *seen = static_cast<Seen *>(user);
    seen->picture_times.push_back(frame->time);
    seen->picture_sums.push_back(LumaSum(*frame));
}

void RecordSamples(MpegPlayer *, MpegSamples *samples, void *user)
{
    Seen *seen = static_cast<Seen *>(user);
    seen->sample_times.push_back(samples->time);
    seen->sample_counts.push_back(static_cast<int>(samples->count));
}

// Every picture of the clip in order, by the pull form.
std::vector<uint64_t> StraightDecode(const std::string &path, std::vector<double> *times)
{
    PlayerPointer player = Open(path);
    player->SetAudioEnabled(false);
    std::vector<uint64_t> sums;
    while (MpegFrame *frame = player->DecodeVideo())
    {
        sums.push_back(LumaSum(*frame));
        if (times != nullptr)
            times->push_back(frame->time);
    }
    return sums;
}

// ffprobe's video packets: the times (from the first) of the key-frame packets that begin a
// program-stream packet of their own (a position), the only ones whose time stamp is in the
// stream for a seek to find.
std::vector<double> KeyFramePacketTimes(const std::string &path)
{
    const std::vector<std::string> lines = TextLines(CommandOutput(
        "ffprobe -v error -select_streams v -show_entries packet=pts_time,pos,flags -of csv=p=0 '" +
        path + "'"));
    std::vector<double> all;
    std::vector<double> keys;
    for (const std::string &line : lines)
    {
        const size_t first = line.find(',');
        const size_t second = line.find(',', first + 1);
        if (second == std::string::npos || line.compare(0, first, "N/A") == 0)
            continue;
        const double time = std::stod(line.substr(0, first));
        all.push_back(time);
        if (line.compare(first + 1, second - first - 1, "N/A") != 0 &&
            line.find('K', second) != std::string::npos)
            keys.push_back(time);
    }
    if (all.empty())
        return keys;
    const double start = *std::min_element(all.begin(), all.end());
    for (double &key : keys)
        key -= start;
    return keys;
}

TEST_F(MpegPlayerTest, TicStepsDeliverEveryPictureOnceInOrderThenEnd)
{
    ASSERT_FALSE(video_only_.empty());
    PlayerPointer player = Open(video_only_);
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->HasHeaders());
    EXPECT_EQ(player->GetNumVideoStreams(), 1);
    EXPECT_EQ(player->GetNumAudioStreams(), 0);
    EXPECT_EQ(player->GetWidth(), 176);
    EXPECT_EQ(player->GetHeight(), 120);
    EXPECT_DOUBLE_EQ(player->GetFramerate(), 25);
    EXPECT_EQ(player->GetSampleRate(), 0);
    // From the first time stamp to the last one that a packet carries.
    EXPECT_GT(player->GetDuration(), 1.7);
    EXPECT_LE(player->GetDuration(), 2.0);

    Seen seen;
    player->SetVideoDecodeCallback(RecordPicture, &seen);
    int calls = 0;
    while (!player->HasEnded() && calls < 200)
    {
        const size_t before = seen.picture_times.size();
        const double time = player->GetTime();
        player->Decode(kTicSeconds);
        calls++;
        // Each call hands out exactly the pictures due before its new time.
        for (size_t i = before; i < seen.picture_times.size(); i++)
            EXPECT_LT(seen.picture_times[i], time + kTicSeconds + 1e-9);
        if (!player->HasEnded())
        {
            EXPECT_NEAR(player->GetTime(), time + kTicSeconds, 1e-9);
        }
    }
    ASSERT_TRUE(player->HasEnded());
    ASSERT_EQ(seen.picture_times.size(), 50u);
    for (size_t k = 0; k < seen.picture_times.size(); k++)
        EXPECT_NEAR(seen.picture_times[k], k * kPictureSeconds, 1e-9) << "picture " << k;
    EXPECT_EQ(seen.picture_sums, StraightDecode(video_only_, nullptr));
    // The end arrives on the first call that finds nothing left, not steps later.
    EXPECT_LE(calls, static_cast<int>(std::ceil(2.0 / kTicSeconds)) + 2);
    EXPECT_TRUE(player->DecodeVideo() == nullptr);
}

TEST_F(MpegPlayerTest, LoopRewindsWithoutGapOrLostPicture)
{
    PlayerPointer player = Open(video_only_);
    ASSERT_NE(player, nullptr);
    player->SetLoop(true);
    EXPECT_TRUE(player->GetLoop());
    Seen seen;
    player->SetVideoDecodeCallback(RecordPicture, &seen);
    int rewinds = 0;
    for (int call = 0; call < 180; call++)
    {
        const double time = player->GetTime();
        const size_t before = seen.picture_times.size();
        player->Decode(kTicSeconds);
        ASSERT_FALSE(player->HasEnded());
        if (player->GetTime() < time)
        {
            // The call that meets the end rewinds and does not advance.
            rewinds++;
            EXPECT_EQ(player->GetTime(), 0);
            EXPECT_EQ(seen.picture_times.size(), before);
        }
    }
    EXPECT_EQ(rewinds, 2);
    const std::vector<uint64_t> straight = StraightDecode(video_only_, nullptr);
    ASSERT_GT(seen.picture_sums.size(), 110u);
    for (size_t i = 0; i < seen.picture_sums.size(); i++)
    {
        EXPECT_EQ(seen.picture_sums[i], straight[i % 50]) << "picture " << i;
        EXPECT_NEAR(seen.picture_times[i], (i % 50) * kPictureSeconds, 1e-9);
    }
}

TEST_F(MpegPlayerTest, AudioRunsTheLeadTimeAheadOfThePicture)
{
    ASSERT_FALSE(with_audio_.empty());
    PlayerPointer player = Open(with_audio_);
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->HasHeaders());
    EXPECT_EQ(player->GetNumAudioStreams(), 1);
    ASSERT_EQ(player->GetSampleRate(), 44100);
    const double lead = 1024.0 / 44100;
    player->SetAudioLeadTime(lead);
    EXPECT_DOUBLE_EQ(player->GetAudioLeadTime(), lead);
    const double frame_seconds = static_cast<double>(kSampleFrame) / 44100;

    Seen seen;
    player->SetVideoDecodeCallback(RecordPicture, &seen);
    player->SetAudioDecodeCallback(RecordSamples, &seen);
    int calls = 0;
    while (!player->HasEnded() && calls < 200)
    {
        player->Decode(kTicSeconds);
        calls++;
        if (player->HasEnded() || seen.sample_times.empty() || player->GetTime() > 1.8)
            continue;
        // The sample frames handed out cover the time plus the lead, and no frame starts
        // at or beyond it.
        const double last = seen.sample_times.back();
        EXPECT_LT(last, player->GetTime() + lead + 1e-9);
        EXPECT_GE(last + frame_seconds, player->GetTime() + lead - 1e-9);
    }
    ASSERT_TRUE(player->HasEnded());
    EXPECT_EQ(seen.picture_times.size(), 50u);
    ASSERT_GT(seen.sample_times.size(), 70u);  // 2 s of 1152-sample frames at 44.1 kHz: 76
    for (size_t j = 0; j < seen.sample_times.size(); j++)
    {
        EXPECT_EQ(seen.sample_counts[j], kSampleFrame);
        EXPECT_NEAR(seen.sample_times[j], j * frame_seconds, 1e-6) << "sample frame " << j;
    }
}

TEST_F(MpegPlayerTest, StepOfZeroFillsOnlyTheAudioLead)
{
    PlayerPointer player = Open(with_audio_);
    ASSERT_NE(player, nullptr);
    player->SetAudioLeadTime(0.1);
    Seen seen;
    player->SetVideoDecodeCallback(RecordPicture, &seen);
    player->SetAudioDecodeCallback(RecordSamples, &seen);
    player->Decode(0);
    EXPECT_TRUE(seen.picture_times.empty());
    // Frames at 0, 0.026, 0.052 and 0.078 s start below the 0.1 s lead.
    EXPECT_EQ(seen.sample_times.size(), 4u);
    EXPECT_EQ(player->GetTime(), 0);
}

TEST_F(MpegPlayerTest, StreamSelectionDecidesWhatIsDecoded)
{
    {
        // Audio enabled on a stream without audio: nothing to decode it with.
        PlayerPointer player = Open(video_only_);
        Seen seen;
        player->SetAudioEnabled(true);
        player->SetAudioDecodeCallback(RecordSamples, &seen);
        EXPECT_TRUE(player->GetAudioEnabled());
        player->Decode(1.0);
        EXPECT_TRUE(seen.sample_times.empty());
        EXPECT_TRUE(player->DecodeAudio() == nullptr);
    }
    {
        // Stream 4 does not exist: the selection stays at stream 0, which plays whole.
        PlayerPointer player = Open(with_audio_);
        player->SetAudioStream(4);
        int frames = 0;
        while (player->DecodeAudio() != nullptr)
            frames++;
        EXPECT_GT(frames, 70);
        // Stream 1 is selected but absent: only what stream 0 had buffered (its first packet,
        // read for the header) is decoded, then nothing comes.
        PlayerPointer other = Open(with_audio_);
        other->SetAudioStream(1);
        frames = 0;
        while (other->DecodeAudio() != nullptr)
            frames++;
        EXPECT_LT(frames, 10);
    }
    {
        // Video off: audio alone plays the clip to its end.
        PlayerPointer player = Open(with_audio_);
        Seen seen;
        player->SetVideoEnabled(false);
        EXPECT_FALSE(player->GetVideoEnabled());
        player->SetVideoDecodeCallback(RecordPicture, &seen);
        player->SetAudioDecodeCallback(RecordSamples, &seen);
        for (int call = 0; call < 100 && !player->HasEnded(); call++)
            player->Decode(kTicSeconds);
        EXPECT_TRUE(player->HasEnded());
        EXPECT_TRUE(seen.picture_times.empty());
        EXPECT_GT(seen.sample_times.size(), 70u);
        EXPECT_TRUE(player->DecodeVideo() == nullptr);
    }
}

TEST_F(MpegPlayerTest, PullFormsSetTheTimeAndEndOnce)
{
    PlayerPointer player = Open(with_audio_);
    ASSERT_NE(player, nullptr);
    int samples = 0;
    while (MpegSamples *frame = player->DecodeAudio())
    {
        EXPECT_DOUBLE_EQ(player->GetTime(), frame->time);
        samples++;
    }
    EXPECT_GT(samples, 70);
    EXPECT_TRUE(player->HasEnded());

    // After a rewind the same player hands out every picture again.
    player->Rewind();
    EXPECT_EQ(player->GetTime(), 0);
    std::vector<uint64_t> sums;
    while (MpegFrame *frame = player->DecodeVideo())
    {
        EXPECT_DOUBLE_EQ(player->GetTime(), frame->time);
        sums.push_back(LumaSum(*frame));
    }
    EXPECT_EQ(sums, StraightDecode(with_audio_, nullptr));
    EXPECT_NEAR(player->GetTime(), 49 * kPictureSeconds, 1e-9);
}

TEST_F(MpegPlayerTest, SeeksLandWhereThePacketListSays)
{
    std::vector<double> times;
    const std::vector<uint64_t> straight = StraightDecode(seekable_, &times);
    ASSERT_EQ(straight.size(), 50u);
    const std::vector<double> keys = KeyFramePacketTimes(seekable_);
    ASSERT_GE(keys.size(), 3u);

    struct SeekCase
    {
        double time;
        bool exact;
    };
    const SeekCase cases[] = {{0.0, false}, {0.7, false}, {1.3, false}, {1.99, false},
                              {0.0, true},  {0.7, true},  {1.3, true},  {0.52, true},
                              {1.75, true}, {-5, true},   {30, false}};
    PlayerPointer player = Open(seekable_);
    ASSERT_NE(player, nullptr);
    for (const SeekCase &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "seek to " << c.time << (c.exact ? " exact" : ""));
        MpegFrame *frame = player->SeekFrame(c.time, c.exact);
        ASSERT_NE(frame, nullptr);
        const double wanted = std::clamp(c.time, 0.0, player->GetDuration());
        double expected = 0;
        if (c.exact)
            expected = std::ceil(wanted / kPictureSeconds - 1e-9) * kPictureSeconds;
        else
            for (double key : keys)
                if (key <= wanted + 1e-9)
                    expected = key;
        expected = std::min(expected, 49 * kPictureSeconds);
        EXPECT_NEAR(frame->time, expected, 1e-6);
        EXPECT_DOUBLE_EQ(player->GetTime(), frame->time);
        const int index = static_cast<int>(std::lround(frame->time / kPictureSeconds));
        EXPECT_EQ(LumaSum(*frame), straight[index]) << "picture " << index;
        EXPECT_FALSE(player->HasEnded());
    }
}

TEST_F(MpegPlayerTest, SeekGoesOnFromThePictureWithAudioRestarted)
{
    const std::vector<uint64_t> straight = StraightDecode(seekable_, nullptr);
    PlayerPointer player = Open(seekable_);
    ASSERT_NE(player, nullptr);
    Seen seen;
    player->SetVideoDecodeCallback(RecordPicture, &seen);
    player->SetAudioDecodeCallback(RecordSamples, &seen);
    player->SetAudioLeadTime(0.05);
    // Play to the end first: a seek clears the end.
    for (int call = 0; call < 100 && !player->HasEnded(); call++)
        player->Decode(kTicSeconds);
    ASSERT_TRUE(player->HasEnded());
    seen = Seen();

    ASSERT_TRUE(player->Seek(1.0, true));
    EXPECT_FALSE(player->HasEnded());
    ASSERT_EQ(seen.picture_times.size(), 1u);
    EXPECT_NEAR(seen.picture_times[0], 1.0, 1e-6);
    ASSERT_FALSE(seen.sample_times.empty());
    EXPECT_GT(seen.sample_times.front(), 1.0);
    EXPECT_LT(seen.sample_times.front(), 1.0 + 0.1);
    EXPECT_LT(seen.sample_times.back(), 1.0 + 0.05 + 1e-9);

    for (int call = 0; call < 100 && !player->HasEnded(); call++)
        player->Decode(kTicSeconds);
    EXPECT_TRUE(player->HasEnded());
    ASSERT_EQ(seen.picture_sums.size(), 25u);
    for (size_t i = 0; i < seen.picture_sums.size(); i++)
        EXPECT_EQ(seen.picture_sums[i], straight[25 + i]) << "picture " << 25 + i;
    for (size_t j = 1; j < seen.sample_times.size(); j++)
        EXPECT_NEAR(seen.sample_times[j] - seen.sample_times[j - 1], 1152.0 / 44100, 1.0 / 44100);
}

// The program stream's packets of one stream turned into padding packets (stream 0xBE): the
// system header still announces the stream, but none of its packets comes.
std::vector<uint8_t> WithStreamPadded(std::vector<uint8_t> bytes, int stream)
{
    size_t i = 0;
    while (i + 6 <= bytes.size())
    {
        if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1)
        {
            i++;
            continue;
        }
        const int code = bytes[i + 3];
        if (code == 0xBA)  // an MPEG-1 pack header: 12 bytes
        {
            i += 12;
            continue;
        }
        if (code < 0xBB)
        {
            i += 4;
            continue;
        }
        const size_t length = static_cast<size_t>(bytes[i + 4]) << 8 | bytes[i + 5];
        if (code == stream)
            bytes[i + 3] = 0xBE;
        i += 6 + length;
    }
    return bytes;
}

TEST_F(MpegPlayerTest, AnnouncedAudioThatNeverComesEndsWithTheVideo)
{
    std::vector<uint8_t> bytes = WithStreamPadded(ReadPathBytes(with_audio_), 0xC0);
    PlayerPointer player(
        MpegPlayer::CreateWithMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), false));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetNumAudioStreams(), 1);
    EXPECT_EQ(player->GetSampleRate(), 0);
    EXPECT_FALSE(player->HasHeaders());
    Seen seen;
    player->SetVideoDecodeCallback(RecordPicture, &seen);
    player->SetAudioDecodeCallback(RecordSamples, &seen);
    int calls = 0;
    while (!player->HasEnded() && calls < 200)
    {
        player->Decode(kTicSeconds);
        calls++;
    }
    EXPECT_TRUE(player->HasEnded());
    EXPECT_EQ(seen.picture_times.size(), 50u);
    EXPECT_TRUE(seen.sample_times.empty());
}

TEST(MpegPlayer, DataWithoutHeadersNeverGetsDecoders)
{
    std::vector<uint8_t> garbage(20000);
    for (size_t i = 0; i < garbage.size(); i++)
        garbage[i] = static_cast<uint8_t>(i * 7 + (i >> 5));
    // A copy handed over: the player frees it.
    uint8_t *owned = static_cast<uint8_t *>(std::malloc(garbage.size()));
    std::memcpy(owned, garbage.data(), garbage.size());
    PlayerPointer player(
        MpegPlayer::CreateWithMemory(owned, static_cast<uint32_t>(garbage.size()), true));
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(player->InitDecoders());
    EXPECT_FALSE(player->HasHeaders());
    EXPECT_EQ(player->GetNumVideoStreams(), 0);
    EXPECT_EQ(player->GetWidth(), 0);
    EXPECT_EQ(player->GetSampleRate(), 0);
    Seen seen;
    player->SetVideoDecodeCallback(RecordPicture, &seen);
    for (int call = 0; call < 50; call++)
        player->Decode(kTicSeconds);
    EXPECT_FALSE(player->HasEnded());
    EXPECT_EQ(player->GetTime(), 0);
    EXPECT_TRUE(player->DecodeVideo() == nullptr);
    EXPECT_TRUE(player->SeekFrame(0.5, true) == nullptr);
    EXPECT_FALSE(player->Seek(0.5, false));
    EXPECT_FALSE(player->Probe(20000));

    EXPECT_EQ(MpegPlayer::CreateWithFilename("/nonexistent/movie.mpg"), nullptr);
}

TEST_F(MpegPlayerTest, CreationFormsPlayTheSameClip)
{
    const std::vector<uint64_t> straight = StraightDecode(video_only_, nullptr);
    std::vector<uint8_t> bytes = ReadPathBytes(video_only_);
    std::vector<PlayerPointer> players;
    players.emplace_back(MpegPlayer::CreateWithFile(std::fopen(video_only_.c_str(), "rb"), true));
    players.emplace_back(
        MpegPlayer::CreateWithMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), false));
    players.emplace_back(
        MpegPlayer::CreateWithBuffer(mpeg::MpegBuffer::CreateWithMemory(
                                         bytes.data(), static_cast<uint32_t>(bytes.size()), false),
                                     true));
    for (PlayerPointer &player : players)
    {
        ASSERT_NE(player, nullptr);
        EXPECT_TRUE(player->Probe(64 * 1024));
        EXPECT_EQ(player->GetNumVideoStreams(), 1);
        std::vector<uint64_t> sums;
        while (MpegFrame *frame = player->DecodeVideo())
            sums.push_back(LumaSum(*frame));
        EXPECT_EQ(sums, straight);
    }
}
}  // namespace
