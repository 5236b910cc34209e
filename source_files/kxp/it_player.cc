/*
 * Advances a tracker song one tick at a time. A tick first restores each active voice's set volume
 * and frequency, then runs tick effects, repeats a delayed row's commands or reads a new row, and
 * last updates the voices. A new row is decoded from packed bytes into the channels, whose fields
 * double as the memory for later entries. Each entry then picks its sample and goes through a row
 * handler from a table, with the note and volume code here for handlers to share. All state sits
 * in the one player and song that Player() and Song() return, so nothing here can run for two
 * songs at once.
 */
#include "kxp/it_player.h"

#include "kxp/it_access.h"
#include "kxp/it_effects.h"
#include "kxp/it_engine.h"
#include "kxp/it_midi.h"
#include "kxp/it_voices.h"
#include "kxp/module_kind.h"

namespace kxp
{
// Entry 60 is 65536, so note 60 plays at exactly c5_speed_, and every 12 entries double it: entry
// 72 is 131072.
const uint32_t kNoteFrequencyTable[kItNoteCount] = {
    2048,    2170,    2299,    2435,    2580,    2734,    2896,    3069,    3251,    3444,
    3649,    3866,    4096,    4340,    4598,    4871,    5161,    5468,    5793,    6137,
    6502,    6889,    7298,    7732,    8192,    8679,    9195,    9742,    10321,   10935,
    11585,   12274,   13004,   13777,   14596,   15464,   16384,   17358,   18390,   19484,
    20643,   21870,   23170,   24548,   26008,   27554,   29193,   30929,   32768,   34716,
    36781,   38968,   41285,   43740,   46341,   49097,   52016,   55109,   58386,   61858,
    65536,   69433,   73562,   77936,   82570,   87480,   92682,   98193,   104032,  110218,
    116772,  123715,  131072,  138866,  147123,  155872,  165140,  174960,  185364,  196386,
    208064,  220436,  233544,  247431,  262144,  277732,  294247,  311744,  330281,  349920,
    370728,  392772,  416128,  440872,  467088,  494862,  524288,  555464,  588493,  623487,
    660561,  699841,  741455,  785544,  832255,  881744,  934175,  989724,  1048576, 1110928,
    1176987, 1246974, 1321123, 1399681, 1482910, 1571089, 1664511, 1763488, 1868350, 1979448,
};

namespace
{
// The low 7 bits of the same byte are the channel's start pan, so both uses have to mask.
constexpr uint8_t kChannelDisabled = 0x80;  // of the song's channel_pan_
// The voice, portamento-target and randomize flags are left out on purpose: they must outlive the
// row that set them.
constexpr uint16_t kRowFlagsCleared =
    kChannelTickEffect | kChannelAlwaysTick | kChannelRowDone | kChannelVolumeTick;
constexpr int kEmptyPatternRows = 64;
// Column values 128..192 stand for pan 0..64, so 160 is pan 32.
constexpr uint8_t kVolumeColumnPanFirst = 128;
constexpr uint8_t kVolumeColumnPanLast = 192;
constexpr uint8_t kVolumeColumnPortaFirst = 193;
constexpr uint8_t kVolumeColumnPortaLast = 202;
// As an instrument's MIDI channel, this value means the channel follows from the pattern channel's
// number.
constexpr uint8_t kMidiChannelOfPatternChannel = 17;
constexpr uint8_t kHighestMidiChannel = 128;
// The longest useful walk is the rest of the list from the current order plus one full pass from
// order 0.
constexpr int kOrderWalkLimit = 2 * kMaxItOrders + 1;  // past this no playable entry exists

ItSong &Song()
{
    return ItSongNow();
}

ItPlayer &Player()
{
    return ItPlayerNow();
}

// The second mask matters for count 0, where both shifts become 0 and the value comes back
// unchanged. Example: 0x8001 rotated by 1 gives 0x0003.
uint16_t RotateLeft(uint16_t value, int count)
{
    count &= 15;
    return static_cast<uint16_t>((value << count) | (value >> ((16 - count) & 15)));
}

// The flags are passed in because the note handling works on a local copy that may not be written
// back yet. voice_ can still point at a former voice, so the flag decides, not the pointer.
ItVoice *ChannelVoice(const ItChannel &channel, uint8_t flags)
{
    return (flags & kChannelHasVoice) ? channel.voice_ : nullptr;
}

// ---------------------------------------------------------------------------------------------
// The tick.

// Step 1: what effects changed only for the last tick goes back to the values set.
void CarryVoiceSettings()
{
    // Running this before any effect keeps one tick's temporary change from adding up with the
    // next one's. The changed flags are raised only on a real difference.
    for (ItVoice &voice : Player().voices_)
    {
        if (!(voice.flags_ & kVoiceActive))
        {
            continue;
        }
        if (voice.volume_set_ != voice.volume_)
        {
            voice.volume_ = voice.volume_set_;
            voice.flags_ |= kVoiceVolumeChanged;
        }
        if (voice.frequency_set_ != voice.frequency_)
        {
            voice.frequency_ = voice.frequency_set_;
            voice.flags_ |= kVoiceFrequencyChanged;
        }
    }
}

// Step 2: the tick effects of the channels between rows.
void RunTickEffects()
{
    for (ItChannel &channel : Player().channels_)
    {
        // The volume-column effect goes before the command, and unlike the command it has no way
        // to run without a voice.
        if ((channel.flags_ & kChannelVolumeTick) && (channel.flags_ & kChannelHasVoice))
        {
            kItVolumeTickHandlers[channel.volume_effect_ & (kItVolumeEffectCount - 1)](&channel);
        }
        const bool wants_tick = (channel.flags_ & (kChannelTickEffect | kChannelAlwaysTick)) != 0;
        const bool may_tick = (channel.flags_ & (kChannelAlwaysTick | kChannelHasVoice)) != 0;
        if (wants_tick && may_tick)
        {
            // The mask keeps the index inside the table whatever command byte the pattern data
            // held.
            kItCommandTickHandlers[channel.command_ & (kItCommandCount - 1)](&channel);
        }
    }
}

// Step 3, a delayed row: only the commands run again, not the notes, instruments or volumes.
void RepeatRowCommands()
{
    for (ItChannel &channel : Player().channels_)
    {
        // Only channels that FinishItRowEntry marked in this row take part. Others still hold a
        // command_ from an earlier row, which must not run again.
        if (!(channel.flags_ & kChannelRowDone) || !(channel.mask_ & kItCellHasCommand))
        {
            continue;
        }
        const uint8_t mask = channel.mask_;
        // With only the command bits left, HandleRowNote finds no note, instrument or volume and
        // starts nothing. The full mask is put back because a later entry without a mask byte of
        // its own reuses it.
        channel.mask_ = mask & kItCellHasCommand;
        kItRowHandlers[channel.command_ & (kItCommandCount - 1)](&channel);
        channel.mask_ = mask;
    }
}

// Reads packed row bytes between `at` and `end`; a read past the end gives nothing.
class PackedRowReader
{
public:
    PackedRowReader(const uint8_t *at, const uint8_t *end) : at_(at), end_(end) {}

