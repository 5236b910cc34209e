// The game-action state machine, new games, level starts, the game ticker and responder.

#include "ddf/sound.h"
#include "morv/core/movie_flag.h"
#include "morv/flow/game_flow.h"
#include "morv/sound/music_switch.h"
#include "morv/world/sound_effects.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "ddf/language.h"
#include "ddf/level.h"
#include "kri/filesystem.h"
#include "kri/message.h"
#include "morv/core/console.h"
#include "morv/core/directories.h"
#include "morv/core/frame_requests.h"
#include "morv/core/game_flow_seams.h"
#include "morv/core/game_settings.h"
#include "morv/core/input.h"
#include "morv/core/program_seams.h"
#include "morv/core/random.h"
#include "morv/core/screen_flags.h"
#include "morv/core/screen_seams.h"
#include "morv/core/settings.h"
#include "morv/core/test_plan_flag.h"
#include "morv/core/tic_counters.h"
#include "morv/core/window.h"
#include "morv/flow/automap_state.h"
#include "morv/flow/player_starts.h"
#include "morv/flow/savegame_chunk.h"
#include "morv/flow/savegame_game.h"
#include "morv/flow/savegame_globals.h"
#include "morv/flow/savegame_slots.h"
#include "morv/images/image_animations.h"
#include "morv/images/image_lookup.h"
#include "morv/images/palette.h"
#include "morv/images/sky_image.h"
#include "morv/level/level_setup.h"
#include "morv/level/rts_seams.h"
#include "morv/rules/bot_think.h"
#include "morv/rules/hud_script_seams.h"
#include "morv/rules/level_exits.h"
#include "morv/rules/level_ticker.h"
#include "morv/world/intermission_stats.h"
#include "morv/world/map_object.h"
#include "morv/world/menu_sounds.h"

int current_hub_tag = 0;
const LevelDefinition *hub_first_map = nullptr;
NewGameParameters *defer_params = nullptr;
int load_slot = 0;
int save_slot = 0;
char save_description[kSaveDescriptionSize] = {};
GameFlags game_base_flags;

NewGameParameters::NewGameParameters()
{
    for (int &slot : players_)
        slot = kEmptyPlayerSlot;
}

NewGameParameters::NewGameParameters(const NewGameParameters &other)
    : skill_(other.skill_),
      deathmatch_(other.deathmatch_),
      map_(other.map_),
      random_seed_(other.random_seed_),
      total_players_(other.total_players_),
      level_skip_(other.level_skip_)
{
    for (int slot = 0; slot < kMaximumPlayers; slot++)
        players_[slot] = other.players_[slot];
    CopyFlags(other.flags_);
}

NewGameParameters::~NewGameParameters()
{
    delete flags_;
}

void NewGameParameters::SetLocalPlayerAndBots(int bots)
{
    bots = bots < 0 ? 0 : bots >= kMaximumPlayers ? kMaximumPlayers - 1 : bots;
    players_[0] = 0;
    for (int slot = 1; slot <= bots; slot++)
        players_[slot] = kPlayerSlotBot;
    total_players_ = bots + 1;
}

void NewGameParameters::CopyFlags(const GameFlags *flags)
{
    delete flags_;
    flags_ = flags != nullptr ? new GameFlags(*flags) : nullptr;
}

void DeferredNewGame(const NewGameParameters &params)
{
    KRI_ASSERT(params.map_);
    delete defer_params;
    defer_params = new NewGameParameters(params);
    game_action = kGameActionNewGame;
}

void DeferredLoadGame(int slot)
{
    load_slot = slot;
    game_action = kGameActionLoadGame;
}

void DeferredSaveGame(int slot, const char *description)
{
    save_slot = slot;
    std::snprintf(save_description, sizeof(save_description), "%s", description);
    game_action = kGameActionSaveGame;
}

void DeferredEndGame()
{
    if (game_state == kGameStateLevel || game_state == kGameStateIntermission ||
        game_state == kGameStateFinale)
        game_action = kGameActionEndGame;
}

namespace
{
bool IsLocalPlayerAwaitingRebirthRoutine()
{
    return players[0] != nullptr && players[0]->player_state_ == kPlayerStateReborn;
}

void DeferredScreenShotRoutine()
{
    screenshot_requested = true;
}

void ClearWorkingSaveSlotRoutine()
{
    SV_ClearSlot(kCurrentSaveSlot);
}
}  // namespace

