// Voices: reading, rate conversion, channel mapping and spatialisation; sound groups.

#include "morv/sound/kit/sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace audio_kit
{
namespace
{
// Plays data sources as leaves of the node graph. For each block of a playing voice, Process works
// out target gains, resamples by linear interpolation and maps source channels to outputs through
// matrix_ while the gains glide. MixFromScratch handles runs of frames already buffered and
// NextFrame those that may read, starve or end; both advance the same phase_, frame0_, frame1_ and
// scratch. Positions, distances and play flags cross threads as atomics, while the reading state
// is reset under the graph lock or while detached. A SoundGroup just copies its summed input, so
// its output volume scales everything below it.
constexpr uint32_t kScratchFrames = 256;
constexpr float kQuietSideGain = 0.25f;  // the far ear's gain for a sound fully to one side
constexpr float kCentreGain = 0.70710678f;

float Length(const Vector3 &v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Turns down NaN, infinite and near-zero vectors, which would spoil the cross product and the
// division by its length in ComputeChannelGains.
bool IsUsableDirection(const Vector3 &v)
{
    const float length = Length(v);
    return std::isfinite(length) && length > 1e-6f;
}

// Forward crossed with up gives right: (0, 0, -1) and (0, 1, 0) give (1, 0, 0).
Vector3 Cross(const Vector3 &a, const Vector3 &b)
{
    Vector3 c;
    c.x = a.y * b.z - a.z * b.y;
    c.y = a.z * b.x - a.x * b.z;
    c.z = a.x * b.y - a.y * b.x;
    return c;
}

// Which side a channel position is heard on: -1 left, 1 right, 0 both, 2 none (LFE).
int ChannelSide(ChannelPosition position)
{
    switch (position)
    {
        case kChannelFrontLeft:
        case kChannelBackLeft:
        case kChannelSideLeft:
            return -1;
        case kChannelFrontRight:
        case kChannelBackRight:
        case kChannelSideRight:
            return 1;
        case kChannelLowFrequency:
            return 2;
        // Positions not listed above, a centre channel among them, count as heard on both sides.
        default:
            return 0;
    }
}
}  // namespace

// ---- SoundGroup ------------------------------------------------------------------------

const NodeOperations SoundGroup::kOperations = {SoundGroup::Process, 1, 1, kNodeFlagNone};

// Input and output both use the engine's channel count, which is also what a Sound puts out, so
// voices and other groups of the same engine can attach without conversion.
Result SoundGroup::Init(Engine *engine, uint32_t flags, SoundGroup *parent)
{
    (void)flags;
    UninitNode();  // a group made again first leaves the graph
    if (engine == nullptr || !engine->IsInitialised())
        return kInvalidArguments;
    const uint32_t channels = engine->GetChannels();
    const Result result =
        InitNode(engine->GetNodeGraph(), MakeNodeConfig(&kOperations, channels, channels));
    if (result != kSuccess)
        return result;
    Node *target = parent != nullptr ? static_cast<Node *>(parent) : engine->GetEndpoint();
    // A refusal, such as a parent belonging to another engine, leaves the group initialised but
    // detached.
    return AttachOutputBus(0, target, 0);
}

void SoundGroup::Process(Node *node, const float **frames_in, uint32_t *frame_count_in,
                         float **frames_out, uint32_t *frame_count_out)
{
    (void)frame_count_in;
    std::memcpy(frames_out[0], frames_in[0],
                size_t{frame_count_out[0]} * node->OutputChannels() * sizeof(float));
}

// ---- Sound -----------------------------------------------------------------------------

const NodeOperations Sound::kOperations = {Sound::Process, 0, 1, kNodeFlagNone};

Result Sound::InitFromDataSource(Engine *engine, DataSource *source, uint32_t flags,
                                 SoundGroup *group)
{
    Uninit();  // a voice made again first leaves the graph
    at_end_.store(false);
    if (engine == nullptr || !engine->IsInitialised() || source == nullptr)
        return kInvalidArguments;
    DataFormat format;
    if (GetDataSourceFormat(source, &format) != kSuccess || BytesPerSample(format.format) == 0 ||
        format.channels == 0 || format.channels > kMaximumChannels || format.sample_rate == 0)
        return kInvalidArguments;
    const uint32_t channels = engine->GetChannels();
    const Result result =
        InitNode(engine->GetNodeGraph(), MakeNodeConfig(&kOperations, 0, channels));
    if (result != kSuccess)
        return result;
    // The node is not attached yet, so the device thread cannot reach it and these members can be
    // set without the lock.
    engine_ = engine;
    source_ = source;
    flags_ = flags;
    source_format_ = format.format;
    source_channels_ = format.channels;
    // Source frames per output frame: 22050 Hz into 44100 Hz gives 0.5, 48000 Hz into 24000 Hz
    // gives 2.
    step_ = static_cast<double>(format.sample_rate) / engine->GetSampleRate();
    // raw_ receives samples in the source's own format and scratch_ holds them as float; a float
    // source is read straight into scratch_.
    raw_.assign(size_t{kScratchFrames} * format.channels * BytesPerSample(format.format), 0);
    scratch_.assign(size_t{kScratchFrames} * format.channels, 0.0f);
    BuildChannelMatrix(format);
    for (auto &coordinate : position_)
        coordinate.store(0.0f);
    attenuation_.store(kAttenuationNone);
    min_distance_.store(1.0f);
    // Close to the largest float, so by default distance has practically no upper limit.
    max_distance_.store(3.4e38f);
    ResetReading();
    Node *target = group != nullptr ? static_cast<Node *>(group) : engine->GetEndpoint();
    // Has to come last: once attached, the voice can be pulled by the device thread at any moment.
    return AttachOutputBus(0, target, 0);
}

void Sound::Uninit()
{
    UninitNode();  // under the graph lock: the device thread is done with the voice
    playing_.store(false);
    engine_ = nullptr;
    source_ = nullptr;
}

// Fills matrix_[out][in], the weight of a source channel in an output channel. It relies on
// OutputChannels, so InitNode must have succeeded before.
void Sound::BuildChannelMatrix(const DataFormat &format)
{
    std::memset(matrix_, 0, sizeof(matrix_));
    const uint32_t outputs = OutputChannels();
    const uint32_t inputs = format.channels;
    for (uint32_t out = 0; out < outputs; out++)
    {
        for (uint32_t in = 0; in < inputs; in++)
        {
            // The first matching case wins. Mono goes to every output at full weight, equal counts
            // are copied straight whatever the channel map says, and stereo into mono takes half
            // of each. For a 5.1 source into stereo, the left channels weigh 1 on the left and 0
            // on the right, the centre 0.7071 on both, and the low-frequency channel is dropped.
            float weight = 0.0f;
            if (inputs == 1)
                weight = 1.0f;
            else if (inputs == outputs)
                weight = in == out ? 1.0f : 0.0f;
            else if (outputs == 1)
                weight = 1.0f / inputs;
            else if (outputs == 2)
            {
                const int side = ChannelSide(format.channel_map[in]);
                const int out_side = out == 0 ? -1 : 1;
                weight = side == out_side ? 1.0f : (side == 0 ? kCentreGain : 0.0f);
            }
            else
                weight = in == out ? 1.0f : 0.0f;
            matrix_[out][in] = weight;
        }
    }
}

// Process uses all of this, so the caller holds the graph lock or the voice is detached.
void Sound::ResetReading()
{
    scratch_count_ = scratch_index_ = 0;
    starved_ = primed_ = source_done_ = finished_ = false;
    phase_ = 0.0;
    std::memset(frame0_, 0, sizeof(frame0_));
    std::memset(frame1_, 0, sizeof(frame1_));
    // Makes the next block start at its target gains instead of gliding from those of the previous
    // playback.
    gains_known_ = false;
}

void Sound::Start()
{
    if (engine_ == nullptr)
        return;
    // A voice stopped midway skips this and goes on from where it was, since Stop leaves the
    // reading state alone.
    if (AtEnd())
    {
        // Played to its end: begin again from the first frame.
        GraphLock lock(Graph());
        // The device thread reads the same source, so the seek and the reset happen under one lock
        // and no block sees one without the other.
        SeekDataSource(source_, 0);
        ResetReading();
        at_end_.store(false, std::memory_order_release);
    }
    // Set last, so a voice that had ended is not rendered before it has been rewound.
    playing_.store(true, std::memory_order_release);
}

// Process looks at the flag once per block, so a block already being rendered is finished.
void Sound::Stop()
{
    playing_.store(false, std::memory_order_release);
}

void Sound::SetLooping(bool looping)
{
    if (source_ != nullptr)
        source_->SetLooping(looping);
}

bool Sound::IsLooping() const
{
    return source_ != nullptr && source_->IsLooping();
}

void Sound::SetPosition(float x, float y, float z)
{
    position_[0].store(x, std::memory_order_relaxed);
    position_[1].store(y, std::memory_order_relaxed);
    position_[2].store(z, std::memory_order_relaxed);
}

void Sound::SetAttenuationModel(AttenuationModel model)
{
    attenuation_.store(model, std::memory_order_relaxed);
}

void Sound::SetMinDistance(float distance)
{
    min_distance_.store(distance, std::memory_order_relaxed);
}

void Sound::SetMaxDistance(float distance)
{
    max_distance_.store(distance, std::memory_order_relaxed);
}

// Writes one gain for each output channel and nothing beyond. The result is the block's target;
// Process does the gliding.
void Sound::ComputeChannelGains(float *gains) const
{
    const uint32_t outputs = OutputChannels();
    // Full gain is also the final answer for voices without spatialisation.
    for (uint32_t channel = 0; channel < outputs; channel++)
        gains[channel] = 1.0f;
    if ((flags_ & kSoundFlagNoSpatialization) != 0 || engine_ == nullptr)
        return;

    const Vector3 listener = engine_->ListenerPosition();
    Vector3 forward = engine_->ListenerDirection();
    if (!IsUsableDirection(forward))
        forward = Vector3{0.0f, 0.0f, -1.0f};  // a listener without a facing looks ahead
    Vector3 offset;
    offset.x = position_[0].load(std::memory_order_relaxed) - listener.x;
    offset.y = position_[1].load(std::memory_order_relaxed) - listener.y;
    offset.z = position_[2].load(std::memory_order_relaxed) - listener.z;
    const float distance = Length(offset);

    float gain = 1.0f;
    if (attenuation_.load(std::memory_order_relaxed) == kAttenuationExponential)
    {
        const float minimum = min_distance_.load(std::memory_order_relaxed);
        // A maximum set below the minimum is raised to it, so the clamp below has a valid range.
        const float maximum = std::max(minimum, max_distance_.load(std::memory_order_relaxed));
        // With a minimum of 2 and a maximum of 50, distance 1 gives 1, distance 8 gives 0.25 and
        // distance 100 gives 0.04. A minimum of 0 would divide 0 by 0 at the listener's own
        // position, so it leaves the gain at 1, as does a distance that is not finite.
        if (minimum > 0.0f && std::isfinite(distance))
            gain = minimum / std::min(std::max(distance, minimum), maximum);
    }

    float pan = 0.0f;
    // A sound at the listener's position has no direction; it stays centred and the division by
    // distance is avoided.
    if (std::isfinite(distance) && distance > 1e-6f)
    {
        // A listener whose up is downward (mirrored levels) hears left and right exchanged.
        const bool mirrored = engine_->ListenerWorldUp().y < 0.0f;
        // Only the sign of the listener's up vector is used, not its tilt: right comes from the
        // facing and a straight vertical, so rolling the head does not change the panning.
        Vector3 right = Cross(forward, Vector3{0.0f, mirrored ? -1.0f : 1.0f, 0.0f});
        if (!IsUsableDirection(right))
            right = Vector3{mirrored ? -1.0f : 1.0f, 0.0f, 0.0f};  // looking straight up or down
        const float right_length = Length(right);
        // The cosine of the angle between the sound and the right axis: 1 fully right, -1 fully
        // left, 0 straight ahead, behind, above or below.
        pan = (offset.x * right.x + offset.y * right.y + offset.z * right.z) /
              (distance * right_length);
        // Rounding can push the quotient just past 1, which would take the far gain below its
        // floor.
        pan = std::min(1.0f, std::max(-1.0f, pan));
    }

    for (uint32_t channel = 0; channel < outputs; channel++)
        gains[channel] = gain;
    if (outputs >= 2)
    {
        // A pan of 1 leaves the left ear 0.25 of the gain and the right ear all of it; a pan of
        // 0.5 leaves the left 0.625. Channels after the first two carry just the distance gain.
        gains[0] = gain * (1.0f - (1.0f - kQuietSideGain) * std::max(pan, 0.0f));
        gains[1] = gain * (1.0f - (1.0f - kQuietSideGain) * std::max(-pan, 0.0f));
    }
}

// Hands out the scratch one float frame at a time and refills it from the source when it runs out.
// A frame is written only for kFetched; the caller fills in for the other results.
Sound::FetchResult Sound::FetchSourceFrame(float *frame)
{
    if (scratch_index_ == scratch_count_)
    {
        // Once the source came up empty in this block it is not asked again until Process clears
        // the flag, so a silent stream costs one read per block.
        if (starved_)
            return kStarved;
        uint64_t got = 0;
        void *target = source_format_ == kSampleFormatFloat32 ? static_cast<void *>(scratch_.data())
                                                              : static_cast<void *>(raw_.data());
        const Result result = ReadDataSourceLooping(source_, target, kScratchFrames, &got);
        if (got == 0)
        {
            // Success without frames means a stream that is waiting for its writer. Any other
            // result without frames counts as the end, a read error included.
            if (result == kSuccess)
            {
                starved_ = true;
                return kStarved;
            }
            return kEnded;
        }
        if (source_format_ != kSampleFormatFloat32)
            ConvertSamples(raw_.data(), source_format_, scratch_.data(), kSampleFormatFloat32,
                           got * source_channels_);
        // Set only after a read that brought frames; after an empty one the index still equals the
        // count, so the next call tries again.
        scratch_count_ = static_cast<uint32_t>(got);
        scratch_index_ = 0;
    }
    std::memcpy(frame, &scratch_[size_t{scratch_index_} * source_channels_],
                source_channels_ * sizeof(float));
    scratch_index_++;
    return kFetched;
}

// Produces one resampled frame in the source's channels. False means the voice has ended and frame
// is unwritten; a starved source still gives true, so the voice keeps playing.
bool Sound::NextFrame(float *frame)
{
    const uint32_t channels = source_channels_;
    // Interpolation needs two neighbouring frames, so both are loaded before the first output.
    if (!primed_)
    {
        const FetchResult first = FetchSourceFrame(frame0_);
        if (first == kEnded)
            return false;
        // primed_ stays false, so a stream that has not begun gives silence and tries to prime
        // again on the next call.
        if (first == kStarved)
        {
            std::memset(frame, 0, channels * sizeof(float));
            return true;
        }
        // A source of a single frame ends here and fades into silence. If the second frame is
        // starved instead, frame1_ keeps the zeros from ResetReading.
        if (FetchSourceFrame(frame1_) == kEnded)
        {
            std::memset(frame1_, 0, sizeof(frame1_));
            source_done_ = true;
        }
        primed_ = true;
    }
    if (finished_)
        return false;
    const float t = static_cast<float>(phase_);
    // At phase 0.25 between 0.4 and 0.8 the result is 0.5.
    for (uint32_t channel = 0; channel < channels; channel++)
        frame[channel] = frame0_[channel] + (frame1_[channel] - frame0_[channel]) * t;
    phase_ += step_;
    // One output frame can pass several source frames or none. From phase 0.5, a step of 2.5 makes
    // 3.0, so the pair moves on three times and the phase returns to 0; a step of 0.5 moves it on
    // every second frame.
    while (phase_ >= 1.0)
    {
        phase_ -= 1.0;
        std::memcpy(frame0_, frame1_, sizeof(frame0_));
        // frame1_ was already the silence put after the end, so nothing is left to fetch. The
        // frame computed above still counts, and the next call returns false.
        if (source_done_)
        {
            finished_ = true;  // frame0_ is now the silence after the last frame
            break;
        }
        const FetchResult next = FetchSourceFrame(frame1_);
        if (next == kEnded)
        {
            std::memset(frame1_, 0, sizeof(frame1_));
            source_done_ = true;
        }
        else if (next == kStarved)
        {
            // A gap in a stream is bridged with silence, but the source is not marked done, so
            // playback picks up when frames arrive.
            std::memset(frame1_, 0, sizeof(frame1_));
        }
    }
    return true;
}

namespace
{
// Maps one source frame to the output channels at frame `index` of the block, where each
// channel's gain has glided from its last value by index + 1 steps. The matrix holds a row
// of `stride` weights per output channel. Counts given as template arguments (0: the
// runtime ones) let the common layouts compile to straight code.
template <uint32_t kInputs, uint32_t kOutputs>
inline void MixFrame(const float *matrix, uint32_t stride, const float *frame, uint32_t inputs,
                     uint32_t outputs, const float *last_gains, const float *gain_steps,
                     uint32_t index, float *out)
{
    // The template counts, when not 0, replace the runtime ones and give the loops fixed lengths.
    const uint32_t input_count = kInputs != 0 ? kInputs : inputs;
    const uint32_t output_count = kOutputs != 0 ? kOutputs : outputs;
    for (uint32_t channel = 0; channel < output_count; channel++)
    {
        float sum = 0.0f;
        for (uint32_t in = 0; in < input_count; in++)
            sum += matrix[channel * stride + in] * frame[in];
        // The + 1 lets the last frame of a block land on the target: at index 511 of 512 the last
        // gain has received all 512 steps. The next block then starts from there without a jump.
        const float gain = last_gains[channel] + gain_steps[channel] * (index + 1);
        out[index * output_count + channel] = sum * gain;
    }
}
}  // namespace

// Mixes as many frames as the scratch can surely supply and returns the new done, which is
// unchanged when it can do nothing. The template counts must equal the source's and the node's
// channel counts, because they set the layout of window and matrix.
template <uint32_t kInputs, uint32_t kOutputs>
uint32_t Sound::MixFromScratch(float *out, uint32_t done, uint32_t frames,
                               const float *gain_steps)
{
    // Priming and the end are left to NextFrame, which knows how to fill in silence.
    if (!primed_ || finished_ || source_done_)
        return done;
    // A frame advances the source by at most this many frames (the phase stays below 1 and
    // the step below its whole part + 1; their rounded sum is at most the whole part + 2):
    // the loop runs while each of them is already in the scratch, so it never reads, ends
    // or starves.
    const uint32_t most_reads = static_cast<uint32_t>(step_) + 2;
    const uint32_t available = scratch_count_ - scratch_index_;
    if (available < most_reads)
        return done;
    // The two frames being interpolated, then the frames still in the scratch, in one row:
    // advancing the source is then a step along it.
    float window[(kScratchFrames + 2) * kInputs];
    // Window frames 0 and 1 are the current pair and frame 2 is the next unread scratch frame. The
    // scratch holds at most kScratchFrames, hence the 2 extra in the size.
    std::memcpy(window, frame0_, kInputs * sizeof(float));
    std::memcpy(window + kInputs, frame1_, kInputs * sizeof(float));
    std::memcpy(window + 2 * kInputs, &scratch_[size_t{scratch_index_} * kInputs],
                available * kInputs * sizeof(float));
    // Local copies spare the compiler from reloading members after each write through out, which
    // might alias them.
    float matrix[kOutputs * kInputs];
    float last_gains[kOutputs];
    float steps[kOutputs];
    for (uint32_t channel = 0; channel < kOutputs; channel++)
    {
        for (uint32_t in = 0; in < kInputs; in++)
            matrix[channel * kInputs + in] = matrix_[channel][in];
        last_gains[channel] = last_gains_[channel];
        steps[channel] = gain_steps[channel];
    }
    const double step = step_;
    double phase = phase_;
    uint32_t position = 0;  // window frame of the earlier of the two
    // With a step of 1, most_reads is 3, so with 256 frames at hand the last start is position
    // 253. Since a start plus most_reads stays within available, the later frame of the pair ends
    // at available + 1 at most, the last one in the window.
    for (; done < frames && position + most_reads <= available; done++)
    {
        const float t = static_cast<float>(phase);
        const float *frame0 = &window[size_t{position} * kInputs];
        const float *frame1 = frame0 + kInputs;
        float frame[kInputs];
        for (uint32_t channel = 0; channel < kInputs; channel++)
            frame[channel] = frame0[channel] + (frame1[channel] - frame0[channel]) * t;
        MixFrame<kInputs, kOutputs>(matrix, kInputs, frame, kInputs, kOutputs, last_gains,
                                    steps, done, out);
        phase += step;
        while (phase >= 1.0)
        {
            phase -= 1.0;
            position++;
        }
    }
    // Written back just as NextFrame would leave it, so the two paths can alternate within a block
    // without a seam.
    phase_ = phase;
    // Moving the pair on by n frames uses up n scratch frames: the later frame of the pair is then
    // window frame n + 1, and the next unread one is n + 2.
    scratch_index_ += position;
    std::memcpy(frame0_, &window[size_t{position} * kInputs], kInputs * sizeof(float));
    std::memcpy(frame1_, &window[size_t{position + 1} * kInputs], kInputs * sizeof(float));
    return done;
}

uint32_t Sound::MixFromScratch(float *out, uint32_t done, uint32_t frames,
                               const float *gain_steps)
{
    // Packs both counts into one key: mono to stereo is 18, stereo to stereo is 34.
    switch (source_channels_ * 16 + OutputChannels())
    {
        case 1 * 16 + 2:
            return MixFromScratch<1, 2>(out, done, frames, gain_steps);
        case 2 * 16 + 2:
            return MixFromScratch<2, 2>(out, done, frames, gain_steps);
        default:
            return done;  // other layouts go frame by frame
    }
}

void Sound::Process(Node *node, const float **frames_in, uint32_t *frame_count_in,
                    float **frames_out, uint32_t *frame_count_out)
{
    (void)frames_in;
    (void)frame_count_in;
    Sound *sound = static_cast<Sound *>(node);
    if (!sound->IsPlaying() || sound->source_ == nullptr)
    {
        frame_count_out[0] = 0;  // silent: not heard
        return;
    }
    const uint32_t outputs = sound->OutputChannels();
    const uint32_t inputs = sound->source_channels_;
    const uint32_t frames = frame_count_out[0];
    float *out = frames_out[0];
    // Gives a starved stream a fresh try in this block.
    sound->starved_ = false;

    float gains[kMaximumChannels];
    sound->ComputeChannelGains(gains);
    // The first block after a reset has no earlier gains to glide from, so it starts at its
    // targets with steps of 0.
    if (!sound->gains_known_)
    {
        std::memcpy(sound->last_gains_, gains, sizeof(gains));
        sound->gains_known_ = true;
    }
    // Gains glide across the block, so moving sounds do not click.
    float gain_steps[kMaximumChannels];
    // frames is at least 1 here, as Render pulls only while frames remain.
    for (uint32_t channel = 0; channel < outputs; channel++)
        gain_steps[channel] = (gains[channel] - sound->last_gains_[channel]) / frames;

    // Runs of frames whose source frames are at hand take the fast path; a frame that has
    // to read the source, or meets its end, goes through NextFrame.
    float frame[kMaximumChannels];
    uint32_t done = 0;
    while (done < frames)
    {
        done = sound->MixFromScratch(out, done, frames, gain_steps);
        // The count is tested first, because NextFrame would otherwise consume source frames for
        // an output that has no room left.
        if (done == frames || !sound->NextFrame(frame))
            break;
        // The stride is the full row width of matrix_, not the number of inputs; the fast path
        // packs its copy tighter.
        MixFrame<0, 0>(&sound->matrix_[0][0], kMaximumChannels, frame, inputs, outputs,
                       sound->last_gains_, gain_steps, done, out);
        done++;
    }
    // The steps were spread over the whole block, so its targets are the starting point of the
    // next one.
    std::memcpy(sound->last_gains_, gains, sizeof(gains));
    // Reached only at the end of the source, since starved frames count as done.
    if (done < frames)
    {
        // The process contract asks for every frame to be filled unless the block is declared
        // silent.
        std::fill(out + size_t{done} * outputs, out + size_t{frames} * outputs, 0.0f);
        // Stored before playing_ is cleared, so a thread that finds the voice stopped can already
        // see that it ended, and Start will rewind it.
        sound->at_end_.store(true, std::memory_order_release);
        sound->playing_.store(false, std::memory_order_release);
        // The end fell exactly on the block boundary before this one, so nothing was played and
        // the parent can skip the voice.
        if (done == 0)
            frame_count_out[0] = 0;
    }
}
}  // namespace audio_kit
