// Voices made, started, re-routed, stopped and uninitialised from the main thread while the
// device thread pulls the graph, each voice's samples freed right after its uninit. Under
// the address and thread sanitizers this shows the device thread never reads a voice or its
// samples once Uninit has returned.

#include <gtest/gtest.h>

#include <memory>

#include "morv/core/settings.h"
#include "morv/sound/audio_graph.h"
#include "morv/sound/audio_test_support.h"

namespace
{
TEST(VoiceStressTest, TenThousandVoiceCyclesWhileTheDeviceRuns)
{
    DiskCapture capture;
    capture.Start();
    ASSERT_FALSE(no_sound);
    audio_kit::Node *const routes[] = {&sound_effect_group, &submerged_delay_node,
                                       &vacuum_lowpass_node, &reverb_node};
    const uint64_t callbacks_before = audio_engine.CallbackCount();
    for (int cycle = 0; cycle < 10000; cycle++)
    {
        const size_t frames = 64 + (cycle % 7) * 97;
        std::unique_ptr<std::vector<float>> samples(new std::vector<float>(frames, 0.25f));
        std::unique_ptr<audio_kit::AudioBuffer> buffer(new audio_kit::AudioBuffer);
        ASSERT_EQ(buffer->InitInPlace(audio_kit::MakeAudioBufferConfig(
                      audio_kit::kSampleFormatFloat32, 1, frames, samples->data(),
                      cycle % 2 == 0 ? 11025 : 48000)),
                  audio_kit::kSuccess);
        std::unique_ptr<audio_kit::Sound> voice(new audio_kit::Sound);
        ASSERT_EQ(voice->InitFromDataSource(&audio_engine, buffer.get(), audio_kit::kSoundFlagNone,
                                            nullptr),
                  audio_kit::kSuccess);
        voice->AttachOutputBus(0, routes[cycle % 4], 0);
        voice->SetPosition(static_cast<float>(cycle % 100), 0.0f, -10.0f);
        voice->SetAttenuationModel(audio_kit::kAttenuationExponential);
        voice->SetMinDistance(160.0f);
        voice->SetMaxDistance(4000.0f);
        voice->SetLooping(cycle % 3 == 0);
        voice->SetVolume(0.5f);
        voice->Start();
        voice->AttachOutputBus(0, routes[(cycle + 1) % 4], 0);
        audio_engine.SetListenerPosition(0, 0.0f, static_cast<float>(cycle % 10), 0.0f);
        if (cycle % 5 == 0)
            voice->Stop();
        voice->Uninit();
        samples.reset();  // freed at once, as the channel code does
        buffer.reset();
        voice.reset();
    }
    EXPECT_TRUE(capture.WaitForFrames(capture.FramesCaptured() + 4096));
    EXPECT_GT(audio_engine.CallbackCount(), callbacks_before);
}
}  // namespace
