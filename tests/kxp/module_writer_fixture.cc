/*
 * Builds IT and S3M files in memory from plain descriptions and reads IT packed rows back into
 * cells. WriteIt and WriteS3m push fields in file order through a ByteWriter, leave zeros where
 * offsets belong and patch them once the target's position is known, so an offset still at 0 means
 * that the data is absent. Pattern data comes from the row packers unless the description brings
 * its own bytes. Counts, lengths and flags are written as described without a check against the
 * data, so a test can ask for fields that disagree.
 */
#include <algorithm>
#include <cstring>

#include "kxp/module_packers.h"
#include "kxp/module_writer.h"

namespace kxp_test
{
namespace
{
constexpr int kItChannels = 64;
constexpr uint32_t kItInstrumentBytes = 554;
constexpr uint32_t kMidiConfigBytes = 4896;
// Both limits stand for 32 KiB of unpacked data: 0x8000 one-byte frames or 0x4000 two-byte frames.
constexpr uint32_t kIt8BlockFrames = 0x8000;
constexpr uint32_t kIt16BlockFrames = 0x4000;
constexpr int kS3mRows = 64;

// Appends little-endian fields and fixed-size texts.
class ByteWriter
{
public:
    // The cast keeps the low byte, which lets U16 and U32 pass shifted values without masking:
    // U32(0x12345678) appends 78 56 34 12.
    void U8(uint32_t value) { bytes_.push_back(static_cast<uint8_t>(value)); }
    void U16(uint32_t value)
    {
        U8(value);
        U8(value >> 8);
    }
    void U32(uint32_t value)
    {
        U16(value);
        U16(value >> 16);
    }
    // Shorter text is padded with zeros and longer text is cut. Text that fills the field gets no
    // closing zero, as the four-letter signatures need.
    void Text(const std::string &text, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
        {
            U8(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
        }
    }
    void Append(const std::vector<uint8_t> &more)
    {
        bytes_.insert(bytes_.end(), more.begin(), more.end());
    }
    void Zeros(size_t count) { bytes_.resize(bytes_.size() + count, 0); }
    // The outer modulo keeps an aligned size unchanged: with unit 16, size 35 gets 13 zeros and
    // size 48 gets none instead of 16.
    void AlignTo(size_t unit) { Zeros((unit - bytes_.size() % unit) % unit); }
    // Patches go over placeholder bytes appended earlier, so positions taken after them stay
    // valid.
    void PatchU16(size_t at, uint32_t value) { PutU16(&bytes_, at, static_cast<uint16_t>(value)); }
    void PatchU32(size_t at, uint32_t value) { PutU32(&bytes_, at, value); }
    size_t size() const { return bytes_.size(); }
    std::vector<uint8_t> &bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// One channel of sample values in the file's form: unsigned when asked, 8- or 16-bit.
void AppendRawValues(ByteWriter *out, const std::vector<int32_t> &values, bool sixteen_bit,
                     bool is_signed)
{
    for (int32_t value : values)
    {
        if (!is_signed)
        {
            // The bias moves the signed range to start at 0: 8-bit -128, 0 and 127 become 0, 128
            // and 255. The loop variable is a copy, so the description keeps its signed values.
            value += sixteen_bit ? 0x8000 : 128;
        }
        if (sixteen_bit)
        {
            out->U16(static_cast<uint32_t>(value) & 0xFFFF);
        }
        else
        {
            out->U8(static_cast<uint32_t>(value) & 0xFF);
        }
    }
}

// One channel in IT compressed blocks, each a u16 byte count and the block. With delta (IT
// 2.15) each block holds the differences, which the second integration turns back.
void AppendCompressedValues(ByteWriter *out, const std::vector<int32_t> &values, bool sixteen_bit,
                            bool delta)
{
    // Blocks are cut by frame count and the last one may be short: 70000 8-bit values give blocks
    // of 32768, 32768 and 4464. An empty channel gives no block.
    const uint32_t per_block = sixteen_bit ? kIt16BlockFrames : kIt8BlockFrames;
    for (size_t start = 0; start < values.size(); start += per_block)
    {
        const size_t end = std::min(values.size(), start + per_block);
        std::vector<int32_t> block(values.begin() + start, values.begin() + end);
        if (delta)
        {
            // Runs from the end so that block[i - 1] is still an original value when it is
            // subtracted: 10, 13, 11 becomes 10, 3, -2. The first value stays absolute because the
            // differences start afresh in each block.
            for (size_t i = block.size(); i-- > 1;)
            {
                block[i] -= block[i - 1];
            }
        }
        std::vector<uint8_t> packed;
        if (sixteen_bit)
        {
            std::vector<int16_t> narrow(block.begin(), block.end());
            for (size_t i = 0; i < block.size(); ++i)
            {
                narrow[i] = static_cast<int16_t>(block[i]);
            }
            packed = EncodeIt16(narrow);
        }
        else
        {
            std::vector<int8_t> narrow(block.size());
            for (size_t i = 0; i < block.size(); ++i)
            {
                // A difference may need more than 8 bits, but the narrowing wraps and so does the
                // sum that undoes it: from 127 to -128 is -255, stored as 1, and 127 + 1 wraps
                // back to -128.
                narrow[i] = static_cast<int8_t>(block[i]);
            }
            packed = EncodeIt8(narrow);
        }
        out->U16(static_cast<uint32_t>(packed.size()));
        out->Append(packed);
    }
}

// Takes 82 bytes whatever the number of nodes: 6 bytes of settings, 25 slots of 3 bytes and a
// closing byte. WriteNewInstrument relies on this fixed size.
void WriteEnvelope(ByteWriter *out, const ItEnvelopeData &envelope)
{
    out->U8(envelope.flags);
    // A node_count of 0 or more replaces the real number, so the count can differ from the nodes
    // that follow it.
    out->U8(envelope.node_count >= 0 ? envelope.node_count
                                     : static_cast<int>(envelope.nodes.size()));
    out->U8(envelope.loop_begin);
    out->U8(envelope.loop_end);
    out->U8(envelope.sustain_begin);
    out->U8(envelope.sustain_end);
    // Unused slots are zero and nodes past the 25th are left out. The value goes first as one
    // byte, then the tick as two: {64, 300} becomes 40 2C 01 in hex, and a value of -32 becomes
    // E0.
    for (size_t i = 0; i < 25; ++i)
    {
        const bool given = i < envelope.nodes.size();
        out->U8(given ? envelope.nodes[i].first : 0);
        out->U16(given ? envelope.nodes[i].second : 0);
    }
    out->U8(0);
}

// The fields add up to 554 bytes: 64 up to the note table, 240 for the table, 3 * 82 for the
// envelopes and 4 at the end. There is no padding step here, so a field added or resized shifts
// what a loader reads after it.
void WriteNewInstrument(ByteWriter *out, const ItInstrumentData &in)
{
    out->Text("IMPI", 4);
    out->Text(in.filename, 13);
    out->U8(in.new_note_action);
    out->U8(in.duplicate_check_type);
    out->U8(in.duplicate_check_action);
    out->U16(in.fadeout);
    out->U8(static_cast<uint8_t>(in.pitch_pan_separation));
    out->U8(in.pitch_pan_center);
    out->U8(in.global_volume);
    out->U8(in.default_pan);
    out->U8(in.random_volume);
    out->U8(in.random_pan);
    out->U16(0x0214);  // tracker version
    out->U8(1);        // samples
    out->U8(0);
    out->Text(in.name, 26);
    out->U8(in.filter_cutoff);
    out->U8(in.filter_resonance);
    out->U8(in.midi_channel);
    out->U8(in.midi_program);
    out->U16(in.midi_bank);
    for (const auto &entry : in.note_sample)
    {
        out->U8(entry[0]);
        out->U8(entry[1]);
    }
    WriteEnvelope(out, in.volume);
    WriteEnvelope(out, in.pan);
    WriteEnvelope(out, in.pitch);
    out->Zeros(4);
}

// This layout has room for the volume envelope alone; the pan and pitch envelopes, the filter and
// the MIDI fields of the description are not written. The volume nodes start at byte 504, after 64
// bytes of fields, the 240-byte note table and the 200-byte tick table.
void WriteOldInstrument(ByteWriter *out, const ItInstrumentData &in)
{
    const size_t start = out->size();
    out->Text("IMPI", 4);
    out->Text(in.filename, 13);
    out->U8(in.volume.flags);
    out->U8(in.volume.loop_begin);
    out->U8(in.volume.loop_end);
    out->U8(in.volume.sustain_begin);
    out->U8(in.volume.sustain_end);
    out->Zeros(2);
    out->U16(in.fadeout);
    out->U8(in.new_note_action);
    out->U8(in.duplicate_check_type);
    out->U16(0x0100);  // tracker version
    out->U8(1);        // samples
    out->U8(0);
    out->Text(in.name, 26);
    out->Zeros(6);
    for (const auto &entry : in.note_sample)
    {
        out->U8(entry[0]);
        out->U8(entry[1]);
    }
    out->Zeros(200);  // the old per-tick envelope table
    for (const auto &node : in.volume.nodes)
    {
        // The value sits in the high byte, so the little-endian word puts the tick first: {64, 10}
        // is 0x400A, stored as 0A 40. Ticks here have one byte, against two in the new layout.
        out->U16(((node.first & 0xFF) << 8) | (node.second & 0xFF));
    }
    // The end mark is needed when slots are left over; 25 nodes fill the remaining 50 bytes
    // exactly and leave no room for it.
    if (in.volume.nodes.size() < 25)
    {
        out->U16(0xFFFF);
    }
    // Fills up to 554 bytes: two nodes and the end mark stop at 510, so 44 zeros follow. The min
    // keeps the unsigned subtraction from wrapping when more than 25 nodes have already passed
    // that size.
    out->Zeros(start + kItInstrumentBytes -
               std::min<size_t>(out->size(), start + kItInstrumentBytes));
}

// An explicit length of 0 counts as given; a negative one falls back to the left channel. The
// result is in frames per channel, so the right channel does not add to it.
int64_t SampleFrames(const std::vector<int32_t> &left, int64_t length)
{
    return length >= 0 ? length : static_cast<int64_t>(left.size());
}

// The header is 80 bytes, with the data offset at byte 72. WriteIt patches that position, so the
// fields before it must keep their sizes.
void WriteSampleHeader(ByteWriter *out, const ItSampleData &in, uint32_t data_offset)
{
    uint8_t flags = in.flags;
    if (!in.left.empty())
    {
        // Marks the sample as having data. The 16-bit, stereo and compressed bits are not derived
        // from the values and must come from the description.
        flags |= 1;
    }
    out->Text("IMPS", 4);
    out->Text(in.filename, 13);
    out->U8(in.global_volume);
    out->U8(flags);
    out->U8(in.volume);
    out->Text(in.name, 26);
    out->U8(in.convert);
    out->U8(in.default_pan);
    out->U32(static_cast<uint32_t>(SampleFrames(in.left, in.length)));
    out->U32(in.loop_begin);
    out->U32(in.loop_end);
    out->U32(in.c5_speed);
    out->U32(in.sustain_loop_begin);
    out->U32(in.sustain_loop_end);
    out->U32(data_offset);
    for (const uint8_t byte : in.vibrato)
    {
        out->U8(byte);
    }
}

void WriteSampleValues(ByteWriter *out, const ItSampleData &in)
{
    const bool sixteen_bit = (in.flags & 2) != 0;
    // Channels are stored one after the other, not interleaved. The right one is written whenever
    // it has values, whatever the stereo flag says.
    for (const std::vector<int32_t> *channel : {&in.left, &in.right})
    {
        if (channel->empty())
        {
            continue;
        }
        // For compressed data the convert byte decides about delta (bit 2); for raw data it
        // decides about the sign (bit 0).
        if (in.flags & 8)
        {
            AppendCompressedValues(out, *channel, sixteen_bit, (in.convert & 4) != 0);
        }
        else
        {
            AppendRawValues(out, *channel, sixteen_bit, (in.convert & 1) != 0);
        }
    }
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Pattern cells.

ItGrid EmptyItGrid(int rows)
{
    return ItGrid(rows, std::vector<ItCell>(kItChannels));
}

// Traced for {60, 1, 64, 0, 0} on channel 0 in three successive rows: the first gives 81 07 3C 01
// 40 in hex, the second has the same values and gives 81 70 with reuse bits, the third has the
// same mask too and gives just 01. A 0 byte ends each row. Each grid row must hold 64 cells.
std::vector<uint8_t> PackItRows(const ItGrid &grid)
{
    std::vector<uint8_t> data;
    int last_mask[kItChannels];
    // No real mask is -1, so a channel's first cell is sure to write its mask. The -1 values in
    // the cell memory likewise force the first note, instrument, volume and command to be written
    // out.
    std::fill(last_mask, last_mask + kItChannels, -1);
    ItCell last[kItChannels];
    int last_command[kItChannels];  // command << 8 | parameter
    for (int channel = 0; channel < kItChannels; ++channel)
    {
        last[channel] = ItCell{-1, -1, -1, -1, -1};
        last_command[channel] = -1;
    }
    for (const std::vector<ItCell> &row : grid)
    {
        for (int channel = 0; channel < kItChannels; ++channel)
        {
            const ItCell &cell = row[channel];
            ItCell &memory = last[channel];
            int mask = 0;
            // Sets one of two bits for a present field: the low one when its bytes follow, the one
            // four places higher when the reader should repeat the channel's last value.
            auto field = [&mask](int value, int *remembered, int value_bit, int reuse_bit)
            {
                mask |= value == *remembered ? reuse_bit : value_bit;
                *remembered = value;
            };
            if (cell.note != 253)
            {
                field(cell.note, &memory.note, 1, 16);
            }
            if (cell.instrument != 0)
            {
                field(cell.instrument, &memory.instrument, 2, 32);
            }
            if (cell.volume != 255)
            {
                field(cell.volume, &memory.volume, 4, 64);
            }
            // Command and parameter share one mask bit, so they are compared as a single number; a
            // change in either writes both. A parameter without a command still counts as present.
            if (cell.command != 0 || cell.parameter != 0)
            {
                field(cell.command << 8 | cell.parameter, &last_command[channel], 8, 128);
            }
            // An empty cell leaves no bytes and does not touch the channel's remembered mask or
            // values, so reuse works across gaps.
            if (mask == 0)
            {
                continue;
            }
            if (mask != last_mask[channel])
            {
                // Channels are stored from 1 because a 0 byte ends the row. Bit 7 announces that a
                // new mask byte follows.
                data.push_back(static_cast<uint8_t>((channel + 1) | 128));
                data.push_back(static_cast<uint8_t>(mask));
                last_mask[channel] = mask;
            }
            else
            {
                data.push_back(static_cast<uint8_t>(channel + 1));
            }
            if (mask & 1)
            {
                data.push_back(static_cast<uint8_t>(cell.note));
            }
            if (mask & 2)
            {
                data.push_back(static_cast<uint8_t>(cell.instrument));
            }
            if (mask & 4)
            {
                data.push_back(static_cast<uint8_t>(cell.volume));
            }
            if (mask & 8)
            {
                data.push_back(static_cast<uint8_t>(cell.command));
                data.push_back(static_cast<uint8_t>(cell.parameter));
            }
        }
        data.push_back(0);
    }
    return data;
}

// Keeps a mask and the last values for each channel across rows, mirroring the memory in
// PackItRows. Data that ends early leaves the remaining rows empty.
ItGrid ReadItRows(const std::vector<uint8_t> &data, int rows)
{
    ItGrid grid = EmptyItGrid(rows);
    int last_mask[kItChannels] = {};
    ItCell last[kItChannels];
    size_t at = 0;
    // Reading past the end yields 0, so a cell cut short gets zeros for its missing bytes instead
    // of an access outside the data.
    auto next = [&data, &at]() { return at < data.size() ? data[at++] : 0; };
    for (int row = 0; row < rows; ++row)
    {
        while (at < data.size())
        {
            const int what = next();
            if (what == 0)
            {
                break;
            }
            // Undoes the 1-based number and drops bit 7 in one step: 0x81 gives channel 0 and 0xC0
            // gives channel 63.
            const int channel = (what - 1) & 63;
            if (what & 128)
            {
                last_mask[channel] = next();
            }
            const int mask = last_mask[channel];
            ItCell &cell = grid[row][channel];
            ItCell &memory = last[channel];
            // New values go into the channel's memory first, and the cell is then filled from that
            // memory, so fresh and reused fields take the same path below.
            if (mask & 1)
            {
                memory.note = next();
            }
            if (mask & 2)
            {
                memory.instrument = next();
            }
            if (mask & 4)
            {
                memory.volume = next();
            }
            if (mask & 8)
            {
                memory.command = next();
                memory.parameter = next();
            }
            if (mask & (1 | 16))
            {
                cell.note = memory.note;
            }
            if (mask & (2 | 32))
            {
                cell.instrument = memory.instrument;
            }
            if (mask & (4 | 64))
            {
                cell.volume = memory.volume;
            }
            if (mask & (8 | 128))
            {
                cell.command = memory.command;
                cell.parameter = memory.parameter;
            }
        }
    }
    return grid;
}

// S3M rows have no memory between cells, so each cell carries its fields in full. For example,
// note 0x40, instrument 1 and volume 64 on channel 0 without a command give 60 40 01 40 in hex.
std::vector<uint8_t> PackS3mRows(const std::vector<S3mCell> &cells, int rows)
{
    std::vector<uint8_t> data;
    size_t next = 0;
    for (int row = 0; row < rows; ++row)
    {
        // A single index walks the list once, so cells must be sorted by row. A cell whose row has
        // already passed stops the index, and nothing after it is written; rows at or beyond the
        // limit are left out too.
        for (; next < cells.size() && cells[next].row == row; ++next)
        {
            const S3mCell &c = cells[next];
            // The channel takes the low five bits, so it must be 0..31. A cell on channel 0 needs
            // at least one of the three parts, since a byte of 0 ends the row.
            uint8_t what = static_cast<uint8_t>(c.channel);
            what |= c.note >= 0 ? 32 : 0;
            what |= c.volume >= 0 ? 64 : 0;
            what |= c.command >= 0 ? 128 : 0;
            data.push_back(what);
            if (c.note >= 0)
            {
                data.push_back(static_cast<uint8_t>(c.note));
                data.push_back(static_cast<uint8_t>(c.instrument));
            }
            if (c.volume >= 0)
            {
                data.push_back(static_cast<uint8_t>(c.volume));
            }
            if (c.command >= 0)
            {
                data.push_back(static_cast<uint8_t>(c.command));
                data.push_back(static_cast<uint8_t>(c.parameter));
            }
        }
        data.push_back(0);
    }
    return data;
}

// ---------------------------------------------------------------------------------------------
// IT files.

ItInstrumentData::ItInstrumentData()
{
    // The table has no default initializer, so it must be filled here; an instrument then plays
    // sample 1 at the note pressed.
    for (int note = 0; note < 120; ++note)
    {
        note_sample[note][0] = static_cast<uint8_t>(note);
        note_sample[note][1] = 1;
    }
}

ItSongData::ItSongData()
{
    // 32 is the centre of the IT pan range 0..64, and 64 is full channel volume.
    std::fill(channel_pan, channel_pan + 64, 32);
    std::fill(channel_volume, channel_volume + 64, 64);
}

// The order is header, orders, offset table, edit history, MIDI configuration, message,
// instruments, sample headers, sample values and patterns. The fixed header takes 192 bytes, so
// the orders start there and the offset table follows directly after them.
std::vector<uint8_t> WriteIt(const ItSongData &song)
{
    ByteWriter out;
    uint16_t special = 0;
    special |= song.message.empty() ? 0 : 1;
    special |= song.edit_history >= 0 ? 2 : 0;
    special |= song.midi.empty() ? 0 : 8;
    out.Text("IMPM", 4);
    out.Text(song.name, 26);
    out.U16(0x1004);  // pattern row highlight
    out.U16(static_cast<uint32_t>(song.orders.size()));
    out.U16(static_cast<uint32_t>(song.instruments.size()));
    out.U16(static_cast<uint32_t>(song.samples.size()));
    out.U16(static_cast<uint32_t>(song.patterns.size()));
    out.U16(song.created_with);
    out.U16(song.compatible_with);
    out.U16(song.flags);
    out.U16(special);
    out.U8(song.global_volume);
    out.U8(song.mix_volume);
    out.U8(song.initial_speed);
    out.U8(song.initial_tempo);
    out.U8(song.pan_separation);
    out.U8(0);  // pitch wheel depth
    out.U16(static_cast<uint32_t>(song.message.size()));
    // The message's position depends on blocks of variable size written later, so its offset is
    // patched then and stays 0 without a message.
    const size_t message_offset_at = out.size();
    out.U32(0);
    out.U32(0);  // reserved
    for (const uint8_t pan : song.channel_pan)
    {
        out.U8(pan);
    }
    for (const uint8_t volume : song.channel_volume)
    {
        out.U8(volume);
    }
    out.Append(song.orders);
    const size_t tables = out.size();
    // One table holds the 4-byte offsets of instruments, samples and patterns in that order. Its
    // size must be reserved now because everything after it moves with it.
    out.Zeros(4 * (song.instruments.size() + song.samples.size() + song.patterns.size()));
    if (song.edit_history >= 0)
    {
        // Zero entries still write the count word, unlike -1, which leaves out the block and its
        // special bit. Neither this block nor the MIDI configuration gets an offset in the header;
        // they are found by their place after the table, so their order matters.
        out.U16(static_cast<uint32_t>(song.edit_history));
        out.Zeros(8 * static_cast<size_t>(song.edit_history));
    }
    if (!song.midi.empty())
    {
        std::vector<uint8_t> midi = song.midi;
        // A shorter configuration is filled with zeros and a longer one is cut, so what follows
        // starts where a loader expects it.
        midi.resize(kMidiConfigBytes, 0);
        out.Append(midi);
    }
    if (!song.message.empty())
    {
        out.PatchU32(message_offset_at, static_cast<uint32_t>(out.size()));
        out.Text(song.message, song.message.size());
    }
    // A single cursor runs through the table across the three loops below, so these must stay in
    // the order instruments, samples, patterns.
    size_t table_entry = tables;
    for (const ItInstrumentData &instrument : song.instruments)
    {
        out.PatchU32(table_entry, static_cast<uint32_t>(out.size()));
        table_entry += 4;
        if (song.compatible_with >= 0x200)
        {
            WriteNewInstrument(&out, instrument);
        }
        else
        {
            WriteOldInstrument(&out, instrument);
        }
    }
    std::vector<size_t> data_offset_at;
    for (const ItSampleData &sample : song.samples)
    {
        out.PatchU32(table_entry, static_cast<uint32_t>(out.size()));
        table_entry += 4;
        // Byte 72 of the coming header is its data offset. It is remembered because the values are
        // written after the last sample header.
        data_offset_at.push_back(out.size() + 72);
        WriteSampleHeader(&out, sample, 0);
    }
    for (size_t i = 0; i < song.samples.size(); ++i)
    {
        // A sample without left values keeps data offset 0, even if it has a right channel.
        if (song.samples[i].left.empty())
        {
            continue;
        }
        out.PatchU32(data_offset_at[i], static_cast<uint32_t>(out.size()));
        WriteSampleValues(&out, song.samples[i]);
    }
    for (const ItPatternData &pattern : song.patterns)
    {
        if (pattern.present)
        {
            out.PatchU32(table_entry, static_cast<uint32_t>(out.size()));
            // Ready-made bytes win over the grid. pattern.rows goes into the header as given and
            // is not compared with the number of rows packed.
            const std::vector<uint8_t> packed =
                pattern.packed.empty() ? PackItRows(pattern.grid) : pattern.packed;
            out.U16(static_cast<uint32_t>(packed.size()));
            out.U16(static_cast<uint32_t>(pattern.rows));
            out.Zeros(4);
            out.Append(packed);
        }
        // The cursor moves on for absent patterns too; otherwise the offsets of later patterns
        // would land in the wrong entries.
        table_entry += 4;
    }
    return out.bytes();
}

// ---------------------------------------------------------------------------------------------
// S3M files.

S3mSongData::S3mSongData()
{
    // Channels 0..15 get their own number as setting and 16..31 get 255, which marks a channel as
    // unused.
    for (int i = 0; i < 32; ++i)
    {
        channel_settings[i] =
            i < 8 ? static_cast<uint8_t>(i) : static_cast<uint8_t>(i < 16 ? i : 255);
        default_pans[i] = 0;
    }
}

// The header with its channel settings takes 96 bytes, then come the orders, both pointer tables,
// the optional pan table, sample headers, sample values and patterns. Pointers count 16-byte
// paragraphs, so whatever they name must be aligned first. The 16-bit ones for sample headers and
// patterns reach up to offset 0xFFFF * 16 = 1048560.
std::vector<uint8_t> WriteS3m(const S3mSongData &song)
{
    ByteWriter out;
    out.Text(song.name, 28);
    out.U8(0x1A);
    out.U8(16);  // module type
    out.Zeros(2);
    out.U16(static_cast<uint32_t>(song.orders.size()));
    out.U16(static_cast<uint32_t>(song.samples.size()));
    out.U16(static_cast<uint32_t>(song.patterns.size()));
    out.U16(song.flags);
    out.U16(0x1320);  // created with
    // This declares the sample form for the whole file and must agree with the unsigned values
    // that AppendRawValues is asked for below.
    out.U16(2);       // unsigned samples
    out.Text("SCRM", 4);
    out.U8(song.global_volume);
    out.U8(song.initial_speed);
    out.U8(song.initial_tempo);
    out.U8(song.master_volume);
    out.U8(0);  // ultra-click removal
    out.U8(song.default_pan_byte);
    out.Zeros(10);
    for (const uint8_t setting : song.channel_settings)
    {
        out.U8(setting);
    }
    out.Append(song.orders);
    const size_t sample_pointers = out.size();
    out.Zeros(2 * song.samples.size());
    const size_t pattern_pointers = out.size();
    out.Zeros(2 * song.patterns.size());
    if (song.default_pan_byte == 252)
    {
        for (const uint8_t pan : song.default_pans)
        {
            out.U8(pan);
        }
    }
    std::vector<size_t> segment_at;
    for (size_t i = 0; i < song.samples.size(); ++i)
    {
        const S3mSampleData &sample = song.samples[i];
        out.AlignTo(16);
        out.PatchU16(sample_pointers + 2 * i, static_cast<uint32_t>(out.size() / 16));
        out.U8(sample.type);
        out.Text(sample.filename, 12);
        // The three-byte data pointer starts here, at byte 13 of the 80-byte sample header, and is
        // filled in once the values have a place.
        segment_at.push_back(out.size());
        out.Zeros(3);
        out.U32(static_cast<uint32_t>(SampleFrames(sample.left, sample.length)));
        out.U32(sample.loop_begin);
        out.U32(sample.loop_end);
        out.U8(sample.volume);
        out.Zeros(2);
        out.U8(sample.flags);
        out.U32(sample.c2_speed);
        out.Zeros(12);
        out.Text(sample.name, 28);
        out.Text("SCRS", 4);
    }
    for (size_t i = 0; i < song.samples.size(); ++i)
    {
        const S3mSampleData &sample = song.samples[i];
        if (sample.left.empty())
        {
            continue;
        }
        out.AlignTo(16);
        const uint32_t paragraph = static_cast<uint32_t>(out.size() / 16);
        // The 24-bit paragraph is stored with its high byte first and the low word after it in
        // little-endian order: 0x012345 becomes 01 45 23.
        out.bytes()[segment_at[i]] = static_cast<uint8_t>(paragraph >> 16);
        out.PatchU16(segment_at[i] + 1, paragraph & 0xFFFF);
        for (const std::vector<int32_t> *channel : {&sample.left, &sample.right})
        {
            // Left values come first, then right; an empty right channel adds nothing. Flag 4
            // decides the width, while the stereo flag must be set in the description.
            AppendRawValues(&out, *channel, (sample.flags & 4) != 0, false);
        }
    }
    for (size_t i = 0; i < song.patterns.size(); ++i)
    {
        const S3mPatternData &pattern = song.patterns[i];
        if (!pattern.present)
        {
            continue;
        }
        out.AlignTo(16);
        out.PatchU16(pattern_pointers + 2 * i, static_cast<uint32_t>(out.size() / 16));
        const std::vector<uint8_t> packed =
            pattern.packed.empty() ? PackS3mRows(pattern.cells, kS3mRows) : pattern.packed;
        // The length word counts itself, hence the 2 added to the packed size.
        out.U16(static_cast<uint32_t>(packed.size() + 2));
        out.Append(packed);
    }
    return out.bytes();
}

// ---------------------------------------------------------------------------------------------
// Songs for the replayer, and MMCMP copies.

namespace
{
// 64 frames of a rising 8-bit ramp.
std::vector<int32_t> PlayableSampleValues()
{
    std::vector<int32_t> values(64);
    for (size_t i = 0; i < values.size(); ++i)
    {
        // Runs from -128 to 63 * 4 - 128 = 124. The cast comes before the subtraction because i is
        // unsigned and would wrap below zero.
        values[i] = static_cast<int32_t>(i * 4) - 128;
    }
    return values;
}
}  // namespace

// The default flags leave instrument mode off and no instruments are added, so the cell's
// instrument number selects sample 1 directly. The orders are stored as given, so the caller
// includes the end mark.
ItSongData PlayableItSong(const std::vector<int> &pattern_rows, const std::vector<uint8_t> &orders)
{
    ItSongData song;
    song.orders = orders;
    ItSampleData sample;
    sample.left = PlayableSampleValues();
    song.samples.push_back(sample);
    for (const int rows : pattern_rows)
    {
        ItPatternData pattern;
        pattern.rows = rows;
        pattern.grid = EmptyItGrid(rows);
        // Needs at least one row in each pattern. The cell is note 60 with sample 1 at volume 64
        // and no command.
        pattern.grid[0][0] = ItCell{60, 1, 64, 0, 0};
        song.patterns.push_back(pattern);
    }
    return song;
}

S3mSongData PlayableS3mSong(int patterns, const std::vector<uint8_t> &orders)
{
    S3mSongData song;
    song.orders = orders;
    S3mSampleData sample;
    sample.left = PlayableSampleValues();
    song.samples.push_back(sample);
    for (int i = 0; i < patterns; ++i)
    {
        S3mPatternData pattern;
        // Note 0x40 holds the octave in the high nibble and the semitone in the low one, so this
        // is C of octave 4. The -1 leaves out the command bytes.
        pattern.cells = {{0, 0, 0x40, 1, 64, -1, 0}};
        song.patterns.push_back(pattern);
    }
    return song;
}

std::vector<uint8_t> PackWithMmcmp(const std::vector<uint8_t> &module)
{
    // With an odd size the extra byte goes to the stored block: 7 bytes split into 3 packed and 4
    // stored. The two ranges meet at half, so together they cover the module without a gap or
    // overlap.
    const uint32_t half = static_cast<uint32_t>(module.size() / 2);
    PackBlock packed;
    packed.flags = kPackPacked;
    packed.starting_bits = 7;
    packed.table = ScrambledTable();
    packed.sub_blocks = {{0, half}};
    PackBlock stored;
    stored.sub_blocks = {{half, static_cast<uint32_t>(module.size()) - half}};
    return PackMmcmp(module, {packed, stored}).bytes;
}
}  // namespace kxp_test
