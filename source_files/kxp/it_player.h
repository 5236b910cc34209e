// The IT/S3M replayer core: the playback state of the one song the engine holds, the 64
// pattern channels and the 256 voices, and the tick that walks the order list, reads the packed
// pattern rows (repeating a delayed row, seeking into a pattern by parsing the rows before)
// and does the note handling every row command shares.
//
// Everything lives in the engine's single static instance (it_engine.h); RunItTick is called by
// the render calls (it_mixer.h) each time the frames of the previous tick are used up. The
// effect commands run through the row and tick handler tables (it_effects.h); the voices are
// taken and updated by the voice code (it_voices.h).

#pragma once

#include <cstdint>
#include <memory>

#include "kxp/it_song.h"

namespace kxp
{
constexpr int kItVoiceCount = 256;
constexpr int kItHostVoices = 64;              // the voices sample mode and the mixer use
constexpr uint16_t kItRowStartOrder = 0xFFFE;  // row_index_: the next row starts a new order
constexpr uint8_t kItNoteOff = 255;
constexpr uint8_t kItHighestNote = 119;
constexpr uint8_t kItMidiSample = 101;  // ItChannel::sample_: the note goes to MIDI
constexpr int kItSlowestTempo = 31;
constexpr int kItDefaultTempo = 125;
constexpr uint8_t kItDriverMidiMacros = 1 << 0;  // ItPlayer::driver_flags_: macros interpreted

// ItChannel::flags_
enum ItChannelFlag : uint16_t
{
    kChannelTickEffect = 0x01,  // the command needs its tick handler while there is a voice
    kChannelAlwaysTick = 0x02,  // the command needs its tick handler even without a voice
    kChannelHasVoice = 0x04,
    kChannelPortaTarget = 0x10,  // a tone-portamento target frequency is set
    kChannelRowDone = 0x40,      // the row has been processed for this channel
    kChannelRandomize = 0x80,    // a new voice waits for its random volume and pan
    kChannelVolumeTick = 0x100,  // a volume-column effect needs its tick handler
};

// ItChannel::mask_, as the packed pattern data gives it.
enum ItCellMask : uint8_t
{
    kItCellNote = 0x01,
    kItCellInstrument = 0x02,
    kItCellVolume = 0x04,
    kItCellCommand = 0x08,
    kItCellLastNote = 0x10,
    kItCellLastInstrument = 0x20,
    kItCellLastVolume = 0x40,
    kItCellLastCommand = 0x80,
};

// ItVoice::flags_
enum ItVoiceFlag : uint16_t
{
    kVoiceActive = 0x0001,
    kVoicePanChanged = 0x0002,
    kVoiceNoteOff = 0x0004,
    kVoiceFading = 0x0008,
    kVoiceVolumeChanged = 0x0010,
    kVoiceFrequencyChanged = 0x0020,
    kVoiceMixVolumeChanged = 0x0040,
    kVoiceNewNote = 0x0100,
    kVoiceStopped = 0x0200,  // to be silenced and freed
    kVoiceLoopChanged = 0x0400,
    kVoiceMuted = 0x0800,
    kVoiceVolumeEnvelope = 0x1000,
    kVoicePanEnvelope = 0x2000,
    kVoicePitchEnvelope = 0x4000,
    kVoicePanUpdated = 0x8000,
};

// entry n = 65536 x 2^((n - 60) / 12), rounded: the frequency of note n is c5_speed_ times
// entry n, shifted down 16.
extern const uint32_t kNoteFrequencyTable[kItNoteCount];

struct ItVoice;

// One of a voice's three envelopes (volume, pan, pitch) as it runs.
struct EnvelopeState
{
    int32_t value_ = 0;  // 16.16; a node value of 64 is 0x400000
    int32_t delta_ = 0;  // added on every tick between two nodes
    int16_t tick_ = 0;
    uint16_t node_ = 0;  // low byte: the node last reached
    int16_t next_tick_ = 0;
};

struct ItChannel
{
    uint16_t flags_ = 0;  // ItChannelFlag
    uint8_t mask_ = 0;    // ItCellMask, the last mask read
    uint8_t note_ = 0;
    uint8_t instrument_ = 0;
    uint8_t volume_column_ = 0;
    uint8_t command_ = 0;  // of this row: 0 none, 1..26 A..Z
    uint8_t parameter_ = 0;
    uint8_t last_command_ = 0;  // the last read, for the same-command mask bit
    uint8_t last_parameter_ = 0;
    uint8_t volume_effect_ = 0;
    uint8_t volume_effect_memory_ = 0;  // of the volume-column slides A..D
    uint8_t midi_channel_ = 0;
    uint8_t midi_program_ = 0;
    uint8_t played_note_ = 0;                  // after the instrument's note-sample table
    uint8_t sample_ = 0;                       // 1..200, 0 none, kItMidiSample
    uint8_t volume_slide_memory_ = 0;          // D, K, L
    uint8_t pitch_slide_memory_ = 0;           // E, F, and G when it shares their memory
    uint8_t offset_memory_ = 0;                // O
    uint8_t tremor_memory_ = 0;                // I
    uint8_t arpeggio_memory_ = 0;              // J
    uint8_t channel_volume_slide_memory_ = 0;  // N
    uint8_t pan_slide_memory_ = 0;             // P
    uint8_t retrigger_memory_ = 0;             // Q
    uint8_t tempo_memory_ = 0;                 // T
    uint8_t special_memory_ = 0;               // S
    uint8_t global_volume_slide_memory_ = 0;   // W
    uint8_t porta_memory_ = 0;                 // G with a memory of its own
    uint8_t midi_macro_ = 0;                   // the SF macro number
    uint8_t high_offset_ = 0;                  // SA
    uint8_t channel_number_ = 0;               // 0..63
    uint8_t volume_ = 0;                       // 0..64, the note volume last set
    ItVoice *voice_ = nullptr;
    uint8_t loop_row_ = 0;  // pattern loop (SB)
    uint8_t loop_count_ = 0;
    uint8_t panbrello_waveform_ = 0;
    uint8_t panbrello_position_ = 0;  // counts down in random mode
    uint8_t panbrello_depth_ = 0;
    uint8_t panbrello_speed_ = 0;
    int8_t panbrello_random_ = 0;
    int8_t vibrato_value_ = 0;
    int8_t tremolo_value_ = 0;
    uint8_t pan_ = 0;  // 0..64, 100 surround
    uint8_t channel_volume_ = 0;
    int8_t volume_slide_ = 0;
    uint8_t tremor_count_ = 0;
    uint8_t tremor_on_ = 0;
    uint8_t retrigger_count_ = 0;
    uint32_t porta_target_ = 0;
    uint8_t vibrato_waveform_ = 0;
    uint8_t vibrato_position_ = 0;
    uint8_t vibrato_depth_ = 0;
    uint8_t vibrato_speed_ = 0;
    uint8_t tremolo_waveform_ = 0;
    uint8_t tremolo_position_ = 0;
    uint8_t tremolo_depth_ = 0;
    uint8_t tremolo_speed_ = 0;
    uint8_t effect_work_[6] = {};  // what the command of the row keeps between ticks
};

struct ItVoice
{
    uint8_t is_16bit_ = 0;
    uint16_t flags_ = 0;     // ItVoiceFlag
    uint8_t loop_mode_ = 0;  // 0 none, 8 forward, 24 ping-pong
    uint8_t backwards_ = 0;  // a ping-pong loop playing backwards; of a MIDI voice its note
    int32_t left_volume_ = 0;
    int32_t right_volume_ = 0;
    uint32_t frequency_ = 0;      // Hz, this tick
    uint32_t frequency_set_ = 0;  // Hz, what the tick starts from
    uint8_t autovibrato_position_ = 0;
    uint16_t autovibrato_depth_ = 0;  // 8.8
    uint8_t final_volume_high_ = 0;
    uint8_t volume_ = 0;      // 0..64, this tick
    uint8_t volume_set_ = 0;  // what the tick starts from
    uint8_t channel_volume_ = 0;
    uint8_t sample_volume_ = 0;  // 0..128
    uint8_t final_pan_ = 0;
    uint16_t fadeout_ = 0;  // 1024 down to 0
    uint8_t duplicate_check_type_ = 0;
    uint8_t duplicate_check_action_ = 0;
    uint8_t pan_ = 0;      // this tick
    uint8_t pan_set_ = 0;  // what slides and panbrello start from
    const ItInstrument *instrument_ = nullptr;
    const ItSample *sample_ = nullptr;
    uint8_t note_ = 0;
    uint8_t instrument_number_ = 0;
    uint8_t sample_number_ = 0;  // 0-based; 100 marks a MIDI voice
    ItChannel *channel_ = nullptr;
    uint8_t channel_number_ = 0;   // bit 7: a background voice, no longer the channel's
    uint8_t new_note_action_ = 0;  // 0 cut, 1 continue, 2 note off, 3 fade
    uint8_t midi_channel_ = 0;
    uint8_t midi_program_ = 0;
    uint8_t filter_cutoff_ = 0;  // 255 none; of a MIDI voice, with the next, its bank
    uint8_t filter_resonance_ = 0;
    uint32_t loop_begin_ = 0;
    uint32_t loop_end_ = 0;
    uint32_t fraction_ = 0;      // low 16 bits used
    uint16_t final_volume_ = 0;  // 0..32768
    uint32_t position_ = 0;      // frames from the sample start
    EnvelopeState volume_envelope_;
    EnvelopeState pan_envelope_;
    EnvelopeState pitch_envelope_;
    uint32_t step_ = 0;  // 16.16 frames per output frame
};

// The part of the playback state a load or a free clears together with the song.
struct ItPosition
{
    bool playing_ = false;                   // while false the render calls give silence
    const uint8_t *row_data_ = nullptr;      // the packed data of the next row
    const uint8_t *row_data_end_ = nullptr;  // the end of the current pattern's packed data
    uint8_t midi_running_status_ = 0;
    uint16_t current_pattern_ = 0;
    uint16_t current_row_ = 0;
    uint16_t order_index_ = 0;
    uint16_t row_index_ = 0;
    uint16_t break_row_ = 0;  // where the next pattern starts, used once
    uint8_t row_repeat_ = 0;
    bool row_repeat_set_ = false;
    bool song_wrapped_ = false;  // the order walk ran past the list's end during this tick
    bool loop_jumped_ = false;
    uint16_t pattern_rows_ = 0;
    uint16_t tick_countdown_ = 0;
    uint16_t speed_ = 0;  // ticks per row
    uint16_t tempo_ = 0;
    uint16_t global_volume_ = 0;
    uint16_t decoded_pattern_ = 0;  // where row_data_ stands, so rows in sequence need no search
    uint16_t decoded_row_ = 0;
};

struct ItPlayer : ItPosition
{
    ItVoice *last_voice_ = nullptr;  // whose envelopes a new voice may carry on
    uint16_t random_seed_[2] = {};
    ItChannel channels_[kItChannels];
    ItVoice voices_[kItVoiceCount];
    // The MIDI sink (it_midi.h): its parser and the filter state of each pattern channel.
    uint8_t midi_parse_state_ = 0;
    uint8_t midi_parse_command_ = 0;  // 0 cutoff, 1 resonance
    uint8_t channel_filter_cutoff_[kItChannels] = {};
    uint8_t channel_filter_resonance_[kItChannels] = {};
    // Engine set-up (PrepareItEngine) and the render counters.
    uint32_t output_rate_ = 0;  // 8000..64000
    uint16_t voice_count_ = 0;
    uint8_t driver_flags_ = 0;  // bit 0: MIDI macros are interpreted
    uint8_t interpolate_ = 0;
    std::unique_ptr<int32_t[]> tick_buffer_;  // one tick at tempo 31, stereo, plus a frame
    uint32_t tick_buffer_frames_ = 0;
    uint32_t samples_per_tick_ = 0;
    uint32_t mix_amplification_ = 0;
    uint32_t buffer_frames_left_ = 0;
    uint32_t buffer_read_ = 0;
};

// The engine's random generator: the two seed words of the player, 0x5678 and 0x1234 at the
// start of playback. Returns the new second word.
uint16_t NextItRandom();

// Frames per tick at the player's output rate and tempo.
uint32_t ItSamplesPerTick(uint32_t output_rate, uint32_t tempo);

// Stops playback and puts every channel and voice into its start state.
void ResetItPlayer();

// Advances the song by one tick.
void RunItTick();

// The note handling of every row command, then the volume column.
void HandleRowNote(ItChannel *channel);
// After an entry's row handling: the channel is marked done, and its voice muted when the song
// switches the channel off.
void FinishItRowEntry(ItChannel *channel);
// The volume column's volume and pan, an instrument's sample volume, a pending random
// variation; `flags` is the channel's low flag byte as the note handling left it.
void ApplyVolumeColumn(ItChannel *channel, uint8_t flags);
// The random volume and pan a voice just started from an instrument gets.
void ApplyRandomVariation(ItChannel *channel, uint8_t flags);
}  // namespace kxp
