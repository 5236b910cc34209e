// The reverb node: set-up, parameter exchange and processing.

#include "morv/sound/reverb_node.h"

#include <cstring>

namespace
{
// The same as a room size parameter of 0.5 after scaling: 0.5 * 0.28 + 0.7 = 0.84.
constexpr float kStartRoomSize = 0.84f;
constexpr float kStartDamping = 0.2f;
constexpr float kStartGain = 0.015f;
constexpr float kAllPassFeedback = 0.5f;
// With the offset below, this maps a room size of 0 to 1 onto a comb feedback of 0.7 to 0.98.
// Feedback has to stay below 1, or the tail would never die away.
constexpr float kRoomScale = 0.28f;
constexpr float kRoomOffset = 0.7f;
// A damping of 1 becomes 0.8, so part of each delayed sample still gets through the comb's filter.
constexpr float kDampingScale = 0.8f;
constexpr float kWetScale = 3.0f;
constexpr float kDryScale = 2.0f;

// Very small values become zero, so a dying tail costs no denormal arithmetic.
inline float Flush(float value)
{
    // Near 1 a float cannot hold a difference below about 3e-8, so adding 1 rounds such a value
    // away. This depends on the compiler keeping the order of the two operations; under fast-math
    // rules they could cancel out and flush nothing.
    return (value + 1.0f) - 1.0f;
}

// The frames that every filter of a set can run before one of their delay lines wraps.
template <typename Filter>
uint32_t FramesBeforeAWrap(const Filter *filters, int count, uint32_t frames)
{
    // The result is the smallest distance to a line's end, capped at the frames asked for: lines
    // with 100 and 40 frames left and a request for 256 give 40. As every index stays below its
    // size, the result is at least 1 for a non-zero request, which keeps the callers' loops
    // moving.
    for (int i = 0; i < count; i++)
    {
        const uint32_t left = static_cast<uint32_t>(filters[i].size - filters[i].index);
        frames = left < frames ? left : frames;
    }
    return frames;
}

// Moves each line's index on by a run, back to 0 at the line's end (a run never passes it).
template <typename Filter>
void AdvanceLines(Filter *filters, int count, uint32_t frames)
{
    for (int i = 0; i < count; i++)
    {
        // A line of size 1000 at index 960 that runs 40 frames reaches 1000 and starts again at 0.
        filters[i].index += static_cast<int>(frames);
        if (filters[i].index >= filters[i].size)
            filters[i].index = 0;
    }
}

// One side's combs over a block: the sum of the eight combs fed input[f] goes to wet[f],
// added in comb order as one frame at a time would. Each run stops where a delay line wraps,
// so the frame loop has no wrap test, and the filter stores stay in locals.
void RunCombs(ReverbComb *combs, const float *input, float *wet, uint32_t frames)
{
    uint32_t frame = 0;
    while (frame < frames)
    {
        const uint32_t run = FramesBeforeAWrap(combs, kReverbCombs, frames - frame);
        float *lines[kReverbCombs];
        float stores[kReverbCombs];
        for (int i = 0; i < kReverbCombs; i++)
        {
            // These pointers hold for this run only, since AdvanceLines moves the indexes at its
            // end.
            lines[i] = combs[i].line + combs[i].index;
            stores[i] = combs[i].filter_store;
        }
        for (uint32_t n = 0; n < run; n++)
        {
            const float x = input[frame + n];
            float sum = 0.0f;
#pragma GCC unroll 8
            for (int i = 0; i < kReverbCombs; i++)
            {
                const ReverbComb &comb = combs[i];
                // The slot holds what was written a full line length ago; it has to be read before
                // the new sample replaces it.
                const float output = Flush(lines[i][n]);
                // A one-pole low-pass in the feedback path, which makes high frequencies die
                // sooner. With damp1 at 0.2 and damp2 at 0.8, an output of 1 after silence stores
                // 0.8, and a following output of 0 leaves 0.16.
                stores[i] = output * comb.damp2 + stores[i] * comb.damp1;
                lines[i][n] = x + stores[i] * comb.feedback;
                sum += output;
            }
            wet[frame + n] = sum;
        }
        // The next run, or the next block, loads the stores from the combs again, so they have to
        // be written back here.
        for (int i = 0; i < kReverbCombs; i++)
            combs[i].filter_store = stores[i];
        AdvanceLines(combs, kReverbCombs, run);
        frame += run;
    }
}

// One side's all-passes in series over a block, in place.
void RunAllPasses(ReverbAllPass *all_passes, float *wet, uint32_t frames)
{
    uint32_t frame = 0;
    while (frame < frames)
    {
        const uint32_t run = FramesBeforeAWrap(all_passes, kReverbAllPasses, frames - frame);
        float *lines[kReverbAllPasses];
        for (int i = 0; i < kReverbAllPasses; i++)
            lines[i] = all_passes[i].line + all_passes[i].index;
        for (uint32_t n = 0; n < run; n++)
        {
            float value = wet[frame + n];
#pragma GCC unroll 4
            for (int i = 0; i < kReverbAllPasses; i++)
            {
                const float buffered = Flush(lines[i][n]);
                // The line takes the incoming value, so it is stored before value becomes this
                // filter's output and the next one's input. With a feedback of 0.5, a buffered 0.4
                // and a value of 1, the line gets 1.2 and value becomes -0.6.
                lines[i][n] = value + buffered * all_passes[i].feedback;
                value = buffered - value;
            }
            wet[frame + n] = value;
        }
        AdvanceLines(all_passes, kReverbAllPasses, run);
        frame += run;
    }
}

void RunSide(ReverbComb *combs, ReverbAllPass *all_passes, const float *input, float *wet,
             uint32_t frames)
{
    // The combs overwrite wet, so it needs no clearing; the all-passes then rework that sum in
    // place and have to come second.
    RunCombs(combs, input, wet, frames);
    RunAllPasses(all_passes, wet, frames);
}
}  // namespace

