// Interim name compare blind to ASCII case, until the platform library's string module is in.
// Returns the difference of the first differing folded bytes, as the platform compare does.

#pragma once

#include <string_view>

inline int CompareNamesNoCase(std::string_view a, std::string_view b)
{
    const size_t length = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < length; i++)
    {
        int x = static_cast<unsigned char>(a[i]);
        int y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z')
            y += 'a' - 'A';
        if (x != y)
            return x - y;
    }
    if (a.size() > length)
        return static_cast<unsigned char>(a[length]) >= 'A' &&
                       static_cast<unsigned char>(a[length]) <= 'Z'
                   ? a[length] + ('a' - 'A')
                   : static_cast<unsigned char>(a[length]);
    if (b.size() > length)
    {
        int y = static_cast<unsigned char>(b[length]);
        if (y >= 'A' && y <= 'Z')
            y += 'a' - 'A';
        return -y;
    }
    return 0;
}
