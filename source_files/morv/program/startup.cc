// The start-up sequence, the initial state and the engine shutdown, each as one ordered list.

#include "morv/program/startup.h"

#include <cstdlib>
#include <ctime>
#include <vector>

#include "ddf/language.h"
#include "ddf/level.h"
#include "ddf/sources.h"
#include "kri/file.h"
#include "kri/filesystem.h"
#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/convert/umapinfo_apply.h"
#include "morv/core/argument_list.h"
#include "morv/core/configuration.h"
#include "morv/core/console.h"
#include "morv/core/directories.h"
#include "morv/core/game_flags.h"
#include "morv/core/input.h"
#include "morv/core/program_seams.h"
#include "morv/core/program_variables.h"
#include "morv/core/random.h"
#include "morv/core/startup_messages.h"
#include "morv/core/system.h"
#include "morv/data/data_files.h"
#include "morv/data/game_identification.h"
#include "morv/data/model_table.h"
#include "morv/data/node_cache.h"
#include "morv/data/script_sources.h"
#include "morv/data/wad_directory.h"
#include "morv/flow/game_flow.h"
#include "morv/flow/savegame_structures.h"
#include "morv/images/animation_setup.h"
#include "morv/images/flat_lists.h"
#include "morv/images/image_creation.h"
#include "morv/images/image_records.h"
#include "morv/images/light_colours.h"
#include "morv/images/package_resources.h"
#include "morv/images/sprite_table.h"
#include "morv/images/texture_sets.h"
#include "morv/level/level_setup.h"
#include "morv/movie/movie_state.h"
#include "morv/program/console_commands.h"
#include "morv/program/main_loop.h"
#include "morv/program/quit_screen.h"
#include "morv/program/startup_options.h"
#include "morv/program/test_plan.h"
#include "morv/program/tic_loop.h"
#include "morv/program/title_sequence.h"
#include "morv/render/colourmaps.h"
#include "morv/render/crosshairs.h"
#include "morv/render/draw_pools.h"
#include "morv/render/gl/render_backend.h"
#include "morv/render/renderer_bindings.h"
#include "morv/render/screen_modes.h"
#include "morv/rts/rts_reader.h"
#include "morv/rules/combat_bindings.h"
#include "morv/rules/level_exits.h"
#include "morv/rules/level_start.h"
#include "morv/rules/line_activation.h"
#include "morv/rules/pickups.h"
#include "morv/rules/player_think.h"
#include "morv/rules/pushers.h"
#include "morv/rules/switches.h"
#include "morv/rules/thing_actions.h"
#include "morv/rules/weapon_actions.h"
#include "morv/screens/cheats.h"
#include "morv/screens/hud_draw.h"
#include "morv/screens/hud_messages.h"
#include "morv/screens/menus.h"
#include "morv/screens/screen_bindings.h"
#include "morv/script/coal_vm.h"
#include "morv/script/compat/lua_compat.h"
#include "morv/script/hud_script_bindings.h"
#include "morv/sound/audio_graph.h"
#include "morv/sound/midi_synth.h"
#include "morv/sound/music_switch.h"
#include "morv/world/sound_effects.h"

namespace
{
constexpr const char *kDefinitionsDownload = "https://morvane.org/downloads";

int startup_argc = 0;
const char *const *startup_argv = nullptr;

// ---- Steps of the sequence that live here --------------------------------------------

// The weapon action routines and the pickup seam of the game rules.
void BindWeaponsAndPickups()
{
    BindWeaponActionRoutines();
    BindPickupSeam();
}

void StoreArguments()
{
    InitializeArguments(startup_argc, startup_argv);
}

void ResetGameFlags()
{
    user_game_flags = default_game_flags;
}

void StopForVersionOption()
{
    if (FindArgument("version") > 0)
        ExitWithError("\n%s version is %s\n", application_name.text_.c_str(),
                      morv_version.text_.c_str());
}

void OpenLogAndDebugFiles()
{
    const std::string log_path = PathJoin(home_directory, log_filename.text_);
    const std::string debug_path = PathJoin(home_directory, debug_filename.text_);
    if (FindArgument("nolog") < 0)
    {
        log_file = OpenFileHandle(log_path, kFileAccessWrite);
        if (log_file == nullptr)
            ExitWithError("[MorvStartup] Unable to create log file\n");
    }
    debug_file = OpenFileHandle(debug_path, kFileAccessWrite);
    if (debug_file == nullptr)
        ExitWithError("[MorvStartup] Unable to create debug_file");
}

void WriteCreationLines()
{
    char stamp[99];
    const std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof(stamp), "%I:%M %p on %d/%b/%Y", std::localtime(&now));
    PrintDebug("[Log file created at %s]\n\n", stamp);
    PrintDebug("[Debug file created at %s]\n\n", stamp);
}

