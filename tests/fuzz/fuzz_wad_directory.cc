// Fuzz target: a WAD from a package (its file given) as the WAD reader takes it in (directory,
// namespaces, special lumps, queued definitions and scripts), then every lump it accepted read
// back.

#include <climits>
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "kri/file.h"
#include "morv/data/data_files.h"
#include "morv/data/wad_directory.h"
#include "morv/data_file_fixture.h"

namespace
{
void ReadEveryLump()
{
    for (int lump = 0; lump < static_cast<int>(lump_info.size()); ++lump)
    {
        int length = 0;
        delete[] W_ReadLump(lump, &length);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > INT_MAX)
        return 0;
    DataFile *wad = new DataFile("fuzz.wad", kDataFilePackWad);
    wad->file_ = new MemFile(data, static_cast<int>(size), true);
    RunReader(
        [wad]
        {
            ProcessFile(wad);
            ReadEveryLump();
        });
    ResetDataFileState();  // frees the data file with the others
    return 0;
}
