// Fuzz target: a configuration file read at start-up (version line, console variables and
// the defaults table), then every setting reset for the next input.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "morv/core/configuration.h"
#include "morv/core/console_variable.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    SortConsoleVariables();
    ResetDefaults();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    RunReader([text] { ParseConfig(text, true); });
    ResetDefaults();
    config_outdated = false;
    return 0;
}
