#include "morv/level/level_setup.h"

#include "ddf/boom_types.h"
#include "ddf/language.h"
#include "ddf/level.h"
#include "ddf/line_type.h"
#include "kri/message.h"
#include "morv/core/game_settings.h"
#include "morv/core/screen_seams.h"
#include "morv/core/startup_messages.h"
#include "morv/data/data_files.h"
#include "morv/data/renderer_seams.h"
#include "morv/data/wad_directory.h"
#include "morv/level/body_queue.h"
#include "morv/level/doom_map_lumps.h"
#include "morv/level/gl_nodes.h"
#include "morv/level/level_precache.h"
#include "morv/level/level_things.h"
#include "morv/level/level_thinker_releases.h"
#include "morv/level/line_grouping.h"
#include "morv/level/musinfo.h"
#include "morv/level/player_start_lists.h"
#include "morv/level/udmf_map_reader.h"
#include "morv/level/udmf_things.h"
#include "morv/level/unknown_things.h"
#include "morv/sound/music_switch.h"
#include "morv/world/blockmap.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/level_records.h"
#include "morv/world/level_sky.h"
#include "morv/world/line_of_sight.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/player_record.h"
#include "morv/world/sight_bound.h"
#include "morv/world/sight_wedges.h"
#include "morv/world/sound_effects.h"
#include "morv/world/subsector_cells.h"
#include "morv/world/subsector_outlines.h"
#include "morv/world/vertical_gaps.h"
#include "vxbsp/bsp_wad.h"

ConsoleVariable udmf_strict_namespace("udmf_strict_namespace", "1", kConsoleVariableFlagArchive);

bool precache_level_images = true;
std::string udmf_text;

