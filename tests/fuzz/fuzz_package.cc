// Fuzz target: a zip package (pk3) as a mod brings it: the archive scanned, its definitions,
// scripts and nested WADs processed, then every entry opened and read, and the game
// identification's look into its WADs.

#include <climits>
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "kri/file.h"
#include "morv/data/data_files.h"
#include "morv/data/pack_file.h"
#include "morv/data/package_processing.h"
#include "morv/data_file_fixture.h"

namespace
{
void ReadEveryEntry(PackFile *pack)
{
    for (size_t d = 0; d < pack->directories_.size(); ++d)
    {
        for (size_t e = 0; e < pack->directories_[d].entries_.size(); ++e)
        {
            File *file = PackOpenEntry(pack, static_cast<int>(d), static_cast<int>(e));
            delete[] file->LoadIntoMemory(INT_MAX);
            // A backward seek restarts the member.
            file->Seek(0, kSeekpointStart);
            delete[] file->LoadIntoMemory(INT_MAX);
            delete file;
        }
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &path = WriteInputFile(data, size, ".pk3");
    DataFile *package = new DataFile(path, kDataFilePackage);
    RunReader(
        [package]
        {
            ProcessFile(package);
            ReadEveryEntry(package->pack_);
            IdentifyGameInPackWads(package);
        });
    ResetDataFileState();  // frees the package with the other data files
    return 0;
}
