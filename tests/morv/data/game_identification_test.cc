// Game identification and the search for data files named on the command line.

#include "morv/data/game_identification.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "kri/filesystem.h"
#include "morv/core/argument_list.h"
#include "morv/core/console_variable.h"
#include "morv/core/directories.h"
#include "morv/data/data_files.h"
#include "morv/data/game_table.h"
#include "morv/data_file_fixture.h"
#include "morv/test_support.h"

namespace
{
// Game identification goes by lump names, so one byte of content is enough. BFGGA0 with MAP01 is
// taken as doom2, BFGGA0 with E2M1 as doom, and FREEDOOM with E1M1 as freedoom1.
const std::vector<FixtureLump> kDoom2Lumps = {{"BFGGA0", "b"}, {"MAP01", "m"}};
const std::vector<FixtureLump> kDoomLumps = {{"BFGGA0", "b"}, {"E2M1", "m"}};
const std::vector<FixtureLump> kFreedoomLumps = {{"FREEDOOM", "f"}, {"E1M1", "m"}};

// Gives each test its own temporary folder, a clean data file state and a definitions folder that
// exists. IdentifyVersion registers the definitions as entry 0, which is why the tests look for
// the chosen game at data_files[1].
class GameIdentificationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The data file state is global and outlives a test, so it is reset on the way in as well
        // as on the way out.
        ResetDataFileState();
        definitions_ = folder_.Join("morv_defs");
        MakeFolder("morv_defs");
        definitions_path = definitions_;
        // The first word stands for the program name. Setting it alone also drops the options an
        // earlier test left behind.
        SetArguments({"morvane"});
    }
    void TearDown() override
    {
        // 17 is the default row of preferred_game. Tests here set it to 2 or 3, and a value left
        // over would change which game the next test finds.
        preferred_game.SetInt(17);
        ResetDataFileState();
    }

    // Makes the folder with its parents below the temporary folder and returns the full path. A
    // folder that is already there is no error with -p. The check is an EXPECT because an ASSERT
    // cannot be used in a function that returns a value.
    std::string MakeFolder(const std::string &relative)
    {
        const std::string path = folder_.Join(relative);
        EXPECT_EQ(std::system(("mkdir -p '" + path + "'").c_str()), 0);
        return path;
    }

    std::string Iwad(const std::string &relative, const std::vector<FixtureLump> &lumps)
    {
        // For "game/doom2.wad" the slash is at 4, so the folder "game" is made first. A name
        // without a slash goes straight into the temporary folder.
        const size_t slash = relative.rfind('/');
        if (slash != std::string::npos)
            MakeFolder(relative.substr(0, slash));
        return WriteWad(folder_.Join(relative), "IWAD", lumps);
    }

    // Both WADs must be readable, since the two tests that use this expect one each. Where they
    // are missing those tests are skipped, not failed.
    static bool FreedoomInstalled()
    {
        return PathIsReadable(std::string(MORV_TEST_IWAD_DIR) + "/freedoom2.wad") &&
               PathIsReadable(std::string(MORV_TEST_IWAD_DIR) + "/freedoom1.wad");
    }

    TemporaryFolder folder_;
    std::string definitions_;
};

TEST_F(GameIdentificationTest, FreedoomTwoIsChosenFromTheSystemFolders)
{
    if (!FreedoomInstalled())
        GTEST_SKIP() << "Freedoom is not installed";
    // With the user's own XDG settings out of the way, the search has to reach the system's game
    // folder by itself.
    ScopedEnvironment no_home("XDG_DATA_HOME", nullptr);
    ScopedEnvironment no_dirs("XDG_DATA_DIRS", nullptr);
    DebugCapture debug;
    IdentifyVersion();
    EXPECT_EQ(game_base, "freedoom2");
    // An ASSERT, because the lines below index the list and would read past the end of a shorter
    // one.
    ASSERT_EQ(data_files.size(), 2u);
    EXPECT_EQ(data_files[0]->name_, definitions_);
    EXPECT_EQ(data_files[0]->kind_, kDataFileBaseFolder);
    EXPECT_EQ(data_files[1]->name_, std::string(MORV_TEST_IWAD_DIR) + "/freedoom2.wad");
    EXPECT_EQ(data_files[1]->kind_, kDataFileIWad);
    EXPECT_NE(debug.Text().find("- Identify Version\n"), std::string::npos);
    EXPECT_NE(debug.Text().find("GAME BASE = [freedoom2]\n"), std::string::npos);
}

