// Writing and reading the running game.

#include "morv/flow/savegame_game.h"

#include <cstring>
#include <ctime>

#include "ddf/boom_types.h"
#include "ddf/game.h"
#include "ddf/level.h"
#include "kri/checksum.h"
#include "kri/filesystem.h"
#include "kri/message.h"
#include "morv/core/game_settings.h"
#include "morv/core/random.h"
#include "morv/core/screen_flags.h"
#include "morv/core/test_plan_flag.h"
#include "morv/core/tic_counters.h"
#include "morv/data/wad_directory.h"
#include "morv/flow/game_flow.h"
#include "morv/flow/player_starts.h"
#include "morv/flow/savegame_chunk.h"
#include "morv/flow/savegame_contents.h"
#include "morv/flow/savegame_globals.h"
#include "morv/images/image_lookup.h"
#include "morv/images/sky_image.h"
#include "morv/level/doom_map_lumps.h"
#include "morv/level/level_setup.h"
#include "morv/level/level_things.h"
#include "morv/rules/bot_think.h"
#include "morv/rules/level_exits.h"
#include "morv/rules/level_ticker.h"
#include "morv/world/intermission_stats.h"
#include "morv/world/level_records.h"
#include "morv/world/level_sky.h"

namespace
{
bool SameCheck(const SaveGlobalsCheck &a, const SaveGlobalsCheck &b)
{
    return a.count == b.count && a.crc == b.crc;
}

// Count and checksum of the first count * record_size bytes (or the whole lump, for
// whole_lump) of a map lump, as the loader feeds them; false for a missing or short lump.
bool CheckLump(int lump, const char *name, int record_size, bool whole_lump,
               SaveGlobalsCheck *check)
{
    if (!IsLumpIndexValid(lump) || !IsLumpNamed(lump, name))
        return false;
    int length = 0;
    uint8_t *data = W_ReadLump(lump, &length);
    check->count = length / record_size;
    Adler32Sum sum;
    sum.value = 1;
    sum.FeedBlock(data, whole_lump ? length : check->count * record_size);
    check->crc = sum.value;
    delete[] data;
    return check->count > 0;
}

void FillGlobals(SaveGlobals *globals, const char *description)
{
    globals->game = current_map->episode_ != nullptr ? current_map->episode_->name_ : "";
    globals->level = current_map->name_;
    globals->flags = level_game_flags;
    globals->hub_tag = current_hub_tag;
    globals->hub_first = hub_first_map != nullptr ? hub_first_map->name_ : "";
    globals->skill = game_skill;
    globals->netgame = network_game ? deathmatch + 1 : 0;
    globals->p_random = GetGameRandomIndex();
    globals->console_player = console_player;
    globals->level_time = level_time;
    globals->exit_time = exit_time;
    globals->total_kills = intermission_stats.kills_total;
    globals->total_items = intermission_stats.items_total;
    globals->total_secrets = intermission_stats.secrets_total;
    globals->sky_image = sky_image;
    globals->sky_transfer = sky_transfer_side != nullptr
                                ? static_cast<int>(sky_transfer_side - level_sides)
                                : kSaveNoSkyTransfer;
    globals->sky_flipped = sky_transfer_flipped ? 1 : 0;
    globals->description = description != nullptr ? description : "";
    char date[64] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    std::strftime(date, sizeof(date), "%H:%M  %Y-%m-%d", &local);
    globals->desc_date = date;
    globals->mapsector = {total_level_sectors, level_sector_checksum};
    globals->mapline = {total_level_lines, level_line_checksum};
    globals->mapthing = {total_map_things, level_thing_checksum};
}

bool StartHubLoad(const SaveGlobals &globals)
{
    const LevelDefinition *map = FindMap(globals.level.c_str());
    if (map == nullptr)
    {
        SV_ReportCorrupt("LOAD-HUB: No such map %s !  Check WADS\n", globals.level.c_str());
        return false;
    }
    current_map = map;
    if (console_player >= 0)
        SetDisplayPlayer(console_player);
    automap_active = false;
    ResetTicCounters();
    return true;
}

bool StartSavedGameLoad(const SaveGlobals &globals)
{
    NewGameParameters params;
    params.map_ = FindMap(globals.level.c_str());
    // A saved game is of a map of a game definition; any other map is not this data's.
    if (params.map_ == nullptr || params.map_->episode_ == nullptr)
    {
        SV_ReportCorrupt("LOAD-GAME: No such map %s !  Check WADS\n", globals.level.c_str());
        return false;
    }
    params.skill_ = globals.skill;
    params.deathmatch_ = globals.netgame > 0 ? globals.netgame - 1 : 0;
    params.random_seed_ = globals.p_random;
    params.total_players_ = 1;
    params.players_[0] = 0;
    params.CopyFlags(&globals.flags);
    params.level_skip_ = false;
    InitNew(params);
    current_hub_tag = globals.hub_tag;
    hub_first_map = globals.hub_first.empty() ? nullptr : FindMap(globals.hub_first.c_str());
    return true;
}

// The sky a line effect transferred, by its side's number in the level built for the load.
// A file written before the transfer was kept leaves what the level's own set-up made.
bool RestoreSkyTransfer(const SaveGlobals &globals)
{
    if (globals.sky_transfer == kSaveSkyTransferUnsaid)
        return true;
    if (globals.sky_transfer < kSaveNoSkyTransfer || globals.sky_transfer >= total_level_sides)
    {
        SV_ReportCorrupt("LOADGAME: SKY_TRANSFER side %d out of range\n", globals.sky_transfer);
        return false;
    }
    sky_transfer_side =
        globals.sky_transfer == kSaveNoSkyTransfer ? nullptr : &level_sides[globals.sky_transfer];
    sky_transfer_flipped = globals.sky_flipped != 0;
    return true;
}

// Ends a load the file cannot give: the reason is kept as the file's corruption (unless an
// earlier one was), the file's definitions are let go and the file is closed.
bool RefuseLoad(SaveGlobals *globals, const char *reason)
{
    if (reason != nullptr)
        SV_ReportCorrupt("%s", reason);
    SV_AbandonLoad();
    SV_FreeGLOB(globals);
    while (SV_ChunkDepth() > 0)
        SV_PopReadChunk();
    // The reason is the caller's to report; the close adds no warning of its own.
    SV_GetError();
    SV_CloseReadFile();
    return false;
}
}  // namespace

