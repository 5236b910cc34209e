// Fuzz target: a DeHackEd or BEX patch as the data-file loaders hand it to the converter,
// converted and its texts queued. A refused patch ends in the fatal path, which returns here;
// after every input the converter's state and the DDF queue are emptied again.

#include <cstddef>
#include <cstdint>

#include "ddf/sources.h"
#include "dehacked/deh_driver.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4 * 1024 * 1024)
        return 0;
    RunReader([&] { TranslateDehackedPatch(data, static_cast<int32_t>(size), "fuzz.deh"); });
    DehackedShutdown();
    DehackedTakeError();
    ddf_sources.clear();
    return 0;
}