void WriteProgramLines()
{
    PrintMessage("%s v%s compiled on " __DATE__ " at " __TIME__ "\n",
                 application_name.text_.c_str(), morv_version.text_.c_str());
    PrintMessage("%s homepage is at %s\n", application_name.text_.c_str(), homepage.text_.c_str());
    PrintMessage("Executable path: '%s'\n", program_directory.c_str());
}

void BeginSystemStartup()
{
    PrintDebug("- System startup begun.\n");
    BindSystemAudio();  // the audio start and the shutdown's release of a paced device
    SystemStartup();
}

void SetUpScreenMode()
{
    BindRendererSeams();  // the seams through which lower code reaches the renderer
    PrintAvailableResolutions();
    PrintDebug("- Changing Resolution...\n");
    SetInitialResolution();  // the window and its GL context
    render_backend->Init();
    SoftInitializeResolution();
    PrintDebug("- System startup done.\n");
}

void StartDefinitions()
{
    DDFPrepare();
    PrintDebug("- Initialising DDF\n");
    DDFStartup();
    // Maps a WAD holds without a levels.ddf entry are made on demand.
    DDFSetLevelMarkerHook(AnyWadHasLevelMarker);
}

void ApplyTurboScale()
{
    const int scale = TurboScaleFromArguments();
    if (FindArgument("turbo") > 0)
        ConsoleMessage(0, "%s %d%%\n", ddf_languages.GetText("TurboScale"), scale);
    SetTurboScale(scale);
}

void CheckDefinitionsVersion()
{
    AddStartupMessage("Verifying MORV_DEFS version...");
    File *file = OpenPackedFile("/version.txt");  // searched from the newest package
    if (file == nullptr)
        ExitWithError("Version file not found. Get morv_defs.mpk at %s", kDefinitionsDownload);
    const std::string text = file->LoadAsString();
    delete file;
    const float found = ParseDefinitionsVersion(text);
    const float expected = morv_version.float_value_;
    PrintMessage("MORV_DEFS.MPK version %1.2f found.\n", found);
    if (found < expected)
        ExitWithError("MORV_DEFS.MPK is an older version (got %1.2f, expected %1.2f)\n", found,
                      expected);
    if (found > expected)
        PrintWarning("MORV_DEFS.MPK is a newer version (got %1.2f, expected %1.2f)\n", found,
                     expected);
}

void PrintNotice()
{
    SetConsoleMessageColor(0x40C0FFFF);
    PrintMessage("%s", ddf_languages.GetText("Notice"));
}

void StartCommandLineGame(const InitialStateChoice &choice)
{
    const std::string warp = choice.warp_map.empty() ? "1" : choice.warp_map;
    NewGameParameters params;
    params.map_ = FindMap(warp.c_str());
    if (params.map_ == nullptr)
        ExitWithError("-warp: no such level '%s'\n", warp.c_str());
    KRI_ASSERT(MapExists(params.map_));
    KRI_ASSERT(params.map_->episode_);
    params.skill_ = choice.skill;
    params.deathmatch_ = choice.deathmatch;
    params.random_seed_ = ChooseNewGameSeed(static_cast<int64_t>(GetClockSeed()));
    params.SetLocalPlayerAndBots(choice.bots);
    params.level_skip_ = true;
    DeferredNewGame(params);
}

// The HUD script machine: Lua or COAL, whichever the loaded files ask for; the other one
// is never made. The game reaches it through the HUD script seams bound here.
void StartHudScriptMachine()
{
    BindHudScriptSeams();
    if (ShouldUseLuaHud())
    {
        StartLuaVM();
        CompileQueuedLuaScripts();
        return;
    }
    StartCOALVM();
    CompileQueuedCOALScripts();
}

