// Start-up steps: the start-up options, turbo scale, definitions version, initial state and
// the data search path.

#include "morv/program/startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "ddf/language.h"
#include "kri/message.h"
#include "morv/core/argument_list.h"
#include "morv/core/console_dispatcher.h"
#include "morv/core/directories.h"
#include "morv/core/game_flags.h"
#include "morv/core/program_seams.h"
#include "morv/core/program_variables.h"
#include "morv/core/settings.h"
#include "morv/program/startup_options.h"
#include "morv/test_support.h"

namespace
{
// Feeds command lines to the start-up steps through SetArguments, then checks what they return or
// the program-wide settings they leave behind. The steps read the argument list set last, so each
// case sets its words before the call. Settings, seams, environment variables and the language
// table are shared by the whole test program, which is why fixtures and tests start from a known
// state and reset much of it afterwards. Fatal outcomes run as death tests that expect exit code 1
// and a message.
TEST(Startup, TurboScale)
{
    struct Case
    {
        std::vector<std::string> words;
        int scale;
    };
    // A bare -turbo gives 200, also when another option follows it. A given number is held between
    // 10 and 400, so 5 becomes 10 and 1000 becomes 400; text that is no number ends at the lower
    // limit.
    const Case cases[] = {
        {{"morvane"}, 100},
        {{"morvane", "-turbo"}, 200},
        {{"morvane", "-turbo", "-fast"}, 200},
        {{"morvane", "-turbo", "5"}, 10},
        {{"morvane", "-turbo", "1000"}, 400},
        {{"morvane", "-TURBO", "150"}, 150},
        {{"morvane", "-turbo", "abc"}, 10},
    };
    for (const Case &test : cases)
    {
        SetArguments(test.words);
        EXPECT_EQ(TurboScaleFromArguments(), test.scale) << test.words.back();
    }
}

TEST(Startup, DefinitionsVersionText)
{
    EXPECT_FLOAT_EQ(ParseDefinitionsVersion("1.53"), 1.53f);
    EXPECT_FLOAT_EQ(ParseDefinitionsVersion("1.53\n"), 1.53f);
    // Digits after the point count as hundredths: 5 adds 0.05, so 1.5 reads as 1.05, while 53 adds
    // 0.53.
    EXPECT_FLOAT_EQ(ParseDefinitionsVersion("1.5"), 1.05f);
    EXPECT_FLOAT_EQ(ParseDefinitionsVersion("1.6"), 1.06f);
    EXPECT_FLOAT_EQ(ParseDefinitionsVersion("2"), 2.0f);
    EXPECT_FLOAT_EQ(ParseDefinitionsVersion(""), 0.0f);
    // The version equal to the program's passes: both are read as the same float.
    EXPECT_EQ(ParseDefinitionsVersion("1.53"), morv_version.float_value_);
}

TEST(Startup, InitialStateChoice)
{
    struct Case
    {
        std::vector<std::string> words;
        InitialStateKind kind;
        int skill;
        int deathmatch;
        const char *warp;
    };
    // The option counts skills from 1 and the choice from 0, so -skill 4 gives 3; without it the
    // skill is 2. A lone -deathmatch means 1 and -altdeath means 2. Bots alone do not leave the
    // title screen, and -loadgame wins over -warp, whose map is then left empty.
    const Case cases[] = {
        {{"morvane"}, kInitialStateTitleScreen, 2, 0, ""},
        {{"morvane", "-skill", "4"}, kInitialStateNewGame, 3, 0, ""},
        {{"morvane", "-warp", "MAP07"}, kInitialStateNewGame, 2, 0, "MAP07"},
        {{"morvane", "-deathmatch"}, kInitialStateNewGame, 2, 1, ""},
        {{"morvane", "-deathmatch", "1"}, kInitialStateNewGame, 2, 1, ""},
        {{"morvane", "-deathmatch", "3"}, kInitialStateNewGame, 2, 3, ""},
        {{"morvane", "-altdeath"}, kInitialStateNewGame, 2, 2, ""},
        {{"morvane", "-bots", "3"}, kInitialStateTitleScreen, 2, 0, ""},
        {{"morvane", "-loadgame", "2", "-warp", "3"}, kInitialStateLoadGame, 2, 0, ""},
    };
    for (const Case &test : cases)
    {
        SetArguments(test.words);
        const InitialStateChoice choice = ChooseInitialState();
        EXPECT_EQ(choice.kind, test.kind) << test.words.back();
        EXPECT_EQ(choice.skill, test.skill) << test.words.back();
        EXPECT_EQ(choice.deathmatch, test.deathmatch) << test.words.back();
        EXPECT_EQ(choice.warp_map, test.warp) << test.words.back();
    }
    SetArguments({"morvane", "-loadgame", "2", "-warp", "3"});
    EXPECT_EQ(ChooseInitialState().load_slot, 2);
    SetArguments({"morvane", "-skill", "1", "-bots", "3"});
    EXPECT_EQ(ChooseInitialState().bots, 3);
}

TEST(StartupDeathTest, DemoOptionsAreFatal)
{
    // Set before the death test because its child process inherits the environment.
    setenv("MORVANE_NO_ERROR_BOX", "1", 1);
    for (const char *option : {"-playdemo", "-timedemo", "-record"})
    {
        SetArguments({"morvane", option, "demo1"});
        // Each call runs in a child process, so the fatal exit ends the child and the loop goes on
        // to the next option.
        EXPECT_EXIT(ChooseInitialState(), ::testing::ExitedWithCode(1),
                    "Demos are no longer supported");
    }
}

// ApplyStartupOptions writes into global settings, so each test starts from the default flags and
// a fixed window mode, size and depth. The switches a test turns on are put back afterwards.
class StartupOptionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        user_game_flags = default_game_flags;
        displaymode = 0;
        screenwidth = screenheight = 640;
        screendepth = 32;
        sprite_kludge = 0;
    }
    void TearDown() override
    {
        user_game_flags = default_game_flags;
        ddf_strict.SetInt(0);
        ddf_lax.SetInt(0);
        ddf_quiet.SetInt(0);
        strict_errors = lax_errors = no_warnings = false;
        no_sound = no_music = single_tics = false;
        screenshot_interval = 0;
    }
};

