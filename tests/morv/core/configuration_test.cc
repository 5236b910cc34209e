// The configuration file: writing, reading back, the reader's grammar and the resets.

#include "morv/core/configuration.h"
#include "morv/core/controllers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "kri/message.h"
#include "morv/core/directories.h"
#include "morv/core/game_flags.h"
#include "morv/core/program_variables.h"
#include "morv/core/settings.h"
#include "morv/program/console_commands.h"
#include "morv/test_support.h"

namespace
{
class ConfigurationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        configuration_file = folder_.Join("morvane.cfg");
        config_outdated = false;
        RegisterConsoleCommands(console_commands);  // the keys that name commands
        ResetEverything();
    }
    void TearDown() override
    {
        ResetEverything();
        configuration_file.clear();
    }
    // The screen-mode rows too, whatever earlier tests left in them.
    static void ResetEverything()
    {
        defaults_reset_once = false;
        ResetDefaults();
    }
    void Parse(const std::string &text, bool check_version = true)
    {
        ParseConfig(text, check_version);
    }
    TemporaryFolder folder_;
};

TEST_F(ConfigurationTest, WrittenFileHasVersionVariablesAndTableInOrder)
{
    WriteDefaults();
    const std::string text = ReadTextFile(configuration_file);
    EXPECT_EQ(text.rfind("#VERSION 6\n", 0), 0u);
    EXPECT_NE(text.find("\n/language\t\"ENGLISH\"\n"), std::string::npos);
    // Variables without the archive flag are not written.
    EXPECT_EQ(text.find("/log_filename"), std::string::npos);
    EXPECT_EQ(text.find("/busy_wait"), std::string::npos);
    EXPECT_EQ(text.find("/lua_memory_limit"), std::string::npos);
    const size_t width = text.find("\nscreenwidth\t\t1000000\n");
    const size_t blood = text.find("\nblood\t\t0\n");
    const size_t keys = text.find("\nkey_up\t\t0x7700AD\n");
    const size_t last = text.find("\nkey_show_players\t\t0xD8\n");
    ASSERT_NE(width, std::string::npos);
    ASSERT_NE(blood, std::string::npos);
    ASSERT_NE(keys, std::string::npos);
    ASSERT_NE(last, std::string::npos);
    EXPECT_LT(width, blood);
    EXPECT_LT(blood, keys);
    EXPECT_LT(keys, last);
    EXPECT_EQ(text.substr(last + 1), "key_show_players\t\t0xD8\n");
    EXPECT_NE(text.find("\nkey_180\t\t0x0\n"), std::string::npos);
    EXPECT_NE(text.find("\nkey_fire\t\t0x1230100\n"), std::string::npos);
}

TEST_F(ConfigurationTest, LoadRestoresEverySettingAndSecondWriteIsIdentical)
{
    screenwidth = 1280;
    user_game_flags.more_blood_ = true;
    key_up = 0x11;
    mouse_axis_y = 5;
    language.SetText("FRENCH");
    // Texts that the writer must escape or keep whole.
    video_overlay.SetText("say \"hi\"  C:\\maps\\x  ");
    skip_intros.SetText("");
    WriteDefaults();
    const std::string first = ReadTextFile(configuration_file);

    defaults_reset_once = false;  // so that the reset also covers the screen mode
    LoadDefaults();
    EXPECT_EQ(screenwidth, 1280);
    EXPECT_TRUE(user_game_flags.more_blood_);
    EXPECT_EQ(key_up, 0x11);
    EXPECT_EQ(mouse_axis_y, 5);
    EXPECT_EQ(language.text_, "FRENCH");
    EXPECT_EQ(video_overlay.text_, "say \"hi\"  C:\\maps\\x  ");
    EXPECT_EQ(skip_intros.text_, "");
    EXPECT_FALSE(config_outdated);

    WriteDefaults();
    EXPECT_EQ(ReadTextFile(configuration_file), first);
}