void InitNew(NewGameParameters &params)
{
    DestroyAllPlayers();
    int created = 0;
    for (int slot = 0; slot < kMaximumPlayers; slot++)
    {
        const int value = params.players_[slot];
        if (value == kEmptyPlayerSlot)
            continue;
        CreatePlayer(slot, (value & kPlayerSlotBot) != 0);
        created++;
        if (console_player < 0 && !(value & (kPlayerSlotBot | kPlayerSlotNotLocal)))
            SetConsolePlayer(slot);
    }
    if (created != params.total_players_)
        ExitWithError("Internal Error: InitNew: player miscount (%d != %d)\n", created,
                      params.total_players_);
    if (console_player < 0)
        ExitWithError("Internal Error: InitNew: no local players!\n");
    SetDisplayPlayer(console_player);

    if (paused)
    {
        paused = false;
        ResumeCurrentMusic();
        ResumeSoundEffects();
    }

    current_hub_tag = 0;
    hub_first_map = nullptr;
    current_map = params.map_;

    if (params.skill_ > kSkillNightmare)
        params.skill_ = kSkillNightmare;
    SetGameRandomIndex(params.random_seed_);
    if (test_plan_active)
        KeyNonGameRandom(params.random_seed_);

    automap_active = false;
    game_skill = params.skill_;
    deathmatch = params.deathmatch_;

    game_base_flags = params.flags_ != nullptr ? *params.flags_ : user_game_flags;
    if (game_skill == kSkillNightmare)
    {
        game_base_flags.fast_monsters_ = true;
        game_base_flags.respawn_ = true;
    }
    level_game_flags = game_base_flags;

    ResetTicCounters();
}

namespace
{
// Level SPECIAL bits that no definition keyword sets yet.
constexpr int32_t kLevelFeatureWeaponAutoSwitch = 0x80000;
constexpr int32_t kLevelFeatureShootThruScenery = 0x100000;
constexpr int32_t kLevelFeatureTeamDamage = 0x200000;

bool MergeFlag(const LevelDefinition &map, int32_t bit, bool base)
{
    if (map.force_on_ & bit)
        return true;
    if (map.force_off_ & bit)
        return false;
    return base;
}

int MergeAutoaim(const LevelDefinition &map, int autoaim)
{
    const int32_t on = map.force_on_;
    const int32_t off = map.force_off_;
    if ((on & kLevelFeatureAutoaimVertical) && autoaim < 1)
        autoaim = 1;
    if ((on & kLevelFeatureAutoaimVerticalSnap) && autoaim < 2)
        autoaim = 2;
    if ((on & kLevelFeatureAutoaim) && autoaim < 3)
        autoaim = 3;
    if (on & kLevelFeatureAutoaimFullSnap)
        autoaim = 4;
    if ((off & kLevelFeatureAutoaimFullSnap) && autoaim == 4)
        autoaim = 3;
    if ((off & kLevelFeatureAutoaim) && autoaim > 2)
        autoaim = 2;
    if ((off & kLevelFeatureAutoaimVerticalSnap) && autoaim > 1)
        autoaim = 1;
    if (off & kLevelFeatureAutoaimVertical)
        autoaim = 0;
    return autoaim;
}

}  // namespace

// No_monsters_ and the gravity stay as the game set them.
void MergeLevelGameFlags(const LevelDefinition &map)
{
    const GameFlags &base = game_base_flags;
    GameFlags &flags = level_game_flags;
    flags.no_monsters_ = base.no_monsters_;
    flags.gravity_ = base.gravity_;
    flags.fast_monsters_ = MergeFlag(map, kLevelFeatureFastMonsters, base.fast_monsters_);
    flags.respawn_ = MergeFlag(map, kLevelFeatureRespawn, base.respawn_);
    flags.resurrect_respawn_ =
        MergeFlag(map, kLevelFeatureResurrectRespawn, base.resurrect_respawn_);
    flags.item_respawn_ = MergeFlag(map, kLevelFeatureItemRespawn, base.item_respawn_);
    flags.true3d_ = MergeFlag(map, kLevelFeatureTrue3D, base.true3d_);
    flags.more_blood_ = MergeFlag(map, kLevelFeatureMoreBlood, base.more_blood_);
    flags.jumping_ = MergeFlag(map, kLevelFeatureJumping, base.jumping_);
    flags.crouching_ = MergeFlag(map, kLevelFeatureCrouching, base.crouching_);
    flags.mouselook_ = MergeFlag(map, kLevelFeatureMlook, base.mouselook_);
    flags.autoaim_ = MergeAutoaim(map, base.autoaim_);
    flags.cheats_ = MergeFlag(map, kLevelFeatureCheats, base.cheats_);
    flags.extras_ = MergeFlag(map, kLevelFeatureExtras, base.extras_);
    flags.limit_zoom_ = MergeFlag(map, kLevelFeatureLimitZoom, base.limit_zoom_);
    flags.weapon_kick_ = MergeFlag(map, kLevelFeatureWeaponKick, base.weapon_kick_);
    flags.weapon_auto_switch_ = MergeFlag(map, kLevelFeatureWeaponAutoSwitch, base.weapon_auto_switch_);
    flags.shoot_thru_scenery_ =
        MergeFlag(map, kLevelFeatureShootThruScenery, base.shoot_thru_scenery_);
    flags.team_damage_ = MergeFlag(map, kLevelFeatureTeamDamage, base.team_damage_);
}

