// The reverb node: a reverberator in the audio graph (eight parallel damped comb filters
// and four all-pass filters in series per channel, the right channel's lines 23 samples
// longer than the left's), fed by the sound effects that the console player's surroundings
// call for.
//
// StartupAudio makes one for 2 channels at the engine's rate. Its parameters are set from
// the main thread (SetParameters, or ReverbDefinition::ApplyTo with a preset): each value is
// stored atomically as pending and a changed flag is raised; the device thread applies the
// pending values at the start of its next processing call. No lock is taken. The delay lines
// live inside the record, sized for rates up to 176400 Hz, and so do the buffers a block is
// filtered through, so processing never allocates (the record is about 400 KB: make it
// static, never on the stack). A block runs through one side's combs, then through its
// all-passes, in runs of frames that end where a delay line wraps.

#pragma once

#include <atomic>
#include <cstdint>

#include "morv/sound/kit/decoder.h"
#include "morv/sound/kit/node_graph.h"

constexpr uint32_t kReverbMaximumRate = 176400;
constexpr int kReverbCombs = 8;
constexpr int kReverbAllPasses = 4;

struct ReverbNodeConfig
{
    uint32_t channels = 0;
    uint32_t sample_rate = 0;
    float room_size = 0.5f;
    float damping = 0.25f;
    float width = 1.0f;
    float wet = 0.33333334f;
    float dry = 0.0f;
    float input_width = 0.0f;
};

ReverbNodeConfig MakeReverbNodeConfig(uint32_t channels, uint32_t sample_rate);

struct ReverbComb
{
    float *line;
    float feedback;
    float filter_store;
    float damp1;
    float damp2;
    int size;
    int index;
};

struct ReverbAllPass
{
    float *line;
    float feedback;
    int size;
    int index;
};

// The reverberator's working values; room_size1 and damping1 are the ones in use.
struct ReverbState
{
    int channels;
    float gain;
    float room_size, room_size1;
    float damping, damping1;
    float wet, wet1, wet2, dry, width, input_width;
    float mode;  // the freeze switch: always 0
    float base_gain;
    ReverbComb combs_left[kReverbCombs];
    ReverbComb combs_right[kReverbCombs];
    ReverbAllPass all_passes_left[kReverbAllPasses];
    ReverbAllPass all_passes_right[kReverbAllPasses];
};

// Delay-line lengths at 44100 Hz; at rate r a line holds max (1, trunc (tuning x r / 44100)).
constexpr int kReverbCombTunings[2][kReverbCombs] = {
    {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617},
    {1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640},
};
constexpr int kReverbAllPassTunings[2][kReverbAllPasses] = {
    {556, 441, 341, 225},
    {579, 464, 364, 248},
};
constexpr int kReverbStorageSamples =
    4 * (1116 + 1188 + 1277 + 1356 + 1422 + 1491 + 1557 + 1617 + 1139 + 1211 + 1300 + 1379 + 1445 +
         1514 + 1580 + 1640 + 556 + 441 + 341 + 225 + 579 + 464 + 364 + 248);

int ReverbLineLength(int tuning, uint32_t sample_rate);

class ReverbNode : public audio_kit::Node
{
public:
    // The pending-parameter form: every value given (non-null) replaces its pending value,
    // then the changed flag is raised. A null node does nothing.
    static void SetParameters(ReverbNode *node, const float *room_size, const float *damping,
                              const float *wet, const float *dry, const float *width,
                              const float *gain);
    // All six at once, as a preset gives them (ReverbDefinition::ApplyTo).
    void SetParameters(float room_size, float damping, float wet, float dry, float width,
                       float gain);

    const ReverbState &State() const { return state_; }
    bool HasPendingChange() const { return changed_.load(std::memory_order_acquire) != 0; }

private:
    friend audio_kit::Result InitReverbNode(audio_kit::NodeGraph *, const ReverbNodeConfig *,
                                            const audio_kit::AllocationCallbacks *, ReverbNode *);
    static void Process(audio_kit::Node *node, const float **frames_in, uint32_t *frame_count_in,
                        float **frames_out, uint32_t *frame_count_out);
    static const audio_kit::NodeOperations kOperations;

    void SetUpState(uint32_t channels, uint32_t sample_rate);
    void ApplyPendingParameters();
    void UpdateState();

    ReverbState state_ = {};
    float storage_[kReverbStorageSamples] = {};
    // A block's input to the filters and each side's filtered signal (device thread).
    float block_input_[audio_kit::kBlockFrames] = {};
    float block_left_[audio_kit::kBlockFrames] = {};
    float block_right_[audio_kit::kBlockFrames] = {};
    std::atomic<float> pending_room_size_{0.0f};
    std::atomic<float> pending_damping_{0.0f};
    std::atomic<float> pending_width_{0.0f};
    std::atomic<float> pending_wet_{0.0f};
    std::atomic<float> pending_dry_{0.0f};
    std::atomic<float> pending_input_width_{0.0f};
    std::atomic<float> pending_gain_{0.0f};
    std::atomic<uint32_t> changed_{0};
};

// kInvalidArguments for a missing node or configuration, a channel count other than 1 or 2,
// a rate above kReverbMaximumRate, or a node base the graph refuses; the allocation
// callbacks are not needed (nothing is allocated).
audio_kit::Result InitReverbNode(audio_kit::NodeGraph *graph, const ReverbNodeConfig *config,
                                 const audio_kit::AllocationCallbacks *allocation,
                                 ReverbNode *node);
