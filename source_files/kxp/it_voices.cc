/*
 * Hands out the replayer's voices to new notes and updates them afterwards. In sample mode
 * AllocateItVoice takes the voice tied to the channel; in instrument mode it runs the old voice's
 * new-note action, checks background voices for duplicates, finds or steals a voice and has
 * InitItVoice set it up. UpdateItVoices then moves envelopes, fade-out, volume, pan and
 * auto-vibrato of the active voices. Both halves meet in the voice's flag word: a changed bit asks
 * for a new final value, and computing that value clears the bit and raises another one for the
 * consumer of the result.
 */
#include "kxp/it_voices.h"

#include "kxp/it_access.h"
#include "kxp/it_effects.h"
#include "kxp/it_midi.h"

namespace kxp
{
namespace
{
// The changed bits are needed because setting up a voice does not fill in its final volume and
// pan; the first update computes them.
constexpr uint16_t kVoiceStartFlags =
    kVoiceActive | kVoicePanChanged | kVoiceVolumeChanged | kVoiceFrequencyChanged | kVoiceNewNote;
constexpr uint8_t kLoopNone = 0;
constexpr uint8_t kLoopForward = 8;
constexpr uint8_t kLoopPingPong = 24;
constexpr int32_t kEnvelopeFull = 64 << 16;
constexpr int kSampleSlots = 100;  // the allocation scratch tables, by sample number
constexpr uint8_t kCheckCut = 0;
constexpr uint8_t kCheckCutToo = 255;
constexpr uint8_t kCheckNoteOff = 1;

enum NewNoteAction : uint8_t
{
    kActionCut = 0,
    kActionContinue = 1,
    kActionNoteOff = 2,
    kActionFade = 3,
};

enum DuplicateCheck : uint8_t
{
    kCheckNone = 0,
    kCheckNote = 1,
    kCheckSample = 2,
    kCheckInstrument = 3,
};

struct VoiceRange
{
    int first;
    int end;
};

bool IsMidiNote(const ItChannel &channel)
{
    return channel.sample_ == kItMidiSample;
}

// Sample notes search the voices below voice_count_, MIDI notes those from there up to
// kItVoiceCount, so the two kinds never take voices from each other.
VoiceRange SearchRange(const ItChannel &channel)
{
    const int host = ItPlayerNow().voice_count_;
    return IsMidiNote(channel) ? VoiceRange{host, kItVoiceCount} : VoiceRange{0, host};
}

// The low bits of channel_number_ name the channel a voice came from; this extra bit marks a voice
// that plays on after its channel has moved to another one.
bool IsBackground(const ItVoice &voice)
{
    return (voice.channel_number_ & kItBackgroundVoice) != 0;
}

// When one of these is zero, the callers cut the voice instead of letting it release or fade, as
// nothing would be heard of it.
bool HasAllVolumes(const ItVoice &voice)
{
    return voice.volume_set_ != 0 && voice.channel_volume_ != 0 && voice.sample_volume_ != 0;
}

bool SampleHasData(const ItSample &sample)
{
    return sample.length_ != 0 && (sample.flags_ & kItSampleHasData);
}

// The integer part of an envelope value replaced, its fraction kept.
void SetEnvelopeInteger(EnvelopeState *state, int value)
{
    state->value_ = static_cast<int32_t>((state->value_ & 0xFFFF) | (value << 16));
}

// Step 2 of the allocation: the channel's own voice, in sample mode or for instrument 255.
ItVoice *TakeChannelsOwnVoice(ItChannel *channel, uint8_t *flags)
{
    // Channel n owns voice n here, and the mask keeps the index within the first 64 voices.
    ItVoice *voice = &ItPlayerNow().voices_[channel->channel_number_ & (kItChannels - 1)];
    channel->voice_ = voice;
    voice->channel_ = channel;
    voice->channel_number_ = channel->channel_number_;
    voice->channel_volume_ = channel->channel_volume_;
    voice->pan_ = voice->pan_set_ = channel->pan_;
    voice->filter_cutoff_ = 255;
    voice->filter_resonance_ = 0;
    voice->fadeout_ = kItFullFadeout;
    // No instrument envelope runs for this voice, so the level is pinned at 64 for the volume
    // formula that instrument mode applies to it too.
    SetEnvelopeInteger(&voice->volume_envelope_, 64);
    voice->note_ = channel->note_;
    voice->instrument_number_ = channel->instrument_;
    voice->flags_ = kVoiceStartFlags;
    const ItSample *sample = ItSampleRecord(channel->sample_);
    if (sample != nullptr)
    {
        voice->autovibrato_position_ = 0;
        voice->sample_number_ = static_cast<uint8_t>(channel->sample_ - 1);
        voice->backwards_ = 0;
        voice->sample_ = sample;
        voice->autovibrato_depth_ = 0;
        voice->is_16bit_ = 0;
        SetEnvelopeInteger(&voice->pan_envelope_, 0);
        SetEnvelopeInteger(&voice->pitch_envelope_, 0);
        if (SampleHasData(*sample))
        {
            voice->is_16bit_ = (sample->flags_ & kItSample16Bit) ? 1 : 0;
            // Doubling 0..64 gives 0..128, the same range InitItVoice reaches by multiplying in
            // the instrument's volume.
            voice->sample_volume_ = static_cast<uint8_t>(2 * sample->global_volume_);
            return voice;
        }
    }
    // Reached when the sample has no record or no data. channel->voice_ already points at this
    // voice, so clearing kChannelHasVoice is what tells the next allocation not to act on it.
    voice->flags_ = kVoiceStopped;
    *flags &= ~kChannelHasVoice;
    return nullptr;
}

// A voice the duplicate check or a zero volume cuts.
void StopVoice(ItVoice *voice)
{
    // The whole flag word is replaced, so pending note-off, fading and changed bits go with it.
    voice->flags_ = kVoiceStopped;
}

// The value the duplicate check compares; false when the check does not apply to the voice.
bool DuplicateMatches(const ItChannel &channel, const ItVoice &voice, uint8_t type)
{
    switch (type)
    {
        case kCheckNote:
            return channel.note_ == voice.note_;
        case kCheckSample:
            return channel.sample_ - 1 == voice.sample_number_;
        default:  // instruments, and any other type: every voice of the instrument
            return true;
    }
}

// Steps 6 and 7: the duplicate check over the channel's background voices.
void RunDuplicateCheck(ItChannel *channel, const ItInstrument &instrument)
{
    const bool midi_note = IsMidiNote(*channel);
    // A MIDI note is always checked by note, whatever check the instrument asks for.
    const uint8_t type =
        midi_note ? static_cast<uint8_t>(kCheckNote) : instrument.duplicate_check_type_;
    if (type == kCheckNone || (type == kCheckSample && channel->sample_ == 0 && !midi_note))
    {
        return;
    }
    const VoiceRange range = SearchRange(*channel);
    ItVoice *voices = ItPlayerNow().voices_;
    // A voice still in the channel's foreground lacks the background bit and so fails the
    // comparison with this number.
    const uint8_t owner = channel->channel_number_ | kItBackgroundVoice;
    for (int i = range.first; i < range.end; ++i)
    {
        ItVoice &voice = voices[i];
        // The instrument has to match for every type of check, which is why DuplicateMatches can
        // accept any voice for the instrument type.
        if (!(voice.flags_ & kVoiceActive) || voice.instrument_number_ != channel->instrument_ ||
            (!midi_note && voice.channel_number_ != owner))
        {
            continue;
        }
        if (midi_note)
        {
            // For MIDI the tracker channel does not matter: a voice sounding the same note on the
            // same MIDI channel is stopped wherever it came from. The stop bit is added to the
            // other flags instead of replacing them.
            if (IsItMidiVoice(voice) && voice.midi_channel_ == channel->midi_channel_ &&
                voice.note_ == channel->played_note_)
            {
                voice.flags_ |= kVoiceStopped;
                ReleaseItVoiceFromChannel(&voice);
            }
            continue;
        }
        if (!DuplicateMatches(*channel, voice, type) ||
            voice.duplicate_check_action_ != instrument.duplicate_check_action_)
        {
            continue;
        }
        const uint8_t action = instrument.duplicate_check_action_;
        // An action of 0 or 255 cuts, 1 gives a note-off and any other value fades.
        if (action == kCheckCut || action == kCheckCutToo || !HasAllVolumes(voice))
        {
            StopVoice(&voice);
        }
        else
        {
            // The voice's action becomes 0 while the instrument's is at least 1 on this path, so
            // the two no longer match and the restarted walk passes the voice over. Without this
            // the loop would not end.
            voice.duplicate_check_type_ = 0;
            voice.duplicate_check_action_ = 0;
            if (action == kCheckNoteOff)
            {
                voice.flags_ |= kVoiceNoteOff;
                SelectItLoop(&voice);
            }
            else
            {
                voice.flags_ |= kVoiceFading;
            }
        }
        // The loop's own increment then brings i back to range.first.
        i = range.first - 1;  // the walk starts again
    }
}

// What follows the new-note action of step 5.
enum class ActionOutcome
{
    kSearch,              // the duplicate check, then a free or stolen voice
    kSearchWithoutCheck,  // a free or stolen voice
    kDone,                // the old voice was cut and re-used: the result is given
};

// Step 5: the new-note action of the channel's voice; `result` is set with kDone.
ActionOutcome RunNewNoteAction(ItChannel *channel, const ItInstrument &instrument, uint8_t *flags,
                               ItVoice **result)
{
    ItVoice *old = channel->voice_;
    if (old == nullptr)
    {
        return ActionOutcome::kSearch;
    }
    // ApplyItInstrument copies carried envelopes from last_voice_, so it is set only if the old
    // voice played this same instrument.
    if (old->instrument_ == &instrument)
    {
        ItPlayerNow().last_voice_ = old;
    }
    const uint8_t action = old->new_note_action_;
    if (action != kActionCut)
    {
        // The voice leaves the foreground and keeps playing while the channel goes on to another
        // voice. Action 1 adds no further flag, 2 releases the note, and 3 or more fades it.
        old->channel_number_ |= kItBackgroundVoice;
        if (HasAllVolumes(*old))
        {
            if (action == kActionNoteOff)
            {
                old->flags_ |= kVoiceNoteOff;
                SelectItLoop(old);
            }
            else if (action >= kActionFade)
            {
                old->flags_ |= kVoiceFading;
            }
            return ActionOutcome::kSearch;
        }
    }
    // Reached by a cut, or by another action on a voice with a zero volume. A MIDI voice goes to
    // the background with the stop bit added and is not reused on the spot; a sample note that
    // follows it then skips the duplicate check.
    if (IsItMidiVoice(*old))
    {
        old->flags_ |= kVoiceStopped;
        old->channel_number_ |= kItBackgroundVoice;
        return IsMidiNote(*channel) ? ActionOutcome::kSearch : ActionOutcome::kSearchWithoutCheck;
    }
    StopVoice(old);
    // With a duplicate check set, the background voices still have to be looked at. Without one,
    // the voice just cut can take the new note directly and no search is needed.
    if (instrument.duplicate_check_type_ != kCheckNone)
    {
        return ActionOutcome::kSearch;
    }
    *result = InitItVoice(channel, old, &instrument, flags);
    return ActionOutcome::kDone;
}

// Step 8: the first free voice of the range.
ItVoice *FindFreeVoice(const ItChannel &channel)
{
    const VoiceRange range = SearchRange(channel);
    ItVoice *voices = ItPlayerNow().voices_;
    const bool midi_note = IsMidiNote(channel);
    for (int i = range.first; i < range.end; ++i)
    {
        ItVoice &voice = voices[i];
        if (!(voice.flags_ & kVoiceActive))
        {
            return &voice;
        }
        // An active MIDI voice also counts as free once its channel no longer points back at it.
        if (midi_note && (voice.channel_ == nullptr || voice.channel_->voice_ != &voice))
        {
            return &voice;
        }
    }
    return nullptr;
}

// Step 9: a voice to steal, or none.
class VoiceThief
{
public:
    VoiceThief(const ItChannel &channel) : channel_(channel), range_(SearchRange(channel)) {}

