// Fuzz target: the level loader's UDMF reader. The input is the TEXTMAP text of MAP01, read
// by the count pass and the vertex, sector, linedef and sidedef passes into the level
// records (no definitions, images made as placeholders). After every input the records, the
// blockmap and the generated Boom types are released again.

#include <cstddef>
#include <cstdint>
#include <string>

#include "ddf/boom_types.h"
#include "ddf/level.h"
#include "fuzz_support.h"
#include "morv/core/game_settings.h"
#include "morv/level/doom_map_lumps.h"
#include "morv/level/level_setup.h"
#include "morv/level/udmf_map_reader.h"
#include "morv/world/blockmap.h"
#include "morv/world/level_records.h"

namespace
{
void ReleaseWhatTheInputFilled()
{
    FreeBlockmaps();
    // A refusal in the count pass leaves counts without arrays.
    if (level_sectors == nullptr)
        total_level_sectors = 0;
    ReleaseLevelRecords();
    FreeTempLineSides();
    delete[] udmf_line_alphas;
    udmf_line_alphas = nullptr;
    DDFDiscardBoomTypes();
    total_level_sides = total_level_extrafloors = total_map_things = 0;
    total_level_vertexes = total_level_sectors = total_level_lines = 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const LevelDefinition *const map01 = DefineFuzzMap01();
    current_map = map01;
    udmf_text.assign(reinterpret_cast<const char *>(data), size);
    RunReader([] { ReadUDMFMap(); });
    ReleaseWhatTheInputFilled();
    return 0;
}