TEST_F(GameIdentificationTest, IwadOptionPicksTheNamedGame)
{
    if (!FreedoomInstalled())
        GTEST_SKIP() << "Freedoom is not installed";
    ScopedEnvironment no_dirs("XDG_DATA_DIRS", nullptr);
    // The option is given a bare name, without folder or extension, and it must still lead to
    // freedoom1.wad. Without the option freedoom2 would be the choice, as the test above shows.
    SetArguments({"morvane", "-iwad", "freedoom1"});
    IdentifyVersion();
    EXPECT_EQ(game_base, "freedoom1");
    EXPECT_EQ(data_files[1]->name_, std::string(MORV_TEST_IWAD_DIR) + "/freedoom1.wad");

    // The exit check runs its statement in a child process, so the fatal error leaves this process
    // and its globals as they were. The message shows that ".wad" was added to the bare name.
    SetArguments({"morvane", "-iwad", "nosuch"});
    EXPECT_EXIT(IdentifyVersion(), ::testing::ExitedWithCode(1),
                "IdentifyVersion: Unable to access specified 'nosuch.wad'");
}

TEST_F(GameIdentificationTest, GameWadAsALooseWordIsTakenOutOfTheArguments)
{
    const std::string game = Iwad("game/doom2.wad", kDoom2Lumps);
    // A patch WAD placed ahead of the game on the command line. It has a map but is marked PWAD,
    // so it must not be mistaken for the game.
    const std::string pwad = WriteWad(folder_.Join("extra.wad"), "PWAD", {{"MAP01", "m"}});
    SetArguments({"morvane", pwad, game, "-skill", "3"});
    IdentifyVersion();
    EXPECT_EQ(game_base, "doom2");
    EXPECT_EQ(data_files[1]->name_, game);
    // The game's word alone is removed. The patch WAD stays for the later step that loads command
    // line files, and the other words keep their order.
    EXPECT_EQ(argument_list, (std::vector<std::string>{"morvane", pwad, "-skill", "3"}));
}

TEST_F(GameIdentificationTest, XdgFoldersAreSearchedForGames)
{
    // The file name says nothing about the game, so finding freedoom1 here means that the lumps
    // were read.
    Iwad("xdg/games/doom/fd.wad", kFreedoomLumps);
    ScopedEnvironment no_home("XDG_DATA_HOME", nullptr);
    // The variable holds folders separated by colons. The first does not exist and must be passed
    // over, and games are looked for in games/doom below the second.
    ScopedEnvironment dirs("XDG_DATA_DIRS",
                           (folder_.Join("nowhere") + ":" + folder_.Join("xdg")).c_str());
    IdentifyVersion();
    EXPECT_EQ(game_base, "freedoom1");
    EXPECT_EQ(data_files[1]->name_, folder_.Join("xdg") + "/games/doom/fd.wad");

    ResetDataFileState();
    Iwad("home/games/doom/d2.wad", kDoom2Lumps);
    // XDG_DATA_DIRS still names the xdg folder, so both games can be found now and doom2 is the
    // one that starts. This override is destroyed before no_home, which puts the variable back in
    // the right order.
    ScopedEnvironment home("XDG_DATA_HOME", folder_.Join("home").c_str());
    IdentifyVersion();
    EXPECT_EQ(game_base, "doom2");
    EXPECT_EQ(data_files[1]->name_, folder_.Join("home") + "/games/doom/d2.wad");
}