// Every text comes back exactly after a save and a load, whatever it holds.
TEST_F(ConfigurationTest, ConsoleVariableTextsRoundTripExactly)
{
    const char *const texts[] = {
        "plain",
        "say \"hi\"",
        "\"",
        "C:\\maps\\x",
        "\\n",         // a backslash and n, not a line feed
        "\\\\n",       // two backslashes and n
        "\\\"",        // a backslash and a quote
        "two\nlines",  // a real line feed
        "\\\nx",       // a backslash before a real line feed
        "ends in \\",
        "\n",
        "  blanks  \t tab ",
        "// not a comment",
        "",
    };
    for (const char *text : texts)
    {
        video_overlay.SetText(text);
        WriteDefaults();
        video_overlay.SetText("None");
        LoadDefaults();
        EXPECT_EQ(video_overlay.text_, text) << "written as " << ReadTextFile(configuration_file);
    }
}

TEST_F(ConfigurationTest, MissingFileWarnsAndKeepsDefaults)
{
    MessageCapture capture;
    wipe_method = 7;
    LoadDefaults();
    EXPECT_EQ(wipe_method, 1);
    // Resetting may warn about test variables first; the load's own lines come last.
    const std::string text = capture.Text();
    EXPECT_EQ(text.substr(text.find("LoadDefaults")),
              "LoadDefaults from " + configuration_file + "\nWARNING: Couldn't open config file " +
                  configuration_file +
                  " for reading.\nWARNING: Resetting config to RECOMMENDED values...\n");
}

TEST_F(ConfigurationTest, VersionLineChecks)
{
    struct Case
    {
        const char *text;
        bool outdated;
        bool blood;  // whether the blood line after the version survived
    };
    const Case cases[] = {
        {"#VERSION 6\nblood 1\n", false, true},
        {"#VERSION 7\nblood 1\n", false, true},
        {"#VERSION 5\nblood 1\n", true, true},
        {"#version 6\nblood 1\n", true, true},
        // No version line: the first three tokens are lost to the check.
        {"blood 1 x\n", true, false},
    };
    for (const Case &test : cases)
    {
        config_outdated = false;
        user_game_flags.more_blood_ = false;
        Parse(test.text);
        EXPECT_EQ(config_outdated, test.outdated) << test.text;
        EXPECT_EQ(user_game_flags.more_blood_, test.blood) << test.text;
    }
}

TEST_F(ConfigurationTest, ValueFormsAndKeyCase)
{
    Parse("#VERSION 6\nkey_up 0x7700AD\n");
    EXPECT_EQ(key_up, 0x7700AD);
    key_up = 0;
    Parse("#VERSION 6\nkey_up 7798957\n");
    EXPECT_EQ(key_up, 0x7700AD);
    key_up = 3;
    Parse("#VERSION 6\nkey_up 1.5\nkey_up ident\n");
    EXPECT_EQ(key_up, 3);
    Parse("#VERSION 6\nkey_up 017\n");
    EXPECT_EQ(key_up, 15);

    user_game_flags.more_blood_ = false;
    Parse("#VERSION 6\nBlood 1\n");
    EXPECT_FALSE(user_game_flags.more_blood_);
    Parse("#VERSION 6\nblood 2 // comment\n");
    EXPECT_TRUE(user_game_flags.more_blood_);
    WriteDefaults();
    EXPECT_NE(ReadTextFile(configuration_file).find("\nblood\t\t1\n"), std::string::npos);

    // Unknown numeric keys are ignored silently.
    MessageCapture capture;
    Parse("#VERSION 6\nno_such_key 5\n");
    EXPECT_EQ(capture.Text(), "");
}

TEST_F(ConfigurationTest, StringLinesSetVariablesOrReportUnknownNames)
{
    MessageCapture capture;
    Parse("#VERSION 6\n/LANGUAGE \"GERMAN\"\n/no_such_variable \"x\"\n");
    EXPECT_EQ(language.text_, "GERMAN");
    EXPECT_EQ(capture.Text(), "Unknown console command: no_such_variable\n");

    capture.Clear();
    Parse("#VERSION 6\n/busy_wait \"0\"\n");
    EXPECT_EQ(busy_wait.text_, "1");
    EXPECT_EQ(capture.Text(), "The cvar 'busy_wait' is read only.\n");
}

