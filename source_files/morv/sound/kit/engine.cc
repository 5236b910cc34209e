// The engine over SDL's audio device.

#include "morv/sound/kit/engine.h"

#include <SDL2/SDL.h>

namespace audio_kit
{
Result Engine::Init(const EngineConfig *config)
{
    Uninit();
    const EngineConfig defaults;
    const EngineConfig &settings = config != nullptr ? *config : defaults;
    SetListenerPosition(0, 0.0f, 0.0f, 0.0f);
    SetListenerDirection(0, 0.0f, 0.0f, -1.0f);
    SetListenerWorldUp(0, 0.0f, 1.0f, 0.0f);
    if (settings.no_device)
    {
        const uint32_t rate = settings.sample_rate != 0 ? settings.sample_rate : kDefaultSampleRate;
        if (graph_.Init(settings.channels, rate) != kSuccess)
            return kInvalidArguments;
        initialised_ = true;
        return kSuccess;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return kError;
    audio_subsystem_started_ = true;
    const Result result = OpenDevice();
    if (result != kSuccess)
    {
        Uninit();
        return result;
    }
    initialised_ = true;
    SDL_PauseAudioDevice(device_, 0);
    return kSuccess;
}

Result Engine::OpenDevice()
{
    SDL_AudioSpec own = {};
    int rate = 0;
    if (SDL_GetDefaultAudioInfo(nullptr, &own, 0) == 0 && own.freq > 0)
        rate = own.freq;
    SDL_AudioSpec wanted = {};
    wanted.freq = rate > 0 ? rate : static_cast<int>(kDefaultSampleRate);
    wanted.format = AUDIO_F32SYS;
    wanted.channels = kDeviceChannels;
    wanted.samples = kDevicePeriodFrames;
    wanted.callback = DeviceCallback;
    wanted.userdata = this;
    SDL_AudioSpec obtained = {};
    // SDL converts to the hardware's format and channels; only its rate is taken as it is.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0)
        return kError;
    if (graph_.Init(kDeviceChannels, static_cast<uint32_t>(obtained.freq)) != kSuccess)
        return kError;
    graph_.UseDeviceLock(device_);
    return kSuccess;
}

void Engine::Uninit()
{
    if (device_ != 0)
    {
        SDL_CloseAudioDevice(device_);  // waits for the device thread to end
        device_ = 0;
    }
    graph_.UseDeviceLock(0);
    graph_.Uninit();
    if (audio_subsystem_started_)
    {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audio_subsystem_started_ = false;
    }
    initialised_ = false;
}

void Engine::DeviceCallback(void *engine, Uint8 *stream, int length)
{
    Engine *self = static_cast<Engine *>(engine);
    self->callbacks_.fetch_add(1, std::memory_order_relaxed);
    const uint64_t frames = static_cast<uint64_t>(length) / (sizeof(float) * kDeviceChannels);
    self->graph_.Render(reinterpret_cast<float *>(stream), frames);
}

void Engine::RenderFrames(float *out, uint64_t frame_count)
{
    graph_.RenderLocked(out, frame_count);
}

namespace
{
void StoreVector(std::atomic<float> (&vector)[3], float x, float y, float z)
{
    vector[0].store(x, std::memory_order_relaxed);
    vector[1].store(y, std::memory_order_relaxed);
    vector[2].store(z, std::memory_order_relaxed);
}

Vector3 LoadVector(const std::atomic<float> (&vector)[3])
{
    Vector3 loaded;
    loaded.x = vector[0].load(std::memory_order_relaxed);
    loaded.y = vector[1].load(std::memory_order_relaxed);
    loaded.z = vector[2].load(std::memory_order_relaxed);
    return loaded;
}
}  // namespace

void Engine::SetListenerPosition(uint32_t index, float x, float y, float z)
{
    if (index == 0)
        StoreVector(listener_position_, x, y, z);
}

void Engine::SetListenerDirection(uint32_t index, float x, float y, float z)
{
    if (index == 0)
        StoreVector(listener_direction_, x, y, z);
}

void Engine::SetListenerWorldUp(uint32_t index, float x, float y, float z)
{
    if (index == 0)
        StoreVector(listener_up_, x, y, z);
}

Vector3 Engine::ListenerWorldUp() const
{
    return LoadVector(listener_up_);
}

Vector3 Engine::ListenerPosition() const
{
    return LoadVector(listener_position_);
}

Vector3 Engine::ListenerDirection() const
{
    return LoadVector(listener_direction_);
}
}  // namespace audio_kit