    // Tries three sources in turn. First comes the sample on the most voices, if it is on more
    // than two; then the channels, most crowded first; then the quietest background voice of the
    // range. Foreground voices are never returned, so the result is null when the range has no
    // background voice.
    ItVoice *Choose()
    {
        ItVoice *voices = ItPlayerNow().voices_;
        CountSamples(voices);
        int busiest = -1;
        for (int s = 0; s < kSampleSlots; ++s)
        {
            // Strictly greater, so among equally busy samples the lowest number wins.
            if (sample_count_[s] > 2 && (busiest < 0 || sample_count_[s] > sample_count_[busiest]))
            {
                busiest = s;
            }
        }
        // The busiest sample may sound in foreground voices alone; then it has no entry here and
        // the channels are tried.
        if (busiest >= 0 && quietest_of_sample_[busiest] != nullptr)
        {
            return quietest_of_sample_[busiest];
        }
        int channel_count[kItChannels] = {};
        for (int i = range_.first; i < range_.end; ++i)
        {
            // Foreground and background voices both count towards their channel, as the mask drops
            // the background bit.
            ++channel_count[voices[i].channel_number_ & (kItChannels - 1)];
        }
        for (;;)
        {
            int chosen = 0;
            for (int c = 1; c < kItChannels; ++c)
            {
                if (channel_count[c] > channel_count[chosen])
                {
                    chosen = c;
                }
            }
            if (channel_count[chosen] <= 1)
            {
                return QuietestBackground(voices);
            }
            if (ItVoice *voice = ChooseOnChannel(voices, chosen))
            {
                return voice;
            }
            // Takes the channel out of the next rounds. Each round empties one channel, so the
            // loop reaches the exit above after at most 64 of them.
            channel_count[chosen] = 0;
        }
    }

private:
    int NewSample() const { return channel_.sample_ - 1; }

