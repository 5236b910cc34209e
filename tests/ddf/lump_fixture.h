// Builders of Boom ANIMATED and SWITCHES lump bytes for the conversion tests.

#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Appends a 9-byte name field: the name's bytes (at most 9), NUL-padded.
inline void AppendNameField(std::vector<uint8_t> &lump, const std::string &name)
{
    uint8_t field[9] = {};
    std::memcpy(field, name.data(), name.size() < 9 ? name.size() : 9);
    lump.insert(lump.end(), field, field + 9);
}

// One 23-byte ANIMATED record.
inline void AppendAnimatedRecord(std::vector<uint8_t> &lump, int8_t type, const std::string &last,
                                 const std::string &first, uint32_t speed)
{
    lump.push_back(static_cast<uint8_t>(type));
    AppendNameField(lump, last);
    AppendNameField(lump, first);
    for (int shift = 0; shift < 32; shift += 8)
        lump.push_back(static_cast<uint8_t>(speed >> shift));
}

// One 20-byte SWITCHES record.
inline void AppendSwitchesRecord(std::vector<uint8_t> &lump, const std::string &first,
                                 const std::string &second, uint16_t episode)
{
    AppendNameField(lump, first);
    AppendNameField(lump, second);
    lump.push_back(static_cast<uint8_t>(episode));
    lump.push_back(static_cast<uint8_t>(episode >> 8));
}