TEST_F(GameIdentificationTest, ChoiceFollowsPriorityAndThePreferredGame)
{
    ScopedEnvironment no_home("XDG_DATA_HOME", nullptr);
    ScopedEnvironment no_dirs("XDG_DATA_DIRS", "");
    const std::string games = MakeFolder("games");
    // One folder holds three games, so the result depends on the choice among them and not on
    // which one is found.
    data_search_path = {games};
    Iwad("games/doom.wad", kDoomLumps);
    Iwad("games/doom2.wad", kDoom2Lumps);
    Iwad("games/freedoom.wad", kFreedoomLumps);
    IdentifyVersion();
    EXPECT_EQ(game_base, "doom2");

    // Once the preferred game is found, a game of higher priority does not replace it.
    ResetDataFileState();
    // The search path is filled in again after the reset, so that each round starts from the same
    // single folder.
    data_search_path = {games};
    // Row 2 of the game table is freedoom1.
    preferred_game.SetInt(2);
    IdentifyVersion();
    EXPECT_EQ(game_base, "freedoom1");

    // A standalone game package is offered after the folder's WADs and always taken.
    ResetDataFileState();
    data_search_path = {games};
    // MORVGAME.txt is what marks the package as a standalone game. The preferred game is still row
    // 2 and freedoom.wad is still in the folder, yet the package wins.
    WriteZip(folder_.Join("games/standalone.mpk"), {{"MORVGAME.txt", "game"}});
    IdentifyVersion();
    EXPECT_EQ(game_base, "custom");
    EXPECT_EQ(data_files[1]->kind_, kDataFileGamePackage);
}

TEST_F(GameIdentificationTest, IwadOptionFindsPackagesAndFolders)
{
    ScopedEnvironment no_dirs("XDG_DATA_DIRS", "");
    data_search_path = {MakeFolder("search")};
    // This package has no MORVGAME entry. It is identified by the WAD inside it, so game_base
    // becomes doom2 while the registered file is the package itself.
    WriteZip(folder_.Join("search/mygame.mpk"), {{"maps/game.wad", BuildWad("IWAD", kDoom2Lumps)}});
    // The bare name is looked up in data_search_path, where it has to match mygame.mpk.
    SetArguments({"morvane", "-iwad", "mygame"});
    IdentifyVersion();
    EXPECT_EQ(game_base, "doom2");
    EXPECT_EQ(data_files[1]->name_, folder_.Join("search") + "/mygame.mpk");
    EXPECT_EQ(data_files[1]->kind_, kDataFileGamePackage);

    ResetDataFileState();
    const std::string standalone = MakeFolder("standalone");
    // An empty file will do, because the presence of the name marks the folder as a standalone
    // game.
    WriteTextFile(standalone + "/MORVGAME.lmp", "");
    // Here the option gets a full folder path, not a name to search for.
    SetArguments({"morvane", "-iwad", standalone});
    IdentifyVersion();
    EXPECT_EQ(game_base, "custom");
    EXPECT_EQ(data_files[1]->kind_, kDataFileGameFolder);

    // A folder that exists but has neither a game WAD nor a MORVGAME file is refused with its own
    // message. The pattern uses ".*" because the temporary path differs from run to run.
    const std::string empty = MakeFolder("empty");
    SetArguments({"morvane", "-iwad", empty});
    EXPECT_EXIT(
        IdentifyVersion(), ::testing::ExitedWithCode(1),
        "Folder .*empty passed via -iwad parameter, but no IWAD or MORVGAME file detected!");

    data_search_path = {folder_.Join("search")};
    // The file is found but fits no row of the game table: it is a PWAD and has no MORVGAME lump.
    // That gives a different message from a name that cannot be found, such as 'nosuch' above.
    WriteWad(folder_.Join("search/junk.wad"), "PWAD", {{"MAP01", "m"}});
    SetArguments({"morvane", "-iwad", "junk"});
    EXPECT_EXIT(IdentifyVersion(), ::testing::ExitedWithCode(1),
                "IdentifyVersion: Could not identify 'junk.wad' as a valid IWAD!");
}

TEST_F(GameIdentificationTest, MissingDefinitionsOrGamesAreFatal)
{
    // Definitions are needed before any game can start, so a path that leads nowhere ends the
    // program.
    definitions_path = folder_.Join("nothing");
    EXPECT_EXIT(IdentifyVersion(), ::testing::ExitedWithCode(1),
                "IdentifyVersion: Could not find required morv_defs.mpk!");
    // The first check exited in a child process, so this process can go on with the good path put
    // back.
    definitions_path = definitions_;
    ScopedEnvironment no_home("XDG_DATA_HOME", nullptr);
    // A folder that does not exist is named here and not an empty value, since by the XDG
    // convention an empty variable means the system folders, where a game may be installed.
    ScopedEnvironment no_dirs("XDG_DATA_DIRS", folder_.Join("nowhere").c_str());
    data_search_path = {MakeFolder("empty")};
    DebugCapture debug;
    EXPECT_EXIT(IdentifyVersion(), ::testing::ExitedWithCode(1),
                "IdentifyVersion: No IWADs or standalone packs found!");
}