namespace
{

// The steps of SetUpLevel, in their order.
void SetLevelPlayerStates()
{
    const bool reset = (current_map->force_on_ & kLevelFeatureResetPlayer) != 0;
    for (Player *p : players)
    {
        if (p == nullptr)
            continue;
        if (pistol_starts || p->player_state_ == kPlayerStateDead || reset)
            p->player_state_ = kPlayerStateReborn;
        p->frags_ = 0;
    }
}

void MergeGameFlags()
{
    MergeLevelGameFlags(*current_map);
}

void ResetLevelScripts()
{
    CloseTriggerMenu(0);
    DeleteLiveTriggers();
}

void ResetLevelCounts()
{
    intermission_stats.kills_total = 0;
    intermission_stats.items_total = 0;
    intermission_stats.secrets_total = 0;
    for (Player *p : players)
    {
        if (p == nullptr)
            continue;
        p->kill_count_ = 0;
        p->item_count_ = 0;
        p->secret_count_ = 0;
        p->map_object_ = nullptr;
    }
}

void MarkViewUnset()
{
    if (console_player >= 0 && players[console_player] != nullptr)
        players[console_player]->view_z_ = kUnsetViewMarker;
}

void BuildLevel()
{
    level_time = 0;
    LoadLevelFromMap();
    SpawnMapTriggers(current_map->name_.c_str());
}

void ClearExit()
{
    exit_skip_all = false;
    exit_by_secret = false;
    exit_time = kExitTimeNever;
    exit_hub_tag = 0;
}

void EnterLevelState()
{
    BotBeginLevel();
    game_state = kGameStateLevel;
    SetConsoleVisible(0);
    ResetInputState();
    paused = false;
}

struct FlowStep
{
    const char *name;
    void (*run)();
};

const FlowStep kSetUpLevelSteps[] = {
    {"SetLevelPlayerStates", SetLevelPlayerStates}, {"MergeGameFlags", MergeGameFlags},
    {"ResetLevelScripts", ResetLevelScripts},       {"ResetLevelCounts", ResetLevelCounts},
    {"MarkViewUnset", MarkViewUnset},               {"BuildLevel", BuildLevel},
    {"ClearExit", ClearExit},                       {"EnterLevelState", EnterLevelState},
};
}  // namespace

void SetUpLevel()
{
    for (const FlowStep &step : kSetUpLevelSteps)
        step.run();
}

SaveSlotStatus VerifySaveSlot(int slot)
{
    if (slot < 0 || slot >= kSaveSlotCount)
        return kSaveSlotEmpty;
    const std::string path = SV_FileName(SV_SlotName(slot), "head");
    if (!SV_OpenReadFile(path))
        return kSaveSlotEmpty;
    int version = 0;
    const bool valid = SV_VerifyHeader(&version) && SV_VerifyContents();
    SV_CloseReadFile();
    return valid ? kSaveSlotValid : kSaveSlotCorrupt;
}

