#include "kxp/it_mixer.h"

#include <algorithm>
#include <cstring>

#include "kxp/it_access.h"

namespace kxp
{
namespace
{
constexpr uint8_t kLoopForward = 8;
constexpr uint8_t kLoopPingPong = 24;
constexpr uint16_t kVoiceFlagsKept = 0x788D;  // the flags that outlive a tick
constexpr uint32_t kHighestFrequency = 0x3FFFFFFE;
// The mixers take the step as a signed 16.16 value (negated while a ping-pong loop runs
// backwards): a voice whose step needs 32 bits moves faster than any sample can follow.
constexpr uint32_t kFirstUnfitStepFrames = 0x8000;
constexpr int kStereoShift = 13;
constexpr int kMonoShift = 14;

// ---------------------------------------------------------------------------------------------
// The eight mixers: one template, four frames a pass after a first pass of count mod 4.

template <bool kInterpolate, bool kSurround, bool kSixteenBit>
struct VoiceMixer
{
    using Sample = typename std::conditional<kSixteenBit, int16_t, int8_t>::type;

    static int32_t Value(const Sample *data, uint32_t position, uint32_t fraction)
    {
        const int32_t s = data[position];
        if (!kInterpolate)
        {
            return kSixteenBit ? s : s * 256;
        }
        const int32_t s1 = data[position + 1];
        if (kSixteenBit)
        {
            return s + ((((s1 - s) >> 1) * static_cast<int32_t>(fraction)) >> 15);
        }
        return s * 256 + (((s1 - s) * static_cast<int32_t>(fraction)) >> 8);
    }

