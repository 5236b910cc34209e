#include "kxp/module_unpack.h"

#include <cstring>
#include <new>

namespace kxp
{
namespace
{
uint16_t ReadU16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ReadU32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Reads bits least significant first, continuing across bytes. Bits past the end read as zero
// and set `ran_out_`, so a caller can either take the zeros (IT) or end its block (MMCMP).
class LowFirstBitReader
{
public:
    LowFirstBitReader(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    uint32_t ReadBits(int count)
    {
        uint32_t value = 0;
        for (int bit = 0; bit < count; ++bit)
        {
            const size_t byte = bit_position_ >> 3;
            if (byte >= size_)
            {
                ran_out_ = true;
                return value;
            }
            value |= static_cast<uint32_t>((data_[byte] >> (bit_position_ & 7)) & 1) << bit;
            ++bit_position_;
        }
        return value;
    }

    bool ran_out() const { return ran_out_; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t bit_position_ = 0;
    bool ran_out_ = false;
};

// ---------------------------------------------------------------------------------------------
// IT 2.14 block decoding, one decoder for both sample widths.

struct ItCodecShape
{
    int top_width;          // the starting and largest width: 9 or 17
    int value_bits;         // 8 or 16
    int short_change_bits;  // bits of the new width after the escape of widths 1..6
    uint32_t border_mask;   // 0xFF or 0xFFFF
    uint32_t border_gap;    // 4 or 8: the border sits this far below the width's mask
    bool widens_past_top;   // the 8-bit decoder adds one more to a new width of 9 or more
};

constexpr ItCodecShape kIt8Shape = {9, 8, 3, 0xFF, 4, true};
constexpr ItCodecShape kIt16Shape = {17, 16, 4, 0xFFFF, 8, false};

// The width a change code selects: the code's value, plus one when that is at least the
// current width (the current width is never coded).
int NextWidth(uint32_t coded, int width)
{
    return static_cast<int>(coded) < width ? coded : coded + 1;
}

template <typename Value>
void DecompressItBlock(const ItCodecShape &shape, Value *destination, const uint8_t *source,
                       size_t source_bytes, uint32_t count)
{
    LowFirstBitReader bits(source, source_bytes);
    int width = shape.top_width;
    uint32_t sum = 0;
    uint32_t written = 0;
    while (written < count && width >= 1 && width <= shape.top_width)
    {
        const uint32_t v = bits.ReadBits(width);
        if (width <= 6)
        {
            if (v == (1u << (width - 1)))
            {
                width = NextWidth(bits.ReadBits(shape.short_change_bits) + 1, width);
                continue;
            }
        }
        else if (width < shape.top_width)
        {
            const uint32_t border =
                (shape.border_mask >> (shape.top_width - width)) - shape.border_gap;
            if (v > border && v <= border + 2 * shape.border_gap)
            {
                width = NextWidth(v - border, width);
                continue;
            }
        }
        else if (v & (1u << shape.value_bits))
        {
            width = static_cast<int>((v + 1) & 0xFF);
            if (shape.widens_past_top && width >= shape.top_width)
            {
                ++width;
            }
            continue;
        }
        uint32_t delta = v;
        if (width < shape.value_bits)
        {
            const uint32_t sign = 1u << (width - 1);
            delta = (v ^ sign) - sign;  // sign extension from `width` bits
        }
        sum += delta;
        destination[written++] = static_cast<Value>(sum);
    }
    // A width the format cannot reach (0, or past the largest) only comes from damaged data.
    for (; written < count; ++written)
    {
        destination[written] = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// MMCMP

constexpr size_t kMmcmpHeaderFieldsEnd = 22;  // signature, header size .. block-table offset
constexpr uint32_t kMmcmpMinimumHeaderSize = 14;
constexpr size_t kMmcmpBlockHeaderSize = 20;
constexpr size_t kMmcmpSubBlockSize = 8;

enum MmcmpBlockFlag : uint16_t
{
    kMmcmpPacked = 1 << 0,      // bit-packed, else the sub-blocks are stored as they are
    kMmcmpDelta = 1 << 1,       // values accumulate
    kMmcmpSixteenBit = 1 << 2,  // 16-bit values, sub-block sizes still count bytes
    kMmcmpAbsolute = 1 << 9,    // 16-bit values without the 0x8000 offset
};

// The published bit decoder's tables, one row per sample width.
struct MmcmpCodeTable
{
    const uint32_t *command;
    const uint8_t *fetch;
    int width_count;  // 8 or 16 width indexes
    int escape_bits;  // 3 or 4
};

constexpr uint32_t kMmcmp8Commands[8] = {1, 3, 7, 0xF, 0x1E, 0x3C, 0x78, 0xF8};
constexpr uint8_t kMmcmp8Fetch[8] = {3, 3, 3, 3, 2, 1, 0, 0};
constexpr uint32_t kMmcmp16Commands[16] = {0x1,    0x3,    0x7,    0xF,   0x1E,  0x3C,
                                           0x78,   0xF0,   0x1F0,  0x3F0, 0x7F0, 0xFF0,
                                           0x1FF0, 0x3FF0, 0x7FF0, 0xFFF0};
constexpr uint8_t kMmcmp16Fetch[16] = {4, 4, 4, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};

constexpr MmcmpCodeTable kMmcmp8Table = {kMmcmp8Commands, kMmcmp8Fetch, 8, 3};
constexpr MmcmpCodeTable kMmcmp16Table = {kMmcmp16Commands, kMmcmp16Fetch, 16, 4};

struct MmcmpSubBlock
{
    uint32_t position;
    uint32_t size;
};

// One block as its header gives it, with its sub-block list and data still in the image.
struct MmcmpBlock
{
    uint16_t flags = 0;
    uint16_t sub_block_count = 0;
    uint16_t table_entries = 0;
    uint16_t starting_bits = 0;
    const uint8_t *sub_blocks = nullptr;  // sub_block_count × {u32 position, u32 size}
    const uint8_t *table = nullptr;       // the translation table (8-bit blocks)
    const uint8_t *data = nullptr;
    size_t data_size = 0;  // to the end of the image
};

// Where the block's output goes: the sub-blocks in list order, each held to the buffer.
class MmcmpOutput
{
public:
    MmcmpOutput(const MmcmpBlock &block, uint8_t *buffer, uint32_t unpacked_size, int value_bytes)
        : block_(block), buffer_(buffer), unpacked_size_(unpacked_size), value_bytes_(value_bytes)
    {
    }

    // Moves to the next sub-block with room when the current one is full; false when the
    // block is done or its next sub-block does not fit in the unpacked buffer.
    bool HasRoom()
    {
        while (written_ >= values_)
        {
            if (next_sub_block_ >= block_.sub_block_count)
            {
                return false;
            }
            const uint8_t *entry = block_.sub_blocks + kMmcmpSubBlockSize * next_sub_block_++;
            const uint32_t position = ReadU32(entry);
            const uint32_t size = ReadU32(entry + 4);
            if (position > unpacked_size_ || size > unpacked_size_ - position)
            {
                return false;
            }
            target_ = buffer_ + position;
            values_ = size / value_bytes_;
            written_ = 0;
        }
        return true;
    }

    void Put(uint32_t value)
    {
        target_[written_ * value_bytes_] = static_cast<uint8_t>(value);
        if (value_bytes_ == 2)
        {
            target_[written_ * 2 + 1] = static_cast<uint8_t>(value >> 8);
        }
        ++written_;
    }

private:
    const MmcmpBlock &block_;
    uint8_t *buffer_;
    uint32_t unpacked_size_;
    int value_bytes_;
    int next_sub_block_ = 0;
    uint8_t *target_ = nullptr;
    uint32_t values_ = 0;
    uint32_t written_ = 0;
};

// Reads the block header at `offset`; false when the header, its sub-block list or its
// translation table would end past the image.
bool ReadMmcmpBlock(const uint8_t *image, size_t length, uint32_t offset, MmcmpBlock *block)
{
    if (offset > length || length - offset < kMmcmpBlockHeaderSize)
    {
        return false;
    }
    const uint8_t *header = image + offset;
    block->sub_block_count = ReadU16(header + 12);
    block->flags = ReadU16(header + 14);
    block->table_entries = ReadU16(header + 16);
    block->starting_bits = ReadU16(header + 18);
    const size_t lists = kMmcmpSubBlockSize * block->sub_block_count + block->table_entries;
    const size_t data_offset = offset + kMmcmpBlockHeaderSize + lists;
    if (data_offset > length)
    {
        return false;
    }
    block->sub_blocks = header + kMmcmpBlockHeaderSize;
    block->table = block->sub_blocks + kMmcmpSubBlockSize * block->sub_block_count;
    block->data = image + data_offset;
    block->data_size = length - data_offset;
    return true;
}

void CopyStoredMmcmpBlock(const MmcmpBlock &block, MmcmpOutput *output)
{
    size_t read = 0;
    while (output->HasRoom() && read < block.data_size)
    {
        output->Put(block.data[read++]);
    }
}

// The published decoder's steps 1..3 for one code: true with `value` set when a value comes
// out, false after a width change; `ended` is set by the end code or when the bits run out.
bool DecodeMmcmpCode(const MmcmpCodeTable &table, LowFirstBitReader *bits, int *width_index,
                     uint32_t *value, bool *ended)
{
    const int k = *width_index;
    const uint32_t d = bits->ReadBits(k + 1);
    if (d < table.command[k])
    {
        *value = d;
        return true;
    }
    const int fetch = table.fetch[k];
    const uint32_t n = bits->ReadBits(fetch) + ((d - table.command[k]) << fetch);
    if (n != static_cast<uint32_t>(k))
    {
        *width_index = static_cast<int>(n & (table.width_count - 1));
        return false;
    }
    const uint32_t all_ones = (1u << table.escape_bits) - 1;
    const uint32_t g = bits->ReadBits(table.escape_bits);
    if (g == all_ones)
    {
        if (bits->ReadBits(1) != 0)
        {
            *ended = true;
            return false;
        }
        *value = table.width_count == 8 ? 0xFFu : 0xFFFFu;
        return true;
    }
    *value = (table.width_count == 8 ? 0xF8u : 0xFFF0u) + g;
    return true;
}

// An index past the translation table's entries reads on into the image as if the table
// continued there; past the image it gives 0.
uint32_t TranslateMmcmpValue(const MmcmpBlock &block, const uint8_t *image_end, uint32_t value)
{
    return static_cast<size_t>(image_end - block.table) > value ? block.table[value] : 0;
}

void DecodePackedMmcmpBlock(const MmcmpBlock &block, const uint8_t *image_end, MmcmpOutput *output)
{
    const bool sixteen_bit = (block.flags & kMmcmpSixteenBit) != 0;
    const MmcmpCodeTable &table = sixteen_bit ? kMmcmp16Table : kMmcmp8Table;
    if (block.starting_bits >= table.width_count)
    {
        return;  // no code of the format starts there
    }
    LowFirstBitReader bits(block.data, block.data_size);
    int width_index = block.starting_bits;
    uint32_t previous = 0;
    bool ended = false;
    while (output->HasRoom())
    {
        uint32_t value = 0;
        const bool has_value = DecodeMmcmpCode(table, &bits, &width_index, &value, &ended);
        if (ended || bits.ran_out())
        {
            return;
        }
        if (!has_value)
        {
            continue;
        }
        if (sixteen_bit)
        {
            value = (value & 1) ? 0u - ((value + 1) >> 1) : value >> 1;
            if (block.flags & kMmcmpDelta)
            {
                value += previous;
                previous = value;
            }
            else if (!(block.flags & kMmcmpAbsolute))
            {
                value += 0x8000;
            }
            output->Put(value & 0xFFFF);
        }
        else
        {
            value = TranslateMmcmpValue(block, image_end, value);
            if (block.flags & kMmcmpDelta)
            {
                value += previous;
                previous = value;
            }
            output->Put(value & 0xFF);
        }
    }
}
}  // namespace

bool HasMmcmpSignature(const uint8_t *image, size_t length)
{
    return image != nullptr && length >= 8 && ReadU32(image) == kMmcmpSignatureLow &&
           ReadU32(image + 4) == kMmcmpSignatureHigh;
}

bool UnpackMmcmp(const uint8_t *image, size_t length, UnpackedModule *module)
{
    if (!HasMmcmpSignature(image, length) || length < kMmcmpMinimumImage ||
        length < kMmcmpHeaderFieldsEnd)
    {
        return false;
    }
    const uint16_t header_size = ReadU16(image + 8);
    const uint16_t block_count = ReadU16(image + 12);
    const uint32_t unpacked_size = ReadU32(image + 14);
    const uint32_t table_offset = ReadU32(image + 18);
    if (header_size < kMmcmpMinimumHeaderSize || block_count == 0 ||
        unpacked_size < kMmcmpMinimumUnpacked || unpacked_size > kMmcmpMaximumUnpacked ||
        table_offset > length || (length - table_offset) / 4 < block_count)
    {
        return false;
    }
    const size_t buffer_size = (static_cast<size_t>(unpacked_size) + 31) & ~static_cast<size_t>(15);
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[buffer_size]());
    if (!buffer)
    {
        return false;
    }
    for (uint16_t index = 0; index < block_count; ++index)
    {
        MmcmpBlock block;
        if (!ReadMmcmpBlock(image, length, ReadU32(image + table_offset + 4 * index), &block))
        {
            break;  // damage: keep what was unpacked
        }
        const int value_bytes =
            (block.flags & kMmcmpSixteenBit) && (block.flags & kMmcmpPacked) ? 2 : 1;
        MmcmpOutput output(block, buffer.get(), unpacked_size, value_bytes);
        if (block.flags & kMmcmpPacked)
        {
            DecodePackedMmcmpBlock(block, image + length, &output);
        }
        else
        {
            CopyStoredMmcmpBlock(block, &output);
        }
    }
    module->bytes = std::move(buffer);
    module->length = unpacked_size;
    return true;
}

void DecompressIt8(int8_t *destination, const uint8_t *source, size_t source_bytes, uint32_t frames)
{
    DecompressItBlock(kIt8Shape, destination, source, source_bytes, frames);
}

void DecompressIt16(int16_t *destination, const uint8_t *source, size_t source_bytes,
                    uint32_t bytes)
{
    DecompressItBlock(kIt16Shape, destination, source, source_bytes, bytes / 2);
}
}  // namespace kxp
