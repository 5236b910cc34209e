// The node graph: nodes whose output bus feeds the input bus of another node, ending in the
// graph's endpoint, which the device pulls.
//
// Every node has at most one input bus (bus 0), which sums the outputs of all nodes attached
// to it, and one output bus (bus 0), attached to at most one input bus. Pulling the endpoint
// pulls the whole tree once per block of at most kBlockFrames frames; each node then runs its
// process operation over its summed input and scales its output by its output volume. A
// node with an input bus but nothing audible on it is skipped (silent) unless its operations
// ask for continuous processing, which lets a reverb or echo tail ring out.
//
// Threads: nodes are made, attached, detached and uninitialised on the main thread; the
// device thread pulls. Structural changes take the graph's lock, which the device thread
// holds while it renders, so once AttachOutputBus, DetachOutputBus or UninitNode returns,
// the device thread no longer reads the old links (an uninitialised node can be freed at
// once). Output volumes are atomic and may be set at any time. Pulling allocates nothing:
// each node's buffers are made when it is initialised.

#pragma once

#include <SDL2/SDL_audio.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "morv/sound/kit/audio_format.h"

namespace audio_kit
{
constexpr uint32_t kBlockFrames = 512;  // the most frames a process call is given

class Node;
class NodeGraph;

enum NodeFlag
{
    kNodeFlagNone = 0,
    kNodeFlagContinuousProcessing = 1,  // processed even when nothing is heard on its input
};

// A node type. process gets one input bus (frames_in[0], null for a node without input
// bus) and one output bus (frames_out[0]); frame_count_in[0] and frame_count_out[0] hold the
// frame count, equal for both buses; a process that sets frame_count_out[0] to 0 is silent
// (a stopped voice), otherwise it fills every frame. It runs on the device thread and must not
// block or allocate.
struct NodeOperations
{
    void (*process)(Node *node, const float **frames_in, uint32_t *frame_count_in,
                    float **frames_out, uint32_t *frame_count_out);
    uint32_t input_bus_count;   // 0 or 1
    uint32_t output_bus_count;  // 1
    uint32_t flags;             // NodeFlag bits
};

struct NodeConfig
{
    const NodeOperations *operations = nullptr;
    uint32_t input_channels = 0;  // 0 when the type has no input bus
    uint32_t output_channels = 0;
};

NodeConfig MakeNodeConfig(const NodeOperations *operations, uint32_t input_channels,
                          uint32_t output_channels);

class Node
{
public:
    // Base initialisation in a graph: kInvalidArguments for a missing graph, configuration
    // or process operation, a bus count other than 0..1 inputs and 1 output, or a channel
    // count of 0 or above kMaximumChannels. The node starts detached, at volume 1.
    Result InitNode(NodeGraph *graph, const NodeConfig &config);
    // Detaches the node and every node attached to it; idempotent.
    void UninitNode();

    // Links output bus 0 to input bus 0 of the target, replacing the old link. Refused with
    // kInvalidArguments for another bus, an uninitialised node or target, a target of
    // another graph or without input bus, unequal channel counts, or a link that would make
    // a loop.
    Result AttachOutputBus(uint32_t output_bus, Node *target, uint32_t target_input_bus);
    Result DetachOutputBus(uint32_t output_bus);

    void SetOutputVolume(float volume) { volume_.store(volume, std::memory_order_relaxed); }
    float OutputVolume() const { return volume_.load(std::memory_order_relaxed); }

    bool IsInitialised() const { return graph_ != nullptr; }
    NodeGraph *Graph() const { return graph_; }
    uint32_t InputChannels() const { return input_channels_; }
    uint32_t OutputChannels() const { return output_channels_; }
    Node *AttachedTo() const { return parent_; }  // main thread

    // Device thread (graph locked): renders frame_count <= kBlockFrames frames and returns
    // the node's output, or null when it was silent and not processed.
    const float *Pull(uint32_t frame_count);

private:
    void DetachLocked();

    NodeGraph *graph_ = nullptr;
    const NodeOperations *operations_ = nullptr;
    uint32_t input_channels_ = 0;
    uint32_t output_channels_ = 0;
    std::atomic<float> volume_{1.0f};
    Node *parent_ = nullptr;       // whose input bus this output feeds
    Node *first_input_ = nullptr;  // nodes feeding this input bus
    Node *next_input_ = nullptr;   // the next node feeding the parent's input bus
    std::vector<float> input_;
    std::vector<float> output_;
};

// The graph of one engine: its endpoint, channel count, rate and lock.
class NodeGraph
{
public:
    // kInvalidArguments for 0 or more than kMaximumChannels channels or a rate of 0.
    Result Init(uint32_t channels, uint32_t sample_rate);
    // Detaches everything from the endpoint. Nodes still initialised in it must not be used
    // afterwards except to be initialised again.
    void Uninit();

    Node *Endpoint() { return &endpoint_; }
    uint32_t Channels() const { return channels_; }
    uint32_t SampleRate() const { return sample_rate_; }

    // From now on the lock is the device's own (SDL holds it around the device callback);
    // 0 goes back to the graph's mutex for renders that the caller drives.
    void UseDeviceLock(SDL_AudioDeviceID device) { device_ = device; }
    void Lock();
    void Unlock();

    // Renders frame_count frames of the endpoint into out (interleaved float, the graph's
    // channel count). The caller holds the lock: the device callback, or RenderLocked.
    void Render(float *out, uint64_t frame_count);
    // Takes the lock around Render: for graphs no device pulls (tests, benchmarks).
    void RenderLocked(float *out, uint64_t frame_count);

private:
    Node endpoint_;
    uint32_t channels_ = 0;
    uint32_t sample_rate_ = 0;
    SDL_AudioDeviceID device_ = 0;
    std::mutex mutex_;
};

// Lock guard over a graph's lock.
class GraphLock
{
public:
    explicit GraphLock(NodeGraph *graph) : graph_(graph) { graph_->Lock(); }
    ~GraphLock() { graph_->Unlock(); }
    GraphLock(const GraphLock &) = delete;
    GraphLock &operator=(const GraphLock &) = delete;

private:
    NodeGraph *graph_;
};
}  // namespace audio_kit
