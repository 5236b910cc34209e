/*
 * Plays the song one tick at a time, turning pattern cells into channel state. TickXmReplayer
 * counts ticks down: on a row tick each channel takes its cell, which may start a note, prepare a
 * slide or release the key, and on the other ticks just the running effects step. Either way the
 * channel's fadeout, envelopes and auto-vibrato then produce its final volume, pan and period, and
 * status bits mark what changed. The song position moves last, after all channels have used the
 * row. xm_playback and xm_channels hold the shared state, and a period table must be selected
 * before any note is looked up.
 */
#include "kxp/xm_replayer.h"

#include <cstring>

#include "kxp/module_kind.h"
#include "kxp/xm_effects.h"
#include "kxp/xm_voices.h"

namespace kxp
{
XmPlayback xm_playback;
XmChannel xm_channels[kXmMaxChannels];

namespace
{
constexpr XmCell kEmptyRow[kXmMaxChannels] = {};
constexpr int kHighestNote = 119;
constexpr uint16_t kAutoVibratoLimit = 32000;

// The pattern of an order; an order index past the list (a restart equal to a full list's
// length) reads the list from its start.
void EnterXmOrder(int order)
{
    // order_index_ keeps the unmasked number, because AdvanceXmSongPosition compares it with the
    // song length.
    xm_playback.order_index_ = static_cast<int16_t>(order);
    xm_playback.pattern_number_ = xm_song.orders_[order & (kXmMaxOrders - 1)];
    xm_playback.pattern_row_count_ =
        static_cast<int16_t>(xm_song.pattern_rows_[xm_playback.pattern_number_]);
}

// An empty slot falls back to instrument 0, which may be null as well, so callers have to check.
// The slot must be a valid index; ProcessXmRowChannel stores only numbers up to kXmMaxInstruments.
XmInstrument *FindSlotInstrument(int slot)
{
    XmInstrument *instrument = xm_song.instruments_[slot].get();
    return instrument != nullptr ? instrument : xm_song.instruments_[0].get();
}

// The cells of the row playing; the empty row for an empty pattern or a row past its end (a
// break to a row the next pattern does not have).
const XmCell *FindCurrentXmRow()
{
    const XmCell *cells = xm_song.patterns_[xm_playback.pattern_number_].get();
    if (cells == nullptr || xm_playback.row_ < 0 ||
        xm_playback.row_ >= xm_playback.pattern_row_count_)
    {
        return kEmptyRow;
    }
    // Cells lie row by row, one for each channel: in a song of 8 channels row 5 starts at cell 40.
    return cells + static_cast<size_t>(xm_playback.row_) * xm_song.channel_count_;
}

// The envelope being stepped: the instrument's points and the channel's fields of one of its
// two envelopes.
struct XmEnvelopeWalk
{
    // The points and limits are only read, while the four pointers at the end write straight into
    // the channel, so a walk must not outlive the instrument or the channel.
    const XmEnvelopePoint *points;
    uint8_t count;
    uint8_t sustain;
    uint8_t loop_start;
    uint8_t loop_end;
    uint8_t type;
    uint16_t *tick;
    uint16_t *value;
    int16_t *delta;
    uint8_t *point;
};

XmEnvelopeWalk WalkVolumeEnvelope(XmChannel *channel, const XmInstrument &instrument)
{
    return {instrument.volume_points_,        instrument.volume_point_count_,
            instrument.volume_sustain_,       instrument.volume_loop_start_,
            instrument.volume_loop_end_,      instrument.volume_type_,
            &channel->volume_envelope_tick_,  &channel->volume_envelope_value_,
            &channel->volume_envelope_delta_, &channel->volume_envelope_point_};
}

XmEnvelopeWalk WalkPanEnvelope(XmChannel *channel, const XmInstrument &instrument)
{
    return {instrument.pan_points_,        instrument.pan_point_count_,
            instrument.pan_sustain_,       instrument.pan_loop_start_,
            instrument.pan_loop_end_,      instrument.pan_type_,
            &channel->pan_envelope_tick_,  &channel->pan_envelope_value_,
            &channel->pan_envelope_delta_, &channel->pan_envelope_point_};
}

// One tick of an envelope; returns the value this tick reads: a point's value as it is when
// the tick lands on it, else the grown value with an overshoot above 64.0 read as 0 (up to
// 0x8000) or `high_reading`.
uint16_t StepXmEnvelope(const XmEnvelopeWalk &walk, bool key_on, uint16_t high_reading)
{
    // The count goes up before the comparison. TriggerXmInstrument leaves 0xFFFF here, so the
    // first step wraps to 0 and lands on a point at tick 0.
    ++*walk.tick;
    const int p = *walk.point < kXmEnvelopePoints ? *walk.point : kXmEnvelopePoints - 1;
    if (*walk.tick == walk.points[p].tick_)
    {
        *walk.value = static_cast<uint16_t>(walk.points[p].value_ << 8);
        int next = p + 1;
        const bool released_on_sustain =
            (walk.type & kXmEnvelopeSustain) && p == walk.sustain && !key_on;
        // With loop_start at tick 10 and loop_end at tick 40, reaching 40 sets the tick back to
        // 10, reads the start point's value and heads for the point after it. When the loop end is
        // also the sustain point, a released key leaves the loop.
        if ((walk.type & kXmEnvelopeLoop) && p == walk.loop_end && !released_on_sustain)
        {
            *walk.tick = walk.points[walk.loop_start].tick_;
            *walk.value = static_cast<uint16_t>(walk.points[walk.loop_start].value_ << 8);
            next = walk.loop_start + 1;
        }
        // While the key is down the sustain point is not passed: the slope becomes 0 and the point
        // index stays, although the tick runs on past the point. XmKeyOff relies on this when it
        // winds the tick back. The last point is held in the same way.
        const bool held = (walk.type & kXmEnvelopeSustain) && key_on && next == walk.sustain + 1;
        if (next >= walk.count || next >= kXmEnvelopePoints || held)
        {
            *walk.delta = 0;
        }
        else
        {
            *walk.point = static_cast<uint8_t>(next);
            // Values are 8.8 fixed point and the slope is the change for one tick. From value 64
            // at tick 0 to 32 at tick 10 it is -8192 / 10 = -819, so tick 1 reads 16384 - 819 =
            // 15565. Points that do not rise in tick get slope 0, which also avoids a division by
            // zero.
            const XmEnvelopePoint &from = walk.points[next - 1];
            const XmEnvelopePoint &to = walk.points[next];
            *walk.delta = from.tick_ < to.tick_
                              ? static_cast<int16_t>(((to.value_ - from.value_) * 256) /
                                                     (to.tick_ - from.tick_))
                              : 0;
        }
        return *walk.value;
    }
    *walk.value = static_cast<uint16_t>(*walk.value + *walk.delta);
    if (*walk.value > 0x4000)
    {
        *walk.delta = 0;
        return *walk.value <= 0x8000 ? 0 : high_reading;
    }
    return *walk.value;
}

void UpdateXmFadeout(XmChannel *channel)
{
    // Fading runs only after the key is released. From the full 32768 a speed of 1024 takes 32
    // ticks to reach silence, and a step larger than what is left stops at 0 instead of wrapping.
    if (channel->key_on_ == 0)
    {
        channel->fadeout_volume_ = channel->fadeout_volume_ < channel->fadeout_speed_
                                       ? 0
                                       : channel->fadeout_volume_ - channel->fadeout_speed_;
        channel->status_ |= kXmStatusVolume;
    }
}

void UpdateXmFinalVolume(XmChannel *channel, const XmInstrument *instrument)
{
    const uint32_t global = xm_playback.global_volume_;
    // A muted channel returns before the envelope is stepped, so its volume envelope stands still
    // while it is muted.
    if (channel->muted_)
    {
        channel->final_volume_ = 0;
        return;
    }
    if (instrument != nullptr && (instrument->volume_type_ & kXmEnvelopeOn))
    {
        const uint32_t value =
            StepXmEnvelope(WalkVolumeEnvelope(channel, *instrument), channel->key_on_ != 0, 0x4000);
        // Just the whole part of the envelope counts. With fadeout 32768, envelope 64, output
        // volume 64 and global volume 64 this gives 512 and then a final volume of 256. The path
        // without an envelope below is scaled to reach the same 256.
        const uint32_t mixed =
            (channel->fadeout_volume_ * (value >> 8) * channel->output_volume_) >> 18;
        channel->final_volume_ = static_cast<uint16_t>((global * mixed) >> 7);
        channel->status_ |= kXmStatusVolume;
        return;
    }
    const uint32_t mixed = (channel->output_volume_ * 16u * channel->fadeout_volume_) >> 16;
    channel->final_volume_ = static_cast<uint16_t>((global * mixed) >> 7);
}

void UpdateXmFinalPan(XmChannel *channel, const XmInstrument *instrument)
{
    if (instrument == nullptr || !(instrument->pan_type_ & kXmEnvelopeOn))
    {
        channel->final_pan_ = channel->pan_;
        return;
    }
    const int value =
        StepXmEnvelope(WalkPanEnvelope(channel, *instrument), channel->key_on_ != 0, 0x4000);
    const int pan = channel->pan_;
    // The envelope's middle, 32.0 or 8192, leaves the pan alone, and its swing is scaled by the
    // distance to the nearer edge. At pan 64 a value of 0 gives 0 and 16384 gives 128; at pan 0
    // the envelope moves nothing.
    const int room = pan <= 128 ? pan : 256 - pan;
    channel->final_pan_ = static_cast<uint8_t>(pan + (((value - 8192) * room) >> 13));
    channel->status_ |= kXmStatusPan;
}

int ComputeAutoVibratoWave(uint8_t type, uint8_t position)
{
    // Type 1 is a square wave that is negative for the first half. Type 2 rises from 0 to 252,
    // drops to -256 at position 128 and climbs back towards 0. Type 3 falls from 0 to -256 at
    // position 128, then jumps to 252 and falls again. An unknown type gives 0, so the period is
    // not bent.
    switch (type)
    {
        case 0:
            return kXmAutoVibratoSine[position] * 4;
        case 1:
            return (position & 0x80) ? 256 : -256;
        case 2:
            return ((((position >> 1) + 64) & 127) - 64) * 4;
        case 3:
            return (((64 - (position >> 1)) & 127) - 64) * 4;
        default:
            return 0;
    }
}

void UpdateXmAutoVibrato(XmChannel *channel, const XmInstrument *instrument)
{
    if (instrument == nullptr || instrument->vibrato_depth_ == 0)
    {
        channel->final_period_ = channel->output_period_;
        return;
    }
    uint32_t amplitude = channel->auto_vibrato_amplitude_;
    if (channel->auto_vibrato_sweep_ != 0)
    {
        if (channel->key_on_)
        {
            amplitude = static_cast<uint16_t>(amplitude + channel->auto_vibrato_sweep_);
            // Depth is 8.8 and the test reads its whole part. With depth 8 and a sweep step of
            // 128, 2176 still passes, while 2304 is cut back to 2048 and ends the sweep.
            if ((amplitude >> 8) > instrument->vibrato_depth_)
            {
                amplitude = instrument->vibrato_depth_ * 256u;
                channel->auto_vibrato_sweep_ = 0;
            }
            channel->auto_vibrato_amplitude_ = static_cast<uint16_t>(amplitude);
        }
        else
        {
            // Keyed off during the sweep: the sweep step itself is the depth.
            amplitude = channel->auto_vibrato_sweep_;
        }
    }
    channel->auto_vibrato_position_ =
        static_cast<uint8_t>(channel->auto_vibrato_position_ + instrument->vibrato_rate_);
    const int wave =
        ComputeAutoVibratoWave(instrument->vibrato_type_, channel->auto_vibrato_position_);
    // A depth of 2048 at a wave of 256 moves the period by 8.
    const uint16_t period = static_cast<uint16_t>(channel->output_period_ +
                                                  ((static_cast<int32_t>(amplitude) * wave) >> 16));
    // A sum below zero wraps to a large 16-bit number, so this one comparison catches both ends of
    // the range, and either gives period 0.
    channel->final_period_ = period >= kAutoVibratoLimit ? 0 : period;
    channel->status_ |= kXmStatusPeriod;
}

// Starts a note, or restarts one (`restart`: from frame 0, last_note_ unchanged).
void BeginXmNote(XmChannel *channel, int note, bool restart)
{
    // Stored before the checks below, so a note that finds no instrument is still the one
    // RestartXmNote will try.
    if (!restart)
    {
        channel->last_note_ = static_cast<uint8_t>(note);
    }
    XmInstrument *instrument = FindSlotInstrument(channel->instrument_number_);
    if (instrument == nullptr || note < 1 || note > kXmNoteCount)
    {
        return;
    }
    channel->instrument_ = instrument;
    channel->muted_ = instrument->muted_;
    const uint8_t sample_number = instrument->key_map_[note - 1] & 15;
    const XmSample &sample = instrument->samples_[sample_number];
    channel->sample_number_ = sample_number;
    channel->relative_note_ = sample.relative_note_;
    // The sum wraps in 8 bits, so a note transposed below zero is rejected too: note 10 with
    // relative note -20 becomes 246. By then the instrument and sample number have changed, but
    // the volume, period and voice are left as they were.
    const uint8_t played = static_cast<uint8_t>(note + sample.relative_note_);
    if (played > kHighestNote)
    {
        return;
    }
    channel->sample_volume_ = sample.volume_;
    channel->sample_pan_ = sample.panning_;
    const bool finetune_effect =
        channel->effect_ == kXmEffectExtended && (channel->parameter_ >> 4) == kXmExtendedFinetune;
    // The effect's low four bits replace the sample's finetune for this note: 0 gives -128, 8
    // gives 0 and 15 gives 112.
    channel->finetune_ = finetune_effect
                             ? static_cast<int8_t>((channel->parameter_ & 15) * 16 - 128)
                             : sample.finetune_;
    // A played note of exactly 0 keeps the channel's previous period but still triggers the voice.
    if (played != 0)
    {
        channel->real_period_ = XmNotePeriod(played, channel->finetune_);
        channel->output_period_ = channel->real_period_;
    }
    channel->status_ |= kXmStatusAll;
    channel->sample_offset_ = 0;
    // Parameter 0 reuses the last offset. For example 0x20 gives 32 * 256 = 8192. A restarted note
    // ignores the effect and begins at 0.
    if (!restart && channel->effect_ == kXmEffectSampleOffset)
    {
        if (channel->parameter_ != 0)
        {
            channel->sample_offset_memory_ = channel->parameter_;
        }
        channel->sample_offset_ = channel->sample_offset_memory_ * 256;
    }
    TriggerXmVoice(channel);
}

// Parameter 0xD0 is no delay, so such a cell plays on the row tick like any other.
bool IsNoteDelay(uint8_t effect, uint8_t parameter)
{
    return effect == kXmEffectExtended && parameter >= 0xD1 && parameter <= 0xDF;
}

// Steps 4 to 11 of a channel's row; returns false when the row stops before the tick-0
// effects (a note delay).
bool StartXmRowCell(XmChannel *channel, const XmCell &cell, bool named)
{
    if (IsNoteDelay(cell.effect_, cell.parameter_))
    {
        return false;
    }
    const uint8_t note = cell.note_;
    // This retrigger on the row tick needs no note in the cell: an empty one plays the channel's
    // last note again.
    if (cell.effect_ == kXmEffectExtended && cell.parameter_ == 0x90)
    {
        if (note == kXmNoteKeyOff)
        {
            XmKeyOff(channel);
        }
        else if (note != 0)
        {
            StartXmNote(channel, note);
        }
        else if (channel->last_note_ != 0)
        {
            StartXmNote(channel, channel->last_note_);
        }
    }
    else if (cell.volume_ >= 0xF0 || cell.effect_ == kXmEffectTonePorta ||
             cell.effect_ == kXmEffectTonePortaVolumeSlide)
    {
        // A tone portamento does not start the cell's note but makes it the slide's target. The
        // volume column wins over the effect column for the speed, and zero in either keeps the
        // old speed. Volume 0xF1 and effect parameter 0x10 both give 64.
        if (cell.volume_ >= 0xF0)
        {
            if (cell.volume_ & 15)
            {
                channel->porta_speed_ = (cell.volume_ & 15) * 64;
            }
        }
        else if (cell.effect_ == kXmEffectTonePorta && cell.parameter_ != 0)
        {
            channel->porta_speed_ = cell.parameter_ * 4;
        }
        PrepareXmTonePorta(channel, cell, named);
        return true;
    }
    else if (cell.effect_ == kXmEffectKeyOff && cell.parameter_ == 0)
    {
        XmKeyOff(channel);
        // The cell's note is not started here. A named instrument brings back the sample's volume
        // and pan, but TriggerXmInstrument is not called, so the key stays released.
        if (named)
        {
            channel->volume_ = channel->output_volume_ = channel->sample_volume_;
            channel->pan_ = channel->sample_pan_;
            channel->status_ |= kXmStatusVolume | kXmStatusPan | kXmStatusShortRamp;
        }
        return true;
    }
    else if (note == kXmNoteKeyOff)
    {
        XmKeyOff(channel);
    }
    else if (note >= 1 && note <= kXmNoteCount)
    {
        StartXmNote(channel, note);
    }
    // This follows StartXmNote, so the volume and pan copied are those of the sample just chosen.
    // A note without an instrument number keeps the channel's volume and does not restart the
    // envelopes.
    if (named)
    {
        ApplyXmNamedInstrument(channel, note);
    }
    return true;
}

void ProcessXmRowChannel(int index, const XmCell &cell)
{
    XmChannel *channel = &xm_channels[index];
    xm_playback.current_channel_ = static_cast<uint16_t>(index);
    channel->volume_column_ = cell.volume_;
    // The old effect has to be examined before effect_ is overwritten below. Vibrato and arpeggio
    // bend output_period_ only, so when they end the pitch returns to real_period_.
    const bool was_vibrato =
        channel->effect_ == kXmEffectVibrato || channel->effect_ == kXmEffectVibratoVolumeSlide;
    const bool is_vibrato =
        cell.effect_ == kXmEffectVibrato || cell.effect_ == kXmEffectVibratoVolumeSlide;
    const bool was_arpeggio = channel->effect_ == kXmEffectArpeggio && channel->parameter_ != 0;
    if ((was_vibrato && !is_vibrato) || was_arpeggio)
    {
        channel->output_period_ = channel->real_period_;
        channel->status_ |= kXmStatusPeriod;
    }
    channel->effect_ = cell.effect_;
    channel->parameter_ = cell.parameter_;
    // The note is the low byte and the instrument the high byte: note 49 with instrument 2 is
    // stored as 0x0231. This happens before the note-delay check, so a delayed cell is kept too.
    channel->cell_note_instrument_ = static_cast<uint16_t>(cell.note_ | cell.instrument_ << 8);
    const bool named = cell.instrument_ >= 1 && cell.instrument_ <= kXmMaxInstruments;
    if (named)
    {
        channel->instrument_number_ = cell.instrument_;
    }
    if (StartXmRowCell(channel, cell, named))
    {
        DoXmTickZeroEffects(channel);
    }
    // Envelopes step on a delayed row as well, because this call does not depend on
    // StartXmRowCell's result.
    UpdateXmChannelEnvelopes(channel);
}

void EndXmSong()
{
    ModuleFrontEnd &front_end = TheModuleFrontEnd();
    if (front_end.module_loop_)
    {
        const bool stopped_by_speed = xm_playback.speed_ == 0;
        front_end.module_ended_ = false;
        xm_playback.global_volume_ = 64;
        // This also clears last_order_reached_; left set, it would end the song again at the next
        // row 0.
        ResetXmPlayback();
        // F00 would end the restarted song at once: take the file's speed and tempo again.
        if (stopped_by_speed)
        {
            xm_playback.speed_ = xm_song.initial_speed_ ? xm_song.initial_speed_ : 1;
            SetXmTempo(xm_song.initial_tempo_ ? xm_song.initial_tempo_ : kXmDefaultTempo);
        }
        return;
    }
    front_end.module_ended_ = true;
    xm_render.render_silent_ = 1;
}

void AdvanceXmSongPosition()
{
    XmPlayback &play = xm_playback;
    // At speed 6 the counter goes 6, 5, 4, 3, 2, 1 over a row, so 1 marks the row's last tick. At
    // speed 1 that is the row tick itself.
    const bool advancing = play.tick_counter_ == 1;
    bool ended = false;
    if (advancing)
    {
        ++play.row_;
        if (play.pattern_delay_set_ != 0)
        {
            // A pattern_delay_set_ of 3 makes the row last three row lengths: two remain after the
            // first, and each time the step forward above is undone below until none is left.
            play.pattern_delay_left_ = play.pattern_delay_set_ - 1;
            play.pattern_delay_set_ = 0;
        }
        else if (play.pattern_delay_left_ != 0)
        {
            --play.pattern_delay_left_;
        }
        if (play.pattern_delay_left_ != 0)
        {
            --play.row_;
        }
        const bool delaying = play.pattern_delay_left_ != 0;
        // If pattern_loop_carries_ is set, jump_row_ keeps the loop's row, so after a loop back to
        // row 16 the next order begins at row 16 too.
        if (play.loop_jump_)
        {
            play.row_ = play.jump_row_;
            play.loop_jump_ = false;
            if (!xm_song.pattern_loop_carries_)
            {
                play.jump_row_ = 0;  // spent: the next pattern starts at row 0
            }
        }
        const bool was_last_order = play.last_order_reached_;
        if (play.row_ >= play.pattern_row_count_ || play.position_jump_)
        {
            play.position_jump_ = false;
            play.row_ = play.jump_row_;
            play.jump_row_ = 0;
            // A position jump also goes to order_index_ + 1, so order_index_ must already be one
            // below the wanted order: 4 for a jump to order 5.
            int order = play.order_index_ + 1;
            if (order >= xm_song.song_length_)
            {
                order = xm_song.restart_position_;
            }
            EnterXmOrder(order);
        }
        // The song ends when row 0 comes round after the last order was reached. The test for a
        // delay matters because a delay on row 0 of the last order keeps the row at 0 without
        // being a new pass.
        ended = was_last_order && play.row_ == 0 && !delaying;
    }
    if (!ended)
    {
        if (play.order_index_ == xm_song.song_length_ - 1 && play.row_ == 0 && advancing)
        {
            play.last_order_reached_ = true;
        }
        if (play.pattern_delay_left_ != 0)
        {
            return;
        }
        // Speed 0 ends the song on any tick, not just at the end of a row, but not before a
        // running pattern delay is over.
        ended = play.speed_ == 0;
    }
    if (ended)
    {
        EndXmSong();
    }
}
}  // namespace

void SelectXmPeriodTable(bool linear)
{
    xm_playback.period_table_ = linear ? kXmLinearPeriods : kXmAmigaPeriods;
}

uint16_t XmNotePeriod(int note, int finetune)
{
    // The table has 16 steps for each semitone, and the finetune of -128..127 adds -16..15 of
    // them. Note 1 at finetune -128 is index 0, and note 49 at finetune 0 is 48 * 16 + 16 = 784.
    // Anything outside is held at the table's ends.
    int index = (note - 1) * 16 + (finetune >> 3) + 16;
    index = index < 0 ? 0 : (index >= kXmPeriodTableSize ? kXmPeriodTableSize - 1 : index);
    return xm_playback.period_table_[index];
}

void SetXmTempo(uint16_t tempo)
{
    xm_playback.tempo_ = tempo;
    if (tempo != 0)
    {
        // A tick lasts 2.5 / tempo seconds: at 44100 and tempo 125 this is 110250 / 125 = 882
        // frames. Tempo 0 is stored but leaves the tick length alone, as it cannot be divided by.
        const int32_t frames = (xm_render.output_rate_ / 2 + xm_render.output_rate_ * 2) / tempo;
        // A tick of no frames would never let the render loop move on.
        xm_render.samples_per_tick_ = frames > 0 ? frames : 1;
    }
}

void ResetXmChannel(XmChannel *channel)
{
    channel->cell_note_instrument_ = 0;
    channel->relative_note_ = 0;
    channel->instrument_number_ = 0;
    // Instrument 0 stands in until a note picks another, and it may be null. Fields not listed
    // here, such as the portamento speed and the wave control, keep their values.
    channel->instrument_ = xm_song.instruments_[0].get();
    channel->status_ = kXmStatusVolume;
    channel->volume_ = 0;
    channel->sample_volume_ = 0;
    channel->output_volume_ = 0;
    channel->final_volume_ = 0;
    channel->sample_pan_ = 128;
    channel->pan_ = 128;
    channel->final_pan_ = 128;
    channel->vibrato_depth_ = 0;
}

void ResetXmSongPosition()
{
    EnterXmOrder(0);
    xm_playback.row_ = 0;
}

void ResetXmPlayback()
{
    xm_playback.last_order_reached_ = false;
    // The first TickXmReplayer counts this down to 0 and so plays row 0 at once.
    xm_playback.tick_counter_ = 1;
    for (XmChannel &channel : xm_channels)
    {
        ResetXmChannel(&channel);
    }
    ResetXmSongPosition();
}

void ResetXmReplayerDefaults()
{
    // The clearing must come before ResetXmPlayback, which gives the channels their centred pan
    // and instrument 0 again.
    std::memset(static_cast<void *>(xm_channels), 0, sizeof(xm_channels));
    xm_playback.global_volume_ = 64;
    xm_playback.tempo_ = kXmDefaultTempo;
    xm_playback.speed_ = kXmDefaultSpeed;
    xm_playback.pattern_delay_set_ = 0;
    xm_playback.pattern_delay_left_ = 0;
    xm_playback.jump_row_ = 0;
    xm_playback.loop_jump_ = false;
    xm_playback.position_jump_ = false;
    xm_song.linear_frequencies_ = true;
    SelectXmPeriodTable(true);
    ResetXmPlayback();
}

void XmKeyOff(XmChannel *channel)
{
    channel->key_on_ = 0;
    const XmInstrument *instrument = channel->instrument_;
    if (instrument == nullptr)
    {
        return;
    }
    auto hold_before_point = [](uint16_t *tick, const XmEnvelopePoint *points, uint8_t point)
    {
        const uint16_t point_tick = points[point < kXmEnvelopePoints ? point : 0].tick_;
        // An envelope held at its sustain point has a tick beyond that point and would never match
        // it again. Set to one before, the next step lands on the point and moves on. For a point
        // at tick 0 this is 0xFFFF, which the next step wraps to 0. An envelope that has not
        // reached its point yet is left alone.
        if (*tick >= point_tick)
        {
            *tick = static_cast<uint16_t>(point_tick - 1);
        }
    };
    if (!(instrument->pan_type_ & kXmEnvelopeOn))
    {
        hold_before_point(&channel->pan_envelope_tick_, instrument->pan_points_,
                          channel->pan_envelope_point_);
    }
    if (instrument->volume_type_ & kXmEnvelopeOn)
    {
        hold_before_point(&channel->volume_envelope_tick_, instrument->volume_points_,
                          channel->volume_envelope_point_);
    }
    else
    {
        // With no volume envelope to play out, a released note is silenced at once instead of
        // fading.
        channel->volume_ = 0;
        channel->output_volume_ = 0;
        channel->status_ |= kXmStatusVolume | kXmStatusShortRamp;
    }
}

void TriggerXmInstrument(XmChannel *channel)
{
    if (!(channel->wave_control_ & kXmVibratoKeepsPosition))
    {
        channel->vibrato_position_ = 0;
    }
    if (!(channel->wave_control_ & kXmTremoloKeepsPosition))
    {
        channel->tremolo_position_ = 0;
    }
    channel->retrig_counter_ = 0;
    channel->tremor_state_ = 0;
    channel->key_on_ = 1;
    const XmInstrument *instrument = channel->instrument_;
    if (instrument == nullptr)
    {
        return;
    }
    if (instrument->volume_type_ & kXmEnvelopeOn)
    {
        channel->volume_envelope_point_ = 0;
        // One before tick 0, so the next StepXmEnvelope reads the first point.
        channel->volume_envelope_tick_ = 0xFFFF;
    }
    if (instrument->pan_type_ & kXmEnvelopeOn)
    {
        channel->pan_envelope_point_ = 0;
        channel->pan_envelope_tick_ = 0xFFFF;
    }
    channel->fadeout_speed_ = instrument->fadeout_;
    channel->fadeout_volume_ = 32768;
    if (instrument->vibrato_depth_ != 0)
    {
        channel->auto_vibrato_position_ = 0;
        if (instrument->vibrato_sweep_ != 0)
        {
            channel->auto_vibrato_amplitude_ = 0;
            // The sweep is the number of ticks to full depth: depth 8 over 16 ticks adds 2048 / 16
            // = 128 a tick. Without a sweep the full depth applies from the first tick.
            channel->auto_vibrato_sweep_ = static_cast<uint16_t>(
                (instrument->vibrato_depth_ * 256) / instrument->vibrato_sweep_);
        }
        else
        {
            channel->auto_vibrato_amplitude_ =
                static_cast<uint16_t>(instrument->vibrato_depth_ * 256);
            channel->auto_vibrato_sweep_ = 0;
        }
    }
}

void ApplyXmNamedInstrument(XmChannel *channel, uint8_t cell_note)
{
    channel->volume_ = channel->sample_volume_;
    channel->output_volume_ = channel->sample_volume_;
    channel->pan_ = channel->sample_pan_;
    channel->status_ |= kXmStatusVolume | kXmStatusPan | kXmStatusShortRamp;
    // With a key-off in the same cell the volume and pan are still restored, but the key stays
    // released and the fadeout goes on.
    if (cell_note != kXmNoteKeyOff)
    {
        TriggerXmInstrument(channel);
    }
}

void PrepareXmTonePorta(XmChannel *channel, const XmCell &cell, bool instrument_named)
{
    if (cell.note_ == kXmNoteKeyOff)
    {
        XmKeyOff(channel);
    }
    else if (cell.note_ != 0)
    {
        // The same index as in XmNotePeriod, but a note outside the table leaves the old target
        // instead of being clamped. The relative note and finetune are those of the last note
        // started, not of an instrument named in this cell.
        const int index =
            (cell.note_ + channel->relative_note_ - 1) * 16 + (channel->finetune_ >> 3) + 16;
        if (index >= 0 && index < kXmPeriodTableSize)
        {
            channel->porta_target_ = xm_playback.period_table_[index];
            // Direction 1 means the period has to rise, which lowers the pitch, 2 means it has to
            // fall, and 0 means the channel is already there.
            channel->porta_direction_ = channel->porta_target_ == channel->real_period_  ? 0
                                        : channel->real_period_ < channel->porta_target_ ? 1
                                                                                         : 2;
        }
    }
    if (instrument_named)
    {
        ApplyXmNamedInstrument(channel, cell.note_);
    }
}

void StartXmNote(XmChannel *channel, int note)
{
    BeginXmNote(channel, note, false);
}

void RestartXmNote(XmChannel *channel)
{
    if (channel->last_note_ != 0)
    {
        BeginXmNote(channel, channel->last_note_, true);
    }
}

void UpdateXmChannelEnvelopes(XmChannel *channel)
{
    const XmInstrument *instrument = channel->instrument_;
    // The fadeout goes first because the final volume multiplies by it, so a fade step is heard in
    // the same tick.
    UpdateXmFadeout(channel);
    UpdateXmFinalVolume(channel, instrument);
    UpdateXmFinalPan(channel, instrument);
    UpdateXmAutoVibrato(channel, instrument);
}

void TickXmReplayer()
{
    XmPlayback &play = xm_playback;
    const int channels = xm_song.channel_count_;
    --play.tick_counter_;
    bool row_tick = false;
    if (play.tick_counter_ == 0)
    {
        play.tick_counter_ = play.speed_;
        // During a pattern delay the counter still reloads but the cells are not read again, so
        // the notes are not retriggered and only the tick effects run.
        row_tick = play.pattern_delay_left_ == 0;
    }
    if (row_tick)
    {
        const XmCell *row = FindCurrentXmRow();
        for (int i = 0; i < channels; ++i)
        {
            ProcessXmRowChannel(i, row[i]);
        }
    }
    else
    {
        for (int i = 0; i < channels; ++i)
        {
            play.current_channel_ = static_cast<uint16_t>(i);
            DoXmTickEffects(&xm_channels[i]);
            UpdateXmChannelEnvelopes(&xm_channels[i]);
        }
    }
    // Moving on after the loop lets every channel play the same row, even when an effect in one of
    // them asks for a jump or a delay.
    AdvanceXmSongPosition();
}
}  // namespace kxp
