/*
 * Adds one voice's samples to an interleaved stereo buffer of 32-bit sums. MixXmVoice works in
 * chunks that end at the loop or sample end, at the end of a volume ramp or with the last frame
 * asked for, so its inner loop needs no end checks; between chunks WrapXmVoice moves the position
 * back into the loop or stops the voice. AdvanceSilentXmVoice moves a voice without output.
 * Position, fraction and flags live in the XmVoice and carry over to the next call.
 */
#include "kxp/xm_mixers.h"

namespace kxp
{
namespace
{
constexpr uint32_t kChunkCap = 0xFFFF;

int32_t MultiplyHigh(int64_t a, int64_t b)
{
    return static_cast<int32_t>((a * b) >> 32);
}

// Frames of the voice until its position reaches the end (0xFFFF when it never moves).
uint32_t CountFramesToEnd(const XmVoice &voice)
{
    if (voice.step_ == 0)
    {
        return kChunkCap;
    }
    // With end 10, position 8, no fraction and a step of 0x10000, left is 1, distance 0x1FFFF and
    // the result 2: frames 8 and 9. The cap keeps the shift by 16 within 32 bits.
    int64_t left = static_cast<int64_t>(voice.end_) - voice.position_ - 1;
    left = left < 0 ? 0 : (left > kChunkCap ? kChunkCap : left);
    const uint32_t distance =
        static_cast<uint32_t>(left) << 16 | (0xFFFF - (voice.fraction_ >> 16));
    return distance / voice.step_ + 1;
}

// Brings a position at or past the end back into the loop, toggling the direction bit once a
// subtraction; false when the voice has no loop and has ended.
bool WrapXmVoice(XmVoice *voice, int64_t position)
{
    if (position < voice->end_)
    {
        voice->position_ = static_cast<int32_t>(position);
        return true;
    }
    if ((voice->flags_ & kXmVoiceLoopMask) == 0 || voice->loop_length_ <= 0)
    {
        voice->flags_ = kXmVoiceInactive;
        return false;
    }
    // End 100, loop length 10 and position 125 give 3 turns and position 95. An odd number of
    // turns flips the direction; plain loops flip the bit too, but MixXmVoice heeds it only with
    // the ping-pong flag.
    const int64_t turns = (position - voice->end_) / voice->loop_length_ + 1;
    voice->position_ = static_cast<int32_t>(position - turns * voice->loop_length_);
    if (turns & 1)
    {
        voice->flags_ ^= kXmVoiceBackwards;
    }
    return true;
}

template <typename Frame, bool kInterpolate>
int32_t FetchFrame(const Frame *frame, uint32_t accumulator)
{
    const int32_t s0 = frame[0];
    if (!kInterpolate)
    {
        return sizeof(Frame) == 1 ? s0 * (1 << 20) : s0 * (1 << 12);
    }
    // Interpolation reads one frame further, so the data needs a readable frame behind the last
    // one played.
    const int32_t s1 = frame[1];
    const int64_t half = accumulator >> 1;
    if (sizeof(Frame) == 1)
    {
        return (s0 * 256 + 2 * MultiplyHigh(static_cast<int64_t>(s1 - s0) * 256, half)) * (1 << 12);
    }
    return (s0 + 2 * MultiplyHigh(s1 - s0, half)) * (1 << 12);
}

template <typename Frame, bool kInterpolate, bool kRamp, bool kCentred>
void MixXmVoice(XmVoice *voice, int32_t *mix_buffer, int frames, int frame_offset)
{
    uint32_t sub_fraction = kXmMixSubFraction;
    int32_t *out = mix_buffer + 2 * frame_offset;
    while (frames > 0)
    {
        uint32_t chunk = CountFramesToEnd(*voice);
        if (chunk > static_cast<uint32_t>(frames))
        {
            chunk = static_cast<uint32_t>(frames);
        }
        int32_t left = kRamp ? voice->start_volume_left_ : voice->volume_left_;
        int32_t right = kRamp ? voice->start_volume_right_ : voice->volume_right_;
        int32_t ramp_left = 0;
        int32_t ramp_right = 0;
        // The chunk stops where the ramp does, so a 100-frame ramp in a 256-frame call is followed
        // by chunks with zero steps that hold the volume reached.
        if (kRamp && voice->ramp_count_ != 0)
        {
            if (chunk > static_cast<uint32_t>(voice->ramp_count_))
            {
                chunk = static_cast<uint32_t>(voice->ramp_count_);
            }
            voice->ramp_count_ -= static_cast<int32_t>(chunk);
            ramp_left = voice->ramp_step_left_;
            ramp_right = voice->ramp_step_right_;
        }
        // Backwards through a ping-pong loop: mirror, so the loop below always runs forwards.
        const bool mirrored = (voice->flags_ & (kXmVoiceLoopPingPong | kXmVoiceBackwards)) ==
                              (kXmVoiceLoopPingPong | kXmVoiceBackwards);
        const Frame *base = static_cast<const Frame *>(voice->sample_data_);
        const Frame *frame = base + voice->position_;
        uint32_t step = voice->step_;
        uint32_t fraction = voice->fraction_ & 0xFFFF0000u;
        if (mirrored)
        {
            // position_ still counts up towards the end; the negated step walks the pointer down
            // instead, and the fraction is complemented to match.
            base = static_cast<const Frame *>(voice->reverse_base_);
            frame = base - voice->position_ - 1;
            step = 0u - step;
            fraction ^= 0xFFFF0000u;
        }
        const int32_t whole = static_cast<int32_t>(step) >> 16;
        const uint32_t add = (step << 16) + 8;
        uint32_t accumulator = fraction | sub_fraction;
        auto mix_one = [&]()
        {
            const int32_t value = FetchFrame<Frame, kInterpolate>(frame, accumulator);
            // Uses the left volume for both sides, so this variant fits voices whose two volumes
            // are equal.
            if (kCentred)
            {
                const int32_t both = MultiplyHigh(left, value);
                out[0] += both;
                out[1] += both;
            }
            else
            {
                out[0] += MultiplyHigh(left, value);
                out[1] += MultiplyHigh(right, value);
            }
            out += 2;
            if (kRamp)
            {
                left += ramp_left;
                right += ramp_right;
            }
            // A sum smaller than before has wrapped, meaning the fraction passed a whole frame:
            // step 0x18000 from accumulator 0 advances 1 frame, then 2.
            const uint32_t before = accumulator;
            accumulator += add;
            frame += whole + (accumulator < before ? 1 : 0);
        };
        uint32_t done = 0;
        for (; done < chunk % 4; ++done)
        {
            mix_one();
        }
        for (; done < chunk; done += 4)
        {
            mix_one();
            mix_one();
            mix_one();
            mix_one();
        }
        if (kRamp)
        {
            voice->start_volume_left_ = left;
            voice->start_volume_right_ = right;
        }
        sub_fraction = accumulator & 0xFFFF;
        int64_t position = 0;
        if (mirrored)
        {
            position = (base - frame) - 1;
            voice->fraction_ = (accumulator & 0xFFFF0000u) ^ 0xFFFF0000u;
        }
        else
        {
            position = frame - base;
            voice->fraction_ = accumulator & 0xFFFF0000u;
        }
        frames -= static_cast<int>(chunk);
        // May flip the direction, which is why mirroring is decided anew for each chunk. An ended
        // voice leaves the rest of the buffer as it was.
        if (!WrapXmVoice(voice, position))
        {
            return;
        }
    }
}
}  // namespace

void AdvanceSilentXmVoice(XmVoice *voice, int frames)
{
    const uint64_t moved = static_cast<uint64_t>(frames) * voice->step_;
    // Adding the fractions apart yields the carry: 3 frames of step 0x18000 from 10.5 move 4 whole
    // frames and a half, and the two halves carry to 15.
    const uint32_t fraction = static_cast<uint32_t>(moved & 0xFFFF) + (voice->fraction_ >> 16);
    const int64_t position =
        voice->position_ + static_cast<int64_t>(moved >> 16) + (fraction >> 16);
    voice->fraction_ = (fraction & 0xFFFF) << 16;
    WrapXmVoice(voice, position);
}

// The index is a sum of bits: 1 for interpolation, 2 for a ramp, 4 for 16-bit frames, 8 for
// centred. Index 13 is centred, 16-bit and interpolated, without a ramp.
const XmMixer kXmMixers[kXmMixerCount] = {
    MixXmVoice<int8_t, false, false, false>,  MixXmVoice<int8_t, true, false, false>,
    MixXmVoice<int8_t, false, true, false>,   MixXmVoice<int8_t, true, true, false>,
    MixXmVoice<int16_t, false, false, false>, MixXmVoice<int16_t, true, false, false>,
    MixXmVoice<int16_t, false, true, false>,  MixXmVoice<int16_t, true, true, false>,
    MixXmVoice<int8_t, false, false, true>,   MixXmVoice<int8_t, true, false, true>,
    MixXmVoice<int8_t, false, true, true>,    MixXmVoice<int8_t, true, true, true>,
    MixXmVoice<int16_t, false, false, true>,  MixXmVoice<int16_t, true, false, true>,
    MixXmVoice<int16_t, false, true, true>,   MixXmVoice<int16_t, true, true, true>,
};
}  // namespace kxp
