// Keyword bit sets.

#include "ddf/keyword_bits.h"

// Turns a keyword into a change of bits or a plain value through DDFLookupSpecialFlag. With bits
// 0x005, a positive match on 0x008 gives 0x00D and a negative match on 0x004 gives 0x001. The
// output is written only on a match.
bool DDFApplyKeywordBits(const char *keyword, const DDFSpecialFlag *table, int32_t *bits,
                         bool allow_prefixes)
{
    uint32_t flags = 0;
    switch (DDFLookupSpecialFlag(keyword, table, &flags, allow_prefixes, false))
    {
        case kFlagPositive:
            *bits = static_cast<int32_t>(static_cast<uint32_t>(*bits) | flags);
            return true;
        case kFlagNegative:
            *bits = static_cast<int32_t>(static_cast<uint32_t>(*bits) & ~flags);
            return true;
        default:
            return false;
    }
}

bool DDFLookupWord(const char *word, const DDFSpecialFlag *table, int32_t *value)
{
    uint32_t flags = 0;
    if (DDFLookupSpecialFlag(word, table, &flags, false, false) == kFlagNotFound)
        return false;
    *value = static_cast<int32_t>(flags);
    return true;
}