TEST_F(StartupOptionsTest, WindowedSizesAndDepth)
{
    // A depth of 2 counts bytes and gives 16 bits.
    SetArguments({"morvane", "-windowed", "-width", "800", "-height", "600", "-bpp", "2"});
    ApplyStartupOptions();
    EXPECT_EQ(displaymode, 0);
    EXPECT_EQ(screenwidth, 800);
    EXPECT_EQ(screenheight, 600);
    EXPECT_EQ(screendepth, 16);

    // One byte would be 8 bits, which is raised to 15.
    SetArguments({"morvane", "-res", "1024", "768", "-bpp", "1"});
    ApplyStartupOptions();
    EXPECT_EQ(screenwidth, 1024);
    EXPECT_EQ(screenheight, 768);
    EXPECT_EQ(screendepth, 15);

    // The sizes still hold 1024 and 768 from the call before, so an ignored -res leaves both as
    // they are. The depth of 64 is cut to 32.
    SetArguments({"morvane", "-res", "1024", "-bpp", "64"});
    ApplyStartupOptions();
    EXPECT_EQ(screenwidth, 1024);
    EXPECT_EQ(screenheight, 768);  // -res needs two values
    EXPECT_EQ(screendepth, 32);

    // The depth limits also apply without -bpp: a stored 8 becomes 15.
    screendepth = 8;
    SetArguments({"morvane"});
    ApplyStartupOptions();
    EXPECT_EQ(screendepth, 15);
}

TEST_F(StartupOptionsTest, BorderlessIgnoresSizesWithWarnings)
{
    SetArguments({"morvane", "-fullscreen", "-width", "800", "-height", "600", "-res", "3", "4"});
    // The three warnings are compared as one text, so their order counts: width, height, then
    // -res.
    MessageCapture capture;
    ApplyStartupOptions();
    EXPECT_EQ(displaymode, 1);
    EXPECT_EQ(screenwidth, 100000);
    EXPECT_EQ(screenheight, 100000);
    EXPECT_EQ(capture.Text(),
              "WARNING: Current display mode set to borderless fullscreen. Provided width of 800 "
              "will be ignored!\n"
              "WARNING: Current display mode set to borderless fullscreen. Provided height of 600 "
              "will be ignored!\n"
              "WARNING: Current display mode set to borderless fullscreen. Provided resolution of "
              "3x4 will be ignored!\n");
}

