/*
 * Gives console tests a known starting state and a readable result. Set-up prepares the variable
 * list and command table, empties the console and then routes messages into it; teardown detaches
 * the sink before emptying it again. The text is read from the same global lines that the reset
 * clears.
 */
#include "morv/core/console_test_support.h"

#include "kri/message.h"
#include "morv/core/console.h"
#include "morv/core/console_variable.h"
#include "morv/flow/game_flow.h"
#include "morv/program/console_commands.h"

std::string ConsoleText()
{
    std::string text;
    // Index 0 holds the newest line, so counting down gives the oldest first.
    for (int i = console_used_lines - 1; i >= 0; i--)
    {
        if (console_lines[i])
            text += console_lines[i]->text + "\n";
    }
    return text;
}

void ClearConsoleForTest()
{
    for (auto &line : console_lines)
        line.reset();
    console_used_lines = 0;
    console_line_open = false;
    console_color = kConsoleTextColour;
    console_visible = 0;
    console_wipe_active = false;
    console_wipe_position = 0;
    console_wipe_previous = 0;
    input_line[0] = 0;
    input_position = 0;
    for (std::string &entry : cmd_history)
        entry.clear();
    cmd_history_count = 0;
    // -1 means that no history entry is shown; 0 would be the newest.
    cmd_history_position = -1;
    console_scroll = -1;
    console_scroll_direction = 0;
    console_blink = 0;
    repeat_key = 0;
    repeat_countdown = 0;
    console_shift = false;
    console_active = false;
    exec_depth = 0;
}

void ConsoleStateTest::SetUp()
{
    SortConsoleVariables();  // as the console start-up does
    RegisterConsoleCommands(console_commands);  // as the program's start-up does
    ClearConsoleForTest();
    SetConsoleMessageSink(WriteConsoleText);
    BindGameFlowSeams();  // the screenshot keys and command ask the game flow
}

void ConsoleStateTest::TearDown()
{
    SetConsoleMessageSink(nullptr);
    ClearConsoleForTest();
}
