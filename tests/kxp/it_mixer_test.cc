// The IT/S3M mixing and rendering: block sizes that do not change the output, several ticks in
// one call, stereo and mono loudness, the mixing volumes, the voices a tick stops or leaves
// alone, the output clamp, ping-pong folding, and the eight mixers against a per-frame formula.

#include "kxp/it_mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "kxp/it_engine.h"
#include "kxp/it_loader.h"
#include "kxp/it_player.h"
#include "kxp/it_test_support.h"
#include "kxp/module_kind.h"
#include "kxp/module_writer.h"

namespace
{
using namespace kxp_test;  // the commands, Player() and Start()
using kxp_test::ItCell;
using kxp_test::ItSongData;

constexpr uint32_t kRate = 44100;
constexpr uint32_t kTickFrames = 882;  // at tempo 125

// A song whose notes run over forward, ping-pong and unlooped samples, 8- and 16-bit, with
// vibrato and pans moving, so that ticks differ.
ItSongData BusySong()
{
    ItSongData song = kxp_test::PlayableItSong({32}, {0, 255});
    song.initial_speed = 3;
    kxp_test::ItSampleData pingpong = song.samples[0];
    pingpong.flags = 1 << 1 | 1 << 4 | 1 << 6;
    pingpong.left.clear();
    for (int i = 0; i < 300; ++i)
    {
        pingpong.left.push_back((i * 977) % 20000 - 10000);
    }
    pingpong.loop_begin = 100;
    pingpong.loop_end = 300;
    song.samples.push_back(pingpong);
    kxp_test::ItSampleData forward = song.samples[0];
    forward.flags = 1 << 4;
    forward.loop_begin = 10;
    forward.loop_end = 64;
    song.samples.push_back(forward);
    kxp_test::ItGrid &grid = song.patterns[0].grid;
    grid[0][0] = ItCell{60, 1, 64, 0, 0};
    grid[0][1] = ItCell{72, 2, 50, 8, 0x48};
    grid[0][2] = ItCell{48, 3, 40, 24, 0xC0};
    grid[4][3] = ItCell{91, 100 + 0, 64, 0, 0};  // sample 100: no record, nothing
    grid[8][0] = ItCell{67, 2, 255, 16, 0x0F};
    grid[12][1] = ItCell{100, 1, 255, 0, 0};
    return song;
}

std::vector<int16_t> RenderInBlocks(const ItSongData &song, uint32_t total,
                                    const std::vector<uint32_t> &blocks)
{
    Start(song);
    std::vector<int16_t> out(2 * total);
    uint32_t done = 0;
    for (size_t i = 0; done < total; ++i)
    {
        const uint32_t frames = std::min(blocks[i % blocks.size()], total - done);
        kxp::RenderItSigned16(out.data() + 2 * done, frames);
        done += frames;
    }
    return out;
}

TEST(ItMixer, BlockSizesGiveTheSameOutput)
{
    const ItSongData song = BusySong();
    const uint32_t total = 40 * kTickFrames + 17;
    const std::vector<int16_t> whole_ticks = RenderInBlocks(song, total, {kTickFrames});
    std::vector<uint32_t> random_sizes;
    std::mt19937 random(5);
    for (int i = 0; i < 200; ++i)
    {
        random_sizes.push_back(1 + random() % 3000);
    }
    EXPECT_EQ(RenderInBlocks(song, total, {1}), whole_ticks);
    EXPECT_EQ(RenderInBlocks(song, total, random_sizes), whole_ticks);
    int loud = 0;
    for (const int16_t sample : whole_ticks)
    {
        loud += sample != 0;
    }
    EXPECT_GT(loud, static_cast<int>(total));  // the song sounds
}

TEST(ItMixer, OneCallRunsEveryTickItSpans)
{
    ItSongData song = kxp_test::PlayableItSong({64}, {0, 255});
    song.initial_speed = 1;
    Start(song);
    std::vector<int16_t> out(2 * 5 * kTickFrames);
    kxp::RenderItSigned16(out.data(), 5 * kTickFrames);
    EXPECT_EQ(Player().current_row_, 4);
    EXPECT_EQ(Player().buffer_frames_left_, 0u);
}

TEST(ItMixer, StereoAtTheCentreAndMonoAreEquallyLoud)
{
    std::vector<int16_t> renders[2];
    for (const int stereo : {0, 1})
    {
        ItSongData song = kxp_test::PlayableItSong({64}, {0, 255});
        song.flags = static_cast<uint16_t>(stereo | 8);
        Start(song);
        renders[stereo].resize(2 * kTickFrames);
        kxp::RenderItSigned16(renders[stereo].data(), kTickFrames);
    }
    EXPECT_EQ(renders[0], renders[1]);
}

// A voice set up by hand on the song's one sample, for one MixItTick at `rate`.
kxp::ItVoice &HandVoice(uint32_t rate = kRate)
{
    ItSongData song = kxp_test::PlayableItSong({64}, {0, 255});
    song.patterns[0].grid[0][0] = ItCell{};
    Start(song, rate);
    kxp::RunItTick();
    kxp::ItVoice &voice = Player().voices_[0];
    voice = kxp::ItVoice();
    voice.sample_ = &kxp::TheItEngine().song_.samples_[0];
    voice.flags_ = kxp::kVoiceActive | kxp::kVoiceFrequencyChanged | kxp::kVoiceMixVolumeChanged;
    voice.frequency_ = rate * 65536 / 8;  // an eighth of a frame a frame
    voice.final_volume_ = 32768;
    voice.final_pan_ = 32;
    voice.loop_begin_ = 0;
    voice.loop_end_ = 64;
    voice.loop_mode_ = 8;
    Player().samples_per_tick_ = kTickFrames;
    return voice;
}

bool TickBufferSilent()
{
    const uint32_t frames = std::min(Player().samples_per_tick_, Player().tick_buffer_frames_);
    for (uint32_t i = 0; i < 2 * frames; ++i)
    {
        if (Player().tick_buffer_[i] != 0)
        {
            return false;
        }
    }
    return true;
}

TEST(ItMixer, MixingVolumesFromFinalVolumeAndPan)
{
    kxp::ItVoice &voice = HandVoice();
    voice.final_pan_ = 0;
    Player().mix_amplification_ = 12;
    kxp::MixItTick();
    EXPECT_EQ(voice.left_volume_, 1536);
    EXPECT_EQ(voice.right_volume_, 0);
    kxp::ItVoice &surround = HandVoice();
    surround.final_pan_ = 100;
    Player().mix_amplification_ = 12;
    kxp::MixItTick();
    EXPECT_EQ(surround.left_volume_, 32768 * 12 >> 9);
    EXPECT_EQ(surround.right_volume_, 32768 * 12 >> 9);
}

TEST(ItMixer, VoicesATickStopsOrLeavesAlone)
{
    // A step of 0 stays active and silent.
    kxp::ItVoice &still = HandVoice();
    still.frequency_ = 0;
    kxp::MixItTick();
    EXPECT_TRUE(still.flags_ & kxp::kVoiceActive);
    EXPECT_TRUE(TickBufferSilent());
    // A frequency of 65536 x rate stops the voice.
    kxp::ItVoice &fast = HandVoice();
    fast.frequency_ = 65536 * kRate;
    kxp::MixItTick();
    EXPECT_EQ(fast.flags_, kxp::kVoiceStopped);
    // A loop of length 0 is neither mixed nor advanced.
    kxp::ItVoice &empty = HandVoice();
    empty.loop_begin_ = empty.loop_end_ = 10;
    empty.position_ = 5;
    kxp::MixItTick();
    EXPECT_EQ(empty.position_, 5u);
    EXPECT_TRUE(TickBufferSilent());
    EXPECT_TRUE(empty.flags_ & kxp::kVoiceActive);
    EXPECT_FALSE(empty.flags_ & kxp::kVoiceMixVolumeChanged);  // only the flags were cleaned
    // A voice without a loop ends at its sample's end.
    kxp::ItVoice &once = HandVoice();
    once.loop_mode_ = 0;
    kxp::MixItTick();
    EXPECT_EQ(once.flags_, 0);
}

// The mixers walk a signed 16.16 step: a voice whose step would need 32 bits stops, at every
// output rate, and one just below that mixes and stays inside its loop.
TEST(ItMixer, VoicesTooFastForASignedStepStop)
{
    for (const uint32_t rate : {8000u, 22050u, 24000u, 32000u, 48000u})
    {
        const uint64_t edge = static_cast<uint64_t>(rate) * 32768;
        for (const uint64_t frequency :
             {edge - 1, edge, uint64_t{0x3FFFFFFE}, uint64_t{0x3FFFFFFF}})
        {
            if (frequency > 0xFFFFFFFFu)
                continue;
            kxp::ItVoice &voice = HandVoice(rate);
            voice.frequency_ = static_cast<uint32_t>(frequency);
            kxp::MixItTick();
            const bool fits = frequency < edge && frequency <= 0x3FFFFFFE;
            const std::string what =
                std::to_string(rate) + " Hz, frequency " + std::to_string(frequency);
            if (fits)
            {
                EXPECT_TRUE(voice.flags_ & kxp::kVoiceActive) << what;
                EXPECT_LT(voice.step_, 0x80000000u) << what;
                // Forwards only: at most one step past the loop's end, which the next chunk
                // brings back into the loop.
                EXPECT_GE(voice.position_, voice.loop_begin_) << what;
                EXPECT_LE(voice.position_, voice.loop_end_ + (voice.step_ >> 16) + 1) << what;
            }
            else
            {
                EXPECT_EQ(voice.flags_, kxp::kVoiceStopped) << what;
                EXPECT_TRUE(TickBufferSilent()) << what;
                kxp::MixItTick();  // the next tick only clears it
                EXPECT_FALSE(voice.flags_ & kxp::kVoiceActive) << what;
                EXPECT_TRUE(TickBufferSilent()) << what;
            }
        }
    }
}

// A note held under a pitch slide up (F20 on every row, linear slides) climbs through every
// frequency to the top; at 22050 Hz it renders to the song's end.
TEST(ItMixer, HeldSlideUpRendersToTheEndAtLowRates)
{
    ItSongData song = kxp_test::PlayableItSong({64}, {0, 255});
    song.samples[0].flags = 1 << 4;  // a forward loop holds the note
    song.samples[0].loop_begin = 10;
    song.samples[0].loop_end = 64;
    kxp_test::ItGrid &grid = song.patterns[0].grid;
    grid[0][0] = ItCell{60, 1, 64, kF, 0x20};
    for (int row = 1; row < 64; ++row)
        grid[row][0] = ItCell{253, 0, 255, kF, 0x20};
    for (const uint32_t rate : {22050u, 24000u})
    {
        Start(song, rate);
        std::vector<int16_t> out(2 * 256);
        uint32_t fastest = 0;
        int blocks = 0;
        for (; blocks < 10000 && !kxp::TheModuleFrontEnd().module_ended_; ++blocks)
        {
            kxp::RenderItSigned16(out.data(), 256);
            for (int i = 0; i < Player().voice_count_; ++i)
                fastest = std::max(fastest, Player().voices_[i].frequency_);
        }
        EXPECT_TRUE(kxp::TheModuleFrontEnd().module_ended_) << rate;
        EXPECT_GE(fastest, rate * 32768u) << rate;  // the slide reached the band that must stop
        // 64 rows of 6 ticks at tempo 125.
        EXPECT_NEAR(blocks * 256.0 / rate, 64 * 6 * 0.02, 0.05) << rate;
    }
}

TEST(ItMixer, OutputClampsToSixteenBits)
{
    ItSongData song = kxp_test::PlayableItSong({64}, {0, 255});
    Start(song);
    std::vector<int16_t> out(2);
    kxp::RenderItSigned16(out.data(), 1);  // the first tick is mixed
    Player().tick_buffer_[2] = 1 << 30;
    Player().tick_buffer_[3] = -(1 << 30);
    kxp::RenderItSigned16(out.data(), 1);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32768);
    std::vector<float> floats(2);
    Player().tick_buffer_[4] = 1 << 30;
    Player().tick_buffer_[5] = -(1 << 30);
    kxp::RenderItFloat(floats.data(), 1);
    EXPECT_EQ(floats[0], 32767 / 32768.0f);
    EXPECT_EQ(floats[1], -1.0f);
}

