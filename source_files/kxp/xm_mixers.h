// The 16 voice mixers of the XM/MOD engine: each adds `frames` stereo frames of one voice into
// the mix buffer at a frame offset, advances the voice (loops, ping-pong turns, the end) and
// stores its position. They differ in the sample width, linear interpolation, volume ramping
// and centred panning (one product for both sides); mixer number = interpolation + 2 x ramp +
// 4 x 16-bit + 8 x centred. Ping-pong loops running backwards are mixed mirrored, so the inner
// loop always runs forwards; one division a chunk, four frames at a time.

#pragma once

#include <cstdint>

#include "kxp/xm_voices.h"

namespace kxp
{
constexpr int kXmMixerCount = 16;
constexpr uint32_t kXmMixSubFraction = 0x8058;  // hidden fraction bits each call starts from

using XmMixer = void (*)(XmVoice *voice, int32_t *mix_buffer, int frames, int frame_offset);

extern const XmMixer kXmMixers[kXmMixerCount];

// Advances a voice that is not mixed (silent) by n frames without touching its data.
void AdvanceSilentXmVoice(XmVoice *voice, int frames);
}  // namespace kxp
