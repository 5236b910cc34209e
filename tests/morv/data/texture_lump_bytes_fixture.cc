// The bytes of texture lumps, patches and flats.

#include "morv/data/texture_lump_bytes.h"

// Builds the binary lumps that texture tests feed to a reader, byte by byte, so the result does
// not depend on the host's byte order. The two integer helpers and Name8 produce the fixed-size
// fields, and the lump builders append them in layout order. Where a lump holds offsets, they are
// computed from known sizes before the data they point at is appended.
std::string Little16Bytes(int value)
{
    std::string bytes(2, '\0');
    bytes[0] = static_cast<char>(value & 0xFF);
    bytes[1] = static_cast<char>((value >> 8) & 0xFF);
    return bytes;
}

std::string Little32Bytes(int32_t value)
{
    // Shifting the unsigned form keeps negative values well defined; -2 gives FE FF FF FF.
    const uint32_t bits = static_cast<uint32_t>(value);
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; i++)
        bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    return bytes;
}

namespace
{
// Longer names are cut, shorter ones padded. A name of exactly 8 characters ends up without a NUL.
std::string Name8(const std::string &name)
{
    std::string padded = name.substr(0, 8);
    padded.resize(8, '\0');
    return padded;
}
}  // namespace

std::string PatchNamesLump(const std::vector<std::string> &names)
{
    std::string lump = Little32Bytes(static_cast<int32_t>(names.size()));
    for (const std::string &name : names)
        lump += Name8(name);
    return lump;
}

std::string TextureLump(const std::vector<FixtureTexture> &textures, bool strife)
{
    // Records are built first because the offset table in front of them needs their sizes.
    std::vector<std::string> records;
    for (const FixtureTexture &texture : textures)
    {
        std::string record = Name8(texture.name) + Little16Bytes(0) + std::string(2, '\0') +
                             Little16Bytes(texture.width) + Little16Bytes(texture.height);
        // The record header is 22 bytes with this field and 18 without it.
        if (!strife)
            record += Little32Bytes(0);  // the unused column directory
        record += Little16Bytes(static_cast<int>(texture.patches.size()));
        for (const FixturePatchPlacement &patch : texture.patches)
        {
            record += Little16Bytes(patch.origin_x) + Little16Bytes(patch.origin_y) +
                      Little16Bytes(patch.patch);
            // These two fields make a patch entry 10 bytes long; the Strife layout stops at 6.
            if (!strife)
                record += Little16Bytes(1) + Little16Bytes(0);
        }
        records.push_back(record);
    }
    std::string lump = Little32Bytes(static_cast<int32_t>(records.size()));
    // The first record follows the count and the table. Two Doom textures of one patch each take
    // 32 bytes apiece, so they start at 12 and 44.
    int32_t offset = 4 + 4 * static_cast<int32_t>(records.size());
    for (const std::string &record : records)
    {
        lump += Little32Bytes(offset);
        offset += static_cast<int32_t>(record.size());
    }
    for (const std::string &record : records)
        lump += record;
    return lump;
}

// Each column is a single post whose length is one byte, so the height must not exceed 255.
std::string SolidPatch(int width, int height, uint8_t colour)
{
    std::string patch =
        Little16Bytes(width) + Little16Bytes(height) + Little16Bytes(0) + Little16Bytes(0);
    // For a 2x3 patch the header is 16 bytes and a column 8, which puts the columns at 16 and 24
    // and the end at 32.
    const int header = 8 + 4 * width;
    const int column_size = 5 + height;  // top, length, pad, pixels, pad, end marker
    for (int x = 0; x < width; x++)
        patch += Little32Bytes(header + x * column_size);
    for (int x = 0; x < width; x++)
    {
        patch += std::string(1, '\0') + std::string(1, static_cast<char>(height)) +
                 std::string(1, '\0') + std::string(height, static_cast<char>(colour)) +
                 std::string(1, '\0') + std::string(1, static_cast<char>(0xFF));
    }
    return patch;
}

std::string SolidFlat(uint8_t colour)
{
    return std::string(64 * 64, static_cast<char>(colour));
}
