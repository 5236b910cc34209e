// Game identification: the definitions, the game data, and command-line data files.

#include "morv/data/game_identification.h"

#include <algorithm>
#include <cstdlib>

#include "kri/file.h"
#include "kri/filesystem.h"
#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/core/argument_list.h"
#include "morv/core/console_variable.h"
#include "morv/core/directories.h"
#include "morv/core/program_variables.h"
#include "morv/data/game_table.h"
#include "morv/data/pack_file.h"
#include "morv/data/package_processing.h"

namespace
{
// Folders scanned for game data when XDG_DATA_DIRS is not set, in this order.
const char *const kDefaultGameFolders[] = {
    "/usr/local/share/games/doom",
    "/usr/local/share/doom",
    "/usr/share/games/doom",
    "/usr/share/doom",
};

struct ExtensionKind
{
    const char *extension;
    DataFileKind kind;
};

// The kind of a command-line data file by its extension (lower case), in this order.
const ExtensionKind kExtensionKinds[] = {
    {".wad", kDataFilePWad},    {".pk3", kDataFilePackage}, {".mpk", kDataFilePackage},
    {".zip", kDataFilePackage}, {".rts", kDataFileRTS},     {".ddf", kDataFileDDF},
    {".ldf", kDataFileDDF},     {".deh", kDataFileDeh},     {".bex", kDataFileDeh},
};

const ExtensionKind *FindExtensionKind(const std::string &extension)
{
    for (const ExtensionKind &row : kExtensionKinds)
    {
        if (extension == row.extension)
            return &row;
    }
    return nullptr;
}

// The best game data found so far.
struct GameCandidate
{
    std::string path;
    int row = -1;
    uint8_t priority = 0;
    DataFileKind kind = kDataFileIWad;
};

// A file named for its game's base ("freedoom2.wad" for Freedoom 2), in any case.
bool IsNamedForGame(const std::string &path, int row)
{
    return CompareTextNoCase(PathStem(path), game_checks[row].base) == 0;
}

// Between two copies of one game, the one named for the game wins whatever the order it is
// met in: another IWAD that carries the same lumps (a deathmatch set, say) must not start in
// its place. Otherwise a standalone game or the preferred game is always taken; any other
// game only when it beats the best so far and the best is not the preferred game.
void OfferCandidate(GameCandidate *best, const std::string &path, int row, DataFileKind kind)
{
    const int preferred = preferred_game.value_;
    const uint8_t priority = game_checks[row].priority;
    bool take = row == kCustomGameRow || row == preferred;
    if (row == best->row && IsNamedForGame(path, row) != IsNamedForGame(best->path, row))
        take = IsNamedForGame(path, row);
    else if (!take)
    {
        const bool preferred_valid = preferred >= 0 && preferred < kTotalGameChecks;
        const bool best_is_preferred =
            preferred_valid && best->priority == game_checks[preferred].priority;
        take = best->priority < priority && !best_is_preferred;
    }
    if (!take)
        return;
    best->path = path;
    best->row = row;
    best->priority = priority;
    best->kind = kind;
}

int IdentifyWadFile(const std::string &path)
{
    File *file = OpenFileObject(path, kFileAccessRead);
    const int row = CheckForUniqueGameLumps(file);
    delete file;
    return row;
}

bool HasExtension(const std::string &path, const char *extension)
{
    return CompareTextNoCase(PathExtension(path), extension) == 0;
}

void RegisterGame(const GameCandidate &game)
{
    game_base = game_checks[game.row].base;
    RegisterDataFile(game.path, game.kind);
    PrintDebug("GAME BASE = [%s]\n", game_base.c_str());
}

void RegisterDefinitions(const std::string &path)
{
    if (!path.empty() && PathIsDirectory(path))
        RegisterDataFile(path, kDataFileBaseFolder);
    else if (!path.empty() && PathIsReadable(path))
        RegisterDataFile(path, kDataFileBasePackage);
    else
        ExitWithError("IdentifyVersion: Could not find required %s.%s!\n", "morv_defs", "mpk");
}

// Game data typed as loose words at the front of the command line. Every word that is game
// data leaves the argument list, so it is not loaded again as a PWAD.
bool IdentifyFromLooseWords(GameCandidate *best)
{
    size_t index = 1;
    while (index < argument_list.size() && !ArgumentIsOption(static_cast<int>(index)))
    {
        const std::string word = argument_list[index];
        int row = -1;
        DataFileKind kind = kDataFileIWad;
        if (!word.empty() && PathIsDirectory(word))
        {
            kind = kDataFileGameFolder;
            row = IdentifyGamePackage(word, kind);
        }
        else if (!word.empty() && HasExtension(word, ".mpk"))
        {
            kind = kDataFileGamePackage;
            row = IdentifyGamePackage(word, kind);
        }
        else if (!word.empty() && HasExtension(word, ".wad"))
        {
            row = IdentifyWadFile(word);
        }
        if (row < 0)
        {
            ++index;
            continue;
        }
        OfferCandidate(best, word, row, kind);
        argument_list.erase(argument_list.begin() + index);
    }
    return best->row >= 0;
}

std::vector<std::string> BuildGameSearchList()
{
    std::vector<std::string> folders = data_search_path;
    const char *data_home = std::getenv("XDG_DATA_HOME");
    if (data_home != nullptr && data_home[0] != 0)
        folders.push_back(PathJoin(data_home, "games/doom"));
    const char *data_dirs = std::getenv("XDG_DATA_DIRS");
    if (data_dirs != nullptr)
    {
        for (const std::string &piece : SplitText(data_dirs, ':'))
            folders.push_back(PathJoin(piece, "games/doom"));
    }
    else
    {
        for (const char *folder : kDefaultGameFolders)
            folders.push_back(folder);
    }
    return folders;
}

// The name itself when readable, else the first readable join with a search folder; empty
// when there is none.
std::string FindReadable(const std::string &name, const std::vector<std::string> &folders)
{
    if (PathIsReadable(name))
        return name;
    for (const std::string &folder : folders)
    {
        const std::string joined = PathJoin(folder, name);
        if (PathIsReadable(joined))
            return joined;
    }
    return std::string();
}

void IdentifyFromIwadFolder(const std::string &folder)
{
    GameCandidate game;
    game.row = IdentifyGamePackage(folder, kDataFileGameFolder);
    if (game.row < 0)
        ExitWithError(
            "Folder %s passed via -iwad parameter, but no IWAD or MORVGAME file detected!\n",
            folder.c_str());
    game.path = folder;
    game.kind = kDataFileGameFolder;
    RegisterGame(game);
}

void IdentifyFromIwadName(std::string name, const std::vector<std::string> &folders)
{
    if (PathExtension(name).empty())
        name += ".wad";
    std::string found = FindReadable(name, folders);
    if (found.empty())
    {
        std::string package = name;
        PathSetExtension(package, ".mpk");
        found = FindReadable(package, folders);
    }
    if (found.empty())
        ExitWithError("IdentifyVersion: Unable to access specified '%s'", name.c_str());

    GameCandidate game;
    game.path = found;
    if (HasExtension(found, ".wad"))
    {
        game.kind = kDataFileIWad;
        game.row = IdentifyWadFile(found);
    }
    else
    {
        game.kind = kDataFileGamePackage;
        game.row = IdentifyGamePackage(found, kDataFileGamePackage);
    }
    if (game.row < 0)
        ExitWithError("IdentifyVersion: Could not identify '%s' as a valid IWAD!\n", name.c_str());
    RegisterGame(game);
}

// The folder's entries that match the mask, in name order: the order the file system lists
// them in must not decide which game starts.
bool ListFolderByName(std::vector<DirectoryItem> &items, const std::string &folder,
                      const char *mask)
{
    if (!ListDirectory(items, folder, mask))
        return false;
    std::sort(items.begin(), items.end(),
              [](const DirectoryItem &a, const DirectoryItem &b) { return a.name < b.name; });
    return true;
}

// Every WAD of a folder is offered before every package of it, each in name order.
void ScanFolderForGames(const std::string &folder, GameCandidate *best)
{
    std::vector<DirectoryItem> items;
    if (ListFolderByName(items, folder, "*.wad"))
    {
        for (const DirectoryItem &item : items)
        {
            if (item.is_dir)
                continue;
            const int row = IdentifyWadFile(item.name);
            if (row >= 0)
                OfferCandidate(best, item.name, row, kDataFileIWad);
        }
    }
    else
    {
        PrintDebug("IdentifyVersion: No WADs found in '%s' directory!\n", folder.c_str());
    }

    if (ListFolderByName(items, folder, "*.mpk"))
    {
        for (const DirectoryItem &item : items)
        {
            if (item.is_dir)
                continue;
            const int row = IdentifyGamePackage(item.name, kDataFileGamePackage);
            if (row >= 0)
                OfferCandidate(best, item.name, row, kDataFileGamePackage);
        }
    }
    else
    {
        PrintDebug("IdentifyVersion: No MPKs found in '%s' directory!\n", folder.c_str());
    }
}

// The first readable join of a search folder with the path (or with the path given each
// known extension, when it has none); empty when nowhere.
bool RegisterFromSearchPath(const std::string &path, const ExtensionKind *known,
                            bool try_extensions)
{
    const bool bare = PathExtension(path).empty();
    for (const std::string &folder : data_search_path)
    {
        const std::string joined = PathJoin(folder, path);
        if (known != nullptr && PathIsReadable(joined))
        {
            RegisterDataFile(joined, known->kind);
            return true;
        }
        if (!bare || !try_extensions)
            continue;
        for (const ExtensionKind &row : kExtensionKinds)
        {
            std::string candidate = joined;
            PathSetExtension(candidate, row.extension);
            if (PathIsReadable(candidate))
            {
                RegisterDataFile(candidate, row.kind);
                return true;
            }
        }
    }
    return false;
}
// A folder that is not there is simply not used: only one that exists and cannot be listed
// is worth a warning.
void AddAutoloadFolder(const std::string &folder)
{
    if (!PathExists(folder))
        return;
    std::vector<DirectoryItem> items;
    if (!ListDirectory(items, folder, "*.*"))
    {
        PrintWarning("Failed to read %s directory!\n", folder.c_str());
        return;
    }
    for (const DirectoryItem &item : items)
    {
        if (!item.is_dir)
            AddDataFileFromArgument(item.name, true, false);
    }
}
}  // namespace

