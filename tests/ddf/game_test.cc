// Games: the ANIM and MAP forms, their fatal forms, templates, replacement and the clean-up.

#include "ddf/game.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ddf/sound.h"
#include "ddf_test_support.h"

using ::testing::HasSubstr;

namespace
{
// Games are read from short texts with DDFReadGames and checked in the global game_definitions.
// Two sounds are loaded before each test because a game's sound commands resolve to entries of the
// sound list. Several tests read more than once, since replacing, extending, templates and
// clearing all depend on what earlier reads left behind. Malformed values must end the program and
// are run in child processes, while milder problems are only printed, and are checked by capturing
// the console.
class GameTest : public DDFTest
{
protected:
    void SetUp() override
    {
        DDFTest::SetUp();
        DDFGameInit();
        DDFSoundInit();
        DDFReadSounds("<SOUNDS>[PISTOL] LUMP_NAME = DSPISTOL; [BAREXP] LUMP_NAME = DSBAREXP;");
    }
    void TearDown() override
    {
        // Games hold pointers into the sound list, so they are cleared before the sounds.
        DDFGameInit();
        DDFSoundInit();
        DDFTest::TearDown();
    }
};

TEST_F(GameTest, CommandsFillTheirMembers)
{
    DDFReadGames(
        "<GAMES>[DOOM1_1]"
        "INTERMISSION_GRAPHIC = WIMAP0; INTERMISSION_CAMERA = \"cam1\"; INTERMISSION_MUSIC = 28;"
        "SPLAT_GRAPHIC = WISPLAT; YAH1_GRAPHIC = WIURH0; YAH2_GRAPHIC = WIURH1;"
        "PERCENT_SOUND = PISTOL; DONE_SOUND = BAREXP; FIRSTMAP = E1M1; NAME_GRAPHIC = M_EPI1;"
        "TITLE_MOVIE = \"intro\"; TITLE_MUSIC = 29; TITLE_TIME = 5T; SPECIAL_MUSIC = 33;"
        "LIGHTING = DOOMISH; DESCRIPTION = \"Knee Deep\"; NO_SKILL_MENU = TRUE;"
        "DEFAULT_DAMAGE_FLASH = #00FF00;"
        "TITLE_GRAPHIC = TITLEPIC; TITLE_GRAPHIC = CREDIT;");
    // The lookup ignores case and takes a space for an underscore, so this finds DOOM1_1.
    const GameDefinition *game = game_definitions.FindByName("doom1 1");
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->background_, "WIMAP0");
    EXPECT_EQ(game->background_camera_, "cam1");
    EXPECT_EQ(game->intermission_music_, 28);
    EXPECT_EQ(game->splat_graphic_, "WISPLAT");
    EXPECT_EQ(game->you_are_here_[0], "WIURH0");
    EXPECT_EQ(game->you_are_here_[1], "WIURH1");
    EXPECT_EQ(game->percent_sfx_, ddf_sounds.FindSound("PISTOL", false));
    // Needed beside the comparison above: if the sound were unknown, both sides could be null and
    // still compare equal.
    EXPECT_NE(game->percent_sfx_, nullptr);
    EXPECT_EQ(game->done_sfx_, ddf_sounds.FindSound("BAREXP", false));
    EXPECT_EQ(game->accel_sfx_, nullptr);
    EXPECT_EQ(game->first_map_, "E1M1");
    EXPECT_EQ(game->name_graphic_, "M_EPI1");
    EXPECT_EQ(game->title_movie_, "intro");
    EXPECT_EQ(game->title_music_, 29);
    // The T suffix gives the time in tics, so 5T is stored as 5 without conversion.
    EXPECT_EQ(game->title_time_, 5);
    EXPECT_EQ(game->special_music_, 33);
    EXPECT_EQ(game->lighting_, kGameLightingDoomish);
    EXPECT_EQ(game->description_, "Knee Deep");
    EXPECT_TRUE(game->no_skill_menu_);
    // The text has only red, green and blue; the stored colour is RGBA with the alpha in the
    // lowest byte, so #00FF00 becomes 0x00FF00FF.
    EXPECT_EQ(game->default_damage_flash_, 0x00FF00FFu);
    // A repeated TITLE_GRAPHIC appends, and the order of the text is the order of the list.
    EXPECT_EQ(game->title_pictures_, (std::vector<std::string>{"TITLEPIC", "CREDIT"}));
}

TEST_F(GameTest, DefaultsOfANewGame)
{
    // An entry with no commands at all is valid and shows the defaults.
    DDFReadGames("<GAMES>[G]");
    const GameDefinition *game = game_definitions.FindByName("G");
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->title_time_, 140);
    EXPECT_EQ(game->lighting_, kGameLightingNotGiven);
    EXPECT_EQ(game->default_damage_flash_, 0xFF0000FFu);
    EXPECT_FALSE(game->movie_played_);
    // An empty, null or unknown name gives null and is not an error.
    EXPECT_EQ(game_definitions.FindByName(""), nullptr);
    EXPECT_EQ(game_definitions.FindByName(nullptr), nullptr);
    EXPECT_EQ(game_definitions.FindByName("H"), nullptr);
}

