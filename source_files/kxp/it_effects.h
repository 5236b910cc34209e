// The pattern commands A..Z, the S sub-commands and the volume-column effects of the IT/S3M
// engine: the row handlers the row reader runs for each entry (and again on each repeat of a
// delayed row), the tick handlers the tick runs between rows while a channel's flags ask for
// them, and the pitch slide every pitch effect and vibrato shares.
//
// Each row handler also does the row's note handling (HandleRowNote), before or after its own
// work. The tables are indexed by the channel's command_ & 31 and volume_effect_ & 7.

#pragma once

#include <array>
#include <cstdint>

#include "kxp/it_player.h"

namespace kxp
{
using ItChannelHandler = void (*)(ItChannel *channel);

constexpr int kItCommandCount = 32;
constexpr int kItVolumeEffectCount = 8;
constexpr int kItSlideTableLength = 257;
constexpr int kItFineSlideTableLength = 16;
constexpr uint32_t kAmigaConstant = 14317456;  // 1712 x 8363, frequency x period

// 0 sine, 1 ramp down, 2 square; waveform 3 is random and uses no table.
extern const std::array<std::array<int8_t, 256>, 3> kWaveformTable;
// Frequency multipliers in 16.16: entry i moves up (or down) by i/192 of an octave in the
// coarse tables and by i/768 in the fine ones.
extern const std::array<uint32_t, kItSlideTableLength> kLinearSlideUp;
extern const std::array<uint32_t, kItFineSlideTableLength> kFineLinearSlideUp;
extern const std::array<uint16_t, kItSlideTableLength> kLinearSlideDown;
extern const std::array<uint16_t, kItFineSlideTableLength> kFineLinearSlideDown;
// Tone portamento speeds of the volume column's digits 1..9.
extern const uint8_t kVolumeColumnPortaSpeed[9];

extern const ItChannelHandler kItRowHandlers[kItCommandCount];
extern const ItChannelHandler kItCommandTickHandlers[kItCommandCount];
extern const ItChannelHandler kItVolumeTickHandlers[kItVolumeEffectCount];

// Changes the voice's frequency_ by `amount` 1/64 semitones (linear slides) or period units
// (Amiga slides); an Amiga slide out of range stops the voice and the channel loses it.
void PitchSlide(ItChannel *channel, ItVoice *voice, int amount);
// The frequency moved by a linear slide of `amount` 1/64 semitones; the table index is held to
// the tables, so any amount is safe.
uint32_t SlideFrequencyLinear(uint32_t frequency, int amount);

// The row part of the volume column's effects (values above 64 outside 128..192).
void RunVolumeColumnEffects(ItChannel *channel);
}  // namespace kxp
