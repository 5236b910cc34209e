// Console variables: the three value forms, limits, the list and its operations.

#include "morv/core/console_variable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "morv/core/argument_list.h"
#include "morv/test_support.h"

namespace
{
// Raised by each set of cvtest_plain, whichever test makes it, so the test that reads it starts it
// at 0.
int callback_runs = 0;
void CountCallback(ConsoleVariable *)
{
    callback_runs++;
}

ConsoleVariable cvtest_plain("cvtest_plain", "7", kConsoleVariableFlagArchive, CountCallback);
// Limits this wide let values through that no 32-bit integer can hold, such as the 2e10 of the
// rounding test.
ConsoleVariable cvtest_wide("cvtest_wide", "0", 0, nullptr, -1e11f, 1e11f);
ConsoleVariable cvtest_limited("cvtest_limited", "640", 0, nullptr, 16, 1024);
ConsoleVariable cvtest_bad_default("cvtest_bad_default", "5000", 0, nullptr, 16, 1024);
ConsoleVariable cvtest_kept("cvtest_kept", "kept", kConsoleVariableFlagNoReset);
// Mixed case tells lookup, which ignores case, from completion, which does not.
ConsoleVariable CVTEST_Mixed("CVTEST_Mixed", "m");

TEST(ConsoleVariable, SetTextReadsIntegerAndFloat)
{
    cvtest_plain.SetText("2.5");
    // The integer is read from the text and stops at the point, where SetFloat would round 2.5 to
    // 3. Text with no number gives 0 for both values but is kept as typed.
    EXPECT_EQ(cvtest_plain.value_, 2);
    EXPECT_FLOAT_EQ(cvtest_plain.float_value_, 2.5f);
    cvtest_plain.SetText("abc");
    EXPECT_EQ(cvtest_plain.value_, 0);
    EXPECT_EQ(cvtest_plain.float_value_, 0.0f);
    EXPECT_EQ(cvtest_plain.text_, "abc");
}

TEST(ConsoleVariable, SetFloatRoundsAndFormatsByMagnitude)
{
    struct Case
    {
        float value;
        int rounded;
        const char *text;
    };
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3; 2e10 is held at the largest
    // 32-bit integer. Decimals shrink as the value grows: five at 1, three at 1000, one at 654321,
    // then an exponent.
    const Case cases[] = {
        {2.5f, 3, "2.50000"},
        {-2.5f, -3, "-2.50000"},
        {654321.0f, 654321, "654321.0"},
        {0.1f, 0, "0.1000000"},
        {-1500.0f, -1500, "-1500.000"},
        {2e10f, 2147483647, "2.00000e+10"},
        {1000.0f, 1000, "1000.000"},
        {1.0f, 1, "1.00000"},
    };
    for (const Case &test : cases)
    {
        cvtest_wide.SetFloat(test.value);
        EXPECT_EQ(cvtest_wide.text_, test.text);
        EXPECT_EQ(cvtest_wide.value_, test.rounded) << test.text;
        EXPECT_EQ(cvtest_wide.float_value_, test.value);
    }
    EXPECT_EQ(ConsoleVariable::FormatFloat(std::nanf("")), "nan");
}

TEST(ConsoleVariable, OutOfRangeSetResetsToDefaultWithWarning)
{
    MessageCapture capture;
    cvtest_limited.SetInt(2000);
    EXPECT_EQ(capture.Text(),
              "WARNING: Value 2000 exceeds lower/upper limits for cvtest_limited! Resetting to "
              "default value!\n");
    EXPECT_EQ(cvtest_limited.text_, "640");
    EXPECT_EQ(cvtest_limited.value_, 640);

    capture.Clear();
    cvtest_limited.SetFloat(2.5f);
    EXPECT_EQ(capture.Text(),
              "WARNING: Value 2.5 exceeds lower/upper limits for cvtest_limited! Resetting to "
              "default value!\n");
    EXPECT_EQ(cvtest_limited.text_, "640");

    capture.Clear();
    // The limits see the number as a float, so this is 10000; read as an integer it would stop at
    // the e and be 1.
    cvtest_limited.SetText("1e4");
    EXPECT_NE(capture.Text().find("Value 10000 exceeds"), std::string::npos);
    EXPECT_EQ(cvtest_limited.text_, "640");

    // The limits themselves are allowed.
    cvtest_limited.SetInt(1024);
    EXPECT_EQ(cvtest_limited.text_, "1024");
}

TEST(ConsoleVariable, DefaultOutsideLimitsIsAcceptedAfterOneCheck)
{
    EXPECT_EQ(cvtest_bad_default.value_, 5000);
    MessageCapture capture;
    // 9999 is too large, so the default 5000 is set, which is too large itself; testing it again
    // would reset it without end.
    cvtest_bad_default.SetText("9999");
    EXPECT_EQ(cvtest_bad_default.text_, "5000");
    // One warning only: the default itself is not checked again.
    EXPECT_EQ(capture.Text().find("WARNING"), capture.Text().rfind("WARNING"));
}

TEST(ConsoleVariable, EverySetRunsCallbackAndCountsModification)
{
    // Earlier tests set the same variable, so both counters start at 0 here. Three sets must give
    // exactly 3: a setter that went through another and counted twice would show.
    callback_runs = 0;
    cvtest_plain.modified_ = 0;
    cvtest_plain.SetInt(3);
    cvtest_plain.SetFloat(4.0f);
    cvtest_plain.SetText("5");
    EXPECT_EQ(callback_runs, 3);
    EXPECT_EQ(cvtest_plain.modified_, 3);
}

TEST(ConsoleVariable, HugeTextSaturatesAsA32BitLong)
{
    cvtest_wide.SetText("99999999999");
    EXPECT_EQ(cvtest_wide.value_, 2147483647);
}

TEST(ConsoleVariableList, SortedListFindsNamesBlindToCase)
{
    SortConsoleVariables();
    for (const ConsoleVariable *variable = console_variable_list; variable->next_ != nullptr;
         variable = variable->next_)
    {
        std::string a = variable->name_, b = variable->next_->name_;
        for (char &c : a)
            c = static_cast<char>(std::tolower(c));
        for (char &c : b)
            c = static_cast<char>(std::tolower(c));
        EXPECT_LE(a, b);
    }
    EXPECT_EQ(FindConsoleVariable("CVTEST_PLAIN"), &cvtest_plain);
    EXPECT_EQ(FindConsoleVariable("cvtest_mixed"), &CVTEST_Mixed);
    // A name must match over its whole length: one letter short or one too many finds nothing.
    EXPECT_EQ(FindConsoleVariable("cvtest_plai"), nullptr);
    EXPECT_EQ(FindConsoleVariable("cvtest_plainx"), nullptr);

    std::vector<std::string> names;
    EXPECT_EQ(CompleteConsoleVariableName(names, "CVTEST_P"), 0);
    EXPECT_TRUE(names.empty());
    // The five are plain, wide, limited, bad_default and kept. CVTEST_Mixed is missing because
    // completion counts case; it is the one match for "CVTEST" below.
    EXPECT_EQ(CompleteConsoleVariableName(names, "cvtest_"), 5);
    EXPECT_EQ(names.front(), "cvtest_bad_default");
    EXPECT_EQ(CompleteConsoleVariableName(names, "CVTEST"), 1);
}

TEST(ConsoleVariableList, ResetKeepsNoResetVariables)
{
    cvtest_plain.SetText("99");
    cvtest_kept.SetText("changed");
    const int modified = cvtest_plain.modified_;
    ResetConsoleVariables();
    EXPECT_EQ(cvtest_plain.text_, "7");
    EXPECT_EQ(cvtest_plain.modified_, modified + 1);
    EXPECT_EQ(cvtest_kept.text_, "changed");
    // Put back by hand, since the reset leaves this variable alone.
    cvtest_kept.SetText("kept");
}

TEST(ConsoleVariableList, ArgumentsSetVariablesAndWarnAboutMissingValues)
{
    SetArguments(
        {"morvane", "-cvtest_plain", "12", "-CVTEST_WIDE", "-cvtest_kept", "-x", "-cvtest_mixed"});
    cvtest_wide.SetText("1");
    MessageCapture capture;
    // An argument that begins with - is not taken as a value. So -CVTEST_WIDE goes without,
    // -cvtest_kept is then read as an option itself, and -cvtest_mixed has nothing after it. -x
    // names no variable and passes without a warning.
    SetConsoleVariablesFromArguments();
    EXPECT_EQ(cvtest_plain.text_, "12");
    EXPECT_EQ(cvtest_wide.text_, "1");
    EXPECT_EQ(cvtest_kept.text_, "kept");
    EXPECT_EQ(capture.Text(),
              "WARNING: Missing value for option: -CVTEST_WIDE\n"
              "WARNING: Missing value for option: -cvtest_kept\n"
              "WARNING: Missing value for option: -cvtest_mixed\n");
}

TEST(ConsoleVariableList, PrintSelectsBySubstringWithCase)
{
    cvtest_plain.SetText("7");
    MessageCapture capture;
    // A part from the middle of the name is enough, but its case counts. The 12 letters of the
    // name are padded to 21 columns.
    EXPECT_EQ(PrintConsoleVariables("test_pla", false), 1);
    EXPECT_EQ(capture.Text(), "  cvtest_plain         \"7\"\n");
    capture.Clear();
    EXPECT_EQ(PrintConsoleVariables("test_pla", true), 1);
    EXPECT_EQ(capture.Text(), "  cvtest_plain         \"7\" (7)\n");
    EXPECT_EQ(PrintConsoleVariables("TEST_PLA", false), 0);
}

TEST(ConsoleVariableList, WriteEscapesQuotesBackslashesAndLineFeeds)
{
    EXPECT_EQ(QuoteConsoleText("plain"), "\"plain\"");
    // Quotes and backslashes each get a backslash in front, and a line feed becomes a backslash
    // and an n, so a value stays on one line of the file.
    EXPECT_EQ(QuoteConsoleText("say \"hi\" C:\\x\nnext"), "\"say \\\"hi\\\" C:\\\\x\\nnext\"");

    cvtest_plain.SetText("a\"b");
    FILE *file = std::tmpfile();
    WriteConsoleVariables(file);
    std::rewind(file);
    char buffer[4096] = {};
    const size_t length = std::fread(buffer, 1, sizeof(buffer) - 1, file);
    std::fclose(file);
    const std::string written(buffer, length);
    // Only archived variables are written.
    EXPECT_NE(written.find("/cvtest_plain\t\"a\\\"b\"\n"), std::string::npos);
    EXPECT_EQ(written.find("cvtest_wide"), std::string::npos);
    cvtest_plain.SetText("7");
}

TEST(ConsoleVariable, TextBeginsWithCountsCase)
{
    EXPECT_TRUE(TextBeginsWith("showvars", "show"));
    EXPECT_TRUE(TextBeginsWith("showvars", ""));
    EXPECT_FALSE(TextBeginsWith("showvars", "Show"));
    // A prefix longer than the text never fits, while the empty one above does.
    EXPECT_FALSE(TextBeginsWith("sh", "show"));
}
}  // namespace
