// Voices of the audio kit on an engine without a device: spatialisation, attenuation,
// resampling, looping and the end of a source.

#include <gtest/gtest.h>

#include <cmath>

#include "morv/sound/audio_test_support.h"
#include "morv/sound/kit/sound.h"

namespace
{
using namespace audio_kit;

// Used for the engine and for sources that must come out frame for frame, as equal rates need no
// interpolation.
constexpr uint32_t kRate = 48000;

class VoiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EngineConfig config;
        config.no_device = true;
        config.sample_rate = kRate;
        ASSERT_EQ(engine_.Init(&config), kSuccess);
    }
    void TearDown() override
    {
        // The voice goes before the engine it plays on. This also runs after tests that have
        // already uninitialised voice_ or never set it up.
        voice_.Uninit();
        engine_.Uninit();
    }

    // A steady level of 0.5 at the engine's rate, played as a spatial voice at (x, y, z).
    void PlaceSteadyVoice(float x, float y, float z)
    {
        // The source has to outlast the five blocks that RenderLevels renders, or the silence
        // after it would pull the measured level down.
        level_.Init(std::vector<float>(kRate, 0.5f), kRate);
        ASSERT_EQ(voice_.InitFromDataSource(&engine_, &level_.buffer, kSoundFlagNone, nullptr),
                  kSuccess);
        // The position is set before Start, so no block is mixed with the gains of another place.
        voice_.SetPosition(x, y, z);
        voice_.Start();
    }

    // The mean level of each channel over a block rendered after a warm-up block.
    void RenderLevels(double &left, double &right)
    {
        RenderEngine(engine_, kBlockFrames);
        const std::vector<float> frames = RenderEngine(engine_, 4 * kBlockFrames);
        // The frames are interleaved stereo, so channel 0 of 2 is the left one. For a steady level
        // the RMS equals the level itself.
        left = Rms(Channel(frames, 2, 0));
        right = Rms(Channel(frames, 2, 1));
    }

    // Members are destroyed in reverse order, so the voice goes first, then the samples it plays,
    // then the engine.
    Engine engine_;
    OwnedBuffer level_;
    Sound voice_;
};

TEST_F(VoiceTest, SourceToOneSideIsLouderOnThatSide)
{
    struct Case
    {
        float x;
        bool right_louder;
    };
    for (const Case &test : {Case{100.0f, true}, Case{-100.0f, false}})
    {
        PlaceSteadyVoice(test.x, 0.0f, 0.0f);
        double left = 0, right = 0;
        RenderLevels(left, right);
        // With levels within a factor of two of each other both comparisons are false, and one of
        // the two checks fails in either case. Comparing the sides with each other keeps distance
        // attenuation out of the result.
        EXPECT_EQ(right > left * 2.0, test.right_louder) << test.x;
        EXPECT_EQ(left > right * 2.0, !test.right_louder) << test.x;
        voice_.Uninit();
    }
}

TEST_F(VoiceTest, SourceAheadIsHeardEquallyAtFullLevel)
{
    // Straight ahead is -z for a listener left at its defaults. Both sides must carry the full
    // 0.5, with no loss for sharing the sound between two channels.
    PlaceSteadyVoice(0.0f, 0.0f, -100.0f);
    double left = 0, right = 0;
    RenderLevels(left, right);
    EXPECT_NEAR(left, 0.5, 1e-6);
    EXPECT_NEAR(right, 0.5, 1e-6);
}

TEST_F(VoiceTest, ExponentialAttenuationFollowsMinimumOverDistance)
{
    struct Case
    {
        float distance;
        double gain;
    };
    // Minimum 160, maximum 4000: full level inside the minimum, 160 / d beyond it, held
    // beyond the maximum.
    const Case cases[] = {{80.0f, 1.0},    {160.0f, 1.0},   {320.0f, 0.5},
                          {4000.0f, 0.04}, {5000.0f, 0.04}, {9000.0f, 0.04}};
    for (const Case &test : cases)
    {
        // Placed straight ahead, so that panning adds nothing and both channels show the
        // attenuation alone.
        PlaceSteadyVoice(0.0f, 0.0f, -test.distance);
        voice_.SetAttenuationModel(kAttenuationExponential);
        voice_.SetMinDistance(160.0f);
        voice_.SetMaxDistance(4000.0f);
        double left = 0, right = 0;
        RenderLevels(left, right);
        EXPECT_NEAR(left, 0.5 * test.gain, 1e-5) << test.distance;
        EXPECT_NEAR(right, 0.5 * test.gain, 1e-5) << test.distance;
        voice_.Uninit();
    }
}

