// The MOD loader of the XM/MOD engine: reads a ProTracker-family module (tagged 31-sample
// layouts with 2 to 32 channels, or the untagged 15-sample layout) into the static XmSong,
// converted into the XM model: one-sample instruments, notes from periods, XM effect numbers.

#pragma once

#include <cstdint>

#include "kxp/module_reader.h"

namespace kxp
{
constexpr uint32_t kModHeaderBytes = 1084;
constexpr int kModPeriodCount = 96;

// The MOD periods of notes 1..96 (entry 0 is note 1).
extern const uint16_t kModPeriods[kModPeriodCount];

// The note of a MOD period: the first note whose period the given one reaches, 0 for none.
uint8_t ModPeriodToNote(int period);
// Channels of a 31-sample tag, 0 when the tag is none of them (an untagged 15-sample module).
int ModTagChannels(const uint8_t tag[4]);
// Loads the image under the reader (cursor at 0); true on success.
bool LoadModModule(ModuleReader *reader);
}  // namespace kxp
