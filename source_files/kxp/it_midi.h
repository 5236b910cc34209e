// The IT/S3M engine's MIDI macros: the interpreter of the song's macro texts (start, stop,
// note off, the Z command's fixed and SF-selected macros) and the internal MIDI sink, which
// understands only the filter messages F0 F0 00 xx (cutoff) and F0 F0 01 xx (resonance) and
// the reset bytes, and keeps a cutoff and a resonance per pattern channel. The mixers apply no
// filter, so this is engine state only: nothing here changes the sound.

#pragma once

#include <cstdint>

#include "kxp/it_player.h"

namespace kxp
{
// Offsets of macro texts in MidiMacroConfig.
constexpr int kItMacroStart = 0;
constexpr int kItMacroStop = 32;
constexpr int kItMacroNoteOff = 4 * 32;
constexpr int kItMacroFilterFirst = 288;  // SF0; SFn at + 32 n
constexpr int kItMacroFixedFirst = 800;   // Z80; Zxx at + 32 (xx & 0x7F)
constexpr uint8_t kItFilterCutoffOpen = 127;

// Interprets the macro text at `offset` up to its NUL or the end of the configuration; the
// channel and the voice may be none.
void RunMidiMacro(ItChannel *channel, ItVoice *voice, int offset);
// A channel status byte equal to the last one sent is dropped; then SendMidiByte.
void SendMidiStatusByte(ItChannel *channel, ItVoice *voice, uint8_t byte);
// The MIDI sink: the filter messages and the reset bytes.
void SendMidiByte(ItChannel *channel, ItVoice *voice, uint8_t byte);
// Every channel's cutoff back to 127 and resonance to 0.
void ResetItMidiFilters();
}  // namespace kxp
