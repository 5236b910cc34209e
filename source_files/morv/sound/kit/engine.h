// The audio engine: one output device and the node graph it pulls, plus the listener that
// spatial voices are heard from.
//
// Init with no configuration opens SDL's default output device in 32-bit float stereo at
// the device's own rate (48000 Hz when the driver states none) and starts pulling the graph
// from SDL's device thread; the callback renders the graph and allocates nothing. A
// configuration with no_device makes an engine without a device whose graph the caller
// renders (RenderFrames): tests and benchmarks use it. A caller-paced configuration opens the
// device but renders nothing on its thread: the caller renders the graph (RenderForDevice)
// into a queue the device plays back, each thread waiting for the other, so that what the
// device writes is a function of what the caller rendered alone, whatever the timing.
//
// Threads: Init and Uninit on the main thread. Uninit closes the device first, so no
// callback runs once it returns. The listener setters are safe while the device runs.

#pragma once

#include <SDL2/SDL_audio.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "morv/sound/kit/node_graph.h"
#include "morv/sound/kit/pcm_ring_buffer.h"

namespace audio_kit
{
constexpr uint32_t kDefaultSampleRate = 48000;  // when the device states no rate of its own
constexpr uint32_t kDeviceChannels = 2;         // the device is always opened in stereo
constexpr uint32_t kDevicePeriodFrames = 2048;  // about 43 ms at 48000 Hz

struct EngineConfig
{
    bool no_device = false;
    uint32_t channels = kDeviceChannels;  // for engines without a device
    uint32_t sample_rate = 0;             // 0: the device's own
    bool caller_paced = false;            // the caller renders for the device
};

struct Vector3
{
    float x = 0, y = 0, z = 0;
};

class Engine
{
public:
    // kError when SDL's audio cannot start or no device opens, kInvalidArguments for a bad
    // configuration. A failed Init leaves the engine uninitialised.
    Result Init(const EngineConfig *config);
    void Uninit();  // idempotent

    bool IsInitialised() const { return initialised_; }
    bool HasDevice() const { return device_ != 0; }
    uint32_t GetSampleRate() const { return graph_.SampleRate(); }
    uint32_t GetChannels() const { return graph_.Channels(); }
    NodeGraph *GetNodeGraph() { return &graph_; }
    Node *GetEndpoint() { return graph_.Endpoint(); }

    // Renders frames of the graph into out, for an engine without a device.
    void RenderFrames(float *out, uint64_t frame_count);
    // A caller-paced engine: renders frames of the graph into the device's queue, waiting
    // while the queue is full. Nothing for other engines.
    void RenderForDevice(uint64_t frame_count);
    bool IsCallerPaced() const { return caller_paced_; }
    // A caller-paced engine's device stops waiting for frames (it plays silence from here on)
    // and RenderForDevice renders nothing more, so that whatever takes SDL's audio lock next,
    // a fatal error's shutdown among them, does not wait for a device that waits for frames.
    void StopPacing();

    // The listener: index 0 only (others are ignored). The direction is where the listener
    // looks; a zero or non-finite direction is heard as the default, looking along -z.
    void SetListenerPosition(uint32_t index, float x, float y, float z);
    void SetListenerDirection(uint32_t index, float x, float y, float z);
    // The listener's up vector, (0, 1, 0) by default; (0, -1, 0) mirrors left and right.
    void SetListenerWorldUp(uint32_t index, float x, float y, float z);
    Vector3 ListenerPosition() const;
    Vector3 ListenerDirection() const;
    Vector3 ListenerWorldUp() const;

    // How many times the device callback has run (for checks that none runs after Uninit).
    uint64_t CallbackCount() const { return callbacks_.load(std::memory_order_relaxed); }

private:
    static void DeviceCallback(void *engine, Uint8 *stream, int length);
    static void PacedDeviceCallback(void *engine, Uint8 *stream, int length);
    Result OpenDevice();
    void DrainPacedQueue();

    NodeGraph graph_;
    SDL_AudioDeviceID device_ = 0;
    bool initialised_ = false;
    bool audio_subsystem_started_ = false;
    std::atomic<float> listener_position_[3] = {{0.0f}, {0.0f}, {0.0f}};
    std::atomic<float> listener_direction_[3] = {{0.0f}, {0.0f}, {-1.0f}};
    std::atomic<float> listener_up_[3] = {{0.0f}, {1.0f}, {0.0f}};
    std::atomic<uint64_t> callbacks_{0};
    bool caller_paced_ = false;
    PcmRingBuffer paced_queue_;            // rendered frames the device has yet to play
    std::vector<float> paced_scratch_;     // one block of rendered frames
    std::atomic<bool> paced_stopping_{false};  // the device stops waiting for frames
};
}  // namespace audio_kit
