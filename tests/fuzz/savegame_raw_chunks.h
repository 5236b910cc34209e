// A savegame file framed again with every top-level chunk stored raw and a valid trailer, for
// the savegame fuzz target and its seeds: the mutations of a raw chunk land in the struct,
// array and data readers instead of a zlib stream, and the checksum never stops them.
//
// The input is read leniently: the 16-byte header is kept as it is (padded when short), then
// chunks (id, stored length, original length, payload) as far as they go. A compressed
// payload is inflated when it can be; one that cannot is kept as it is; a chunk cut by the
// end of the input keeps what there is. An "ENDE" id ends the chunks. Every chunk's content is
// padded to a multiple of 4 and written with both lengths equal, then "ENDE", the magic and
// the Adler-32 of everything before the sum.

#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

inline uint32_t ReadRawChunkU32(const uint8_t *bytes)
{
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

inline void AppendRawChunkU32(std::string &out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>(value >> shift));
}

inline std::string SavegameWithRawChunks(const uint8_t *data, size_t size)
{
    constexpr size_t kHeader = 16;
    constexpr size_t kLargestInflated = 1 << 20;  // a fuzz input holds nothing bigger
    std::string out(reinterpret_cast<const char *>(data), std::min(size, kHeader));
    out.resize(kHeader, '\0');
    size_t position = kHeader;
    while (position + 12 <= size && std::memcmp(data + position, "ENDE", 4) != 0)
    {
        const uint32_t stored = ReadRawChunkU32(data + position + 4);
        const uint32_t original = ReadRawChunkU32(data + position + 8);
        const size_t available = std::min<size_t>(stored, size - position - 12);
        const uint8_t *payload = data + position + 12;
        std::string content(reinterpret_cast<const char *>(payload), available);
        if (stored != original && available == stored && original <= kLargestInflated)
        {
            std::string inflated(original, '\0');
            uLongf length = original;
            if (uncompress(reinterpret_cast<Bytef *>(&inflated[0]), &length, payload, stored) ==
                    Z_OK &&
                length == original)
                content = inflated;
        }
        content.resize((content.size() + 3) / 4 * 4, '\0');
        out.append(reinterpret_cast<const char *>(data + position), 4);
        AppendRawChunkU32(out, static_cast<uint32_t>(content.size()));
        AppendRawChunkU32(out, static_cast<uint32_t>(content.size()));
        out += content;
        position += 12 + available;
    }
    out += "ENDEMorvSave";
    AppendRawChunkU32(out, static_cast<uint32_t>(adler32(
                               adler32(0, nullptr, 0), reinterpret_cast<const Bytef *>(out.data()),
                               static_cast<uInt>(out.size()))));
    return out;
}