TEST_F(StartupOptionsTest, GameSwitchesAndTheirNoForms)
{
    SetArguments({"morvane", "-nomonsters", "-fast", "-nojumping", "-nosound", "-music", "-blood",
                  "-nocheats", "-infight", "-nodlights", "-newnmrespawn", "-spritekludge",
                  "-screenshot", "10"});
    ApplyStartupOptions();
    // The same prefix can set or clear a flag, depending on the field: -nomonsters sets
    // no_monsters_, while -nojumping clears jumping_.
    EXPECT_TRUE(user_game_flags.no_monsters_);
    EXPECT_TRUE(user_game_flags.fast_monsters_);
    EXPECT_FALSE(user_game_flags.jumping_);
    EXPECT_TRUE(no_sound);
    EXPECT_FALSE(no_music);
    EXPECT_TRUE(user_game_flags.more_blood_);
    EXPECT_FALSE(user_game_flags.cheats_);
    EXPECT_EQ(force_infighting.value_, 1);
    EXPECT_EQ(dlights, 0);
    // From a state without respawn, -newnmrespawn turns on respawning and selects the resurrecting
    // method as well.
    EXPECT_TRUE(user_game_flags.respawn_);
    EXPECT_TRUE(user_game_flags.resurrect_respawn_);
    // The word after -spritekludge is another option, so the value falls back to 1; a number, as
    // in the last case below, is taken as it is.
    EXPECT_EQ(sprite_kludge, 1);
    EXPECT_TRUE(single_tics);
    EXPECT_EQ(screenshot_interval, 10);
    // TearDown does not reset this variable, so the test does.
    force_infighting.SetInt(0);

    // With respawn already on, neither respawn option changes the method.
    user_game_flags = default_game_flags;
    user_game_flags.respawn_ = true;
    SetArguments({"morvane", "-newnmrespawn"});
    ApplyStartupOptions();
    EXPECT_FALSE(user_game_flags.resurrect_respawn_);

    // Fresh flags are needed here: respawn_ is still true from the previous step and would hide
    // whether -respawn sets it.
    user_game_flags = default_game_flags;
    SetArguments({"morvane", "-respawn", "-spritekludge", "4"});
    ApplyStartupOptions();
    EXPECT_TRUE(user_game_flags.respawn_);
    EXPECT_FALSE(user_game_flags.resurrect_respawn_);
    EXPECT_EQ(sprite_kludge, 4);
}

TEST_F(StartupOptionsTest, StrictnessSwitches)
{
    SetArguments({"morvane", "-strict", "-nowarn"});
    ApplyStartupOptions();
    // Each switch must reach both the console variable and the plain flag beside it: ddf_strict
    // with strict_errors, ddf_quiet with no_warnings.
    EXPECT_EQ(ddf_strict.value_, 1);
    EXPECT_EQ(ddf_quiet.value_, 1);
    EXPECT_TRUE(strict_errors);
    EXPECT_FALSE(lax_errors);
    EXPECT_TRUE(no_warnings);
    strict_errors = false;
}

// Everything below the program reaches it through these: a seam left unbound would make a
// call from below silently do nothing.
TEST(Startup, TheProgramsBindStepBindsEverySeamAndTheCommands)
{
    // Emptied first, so that a slot filled by an earlier test cannot pass for one bound here.
    program_seams = {};
    RegisterConsoleCommands(nullptr);
    BindProgramSeams();
    using Slot = void (*)();
    // The slot count comes from the size of the structure, so a newly added seam is checked
    // without being listed here. This holds only while every member is a plain routine pointer.
    constexpr size_t kSlots = sizeof(ProgramSeams) / sizeof(Slot);
    static_assert(sizeof(ProgramSeams) == kSlots * sizeof(Slot), "only routine slots");
    Slot slots[kSlots];
    // Copying the bytes lets the members be read as an array without accessing the structure
    // through an unrelated type.
    std::memcpy(slots, &program_seams, sizeof(slots));
    for (size_t i = 0; i < kSlots; i++)
        EXPECT_NE(slots[i], nullptr) << "slot " << i;
    EXPECT_NE(FindConsoleCommand("quit"), nullptr);
    program_seams = {};
    RegisterConsoleCommands(nullptr);
}

