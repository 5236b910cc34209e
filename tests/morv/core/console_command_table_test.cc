// The console commands that need no level: the table, help, files and folders under the
// console folder, exec, version, quit and the variable listings.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kri/filesystem.h"
#include "morv/core/console.h"
#include "morv/core/console_test_support.h"
#include "morv/core/console_variable.h"
#include "morv/core/controllers.h"
#include "morv/core/directories.h"
#include "morv/program/console_commands.h"
#include "morv/screens/menu_messages.h"
#include "morv/screens/menus.h"
#include "morv/screens/screen_bindings.h"
#include "morv/test_support.h"

namespace
{
// These tests feed whole command lines to the console and compare the printed text, mostly to the
// letter, so a changed message fails here. The fixture points the console folder at a temporary
// folder, and file commands resolve their names under it. Run clears the console before each line,
// so the text it returns belongs to that line alone. Much of the state touched is global, such as
// variables, folders, hooks and menu state, and is put back by the fixture or by the test itself.
ConsoleVariable exec_counter("cmdt_counter", "0");
// The flag keeps this variable out of resetvars; cmdt_plain has the same default without the flag,
// so the pair shows the difference.
ConsoleVariable reset_kept("cmdt_kept", "5", kConsoleVariableFlagNoReset);
ConsoleVariable reset_plain("cmdt_plain", "5");

class ConsoleCommandTest : public ConsoleStateTest
{
protected:
    void SetUp() override
    {
        // The base class sets up first and tears down last, so the console state it manages is in
        // place while this fixture changes the folders.
        ConsoleStateTest::SetUp();
        BindScreens();  // the quit question's message box
        saved_home_ = home_directory;
        saved_game_ = game_directory;
        console_directory = folder_.Path();
    }
    void TearDown() override
    {
        home_directory = saved_home_;
        game_directory = saved_game_;
        // The path names this test's temporary folder, so it must not stay in the global for later
        // tests.
        console_directory.clear();
        ConsoleStateTest::TearDown();
    }
    // The console's text printed by one line.
    std::string Run(const char *line)
    {
        ClearConsoleForTest();
        TryConsoleCommand(line);
        return ConsoleText();
    }
    TemporaryFolder folder_;
    std::string saved_home_;
    std::string saved_game_;
};

TEST_F(ConsoleCommandTest, TheTableHasItsThirtyTwoRowsInOrder)
{
    const std::vector<std::string> expected = {
        "cat",      "cd",        "chdir",     "cls",       "clear",        "dir",
        "ls",       "endoom",    "endtext",   "exec",      "help",         "map",
        "warp",     "playsound", "readme",    "browse",    "pwd",          "resetvars",
        "showfiles", "showgamepads", "showcmds", "showmaps", "showvars",   "screenshot",
        "type",     "version",   "quit",      "exit",      "move",         "spawn",
        "god",      "noclip"};
    std::vector<std::string> names;
    // The table has no stored length: a row with a null name ends it, and the loop relies on that
    // row.
    for (const ConsoleCommand *c = console_commands; c->name != nullptr; c++)
        names.push_back(c->name);
    EXPECT_EQ(names, expected);

    std::string listing = "Console Commands:\n";
    // Names are padded to 15 columns, so "cat" gets 12 blanks. A name longer than 15 would wrap
    // the unsigned subtraction and make the string constructor throw.
    for (const std::string &name : expected)
        listing += "  " + name + std::string(15 - name.size(), ' ') + "\n";
    EXPECT_EQ(Run("showcmds"), listing);
    EXPECT_EQ(Run("showcmds show"),
              "Console Commands:\n  showfiles      \n  showgamepads   \n  showcmds       \n"
              "  showmaps       \n  showvars       \n");
    // Commands are found whatever their case, but the filter word of this listing is compared with
    // case.
    EXPECT_EQ(Run("showcmds SHOW"), "Console Commands:\nNothing matched.\n");
}

TEST_F(ConsoleCommandTest, CommandNamesIgnoreCaseButMustMatchWhole)
{
    // The first 29 characters are the greeting with its line end.
    EXPECT_EQ(Run("HELP").substr(0, 29), "Welcome to the MORV Console.\n");
    const std::string help = Run("help");
    EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 14);
    EXPECT_EQ(Run("Help_"), "Unknown console command: Help_\n");
}

