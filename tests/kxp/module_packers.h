// Test-side packers written from the public descriptions of the formats: a writer of bits
// least significant first, an encoder of IT 2.14 compressed sample blocks (8- and 16-bit) and
// an MMCMP packer (stored and packed blocks, 8- and 16-bit, delta, absolute values,
// translation tables). The decoders under test never share code with them.

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kxp_test
{
// Appends bits least significant first, continuing across bytes.
class BitWriter
{
public:
    void Write(uint32_t value, int count);
    const std::vector<uint8_t> &bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    int used_bits_ = 0;  // of the last byte
};

// One IT 2.14 block holding the given values, each delta coded at the smallest width that
// holds it, so that a varied signal walks the widths through every class. The widths taken
// are appended to `widths` when it is given.
std::vector<uint8_t> EncodeIt8(const std::vector<int8_t> &values,
                               std::vector<int> *widths = nullptr);
std::vector<uint8_t> EncodeIt16(const std::vector<int16_t> &values,
                                std::vector<int> *widths = nullptr);

// The block flags of MMCMP.
constexpr uint16_t kPackPacked = 1 << 0;
constexpr uint16_t kPackDelta = 1 << 1;
constexpr uint16_t kPackSixteenBit = 1 << 2;
constexpr uint16_t kPackAbsolute = 1 << 9;

struct PackSubBlock
{
    uint32_t position;
    uint32_t size;  // bytes
};

struct PackBlock
{
    uint16_t flags = 0;
    uint16_t starting_bits = 0;
    std::vector<PackSubBlock> sub_blocks;
    std::vector<uint8_t> table;   // 8-bit packed blocks: a permutation of 0..255
    bool end_code_first = false;  // the block's data is only the end code
};

struct PackedImage
{
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> block_offsets;  // where each block header sits
};

// Packs `module` into an MMCMP image whose blocks cover the module as the blocks list. The
// block table sits at offset 256, so every image is long enough; the last block's data ends
// the image.
PackedImage PackMmcmp(const std::vector<uint8_t> &module, const std::vector<PackBlock> &blocks);

// A permutation of 0..255 for translation tables.
std::vector<uint8_t> ScrambledTable();

void PutU16(std::vector<uint8_t> *bytes, size_t offset, uint16_t value);
void PutU32(std::vector<uint8_t> *bytes, size_t offset, uint32_t value);
}  // namespace kxp_test