    bool ReadByte(uint8_t *value)
    {
        // A null start, as for a pattern without data, counts as the end. The reader then stays at
        // the end, so every later read fails too, and *value is left untouched.
        if (at_ == nullptr || at_ >= end_)
        {
            at_ = end_;
            return false;
        }
        *value = *at_++;
        return true;
    }
    const uint8_t *at() const { return at_; }

private:
    const uint8_t *at_;
    const uint8_t *end_;
};

// One entry's fields, read into the channel as the mask names them. The command goes to
// last_command_ / last_parameter_ always and to command_ / parameter_ when `for_play`.
// False when the data ends inside the entry.
bool ReadEntryFields(PackedRowReader *reader, ItChannel *channel, bool for_play)
{
    // Only the low four mask bits take bytes from the data, in the order note, instrument, volume,
    // command with parameter. The high four mean "same as last" and need no read, because the
    // channel still holds the earlier values.
    const uint8_t mask = channel->mask_;
    if ((mask & kItCellNote) && !reader->ReadByte(&channel->note_))
    {
        return false;
    }
    if ((mask & kItCellInstrument) && !reader->ReadByte(&channel->instrument_))
    {
        return false;
    }
    if ((mask & kItCellVolume) && !reader->ReadByte(&channel->volume_column_))
    {
        return false;
    }
    if (mask & kItCellCommand)
    {
        if (!reader->ReadByte(&channel->last_command_) ||
            !reader->ReadByte(&channel->last_parameter_))
        {
            return false;
        }
    }
    if (for_play)
    {
        // command_ is zeroed on a row without a command, which is why the repeat bit needs
        // last_command_ as a separate memory.
        const bool has_command = (mask & kItCellHasCommand) != 0;
        channel->command_ = has_command ? channel->last_command_ : 0;
        channel->parameter_ = has_command ? channel->last_parameter_ : 0;
    }
    return true;
}

// The channel byte and mask of an entry; false at the row's end or the data's end.
bool ReadEntryHead(PackedRowReader *reader, ItChannel **channel)
{
    // The low 7 bits are the channel number plus one and bit 7 says that a new mask byte follows.
    // Example: 0x83 is channel 2 with a new mask, while 0x03 is channel 2 with the mask it had
    // before. The & keeps odd numbers within the 64 channels.
    uint8_t what = 0;
    if (!reader->ReadByte(&what) || what == 0)
    {
        return false;
    }
    *channel = &Player().channels_[((what & 0x7F) - 1) & (kItChannels - 1)];
    if (what & 0x80)
    {
        return reader->ReadByte(&(*channel)->mask_);
    }
    return true;
}

// Step 3 of the row reading: skips `rows` rows from the pattern start, keeping in the channels
// what the same-as-last bits of later rows refer to.
void ParseRowsBefore(PackedRowReader *reader, int rows)
{
    // Nothing is played here, but masks, notes, instruments, volumes and last commands are stored
    // as if the rows had been. Without this, a jump into the middle of a pattern would resolve
    // repeat bits from the wrong pattern.
    for (int row = 0; row < rows; ++row)
    {
        ItChannel *channel = nullptr;
        while (ReadEntryHead(reader, &channel))
        {
            if (!ReadEntryFields(reader, channel, false))
            {
                return;
            }
        }
    }
}

// Step 6: the played note and sample of an entry with a note or an instrument. False when the
// instrument's note-sample table gives no sample: the entry then does nothing.
bool ChooseNoteSample(ItChannel *channel)
{
    const ItSong &song = Song();
    const uint8_t number = channel->instrument_;
    const bool has_record = number != 0 && number <= kMaxItInstruments;
    // The table applies only to a real note with a valid instrument number. Note cut, note off and
    // fade lie above kItHighestNote and must not index it.
    if ((song.flags_ & kItSongInstruments) && channel->note_ <= kItHighestNote && has_record)
    {
        const ItInstrument &instrument = song.instruments_[number - 1];
        const ItNoteSample &entry = instrument.note_sample_table_[channel->note_];
        channel->played_note_ = entry.note;
        // Instruments with a MIDI channel of 1..128 go to MIDI, all others play a sample.
        if (instrument.midi_channel_ == 0 || instrument.midi_channel_ > kHighestMidiChannel)
        {
            channel->sample_ = entry.sample > kMaxItSamples ? 0 : entry.sample;
            return channel->sample_ != 0;
        }
        // Pattern channels wrap around 16 MIDI channels: channel 18 gives (18 & 15) + 1 = 3.
        channel->midi_channel_ = instrument.midi_channel_ == kMidiChannelOfPatternChannel
                                     ? static_cast<uint8_t>((channel->channel_number_ & 15) + 1)
                                     : instrument.midi_channel_;
        channel->midi_program_ = instrument.midi_program_;
        channel->sample_ = kItMidiSample;
        return true;
    }
    // Without the table the instrument number is itself the sample number, and special notes keep
    // their value for HandleRowNote to recognise. Sample 0 still returns true, so the entry's
    // command runs.
    channel->played_note_ = channel->note_;
    channel->sample_ = number > kMaxItSamples ? 0 : number;  // 201..255: no sample
    return true;
}

// Steps 5 to 8: the entries of one row.
void PlayRow(PackedRowReader *reader)
{
    ItChannel *channel = nullptr;
    while (ReadEntryHead(reader, &channel))
    {
        if (!ReadEntryFields(reader, channel, true))
        {
            return;
        }
        // An entry skipped here is never marked done, so a delayed row does not repeat its command
        // either.
        if ((channel->mask_ & kItCellHasNoteOrInstrument) && !ChooseNoteSample(channel))
        {
            continue;
        }
        kItRowHandlers[channel->command_ & (kItCommandCount - 1)](channel);
        FinishItRowEntry(channel);
    }
}

// Step 1 of the row reading: the next playable order from order_index_ + 1. False when the
// order list has no playable entry; the wrap flag is then set so that the song ends.
bool MoveToNextOrder()
{
    ItPlayer &player = Player();
    const ItSong &song = Song();
    int index = player.order_index_ + 1;
    // The bound ends the walk on a list of nothing but skip marks or end marks, which would
    // otherwise circle for ever.
    for (int step = 0; step < kOrderWalkLimit; ++step)
    {
        if (index >= kMaxItOrders)
        {
            index = 0;  // no notice: only the end mark wraps the song
        }
        const uint8_t entry = song.orders_[index];
        if (entry == kItOrderSkip)
        {
            ++index;
            continue;
        }
        // Any entry that names no pattern ends the list. The walk still goes on from order 0 so
        // that a playable row is found, and RunItTick acts on the wrap flag at the end of the
        // tick.
        if (entry >= kMaxItPatterns)
        {
            index = 0;
            player.song_wrapped_ = true;
            continue;
        }
        player.current_pattern_ = entry;
        player.order_index_ = static_cast<uint16_t>(index);
        return true;
    }
    player.song_wrapped_ = true;
    return false;
}

// Reading the next row, steps 1 to 8.
void ReadNextRow()
{
    ItPlayer &player = Player();
    player.row_repeat_set_ = false;
    // kItRowStartOrder (0xFFFE) becomes 0xFFFF here, which is never below the 16-bit
    // pattern_rows_, so it forces the next order. A row_index_ of 0xFFFF wraps to row 0 of the
    // current pattern instead.
    uint32_t row = static_cast<uint16_t>(player.row_index_ + 1);
    if (row >= player.pattern_rows_)
    {
        if (!MoveToNextOrder())
        {
            return;
        }
        row = player.break_row_;
        player.break_row_ = 0;
    }
    player.row_index_ = player.current_row_ = static_cast<uint16_t>(row);
    player.loop_jumped_ = false;

    // The sum is made in 32 bits, so the reset value 0xFFFF gives 65536 and matches no row. After
    // a reset the pattern is therefore looked up afresh.
    const bool in_sequence =
        player.current_pattern_ == player.decoded_pattern_ && row == player.decoded_row_ + 1u;
    if (!in_sequence)
    {
        const ItPattern &pattern = Song().patterns_[player.current_pattern_];
        const bool has_data = !pattern.packed_data_.empty();
        player.pattern_rows_ = has_data ? pattern.rows_ : kEmptyPatternRows;
        player.row_data_ = has_data ? pattern.packed_data_.data() : nullptr;
        player.row_data_end_ = has_data ? player.row_data_ + pattern.packed_data_.size() : nullptr;
        // A break can aim past the end of a shorter pattern: row 40 in a pattern of 32 rows starts
        // at row 0.
        if (row >= player.pattern_rows_)
        {
            row = 0;
            player.row_index_ = player.current_row_ = 0;
        }
        PackedRowReader skipper(player.row_data_, player.row_data_end_);
        ParseRowsBefore(&skipper, static_cast<int>(row));
        player.row_data_ = skipper.at();
    }
    player.decoded_pattern_ = player.current_pattern_;
    player.decoded_row_ = static_cast<uint16_t>(row);

    // Every channel is cleared before the row is played, including those without an entry, so last
    // row's tick effects do not run on.
    for (ItChannel &channel : player.channels_)
    {
        channel.flags_ &= ~kRowFlagsCleared;
    }
    PackedRowReader reader(player.row_data_, player.row_data_end_);
    PlayRow(&reader);
    // This now stands at the row after decoded_row_; the two must move together or the in-sequence
    // test would read from the wrong place.
    player.row_data_ = reader.at();
}

// Step 5: a song that ran past its end stops, or starts again when it loops.
void EndOrLoopSong()
{
    ModuleFrontEnd &front_end = TheModuleFrontEnd();
    // Without looping the reset also clears playing_, which silences the render calls.
    if (!front_end.module_loop_)
    {
        front_end.module_ended_ = true;
        ResetItPlayer();
        return;
    }
    front_end.module_ended_ = false;
    if (Song().song_loaded_)
    {
        RestartItPlayback();
    }
}
}  // namespace

uint16_t NextItRandom()
{
    // Both words are read before either is written, as each new word depends on both old ones.
    // Example: 0x5678 and 0x1234 give t = 0xAC68, u = 0xCECE, a new first word 0x2546 and the
    // result 0xD4CA. Two zero words would give zero for ever.
    uint16_t *seed = Player().random_seed_;
    const uint16_t r1 = seed[0];
    const uint16_t r2 = seed[1];
    const uint16_t t = RotateLeft(static_cast<uint16_t>(r2 + r1), r1 & 15);
    const uint16_t u = static_cast<uint16_t>(RotateLeft(r1, 8) + r1);
    const uint16_t new_r1 = static_cast<uint16_t>(u + r1);
    const uint16_t new_r2 = static_cast<uint16_t>((r1 ^ t) - new_r1 - (u & 1));
    seed[0] = new_r1;
    seed[1] = new_r2;
    return new_r2;
}

uint32_t ItSamplesPerTick(uint32_t output_rate, uint32_t tempo)
{
    // A tick lasts 2.5 / tempo seconds, kept in integers: at 44100 Hz and tempo 125 that is (22050
    // + 88200) / 125 = 882 frames. Fractions are dropped, and tempo 0 gives 0 rather than a
    // division by zero.
    return tempo == 0 ? 0 : (output_rate / 2 + output_rate * 2) / tempo;
}

void ResetItPlayer()
{
    ItPlayer &player = Player();
    const ItSong &song = Song();
    // order_index_, row_index_ and the random seed are not touched here, so a caller that wants to
    // play from the start has to set them itself.
    player.playing_ = false;
    if (player.driver_flags_ & kItDriverMidiMacros)
    {
        RunMidiMacro(nullptr, nullptr, kItMacroStop);
    }
    player.current_row_ = 0;
    // Together with row_repeat_ at 1, this makes the very next tick read a row.
    player.tick_countdown_ = 1;
    player.break_row_ = 0;
    player.row_repeat_ = 1;
    player.row_repeat_set_ = false;
    // No pattern and row can follow this pair, so row_data_ is not reused after a reset.
    player.decoded_pattern_ = 0xFFFE;
    player.decoded_row_ = 0xFFFF;
    for (int i = 0; i < kItChannels; ++i)
    {
        ItChannel &channel = player.channels_[i];
        channel = ItChannel();
        channel.channel_number_ = static_cast<uint8_t>(i);
        channel.pan_ = song.channel_pan_[i] & 0x7F;
        channel.channel_volume_ = song.channel_volume_[i];
    }
    for (ItVoice &voice : player.voices_)
    {
        voice = ItVoice();
        voice.flags_ = kVoiceStopped;
    }
    if (song.song_loaded_)
    {
        player.global_volume_ = song.global_volume_;
        player.speed_ = song.initial_speed_;
        player.tempo_ = song.initial_tempo_;
        player.samples_per_tick_ = ItSamplesPerTick(player.output_rate_, player.tempo_);
    }
}

void RunItTick()
{
    ItPlayer &player = Player();
    CarryVoiceSettings();
    // With speed 6, one tick handles the row and the next five run the tick effects.
    if (--player.tick_countdown_ != 0)
    {
        RunTickEffects();
    }
    else
    {
        player.tick_countdown_ = player.speed_;
        // A count of 1 means no delay. If a row leaves it at 3 with speed 6, its commands run
        // again at the next two row ticks and it lasts 18 ticks in all.
        if (--player.row_repeat_ != 0)
        {
            RepeatRowCommands();
        }
        else
        {
            player.row_repeat_ = 1;
            ReadNextRow();
        }
    }
    // The voices come after the effects and the row, so that they take up this tick's changes.
    UpdateItVoices();
    if (player.song_wrapped_)
    {
        player.song_wrapped_ = false;
        EndOrLoopSong();
    }
}

void HandleRowNote(ItChannel *channel)
{
    const ItSong &song = Song();
    // The note handling works on this copy of the low flag byte. Each path that changes it must
    // hand it to ApplyVolumeColumn or SetItChannelLowFlags, or the change is lost.
    uint8_t flags = static_cast<uint8_t>(channel->flags_);
    const uint8_t mask = channel->mask_;
    if (!(mask & kItCellHasNoteOrInstrument))
    {
        ApplyVolumeColumn(channel, flags);
        return;
    }
    ItVoice *voice = ChannelVoice(*channel, flags);
    if (channel->played_note_ <= kItHighestNote)
    {
        // An instrument without a note, matching what the voice already plays, only resets the
        // volume and does not restart the sample.
        if (voice != nullptr && !(mask & kItCellHasNote) && channel->note_ == voice->note_ &&
            channel->instrument_ == voice->instrument_number_)
        {
            ApplyVolumeColumn(channel, flags);  // the same note goes on
            return;
        }
        const uint8_t volume = channel->volume_column_;
        // A portamento in the volume column slides the sounding voice towards the new note, so no
        // voice is taken. With no voice to slide, the note starts normally.
        if (voice != nullptr && (mask & kItCellHasVolume) && volume >= kVolumeColumnPortaFirst &&
            volume <= kVolumeColumnPortaLast)
        {
            RunVolumeColumnEffects(channel);
            return;
        }
        voice = AllocateItVoice(channel, &flags);
        // The instrument asks for its random variation on the channel's flags; the local copy
        // written back below must keep the request.
        flags |= static_cast<uint8_t>(channel->flags_ & kChannelRandomize);
        if (voice == nullptr)
        {
            ApplyVolumeColumn(channel, flags);
            return;
        }
        voice->volume_ = voice->volume_set_ = channel->volume_;
        const ItSample *sample = ItSampleRecord(channel->sample_);
        // Bit 7 of the default pan switches it on, and this applies in sample mode only. Example:
        // 0xA0 sets pan 32.
        if (!(song.flags_ & kItSongInstruments) && sample != nullptr &&
            (sample->default_pan_ & 0x80))
        {
            voice->pan_ = channel->pan_ = sample->default_pan_ & 0x7F;
        }
        voice->position_ = 0;
        voice->fraction_ = 0;
        const uint32_t c5_speed = sample != nullptr ? sample->c5_speed_ : 0;
        // The product needs 64 bits: 44100 x 131072 already exceeds 32. A c5 speed of 8363 at note
        // 72 gives 16726 Hz.
        const uint32_t frequency = static_cast<uint32_t>(
            (static_cast<uint64_t>(c5_speed) * kNoteFrequencyTable[channel->played_note_]) >> 16);
        voice->frequency_ = voice->frequency_set_ = frequency;
        SelectItLoop(voice);
        // The old portamento target belonged to the previous note, so it is dropped.
        flags = static_cast<uint8_t>((flags & ~kChannelPortaTarget) | kChannelHasVoice);
    }
    else if (voice != nullptr)
    {
        if (channel->played_note_ == kItNoteCut)
        {
            // With the flag gone, the volume column below changes only the channel and leaves the
            // cut voice alone.
            flags &= ~kChannelHasVoice;
            if (voice->sample_number_ == kItMidiVoiceSample)
            {
                voice->flags_ |= kVoiceStopped;
            }
            else
            {
                voice->flags_ = kVoiceStopped;
            }
            ApplyVolumeColumn(channel, flags);
            return;
        }
        // Every value above 119 other than cut and note off fades the voice.
        if (channel->played_note_ != kItNoteOff)
        {
            voice->flags_ |= kVoiceFading;
            ApplyVolumeColumn(channel, flags);
            return;
        }
        voice->flags_ |= kVoiceNoteOff;
        // The loop is chosen again after the note-off flag is set, because an IT sustain loop
        // holds only until the release.
        SelectItLoop(voice);
    }
    else
    {
        ApplyVolumeColumn(channel, flags);
        return;
    }
    // A note started or released: steps 2.7 and 2.8.
    if (!(mask & (kItCellHasInstrument | kItCellHasVolume)))
    {
        SetItChannelLowFlags(channel, flags);
        if (channel->flags_ & kChannelRandomize)
        {
            ApplyRandomVariation(channel, flags);
        }
        return;
    }
    // With old effects, an instrument number beside the note restores the full fadeout and applies
    // the instrument again, even on a note off.
    if ((song.flags_ & kItSongInstruments) && (song.flags_ & kItSongOldEffects) &&
        (mask & kItCellHasInstrument) && channel->instrument_ != kItNoInstrument)
    {
        voice->fadeout_ = kItFullFadeout;
        if (const ItInstrument *instrument = ItInstrumentRecord(channel->instrument_))
        {
            ApplyItInstrument(channel, voice, instrument);
            flags |= static_cast<uint8_t>(channel->flags_ & kChannelRandomize);
        }
    }
    ApplyVolumeColumn(channel, flags);
}

void FinishItRowEntry(ItChannel *channel)
{
    channel->flags_ |= kChannelRowDone;
    if ((Song().channel_pan_[channel->channel_number_] & kChannelDisabled) &&
        (channel->flags_ & kChannelHasVoice) && channel->voice_ != nullptr)
    {
        // The voice is muted rather than refused, so the song's timing and effects go on as usual.
        // It is done per entry because a row may have brought a new voice.
        channel->voice_->flags_ |= kVoiceMuted;
    }
}

void ApplyVolumeColumn(ItChannel *channel, uint8_t flags)
{
    const uint8_t mask = channel->mask_;
    ItVoice *voice = ChannelVoice(*channel, flags);
    bool has_value = false;
    uint8_t value = 0;
    if (mask & kItCellHasVolume)
    {
        const uint8_t volume = channel->volume_column_;
        // 0..64 is a volume and 128..192 a pan; everything else is left to RunVolumeColumnEffects
        // at the end.
        if (volume <= 64)
        {
            has_value = true;
            value = volume;
        }
        else if (volume >= kVolumeColumnPanFirst && volume <= kVolumeColumnPanLast)
        {
            const uint8_t pan = volume - kVolumeColumnPanFirst;
            SetItChannelLowFlags(channel, flags);
            if (voice != nullptr)
            {
                voice->pan_ = voice->pan_set_ = pan;
                voice->flags_ |= kVoicePanChanged | kVoiceMixVolumeChanged;
            }
            channel->pan_ = pan;
        }
    }
    // An instrument brings its sample's default volume unless the column gave one. A pan or effect
    // in the column does not count as a volume.
    if (!has_value && (mask & kItCellHasInstrument))
    {
        const ItSample *sample = ItSampleRecord(channel->sample_);
        if (sample != nullptr)
        {
            has_value = true;
            value = sample->volume_;
        }
    }
    if (has_value)
    {
        channel->volume_ = value;
        if (voice != nullptr)
        {
            voice->volume_ = voice->volume_set_ = value;
            voice->flags_ |= kVoiceVolumeChanged;
        }
    }
    // The flags have to be stored before the next steps, which read channel->flags_ and not the
    // local copy.
    SetItChannelLowFlags(channel, flags);
    if (channel->flags_ & kChannelRandomize)
    {
        ApplyRandomVariation(channel, flags);
    }
    if (mask & kItCellHasVolume)
    {
        RunVolumeColumnEffects(channel);
    }
}

void ApplyRandomVariation(ItChannel *channel, uint8_t flags)
{
    // Cleared before the early return, so a request is used up even when there is no voice or
    // instrument to vary.
    channel->flags_ &= ~kChannelRandomize;
    ItVoice *voice = ChannelVoice(*channel, flags);
    if (voice == nullptr || voice->instrument_ == nullptr)
    {
        return;
    }
    const ItInstrument &instrument = *voice->instrument_;
    const int r = static_cast<int8_t>(NextItRandom() & 0xFF);
    if (instrument.random_volume_ != 0)
    {
        const int volume = voice->sample_volume_;
        // r is -128..127. Example: sample volume 128, variation 20 and r = -64 give -20 + 1 = -19,
        // then 128 x -19 / 199 = -12, so 116.
        int varied = volume + volume * (((instrument.random_volume_ * r) >> 6) + 1) / 199;
        varied = varied < 0 ? 0 : varied > 128 ? 128 : varied;
        voice->sample_volume_ = static_cast<uint8_t>(varied);
    }
    // Both random numbers are drawn even if a variation is 0, so the sequence moves on equally for
    // every varied voice.
    const int r2 = static_cast<int8_t>(NextItRandom() & 0xFF);
    if (instrument.random_pan_ != 0 && voice->pan_ != kItPanSurround)
    {
        // Surround is excluded above because its value lies outside 0..64 and the clamp would turn
        // it into a plain pan. Example: pan 32, variation 16 and r2 = -64 give 32 - 8 = 24.
        int pan = voice->pan_ + ((instrument.random_pan_ * r2) >> 7);
        pan = pan < 0 ? 0 : pan > 64 ? 64 : pan;
        voice->pan_ = voice->pan_set_ = static_cast<uint8_t>(pan);
    }
}
}  // namespace kxp