namespace
{
// The lumps of the map being set up.
struct MapLumps
{
    int marker = -1;
    int node_lump = -1;
};

MapLumps map_lumps;

const char *MapName()
{
    return current_map->lump_.c_str();
}

// ---- Steps ----------------------------------------------------------------------------

void FreePreviousLevel()
{
    if (level_active)
        FreeLevel();
}

void ResetMapObjectBookkeeping()
{
    item_respawn_queue = nullptr;
    map_object_list_head = nullptr;
    spawned_definitions.clear();
}

void FindMarkerLump()
{
    map_lumps.marker = CheckLevelLumpNumberForName(current_map->lump_);
    if (map_lumps.marker < 0)
        ExitWithError("No such level: %s\n", MapName());
}

// The node file is always loaded after the WAD it was built from, and its nodes are those of
// that WAD's map: a level the node builder skipped (its warning said why) must not take the
// nodes of another WAD's map of the same name.
void FindNodeLump()
{
    map_lumps.node_lump = CheckNodeLumpNumberForName(current_map->lump_);
    const int map_file = GetDataFileIndexForLump(map_lumps.marker);
    const bool found = map_lumps.node_lump >= 0 && map_lumps.node_lump > map_lumps.marker;
    const int nodes_of = found ? data_files[GetDataFileIndexForLump(map_lumps.node_lump)]->nodes_of_
                               : -1;
    if (found && (nodes_of < 0 || nodes_of == map_file))
        return;
    ExitWithError("Internal error: missing XGL nodes.\nThe node builder made no nodes for level %s "
                  "of %s.\n",
                  MapName(), data_files[map_file]->name_.c_str());
}

void DetectMapFormat()
{
    udmf_text.clear();
    level_is_udmf = IsLumpNamed(map_lumps.marker + 1, "TEXTMAP");
    if (!level_is_udmf)
        return;
    int length = 0;
    uint8_t *const data = W_ReadLump(map_lumps.marker + 1, &length);
    udmf_text.assign(reinterpret_cast<const char *>(data), static_cast<size_t>(length));
    delete[] data;
    if (udmf_text.empty())
        ExitWithError("Internal error: can't load UDMF lump.\n");
}

void ResetCounts()
{
    level_sector_checksum = level_line_checksum = level_thing_checksum = 1;
    total_level_sides = total_level_extrafloors = total_level_vertical_gaps = 0;
    total_map_things = total_level_vertexes = total_level_sectors = total_level_lines = 0;
    // The count pass sets it for a UDMF map; nothing of the previous level carries over.
    udmf_foreign_namespace = false;
}

// A Hexen map has a BEHAVIOR lump among its own lumps, wherever it stands: the lumps after the
// marker, in the marker's file, while their names are those of level lumps.
bool MapHasBehaviorLump(int marker)
{
    const int file = GetDataFileIndexForLump(marker);
    for (int lump = marker + 1; IsLumpIndexValid(lump) && GetDataFileIndexForLump(lump) == file &&
                                vxbsp::IsLevelLumpName(GetLumpNameForNumber(lump));
         lump++)
    {
        if (IsLumpNamed(lump, "BEHAVIOR"))
            return true;
    }
    return false;
}

void ReadMapGeometry()
{
    if (level_is_udmf)
    {
        ReadUDMFMap();
        return;
    }
    if (MapHasBehaviorLump(map_lumps.marker))
        ExitWithError("Level %s is Hexen format (not supported).\n", MapName());
    LoadVertexes(map_lumps.marker);
    LoadSectors(map_lumps.marker + kMapSectorsOffset);
    LoadLineDefs(map_lumps.marker);
    LoadSideDefs(map_lumps.marker);
}

void ReserveExtrafloorSlots()
{
    if (total_level_extrafloors <= 0)
        return;
    level_extrafloors = new extrafloor_t[total_level_extrafloors]();
    int ef_index = 0;
    for (int i = 0; i < total_level_sectors; i++)
    {
        sector_t *const sector = &level_sectors[i];
        sector->extrafloor_first = level_extrafloors + ef_index;
        ef_index += sector->extrafloor_maximum;
        KRI_ASSERT(ef_index <= total_level_extrafloors);
    }
    KRI_ASSERT(ef_index == total_level_extrafloors);
}

void AssignSlidingDoors()
{
    for (int i = 0; i < total_level_lines; i++)
    {
        line_t *const line = &level_lines[i];
        const LineType *const type = line->special;
        if (type == nullptr || type->slider_.type_ == kSlidingDoorNone)
            continue;
        if (line->tag == 0 || type->trigger_type_ == kLineTriggerManual)
        {
            line->slide_door = type;
            continue;
        }
        for (int j = 0; j < total_level_lines; j++)
            if (j != i && level_lines[j].tag == line->tag)
                level_lines[j].slide_door = type;
    }
}

void ReserveGapSlots()
{
    int line_gaps = 0;
    for (int i = 0; i < total_level_lines; i++)
    {
        line_t *const line = &level_lines[i];
        line->max_gaps = line->back_sector != nullptr ? line->front_sector->extrafloor_maximum + 1 +
                                                            line->back_sector->extrafloor_maximum
                                                      : line->front_sector->extrafloor_maximum;
        line_gaps += line->max_gaps;
    }
    int sector_gaps = 0;
    for (int i = 0; i < total_level_sectors; i++)
    {
        level_sectors[i].max_gaps = level_sectors[i].extrafloor_maximum + 1;
        sector_gaps += level_sectors[i].max_gaps;
    }
    total_level_vertical_gaps = line_gaps + sector_gaps;
    KRI_ASSERT(total_level_vertical_gaps > 0);
    level_vertical_gaps = new HeightGap[total_level_vertical_gaps]();

    HeightGap *cur_gap = level_vertical_gaps;
    for (int i = 0; i < total_level_lines; i++)
    {
        if (level_lines[i].max_gaps == 0)
            continue;
        level_lines[i].gaps = cur_gap;
        cur_gap += level_lines[i].max_gaps;
    }
    KRI_ASSERT(cur_gap == (level_vertical_gaps + line_gaps));
    for (int i = 0; i < total_level_sectors; i++)
    {
        level_sectors[i].gaps = cur_gap;
        cur_gap += level_sectors[i].max_gaps;
    }
    KRI_ASSERT(cur_gap == (level_vertical_gaps + total_level_vertical_gaps));
    FreeTempLineSides();
}

void LoadGLNodes()
{
    LoadXGL3Nodes(map_lumps.node_lump);
}

// Finding the subsector of a point starts below the root, at the cell's own node, or needs no
// walk for a point well inside a known subsector's outline.
void BuildPointLocation()
{
    BuildSubsectorCells();
    BuildSubsectorOutlines();
}

// The line of sight reads the segs from a packed table, and answers at once for sectors the
// visibility bound finds blind to each other.
void PackSightSegs()
{
    BuildSightSegTable();
    BuildSightBound();
}

void AssignSkyHeights()
{
    AssignSkyCeilingHeights();
}

void ComputeSectorGaps()
{
    for (int i = 0; i < total_level_sectors; i++)
        RecalcSectorGaps(&level_sectors[i]);
}

void ClearCorpseQueue()
{
    ClearBodyQueue();
}

// The pushers of the last level go first, also on the first load.
void PrepareSpecials()
{
    ReleaseLevelPushers();
    PrepareLevelSpecials();
}

void EmptyPlayerStarts()
{
    ClearPlayerStarts();
}

void EmptyUnknownThingCounts()
{
    ClearUnknownThings();
}

void ReadLevelMusinfo()
{
    ReadMusinfoForLevel();
}

void RestartMapObjectIds()
{
    next_map_object_tid = 1;
}

void SpawnMapThings()
{
    if (level_is_udmf)
        LoadUDMFThings();
    else
        LoadThingsLump(map_lumps.marker + kMapThingsOffset);
}

void StartSpecials()
{
    StartLevelSpecials(current_map->autotag_);
}

void StartAutomapSkyAndPrecache()
{
    PrepareAutomapForLevel();
    RefreshLevelSkyBox();
    if (precache_level_images)
        PrecacheLevelImages();
}

void StartLevelMusic()
{
    ChangeMusic(current_map->music_, true);
}

void MarkLevelActive()
{
    level_active = true;
}

struct LevelSetupStep
{
    void (*run)();
};

// The set-up, in order; steps whose services come with later subsystems name them in their
// bodies.
const LevelSetupStep kLevelSetupSteps[] = {
    {FreePreviousLevel},
    {ResetMapObjectBookkeeping},
    {FindMarkerLump},
    {DetectMapFormat},
    {ResetCounts},
    {ReadMapGeometry},
    // After the map's own lumps: a map the node builder could not read has no node lump,
    // and its reader gives the clear message.
    {FindNodeLump},
    {ReserveExtrafloorSlots},
    {AssignSlidingDoors},
    {ReserveGapSlots},
    {LoadGLNodes},
    {GroupLines},
    {BuildPointLocation},
    {PackSightSegs},
    {ResolveDeepWaterSubsectors},
    {AssignSkyHeights},
    {ComputeSectorGaps},
    {ClearCorpseQueue},
    {PrepareSpecials},
    {EmptyPlayerStarts},
    {EmptyUnknownThingCounts},
    {ReadLevelMusinfo},
    {RestartMapObjectIds},
    {SpawnMapThings},
    {BuildVertexSectorLists},
    {StartSpecials},
    {StartAutomapSkyAndPrecache},
    {StartLevelMusic},
    {MarkLevelActive},
};
}  // namespace

