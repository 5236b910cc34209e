// Fuzz target: an MD3 model file read by MD3LoadModel (its first surface).

#include "fuzz_model_support.h"
#include "morv/render/md2_models.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RunModelLoader(data, size, MD3LoadModel);
    return 0;
}
