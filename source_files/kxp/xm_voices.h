// The voices of the XM/MOD engine and the render state they mix into. Each channel plays on
// one of its two voices (2i, 2i + 1; a note start fades the old one out and takes the other).
// After every replayer tick UpdateXmVoices turns each channel's final volume, pan and period
// into the voice's target volumes, ramp and 16.16 step; the mixers (xm_mixers.h) then add the
// voices into the 24.8 stereo mix buffer, a value of 256 being one 16-bit step.
//
// All of it is static and runs on the audio thread inside a render call; render_silent_ is
// held while the mix buffer changes so that a render in between writes zeros.

#pragma once

#include <cstdint>
#include <memory>

#include "kxp/xm_replayer.h"

namespace kxp
{
constexpr int kXmVoiceCount = 2 * kXmMaxChannels;

// XmVoice::flags_
enum XmVoiceFlag : uint8_t
{
    kXmVoiceLoopForward = 1 << 0,
    kXmVoiceLoopPingPong = 1 << 1,
    kXmVoiceLoopMask = 3,
    kXmVoiceBackwards = 1 << 2,
    kXmVoiceInactive = 1 << 3,  // a voice with only this bit is idle
    kXmVoice16Bit = 1 << 4,
    kXmVoiceStopAtTick = 1 << 5,  // fading out: stops at the next tick
};

struct XmVoice
{
    const void *sample_data_;
    const void *reverse_base_;  // first frame + (loop start + loop end) frames
    uint8_t flags_;             // XmVoiceFlag
    uint8_t pan_;
    uint8_t volume_;  // final volume - 1, 0 for 0
    int32_t volume_left_;
    int32_t volume_right_;
    int32_t start_volume_left_;
    int32_t start_volume_right_;
    int32_t ramp_step_left_;
    int32_t ramp_step_right_;
    int32_t ramp_count_;
    int32_t end_;
    int32_t loop_start_;
    int32_t loop_length_;
    int32_t position_;
    int32_t mixer_index_;  // interpolation + 2 x ramp + 4 x 16-bit
    uint32_t fraction_;    // 16-bit fraction in the upper half
    uint32_t step_;        // 16.16 frames per output frame
};

// The render state of the front end and the pitch constants of the voices. The loop and
// song-ended flags are the front end's own (module_kind.h), shared with the IT/S3M engine.
struct XmRenderState
{
    std::unique_ptr<int32_t[]> mix_buffer_;  // block_frames_ stereo frames, 24.8
    int32_t block_frames_;
    int32_t samples_per_tick_;
    int32_t tick_samples_left_;
    int32_t ramp_samples_;
    volatile uint8_t render_silent_;
    int32_t output_rate_;
    uint8_t interpolate_;
    uint8_t volume_ramp_;
    uint32_t amiga_constant_;   // round(8363 x 112197632 / rate)
    uint32_t linear_constant_;  // round(8363 x 16777216 / rate)
};

extern XmVoice xm_voices[kXmVoiceCount];
extern XmRenderState xm_render;

// The 16.16 step of a period under the song's frequency mode; 0 for period 0.
uint32_t XmPeriodStep(uint16_t period);
// Carries each channel's status to its voice, clearing the status.
void UpdateXmVoices();
// Starts the channel's current sample on a voice from sample_offset_ (fading the old voice out
// and switching to the other with volume ramping on).
void TriggerXmVoice(XmChannel *channel);
// Clears every voice and marks it inactive; rebuilds the channel-to-voice map.
void ResetXmVoices();
// Frees the mix buffer with rendering held silent.
void FreeXmMixBuffer();
}  // namespace kxp
