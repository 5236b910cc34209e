// The program as a player starts it: folders, log and debug files, the cache purge and the
// fatal start-up texts. Each test runs build/morvane on the virtual display of the test run.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kri/filesystem.h"
#include "morv/data_file_fixture.h"
#include "morv/test_support.h"

namespace
{
// Starts the built program as a separate process and judges it by its exit status, its error
// output and the files it leaves. The fixture lays out a temporary game folder with linked
// definitions and a tiny IWAD; a test changes files there, calls Run or RunPortable and then reads
// the log or debug text. Debug files are deleted before each run, so what is read afterwards
// belongs to that run. Other files stay, which lets a test start the program twice and compare.
bool EndsWith(const std::string &text, const std::string &ending)
{
    return text.size() >= ending.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

struct ProgramRun
{
    int status = -1;
    std::string error_output;
};

class ProgramTest : public ::testing::Test
{
protected:
    // A game folder with the definitions folder in place, and a private user data folder.
    void SetUp() override
    {
        game_ = folder_.Join("game");
        mkdir(game_.c_str(), 0755);
        LinkDefinitions();
        // A game of its own, so that no installed IWAD decides the run.
        WriteWad(game_ + "/doom2.wad", "IWAD",
                 {{"BFGGA0", "b"}, {"MAP01", "m"}, {"PLAYPAL", std::string(768, 0)}});
    }

    // Links to the source tree's folders instead of copying them. Tests that need other
    // definitions must remove the link itself and must not write through it.
    void LinkDefinitions()
    {
        for (const char *folder : {"morv_defs", "morv_base"})
        {
            const std::string target = std::string(MORV_SOURCE_DIR) + "/" + folder;
            ASSERT_EQ(symlink(target.c_str(), (game_ + "/" + folder).c_str()), 0);
        }
    }

    // A definitions folder with the two script interfaces and the least definitions a start
    // needs (a language, a font, the default style, things with sprites, among them the blood
    // and respawn flash every thing links to), and a version file unless the version is
    // empty.
    void UseOwnDefinitions(const std::string &version)
    {
        // The link has to go first, or the files written below would pass through it into the
        // source tree. If the caller has already removed it, this call fails and nothing is lost.
        unlink((game_ + "/morv_defs").c_str());
        mkdir((game_ + "/morv_defs").c_str(), 0755);
        WriteTextFile(game_ + "/morv_defs/coal_api.mq", "");
        WriteTextFile(game_ + "/morv_defs/morv_api.lua", "");
        WriteTextFile(game_ + "/morv_defs/language.ldf", "<LANGUAGES>[ENGLISH]");
        WriteTextFile(game_ + "/morv_defs/fonts.ddf",
                      "<FONTS>[DOOM] PATCHES = STCFN033(33);"
                      "[CON_FONT_2] TYPE = IMAGE; IMAGE = CONFONT;"
                      "[ENDFONT] TYPE = IMAGE; IMAGE = CONFONT;");
        // The console's fonts draw from a plain sheet.
        WriteTextFile(game_ + "/morv_defs/images.ddf",
                      "<IMAGES>[gfx:CONFONT] IMAGE_DATA = COLOUR:#FFFFFF;");
        WriteTextFile(game_ + "/morv_defs/styles.ddf", "<STYLES>[DEFAULT] TEXT.FONT = DOOM;");
        WriteTextFile(game_ + "/morv_defs/games.ddf", "<GAMES>[TEST] FIRSTMAP = MAP01;");
        WriteTextFile(game_ + "/morv_defs/levels.ddf", "<LEVELS>[MAP01] EPISODE = TEST;");
        WriteTextFile(game_ + "/morv_defs/things.ddf",
                      "<THINGS>[CANDLE:34] STATES(IDLE) = CAND:A:-1:NORMAL:NOTHING;"
                      "[BLOOD] STATES(IDLE) = BLUD:A:-1:NORMAL:NOTHING;"
                      "[RESPAWN_FLASH] STATES(IDLE) = TFOG:A:-1:NORMAL:NOTHING;");
        if (!version.empty())
            WriteTextFile(game_ + "/morv_defs/version.txt", version);
    }

    // Runs the program on the test run's virtual display. Once start-up has finished (the
    // debug file says the game loop is entered) the program is asked to quit as by Ctrl-C,
    // which ends its main loop and shuts it down normally.
    ProgramRun Run(const std::string &arguments)
    {
        const std::string error_file = folder_.Join("stderr.txt");
        // Quoted for the shell, as the path may contain spaces. The arguments are pasted in as
        // they are, so callers quote their own paths.
        const std::string folder = "'" + folder_.Path() + "'";
        // Old debug files go first, since the loop waits for a line in such a file and a leftover
        // would end the new run at once. The program then runs in the background with its home and
        // data folders inside the temporary folder. Signal 0 merely asks whether it is still
        // alive, so the loop also ends when a fatal error stops the program early. The final wait
        // makes the program's exit status that of the whole script.
        const std::string script = "cd " + folder + " && find " + folder +
                                   " -name debug.txt -delete; "
                                   "env SDL_AUDIODRIVER=dummy MORVANE_NO_ERROR_BOX=1 HOME=" +
                                   folder + " XDG_DATA_HOME='" + folder_.Join("data") + "' '" +
                                   MORV_BINARY_DIR + "/morvane' " + arguments +
                                   " > /dev/null 2> '" + error_file +
                                   "' & pid=$!; "
                                   "while kill -0 $pid 2> /dev/null; do "
                                   "if grep -rqs --include=debug.txt -e '- Entering game loop' " +
                                   folder +
                                   "; then kill -TERM $pid; break; fi; sleep 0.05; done; "
                                   "wait $pid";
        ProgramRun run;
        const int result = std::system(script.c_str());
        // This is the shell's status, which comes from the final wait: the program's own exit
        // code, or 128 plus the signal number if a signal ended it. -1 means that the shell itself
        // did not exit normally.
        run.status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
        // Read after the script has returned, when the program has finished writing.
        run.error_output = ReadTextFile(error_file);
        return run;
    }

    // The portable option keeps the program's files in the game folder, which is where Debug looks
    // for them.
    ProgramRun RunPortable(const std::string &more = "")
    {
        return Run("-portable -game '" + game_ + "' " + more);
    }

    // Useful only for runs whose home is the game folder. Tests with another home read the debug
    // file from there.
    std::string Debug() const { return ReadTextFile(game_ + "/debug.txt"); }

    TemporaryFolder folder_;
    std::string game_;
};

TEST_F(ProgramTest, VersionOptionStopsWithTheVersionAndMakesNoLogFiles)
{
    const ProgramRun run = Run("-version");
    // Printing the version takes the same way out as a fatal error, so the status is 1 and the
    // text arrives on the error output.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.error_output, "\nMorvane version is 1.53\n");
    // Without the portable option the home folder lies under XDG_DATA_HOME, which Run points into
    // the temporary folder. It is created before the program stops, but the log files are not.
    const std::string home = folder_.Join("data/morvane");
    EXPECT_TRUE(TestPathExists(home));
    EXPECT_FALSE(TestPathExists(home + "/morvane.log"));
    EXPECT_FALSE(TestPathExists(home + "/debug.txt"));
}

TEST_F(ProgramTest, PortableStartKeepsEverythingInTheGameFolderInStartupOrder)
{
    const ProgramRun run = RunPortable();
    ASSERT_EQ(run.status, 0) << run.error_output << Debug();
    for (const char *name : {"morvane.log", "debug.txt", "cache", "savegame", "screenshot"})
        EXPECT_TRUE(TestPathExists(game_ + "/" + name)) << name;

    const std::string debug = Debug();
    // A reverse search limited to position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(debug.rfind("[Log file created at ", 0), 0u) << debug;
    // Each text begins with the line end of whatever stands before it, so it matches only at the
    // start of a line. Other lines may come between two entries, but the order is fixed.
    const std::vector<std::string> lines = {
        "]\n\n[Debug file created at ",
        "]\n\nMorvane v1.53 compiled on ",
        "\nMorvane homepage is at ",
        "\nExecutable path: '",
        "\nCommand-line Options:\n",
        "\n  -portable \n",
        "\nLoadDefaults from " + game_ + "/morvane.cfg\n",
        "\n- System startup begun.\n",
        "\n- Changing Resolution...\n",
        "\n- System startup done.\n",
        "\n- Initialising DDF\n",
        "\nMORV_DEFS.MPK version 1.53 found.\n",
        "\nMorvane is free software and comes with ABSOLUTELY NO WARRANTY.\n",
        "\n- Setting up Initial State...\n",
        "\n- Startup: showing title screen.\n",
        "\nMorvane v1.53 initialisation complete.\n",
        "\n- Entering game loop...\n",
    };
    size_t position = 0;
    for (const std::string &line : lines)
    {
        const size_t found = debug.find(line, position);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << debug;
        // Steps to the last character of the match and not past it. That line end may also be the
        // one with which the next text begins, as between two lines that follow each other
        // directly.
        position = found + line.size() - 1;
    }

    // The log has the messages but not the debug-only lines.
    const std::string log = ReadTextFile(game_ + "/morvane.log");
    // The log starts directly with the version line: the lines naming the time of creation go to
    // the debug file.
    EXPECT_EQ(log.rfind("Morvane v1.53 compiled on ", 0), 0u) << log;
    EXPECT_EQ(log.find("- System startup"), std::string::npos);
    EXPECT_EQ(log.find("created at"), std::string::npos);
}

TEST_F(ProgramTest, WindowOpensAtTheDesktopSizeOrWindowedAndTheLoopEndsOnQuit)
{
    ASSERT_EQ(RunPortable().status, 0) << Debug();
    std::string log = ReadTextFile(game_ + "/morvane.log");
    EXPECT_NE(log.find("SDL_Video_Driver: default\n"), std::string::npos) << log;
    EXPECT_NE(log.find("StartupGraphics: initialisation OK\n"), std::string::npos) << log;
    int width = 0, height = 0;
    const size_t desktop = log.find("Desktop resolution: ");
    ASSERT_NE(desktop, std::string::npos) << log;
    // The desktop size is taken from the log, because it depends on the display the test runs on.
    ASSERT_EQ(std::sscanf(log.c_str() + desktop, "Desktop resolution: %dx%d", &width, &height), 2);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // The space after the size ends the number, so that a height such as 768 does not match 7680.
    EXPECT_NE(log.find("SetScreenSize: trying " + size + " "), std::string::npos) << log;
    EXPECT_NE(log.find("bpp (borderless)\n"), std::string::npos) << log;

    ASSERT_EQ(RunPortable("-windowed -width 640 -height 480").status, 0) << Debug();
    log = ReadTextFile(game_ + "/morvane.log");
    EXPECT_NE(log.find("SetScreenSize: trying 640x480 32bpp (windowed)\n"), std::string::npos)
        << log;
    // The graphics must be initialised before a mode is tried, and the mode is set before start-up
    // reports that it is complete.
    EXPECT_LT(log.find("StartupGraphics: initialisation OK"), log.find("SetScreenSize: trying"));
    EXPECT_LT(log.find("SetScreenSize: trying"), log.find("initialisation complete"));
}

TEST_F(ProgramTest, NologMakesOnlyTheDebugFile)
{
    ASSERT_EQ(RunPortable("-nolog").status, 0);
    EXPECT_FALSE(TestPathExists(game_ + "/morvane.log"));
    // The debug file still opens with the line about the log file, even though no log is made.
    EXPECT_EQ(Debug().rfind("[Log file created at ", 0), 0u);
    EXPECT_NE(Debug().find("[Debug file created at "), std::string::npos);
}

TEST_F(ProgramTest, CachePurgeRemovesOnlyOldNodeFiles)
{
    const std::string cache = game_ + "/cache";
    mkdir(cache.c_str(), 0755);
    // The capital letters in b.HWA check that the ending is compared without regard to case. The
    // .xwa file has the ending the program gives its own node cache and must survive, as must an
    // ordinary WAD.
    for (const char *name : {"a.gwa", "b.HWA", "c.xwa", "d.wad"})
        WriteTextFile(cache + "/" + name, "x");
    // A folder with a matching name must stay, so the purge has to look at the kind of entry and
    // not just at its ending.
    mkdir((cache + "/folder.gwa").c_str(), 0755);
    ASSERT_EQ(RunPortable().status, 0);
    EXPECT_FALSE(TestPathExists(cache + "/a.gwa"));
    EXPECT_FALSE(TestPathExists(cache + "/b.HWA"));
    EXPECT_TRUE(TestPathExists(cache + "/c.xwa"));
    EXPECT_TRUE(TestPathExists(cache + "/d.wad"));
    EXPECT_TRUE(TestPathExists(cache + "/folder.gwa"));
}

TEST_F(ProgramTest, StartEmptiesTheCurrentSaveSlot)
{
    const std::string current = game_ + "/savegame/current";
    // The first start creates the slot's folder. The files are then placed in it for the second
    // start to remove.
    ASSERT_EQ(RunPortable().status, 0);
    EXPECT_TRUE(TestPathExists(current));
    WriteTextFile(current + "/head.msv", "x");
    WriteTextFile(current + "/map01.msv", "x");
    // Only files are removed from the current slot. A folder inside it stays, and so does the
    // content of the other slots.
    mkdir((current + "/folder").c_str(), 0755);
    mkdir((game_ + "/savegame/slot000").c_str(), 0755);
    WriteTextFile(game_ + "/savegame/slot000/head.msv", "kept");
    ASSERT_EQ(RunPortable().status, 0);
    EXPECT_FALSE(TestPathExists(current + "/head.msv"));
    EXPECT_FALSE(TestPathExists(current + "/map01.msv"));
    EXPECT_TRUE(TestPathExists(current + "/folder"));
    EXPECT_EQ(ReadTextFile(game_ + "/savegame/slot000/head.msv"), "kept");
}

TEST_F(ProgramTest, ConfigurationFileInGameFolderMakesItTheHomeFolder)
{
    // The file's presence is what counts: the program is started without the portable option and
    // still makes no folder under the user's data.
    WriteTextFile(game_ + "/morvane.cfg", "#VERSION 6\n");
    ASSERT_EQ(Run("-game '" + game_ + "'").status, 0);
    EXPECT_TRUE(TestPathExists(game_ + "/morvane.log"));
    EXPECT_FALSE(TestPathExists(folder_.Join("data/morvane")));
}

TEST_F(ProgramTest, WithoutPortableTheUserFolderIsHome)
{
    ASSERT_EQ(Run("-game '" + game_ + "'").status, 0);
    const std::string home = folder_.Join("data/morvane");
    EXPECT_TRUE(TestPathExists(home + "/morvane.log"));
    EXPECT_TRUE(TestPathExists(home + "/cache"));
    EXPECT_FALSE(TestPathExists(game_ + "/morvane.log"));

    // The config option skips the game-folder test; the home option names the home folder.
    WriteTextFile(game_ + "/morvane.cfg", "#VERSION 6\n");
    // The test does not create this folder, so finding the log in it shows that start-up does.
    const std::string other = folder_.Join("other");
    ASSERT_EQ(Run("-game '" + game_ + "' -config '" + game_ + "/morvane.cfg' -home '" + other + "'")
                  .status,
              0);
    EXPECT_TRUE(TestPathExists(other + "/morvane.log"));
    EXPECT_NE(
        ReadTextFile(other + "/debug.txt").find("LoadDefaults from " + game_ + "/morvane.cfg\n"),
        std::string::npos);
}

TEST_F(ProgramTest, BrandingFileAndParmsFileApplyFromTheGameFolder)
{
    WriteTextFile(game_ + "/branding.cfg", "/log_filename \"branded.log\"\n");
    // The options in this file act as if they had been typed. Debug finds its text in the game
    // folder because the portable option was taken from here.
    WriteTextFile(game_ + "/parms", "-portable\n");
    ASSERT_EQ(Run("-game '" + game_ + "'").status, 0);
    EXPECT_TRUE(TestPathExists(game_ + "/branded.log"));
    EXPECT_NE(Debug().find("\n  -portable \n"), std::string::npos);
}

TEST_F(ProgramTest, FatalStartupTexts)
{
    struct Case
    {
        const char *version;  // null: no definitions folder at all
        const char *arguments;
        const char *error;
    };
    // The number after the dot is read as a whole number and shown with two digits. 1.5 therefore
    // counts as 1.05 and 1.6 as 1.06, and both are older than 1.53.
    const Case cases[] = {
        {nullptr, "", "IdentifyVersion: Could not find required morv_defs.mpk!\n"},
        {"", "", "Version file not found. Get morv_defs.mpk at https://morvane.org/downloads"},
        {"1.5", "", "MORV_DEFS.MPK is an older version (got 1.05, expected 1.53)\n"},
        {"1.6", "", "MORV_DEFS.MPK is an older version (got 1.06, expected 1.53)\n"},
        {"1.53", "-playdemo demo1", "Demos are no longer supported\n"},
        {"1.53", "-timedemo demo1", "Demos are no longer supported\n"},
    };
    for (const Case &test : cases)
    {
        // The first pass finds the link, which unlink removes. Later passes find a real folder,
        // which needs rm. Each row must start without the old folder, or the version file of the
        // row before would still be there.
        unlink((game_ + "/morv_defs").c_str());
        std::system(("rm -rf '" + game_ + "/morv_defs'").c_str());
        if (test.version != nullptr)
            UseOwnDefinitions(test.version);
        const ProgramRun run = RunPortable(test.arguments);
        EXPECT_EQ(run.status, 1) << test.error;
        // The error line is the text after "ERROR: " with a line end of its own.
        const std::string debug = Debug();
        const std::string expected = std::string("ERROR: ") + test.error + "\n";
        // Keeps the subtraction below from going under zero, which would make substr throw instead
        // of showing the text.
        ASSERT_GE(debug.size(), expected.size());
        EXPECT_EQ(debug.substr(debug.size() - expected.size()), expected) << debug;
        // Libraries below SDL may print their own lines first (a missing XDG_RUNTIME_DIR,
        // say): the program's fatal text is what the output ends with.
        EXPECT_TRUE(EndsWith(run.error_output, test.error)) << run.error_output;
    }
}

TEST_F(ProgramTest, NodeCacheIsBuiltOnTheFirstStartAndReusedAfter)
{
    const std::string wad = WriteWad(folder_.Join("level.wad"), "PWAD", SquareRoomLevel("MAP01"));
    ASSERT_EQ(RunPortable("-file '" + wad + "'").status, 0) << Debug();
    EXPECT_NE(ReadTextFile(game_ + "/morvane.log").find("Building XGL nodes for: "),
              std::string::npos);

    // One cache file, for the WAD with a level; the IWAD has none.
    std::vector<DirectoryItem> items;
    ASSERT_TRUE(ListDirectory(items, game_ + "/cache", "*.*"));
    // The IWAD's MAP01 is a lump without level data, so it must not produce a cache file of its
    // own.
    ASSERT_EQ(items.size(), 1u);
    const std::string name = PathFileName(items[0].name);
    EXPECT_EQ(name.rfind("level-", 0), 0u) << name;
    // "level-" has 6 characters and ".xwa" has 4, which leaves 32 between them: 42 in all.
    EXPECT_EQ(name.size(), 6u + 32u + 4u) << name;
    EXPECT_EQ(PathExtension(name), ".xwa");
    EXPECT_NE(Debug().find("  Processing: " + items[0].name + "\n"), std::string::npos);
    // Time and content are kept from the first start. Equal bytes alone would not tell a reused
    // file from one built again with the same result.
    struct stat before;
    ASSERT_EQ(stat(items[0].name.c_str(), &before), 0);
    const std::string bytes = ReadTextFile(items[0].name);

    ASSERT_EQ(RunPortable("-file '" + wad + "'").status, 0) << Debug();
    // The log is written afresh at each start, so the building line of the first run cannot be
    // found here.
    EXPECT_EQ(ReadTextFile(game_ + "/morvane.log").find("Building XGL nodes"), std::string::npos);
    EXPECT_NE(Debug().find("  Processing: " + items[0].name + "\n"), std::string::npos);
    struct stat after;
    ASSERT_EQ(stat(items[0].name.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(ReadTextFile(items[0].name), bytes);
}

TEST_F(ProgramTest, NewerDefinitionsOnlyWarn)
{
    // Given a link, rm removes the link itself and leaves the definitions in the source tree
    // alone.
    std::system(("rm -rf '" + game_ + "/morv_defs'").c_str());
    UseOwnDefinitions("2.0");
    ASSERT_EQ(RunPortable().status, 0);
    EXPECT_NE(Debug().find("WARNING: MORV_DEFS.MPK is a newer version (got 2.00, expected 1.53)\n"),
              std::string::npos);
}

TEST_F(ProgramTest, CommandLineVariablesOverrideTheConfigurationFile)
{
    // The expected version is itself a setting. 1.45 lies between 1.40 and 1.53, so the same
    // definitions are newer and merely cause a warning in the first run, but older and fatal in
    // the second.
    WriteTextFile(game_ + "/morvane.cfg", "#VERSION 6\n/morv_version \"1.40\"\n");
    // The configuration makes the program expect 1.40; the command line brings 1.53 back.
    std::system(("rm -rf '" + game_ + "/morv_defs'").c_str());
    UseOwnDefinitions("1.45");
    ASSERT_EQ(RunPortable().status, 0) << Debug();
    EXPECT_NE(Debug().find("newer version (got 1.45, expected 1.40)"), std::string::npos);
    EXPECT_EQ(RunPortable("-morv_version 1.53").status, 1);
    EXPECT_NE(Debug().find("older version (got 1.45, expected 1.53)"), std::string::npos);
}

TEST_F(ProgramTest, DataFilesAreRegisteredAndProcessedInOrder)
{
    // A single definitions lump is enough to show that the added file is opened and its content
    // loaded.
    WriteWad(folder_.Join("extra.wad"), "PWAD", {{"DDFSFX", "<SOUNDS>"}});
    ASSERT_EQ(RunPortable("-file '" + folder_.Join("extra.wad") + "'").status, 0) << Debug();
    const std::string debug = Debug();
    EXPECT_NE(debug.find("GAME BASE = [doom2]\n"), std::string::npos);
    const size_t definitions = debug.find("  Processing: " + game_ + "/morv_defs\n");
    const size_t game = debug.find("  Processing: " + game_ + "/doom2.wad\n");
    const size_t base = debug.find("  Processing: " + game_ + "/morv_base/doom2\n");
    const size_t extra = debug.find("  Processing: " + folder_.Join("extra.wad") + "\n");
    // Checking the last position covers the others as well: a text that was not found has the
    // largest possible position and would fail its comparison below.
    ASSERT_NE(extra, std::string::npos) << debug;
    EXPECT_LT(definitions, game);
    EXPECT_LT(game, base);
    EXPECT_LT(base, extra);
    EXPECT_NE(debug.find("Loading DDFSFX lump in extra.wad\n"), std::string::npos);
}

TEST_F(ProgramTest, UnreadableResponseFileIsFatal)
{
    // The program stops by itself here and never enters its game loop, so Run returns without
    // sending the signal.
    const ProgramRun run = Run("@" + folder_.Join("missing.txt"));
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(EndsWith(run.error_output,
                         "Couldn't open \"" + folder_.Join("missing.txt") + "\" for reading!"))
        << run.error_output;
}
}  // namespace
