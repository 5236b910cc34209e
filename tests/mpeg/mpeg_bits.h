// Small helpers of the MPEG tests: bytes from a string of bits, and a buffer over bytes.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mpeg/mpeg_buffer.h"

// The bits ("0" and "1") in bytes, padded with the padding bit to whole bytes and at least
// 32 bits more, so that any peek after them reads the padding.
inline std::vector<uint8_t> BitStringBytes(const std::string &bits, char padding)
{
    std::string padded = bits;
    while (padded.size() % 8 != 0 || padded.size() < bits.size() + 32)
        padded.push_back(padding);
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < padded.size(); i += 8)
        bytes.push_back(static_cast<uint8_t>(std::stoi(padded.substr(i, 8), nullptr, 2)));
    return bytes;
}

// A fixed-memory buffer over bytes the caller keeps alive.
inline mpeg::MpegBuffer *BufferOver(std::vector<uint8_t> &bytes)
{
    return mpeg::MpegBuffer::CreateWithMemory(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                              false);
}