int IdentifyGamePackage(const std::string &path, DataFileKind kind)
{
    DataFile package(path, kind);
    OpenPackFile(&package);
    int row = kCustomGameRow;
    if (PackStemMapCount(package.pack_, PackStemHash("MORVGAME")) == 0)
        row = IdentifyGameInPackWads(&package);
    FreePackFile(&package);
    return row;
}

void IdentifyVersion()
{
    RegisterDefinitions(definitions_path);
    PrintDebug("- Identify Version\n");
    const std::string iwad = GetArgumentValue("iwad");

    if (iwad.empty() && argument_list.size() > 1)
    {
        GameCandidate best;
        if (IdentifyFromLooseWords(&best))
        {
            RegisterGame(best);
            return;
        }
    }

    if (!iwad.empty() && PathIsDirectory(iwad))
    {
        IdentifyFromIwadFolder(iwad);
        return;
    }

    const std::vector<std::string> folders = BuildGameSearchList();
    if (!iwad.empty())
    {
        IdentifyFromIwadName(iwad, folders);
        return;
    }

    if (folders.empty())
        ExitWithError("IdentifyVersion: No IWADs or standalone packs found!\n");
    GameCandidate best;
    for (const std::string &folder : folders)
        ScanFolderForGames(folder, &best);
    if (best.row < 0)
        ExitWithError("IdentifyVersion: No IWADs or standalone packs found!\n");
    RegisterGame(best);
}

