// Fuzz target: an MD2 model file read by MD2LoadModel.

#include "fuzz_model_support.h"
#include "morv/render/md2_models.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RunModelLoader(data, size, MD2LoadModel);
    return 0;
}
