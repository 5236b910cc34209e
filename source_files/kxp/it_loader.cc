/*
 * Turns the bytes of an IT module, plain or MMCMP-packed, into the engine's one ItSong, and hands
 * S3M images to LoadS3mModule. LoadItModule unpacks if needed, empties the song and lets LoadImage
 * pick the format by its signature. For IT, LoadItParts must read the header first, because the
 * later readers find their offset tables through its counts; sample data follows the sample
 * headers that locate it, and patterns come last. Both formats end in FinishItSongLoad, which
 * brings loops and sample ends into the state the mixers read and only then marks the song as
 * loaded.
 */
#include "kxp/it_loader.h"

#include <cstring>

#include "kxp/it_engine.h"
#include "kxp/it_sample_data.h"
#include "kxp/module_fields.h"
#include "kxp/module_unpack.h"

namespace kxp
{
namespace
{
// Just far enough to take in the S3M tag, which fills bytes 44 to 47.
constexpr size_t kSignatureBytes = 48;
constexpr uint32_t kItHeaderEnd = 192;  // where the order list starts
// Up to 256 orders plus the end mark that the file counts as one more.
constexpr uint16_t kMaxItOrderCount = 257;
// One limit for instruments, samples and patterns alike. The loops below index the song's arrays
// by these counts without a further check, so ReadItHeader has to refuse larger ones.
constexpr int kMaxItCount = 200;
constexpr uint32_t kEditHistoryEntryBytes = 8;
constexpr uint16_t kNewInstrumentLayout = 0x200;
constexpr uint8_t kMinimumItTempo = 31;
constexpr uint16_t kOldEnvelopeEnd = 0xFFFF;
constexpr uint32_t kOldEnvelopeTableBytes = 200;
constexpr uint8_t kOldLayoutPitchPanCenter = 60;
constexpr uint8_t kOldLayoutGlobalVolume = 128;
constexpr uint8_t kOldLayoutDefaultPan = 160;
constexpr uint16_t kOldLayoutEnvelopeEndTick = 99;
constexpr int8_t kVolumeEnvelopeHighest = 64;
constexpr int8_t kPanPitchEnvelopeLimit = 32;

// What the offset tables behind the order list hold, and where.
struct ItOffsetTables
{
    uint32_t instruments = 0;
    uint32_t samples = 0;
    uint32_t patterns = 0;
    uint32_t end = 0;
};

// The tables lie back to back, one byte per order and four per offset, so each start follows from
// the counts before it. With 10 orders, 2 instruments, 3 samples and 1 pattern they start at 202,
// 210 and 222 and end at 226. It needs the counts as ReadItHeader stored them.
ItOffsetTables OffsetTables(const ItSong &song)
{
    ItOffsetTables tables;
    tables.instruments = kItHeaderEnd + song.order_count_;
    tables.samples = tables.instruments + 4u * song.instrument_count_;
    tables.patterns = tables.samples + 4u * song.sample_count_;
    tables.end = tables.patterns + 4u * song.pattern_count_;
    return tables;
}

// ---------------------------------------------------------------------------------------------
// Header, orders and the parts behind the tables.

bool ReadItHeader(ModuleFieldReader *in, ItSong *song)
{
    in->Seek(4);
    in->Bytes(song->song_name_, 25);
    in->Seek(32);
    in->U16(&song->order_count_);
    in->U16(&song->instrument_count_);
    in->U16(&song->sample_count_);
    in->U16(&song->pattern_count_);
    in->U16(&song->created_with_);
    in->U16(&song->compatible_with_);
    in->U16(&song->flags_);
    in->U16(&song->special_);
    in->U8(&song->global_volume_);
    in->U8(&song->mix_volume_);
    in->U8(&song->initial_speed_);
    in->U8(&song->initial_tempo_);
    in->U8(&song->pan_separation_);
    in->Skip(1);  // pitch wheel depth
    in->U16(&song->message_length_);
    in->U32(&song->message_offset_);
    in->Skip(4);
    in->Bytes(song->channel_pan_, kItChannels);
    in->Bytes(song->channel_volume_, kItChannels);
    // Oversized counts fail the load, since cutting them down would also shift the table positions
    // that OffsetTables derives from them. The message length and the tempo below can be corrected
    // in place instead.
    if (!in->ok() || song->order_count_ > kMaxItOrderCount ||
        song->instrument_count_ > kMaxItCount || song->sample_count_ > kMaxItCount ||
        song->pattern_count_ > kMaxItCount)
    {
        return false;
    }
    if (song->message_length_ > kItMessageLength)
    {
        song->message_length_ = kItMessageLength;
    }
    if (song->initial_tempo_ < kMinimumItTempo)
    {
        song->initial_tempo_ = kMinimumItTempo;
    }
    song->song_name_[25] = 0;
    // Filling with end marks first means that whatever the file does not supply, including an
    // order count of 0 or 1, reads as the end of the song.
    std::memset(song->orders_, kItOrderEnd, sizeof(song->orders_));
    // order_count_ itself keeps counting the dropped mark, because OffsetTables needs the size the
    // list has in the file. A count of 5 reads 4 orders, yet the instrument table still starts at
    // 197.
    if (song->order_count_ > 1)
    {
        in->Bytes(song->orders_, song->order_count_ - 1u);  // the file's own end mark dropped
    }
    return in->ok();
}

// Edit history, embedded MIDI configuration and message: damage here costs only these.
void ReadItExtras(ModuleFieldReader *in, ItSong *song, MidiMacroConfig *macros)
{
    // The extras follow the pattern table directly and have no offset of their own, except for the
    // message.
    in->Seek(OffsetTables(*song).end);
    if (song->special_ & kItSpecialEditHistory)
    {
        uint16_t entries = 0;
        in->U16(&entries);
        // The history must be stepped over even though nothing uses it, as the MIDI configuration
        // starts right behind it: 3 entries move the position by 24 bytes.
        in->Skip(entries * kEditHistoryEntryBytes);
    }
    if (song->special_ & kItSpecialMidiConfig)
    {
        // LoadImage has reset the configuration before this, so a read that comes up short
        // replaces only the front part and leaves the reset values behind it.
        in->reader()->ReaderReadUpTo(macros, sizeof(*macros));
    }
    if ((song->special_ & kItSpecialMessage) && song->message_length_ != 0 &&
        song->message_offset_ != 0)
    {
        // An absolute offset, so the message is found even when the history or the configuration
        // before it was cut off.
        in->Seek(song->message_offset_);
        in->reader()->ReaderReadUpTo(song->message_, song->message_length_);
        song->message_[kItMessageLength] = 0;
    }
    // Without this, a failed read above would still show in ok() and make ReadItInstruments reject
    // an otherwise good song.
    in->ResetOk();
}

// Seeks to the record whose offset table entry sits at `table_entry`. False when the entry
// cannot be read or its record lies past the image; `present` tells an offset of 0.
bool SeekToRecord(ModuleFieldReader *in, uint32_t table_entry, bool *present)
{
    in->Seek(table_entry);
    uint32_t offset = 0;
    in->U32(&offset);
    if (!in->ok())
    {
        return false;
    }
    *present = offset != 0;
    // An offset of 0 is an empty slot and not an error: the result is true, but the position is
    // still in the table, so callers must test `present` before reading a record.
    if (!*present)
    {
        return true;
    }
    in->Seek(offset);
    if (in->reader()->at_end())
    {
        return false;
    }
    in->Skip(4);  // the record's tag, unchecked
    return true;
}

// ---------------------------------------------------------------------------------------------
// Instruments.

void ReadEnvelope(ModuleFieldReader *in, ItEnvelope *envelope)
{
    in->U8(&envelope->flags_);
    in->U8(&envelope->node_count_);
    in->U8(&envelope->loop_begin_);
    in->U8(&envelope->loop_end_);
    in->U8(&envelope->sustain_begin_);
    in->U8(&envelope->sustain_end_);
    // Each node takes three bytes, a signed value and then a 16-bit tick. The full set is stored
    // whatever the node count says, so the loop runs over the whole array.
    for (ItEnvelopeNode &node : envelope->nodes_)
    {
        in->I8(&node.value_);
        in->U16(&node.tick_);
    }
    // The padding byte matters because three envelopes are read in a row; leaving it out would
    // shift the next one by a byte.
    in->Skip(1);
}

// Limits an index to the last node present: with 3 nodes, 7 becomes 2. With no nodes the result is
// 0, which avoids the wrap of 0 - 1 to 255.
uint8_t HeldIndex(uint8_t index, uint8_t node_count)
{
    const uint8_t last = node_count == 0 ? 0 : node_count - 1;
    return index > last ? last : index;
}

// The node count to the nodes there are, the indexes to the nodes present and the values to
// their ranges, since the voices index nodes and slide tables with them.
void HoldEnvelope(ItEnvelope *envelope, int8_t lowest, int8_t highest)
{
    // The count has to be cut first, since the four indexes below are limited against it.
    if (envelope->node_count_ > kItEnvelopeNodes)
    {
        envelope->node_count_ = kItEnvelopeNodes;
    }
    const uint8_t count = envelope->node_count_;
    envelope->loop_begin_ = HeldIndex(envelope->loop_begin_, count);
    envelope->loop_end_ = HeldIndex(envelope->loop_end_, count);
    envelope->sustain_begin_ = HeldIndex(envelope->sustain_begin_, count);
    envelope->sustain_end_ = HeldIndex(envelope->sustain_end_, count);
    for (ItEnvelopeNode &node : envelope->nodes_)
    {
        node.value_ = node.value_ < lowest ? lowest : node.value_ > highest ? highest : node.value_;
    }
}

// Reads the record strictly in file order, starting behind the tag that SeekToRecord skipped.
// Nothing is checked here; ReadItInstruments looks at ok() once afterwards and then limits the
// envelopes.
void ReadNewLayoutInstrument(ModuleFieldReader *in, ItInstrument *instrument)
{
    in->Bytes(instrument->dos_filename_, 13);
    in->U8(&instrument->new_note_action_);
    in->U8(&instrument->duplicate_check_type_);
    in->U8(&instrument->duplicate_check_action_);
    in->U16(&instrument->fadeout_);
    in->I8(&instrument->pitch_pan_separation_);
    in->U8(&instrument->pitch_pan_center_);
    in->U8(&instrument->global_volume_);
    in->U8(&instrument->default_pan_);
    in->U8(&instrument->random_volume_);
    in->U8(&instrument->random_pan_);
    in->Skip(4);  // tracker version, sample count, reserved
    in->Bytes(instrument->name_, 26);
    in->U8(&instrument->filter_cutoff_);
    in->U8(&instrument->filter_resonance_);
    in->U8(&instrument->midi_channel_);
    in->U8(&instrument->midi_program_);
    in->U16(&instrument->midi_bank_);
    in->Bytes(instrument->note_sample_table_, sizeof(instrument->note_sample_table_));
    ReadEnvelope(in, &instrument->volume_envelope_);
    ReadEnvelope(in, &instrument->pan_envelope_);
    ReadEnvelope(in, &instrument->pitch_envelope_);
}

// The older record has only a volume envelope, stored as flags and loop points near its front and
// nodes at its end. The fields it lacks are filled with fixed values, so that the player sees one
// instrument form for both layouts.
void ReadOldLayoutInstrument(ModuleFieldReader *in, ItInstrument *instrument)
{
    ItEnvelope &volume = instrument->volume_envelope_;
    in->Bytes(instrument->dos_filename_, 13);
    in->U8(&volume.flags_);
    in->U8(&volume.loop_begin_);
    in->U8(&volume.loop_end_);
    in->U8(&volume.sustain_begin_);
    in->U8(&volume.sustain_end_);
    in->Skip(2);
    in->U16(&instrument->fadeout_);
    in->U8(&instrument->new_note_action_);
    in->U8(&instrument->duplicate_check_type_);  // the old duplicate note check
    in->Skip(4);
    in->Bytes(instrument->name_, 26);
    in->Skip(6);
    in->Bytes(instrument->note_sample_table_, sizeof(instrument->note_sample_table_));
    // A separate 200-byte envelope table is passed over; the nodes come from the tick and value
    // pairs behind it.
    in->Skip(kOldEnvelopeTableBytes);
    uint8_t count = 0;
    // Ends at the end mark, at a full node array or at a failed read, so `count` never exceeds the
    // array. A failed read may still add one node, but the caller then discards the load.
    while (count < kItEnvelopeNodes && in->ok())
    {
        uint16_t word = 0;
        in->U16(&word);
        if (word == kOldEnvelopeEnd)
        {
            break;
        }
        // The low byte is the tick and the high byte the value: the word 0x4010 gives value 64 at
        // tick 16.
        volume.nodes_[count].value_ = static_cast<int8_t>(word >> 8);
        volume.nodes_[count].tick_ = word & 0xFF;
        ++count;
    }
    volume.node_count_ = count;
    instrument->pitch_pan_center_ = kOldLayoutPitchPanCenter;
    instrument->global_volume_ = kOldLayoutGlobalVolume;
    instrument->default_pan_ = kOldLayoutDefaultPan;
    // Doubles the stored fadeout to bring it to the new layout's scale, so 32 becomes 64. The cast
    // keeps the low 16 bits.
    instrument->fadeout_ = static_cast<uint16_t>(instrument->fadeout_ * 2);
    // Pan and pitch get a two-node envelope whose second node is at tick 99, and their flags are
    // left as they were.
    for (ItEnvelope *envelope : {&instrument->pan_envelope_, &instrument->pitch_envelope_})
    {
        envelope->node_count_ = 2;
        envelope->nodes_[1].tick_ = kOldLayoutEnvelopeEndTick;
    }
}

bool ReadItInstruments(ModuleFieldReader *in, ItSong *song)
{
    const uint32_t table = OffsetTables(*song).instruments;
    for (int i = 0; i < song->instrument_count_; ++i)
    {
        bool present = false;
        if (!SeekToRecord(in, table + 4u * i, &present))
        {
            return false;
        }
        if (!present)
        {
            // An empty slot keeps its place, so instrument numbers still match the file's table.
            continue;
        }
        ItInstrument *instrument = &song->instruments_[i];
        // The choice follows the version the file claims compatibility with, not the one that
        // created it: 0x1FF takes the old layout, 0x200 the new one.
        if (song->compatible_with_ >= kNewInstrumentLayout)
        {
            ReadNewLayoutInstrument(in, instrument);
        }
        else
        {
            ReadOldLayoutInstrument(in, instrument);
        }
        if (!in->ok())
        {
            return false;
        }
        // The file need not end its texts with a NUL, so the last byte of each is overwritten.
        // This and the envelope limits apply to both layouts.
        instrument->dos_filename_[12] = 0;
        instrument->name_[25] = 0;
        // Volume nodes run from 0 to 64, pan and pitch nodes from -32 to 32, so a stored pan value
        // of 50 becomes 32.
        HoldEnvelope(&instrument->volume_envelope_, 0, kVolumeEnvelopeHighest);
        HoldEnvelope(&instrument->pan_envelope_, -kPanPitchEnvelopeLimit, kPanPitchEnvelopeLimit);
        HoldEnvelope(&instrument->pitch_envelope_, -kPanPitchEnvelopeLimit, kPanPitchEnvelopeLimit);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Samples.

bool ReadItSampleHeaders(ModuleFieldReader *in, ItSong *song)
{
    // Works like ReadItInstruments: an empty slot is skipped, while an unreadable entry or record
    // fails the whole load. Loop points are stored as found and limited only in FinishItSongLoad,
    // once the final lengths are known.
    const uint32_t table = OffsetTables(*song).samples;
    for (int i = 0; i < song->sample_count_; ++i)
    {
        bool present = false;
        if (!SeekToRecord(in, table + 4u * i, &present))
        {
            return false;
        }
        if (!present)
        {
            continue;
        }
        ItSample *sample = &song->samples_[i];
        in->Bytes(sample->dos_filename_, 13);
        in->U8(&sample->global_volume_);
        in->U8(&sample->flags_);
        in->U8(&sample->volume_);
        in->Bytes(sample->name_, 26);
        in->U8(&sample->convert_);
        in->U8(&sample->default_pan_);
        in->U32(&sample->length_);
        in->U32(&sample->loop_begin_);
        in->U32(&sample->loop_end_);
        in->U32(&sample->c5_speed_);
        in->U32(&sample->sustain_loop_begin_);
        in->U32(&sample->sustain_loop_end_);
        in->U32(&sample->file_offset_);
        in->U8(&sample->vibrato_speed_);
        in->U8(&sample->vibrato_depth_);
        in->U8(&sample->vibrato_rate_);
        in->U8(&sample->vibrato_waveform_);
        if (!in->ok())
        {
            return false;
        }
        sample->dos_filename_[12] = 0;
        sample->name_[25] = 0;
    }
    return true;
}

// Runs after the headers are complete, as each sample's place and flags come from there. It moves
// the same reader that the field reader uses, which is harmless because the pattern reader seeks
// to absolute offsets.
bool ReadItSamplesData(ModuleReader *reader, ItSong *song)
{
    for (int i = 0; i < song->sample_count_; ++i)
    {
        ItSample *sample = &song->samples_[i];
        if (sample->file_offset_ != 0 && (sample->flags_ & kItSampleHasData) &&
            !ReadItSampleData(reader, sample))
        {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Patterns: damage ends the pattern loading and keeps what was read.

void ReadItPatterns(ModuleFieldReader *in, ItSong *song)
{
    const uint32_t table = OffsetTables(*song).patterns;
    for (int i = 0; i < song->pattern_count_; ++i)
    {
        // A failure left over from earlier reads would otherwise make the check below end the
        // pattern loading at once.
        in->ResetOk();
        in->Seek(table + 4u * i);
        uint32_t offset = 0;
        in->U32(&offset);
        if (!in->ok())
        {
            return;
        }
        if (offset == 0)
        {
            continue;
        }
        in->Seek(offset);
        if (in->reader()->at_end())
        {
            return;
        }
        uint16_t packed_length = 0;
        uint16_t rows = 0;
        in->U16(&packed_length);
        in->U16(&rows);
        if (!in->ok())
        {
            return;
        }
        ItPattern *pattern = &song->patterns_[i];
        pattern->rows_ = rows;
        // A pattern without packed data still has its row count, so it stays an empty pattern of
        // that length.
        if (packed_length == 0 || rows == 0)
        {
            continue;
        }
        in->Skip(4);
        pattern->packed_data_.resize(packed_length);
        in->Bytes(pattern->packed_data_.data(), packed_length);
        // A pattern cut short is emptied again, rows included, so that no row count stands beside
        // partly filled data.
        if (!in->ok())
        {
            *pattern = ItPattern();
            return;
        }
    }
}

bool LoadItParts(ModuleReader *reader, ItSong *song, MidiMacroConfig *macros)
{
    ModuleFieldReader in(reader);
    if (!ReadItHeader(&in, song))
    {
        return false;
    }
    ReadItExtras(&in, song, macros);
    if (!ReadItInstruments(&in, song) || !ReadItSampleHeaders(&in, song) ||
        !ReadItSamplesData(reader, song))
    {
        return false;
    }
    // Has no result to check: a song with damaged patterns still counts as loaded.
    ReadItPatterns(&in, song);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The finishing steps of IT and S3M alike.

void HoldLoop(uint32_t length, uint32_t *begin, uint32_t *end, uint8_t loop_flags, uint8_t *flags)
{
    // Without a loop flag the points are left alone. With length 1000, a loop from 200 to 5000
    // ends at 1000, while one that begins at 1000 loses its plain and ping-pong flags together.
    if (!(*flags & loop_flags))
    {
        return;
    }
    if (*end > length)
    {
        *end = length;
    }
    if (*begin >= *end)
    {
        *flags &= ~loop_flags;
    }
}

// The frame-sized value behind the last frame, which interpolation reads: the loop's start
// again (a ping-pong loop's frame two before its end), else silence. 16 bits move at once, so
// an 8-bit sample gets two frames.
void SetInterpolationTap(ItSample *sample)
{
    // The sample's buffer must have at least two bytes behind its last frame for this write.
    const uint32_t frame_bytes = (sample->flags_ & kItSample16Bit) ? 2 : 1;
    uint8_t *data = static_cast<uint8_t *>(sample->data_);
    uint8_t *tap = data + static_cast<size_t>(sample->length_) * frame_bytes;
    const bool loops =
        (sample->flags_ & kItSampleLoop) && sample->loop_end_ - sample->loop_begin_ > 1;
    if (!loops)
    {
        tap[0] = tap[1] = 0;
        return;
    }
    uint32_t from = sample->loop_begin_;
    if (sample->flags_ & kItSamplePingPongLoop)
    {
        // With a loop end of 100 the value comes from frame 98, the one played after frame 99 when
        // the direction turns.
        from = sample->loop_end_ >= 2 ? sample->loop_end_ - 2 : 0;
    }
    uint8_t value[2];
    std::memcpy(value, data + static_cast<size_t>(from) * frame_bytes, 2);  // may end at the tap
    std::memcpy(tap, value, 2);
}

void FinishItSongLoad(ItEngine *engine)
{
    ItSong &song = engine->song_;
    ItPlayer &player = engine->player_;
    player.mix_amplification_ = song.mix_volume_ / 4u;
    for (int i = 0; i < kItHostVoices; ++i)
    {
        player.voices_[i].flags_ |= kVoicePanChanged | kVoiceVolumeChanged;
    }
    for (ItSample &sample : song.samples_)
    {
        // A sample without data gets length 0 before its loops are held, so HoldLoop pulls each
        // end to 0 and drops every loop.
        if (sample.data_ == nullptr)
        {
            sample.flags_ &= ~kItSampleHasData;
            sample.length_ = 0;
        }
        // Must come before SetInterpolationTap, which reads frames at the loop points and relies
        // on their lying inside the data.
        HoldItSampleLoops(&sample);
        if (sample.data_ != nullptr && sample.length_ != 0)
        {
            SetInterpolationTap(&sample);
        }
    }
    song.song_loaded_ = true;
}

bool LoadImage(ModuleReader *reader, ItEngine *engine)
{
    uint8_t signature[kSignatureBytes] = {};
    const uint32_t got = reader->ReaderReadUpTo(signature, kSignatureBytes);
    // Four bytes are enough to recognise IT; the S3M test further down asks for the full 48
    // itself.
    if (got < 4)
    {
        return false;
    }
    ResetMidiMacroConfig(&engine->midi_macros_);
    if (std::memcmp(signature, "IMPM", 4) == 0)
    {
        // No seek back is needed, since ReadItHeader starts with an absolute one.
        return LoadItParts(reader, &engine->song_, &engine->midi_macros_);
    }
    if (got == kSignatureBytes && std::memcmp(signature + 44, "SCRM", 4) == 0)
    {
        reader->ReaderSeek(0);
        return LoadS3mModule(reader);
    }
    return false;
}
}  // namespace

void HoldItSampleLoops(ItSample *sample)
{
    HoldLoop(sample->length_, &sample->loop_begin_, &sample->loop_end_,
             kItSampleLoop | kItSamplePingPongLoop, &sample->flags_);
    HoldLoop(sample->length_, &sample->sustain_loop_begin_, &sample->sustain_loop_end_,
             kItSampleSustainLoop | kItSamplePingPongSustainLoop, &sample->flags_);
}

bool LoadItModule(const uint8_t *image, size_t length)
{
    // Tells the first load, which clears the engine's song, from later ones, which free what the
    // previous load left.
    static bool loaded_before = false;
    ItEngine &engine = TheItEngine();
    UnpackedModule unpacked;
    const bool packed = image != nullptr && length >= 8 && HasMmcmpSignature(image, length);
    if (packed)
    {
        if (!UnpackMmcmp(image, length, &unpacked))
        {
            FreeItSong();
            return false;
        }
        // `unpacked` owns these bytes until the function returns, so they outlast the reader
        // below.
        image = unpacked.bytes.get();
        length = unpacked.length;
    }
    if (loaded_before)
    {
        FreeItSong();
    }
    else
    {
        ClearItSong(&engine.song_);
        loaded_before = true;
    }
    // The reader counts in 32 bits, and a cast of a longer length would silently shorten the
    // image. The song is already empty here, so nothing needs freeing.
    if (length > UINT32_MAX)
    {
        return false;
    }
    ModuleReader reader(image, static_cast<uint32_t>(length));
    if (!LoadImage(&reader, &engine))
    {
        FreeItSong();
        return false;
    }
    FinishItSongLoad(&engine);
    return true;
}
}  // namespace kxp