const audio_kit::NodeOperations ReverbNode::kOperations = {
    ReverbNode::Process, 1, 1, audio_kit::kNodeFlagContinuousProcessing};

ReverbNodeConfig MakeReverbNodeConfig(uint32_t channels, uint32_t sample_rate)
{
    // The other settings keep the values that ReverbNodeConfig gives them.
    ReverbNodeConfig config;
    config.channels = channels;
    config.sample_rate = sample_rate;
    return config;
}

int ReverbLineLength(int tuning, uint32_t sample_rate)
{
    // Tunings are lengths at 44100 Hz, scaled to keep the same delay in time: 1116 at 48000 Hz
    // gives 1214, rounded down.
    const int length = static_cast<int>(static_cast<uint64_t>(tuning) * sample_rate / 44100);
    // A line of size 0 would give runs of 0 frames, and the block loops would never end.
    return length < 1 ? 1 : length;
}

audio_kit::Result InitReverbNode(audio_kit::NodeGraph *graph, const ReverbNodeConfig *config,
                                 const audio_kit::AllocationCallbacks *allocation, ReverbNode *node)
{
    (void)allocation;
    if (node == nullptr || config == nullptr)
        return audio_kit::kInvalidArguments;
    // SetUpState sets no index and no filter store, so it depends on this clearing; the zeroed
    // storage makes the lines start silent.
    std::memset(&node->state_, 0, sizeof(node->state_));
    std::memset(node->storage_, 0, sizeof(node->storage_));
    if ((config->channels != 1 && config->channels != 2) ||
        config->sample_rate > kReverbMaximumRate)
        return audio_kit::kInvalidArguments;
    node->SetUpState(config->channels, config->sample_rate);
    const audio_kit::Result result = node->InitNode(
        graph,
        audio_kit::MakeNodeConfig(&ReverbNode::kOperations, config->channels, config->channels));
    if (result != audio_kit::kSuccess)
        return result;
    // These values only wait here. As changed_ is 0, the start values from SetUpState stay in
    // force until the first SetParameters call, which then also brings in the stored values of the
    // parameters it leaves out.
    node->pending_room_size_.store(config->room_size);
    node->pending_damping_.store(config->damping);
    node->pending_width_.store(config->width);
    node->pending_wet_.store(config->wet);
    node->pending_dry_.store(config->dry);
    node->pending_input_width_.store(config->input_width);
    node->pending_gain_.store(kStartGain);
    node->changed_.store(0);
    return audio_kit::kSuccess;
}