TEST_F(VoiceTest, ListenerWithoutDirectionGivesFiniteGains)
{
    // A vector of length 0 cannot be normalised: dividing by its length would give NaN, which
    // would then spread into every mixed sample.
    engine_.SetListenerDirection(0, 0.0f, 0.0f, 0.0f);
    PlaceSteadyVoice(100.0f, 0.0f, 0.0f);
    double left = 0, right = 0;
    RenderLevels(left, right);
    // An ASSERT, because the comparison below says nothing about levels that are not finite.
    ASSERT_TRUE(std::isfinite(left) && std::isfinite(right));
    EXPECT_GT(right, left);  // heard as looking ahead
    float gains[2];
    engine_.SetListenerDirection(0, NAN, 0.0f, 0.0f);
    // Asks for the gains directly, without rendering, after a direction that holds a NaN.
    voice_.ComputeChannelGains(gains);
    EXPECT_TRUE(std::isfinite(gains[0]) && std::isfinite(gains[1]));
}

TEST_F(VoiceTest, ListenerTurnedAroundSwapsSides)
{
    // Facing +z instead of -z, so a source at +x is now on the left.
    engine_.SetListenerDirection(0, 0.0f, 0.0f, 1.0f);
    PlaceSteadyVoice(100.0f, 0.0f, 0.0f);
    double left = 0, right = 0;
    RenderLevels(left, right);
    EXPECT_GT(left, right * 2.0);
}

// Frequency from the rising zero crossings, interpolated between samples.
double MeasuredFrequency(const std::vector<float> &samples, uint32_t rate)
{
    // -1 means that no crossing has been found yet; real positions are 0 or more.
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); i++)
    {
        // Strict on one side only, so a sample of exactly 0 counts once: in -0.1, 0, 0.1 only the
        // first pair matches.
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            // The straight line between the two samples meets zero at this fraction: for -0.1 and
            // 0.3 it is -0.1 / -0.4 = 0.25. The divisor cannot be 0, as the first sample is below
            // zero and the second is not.
            const double at = (i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
            // The first crossing only marks the start, so crossings counts the whole periods
            // between first and last.
            if (first < 0)
                first = at;
            else
                crossings++;
            last = at;
        }
    }
    // With fewer than two crossings there is no period to measure, and the result is 0 instead of
    // a division by zero.
    return crossings > 0 ? crossings * rate / (last - first) : 0.0;
}

TEST_F(VoiceTest, VoicesResampleToTheEngineRate)
{
    struct Case
    {
        uint32_t source_rate;
        double frequency;
    };
    // Source rates both below and above the engine's 48000.
    for (const Case &test : {Case{11025, 441.0}, Case{22050, 441.0}, Case{96000, 1000.0}})
    {
        // Two seconds of source, so each case should last 96000 output frames. The three seconds
        // rendered below leave room for the voice to reach its end.
        const uint64_t frames = test.source_rate * 2;
        OwnedBuffer tone;
        tone.Init(MakeSine(test.frequency, 0.5, test.source_rate, frames), test.source_rate);
        Sound voice;
        // The rate still has to be converted when pitch changes are switched off.
        ASSERT_EQ(voice.InitFromDataSource(&engine_, &tone.buffer,
                                           kSoundFlagNoPitch | kSoundFlagNoSpatialization, nullptr),
                  kSuccess);
        voice.Start();
        const std::vector<float> left = Channel(RenderEngine(engine_, kRate * 3), 2, 0);
        EXPECT_TRUE(voice.AtEnd());
        EXPECT_FALSE(voice.IsPlaying());
        const double expected_length = static_cast<double>(frames) * kRate / test.source_rate;
        // LastAbove gives an index, hence the + 1 for a length. The tolerance of 1% is 960 frames.
        EXPECT_NEAR(LastAbove(left, 1e-4f) + 1, expected_length, expected_length * 0.01);
        // Stops 100 frames short of the expected end, so the fall to silence is not measured as
        // part of the tone.
        const std::vector<float> heard(left.begin(),
                                       left.begin() + static_cast<long>(expected_length) - 100);
        EXPECT_NEAR(MeasuredFrequency(heard, kRate), test.frequency, 1.0) << test.source_rate;
        // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354. A wrong level or gaps
        // in the tone would move it.
        EXPECT_NEAR(Rms(std::vector<float>(heard.begin() + 1000, heard.end() - 1000)),
                    0.5 / std::sqrt(2.0), 0.01);
        voice.Uninit();
    }
}

