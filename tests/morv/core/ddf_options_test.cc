// The command-line switches of DDF reading: -strict makes content problems fatal with the
// reader's position, -nowarn silences them, and sources made from DeHackEd patches are read
// with strict off.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "ddf/language.h"
#include "ddf/playlist.h"
#include "ddf/sources.h"
#include "kri/message.h"
#include "morv/core/program_variables.h"
#include "morv/program/startup.h"
#include "morv/program/startup_options.h"
#include "morv/test_support.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
constexpr const char *kBadPlaylist = "<PLAYLISTS>\n[1]\nTEMPO = 3;\n";

class DDFOptionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("MORVANE_NO_ERROR_BOX", "1", 1);
        ddf_sources.clear();
        DDFPlaylistInit();
    }
    // The switches end up in process-wide variables that outlive a test, so each one is put back.
    // A strict flag left on would make the next bad source end the program instead of warning.
    void TearDown() override
    {
        SetArguments({"morvane"});
        ddf_strict.SetInt(0);
        ddf_quiet.SetInt(0);
        strict_errors = no_warnings = false;
        ddf_sources.clear();
        DDFPlaylistInit();
    }
    static void QueuePlaylist(const char *source)
    {
        std::string text = kBadPlaylist;
        DDFQueueSource(kDDFKindPlaylists, text, source);
    }
};

TEST_F(DDFOptionsTest, StrictStopsAtTheFirstProblemWithItsPosition)
{
    SetArguments({"morvane", "-strict"});
    ApplyStartupOptions();
    QueuePlaylist("playlist.ddf");
    // The parse ends the process with code 1, so EXPECT_EXIT runs it in a child process and
    // matches what that child writes to stderr. The queue in the test's own process stays unparsed
    // until TearDown clears it.
    EXPECT_EXIT(DDFParseAllSources(), ::testing::ExitedWithCode(1),
                HasSubstr("Unknown playlist.ddf command: TEMPO\n"
                          "Error occurred near line 3 of DDFPLAY\n"
                          "Error occurred in entry: [1]\n"
                          "Line contents: TEMPO = 3;\n"));
}

TEST_F(DDFOptionsTest, ConvertedSourcesNeverStopForAProblem)
{
    SetArguments({"morvane", "-strict"});
    ApplyStartupOptions();
    std::vector<ConvertedDDF> converted = {{kDDFKindPlaylists, kBadPlaylist}};
    DDFQueueConvertedSources(converted, "patch.deh");
    MessageCapture console;
    DDFParseAllSources();
    EXPECT_THAT(console.Text(), HasSubstr("WARNING: Unknown playlist.ddf command: TEMPO\n"
                                          "  problem occurred near line 3 of DDFPLAY\n"
                                          "  problem occurred in entry: [1]\n"
                                          "  with line contents: TEMPO = 3;\n"));
    // The text is the same one that is fatal in the strict test. Since strict is still on after
    // the parse, the mildness belongs to the converted source and not to the switch having been
    // turned off for good.
    EXPECT_TRUE(strict_errors);
}

TEST_F(DDFOptionsTest, NoWarnSilencesProblems)
{
    SetArguments({"morvane", "-nowarn"});
    ApplyStartupOptions();
    QueuePlaylist("playlist.ddf");
    MessageCapture console;
    DDFParseAllSources();
    EXPECT_THAT(console.Text(), Not(HasSubstr("WARNING")));
    // Only the message is suppressed: entry [1] is still created in spite of its unknown command.
    EXPECT_NE(ddf_playlists.FindByNumber(1), nullptr);
}
}  // namespace

namespace
{
TEST_F(DDFOptionsTest, UnknownLangOptionWarnsAndFallsBackToTheFirstLanguage)
{
    // Emptying the list first makes GERMAN the first language. The fallback can then be told apart
    // from ENGLISH, which the last line of this test sets again.
    ddf_languages.Clear();
    DDFReadLanguages("<LANGUAGES>[GERMAN] Yes = \"Ja\"; [ENGLISH] Yes = \"Yes\";");
    SetArguments({"morvane", "-lang", "KLINGON"});
    MessageCapture console;
    SetupLanguage();
    EXPECT_THAT(console.Text(), HasSubstr("WARNING: Invalid language: 'KLINGON'\n"));
    EXPECT_EQ(language.text_, "GERMAN");
    EXPECT_STREQ(ddf_languages.GetText("Yes"), "Ja");
    ddf_languages.Clear();
    language.SetText("ENGLISH");
}
}  // namespace