void LoadLevelFromMap()
{
    KRI_ASSERT(current_map != nullptr);
    for (const LevelSetupStep &step : kLevelSetupSteps)
        step.run();
}

void FreeLevel()
{
    level_active = false;
    ResetRendererState();
    ClearItemRespawnQueue();
    for (int i = 0; i < total_level_sectors; i++)
    {
        RecycleSectorContacts(&level_sectors[i]);
        level_sectors[i].touch_things = nullptr;
        StopObjectSounds(level_sectors[i].sfx_origin);
    }
    SilenceAllChannels();
    // Every origin of the level data is about to go: no channel may still read one.
    CheckNoSoundsFrom(level_sectors, sizeof(level_sectors[0]) * total_level_sectors);
    // The owners of the level's thinkers: each of these points into the sectors and lines
    // freed below.
    ReleaseLevelPushers();
    ReleaseLevelSectorLights();
    ReleaseLevelPlaneMovers();
    ReleaseLevelSliders();
    ReleaseLevelAmbientSounds();
    DDFDiscardBoomTypes();
    FreeSightSegTable();
    FreeSightBound();
    FreeSightWedges();
    FreeSubsectorCells();
    FreeSubsectorOutlines();
    ReleaseLevelRecords();
    FreeTempLineSides();
    FreeBlockmaps();
    DestroyAllMapObjects(false);
}

void FreeLevelIfActive()
{
    if (level_active)
        FreeLevel();
}

void InitializePlayState()
{
    AddStartupMessage(ddf_languages.GetText("PlayState"));
    ClearPlayerStarts();
    KRI_ASSERT(total_players == 0);
}
