// The program's folders: game, home, cache, savegame and screenshot, and the search path.

#include "morv/core/directories.h"

#include <SDL2/SDL.h>

#include <cstdlib>

#include "kri/filesystem.h"
#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/core/argument_list.h"
#include "morv/core/configuration.h"
#include "morv/core/game_flow_seams.h"
#include "morv/core/program_variables.h"

std::string program_directory = ".";
std::string game_directory;
std::string home_directory;
std::string cache_directory;
std::string savegame_directory;
std::string screenshot_directory;
std::string branding_file;
std::string configuration_file;
std::string definitions_path;
std::vector<std::string> data_search_path;
std::string game_base;

namespace
{
// The text must not be null, so both callers test it first. It is copied before SDL_free releases
// the buffer, because SDL hands ownership to the caller.
std::string TakeSdlText(char *text)
{
    std::string copy = text;
    SDL_free(text);
    return copy;
}

// A folder below the home folder, made when missing; a failure shows later, when a write
// there fails.
std::string MakeHomeSubfolder(const char *name)
{
    std::string path = PathJoin(home_directory, name);
    if (!PathIsDirectory(path))
        CreateDirectoryAt(path);
    return path;
}

// SDL's base path is fetched even when the game option then replaces it, so a failure there ends
// the program in either case.
void ChooseGameDirectory()
{
    char *base = SDL_GetBasePath();
    if (base == nullptr)
        ExitWithError("Failed to get base path!\n");
    game_directory = TakeSdlText(base);
    const std::string value = GetArgumentValue("game");
    if (!value.empty())
        game_directory = value;
}

// Settles the home folder from the strongest choice to the weakest; the later steps run only while
// home_directory is still empty. A config option fixes just the configuration file and skips the
// portable test, so the home folder then comes from the home option or SDL.
void ChooseHomeDirectory()
{
    const std::string config_option = GetArgumentValue("config");
    if (!config_option.empty())
    {
        configuration_file = config_option;
    }
    else
    {
        configuration_file = PathJoin(game_directory, config_filename.text_);
        // Portable mode keeps this path even when no such file exists yet. Otherwise the path is
        // cleared, so that the end of the function derives it from the home folder.
        if (PathIsReadable(configuration_file) || FindArgument("portable") > 0)
            home_directory = game_directory;
        else
            configuration_file.clear();
    }

    if (home_directory.empty())
        home_directory = GetArgumentValue("home");
    if (home_directory.empty())
    {
        std::string application = application_name.text_;
        MakeLowerCase(application);
        char *preference = SDL_GetPrefPath(nullptr, application.c_str());
        if (preference == nullptr)
            ExitWithError("Could not determine home directory!\n");
        home_directory = TakeSdlText(preference);
    }

    // A folder named by the home option may not exist yet. Unlike its subfolders, the home folder
    // must be there or be creatable, or the program ends.
    if (!PathIsDirectory(home_directory) && !CreateDirectoryAt(home_directory))
        ExitWithError("InitializeDirectories: Could not create directory at %s!\n",
                      home_directory.c_str());

    if (configuration_file.empty())
        configuration_file = PathJoin(home_directory, config_filename.text_);
}
}  // namespace

void InitializeDirectories()
{
    ChooseGameDirectory();

    // The branding file presets the names the next steps read (file names, application name).
    branding_file = PathJoin(game_directory, "branding.cfg");
    LoadBrandingConfig();

    // Options from "parms" act as if typed after all others.
    const std::string parms = PathJoin(game_directory, "parms");
    // This comes after the game folder is known and before the config, portable, home and defs
    // options are looked up. ChooseGameDirectory has already run, so a game option in the file
    // does not move the game folder here.
    if (PathIsReadable(parms))
        ApplyResponseFile(parms);

    ChooseHomeDirectory();

    definitions_path = GetArgumentValue("defs");
    if (definitions_path.empty())
    {
        // With a game folder of /g this is /g/morv_defs, or /g/morv_defs.mpk when that folder is
        // missing; the package itself is not checked here.
        definitions_path = PathJoin(game_directory, "morv_defs");
        if (!PathIsDirectory(definitions_path))
            definitions_path += ".mpk";
    }

    cache_directory = MakeHomeSubfolder("cache");
    savegame_directory = MakeHomeSubfolder("savegame");
    ClearWorkingSaveSlot();
    screenshot_directory = MakeHomeSubfolder("screenshot");
}

void BuildDataSearchPath()
{
    data_search_path.clear();
    const std::string current = CurrentDirectory();
    if (!current.empty())
        data_search_path.push_back(current);
    data_search_path.push_back(home_directory);
    if (game_directory != home_directory)
        data_search_path.push_back(game_directory);

    const char *wad_directory = std::getenv("DOOMWADDIR");
    if (wad_directory != nullptr && wad_directory[0] != 0 && PathIsDirectory(wad_directory))
        data_search_path.push_back(wad_directory);

    const char *wad_path = std::getenv("DOOMWADPATH");
    if (wad_path != nullptr)
    {
        // Unlike DOOMWADDIR, the pieces are added without a test that they are folders.
        for (const std::string &piece : SplitText(wad_path, ':'))
            data_search_path.push_back(piece);
    }
}
