// Module unpacking for the IT/S3M loader: UnpackMmcmp turns a module image packed with the
// MMCMP module packer into the plain module image, and DecompressIt8 / DecompressIt16 decode
// one block of IT 2.14/2.15 compressed sample data. Both work on memory only and know nothing
// of the song model.
//
// The block framing of compressed samples (a u16 byte count before each block, 0x8000 bytes of
// output a block, left channel before right, the second integration of IT 2.15) is the
// loader's. Nothing here reads outside the bytes it is given: MMCMP data that runs out ends
// its block, and an IT block whose bits run out reads zero bits.

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kxp
{
// The two little-endian 32-bit words that open an MMCMP image, at offsets 0 and 4.
constexpr uint32_t kMmcmpSignatureLow = 0x4352697A;
constexpr uint32_t kMmcmpSignatureHigh = 0x61694E4F;
constexpr size_t kMmcmpMinimumImage = 256;
constexpr uint32_t kMmcmpMinimumUnpacked = 16;
constexpr uint32_t kMmcmpMaximumUnpacked = 0x8000000;

// The plain module an MMCMP image unpacks to. `bytes` holds at least `length` bytes (the buffer
// is padded as the loader expects); output that no sub-block covers is zero.
struct UnpackedModule
{
    std::unique_ptr<uint8_t[]> bytes;
    size_t length = 0;
};

// True when the image starts with the MMCMP signature.
bool HasMmcmpSignature(const uint8_t *image, size_t length);

// Unpacks an MMCMP image into `module`. Fails (false, `module` untouched) on an image under
// 256 bytes, a header size below 14, no blocks, an unpacked size outside 16..0x8000000, a block
// table outside the image or a failed allocation. Damage past that (a block header or
// sub-block list past the image, a sub-block outside the unpacked size, packed bits running
// out) ends the unpacking or the block and keeps what was unpacked.
bool UnpackMmcmp(const uint8_t *image, size_t length, UnpackedModule *module);

// Decode one IT compressed block of `source_bytes` bytes into `frames` 8-bit values or
// `bytes` / 2 16-bit values. Bits past the source read as zero; a bit width the format cannot
// reach ends the decoding and the values left are 0. Always writes every value asked for.
void DecompressIt8(int8_t *destination, const uint8_t *source, size_t source_bytes,
                   uint32_t frames);
void DecompressIt16(int16_t *destination, const uint8_t *source, size_t source_bytes,
                    uint32_t bytes);
}  // namespace kxp