namespace
{
// After the load of a game or a hub map, or a load refused: the level's HUD, the palette and
// the script host's load hook.
void FinishGameLoad()
{
    if (game_state == kGameStateLevel && current_map != nullptr)
        BeginLevelHud();
    // A load refused at the title leaves the palette as the title had it.
    if (game_state == kGameStateLevel)
        SetPaletteEffect(0, 0);
    RunHudLoadGameHook();
}

// Opens a savegame file and verifies it; false with the load's message when it cannot be
// opened or is damaged (the file is then closed).
bool OpenVerifiedSavegame(const std::string &path)
{
    if (!SV_OpenReadFile(path))
    {
        PrintMessage("LOAD-GAME: cannot open %s\n", path.c_str());
        return false;
    }
    int version = 0;
    if (!SV_VerifyHeader(&version) || !SV_VerifyContents())
    {
        PrintMessage("LOAD-GAME: Savegame is corrupt !\n");
        SV_CloseReadFile();
        return false;
    }
    return true;
}

// A load refused for what the file holds: the load's message and, below it, what was wrong.
void ReportCorruptLoad()
{
    PrintMessage("LOAD-GAME: Savegame is corrupt !\n");
    PrintMessage("%s", SV_CorruptionReason().c_str());
}

// The slot's head file verifies and names a map whose data files still give the saved map;
// nothing of the running game or of the slot "current" is touched. The file is closed.
bool CheckSlotBeforeLoad(const std::string &path)
{
    if (!OpenVerifiedSavegame(path))
        return false;
    SaveGlobals *globals = SV_LoadGLOB();
    const bool readable = globals != nullptr && !SV_HasError();
    const bool matches = readable && SV_LevelDataMatches(*globals);
    if (!readable)
    {
        SV_ReportCorrupt("LOAD-GAME: Bad savegame file (no GLOB)\n");
        ReportCorruptLoad();
    }
    SV_FreeGLOB(globals);
    SV_GetError();
    SV_CloseReadFile();
    return matches;
}

// What a load replaces: the level in play (kept in a savegame file), and what no savegame
// holds: the cosmetic random numbers (keyed afresh by a load under a test plan), the
// automap, the palette effect, and without a level the times, totals, game draw and skill the load set.
struct KeptGame
{
    bool level = false;             // a level was in play and is kept in `path`
    int state = kGameStateNothing;  // GameState
    std::string path;
    uint64_t nongame_state = 0;
    uint64_t nongame_key = 0;
    uint64_t game_random = 0;
    bool automap_shown = false;
    bool paused_game = false;
    int palette_effect = -1;
    AutomapState automap_state;
    IntermissionStats totals;
    int32_t time = 0;
    int32_t exit = 0;
    int skill = 0;
    const Image *sky = nullptr;
};

// The game in play is written beside the slots (never into one), so that a load the file
// cannot finish puts it back; false when it cannot be written.
bool KeepGameInPlay(KeptGame *kept)
{
    kept->state = game_state;
    kept->nongame_state = nongame_random_state;
    kept->nongame_key = nongame_random_key;
    kept->game_random = game_random_state;
    kept->automap_shown = automap_active;
    kept->paused_game = paused;
    kept->palette_effect = current_palette_effect;
    kept->automap_state = automap;
    kept->totals = intermission_stats;
    kept->time = level_time;
    kept->exit = exit_time;
    kept->skill = game_skill;
    kept->sky = sky_image;
    kept->level = game_state == kGameStateLevel && current_map != nullptr && level_active;
    // An intermission or a finale is no savegame's to hold: a refused load from there ends
    // at the title.
    if (!kept->level && game_state != kGameStateTitleScreen)
        kept->state = kGameStateNothing;
    if (!kept->level)
        return true;
    kept->path = PathJoin(savegame_directory, kKeptGameFileName);
    CreateDirectoryAt(savegame_directory);
    if (SV_OpenWriteFile(kept->path, kSavegameVersion) && WriteSaveGame(""))
        return true;
    PrintMessage("LOAD-GAME: the game in play cannot be kept: %s\n", kept->path.c_str());
    return false;
}

// After a refused load: the kept game comes back as it was, or without one the half-loaded
// level and players go and the title (or the start-up's title sequence) follows.
void PutBackKeptGame(const KeptGame &kept)
{
    if (kept.level)
    {
        if (!OpenVerifiedSavegame(kept.path) || !LoadSavedLevel(false))
            ExitWithError("LOAD-GAME: the game in play could not be put back: %s",
                          SV_CorruptionReason().c_str());
        // The new game the load began let the pause go.
        if (kept.paused_game && !paused)
        {
            paused = true;
            PauseCurrentMusic();
            PauseSoundEffects();
        }
    }
    else
    {
        FreeLevelIfActive();
        DestroyAllPlayers();
        current_map = nullptr;
        current_hub_tag = 0;
        hub_first_map = nullptr;
        game_state = kept.state;
        game_random_state = kept.game_random;
        intermission_stats = kept.totals;
        level_time = kept.time;
        exit_time = kept.exit;
        game_skill = kept.skill;
        sky_image = kept.sky;
    }
    nongame_random_state = kept.nongame_state;
    nongame_random_key = kept.nongame_key;
    automap_active = kept.automap_shown;
    automap = kept.automap_state;
    current_palette_effect = kept.palette_effect;
}

// Loads the slot's game over the game in play. The level in play is kept first and put back
// when the file's contents turn out damaged; "current" becomes the slot's copy only once the
// load succeeded, so a refused load changes no slot.
bool LoadSlotKeepingTheGame(const std::string &slot_name, const std::string &slot_path)
{
    KeptGame kept;
    if (!KeepGameInPlay(&kept))
        return false;
    bool loaded = OpenVerifiedSavegame(slot_path);
    if (loaded && !LoadSavedLevel(false))
    {
        ReportCorruptLoad();
        loaded = false;
    }
    // "current" becomes the slot's copy in one step, or stays as it was when it cannot.
    if (loaded && !SV_ReplaceSlotWithCopy(slot_name, kCurrentSaveSlot))
        loaded = false;
    if (!loaded)
        PutBackKeptGame(kept);
    if (kept.level)
        std::remove(kept.path.c_str());
    return loaded;
}
}  // namespace

