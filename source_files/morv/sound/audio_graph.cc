// Audio engine start-up and shutdown, and the audio graph.

#include "morv/sound/audio_graph.h"

#include <SDL2/SDL_error.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kri/error_output_capture.h"
#include "kri/message.h"
#include "morv/core/argument_list.h"
#include "morv/core/settings.h"
#include "morv/core/system.h"
#include "morv/sound/sound_data.h"

audio_kit::Engine audio_engine;
int engine_sample_rate = 0;
audio_kit::SoundGroup sound_effect_group;
audio_kit::SoundGroup music_group;
audio_kit::DelayNode submerged_delay_node;
audio_kit::LowPassNode submerged_lowpass_node;
audio_kit::LowPassNode vacuum_lowpass_node;
ReverbNode reverb_node;

AudioGraphSeams audio_graph_seams = {};

ConsoleVariable sound_effect_volume("sound_effect_volume", "0.15", kConsoleVariableFlagArchive);
ConsoleVariable music_volume("music_volume", "0.15", kConsoleVariableFlagArchive);

namespace
{
constexpr uint32_t kLowPassOrder = 2;
constexpr uint32_t kReverbChannels = 2;
constexpr uint64_t kTicsPerSecond = 35;

void BuildEffectNodes(uint32_t channels)
{
    audio_kit::NodeGraph *graph = audio_engine.GetNodeGraph();
    const uint32_t rate = static_cast<uint32_t>(engine_sample_rate);

    // 7: the echo under water, heard through the low-pass below.
    const uint32_t delay_frames =
        static_cast<uint32_t>(engine_sample_rate * kSubmergedDelaySeconds);
    submerged_delay_node.Init(
        graph, audio_kit::MakeDelayNodeConfig(channels, rate, delay_frames, kSubmergedDelayDecay));
    // 8: the muffling under water.
    submerged_lowpass_node.Init(
        graph, audio_kit::MakeLowPassNodeConfig(channels, rate, kSubmergedCutoff, kLowPassOrder));
    submerged_lowpass_node.AttachOutputBus(0, &sound_effect_group, 0);
    submerged_delay_node.AttachOutputBus(0, &submerged_lowpass_node, 0);
    // 9: the thin air of a vacuum.
    vacuum_lowpass_node.Init(
        graph, audio_kit::MakeLowPassNodeConfig(channels, rate, kVacuumCutoff, kLowPassOrder));
    vacuum_lowpass_node.AttachOutputBus(0, &sound_effect_group, 0);
    // 10: the reverb. The device is opened in stereo, so its 2 channels fit the graph.
    const ReverbNodeConfig reverb_config = MakeReverbNodeConfig(kReverbChannels, rate);
    InitReverbNode(graph, &reverb_config, nullptr, &reverb_node);
    reverb_node.AttachOutputBus(0, &sound_effect_group, 0);
}

bool IsCapturedPlanRun()
{
    const char *const driver = std::getenv("SDL_AUDIODRIVER");
    return FindArgument("testplan") > 0 && driver != nullptr && std::strcmp(driver, "disk") == 0;
}

uint64_t paced_passes = 0;  // main-loop passes rendered so far

// Starts the engine; without a device, device_failure says why. The sound library's back
// ends print their own lines to standard error while they look for a device (eight of them
// on a machine without one): those are held back until the outcome is known. With a device
// they go out as they were; without one they go to the debug file, and the log says once
// that the game runs silent.
bool OpenAudioEngine(const audio_kit::EngineConfig &config, std::string *device_failure)
{
    ErrorOutputCapture device_messages;
    const bool capturing = device_messages.Start();
    const bool started = audio_engine.Init(&config) == audio_kit::kSuccess;
    const std::string held_back = capturing ? device_messages.Finish() : std::string();
    if (started)
    {
        std::fputs(held_back.c_str(), stderr);
        return true;
    }
    if (!held_back.empty())
        PrintDebug("StartupSound: the audio device search said:\n%s", held_back.c_str());
    *device_failure = SDL_GetError();
    return false;
}
}  // namespace

void RenderPacedAudioPass()
{
    if (no_sound || !audio_engine.IsCallerPaced())
        return;
    // A tic's worth of frames, the fractions carried over: 1371 or 1372 at 48000 Hz.
    const uint64_t rate = static_cast<uint64_t>(engine_sample_rate);
    const uint64_t frames =
        (paced_passes + 1) * rate / kTicsPerSecond - paced_passes * rate / kTicsPerSecond;
    paced_passes++;
    audio_engine.RenderForDevice(frames);
}

void StopPacedAudio()
{
    if (!no_sound)
        audio_engine.StopPacing();
}

void StartupAudio()
{
    // 1
    if (no_sound)
        return;
    // 2
    audio_kit::EngineConfig config;
    config.caller_paced = IsCapturedPlanRun();
    std::string device_failure;
    bool started = OpenAudioEngine(config, &device_failure);
    if (started)
    {
        // 3
        engine_sample_rate = static_cast<int>(audio_engine.GetSampleRate());
        const uint32_t channels = audio_engine.GetChannels();
        // 4
        if (sound_effect_group.Init(&audio_engine, 0, nullptr) != audio_kit::kSuccess)
        {
            audio_engine.Uninit();
            started = false;
        }
        else
        {
            // 5
            sound_effect_group.SetVolume(sound_effect_volume.float_value_ *
                                         kSoundEffectVolumeScale);
            // 6
            if (music_group.Init(&audio_engine, 0, nullptr) != audio_kit::kSuccess)
            {
                PrintMessage("StartupSound: Unable to initialize music engine!\n");
                no_music = true;
            }
            else
            {
                music_group.SetVolume(music_volume.float_value_);
            }
            // 7 to 10; their results are not tested: SoundEffectRoute steps around a node
            // that did not start.
            BuildEffectNodes(channels);
            // 11
            PrintMessage("StartupSound: Success @ %d Hz, %d channels\n", engine_sample_rate,
                         static_cast<int>(channels));
            return;
        }
    }
    // 12. Without an engine there is no music group either: music is off too.
    PrintMessage("StartupSound: Unable to initialize sound engine!\n");
    if (!device_failure.empty())
        PrintMessage("StartupSound: No audio device (%s): the game runs silent.\n",
                     device_failure.c_str());
    no_sound = true;
    no_music = true;
}

void ShutdownSound()
{
    if (no_sound)
        return;
    FreeSoundEffectChannels();
    FlushSoundCache();
    if (!no_music)
        music_group.Uninit();
    sound_effect_group.Uninit();
    audio_engine.Uninit();
}

void ShutdownAudio()
{
    if (!no_sound)
        ShutdownSound();
    // Without a device the sounds were still read in: their samples go here.
    FlushSoundCache();
    no_sound = true;
}

void BindSystemAudio()
{
    system_audio_seams.start_system_audio = StartupAudio;
    system_audio_seams.stop_system_audio_pacing = StopPacedAudio;
}

void FreeSoundEffectChannels()
{
    if (audio_graph_seams.free_sound_effect_channels != nullptr)
        audio_graph_seams.free_sound_effect_channels();
}

uint32_t SubmergedDelayFrames(int sample_rate)
{
    return static_cast<uint32_t>(static_cast<float>(sample_rate) * kSubmergedDelaySeconds);
}

audio_kit::Node *SoundEffectRoute(audio_kit::Node *wanted)
{
    if (wanted != nullptr && wanted->IsInitialised() && wanted->AttachedTo() != nullptr)
        return wanted;
    return &sound_effect_group;
}
