// Fuzz target: a MUSINFO text, as the lump of a WAD, read for the level MAP01 while the levels
// MAP01 and MAP02 are defined. After every input the track table, the playlist and the data
// files are emptied again.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

#include "ddf/level.h"
#include "ddf/playlist.h"
#include "fuzz_support.h"
#include "kri/file.h"
#include "morv/core/game_settings.h"
#include "morv/data/data_files.h"
#include "morv/data_file_fixture.h"
#include "morv/level/musinfo.h"

namespace
{
const LevelDefinition *DefineLevels()
{
    for (const char *name : {"MAP02", "MAP01"})
    {
        LevelDefinition *const level = new LevelDefinition;
        level->SetDefaults();
        level->name_ = name;
        level->lump_ = name;
        level_definitions.Add(level);
    }
    return level_definitions.FindByName("MAP01");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const LevelDefinition *const map01 = DefineLevels();
    if (size > INT_MAX / 2)
        return 0;
    const std::string wad =
        BuildWad("PWAD", {{"MUSINFO", std::string(reinterpret_cast<const char *>(data), size)}});
    DataFile *const df = new DataFile("fuzz.wad", kDataFilePackWad);
    df->file_ = new MemFile(reinterpret_cast<const uint8_t *>(wad.data()),
                            static_cast<int>(wad.size()), true);
    current_map = map01;
    RunReader(
        [df]
        {
            ProcessFile(df);
            ReadMusinfoForLevel();
        });
    current_map = nullptr;
    musinfo_levels.clear();
    ddf_playlists.Clear();
    ResetDataFileState();
    return 0;
}
