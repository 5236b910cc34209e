// The console's state for tests: a fixture that starts each test with an empty console (no
// lines, empty input and history, closed, no slide) with the message functions printing into
// it and the program's command table registered, and the scroll-back read back as text.

#pragma once

#include <gtest/gtest.h>

#include <string>

// Every console line from the oldest to the newest, each followed by a newline; an open last
// line has its newline too.
std::string ConsoleText();
// The console as the program finds it before start-up, with no lines at all.
void ClearConsoleForTest();

class ConsoleStateTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};
