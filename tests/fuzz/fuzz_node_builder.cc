// Fuzz target: the node builder's level input as a whole WAD (Doom-format levels and UDMF
// levels with their TEXTMAP lumps).

#include <climits>

#include "node_builder_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size <= INT_MAX)
        BuildEveryLevel(data, size);
    return 0;
}