// Every output frame is the linear interpolation between the two source frames around its
// position, the position advancing by source rate / engine rate per frame, across reads of
// the source, block boundaries, the loop point and the end. Checked frame by frame against
// a position kept here, so a frame slipped or repeated anywhere shows.
TEST_F(VoiceTest, ResampledFramesFollowTheSourceFrameByFrame)
{
    struct Case
    {
        uint32_t source_rate;
        uint32_t channels;
        bool looping;
    };
    const Case cases[] = {{11025, 1, true}, {22050, 2, true},  {48000, 1, true},
                          {96000, 1, true}, {44100, 2, false}, {11025, 1, false}};
    constexpr uint32_t kSourceFrames = 1000;  // not a multiple of any read or block size
    // Enough for the sources that do not loop to end, the slowest after about 4354 frames, and for
    // the looping ones to pass their loop point at least twice.
    constexpr uint32_t kRendered = 12000;
    for (const Case &test : cases)
    {
        std::vector<float> samples(size_t{kSourceFrames} * test.channels);
        // An uneven wave, so that neighbouring frames differ and a slipped one shows. The index
        // runs over interleaved samples, which makes the two channels of a stereo source differ as
        // well.
        for (size_t i = 0; i < samples.size(); i++)
            samples[i] = 0.5f * static_cast<float>(std::sin(i * 0.37 + std::cos(i * 0.05)));
        OwnedBuffer source;
        source.Init(samples, test.source_rate, test.channels);
        Sound voice;
        ASSERT_EQ(voice.InitFromDataSource(&engine_, &source.buffer, kSoundFlagNoSpatialization,
                                           nullptr),
                  kSuccess);
        voice.SetLooping(test.looping);
        voice.Start();
        const std::vector<float> heard = RenderEngine(engine_, kRendered);

        // Source frame k, looping or followed by silence.
        auto source_sample = [&](uint64_t k, uint32_t channel) {
            // Also serves the neighbour of the last frame: frame 1000 is frame 0 again when
            // looping and silence otherwise, so the last frame blends towards the right value.
            if (test.looping)
                k %= kSourceFrames;
            return k < kSourceFrames ? samples[k * test.channels + channel] : 0.0f;
        };
        const double step = static_cast<double>(test.source_rate) / kRate;
        // position + phase is the place in the source, frame * step, with phase kept from 0 up to
        // but not including 1. At 11025 Hz the step is 0.2296875, so output frame 5 lies at
        // 1.1484375: position 1, phase 0.1484375.
        double phase = 0.0;
        uint64_t position = 0;
        for (uint32_t frame = 0; frame < kRendered; frame++)
        {
            for (uint32_t out = 0; out < 2; out++)
            {
                // A mono source is heard alike on both outputs.
                const uint32_t channel = test.channels == 1 ? 0 : out;
                float expected = 0.0f;
                if (position < kSourceFrames || test.looping)
                {
                    const float a = source_sample(position, channel);
                    const float b = source_sample(position + 1, channel);
                    expected = a + (b - a) * static_cast<float>(phase);
                }
                // An ASSERT, so that the first wrong frame stops the test; one slip would
                // otherwise fail thousands of frames after it.
                ASSERT_NEAR(heard[size_t{frame} * 2 + out], expected, 1e-6)
                    << test.source_rate << " Hz, " << test.channels << " channels, looping "
                    << test.looping << ", frame " << frame << ", channel " << out;
            }
            phase += step;
            // A loop and not a single test, because at 96000 Hz the step is 2 and the position
            // moves two frames at a time.
            while (phase >= 1.0)
            {
                phase -= 1.0;
                position++;
            }
        }
        EXPECT_EQ(voice.AtEnd(), !test.looping);
        voice.Uninit();
    }
}