TEST_F(GameTest, AnimationsAreBuiltUntilEnd)
{
    // Each ANIM line adds a frame to the animation being built, and #END stores it. Here the first
    // #END stores two frames and the second stores one; the last frame is never closed, so the
    // game has two animations and not three.
    DDFReadGames(
        "<GAMES>[G]"
        "ANIM = WIA00000:11:224:104; ANIM = WIA00001:11:224:104; ANIM = #END;"
        "ANIM = #MAP08:WIA10400:0:192:144; ANIM = #end;"
        "ANIM = WIA00100 : 5 : 1 : 2;");  // no #END: dropped
    const GameDefinition *game = game_definitions.FindByName("G");
    ASSERT_EQ(game->animations_.size(), 2u);
    const IntermissionAnimation &plain = game->animations_[0];
    EXPECT_EQ(plain.type_, kIntermissionAnimationPlain);
    EXPECT_EQ(plain.level_, "");
    ASSERT_EQ(plain.frames_.size(), 2u);
    EXPECT_EQ(plain.frames_[1].pic_, "WIA00001");
    EXPECT_EQ(plain.frames_[1].tics_, 11);
    EXPECT_EQ(plain.frames_[1].x_, 224);
    EXPECT_EQ(plain.frames_[1].y_, 104);
    // The #MAP08: prefix on the first frame makes this a level animation. It is taken off before
    // the frame is read, so the picture is WIA10400.
    const IntermissionAnimation &level = game->animations_[1];
    EXPECT_EQ(level.type_, kIntermissionAnimationLevel);
    EXPECT_EQ(level.level_, "MAP08");
    ASSERT_EQ(level.frames_.size(), 1u);
    EXPECT_EQ(level.frames_[0].pic_, "WIA10400");
    EXPECT_EQ(level.frames_[0].y_, 144);

    // An animation left open is dropped by the next entry, not carried into it.
    DDFReadGames("<GAMES>[H] ANIM = A:1:2:3; [I] ANIM = B:1:2:3; ANIM = #END;");
    // H's frame A was still open when [I] began. Had it been carried over, this animation would
    // hold two frames.
    ASSERT_EQ(game_definitions.FindByName("I")->animations_.size(), 1u);
    EXPECT_EQ(game_definitions.FindByName("I")->animations_[0].frames_.size(), 1u);
    EXPECT_TRUE(game_definitions.FindByName("H")->animations_.empty());
}

TEST_F(GameTest, MapPositions)
{
    // The second form has spaces around the colons and a negative coordinate; both are accepted.
    DDFReadGames("<GAMES>[G] MAP = MAP01:185:164; MAP = E1M2 : -3 : 7;");
    const GameDefinition *game = game_definitions.FindByName("G");
    ASSERT_EQ(game->map_positions_.size(), 2u);
    EXPECT_EQ(game->map_positions_[0].name_, "MAP01");
    EXPECT_EQ(game->map_positions_[0].x_, 185);
    EXPECT_EQ(game->map_positions_[0].y_, 164);
    EXPECT_EQ(game->map_positions_[1].x_, -3);
}

TEST_F(GameTest, MalformedValuesAreFatal)
{
    // The wording shows how far the reading got. A MAP value with no colon or an empty name is
    // missing its level name, while MAP01:185 has a name but lacks the second number. A # prefix
    // is accepted only on the first frame of an animation, and an error in the frame behind it
    // quotes the text without the prefix. The last row shows that an entry still being read cannot
    // be its own template.
    const struct
    {
        const char *text;
        const char *message;
    } cases[] = {
        {"[G] MAP = MAP01:185;", "Bad map definition: 'MAP01:185'"},
        {"[G] MAP = MAP01;", "Bad map def: 'MAP01' (missing level name)"},
        {"[G] MAP = :1:2;", "Bad map def: ':1:2' (missing level name)"},
        {"[G] ANIM = A:1:2:3; ANIM = #MAP01:B:1:2:3;", "Invalid # command: '#MAP01:B:1:2:3'"},
        {"[G] ANIM = #MAP01;", "Invalid # command: '#MAP01'"},
        {"[G] ANIM = #:A:1:2:3;", "Invalid # command: '#:A:1:2:3'"},
        {"[G] ANIM = A:1:2;", "Bad frame definition: 'A:1:2'"},
        {"[G] ANIM = A;", "Bad frame def: 'A' (missing pic name)"},
        {"[G] ANIM = #MAP01:A:1:X:3;", "Bad frame definition: 'A:1:X:3'"},
        {"[++G] FIRSTMAP = MAP01;", "Unknown game to extend: G"},
        {"[G] TEMPLATE = NONE;", "Unknown game template: 'NONE'"},
        {"[G] TEMPLATE = G;", "Unknown game template: 'G'"},
    };
    for (const auto &test : cases)
    {
        // Each case starts from the parent's empty list, so [++G] finds nothing to extend although
        // earlier rows read a [G].
        EXPECT_EXIT(DDFReadGames(std::string("<GAMES>") + test.text), ::testing::ExitedWithCode(1),
                    HasSubstr(test.message))
            << test.text;
    }
}

