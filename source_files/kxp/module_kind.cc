#include "kxp/module_kind.h"

#include <cstring>

namespace kxp
{
namespace
{
// The channel tags at offset 1080 of a ProTracker-family module that the XM/MOD engine plays.
constexpr const char *kModuleChannelTags[] = {
    "M.K.", "2CHN", "6CHN", "8CHN", "10CH", "12CH", "14CH", "16CH",
    "18CH", "20CH", "22CH", "24CH", "26CH", "28CH", "30CH", "32CH",
};
constexpr size_t kModuleTagOffset = 1080;

bool HasBytesAt(const uint8_t *data, size_t size, size_t offset, const char *text)
{
    const size_t length = std::strlen(text);
    return offset + length <= size && std::memcmp(data + offset, text, length) == 0;
}
}  // namespace

ModuleKind DetectModuleKind(const uint8_t *data, size_t size)
{
    if (data == nullptr || size <= 3)
        return kModuleKindNone;
    if (HasBytesAt(data, size, 0, "IMPM"))
        return kModuleKindIt;
    if (size >= 48 && HasBytesAt(data, size, 44, "SCRM"))
        return kModuleKindIt;
    // Seventeen bytes at least: the 16-byte text alone is not yet a module.
    if (size >= 17 && HasBytesAt(data, size, 0, "Extended Module:"))
        return kModuleKindXm;
    if (size >= kModuleTagOffset + 4)
    {
        for (const char *tag : kModuleChannelTags)
        {
            if (HasBytesAt(data, size, kModuleTagOffset, tag))
                return kModuleKindXm;
        }
    }
    return kModuleKindNone;
}

ModuleFrontEnd &TheModuleFrontEnd()
{
    static ModuleFrontEnd front_end;
    return front_end;
}
}  // namespace kxp
