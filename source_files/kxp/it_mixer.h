// The IT/S3M engine's sound: after each tick the voices are mixed into the tick buffer, and
// the render calls copy frames out of it into the caller's block of any size, running the next
// tick whenever the buffer is used up. Mixing is in 24.8 fixed point relative to 16-bit output
// with inverted polarity, without filter or volume ramps: a voice's mixing volumes change at
// tick boundaries only.

#pragma once

#include <cstdint>

#include "kxp/it_player.h"

namespace kxp
{
// Mixes `count` frames of one voice into `destination` (stereo int32 frames), advancing its
// position by `step` (signed 16.16, negative while a ping-pong loop plays backwards).
using ItMixer = void (*)(ItVoice *voice, int32_t *destination, uint32_t count, int32_t step);

// Indexed by interpolation x 4 + surround x 2 + 16-bit.
extern const ItMixer kItMixers[8];

// `frames` stereo frames of signed 16-bit samples, left then right; silence while not playing.
void RenderItSigned16(int16_t *out, uint32_t frames);
// The same as floats, full scale -1.0 to 32767/32768.
void RenderItFloat(float *out, uint32_t frames);
// Mixes one tick of the first voice_count_ voices into the tick buffer.
void MixItTick();
}  // namespace kxp