void ReverbNode::SetUpState(uint32_t channels, uint32_t sample_rate)
{
    ReverbState &state = state_;
    state.channels = static_cast<int>(channels);
    // All delay lines are cut one after another from storage_, the left side's first.
    float *line = storage_;
    for (int side = 0; side < 2; side++)
    {
        ReverbComb *combs = side == 0 ? state.combs_left : state.combs_right;
        ReverbAllPass *all_passes = side == 0 ? state.all_passes_left : state.all_passes_right;
        for (int i = 0; i < kReverbCombs; i++)
        {
            combs[i].line = line;
            combs[i].size = ReverbLineLength(kReverbCombTunings[side][i], sample_rate);
            combs[i].feedback = kStartRoomSize;
            combs[i].damp1 = kStartDamping;
            combs[i].damp2 = 1.0f - kStartDamping;
            // The step is four times the tuning whatever the actual size, which is enough for
            // rates up to 4 * 44100 = 176400 Hz. The rate limit in InitReverbNode and the size of
            // storage_ have to agree with this step.
            line += 4 * kReverbCombTunings[side][i];
        }
        for (int i = 0; i < kReverbAllPasses; i++)
        {
            all_passes[i].line = line;
            all_passes[i].size = ReverbLineLength(kReverbAllPassTunings[side][i], sample_rate);
            all_passes[i].feedback = kAllPassFeedback;
            line += 4 * kReverbAllPassTunings[side][i];
        }
    }
    state.room_size = state.room_size1 = kStartRoomSize;
    state.damping = state.damping1 = kStartDamping;
    // These are the values UpdateState gives for a wet level of 1 at full width: each side hears
    // only its own reverb. With dry at 0, none of the direct sound passes.
    state.wet = state.wet1 = 1.0f;
    state.wet2 = 0.0f;
    state.dry = 0.0f;
    state.width = 1.0f;
    state.input_width = 0.0f;
    state.mode = 0.0f;
    state.gain = state.base_gain = kStartGain;
}

void ReverbNode::SetParameters(ReverbNode *node, const float *room_size, const float *damping,
                               const float *wet, const float *dry, const float *width,
                               const float *gain)
{
    if (node == nullptr)
        return;
    const struct
    {
        const float *value;
        std::atomic<float> *pending;
    } kValues[] = {
        {room_size, &node->pending_room_size_},
        {damping, &node->pending_damping_},
        {wet, &node->pending_wet_},
        {dry, &node->pending_dry_},
        {width, &node->pending_width_},
        {gain, &node->pending_gain_},
    };
    // A null pointer leaves that parameter's pending value as it was.
    for (const auto &entry : kValues)
        if (entry.value != nullptr)
            entry.pending->exchange(*entry.value, std::memory_order_acq_rel);
    // The flag is raised after the values, with release order, so a Process call that sees 1 also
    // sees the values stored before it.
    node->changed_.exchange(1, std::memory_order_acq_rel);
}

void ReverbNode::SetParameters(float room_size, float damping, float wet, float dry, float width,
                               float gain)
{
    SetParameters(this, &room_size, &damping, &wet, &dry, &width, &gain);
}

void ReverbNode::UpdateState()
{
    ReverbState &state = state_;
    // wet1 is a side's share of its own reverb and wet2 its share of the other side's; together
    // they make wet. A wet of 1 with a width of 0.5 gives 0.75 and 0.25, and a width of 0 gives
    // 0.5 each, the same reverb on both sides.
    state.wet1 = state.wet * (state.width / 2.0f + 0.5f);
    state.wet2 = state.wet * ((1.0f - state.width) / 2.0f);
    state.room_size1 = state.room_size;
    state.damping1 = state.damping;
    state.gain = state.base_gain;
    for (int side = 0; side < 2; side++)
    {
        ReverbComb *combs = side == 0 ? state.combs_left : state.combs_right;
        // Only the coefficients change; the lines and filter stores stay, so a tail already
        // sounding goes on under the new settings.
        for (int i = 0; i < kReverbCombs; i++)
        {
            combs[i].feedback = state.room_size1;
            combs[i].damp1 = state.damping1;
            combs[i].damp2 = 1.0f - state.damping1;
        }
    }
}

