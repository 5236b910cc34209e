// The command-line word list: response files, option lookup, values and boolean pairs.

#include "morv/core/argument_list.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "morv/core/console_variable.h"
#include "morv/test_support.h"

namespace
{
// The tests load a word list into the global argument_list through SetArguments or
// InitializeArguments, then check what the option functions read from it. Lookups give the index
// of a word, and values and boolean switches build on that index, so the order of the words
// matters in each list. Since the list is shared, a test sets its own words before it looks
// anything up. The variable below is the target for the one test that lets a switch write to a
// console variable.
ConsoleVariable argument_test_switch("argument_test_switch", "0");

TEST(ArgumentList, ResponseFileWordsReplaceTheAtWordInPlace)
{
    TemporaryFolder folder;
    WriteTextFile(folder.Join("r.txt"), "-warp 5 \"my file.wad\"\n");
    SetArguments({"morvane", "-first", "@" + folder.Join("r.txt"), "-last"});
    const ArgumentList expected = {"morvane", "-first", "-warp", "5", "my file.wad", "-last"};
    EXPECT_EQ(argument_list, expected);
}

TEST(ArgumentList, ResponseFileQuotingAndSeparators)
{
    TemporaryFolder folder;
    // Tabs, CR LF and form feeds separate; "" is an empty word; quotes join mid-word;
    // an at-sign word inside a response file stays literal.
    WriteTextFile(folder.Join("r.txt"), "a\tb\r\n\"\"  c\"d e\"f\f@nested \"open to end");
    SetArguments({"morvane", "@" + folder.Join("r.txt")});
    const ArgumentList expected = {"morvane", "a", "b", "", "cd ef", "@nested", "open to end"};
    EXPECT_EQ(argument_list, expected);
}

TEST(ArgumentList, LongResponseFileWordIsKeptWhole)
{
    TemporaryFolder folder;
    // At 3000 characters the word would show a fixed-size word buffer, either as a cut word or as
    // extra entries in the list.
    const std::string long_word(3000, 'w');
    WriteTextFile(folder.Join("r.txt"), long_word + " x");
    SetArguments({"morvane", "@" + folder.Join("r.txt")});
    // The size check has to stop the test on failure, because the next line indexes entry 1.
    ASSERT_EQ(argument_list.size(), 3u);
    EXPECT_EQ(argument_list[1], long_word);
}

TEST(ArgumentListDeathTest, UnreadableResponseFileIsFatal)
{
    // EXPECT_EXIT runs its statement in a child process, which inherits the environment, so the
    // variable has to be set first.
    setenv("MORVANE_NO_ERROR_BOX", "1", 1);
    EXPECT_EXIT(SetArguments({"morvane", "@/nonexistent/r.txt"}), ::testing::ExitedWithCode(1),
                "Couldn't open \"/nonexistent/r.txt\" for reading!");
}

TEST(ArgumentList, EmptyArgumentCountGivesEmptyList)
{
    InitializeArguments(0, nullptr);
    EXPECT_TRUE(argument_list.empty());
}

TEST(ArgumentList, FindArgumentIgnoresCaseAndCountsFollowingWords)
{
    SetArguments({"morvane", "-NoMonsters", "-file", "a.wad", "b.wad", "-warp", "-5"});
    EXPECT_EQ(FindArgument("nomonsters"), 1);
    // Starting at -1 shows that the count is written on both paths: 2 for the words between -file
    // and -warp, and 0 when the option is missing.
    int count = -1;
    EXPECT_EQ(FindArgument("FILE", &count), 2);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(FindArgument("missing", &count), -1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(GetArgumentValue("file"), "a.wad");
    // A negative number reads as an option, so the value is empty.
    EXPECT_EQ(GetArgumentValue("warp"), "");
    EXPECT_EQ(GetArgumentValue("nomonsters"), "");
    EXPECT_TRUE(ArgumentIsOption(6));
    EXPECT_FALSE(ArgumentIsOption(3));
}

TEST(ArgumentList, OptionAsProgramPathCountsAsAbsentForValues)
{
    SetArguments({"-game", "folder"});
    // Index 0 is a real match here, yet the value lookup gives an empty text although "folder"
    // follows. Callers that test the index must tell 0 from -1.
    EXPECT_EQ(FindArgument("game"), 0);
    EXPECT_EQ(GetArgumentValue("game"), "");
}

TEST(ArgumentList, LastOptionHasNoValue)
{
    SetArguments({"morvane", "-skill"});
    EXPECT_EQ(GetArgumentValue("skill"), "");
}

TEST(ArgumentList, EmptyWordIsNoOption)
{
    SetArguments({"morvane", ""});
    EXPECT_FALSE(ArgumentIsOption(1));
}

TEST(ArgumentList, BooleanPairs)
{
    struct Case
    {
        std::vector<std::string> words;
        bool reverse;
        bool start;
        bool expected;
    };
    // With reverse unset, the plain form gives true and the "no" form false; reverse swaps the
    // two. In the rows with a switch, start is the opposite of expected, so a flag left untouched
    // fails; the row without one checks that the flag keeps its value.
    const Case cases[] = {
        {{"morvane", "-fast"}, false, false, true},
        {{"morvane", "-nofast"}, false, true, false},
        {{"morvane"}, false, true, true},
        {{"morvane", "-sound"}, true, true, false},
        {{"morvane", "-nosound"}, true, false, true},
        // Both forms: the plain one wins.
        {{"morvane", "-nosound", "-sound"}, true, true, false},
        {{"morvane", "-NOFAST"}, false, true, false},
    };
    for (const Case &test : cases)
    {
        SetArguments(test.words);
        const std::string name = test.reverse ? "sound" : "fast";
        bool flag = test.start;
        CheckBooleanParameter(name, &flag, test.reverse);
        EXPECT_EQ(flag, test.expected) << test.words.back();
    }
}

TEST(ArgumentList, BooleanPairSetsConsoleVariable)
{
    SetArguments({"morvane", "-noargument_test_switch"});
    // Starting from 1 proves that the "0" comes from the call. The same word then gives "1" once
    // reverse is set.
    argument_test_switch.SetInt(1);
    CheckBooleanConsoleVariable("argument_test_switch", &argument_test_switch, false);
    EXPECT_EQ(argument_test_switch.text_, "0");
    CheckBooleanConsoleVariable("argument_test_switch", &argument_test_switch, true);
    EXPECT_EQ(argument_test_switch.text_, "1");
}

TEST(ArgumentList, PrintArgumentsPairsValuesWithWords)
{
    // A word takes the next one as its value unless that is an option: "-fast" takes "loose", so
    // "more" starts a line of its own, while "prog" and "more" stand alone before options.
    SetArguments({"prog", "-iwad", "doom.wad", "-fast", "loose", "more", "-x"});
    MessageCapture capture;
    PrintArguments();
    EXPECT_EQ(capture.Text(),
              "Command-line Options:\n"
              "  prog \n"
              "  -iwad doom.wad\n"
              "  -fast loose\n"
              "  more \n"
              "  -x \n");
}
}  // namespace