void AddDataFileFromArgument(const std::string &path, bool skip_unknown_kinds, bool try_extensions)
{
    if (path == "$@" || path.empty())
        return;
    if (PathIsDirectory(path))
    {
        RegisterDataFile(path, kDataFileFolder);
        return;
    }

    std::string extension = PathExtension(path);
    MakeLowerCase(extension);
    if (extension == ".edm")
        ExitWithError("Demos are not supported\n");

    const ExtensionKind *known = FindExtensionKind(extension);
    if (known == nullptr)
    {
        if (extension.empty() && try_extensions)
        {
            if (PathIsReadable(path))
                return;
        }
        else if (skip_unknown_kinds)
        {
            return;
        }
        else
        {
            ExitWithError("unknown file type: %s\n", path.c_str());
        }
    }
    else if (PathIsReadable(path))
    {
        RegisterDataFile(path, known->kind);
        return;
    }
    RegisterFromSearchPath(path, known, try_extensions);
}

void RegisterGameBasePackage()
{
    if (CompareTextNoCase(game_base, "CUSTOM") == 0)
        return;
    std::string base = game_base;
    MakeLowerCase(base);
    const std::string folder = PathJoin(PathJoin(game_directory, "morv_base"), base);
    if (PathIsDirectory(folder))
    {
        RegisterDataFile(folder, kDataFileBaseFolder);
        return;
    }
    std::string package = folder;
    PathSetExtension(package, ".mpk");
    if (PathIsReadable(package))
    {
        RegisterDataFile(package, kDataFileBasePackage);
        return;
    }
    ExitWithError("%s not found for the %s IWAD! Check the /morv_base folder of your %s install!\n",
                  PathFileName(package).c_str(), game_base.c_str(), application_name.text_.c_str());
}

void AddAutoloadDataFiles()
{
    const std::string game_autoload = PathJoin(game_directory, "autoload");
    AddAutoloadFolder(game_autoload);
    AddAutoloadFolder(PathJoin(game_autoload, game_base));
    if (home_directory == game_directory)
        return;
    const std::string home_autoload = PathJoin(home_directory, "autoload");
    const std::string home_game = PathJoin(home_autoload, game_base);
    if (!PathIsDirectory(home_autoload))
        CreateDirectoryAt(home_autoload);
    if (!PathIsDirectory(home_game))
        CreateDirectoryAt(home_game);
    AddAutoloadFolder(home_autoload);
    AddAutoloadFolder(home_game);
}

void AddCommandLineDataFiles()
{
    for (size_t index = 1;
         index < argument_list.size() && !ArgumentIsOption(static_cast<int>(index)); ++index)
        AddDataFileFromArgument(argument_list[index], false, false);

    const int file_option = FindArgument("file");
    if (file_option <= 0)
        return;
    for (size_t index = file_option; index < argument_list.size(); ++index)
    {
        const std::string &word = argument_list[index];
        if (ArgumentIsOption(static_cast<int>(index)))
        {
            if (CompareTextNoCase(word, "-file") != 0)
                break;
            continue;
        }
        AddDataFileFromArgument(word, false, true);
    }
}
