/*
 * Carries what the replayer worked out for each channel over to the voices that the mixers read.
 * On a note start TriggerXmVoice picks one of the channel's two voices and sets up its sample,
 * position and loop. UpdateXmVoices then supplies volume, pan and step from the channel's status
 * bits, with XmPeriodStep turning periods into steps. The two meet through
 * xm_playback.channel_voice_, which ResetXmVoices must have filled first.
 */
#include "kxp/xm_voices.h"

#include <cstring>

#include "kxp/xm_tables.h"

namespace kxp
{
XmVoice xm_voices[kXmVoiceCount];
XmRenderState xm_render;

namespace
{
constexpr uint16_t kLinearPeriodBase = 9216;
constexpr int kLinearOctaveTop = 14;

void FadeOutXmVoice(XmVoice *voice)
{
    // At least 1, since the ramp steps divide by it. The loop and format flags are kept, so the
    // old note can go on sounding while it fades.
    const int32_t frames = xm_render.ramp_samples_ > 0 ? xm_render.ramp_samples_ : 1;
    voice->volume_left_ = 0;
    voice->volume_right_ = 0;
    voice->volume_ = 0;
    voice->ramp_step_left_ = -voice->start_volume_left_ / frames;
    voice->ramp_step_right_ = -voice->start_volume_right_ / frames;
    voice->ramp_count_ = frames;
    voice->flags_ |= kXmVoiceStopAtTick;
}
}  // namespace

uint32_t XmPeriodStep(uint16_t period)
{
    if (period == 0)
    {
        return 0;
    }
    if (!xm_song.linear_frequencies_)
    {
        // Period 1712 gives 8363 frames a second, as 112197632 is 1712 x 65536.
        return xm_render.amiga_constant_ / period;
    }
    // Period 4608 leaves q = 4608, octave 6 and remainder 0, so the constant is shifted by 8: 8363
    // frames a second in 16.16. A period above 9216 wraps q, and the mask below keeps the shift
    // count within 0..31.
    const uint16_t q = static_cast<uint16_t>(kLinearPeriodBase - period);
    const uint32_t octave = q / kXmLinearFrequencyCount;
    const uint64_t scaled = (static_cast<uint64_t>(xm_render.linear_constant_) *
                             kXmLinearFrequencies[q % kXmLinearFrequencyCount]) >>
                            24;
    return static_cast<uint32_t>(scaled >> ((kLinearOctaveTop - octave) & 31));
}

void UpdateXmVoices()
{
    for (int i = 0; i < xm_song.channel_count_; ++i)
    {
        XmChannel &channel = xm_channels[i];
        const uint8_t status = channel.status_;
        channel.status_ = 0;
        if (status == 0)
        {
            continue;
        }
        // Each voice keeps its own volume, pan and step. After a switch to the other voice all
        // three must be flagged, or values from an earlier note remain.
        XmVoice &voice = xm_voices[xm_playback.channel_voice_[i] & (kXmVoiceCount - 1)];
        const bool volume_changed = (status & kXmStatusVolume) != 0;
        const bool short_ramp = volume_changed && (status & kXmStatusShortRamp);
        const bool pan_changed = (status & kXmStatusPan) != 0;
        if (volume_changed)
        {
            const uint16_t final_volume = channel.final_volume_;
            voice.volume_ = static_cast<uint8_t>(final_volume == 0 ? 0 : final_volume - 1);
        }
        if (pan_changed)
        {
            voice.pan_ = channel.final_pan_;
        }
        if (volume_changed || pan_changed)
        {
            // At most 255 x 32 = 8160; times the largest pan entry, 65536, this still fits 32
            // bits.
            const uint32_t weight = voice.volume_ * 32u;
            voice.volume_left_ = static_cast<int32_t>((kXmPanLaw[256 - voice.pan_] * weight) >> 4);
            voice.volume_right_ = static_cast<int32_t>((kXmPanLaw[voice.pan_] * weight) >> 4);
            if (xm_render.volume_ramp_)
            {
                // A pan change alone is spread over the whole tick, even with the short ramp
                // flagged.
                int32_t frames = short_ramp ? xm_render.ramp_samples_ : xm_render.samples_per_tick_;
                frames = frames > 0 ? frames : 1;
                voice.ramp_count_ = frames;
                voice.ramp_step_left_ = (voice.volume_left_ - voice.start_volume_left_) / frames;
                voice.ramp_step_right_ = (voice.volume_right_ - voice.start_volume_right_) / frames;
            }
        }
        if (status & kXmStatusPeriod)
        {
            voice.step_ = XmPeriodStep(channel.final_period_);
        }
    }
}

void TriggerXmVoice(XmChannel *channel)
{
    const int index = static_cast<int>(channel - xm_channels);
    uint16_t &voice_number = xm_playback.channel_voice_[index];
    if (xm_render.volume_ramp_)
    {
        FadeOutXmVoice(&xm_voices[voice_number & (kXmVoiceCount - 1)]);
        // Swaps 2i and 2i + 1: channel 3 alternates between voices 6 and 7.
        voice_number ^= 1;
    }
    XmVoice &voice = xm_voices[voice_number & (kXmVoiceCount - 1)];
    // Set before the checks, so each early return leaves this voice idle.
    voice.flags_ = kXmVoiceInactive;
    if (channel->instrument_ == nullptr)
    {
        return;
    }
    const XmSample &sample = channel->instrument_->samples_[channel->sample_number_ & 15];
    if (!sample.data_)
    {
        return;
    }
    const bool wide = sample.Is16Bit();
    const int shift = wide ? 1 : 0;
    uint8_t loop = sample.type_ & kXmLoopMask;
    loop = loop == kXmLoopMask ? static_cast<uint8_t>(kXmVoiceLoopForward) : loop;
    int32_t end = 0;
    if (loop != 0)
    {
        voice.loop_start_ = sample.loop_start_ >> shift;
        voice.loop_length_ = sample.loop_length_ >> shift;
        end = voice.loop_start_ + voice.loop_length_;
        // Mirror point for backward play: with a loop from 10 to 30 it is frame 40, and 40 minus a
        // position maps 10 to 30 and 30 to 10.
        voice.reverse_base_ =
            sample.Bytes() + (static_cast<ptrdiff_t>(voice.loop_start_) + end) * (1 << shift);
    }
    else
    {
        end = sample.length_ >> shift;
        if (end == 0)
        {
            return;
        }
    }
    // Both sides count frames. An offset at or past the end, which is the loop end for looped
    // samples, starts nothing.
    if (end > channel->sample_offset_)
    {
        voice.end_ = end;
        voice.position_ = channel->sample_offset_;
        voice.fraction_ = 0;
        voice.sample_data_ = sample.Bytes();
        // Both settings must be 0 or 1 to keep the index in 0..7. It is fixed at the note start,
        // so a later change of setting reaches the voice with its next note.
        voice.mixer_index_ = xm_render.interpolate_ + 2 * xm_render.volume_ramp_ + (wide ? 4 : 0);
        voice.flags_ = static_cast<uint8_t>(loop | (wide ? kXmVoice16Bit : 0));
    }
}

void ResetXmVoices()
{
    std::memset(static_cast<void *>(xm_voices), 0, sizeof(xm_voices));
    for (XmVoice &voice : xm_voices)
    {
        // Zeroed flags would not mean idle; the inactive bit has to be set.
        voice.flags_ = kXmVoiceInactive;
    }
    for (int i = 0; i < kXmMaxChannels; ++i)
    {
        xm_playback.channel_voice_[i] = static_cast<uint16_t>(2 * i);
    }
}

void FreeXmMixBuffer()
{
    // FreeXmSong calls this with the flag already 1 and relies on finding it unchanged.
    const uint8_t was_silent = xm_render.render_silent_;
    xm_render.render_silent_ = 1;
    xm_render.mix_buffer_.reset();
    xm_render.render_silent_ = was_silent;
}
}  // namespace kxp