    void CountSamples(ItVoice *voices)
    {
        for (int i = range_.first; i < range_.end; ++i)
        {
            ItVoice &voice = voices[i];
            // The tables have 100 slots, so voices with higher sample numbers are left out of this
            // first choice; the later ones can still take them.
            if (voice.sample_number_ >= kSampleSlots)
            {
                continue;
            }
            ++sample_count_[voice.sample_number_];
            ItVoice *&quietest = quietest_of_sample_[voice.sample_number_];
            if (IsBackground(voice) &&
                (quietest == nullptr || voice.final_volume_high_ < quietest->final_volume_high_))
            {
                quietest = &voice;
            }
        }
    }

    // The background voice with the lowest final_volume_high_ in the range, the last on ties.
    ItVoice *QuietestBackground(ItVoice *voices) const
    {
        ItVoice *quietest = nullptr;
        for (int i = range_.first; i < range_.end; ++i)
        {
            if (IsBackground(voices[i]) &&
                (quietest == nullptr ||
                 voices[i].final_volume_high_ <= quietest->final_volume_high_))
            {
                quietest = &voices[i];
            }
        }
        return quietest;
    }

    // Compares sample numbers without testing kVoiceActive. That holds because a voice is stolen
    // only after FindFreeVoice found no inactive one in the same range.
    bool SomeOtherPlays(ItVoice *voices, const ItVoice &except, int sample) const
    {
        for (int i = range_.first; i < range_.end; ++i)
        {
            if (&voices[i] != &except && voices[i].sample_number_ == sample)
            {
                return true;
            }
        }
        return false;
    }