void SetUpInitialState()
{
    PrintDebug("- Setting up Initial State...\n");
    StartTestPlanFromArguments();
    const InitialStateChoice choice = ChooseInitialState();
    switch (choice.kind)
    {
        case kInitialStateLoadGame:
            if (VerifySaveSlot(choice.load_slot) != kSaveSlotEmpty)
            {
                DeferredLoadGame(choice.load_slot);
                break;
            }
            PrintWarning("-loadgame: no savegame in slot %d (slots are 0 to 999)\n",
                         choice.load_slot);
            [[fallthrough]];
        case kInitialStateTitleScreen:
            PrintDebug("- Startup: showing title screen.\n");
            BeginTitleSequence();
            startup_messages.clear();
            break;
        case kInitialStateNewGame:
            StartCommandLineGame(choice);
            break;
    }
}

void FinishStartup()
{
    SetConsoleMessageColor(0xFFFF00FF);
    PrintMessage("%s v%s initialisation complete.\n", application_name.text_.c_str(),
                 morv_version.text_.c_str());
    PrintDebug("- Entering game loop...\n");
}

// ---- The sequence ---------------------------------------------------------------------

struct StartupStep
{
    void (*run)();
};

// Each step finishes before the next begins. Steps of subsystems that are not built yet are
// named in comments at their place.
const StartupStep kStartupSteps[] = {
    // The screens and the movie behind the seams of the code below them, before any step
    // (or the shutdown of a fatal error) may call through one.
    {BindScreens},
    {BindMovieResponder},    // the input queue's MovieResponder
    {RegisterMessageHooks},  // from here a fatal error runs the system shutdown
    {BindProgramSeams},
    {InitializeRandom},
    {StoreArguments},
    {InitializeConsole},  // also sorts the console variables
    {ResetGameFlags},
    {BindGameFlowSeams},  // the game responder, screenshots, the working save slot
    {InitializeDirectories},
    {StopForVersionOption},
    {OpenLogAndDebugFiles},
    {PurgeCache},
    {WriteCreationLines},
    {WriteProgramLines},
    {PrintArguments},
    {LoadDefaults},
    {SetConsoleVariablesFromArguments},
    {ApplyStartupOptions},
    {InitializeImages},  // the image options and the built-in placeholder images
    {BeginSystemStartup},
    {SetUpScreenMode},
    {StartDefinitions},
    {BuildDataSearchPath},
    {IdentifyVersion},
    {RegisterGameBasePackage},
    {AddAutoloadDataFiles},
    {AddCommandLineDataFiles},
    {ApplyTurboScale},
    {RtsStartup},
    {ProcessAllDataFiles},
    {DDFParseAllSources},
    {ProcessAllPackageResources},
    {StartupMusic},
    {InitializePalette},
    {DDFFinishAll},
    {SetupLanguage},
    {ApplyUMAPINFO},  // every UMAPINFO lump and UMAPINFO.txt, in load order
    {InitializeFlats},
    {InitializeTextures},
    {AddDDFImageDefinitions},
    {FindStartupTitlePictures},  // the start-up picture and the menu backdrop
    {CollectCrosshairs},
    {CollectOverlays},
    {StartupHud},
    {StartConsole},
    {CreateQuitScreen},
    {CheckDefinitionsVersion},
    {BuildNodesForAllWads},
    {PrintNotice},
    {SV_LinkDefinitions},
    {PrecacheSoundEffects},
    {InitializeSprites},
    {AddStandaloneAndHiresTextures},
    {InitializeModels},
    {ComputeAllDynamicLightColours},  // every thing and attack projectile with a light
    {SetupMenus},
    {InitializeRenderer},
    {InitializePlayState},
    {BindThingActionRoutines},
    {BindCombatRules},  // damage, hits, attacks, homing, boss brain
    {BindPlayerRoutines},  // the player think and PlayerJump
    {BindPusherRoutines},  // ThrustMapObject, PushMapObject
    {BindWeaponsAndPickups},
    {BindLevelSpecials},  // the level's specials behind the game-rules seams
    {CacheSwitchImages},
    {BindLineSpecialSeams},
    {SetupImageAnimations},
    {StartupSound},
    {InitializeTicLoop},
    {LoadCheatSequences},
    {StartHudScriptMachine},
    {SetUpInitialState},
    {FinishStartup},
    {RunMainLoop},  // until the quit bit of the application state is set
};

// ---- The engine shutdown --------------------------------------------------------------

// In this order; the steps of subsystems not built yet are named in comments at their place.
const StartupStep kShutdownSteps[] = {
    {StopCurrentMusic},
    {SilenceAllChannels},
    {FreeLevelIfActive},
    {ShutdownAudio},
    {ShutdownRenderer},
    {FreeSprites},
    {FreeModels},
    {ShutdownTicLoop},
    {ShutdownDataFiles},
    {ShutdownCOALVM},
};
}  // namespace