TEST_F(ConsoleCommandTest, PathRulesRefuseRootedNamesAndTraversal)
{
    struct Case
    {
        const char *line;
        const char *text;
    };
    // The check for .. looks at the name, not at where it leads: a/../b would stay inside the
    // folder and is still refused. Both kinds of leading slash count as rooted, and the usage text
    // repeats the command word as it was typed, hence "TYPE".
    const Case cases[] = {
        {"cat ../x", "Path traversal with .. is not allowed!\n"},
        {"type a/../b", "Path traversal with .. is not allowed!\n"},
        {"cat /etc/passwd", "Absolute path /etc/passwd not allowed!\n"},
        {"exec \\x", "Absolute path \\x not allowed!\n"},
        {"dir .. *.*", "Path traversal with .. is not allowed!\n"},
        {"cat", "Usage: cat <filename>\n"},
        {"TYPE a b", "Usage: TYPE <filename>\n"},
        {"exec", "Usage: exec <filename>\n"},
        {"cat missing.txt", "Unable to open 'missing.txt'!\n"},
        {"exec missing.cfg", "Unable to open file: missing.cfg\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Run(c.line), c.text) << c.line;
}

TEST_F(ConsoleCommandTest, CatReadsUnderTheConsoleFolderInPieces)
{
    CreateDirectoryAt(folder_.Join("sub"));
    const std::string long_line(250, 'y');
    WriteTextFile(folder_.Join("sub/file.txt"), "first\n" + long_line + "\nlast");
    // The long line must come out unbroken, with no line end added where one piece stops and the
    // next starts. The final line end is not in the file; the open-line flag checked next shows
    // that the console still waits for more text.
    EXPECT_EQ(Run("cat sub/file.txt"), "first\n" + long_line + "\nlast\n");
    EXPECT_TRUE(console_line_open);  // the last piece has no newline
}

TEST_F(ConsoleCommandTest, ExecRunsEachPieceAndALongLineAsTwoCommands)
{
    // 198 characters fill the first piece; the rest of the line runs as a command of its own.
    std::string line = "cmdt_counter 1";
    // Blanks fill the line up to exactly 198 characters, so that "cmdt_plain 9" opens the second
    // piece. Run as one command, the line would set cmdt_counter to "1 cmdt_plain 9" and leave
    // cmdt_plain alone.
    line += std::string(198 - line.size(), ' ');
    line += "cmdt_plain 9";
    line += std::string(250 - line.size(), ' ');
    WriteTextFile(folder_.Join("run.cfg"), line + "\nversion\n");
    const std::string text = Run("exec run.cfg");
    EXPECT_EQ(exec_counter.text_, "1");
    EXPECT_EQ(reset_plain.text_, "9");
    // The version line prints " v", which shows that reading goes on correctly after the split
    // line.
    EXPECT_NE(text.find(" v"), std::string::npos) << text;
    reset_plain.SetText("5");
}

TEST_F(ConsoleCommandTest, ExecOfAFileThatRunsItselfStopsAtSixteenLevels)
{
    WriteTextFile(folder_.Join("loop.cfg"), "exec loop.cfg\n");
    const std::string text = Run("exec loop.cfg");
    // The message appears once: the innermost exec refuses, and the outer ones then reach the end
    // of their one-line file.
    EXPECT_EQ(text, "exec: loop.cfg nests deeper than 16 files; not run\n");
    // Each level has to give back its count, even after a refusal, or later exec commands would
    // start closer to the limit.
    EXPECT_EQ(exec_depth, 0);
}

TEST_F(ConsoleCommandTest, DirTakesAFolderAndAMask)
{
    CreateDirectoryAt(folder_.Join("maps"));
    WriteTextFile(folder_.Join("a.wad"), "");
    WriteTextFile(folder_.Join("b.txt"), "");
    WriteTextFile(folder_.Join("maps/notes.txt"), "");
    WriteTextFile(folder_.Join("maps/map.wad"), "");

    const std::string shown = PathWithForwardSlashes(folder_.Path());
    // A lone word with a wildcard is the mask for the console folder itself, while a lone plain
    // word such as "nowhere" below is a folder. The listing does not descend, so maps/map.wad is
    // absent.
    EXPECT_EQ(Run("dir *.wad"), "Directory contents for " + shown + "/./ matching *.wad\n" +
                                    "   1:  file  \"a.wad\"\n");
    EXPECT_EQ(Run("ls maps *.txt"), "Directory contents for " + shown +
                                        "/maps/ matching *.txt\n   1:  file  \"notes.txt\"\n");
    EXPECT_EQ(Run("dir maps *.png"),
              "No files found in provided path " + folder_.Join("maps") + "\n");
    EXPECT_EQ(Run("dir nowhere"), "Failed to read dir: " + folder_.Join("nowhere") + "\n");
    const std::string all = Run("dir");
    // Searching for one entry keeps the check independent of the order in which the folder is
    // listed.
    EXPECT_NE(all.find("dir    \"maps\""), std::string::npos) << all;
}

TEST_F(ConsoleCommandTest, CdAndPwdSwitchBetweenHomeAndGame)
{
    // The test creates neither folder, yet cd switches between them and pwd names them by
    // comparing paths.
    home_directory = folder_.Join("home");
    game_directory = folder_.Join("game");
    console_directory = home_directory;
    EXPECT_EQ(Run("pwd"), "Using home directory " + home_directory + "\n");
    EXPECT_EQ(Run("pwd x"), "Usage: pwd\n");
    EXPECT_EQ(Run("cd GAME"), "Switched to game directory " + game_directory + "\n");
    EXPECT_EQ(Run("pwd"), "Using game directory " + game_directory + "\n");
    EXPECT_EQ(Run("chdir home"), "Switched to home directory " + home_directory + "\n");
    EXPECT_EQ(Run("cd attic"), "Unknown cd target attic (must be \"home\" or \"game\")\n");
    EXPECT_EQ(Run("cd"), "Usage: cd <home or game>\n");

    // With equal paths neither name fits better, so cd stays where it is and pwd drops the word
    // home or game.
    game_directory = home_directory;
    EXPECT_EQ(Run("cd game"), "Home and game directory are both " + home_directory +
                                  "!\nRemaining in current directory.\n");
    EXPECT_EQ(Run("pwd"), "Using directory " + home_directory + "\n");
}

TEST_F(ConsoleCommandTest, BrowseOpensTheConsoleFolder)
{
    // A static variable can be used in the lambda without a capture, and it stays valid however
    // long the hook is kept.
    static std::string opened;
    open_directory_hook = [](const std::string &path) {
        opened = path;
        return true;
    };
    Run("browse");
    EXPECT_EQ(opened, folder_.Path());
    // The hook is global; left in place, it would catch later browse commands too.
    open_directory_hook = OpenDirectory;
}

TEST_F(ConsoleCommandTest, VersionShowvarsAndResetvars)
{
    EXPECT_EQ(Run("version"), "Morvane v1.53\n");
    const std::string listing = Run("showvars -L cmdt_");
    EXPECT_NE(listing.find("Console Variables:\n"), std::string::npos);
    EXPECT_NE(listing.find("cmdt_kept"), std::string::npos) << listing;
    EXPECT_NE(listing.find("\"5\""), std::string::npos) << listing;
    EXPECT_EQ(Run("showvars no_such_variable_at_all"), "Console Variables:\nNothing matched.\n");

    // Both variables leave their default of 5 first, otherwise an unchanged value would look like
    // a reset one.
    reset_kept.SetText("7");
    reset_plain.SetText("7");
    Run("resetvars");
    EXPECT_EQ(reset_kept.text_, "7");
    EXPECT_EQ(reset_plain.text_, "5");
    reset_kept.SetText("5");
}

TEST_F(ConsoleCommandTest, QuitNowQuitsAndPlainQuitAsksTheQuestion)
{
    // Quitting saves the settings, so the file is placed in the temporary folder, where its
    // existence is checked after the quit.
    configuration_file = folder_.Join("morvane.cfg");
    const int saved_state = app_state;
    const bool saved_menu = menu_active;
    for (const char *line : {"quit", "exit"})
    {
        Run(line);
        EXPECT_EQ(app_state, saved_state) << line;
        EXPECT_EQ(message_state, kMenuMessageKeyQuestion) << line;
        EXPECT_EQ(message_key_routine, AnswerQuitPrompt) << line;
        // The open question is cleared after each word, so that "exit" has to raise it again and
        // cannot pass on what "quit" left behind.
        message_state = kMenuMessageNone;
        menu_active = saved_menu;
    }
    EXPECT_EQ(Run("exit NOW"), "Saving system defaults...\nExiting...\n");
    EXPECT_EQ(app_state, kApplicationQuit);
    EXPECT_TRUE(TestPathExists(configuration_file));
    // The quit request is only a state value here, and it would reach later tests if it stayed
    // set.
    app_state = saved_state;
    configuration_file.clear();
}

TEST_F(ConsoleCommandTest, LevelCommandsRefuseOutsideALevel)
{
    struct Case
    {
        const char *line;
        const char *text;
    };
    // Usage is checked before the level: "move 1" gets the usage text, while "move 1 2" gets as
    // far as the missing player. The optional spawn position needs both numbers, so "spawn a 1" is
    // refused as well.
    const Case cases[] = {
        {"move 1", "Usage: move <x> <y>\n"},
        {"move 1 2", "No player to move! (are you in a level?)\n"},
        {"spawn", "Usage: spawn <name or id #> <optional x y>\n"},
        {"spawn a 1", "Usage: spawn <name or id #> <optional x y>\n"},
        {"spawn 3004", "Need to be in a level to spawn something!\n"},
        {"god x", "Usage: god\n"},
        {"god", "Cannot toggle God Mode! (are you in a level?)\n"},
        {"noclip x", "Usage: noclip\n"},
        {"noclip", "Cannot toggle NoClilp! (are you in a level?)\n"},
        {"map", "Usage: map <level>\n"},
        {"playsound", "Usage: playsound <name>\n"},
        {"endoom", "No ENDOOM to display!\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Run(c.line), c.text) << c.line;
}

TEST_F(ConsoleCommandTest, TheBlockmapTestAllowsOneBlockLessAUnitOutside)
{
    struct Case
    {
        float coordinate;
        bool valid;
    };
    // Origin 100, 3 blocks of 128 units: 100 .. 484, with up to 127 units before the origin.
    const Case cases[] = {{-27, true},  {-28, false}, {100, true}, {483.9f, true},
                          {484, false}, {-27.5f, true}, {1e9f, false}};
    // With origin 100, -27 lies 127 units before it and passes, while -28 lies a full block of 128
    // before it and fails. At -27.5 the distance is 127.5 and still passes, so the limit is 128
    // itself. The far edge is 100 + 3 * 128 = 484, which is already outside.
    for (const Case &c : cases)
        EXPECT_EQ(CoordinateInBlockmap(c.coordinate, 100, 3), c.valid) << c.coordinate;
}
}  // namespace
