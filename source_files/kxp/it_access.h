// What the parts of the IT/S3M engine (the replayer core, the effects, the voices, the mixer
// and the MIDI macros) share inside the library: the way to the engine's one song and player,
// the pattern cell tests and the small channel and voice steps every part takes. Not for
// callers outside the engine.

#pragma once

#include <cstdint>

#include "kxp/it_engine.h"

namespace kxp
{
constexpr uint8_t kItPanSurround = 100;
constexpr uint8_t kItMidiVoiceSample = 100;   // ItVoice::sample_number_ of a MIDI voice
constexpr uint8_t kItBackgroundVoice = 0x80;  // ItVoice::channel_number_: no longer the channel's
constexpr uint8_t kItNoInstrument = 255;      // ItChannel::instrument_: play the sample plainly
constexpr uint16_t kItFullFadeout = 1024;

constexpr uint8_t kItCellHasNoteOrInstrument =
    kItCellNote | kItCellInstrument | kItCellLastNote | kItCellLastInstrument;
constexpr uint8_t kItCellHasNote = kItCellNote | kItCellLastNote;
constexpr uint8_t kItCellHasInstrument = kItCellInstrument | kItCellLastInstrument;
constexpr uint8_t kItCellHasVolume = kItCellVolume | kItCellLastVolume;
constexpr uint8_t kItCellHasCommand = kItCellCommand | kItCellLastCommand;

inline ItSong &ItSongNow()
{
    return TheItEngine().song_;
}

inline ItPlayer &ItPlayerNow()
{
    return TheItEngine().player_;
}

inline bool ItInstrumentMode()
{
    return (ItSongNow().flags_ & kItSongInstruments) != 0;
}

inline bool ItOldEffects()
{
    return (ItSongNow().flags_ & kItSongOldEffects) != 0;
}

// The channel's flag bits 0..7, as the note handling works on them.
inline void SetItChannelLowFlags(ItChannel *channel, uint8_t flags)
{
    channel->flags_ = static_cast<uint16_t>((channel->flags_ & 0xFF00) | flags);
}

// The channel's voice when its flags say it has one.
inline ItVoice *ItChannelVoice(const ItChannel &channel)
{
    return (channel.flags_ & kChannelHasVoice) ? channel.voice_ : nullptr;
}

// The record of a sample number from pattern data or a table: 1..200, else none.
inline const ItSample *ItSampleRecord(uint8_t number)
{
    if (number == 0 || number > kMaxItSamples)
    {
        return nullptr;
    }
    return &ItSongNow().samples_[number - 1];
}

// The record of an instrument number 1..200, else none.
inline const ItInstrument *ItInstrumentRecord(uint8_t number)
{
    if (number == 0 || number > kMaxItInstruments)
    {
        return nullptr;
    }
    return &ItSongNow().instruments_[number - 1];
}

inline bool IsItMidiVoice(const ItVoice &voice)
{
    return voice.sample_number_ == kItMidiVoiceSample;
}

// A note cut: the voice is to be silenced and freed; a MIDI voice keeps its other flags.
inline void CutItVoice(ItVoice *voice)
{
    if (IsItMidiVoice(*voice))
    {
        voice->flags_ |= kVoiceStopped;
    }
    else
    {
        voice->flags_ = kVoiceStopped;
    }
}

// The voice stays but no longer belongs to its channel; the channel loses its voice.
inline void ReleaseItVoiceFromChannel(ItVoice *voice)
{
    if (voice->channel_number_ & kItBackgroundVoice)
    {
        return;
    }
    voice->channel_number_ |= kItBackgroundVoice;
    if (voice->channel_ != nullptr)
    {
        voice->channel_->flags_ &= ~kChannelHasVoice;
    }
}

inline int ClampIt(int value, int low, int high)
{
    return value < low ? low : value > high ? high : value;
}
}  // namespace kxp
