// The replayer of the XM/MOD engine: turns the static XmSong into each channel's period,
// volume and pan, one tick at a time. The front end's render loop calls TickXmReplayer at every
// tick boundary and then UpdateXmVoices (xm_voices.h). It reads rows, starts notes and
// instruments, keys them off, runs envelopes, fade-out and automatic vibrato and moves the song
// position (pattern delay, jumps, loops, the end). The effects are in xm_effects.
//
// All state is static: one song plays at a time. Nothing here allocates or uses floating point.

#pragma once

#include <cstdint>

#include "kxp/xm_song.h"
#include "kxp/xm_tables.h"

namespace kxp
{
constexpr uint16_t kXmMaxPeriod = 31999;

// XmChannel::status_: what UpdateXmVoices carries to the voice.
enum XmChannelStatus : uint8_t
{
    kXmStatusVolume = 1 << 0,
    kXmStatusPeriod = 1 << 1,
    kXmStatusNoteStart = 1 << 2,  // set with the others on a note start; nothing reads it
    kXmStatusPan = 1 << 3,
    kXmStatusShortRamp = 1 << 4,  // volume changes take the 5 ms ramp
    kXmStatusAll = 0x1F,
};

// XmChannel::wave_control_
enum XmWaveControl : uint8_t
{
    kXmVibratoWaveMask = 3,
    kXmVibratoKeepsPosition = 1 << 2,
    kXmTremoloWaveShift = 4,
    kXmTremoloKeepsPosition = 1 << 6,
};

struct XmPlayback
{
    int16_t order_index_;
    int16_t pattern_number_;
    int16_t row_;
    int16_t pattern_row_count_;
    uint16_t tempo_;  // beats per minute
    uint16_t speed_;  // ticks per row; 0 ends the song
    uint16_t global_volume_;
    uint16_t tick_counter_;  // counts a row's ticks down to 0
    uint8_t pattern_delay_set_;
    uint8_t pattern_delay_left_;
    uint8_t jump_row_;
    bool loop_jump_;
    bool position_jump_;
    bool last_order_reached_;
    uint16_t current_channel_;
    uint16_t channel_voice_[kXmMaxChannels];
    const uint16_t *period_table_;
};

struct XmChannel
{
    uint8_t status_;  // XmChannelStatus
    int8_t relative_note_;
    int8_t finetune_;
    uint8_t sample_number_;
    uint8_t instrument_number_;
    uint8_t effect_;
    uint8_t parameter_;
    uint8_t sample_offset_memory_;
    uint8_t tremor_memory_;
    uint8_t tremor_state_;  // bit 7 on, bits 0..6 ticks left
    uint8_t global_volume_slide_memory_;
    uint8_t pan_slide_memory_;
    uint8_t muted_;
    uint8_t wave_control_;     // XmWaveControl
    uint8_t porta_direction_;  // 0 none, 1 towards higher periods or arrived, 2 towards lower
    uint8_t glissando_;
    uint8_t vibrato_position_;
    uint8_t tremolo_position_;
    uint8_t vibrato_speed_;
    uint8_t vibrato_depth_;
    uint8_t tremolo_speed_;
    uint8_t tremolo_depth_;
    uint8_t pattern_loop_row_;
    uint8_t pattern_loop_count_;
    uint8_t volume_slide_memory_;
    uint8_t fine_volume_up_memory_;
    uint8_t fine_volume_down_memory_;
    uint8_t fine_porta_up_memory_;
    uint8_t fine_porta_down_memory_;
    uint8_t extra_fine_porta_up_memory_;
    uint8_t extra_fine_porta_down_memory_;
    uint8_t porta_up_memory_;
    uint8_t porta_down_memory_;
    uint8_t retrig_interval_;
    uint8_t retrig_counter_;
    uint8_t retrig_volume_change_;
    uint8_t volume_column_;
    uint8_t last_note_;
    uint8_t pan_envelope_point_;
    uint8_t auto_vibrato_position_;
    uint8_t volume_envelope_point_;
    uint8_t volume_;
    uint8_t sample_volume_;
    uint8_t output_volume_;
    uint8_t sample_pan_;
    uint8_t pan_;
    uint8_t final_pan_;
    uint8_t key_on_;
    int16_t volume_envelope_delta_;
    int16_t pan_envelope_delta_;
    uint16_t output_period_;
    uint16_t real_period_;
    uint16_t final_period_;
    uint16_t final_volume_;  // 0..256
    uint16_t cell_note_instrument_;
    uint16_t porta_target_;
    uint16_t porta_speed_;
    uint16_t volume_envelope_tick_;
    uint16_t volume_envelope_value_;
    uint16_t pan_envelope_tick_;
    uint16_t pan_envelope_value_;
    uint16_t auto_vibrato_amplitude_;
    uint16_t auto_vibrato_sweep_;
    uint16_t fadeout_volume_;
    uint16_t fadeout_speed_;
    int32_t sample_offset_;
    XmInstrument *instrument_;
};

extern XmPlayback xm_playback;
extern XmChannel xm_channels[kXmMaxChannels];

// Sets the tempo and the frames of a tick at the engine's rate.
void SetXmTempo(uint16_t tempo);
// Selects the linear or the Amiga table.
void SelectXmPeriodTable(bool linear);
// The period of note 1..119 at a finetune.
uint16_t XmNotePeriod(int note, int finetune);

// Runs one tick: a row tick when the counter runs out (and no pattern delay), else an effect
// tick, then the song position.
void TickXmReplayer();
// Gives every channel its start state and sets the position to order 0, row 0.
void ResetXmPlayback();
// The start state of one channel, and the song position at order 0, row 0.
void ResetXmChannel(XmChannel *channel);
void ResetXmSongPosition();
// The replayer defaults FreeXmSong restores: global volume 64, tempo 125, speed 6, tick
// counter 1, linear frequencies, channels and position reset.
void ResetXmReplayerDefaults();

// The steps of a channel's tick.
void XmKeyOff(XmChannel *channel);
void TriggerXmInstrument(XmChannel *channel);
void PrepareXmTonePorta(XmChannel *channel, const XmCell &cell, bool instrument_named);
void UpdateXmChannelEnvelopes(XmChannel *channel);
// Starts note n on the channel's instrument (with 9xx's sample offset).
void StartXmNote(XmChannel *channel, int note);
// The note start of E9x, EDx and Rxy: last_note_ again from frame 0.
void RestartXmNote(XmChannel *channel);
// The instrument step of a row: volume and pan from the sample, then TriggerXmInstrument
// unless the note is a key off.
void ApplyXmNamedInstrument(XmChannel *channel, uint8_t cell_note);
}  // namespace kxp