TEST_F(GameIdentificationTest, DefinitionsPackageIsRegisteredFirst)
{
    ScopedEnvironment no_dirs("XDG_DATA_DIRS", "");
    const std::string package = folder_.Join("morv_defs.mpk");
    // The definitions can be a package file as well as a folder. The same entry 0 then has the
    // base package kind in place of the base folder kind.
    WriteZip(package, {{"version.txt", "1.53"}});
    data_search_path = {MakeFolder("games")};
    Iwad("games/doom2.wad", kDoom2Lumps);
    // Replaces the folder that SetUp chose, and must come before IdentifyVersion, which reads it.
    definitions_path = package;
    IdentifyVersion();
    EXPECT_EQ(data_files[0]->name_, package);
    EXPECT_EQ(data_files[0]->kind_, kDataFileBasePackage);
}

TEST_F(GameIdentificationTest, ArgumentFilesGetTheirKindFromTheExtension)
{
    const std::string search = MakeFolder("search");
    // The first folder does not exist, so a file is found only if the search goes on to the
    // second.
    data_search_path = {folder_.Join("nowhere"), search};
    WriteTextFile(search + "/mymod.pk3", "zip");
    WriteTextFile(search + "/maps.wad", "wad");
    // The upper-case extension checks that kinds are matched without regard to case.
    WriteTextFile(folder_.Join("patch.BEX"), "patch");
    WriteTextFile(folder_.Join("notes.txt"), "notes");
    WriteTextFile(folder_.Join("bare"), "no extension");

    // Eight calls leave four entries, in call order: the folder, mymod.pk3, maps.wad and
    // patch.BEX. The word "$@" adds nothing and is no error.
    AddDataFileFromArgument("$@", false, false);
    AddDataFileFromArgument(search, false, false);
    // A name without an extension is completed from the search path, here to mymod.pk3.
    AddDataFileFromArgument("mymod", false, true);
    AddDataFileFromArgument("maps.wad", false, false);
    AddDataFileFromArgument(folder_.Join("patch.BEX"), false, false);
    AddDataFileFromArgument(folder_.Join("notes.txt"), true, false);  // autoload: skipped
    AddDataFileFromArgument(folder_.Join("bare"), false, true);       // readable, no kind
    AddDataFileFromArgument("gone.wad", false, false);                // nowhere: silent

    ASSERT_EQ(data_files.size(), 4u);
    EXPECT_EQ(data_files[0]->kind_, kDataFileFolder);
    EXPECT_EQ(data_files[1]->name_, search + "/mymod.pk3");
    EXPECT_EQ(data_files[1]->kind_, kDataFilePackage);
    EXPECT_EQ(data_files[2]->name_, search + "/maps.wad");
    EXPECT_EQ(data_files[2]->kind_, kDataFilePWad);
    EXPECT_EQ(data_files[3]->kind_, kDataFileDeh);

    // The same file was skipped above with the autoload flag set. Named by the user it is an
    // error, so a mistyped argument does not go unnoticed.
    EXPECT_EXIT(AddDataFileFromArgument(folder_.Join("notes.txt"), false, false),
                ::testing::ExitedWithCode(1), "unknown file type: .*notes.txt");
    // Unlike an unknown kind, a demo is fatal even with the autoload flag set. No demo.edm was
    // made, so the name alone is enough to refuse it.
    EXPECT_EXIT(AddDataFileFromArgument("demo.edm", true, true), ::testing::ExitedWithCode(1),
                "Demos are not supported");
}
}  // namespace

