// The kit's effect nodes: an echo (delay line with decay) and a second-order Butterworth
// low-pass filter. Both have one input and one output bus of the configured channel count;
// the delay is processed continuously so its echoes ring out after the input stops.
// Made and uninitialised on the main thread; processed on the device thread.

#pragma once

#include <cstdint>
#include <vector>

#include "morv/sound/kit/node_graph.h"

namespace audio_kit
{
// out = dry x in + wet x delayed; the line stores delayed x decay + in, so an impulse comes
// out at once (dry), after delay_frames frames (wet) and every delay_frames frames after
// that, each echo decay times the one before.
struct DelayNodeConfig
{
    uint32_t channels = 0;
    uint32_t sample_rate = 0;
    uint32_t delay_frames = 0;  // at least 1
    float decay = 0.0f;
    float wet = 1.0f;
    float dry = 1.0f;
};

DelayNodeConfig MakeDelayNodeConfig(uint32_t channels, uint32_t sample_rate, uint32_t delay_frames,
                                    float decay);

class DelayNode : public Node
{
public:
    // kInvalidArguments for a missing graph, 0 or too many channels, a rate of 0 or a delay
    // of 0 frames.
    Result Init(NodeGraph *graph, const DelayNodeConfig &config);
    void Uninit() { UninitNode(); }

private:
    static void Process(Node *node, const float **frames_in, uint32_t *frame_count_in,
                        float **frames_out, uint32_t *frame_count_out);
    static const NodeOperations kOperations;

    DelayNodeConfig config_;
    std::vector<float> line_;  // delay_frames x channels, interleaved
    uint32_t cursor_ = 0;      // the frame of the line read and written next
};

struct LowPassNodeConfig
{
    uint32_t channels = 0;
    uint32_t sample_rate = 0;
    double cutoff = 0.0;  // Hz, above 0 and below half the rate
    uint32_t order = 2;   // 1 (one pole) or 2 (Butterworth biquad)
};

LowPassNodeConfig MakeLowPassNodeConfig(uint32_t channels, uint32_t sample_rate, double cutoff,
                                        uint32_t order);

class LowPassNode : public Node
{
public:
    // kInvalidArguments for a missing graph, 0 or too many channels, a rate of 0, a cut-off
    // outside 0 .. rate / 2 or an order other than 1 or 2.
    Result Init(NodeGraph *graph, const LowPassNodeConfig &config);
    void Uninit() { UninitNode(); }

private:
    static void Process(Node *node, const float **frames_in, uint32_t *frame_count_in,
                        float **frames_out, uint32_t *frame_count_out);
    static const NodeOperations kOperations;

    LowPassNodeConfig config_;
    // y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2 (normalised by a0).
    double b0_ = 0, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    struct ChannelState
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };
    ChannelState state_[kMaximumChannels];
};
}  // namespace audio_kit
