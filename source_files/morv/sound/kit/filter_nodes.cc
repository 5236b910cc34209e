// The delay and low-pass nodes.

#include "morv/sound/kit/filter_nodes.h"

#include <cmath>

namespace audio_kit
{
namespace
{
// Filters interleaved float audio inside the node graph, either as an echo from a circular delay
// line or as a recursive low-pass. Each Init checks its configuration, prepares all buffers and
// coefficients and then registers the node, so that Process has nothing to allocate or derive.
// Delay line, cursor and filter history persist between Process calls, which makes the sound
// independent of how the graph splits it into blocks. Both Process functions take the output frame
// count as their length and read that many input frames.
constexpr double kPi = 3.14159265358979323846;

// The upper channel limit also keeps LowPassNode::Process within state_, which has
// kMaximumChannels entries.
bool ChannelsAndRateValid(uint32_t channels, uint32_t sample_rate)
{
    return channels > 0 && channels <= kMaximumChannels && sample_rate > 0;
}
}  // namespace

const NodeOperations DelayNode::kOperations = {DelayNode::Process, 1, 1,
                                               kNodeFlagContinuousProcessing};
const NodeOperations LowPassNode::kOperations = {LowPassNode::Process, 1, 1, kNodeFlagNone};

// Dry and wet keep their defaults of 1; a caller wanting another mix changes the returned
// configuration before Init.
DelayNodeConfig MakeDelayNodeConfig(uint32_t channels, uint32_t sample_rate, uint32_t delay_frames,
                                    float decay)
{
    DelayNodeConfig config;
    config.channels = channels;
    config.sample_rate = sample_rate;
    config.delay_frames = delay_frames;
    config.decay = decay;
    return config;
}

Result DelayNode::Init(NodeGraph *graph, const DelayNodeConfig &config)
{
    if (!ChannelsAndRateValid(config.channels, config.sample_rate) || config.delay_frames == 0)
    {
        InitNode(nullptr, NodeConfig());  // leaves it uninitialised
        return kInvalidArguments;
    }
    config_ = config;
    // Zeros make the first delay_frames frames come out without an echo. A 250 ms delay at 48000
    // Hz in stereo takes 12000 x 2 floats.
    line_.assign(size_t{config.delay_frames} * config.channels, 0.0f);
    cursor_ = 0;
    return InitNode(graph, MakeNodeConfig(&kOperations, config.channels, config.channels));
}

void DelayNode::Process(Node *node, const float **frames_in, uint32_t *frame_count_in,
                        float **frames_out, uint32_t *frame_count_out)
{
    (void)frame_count_in;
    DelayNode *delay = static_cast<DelayNode *>(node);
    const DelayNodeConfig &config = delay->config_;
    const uint32_t channels = config.channels;
    const float *in = frames_in[0];
    float *out = frames_out[0];
    for (uint32_t frame = 0; frame < frame_count_out[0]; frame++)
    {
        // The slot at the cursor was last written delay_frames frames ago, so it is read before it
        // is overwritten. With a delay of 3, a decay of 0.5 and dry and wet at 1, an impulse of 1
        // comes out as 1 at frame 0, 1 at frame 3 and 0.5 at frame 6.
        float *line = &delay->line_[size_t{delay->cursor_} * channels];
        for (uint32_t channel = 0; channel < channels; channel++)
        {
            const float delayed = line[channel];
            const float input = in[frame * channels + channel];
            out[frame * channels + channel] = config.dry * input + config.wet * delayed;
            line[channel] = delayed * config.decay + input;
        }
        // Advances once per frame, after all channels have used the same slot.
        if (++delay->cursor_ == config.delay_frames)
            delay->cursor_ = 0;
    }
}

LowPassNodeConfig MakeLowPassNodeConfig(uint32_t channels, uint32_t sample_rate, double cutoff,
                                        uint32_t order)
{
    LowPassNodeConfig config;
    config.channels = channels;
    config.sample_rate = sample_rate;
    config.cutoff = cutoff;
    config.order = order;
    return config;
}

Result LowPassNode::Init(NodeGraph *graph, const LowPassNodeConfig &config)
{
    // Written as !(cutoff > 0.0) so that a NaN cut-off is refused too; cutoff <= 0.0 would let it
    // through.
    if (!ChannelsAndRateValid(config.channels, config.sample_rate) || !(config.cutoff > 0.0) ||
        config.cutoff >= config.sample_rate / 2.0 || (config.order != 1 && config.order != 2))
    {
        InitNode(nullptr, NodeConfig());
        return kInvalidArguments;
    }
    config_ = config;
    // The cut-off as an angle per sample: 12000 Hz at 48000 Hz gives pi / 2. For order 2 this
    // leads to b0 = 0.293, b1 = 0.586, a1 = 0 and a2 = 0.172, and a constant input passes at gain
    // 1.
    const double w = 2.0 * kPi * config.cutoff / config.sample_rate;
    if (config.order == 2)
    {
        // Butterworth: Q = 1 / sqrt(2).
        const double alpha = std::sin(w) / (2.0 * std::sqrt(0.5));
        const double cosine = std::cos(w);
        const double a0 = 1.0 + alpha;
        b0_ = (1.0 - cosine) / 2.0 / a0;
        b1_ = (1.0 - cosine) / a0;
        b2_ = b0_;
        a1_ = -2.0 * cosine / a0;
        a2_ = (1.0 - alpha) / a0;
    }
    else
    {
        // One pole: with w = pi / 2, a is 0.208, so y = 0.792 x + 0.208 y1. The unused
        // coefficients are zeroed so that Process can run one formula for both orders.
        const double a = std::exp(-w);
        b0_ = 1.0 - a;
        b1_ = b2_ = a2_ = 0.0;
        a1_ = -a;
    }
    // Clears the history so that a node initialised again does not start with the tail of its
    // earlier sound.
    for (ChannelState &state : state_)
        state = ChannelState();
    return InitNode(graph, MakeNodeConfig(&kOperations, config.channels, config.channels));
}

void LowPassNode::Process(Node *node, const float **frames_in, uint32_t *frame_count_in,
                          float **frames_out, uint32_t *frame_count_out)
{
    (void)frame_count_in;
    LowPassNode *filter = static_cast<LowPassNode *>(node);
    const uint32_t channels = filter->config_.channels;
    const float *in = frames_in[0];
    float *out = frames_out[0];
    for (uint32_t channel = 0; channel < channels; channel++)
    {
        ChannelState &state = filter->state_[channel];
        for (uint32_t frame = 0; frame < frame_count_out[0]; frame++)
        {
            const double x = in[frame * channels + channel];
            const double y = filter->b0_ * x + filter->b1_ * state.x1 + filter->b2_ * state.x2 -
                             filter->a1_ * state.y1 - filter->a2_ * state.y2;
            // The older value moves first; storing x before x1 has been passed on would lose a
            // sample of history.
            state.x2 = state.x1;
            state.x1 = x;
            state.y2 = state.y1;
            // Very small values are flushed so a silent tail costs no denormal arithmetic.
            state.y1 = std::fabs(y) < 1e-30 ? 0.0 : y;
            out[frame * channels + channel] = static_cast<float>(y);
        }
    }
}
}  // namespace audio_kit