void MorvStartup(int argc, const char *const *argv)
{
    startup_argc = argc;
    startup_argv = argv;
    for (const StartupStep &step : kStartupSteps)
        step.run();
}

void ShutdownEngine()
{
    for (const StartupStep &step : kShutdownSteps)
        step.run();
}

void BindProgramSeams()
{
    RegisterConsoleCommands(console_commands);
    BindTitleSequenceSeams();
    BindMainLoopSeams();
    BindTicLoopSeams();
}

void PurgeCache()
{
    std::vector<DirectoryItem> items;
    if (!ListDirectory(items, cache_directory, "*.*"))
        ExitWithError("PurgeCache: Failed to read '%s' directory!\n", cache_directory.c_str());
    for (const DirectoryItem &item : items)
    {
        if (item.is_dir)
            continue;
        std::string extension = PathExtension(item.name);
        MakeLowerCase(extension);
        // Node files of the current format (".xwa") stay.
        if (extension == ".gwa" || extension == ".hwa")
            RemoveFile(item.name);
    }
}

void SetupLanguage()
{
    const std::string option = GetArgumentValue("lang");
    if (!option.empty())
        language.SetText(option);
    if (ddf_languages.ChooseByName(language.text_.c_str()))
        return;
    PrintWarning("Invalid language: '%s'\n", language.text_.c_str());
    if (!ddf_languages.ChooseByIndex(0))
        ExitWithError("Unable to select any language!");
    language.SetText(ddf_languages.GetName(-1));
}

int TurboScaleFromArguments()
{
    const int index = FindArgument("turbo");
    if (index < 0)
        return 100;
    const int next = index + 1;
    if (next >= static_cast<int>(argument_list.size()) || ArgumentIsOption(next))
        return 200;
    const long value = std::strtol(argument_list[next].c_str(), nullptr, 10);
    return value < 10 ? 10 : (value > 400 ? 400 : static_cast<int>(value));
}

float ParseDefinitionsVersion(const std::string &text)
{
    const char *position = text.c_str();
    const long major = std::strtol(position, nullptr, 10);
    while (*position >= '0' && *position <= '9')
        position++;
    if (*position != 0)
        position++;  // the separator
    const long minor = std::strtol(position, nullptr, 10);
    return static_cast<float>(major * 100 + minor) / 100.0f;
}

InitialStateChoice ChooseInitialState()
{
    if (FindArgument("playdemo") > 0 || FindArgument("timedemo") > 0 || FindArgument("record") > 0)
        ExitWithError("Demos are no longer supported\n");

    InitialStateChoice choice;
    // A value that is no slot number (none, "-1", text) names slot -1, which the start
    // refuses with a warning.
    if (FindArgument("loadgame") > 0)
    {
        const std::string load_slot = GetArgumentValue("loadgame");
        char *end = nullptr;
        const long slot = std::strtol(load_slot.c_str(), &end, 10);
        const bool number = !load_slot.empty() && *end == 0 && slot >= 0 && slot <= INT32_MAX;
        choice.kind = kInitialStateLoadGame;
        choice.load_slot = number ? static_cast<int>(slot) : -1;
        return choice;
    }

    const std::string bots = GetArgumentValue("bots");
    const std::string skill = GetArgumentValue("skill");
    choice.bots = static_cast<int>(std::strtol(bots.c_str(), nullptr, 10));
    choice.warp_map = GetArgumentValue("warp");
    if (!skill.empty())
        choice.skill = static_cast<int>(std::strtol(skill.c_str(), nullptr, 10)) - 1;
    const bool game_asked = !choice.warp_map.empty() || !skill.empty();

    const int deathmatch = FindArgument("deathmatch");
    if (deathmatch > 0)
    {
        choice.deathmatch = 1;
        const int next = deathmatch + 1;
        if (next < static_cast<int>(argument_list.size()) && !ArgumentIsOption(next))
        {
            const long mode = std::strtol(argument_list[next].c_str(), nullptr, 10);
            if (mode >= 2)
                choice.deathmatch = static_cast<int>(mode);
        }
    }
    else if (FindArgument("altdeath") > 0)
    {
        choice.deathmatch = 2;
    }
    else if (!game_asked)
    {
        return choice;  // the title screen
    }
    choice.kind = kInitialStateNewGame;
    return choice;
}
