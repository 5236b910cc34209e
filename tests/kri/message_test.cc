// Message functions: cutting, destinations, strictness and the fatal stop.

#include "kri/message.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "test_file_text.h"

namespace
{
// Checks where messages end up and how a fatal error ends the process. The message functions write
// to the globals log_file and debug_file and to a console sink, so the fixture points these at
// temporary files and at console_text, and the tests read them back. Fatal cases run in a child
// process through EXPECT_EXIT, which checks the exit status and the error output.
std::string console_text;
void CaptureConsole(const char *text) { console_text += text; }

class MessageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        log_file   = std::tmpfile();
        debug_file = std::tmpfile();
        console_text.clear();
        SetConsoleMessageSink(CaptureConsole);
        strict_errors = no_warnings = false;
    }
    // These globals outlive the test, so the handles are closed and set to null and the switches
    // are reset before other tests run.
    void TearDown() override
    {
        std::fclose(log_file);
        std::fclose(debug_file);
        log_file = debug_file = nullptr;
        SetConsoleMessageSink(nullptr);
        strict_errors = no_warnings = false;
    }
};

TEST_F(MessageTest, LongMessageIsCutTo4095CharactersEverywhere)
{
    const std::string long_text(5000, 'x');
    // All three destinations get the same 4095 characters of the 5000 given, so none of them sees
    // a longer text than the others.
    PrintMessage("%s", long_text.c_str());
    const std::string expected(4095, 'x');
    EXPECT_EQ(ReadFileText(log_file), expected);
    EXPECT_EQ(ReadFileText(debug_file), expected);
    EXPECT_EQ(console_text, expected);
}

TEST_F(MessageTest, WarningWithoutLineEndKeepsNextMessageOnSameLine)
{
    PrintWarning("no end");
    PrintMessage(" then more\n");
    EXPECT_EQ(ReadFileText(log_file), "WARNING: no end then more\n");
    EXPECT_EQ(ReadFileText(debug_file), "WARNING: no end then more\n");
}

TEST_F(MessageTest, DebugGoesToDebugFileOnly)
{
    PrintDebug("detail %d\n", 7);
    EXPECT_EQ(ReadFileText(log_file), "");
    EXPECT_EQ(ReadFileText(debug_file), "detail 7\n");
    EXPECT_EQ(console_text, "");
}

TEST_F(MessageTest, WithoutLogFileDebugFileAndConsoleStillGetMessages)
{
    std::fclose(log_file);
    log_file = nullptr;
    PrintMessage("hello\n");
    EXPECT_EQ(ReadFileText(debug_file), "hello\n");
    EXPECT_EQ(console_text, "hello\n");
    // TearDown closes log_file without checking it, and closing a null stream is undefined, so a
    // fresh file takes its place.
    log_file = std::tmpfile();
}

TEST_F(MessageTest, StrictSwitchesChooseSeverity)
{
    // With strict_errors off, no_warnings silences both strict functions. With both switches off
    // they act as a plain warning and a plain debug message.
    no_warnings = true;
    PrintStrictWarning("quiet\n");
    PrintStrictDebug("quiet debug\n");
    EXPECT_EQ(ReadFileText(debug_file), "");

    no_warnings = false;
    PrintStrictWarning("loud\n");
    PrintStrictDebug("as debug\n");
    EXPECT_EQ(ReadFileText(log_file), "WARNING: loud\n");
    EXPECT_EQ(ReadFileText(debug_file), "WARNING: loud\nas debug\n");
}

using MessageDeathTest = MessageTest;

TEST_F(MessageDeathTest, StrictWinsOverQuiet)
{
    setenv("MORVANE_NO_ERROR_BOX", "1", 1);
    // With both switches set, a strict warning still ends the process.
    strict_errors = no_warnings = true;
    EXPECT_EXIT(PrintStrictWarning("bad thing\n"), ::testing::ExitedWithCode(1), "bad thing");
}

TEST_F(MessageDeathTest, ExitWithErrorShowsTextAndExitsWithStatusOne)
{
    setenv("MORVANE_NO_ERROR_BOX", "1", 1);
    EXPECT_EXIT(ExitWithError("broken %s\n", "lump"), ::testing::ExitedWithCode(1), "broken lump");
}

void FailingShutdown() { ExitWithError("during shutdown\n"); }

TEST_F(MessageDeathTest, FatalErrorDuringShutdownDoesNotRecurse)
{
    setenv("MORVANE_NO_ERROR_BOX", "1", 1);
    // The hook raises a second fatal error from inside the first. The process must still end with
    // status 1 and show the hook's text instead of calling the hook again and again.
    SetSystemShutdownHook(FailingShutdown);
    EXPECT_EXIT(ExitWithError("first\n"), ::testing::ExitedWithCode(1), "during shutdown");
    SetSystemShutdownHook(nullptr);
}

TEST_F(MessageDeathTest, AssertionReportsExpressionFileAndLine)
{
    setenv("MORVANE_NO_ERROR_BOX", "1", 1);
    const int lumps = 3;
    // The pattern quotes the asserted expression as written, so renaming the variable changes the
    // expected text. The line number is left open.
    EXPECT_EXIT(KRI_ASSERT(lumps == 4), ::testing::ExitedWithCode(1),
                "Assertion 'lumps == 4' failed \\(.*message_test.cc:[0-9]+\\)");
}
}  // namespace

namespace
{
void WarningDuringShutdown() { PrintWarning("shutdown chatter\n"); }

TEST_F(MessageDeathTest, ErrorBoxShowsFatalTextEvenAfterShutdownWarning)
{
    setenv("MORVANE_NO_ERROR_BOX", "1", 1);
    // The hook prints a warning after the fatal text is set, and that later message must not take
    // its place.
    SetSystemShutdownHook(WarningDuringShutdown);
    EXPECT_EXIT(ExitWithError("the real problem\n"), ::testing::ExitedWithCode(1),
                "the real problem");
    SetSystemShutdownHook(nullptr);
}
}  // namespace
