// The audio engine start-up and graph as the program builds them, heard through SDL's disk
// driver: what the device plays is read back from the capture file.

#include "morv/sound/audio_graph.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "morv/core/settings.h"
#include "morv/sound/audio_test_support.h"
#include "morv/test_support.h"

namespace
{
using audio_kit::kSoundFlagNoPitch;
using audio_kit::kSoundFlagNoSpatialization;
using audio_kit::kSuccess;

// The tests' buffers use the same rate the start-up test expects of the engine, 48000 Hz, so one
// buffer frame is one captured frame and frame counts can be compared directly.
constexpr uint32_t kRate = 48000;
// Without pitch or spatialization, a voice's level at the output depends on the nodes and groups
// it runs through, which is what the tests measure.
constexpr uint32_t kFlatVoice = kSoundFlagNoPitch | kSoundFlagNoSpatialization;

// Polls every 5 ms for at most 4000 tries, about 20 seconds, so a stalled device gives false
// instead of a hanging test.
bool WaitUntilAtEnd(const audio_kit::Sound &voice)
{
    for (int tries = 0; tries < 4000; tries++)
    {
        if (voice.AtEnd())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The volume settings are globals that outlive a test. They are set to 0.15 before and after each
// one, since the expected levels are worked out from that value and one test changes the music
// volume.
class AudioGraphTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sound_effect_volume.SetText("0.15");
        music_volume.SetText("0.15");
    }
    void TearDown() override
    {
        sound_effect_volume.SetText("0.15");
        music_volume.SetText("0.15");
    }

    // Plays each voice (made on its buffer, flat, into its node) to the end and returns the
    // capture from the first audible frame on, channel 0.
    std::vector<float> PlayToCapture(DiskCapture &capture, std::vector<OwnedBuffer *> buffers,
                                     std::vector<audio_kit::Node *> routes,
                                     uint64_t ring_frames = 0)
    {
        // The vector has its full size from the start, so no voice moves in memory after it is
        // initialised.
        std::vector<audio_kit::Sound> voices(buffers.size());
        for (size_t i = 0; i < voices.size(); i++)
        {
            EXPECT_EQ(voices[i].InitFromDataSource(&audio_engine, &buffers[i]->buffer, kFlatVoice,
                                                   nullptr),
                      kSuccess);
            // The voice is made without a group and then attached to the node under test, so each
            // voice can take its own route.
            EXPECT_EQ(voices[i].AttachOutputBus(0, routes[i], 0), kSuccess);
        }
        {
            // Started together, in one block of the device.
            audio_kit::GraphLock lock(audio_engine.GetNodeGraph());
            for (audio_kit::Sound &voice : voices)
                voice.Start();
        }
        for (audio_kit::Sound &voice : voices)
            EXPECT_TRUE(WaitUntilAtEnd(voice));
        // The voices go while the engine still runs, so whatever is heard afterwards comes from
        // the nodes alone. They must be gone before ShutdownAudio takes the engine down.
        for (audio_kit::Sound &voice : voices)
            voice.Uninit();
        // Counts from the frames captured by now: ring_frames leaves room for echoes or a tail,
        // and four more device blocks cover sound that is mixed but not yet written.
        capture.WaitForFrames(capture.FramesCaptured() + ring_frames + 4 * kBlockOfDevice);
        // Audio is shut down before the file is read, so the capture no longer grows. Callers
        // therefore can't use the running engine after this helper returns.
        ShutdownAudio();
        const std::vector<float> left = Channel(capture.Read(), 2, 0);
        const long first = FirstAbove(left, 1e-9f);
        // A silent capture gives a negative index. That fails the test here, and the empty vector
        // returned below avoids building a range from before the start.
        EXPECT_GE(first, 0);
        return first < 0 ? std::vector<float>()
                         : std::vector<float>(left.begin() + first, left.end());
    }

    static constexpr uint64_t kBlockOfDevice = audio_kit::kDevicePeriodFrames;
};

TEST_F(AudioGraphTest, StartupReportsTheDeviceAndBuildsTheGraph)
{
    MessageCapture messages;
    DiskCapture capture;
    capture.Start();
    EXPECT_EQ(messages.Text(), "StartupSound: Success @ 48000 Hz, 2 channels\n");
    ASSERT_FALSE(no_sound);
    EXPECT_FALSE(no_music);
    EXPECT_EQ(engine_sample_rate, 48000);
    EXPECT_EQ(audio_engine.GetChannels(), 2u);
    // Effects play at half their setting, 0.15 * 0.5 = 0.075, while music takes its setting
    // unchanged.
    EXPECT_FLOAT_EQ(sound_effect_group.Volume(), 0.075f);
    EXPECT_FLOAT_EQ(music_group.Volume(), 0.15f);
    EXPECT_EQ(sound_effect_group.AttachedTo(), audio_engine.GetEndpoint());
    EXPECT_EQ(music_group.AttachedTo(), audio_engine.GetEndpoint());
    // Submerged sound passes through the delay, then the low-pass, then the effect group, so the
    // group's volume applies to the echoes as well.
    EXPECT_EQ(submerged_delay_node.AttachedTo(), &submerged_lowpass_node);
    EXPECT_EQ(submerged_lowpass_node.AttachedTo(), &sound_effect_group);
    EXPECT_EQ(vacuum_lowpass_node.AttachedTo(), &sound_effect_group);
    EXPECT_EQ(reverb_node.AttachedTo(), &sound_effect_group);
    EXPECT_EQ(reverb_node.InputChannels(), 2u);
    // The device really runs: the capture grows.
    EXPECT_TRUE(capture.WaitForFrames(48000));
}

TEST_F(AudioGraphTest, SoundEffectGroupPlaysAtItsVolumeAndPitch)
{
    DiskCapture capture;
    capture.Start();
    ASSERT_FALSE(no_sound);
    OwnedBuffer tone;
    tone.Init(MakeSine(1000.0, 0.5, kRate, kRate), kRate);
    const std::vector<float> heard = PlayToCapture(capture, {&tone}, {&sound_effect_group});
    ASSERT_GE(heard.size(), size_t{kRate});
    // Skips the first 0.1 s and keeps 0.8 s, frames 4800 to 43199 of at least 48000. Both ends of
    // the tone stay out, and 1000 Hz fits exactly 800 cycles into the window.
    const std::vector<float> middle(heard.begin() + 4800, heard.begin() + 4800 + 38400);
    // A sine's RMS is its amplitude over the square root of 2: 0.5 * 0.075 / 1.414 is about
    // 0.0265, with 1% allowed.
    EXPECT_NEAR(Rms(middle), 0.5 * 0.075 / std::sqrt(2.0), 0.5 * 0.075 / std::sqrt(2.0) * 0.01);
    EXPECT_NEAR(PeakFrequency(middle, kRate, 200.0, 5000.0, 5.0), 1000.0, 5.0);
}

TEST_F(AudioGraphTest, MusicGroupFollowsMusicVolumeAndBothGroupsSum)
{
    // Set before the start-up, which is where the music group gets its volume.
    music_volume.SetText("0.3");
    DiskCapture capture;
    capture.Start();
    ASSERT_FALSE(no_sound);
    EXPECT_FLOAT_EQ(music_group.Volume(), 0.3f);
    OwnedBuffer effect, music;
    effect.Init(MakeSine(1000.0, 0.5, kRate, kRate), kRate);
    music.Init(MakeSine(500.0, 0.5, kRate, kRate), kRate);
    const std::vector<float> heard =
        PlayToCapture(capture, {&effect, &music}, {&sound_effect_group, &music_group});
    ASSERT_GE(heard.size(), size_t{kRate});
    const std::vector<float> middle(heard.begin() + 4800, heard.begin() + 4800 + 38400);
    // The two tones differ in frequency, so each group's share can be measured within the sum:
    // 0.0375 for the effect and 0.15 for the music.
    EXPECT_NEAR(ToneAmplitude(middle, 1000.0, kRate), 0.5 * 0.075, 0.5 * 0.075 * 0.01);
    EXPECT_NEAR(ToneAmplitude(middle, 500.0, kRate), 0.5 * 0.3, 0.5 * 0.3 * 0.01);
}

TEST_F(AudioGraphTest, SubmergedDelayEchoesAfterItsDelayWithItsDecay)
{
    DiskCapture capture;
    capture.Start();
    ASSERT_FALSE(no_sound);
    const long delay = SubmergedDelayFrames(engine_sample_rate);
    ASSERT_EQ(delay, 7200);
    OwnedBuffer impulse;
    // A single frame of sound, so everything heard later is the work of the nodes.
    impulse.Init({1.0f}, kRate);
    // Rings for 4 * 7200 = 28800 frames, enough for the third window below, which ends at 2 * 7200
    // + 1000 = 15400.
    const std::vector<float> heard =
        PlayToCapture(capture, {&impulse}, {&submerged_delay_node}, 4 * delay);
    ASSERT_GT(heard.size(), size_t(3 * delay + 1000));
    // The low-pass behind the delay shapes each echo alike; the echoes sit delay frames
    // apart, the first at the level of the sound itself, then 0.15 of the one before.
    const std::vector<float> first(heard.begin(), heard.begin() + 1000);
    const std::vector<float> second(heard.begin() + delay, heard.begin() + delay + 1000);
    const std::vector<float> third(heard.begin() + 2 * delay, heard.begin() + 2 * delay + 1000);
    const std::vector<float> between(heard.begin() + 2000, heard.begin() + delay - 1);
    EXPECT_LT(Peak(between), Peak(first) * 1e-3);
    // The search starts at frame 2000, past the first sound's filtered tail, and must find the
    // next one exactly 7200 frames after the first.
    EXPECT_EQ(FirstAbove(heard, 1e-9f, 2000), delay);
    EXPECT_NEAR(Peak(second) / Peak(first), 1.0, 1e-3);
    EXPECT_NEAR(Peak(third) / Peak(second), 0.15, 1e-3);
}

TEST_F(AudioGraphTest, LowPassNodesDampHighTones)
{
    DiskCapture capture;
    capture.Start();
    ASSERT_FALSE(no_sound);
    OwnedBuffer low, high, vacuum;
    low.Init(MakeSine(200.0, 0.5, kRate, kRate), kRate);
    high.Init(MakeSine(4000.0, 0.5, kRate, kRate), kRate);
    vacuum.Init(MakeSine(1000.0, 0.5, kRate, kRate), kRate);
    // All three tones play at once and are told apart by frequency. The low and high ones share
    // the submerged filter, so their ratio shows its damping.
    const std::vector<float> heard =
        PlayToCapture(capture, {&low, &high, &vacuum},
                      {&submerged_lowpass_node, &submerged_lowpass_node, &vacuum_lowpass_node});
    ASSERT_GE(heard.size(), size_t{kRate});
    const std::vector<float> middle(heard.begin() + 4800, heard.begin() + 4800 + 38400);
    const double low_level = ToneAmplitude(middle, 200.0, kRate);
    const double high_level = ToneAmplitude(middle, 4000.0, kRate);
    const double vacuum_level = ToneAmplitude(middle, 1000.0, kRate);
    EXPECT_NEAR(low_level, 0.5 * 0.075, 0.5 * 0.075 * 0.05);
    // -20 dB is a tenth of the amplitude. The vacuum tone has no low partner, so it is compared
    // with its unfiltered level of 0.0375 and may reach at most 0.00375.
    EXPECT_LE(20.0 * std::log10(high_level / low_level), -20.0);
    EXPECT_LE(20.0 * std::log10(vacuum_level / (0.5 * 0.075)), -20.0);
}

TEST_F(AudioGraphTest, ReverbTailRingsOnAfterTheSoundIsGone)
{
    DiskCapture capture;
    capture.Start();
    ASSERT_FALSE(no_sound);
    OwnedBuffer burst;
    burst.Init(MakeSine(700.0, 0.5, kRate, kRate / 20), kRate);
    const std::vector<float> heard = PlayToCapture(capture, {&burst}, {&reverb_node}, 3 * kRate);
    // Nothing is attached to the reverb once the voice is uninitialised: only continuous
    // processing keeps the tail going, well past a second after the burst.
    const long last = LastAbove(heard, 1e-7f);
    // The burst lasts 48000 / 20 = 2400 frames, so the tail must still be audible after frame
    // 50400, a full second beyond its end.
    EXPECT_GT(last, static_cast<long>(kRate + kRate / 20));
}

TEST_F(AudioGraphTest, FailedDeviceTurnsSoundAndMusicOff)
{
    MessageCapture messages;
    DiskCapture capture;
    // SDL takes its audio driver from this variable, so an unknown name makes opening the device
    // fail.
    setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);
    capture.Start();
    // The start-up line, then once why: no device, so the game runs silent.
    EXPECT_EQ(messages.Text(),
              "StartupSound: Unable to initialize sound engine!\n"
              "StartupSound: No audio device (Audio target 'nosuchdriver' not available): the "
              "game runs silent.\n");
    EXPECT_TRUE(no_sound);
    EXPECT_TRUE(no_music);  // no music group exists to attach music to
    EXPECT_FALSE(audio_engine.IsInitialised());
    // Shutting down twice must also be harmless when the start-up never got a device.
    ShutdownAudio();
    ShutdownAudio();
    EXPECT_TRUE(no_sound);
    EXPECT_FALSE(TestPathExists(capture.Path()));
}