    // Works in two passes. The first finds the quietest background voice of the channel whose loss
    // is covered: it plays the new note's sample, or that sample or its own also sounds on another
    // voice. The second returns the quietest background voice with the candidate's sample in the
    // whole range, which may belong to a different channel.
    ItVoice *ChooseOnChannel(ItVoice *voices, int chosen) const
    {
        const ItVoice *candidate = nullptr;
        for (int i = range_.first; i < range_.end; ++i)
        {
            const ItVoice &voice = voices[i];
            if (!IsBackground(voice) || (voice.channel_number_ & (kItChannels - 1)) != chosen)
            {
                continue;
            }
            if (candidate != nullptr && voice.final_volume_high_ >= candidate->final_volume_high_)
            {
                continue;
            }
            if (voice.sample_number_ == NewSample() || SomeOtherPlays(voices, voice, NewSample()) ||
                SomeOtherPlays(voices, voice, voice.sample_number_))
            {
                candidate = &voice;
            }
        }
        if (candidate == nullptr)
        {
            return nullptr;
        }
        ItVoice *quietest = nullptr;
        for (int i = range_.first; i < range_.end; ++i)
        {
            if (IsBackground(voices[i]) && voices[i].sample_number_ == candidate->sample_number_ &&
                (quietest == nullptr ||
                 voices[i].final_volume_high_ < quietest->final_volume_high_))
            {
                quietest = &voices[i];
            }
        }
        return quietest;
    }