    // The position and its fraction run as one 48-bit value: adding the step to it is the
    // per-frame rule (fraction plus step, the carry into the position) in one addition.
    static void Mix(ItVoice *voice, int32_t *destination, uint32_t count, int32_t step)
    {
        const Sample *data = static_cast<const Sample *>(voice->sample_->data_);
        const int32_t left = voice->left_volume_;
        const int32_t right = voice->right_volume_;
        int64_t at = (static_cast<int64_t>(voice->position_) << 16) | (voice->fraction_ & 0xFFFF);
        auto frame = [&](int32_t *out)
        {
            const uint32_t position = static_cast<uint32_t>(at >> 16);
            const int32_t v = Value(data, position, static_cast<uint32_t>(at & 0xFFFF));
            // Wrapping sums: many loud voices may overflow the accumulator, never the program.
            // Multiplied in 64 bits and wrapped to 32: a damaged header's volume must not
            // overflow a signed product.
            const uint32_t left_part = static_cast<uint32_t>(static_cast<int64_t>(v) * left);
            const uint32_t right_part = static_cast<uint32_t>(static_cast<int64_t>(v) * right);
            out[0] = static_cast<int32_t>(static_cast<uint32_t>(out[0]) - left_part);
            out[1] = static_cast<int32_t>(kSurround ? static_cast<uint32_t>(out[1]) + right_part
                                                    : static_cast<uint32_t>(out[1]) - right_part);
            at += step;
        };
        uint32_t first = count % 4;
        for (; first > 0; --first, destination += 2)
        {
            frame(destination);
        }
        for (uint32_t passes = count / 4; passes > 0; --passes, destination += 8)
        {
            frame(destination);
            frame(destination + 2);
            frame(destination + 4);
            frame(destination + 6);
        }
        voice->position_ = static_cast<uint32_t>(at >> 16);
        voice->fraction_ = static_cast<uint32_t>(at & 0xFFFF);
    }
};

// The sample frames of a voice run as a signed 16.16 position, so that a step back past frame 0
// stays comparable.
int64_t SignedPosition(const ItVoice &voice)
{
    return static_cast<int32_t>(voice.position_);
}

// A voice at the end of its sample is free; the channel loses it when it still owned it.
void EndVoiceAtSampleEnd(ItVoice *voice)
{
    voice->flags_ = 0;
    ReleaseItVoiceFromChannel(voice);
}

// Ping-pong folding of a position that ran past a loop end (forwards) or its begin (backwards).
void FoldPingPong(ItVoice *voice, int64_t position)
{
    const int64_t begin = voice->loop_begin_;
    const int64_t end = voice->loop_end_;
    const int64_t length = end - begin;
    if (!voice->backwards_)
    {
        const int64_t m = (position - end) % (2 * length);
        if (m < length)
        {
            voice->backwards_ = 1;
            voice->fraction_ = (0u - voice->fraction_) & 0xFFFF;
            position = std::max(end - 1 - m, begin + 1);
        }
        else
        {
            position = begin + (m - length);
        }
    }
    else
    {
        const int64_t m = (begin - position) % (2 * length);
        if (m < length)
        {
            voice->backwards_ = 0;
            voice->fraction_ = (0u - voice->fraction_) & 0xFFFF;
            position = begin + m;
        }
        else
        {
            position = std::max(end - 1 - (m - length), begin + 1);
        }
    }
    voice->position_ = static_cast<uint32_t>(position);
}

// Brings the position into the loop; false when a voice without a loop has ended.
bool ApplyLoopRules(ItVoice *voice)
{
    const int64_t position = SignedPosition(*voice);
    const int64_t begin = voice->loop_begin_;
    const int64_t end = voice->loop_end_;
    if (voice->loop_mode_ == kLoopPingPong)
    {
        if ((voice->backwards_ && position <= begin) || (!voice->backwards_ && position >= end))
        {
            FoldPingPong(voice, position);
        }
        return true;
    }
    if (position < end)
    {
        return true;
    }
    if (voice->loop_mode_ != kLoopForward)
    {
        EndVoiceAtSampleEnd(voice);
        return false;
    }
    voice->position_ = static_cast<uint32_t>(begin + (position - end) % (end - begin));
    return true;
}

// Step 2.7: a silent voice moves on by a whole tick without mixing.
void AdvanceSilently(ItVoice *voice, uint32_t frames)
{
    const int64_t whole = (SignedPosition(*voice) << 16) | (voice->fraction_ & 0xFFFF);
    const int64_t moved = static_cast<int64_t>(voice->step_) * frames;
    const int64_t at =
        voice->backwards_ && voice->loop_mode_ == kLoopPingPong ? whole - moved : whole + moved;
    voice->position_ = static_cast<uint32_t>(at >> 16);
    voice->fraction_ = static_cast<uint32_t>(at & 0xFFFF);
    if (voice->loop_mode_ == kLoopPingPong)
    {
        const int64_t position = at >> 16;
        if ((voice->backwards_ && position <= voice->loop_begin_) ||
            (!voice->backwards_ && position >= voice->loop_end_))
        {
            FoldPingPong(voice, position);
        }
        return;
    }
    if (at >> 16 >= static_cast<int64_t>(voice->loop_end_))
    {
        ApplyLoopRules(voice);
    }
}

// Step 2.8: mixes the voice in chunks up to each loop boundary.
void MixAudibly(ItVoice *voice, int32_t *buffer, uint32_t frames)
{
    const bool sixteen = voice->is_16bit_ != 0;
    const bool surround = voice->final_pan_ == kItPanSurround;
    const ItMixer mixer =
        kItMixers[ItPlayerNow().interpolate_ * 4 + (surround ? 2 : 0) + (sixteen ? 1 : 0)];
    const uint32_t step = voice->step_;
    while (frames > 0)
    {
        if (!ApplyLoopRules(voice))
        {
            return;
        }
        const uint32_t position = voice->position_;
        uint64_t distance = 0;
        int32_t signed_step = static_cast<int32_t>(step);
        if (voice->loop_mode_ == kLoopPingPong && voice->backwards_)
        {
            const uint32_t frames_left =
                std::min<uint32_t>(position - voice->loop_begin_ - 1, 65535);
            distance = (static_cast<uint64_t>(frames_left) << 16) | (voice->fraction_ & 0xFFFF);
            signed_step = -signed_step;
        }
        else
        {
            const uint32_t frames_left = std::min<uint32_t>(voice->loop_end_ - 1 - position, 65535);
            distance = (static_cast<uint64_t>(frames_left) << 16) | (voice->fraction_ ^ 0xFFFF);
        }
        const uint64_t chunk = distance / step + 1;
        const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(frames, chunk));
        mixer(voice, buffer, count, signed_step);
        buffer += 2 * count;
        frames -= count;
    }
}

void ComputeMixingVolumes(ItVoice *voice)
{
    const ItSong &song = ItSongNow();
    const uint32_t level =
        static_cast<uint32_t>(voice->final_volume_) * ItPlayerNow().mix_amplification_;
    if (!(song.flags_ & kItSongStereo))
    {
        voice->left_volume_ = voice->right_volume_ = static_cast<int32_t>(level >> 8);
    }
    else if (voice->final_pan_ == kItPanSurround)
    {
        voice->left_volume_ = voice->right_volume_ = static_cast<int32_t>(level >> 9);
    }
    else
    {
        voice->left_volume_ = static_cast<int32_t>(((64 - voice->final_pan_) * level) >> 14);
        voice->right_volume_ = static_cast<int32_t>((voice->final_pan_ * level) >> 14);
    }
}

void MixVoice(ItVoice *voice, int32_t *buffer, uint32_t frames)
{
    ItPlayer &player = ItPlayerNow();
    if (!(voice->flags_ & kVoiceActive) || IsItMidiVoice(*voice))
    {
        return;
    }
    if (voice->flags_ & kVoiceStopped)
    {
        voice->flags_ &= ~kVoiceActive;
        return;
    }
    if (voice->flags_ & kVoiceFrequencyChanged)
    {
        const uint32_t f = voice->frequency_;
        const uint32_t rate = player.output_rate_;
        // Stops every voice of 32768 x rate or more, those of 65536 x rate among them.
        if (f / rate >= kFirstUnfitStepFrames || f > kHighestFrequency)
        {
            voice->flags_ = kVoiceStopped;
            ReleaseItVoiceFromChannel(voice);
            return;
        }
        voice->step_ = ((f / rate) << 16) | (((f % rate) << 16) / rate);
    }
    const bool muted = (voice->flags_ & kVoiceMuted) != 0;
    if ((voice->flags_ & (kVoiceMixVolumeChanged | kVoiceMuted | kVoicePanUpdated)) && !muted)
    {
        ComputeMixingVolumes(voice);
    }
    if (voice->step_ == 0)
    {
        return;
    }
    if (voice->loop_end_ > voice->loop_begin_ && voice->sample_ != nullptr &&
        voice->sample_->data_ != nullptr)
    {
        if (muted || (voice->left_volume_ == 0 && voice->right_volume_ == 0))
        {
            AdvanceSilently(voice, frames);
        }
        else
        {
            MixAudibly(voice, buffer, frames);
        }
    }
    voice->flags_ &= kVoiceFlagsKept;
}

int16_t ClampToSixteenBits(int32_t value, int shift)
{
    return static_cast<int16_t>(std::clamp(value >> shift, -32768, 32767));
}

// The frames of the tick now mixed: never more than the tick buffer holds.
uint32_t TickFrames()
{
    const ItPlayer &player = ItPlayerNow();
    return std::min(player.samples_per_tick_, player.tick_buffer_frames_);
}

// The render loop both output forms share; `store` writes `count` values from the buffer.
template <typename Store>
void RenderFrames(uint32_t frames, Store store)
{
    ItPlayer &player = ItPlayerNow();
    const int shift = (ItSongNow().flags_ & kItSongStereo) ? kStereoShift : kMonoShift;
    uint32_t written = 0;
    while (frames > 0 && player.playing_)
    {
        if (player.buffer_frames_left_ == 0)
        {
            RunItTick();
            MixItTick();
            player.buffer_frames_left_ = TickFrames();
            if (player.buffer_frames_left_ == 0)
            {
                break;  // no tick length: nothing more can come
            }
        }
        const uint32_t count = std::min(frames, player.buffer_frames_left_);
        const int32_t *from = player.tick_buffer_.get() + player.buffer_read_;
        for (uint32_t i = 0; i < 2 * count; ++i)
        {
            store(written + i, ClampToSixteenBits(from[i], shift));
        }
        written += 2 * count;
        player.buffer_read_ += 2 * count;
        player.buffer_frames_left_ -= count;
        frames -= count;
    }
    for (uint32_t i = 0; i < 2 * frames; ++i)
    {
        store(written + i, 0);
    }
}
}  // namespace

