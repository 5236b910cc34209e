// The console without a window: the scroll-back, printing, the input line and its keys, the
// history, completion, auto-repeat, scrolling and the slide.

#include "morv/core/console.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "morv/core/console_test_support.h"
#include "morv/core/console_variable.h"
#include "morv/core/frame_requests.h"
#include "morv/core/input.h"
#include "morv/core/settings.h"
#include "morv/program/console_commands.h"
#include "morv/screens/hud_messages.h"
#include "morv/screens/screen_bindings.h"

namespace
{
// Names that share the prefix "cnsl" so that completion has a known set to work on.
ConsoleVariable completion_alpha("cnslt_alpha", "1");
// Shares "cnslt_alp" with cnslt_alpha, so completion can extend "cnslt_a" but not settle on a
// name; cnslt_beta shares only "cnslt_".
ConsoleVariable completion_alpine("cnslt_alpine", "2");
ConsoleVariable completion_beta("cnslt_beta", "3");

// Goes through ConsoleResponder, so the open state and the auto-repeat of held keys take part,
// unlike Type, which hands characters straight to HandleConsoleKey.
void Press(int key)
{
    ConsoleResponder({kInputEventKeyDown, key, 0});
}

void Release(int key)
{
    ConsoleResponder({kInputEventKeyUp, key, 0});
}

void Type(const char *text)
{
    for (const char *c = text; *c != 0; c++)
        HandleConsoleKey(static_cast<unsigned char>(*c), false);
}

using ConsoleTest = ConsoleStateTest;

TEST_F(ConsoleTest, TheScrollBackKeepsTheNewest160Lines)
{
    for (int i = 1; i <= 161; i++)
        ConsolePrint("line %d\n", i);
    EXPECT_EQ(console_used_lines, 160);
    EXPECT_EQ(console_lines[0]->text, "line 161");
    EXPECT_EQ(console_lines[159]->text, "line 2");
}

TEST_F(ConsoleTest, AnOpenLineIsContinuedByTheNextPrint)
{
    ConsoleMessage(0, "first half, ");
    ConsoleMessage(0, "second half\n");
    // The c has no newline, so its line stays open and the next print's d joins it as "cd".
    ConsolePrint("a\nb\nc");
    ConsolePrint("d\n");
    EXPECT_EQ(ConsoleText(), "first half, second half\na\nb\ncd\n");
}

TEST_F(ConsoleTest, WarningsAreOrangeUnlessAColourWasSetAndTheColourIsKeptOnce)
{
    ConsolePrint("warning: lower case\n");
    EXPECT_EQ(console_lines[0]->colour, kConsoleWarningColour);
    // A chosen colour wins over the warning colour and holds for one print call: both of its lines
    // get it, and the next call is back to the text colour.
    SetConsoleMessageColor(0x12345678);
    ConsolePrint("warning: coloured\ntwo lines\n");
    EXPECT_EQ(console_lines[1]->colour, 0x12345678u);
    EXPECT_EQ(console_lines[0]->colour, 0x12345678u);
    ConsolePrint("plain\n");
    EXPECT_EQ(console_lines[0]->colour, kConsoleTextColour);
    EXPECT_EQ(console_color, kConsoleTextColour);
}

TEST_F(ConsoleTest, HudCopiesOfMessagesAndLongTextsCutAtTheBuffer)
{
    BindScreens();
    hud_messages.clear();
    important_message = ImportantMessage{};
    // Kind 1 adds to the HUD list and kind 2 sets the important message; both also reach the
    // console. Neither text ends with a newline, yet the line is closed afterwards.
    ConsoleMessage(1, "picked up %s", "a thing");
    ConsoleMessage(2, "important");
    ASSERT_FALSE(hud_messages.empty());
    EXPECT_EQ(hud_messages.front().text, "picked up a thing");
    EXPECT_EQ(important_message.text, "important");
    EXPECT_EQ(console_lines[1]->text, "picked up a thing");
    EXPECT_EQ(console_lines[0]->text, "important");
    EXPECT_FALSE(console_line_open);

    // 3000 characters are cut to 1023, what a buffer of 1024 holds beside its closing zero. The
    // ConsolePrint below starts a line of its own, because the message before it closed its line.
    const std::string long_text(3000, 'x');
    ConsoleMessage(2, "%s", long_text.c_str());
    EXPECT_EQ(console_lines[0]->text.size(), 1023u);
    EXPECT_FALSE(console_line_open);
    ConsolePrint("%s", long_text.c_str());
    EXPECT_EQ(console_lines[0]->text.size(), 1023u);
    hud_messages.clear();
    important_message = ImportantMessage{};
}

TEST_F(ConsoleTest, TheInputLineHoldsAt254CharactersAndAFullLineLosesItsLast)
{
    const std::string full(254, 'a');
    Type(full.c_str());
    EXPECT_EQ(std::strlen(input_line), 254u);
    Type("b");  // the 255th character is refused
    EXPECT_EQ(std::string(input_line), full);
    EXPECT_EQ(input_position, 254);

    // Typing inside a full line pushes the last character out: 10 a's, the c and 243 a's make 254
    // again, with the cursor behind the c.
    input_position = 10;
    Type("c");
    EXPECT_EQ(std::strlen(input_line), 254u);
    EXPECT_EQ(input_line[10], 'c');
    EXPECT_EQ(input_position, 11);

    input_position = 254;
    HandleConsoleKey(kKeyBackspace, false);  // also in a full line
    EXPECT_EQ(std::strlen(input_line), 253u);
}

TEST_F(ConsoleTest, CursorKeysEditTheLine)
{
    Type("abcd");
    // From position 4, two steps left give 2, where Delete removes the c under the cursor. Later,
    // at position 0, Left and Backspace change nothing.
    HandleConsoleKey(kKeyLeftArrow, false);
    HandleConsoleKey(kKeyLeftArrow, false);
    HandleConsoleKey(kKeyDelete, false);
    EXPECT_STREQ(input_line, "abd");
    HandleConsoleKey(kKeyHome, false);
    HandleConsoleKey(kKeyLeftArrow, false);
    EXPECT_EQ(input_position, 0);
    HandleConsoleKey(kKeyBackspace, false);
    EXPECT_STREQ(input_line, "abd");
    HandleConsoleKey(kKeyEnd, false);
    HandleConsoleKey(kKeyRightArrow, false);
    EXPECT_EQ(input_position, 3);
    // The second argument is shift: 1 gives ! and x gives X.
    HandleConsoleKey('1', true);
    HandleConsoleKey('x', true);
    EXPECT_STREQ(input_line, "abd!X");
}

TEST_F(ConsoleTest, ShiftGivesTheUpperRowCharacters)
{
    // The two strings run in parallel, one key per position; the last, ?, has no shifted form and
    // comes back unchanged.
    const char plain[] = "',-./0123456789;=@[\\]`az?";
    const char shifted[] = "\"<_>?)!@#$%^&*(:+'{|}~AZ?";
    for (size_t i = 0; i < std::strlen(plain); i++)
        EXPECT_EQ(ShiftedConsoleCharacter(plain[i]), shifted[i]) << plain[i];
}

TEST_F(ConsoleTest, EnteredLinesGoToTheHistoryOnceAndAreEchoed)
{
    // Blanks around the line are trimmed, so the second line equals the newest entry and is not
    // stored again. The empty line is not stored either, though all three are echoed.
    RunConsoleLine("  cnslt_beta 7  ");
    RunConsoleLine("cnslt_beta 7");
    RunConsoleLine("");
    EXPECT_EQ(cmd_history_count, 1);
    EXPECT_EQ(cmd_history[0], "cnslt_beta 7");
    EXPECT_EQ(completion_beta.text_, "7");
    EXPECT_EQ(ConsoleText(), ">cnslt_beta 7\n>cnslt_beta 7\n>\n");
    EXPECT_EQ(console_lines[0]->colour, kConsoleEchoColour);

    RunConsoleLine("cnslt_alpha");
    // From -1 (no entry shown) the presses go to 0, the newest, then to 1, the oldest, and stay
    // there. Position 12 is the end of "cnslt_beta 7".
    HandleConsoleKey(kKeyUpArrow, false);
    HandleConsoleKey(kKeyUpArrow, false);
    HandleConsoleKey(kKeyUpArrow, false);  // no older entry
    EXPECT_EQ(cmd_history_position, 1);
    EXPECT_EQ(input_position, 12);
    HandleConsoleKey(kKeyDownArrow, false);
    EXPECT_EQ(cmd_history_position, 0);
    HandleConsoleKey(kKeyBackspace, false);  // takes the entry over
    EXPECT_EQ(cmd_history_position, -1);
    EXPECT_STREQ(input_line, "cnslt_alph");
}

TEST_F(ConsoleTest, CompletionOfOneNameAddsTheRestAndABlank)
{
    // Only showcmds begins with this, so "mds" and a blank are added: 8 + 1 puts the cursor at 9.
    Type("showc");
    HandleConsoleKey(kKeyTab, false);
    EXPECT_STREQ(input_line, "showcmds ");
    EXPECT_EQ(input_position, 9);
}

TEST_F(ConsoleTest, CompletionRefusesDigitsFirstAndOtherCharacters)
{
    for (const char *text : {"9x", "a-b"})
    {
        ClearConsoleForTest();
        Type(text);
        HandleConsoleKey(kKeyTab, false);
        EXPECT_STREQ(input_line, text);
        EXPECT_EQ(ConsoleText(), "") << text;
    }
}

TEST_F(ConsoleTest, ASharedPrefixListsVariablesFirstAndExtendsByTheCommonPart)
{
    Type("cnslt_");
    HandleConsoleKey(kKeyTab, false);
    // The typed text is echoed before the list. The three names have nothing in common beyond
    // "cnslt_", so the line does not grow.
    EXPECT_EQ(ConsoleText(), ">cnslt_\n3 Possible variables:\n  cnslt_alpha cnslt_alpine cnslt_beta\n");
    EXPECT_EQ(console_lines[0]->colour, kConsoleCandidateColour);
    EXPECT_STREQ(input_line, "cnslt_");

    ClearConsoleForTest();
    Type("cnslt_a");
    HandleConsoleKey(kKeyTab, false);
    EXPECT_STREQ(input_line, "cnslt_alp");
    EXPECT_EQ(input_position, 9);

    ClearConsoleForTest();
    Type("sh");
    HandleConsoleKey(kKeyTab, false);
    const std::string text = ConsoleText();
    // Commands are listed in this order, which is not alphabetical. The search is for a part of
    // the output, as matching variables may stand before it.
    EXPECT_NE(text.find("Possible commands:\n  showfiles showgamepads showcmds showmaps showvars"),
              std::string::npos)
        << text;
    EXPECT_STREQ(input_line, "show");  // the commands' common part

    ClearConsoleForTest();
    Type("s");
    HandleConsoleKey(kKeyTab, false);
    const std::string both = ConsoleText();
    ASSERT_NE(both.find("Possible variables"), std::string::npos) << both;
    EXPECT_LT(both.find("Possible variables"), both.find("Possible commands")) << both;

    ClearConsoleForTest();
    Type("zzqq");
    HandleConsoleKey(kKeyTab, false);
    EXPECT_EQ(ConsoleText(), ">zzqq\nNo matches.\n");
}

TEST_F(ConsoleTest, LongCandidateListsEndWithEtc)
{
    std::vector<std::string> names;
    for (int i = 0; i < 40; i++)
        names.push_back("candidate_" + std::to_string(i));
    // The last argument leaves room for three rows of names; with the closing "etc..." that makes
    // four newlines.
    ListCompletions(names, 0, 3);
    const std::string text = ConsoleText();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << text;
    EXPECT_EQ(console_lines[0]->text, "  etc...");
}

TEST_F(ConsoleTest, TheConsoleKeyTogglesAndTheOpenConsoleEatsEveryKey)
{
    // A global setting that the fixture does not reset, so it is put back at the end.
    const int saved = key_console;
    key_console = kKeyBackquote;
    EXPECT_FALSE(ConsoleResponder({kInputEventKeyDown, 'a', 0}));
    EXPECT_FALSE(console_active);
    EXPECT_TRUE(ConsoleResponder({kInputEventKeyDown, kKeyBackquote, 0}));
    EXPECT_EQ(console_visible, 1);
    EXPECT_TRUE(console_wipe_active);
    EXPECT_FALSE(ConsoleResponder({kInputEventMouseMotion, 3, 4}));
    EXPECT_TRUE(ConsoleResponder({kInputEventKeyDown, kKeyF11, 0}));  // eaten, ignored
    EXPECT_TRUE(console_active);
    Press('q');
    EXPECT_STREQ(input_line, "q");
    // The slide moves one step per tic and is complete at 12, though console_visible changed at
    // the key press.
    for (int tic = 0; tic < 12; tic++)
        ConsoleTicker();
    EXPECT_FALSE(console_wipe_active);
    EXPECT_EQ(console_wipe_position, 12);

    console_scroll = 5;
    Press(kKeyEscape);
    EXPECT_EQ(console_visible, 0);
    EXPECT_STREQ(input_line, "");
    EXPECT_EQ(console_scroll, 5);  // the scroll position stays
    for (int tic = 0; tic < 12; tic++)
        ConsoleTicker();
    EXPECT_EQ(console_wipe_position, 0);
    EXPECT_FALSE(console_wipe_active);
    key_console = saved;
}

TEST_F(ConsoleTest, AHeldBackspaceRepeatsAfterEightTicsThenEveryTwo)
{
    SetConsoleVisible(1);
    Type("abcdefghij");
    Press(kKeyBackspace);
    std::vector<int> lengths;
    for (int tic = 1; tic <= 12; tic++)
    {
        ConsoleTicker();
        lengths.push_back(static_cast<int>(std::strlen(input_line)));
    }
    // The press itself takes 10 characters to 9; the repeats come at tics 8, 10 and 12.
    const std::vector<int> expected = {9, 9, 9, 9, 9, 9, 9, 8, 8, 7, 7, 6};
    EXPECT_EQ(lengths, expected);
    Release(kKeyBackspace);
    ConsoleTicker();
    ConsoleTicker();
    EXPECT_EQ(std::strlen(input_line), 6u);
}

TEST_F(ConsoleTest, ScrollingStopsAt150AndPageKeysWithShiftJump)
{
    SetConsoleVisible(1);
    for (int i = 0; i < 40; i++)
        ConsolePrint("line %d\n", i);
    Press(kKeyPageUp);
    // Holding the key stops at 150 though only 40 lines were printed. Shift with a page key jumps
    // instead: down to -1, up to 40 - 10 = 30.
    for (int tic = 0; tic < 200; tic++)
        ConsoleTicker();
    EXPECT_EQ(console_scroll, 150);
    Release(kKeyPageUp);
    EXPECT_EQ(console_scroll_direction, 0);
    HandleConsoleKey(kKeyPageDown, true);
    EXPECT_EQ(console_scroll, -1);
    HandleConsoleKey(kKeyPageUp, true);
    EXPECT_EQ(console_scroll, console_used_lines - 10);
    // One wheel step is 4 lines: 30 to 26. Of the two steps back, the first reaches 30 and the
    // second is held there.
    HandleConsoleKey(kKeyWheelDown, false);
    EXPECT_EQ(console_scroll, console_used_lines - 14);
    HandleConsoleKey(kKeyWheelUp, false);
    HandleConsoleKey(kKeyWheelUp, false);
    EXPECT_EQ(console_scroll, console_used_lines - 10);
    RunConsoleLine("");
    EXPECT_EQ(console_scroll, -1);
}

TEST_F(ConsoleTest, ASlideTurnsRoundWhereItIs)
{
    SetConsoleVisible(1);
    for (int tic = 0; tic < 5; tic++)
        ConsoleTicker();
    EXPECT_EQ(console_wipe_position, 5);
    // 2 toggles, so the opening console starts to close. The slide goes on from 5 to 4 instead of
    // jumping to an end.
    SetConsoleVisible(2);
    EXPECT_EQ(console_visible, 0);
    ConsoleTicker();
    EXPECT_EQ(console_wipe_previous, 5);
    EXPECT_EQ(console_wipe_position, 4);
    SetConsoleVisible(0);  // already closed: nothing
    EXPECT_TRUE(console_wipe_active);
}

TEST_F(ConsoleTest, ClearingEmptiesTheScrollBack)
{
    ConsolePrint("one\ntwo\n");
    // The command clears after its own echo is printed, so ">CLS" is gone as well.
    RunConsoleLine("CLS");
    EXPECT_EQ(console_used_lines, 0);
    EXPECT_EQ(ConsoleText(), "");
}

TEST_F(ConsoleTest, TheScreenshotKeysAskForAScreenshot)
{
    for (int key : {kKeyF1, kKeyPrintScreen})
    {
        // Lowered before each key, so that the request of the first key cannot pass for one of the
        // second.
        screenshot_requested = false;
        HandleConsoleKey(key, false);
        EXPECT_TRUE(screenshot_requested);
    }
    screenshot_requested = false;
}
}  // namespace
