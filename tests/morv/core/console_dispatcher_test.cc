// The console line dispatcher: word splitting, showing or setting variables, and the
// registered command table.

#include "morv/core/console_dispatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morv/core/console_variable.h"
#include "morv/test_support.h"

namespace
{
// A line is split into words, the first word is looked up among the registered commands and then
// among the variables, and a variable is shown or set depending on whether more words follow. The
// tests check the splitter alone, then the variable path, then a small table whose handler records
// the words it receives. The table is registered globally, so its fixture removes it after each
// test.
ConsoleVariable dispatch_speed("dispatch_speed", "20");
ConsoleVariable dispatch_locked("dispatch_locked", "1.0", kConsoleVariableFlagReadOnly);

TEST(ConsoleLine, SplitsAtBlanksAndQuotes)
{
    struct Case
    {
        const char *line;
        std::vector<std::string> words;
    };
    // A quote opens a quoted word only at the start of a word; inside one, as in mid"quote, it is
    // an ordinary character. An empty quoted word is kept in the middle of a line but dropped at
    // its start.
    const Case cases[] = {
        {"  a\tb\r\nc  ", {"a", "b", "c"}},
        {"say \"two words\" end", {"say", "two words", "end"}},
        // The character after a closing quote is passed over, whatever it is.
        {"\"ab\"cd", {"ab", "d"}},
        {"x \"\" y", {"x", "", "y"}},
        {"\"\" first", {"first"}},
        {"open \"to the end", {"open", "to the end"}},
        {"mid\"quote word", {"mid\"quote", "word"}},
        {"", {}},
    };
    for (const Case &test : cases)
        EXPECT_EQ(SplitConsoleLine(test.line), test.words) << test.line;

    std::string line;
    for (int i = 0; i < 70; i++)
        line += "w" + std::to_string(i) + " ";
    const std::vector<std::string> words = SplitConsoleLine(line.c_str());
    // At most 64 words are kept: of w0 to w69 the last six are dropped without an error.
    ASSERT_EQ(words.size(), 64u);
    EXPECT_EQ(words.back(), "w63");
}

TEST(ConsoleLine, ShowsAndSetsVariables)
{
    MessageCapture capture;
    TryConsoleCommand("dispatch_speed 1.5");
    EXPECT_EQ(dispatch_speed.text_, "1.5");
    TryConsoleCommand("dispatch_speed 1.5   2");
    // The words after the name are joined again with single blanks, so the three typed blanks
    // become one. The number is read from the front of the text and stays 1.5.
    EXPECT_EQ(dispatch_speed.text_, "1.5 2");
    EXPECT_FLOAT_EQ(dispatch_speed.float_value_, 1.5f);
    EXPECT_EQ(capture.Text(), "");

    TryConsoleCommand("DISPATCH_SPEED");
    // Showing a variable repeats the name as typed, unlike the read-only message, which uses the
    // variable's own spelling.
    EXPECT_EQ(capture.Text(), "DISPATCH_SPEED \"1.5 2\"\n");
}

TEST(ConsoleLine, RefusesReadOnlyAndReportsUnknownNames)
{
    MessageCapture capture;
    TryConsoleCommand("Dispatch_Locked 2");
    TryConsoleCommand("dispatch_locked 2 3");
    EXPECT_EQ(dispatch_locked.text_, "1.0");
    EXPECT_EQ(
        capture.Text(),
        "The cvar 'dispatch_locked' is read only.\nThe cvar 'dispatch_locked' is read only.\n");
    capture.Clear();
    TryConsoleCommand("no_such_thing 1");
    EXPECT_EQ(capture.Text(), "Unknown console command: no_such_thing\n");
    capture.Clear();
    TryConsoleCommand("   ");
    EXPECT_EQ(capture.Text(), "");
}

std::vector<std::string> dispatched_words;

int RecordWords(char **words, int count)
{
    // The words are copied into strings, so the tests can compare them after the dispatcher has
    // returned.
    dispatched_words.assign(words, words + count);
    return 0;
}

const ConsoleCommand kFixtureCommands[] = {
    {"probe", RecordWords},
    {"probes", RecordWords},
    {"dispatch_speed", RecordWords},  // a command is found before a variable of its name
    {nullptr, nullptr},
};

class RegisteredCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override { dispatched_words.clear(); }
    // Without this, the fixture table would stay registered for whatever test runs next.
    void TearDown() override { RegisterConsoleCommands(nullptr); }
};

TEST_F(RegisteredCommandsTest, WithoutATableNoWordNamesACommand)
{
    RegisterConsoleCommands(nullptr);
    // The old entry shows that the list is emptied even when there is no table to search.
    std::vector<std::string> names = {"left over"};
    EXPECT_EQ(FindConsoleCommand("probe"), nullptr);
    EXPECT_EQ(CollectCommandMatches(names, ""), 0);
    EXPECT_TRUE(names.empty());
    MessageCapture capture;
    TryConsoleCommand("probe 1");
    EXPECT_EQ(capture.Text(), "Unknown console command: probe\n");
}

TEST_F(RegisteredCommandsTest, TheRegisteredTableIsMatchedBeforeTheVariables)
{
    RegisterConsoleCommands(kFixtureCommands);
    EXPECT_EQ(FindConsoleCommand("PROBE"), &kFixtureCommands[0]);
    // Lookup needs the whole name, while completion below accepts a beginning, so "probe" matches
    // two rows there.
    EXPECT_EQ(FindConsoleCommand("prob"), nullptr);
    std::vector<std::string> names;
    EXPECT_EQ(CollectCommandMatches(names, "probe"), 2);
    EXPECT_EQ(names, (std::vector<std::string>{"probe", "probes"}));
    EXPECT_EQ(CollectCommandMatches(names, "PROBE"), 0);  // case counts in completion

    // The text depends on which tests ran before, so it is compared with its value at this point
    // and not with a fixed one.
    const std::string before = dispatch_speed.text_;
    MessageCapture capture;
    TryConsoleCommand("Probe \"two words\" x");
    // The handler gets the command word first, in the case it was typed, and quoted text as a
    // single word.
    EXPECT_EQ(dispatched_words, (std::vector<std::string>{"Probe", "two words", "x"}));
    TryConsoleCommand("dispatch_speed 7");
    EXPECT_EQ(dispatched_words, (std::vector<std::string>{"dispatch_speed", "7"}));
    EXPECT_EQ(dispatch_speed.text_, before);
    EXPECT_EQ(capture.Text(), "");
}
}  // namespace