TEST(ItMixer, PingPongFoldsAtBothEnds)
{
    struct Case
    {
        uint32_t position;
        bool backwards;
        uint32_t step;  // 16.16
    };
    const uint32_t begin = 10, end = 20, length = 10;
    for (const Case &c :
         {Case{15, false, 0x10000}, Case{15, false, 0x18000}, Case{15, true, 0x10000},
          Case{19, true, 0x2C000}, Case{11, false, 0x3000}})
    {
        kxp::ItVoice &voice = HandVoice();
        voice.final_volume_ = 0;  // silent: the whole tick moves at once
        voice.loop_mode_ = 24;
        voice.loop_begin_ = begin;
        voice.loop_end_ = end;
        voice.position_ = c.position;
        voice.backwards_ = c.backwards ? 1 : 0;
        voice.fraction_ = 0x1234;
        voice.frequency_ = static_cast<uint32_t>((uint64_t{c.step} * kRate) >> 16);
        kxp::MixItTick();
        const uint32_t step = voice.step_;
        // The test's own fold of the position moved by the whole tick.
        const int64_t moved = int64_t{kTickFrames} * step;
        int64_t at = (int64_t{c.position} << 16 | 0x1234) + (c.backwards ? -moved : moved);
        int64_t position = at >> 16;
        uint32_t fraction = static_cast<uint32_t>(at & 0xFFFF);
        bool backwards = c.backwards;
        if (!backwards && position >= end)
        {
            const int64_t m = (position - end) % (2 * length);
            if (m < length)
            {
                backwards = true;
                fraction = (0u - fraction) & 0xFFFF;
                position = std::max<int64_t>(end - 1 - m, begin + 1);
            }
            else
            {
                position = begin + (m - length);
            }
        }
        else if (backwards && position <= begin)
        {
            const int64_t m = (begin - position) % (2 * length);
            if (m < length)
            {
                backwards = false;
                fraction = (0u - fraction) & 0xFFFF;
                position = begin + m;
            }
            else
            {
                position = std::max<int64_t>(end - 1 - (m - length), begin + 1);
            }
        }
        EXPECT_EQ(voice.position_, static_cast<uint32_t>(position)) << c.position << " " << c.step;
        EXPECT_EQ(voice.fraction_, fraction);
        EXPECT_EQ(voice.backwards_ != 0, backwards);
    }
}