TEST_F(GameTest, ProblemsAreReportedAndReadingGoesOn)
{
    ConsoleCapture console;
    // FIRSTMAP stands after both bad commands, so its value proves that reading went on past them.
    DDFReadGames("<GAMES>[G] LIGHTING = GOURAUD; WOBBLE = 1; FIRSTMAP = MAP02;");
    EXPECT_THAT(console.Text(), HasSubstr("GAMES.DDF LIGHTING: Unknown model: GOURAUD"));
    EXPECT_THAT(console.Text(), HasSubstr("Unknown games.ddf command: WOBBLE"));
    EXPECT_EQ(game_definitions.FindByName("G")->lighting_, kGameLightingNotGiven);
    EXPECT_EQ(game_definitions.FindByName("G")->first_map_, "MAP02");
}

TEST_F(GameTest, ReplacedEntryStartsEmptyAndExtendedEntryKeepsItsValues)
{
    DDFReadGames("<GAMES>[G] TITLE_GRAPHIC = A; MAP = M:1:2; ANIM = P:1:2:3; ANIM = #END;");
    // Kept across the reads below: extending and replacing both work on this same object, so
    // pointers to a game stay valid.
    GameDefinition *first = game_definitions.FindByName("G");
    DDFReadGames("<GAMES>[++G] TITLE_GRAPHIC = B;");
    EXPECT_EQ(first->title_pictures_.size(), 2u);
    // Without the ++ the entry is reset first, so the pictures, positions and animations from the
    // two reads above must all be gone.
    DDFReadGames("<GAMES>[G] FIRSTMAP = MAP01;");
    EXPECT_EQ(game_definitions.Count(), 1);
    EXPECT_EQ(game_definitions.FindByName("G"), first);
    EXPECT_TRUE(first->title_pictures_.empty());
    EXPECT_TRUE(first->map_positions_.empty());
    EXPECT_TRUE(first->animations_.empty());
    EXPECT_EQ(first->first_map_, "MAP01");
}

TEST_F(GameTest, TemplateCopiesDeeplyButKeepsNameAndMovieState)
{
    DDFReadGames(
        "<GAMES>[A] TITLE_GRAPHIC = T; ANIM = P:1:2:3; ANIM = #END; MAP = M:4:5;"
        "TITLE_TIME = 7T;");
    // Set by hand to make A differ from a fresh game; otherwise the check on B could not tell
    // whether the state was copied.
    game_definitions.FindByName("A")->movie_played_ = true;
    // The MAP after TEMPLATE is added to the copied list, so B has 1 + 1 = 2 positions while A
    // keeps its one.
    DDFReadGames("<GAMES>[B] TEMPLATE = A; MAP = N:6:7;");
    const GameDefinition *a = game_definitions.FindByName("A");
    const GameDefinition *b = game_definitions.FindByName("B");
    EXPECT_EQ(b->name_, "B");
    EXPECT_FALSE(b->movie_played_);
    EXPECT_EQ(b->title_time_, 7);
    EXPECT_EQ(b->title_pictures_, a->title_pictures_);
    ASSERT_EQ(b->animations_.size(), 1u);
    EXPECT_EQ(b->map_positions_.size(), 2u);
    EXPECT_EQ(a->map_positions_.size(), 1u);  // the copy is its own list
}

TEST_F(GameTest, ClearAllAndCleanUp)
{
    DDFReadGames("<GAMES>[A] [B]");
    // Here the directive does clear the list: A and B go, and only C, read after it, is left.
    DDFReadGames("<GAMES>\n#CLEARALL\n[C]");
    EXPECT_EQ(game_definitions.Count(), 1);
    EXPECT_EQ(game_definitions.FindByName("A"), nullptr);
    DDFGameCleanUp();  // one game: fine
    // Empties the list again, so that the same clean-up call that just passed now has no game to
    // find.
    DDFGameInit();
    EXPECT_EXIT(DDFGameCleanUp(), ::testing::ExitedWithCode(1),
                HasSubstr("There are no games defined in DDF !"));
}

TEST_F(GameTest, UnnamedEntryIsReportedAndNamed)
{
    ConsoleCapture console;
    DDFReadGames("<GAMES>[] FIRSTMAP = MAP01;");
    EXPECT_THAT(console.Text(), HasSubstr("New game entry is missing a name!"));
    // The entry is kept under a stand-by name instead of being dropped, so it can still be looked
    // up.
    EXPECT_NE(game_definitions.FindByName("GAME_WITH_NO_NAME"), nullptr);
}
}  // namespace