TEST_F(AudioGraphTest, NegatedSoundSwitchStartsNothing)
{
    MessageCapture messages;
    DiskCapture capture;
    no_sound = true;
    capture.Start();
    EXPECT_EQ(messages.Text(), "");
    EXPECT_FALSE(audio_engine.IsInitialised());
    EXPECT_FALSE(TestPathExists(capture.Path()));
}

TEST_F(AudioGraphTest, ShutdownStopsTheDeviceOnceAndForAll)
{
    DiskCapture capture;
    capture.Start();
    ASSERT_FALSE(no_sound);
    // Waits until the device has demonstrably played, so the unchanged counts below show a stop
    // and not a device that never ran.
    ASSERT_TRUE(capture.WaitForFrames(8 * audio_kit::kDevicePeriodFrames));
    ShutdownAudio();
    EXPECT_TRUE(no_sound);
    EXPECT_FALSE(audio_engine.IsInitialised());
    // Both counts are taken after the shutdown; a callback still running would raise them during
    // the 50 ms sleep.
    const uint64_t callbacks = audio_engine.CallbackCount();
    const uint64_t frames = capture.FramesCaptured();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(audio_engine.CallbackCount(), callbacks);
    EXPECT_EQ(capture.FramesCaptured(), frames);
    ShutdownAudio();  // the second does nothing
    EXPECT_TRUE(no_sound);
}