namespace
{
// Adds game and home folders of its own for the steps that run after the game is known. The
// inherited set-up resets the shared state, so what this one sets has to come after it.
class StartupDataFilesTest : public GameIdentificationTest
{
protected:
    void SetUp() override
    {
        GameIdentificationTest::SetUp();
        // Both directories are globals, and would otherwise go on naming folders of this test
        // after it has ended.
        saved_game_ = game_directory;
        saved_home_ = home_directory;
        game_directory = MakeFolder("gamedir");
        home_directory = MakeFolder("homedir");
        // IdentifyVersion normally sets this. Most tests of this fixture call a later step
        // directly and need a game name to build their paths from.
        game_base = "doom2";
    }
    void TearDown() override
    {
        game_directory = saved_game_;
        home_directory = saved_home_;
        GameIdentificationTest::TearDown();
    }

    std::string saved_game_;
    std::string saved_home_;
};

TEST_F(StartupDataFilesTest, BaseFolderOrPackageOfTheGame)
{
    // The game's base files are looked for in morv_base under the game directory, by the value of
    // game_base. Here a folder of that name is enough.
    MakeFolder("gamedir/morv_base/doom2");
    RegisterGameBasePackage();
    ASSERT_EQ(data_files.size(), 1u);
    EXPECT_EQ(data_files[0]->name_, game_directory + "/morv_base/doom2");
    EXPECT_EQ(data_files[0]->kind_, kDataFileBaseFolder);

    // The mixed case is deliberate: the file on disk is lower case, so the name has to be folded
    // before the look-up. The state is not reset between these steps, so the entries add up.
    game_base = "Freedoom1";
    WriteTextFile(game_directory + "/morv_base/freedoom1.mpk", "zip");
    RegisterGameBasePackage();
    ASSERT_EQ(data_files.size(), 2u);
    EXPECT_EQ(data_files[1]->name_, game_directory + "/morv_base/freedoom1.mpk");
    EXPECT_EQ(data_files[1]->kind_, kDataFileBasePackage);

    // A standalone game has no base package in morv_base. Nothing is added and nothing is
    // reported, so the count stays at 2.
    game_base = "custom";
    RegisterGameBasePackage();
    EXPECT_EQ(data_files.size(), 2u);

    // For a named game with neither a folder nor a package, the missing base is fatal.
    game_base = "heretic";
    EXPECT_EXIT(RegisterGameBasePackage(), ::testing::ExitedWithCode(1),
                "heretic.mpk not found for the heretic IWAD! Check the /morv_base folder of your "
                "Morvane install!");
}

TEST_F(StartupDataFilesTest, AutoloadFoldersAddKnownKindsOnly)
{
    MakeFolder("gamedir/autoload/doom2");
    WriteTextFile(game_directory + "/autoload/doom2/extra.wad", "wad");
    // An autoload folder may hold other files, so an unknown kind is skipped here where the
    // command line would stop the program.
    WriteTextFile(game_directory + "/autoload/doom2/notes.txt", "ignored");
    MessageCapture messages;
    AddAutoloadDataFiles();
    ASSERT_EQ(data_files.size(), 1u);
    EXPECT_EQ(data_files[0]->name_, game_directory + "/autoload/doom2/extra.wad");
    // The home folders are made; nothing warns.
    EXPECT_TRUE(PathIsDirectory(home_directory + "/autoload/doom2"));
    EXPECT_EQ(messages.Text().find("Failed to read"), std::string::npos);

    // Game folders that were never made are skipped without a word.
    std::system(("rm -rf '" + game_directory + "/autoload'").c_str());
    messages.Clear();
    AddAutoloadDataFiles();
    EXPECT_EQ(messages.Text().find("Failed to read"), std::string::npos);

    // One that is there and cannot be listed (here a plain file) still warns.
    WriteTextFile(game_directory + "/autoload", "not a folder");
    messages.Clear();
    AddAutoloadDataFiles();
    EXPECT_NE(messages.Text().find("WARNING: Failed to read " + game_directory +
                                   "/autoload directory!\n"),
              std::string::npos);
    // The home folders can still be read, so the warning must name the game directory alone.
    EXPECT_EQ(messages.Text().find("Failed to read " + home_directory), std::string::npos);
}

TEST_F(StartupDataFilesTest, CommandLineWordsAndTheFileOption)
{
    // WADs without lumps are enough, because argument files get their kind from the extension.
    const std::string a = WriteWad(folder_.Join("a.wad"), "PWAD", {});
    const std::string b = WriteWad(folder_.Join("b.wad"), "PWAD", {});
    const std::string c = WriteWad(folder_.Join("c.wad"), "PWAD", {});
    MakeFolder("search");
    WriteTextFile(folder_.Join("search/mymod.pk3"), "zip");
    data_search_path = {folder_.Join("search")};
    // The loose word before the first option is taken as a file. "-file" takes b and mymod up to
    // the next option, and "-FILE" takes c, so the option works in either case and more than once.
    // The words after "-skill" add nothing. The result is a, b, mymod.pk3 and c, in command line
    // order.
    SetArguments({"morvane", a, "-file", b, "mymod", "-FILE", c, "-skill", "3", "later.wad"});
    AddCommandLineDataFiles();
    ASSERT_EQ(data_files.size(), 4u);
    EXPECT_EQ(data_files[0]->name_, a);
    EXPECT_EQ(data_files[1]->name_, b);
    EXPECT_EQ(data_files[2]->name_, folder_.Join("search") + "/mymod.pk3");
    EXPECT_EQ(data_files[2]->kind_, kDataFilePackage);
    EXPECT_EQ(data_files[3]->name_, c);
}
}  // namespace