// Called from Process, so the filters never change in the middle of a block. Each UpdateState call
// works out all the derived values again, and the last one leaves them matching the whole new set.
void ReverbNode::ApplyPendingParameters()
{
    ReverbState &state = state_;
    state.room_size = pending_room_size_.load(std::memory_order_acquire) * kRoomScale + kRoomOffset;
    UpdateState();
    state.damping = pending_damping_.load(std::memory_order_acquire) * kDampingScale;
    UpdateState();
    state.wet = pending_wet_.load(std::memory_order_acquire) * kWetScale;
    UpdateState();
    // Process reads dry directly, so no derived value depends on it; a parameter of 0.5 passes the
    // direct sound at full level.
    state.dry = pending_dry_.load(std::memory_order_acquire) * kDryScale;
    state.width = pending_width_.load(std::memory_order_acquire);
    UpdateState();
    state.base_gain = pending_gain_.load(std::memory_order_acquire);
    UpdateState();
    // The pending input width is never applied.
    changed_.exchange(0, std::memory_order_acq_rel);
}

void ReverbNode::Process(audio_kit::Node *node, const float **frames_in, uint32_t *frame_count_in,
                         float **frames_out, uint32_t *frame_count_out)
{
    (void)frame_count_in;
    ReverbNode *reverb = static_cast<ReverbNode *>(node);
    if (reverb->changed_.load(std::memory_order_acquire) == 1)
        reverb->ApplyPendingParameters();
    ReverbState &state = reverb->state_;
    const float *in = frames_in[0];
    float *out = frames_out[0];
    const uint32_t frame_count = frame_count_out[0];
    const int channels = state.channels;
    float *input = reverb->block_input_;
    float *wet_left = reverb->block_left_;
    float *wet_right = reverb->block_right_;
    // The three scratch buffers hold one block, so a longer request is cut up: if a block were 256
    // frames, 600 would run as 256, 256 and 88.
    for (uint32_t first = 0; first < frame_count; first += audio_kit::kBlockFrames)
    {
        const uint32_t frames = frame_count - first < audio_kit::kBlockFrames
                                    ? frame_count - first
                                    : audio_kit::kBlockFrames;
        const float *block_in = in + size_t{first} * channels;
        float *block_out = out + size_t{first} * channels;
        if (channels == 1)
        {
            // The factor 2 matches the stereo path, which adds two channels: the same signal in
            // both gives twice its level there too.
            for (uint32_t frame = 0; frame < frames; frame++)
                input[frame] = block_in[frame] * state.gain * 2.0f;
            RunSide(state.combs_left, state.all_passes_left, input, wet_left, frames);
            // Mono runs the left filters alone, so wet2 has no part here and any width below 1
            // only lowers the reverb level.
            for (uint32_t frame = 0; frame < frames; frame++)
                block_out[frame] = block_in[frame] * state.dry + wet_left[frame] * state.wet1;
            continue;
        }
        // Both sides get the same mix of the two channels; the stereo spread comes from their
        // different line lengths and from the width.
        for (uint32_t frame = 0; frame < frames; frame++)
            input[frame] = (block_in[frame * 2] + block_in[frame * 2 + 1]) * state.gain;
        RunSide(state.combs_left, state.all_passes_left, input, wet_left, frames);
        RunSide(state.combs_right, state.all_passes_right, input, wet_right, frames);
        for (uint32_t frame = 0; frame < frames; frame++)
        {
            // Both inputs are read before either output is written, so the frame comes out right
            // even if the two buffers are the same.
            const float left = block_in[frame * 2];
            const float right = block_in[frame * 2 + 1];
            block_out[frame * 2] =
                left * state.dry + wet_left[frame] * state.wet1 + wet_right[frame] * state.wet2;
            block_out[frame * 2 + 1] =
                right * state.dry + wet_left[frame] * state.wet2 + wet_right[frame] * state.wet1;
        }
    }
}
