// The pitch, pan and waveform tables of the XM/MOD engine, each from its rule. The period tables
// have 16 entries a semitone (entry (note - 1) x 16 + (finetune >> 3) + 16): the linear one
// falls by 4 an entry; the Amiga one is computed at start from the published MOD periods of
// octave 1 (finetunes 0..7, and C at finetunes -8..-1), each octave half the one before,
// rounded, with the odd entries halfway between their neighbours.

#pragma once

#include <cstdint>

namespace kxp
{
constexpr int kXmPeriodTableSize = 1936;
constexpr int kXmLinearFrequencyCount = 768;
constexpr int kXmPanLawCount = 257;
constexpr int kXmVibratoTableSize = 32;
constexpr int kXmArpeggioSelectorSize = 32;

extern const uint16_t (&kXmLinearPeriods)[kXmPeriodTableSize];
extern const uint16_t (&kXmAmigaPeriods)[kXmPeriodTableSize];
// 256 signed entries, -round(64 sin(2 pi i / 256)).
extern const int8_t (&kXmAutoVibratoSine)[256];
// Entry i = round(2^24 x 2^(i / 768)).
extern const uint32_t (&kXmLinearFrequencies)[kXmLinearFrequencyCount];
// Entry i = round(65536 x sqrt(i / 256)).
extern const uint32_t (&kXmPanLaw)[kXmPanLawCount];
// Entry i = int(255 sin(pi i / 32)).
extern const uint8_t kXmVibratoTable[kXmVibratoTableSize];
// By tick counter: 0 the base note, 1 the first offset, anything else the second.
extern const uint8_t kXmArpeggioSelector[kXmArpeggioSelectorSize];
}  // namespace kxp