    const ItChannel &channel_;
    const VoiceRange range_;
    int sample_count_[kSampleSlots] = {};
    ItVoice *quietest_of_sample_[kSampleSlots] = {};
};

// ---------------------------------------------------------------------------------------------
// The voice update.

// Bits 8..23 of the volume envelope's value: 16384 for 64.0.
uint32_t VolumeEnvelopeLevel(const ItVoice &voice)
{
    return (static_cast<uint32_t>(voice.volume_envelope_.value_) >> 8) & 0xFFFF;
}

// End of a voice by its envelope or fade-out.
void EndVoice(ItVoice *voice)
{
    ReleaseItVoiceFromChannel(voice);
    // The bits are added, not assigned, and RunEnvelopes reports true after this, so the final
    // volume is still computed in the same update. It comes out as zero, since either the fade-out
    // or the envelope is zero by then.
    voice->flags_ |= kVoiceStopped | kVoiceVolumeChanged;
}

void FadeVoice(ItVoice *voice, const ItInstrument &instrument)
{
    // Signed arithmetic lets the level pass below zero: 100 less 128 gives -28 and ends the voice.
    // An instrument fade-out of 0 leaves the level as it is, so such a voice is not ended by
    // fading.
    const int fadeout = voice->fadeout_ - instrument.fadeout_;
    if (fadeout <= 0)
    {
        voice->fadeout_ = 0;
        EndVoice(voice);
        return;
    }
    voice->fadeout_ = static_cast<uint16_t>(fadeout);
}

void ComputeFinalVolumeWithEnvelope(ItVoice *voice)
{
    voice->flags_ =
        static_cast<uint16_t>((voice->flags_ & ~kVoiceVolumeChanged) | kVoiceMixVolumeChanged);
    // Each stage is scaled back to 16 bits before the next factor. Volume 64, channel volume 64,
    // fadeout_ 1024, sample volume 128, envelope 64.0 and global volume 128 give 32768 at every
    // stage, and 128 as the high byte.
    const uint32_t t1 = ((voice->volume_ * voice->channel_volume_ * voice->fadeout_) >> 7) & 0xFFFF;
    const uint32_t t2 = ((t1 * voice->sample_volume_) >> 7) & 0xFFFF;
    const uint32_t t3 = ((t2 * VolumeEnvelopeLevel(*voice)) >> 14) & 0xFFFF;
    voice->final_volume_ = static_cast<uint16_t>((t3 * ItPlayerNow().global_volume_) >> 7);
    voice->final_volume_high_ = static_cast<uint8_t>(voice->final_volume_ >> 8);
}

// Scales the distance from the centre by the song's separation. At 128 an offset of -32 stays -32
// and gives pan 0; at 64 it shrinks to -16 and gives 16.
uint8_t SeparatedPan(int offset_from_centre)
{
    const int separation = ItSongNow().pan_separation_ >> 1;
    return static_cast<uint8_t>(((separation * offset_from_centre) >> 6) + 32);
}

void ComputeFinalPanWithEnvelope(ItVoice *voice)
{
    if (!(voice->flags_ & kVoicePanChanged))
    {
        return;
    }
    voice->flags_ = static_cast<uint16_t>((voice->flags_ & ~kVoicePanChanged) | kVoicePanUpdated);
    // Surround is a marker and not a position, so envelope and separation must not touch it.
    if (voice->pan_ == kItPanSurround)
    {
        voice->final_pan_ = kItPanSurround;
        return;
    }
    const int pan = voice->pan_;
    // The distance to the nearer edge limits the envelope's swing. Pan 48 has a room of 16, so an
    // envelope at 32 adds 16 and lands exactly on the edge at 64.
    const int room = pan <= 32 ? pan : 64 - pan;
    const int envelope = static_cast<int8_t>(voice->pan_envelope_.value_ >> 16);
    const int offset = static_cast<int8_t>((pan - 32) + ((envelope * room) >> 5));
    voice->final_pan_ = SeparatedPan(offset);
}

void RunAutoVibrato(ItVoice *voice)
{
    const ItSample *sample = voice->sample_;
    if (sample == nullptr || sample->vibrato_depth_ == 0)
    {
        return;
    }
    // The depth builds up in 1/256 steps: a rate of 64 adds one whole unit of depth every four
    // updates.
    voice->autovibrato_depth_ =
        static_cast<uint16_t>(voice->autovibrato_depth_ + sample->vibrato_rate_);
    int depth = voice->autovibrato_depth_ >> 8;
    if (depth > sample->vibrato_depth_)
    {
        depth = sample->vibrato_depth_;
        // Holding the counter at the sample's depth also keeps the 16-bit sum from growing until
        // it wraps back to a small depth.
        voice->autovibrato_depth_ =
            static_cast<uint16_t>((depth << 8) | (voice->autovibrato_depth_ & 0xFF));
    }
    if (sample->vibrato_speed_ == 0)
    {
        return;
    }
    int wave = 0;
    if (sample->vibrato_waveform_ >= 3)
    {
        // Gives -64..63.
        wave = (NextItRandom() & 0x7F) - 64;
    }
    else
    {
        // The position wraps at 256 by its 8-bit type: 250 plus a speed of 10 continues at 4.
        voice->autovibrato_position_ =
            static_cast<uint8_t>(voice->autovibrato_position_ + sample->vibrato_speed_);
        wave = kWaveformTable[sample->vibrato_waveform_][voice->autovibrato_position_];
    }
    const int amount = (depth * wave) >> 6;
    if (amount != 0)
    {
        voice->flags_ |= kVoiceFrequencyChanged;
        voice->frequency_ = SlideFrequencyLinear(voice->frequency_, amount);
    }
}

// Steps 2 to 5 of the instrument-mode update: the envelopes and the fade-out; true when the
// final volume is to be computed.
bool RunEnvelopes(ItVoice *voice, const ItInstrument &instrument)
{
    const bool released = (voice->flags_ & kVoiceNoteOff) != 0;
    // A finished envelope loses its flag but keeps the value of its last node, so the pitch offset
    // below still applies on later updates.
    if ((voice->flags_ & kVoicePitchEnvelope) &&
        StepEnvelope(instrument.pitch_envelope_, &voice->pitch_envelope_, released))
    {
        voice->flags_ &= ~kVoicePitchEnvelope;
    }
    // An envelope that drives the filter must not bend the pitch. The mix volume flag is raised on
    // each update so that the filter's movement is noticed.
    if (instrument.pitch_envelope_.flags_ & kItEnvelopeFilter)
    {
        if (!IsItMidiVoice(*voice))
        {
            voice->flags_ |= kVoiceMixVolumeChanged;
        }
    }
    else
    {
        // Keeps five bits of the fraction, so one envelope unit is a slide of 32.
        const int pitch = voice->pitch_envelope_.value_ >> 11;
        if (pitch != 0)
        {
            voice->flags_ |= kVoiceFrequencyChanged;
            voice->frequency_ = SlideFrequencyLinear(voice->frequency_, pitch);
        }
    }
    if (voice->flags_ & kVoicePanEnvelope)
    {
        // Raised before the step, so the value of the last node still reaches the final pan when
        // the envelope ends here.
        voice->flags_ |= kVoicePanChanged;
        if (StepEnvelope(instrument.pan_envelope_, &voice->pan_envelope_, released))
        {
            voice->flags_ &= ~kVoicePanEnvelope;
        }
    }
    if (voice->flags_ & kVoiceVolumeEnvelope)
    {
        voice->flags_ |= kVoiceVolumeChanged;
        if (StepEnvelope(instrument.volume_envelope_, &voice->volume_envelope_, released))
        {
            // The end of the volume envelope decides the voice's fate: at zero the voice ends at
            // once, above zero it begins to fade. The value was just set from a node, so its
            // integer part is exact.
            voice->flags_ &= ~kVoiceVolumeEnvelope;
            if ((voice->volume_envelope_.value_ >> 16) == 0)
            {
                EndVoice(voice);
            }
            else
            {
                voice->flags_ |= kVoiceFading;
                FadeVoice(voice, instrument);
            }
            return true;
        }
        // A looping envelope would never reach its end after a note-off, so the fade-out has to
        // start with the release. Without that loop the envelope plays on to its last node, and
        // the fade starts there.
        if ((voice->flags_ & kVoiceFading) ||
            (released && (instrument.volume_envelope_.flags_ & kItEnvelopeLoop)))
        {
            voice->flags_ |= kVoiceFading;
            FadeVoice(voice, instrument);
        }
        return true;
    }
    if (voice->flags_ & kVoiceFading)
    {
        voice->flags_ |= kVoiceVolumeChanged;
        FadeVoice(voice, instrument);
        return true;
    }
    // With no volume envelope running, nothing else could end a released note, so it fades from
    // this update on.
    if (released)
    {
        voice->flags_ |= kVoiceFading | kVoiceVolumeChanged;
        FadeVoice(voice, instrument);
        return true;
    }
    return (voice->flags_ & kVoiceVolumeChanged) != 0;
}

void UpdateInstrumentVoices()
{
    for (ItVoice &voice : ItPlayerNow().voices_)
    {
        if (!(voice.flags_ & kVoiceActive))
        {
            continue;
        }
        const ItInstrument *instrument = voice.instrument_;
        // TakeChannelsOwnVoice does not touch instrument_, which may still hold the instrument of
        // an earlier note; the instrument number is therefore tested first.
        const bool plain = voice.instrument_number_ == kItNoInstrument || instrument == nullptr;
        const bool volume_due =
            plain ? (voice.flags_ & kVoiceVolumeChanged) != 0 : RunEnvelopes(&voice, *instrument);
        if (volume_due)
        {
            ComputeFinalVolumeWithEnvelope(&voice);
        }
        // Comes after the envelopes, because their step is what raises the pan flag on a voice
        // with a pan envelope.
        ComputeFinalPanWithEnvelope(&voice);
        RunAutoVibrato(&voice);
    }
}

void UpdateSampleVoices()
{
    ItPlayer &player = ItPlayerNow();
    for (int i = 0; i < player.voice_count_; ++i)
    {
        ItVoice &voice = player.voices_[i];
        if (!(voice.flags_ & kVoiceActive))
        {
            continue;
        }
        if (voice.flags_ & kVoiceVolumeChanged)
        {
            voice.flags_ = static_cast<uint16_t>((voice.flags_ & ~kVoiceVolumeChanged) |
                                                 kVoiceMixVolumeChanged);
            // Has neither envelope nor fade-out, and the shift makes up for them: 64 * 64 * 128 >>
            // 4 is 32768, the level the instrument formula gives for the same volumes.
            const uint32_t level =
                (voice.volume_ * voice.channel_volume_ * voice.sample_volume_) >> 4;
            voice.final_volume_ = static_cast<uint16_t>((level * player.global_volume_) >> 7);
            voice.final_volume_high_ = static_cast<uint8_t>(voice.final_volume_ >> 8);
        }
        if (voice.flags_ & kVoicePanChanged)
        {
            voice.flags_ =
                static_cast<uint16_t>((voice.flags_ & ~kVoicePanChanged) | kVoicePanUpdated);
            voice.final_pan_ =
                voice.pan_ == kItPanSurround ? kItPanSurround : SeparatedPan(voice.pan_ - 32);
        }
        RunAutoVibrato(&voice);
    }
}
}  // namespace

// The sustain loop has priority while the note is held; after the note-off the ordinary loop takes
// over, or no loop with the end at the sample's length. A caller that releases a note has to set
// kVoiceNoteOff first, or the sustain loop is chosen again.
void SelectItLoop(ItVoice *voice)
{
    const ItSample *sample = voice->sample_;
    const uint8_t flags = sample != nullptr ? sample->flags_ : 0;
    const bool held = !(voice->flags_ & kVoiceNoteOff);
    uint8_t mode = kLoopNone;
    uint32_t begin = 0;
    uint32_t end = sample != nullptr ? sample->length_ : 0;
    if ((flags & kItSampleSustainLoop) && held)
    {
        begin = sample->sustain_loop_begin_;
        end = sample->sustain_loop_end_;
        mode = (flags & kItSamplePingPongSustainLoop) ? kLoopPingPong : kLoopForward;
    }
    else if (flags & kItSampleLoop)
    {
        begin = sample->loop_begin_;
        end = sample->loop_end_;
        mode = (flags & kItSamplePingPongLoop) ? kLoopPingPong : kLoopForward;
    }
    // The flag goes up for a real change only, so calling this again with the same state has no
    // effect.
    if (mode != voice->loop_mode_ || begin != voice->loop_begin_ || end != voice->loop_end_)
    {
        voice->loop_mode_ = mode;
        voice->loop_begin_ = begin;
        voice->loop_end_ = end;
        voice->flags_ |= kVoiceLoopChanged;
    }
}

// Runs the allocation steps in order and returns the voice ready to play, or null. `flags` is read
// to learn whether the channel has an old voice to act on, and it loses kChannelHasVoice when an
// instrument or sample was found wanting or no voice could be had; the early return for a missing
// instrument record leaves it alone.
ItVoice *AllocateItVoice(ItChannel *channel, uint8_t *flags)
{
    ItPlayer &player = ItPlayerNow();
    // A pointer left from an earlier note would let this one carry on the envelopes of an
    // unrelated voice.
    player.last_voice_ = nullptr;
    if (!ItInstrumentMode() || channel->instrument_ == kItNoInstrument)
    {
        return TakeChannelsOwnVoice(channel, flags);
    }
    const ItInstrument *instrument = ItInstrumentRecord(channel->instrument_);
    if (instrument == nullptr)
    {
        return nullptr;  // instrument 0 (or a number without a record): nothing changes
    }
    // A channel without a voice has no new-note action to run, but its background voices still get
    // the duplicate check.
    ActionOutcome outcome = ActionOutcome::kSearch;
    if (*flags & kChannelHasVoice)
    {
        ItVoice *reused = nullptr;
        outcome = RunNewNoteAction(channel, *instrument, flags, &reused);
        if (outcome == ActionOutcome::kDone)
        {
            return reused;
        }
    }
    if (outcome == ActionOutcome::kSearch)
    {
        RunDuplicateCheck(channel, *instrument);
    }
    ItVoice *voice = FindFreeVoice(*channel);
    if (voice == nullptr)
    {
        voice = VoiceThief(*channel).Choose();
    }
    if (voice == nullptr)
    {
        *flags &= ~kChannelHasVoice;
        return nullptr;
    }
    return InitItVoice(channel, voice, instrument, flags);
}

// Links channel and voice before the sample is examined. If the sample turns out to have no data,
// the result is null and the voice is stopped, yet the links remain.
ItVoice *InitItVoice(ItChannel *channel, ItVoice *voice, const ItInstrument *instrument,
                     uint8_t *flags)
{
    channel->voice_ = voice;
    voice->channel_ = channel;
    voice->channel_number_ = channel->channel_number_;
    voice->is_16bit_ = 0;
    voice->autovibrato_position_ = 0;
    voice->autovibrato_depth_ = 0;
    voice->backwards_ = 0;
    // Has to follow the reset of backwards_, since for a MIDI note this call stores the note
    // there. It also sets the start flags, which the failure path below replaces.
    ApplyItInstrument(channel, voice, instrument);
    voice->fadeout_ = kItFullFadeout;
    voice->sample_volume_ = instrument->global_volume_;
    voice->note_ = IsMidiNote(*channel) ? channel->played_note_ : channel->note_;
    voice->instrument_number_ = channel->instrument_;
    const uint8_t sample_number = channel->sample_;
    if (sample_number != 0 && sample_number <= kMaxItSamples)
    {
        const ItSample &sample = ItSongNow().samples_[sample_number - 1];
        voice->sample_number_ = static_cast<uint8_t>(sample_number - 1);
        voice->sample_ = &sample;
        if (SampleHasData(sample))
        {
            voice->is_16bit_ = (sample.flags_ & kItSample16Bit) ? 1 : 0;
            // Joins both global volumes in 0..128: a sample at 32 under an instrument at 128 gives
            // 32 * 128 >> 6 = 64.
            voice->sample_volume_ =
                static_cast<uint8_t>((sample.global_volume_ * instrument->global_volume_) >> 6);
            return voice;
        }
    }
    voice->flags_ = kVoiceStopped;
    *flags &= ~kChannelHasVoice;
    return nullptr;
}

void ApplyItInstrument(ItChannel *channel, ItVoice *voice, const ItInstrument *instrument)
{
    ItPlayer &player = ItPlayerNow();
    voice->instrument_ = instrument;
    voice->new_note_action_ = instrument->new_note_action_;
    voice->duplicate_check_type_ = instrument->duplicate_check_type_;
    voice->duplicate_check_action_ = instrument->duplicate_check_action_;
    const bool midi_note = IsMidiNote(*channel);
    if (midi_note)
    {
        voice->midi_channel_ = channel->midi_channel_;
        voice->midi_program_ = instrument->midi_program_;
        // A MIDI voice has no use for the filter fields as such, so they hold the bank: 0x0102
        // puts 0x02 in the cutoff and 0x01 in the resonance.
        voice->filter_cutoff_ = static_cast<uint8_t>(instrument->midi_bank_);
        voice->filter_resonance_ = static_cast<uint8_t>(instrument->midi_bank_ >> 8);
        voice->backwards_ = channel->note_;
    }
    voice->channel_volume_ = channel->channel_volume_;
    // Bit 7 has opposite senses in the two records: set in the instrument it turns the default pan
    // off, set in the sample it turns it on. A sample pan in use overrides the instrument's and
    // the channel's.
    int pan = (instrument->default_pan_ & 0x80) ? channel->pan_ : instrument->default_pan_;
    const ItSample *sample = ItSampleRecord(channel->sample_);
    if (sample != nullptr && (sample->default_pan_ & 0x80))
    {
        pan = sample->default_pan_ & 0x7F;
    }
    if (pan != kItPanSurround)
    {
        // Notes away from the centre note move the pan: note 72 with centre 60 and separation 16
        // adds 12 * 16 >> 3 = 24, taking 32 to 56. The clamp holds the result within 0..64.
        const int offset = static_cast<int8_t>(channel->note_ - instrument->pitch_pan_center_);
        pan = ClampIt(pan + ((offset * instrument->pitch_pan_separation_) >> 3), 0, 64);
    }
    voice->pan_ = voice->pan_set_ = static_cast<uint8_t>(pan);
    voice->volume_envelope_ = EnvelopeState();
    // A voice whose volume envelope is off keeps this value, which leaves the volume formula
    // unscaled.
    voice->volume_envelope_.value_ = kEnvelopeFull;
    voice->pan_envelope_ = EnvelopeState();
    voice->pitch_envelope_ = EnvelopeState();
    struct EnvelopeBinding
    {
        const ItEnvelope &envelope;
        uint16_t flag;
        EnvelopeState ItVoice::*state;
    };
    const EnvelopeBinding bindings[] = {
        {instrument->volume_envelope_, kVoiceVolumeEnvelope, &ItVoice::volume_envelope_},
        {instrument->pan_envelope_, kVoicePanEnvelope, &ItVoice::pan_envelope_},
        {instrument->pitch_envelope_, kVoicePitchEnvelope, &ItVoice::pitch_envelope_},
    };
    // Assigned before the loop, which adds the envelope bits; setting it afterwards would wipe
    // them out.
    voice->flags_ = kVoiceStartFlags;
    for (const EnvelopeBinding &binding : bindings)
    {
        if (!(binding.envelope.flags_ & kItEnvelopeOn))
        {
            continue;
        }
        voice->flags_ |= binding.flag;
        if (player.last_voice_ != nullptr && (binding.envelope.flags_ & kItEnvelopeCarry))
        {
            // The full state is copied, position and value included, so the envelope continues
            // where the previous voice's stands and does not begin at its first node.
            voice->*binding.state = player.last_voice_->*binding.state;
        }
    }
    channel->flags_ |= kChannelRandomize;
    // Going on would overwrite the bank bytes held in the filter fields.
    if (midi_note)
    {
        return;
    }
    voice->filter_cutoff_ = 255;
    voice->filter_resonance_ = 0;
    if (!(player.driver_flags_ & kItDriverMidiMacros))
    {
        return;
    }
    const uint8_t filter_messages[2][2] = {{0, instrument->filter_cutoff_},
                                           {1, instrument->filter_resonance_}};
    for (const auto &message : filter_messages)
    {
        // Bit 7 says that the instrument sets this filter value; the lower seven bits are the
        // value itself.
        if (!(message[1] & 0x80))
        {
            continue;
        }
        if (message[0] == 1)
        {
            voice->filter_resonance_ = message[1] & 0x7F;
        }
        // The bytes have the form of the default filter macro, F0 F0, a selector and a value. A
        // cutoff of 0x90 goes out as F0 F0 00 10.
        SendMidiByte(channel, voice, 0xF0);
        SendMidiByte(channel, voice, 0xF0);
        SendMidiByte(channel, voice, message[0]);
        SendMidiByte(channel, voice, message[1] & 0x7F);
    }
}

// Advances one envelope by one tick and returns true once it stands on its last node with no loop
// to follow. Between nodes it adds delta_; on reaching a node it loads the exact value, which
// removes the rounding error of the division, and prepares the next stretch.
bool StepEnvelope(const ItEnvelope &envelope, EnvelopeState *state, bool released)
{
    if (state->tick_ < state->next_tick_)
    {
        state->value_ += state->delta_;
        ++state->tick_;
        return false;
    }
    const int count =
        envelope.node_count_ < kItEnvelopeNodes ? envelope.node_count_ : kItEnvelopeNodes;
    // The node index is the low byte alone, and the high byte is preserved by the writes below.
    // The remainder keeps a bad index inside the node array.
    const int node = (state->node_ & 0xFF) % kItEnvelopeNodes;
    const ItEnvelopeNode *nodes = envelope.nodes_;
    state->value_ = nodes[node].value_ * 65536;
    const bool loop = (envelope.flags_ & kItEnvelopeLoop) != 0;
    const bool sustain = (envelope.flags_ & kItEnvelopeSustainLoop) != 0;
    // A held note uses the sustain loop if there is one, and otherwise the plain loop. A released
    // note with a sustain loop alone skips this block and runs on towards the last node.
    if ((loop || sustain) && !(sustain && released && !loop))
    {
        const bool use_sustain = sustain && !released;
        const int begin =
            (use_sustain ? envelope.sustain_begin_ : envelope.loop_begin_) % kItEnvelopeNodes;
        const int end = use_sustain ? envelope.sustain_end_ : envelope.loop_end_;
        if (node >= end)
        {
            state->node_ = static_cast<uint16_t>((state->node_ & 0xFF00) | begin);
            // Equal ticks send the next call straight to the node code again, now for the loop's
            // first node. The end node thus lasts one update, and a loop whose begin and end are
            // the same node holds its value.
            state->tick_ = state->next_tick_ = static_cast<int16_t>(nodes[begin].tick_);
            return false;
        }
    }
    // Leaves the position alone, so another call would return true again. Envelopes with no node
    // or a single one end here on their first step.
    if (node + 1 >= count)
    {
        return true;
    }
    const ItEnvelopeNode &from = nodes[node];
    const ItEnvelopeNode &to = nodes[node + 1];
    state->next_tick_ = static_cast<int16_t>(to.tick_);
    // This call already accounts for the tick of the node itself. From 0 at tick 0 to 64 at tick 4
    // the values are 0, 16, 32 and 48, and the fifth call loads 64.
    state->tick_ = static_cast<int16_t>(from.tick_ + 1);
    state->node_ = static_cast<uint16_t>((state->node_ & 0xFF00) | (node + 1));
    int span = static_cast<int>(to.tick_) - static_cast<int>(from.tick_);
    // Two nodes on the same tick would divide by zero. The delta is then not used, because tick_
    // is already past next_tick_ and the next call loads the second node.
    if (span == 0)
    {
        span = 1;
    }
    state->delta_ = static_cast<int32_t>(((to.value_ - from.value_) * 65536) / span);
    return false;
}

void UpdateItVoices()
{
    if (ItInstrumentMode())
    {
        UpdateInstrumentVoices();
    }
    else
    {
        UpdateSampleVoices();
    }
}
}  // namespace kxp
