// The console commands: the command table and the commands.

#include "morv/program/console_commands.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ddf/language.h"
#include "ddf/level.h"
#include "ddf/sound.h"
#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "kri/file.h"
#include "kri/filesystem.h"
#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/core/configuration.h"
#include "morv/core/console.h"
#include "morv/core/console_variable.h"
#include "morv/core/controllers.h"
#include "morv/core/directories.h"
#include "morv/core/game_flow_seams.h"
#include "morv/core/game_settings.h"
#include "morv/core/program_variables.h"
#include "morv/data/data_files.h"
#include "morv/data/wad_directory.h"
#include "morv/flow/game_flow.h"
#include "morv/images/replacement_queries.h"
#include "morv/rules/level_exits.h"
#include "morv/rules/player.h"
#include "morv/screens/cheats.h"
#include "morv/screens/menu_messages.h"
#include "morv/screens/menus.h"
#include "morv/world/blockmap.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/position_check.h"
#include "morv/world/sound_effects.h"
#include "morv/world/vertical_gaps.h"

// Carries out the commands typed at the console. Each command gets the split words of a line and
// their count, with the command's own name in words[0], and returns 0, or 1 once it has printed
// why it refused. The file commands share one path check, one line reader and console_directory,
// which cd switches between the home and game directories. The commands that act on the player
// first look him up through shared helpers that give null outside a level. The table at the end
// ties names to functions, so several names can share one.
const char *const readme_names[kReadmeNameCount] = {"readme.txt", "readme.1st", "read.me",
                                                    "readme.md"};
OpenDirectoryHook open_directory_hook = OpenDirectory;
int exec_depth = 0;