TEST_F(AudioGraphTest, UnusableEffectNodesRouteToTheSoundEffectGroup)
{
    DiskCapture capture;
    capture.Start();
    ASSERT_FALSE(no_sound);
    audio_kit::LowPassNode broken;
    // Init refuses this configuration with its 0.0, which leaves a node that can't be used. Its
    // route must fall back to the group, as for a null node, so the sound is still heard.
    EXPECT_NE(broken.Init(audio_engine.GetNodeGraph(),
                          audio_kit::MakeLowPassNodeConfig(2, kRate, 0.0, 2)),
              kSuccess);
    EXPECT_EQ(SoundEffectRoute(&broken), &sound_effect_group);
    EXPECT_EQ(SoundEffectRoute(nullptr), &sound_effect_group);
    EXPECT_EQ(SoundEffectRoute(&reverb_node), &reverb_node);
    EXPECT_EQ(SoundEffectRoute(&vacuum_lowpass_node), &vacuum_lowpass_node);
}

TEST(SubmergedDelayTest, DelayIsOneHundredFiftyMillisecondsOfFrames)
{
    EXPECT_EQ(SubmergedDelayFrames(48000), 7200u);
    EXPECT_EQ(SubmergedDelayFrames(44100), 6615u);
    // 22050 * 0.15 is 3307.5, so the part frame is dropped, not rounded up.
    EXPECT_EQ(SubmergedDelayFrames(22050), 3307u);
}
}  // namespace
