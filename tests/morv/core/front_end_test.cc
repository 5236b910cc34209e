// The program's front end without a window: the title sequence's stepping rule over fixture
// definitions, the start-up lines, the quit screen, the screenshot names and the statistics
// of the debug overlays.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddf/game.h"
#include "ddf/level.h"
#include "kri/filesystem.h"
#include "morv/core/console.h"
#include "morv/core/console_test_support.h"
#include "morv/core/game_settings.h"
#include "morv/core/program_seams.h"
#include "morv/core/quit_lines.h"
#include "morv/core/startup_messages.h"
#include "morv/data/data_files.h"
#include "morv/images/image_records.h"
#include "morv/images/image_test_support.h"
#include "morv/program/quit_screen.h"
#include "morv/program/title_sequence.h"
#include "morv/render/screenshots.h"
#include "morv/rules/player.h"
#include "morv/screens/debug_overlays.h"
#include "morv/screens/title_picture.h"
#include "morv/world/map_object.h"

namespace
{
class TitleSequenceTest : public ImageStateTest
{
protected:
    void SetUp() override
    {
        ImageStateTest::SetUp();
        BindTitleSequenceSeams();
        DDFGameInit();
        DDFLevelInit();
        // This gives the first-map check exactly one map name to find, MAP01. Games that name
        // another map count as absent.
        LoadWad("maps.wad", {{"MAP01", ""}, {"THINGS", ""}});
        for (const char *name : {"PICA", "PICB", "PICC"})
            AddRecord(image_graphics, name, kImageSourceGraphic);
        title_image = startup_title_image = nullptr;
        startup_messages.clear();
    }
    void TearDown() override
    {
        // These globals point to image records, so they are cleared before the base fixture takes
        // its state down.
        title_image = startup_title_image = menu_backdrop = nullptr;
        game_state = kGameStateNothing;
        DDFGameInit();
        DDFLevelInit();
        ImageStateTest::TearDown();
    }
    static std::string Shown(const Image *image) { return image ? image->name_ : "(none)"; }
};

TEST_F(TitleSequenceTest, GamesWithoutTheirFirstMapAreSkippedEverywhere)
{
    // E9M9 is not in the fixture's wad, so the first game is passed over along with its picture
    // PICA. That is why title_game is 1, the second entry counting from zero.
    DDFReadGames(
        "<GAMES>[ABSENT] FIRSTMAP = E9M9; TITLE_GRAPHIC = PICA;"
        "[PRESENT] FIRSTMAP = MAP01; TITLE_GRAPHIC = PICB; TITLE_GRAPHIC = PICC;"
        "TITLE_TIME = 70T;");
    FindStartupTitlePictures();
    EXPECT_EQ(Shown(startup_title_image), "PICB");
    ASSERT_NE(menu_backdrop, nullptr);
    EXPECT_EQ(menu_backdrop->name_, "PICB");
    EXPECT_NE(menu_backdrop, startup_title_image);  // a grey copy
    EXPECT_EQ(menu_backdrop->grayscale_, 1);
    EXPECT_EQ(startup_title_image->grayscale_, 0);
    // The search for the start-up picture rewinds the page afterwards. The sequence proper
    // therefore begins with PICB again instead of the picture after it.
    EXPECT_EQ(title_page, kTitlePageRestart);
    EXPECT_EQ(title_game, 1);

    BeginTitleSequence();
    EXPECT_EQ(game_state, kGameStateTitleScreen);
    std::vector<std::string> pages = {Shown(title_image)};
    EXPECT_EQ(title_countdown, 70);  // title_time_ applies to each picture
    // 140 tics are two pages of 70. The first change brings PICC, and the second wraps round to
    // PICB, because the only other game is skipped.
    for (int tic = 0; tic < 140; tic++)
    {
        const Image *before = title_image;
        TitleSequenceTicker();
        // A full countdown also marks a new page, which catches a step to a page with the same
        // picture; comparing pointers alone would miss it.
        if (title_image != before || title_countdown == 70)
            pages.push_back(Shown(title_image));
    }
    const std::vector<std::string> expected = {"PICB", "PICC", "PICB"};
    EXPECT_EQ(pages, expected);
}

TEST_F(TitleSequenceTest, WithoutAPictureTheTitleIsBlackWithPagesOf35Tics)
{
    DDFReadGames("<GAMES>[ONLY] TITLE_GRAPHIC = MISSING;");
    FindStartupTitlePictures();
    EXPECT_EQ(startup_title_image, nullptr);
    EXPECT_EQ(menu_backdrop, nullptr);
    BeginTitleSequence();
    EXPECT_EQ(title_image, nullptr);
    // A page with no picture still gets a countdown that is not zero, so the black title lasts for
    // a while before the next step.
    EXPECT_EQ(title_countdown, 35);
}

TEST_F(TitleSequenceTest, TheSearchStopsAfterAHundredSteps)
{
    std::string text = "<GAMES>[LONG]";
    // The 120 missing pictures put PICA at place 121, beyond the limit of a hundred steps. The
    // search gives up with no picture although a valid one exists further on.
    for (int i = 0; i < 120; i++)
        text += " TITLE_GRAPHIC = NONE" + std::to_string(i) + ";";
    DDFReadGames(text + " TITLE_GRAPHIC = PICA;");
    FindStartupTitlePicture();
    EXPECT_EQ(startup_title_image, nullptr);

    // The long game is removed first, as its missing pictures would otherwise use up the steps
    // again. In the short game PICA is second and is found, which shows that missing names are
    // stepped over.
    DDFGameInit();
    DDFReadGames("<GAMES>[SHORT] TITLE_GRAPHIC = NONE1; TITLE_GRAPHIC = PICA;");
    FindStartupTitlePicture();
    EXPECT_EQ(Shown(startup_title_image), "PICA");
}

TEST_F(TitleSequenceTest, ATitleMovieIsMarkedPlayedOnce)
{
    DDFReadGames("<GAMES>[MOVIE] TITLE_MOVIE = intro; TITLE_GRAPHIC = PICA;");
    FindStartupTitlePicture();
    BeginTitleSequence();
    // The mark is kept on the game definition itself. The same call goes on past the movie to the
    // picture, so the title is not left empty.
    EXPECT_TRUE(game_definitions.At(0)->movie_played_);
    EXPECT_EQ(Shown(title_image), "PICA");
}

TEST(StartupScreenTest, FifteenLinesAreKeptAndLongOnesAreCut)
{
    startup_messages.clear();
    for (int i = 1; i <= 16; i++)
        AddStartupMessage("line " + std::to_string(i));
    ASSERT_EQ(startup_messages.size(), 15u);
    EXPECT_EQ(startup_messages.front(), "line 2");
    startup_messages.clear();

    const std::string forty(40, 'x');
    // The limit is 32 characters with the dots included: 29 kept plus 3 dots. A text of exactly 32
    // characters passes uncut, as the next check shows.
    EXPECT_EQ(StartupLineText(forty), std::string(29, 'x') + "...");
    EXPECT_EQ(StartupLineText(std::string(32, 'y')), std::string(32, 'y'));
}

class QuitScreenLoadTest : public ImageStateTest
{
protected:
    void SetUp() override
    {
        ImageStateTest::SetUp();
        // Messages go to the console so that the tests can compare its text. TearDown removes the
        // sink again, as it is global.
        SetConsoleMessageSink(WriteConsoleText);
        ClearConsoleForTest();
    }
    void TearDown() override
    {
        ClearQuitScreen();
        SetConsoleMessageSink(nullptr);
        ClearConsoleForTest();
        ImageStateTest::TearDown();
    }
};

TEST_F(QuitScreenLoadTest, FreedoomsEndoomGivesTwentyFiveRowsAndTheConsoleGetsTwentySeven)
{
    if (LoadIwad("freedoom2.wad") == nullptr)
        return;
    const std::string endoom = ReadTestWad(FreedoomPath("freedoom2.wad")).DataOf("ENDOOM");
    // ENDOOM is a text screen of 25 rows by 80 cells, with two bytes a cell for character and
    // colour. That makes 160 bytes a row and 4000 in all, and row n starts at byte n * 160.
    ASSERT_EQ(endoom.size(), 4000u);
    CreateQuitScreen();
    for (int row = 0; row < kQuitScreenRows; row++)
    {
        ASSERT_TRUE(quit_lines[row]) << row;
        EXPECT_EQ(quit_lines[row]->colour, kPackedColourNone);
        EXPECT_EQ(std::string(quit_lines[row]->endoom_cells.begin(),
                              quit_lines[row]->endoom_cells.end()),
                  endoom.substr(row * 160, 160));
    }
    ClearConsoleForTest();
    ShowEndoomInConsole();
    EXPECT_EQ(console_used_lines, 27);
    EXPECT_TRUE(console_lines[0]->endoom_cells.empty());
    EXPECT_EQ(console_lines[1]->endoom_cells, quit_lines[24]->endoom_cells);
    EXPECT_EQ(console_lines[25]->endoom_cells, quit_lines[0]->endoom_cells);
    EXPECT_TRUE(console_lines[26]->endoom_cells.empty());
}

TEST_F(QuitScreenLoadTest, TheFirstNameFoundIsUsedEvenWhenMalformed)
{
    // ENDOOM is one byte too long, while ENDTEXT has the right length. The search settles on the
    // first name that exists and does not fall through to the good one, so no quit screen results.
    LoadWad("bad.wad", {{"ENDOOM", std::string(4001, 'a')}, {"ENDTEXT", std::string(4000, 'b')}});
    ClearConsoleForTest();
    CreateQuitScreen();
    EXPECT_EQ(ConsoleText(),
              "CreateQuitScreen: ENDOOM exists, but is malformed! (Length not equal to 4000 "
              "bytes)\n");
    EXPECT_FALSE(quit_lines[0]);
    ClearConsoleForTest();
    ShowEndoomInConsole();
    EXPECT_EQ(ConsoleText(), "No ENDOOM to display!\n");
}

TEST_F(QuitScreenLoadTest, APackageFileEndboomBinServesAndNoneIsReported)
{
    CreateQuitScreen();
    EXPECT_EQ(ConsoleText(), "No ENDOOM screen found!\n");
    EXPECT_FALSE(quit_lines[0]);

    const std::string path = folder_.Join("pack.zip");
    WriteZip(path, {{"ENDBOOM.bin", std::string(4000, 'c')}});
    ProcessFile(new DataFile(path, kDataFilePackage));
    ClearConsoleForTest();  // the processing lines
    CreateQuitScreen();
    EXPECT_EQ(ConsoleText(), "");
    ASSERT_TRUE(quit_lines[24]);
    // The last byte of the last row is 24 * 160 + 159 = 3999, the end of the data. This shows that
    // the whole file was split into rows.
    EXPECT_EQ(quit_lines[24]->endoom_cells[159], 'c');
}

TEST(ScreenshotNameTest, TheFirstFreeNameIsTakenAndNamesCountOnPast9999)
{
    TemporaryFolder folder;
    EXPECT_EQ(NextScreenshotPath(folder.Path()), folder.Join("shot01.png"));
    for (const char *name : {"shot01.png", "shot02.png", "shot04.png"})
        WriteTextFile(folder.Join(name), "");
    // A gap in the numbering is filled first: 03 is chosen although 04 is already taken.
    EXPECT_EQ(NextScreenshotPath(folder.Path()), folder.Join("shot03.png"));

    TemporaryFolder full;
    for (int n = 1; n <= 9999; n++)
    {
        char name[16];
        // %02d sets a minimum width and not a maximum, so 100 and above simply grow longer. The
        // longest name here, "shot9999.png", takes 13 bytes with its terminator.
        std::snprintf(name, sizeof(name), "shot%02d.png", n);
        WriteTextFile(full.Join(name), "");
    }
    EXPECT_EQ(NextScreenshotPath(full.Path()), full.Join("shot10000.png"));
}

TEST(FrameStatisticsTest, ASteadyRateAveragesAndALongGapIsLeftOut)
{
    struct Case
    {
        int mode;
        const char *first_line;
    };
    frame_time_statistics = FrameTimeStatistics{};
    EXPECT_EQ(FrameStatsText(1)[0], "  10.00 fps");  // the start values
    uint32_t now = 5000000;
    // The first call only supplies a time to measure from. The times are in microseconds: steps of
    // 28571 are 28.57 ms each, or 1000000 / 28571 = 35.00 frames a second.
    CountFrameTime(now);
    for (int frame = 0; frame < 40; frame++)
        CountFrameTime(now += 28571);  // 35 frames a second
    // The sign of the mode picks the unit, frames a second when positive and milliseconds when
    // negative. Its size picks how many lines are shown.
    const Case cases[] = {{1, "  35.00 fps"}, {-1, "  28.57 ms"}, {2, "  35.00 fps"},
                          {-2, "  28.57 ms"}};
    for (const Case &c : cases)
        EXPECT_EQ(FrameStatsText(c.mode)[0], c.first_line) << c.mode;
    // Both second lines describe the slowest frame: it has the lowest rate but the longest time,
    // hence "min" for one unit and "max" for the other.
    EXPECT_EQ(FrameStatsText(2)[1], "  35.00 min");
    EXPECT_EQ(FrameStatsText(-2)[1], "  28.57 max");
    EXPECT_EQ(FrameStatsText(3).size(), 6u);

    // A two-second pause: that frame counts for nothing; the average stays.
    const uint32_t count = frame_time_statistics.frame_count;
    CountFrameTime(now += 2000000);
    EXPECT_EQ(frame_time_statistics.frame_count, count);
    EXPECT_EQ(FrameStatsText(1)[0], "  35.00 fps");

    // The line count depends on the size of the mode and not on its sign. For mode 3 it is 7, one
    // more than the six lines of text.
    EXPECT_EQ(FrameStatsLines(1), 2);
    EXPECT_EQ(FrameStatsLines(-2), 3);
    EXPECT_EQ(FrameStatsLines(-3), 7);
    EXPECT_EQ(FrameStatsLines(3), 7);
    frame_time_statistics = FrameTimeStatistics{};
}

TEST(PositionStatisticsTest, AQuarterTurnShowsAs89Degrees)
{
    MapObject mo;
    mo.x = 12.7f;
    mo.y = -3.2f;
    // The full 32-bit range is one turn, so 0x40000000 is a quarter of it, 90 degrees, which the
    // text shows as 89. Positions lose their fraction towards zero: 12.7 gives 12 and -3.2 gives
    // -3, not -4.
    mo.angle = 0x40000000;
    mo.mom[0] = 0.5f;
    Player player;
    player.map_object_ = &mo;
    const std::vector<std::string> lines = PositionStatsText(player);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "    x: 12");
    EXPECT_EQ(lines[1], "    y: -3");
    EXPECT_EQ(lines[3], "angle: 89");
    EXPECT_EQ(lines[4], "x mom: 0.5000");
    // The map object is a local of this test, so the player lets go of it before either one is
    // destroyed.
    player.map_object_ = nullptr;
}
}  // namespace