namespace
{
constexpr int kFilePieceSize = 199;  // a piece of at most 198 characters and the terminator
constexpr int kBlockmapBlockSize = 128;
// The lowest offset that integer division still puts in block 0: -127 / 128 is 0, while -128 / 128
// is -1.
constexpr int kBlockmapMargin = -127;
// Tested against a thing's flags_ only when spawn is given coordinates; it then picks the ceiling
// instead of the floor as the starting height.
constexpr uint32_t kThingSpawnOnCeiling = 0x100;

// ---- Shared checks -------------------------------------------------------------------

// The path rules of cat, type, exec and dir: no rooted names, no "..". True when allowed.
bool PathIsAllowed(const std::string &name)
{
    // The name is later joined to console_directory, and a rooted name would not stay below it.
    if (PathIsRooted(name))
    {
        PrintMessage("Absolute path %s not allowed!\n", name.c_str());
        return false;
    }
    // A plain substring test, not one for whole path parts, so a file called notes..txt is refused
    // as well.
    if (name.find("..") != std::string::npos)
    {
        PrintMessage("Path traversal with .. is not allowed!\n");
        return false;
    }
    return true;
}

// Each piece of up to 198 characters of a file (a line, or part of a longer one).
template <typename Action>
bool ForEachFilePiece(const std::string &name, Action action)
{
    // False means only that the file could not be opened; an empty file returns true without a
    // call of the action. The file stays open while the action runs, so nested exec files each
    // hold a handle.
    FILE *file = OpenFileHandle(PathJoin(console_directory, name), kFileAccessRead);
    if (file == nullptr)
        return false;
    // fgets keeps the newline and stops after 198 characters. A line of 500 characters, newline
    // included, arrives as pieces of 198, 198 and 104, and only the last ends in a newline. For
    // exec each piece is a command of its own, so a command has to fit in one piece.
    char piece[kFilePieceSize];
    while (std::fgets(piece, sizeof(piece), file) != nullptr)
        action(piece);
    std::fclose(file);
    return true;
}

// Null when console_player is no valid index or its slot is empty. The range test must come before
// the array access.
Player *ConsolePlayer()
{
    if (console_player < 0 || console_player >= kMaximumPlayers)
        return nullptr;
    return players[console_player];
}

// The player's object in a level, or null.
MapObject *ConsolePlayerObject()
{
    // The result can be null inside a level too, when the player has no object, so callers need
    // just the one null test before they use it.
    Player *player = ConsolePlayer();
    if (game_state != kGameStateLevel || player == nullptr)
        return nullptr;
    return player->map_object_;
}

const char *HomeOrGameWords(const std::string &directory)
{
    return directory == game_directory ? "game" : "home";
}

// ---- The commands --------------------------------------------------------------------

int CommandCat(char **words, int count)
{
    if (count != 2)
    {
        ConsoleMessage(0, "Usage: %s <filename>\n", words[0]);
        return 1;
    }
    if (!PathIsAllowed(words[1]))
        return 1;
    // The piece goes through "%s" so that percent signs in the file are printed and not read as
    // formats. No newline is added, since the pieces bring their own.
    if (!ForEachFilePiece(words[1], [](const char *piece) { ConsoleMessage(0, "%s", piece); }))
    {
        ConsoleMessage(0, "Unable to open '%s'!\n", words[1]);
        return 1;
    }
    return 0;
}

int CommandChangeDirectory(char **words, int count)
{
    if (count != 2)
    {
        PrintMessage("Usage: %s <home or game>\n", words[0]);
        return 1;
    }
    // With one directory for both there is nothing to switch, so this returns before the target is
    // looked at, and any target word counts as success.
    if (home_directory == game_directory)
    {
        PrintMessage("Home and game directory are both %s!\nRemaining in current directory.\n",
                     PathWithForwardSlashes(console_directory).c_str());
        return 0;
    }
    if (CompareTextNoCase(words[1], "game") == 0)
    {
        console_directory = game_directory;
        PrintMessage("Switched to game directory %s\n",
                     PathWithForwardSlashes(console_directory).c_str());
    }
    else if (CompareTextNoCase(words[1], "home") == 0)
    {
        console_directory = home_directory;
        PrintMessage("Switched to home directory %s\n",
                     PathWithForwardSlashes(console_directory).c_str());
    }
    else
    {
        PrintMessage("Unknown cd target %s (must be \"home\" or \"game\")\n", words[1]);
        return 1;
    }
    return 0;
}

int CommandClear(char **, int)
{
    ClearConsoleLines();
    return 0;
}

// The defaults list everything in console_directory. A lone argument that begins with '*' is a
// mask, any other is a folder: "dir *.wad" lists the current folder, "dir maps" lists maps with
// "*.*", and "dir maps *.wad" sets both. With two arguments the first is the folder, whatever it
// begins with.
int CommandDirectory(char **words, int count)
{
    std::string folder = ".";
    std::string mask = "*.*";
    if (count >= 2)
    {
        if (count == 2 && words[1][0] == '*')
            mask = words[1];
        else
            folder = words[1];
    }
    if (count >= 3)
        mask = words[2];
    if (!PathIsAllowed(folder))
        return 1;
    const std::string path = PathJoin(console_directory, folder);
    std::vector<DirectoryItem> items;
    if (!ListDirectory(items, path, mask.c_str()))
    {
        PrintMessage("Failed to read dir: %s\n", path.c_str());
        return 1;
    }
    // An empty list has to leave here, because the heading below takes its path from items[0]. It
    // counts as success, unlike a folder that cannot be read.
    if (items.empty())
    {
        PrintMessage("No files found in provided path %s\n", path.c_str());
        return 0;
    }
    PrintMessage("Directory contents for %s matching %s\n",
                 PathWithForwardSlashes(PathDirectoryPart(items[0].name)).c_str(), mask.c_str());
    int number = 1;
    for (const DirectoryItem &item : items)
        PrintMessage("%4d:  %-4s  \"%s\"\n", number++, item.is_dir ? "dir  " : "file",
                     PathFileName(item.name).c_str());
    return 0;
}

int CommandEndoom(char **, int)
{
    ShowEndoomInConsole();
    return 0;
}

int CommandExec(char **words, int count)
{
    if (count != 2)
    {
        ConsoleMessage(0, "Usage: exec <filename>\n");
        return 1;
    }
    if (!PathIsAllowed(words[1]))
        return 1;
    // A file that runs itself (or a ring of files) would nest without end.
    if (exec_depth >= kMaximumExecDepth)
    {
        ConsoleMessage(0, "exec: %s nests deeper than %d files; not run\n", words[1],
                       kMaximumExecDepth);
        return 1;
    }
    // The count covers exactly the time the file's commands run, and comes down again whether or
    // not the file opened; otherwise failed opens would use up the limit. The results of the
    // commands in the file are not looked at, so one that refuses does not stop the ones after it.
    exec_depth++;
    const bool opened = ForEachFilePiece(words[1], [](const char *piece) { TryConsoleCommand(piece); });
    exec_depth--;
    if (!opened)
    {
        ConsoleMessage(0, "Unable to open file: %s\n", words[1]);
        return 1;
    }
    return 0;
}

int CommandHelp(char **, int)
{
    static const char *const kLines[] = {
        "Welcome to the MORV Console.\n",
        "\n",
        "Use the 'showcmds' command to list all commands.\n",
        "The 'showvars' command will list all variables.\n",
        "Both of these can take a keyword to match the names with.\n",
        "\n",
        "To show the value of a variable, just type its name.\n",
        "To change it, follow the name with a space and the new value.\n",
        "\n",
        "Press ESC key to close the console.\n",
        "The PGUP and PGDN keys scroll the console up and down.\n",
        "The UP and DOWN arrow keys let you recall previous commands.\n",
        "\n",
        "Have a nice day!\n",
    };
    for (const char *line : kLines)
        PrintMessage("%s", line);
    return 0;
}

int CommandMap(char **words, int count)
{
    if (count < 2)
    {
        ConsoleMessage(0, "Usage: map <level>\n");
        return 1;
    }
    // Words after the level name are ignored, and the command reports success whatever becomes of
    // the request.
    ChangeLevelByName(words[1]);
    return 0;
}

int CommandPlaySound(char **words, int count)
{
    if (count != 2)
    {
        ConsoleMessage(0, "Usage: playsound <name>\n");
        return 1;
    }
    const SoundEffect *sound = ddf_sounds.FindSound(words[1], false);
    // An entry numbered 0 is treated like a name that was not found.
    if (sound == nullptr || sound->num == 0)
    {
        ConsoleMessage(0, "No such sound: %s\n", words[1]);
        return 1;
    }
    StartSoundEffect(sound);
    return 0;
}

// Tries the likeliest places in turn and returns the first file that opens, or null. The caller
// owns the file and must delete it.
File *OpenReadme()
{
    for (const char *name : readme_names)
    {
        if (File *file = OpenPackedFile(name))
            return file;
    }
    // Looks for a text file named after each data file, the last loaded first: maps/foo.wad gives
    // foo.txt. Index 0 is left out. The size is made signed before 1 is taken off, so an empty
    // list starts at -1 and the loop does not run.
    for (int index = static_cast<int>(data_files.size()) - 1; index >= 1; index--)
    {
        std::string name = PathFileName(data_files[index]->name_);
        PathSetExtension(name, ".txt");
        if (File *file = OpenPackedFile(name))
            return file;
    }
    // The first of the two names that exists settles the search, even if it then fails to open;
    // README is tried only when WADINFO is absent.
    for (const char *name : {"WADINFO", "README"})
    {
        if (!LumpOrPackEntryExists(name))
            continue;
        // The name may exist as a lump or as a pack entry, so the pack is asked when no lump
        // opens.
        if (File *file = OpenLumpAsFileByName(name))
            return file;
        return OpenPackedFile(name);
    }
    // The size test guards data_files[1], the first file after the one at index 0.
    if (data_files.size() >= 2 && IsWadKind(data_files[1]->kind_))
    {
        if (CheckLumpNumberForName("MORVGAME") >= 0)
            return OpenLumpAsFileByName("MORVGAME");
        return OpenPackedFile("MORVGAME.txt");
    }
    return nullptr;
}

int CommandReadme(char **, int)
{
    File *file = OpenReadme();
    if (file == nullptr)
    {
        ConsoleMessage(0, "No readme files found in current load order!\n");
        return 1;
    }
    // The text is copied out whole, so the file can be deleted before the lines are printed.
    const std::string text = file->LoadAsString();
    delete file;
    for (const std::string &line : SplitText(text, '\n'))
    {
        // Blank lines of the readme are dropped.
        if (!line.empty())
            ConsoleMessage(0, "%s\n", line.c_str());
    }
    return 0;
}

int CommandBrowse(char **, int)
{
    // What the hook returns is not checked, so the command succeeds even if no browser opens.
    open_directory_hook(console_directory);
    return 0;
}

int CommandPrintDirectory(char **words, int count)
{
    if (count > 1)
    {
        PrintMessage("Usage: %s\n", words[0]);
        return 1;
    }
    const std::string shown = PathWithForwardSlashes(console_directory);
    // The equal case comes first, as neither name would tell the two apart. After it, a directory
    // that is not the game directory is reported as home.
    if (home_directory == game_directory)
        PrintMessage("Using directory %s\n", shown.c_str());
    else if (console_directory == game_directory)
        PrintMessage("Using game directory %s\n", shown.c_str());
    else
        PrintMessage("Using home directory %s\n", shown.c_str());
    return 0;
}

int CommandResetVariables(char **, int)
{
    ResetConsoleVariables();
    ResetDefaults();
    return 0;
}

int CommandShowFiles(char **, int)
{
    PrintDataFileList();
    return 0;
}

int CommandShowGamepads(char **, int)
{
    ShowGamepads();
    return 0;
}

int CommandShowCommands(char **words, int count)
{
    // An empty pattern is found in every name, so without a keyword the whole table is listed. The
    // match is case-sensitive and may lie anywhere in the name: "show" finds all the show
    // commands.
    const char *pattern = count >= 2 ? words[1] : "";
    PrintMessage("Console Commands:\n");
    int shown = 0;
    // The row with the null name ends the walk; it must stay last in the table.
    for (const ConsoleCommand *command = console_commands; command->name != nullptr; command++)
    {
        if (std::strstr(command->name, pattern) == nullptr)
            continue;
        PrintMessage("  %-15s\n", command->name);
        shown++;
    }
    if (shown == 0)
        PrintMessage("Nothing matched.\n");
    return 0;
}

int CommandShowMaps(char **, int)
{
    PrintMessage("Warp Name           Description\n");
    for (const LevelDefinition *level : level_definitions)
    {
        // Levels without a map in the loaded data, or without an episode, are left out.
        if (!MapExists(level) || level->episode_ == nullptr)
            continue;
        PrintMessage("  %s                     %s\n", level->name_.c_str(),
                     ddf_languages.GetText(level->description_.c_str()));
    }
    return 0;
}

int CommandShowVariables(char **words, int count)
{
    bool show_defaults = false;
    int pattern_word = 1;
    // "-l" moves the keyword one word along: "showvars -l sound" takes words[2], and "showvars -l"
    // alone falls back to the empty pattern.
    if (count >= 2 && CompareTextNoCase(words[1], "-l") == 0)
    {
        show_defaults = true;
        pattern_word = 2;
    }
    const char *pattern = pattern_word < count ? words[pattern_word] : "";
    PrintMessage("Console Variables:\n");
    if (PrintConsoleVariables(pattern, show_defaults) == 0)
        PrintMessage("Nothing matched.\n");
    return 0;
}

int CommandScreenshot(char **, int)
{
    DeferredScreenShot();
    return 0;
}

int CommandVersion(char **, int)
{
    PrintMessage("%s v%s\n", application_name.text_.c_str(), morv_version.text_.c_str());
    return 0;
}

int CommandQuit(char **words, int count)
{
    // Only "now" skips the prompt; any other argument is ignored.
    if (count >= 2 && CompareTextNoCase(words[1], "now") == 0)
    {
        QuitImmediately();
        return 0;
    }
    ShowQuitPrompt();
    return 0;
}

// Whether (x, y) lies inside the map's blockmap; if not, says which coordinate is outside.
bool ReportIfOutsideMap(float x, float y)
{
    // X is tested first, so when both coordinates are outside only X is reported.
    if (!CoordinateInBlockmap(x, blockmap_origin_x, blockmap_width))
    {
        ConsoleMessage(0, "Invalid X coordinate %g\n", x);
        return false;
    }
    if (!CoordinateInBlockmap(y, blockmap_origin_y, blockmap_height))
    {
        ConsoleMessage(0, "Invalid Y coordinate %g\n", y);
        return false;
    }
    return true;
}

// The player a cheat toggle without arguments works on, or null once the usage (when given
// arguments) or the refusal (when not in a level) is printed.
Player *ConsoleCheatPlayer(int count, const char *usage, const char *refusal)
{
    // The count includes the command's name, so 1 means no arguments. The player returned is not
    // null, but his map_object_ may be.
    if (count != 1)
    {
        ConsoleMessage(0, "%s", usage);
        return nullptr;
    }
    Player *player = ConsolePlayer();
    if (game_state != kGameStateLevel || player == nullptr)
    {
        ConsoleMessage(0, "%s", refusal);
        return nullptr;
    }
    return player;
}

int CommandMove(char **words, int count)
{
    if (count != 3)
    {
        ConsoleMessage(0, "Usage: move <x> <y>\n");
        return 1;
    }
    MapObject *mo = ConsolePlayerObject();
    if (mo == nullptr)
    {
        ConsoleMessage(0, "No player to move! (are you in a level?)\n");
        return 1;
    }
    // atof gives 0 for text that is not a number.
    const float x = static_cast<float>(std::atof(words[1]));
    const float y = static_cast<float>(std::atof(words[2]));
    if (!ReportIfOutsideMap(x, y))
        return 1;
    // Kept from before the attempt so that the failure message names the starting point.
    const float old_x = mo->x, old_y = mo->y;
    if (!AttemptMove(mo, x, y))
    {
        ConsoleMessage(0, "Move from (%g,%g) to (%g,%g) failed!\n", old_x, old_y, x, y);
        return 1;
    }
    return 0;
}

int CommandSpawn(char **words, int count)
{
    if (count != 2 && count != 4)
    {
        ConsoleMessage(0, "Usage: spawn <name or id #> <optional x y>\n");
        return 1;
    }
    MapObject *player_object = ConsolePlayerObject();
    if (player_object == nullptr)
    {
        ConsoleMessage(0, "Need to be in a level to spawn something!\n");
        return 1;
    }
    const MapObjectDefinition *info = nullptr;
    char *end = nullptr;
    // The word is an id only if strtol uses all of it and the result is not 0: "3004" is looked up
    // by number, while "3004x" and "0" are looked up as names.
    const long number = std::strtol(words[1], &end, 10);
    if (number != 0 && end != words[1] && *end == 0)
        info = mapobject_definitions.FindByNumber(static_cast<int32_t>(number));
    else
        info = mapobject_definitions.FindByName(words[1], true);
    if (info == nullptr)
    {
        ConsoleMessage(0, "Unknown DDF thing %s; cannot spawn\n", words[1]);
        return 1;
    }
    float x, y, z;
    if (count == 2)
    {
        // Without coordinates the thing goes in front of the player at his own height. The
        // distance runs from centre to centre: a radius of 20 puts it 80 units away.
        const float distance = 4 * info->radius_;
        // Angles are 32-bit fractions of a full turn, so 2^32 stands for 2 pi. 0x40000000 becomes
        // pi / 2, which points along positive y.
        const float turn = static_cast<float>(player_object->angle * (2.0 * M_PI / 4294967296.0));
        x = player_object->x + distance * std::cos(turn);
        y = player_object->y + distance * std::sin(turn);
        z = player_object->z;
    }
    else
    {
        x = static_cast<float>(std::atof(words[2]));
        y = static_cast<float>(std::atof(words[3]));
        z = (info->flags_ & kThingSpawnOnCeiling) ? kOnCeilingZ : kOnFloorZ;
    }
    // Both ways of choosing the place are tested, since a point in front of a player near the edge
    // can lie outside the map too.
    if (!ReportIfOutsideMap(x, y))
        return 1;
    MapObject *spawned = SpawnMapObject(x, y, z, info, 0);
    if (spawned == nullptr)
    {
        ConsoleMessage(0, "Spawn %s at (%g,%g) failed!\n", words[1], x, y);
        return 1;
    }
    // The new thing faces the same way as the player, not towards him.
    spawned->angle = player_object->angle;
    return 0;
}

int CommandGod(char **words, int count)
{
    (void)words;
    Player *player = ConsoleCheatPlayer(count, "Usage: god\n",
                                        "Cannot toggle God Mode! (are you in a level?)\n");
    if (player == nullptr)
        return 1;
    // The flag is flipped first and then read back, so the health refill and the message both
    // follow the new state.
    player->cheats_ ^= kPlayerCheatGodMode;
    const bool on = (player->cheats_ & kPlayerCheatGodMode) != 0;
    if (on && player->map_object_ != nullptr)
    {
        // Health is held in the object and in the player, and both are set together so that they
        // agree. Switching the mode off leaves the health as it is.
        player->map_object_->health = player->map_object_->spawnhealth;
        player->health_ = player->map_object_->spawnhealth;
    }
    ConsoleMessage(0, "%s\n", ddf_languages.GetText(on ? "GodModeOn" : "GodModeOff"));
    return 0;
}

int CommandNoClip(char **words, int count)
{
    (void)words;
    Player *player = ConsoleCheatPlayer(count, "Usage: noclip\n",
                                        "Cannot toggle NoClilp! (are you in a level?)\n");
    if (player == nullptr)
        return 1;
    player->cheats_ ^= kPlayerCheatNoClip;
    const bool on = (player->cheats_ & kPlayerCheatNoClip) != 0;
    ConsoleMessage(0, "%s\n", ddf_languages.GetText(on ? "ClipOn" : "ClipOff"));
    return 0;
}
}  // namespace