TEST_F(VoiceTest, SixteenBitStereoSourcesKeepTheirChannels)
{
    std::vector<int16_t> samples;
    // Different size and sign on the two sides, so that swapped or mixed channels cannot pass.
    for (int i = 0; i < 1000; i++)
    {
        samples.push_back(16384);  // left: 0.5
        samples.push_back(-8192);  // right: -0.25
    }
    AudioBuffer buffer;
    ASSERT_EQ(buffer.InitInPlace(
                  MakeAudioBufferConfig(kSampleFormatSigned16, 2, 1000, samples.data(), kRate)),
              kSuccess);
    ASSERT_EQ(voice_.InitFromDataSource(&engine_, &buffer, kSoundFlagNoSpatialization, nullptr),
              kSuccess);
    voice_.Start();
    const std::vector<float> frames = RenderEngine(engine_, 512);
    // Indices 200 and 201 are the left and right samples of frame 100.
    EXPECT_FLOAT_EQ(frames[200], 0.5f);
    EXPECT_FLOAT_EQ(frames[201], -0.25f);
}

// A buffer of frames 0, 1, ..., 99 (as hundredths), optionally clearing its looping flag
// when it is sought.
struct CountingBuffer
{
    OwnedBuffer owned;
    int seeks = 0;
    bool clear_looping_on_seek = false;
};

// The operations are plain functions without user data, so the seek finds its counters through
// this pointer. It has to be set before the voice plays.
CountingBuffer *counting_buffer = nullptr;

// Clears the flag before the seek itself, so the looping state changes in the middle of a loop
// restart. The seek is still carried out, which is why one more pass follows.
Result SeekAndMaybeStopLooping(DataSource *source, uint64_t frame)
{
    counting_buffer->seeks++;
    if (counting_buffer->clear_looping_on_seek)
        source->SetLooping(false);
    return SeekAudioBuffer(source, frame);
}

// The order is read, seek, format, cursor, length. Only the seek is replaced; the others are those
// of the audio buffer.
const DataSourceOperations kCountingOperations = {ReadAudioBuffer, SeekAndMaybeStopLooping,
                                                  GetAudioBufferFormat, GetAudioBufferCursor,
                                                  GetAudioBufferLength};

TEST_F(VoiceTest, LoopingSourcesStartOverAndAClearedFlagEndsAfterOneMorePass)
{
    for (const bool clear : {false, true})
    {
        CountingBuffer counting;
        counting_buffer = &counting;
        counting.clear_looping_on_seek = clear;
        std::vector<float> ramp;
        // The ramp runs from 0.01 to 1.00, so no frame is 0 and silence after the end cannot be
        // taken for a frame.
        for (int i = 1; i <= 100; i++)
            ramp.push_back(i / 100.0f);
        counting.owned.Init(ramp, kRate);
        counting.owned.buffer.SetOperations(&kCountingOperations);
        Sound voice;
        ASSERT_EQ(voice.InitFromDataSource(&engine_, &counting.owned.buffer,
                                           kSoundFlagNoSpatialization, nullptr),
                  kSuccess);
        voice.SetLooping(true);
        EXPECT_TRUE(voice.IsLooping());
        voice.Start();
        const std::vector<float> left = Channel(RenderEngine(engine_, 350), 2, 0);
        // Two passes are heard in both cases. With the flag cleared, the seek after frame 99 is
        // the last one and the voice ends after frame 199.
        for (int i = 0; i < 200; i++)
            ASSERT_FLOAT_EQ(left[i], ramp[i % 100]) << i;
        if (clear)
        {
            EXPECT_EQ(counting.seeks, 1);
            EXPECT_TRUE(voice.AtEnd());
            EXPECT_FLOAT_EQ(left[200], 0.0f);
        }
        else
        {
            // 350 frames pass the end at 100, 200 and 300, so three seeks are the least; reading
            // ahead may add more.
            EXPECT_GE(counting.seeks, 3);
            EXPECT_FALSE(voice.AtEnd());
            // Output frame 349 is the 50th of the fourth pass.
            EXPECT_FLOAT_EQ(left[349], ramp[49]);
        }
        voice.Uninit();
    }
    // counting is gone after each pass, so the pointer must not be left aimed at it.
    counting_buffer = nullptr;
}

