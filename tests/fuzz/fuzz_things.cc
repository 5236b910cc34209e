// Fuzz target: a THINGS lump placed on a level of one open sector (floor 0, ceiling 256,
// two extrafloors) with the shipped thing definitions. The first byte picks the game: bits
// 0-2 the skill (taken mod 5), bit 3 two players, bit 4 deathmatch, bit 5 no monsters; the
// rest is the lump. MUSINFO gives MAP01 track 64, so a music changer makes its trigger.
// After every input the objects, the reports, the track table, the scripts and the data
// files are emptied again; the level stays.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

#include "ddf/level.h"
#include "fuzz_support.h"
#include "kri/file.h"
#include "morv/core/game_flags.h"
#include "morv/core/game_settings.h"
#include "morv/data/data_files.h"
#include "morv/data/wad_directory.h"
#include "morv/data_file_fixture.h"
#include "morv/level/level_things.h"
#include "morv/level/musinfo.h"
#include "morv/level/unknown_things.h"
#include "morv/rts/rts_bindings.h"
#include "morv/rts/rts_commands.h"
#include "morv/rules/player.h"
#include "morv/world/blockmap.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/vertical_gaps.h"
#include "shipped_things.h"

namespace
{
constexpr int kMusicChangerTrack = 64;

void InitialiseSurface(surface_t &surface)
{
    surface.translucency = 1.0f;
    surface.x_mat[0] = 1.0f;
    surface.y_mat[1] = 1.0f;
}

// One sector covering every position a THINGS record can name, with one subsector.
void BuildOpenLevel()
{
    level_sectors = new sector_t[1]();
    total_level_sectors = 1;
    sector_t &sector = level_sectors[0];
    sector.c_h = sector.o_c_h = sector.i_c_h = 256;
    sector.orig_height = 256;
    InitialiseSurface(sector.floor);
    InitialiseSurface(sector.ceil);
    sector.props.gravity = 8.0f;
    sector.props.friction = 0.90625f;
    sector.props.movefactor = 1.0f;
    sector.props.drag = 0.99f;
    sector.props.fog_color = 0x01FEFEFF;
    sector.p = &sector.props;
    sector.sound_player = -1;

    level_extrafloors = new extrafloor_t[2]();
    total_level_extrafloors = 2;
    level_extrafloors[0].top_h = 32;
    level_extrafloors[1].top_h = 96;
    level_extrafloors[0].higher = &level_extrafloors[1];
    level_extrafloors[1].lower = &level_extrafloors[0];
    sector.bottom_ef = &level_extrafloors[0];

    level_vertical_gaps = new HeightGap[1]();
    total_level_vertical_gaps = 1;
    sector.max_gaps = 1;
    sector.gaps = level_vertical_gaps;

    level_subsectors = new Subsector[1]();
    total_level_subsectors = 1;
    level_subsectors[0].sector = &sector;
    level_subsectors[0].bbox = level_dummy_bbox;
    sector.subsectors = &level_subsectors[0];
    root_node = kLeafSubsector;
    level_dummy_bbox[kBoxTop] = level_dummy_bbox[kBoxRight] = 32767;
    level_dummy_bbox[kBoxBottom] = level_dummy_bbox[kBoxLeft] = -32768;

    GenerateBlockmap(-32768, -32768, 32767, 32767);
    AllocateThingBlockmaps();
    RecalcSectorGaps(&sector);
    level_active = true;
}

const LevelDefinition *StartOnce()
{
    BindRtsSeams();  // the music changer's trigger is read through them
    ReadShippedThingDefinitions();
    BuildOpenLevel();
    return DefineFuzzMap01();
}

void EmptyWhatTheInputFilled()
{
    DestroyAllMapObjects(true);
    ClearItemRespawnQueue();
    spawned_definitions.clear();
    RecycleSectorContacts(&level_sectors[0]);
    ClearUnknownThings();
    musinfo_levels.clear();
    RtsClearEverything();
    ResetDataFileState();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const LevelDefinition *const map01 = StartOnce();
    if (size == 0 || size > INT_MAX / 2)
        return 0;
    game_skill = (data[0] & 7) % 5;
    total_players = (data[0] & 8) ? 2 : 1;
    deathmatch = (data[0] & 16) ? 1 : 0;
    level_game_flags.no_monsters_ = (data[0] & 32) != 0;
    current_map = map01;
    musinfo_levels[MusinfoLevelKey(*map01)].tracks[kMusicChangerTrack] = 1;

    const std::string things(reinterpret_cast<const char *>(data) + 1, size - 1);
    const std::string wad = BuildWad("PWAD", {{"MAP01", ""}, {"THINGS", things}});
    DataFile *const df = new DataFile("fuzz.wad", kDataFilePackWad);
    df->file_ = new MemFile(reinterpret_cast<const uint8_t *>(wad.data()),
                            static_cast<int>(wad.size()), true);
    RunReader(
        [df]
        {
            ProcessFile(df);
            LoadThingsLump(CheckLumpNumberForName("THINGS"));
        });
    EmptyWhatTheInputFilled();
    return 0;
}