TEST(ItMixer, EightMixersFollowThePerFrameFormula)
{
    std::mt19937 random(77);
    for (int index = 0; index < 8; ++index)
    {
        const bool interpolate = index >= 4;
        const bool surround = (index & 2) != 0;
        const bool sixteen = (index & 1) != 0;
        SCOPED_TRACE(index);
        for (int round = 0; round < 20; ++round)
        {
            const int frames = 300;
            std::vector<int16_t> data16(frames * 4 + 16);
            std::vector<int8_t> data8(frames * 4 + 16);
            for (size_t i = 0; i < data16.size(); ++i)
            {
                data16[i] = static_cast<int16_t>(random());
                data8[i] = static_cast<int8_t>(random());
            }
            kxp::ItSample sample;
            sample.data_ =
                sixteen ? static_cast<void *>(data16.data()) : static_cast<void *>(data8.data());
            kxp::ItVoice voice;
            voice.sample_ = &sample;
            voice.left_volume_ = static_cast<int32_t>(random() % 4097);
            voice.right_volume_ = static_cast<int32_t>(random() % 4097);
            voice.position_ = random() % 16;
            voice.fraction_ = random() & 0xFFFF;
            const int32_t step = static_cast<int32_t>(random() % 0x30000);
            const uint32_t count = 1 + random() % 200;
            std::vector<int32_t> mixed(2 * count, 1000);
            std::vector<int32_t> expected = mixed;
            uint32_t position = voice.position_;
            uint32_t fraction = voice.fraction_;
            for (uint32_t frame = 0; frame < count; ++frame)
            {
                const int32_t s = sixteen ? data16[position] : data8[position];
                const int32_t s1 = sixteen ? data16[position + 1] : data8[position + 1];
                int32_t v = sixteen ? s : s * 256;
                if (interpolate)
                {
                    const int32_t f = static_cast<int32_t>(fraction);
                    v = sixteen ? s + ((((s1 - s) >> 1) * f) >> 15)
                                : s * 256 + (((s1 - s) * f) >> 8);
                }
                expected[2 * frame] -= v * voice.left_volume_;
                expected[2 * frame + 1] +=
                    surround ? v * voice.right_volume_ : -v * voice.right_volume_;
                const int32_t sum = static_cast<int32_t>(fraction) + step;
                position += static_cast<uint32_t>(sum >> 16);
                fraction = static_cast<uint32_t>(sum) & 0xFFFF;
            }
            kxp::kItMixers[index](&voice, mixed.data(), count, step);
            ASSERT_EQ(mixed, expected);
            EXPECT_EQ(voice.position_, position);
            EXPECT_EQ(voice.fraction_, fraction);
        }
    }
}