TEST_F(ConfigurationTest, CommandLinesAreNotRun)
{
    MessageCapture capture;
    Parse("#VERSION 6\n/ShowFiles \"now\"\n");
    EXPECT_EQ(capture.Text(),
              "WARNING: ParseConfig: console command 'ShowFiles' is not run from a configuration "
              "file\n");

    // The fuzzing case config-2: a quoted key holding a blank names no variable and must not
    // reach the console's command line, where its first word would run the command.
    capture.Clear();
    Parse("#VERSION 6\n\"showfiles now\" \"x\"\n/showfiles\t\"y\"\n");
    EXPECT_EQ(capture.Text(),
              "Unknown console command: showfiles now\n"
              "WARNING: ParseConfig: console command 'showfiles' is not run from a configuration "
              "file\n");

    // Commands that quit or run other files stay at the console too.
    capture.Clear();
    const int state = app_state;
    Parse("#VERSION 6\n/quit \"now\"\n/exec \"other.cfg\"\n");
    EXPECT_EQ(app_state, state);
    EXPECT_EQ(capture.Text(),
              "WARNING: ParseConfig: console command 'quit' is not run from a configuration "
              "file\n"
              "WARNING: ParseConfig: console command 'exec' is not run from a configuration "
              "file\n");
}

TEST_F(ConfigurationTest, BrandingFileSkipsVersionCheckAndMayBeMissing)
{
    branding_file = folder_.Join("branding.cfg");
    LoadBrandingConfig();  // missing: silent
    WriteTextFile(branding_file, "/window_title \"My Game\"\nblood 1\n");
    LoadBrandingConfig();
    EXPECT_EQ(window_title.text_, "My Game");
    EXPECT_TRUE(user_game_flags.more_blood_);
    EXPECT_FALSE(config_outdated);
    window_title.SetText("Morvane");
    branding_file.clear();
}

TEST_F(ConfigurationTest, ScreenModeRowsResetOnlyTheFirstTime)
{
    screenwidth = 640;
    pc_speaker_mode = true;
    wipe_method = 9;
    ResetDefaults();
    EXPECT_EQ(screenwidth, 640);
    EXPECT_TRUE(pc_speaker_mode);
    EXPECT_EQ(wipe_method, 1);
    defaults_reset_once = false;
    ResetDefaults();
    EXPECT_EQ(screenwidth, 1000000);
    EXPECT_FALSE(pc_speaker_mode);
    EXPECT_TRUE(defaults_reset_once);
}

TEST_F(ConfigurationTest, TableHasEveryRow)
{
    EXPECT_STREQ(config_defaults[0].name, "screenwidth");
    EXPECT_STREQ(config_defaults[39].name, "show_obituaries");
    EXPECT_STREQ(config_defaults[40].name, "key_right");
    EXPECT_STREQ(config_defaults[105].name, "key_show_players");
    for (int i = 40; i < kConfigDefaultCount; i++)
        EXPECT_EQ(config_defaults[i].type, kConfigKey) << config_defaults[i].name;
}

TEST_F(ConfigurationTest, FailedWriteKeepsTheOldFile)
{
    WriteTextFile(configuration_file, "old settings");
    // A folder where the temporary file would go makes the write fail.
    mkdir((configuration_file + ".tmp").c_str(), 0755);
    MessageCapture capture;
    WriteDefaults();
    EXPECT_EQ(ReadTextFile(configuration_file), "old settings");
    EXPECT_EQ(capture.Text(),
              "WARNING: Couldn't open config file " + configuration_file + " for writing.");
    rmdir((configuration_file + ".tmp").c_str());
    WriteDefaults();
    EXPECT_EQ(ReadTextFile(configuration_file).rfind("#VERSION 6\n", 0), 0u);
    EXPECT_FALSE(TestPathExists(configuration_file + ".tmp"));
}

using ConfigurationDeathTest = ConfigurationTest;

TEST_F(ConfigurationDeathTest, KeyWithoutValueOrLoneSlashIsFatal)
{
    setenv("MORVANE_NO_ERROR_BOX", "1", 1);
    EXPECT_EXIT(Parse("#VERSION 6\nblood 1\nmlook"), ::testing::ExitedWithCode(1),
                "ParseConfig: missing value for key mlook!");
    EXPECT_EXIT(Parse("#VERSION 6\nblood 1\n/"), ::testing::ExitedWithCode(1),
                "ParseConfig: error parsing file!");
}
}  // namespace