const ItMixer kItMixers[8] = {
    VoiceMixer<false, false, false>::Mix, VoiceMixer<false, false, true>::Mix,
    VoiceMixer<false, true, false>::Mix,  VoiceMixer<false, true, true>::Mix,
    VoiceMixer<true, false, false>::Mix,  VoiceMixer<true, false, true>::Mix,
    VoiceMixer<true, true, false>::Mix,   VoiceMixer<true, true, true>::Mix,
};

void MixItTick()
{
    ItPlayer &player = ItPlayerNow();
    player.buffer_read_ = 0;
    const uint32_t frames = TickFrames();
    int32_t *buffer = player.tick_buffer_.get();
    if (buffer == nullptr)
    {
        return;
    }
    std::memset(buffer, 0, sizeof(int32_t) * 2 * frames);
    for (int i = 0; i < player.voice_count_; ++i)
    {
        MixVoice(&player.voices_[i], buffer, frames);
    }
}

void RenderItSigned16(int16_t *out, uint32_t frames)
{
    if (!ItPlayerNow().playing_)
    {
        std::memset(out, 0, sizeof(int16_t) * 2 * static_cast<size_t>(frames));
        return;
    }
    RenderFrames(frames, [out](uint32_t at, int16_t value) { out[at] = value; });
}

void RenderItFloat(float *out, uint32_t frames)
{
    if (!ItPlayerNow().playing_)
    {
        std::memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
        return;
    }
    RenderFrames(frames, [out](uint32_t at, int16_t value) { out[at] = value / 32768.0f; });
}
}  // namespace kxp
