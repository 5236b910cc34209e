// Tracker modules recognised by their signatures, each signature at and next to the shortest
// block that can hold it.

#include "kxp/module_kind.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using kxp::kModuleKindIt;
using kxp::kModuleKindNone;
using kxp::kModuleKindXm;
using kxp::ModuleKind;

// count bytes of zero with text written at offset.
std::string BytesWith(size_t count, size_t offset, const std::string &text)
{
    std::string bytes(count, '\0');
    // The replaced length equals the text's, so the block stays count bytes long when offset +
    // text.size() fits in it: 44 + 4 = 48 leaves 48. A longer text would grow the block, and an
    // offset past count throws.
    bytes.replace(offset, text.size(), text);
    return bytes;
}

// The rows cut with substr build the full block first and then drop its last byte, so only SCR is
// left at 44. The refused four-letter tags sit at 1080 in 1084 bytes just as M.K. does, so the
// letters alone decide.
TEST(ModuleKindTest, SignaturesChooseTheEngine)
{
    struct Case
    {
        const char *what;
        std::string bytes;
        ModuleKind expected;
    };
    const Case cases[] = {
        {"3 bytes", "IMP", kModuleKindNone},
        {"IMPM alone", "IMPM", kModuleKindIt},
        {"SCRM in 47 bytes", BytesWith(48, 44, "SCRM").substr(0, 47), kModuleKindNone},
        {"SCRM in 48 bytes", BytesWith(48, 44, "SCRM"), kModuleKindIt},
        {"Extended Module: in 16 bytes", BytesWith(16, 0, "Extended Module:"), kModuleKindNone},
        {"Extended Module: in 17 bytes", BytesWith(17, 0, "Extended Module:"), kModuleKindXm},
        {"M.K.", BytesWith(1084, 1080, "M.K."), kModuleKindXm},
        {"32CH", BytesWith(1084, 1080, "32CH"), kModuleKindXm},
        {"FLT4", BytesWith(1084, 1080, "FLT4"), kModuleKindNone},
        {"4CHN", BytesWith(1084, 1080, "4CHN"), kModuleKindNone},
        {"M!K!", BytesWith(1084, 1080, "M!K!"), kModuleKindNone},
        {"31CH", BytesWith(1084, 1080, "31CH"), kModuleKindNone},
        {"M.K. cut at 1083 bytes", BytesWith(1084, 1080, "M.K.").substr(0, 1083), kModuleKindNone},
    };
    // EXPECT_EQ lets the later rows run after a failure.
    for (const Case &c : cases)
        EXPECT_EQ(kxp::DetectModuleKind(reinterpret_cast<const uint8_t *>(c.bytes.data()),
                                        c.bytes.size()),
                  c.expected)
            << c.what;
}
}  // namespace
