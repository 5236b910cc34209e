/*
 * Turns a module image into the global xm_song and xm_playback. LoadXmModule drops the old song,
 * checks the signature, then runs ReadXmHeader and LoadXmBody, which calls the three public steps
 * in the order the file's version asks for. One ModuleReader is handed through them and its cursor
 * is the only record of where the next block starts, so each step has to leave it exactly behind
 * its own data. A false from any step stops the load and reaches FinishXmLoad; an image without
 * the signature goes to LoadModModule instead.
 */
#include "kxp/xm_loader.h"

#include <cstring>
#include <new>
#include <vector>

#include "kxp/mod_loader.h"
#include "kxp/xm_replayer.h"
#include "kxp/xm_song.h"

namespace kxp
{
namespace
{
constexpr char kXmSignature[] = "Extended Module: ";
constexpr uint32_t kXmSignatureLength = 17;
constexpr uint16_t kXmOldestVersion = 0x0102;
constexpr uint16_t kXmNewestVersion = 0x0104;

uint16_t ReadLe16(const uint8_t *bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint32_t ReadLe32(const uint8_t *bytes)
{
    // The casts come before the shifts because a byte of 0x80 or more shifted by 24 would overflow
    // a signed int.
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Unpacks the packed cells of one pattern; stops when the cells are full or the bytes end.
void UnpackXmPattern(const uint8_t *packed, size_t packed_size, XmCell *cells, size_t cell_count)
{
    size_t in = 0;
    for (size_t cell = 0; cell < cell_count && in < packed_size; ++cell)
    {
        uint8_t fields[5] = {};
        const uint8_t first = packed[in++];
        uint8_t mask = 0x1F;
        int field = 0;
        // A set top bit makes this byte a mask of the fields that follow: 0x90 has only bit 4 set,
        // so one more byte goes into fields[4], and 0x80 alone is an empty cell. Otherwise the
        // byte is itself the first field and the other four follow.
        if (first & 0x80)
        {
            mask = first & 0x1F;
        }
        else
        {
            fields[0] = first;
            mask = 0x1E;
            field = 1;
        }
        for (; field < 5; ++field)
        {
            // A field whose byte lies past the end keeps its 0, so a cut-off cell still gets
            // stored.
            if ((mask & (1 << field)) && in < packed_size)
            {
                fields[field] = packed[in++];
            }
        }
        if (fields[0] > kXmNoteKeyOff)
        {
            fields[0] = 0;
        }
        std::memcpy(&cells[cell], fields, 5);
    }
}

bool IsAllZero(const XmCell *cells, size_t cell_count)
{
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(cells);
    for (size_t i = 0; i < cell_count * sizeof(XmCell); ++i)
    {
        if (bytes[i] != 0)
        {
            return false;
        }
    }
    return true;
}

// An envelope's point count held to 12 and its indexes to the points present.
void HoldXmEnvelope(uint8_t *count, uint8_t *sustain, uint8_t *loop_start, uint8_t *loop_end)
{
    if (*count > kXmEnvelopePoints)
    {
        *count = kXmEnvelopePoints;
    }
    // With no points the last index is 0. A count of 14 becomes 12, and a sustain index of 20 then
    // becomes 11.
    const uint8_t last = *count > 0 ? *count - 1 : 0;
    for (uint8_t *index : {sustain, loop_start, loop_end})
    {
        if (*index > last)
        {
            *index = last;
        }
    }
}

void ReadXmEnvelopePoints(const uint8_t *bytes, XmEnvelopePoint *points)
{
    for (int i = 0; i < kXmEnvelopePoints; ++i)
    {
        points[i].tick_ = ReadLe16(bytes + i * 4);
        points[i].value_ = ReadLe16(bytes + i * 4 + 2);
    }
}

void ReadXmSampleHeader(const uint8_t *bytes, XmSample *sample)
{
    // Lengths are in bytes, for 16-bit samples too. A stored length above 0x7FFFFFFF turns
    // negative here, and LoadXmSampleData then skips the sample.
    sample->length_ = static_cast<int32_t>(ReadLe32(bytes));
    sample->loop_start_ = static_cast<int32_t>(ReadLe32(bytes + 4));
    sample->loop_length_ = static_cast<int32_t>(ReadLe32(bytes + 8));
    sample->volume_ = bytes[12];
    sample->finetune_ = static_cast<int8_t>(bytes[13]);
    sample->type_ = bytes[14];
    sample->panning_ = bytes[15];
    sample->relative_note_ = static_cast<int8_t>(bytes[16]);
    std::memcpy(sample->name_, bytes + 18, 22);
    sample->name_[22] = '\0';
}

// The file stores each value as the difference from the one before, so a running sum restores it
// in place. The sum has to wrap at the sample's width: 8-bit deltas 100, 100 give 100, -56.
void DecodeXmDelta(XmSample *sample)
{
    if (sample->Is16Bit())
    {
        int16_t running = 0;
        uint8_t *bytes = reinterpret_cast<uint8_t *>(sample->MutableBytes());
        for (int32_t i = 0; i < sample->length_ / 2; ++i)
        {
            const uint16_t delta = ReadLe16(bytes + i * 2);
            running = static_cast<int16_t>(running + delta);
            std::memcpy(bytes + i * 2, &running, 2);
        }
        return;
    }
    int8_t running = 0;
    int8_t *bytes = sample->MutableBytes();
    for (int32_t i = 0; i < sample->length_; ++i)
    {
        running = static_cast<int8_t>(running + bytes[i]);
        bytes[i] = running;
    }
}

// Steps 4 and 5 of the load: the header fields, their ranges and the stored values.
bool ReadXmHeader(const uint8_t *header, ModuleReader *reader)
{
    const uint16_t version = ReadLe16(header + 58);
    const uint32_t header_size = ReadLe32(header + 60);
    const uint16_t song_length = ReadLe16(header + 64);
    const uint16_t restart = ReadLe16(header + 66);
    const uint16_t channels = ReadLe16(header + 68);
    const uint16_t pattern_count = ReadLe16(header + 70);
    const uint16_t instrument_count = ReadLe16(header + 72);
    const uint16_t flags = ReadLe16(header + 74);
    const uint16_t speed = ReadLe16(header + 76);
    const uint16_t tempo = ReadLe16(header + 78);
    // Everything is checked before the first field is stored. The sum is 64-bit so that a huge
    // header size can't wrap, and at least one byte has to follow the header.
    if (version < kXmOldestVersion || version > kXmNewestVersion || channels % 2 != 0 ||
        channels < 2 || channels > kXmMaxChannels || pattern_count > kXmMaxPatterns ||
        instrument_count > kXmMaxInstruments ||
        60 + static_cast<uint64_t>(header_size) >= reader->size())
    {
        return false;
    }
    std::memcpy(xm_song.name_, header + 17, 20);
    xm_song.name_[20] = '\0';
    xm_song.channel_count_ = static_cast<uint8_t>(channels);
    xm_song.song_length_ = song_length;
    xm_song.restart_position_ = restart;
    std::memcpy(xm_song.orders_, header + 80, kXmMaxOrders);
    xm_song.version_ = version;
    xm_song.instrument_count_ = instrument_count;
    xm_song.linear_frequencies_ = (flags & 1) != 0;
    SelectXmPeriodTable(xm_song.linear_frequencies_);
    xm_playback.tempo_ = tempo == 0 ? kXmDefaultTempo : tempo;
    xm_playback.speed_ = speed == 0 ? 1 : speed;
    // The header size counts from offset 60: 276 puts the cursor at 336, and a larger value passes
    // over the extra header bytes.
    reader->ReaderSeek(60 + header_size);
    return true;
}

bool LoadXmBody(ModuleReader *reader, int pattern_count)
{
    const int instruments = xm_song.instrument_count_;
    if (xm_song.version_ == kXmNewestVersion)
    {
        if (!LoadXmPatterns(reader, pattern_count))
        {
            return false;
        }
        for (int slot = 1; slot <= instruments; ++slot)
        {
            if (!LoadXmInstrument(reader, slot) || !LoadXmSampleData(reader, slot))
            {
                return false;
            }
        }
        return true;
    }
    // Older versions hold all instrument headers, then the patterns, then all sample data, so the
    // samples need a second pass over the slots, with the lengths kept from the first.
    for (int slot = 1; slot <= instruments; ++slot)
    {
        if (!LoadXmInstrument(reader, slot))
        {
            return false;
        }
    }
    if (!LoadXmPatterns(reader, pattern_count))
    {
        return false;
    }
    for (int slot = 1; slot <= instruments; ++slot)
    {
        if (!LoadXmSampleData(reader, slot))
        {
            return false;
        }
    }
    return true;
}
}  // namespace

bool LoadXmPatterns(ModuleReader *reader, int count)
{
    const bool one_byte_rows = xm_song.version_ == kXmOldestVersion;
    const uint32_t header_bytes = one_byte_rows ? 8 : 9;
    const size_t channels = xm_song.channel_count_;
    std::vector<uint8_t> packed;
    for (int pattern = 0; pattern < count; ++pattern)
    {
        uint8_t header[9] = {};
        if (!reader->ReaderRead(header, header_bytes))
        {
            return false;
        }
        const uint32_t header_length = ReadLe32(header);
        // Version 0x0102 stores the row count less one in a single byte, 63 meaning 64 rows, which
        // makes its header 8 bytes instead of 9; the packed size is the last two bytes in both.
        uint32_t rows = one_byte_rows ? header[5] + 1u : ReadLe16(header + 5);
        const uint16_t packed_size = ReadLe16(header + header_bytes - 2);
        if (header_length > header_bytes)
        {
            reader->ReaderSkip(header_length - header_bytes);
        }
        // Rows beyond 256 would let a tiny file ask for gigabytes of cells.
        rows = rows < 1 ? 1 : (rows > kXmMaxPatternRows ? kXmMaxPatternRows : rows);
        xm_song.pattern_rows_[pattern] = static_cast<uint16_t>(rows);
        // A pattern without data gets no cells; a null entry with kXmEmptyPatternRows rows stands
        // for it.
        if (packed_size == 0)
        {
            xm_song.pattern_rows_[pattern] = kXmEmptyPatternRows;
            continue;
        }
        const size_t cell_count = rows * channels;
        xm_song.patterns_[pattern].reset(new (std::nothrow) XmCell[cell_count]());
        if (!xm_song.patterns_[pattern])
        {
            return false;
        }
        packed.assign(packed_size, 0);
        // A short read is accepted: only the bytes received are unpacked and the remaining cells
        // stay empty.
        const uint32_t got = reader->ReaderReadUpTo(packed.data(), packed_size);
        UnpackXmPattern(packed.data(), got, xm_song.patterns_[pattern].get(), cell_count);
        // A pattern of blank cells is stored like one without data, its row count replaced too,
        // which saves the memory.
        if (IsAllZero(xm_song.patterns_[pattern].get(), cell_count))
        {
            xm_song.patterns_[pattern].reset();
            xm_song.pattern_rows_[pattern] = kXmEmptyPatternRows;
        }
    }
    return true;
}

bool LoadXmInstrument(ModuleReader *reader, int slot)
{
    uint8_t size_bytes[4] = {};
    if (!reader->ReaderRead(size_bytes, 4))
    {
        return false;
    }
    const uint32_t header_size = ReadLe32(size_bytes);
    if (header_size < 4)
    {
        return false;
    }
    // Starts behind the 4-byte size field, so offsets into it are the file's less 4. It is zeroed
    // because a shorter header fills just its front: size 29 reads 25 bytes, enough for the sample
    // count at 23, and the rest stays 0.
    uint8_t header[kXmInstrumentHeaderBytes - 4] = {};
    const uint32_t wanted = header_size - 4 < sizeof(header) ? header_size - 4 : sizeof(header);
    reader->ReaderReadUpTo(header, wanted);
    if (header_size > kXmInstrumentHeaderBytes)
    {
        reader->ReaderSkip(header_size - kXmInstrumentHeaderBytes);
    }
    const uint16_t sample_count = ReadLe16(header + 23);
    if (sample_count > kXmMaxSamples)
    {
        return false;
    }
    // No XmInstrument is created for a slot without samples; LoadXmSampleData recognises it by the
    // null pointer.
    if (sample_count == 0)
    {
        return true;
    }
    XmInstrument *instrument = EnsureXmInstrument(slot);
    if (instrument == nullptr)
    {
        return false;
    }
    std::memcpy(instrument->name_, header, 22);
    instrument->name_[22] = '\0';
    instrument->sample_count_ = sample_count;
    std::memcpy(instrument->key_map_, header + 29, kXmNoteCount);
    ReadXmEnvelopePoints(header + 125, instrument->volume_points_);
    ReadXmEnvelopePoints(header + 173, instrument->pan_points_);
    instrument->volume_point_count_ = header[221];
    instrument->pan_point_count_ = header[222];
    instrument->volume_sustain_ = header[223];
    instrument->volume_loop_start_ = header[224];
    instrument->volume_loop_end_ = header[225];
    instrument->pan_sustain_ = header[226];
    instrument->pan_loop_start_ = header[227];
    instrument->pan_loop_end_ = header[228];
    instrument->volume_type_ = header[229];
    instrument->pan_type_ = header[230];
    instrument->vibrato_type_ = header[231];
    instrument->vibrato_sweep_ = header[232];
    instrument->vibrato_depth_ = header[233];
    instrument->vibrato_rate_ = header[234];
    instrument->fadeout_ = ReadLe16(header + 235);
    instrument->muted_ = header[243] == 1;
    // Has to follow the raw reads above, since the indexes are limited by the corrected count.
    HoldXmEnvelope(&instrument->volume_point_count_, &instrument->volume_sustain_,
                   &instrument->volume_loop_start_, &instrument->volume_loop_end_);
    HoldXmEnvelope(&instrument->pan_point_count_, &instrument->pan_sustain_,
                   &instrument->pan_loop_start_, &instrument->pan_loop_end_);

    uint8_t sample_headers[kXmMaxSamples * kXmSampleHeaderBytes];
    // The headers of all the instrument's samples stand together, ahead of any of its sample data.
    // The limit on sample_count above keeps the read inside the buffer, and a short read fails the
    // load.
    if (!reader->ReaderRead(sample_headers, sample_count * kXmSampleHeaderBytes))
    {
        return false;
    }
    for (int i = 0; i < sample_count; ++i)
    {
        ReadXmSampleHeader(sample_headers + i * kXmSampleHeaderBytes, &instrument->samples_[i]);
    }
    return true;
}

bool LoadXmSampleData(ModuleReader *reader, int slot)
{
    XmInstrument *instrument = xm_song.instruments_[slot].get();
    if (instrument == nullptr)
    {
        return true;
    }
    for (int i = 0; i < instrument->sample_count_; ++i)
    {
        XmSample &sample = instrument->samples_[i];
        if (sample.length_ <= 0)
        {
            continue;
        }
        // No sample takes more bytes than the image still holds.
        if (static_cast<uint32_t>(sample.length_) > reader->remaining())
        {
            sample.length_ = static_cast<int32_t>(reader->remaining());
        }
        if (sample.length_ > 0)
        {
            if (!AllocateXmSampleData(&sample, sample.length_))
            {
                return false;
            }
            reader->ReaderReadUpTo(sample.MutableBytes(), static_cast<uint32_t>(sample.length_));
            DecodeXmDelta(&sample);
        }
        // Runs once the length is final, because cutting it can leave the loop outside the data.
        ClampXmSampleLoop(&sample);
    }
    return true;
}

bool LoadXmModule(const uint8_t *image, size_t length)
{
    // Runs before the image is looked at, so even a null image ends the song held before.
    FreeXmSong();
    xm_song.linear_frequencies_ = false;
    SelectXmPeriodTable(false);
    xm_song.song_loaded_ = false;
    if (image == nullptr || length == 0 || length > UINT32_MAX)
    {
        return false;
    }
    ModuleReader reader(image, static_cast<uint32_t>(length));
    XmInstrument *slot_zero = EnsureXmInstrument(0);
    if (slot_zero == nullptr)
    {
        return FinishXmLoad(false);
    }
    // The file's instruments start at slot 1; slot 0 is created here, its first sample at volume
    // 0.
    slot_zero->samples_[0].volume_ = 0;

    uint8_t header[kXmHeaderBytes];
    if (!reader.ReaderRead(header, kXmHeaderBytes) || reader.at_end())
    {
        return FinishXmLoad(false);
    }
    if (std::memcmp(header, kXmSignature, kXmSignatureLength) != 0)
    {
        // The MOD loader gets the image from its start again, since the signature check has
        // already consumed kXmHeaderBytes.
        reader.ReaderSeek(0);
        return LoadModModule(&reader);
    }
    const uint16_t pattern_count = ReadLe16(header + 70);
    // The order matters: ReadXmHeader rejects a pattern_count above kXmMaxPatterns, and LoadXmBody
    // then never runs with it.
    return FinishXmLoad(ReadXmHeader(header, &reader) && LoadXmBody(&reader, pattern_count));
}
}  // namespace kxp