void GameDoLoadGame()
{
    TriggerScreenWipe();
    const std::string slot_name = SV_SlotName(load_slot);
    PrintDebug("GameDoLoadGame : %s\n", slot_name.c_str());
    const std::string slot_path = SV_FileName(slot_name, "head");
    bool loaded = false;
    if (!slot_name.empty() && CheckSlotBeforeLoad(slot_path))
    {
        loaded = LoadSlotKeepingTheGame(slot_name, slot_path);
    }
    else if (slot_name.empty())
    {
        PrintMessage("LOAD-GAME: cannot open %s\n", slot_path.c_str());
    }
    FinishGameLoad();
    // Refused with nothing running (the command line's -loadgame): the title screen.
    if (!loaded && game_state == kGameStateNothing)
    {
        FindStartupTitlePicture();
        BeginTitleSequence();
    }
}

void GameDoSaveGame()
{
    RunHudSaveGameHook();
    const std::string path = SV_FileName(kCurrentSaveSlot, "head");
    // Without a level there is nothing to write (a save asked for from the title screen).
    if (game_state != kGameStateLevel || current_map == nullptr)
    {
        PrintWarning("Cannot save: no game is being played\n");
        save_description[0] = '\0';
        return;
    }
    const std::string slot_name = SV_SlotName(save_slot);
    // The file is written under a temporary name and replaces "head" only when whole, so
    // a failed save keeps the working slot's previous file.
    CreateDirectoryAt(PathDirectoryPart(path));
    if (slot_name.empty() || !SV_OpenWriteFile(path, kSavegameVersion))
    {
        PrintMessage("Unable to create savegame file: %s\n", path.c_str());
    }
    else if (!WriteSaveGame(save_description))
    {
        PrintMessage("Unable to create savegame file: %s\n", path.c_str());
    }
    else if (SV_ReplaceSlotWithCopy(kCurrentSaveSlot, slot_name))
    {
        ConsoleMessage(0, "%s", ddf_languages.GetText("GameSaved"));
    }
    save_description[0] = '\0';
}

void DoLoadLevel()
{
    // Without a map the HUD's own check would stop the program before the clear message
    // below.
    if (current_map != nullptr)
        BeginLevelHud();
    if (current_hub_tag == 0)
    {
        SV_ClearSlot(kCurrentSaveSlot);
    }
    else
    {
        const std::string path =
            SV_FileName(kCurrentSaveSlot, SV_HubMapName(current_map->name_));
        if (PathIsReadable(path))
        {
            PrintMessage("Loading HUB...\n");
            if (!OpenVerifiedSavegame(path))
                ExitWithError("LOAD-HUB failed with filename: %s\n", path.c_str());
            // A hub file whose contents are damaged is left out: the map starts afresh, as on
            // a first visit, with the game's draws as they were before the refused load.
            const uint64_t game_random = game_random_state;
            const uint64_t nongame_random = nongame_random_state;
            if (LoadSavedLevel(true))
            {
                SpawnInitialPlayers();
                RemoveOldAvatars();
                HubFastForward();
                return;
            }
            ReportCorruptLoad();
            PrintWarning("LOAD-HUB failed with filename: %s\n", path.c_str());
            game_random_state = game_random;
            nongame_random_state = nongame_random;
        }
    }
    if (current_map == nullptr)
        ExitWithError("DoLoadLevel: No Current Map selected");
    sky_image = ImageLookup(current_map->sky_.c_str(), kImageKindTexture, 0);
    game_state = kGameStateNothing;
    intermission_camera = nullptr;
    SetUpLevel();
    SpawnInitialPlayers();
    RunHudBeginLevelHook();
}

