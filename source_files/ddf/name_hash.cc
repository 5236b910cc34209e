// FNV-1 (multiply, then xor) over a folded DDF name.

#include "ddf/name_hash.h"

#include <string>

#include "ddf/reader.h"

namespace
{
// Hashes a name in two passes: the first copies it without blanks and underscores into a static
// buffer, the second upper-cases and hashes that copy.
constexpr uint32_t kFnvPrime = 16777619;
constexpr size_t kMaximumNameSize = 255;
}  // namespace

uint32_t DDFCreateStringHash(std::string_view name)
{
    if (name.size() > kMaximumNameSize)
        DDFError("DDFCreateStringHash: %s exceeds 255 character limit.\n",
                 std::string(name).c_str());

    static char folded[kMaximumNameSize + 1];
    size_t length = 0;
    for (const char c : name)
    {
        if (c != ' ' && c != '_')
            folded[length++] = c;
    }
    folded[length] = 0;

    // A name made up of dropped characters alone, such as "_", skips the loop and returns this
    // start value.
    uint32_t hash = kDDFEmptyNameHash;
    for (size_t index = 0; folded[index] != 0; index++)
    {
        unsigned char c = static_cast<unsigned char>(folded[index]);
        if (c >= 'a' && c <= 'z')
            c = static_cast<unsigned char>(c - 'a' + 'A');
        hash = hash * kFnvPrime;
        hash ^= c;
    }
    return hash;
}