TEST(Startup, DataSearchPathOrder)
{
    TemporaryFolder folder;
    home_directory = folder.Join("home");
    game_directory = folder.Path();
    setenv("DOOMWADDIR", folder.Path().c_str(), 1);
    // The doubled and the trailing colon make empty parts, which must not become entries: the list
    // yields /one and /two alone.
    setenv("DOOMWADPATH", "/one::/two:", 1);
    BuildDataSearchPath();
    ASSERT_EQ(data_search_path.size(), 6u);
    EXPECT_EQ(data_search_path[1], home_directory);
    EXPECT_EQ(data_search_path[2], game_directory);
    // This is the same folder as entry 2, so a DOOMWADDIR equal to the game folder is still
    // listed.
    EXPECT_EQ(data_search_path[3], folder.Path());
    EXPECT_EQ(data_search_path[4], "/one");
    EXPECT_EQ(data_search_path[5], "/two");

    // The game folder is left out when it is the home folder; a DOOMWADDIR that is no
    // folder is left out.
    game_directory = home_directory;
    setenv("DOOMWADDIR", folder.Join("missing").c_str(), 1);
    unsetenv("DOOMWADPATH");
    BuildDataSearchPath();
    // The path is rebuilt, not extended: of the six entries, the game folder, DOOMWADDIR and the
    // two list parts are gone, which leaves the first entry and the home folder.
    EXPECT_EQ(data_search_path.size(), 2u);
    unsetenv("DOOMWADDIR");
}
}  // namespace

namespace
{
// Both languages define GREETING with different texts, so looking it up shows which one is
// selected. ENGLISH comes first in the table, and the fallback test relies on that order.
class SetupLanguageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ddf_languages.Clear();
        DDFReadLanguages(
            "<LANGUAGES>\n[ENGLISH]\nGREETING = \"hello\";\n[FRENCH]\nGREETING = \"salut\";\n");
    }
    void TearDown() override
    {
        ddf_languages.Clear();
        language.SetText("ENGLISH");
    }
};

TEST_F(SetupLanguageTest, OptionChoosesTheLanguage)
{
    SetArguments({"morvane", "-lang", "FRENCH"});
    SetupLanguage();
    // The option replaces the stored language setting as well as selecting the texts.
    EXPECT_EQ(language.text_, "FRENCH");
    EXPECT_STREQ(ddf_languages.GetText("GREETING"), "salut");
}

TEST_F(SetupLanguageTest, UnknownNameWarnsAndTakesTheFirst)
{
    // Without -lang the name comes from the stored setting.
    SetArguments({"morvane"});
    language.SetText("KLINGON");
    MessageCapture capture;
    SetupLanguage();
    EXPECT_EQ(capture.Text(), "WARNING: Invalid language: 'KLINGON'\n");
    // The invalid name does not stay in the setting; it is overwritten with the name of the
    // language taken instead.
    EXPECT_EQ(language.text_, "ENGLISH");
    EXPECT_STREQ(ddf_languages.GetText("GREETING"), "hello");
}

using SetupLanguageDeathTest = SetupLanguageTest;

// The alias shares the fixture but gives the suite a name ending in DeathTest, which GoogleTest
// runs ahead of ordinary suites.
TEST_F(SetupLanguageDeathTest, NoLanguageIsFatal)
{
    setenv("MORVANE_NO_ERROR_BOX", "1", 1);
    // SetUp has just filled the table; emptying it leaves no first language to fall back on.
    ddf_languages.Clear();
    SetArguments({"morvane"});
    EXPECT_EXIT(SetupLanguage(), ::testing::ExitedWithCode(1), "Unable to select any language!");
}
}  // namespace