namespace
{
void DoNewGame()
{
    KRI_ASSERT(defer_params);
    TriggerScreenWipe();
    SV_ClearSlot(kCurrentSaveSlot);
    ForgetQuickSaveSlot();
    InitNew(*defer_params);
    const bool skip = defer_params->level_skip_;
    delete defer_params;
    defer_params = nullptr;
    RunHudNewGameHook();
    if (skip)
        DoLoadLevel();
    else
        FinaleBegin(&current_map->pre_finale_, kGameActionLoadLevel);
}


void LoadNextMapNow()
{
    hub_first_map = nullptr;
    current_map = next_map;
    current_hub_tag = 0;
    DoLoadLevel();
}

void EnterHubMap()
{
    PrintMessage("Saving HUB...\n");
    MarkOldAvatars();
    const std::string path = SV_FileName(kCurrentSaveSlot, SV_HubMapName(current_map->name_));
    CreateDirectoryAt(PathDirectoryPart(path));
    if (!SV_OpenWriteFile(path, kSavegameVersion))
    {
        PrintMessage("Unable to create savegame file: %s\n", path.c_str());
        ExitWithError("SAVE-HUB failed with filename: %s\n", path.c_str());
    }
    if (!WriteSaveGame("__HUB_SAVE__"))
        ExitWithError("SAVE-HUB failed with filename: %s\n", path.c_str());
    if (hub_first_map == nullptr)
        hub_first_map = current_map;
    current_map = next_map;
    current_hub_tag = exit_hub_tag;
    DoLoadLevel();
}

void DoLevelEnded()
{
    KRI_ASSERT(current_map);
    TriggerScreenWipe();
    exit_time = kExitTimeNever;
    for (Player *p : players)
    {
        if (p == nullptr)
            continue;
        p->level_tics_ = level_time;
        PlayerFinishLevel(p, exit_hub_tag > 0);
    }
    if (automap_active)
        ResetAutomap();
    CloseTriggerMenu(0);
    BotEndLevel();

    if (!exit_skip_all)
    {
        if (current_map->wistyle_ == kIntermissionStyleNone)
        {
            FinaleBegin(EndFinaleOfExit(current_map), ActionAfterEndFinale());
            return;
        }
        game_state = kGameStateIntermission;
        intermission_stats.current_level = current_map;
        intermission_stats.next_level = next_map;
        IntermissionBegin();
        return;
    }
    if (next_map == nullptr)
        FinaleBegin(EndFinaleOfExit(current_map), kGameActionEndGame);
    else if (exit_hub_tag == 0)
        LoadNextMapNow();
    else
        EnterHubMap();
}

void DoNextLevel()
{
    KRI_ASSERT(next_map);
    current_map = next_map;
    current_hub_tag = 0;
    hub_first_map = nullptr;
    FinaleBegin(&current_map->pre_finale_, kGameActionLoadLevel);
}

void DoEndGame()
{
    DestroyAllPlayers();
    SV_ClearSlot(kCurrentSaveSlot);
    BotEndLevel();
    game_state = kGameStateNothing;
    SetPaletteEffect(0, 0);
    StopCurrentMusic();
    FindStartupTitlePicture();
    BeginTitleSequence();
}

const FlowStep kGameActions[] = {
    {"Nothing", nullptr},           {"NewGame", DoNewGame},   {"LoadLevel", DoLoadLevel},
    {"LoadGame", GameDoLoadGame},   {"SaveGame", GameDoSaveGame}, {"LevelEnded", DoLevelEnded},
    {"NextLevel", DoNextLevel},     {"EndGame", DoEndGame},
};
constexpr int kGameActionCount = static_cast<int>(sizeof(kGameActions) / sizeof(kGameActions[0]));
}  // namespace