namespace
{
TEST_F(StartupDataFilesTest, GamesAreFoundThroughTheWadFolderVariables)
{
    ScopedEnvironment no_home("XDG_DATA_HOME", nullptr);
    ScopedEnvironment no_dirs("XDG_DATA_DIRS", "");
    const std::string wad_dir = MakeFolder("waddir");
    const std::string wad_path = MakeFolder("wadpath");
    // Each variable leads to a different game, so the file that starts tells which folder was
    // used.
    Iwad("waddir/doom.wad", kDoomLumps);
    Iwad("wadpath/doom2.wad", kDoom2Lumps);
    ScopedEnvironment dir("DOOMWADDIR", wad_dir.c_str());
    // The list begins with an empty item, then has a missing folder and another empty item. These
    // must be passed over so that the last item is still reached.
    ScopedEnvironment path("DOOMWADPATH", (":" + folder_.Join("absent") + "::" + wad_path).c_str());
    // Reads the environment, so it has to run after both variables are set.
    BuildDataSearchPath();

    // Naming doom picks it although doom2 can also be found and would otherwise be the choice, as
    // the second half shows.
    SetArguments({"morvane", "-iwad", "doom"});
    IdentifyVersion();
    EXPECT_EQ(data_files[1]->name_, wad_dir + "/doom.wad");
    EXPECT_EQ(game_base, "doom");

    ResetDataFileState();
    // The reset comes first, so the search path has to be built again before the next search.
    BuildDataSearchPath();
    SetArguments({"morvane"});
    IdentifyVersion();
    EXPECT_EQ(data_files[1]->name_, wad_path + "/doom2.wad");
    EXPECT_EQ(game_base, "doom2");
}
}  // namespace