bool CoordinateInBlockmap(float coordinate, float origin, int blocks)
{
    // Truncation and the margin together let in a strip of 127 units below the origin, which
    // counts as block 0. With an origin of -1024 and 10 blocks, -1100 gives -76 and passes, -1152
    // gives -128 and fails, 255 gives 1279 in block 9 and passes, and 256 gives 1280 in block 10
    // and fails.
    const int d = static_cast<int>(coordinate - origin);
    return d >= kBlockmapMargin && d / kBlockmapBlockSize < blocks;
}

// The table, in matching and listing order.
const ConsoleCommand console_commands[] = {
    {"cat", CommandCat},
    {"cd", CommandChangeDirectory},
    {"chdir", CommandChangeDirectory},
    {"cls", CommandClear},
    {"clear", CommandClear},
    {"dir", CommandDirectory},
    {"ls", CommandDirectory},
    {"endoom", CommandEndoom},
    {"endtext", CommandEndoom},
    {"exec", CommandExec},
    {"help", CommandHelp},
    {"map", CommandMap},
    {"warp", CommandMap},
    {"playsound", CommandPlaySound},
    {"readme", CommandReadme},
    {"browse", CommandBrowse},
    {"pwd", CommandPrintDirectory},
    {"resetvars", CommandResetVariables},
    {"showfiles", CommandShowFiles},
    {"showgamepads", CommandShowGamepads},
    {"showcmds", CommandShowCommands},
    {"showmaps", CommandShowMaps},
    {"showvars", CommandShowVariables},
    {"screenshot", CommandScreenshot},
    {"type", CommandCat},
    {"version", CommandVersion},
    {"quit", CommandQuit},
    {"exit", CommandQuit},
    {"move", CommandMove},
    {"spawn", CommandSpawn},
    {"god", CommandGod},
    {"noclip", CommandNoClip},
    {nullptr, nullptr},
};
