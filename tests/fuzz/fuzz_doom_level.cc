// Fuzz target: a Doom-format map through the level set-up. The input is MAP01's five map
// lumps: five 16-bit little-endian lengths (THINGS, LINEDEFS, SIDEDEFS, VERTEXES, SECTORS)
// and then their bytes in that order (a length past the rest of the input takes what is
// left). The node builder builds the map's GL nodes into a node file as the node cache
// driver does, and LoadLevelFromMap reads the vertices, sectors, lines and sides into the
// level records, loads the nodes, groups the lines and places the things (the shipped thing
// definitions; no images, music or precache). After every input the level is freed and the
// data files, scripts and reports emptied again.

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ddf/level.h"
#include "fuzz_support.h"
#include "kri/file.h"
#include "morv/core/game_settings.h"
#include "morv/core/settings.h"
#include "morv/data/data_files.h"
#include "morv/data/wad_directory.h"
#include "morv/data_file_fixture.h"
#include "morv/images/image_records.h"
#include "morv/level/level_setup.h"
#include "morv/level/musinfo.h"
#include "morv/level/unknown_things.h"
#include "morv/render/renderer_bindings.h"
#include "morv/rts/rts_bindings.h"
#include "morv/rts/rts_commands.h"
#include "morv/world/level_records.h"
#include "node_builder_run.h"
#include "shipped_things.h"

namespace
{
constexpr const char *kMapLumps[] = {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SECTORS"};
constexpr size_t kLengthBytes = 2 * (sizeof(kMapLumps) / sizeof(kMapLumps[0]));

const LevelDefinition *StartOnce()
{
    BindRtsSeams();  // the music changers' triggers are read through them
    BindRendererSeams();  // the renderer's reset when a level goes
    ReadShippedThingDefinitions();
    no_sound = true;
    no_music = true;
    precache_level_images = false;
    return DefineFuzzMap01();
}

// The map's WAD: the marker, then the five lumps cut from the input.
std::string MapWad(const uint8_t *data, size_t size)
{
    std::vector<FixtureLump> lumps = {{"MAP01", ""}};
    size_t position = kLengthBytes;
    for (size_t i = 0; i < kLengthBytes / 2; i++)
    {
        const size_t wanted = data[2 * i] | (data[2 * i + 1] << 8);
        const size_t length = std::min(wanted, size - position);
        lumps.push_back({kMapLumps[i], std::string(reinterpret_cast<const char *>(data) + position,
                                                   length)});
        position += length;
    }
    return BuildWad("PWAD", lumps);
}

void EmptyWhatTheInputFilled()
{
    FreeLevel();
    level_active = false;
    ClearUnknownThings();
    musinfo_levels.clear();
    RtsClearEverything();
    FreeAllImageRecords();  // the placeholders the map's names made
    ResetDataFileState();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const LevelDefinition *const map01 = StartOnce();
    static const std::string node_file = FuzzScratchFolder() + "/nodes.xwa";
    if (size < kLengthBytes || size > INT_MAX / 2)
        return 0;
    current_map = map01;
    game_skill = 2;
    const std::string wad = MapWad(data, size);
    const auto *bytes = reinterpret_cast<const uint8_t *>(wad.data());
    std::remove(node_file.c_str());  // no input may find the nodes of the one before
    BuildEveryLevel(bytes, wad.size());

    DataFile *const df = new DataFile("fuzz.wad", kDataFilePackWad);
    df->file_ = new MemFile(bytes, static_cast<int>(wad.size()), true);
    RunReader(
        [df]
        {
            ProcessFile(df);
            ProcessFile(new DataFile(node_file, kDataFileXWad));
            LoadLevelFromMap();
        });
    EmptyWhatTheInputFilled();
    return 0;
}
