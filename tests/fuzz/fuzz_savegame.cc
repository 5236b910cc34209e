// Fuzz target: a savegame file verified as the loader does, then, when it verifies, loaded
// into the toy records of the savegame tests (globals, struct, array and data chunks, the
// finish routines). The input is tried as it is, once more with its last four bytes set to
// the Adler-32 of the rest, and once framed again with its chunks stored raw and a valid
// trailer (savegame_raw_chunks.h), so that mutations get past the checksum and the zlib
// streams into the chunk, struct, array and data readers. A load refused for damage behind a
// valid checksum is abandoned as the game abandons it. Every file and definition is released
// for the next input.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "savegame_raw_chunks.h"
#include "kri/checksum.h"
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
            SV_LoadAndFinishContents();
        SV_FreeGLOB(globals);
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

void RunOnce(const uint8_t *data, size_t size, bool is_hub)
{
    const std::string &path = WriteInputFile(data, size, ".msv");
    if (!RunReader([&] { VerifyAndLoad(path, is_hub); }))
        ReleaseRefusedLoad();
    SV_BeginLoad(false);  // forgets the file's definitions
    ResetToyWorld();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte after the header picks a hub load, which skips the players.
    const bool is_hub = size > 16 && (data[16] & 1) != 0;
    RunOnce(data, size, is_hub);
    if (size < 4)
        return 0;
    std::vector<uint8_t> sealed(data, data + size);
    Adler32Sum sum;
    sum.FeedBlock(sealed.data(), static_cast<int>(size - 4));
    for (int index = 0; index < 4; index++)
        sealed[size - 4 + index] = static_cast<uint8_t>(sum.value >> (8 * index));
    RunOnce(sealed.data(), size, is_hub);
    const std::string raw = SavegameWithRawChunks(data, size);
    RunOnce(reinterpret_cast<const uint8_t *>(raw.data()), raw.size(), is_hub);
    return 0;
}
