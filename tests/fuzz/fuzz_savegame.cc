// Fuzz target: a savegame file verified as the loader does, then, when it verifies, loaded
// into the toy records of the savegame tests (globals, struct, array and data chunks, the
// finish routines). Every file and definition is released for the next input.

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "morv/flow/savegame_chunk.h"
#include "morv/flow/savegame_contents.h"
#include "morv/flow/savegame_globals.h"
#include "morv/flow/savegame_toy_records.h"

namespace
{
void VerifyAndLoad(const std::string &path, bool is_hub)
{
    if (!SV_OpenReadFile(path))
        return;
    int version = 0;
    if (SV_VerifyHeader(&version) && SV_VerifyContents())
    {
        SV_BeginLoad(is_hub);
        SaveGlobals *globals = SV_LoadGLOB();
        if (globals != nullptr)
        {
            SV_LoadContents();
            SV_FreeGLOB(globals);
        }
        SV_FinishLoad();
    }
    SV_CloseReadFile();
}

// A load refused by a fatal error leaves its chunks entered and its file open.
void ReleaseRefusedLoad()
{
    while (SV_ChunkDepth() > 0)
        SV_PopReadChunk();
    SV_CloseReadFile();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    LinkToyDefinitions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &path = WriteInputFile(data, size, ".msv");
    // The last byte's low bit picks a hub load, which skips the players.
    const bool is_hub = size > 0 && (data[size - 1] & 1) != 0;
    if (!RunReader([&] { VerifyAndLoad(path, is_hub); }))
        ReleaseRefusedLoad();
    SV_BeginLoad(false);  // forgets the file's definitions
    ResetToyWorld();
    return 0;
}
