// Languages: merging entries, the lookup order, choosing, and the reader's problems.

#include "ddf/language.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "ddf_test_support.h"
#include "kri/message.h"

using ::testing::HasSubstr;
using ::testing::StrEq;

namespace
{
class LanguageTest : public DDFTest
{
protected:
    void SetUp() override
    {
        DDFTest::SetUp();
        ddf_languages.Clear();
    }
    void TearDown() override
    {
        ddf_languages.Clear();
        DDFTest::TearDown();
    }
};

TEST_F(LanguageTest, NothingChosenReturnsNamesAndEnglish)
{
    EXPECT_STREQ(ddf_languages.GetText("MainNewGame"), "MainNewGame");
    EXPECT_STREQ(ddf_languages.GetText(nullptr), "");
    EXPECT_FALSE(ddf_languages.HasEntry("MainNewGame"));
    EXPECT_STREQ(ddf_languages.GetName(-1), "ENGLISH");
    DDFReadLanguages("<LANGUAGES>[ENGLISH] MainNewGame = \"New Game\";");
    // Loaded but not chosen: still the name itself.
    EXPECT_STREQ(ddf_languages.GetText("MainNewGame"), "MainNewGame");
    EXPECT_EXIT(ddf_languages.GetName(-1), ::testing::ExitedWithCode(1),
                HasSubstr("Bug in code calling language_c::GetName"));
    EXPECT_EXIT(ddf_languages.GetName(1), ::testing::ExitedWithCode(1),
                HasSubstr("Bug in code calling language_c::GetName"));
}

TEST_F(LanguageTest, EntriesOfOneNameMergeAndLaterTextsWin)
{
    DDFReadLanguages(
        "<LANGUAGES>[ENGLISH] MAIN_NEW_GAME = \"New Game\"; Quit = \"Quit\";"
        "[FRENCH] MainNewGame = \"Nouvelle partie\"; OnlyFrench = \"Oui\";");
    DDFReadLanguages("<LANGUAGES>[english] Quit = \"Leave\"; [++ENGLISH] Extra = \"More\";");
    EXPECT_EQ(ddf_languages.GetChoiceCount(), 2);
    ASSERT_TRUE(ddf_languages.ChooseByName("English"));
    EXPECT_STREQ(ddf_languages.GetName(-1), "ENGLISH");
    EXPECT_STREQ(ddf_languages.GetText("MainNewGame"), "New Game");
    EXPECT_STREQ(ddf_languages.GetText("quit"), "Leave");
    EXPECT_STREQ(ddf_languages.GetText("Extra"), "More");
    // Any language serves after the override table and the current one.
    EXPECT_STREQ(ddf_languages.GetText("OnlyFrench"), "Oui");
    EXPECT_FALSE(ddf_languages.HasEntry("OnlyFrench"));
    EXPECT_TRUE(ddf_languages.HasEntry("main new game"));
    EXPECT_STREQ(ddf_languages.GetText("Missing"), "Missing");

    ASSERT_TRUE(ddf_languages.ChooseByIndex(1));
    EXPECT_STREQ(ddf_languages.GetText("MainNewGame"), "Nouvelle partie");
    EXPECT_FALSE(ddf_languages.ChooseByIndex(2));
    EXPECT_FALSE(ddf_languages.ChooseByName("KLINGON"));
    EXPECT_STREQ(ddf_languages.GetName(-1), "FRENCH");
}

TEST_F(LanguageTest, OverridesComeFirst)
{
    DDFReadLanguages("<LANGUAGES>[ENGLISH] MapName = \"Hangar\";");
    ddf_languages.ChooseByIndex(0);
    ddf_languages.SetOverride("MAP_NAME", "Entryway");
    ddf_languages.SetOverride("MapName", "The Entryway");
    EXPECT_STREQ(ddf_languages.GetText("MapName"), "The Entryway");
    EXPECT_TRUE(ddf_languages.HasEntry("Never") == false);
}

TEST_F(LanguageTest, ReaderProblemsAndClearAll)
{
    ConsoleCapture console;
    DDFReadLanguages("<LANGUAGES>[] Lost = \"x\"; [ENGLISH] Pair = \"a\", \"b\"; Good = \"g\";");
    EXPECT_THAT(console.Text(), HasSubstr("WARNING: New language entry is missing a name!"));
    EXPECT_THAT(console.Text(), HasSubstr("WARNING: Unexpected comma `,' in LANGUAGE.LDF\n"));
    ASSERT_TRUE(ddf_languages.ChooseByName("DEAD_LANGUAGE"));
    EXPECT_STREQ(ddf_languages.GetText("Lost"), "x");
    ASSERT_TRUE(ddf_languages.ChooseByName("ENGLISH"));
    // The comma's field is dropped; the last field of the command still counts.
    EXPECT_STREQ(ddf_languages.GetText("Pair"), "b");
    EXPECT_STREQ(ddf_languages.GetText("Good"), "g");

    DDFReadLanguages("<LANGUAGES>\n#CLEARALL\n[GERMAN] Ja = \"Ja\";");
    EXPECT_EQ(ddf_languages.GetChoiceCount(), 1);
    EXPECT_STREQ(ddf_languages.GetName(0), "GERMAN");
}

TEST_F(LanguageTest, CommandsBeforeAnyEntryReadNothing)
{
    DDFReadLanguages("<LANGUAGES> Orphan = \"x\";");
    EXPECT_EQ(ddf_languages.GetChoiceCount(), 0);
}
}  // namespace

namespace
{
TEST_F(LanguageTest, ShippedLanguageFileReadsStrictly)
{
    FILE *file = std::fopen(MORV_SOURCE_DIR "/morv_defs/language.ldf", "rb");
    ASSERT_NE(file, nullptr);
    std::string text;
    char chunk[4096];
    size_t count;
    while ((count = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        text.append(chunk, count);
    std::fclose(file);

    strict_errors = true;
    DDFReadLanguages(text);
    ASSERT_TRUE(ddf_languages.ChooseByName("ENGLISH"));
    EXPECT_TRUE(ddf_languages.HasEntry("TurboScale"));
    EXPECT_TRUE(ddf_languages.HasEntry("Notice"));
}
}  // namespace