TEST_F(VoiceTest, EmptyBuffersEndAtOnceEvenWhenLooping)
{
    AudioBuffer empty;
    // A null pointer is accepted here because no frames are claimed; with one frame it would be
    // refused.
    ASSERT_EQ(empty.InitInPlace(MakeAudioBufferConfig(kSampleFormatFloat32, 1, 0, nullptr, kRate)),
              kSuccess);
    for (const bool looping : {false, true})
    {
        Sound voice;
        ASSERT_EQ(voice.InitFromDataSource(&engine_, &empty, kSoundFlagNone, nullptr), kSuccess);
        voice.SetLooping(looping);
        voice.Start();
        const std::vector<float> frames = RenderEngine(engine_, 512);
        // Starting over in a source without frames brings nothing to play, so looping must not
        // keep the voice waiting or the render going round for ever.
        EXPECT_TRUE(voice.AtEnd());
        EXPECT_EQ(Peak(frames), 0.0);
        voice.Uninit();
    }
}

TEST_F(VoiceTest, RestartAfterTheEndPlaysFromTheFirstFrame)
{
    level_.Init({0.25f, 0.5f, 0.75f}, kRate);
    ASSERT_EQ(
        voice_.InitFromDataSource(&engine_, &level_.buffer, kSoundFlagNoSpatialization, nullptr),
        kSuccess);
    voice_.Start();
    // Far more than the three frames of the source, so the voice has reached its end.
    RenderEngine(engine_, 64);
    ASSERT_TRUE(voice_.AtEnd());
    voice_.Start();
    // Checked before any rendering: Start itself clears the end state.
    EXPECT_FALSE(voice_.AtEnd());
    const std::vector<float> left = Channel(RenderEngine(engine_, 64), 2, 0);
    EXPECT_FLOAT_EQ(left[0], 0.25f);
    EXPECT_FLOAT_EQ(left[2], 0.75f);
    // The fourth frame is silent, so the second run ends like the first and does not loop.
    EXPECT_FLOAT_EQ(left[3], 0.0f);
}

TEST_F(VoiceTest, StoppedVoicesAreSilentAndKeepTheirPlace)
{
    level_.Init({0.1f, 0.2f, 0.3f, 0.4f}, kRate);
    ASSERT_EQ(
        voice_.InitFromDataSource(&engine_, &level_.buffer, kSoundFlagNoSpatialization, nullptr),
        kSuccess);
    // These 64 frames must not use up the source, which has only four; the checks below still find
    // its first sample.
    EXPECT_EQ(Peak(RenderEngine(engine_, 64)), 0.0);  // not started
    voice_.SetVolume(2.0f);
    voice_.Start();
    const std::vector<float> left = Channel(RenderEngine(engine_, 8), 2, 0);
    // Volumes above 1 amplify: 0.1 * 2 = 0.2 for the first frame and 0.4 * 2 = 0.8 for the last.
    EXPECT_FLOAT_EQ(left[0], 0.2f);
    EXPECT_FLOAT_EQ(left[3], 0.8f);
}

TEST_F(VoiceTest, BadSourcesAreRefused)
{
    AudioBuffer unset;  // no operations
    EXPECT_EQ(voice_.InitFromDataSource(&engine_, &unset, kSoundFlagNone, nullptr),
              kInvalidArguments);
    EXPECT_EQ(voice_.InitFromDataSource(&engine_, nullptr, kSoundFlagNone, nullptr),
              kInvalidArguments);
    // Never initialised. The buffer given with it is valid, so the refusal can only come from the
    // engine.
    Engine stopped;
    level_.Init({0.5f}, kRate);
    EXPECT_EQ(voice_.InitFromDataSource(&stopped, &level_.buffer, kSoundFlagNone, nullptr),
              kInvalidArguments);
}
}  // namespace
