// OPL instrument banks: the readers of the four bank formats (WOPL, OP2, AIL timbre
// directory, TMB) into the synthesizer's instrument map, the General MIDI names they give
// instruments without a name of their own, and the built-in bank.
//
// OplSynth::LoadBank tries the formats in a fixed order (WOPL by its magic, OP2 by its magic
// and size, then AIL, then TMB). An entry is made by key: an existing entry of that key is
// overwritten whole, others stay; a reader that fails after it has begun can leave the
// entries it made. The readers never read outside the bytes they are given.

#pragma once

#include <cstddef>
#include <cstdint>

#include "opl/opl_synth.h"

namespace opl
{
constexpr size_t kOp2BankSize = 11908;
constexpr size_t kWoplHeaderSize = 19;
constexpr size_t kTmbBankSize = 3328;

// By the low byte of an instrument key: the General MIDI level 1 program names (0..127) and
// percussion key names (0x80 | note for notes 35..81); empty elsewhere.
extern const char *const (&kGmInstrumentNames)[256];

bool LoadWoplBank(OplInstrumentMap *map, const uint8_t *data, size_t size);
bool LoadOp2Bank(OplInstrumentMap *map, const uint8_t *data, size_t size);
bool LoadAilBank(OplInstrumentMap *map, const uint8_t *data, size_t size);
bool LoadTmbBank(OplInstrumentMap *map, const uint8_t *data, size_t size);

// The two formats with a magic, each checked ("WOPL3-BANK" and a zero byte with at least 19
// bytes; "#OPL_II#" with at least 11908) before its reader runs.
bool LoadCheckedWoplBank(OplInstrumentMap *map, const uint8_t *data, size_t size);
bool LoadCheckedOp2Bank(OplInstrumentMap *map, const uint8_t *data, size_t size);

// The built-in bank: an OP2 image compiled into the program (made at build time from the
// GENMIDI lump of Freedoom's IWAD).
extern const uint8_t kDefaultOplBank[kOp2BankSize];
}  // namespace opl
