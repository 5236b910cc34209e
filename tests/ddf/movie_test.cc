// Movies: MOVIE_DATA forms, scaling, keywords and the entry rules.

#include "ddf/movie.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ddf_test_support.h"

using ::testing::HasSubstr;

namespace
{
// Checks how movie entries in DDF text become the named MovieDefinition objects of
// movie_definitions. The tests read text with DDFReadMovies, look entries up by name and compare
// the data source, scaling and special flags; fatal errors are tried in a child process. The list
// is global, so it is set up again before and after each test.
class MovieTest : public DDFTest
{
protected:
    void SetUp() override
    {
        DDFTest::SetUp();
        DDFMovieInit();
    }
    void TearDown() override
    {
        DDFMovieInit();
        DDFTest::TearDown();
    }
};

TEST_F(MovieTest, DataScalingAndKeywords)
{
    // MOVIE_DATA is split at the colon into a type word and the place to find the movie. The path
    // is quoted, which keeps its lower case and its space.
    DDFReadMovies(
        "<MOVIES>[INTRO] MOVIE_DATA = LUMP:INTROVID;"
        "[OUTRO] MOVIE_DATA = PACK:\"movies/End Game.mpg\"; SCALING = STRETCH;"
        "SPECIAL = MUTE;");
    // The name is found whatever its case.
    const MovieDefinition *intro = movie_definitions.FindByName("intro");
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(intro->type_, kMovieDataLump);
    EXPECT_EQ(intro->info_, "INTROVID");
    EXPECT_EQ(intro->scaling_, kMovieScalingAuto);
    EXPECT_EQ(intro->special_, 0);
    const MovieDefinition *outro = movie_definitions.FindByName("OUTRO");
    EXPECT_EQ(outro->type_, kMovieDataPackage);
    EXPECT_EQ(outro->info_, "movies/End Game.mpg");
    EXPECT_EQ(outro->scaling_, kMovieScalingStretch);
    EXPECT_EQ(outro->special_, kMovieSpecialMute);

    // Extending changes the object in place, so the intro pointer stays good and MOVIE_DATA need
    // not be given again.
    DDFReadMovies("<MOVIES>[++INTRO] SPECIAL = MUTE; SCALING = ZOOM;");
    EXPECT_EQ(intro->info_, "INTROVID");
    EXPECT_EQ(intro->special_, kMovieSpecialMute);
    EXPECT_EQ(intro->scaling_, kMovieScalingZoom);
    // A plain name resets the entry first: MUTE and ZOOM go back to their defaults.
    DDFReadMovies("<MOVIES>[INTRO] MOVIE_DATA = LUMP:OTHER;");
    EXPECT_EQ(intro->special_, 0);
    EXPECT_EQ(intro->scaling_, kMovieScalingAuto);
    EXPECT_EQ(movie_definitions.Count(), 2);

    MovieDefinition copy;
    // CopyDetail leaves the name alone, so the copy stays nameless until one is set.
    copy.CopyDetail(*outro);
    EXPECT_EQ(copy.name_, "");
    EXPECT_EQ(copy.info_, outro->info_);
    EXPECT_EQ(copy.special_, outro->special_);
}

TEST_F(MovieTest, UnknownWordsAreProblems)
{
    ConsoleCapture console;
    DDFReadMovies(
        "<MOVIES>[A] MOVIE_DATA = LUMP:A; SCALING = ZOOM; SCALING = FIT;"
        "SPECIAL = LOUD;");
    // The unknown mode FIT does not leave the earlier ZOOM in place; scaling falls back to
    // automatic.
    EXPECT_EQ(movie_definitions.FindByName("A")->scaling_, kMovieScalingAuto);
    EXPECT_THAT(console.Text(), HasSubstr("Unknown movie scaling mode: FIT"));
    EXPECT_THAT(console.Text(), HasSubstr("Unknown movie special: LOUD"));
}

TEST_F(MovieTest, FatalErrors)
{
    struct Case
    {
        const char *text;
        const char *message;
    };
    // The first four have an empty part, no colon or a type word that is too long, and fail before
    // the type is looked up. An entry without MOVIE_DATA fails at its end.
    const Case cases[] = {
        {"[A] MOVIE_DATA = :X;", "Malformed movie type spec: :X"},
        {"[A] MOVIE_DATA = LUMP:;", "Malformed movie type spec: LUMP:"},
        {"[A] MOVIE_DATA = LUMPX;", "Malformed movie type spec: LUMPX"},
        {"[A] MOVIE_DATA = ABCDEFGHIJKLMNOP:X;", "Malformed movie type spec"},
        {"[A] MOVIE_DATA = DISK:X;", "Unknown movie type: DISK"},
        {"[A] SCALING = ZOOM;", "No lump or packfile defined for A!"},
        {"[A] MOVIE_DATA = LUMP:X; VOLUME = 1;", "Unknown movies.ddf command: VOLUME"},
        {"[++B] SCALING = ZOOM;", "Unknown movie to extend: B"},
        {"[] MOVIE_DATA = LUMP:X;", "New movie entry is missing a name!"},
    };
    for (const Case &c : cases)
        EXPECT_EXIT(DDFReadMovies(std::string("<MOVIES>") + c.text), ::testing::ExitedWithCode(1),
                    HasSubstr(c.message))
            << c.text;
}
}  // namespace