// Volumes far beyond any mix (a damaged header's mix volume and channel volumes) on full-scale
// samples: every product overflows 32 bits. The mixers take it in 64 bits and wrap the
// accumulator (the sanitizer build reports a signed 32-bit product).
TEST(ItMixer, OverlargeVolumesWrapTheAccumulator)
{
    for (int index = 0; index < 8; ++index)
    {
        SCOPED_TRACE(index);
        const bool sixteen = (index & 1) != 0;
        const bool surround = (index & 2) != 0;
        std::vector<int16_t> data16(64, 32767);
        std::vector<int8_t> data8(64, -128);
        kxp::ItSample sample;
        sample.data_ =
            sixteen ? static_cast<void *>(data16.data()) : static_cast<void *>(data8.data());
        kxp::ItVoice voice;
        voice.sample_ = &sample;
        voice.left_volume_ = 0x7FFFFFF;
        voice.right_volume_ = 0x1234567;
        std::vector<int32_t> mixed(2 * 8, 0);
        kxp::kItMixers[index](&voice, mixed.data(), 8, 0x10000);
        const int64_t v = sixteen ? 32767 : -128 * 256;
        const int32_t left = static_cast<int32_t>(static_cast<uint32_t>(-(v * voice.left_volume_)));
        const int32_t right = static_cast<int32_t>(
            static_cast<uint32_t>(surround ? v * voice.right_volume_ : -(v * voice.right_volume_)));
        for (int frame = 0; frame < 8; ++frame)
        {
            EXPECT_EQ(mixed[2 * frame], left) << frame;
            EXPECT_EQ(mixed[2 * frame + 1], right) << frame;
        }
    }
}
}  // namespace
