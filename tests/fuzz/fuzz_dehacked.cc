// Fuzz target: a DeHackEd or BEX patch as the data-file loaders hand it to the converter,
// converted and its texts queued. A refused patch ends in the fatal path, which returns here;
// after every input the converter's state and the DDF queue are emptied again and its tables
// go back to the served ones. The patch is then converted once more, stacked on what the
// first conversion left as a later patch of a start-up is, with the state groups of every
// thing it marked written, as the things writer seeds them, so that the state output meets
// the patch's states too.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ddf/sources.h"
#include "dehacked/deh_driver.h"
#include "dehacked/deh_output.h"
#include "dehacked/deh_state_groups.h"
#include "dehacked/deh_things.h"
#include "fuzz_support.h"

namespace
{
void WriteMarkedThingStates(const uint8_t *data, size_t size)
{
    DehackedInit();
    DehackedAddInput(data, static_cast<int32_t>(size));
    std::vector<DehackedOutputLump> output;
    if (DehackedConvert(output) != kPatchRead)
        return;
    WAD_NewLump(17);
    for (size_t mt_num = 0; mt_num < thing_working_copies.size(); mt_num++)
    {
        if (!thing_working_copies[mt_num])
            continue;
        const DehackedThing thing = *thing_working_copies[mt_num];
        if (WriteEntryStates(ThingLabelSeeds(thing), kThingWritingOrder))
            WriteThingFlags(thing, static_cast<int32_t>(mt_num), 0);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4 * 1024 * 1024)
        return 0;
    DehackedResetTables();
    RunReader([&] { TranslateDehackedPatch(data, static_cast<int32_t>(size), "fuzz.deh"); });
    DehackedShutdown();
    DehackedTakeError();
    ddf_sources.clear();
    // Once more on the tables the first conversion left: the patch stacked on itself.
    RunReader([&] { WriteMarkedThingStates(data, size); });
    DehackedShutdown();
    DehackedTakeError();
    return 0;
}
