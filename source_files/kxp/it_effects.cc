/*
 * Turns the commands and volume column of a channel's pattern row into changes of the channel, its
 * voice and the player. A row handler runs the start of a command, calls the note handling before
 * or after its own work as the command needs, and sets tick flags for effects that go on; the tick
 * handler in the same table slot then carries on from what it left in `effect_work_`. Modulations
 * such as vibrato, tremolo and panbrello write the voice's working values (`frequency_`,
 * `volume_`, `pan_`), while lasting changes also write the matching `_set_` fields. Handlers must
 * recheck kChannelHasVoice after any step that can take the voice away.
 */
#include "kxp/it_effects.h"

#include <algorithm>
#include <cmath>

#include "kxp/it_access.h"
#include "kxp/it_midi.h"
#include "kxp/it_voices.h"

namespace kxp
{
namespace
{
// Equal to the number of rows in kWaveformTable, so each number below it is a valid row and this
// one and higher ones mean a random value.
constexpr int kWaveformRandom = 3;
constexpr uint8_t kTonePortaUpwards = 1;
constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------------------------------------
// Tables: every entry from its rule, then the entries that differ from it.

struct TableException
{
    int index;
    uint32_t value;
};

// Entry i is 2^(i / divisor) in 16.16 fixed point, so 65536 means unchanged and a negative divisor
// gives a falling table. With divisor 192, entry 16 is 2^(1/12) or 69433, one semitone up. The
// exceptions are written last and replace computed values; their indices must be below N.
template <typename T, size_t N>
std::array<T, N> PowerTable(double divisor, std::initializer_list<TableException> exceptions)
{
    std::array<T, N> table{};
    for (size_t i = 0; i < N; ++i)
    {
        table[i] = static_cast<T>(std::lround(65536.0 * std::exp2(i / divisor)));
    }
    for (const TableException &exception : exceptions)
    {
        table[exception.index] = static_cast<T>(exception.value);
    }
    return table;
}

std::array<std::array<int8_t, 256>, 3> BuildWaveformTable()
{
    std::array<std::array<int8_t, 256>, 3> table{};
    for (int i = 0; i < 256; ++i)
    {
        // Row 0 is a sine between -64 and 64, row 1 a ramp falling from 64 at 0 to -64 at 255, and
        // row 2 a square wave that alternates between 64 and 0 and so never goes negative.
        table[0][i] = static_cast<int8_t>(std::lround(64.0 * std::sin(2.0 * kPi * i / 256.0)));
        table[1][i] = static_cast<int8_t>(64 - ((i + 1) >> 1));
        table[2][i] = static_cast<int8_t>(i < 128 ? 64 : 0);
    }
    return table;
}
}  // namespace

// This table and the slide tables below are built by ordinary functions during start-up, so static
// initialisers in other source files must not rely on their contents.
const std::array<std::array<int8_t, 256>, 3> kWaveformTable = BuildWaveformTable();
const std::array<uint32_t, kItSlideTableLength> kLinearSlideUp =
    PowerTable<uint32_t, kItSlideTableLength>(
        192.0,
        {{21, 70693}, {35, 73563}, {108, 96784}, {152, 113453}, {201, 135399}, {243, 156569}});
const std::array<uint32_t, kItFineSlideTableLength> kFineLinearSlideUp =
    PowerTable<uint32_t, kItFineSlideTableLength>(768.0, {});
// Entry 0 needs its exception: the rule gives 65536, which does not fit in 16 bits and would be
// stored as 0. The fine table below has the same entry for the same reason.
const std::array<uint16_t, kItSlideTableLength> kLinearSlideDown =
    PowerTable<uint16_t, kItSlideTableLength>(
        -192.0, {{0, 65535}, {85, 48128}, {132, 40639}, {133, 40566}, {135, 40253}, {214, 30226}});
const std::array<uint16_t, kItFineSlideTableLength> kFineLinearSlideDown =
    PowerTable<uint16_t, kItFineSlideTableLength>(
        -768.0, {{0, 65535}, {7, 65359}, {11, 64888}, {15, 64645}});
// Indexed by digit - 1 of the volume-column tone portamento; digit 0 means the remembered speed
// and has no entry.
const uint8_t kVolumeColumnPortaSpeed[9] = {1, 4, 8, 16, 32, 64, 96, 128, 255};

// The amount is in 1/64 semitones. Small amounts use the fine table at full resolution; larger
// ones drop their low two bits for the 1/16 semitone table, and anything past its end uses the
// last entry. For example 64 raises 8363 by a semitone: 8363 * 69433 >> 16 = 8860.
uint32_t SlideFrequencyLinear(uint32_t frequency, int amount)
{
    uint32_t multiplier = 65536;
    if (amount > 0)
    {
        multiplier = amount < kItFineSlideTableLength
                         ? kFineLinearSlideUp[amount]
                         : kLinearSlideUp[std::min(amount >> 2, kItSlideTableLength - 1)];
    }
    else if (amount < 0)
    {
        const int down = -amount;
        multiplier = down < kItFineSlideTableLength
                         ? kFineLinearSlideDown[down]
                         : kLinearSlideDown[std::min(down >> 2, kItSlideTableLength - 1)];
    }
    else
    {
        return frequency;
    }
    return static_cast<uint32_t>((static_cast<uint64_t>(frequency) * multiplier) >> 16);
}

// Changes `frequency_` only. A caller that wants the slide to last must copy the result to
// `frequency_set_` itself, as the pitch slides do and the vibrato does not. The call can also take
// the voice away from the channel, so kChannelHasVoice may be clear afterwards.
void PitchSlide(ItChannel *channel, ItVoice *voice, int amount)
{
    voice->flags_ |= kVoiceFrequencyChanged;
    if (ItSongNow().flags_ & kItSongLinearSlides)
    {
        voice->frequency_ = SlideFrequencyLinear(voice->frequency_, amount);
        return;
    }
    if (amount == 0)
    {
        return;
    }
    // Without linear slides the amount is subtracted from the period kAmigaConstant / frequency.
    // Solved for the frequency, that is f * K / (K - f * amount) upwards and f * K / (K + f *
    // amount) downwards, so the same amount moves a high note further than a low one.
    const uint64_t frequency = voice->frequency_;
    const uint64_t product = frequency * static_cast<uint64_t>(amount > 0 ? amount : -amount);
    bool fails = product > 0xFFFFFFFFu;
    uint64_t divisor = 0;
    if (!fails)
    {
        if (amount > 0)
        {
            // When the product reaches the constant, the period would be zero or negative and
            // there is no frequency to give. The divisor computed next is then meaningless, and
            // `fails` keeps it from being used.
            fails = product >= kAmigaConstant;
            divisor = kAmigaConstant - product;
        }
        else
        {
            divisor = kAmigaConstant + product;
        }
    }
    const uint64_t quotient = fails ? 0 : frequency * kAmigaConstant / divisor;
    if (fails || quotient > 0xFFFFFFFFu)
    {
        // A slide out of range ends the note: the voice is stopped and the channel gives it up.
        // StepTonePortaBy relies on exactly these two changes to notice an overshoot, and undoes
        // them.
        voice->flags_ |= kVoiceStopped | kVoiceFrequencyChanged;
        channel->flags_ &= ~kChannelHasVoice;
        return;
    }
    voice->frequency_ = static_cast<uint32_t>(quotient);
}

namespace
{
// ---------------------------------------------------------------------------------------------
// Shared steps.

uint8_t HighNibble(uint8_t value)
{
    return value >> 4;
}

uint8_t LowNibble(uint8_t value)
{
    return value & 15;
}

// A command's parameter, or its memory when the parameter is 0; a non-zero one is remembered.
uint8_t TakeMemory(ItChannel *channel, uint8_t *memory)
{
    if (channel->parameter_ != 0)
    {
        *memory = channel->parameter_;
    }
    return *memory;
}

// `effect_work_` is scratch space whose layout depends on the command that filled it; words are
// stored low byte first. A row handler and its tick handler must agree on the offsets.
uint16_t WorkWord(const ItChannel &channel, int at)
{
    return static_cast<uint16_t>(channel.effect_work_[at] | (channel.effect_work_[at + 1] << 8));
}

void SetWorkWord(ItChannel *channel, int at, uint32_t value)
{
    channel->effect_work_[at] = static_cast<uint8_t>(value);
    channel->effect_work_[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Returns a reference because callers also write through it. Without the song flag, tone
// portamento shares its memory with the pitch slides E and F, so a speed given to one is picked up
// by the others when their parameter is 0.
uint8_t &TonePortaMemory(ItChannel *channel)
{
    return (ItSongNow().flags_ & kItSongOwnPortamentoMemory) ? channel->porta_memory_
                                                             : channel->pitch_slide_memory_;
}

bool RowHasNote(const ItChannel &channel)
{
    return (channel.mask_ & kItCellHasNote) != 0;
}

// The volume of the note on the channel and its voice.
void SetNoteVolume(ItChannel *channel, ItVoice *voice, int volume)
{
    // `volume_set_` is the base that later slides start from, while `volume_` is the value that
    // tremolo and tremor alter; both are set here so that an earlier modulation is dropped. The
    // value is not clamped, so slides must bring it into 0..64 first.
    channel->volume_ = static_cast<uint8_t>(volume);
    if (voice != nullptr)
    {
        voice->volume_ = voice->volume_set_ = static_cast<uint8_t>(volume);
        voice->flags_ |= kVoiceVolumeChanged;
    }
}

// The pan of the channel and its voice.
void SetPan(ItChannel *channel, uint8_t pan)
{
    // The channel's pan is stored even without a voice, so that SlidPanBase has a value to slide
    // from. With a voice, `pan_set_` becomes the new centre for StepPanbrello.
    channel->pan_ = pan;
    if (ItVoice *voice = ItChannelVoice(*channel))
    {
        voice->pan_ = voice->pan_set_ = pan;
        voice->flags_ |= kVoicePanChanged | kVoiceMixVolumeChanged;
    }
}

void MarkVoicesVolumeAndPan()
{
    ItPlayer &player = ItPlayerNow();
    for (int i = 0; i < player.voice_count_; ++i)
    {
        player.voices_[i].flags_ |= kVoiceVolumeChanged | kVoicePanChanged;
    }
}

int8_t NextWaveformRandom()
{
    // Seven random bits less 64 give -64..63, close to the range of the sine and ramp rows.
    return static_cast<int8_t>((NextItRandom() & 0x7F) - 64);
}

int8_t WaveformValue(uint8_t waveform, uint8_t position)
{
    if (waveform >= kWaveformRandom)
    {
        return NextWaveformRandom();
    }
    return kWaveformTable[waveform][position];
}

// A value of the waveform scaled by a depth: (value x depth x 4 + 128) >> 8.
int ScaleByDepth(int value, int depth)
{
    // This is value * depth / 64, and the 128 rounds to the nearest whole number. A peak of 64
    // therefore yields the depth itself: 64 * 16 * 4 + 128 = 4224, and 4224 >> 8 = 16.
    return (value * depth * 4 + 128) >> 8;
}

// Clamps a slid byte: 128 or more counts as below 0.
int ClampSlidByte(int value, int high)
{
    // The sum is judged as a byte, so 3 - 5 becomes 254 and is taken as 0, while 62 + 5 = 67 is
    // cut to the upper limit of 64. This only suits ranges ending below 128; the global volume,
    // where 128 is valid, uses ClampIt instead.
    const uint8_t byte = static_cast<uint8_t>(value);
    return byte >= 128 ? 0 : byte > high ? high : byte;
}

// ---------------------------------------------------------------------------------------------
// Volume slides (D, K, L).

// The set-up from memory m. The both-nibbles forms other than xF and Fy do nothing.
void SetUpVolumeSlide(ItChannel *channel, uint8_t memory)
{
    ItVoice *voice = ItChannelVoice(*channel);
    if (voice == nullptr)
    {
        return;
    }
    const int x = HighNibble(memory);
    const int y = LowNibble(memory);
    if (x != 0 && y != 0)
    {
        // Testing y first makes FF a rise of 15 rather than a fall. These forms act once, yet
        // `volume_slide_` must still be cleared, because the tick handlers of K and L run
        // StepVolumeSlide for the sake of their other half and would go on with an old amount.
        if (y == 15)
        {
            SetNoteVolume(channel, voice, std::min(voice->volume_set_ + x, 64));
            channel->volume_slide_ = 0;
        }
        else if (x == 15)
        {
            SetNoteVolume(channel, voice, std::max(voice->volume_set_ - y, 0));
            channel->volume_slide_ = 0;
        }
        return;
    }
    channel->flags_ |= kChannelTickEffect;
    if (x == 0)
    {
        channel->volume_slide_ = static_cast<int8_t>(-y);
        // 0F is both forms at once: it drops the volume by 15 on the row and then by 15 on each
        // tick. F0 below does the same upwards.
        if (y == 15)
        {
            SetNoteVolume(channel, voice, std::max(voice->volume_set_ - 15, 0));
        }
        return;
    }
    channel->volume_slide_ = static_cast<int8_t>(x);
    if (x == 15)
    {
        SetNoteVolume(channel, voice, std::min(voice->volume_set_ + 15, 64));
    }
}

void StepVolumeSlide(ItChannel *channel)
{
    ItVoice *voice = ItChannelVoice(*channel);
    if (voice == nullptr)
    {
        return;
    }
    const int volume = ClampSlidByte(voice->volume_set_ + channel->volume_slide_, 64);
    // At either limit the slide has nothing left to do and switches its tick flag off. K also sets
    // kChannelAlwaysTick, which is left alone here, so its vibrato is not ended by the volume.
    if (volume == 0 || volume == 64)
    {
        channel->flags_ &= ~kChannelTickEffect;
    }
    SetNoteVolume(channel, voice, volume);
}

// ---------------------------------------------------------------------------------------------
// Vibrato, tremolo, panbrello, tremor, arpeggio, retrigger.

void StepVibrato(ItChannel *channel)
{
    ItVoice *voice = ItChannelVoice(*channel);
    if (voice == nullptr)
    {
        return;
    }
    voice->flags_ |= kVoiceFrequencyChanged;
    // The position moves before the table is read and wraps at 256, one full cycle. H8y sets a
    // speed of 32, so the cycle takes 8 steps.
    channel->vibrato_position_ =
        static_cast<uint8_t>(channel->vibrato_position_ + channel->vibrato_speed_);
    channel->vibrato_value_ = WaveformValue(channel->vibrato_waveform_, channel->vibrato_position_);
    int amount =
        static_cast<int8_t>(ScaleByDepth(channel->vibrato_value_, channel->vibrato_depth_));
    // Old effects turn the vibrato upside down; StartVibrato negates its amount to match.
    if (ItOldEffects())
    {
        amount = static_cast<int8_t>(-amount);
    }
    // `frequency_set_` is left alone, so the swing never becomes part of the note's base
    // frequency.
    PitchSlide(channel, voice, amount);
}

// The vibrato's step on its row: a normal step, or with old effects the last value again.
void StartVibrato(ItChannel *channel)
{
    ItVoice *voice = ItChannelVoice(*channel);
    if (voice == nullptr)
    {
        return;
    }
    // With old effects the row repeats the last offset without moving the position. After a new
    // note RowVibrato has reset `vibrato_value_` to 0, so the first row is then played unbent.
    if (!ItOldEffects())
    {
        StepVibrato(channel);
        return;
    }
    voice->flags_ |= kVoiceFrequencyChanged;
    PitchSlide(channel, voice, -ScaleByDepth(channel->vibrato_value_, channel->vibrato_depth_));
}

void StepTremolo(ItChannel *channel)
{
    ItVoice *voice = ItChannelVoice(*channel);
    if (voice == nullptr)
    {
        return;
    }
    voice->flags_ |= kVoiceVolumeChanged;
    // As in StepVibrato, the position moves first. The change goes into `volume_` only, so
    // `volume_set_` keeps the level that volume slides build on.
    channel->tremolo_position_ =
        static_cast<uint8_t>(channel->tremolo_position_ + channel->tremolo_speed_);
    channel->tremolo_value_ = WaveformValue(channel->tremolo_waveform_, channel->tremolo_position_);
    const int change =
        static_cast<int16_t>(ScaleByDepth(channel->tremolo_value_, channel->tremolo_depth_));
    voice->volume_ = static_cast<uint8_t>(ClampIt(voice->volume_ + change, 0, 64));
}

void StepPanbrello(ItChannel *channel)
{
    ItVoice *voice = ItChannelVoice(*channel);
    if (voice == nullptr)
    {
        return;
    }
    int value = 0;
    if (channel->panbrello_waveform_ < kWaveformRandom)
    {
        channel->panbrello_position_ =
            static_cast<uint8_t>(channel->panbrello_position_ + channel->panbrello_speed_);
        value = kWaveformTable[channel->panbrello_waveform_][channel->panbrello_position_];
    }
    else
    {
        // For the random waveform the position is a countdown, not a table index: one random value
        // is held for `panbrello_speed_` steps. With speed 3 it runs 3, 2, 1 and draws again on
        // reaching 0. S5y sets it to 0, so the next step wraps to 255, reads as -1 and draws at
        // once.
        channel->panbrello_position_ = static_cast<uint8_t>(channel->panbrello_position_ - 1);
        if (static_cast<int8_t>(channel->panbrello_position_) <= 0)
        {
            channel->panbrello_position_ = channel->panbrello_speed_;
            channel->panbrello_random_ = NextWaveformRandom();
        }
        value = channel->panbrello_random_;
    }
    // Surround is a marker value outside the 0..64 pan range, so arithmetic on it would turn it
    // into an ordinary position. The waveform has already advanced by then and keeps its timing.
    if (voice->pan_set_ == kItPanSurround)
    {
        return;
    }
    const int pan = voice->pan_set_ + ScaleByDepth(channel->panbrello_depth_, value);
    voice->pan_ = static_cast<uint8_t>(ClampSlidByte(pan, 64));
    voice->flags_ |= kVoicePanChanged;
}

// effect_work_: byte 0 the off time, byte 1 the on time.
void StepTremor(ItChannel *channel)
{
    ItVoice *voice = ItChannelVoice(*channel);
    if (voice == nullptr)
    {
        return;
    }
    // The count runs down to 0, then the state flips and the count is reloaded with the time of
    // the new state. I31 without old effects stores off 1 and on 3: three steps sounding, one
    // silent. A time of 0 lasts one step, since the next decrement gives -1. RowTremor does not
    // reset count or state, so the rhythm runs on across rows.
    channel->tremor_count_ = static_cast<uint8_t>(channel->tremor_count_ - 1);
    if (static_cast<int8_t>(channel->tremor_count_) <= 0)
    {
        channel->tremor_on_ ^= 1;
        channel->tremor_count_ = channel->effect_work_[channel->tremor_on_ ? 1 : 0];
    }
    if (!channel->tremor_on_)
    {
        voice->volume_ = 0;
    }
}

// effect_work_: byte 0 the step, words at 2 and 4 the two notes (offsets + 60).
void StepArpeggio(ItChannel *channel)
{
    ItVoice *voice = ItChannelVoice(*channel);
    if (voice == nullptr)
    {
        return;
    }
    voice->flags_ |= kVoiceFrequencyChanged;
    // The step is also the byte offset of the word to read, so it cycles 0, 2, 4 and back to 0.
    // Step 0 is the plain note. RowArpeggio stores 0, so the first tick already plays the first
    // offset: J47 goes 64, 67, plain note, using the stored note numbers.
    uint8_t step = static_cast<uint8_t>(channel->effect_work_[0] + 2);
    if (step > 5)
    {
        step = 0;
    }
    channel->effect_work_[0] = step;
    if (step == 0)
    {
        return;
    }
    const int note = WorkWord(*channel, step);
    const uint64_t frequency =
        (static_cast<uint64_t>(voice->frequency_) * kNoteFrequencyTable[note % kItNoteCount]) >> 16;
    // A result that does not fit in 32 bits becomes frequency 0. `frequency_set_` is not touched,
    // so the arpeggio does not move the note's base.
    voice->frequency_ = frequency > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(frequency);
}

// The volume change of a retrigger, by x of the memory.
int RetriggerVolume(int x, int volume)
{
    // The additive steps are in the table; the zeros at 6, 7, 14 and 15 are never read because the
    // switch handles those as ratios. With x = 6 a volume of 48 becomes 32. The result can leave
    // 0..64 (x = 15 doubles it), so the caller clamps.
    static const int8_t kVolumeSteps[16] = {0, -1, -2, -4, -8, -16, 0, 0, 0, 1, 2, 4, 8, 16, 0, 0};
    switch (x)
    {
        case 6:
            return volume * 2 / 3;
        case 7:
            return volume / 2;
        case 14:
            return volume * 3 / 2;
        case 15:
            return volume * 2;
        default:
            return volume + kVolumeSteps[x];
    }
}

void StepRetrigger(ItChannel *channel)
{
    ItVoice *voice = ItChannelVoice(*channel);
    if (voice == nullptr)
    {
        return;
    }
    const uint8_t count = channel->retrigger_count_;
    channel->retrigger_count_ = static_cast<uint8_t>(count - 1);
    // Tested on the count before the decrement, this fires exactly when the decremented count is 0
    // or negative as a signed byte. A count of 3 waits twice and fires on the third step; a count
    // of 0 fires on every step.
    if (count != 1 && count != 0 && count <= 128)
    {
        return;
    }
    const uint8_t memory = channel->retrigger_memory_;
    channel->retrigger_count_ = LowNibble(memory);
    // The sample restarts from its beginning on the same voice, with the frequency unchanged. The
    // volume change below starts from `volume_set_`, so it accumulates from one retrigger to the
    // next.
    voice->flags_ |= kVoiceNewNote | kVoiceMixVolumeChanged | kVoiceLoopChanged;
    voice->position_ = 0;
    voice->fraction_ = 0;
    const int x = HighNibble(memory);
    if (x == 0 || x == 8)
    {
        return;
    }
    SetNoteVolume(channel, voice, ClampIt(RetriggerVolume(x, voice->volume_set_), 0, 64));
    if (IsItMidiVoice(*voice) && (ItPlayerNow().driver_flags_ & kItDriverMidiMacros))
    {
        RunMidiMacro(channel, voice, kItMacroNoteOff);
    }
}

// ---------------------------------------------------------------------------------------------
// Tone portamento. effect_work_: word 0 the slide amount, byte 2 the direction.

// Step 3 of the set-up: the note of the row, a note off, cut or fade.
void TakeTonePortaNote(ItChannel *channel, ItVoice *voice)
{
    // Values above kItHighestNote are not pitches: they are note off, note cut, and everything
    // else as a fade. None of them sets a new target, and a cut takes the channel's voice, which
    // SetUpTonePorta checks after this call.
    const uint8_t note = channel->played_note_;
    if (note > kItHighestNote)
    {
        if (note == kItNoteOff)
        {
            voice->flags_ |= kVoiceNoteOff;
            SelectItLoop(voice);
        }
        else if (note == kItNoteCut)
        {
            channel->flags_ &= ~kChannelHasVoice;
            CutItVoice(voice);
        }
        else
        {
            voice->flags_ |= kVoiceFading;
        }
        return;
    }
    if (!IsItMidiVoice(*voice))
    {
        voice->note_ = channel->note_;
    }
    const uint32_t c5_speed = voice->sample_ != nullptr ? voice->sample_->c5_speed_ : 0;
    // The target is the note's ratio applied to the sample's C5 speed, so it depends on the sample
    // now on the voice. That is why the instrument steps come first. Without a sample the target
    // is 0.
    channel->porta_target_ =
        static_cast<uint32_t>((static_cast<uint64_t>(kNoteFrequencyTable[note]) * c5_speed) >> 16);
    channel->flags_ |= kChannelPortaTarget;
}

// Step 2 of the set-up: the instrument applied again.
void ReapplyInstrument(ItChannel *channel, ItVoice *voice)
{
    const ItInstrument *instrument = ItInstrumentRecord(channel->instrument_);
    if (instrument == nullptr)
    {
        return;
    }
    // Read before ApplyItInstrument can alter the flags. A voice that was already sounding must
    // glide on, so kVoiceNewNote is cleared again, including one set by a sample change in
    // TakeTonePortaInstrument.
    const bool was_active = (voice->flags_ & kVoiceActive) != 0;
    voice->fadeout_ = kItFullFadeout;
    ApplyItInstrument(channel, voice, instrument);
    if (was_active)
    {
        voice->flags_ &= ~kVoiceNewNote;
    }
    // An instrument global volume of 128 leaves the sample volume as it is and 64 halves it: 64 *
    // 128 >> 7 = 64.
    voice->sample_volume_ =
        static_cast<uint8_t>((instrument->global_volume_ * voice->sample_volume_) >> 7);
}

// Step 1 of the set-up, a row with an instrument: which of steps 2 and 3 follow. False when
// the set-up ends (the new sample has no data).
bool TakeTonePortaInstrument(ItChannel *channel, ItVoice *voice, bool *apply_instrument)
{
    const ItSong &song = ItSongNow();
    const bool instrument_mode = ItInstrumentMode();
    // In this mode the sounding sample stays whatever the row asks for, and the channel's number
    // is corrected to match the voice. The voice counts samples from 0 and the channel from 1,
    // hence the + 1 here and the - 1 in the comparison below.
    if (song.flags_ & kItSongOwnPortamentoMemory)
    {
        channel->sample_ = static_cast<uint8_t>(voice->sample_number_ + 1);
        const ItSample *sample = ItSampleRecord(channel->sample_);
        voice->sample_volume_ = static_cast<uint8_t>(2 * (sample ? sample->global_volume_ : 0));
        *apply_instrument = instrument_mode;
        return true;
    }
    if (channel->sample_ == kItMidiSample)
    {
        return true;
    }
    // Both comparisons must come before the voice's fields are overwritten, or a change of
    // instrument would go unseen.
    const bool instrument_changed = voice->instrument_number_ != channel->instrument_;
    const bool sample_changed = voice->sample_number_ != channel->sample_ - 1;
    voice->note_ = channel->note_;
    voice->instrument_number_ = channel->instrument_;
    if (!sample_changed)
    {
        *apply_instrument = instrument_changed && instrument_mode;
        return true;
    }
    const ItSample *sample = ItSampleRecord(channel->sample_);
    voice->backwards_ = 0;
    voice->position_ = 0;
    voice->fraction_ = 0;
    // Changing the sample restarts it from the beginning: position, fraction and direction are
    // reset, only the low eight flag bits survive, and kVoiceNewNote is set.
    voice->flags_ = static_cast<uint16_t>((voice->flags_ & 0xFF) | kVoiceNewNote);
    voice->sample_ = sample;
    voice->sample_number_ = static_cast<uint8_t>(channel->sample_ - 1);
    voice->autovibrato_depth_ = 0;
    voice->sample_volume_ = static_cast<uint8_t>(2 * (sample ? sample->global_volume_ : 0));
    if (sample == nullptr || sample->length_ == 0 || !(sample->flags_ & kItSampleHasData))
    {
        voice->flags_ |= kVoiceStopped;
        channel->flags_ &= ~kChannelHasVoice;
        return false;
    }
    voice->is_16bit_ = (sample->flags_ & kItSample16Bit) ? 1 : 0;
    SelectItLoop(voice);
    *apply_instrument = instrument_mode;
    return true;
}

// Steps 4 to 6 of the set-up: the volume column, the slide amount and direction.
void FinishTonePorta(ItChannel *channel, ItVoice *voice, bool from_volume_column)
{
    const uint8_t mask = channel->mask_;
    const uint8_t volume = channel->volume_column_;
    bool volume_set = false;
    // The volume column either sets the volume (0..64), sets the pan (128..192) or holds an
    // effect, which is left for the end. When it sets no volume but the row names an instrument,
    // the sample's own volume applies instead.
    if (mask & kItCellHasVolume)
    {
        if (volume <= 64)
        {
            SetNoteVolume(channel, voice, volume);
            volume_set = true;
        }
        else if (volume >= 128 && volume <= 192)
        {
            SetPan(channel, static_cast<uint8_t>(volume - 128));
        }
    }
    if (!volume_set && (mask & kItCellHasInstrument) && voice->sample_ != nullptr)
    {
        SetNoteVolume(channel, voice, voice->sample_->volume_);
    }
    if (channel->flags_ & kChannelPortaTarget)
    {
        // The factor 4 puts the speed on the same scale as E and F: G10 gives 64, a semitone per
        // tick with linear slides. If the remembered speed is 0, the target is kept but no ticking
        // is started.
        const uint32_t speed = 4u * TonePortaMemory(channel);
        if (speed != 0)
        {
            SetWorkWord(channel, 0, speed);
            if (channel->porta_target_ != voice->frequency_set_)
            {
                // The direction is fixed now by comparing with the base frequency, and
                // StepTonePortaBy uses it to tell on which side the target is passed. If both are
                // equal, nothing starts.
                channel->effect_work_[2] =
                    channel->porta_target_ >= voice->frequency_set_ ? kTonePortaUpwards : 0;
                // A set kChannelVolumeTick means that the volume column already drives a slide
                // each tick; turning on the command's tick as well is then avoided.
                if (!(channel->flags_ & kChannelVolumeTick))
                {
                    channel->flags_ |= kChannelTickEffect;
                }
            }
        }
    }
    // RunVolumeColumnEffects can itself call SetUpTonePorta. Without the `from_volume_column` test
    // the two would call each other without end.
    if ((mask & kItCellHasVolume) && !from_volume_column)
    {
        RunVolumeColumnEffects(channel);
    }
}

// The tone portamento set-up of G, L and the volume-column G, on a channel with a voice.
void SetUpTonePorta(ItChannel *channel, bool from_volume_column)
{
    // The pointer is taken without a test, so callers must have seen kChannelHasVoice set.
    ItVoice *voice = channel->voice_;
    bool apply_instrument = false;
    if ((channel->mask_ & kItCellHasInstrument) && channel->sample_ != 0 &&
        !TakeTonePortaInstrument(channel, voice, &apply_instrument))
    {
        return;
    }
    if (apply_instrument)
    {
        ReapplyInstrument(channel, voice);
    }
    // In instrument mode the target is worked out even without a note on the row, from the
    // channel's `played_note_`, because the steps above may have changed the sample. In sample
    // mode only a note sets a target.
    if (ItInstrumentMode() || RowHasNote(*channel))
    {
        TakeTonePortaNote(channel, voice);
        if (!(channel->flags_ & kChannelHasVoice))
        {
            return;
        }
    }
    FinishTonePorta(channel, voice, from_volume_column);
}

// One step towards the target; true when the target is reached.
bool StepTonePortaBy(ItChannel *channel, ItVoice *voice, int amount)
{
    const uint32_t target = channel->porta_target_;
    // With period-based slides an upward step can pass the highest possible pitch, and PitchSlide
    // then stops the voice. Here that just means the target was overshot, so the voice is revived
    // on the target and given back to the channel. A voice that was already stopped before the
    // step does not count as an overshoot.
    if (channel->effect_work_[2] == kTonePortaUpwards)
    {
        const bool was_stopped = (voice->flags_ & kVoiceStopped) != 0;
        PitchSlide(channel, voice, amount);
        voice->frequency_set_ = voice->frequency_;
        const bool stopped_by_slide = !was_stopped && (voice->flags_ & kVoiceStopped);
        if (stopped_by_slide || voice->frequency_ >= target)
        {
            voice->flags_ &= ~kVoiceStopped;
            voice->frequency_ = voice->frequency_set_ = target;
            channel->flags_ |= kChannelHasVoice;
            return true;
        }
        return false;
    }
    PitchSlide(channel, voice, -amount);
    // A downward step that passes the target is pulled back to it: with a target of 8000, a step
    // from 8010 to 7990 ends at 8000.
    const bool reached = voice->frequency_ <= target;
    if (reached)
    {
        voice->frequency_ = target;
    }
    voice->frequency_set_ = voice->frequency_;
    return reached;
}

void StepTonePorta(ItChannel *channel)
{
    ItVoice *voice = ItChannelVoice(*channel);
    if (voice == nullptr || !(channel->flags_ & kChannelPortaTarget))
    {
        return;
    }
    if (StepTonePortaBy(channel, voice, WorkWord(*channel, 0)))
    {
        // With the target reached, the flag must go too, or later ticks and FinishTonePorta would
        // treat the old target as current.
        channel->flags_ &= ~(kChannelPortaTarget | kChannelTickEffect | kChannelAlwaysTick);
    }
}

// ---------------------------------------------------------------------------------------------
// Channel volume, pan and global volume slides: the shared form of N, P and W. The parameter's
// forms: 0y and x0 slide per tick, xF and Fy change at once (xF tested first).

struct SlideForm
{
    int per_tick = 0;  // the signed amount for each tick, 0 none
    int at_once = 0;   // the signed change now
};

// `up_first`: whether x0 and xF go up (N, W) or down (P).
SlideForm ReadSlideForm(uint8_t memory, bool up_first)
{
    // Read with `up_first`, 30 gives +3 per tick, 03 gives -3 per tick, 3F gives +3 now and F3
    // gives -3 now. P reverses all four signs. Other pairs such as 24 leave both fields 0, which
    // callers must tell apart from a memory of 0.
    const int x = HighNibble(memory);
    const int y = LowNibble(memory);
    const int sign = up_first ? 1 : -1;
    SlideForm form;
    if (x != 0 && y != 0)
    {
        if (y == 15)
        {
            form.at_once = sign * x;
        }
        else if (x == 15)
        {
            form.at_once = -sign * y;
        }
        return form;
    }
    form.per_tick = x == 0 ? -sign * y : sign * x;
    return form;
}

void SetChannelVolume(ItChannel *channel, int volume)
{
    channel->channel_volume_ = static_cast<uint8_t>(volume);
    if (ItVoice *voice = ItChannelVoice(*channel))
    {
        voice->channel_volume_ = channel->channel_volume_;
        voice->flags_ |= kVoiceVolumeChanged;
    }
}

void SetGlobalVolume(int volume)
{
    ItPlayerNow().global_volume_ = static_cast<uint16_t>(volume);
    // Every voice's output depends on the global volume, so all are marked, whichever channel gave
    // the command.
    MarkVoicesVolumeAndPan();
}

// The pan slides start from the voice's pan_set_ or, without a voice, the channel's pan_.
uint8_t SlidPanBase(const ItChannel &channel)
{
    const ItVoice *voice = ItChannelVoice(channel);
    return voice != nullptr ? voice->pan_set_ : channel.pan_;
}

// ---------------------------------------------------------------------------------------------
// Row handlers, A..Z.

void RowSetSpeed(ItChannel *channel)  // A
{
    ItPlayer &player = ItPlayerNow();
    if (channel->parameter_ != 0)
    {
        // The countdown of the row in progress is corrected by the difference, so the new speed
        // holds for this row already: a countdown of 6 at speed 6 becomes 3 with A03. This must
        // happen before `speed_` is overwritten.
        player.tick_countdown_ =
            static_cast<uint16_t>(player.tick_countdown_ + channel->parameter_ - player.speed_);
        player.speed_ = channel->parameter_;
    }
    HandleRowNote(channel);
}

void RowJumpToOrder(ItChannel *channel)  // B
{
    ItPlayer &player = ItPlayerNow();
    // The index is stored one below the wanted order. B00 therefore stores 65535, from which a
    // 16-bit increment leads back to 0.
    player.order_index_ = static_cast<uint16_t>(channel->parameter_ - 1);
    player.row_index_ = kItRowStartOrder;
    HandleRowNote(channel);
}

void RowBreakToRow(ItChannel *channel)  // C
{
    ItPlayer &player = ItPlayerNow();
    // A pattern loop that has already jumped on this row wins; writing `row_index_` here would
    // cancel its jump.
    if (!player.loop_jumped_)
    {
        player.break_row_ = channel->parameter_;
        player.row_index_ = kItRowStartOrder;
    }
    HandleRowNote(channel);
}

void RowVolumeSlide(ItChannel *channel)  // D
{
    // The note comes first, so the slide works on the voice and volume of the note started on this
    // row.
    HandleRowNote(channel);
    SetUpVolumeSlide(channel, TakeMemory(channel, &channel->volume_slide_memory_));
}

// E and F: the immediate fine and extra-fine forms, or the per-tick amount. `sign` -1 down.
void RowPitchSlide(ItChannel *channel, int sign)
{
    HandleRowNote(channel);
    const uint8_t memory = TakeMemory(channel, &channel->pitch_slide_memory_);
    ItVoice *voice = ItChannelVoice(*channel);
    if (voice == nullptr)
    {
        return;
    }
    // The high nibble E slides once by y and F once by 4 * y; all else slides by 4 * memory on
    // each tick. So FE2 moves 2 units, FF2 moves 8, and F12 (18) moves 72 per tick. EE0, EF0 and
    // their F counterparts do nothing.
    const int form = HighNibble(memory);
    if (form == 0xE || form == 0xF)
    {
        const int y = LowNibble(memory);
        if (y != 0)
        {
            PitchSlide(channel, voice, sign * (form == 0xE ? y : 4 * y));
            voice->frequency_set_ = voice->frequency_;
        }
        return;
    }
    SetWorkWord(channel, 0, 4u * memory);
    channel->flags_ |= kChannelTickEffect;
}

void RowPitchSlideDown(ItChannel *channel)  // E
{
    RowPitchSlide(channel, -1);
}

void RowPitchSlideUp(ItChannel *channel)  // F
{
    RowPitchSlide(channel, 1);
}

void RowTonePorta(ItChannel *channel)  // G
{
    if (channel->parameter_ != 0)
    {
        TonePortaMemory(channel) = channel->parameter_;
    }
    // With a voice sounding, the row's note is a target and not a new note, so HandleRowNote is
    // not called and the set-up takes over the instrument, volume column and pan. Without one
    // there is nothing to slide from, and the note starts normally.
    if (channel->flags_ & kChannelHasVoice)
    {
        SetUpTonePorta(channel, false);
    }
    else
    {
        HandleRowNote(channel);
    }
}

// H and U: `any_note` resets on every note (U), `depth_scale` 4 (H) or 1 (U), doubled with old
// effects.
void RowVibrato(ItChannel *channel, bool any_note, int depth_scale)
{
    // A new note restarts the waveform. H does so only for real pitches, while U also restarts on
    // note off, cut or fade.
    if (RowHasNote(*channel) && (any_note || channel->note_ < kItNoteCount))
    {
        channel->vibrato_value_ = 0;
        channel->vibrato_position_ = 0;
    }
    const int x = HighNibble(channel->parameter_);
    const int y = LowNibble(channel->parameter_);
    if (x > 0)
    {
        channel->vibrato_speed_ = static_cast<uint8_t>(4 * x);
    }
    if (y > 0)
    {
        // H84 gives depth 16, a peak of a quarter semitone with linear slides; U84 gives depth 4.
        // A zero nibble keeps the earlier speed or depth.
        channel->vibrato_depth_ = static_cast<uint8_t>(y * depth_scale * (ItOldEffects() ? 2 : 1));
    }
    HandleRowNote(channel);
    if (channel->flags_ & kChannelHasVoice)
    {
        channel->flags_ |= kChannelTickEffect;
        StartVibrato(channel);
    }
}

void RowVibratoH(ItChannel *channel)  // H
{
    RowVibrato(channel, false, 4);
}

void RowTremor(ItChannel *channel)  // I
{
    HandleRowNote(channel);
    const uint8_t memory = TakeMemory(channel, &channel->tremor_memory_);
    ItVoice *voice = ItChannelVoice(*channel);
    if (voice == nullptr)
    {
        return;
    }
    // With old effects each phase lasts one tick longer, so I31 sounds for 4 and is silent for 2.
    // The on time goes to byte 1 and the off time to byte 0, since StepTremor picks the byte by
    // its state.
    const int extra = ItOldEffects() ? 1 : 0;
    channel->flags_ |= kChannelTickEffect;
    channel->effect_work_[0] = static_cast<uint8_t>(LowNibble(memory) + extra);
    channel->effect_work_[1] = static_cast<uint8_t>(HighNibble(memory) + extra);
    voice->flags_ |= kVoiceVolumeChanged;
    StepTremor(channel);
}

void RowArpeggio(ItChannel *channel)  // J
{
    HandleRowNote(channel);
    const uint8_t memory = TakeMemory(channel, &channel->arpeggio_memory_);
    channel->effect_work_[0] = 0;
    SetWorkWord(channel, 2, HighNibble(memory) + 60u);
    SetWorkWord(channel, 4, LowNibble(memory) + 60u);
    if (channel->flags_ & kChannelHasVoice)
    {
        channel->flags_ |= kChannelTickEffect;
    }
}

void RowVibratoVolumeSlide(ItChannel *channel)  // K
{
    const uint8_t memory = TakeMemory(channel, &channel->volume_slide_memory_);
    HandleRowNote(channel);
    if (!(channel->flags_ & kChannelHasVoice))
    {
        return;
    }
    StartVibrato(channel);
    SetUpVolumeSlide(channel, memory);
    // Both flags are set after SetUpVolumeSlide because its fine forms set none, and the vibrato
    // has to run on every tick regardless.
    channel->flags_ |= kChannelTickEffect | kChannelAlwaysTick;
}

void RowTonePortaVolumeSlide(ItChannel *channel)  // L
{
    const uint8_t memory = TakeMemory(channel, &channel->volume_slide_memory_);
    if (!(channel->flags_ & kChannelHasVoice))
    {
        return;
    }
    SetUpTonePorta(channel, false);
    // The voice is looked up again since the set-up can take it away, through a note cut or a
    // sample without data.
    if (ItVoice *voice = ItChannelVoice(*channel))
    {
        voice->flags_ |= kVoiceVolumeChanged;
        SetUpVolumeSlide(channel, memory);
    }
}

void RowChannelVolume(ItChannel *channel)  // M
{
    HandleRowNote(channel);
    if (channel->parameter_ <= 64)
    {
        SetChannelVolume(channel, channel->parameter_);
    }
}

void RowChannelVolumeSlide(ItChannel *channel)  // N
{
    const uint8_t memory = TakeMemory(channel, &channel->channel_volume_slide_memory_);
    HandleRowNote(channel);
    const SlideForm form = ReadSlideForm(memory, true);
    // The amount is stored as a signed byte for TickChannelVolumeSlide. A memory of 0 also ticks,
    // with an amount of 0, whereas a pair such as 24 matches neither branch and does nothing.
    if (form.per_tick != 0 || (form.at_once == 0 && memory == 0))
    {
        channel->effect_work_[0] = static_cast<uint8_t>(form.per_tick);
        channel->flags_ |= kChannelAlwaysTick;
    }
    else if (form.at_once != 0)
    {
        SetChannelVolume(channel, ClampIt(channel->channel_volume_ + form.at_once, 0, 64));
    }
}

void RowSampleOffset(ItChannel *channel)  // O
{
    const uint8_t memory = TakeMemory(channel, &channel->offset_memory_);
    HandleRowNote(channel);
    ItVoice *voice = ItChannelVoice(*channel);
    if (voice == nullptr || !RowHasNote(*channel) || channel->played_note_ > kItHighestNote)
    {
        return;
    }
    // SAy supplies the 65536s and O the 256s: SA1 with O80 starts at 65536 + 32768 = 98304.
    uint32_t offset = (static_cast<uint32_t>(channel->high_offset_) << 16) + (memory << 8);
    if (offset >= voice->loop_end_)
    {
        // An offset past the end is ignored and the sample plays from its start; with old effects
        // it starts on the last position before the end. An end of 0 has no such position, and
        // subtracting 1 would wrap.
        if (!ItOldEffects() || voice->loop_end_ == 0)
        {
            return;
        }
        offset = voice->loop_end_ - 1;
    }
    voice->position_ = offset;
    voice->fraction_ = 0;
}

void RowPanSlide(ItChannel *channel)  // P
{
    const uint8_t memory = TakeMemory(channel, &channel->pan_slide_memory_);
    HandleRowNote(channel);
    const uint8_t pan = SlidPanBase(*channel);
    if (pan == kItPanSurround)
    {
        return;
    }
    const SlideForm form = ReadSlideForm(memory, false);
    if (form.at_once != 0)
    {
        SetPan(channel, static_cast<uint8_t>(ClampIt(pan + form.at_once, 0, 64)));
        return;
    }
    if (form.per_tick != 0 || memory == 0)
    {
        channel->effect_work_[0] = static_cast<uint8_t>(form.per_tick);
        channel->flags_ |= kChannelAlwaysTick;
    }
}

void RowRetrigger(ItChannel *channel)  // Q
{
    HandleRowNote(channel);
    const uint8_t memory = TakeMemory(channel, &channel->retrigger_memory_);
    if (!(channel->flags_ & kChannelHasVoice))
    {
        return;
    }
    channel->flags_ |= kChannelTickEffect;
    // A row with a note just starts the count, as the note itself is the first hit. Rows without
    // one go on counting, so the rhythm runs across rows.
    if (RowHasNote(*channel))
    {
        channel->retrigger_count_ = LowNibble(memory);
        return;
    }
    StepRetrigger(channel);
}

void RowTremolo(ItChannel *channel)  // R
{
    const int x = HighNibble(channel->parameter_);
    const int y = LowNibble(channel->parameter_);
    if (x > 0)
    {
        channel->tremolo_speed_ = static_cast<uint8_t>(4 * x);
    }
    if (y > 0)
    {
        channel->tremolo_depth_ = static_cast<uint8_t>(2 * y);
    }
    HandleRowNote(channel);
    ItVoice *voice = ItChannelVoice(*channel);
    if (voice == nullptr)
    {
        return;
    }
    channel->flags_ |= kChannelTickEffect;
    if (!ItOldEffects())
    {
        StepTremolo(channel);
        return;
    }
    // As in StartVibrato, old effects repeat the last value on the row without advancing the
    // waveform.
    const int change = ScaleByDepth(channel->tremolo_value_, channel->tremolo_depth_);
    voice->volume_ = static_cast<uint8_t>(ClampIt(voice->volume_ + change, 0, 64));
    voice->flags_ |= kVoiceMixVolumeChanged;
}

// S7x: the channel's background voices, stopped (0), released (1) or faded (2).
void ActOnBackgroundVoices(const ItChannel &channel, int action)
{
    // Voices handed to the background keep their channel number with the top bit added, so channel
    // 3 looks for 0x83. The voice the channel still owns lacks that bit and is not matched.
    const uint8_t number = channel.channel_number_ | kItBackgroundVoice;
    for (ItVoice &voice : ItPlayerNow().voices_)
    {
        if (!(voice.flags_ & kVoiceActive) || voice.channel_number_ != number)
        {
            continue;
        }
        if (action == 0)
        {
            CutItVoice(&voice);
        }
        else
        {
            voice.flags_ |= action == 1 ? kVoiceNoteOff : kVoiceFading;
        }
    }
}

void RunSpecialS7(ItChannel *channel, int y)
{
    if (y <= 2)
    {
        ActOnBackgroundVoices(*channel, y);
        return;
    }
    ItVoice *voice = ItChannelVoice(*channel);
    if (voice == nullptr || y > 0xC)
    {
        return;
    }
    if (y <= 6)
    {
        // S73..S76 store actions 0..3.
        voice->new_note_action_ = static_cast<uint8_t>(y - 3);
        return;
    }
    static const uint16_t kEnvelopeBits[3] = {kVoiceVolumeEnvelope, kVoicePanEnvelope,
                                              kVoicePitchEnvelope};
    // S77 to S7C come in pairs, off then on: 7 and 8 for the volume envelope, 9 and A for pan, B
    // and C for pitch.
    const uint16_t bit = kEnvelopeBits[(y - 7) / 2];
    if ((y - 7) % 2 == 0)
    {
        voice->flags_ &= ~bit;
    }
    else
    {
        voice->flags_ |= bit;
    }
}

void RunPatternLoop(ItChannel *channel, int y)
{
    ItPlayer &player = ItPlayerNow();
    if (y == 0)
    {
        channel->loop_row_ = static_cast<uint8_t>(player.current_row_);
        return;
    }
    // SBy repeats the section y more times. With SB2 the first pass stores 2 and jumps, the second
    // counts down to 1 and jumps, and the third reaches 0 and goes on, so the section plays three
    // times.
    if (channel->loop_count_ == 0)
    {
        channel->loop_count_ = static_cast<uint8_t>(y);
    }
    else if (--channel->loop_count_ == 0)
    {
        // The start moves behind the finished loop, so that a later SBy without its own SB0 does
        // not jump back into it.
        channel->loop_row_ = static_cast<uint8_t>(player.current_row_ + 1);
        return;
    }
    player.loop_jumped_ = true;
    // Stored one below the wanted row, as B does with the order; row 0 becomes 65535.
    // `loop_jumped_` tells a C command on the same row to stand back.
    player.row_index_ = static_cast<uint16_t>(channel->loop_row_ - 1);
}

void RowSpecial(ItChannel *channel)  // S
{
    const uint8_t memory = TakeMemory(channel, &channel->special_memory_);
    const int x = HighNibble(memory);
    const int y = LowNibble(memory);
    // Byte 0 holds the subcommand as its high nibble, which TickSpecial compares with 0xC0 and
    // 0xD0; byte 1 is the countdown for the cut or delay.
    channel->effect_work_[0] = static_cast<uint8_t>(x << 4);
    channel->effect_work_[1] = static_cast<uint8_t>(y);
    ItPlayer &player = ItPlayerNow();
    switch (x)
    {
        case 0x3:
            if (y <= 3)
            {
                channel->vibrato_waveform_ = static_cast<uint8_t>(y);
            }
            break;
        case 0x4:
            if (y <= 3)
            {
                channel->tremolo_waveform_ = static_cast<uint8_t>(y);
            }
            break;
        case 0x5:
            if (y <= 3)
            {
                channel->panbrello_waveform_ = static_cast<uint8_t>(y);
                channel->panbrello_position_ = 0;
            }
            break;
        case 0x6:
            // S6y lengthens this row alone by y ticks, since `speed_` is unchanged.
            player.tick_countdown_ = static_cast<uint16_t>(player.tick_countdown_ + y);
            break;
        case 0xA:
            channel->high_offset_ = static_cast<uint8_t>(y);
            break;
        case 0xC:
            channel->flags_ |= kChannelTickEffect;
            break;
        case 0xD:
            channel->flags_ |= kChannelAlwaysTick;
            return;  // the note handling waits for the delay
        case 0xE:
            // The first SEy on a row decides; later ones on other channels are ignored. The stored
            // value is y + 1, so SE2 stores 3.
            if (!player.row_repeat_set_)
            {
                player.row_repeat_set_ = true;
                player.row_repeat_ = static_cast<uint8_t>(y + 1);
            }
            break;
        case 0xF:
            channel->midi_macro_ = static_cast<uint8_t>(y);
            break;
        default:
            break;
    }
    HandleRowNote(channel);
    // These subcommands must follow the note handling: they act on the voice that the row's note
    // has started, and set a pan that the note handling would otherwise be free to replace.
    switch (x)
    {
        case 0x7:
            RunSpecialS7(channel, y);
            break;
        case 0x8:
            // Multiplying by 17 spreads 0..15 over 0..255, and the rounded division by 4 brings
            // that to 0..64: 8 gives 34 and 15 gives 64.
            SetPan(channel, static_cast<uint8_t>((y * 17 + 2) >> 2));
            break;
        case 0x9:
            if (y == 1)
            {
                SetPan(channel, kItPanSurround);
            }
            break;
        case 0xB:
            RunPatternLoop(channel, y);
            break;
        default:
            break;
    }
}

void RowSetTempo(ItChannel *channel)  // T
{
    const uint8_t memory = TakeMemory(channel, &channel->tempo_memory_);
    // Values from 0x20 are a tempo and take effect before the note; smaller ones are a slide that
    // TickTempoSlide reads straight from the memory. `samples_per_tick_` is derived from the tempo
    // and must be renewed with every change of it.
    if (memory >= 0x20)
    {
        ItPlayer &player = ItPlayerNow();
        player.tempo_ = memory;
        player.samples_per_tick_ = ItSamplesPerTick(player.output_rate_, player.tempo_);
        HandleRowNote(channel);
        return;
    }
    HandleRowNote(channel);
    channel->flags_ |= kChannelAlwaysTick;
}

void RowFineVibrato(ItChannel *channel)  // U
{
    RowVibrato(channel, true, 1);
}

void RowGlobalVolume(ItChannel *channel)  // V
{
    if (channel->parameter_ <= 128)
    {
        SetGlobalVolume(channel->parameter_);
    }
    HandleRowNote(channel);
}

void RowGlobalVolumeSlide(ItChannel *channel)  // W
{
    HandleRowNote(channel);
    const uint8_t memory = TakeMemory(channel, &channel->global_volume_slide_memory_);
    const SlideForm form = ReadSlideForm(memory, true);
    if (form.at_once != 0)
    {
        // ClampIt is needed here since 128 is a valid global volume and ClampSlidByte would turn
        // it into 0.
        SetGlobalVolume(ClampIt(ItPlayerNow().global_volume_ + form.at_once, 0, 128));
        return;
    }
    if (form.per_tick != 0 || memory == 0)
    {
        channel->effect_work_[0] = static_cast<uint8_t>(form.per_tick);
        channel->flags_ |= kChannelAlwaysTick;
    }
}

void RowSetPan(ItChannel *channel)  // X
{
    HandleRowNote(channel);
    // Brings 0..255 to 0..64 with rounding: 0x80 gives 32 and 0xFF gives 64.
    SetPan(channel, static_cast<uint8_t>((channel->parameter_ + 2) >> 2));
}

void RowPanbrello(ItChannel *channel)  // Y
{
    const int x = HighNibble(channel->parameter_);
    const int y = LowNibble(channel->parameter_);
    if (x > 0)
    {
        // The speed is not multiplied by 4 as for vibrato, so Y8y needs 32 steps for a full cycle
        // where H8y needs 8.
        channel->panbrello_speed_ = static_cast<uint8_t>(x);
    }
    if (y > 0)
    {
        channel->panbrello_depth_ = static_cast<uint8_t>(2 * y);
    }
    HandleRowNote(channel);
    if (channel->flags_ & kChannelHasVoice)
    {
        channel->flags_ |= kChannelTickEffect;
        StepPanbrello(channel);
    }
}

void RowMidiMacro(ItChannel *channel)  // Z
{
    HandleRowNote(channel);
    if (!(ItPlayerNow().driver_flags_ & kItDriverMidiMacros))
    {
        return;
    }
    const uint8_t parameter = channel->parameter_;
    // Macros lie 32 apart. Z80 and above choose a fixed macro directly, so Z83 is at
    // kItMacroFixedFirst + 96. Lower parameters use the macro chosen by SFy: after SF2 the offset
    // is kItMacroFilterFirst + 64. The voice passed on may be null.
    const int offset = parameter >= 0x80 ? kItMacroFixedFirst + 32 * (parameter & 0x7F)
                                         : kItMacroFilterFirst + 32 * (channel->midi_macro_ & 15);
    RunMidiMacro(channel, ItChannelVoice(*channel), offset);
}

void RowNoCommand(ItChannel *channel)
{
    HandleRowNote(channel);
}

// ---------------------------------------------------------------------------------------------
// Tick handlers.

void TickNothing(ItChannel *) {}

void TickVolumeSlide(ItChannel *channel)  // D
{
    StepVolumeSlide(channel);
}

void TickPitchSlide(ItChannel *channel, int sign)
{
    ItVoice *voice = ItChannelVoice(*channel);
    if (voice == nullptr)
    {
        return;
    }
    PitchSlide(channel, voice, sign * static_cast<int16_t>(WorkWord(*channel, 0)));
    // Copying the result to the base makes the slide lasting, in contrast to the vibrato.
    voice->frequency_set_ = voice->frequency_;
}

void TickPitchSlideDown(ItChannel *channel)  // E
{
    TickPitchSlide(channel, -1);
}

void TickPitchSlideUp(ItChannel *channel)  // F
{
    TickPitchSlide(channel, 1);
}

void TickVibratoVolumeSlide(ItChannel *channel)  // K
{
    StepVibrato(channel);
    StepVolumeSlide(channel);
}

void TickTonePortaVolumeSlide(ItChannel *channel)  // L
{
    if (channel->flags_ & kChannelPortaTarget)
    {
        StepTonePorta(channel);
        // On reaching the target StepTonePorta switches the tick flag off, but the volume slide
        // still needs it. It is set again before StepVolumeSlide, which may then clear it for its
        // own reason at a volume limit.
        if (!(channel->flags_ & kChannelPortaTarget))
        {
            channel->flags_ |= kChannelTickEffect;
        }
    }
    StepVolumeSlide(channel);
}

void TickChannelVolumeSlide(ItChannel *channel)  // N
{
    const int amount = static_cast<int8_t>(channel->effect_work_[0]);
    SetChannelVolume(channel, ClampSlidByte(channel->channel_volume_ + amount, 64));
}

void TickPanSlide(ItChannel *channel)  // P
{
    const uint8_t pan = SlidPanBase(*channel);
    if (pan == kItPanSurround)
    {
        return;
    }
    const int amount = static_cast<int8_t>(channel->effect_work_[0]);
    SetPan(channel, static_cast<uint8_t>(ClampSlidByte(pan + amount, 64)));
}

void TickSpecial(ItChannel *channel)  // S: the note delay and the note cut
{
    const uint8_t command = channel->effect_work_[0];
    if (command == 0xD0)
    {
        // SD2 counts 2, 1, 0 and plays on the second tick; SD0 goes to -1 and plays on the first.
        channel->effect_work_[1] = static_cast<uint8_t>(channel->effect_work_[1] - 1);
        if (static_cast<int8_t>(channel->effect_work_[1]) <= 0)
        {
            // The flags are cleared before the note handling so that any tick flags it sets for
            // the delayed note are kept.
            channel->flags_ &= ~(kChannelTickEffect | kChannelAlwaysTick);
            HandleRowNote(channel);
            FinishItRowEntry(channel);
        }
        return;
    }
    if (command != 0xC0 || !(channel->flags_ & kChannelHasVoice))
    {
        return;
    }
    channel->effect_work_[1] = static_cast<uint8_t>(channel->effect_work_[1] - 1);
    if (static_cast<int8_t>(channel->effect_work_[1]) <= 0)
    {
        // Clearing the flag leaves the `voice_` pointer in place, so the cut can still use it. It
        // also makes the test above end all further ticks of this command.
        channel->flags_ &= ~kChannelHasVoice;
        CutItVoice(channel->voice_);
    }
}

void TickTempoSlide(ItChannel *channel)  // T
{
    ItPlayer &player = ItPlayerNow();
    const uint8_t memory = channel->tempo_memory_;
    const int y = LowNibble(memory);
    // T0y slows down by y per tick to no less than 32 and T1y speeds up to no more than 255, so a
    // slide cannot reach the values below 0x20 that stand for slides.
    const int tempo = HighNibble(memory) == 0 ? std::max(player.tempo_ - y, 32)
                                              : std::min(player.tempo_ + y, 255);
    player.tempo_ = static_cast<uint16_t>(tempo);
    player.samples_per_tick_ = ItSamplesPerTick(player.output_rate_, player.tempo_);
}

void TickGlobalVolumeSlide(ItChannel *channel)  // W
{
    const int amount = static_cast<int8_t>(channel->effect_work_[0]);
    SetGlobalVolume(ClampIt(ItPlayerNow().global_volume_ + amount, 0, 128));
}

// ---------------------------------------------------------------------------------------------
// The volume column.

enum VolumeEffect
{
    // The numbers are the tens of the volume-column code and also the slots of
    // kItVolumeTickHandlers, so all three must change together.
    kVolumeFineUp = 0,
    kVolumeFineDown = 1,
    kVolumeSlideUp = 2,
    kVolumeSlideDown = 3,
    kVolumePitchDown = 4,
    kVolumePitchUp = 5,
    kVolumeTonePorta = 6,
    kVolumeVibrato = 7,
};

void TurnVolumeTickOn(ItChannel *channel)
{
    if (channel->flags_ & kChannelHasVoice)
    {
        channel->flags_ |= kChannelVolumeTick;
    }
}

void TickVolumeColumnSlide(ItChannel *channel, int sign)
{
    ItVoice *voice = ItChannelVoice(*channel);
    if (voice == nullptr)
    {
        return;
    }
    const int volume = voice->volume_set_ + sign * channel->volume_effect_memory_;
    // The slide stops when it would pass a limit, not when it lands on one; from 64 upwards one
    // more tick ends it.
    if (volume > 64 || volume < 0)
    {
        channel->flags_ &= ~kChannelVolumeTick;
    }
    SetNoteVolume(channel, voice, ClampIt(volume, 0, 64));
}

void TickVolumeSlideUp(ItChannel *channel)
{
    TickVolumeColumnSlide(channel, 1);
}

void TickVolumeSlideDown(ItChannel *channel)
{
    TickVolumeColumnSlide(channel, -1);
}

void TickVolumePitch(ItChannel *channel, int sign)
{
    ItVoice *voice = ItChannelVoice(*channel);
    if (voice == nullptr)
    {
        return;
    }
    // The memory is shared with E and F and scaled as theirs is. A volume-column digit of 3 stores
    // 12, which gives 48 per tick.
    PitchSlide(channel, voice, sign * 4 * channel->pitch_slide_memory_);
    voice->frequency_set_ = voice->frequency_;
}

void TickVolumePitchDown(ItChannel *channel)
{
    TickVolumePitch(channel, -1);
}

void TickVolumePitchUp(ItChannel *channel)
{
    TickVolumePitch(channel, 1);
}

void TickVolumeTonePorta(ItChannel *channel)
{
    ItVoice *voice = ItChannelVoice(*channel);
    // The speed is read from the memory at each tick, not from word 0 of `effect_work_`, which
    // belongs to the row's command. The direction still comes from byte 2, where FinishTonePorta
    // left it.
    const int speed = 4 * TonePortaMemory(channel);
    if (voice == nullptr || !(channel->flags_ & kChannelPortaTarget) || speed == 0)
    {
        return;
    }
    if (StepTonePortaBy(channel, voice, speed))
    {
        channel->flags_ &= ~(kChannelPortaTarget | kChannelVolumeTick);
    }
}

void TickVolumeVibrato(ItChannel *channel)
{
    StepVibrato(channel);
}
}  // namespace

void RunVolumeColumnEffects(ItChannel *channel)
{
    const uint8_t value = channel->volume_column_;
    if (value <= 64 || (value >= 128 && value <= 192))
    {
        return;  // the volume and pan setters
    }
    // Codes come in tens, the tens giving the effect and the units its digit. The values 128..192
    // split the range: 88 gives 23, a slide up by 3, while 193 gives 60, so that numbering resumes
    // at tone portamento.
    const int code = value < 128 ? value - 65 : (value & 0x7F) - 5;
    channel->volume_effect_ = static_cast<uint8_t>(code / 10);
    const int digit = code % 10;
    ItVoice *voice = ItChannelVoice(*channel);
    switch (channel->volume_effect_)
    {
        case kVolumeFineUp:
        case kVolumeFineDown:
            if (digit != 0)
            {
                // The fine and per-tick volume slides share this one memory in both directions;
                // digit 0 reuses it.
                channel->volume_effect_memory_ = static_cast<uint8_t>(digit);
            }
            if (voice != nullptr)
            {
                const int sign = channel->volume_effect_ == kVolumeFineUp ? 1 : -1;
                SetNoteVolume(
                    channel, voice,
                    ClampIt(voice->volume_set_ + sign * channel->volume_effect_memory_, 0, 64));
            }
            break;
        case kVolumeSlideUp:
        case kVolumeSlideDown:
            if (digit != 0)
            {
                channel->volume_effect_memory_ = static_cast<uint8_t>(digit);
            }
            TurnVolumeTickOn(channel);
            break;
        case kVolumePitchDown:
        case kVolumePitchUp:
            if (digit != 0)
            {
                channel->pitch_slide_memory_ = static_cast<uint8_t>(4 * digit);
            }
            TurnVolumeTickOn(channel);
            break;
        case kVolumeTonePorta:
            if (digit != 0)
            {
                TonePortaMemory(channel) = kVolumeColumnPortaSpeed[digit - 1];
            }
            if (voice != nullptr)
            {
                // The tick flag has to be on before the set-up, because FinishTonePorta looks at
                // it to decide whether the command's tick is needed too.
                TurnVolumeTickOn(channel);
                SetUpTonePorta(channel, true);
            }
            break;
        default:  // 7 and the numbers 8..12 of 213..255: vibrato on the row
            if (digit != 0)
            {
                // Only the depth can be given here; the speed stays as the last H or U left it.
                channel->vibrato_depth_ = static_cast<uint8_t>(4 * digit);
            }
            if (voice != nullptr)
            {
                TurnVolumeTickOn(channel);
                StartVibrato(channel);
            }
            break;
    }
}

// Indexed by command number, A being 1 and Z 26. Each slot must match the one in
// kItCommandTickHandlers, whose handler interprets the `effect_work_` bytes that the row handler
// stored.
const ItChannelHandler kItRowHandlers[kItCommandCount] = {
    RowNoCommand,
    RowSetSpeed,
    RowJumpToOrder,  // none, A, B
    RowBreakToRow,
    RowVolumeSlide,
    RowPitchSlideDown,  // C, D, E
    RowPitchSlideUp,
    RowTonePorta,
    RowVibratoH,  // F, G, H
    RowTremor,
    RowArpeggio,
    RowVibratoVolumeSlide,  // I, J, K
    RowTonePortaVolumeSlide,
    RowChannelVolume,
    RowChannelVolumeSlide,  // L, M, N
    RowSampleOffset,
    RowPanSlide,
    RowRetrigger,  // O, P, Q
    RowTremolo,
    RowSpecial,
    RowSetTempo,  // R, S, T
    RowFineVibrato,
    RowGlobalVolume,
    RowGlobalVolumeSlide,  // U, V, W
    RowSetPan,
    RowPanbrello,
    RowMidiMacro,  // X, Y, Z
    RowNoCommand,
    RowNoCommand,
    RowNoCommand,  // 27..29
    RowNoCommand,
    RowNoCommand,  // 30, 31
};

// Only commands 1..26 set tick flags; the other slots stay empty.
const ItChannelHandler kItCommandTickHandlers[kItCommandCount] = {
    TickNothing,
    TickNothing,
    TickNothing,  // none, A, B
    TickNothing,
    TickVolumeSlide,
    TickPitchSlideDown,  // C, D, E
    TickPitchSlideUp,
    StepTonePorta,
    StepVibrato,  // F, G, H
    StepTremor,
    StepArpeggio,
    TickVibratoVolumeSlide,  // I, J, K
    TickTonePortaVolumeSlide,
    TickNothing,
    TickChannelVolumeSlide,  // L, M, N
    TickNothing,
    TickPanSlide,
    StepRetrigger,  // O, P, Q
    StepTremolo,
    TickSpecial,
    TickTempoSlide,  // R, S, T
    StepVibrato,
    TickNothing,
    TickGlobalVolumeSlide,  // U, V, W
    TickNothing,
    StepPanbrello,
    TickNothing,  // X, Y, Z
    TickNothing,
    TickNothing,
    TickNothing,  // 27..29
    TickNothing,
    TickNothing,  // 30, 31
};

// In the order of VolumeEffect. The two fine slides finish on the row and so have no tick work.
const ItChannelHandler kItVolumeTickHandlers[kItVolumeEffectCount] = {
    TickNothing,         TickNothing,       TickVolumeSlideUp,   TickVolumeSlideDown,
    TickVolumePitchDown, TickVolumePitchUp, TickVolumeTonePorta, TickVolumeVibrato,
};
}  // namespace kxp