const FinaleDefinition *EndFinaleOfExit(const LevelDefinition *level)
{
    const FinaleDefinition *finale = &level->end_finale_;
    if (!exit_by_secret || finale->text_after_secret_exit_ || finale->text_.empty())
        return finale;
    static FinaleDefinition without_text;
    without_text = *finale;
    without_text.text_.clear();
    return &without_text;
}

int ActionAfterEndFinale()
{
    return next_map != nullptr ? kGameActionNextLevel : kGameActionEndGame;
}

void DoBigGameStuff()
{
    // The actions wait while a movie plays.
    if (playing_movie)
        return;
    while (game_action != kGameActionNothing)
    {
        const int action = game_action;
        game_action = kGameActionNothing;
        if (action <= kGameActionNothing || action >= kGameActionCount)
            ExitWithError("DoBigGameStuff: Unknown game_action %d", action);
        kGameActions[action].run();
    }
}

namespace
{
void RespawnDeadPlayers()
{
    for (Player *p : players)
    {
        if (p == nullptr || p->player_state_ != kPlayerStateReborn)
            continue;
        if (deathmatch == 0 && total_players <= 1)
        {
            TriggerScreenWipe();
            game_action = kGameActionLoadLevel;
            if (hub_first_map != nullptr)
            {
                current_map = hub_first_map;
                current_hub_tag = 0;
                hub_first_map = nullptr;
            }
            continue;
        }
        if (p->map_object_ != nullptr)
            p->map_object_->player_ = nullptr;
        p->map_object_ = nullptr;
        SpawnPlayerForGame(p);
    }
}
}  // namespace

void GameTicker()
{
    if (playing_movie)
        return;
    AdvanceImageAnimations();
    switch (game_state)
    {
        case kGameStateTitleScreen:
            TitleSequenceTicker();
            break;
        case kGameStateLevel:
            ConsumeTicCommands();
            LevelTicker();
            TickAutomap();
            TickHudMessages();
            TickTipSlots();
            RespawnDeadPlayers();
            break;
        case kGameStateIntermission:
            ConsumeTicCommands();
            // The level behind the screen goes on while a camera shows it.
            if (intermission_camera != nullptr)
                LevelTicker();
            IntermissionTick();
            break;
        case kGameStateFinale:
            ConsumeTicCommands();
            FinaleTicker();
            break;
        default:
            break;
    }
}

namespace
{
bool GameResponderRoutine(const InputEvent &event)
{
    const bool key_press = event.type == kInputEventKeyDown;
    // Key code 0 is no key: an unbound binding holds 0 and must not match it.
    const bool bound_key = key_press && event.data1 > 0;
    if (game_action == kGameActionNothing && game_state == kGameStateTitleScreen)
    {
        if (!key_press)
            return false;
        OpenMainMenu();
        PlayMenuSound(sound_menu_in);
        return true;
    }
    if (bound_key && KeyMatchesBinding(key_show_players, event.data1) &&
        game_state == kGameStateLevel)
    {
        CycleDisplayPlayer();
        return true;
    }
    if (bound_key && !network_game && KeyMatchesBinding(key_pause, event.data1))
    {
        paused = !paused;
        if (paused)
        {
            PauseCurrentMusic();
            PauseSoundEffects();
        }
        else
        {
            ResumeCurrentMusic();
            ResumeSoundEffects();
        }
        SetMouseGrab(!paused);
        StartSoundEffect(ddf_sounds.FindSound("MENU_IN", false));
        return true;
    }
    if (game_state == kGameStateLevel)
    {
        if (rts_menu_active && TriggerMenuKeyEvent(event))
            return true;
        if (HandleAutomapInput(event))
            return true;
        CheckCheatKeys(event);  // never consumes the key
    }
    if (game_state == kGameStateFinale && FinaleInput(event))
        return true;
    return ApplyInputEvent(event);
}
}  // namespace

void BindGameFlowSeams()
{
    game_flow_seams.game_responder = GameResponderRoutine;
    game_flow_seams.local_player_awaiting_rebirth = IsLocalPlayerAwaitingRebirthRoutine;
    game_flow_seams.deferred_screen_shot = DeferredScreenShotRoutine;
    game_flow_seams.clear_working_save_slot = ClearWorkingSaveSlotRoutine;
}