namespace
{
// Each set pairs a lump that marks the game with MAP01. The WADs of one set are identical in
// content, which lets the cases below tell copies apart by file name alone.
const std::vector<FixtureLump> kFreedoom2Lumps = {{"FREEDOOM", "f"}, {"MAP01", "m"}};
const std::vector<FixtureLump> kPlutoniaLumps = {{"CAMO1", "c"}, {"MAP01", "m"}};
const std::vector<FixtureLump> kEvilutionLumps = {{"REDTNT2", "r"}, {"MAP01", "m"}};

struct GameFile
{
    const char *name;  // a ".mpk" name is written as a standalone game package
    // Null for a package. The loop that writes the files goes by this pointer, not by the
    // extension. Otherwise it points at one of the constants above.
    const std::vector<FixtureLump> *lumps;
};

struct ChoiceCase
{
    const char *title;
    std::vector<GameFile> files;
    int preferred;         // row of preferred_game
    const char *expected;  // the file that starts
};

// The choice among the games of one WAD folder, found through DOOMWADDIR. Each case is run
// with the files written in the order given and in the reverse order, and the names are
// picked so that the file that must win sorts first in some cases and last in others.
TEST_F(StartupDataFilesTest, GameChoiceDoesNotDependOnTheOrderOfTheFolder)
{
    // Row 17 is doom2, row 2 freedoom1 and row 3 freedoom2. With 17 preferred but absent,
    // plutonia.wad and tnt.wad are decided by priority. With 2 preferred, a_free1.wad beats
    // doom2.wad although doom2 has the higher priority. Among copies of one game, the file that
    // bears the game's own name wins, in upper or lower case, and failing that the first by name.
    const ChoiceCase cases[] = {
        {"doom2 over doom",
         {{"doom.wad", &kDoomLumps}, {"doom2.wad", &kDoom2Lumps}},
         17,
         "doom2.wad"},
        {"the higher priority without a preferred game found",
         {{"plutonia.wad", &kPlutoniaLumps}, {"tnt.wad", &kEvilutionLumps}},
         17,
         "tnt.wad"},
        {"the preferred game is not replaced by a higher priority",
         {{"a_free1.wad", &kFreedoomLumps}, {"doom2.wad", &kDoom2Lumps}},
         2,
         "a_free1.wad"},
        {"the preferred game replaces a higher priority",
         {{"doom2.wad", &kDoom2Lumps}, {"z_free1.wad", &kFreedoomLumps}},
         2,
         "z_free1.wad"},
        {"a standalone package after the WADs",
         {{"doom2.wad", &kDoom2Lumps}, {"alone.mpk", nullptr}},
         17,
         "alone.mpk"},
        {"the named copy, sorting last",
         {{"aaa_deathmatch.wad", &kFreedoom2Lumps}, {"freedoom2.wad", &kFreedoom2Lumps}},
         17,
         "freedoom2.wad"},
        {"the named copy, sorting first",
         {{"freedoom2.wad", &kFreedoom2Lumps}, {"zzz_deathmatch.wad", &kFreedoom2Lumps}},
         17,
         "freedoom2.wad"},
        {"the named copy of the preferred game, sorting first",
         {{"freedoom2.wad", &kFreedoom2Lumps}, {"zzz_deathmatch.wad", &kFreedoom2Lumps}},
         3,
         "freedoom2.wad"},
        {"the named copy of the preferred game, sorting last",
         {{"aaa_deathmatch.wad", &kFreedoom2Lumps}, {"FreeDoom2.WAD", &kFreedoom2Lumps}},
         3,
         "FreeDoom2.WAD"},
        {"no named copy: the first by name",
         {{"b_set.wad", &kFreedoom2Lumps}, {"a_set.wad", &kFreedoom2Lumps}},
         17,
         "a_set.wad"},
    };
    ScopedEnvironment no_home("XDG_DATA_HOME", nullptr);
    ScopedEnvironment no_dirs("XDG_DATA_DIRS", "");
    // A path set on the user's machine would bring more games into the choice.
    ScopedEnvironment no_path("DOOMWADPATH", nullptr);
    // Ten cases run twice need twenty folders, wads0 to wads19. A fresh one each time keeps the
    // files of one run out of the next.
    int folder_number = 0;
    for (const ChoiceCase &row : cases)
    {
        // A folder may be listed in the order its files were made, so writing them both ways shows
        // whether the choice leans on that order.
        for (const bool reversed : {false, true})
        {
            const std::string folder = MakeFolder("wads" + std::to_string(folder_number++));
            // A copy, because the case is constant and its own order is needed for both runs.
            std::vector<GameFile> files = row.files;
            if (reversed)
                std::reverse(files.begin(), files.end());
            for (const GameFile &file : files)
            {
                const std::string path = folder + "/" + file.name;
                if (file.lumps == nullptr)
                    WriteZip(path, {{"MORVGAME.txt", "game"}});
                else
                    WriteWad(path, "IWAD", *file.lumps);
            }
            ResetDataFileState();
            preferred_game.SetInt(row.preferred);
            // Declared inside the loop, so the variable is put back at the end of each run. It
            // must be set before BuildDataSearchPath.
            ScopedEnvironment wad_dir("DOOMWADDIR", folder.c_str());
            BuildDataSearchPath();
            SetArguments({"morvane"});
            IdentifyVersion();
            // The definitions and one game: the files that lost the choice must not be registered.
            ASSERT_EQ(data_files.size(), 2u) << row.title;
            EXPECT_EQ(data_files[1]->name_, folder + "/" + row.expected)
                << row.title << (reversed ? " (written in reverse)" : "");
        }
    }
}
}  // namespace
