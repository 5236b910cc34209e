// The engine over SDL's audio device.

#include "morv/sound/kit/engine.h"

#include <SDL2/SDL.h>

#include <algorithm>

namespace audio_kit
{
namespace
{
// Plays the node graph in one of three ways: SDL's callback renders it on the device thread, the
// caller renders it with no device, or the caller renders it into a queue that the callback
// empties. Init picks the way, and OpenDevice sets up graph and queue while the device is still
// paused, so no callback sees them half made. In the queued way both threads poll with short
// sleeps, and paced_stopping_ is what frees the callback from its wait. Uninit therefore raises
// that flag before it closes the device and takes down queue and graph only afterwards.
constexpr uint32_t kPacedQueueFrames = 4 * kDevicePeriodFrames;
constexpr int kPacedDrainMilliseconds = 2000;
}  // namespace

Result Engine::Init(const EngineConfig *config)
{
    // A repeated Init starts over: the old device is closed and the listener returns to its
    // defaults, even if this Init then fails.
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
    // Must precede OpenDevice, which picks the callback and decides whether to make the queue by
    // this flag.
    caller_paced_ = settings.caller_paced;
    const Result result = OpenDevice();
    if (result != kSuccess)
    {
        Uninit();
        return result;
    }
    initialised_ = true;
    // SDL opens a device paused, so the first callback can come only from here on, with the graph
    // ready.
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
    wanted.callback = caller_paced_ ? PacedDeviceCallback : DeviceCallback;
    wanted.userdata = this;
    SDL_AudioSpec obtained = {};
    // SDL converts to the hardware's format and channels; only its rate is taken as it is.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0)
        return kError;
    // The graph runs at the rate SDL granted: if 48000 was wanted and 44100 obtained, rendering at
    // 48000 would play slow and low.
    if (graph_.Init(kDeviceChannels, static_cast<uint32_t>(obtained.freq)) != kSuccess)
        return kError;
    if (caller_paced_)
    {
        // The device thread never touches the graph: the graph keeps its own lock.
        paced_stopping_.store(false, std::memory_order_release);
        paced_scratch_.assign(size_t{kDevicePeriodFrames} * kDeviceChannels, 0.0f);
        if (paced_queue_.Init(kSampleFormatFloat32, kDeviceChannels, kPacedQueueFrames,
                              static_cast<uint32_t>(obtained.freq)) != kSuccess)
            return kError;
        return kSuccess;
    }
    // SDL holds the device lock during a callback, so sharing it keeps other graph users out while
    // DeviceCallback renders. A paced callback waits with that lock held, so a graph sharing it
    // would block the very rendering the callback waits for.
    graph_.UseDeviceLock(device_);
    return kSuccess;
}

void Engine::Uninit()
{
    if (device_ != 0)
    {
        // Closing waits for a running callback, and a paced one may be waiting for frames, so the
        // stop flag has to be raised first.
        if (caller_paced_)
            DrainPacedQueue();
        SDL_CloseAudioDevice(device_);  // waits for the device thread to end
        device_ = 0;
    }
    if (caller_paced_)
    {
        paced_queue_.Uninit();
        caller_paced_ = false;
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
    // SDL gives the length in bytes; a stereo float frame takes 8, so 16384 bytes are 2048 frames.
    const uint64_t frames = static_cast<uint64_t>(length) / (sizeof(float) * kDeviceChannels);
    self->graph_.Render(reinterpret_cast<float *>(stream), frames);
}

void Engine::RenderFrames(float *out, uint64_t frame_count)
{
    // Runs outside SDL's callback, where no lock is held yet, hence RenderLocked and not Render.
    graph_.RenderLocked(out, frame_count);
}

void Engine::PacedDeviceCallback(void *engine, Uint8 *stream, int length)
{
    Engine *self = static_cast<Engine *>(engine);
    self->callbacks_.fetch_add(1, std::memory_order_relaxed);
    const uint32_t frames = static_cast<uint32_t>(length) / (sizeof(float) * kDeviceChannels);
    float *out = reinterpret_cast<float *>(stream);
    uint32_t done = 0;
    // Every frame the device plays is one the caller rendered: the device waits for them.
    while (done < frames && !self->paced_stopping_.load(std::memory_order_acquire))
    {
        // A read may be short: with 2048 frames wanted and 500 queued, the next read asks for 1548
        // and writes from sample 1000.
        done += self->paced_queue_.Read(out + size_t{done} * kDeviceChannels, frames - done);
        if (done < frames)
            SDL_Delay(1);
    }
    std::fill(out + size_t{done} * kDeviceChannels, out + size_t{frames} * kDeviceChannels,
              0.0f);
}

// Only raises the flag and waits for nothing. The callback tests it before each read, so it fills
// the rest of its buffer with silence and leaves queued frames unplayed.
void Engine::StopPacing()
{
    if (caller_paced_)
        paced_stopping_.store(true, std::memory_order_release);
}

void Engine::RenderForDevice(uint64_t frame_count)
{
    if (!caller_paced_ || device_ == 0 || paced_stopping_.load(std::memory_order_acquire))
        return;
    while (frame_count > 0)
    {
        // A block never exceeds the scratch buffer or the 8192-frame queue, so the wait below can
        // be met: 5000 frames go out as 2048, 2048 and 904.
        const uint32_t block =
            static_cast<uint32_t>(std::min<uint64_t>(frame_count, kDevicePeriodFrames));
        // Waiting for room for the whole block lets Write take it in one piece; meanwhile the
        // callback can only add room.
        while (paced_queue_.AvailableToWrite() < block)
            SDL_Delay(1);
        graph_.RenderLocked(paced_scratch_.data(), block);
        paced_queue_.Write(paced_scratch_.data(), block);
        frame_count -= block;
    }
}

// Called while the device is open, since only its callback empties the queue. The limit counts
// sleeps of at least 1 ms, so a device that has stopped reading holds up Uninit for about two
// seconds, not for good.
void Engine::DrainPacedQueue()
{
    // What was rendered is played out (a queue lasts well under a second), then the device
    // stops waiting.
    for (int waited = 0; paced_queue_.AvailableToRead() > 0 && waited < kPacedDrainMilliseconds;
         waited++)
        SDL_Delay(1);
    paced_stopping_.store(true, std::memory_order_release);
}

namespace
{
// Each component is atomic on its own, not the vector: a reader on another thread may get x from
// one call and y from the one before.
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
