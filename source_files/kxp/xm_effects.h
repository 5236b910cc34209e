// The effects of the XM/MOD engine: the handlers of the volume column, of the effects 0-9 and
// A-Z and of the extended E sub-effects, once on a row's first tick and once on every further
// tick, in dispatch tables by number. MOD songs reach them with their effects renumbered by the
// loader. The handlers change the channel and the playback state and set the channel's status
// bits so that the voices follow.

#pragma once

#include <cstdint>

#include "kxp/xm_replayer.h"

namespace kxp
{
// XM effect numbers (0..9, then A..Z as 10..35).
enum XmEffect : uint8_t
{
    kXmEffectArpeggio = 0,
    kXmEffectPortaUp = 1,
    kXmEffectPortaDown = 2,
    kXmEffectTonePorta = 3,
    kXmEffectVibrato = 4,
    kXmEffectTonePortaVolumeSlide = 5,
    kXmEffectVibratoVolumeSlide = 6,
    kXmEffectTremolo = 7,
    kXmEffectSetPan = 8,
    kXmEffectSampleOffset = 9,
    kXmEffectVolumeSlide = 10,        // A
    kXmEffectPositionJump = 11,       // B
    kXmEffectSetVolume = 12,          // C
    kXmEffectPatternBreak = 13,       // D
    kXmEffectExtended = 14,           // E
    kXmEffectSpeedTempo = 15,         // F
    kXmEffectGlobalVolume = 16,       // G
    kXmEffectGlobalVolumeSlide = 17,  // H
    kXmEffectKeyOff = 20,             // K
    kXmEffectEnvelopePosition = 21,   // L
    kXmEffectPanSlide = 25,           // P
    kXmEffectMultiRetrig = 27,        // R
    kXmEffectTremor = 29,             // T
    kXmEffectExtraFinePorta = 33,     // X
    kXmEffectCount = 36,
};

// The E sub-effects (the parameter's high nibble).
enum XmExtendedEffect : uint8_t
{
    kXmExtendedFinePortaUp = 1,
    kXmExtendedFinePortaDown = 2,
    kXmExtendedGlissando = 3,
    kXmExtendedVibratoWave = 4,
    kXmExtendedFinetune = 5,
    kXmExtendedPatternLoop = 6,
    kXmExtendedTremoloWave = 7,
    kXmExtendedRetrigger = 9,
    kXmExtendedFineVolumeUp = 10,
    kXmExtendedFineVolumeDown = 11,
    kXmExtendedNoteCut = 12,
    kXmExtendedNoteDelay = 13,
    kXmExtendedPatternDelay = 14,
};

// The volume column's tick-0 handler, then the effect's (Rxy inline).
void DoXmTickZeroEffects(XmChannel *channel);
// A non-row tick of one channel: the volume column's and the effect's per-tick handlers.
void DoXmTickEffects(XmChannel *channel);

// The steps effects share.
void StepXmVibrato(XmChannel *channel);
void StepXmTremolo(XmChannel *channel);
void StepXmTonePorta(XmChannel *channel);
// The period `offset` semitones above the semitone nearest below-or-at `period`.
uint16_t XmSemitonePeriod(const XmChannel &channel, uint16_t period, int offset);
}  // namespace kxp
