// The DEHACKED lump of a WAD's bytes, found by the tests' own reading of the WAD directory
// (the converter's tests and its benchmark take Freedoom's lumps this way).

#pragma once

#include <cstdint>
#include <cstring>
#include <string>

inline std::string DehackedLumpOf(const std::string &wad)
{
    if (wad.size() < 12)
        return std::string();
    int32_t count = 0;
    int32_t directory = 0;
    std::memcpy(&count, wad.data() + 4, 4);
    std::memcpy(&directory, wad.data() + 8, 4);
    for (int32_t i = 0; i < count; i++)
    {
        const size_t at = static_cast<size_t>(directory) + static_cast<size_t>(i) * 16;
        if (directory < 0 || at + 16 > wad.size())
            break;
        const char *entry = wad.data() + at;
        int32_t position = 0;
        int32_t length = 0;
        std::memcpy(&position, entry, 4);
        std::memcpy(&length, entry + 4, 4);
        if (std::strncmp(entry + 8, "DEHACKED", 8) == 0)
            return wad.substr(static_cast<size_t>(position), static_cast<size_t>(length));
    }
    return std::string();
}
