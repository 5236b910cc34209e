// Nodes, their attachments and the pull through the graph.

#include "morv/sound/kit/node_graph.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

namespace audio_kit
{
namespace
{
// Links nodes into a tree and renders it by recursion from the endpoint. InitNode makes a node's
// buffers and sets graph_, which marks it usable; AttachOutputBus, DetachOutputBus and UninitNode
// then edit the child lists under GraphLock. Render cuts a request into blocks and pulls the
// endpoint, and Pull in turn pulls the children, sums them into input_, runs the process operation
// and scales output_. A null from Pull means silence, which lets parents skip work and makes
// Render write zeros.
void PassThrough(Node *node, const float **frames_in, uint32_t *frame_count_in, float **frames_out,
                 uint32_t *frame_count_out)
{
    (void)frame_count_in;
    std::memcpy(frames_out[0], frames_in[0],
                size_t{frame_count_out[0]} * node->OutputChannels() * sizeof(float));
}

const NodeOperations kEndpointOperations = {PassThrough, 1, 1, kNodeFlagNone};

// Samples are summed and scaled in groups of this many, each group read whole before it is
// written, so the compiler can use vector instructions without asking whether the buffers
// overlap.
constexpr size_t kGroupSamples = 8;

// Twenty samples go as two groups of 8 and a tail of 4 single ones; ScaleSamples splits its work
// the same way.
void AddSamples(float *sum, const float *frames, size_t samples)
{
    size_t i = 0;
    for (; i + kGroupSamples <= samples; i += kGroupSamples)
    {
        float group[kGroupSamples];
        for (size_t j = 0; j < kGroupSamples; j++)
            group[j] = sum[i + j] + frames[i + j];
        for (size_t j = 0; j < kGroupSamples; j++)
            sum[i + j] = group[j];
    }
    for (; i < samples; i++)
        sum[i] += frames[i];
}

void ScaleSamples(float *samples_out, float volume, size_t samples)
{
    size_t i = 0;
    for (; i + kGroupSamples <= samples; i += kGroupSamples)
    {
        float group[kGroupSamples];
        for (size_t j = 0; j < kGroupSamples; j++)
            group[j] = samples_out[i + j] * volume;
        for (size_t j = 0; j < kGroupSamples; j++)
            samples_out[i + j] = group[j];
    }
    for (; i < samples; i++)
        samples_out[i] *= volume;
}
}  // namespace

NodeConfig MakeNodeConfig(const NodeOperations *operations, uint32_t input_channels,
                          uint32_t output_channels)
{
    NodeConfig config;
    config.operations = operations;
    config.input_channels = input_channels;
    config.output_channels = output_channels;
    return config;
}

// ---- Node ------------------------------------------------------------------------------

Result Node::InitNode(NodeGraph *graph, const NodeConfig &config)
{
    // Any old links belong to a graph that is gone or is being rebuilt: forget them.
    graph_ = nullptr;
    // Dropping the links here does not take the node out of its old parent's list, so a node still
    // attached in a live graph needs UninitNode first, as SoundGroup::Init does.
    parent_ = first_input_ = next_input_ = nullptr;
    const NodeOperations *operations = config.operations;
    if (graph == nullptr || operations == nullptr || operations->process == nullptr ||
        operations->input_bus_count > 1 || operations->output_bus_count != 1)
        return kInvalidArguments;
    const bool has_input = operations->input_bus_count == 1;
    if (config.output_channels == 0 || config.output_channels > kMaximumChannels ||
        (has_input && (config.input_channels == 0 || config.input_channels > kMaximumChannels)))
        return kInvalidArguments;
    // Past every check: a refused configuration leaves graph_ null, so the node reads as
    // uninitialised.
    operations_ = operations;
    input_channels_ = has_input ? config.input_channels : 0;
    output_channels_ = config.output_channels;
    volume_.store(1.0f, std::memory_order_relaxed);
    // Sized for a full block, 1024 floats for stereo, so Pull never has to grow them. A node
    // without an input bus gets an empty input_.
    input_.assign(size_t{kBlockFrames} * input_channels_, 0.0f);
    output_.assign(size_t{kBlockFrames} * output_channels_, 0.0f);
    graph_ = graph;
    return kSuccess;
}

void Node::UninitNode()
{
    if (graph_ == nullptr)
        return;
    {
        GraphLock lock(graph_);
        DetachLocked();
        for (Node *input = first_input_; input != nullptr;)
        {
            // Read before the link is cleared, or the walk would stop at the first child.
            Node *next = input->next_input_;
            input->parent_ = input->next_input_ = nullptr;
            input = next;
        }
        first_input_ = nullptr;
    }
    graph_ = nullptr;
}

// The caller holds the graph lock. Walking a pointer to the link, rather than to the node, lets
// the head of the list and a later entry be unhooked by the same assignment.
void Node::DetachLocked()
{
    if (parent_ == nullptr)
        return;
    Node **link = &parent_->first_input_;
    while (*link != nullptr && *link != this)
        link = &(*link)->next_input_;
    if (*link == this)
        *link = next_input_;
    parent_ = next_input_ = nullptr;
}

Result Node::AttachOutputBus(uint32_t output_bus, Node *target, uint32_t target_input_bus)
{
    if (graph_ == nullptr || target == nullptr || target->graph_ != graph_ || output_bus != 0 ||
        target_input_bus != 0 || target->operations_->input_bus_count != 1 ||
        target->input_channels_ != output_channels_)
        return kInvalidArguments;
    // Climbs from the target towards the root. If B already feeds A, attaching A to B meets A one
    // step above B and is refused; attaching a node to itself is caught on the first step. A loop
    // would make Pull recurse without end.
    for (const Node *above = target; above != nullptr; above = above->parent_)
        if (above == this)
            return kInvalidArguments;  // a loop
    // Detaching and relinking happen under one hold of the lock, so no block is rendered with the
    // node missing in between.
    GraphLock lock(graph_);
    DetachLocked();
    parent_ = target;
    next_input_ = target->first_input_;
    target->first_input_ = this;
    return kSuccess;
}

Result Node::DetachOutputBus(uint32_t output_bus)
{
    if (graph_ == nullptr || output_bus != 0)
        return kInvalidArguments;
    GraphLock lock(graph_);
    DetachLocked();
    return kSuccess;
}

// The result points into output_, so it is good until the next Pull of this node. The frame count
// is not checked here; Render keeps it within the buffers.
const float *Node::Pull(uint32_t frame_count)
{
    const bool has_input_bus = operations_->input_bus_count == 1;
    bool heard = false;
    if (has_input_bus)
    {
        float *sum = input_.data();
        const size_t samples = size_t{frame_count} * input_channels_;
        // Needed even when no child is heard: a continuously processed node then receives zeros
        // instead of the last block's sum.
        std::fill(sum, sum + samples, 0.0f);
        for (Node *input = first_input_; input != nullptr; input = input->next_input_)
        {
            const float *frames = input->Pull(frame_count);
            if (frames == nullptr)
                continue;
            heard = true;
            AddSamples(sum, frames, samples);
        }
        // Silence travels upwards this way: a group whose voices are all stopped returns null
        // without running its process operation.
        if (!heard && (operations_->flags & kNodeFlagContinuousProcessing) == 0)
            return nullptr;
    }
    const float *frames_in[1] = {has_input_bus ? input_.data() : nullptr};
    float *frames_out[1] = {output_.data()};
    uint32_t count_in[1] = {frame_count};
    uint32_t count_out[1] = {frame_count};
    operations_->process(this, frames_in, count_in, frames_out, count_out);
    if (count_out[0] == 0)
        return nullptr;  // the node had nothing to play (a stopped voice)
    // Read once, so the whole block is scaled by one value even if the volume is set meanwhile.
    const float volume = OutputVolume();
    if (volume != 1.0f)
        ScaleSamples(output_.data(), volume, size_t{frame_count} * output_channels_);
    return output_.data();
}

// ---- NodeGraph -------------------------------------------------------------------------

Result NodeGraph::Init(uint32_t channels, uint32_t sample_rate)
{
    // Cleared before the checks, so a refused Init leaves no stale format behind.
    channels_ = sample_rate_ = 0;
    device_ = 0;
    if (channels == 0 || channels > kMaximumChannels || sample_rate == 0)
        return kInvalidArguments;
    channels_ = channels;
    sample_rate_ = sample_rate;
    return endpoint_.InitNode(this, MakeNodeConfig(&kEndpointOperations, channels, channels));
}

void NodeGraph::Uninit()
{
    // Comes before device_ is cleared, because UninitNode takes the lock and that has to be the
    // one the device callback uses.
    endpoint_.UninitNode();
    device_ = 0;
    channels_ = sample_rate_ = 0;
}

// Unlock picks its lock from device_ again, so UseDeviceLock must not be called while the lock is
// held.
void NodeGraph::Lock()
{
    if (device_ != 0)
        SDL_LockAudioDevice(device_);
    else
        mutex_.lock();
}

void NodeGraph::Unlock()
{
    if (device_ != 0)
        SDL_UnlockAudioDevice(device_);
    else
        mutex_.unlock();
}

void NodeGraph::Render(float *out, uint64_t frame_count)
{
    const size_t channels = channels_;
    while (frame_count > 0)
    {
        // A request for 1200 frames is rendered as 512, 512 and 176.
        const uint32_t block =
            static_cast<uint32_t>(frame_count < kBlockFrames ? frame_count : kBlockFrames);
        const float *frames = endpoint_.IsInitialised() ? endpoint_.Pull(block) : nullptr;
        if (frames != nullptr)
            std::memcpy(out, frames, block * channels * sizeof(float));
        else
            std::fill(out, out + block * channels, 0.0f);
        out += block * channels;
        frame_count -= block;
    }
}

void NodeGraph::RenderLocked(float *out, uint64_t frame_count)
{
    GraphLock lock(this);
    Render(out, frame_count);
}
}  // namespace audio_kit
