// Fuzz target: an RTS text as start-up hands it to the RTS reader. The first byte picks the
// switches (bit 0 ddf_strict, bit 1 ddf_quiet); the rest is the text. After every input the
// script list, the reader state, the define list and the tag names are emptied again.

#include <cstddef>
#include <cstdint>
#include <string>

#include "ddf/reader.h"
#include "fuzz_support.h"
#include "kri/message.h"
#include "morv/rts/rts_commands.h"
#include "morv/rts/rts_reader.h"
#include "morv/rts/rts_scripts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    strict_errors = (data[0] & 1) != 0;
    no_warnings = (data[0] & 2) != 0;
    const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    RunReader([&text] { RtsParseText(text, "fuzz.rts"); });
    RtsClearEverything();
    strict_errors = false;
    no_warnings = false;
    return 0;
}