bool WriteSaveGame(const char *description)
{
    SaveGlobals *globals = SV_NewGLOB();
    FillGlobals(globals, description);
    SV_BeginSave();
    SV_SaveGLOB(globals);
    SV_SaveContents();
    SV_FreeGLOB(globals);
    SV_FinishSave();
    const bool written = SV_CloseWriteFile();
    CommitFileWrites();
    return written;
}

bool LoadSavedLevel(bool is_hub)
{
    SV_BeginLoad(is_hub);
    SaveGlobals *globals = SV_LoadGLOB();
    if (globals == nullptr || SV_HasError())
        return RefuseLoad(globals, "LOAD-GAME: Bad savegame file (no GLOB)\n");
    if (!(is_hub ? StartHubLoad(*globals) : StartSavedGameLoad(*globals)))
        return RefuseLoad(globals, nullptr);

    if (current_map == nullptr)
        ExitWithError("DoLoadLevel: No Current Map selected");
    sky_image = ImageLookup(current_map->sky_.c_str(), kImageKindTexture, 0);
    game_state = kGameStateNothing;
    intermission_camera = nullptr;

    // The generated Boom types go before the fresh level is built (freeing a running level
    // discards them too), so the level and the file's references share the ones made anew.
    if (!level_active)
        DDFDiscardBoomTypes();
    SetUpLevel();

    const SaveGlobalsCheck built_sectors = {total_level_sectors, level_sector_checksum};
    const SaveGlobalsCheck built_lines = {total_level_lines, level_line_checksum};
    const SaveGlobalsCheck built_things = {total_map_things, level_thing_checksum};
    if (!SameCheck(globals->mapsector, built_sectors) || !SameCheck(globals->mapline, built_lines) ||
        !SameCheck(globals->mapthing, built_things))
        return RefuseLoad(globals, "LOAD-GAME: Level data does not match !  Check WADs\n");
    if (!is_hub)
    {
        // Building the level draws random numbers; the game goes on from the saved draw.
        SetGameRandomIndex(globals->p_random);
        // The autopilot keys the effects' random numbers from the game's draw at its saves,
        // so that a plan goes on alike after a save and after loading it.
        if (test_plan_active)
            KeyNonGameRandom(globals->p_random);
        level_time = globals->level_time;
        exit_time = globals->exit_time;
        intermission_stats.kills_total = globals->total_kills;
        intermission_stats.items_total = globals->total_items;
        intermission_stats.secrets_total = globals->total_secrets;
    }
    if (globals->sky_image != nullptr)
        sky_image = globals->sky_image;
    if (!RestoreSkyTransfer(*globals))
        return RefuseLoad(globals, nullptr);

    // The finishing routines find what only the whole of the data shows (a mover without its
    // sector, players without their objects).
    const bool loaded = SV_LoadAndFinishContents();
    SV_FreeGLOB(globals);
    if (!loaded)
        return RefuseLoad(nullptr, "Bad Save Game !\n");
    SV_CloseReadFile();
    // The level start built the graph before the saved players (and their bots) came back.
    BotBeginLevel();
    return true;
}

bool SV_ComputeMapChecks(const LevelDefinition &map, SaveGlobalsCheck *sectors,
                         SaveGlobalsCheck *lines, SaveGlobalsCheck *things)
{
    const int marker = CheckLevelLumpNumberForName(map.lump_);
    if (marker < 0 || !IsLumpIndexValid(marker + 1) || IsLumpNamed(marker + 1, "TEXTMAP"))
        return false;
    int sector_lump = marker + kMapSectorsOffset;
    if (!IsLumpIndexValid(sector_lump) || !IsLumpNamed(sector_lump, "SECTORS"))
        sector_lump = marker + kMapSectorsShortOffset;
    return CheckLump(sector_lump, "SECTORS", kMapSectorSize, false, sectors) &&
           CheckLump(marker + kMapLinedefsOffset, "LINEDEFS", kMapLinedefSize, false, lines) &&
           CheckLump(marker + kMapThingsOffset, "THINGS", kThingsRecordSize, true, things);
}

bool SV_LevelDataMatches(const SaveGlobals &globals)
{
    const LevelDefinition *map = FindMap(globals.level.c_str());
    if (map == nullptr)
    {
        PrintWarning("LOAD-GAME: No such map %s !  Check WADS\n", globals.level.c_str());
        return false;
    }
    SaveGlobalsCheck sectors, lines, things;
    if (!SV_ComputeMapChecks(*map, &sectors, &lines, &things))
        return true;
    if (SameCheck(globals.mapsector, sectors) && SameCheck(globals.mapline, lines) &&
        SameCheck(globals.mapthing, things))
        return true;
    PrintWarning("LOAD-GAME: Level data does not match !  Check WADs\n");
    return false;
}
