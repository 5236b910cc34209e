// The voices of the IT/S3M engine: how a new note gets its voice (the channel's own voice in
// sample mode; in instrument mode a free one, after the old voice's new-note action and the
// instrument's duplicate check, or a stolen one), how an instrument is applied to a voice,
// which sample loop a voice plays, and the per-tick voice update after the row and effect
// work: envelopes, fade-out, the final volume and pan, and the sample's automatic vibrato.

#pragma once

#include <cstdint>

#include "kxp/it_player.h"

namespace kxp
{
// Sets loop_mode_, loop_begin_ and loop_end_ from the voice's sample and its note-off state;
// kVoiceLoopChanged when any of them changed.
void SelectItLoop(ItVoice *voice);
// The voice for the note now starting on the channel, or none. `flags` is the channel's low
// flag byte being worked on; its kChannelHasVoice bit is cleared when no voice is given.
ItVoice *AllocateItVoice(ItChannel *channel, uint8_t *flags);
// Binds the voice to the channel for a note of the instrument; none when the sample has no data.
ItVoice *InitItVoice(ItChannel *channel, ItVoice *voice, const ItInstrument *instrument,
                     uint8_t *flags);
// The instrument part of InitItVoice alone: actions, pan, envelopes restarted (or carried on
// from the player's last_voice_), the random variation requested, the filter bytes sent.
void ApplyItInstrument(ItChannel *channel, ItVoice *voice, const ItInstrument *instrument);
// One tick of an envelope; true when it has passed its last node.
bool StepEnvelope(const ItEnvelope &envelope, EnvelopeState *state, bool released);
// The per-tick update: all 256 voices through the envelopes in instrument mode, the first
// voice_count_ plainly in sample mode.
void UpdateItVoices();
}  // namespace kxp
