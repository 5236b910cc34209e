/*
 * Runs the volume column and the effect of an XM channel, split between a row's first tick and its
 * later ones. DoXmTickZeroEffects and DoXmTickEffects look handlers up in tables indexed by the
 * column's high nibble or the effect number, and effect E goes on to a table indexed by its
 * parameter's high nibble. Handlers change the channel's base values or only its output values,
 * and raise status bits for what changed; song-wide commands write xm_playback instead. The column
 * runs before the effect, so the effect has the last word where both set the same value.
 */
#include "kxp/xm_effects.h"

#include "kxp/xm_voices.h"

namespace kxp
{
namespace
{
using XmHandler = void (*)(XmChannel *channel, uint8_t parameter);
// A volume-column tick-0 handler returns the column result Rxy reads.
using XmColumnHandler = uint8_t (*)(XmChannel *channel, uint8_t byte);

constexpr uint8_t kXmFullVolume = 64;
// The search spans 96 semitones of 16 table entries each.
constexpr int kSemitoneSearchEnd = 1536;
constexpr int kSemitoneLastIndex = 1550;

// The sum is made as an int, so 250 + 15 is held at 255 and does not wrap round to 9.
uint8_t SlideUp(uint8_t value, int amount, int limit)
{
    return static_cast<uint8_t>(value + amount > limit ? limit : value + amount);
}

uint8_t SlideDown(uint8_t value, int amount)
{
    return static_cast<uint8_t>(value - amount < 0 ? 0 : value - amount);
}

// The slides of A, H and P: up by x when x is set, else down by y.
uint8_t SlideByParameter(uint8_t value, uint8_t p, int limit)
{
    // Up wins when both nibbles are set: 0x35 raises by 3 and ignores the 5.
    return p > 15 ? SlideUp(value, p >> 4, limit) : SlideDown(value, p);
}

// Sets base and output together, which ends any offset that tremolo or tremor had put on the
// output. Status bits are added, so those raised earlier stay.
void SetVolume(XmChannel *channel, uint8_t volume, uint8_t status)
{
    channel->volume_ = volume;
    channel->output_volume_ = volume;
    channel->status_ |= status;
}

// Zero means to repeat the last amount; a non-zero value replaces what is remembered.
uint8_t TakeOrRemember(uint8_t value, uint8_t *memory)
{
    if (value == 0)
    {
        return *memory;
    }
    *memory = value;
    return value;
}

// Negative amounts raise the pitch, since a shorter period is a higher note. The sum is held
// between 1 and kXmMaxPeriod before it goes back into 16 bits, and the output follows, dropping
// any vibrato or arpeggio offset.
void MovePeriod(XmChannel *channel, int amount)
{
    int period = channel->real_period_ + amount;
    period = period < 1 ? 1 : (period > kXmMaxPeriod ? kXmMaxPeriod : period);
    channel->real_period_ = static_cast<uint16_t>(period);
    channel->output_period_ = channel->real_period_;
    channel->status_ |= kXmStatusPeriod;
}

// The counter runs down from the speed: at speed 6 a counter of 4 means tick 2.
uint8_t CountTicksIntoRow()
{
    return static_cast<uint8_t>(xm_playback.speed_ - xm_playback.tick_counter_);
}

// A new global volume concerns channels that have no volume command of their own, so they are
// flagged as well.
void MarkEveryChannelVolume()
{
    for (XmChannel &channel : xm_channels)
    {
        channel.status_ |= kXmStatusVolume;
    }
}

// ---- Volume column, tick 0 ----

uint8_t KeepColumnByte(XmChannel *, uint8_t byte)
{
    return byte;
}

// Bytes 0x10 to 0x50 mean volumes 0 to 64; 0x51 to 0x5F are held at 64.
uint8_t SetColumnVolume(XmChannel *channel, uint8_t byte)
{
    const uint8_t volume = byte <= 0x50 ? byte - 16 : kXmFullVolume;
    SetVolume(channel, volume, kXmStatusVolume | kXmStatusShortRamp);
    return volume;
}

uint8_t FineSlideColumnDown(XmChannel *channel, uint8_t byte)
{
    SetVolume(channel, SlideDown(channel->volume_, byte & 15), kXmStatusVolume);
    return channel->volume_;
}

uint8_t FineSlideColumnUp(XmChannel *channel, uint8_t byte)
{
    SetVolume(channel, SlideUp(channel->volume_, byte & 15, kXmFullVolume), kXmStatusVolume);
    return channel->volume_;
}

// A nibble of 0 leaves the speed alone but is still returned as 0, which lets Rxy count.
uint8_t SetColumnVibratoSpeed(XmChannel *channel, uint8_t byte)
{
    const uint8_t speed = static_cast<uint8_t>((byte & 15) * 4);
    if (speed != 0)
    {
        channel->vibrato_speed_ = speed;
    }
    return speed;
}

// Sixteen steps only: 0xC8 gives 128, and the rightmost reachable here is 240.
uint8_t SetColumnPan(XmChannel *channel, uint8_t byte)
{
    channel->pan_ = static_cast<uint8_t>((byte & 15) * 16);
    channel->status_ |= kXmStatusPan;
    return channel->pan_;
}

// Indexed by the high nibble of the column byte. Kinds without work on this tick still hand their
// byte back, so an empty column reports 0.
const XmColumnHandler kColumnTickZero[16] = {
    KeepColumnByte,      SetColumnVolume,   SetColumnVolume,       SetColumnVolume,
    SetColumnVolume,     SetColumnVolume,   KeepColumnByte,        KeepColumnByte,
    FineSlideColumnDown, FineSlideColumnUp, SetColumnVibratoSpeed, KeepColumnByte,
    SetColumnPan,        KeepColumnByte,    KeepColumnByte,        KeepColumnByte,
};

// ---- Volume column, other ticks (given the low nibble) ----

void DoNothing(XmChannel *, uint8_t) {}

void SlideColumnDown(XmChannel *channel, uint8_t x)
{
    SetVolume(channel, SlideDown(channel->volume_, x), kXmStatusVolume);
}

void SlideColumnUp(XmChannel *channel, uint8_t x)
{
    SetVolume(channel, SlideUp(channel->volume_, x, kXmFullVolume), kXmStatusVolume);
}

// The nibble is a depth here; the speed comes from the 0xA0 column or from effect 4.
void RunColumnVibrato(XmChannel *channel, uint8_t x)
{
    if (x != 0)
    {
        channel->vibrato_depth_ = x;
    }
    StepXmVibrato(channel);
}

void SlideColumnPanLeft(XmChannel *channel, uint8_t x)
{
    // Adding the negated x in eight bits shows by its carry whether the pan stays above zero: pan
    // 10 with x 3 gives 10 + 253 = 263 and moves to 7, while pan 2 gives 255 and stops at 0.
    const int negated = (-x) & 255;
    channel->pan_ = channel->pan_ + negated <= 255 ? 0 : static_cast<uint8_t>(channel->pan_ - x);
    channel->status_ |= kXmStatusPan;
}

void SlideColumnPanRight(XmChannel *channel, uint8_t x)
{
    channel->pan_ = SlideUp(channel->pan_, x, 255);
    channel->status_ |= kXmStatusPan;
}

void RunColumnTonePorta(XmChannel *channel, uint8_t)
{
    StepXmTonePorta(channel);
}

// Indexed like the tick-0 table, but these handlers get only the low nibble.
const XmHandler kColumnTicks[16] = {
    DoNothing, DoNothing,          DoNothing,           DoNothing,
    DoNothing, DoNothing,          SlideColumnDown,     SlideColumnUp,
    DoNothing, DoNothing,          DoNothing,           RunColumnVibrato,
    DoNothing, SlideColumnPanLeft, SlideColumnPanRight, RunColumnTonePorta,
};

// ---- Extended effects, tick 0 (given y) ----

void FinePortaUp(XmChannel *channel, uint8_t y)
{
    // Four period units for each step of y, where the extra fine slides of X move by one.
    MovePeriod(channel, -TakeOrRemember(y, &channel->fine_porta_up_memory_) * 4);
}

void FinePortaDown(XmChannel *channel, uint8_t y)
{
    MovePeriod(channel, TakeOrRemember(y, &channel->fine_porta_down_memory_) * 4);
}

void SetGlissando(XmChannel *channel, uint8_t y)
{
    channel->glissando_ = y;
}

// One byte holds both waves, vibrato in the low nibble and tremolo in the high one, so each setter
// must keep the other half.
void SetVibratoWave(XmChannel *channel, uint8_t y)
{
    channel->wave_control_ = static_cast<uint8_t>((channel->wave_control_ & 0xF0) | y);
}

void SetTremoloWave(XmChannel *channel, uint8_t y)
{
    channel->wave_control_ = static_cast<uint8_t>((channel->wave_control_ & 0x0F) | y << 4);
}

// Each channel has its own loop start and count. With y 2 the first visit sets the count to 2 and
// jumps, the second drops it to 1 and jumps, and the third reaches 0 and goes on, so the section
// plays three times.
void LoopPattern(XmChannel *channel, uint8_t y)
{
    if (y == 0)
    {
        channel->pattern_loop_row_ = static_cast<uint8_t>(xm_playback.row_);
        return;
    }
    if (channel->pattern_loop_count_ != 0)
    {
        if (--channel->pattern_loop_count_ == 0)
        {
            return;
        }
    }
    else
    {
        channel->pattern_loop_count_ = y;
    }
    xm_playback.loop_jump_ = true;
    xm_playback.jump_row_ = channel->pattern_loop_row_;
}

void FineSlideVolumeUp(XmChannel *channel, uint8_t y)
{
    const uint8_t amount = TakeOrRemember(y, &channel->fine_volume_up_memory_);
    SetVolume(channel, SlideUp(channel->volume_, amount, kXmFullVolume), kXmStatusVolume);
}

void FineSlideVolumeDown(XmChannel *channel, uint8_t y)
{
    const uint8_t amount = TakeOrRemember(y, &channel->fine_volume_down_memory_);
    SetVolume(channel, SlideDown(channel->volume_, amount), kXmStatusVolume);
}

// Only y 0 cuts on the first tick; other values wait for CutNoteLater.
void CutNoteNow(XmChannel *channel, uint8_t y)
{
    if (y == 0)
    {
        SetVolume(channel, 0, kXmStatusVolume | kXmStatusShortRamp);
    }
}

// Ignored while a delay is already running, so that a row being repeated cannot renew its own
// delay. The value stored is y + 1, so y 0 still stores 1.
void DelayPattern(XmChannel *, uint8_t y)
{
    if (xm_playback.pattern_delay_left_ == 0)
    {
        xm_playback.pattern_delay_set_ = static_cast<uint8_t>(y + 1);
    }
}

const XmHandler kExtendedTickZero[16] = {
    DoNothing,      FinePortaUp, FinePortaDown,     SetGlissando,
    SetVibratoWave, DoNothing,   LoopPattern,       SetTremoloWave,
    DoNothing,      DoNothing,   FineSlideVolumeUp, FineSlideVolumeDown,
    CutNoteNow,     DoNothing,   DelayPattern,      DoNothing,
};

// ---- Extended effects, other ticks (given y) ----

void RetriggerNote(XmChannel *channel, uint8_t y)
{
    // The test for 0 must come first, as y is the divisor. With y 3 the note restarts on ticks 3,
    // 6 and 9.
    if (y != 0 && CountTicksIntoRow() % y == 0)
    {
        RestartXmNote(channel);
        TriggerXmInstrument(channel);
    }
}

void CutNoteLater(XmChannel *channel, uint8_t y)
{
    if (CountTicksIntoRow() == y)
    {
        SetVolume(channel, 0, kXmStatusVolume | kXmStatusShortRamp);
    }
}

// Does on tick y what a row otherwise does at once: the note, then the instrument's defaults, then
// the volume column.
void DelayNote(XmChannel *channel, uint8_t y)
{
    if (CountTicksIntoRow() != y)
    {
        return;
    }
    // The low byte is the note and the high byte the instrument.
    const uint8_t note = channel->cell_note_instrument_ & 0xFF;
    const uint8_t instrument = channel->cell_note_instrument_ >> 8;
    if (note == kXmNoteKeyOff)
    {
        XmKeyOff(channel);
    }
    else if (note != 0 || channel->last_note_ != 0)
    {
        // Without a note in the cell, the channel's last one is restarted.
        if (note != 0)
        {
            channel->last_note_ = note;
        }
        RestartXmNote(channel);
    }
    // Volume and pan go back to the sample's defaults only if the cell names an instrument.
    if (instrument >= 1 && instrument <= kXmMaxInstruments)
    {
        SetVolume(channel, channel->sample_volume_,
                  kXmStatusVolume | kXmStatusPan | kXmStatusShortRamp);
        channel->pan_ = channel->sample_pan_;
    }
    TriggerXmInstrument(channel);
    // Applied last so that a volume or pan in the column overrides the sample's default just
    // loaded.
    const uint8_t column = channel->volume_column_;
    if (column >= 0x10 && column <= 0x50)
    {
        SetVolume(channel, column - 16, 0);
    }
    else if (column >= 0xC0 && column <= 0xCF)
    {
        // The cast drops the column's high nibble: 0xC5 * 16 is 0xC50, which leaves 0x50.
        channel->pan_ = static_cast<uint8_t>(column * 16);
    }
}

const XmHandler kExtendedTicks[16] = {
    DoNothing, DoNothing,     DoNothing, DoNothing, DoNothing,    DoNothing, DoNothing, DoNothing,
    DoNothing, RetriggerNote, DoNothing, DoNothing, CutNoteLater, DelayNote, DoNothing, DoNothing,
};

// ---- Effects, tick 0 ----

void SetPan(XmChannel *channel, uint8_t p)
{
    channel->pan_ = p;
    channel->status_ |= kXmStatusPan;
}

void JumpToOrder(XmChannel *, uint8_t p)
{
    // One less than the order asked for; p 0 gives -1, hence the signed type.
    xm_playback.order_index_ = static_cast<int16_t>(p - 1);
    xm_playback.jump_row_ = 0;
    xm_playback.position_jump_ = true;
}

void SetEffectVolume(XmChannel *channel, uint8_t p)
{
    SetVolume(channel, p > kXmFullVolume ? kXmFullVolume : p, kXmStatusVolume | kXmStatusShortRamp);
}

void BreakPattern(XmChannel *, uint8_t p)
{
    xm_playback.position_jump_ = true;
    // The parameter holds decimal digits, so 0x32 means row 32; from row 64 up the break goes to
    // row 0.
    const int row = (p >> 4) * 10 + (p & 15);
    xm_playback.jump_row_ = static_cast<uint8_t>(row < 64 ? row : 0);
}

void RunExtendedTickZero(XmChannel *channel, uint8_t p)
{
    kExtendedTickZero[p >> 4](channel, p & 15);
}

void SetSpeedOrTempo(XmChannel *, uint8_t p)
{
    // Below 32 the value is a speed. The counter is reloaded along with it, so the current row
    // already runs at the new length and CountTicksIntoRow starts from 0.
    if (p < 32)
    {
        xm_playback.speed_ = p;
        xm_playback.tick_counter_ = p;
        return;
    }
    SetXmTempo(p);
}

void SetGlobalVolume(XmChannel *, uint8_t p)
{
    xm_playback.global_volume_ = p > kXmFullVolume ? kXmFullVolume : p;
    MarkEveryChannelVolume();
}

// Moves one envelope to tick p (Lxx).
void SetEnvelopePosition(const XmEnvelopePoint *points, uint8_t count, uint8_t p, uint16_t *tick,
                         uint16_t *value, int16_t *delta, uint8_t *point)
{
    *tick = static_cast<uint16_t>(p - 1);
    // With fewer than two points there is nothing to interpolate, so the first value is held flat.
    // Values are stored times 256 to leave room for fractions.
    if (count < 2)
    {
        *delta = 0;
        *value = static_cast<uint16_t>(points[0].value_ << 8);
        *point = 0;
        return;
    }
    // Finds the first point behind p. On leaving with j above 1, points[j - 1].tick_ <= p <
    // points[j].tick_.
    int j = 1;
    while (j < count && points[j].tick_ <= p)
    {
        ++j;
    }
    // p lies on or behind the last point, so its value is held.
    if (j == count)
    {
        *delta = 0;
        *value = static_cast<uint16_t>(points[count - 1].value_ << 8);
        *point = static_cast<uint8_t>(count - 1);
        return;
    }
    const XmEnvelopePoint &from = points[j - 1];
    const XmEnvelopePoint &to = points[j];
    if (p == from.tick_)
    {
        *point = static_cast<uint8_t>(j - 1);
        return;
    }
    // The value is set for tick p - 1, matching the tick stored above. Between (0, 64) and (10,
    // 32), p 4 gives a delta of -8192 / 10 = -819 and a value of 16384 - 3 * 819 = 13927. The test
    // also keeps the divisor above zero.
    if (from.tick_ < to.tick_)
    {
        *delta = static_cast<int16_t>(((to.value_ - from.value_) * 256) / (to.tick_ - from.tick_));
        *value = static_cast<uint16_t>((from.value_ << 8) + *delta * (p - from.tick_ - 1));
        *point = static_cast<uint8_t>(j);
        return;
    }
    // Only reached when the second point's tick is not behind the first's; the scan rules that out
    // for later pairs. So j is 1 here and the first point's value is held.
    const int before = j >= 2 ? j - 2 : 0;
    *delta = 0;
    *value = static_cast<uint16_t>(points[before].value_ << 8);
    *point = static_cast<uint8_t>(before);
}

// Does nothing without an instrument or while its volume envelope is off.
void SetEnvelopePositions(XmChannel *channel, uint8_t p)
{
    const XmInstrument *instrument = channel->instrument_;
    if (instrument == nullptr || !(instrument->volume_type_ & kXmEnvelopeOn))
    {
        return;
    }
    SetEnvelopePosition(instrument->volume_points_, instrument->volume_point_count_, p,
                        &channel->volume_envelope_tick_, &channel->volume_envelope_value_,
                        &channel->volume_envelope_delta_, &channel->volume_envelope_point_);
    if (instrument->volume_type_ & kXmEnvelopeSustain)
    {
        SetEnvelopePosition(instrument->pan_points_, instrument->pan_point_count_, p,
                            &channel->pan_envelope_tick_, &channel->pan_envelope_value_,
                            &channel->pan_envelope_delta_, &channel->pan_envelope_point_);
    }
}

// Only x 1 and 2 act. Each direction has its own memory, separate from those of E1 and E2.
void RunExtraFinePorta(XmChannel *channel, uint8_t p)
{
    const uint8_t y = p & 15;
    switch (p >> 4)
    {
        case 1:
            MovePeriod(channel, -TakeOrRemember(y, &channel->extra_fine_porta_up_memory_));
            break;
        case 2:
            MovePeriod(channel, TakeOrRemember(y, &channel->extra_fine_porta_down_memory_));
            break;
        default:
            break;
    }
}

// Indexed by effect number, with the digits first and the letters from 10 on: G is 16, L 21 and X
// 33.
const XmHandler kEffectsTickZero[kXmEffectCount] = {
    DoNothing,
    DoNothing,
    DoNothing,
    DoNothing,
    DoNothing,
    DoNothing,
    DoNothing,
    DoNothing,
    SetPan,
    DoNothing,  // 9
    DoNothing,
    JumpToOrder,
    SetEffectVolume,
    BreakPattern,
    RunExtendedTickZero,
    SetSpeedOrTempo,  // A-F
    SetGlobalVolume,
    DoNothing,
    DoNothing,
    DoNothing,
    DoNothing,
    SetEnvelopePositions,  // G-L
    DoNothing,
    DoNothing,
    DoNothing,
    DoNothing,
    DoNothing,
    DoNothing,
    DoNothing,
    DoNothing,
    DoNothing,  // M-U
    DoNothing,
    DoNothing,
    RunExtraFinePorta,
    DoNothing,
    DoNothing,  // V-Z
};

// ---- Effects, other ticks ----

void RunArpeggio(XmChannel *channel, uint8_t p)
{
    const uint16_t counter = xm_playback.tick_counter_;
    // The selector picks the base note, x or y for this tick; a counter beyond the table counts as
    // y.
    const uint8_t selector = counter < kXmArpeggioSelectorSize ? kXmArpeggioSelector[counter] : 2;
    if (selector == 0)
    {
        channel->output_period_ = channel->real_period_;
    }
    else
    {
        const int offset = selector == 1 ? p >> 4 : p & 15;
        // Worked out from the base period, which stays as it is, so offsets never add up from tick
        // to tick.
        channel->output_period_ = XmSemitonePeriod(*channel, channel->real_period_, offset);
    }
    channel->status_ |= kXmStatusPeriod;
}

void SlidePortaUp(XmChannel *channel, uint8_t p)
{
    MovePeriod(channel, -TakeOrRemember(p, &channel->porta_up_memory_) * 4);
}

void SlidePortaDown(XmChannel *channel, uint8_t p)
{
    MovePeriod(channel, TakeOrRemember(p, &channel->porta_down_memory_) * 4);
}

void RunTonePorta(XmChannel *channel, uint8_t)
{
    StepXmTonePorta(channel);
}

// A vibrato's or tremolo's parameter: a non-zero y is the depth, a non-zero x the speed / 4.
void TakeSpeedAndDepth(uint8_t p, uint8_t *speed, uint8_t *depth)
{
    if (p & 15)
    {
        *depth = p & 15;
    }
    if (p >> 4)
    {
        *speed = static_cast<uint8_t>((p >> 4) * 4);
    }
}

void RunVibrato(XmChannel *channel, uint8_t p)
{
    TakeSpeedAndDepth(p, &channel->vibrato_speed_, &channel->vibrato_depth_);
    StepXmVibrato(channel);
}

// One memory serves A, 5 and 6, as the latter two come through here as well.
void SlideVolume(XmChannel *channel, uint8_t p)
{
    p = TakeOrRemember(p, &channel->volume_slide_memory_);
    SetVolume(channel, SlideByParameter(channel->volume_, p, kXmFullVolume), kXmStatusVolume);
}

// The parameter belongs to the slide alone; the portamento goes on with the speed and target it
// already has.
void RunTonePortaVolumeSlide(XmChannel *channel, uint8_t p)
{
    StepXmTonePorta(channel);
    SlideVolume(channel, p);
}

void RunVibratoVolumeSlide(XmChannel *channel, uint8_t p)
{
    StepXmVibrato(channel);
    SlideVolume(channel, p);
}

void RunTremolo(XmChannel *channel, uint8_t p)
{
    TakeSpeedAndDepth(p, &channel->tremolo_speed_, &channel->tremolo_depth_);
    StepXmTremolo(channel);
}

void RunExtendedTick(XmChannel *channel, uint8_t p)
{
    kExtendedTicks[p >> 4](channel, p & 15);
}

void SlideGlobalVolume(XmChannel *channel, uint8_t p)
{
    p = TakeOrRemember(p, &channel->global_volume_slide_memory_);
    xm_playback.global_volume_ =
        SlideByParameter(static_cast<uint8_t>(xm_playback.global_volume_), p, kXmFullVolume);
    MarkEveryChannelVolume();
}

// The parameter is cut to five bits, so 0x23 releases on tick 3.
void KeyOffLater(XmChannel *channel, uint8_t p)
{
    if (CountTicksIntoRow() == (p & 31))
    {
        XmKeyOff(channel);
    }
}

void SlidePan(XmChannel *channel, uint8_t p)
{
    p = TakeOrRemember(p, &channel->pan_slide_memory_);
    channel->pan_ = SlideByParameter(channel->pan_, p, 255);
    channel->status_ |= kXmStatusPan;
}

// Rxy's retrigger: the volume change, the volume column, then the note from frame 0.
void RunMultiRetrig(XmChannel *channel)
{
    channel->retrig_counter_ = 0;
    // Held as an int so that changes may pass below 0 or above 64 until the clamp further down.
    int volume = channel->volume_;
    switch (channel->retrig_volume_change_ & 15)
    {
        case 1:
            volume -= 1;
            break;
        case 2:
            volume -= 2;
            break;
        case 3:
            volume -= 4;
            break;
        case 4:
            volume -= 8;
            break;
        case 5:
            volume -= 16;
            break;
        case 6:
            // Roughly two thirds in whole numbers: 64 gives 32 + 8 + 4 = 44.
            volume = volume / 2 + volume / 8 + volume / 16;
            break;
        case 7:
            volume = volume / 2;
            break;
        case 9:
            volume += 1;
            break;
        case 10:
            volume += 2;
            break;
        case 11:
            volume += 4;
            break;
        case 12:
            volume += 8;
            break;
        case 13:
            volume += 16;
            break;
        case 14:
            volume = volume + volume / 2;
            break;
        case 15:
            volume = volume * 2;
            break;
        default:
            break;
    }
    volume = volume < 0 ? 0 : (volume > kXmFullVolume ? kXmFullVolume : volume);
    SetVolume(channel, static_cast<uint8_t>(volume), kXmStatusVolume);
    // A volume in the column replaces the one just computed, so such a row retriggers at the same
    // level each time.
    const uint8_t column = channel->volume_column_;
    if (column >= 0x10 && column <= 0x50)
    {
        SetVolume(channel, column - 16, kXmStatusVolume);
    }
    else if (column >= 0xC0 && column <= 0xCF)
    {
        channel->pan_ = static_cast<uint8_t>(column * 16);
        channel->status_ |= kXmStatusPan;
    }
    RestartXmNote(channel);
}

// With an interval of 3, two calls only count and the third retriggers and resets the counter. An
// interval of 0 or 1 retriggers on each call. The count carries over from row to row.
void CountMultiRetrig(XmChannel *channel)
{
    if (channel->retrig_counter_ + 1 < channel->retrig_interval_)
    {
        ++channel->retrig_counter_;
        return;
    }
    RunMultiRetrig(channel);
}

void RunMultiRetrigTick(XmChannel *channel, uint8_t)
{
    CountMultiRetrig(channel);
}

// Bit 7 of the state means sounding and the low seven bits are the ticks left in the phase. x 2
// sets 0x82 and then runs through 0x81 and 0x80, three audible ticks; y 1 gives two silent ones.
// Only the output changes, so the base volume is there for the next audible phase.
void RunTremor(XmChannel *channel, uint8_t p)
{
    p = TakeOrRemember(p, &channel->tremor_memory_);
    uint8_t &state = channel->tremor_state_;
    uint8_t output = 0;
    if (state & 0x7F)
    {
        state = static_cast<uint8_t>((state & 0x80) | ((state & 0x7F) - 1));
        output = (state & 0x80) ? channel->volume_ : 0;
    }
    else if (state & 0x80)
    {
        state = p & 15;
        output = 0;
    }
    else
    {
        state = static_cast<uint8_t>((p >> 4) | 0x80);
        output = channel->volume_;
    }
    channel->output_volume_ = output;
    channel->status_ |= kXmStatusVolume | kXmStatusShortRamp;
}

// Numbered like the tick-0 table: A is 10, H 17, P 25, R 27 and T 29.
const XmHandler kEffectTicks[kXmEffectCount] = {
    RunArpeggio,
    SlidePortaUp,
    SlidePortaDown,
    RunTonePorta,
    RunVibrato,
    RunTonePortaVolumeSlide,
    RunVibratoVolumeSlide,
    RunTremolo,
    DoNothing,
    DoNothing,  // 7-9
    SlideVolume,
    DoNothing,
    DoNothing,
    DoNothing,
    RunExtendedTick,
    DoNothing,  // A-F
    DoNothing,
    SlideGlobalVolume,
    DoNothing,
    DoNothing,
    KeyOffLater,
    DoNothing,  // G-L
    DoNothing,
    DoNothing,
    DoNothing,
    SlidePan,
    DoNothing,
    RunMultiRetrigTick,
    DoNothing,
    RunTremor,  // M-T
    DoNothing,
    DoNothing,
    DoNothing,
    DoNothing,
    DoNothing,
    DoNothing,  // U-Z
};
}  // namespace

// Finds the note nearest to the period at the channel's finetune, moves up by offset semitones and
// returns that table entry. The search takes the table as falling, with 16 entries to a semitone.
// Offset 0 just snaps to a note, which is how glissando uses it.
uint16_t XmSemitonePeriod(const XmChannel &channel, uint16_t period, int offset)
{
    const uint16_t *table = xm_playback.period_table_;
    // Picks one of 32 finetune entries; a finetune of 0 gives 16.
    const int fine = ((channel.finetune_ >> 3) + 16) & 31;
    int low = 0;
    int high = kSemitoneSearchEnd;
    for (int step = 0; step < 8; ++step)
    {
        // Masking the low four bits keeps low and high on whole semitones, and the finetune is
        // added only for the lookup.
        const int middle = (((low + high) >> 1) & ~15) + fine;
        // Looking 8 entries lower, half a semitone, makes the search round to the nearest note.
        // The floor of 0 prevents a small finetune entry from indexing before the table.
        const int probe = middle - 8 > 0 ? middle - 8 : 0;
        if (period >= table[probe])
        {
            high = middle - fine;
        }
        else
        {
            low = middle - fine;
        }
    }
    int index = low + fine + offset * 16;
    // From 1550 up entry 1551 is read, so a large offset on a high note goes no further into the
    // table.
    if (index >= kSemitoneLastIndex)
    {
        index = kSemitoneLastIndex + 1;
    }
    return table[index];
}

// Bit 7 of the position is the half of the wave and bits 2 to 6 are the step in it, so the
// position wraps by itself at 256. Only the output period moves; the note's own period remains as
// the centre.
void StepXmVibrato(XmChannel *channel)
{
    const uint8_t position = channel->vibrato_position_;
    const int t = (position >> 2) & 31;
    int wave = 255;
    switch (channel->wave_control_ & kXmVibratoWaveMask)
    {
        case 0:
            wave = kXmVibratoTable[t];
            break;
        case 1:
            wave = t * 8;
            // The ramp climbs from 0 to 248 in the first half and falls from 255 to 7 in the
            // second, when it is subtracted.
            if (position >= 128)
            {
                wave = static_cast<uint8_t>(~wave);
            }
            break;
        default:
            break;
    }
    // At full wave and depth 15 this is 255 * 15 / 32 = 119 period units.
    const uint8_t depth = static_cast<uint8_t>((wave * channel->vibrato_depth_) >> 5);
    channel->output_period_ = static_cast<uint16_t>(
        position >= 128 ? channel->real_period_ - depth : channel->real_period_ + depth);
    channel->status_ |= kXmStatusPeriod;
    channel->vibrato_position_ = static_cast<uint8_t>(position + channel->vibrato_speed_);
}

void StepXmTremolo(XmChannel *channel)
{
    const uint8_t position = channel->tremolo_position_;
    const int t = (position >> 2) & 31;
    int wave = 255;
    switch ((channel->wave_control_ >> kXmTremoloWaveShift) & 3)
    {
        case 0:
            wave = kXmVibratoTable[t];
            break;
        case 1:
            wave = t * 8;
            // The ramp follows the vibrato's position, not its own.
            if (channel->vibrato_position_ >= 128)
            {
                wave = static_cast<uint8_t>(~wave);
            }
            break;
        default:
            break;
    }
    // Half of the vibrato's scale: 255 * 15 / 64 gives 59 volume steps at the most for depth 15.
    const int depth = (wave * channel->tremolo_depth_) >> 6;
    channel->output_volume_ = position >= 128 ? SlideDown(channel->volume_, depth)
                                              : SlideUp(channel->volume_, depth, kXmFullVolume);
    channel->status_ |= kXmStatusVolume;
    channel->tremolo_position_ = static_cast<uint8_t>(position + channel->tremolo_speed_);
}

// Moves the period one step towards the target. Direction 0 means no target, 1 a rising period and
// any other value a falling one.
void StepXmTonePorta(XmChannel *channel)
{
    if (channel->porta_direction_ == 0)
    {
        return;
    }
    bool arrived = false;
    if (channel->porta_direction_ == 1)
    {
        channel->real_period_ =
            static_cast<uint16_t>(channel->real_period_ + channel->porta_speed_);
        arrived = channel->real_period_ >= channel->porta_target_;
    }
    else
    {
        channel->real_period_ =
            static_cast<uint16_t>(channel->real_period_ - channel->porta_speed_);
        // Compared as signed because the subtraction may wrap: 10 - 40 is stored as 65506, which
        // reads as -30 and so counts as past a target of 50.
        arrived = static_cast<int16_t>(channel->porta_target_) >=
                  static_cast<int16_t>(channel->real_period_);
    }
    if (arrived)
    {
        channel->real_period_ = channel->porta_target_;
        // The direction becomes 1 and not 0, so later ticks add the speed, find the target reached
        // and settle on it again.
        channel->porta_direction_ = 1;
    }
    // Glissando rounds only what is heard; the true period keeps its fine steps, or slow slides
    // would stick on a note.
    channel->output_period_ = channel->glissando_
                                  ? XmSemitonePeriod(*channel, channel->real_period_, 0)
                                  : channel->real_period_;
    channel->status_ |= kXmStatusPeriod;
}

// Runs the column, then the effect. Rxy is handled here and not through the table, because it
// needs the column's result.
void DoXmTickZeroEffects(XmChannel *channel)
{
    const uint8_t column = channel->volume_column_;
    const uint8_t column_result = kColumnTickZero[column >> 4](channel, column);
    const uint8_t effect = channel->effect_;
    const uint8_t p = channel->parameter_;
    if (effect == kXmEffectArpeggio && p == 0)
    {
        return;
    }
    // A zero nibble keeps the interval or volume change of an earlier row.
    if (effect == kXmEffectMultiRetrig)
    {
        if (p & 15)
        {
            channel->retrig_interval_ = p & 15;
        }
        if (p > 15)
        {
            channel->retrig_volume_change_ = p >> 4;
        }
        // An empty column gives 0, and so does one whose result is 0, such as byte 0x10. With any
        // other result this tick is not counted.
        if (column_result == 0)
        {
            CountMultiRetrig(channel);
        }
        return;
    }
    if (effect < kXmEffectCount)
    {
        kEffectsTickZero[effect](channel, p);
    }
}

void DoXmTickEffects(XmChannel *channel)
{
    const uint8_t column = channel->volume_column_;
    if (column >= 0x10)
    {
        kColumnTicks[column >> 4](channel, column & 15);
    }
    const uint8_t effect = channel->effect_;
    const uint8_t p = channel->parameter_;
    // Effect 0 with parameter 0 is an empty cell and not an arpeggio. Numbers beyond the table are
    // ignored.
    if ((effect != 0 || p != 0) && effect < kXmEffectCount)
    {
        kEffectTicks[effect](channel, p);
    }
}
}  // namespace kxp
