/*
 * Builds compressed sample blocks and MMCMP images in memory for decoders to be tested on.
 * EncodeIt8 and EncodeIt16 widen their samples and hand EncodeIt the constants of their format; it
 * codes deltas and switches widths on the way. PackMmcmp lays out the header and block table, then
 * appends each block with the data PackMmcmpData makes for it. Both coders keep a current width
 * that switch codes change, so codes have meaning only in the order written. Callers must pass
 * sub-blocks that lie inside the module.
 */
#include "kxp/module_packers.h"

namespace kxp_test
{
// Write(0x107, 9) on an empty writer gives the bytes 0x07 and 0x01. Bits of value above count are
// ignored, count 0 writes nothing, and count must not exceed 32.
void BitWriter::Write(uint32_t value, int count)
{
    for (int bit = 0; bit < count; ++bit)
    {
        // Zero means no byte yet or a full last one. New bytes start at 0 because the OR below can
        // only set bits.
        if (used_bits_ == 0)
        {
            bytes_.push_back(0);
        }
        bytes_.back() |= static_cast<uint8_t>(((value >> bit) & 1) << used_bits_);
        used_bits_ = (used_bits_ + 1) & 7;
    }
}

void PutU16(std::vector<uint8_t> *bytes, size_t offset, uint16_t value)
{
    (*bytes)[offset] = value & 0xFF;
    (*bytes)[offset + 1] = value >> 8;
}

void PutU32(std::vector<uint8_t> *bytes, size_t offset, uint32_t value)
{
    PutU16(bytes, offset, value & 0xFFFF);
    PutU16(bytes, offset + 2, value >> 16);
}

namespace
{
// IT 2.14 widths. top: 9 or 17; gap: 4 or 8; change bits 3 or 4; value bits 8 or 16.
struct ItShape
{
    int top;
    int gap;
    int change_bits;
    int value_bits;
};

// The range of deltas a width can carry without meeting one of its change codes.
bool ItWidthHolds(const ItShape &shape, int width, int32_t delta)
{
    // A change at the top width has a bit of its own, so any delta fits, which also ends the
    // search in EncodeIt.
    if (width == shape.top)
    {
        return true;
    }
    const int32_t half = 1 << (width - 1);
    if (width <= 6)
    {
        // -half is left out because its bit pattern announces a change; width 1 therefore carries
        // only 0.
        return delta >= -(half - 1) && delta <= half - 1;
    }
    // Width 8 in the 8-bit shape holds -124..123, which leaves codes 124..131 to name the eight
    // other widths.
    return delta >= -half + shape.gap && delta <= half - shape.gap - 1;
}

void WriteItWidthChange(const ItShape &shape, int from, int to, BitWriter *bits)
{
    const int code = to < from ? to : to - 1;  // the current width is never coded
    if (from <= 6)
    {
        bits->Write(1u << (from - 1), from);
        bits->Write(code - 1, shape.change_bits);
    }
    else if (from < shape.top)
    {
        // From width 8 in the 8-bit shape the border is 127 - 4 = 123: width 1 is written as 124,
        // and width 9, whose code is 8, as 131.
        const uint32_t border = (1u << (from - 1)) - 1 - shape.gap;
        bits->Write(border + code, from);
    }
    else
    {
        // Names the new width less one, without skipping the current width: 9 to 8 writes 0x107.
        bits->Write((1u << shape.value_bits) | ((to - 1) & 0xFF), from);
    }
}

std::vector<uint8_t> EncodeIt(const ItShape &shape, const std::vector<int32_t> &values,
                              std::vector<int> *widths)
{
    BitWriter bits;
    int width = shape.top;
    int32_t previous = 0;
    const int32_t wrap = 1 << shape.value_bits;
    for (const int32_t value : values)
    {
        // Deltas wrap at the sample size, so 8-bit 100 to -100 is -200 & 0xFF = 56.
        int32_t delta = (value - previous) & (wrap - 1);
        if (delta >= wrap / 2)
        {
            delta -= wrap;
        }
        previous = value;
        int wanted = 1;
        while (!ItWidthHolds(shape, wanted, delta))
        {
            ++wanted;
        }
        if (wanted != width)
        {
            WriteItWidthChange(shape, width, wanted, &bits);
            width = wanted;
        }
        if (widths)
        {
            widths->push_back(width);
        }
        // At the top width the extra bit must stay clear, or the value would read as a change: an
        // 8-bit delta of -1 goes out as 0x0FF in 9 bits.
        const int value_width = width == shape.top ? shape.value_bits : width;
        bits.Write(static_cast<uint32_t>(delta) & ((1u << value_width) - 1), width);
    }
    return bits.bytes();
}

// MMCMP codes.
struct MmcmpShape
{
    // Entry k is the first code of width k + 1 that is not a plain value.
    const uint32_t *command;
    const uint8_t *fetch;
    int escape_bits;
    uint32_t escape_base;  // 0xF8 or 0xFFF0
    uint32_t escape_all;   // 0xFF or 0xFFFF
};

constexpr uint32_t kCommands8[8] = {1, 3, 7, 0xF, 0x1E, 0x3C, 0x78, 0xF8};
// Extra bits after the command let each width name all 8 indices: index 4 has two codes, 0x1E and
// 0x1F, times the four values of 2 bits.
constexpr uint8_t kFetch8[8] = {3, 3, 3, 3, 2, 1, 0, 0};
constexpr uint32_t kCommands16[16] = {0x1,   0x3,   0x7,   0xF,   0x1E,   0x3C,   0x78,   0xF0,
                                      0x1F0, 0x3F0, 0x7F0, 0xFF0, 0x1FF0, 0x3FF0, 0x7FF0, 0xFFF0};
constexpr uint8_t kFetch16[16] = {4, 4, 4, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr MmcmpShape kShape8 = {kCommands8, kFetch8, 3, 0xF8, 0xFF};
constexpr MmcmpShape kShape16 = {kCommands16, kFetch16, 4, 0xFFF0, 0xFFFF};

void WriteMmcmpSwitch(const MmcmpShape &shape, int k, int n, BitWriter *bits)
{
    const int fetch = shape.fetch[k];
    bits->Write(shape.command[k] + (n >> fetch), k + 1);
    bits->Write(n & ((1 << fetch) - 1), fetch);
}

// Codes a value 0..escape_all, switching to the smallest width that holds it directly.
void WriteMmcmpValue(const MmcmpShape &shape, uint32_t value, int *k, BitWriter *bits)
{
    // No width holds these directly, so a switch to the current index acts as an escape and the
    // distance from the base follows: 0xFC gives 4. The all-ones pattern serves both escape_all
    // and the end code, and one more bit, 0 here, tells them apart.
    if (value >= shape.escape_base)
    {
        WriteMmcmpSwitch(shape, *k, *k, bits);
        if (value == shape.escape_all)
        {
            bits->Write((1u << shape.escape_bits) - 1, shape.escape_bits);
            bits->Write(0, 1);
        }
        else
        {
            bits->Write(value - shape.escape_base, shape.escape_bits);
        }
        return;
    }
    int wanted = 0;
    // The last command equals escape_base, so the search stops inside the table; value 5 stops at
    // index 2, three bits.
    while (value >= shape.command[wanted])
    {
        ++wanted;
    }
    if (wanted != *k)
    {
        WriteMmcmpSwitch(shape, *k, wanted, bits);
        *k = wanted;
    }
    bits->Write(value, *k + 1);
}

std::vector<uint8_t> PackMmcmpData(const std::vector<uint8_t> &module, const PackBlock &block)
{
    if (!(block.flags & kPackPacked))
    {
        std::vector<uint8_t> data;
        for (const PackSubBlock &sub : block.sub_blocks)
        {
            data.insert(data.end(), module.begin() + sub.position,
                        module.begin() + sub.position + sub.size);
        }
        return data;
    }
    const bool sixteen = (block.flags & kPackSixteenBit) != 0;
    const MmcmpShape &shape = sixteen ? kShape16 : kShape8;
    BitWriter bits;
    int k = block.starting_bits;
    if (block.end_code_first)
    {
        WriteMmcmpSwitch(shape, k, k, &bits);
        bits.Write((1u << shape.escape_bits) - 1, shape.escape_bits);
        bits.Write(1, 1);
        return bits.bytes();
    }
    // The codes are table indices, so each wanted byte is looked up backwards; an 8-bit packed
    // block needs a full permutation.
    std::vector<int> inverse(256);
    for (int i = 0; i < static_cast<int>(block.table.size()); ++i)
    {
        inverse[block.table[i]] = i;
    }
    // Carried from one sub-block to the next in list order, whatever their positions in the
    // module.
    uint32_t previous = 0;
    for (const PackSubBlock &sub : block.sub_blocks)
    {
        if (!sixteen)
        {
            for (uint32_t i = 0; i < sub.size; ++i)
            {
                const uint32_t out = module[sub.position + i];
                const uint32_t wanted = block.flags & kPackDelta ? (out - previous) & 0xFF : out;
                previous = out;
                WriteMmcmpValue(shape, inverse[wanted], &k, &bits);
            }
            continue;
        }
        for (uint32_t i = 0; i + 1 < sub.size; i += 2)
        {
            const uint32_t out = module[sub.position + i] | (module[sub.position + i + 1] << 8);
            uint32_t signed_value = out;
            if (block.flags & kPackDelta)
            {
                signed_value = out - previous;
            }
            else if (!(block.flags & kPackAbsolute))
            {
                signed_value = out - 0x8000;
            }
            previous = out;
            const int32_t s = static_cast<int16_t>(signed_value & 0xFFFF);
            // Small magnitudes get small codes: 0, -1 and 1 become 0, 1 and 2, while -0x8000
            // becomes 0xFFFF, which needs the escape.
            const uint32_t zigzag = s >= 0 ? 2 * s : -2 * s - 1;
            WriteMmcmpValue(shape, zigzag, &k, &bits);
        }
    }
    return bits.bytes();
}
}  // namespace

std::vector<uint8_t> EncodeIt8(const std::vector<int8_t> &values, std::vector<int> *widths)
{
    return EncodeIt({9, 4, 3, 8}, std::vector<int32_t>(values.begin(), values.end()), widths);
}

std::vector<uint8_t> EncodeIt16(const std::vector<int16_t> &values, std::vector<int> *widths)
{
    return EncodeIt({17, 8, 4, 16}, std::vector<int32_t>(values.begin(), values.end()), widths);
}

std::vector<uint8_t> ScrambledTable()
{
    std::vector<uint8_t> table(256);
    for (int i = 0; i < 256; ++i)
    {
        // 167 is odd, so it shares no factor with 256 and no value repeats.
        table[i] = static_cast<uint8_t>(i * 167 + 13);
    }
    return table;
}

PackedImage PackMmcmp(const std::vector<uint8_t> &module, const std::vector<PackBlock> &blocks)
{
    PackedImage image;
    std::vector<uint8_t> &bytes = image.bytes;
    const size_t table_offset = 256;
    // The table's space is reserved up front; each slot is filled once its block's offset is
    // known.
    bytes.assign(table_offset + 4 * blocks.size(), 0);
    PutU32(&bytes, 0, 0x4352697A);
    PutU32(&bytes, 4, 0x61694E4F);
    PutU16(&bytes, 8, 14);
    PutU16(&bytes, 10, 0x1310);
    PutU16(&bytes, 12, static_cast<uint16_t>(blocks.size()));
    PutU32(&bytes, 14, static_cast<uint32_t>(module.size()));
    PutU32(&bytes, 18, table_offset);
    for (size_t index = 0; index < blocks.size(); ++index)
    {
        const PackBlock &block = blocks[index];
        const std::vector<uint8_t> data = PackMmcmpData(module, block);
        const size_t header = bytes.size();
        image.block_offsets.push_back(static_cast<uint32_t>(header));
        PutU32(&bytes, table_offset + 4 * index, static_cast<uint32_t>(header));
        uint32_t unpacked = 0;
        for (const PackSubBlock &sub : block.sub_blocks)
        {
            unpacked += sub.size;
        }
        bytes.resize(header + 20 + 8 * block.sub_blocks.size());
        PutU32(&bytes, header, unpacked);
        // Counts the table too, since it stands ahead of the data in the block.
        PutU32(&bytes, header + 4, static_cast<uint32_t>(data.size() + block.table.size()));
        PutU16(&bytes, header + 12, static_cast<uint16_t>(block.sub_blocks.size()));
        PutU16(&bytes, header + 14, block.flags);
        PutU16(&bytes, header + 16, static_cast<uint16_t>(block.table.size()));
        PutU16(&bytes, header + 18, block.starting_bits);
        for (size_t sub = 0; sub < block.sub_blocks.size(); ++sub)
        {
            PutU32(&bytes, header + 20 + 8 * sub, block.sub_blocks[sub].position);
            PutU32(&bytes, header + 24 + 8 * sub, block.sub_blocks[sub].size);
        }
        bytes.insert(bytes.end(), block.table.begin(), block.table.end());
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    return image;
}
}  // namespace kxp_test
