// The RTS reader through RtsParseText: fatal errors with their position lines, problems,
// and the edge cases of text preparation, tokenising, blocks and directives.

#include "morv/rts/rts_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>

#include "ddf/reader.h"
#include "kri/message.h"
#include "morv/rts/rts_scripts.h"
#include "morv/rts/rts_test_support.h"
#include "morv/test_support.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
// Feeds short script texts to the reader and checks one of three outcomes: the process ends with
// code 1 and a message, a warning is captured while reading goes on, or scripts land in the global
// list. Tables of rows drive the error and problem tests, so a new case is usually one more row.
// Exits are checked in a child process, so scripts read there never reach the test's own list.
// Tests that read several texts in one process must clear that list themselves whenever they count
// scripts. The last tests skip the text and call the parameter readers directly.
class RtsReaderTest : public RtsTest
{
};

// One fatal case. The name only labels a failure, and the line is the one the report must give,
// counted from 1 over the whole text.
struct ErrorRow
{
    const char *name;
    std::string text;
    std::string message;
    int line;
};

// START_MAP and RADIUS_TRIGGER first, so the lines given are lines 3 and on.
std::string InTrigger(const std::string &lines)
{
    return OneTrigger(lines);
}

TEST_F(RtsReaderTest, ErrorsStopWithMessageLineAndSource)
{
    // The quote is never closed, so this must give the same message and line as a short open
    // string, however long the line is.
    const std::string long_line = "TIP \"" + std::string(3000, 'x') + "\n";
    const ErrorRow rows[] = {
        {"open string", InTrigger("TIP \"abc ; //\n"), "Nonterminated string found.\n", 3},
        {"open expression", InTrigger("TIP (a (b)\n"), "Nonterminated expression found.\n", 3},
        {"expression with ;", InTrigger("TIP (a ; b)\n"), "Nonterminated expression found.\n", 3},
        {"lone bracket", InTrigger("TIP )\n"), "Unmatched ')' bracket found\n", 3},
        {"TAG at map level", "START_MAP m\nTAG 5\nEND_MAP\n",
         "RTS command 'TAG' used in wrong place (found in map area, should be in trigger "
         "area).\n",
         2},
        {"START_MAP twice", "START_MAP a\nSTART_MAP b\n",
         "START_MAP found, but previous END_MAP missing !\n", 2},
        {"END_MAP alone", "\nEND_MAP\n", "END_MAP found, but without any START_MAP !\n", 2},
        {"END_MAP in trigger", "START_MAP a\nRADIUS_TRIGGER 0 0 1\nEND_MAP\n",
         "END_MAP found, but previous END_RADIUS_TRIGGER missing !\n", 3},
        {"trigger outside map", "RADIUS_TRIGGER 0 0 1\n",
         "RADIUS_TRIGGER found, but without any START_MAP !\n", 1},
        {"END without trigger", "START_MAP a\nEND_SECTOR_TRIGGER\n",
         "END_SECTOR_TRIGGER found, but without any SECTOR_TRIGGER or RADIUS_TRIGGER !\n", 2},
        {"text ends in trigger", "START_MAP a\nRADIUS_TRIGGER 0 0 1\n",
         "RADIUS_TRIGGER: block not terminated !\n", 3},
        {"text ends in map", "START_MAP a\n", "START_MAP: block not terminated !\n", 2},
        {"radius 5 words", "START_MAP a\nRADIUS_TRIGGER 0 0 64 5\n",
         "RADIUS_TRIGGER: Wrong number of parameters.\n", 2},
        {"radius 2 words", "START_MAP a\nRADIUS_TRIGGER 0\n",
         "RADIUS_TRIGGER: Not enough parameters.\n", 2},
        {"sector 3 words", "START_MAP a\nSECTOR_TRIGGER_TAG 1 2\n",
         "SECTOR_TRIGGER_TAG: Wrong number of parameters.\n", 2},
        {"percentage", InTrigger("WHEN_PLAYER_NUM 12%\n"),
         "Parameter '12%' should not be a percentage.\n", 3},
        {"bad integer", InTrigger("WHEN_PLAYER_NUM 1x\n"),
         "Parameter '1x' is not of numeric type.\n", 3},
        {"bad number", "START_MAP a\nRADIUS_TRIGGER abc 0 64\n",
         "Parameter 'abc' is not of numeric type.\n", 2},
        {"fractional tics", InTrigger("WAIT 1.5T\n"), "Parameter '1.5' is not of numeric type.\n",
         3},
        {"empty label", InTrigger("PATH_EVENT :3\n"), "PATH_EVENT: Bad label ':3'.\n", 3},
        {"second NAME", InTrigger("NAME a\nNAME b\n"), "Script already has a name: 'a'\n", 4},
        {"second TAG number", InTrigger("TAG 5\nTAG 5\n"), "Script already has a tag: '5'\n", 4},
        {"second TAG name", InTrigger("TAG boss12\nTAG 7\n"),
         "Script already has a tag: 'boss12'\n", 4},
        {"player range", InTrigger("WHEN_PLAYER_NUM 3 2\n"),
         "WHEN_PLAYER_NUM: Illegal range: 3..2\n", 3},
        {"repeatable twice", InTrigger("TAGGED_REPEATABLE\nTAGGED_REPEATABLE\n"),
         "TAGGED_REPEATABLE: can only be used once.\n", 4},
        {"height band", InTrigger("ONHEIGHT 64 0\n"), "ONHEIGHT: bad height range 64.0..0.0\n", 3},
        {"plus thing", InTrigger("ONDEATH +5\n"), "Parameter '+5' is not of numeric type.\n", 3},
        {"PATH_EVENT twice", InTrigger("PATH_EVENT a\nPATH_EVENT b\n"),
         "PATH_EVENT: Can only be used once per trigger.\n", 4},
        {"WAIT 0", InTrigger("WAIT 0\n"), "WAIT: Invalid time: 0\n", 3},
        {"WAIT unreadable", InTrigger("WAIT soon\n"), "WAIT: Invalid time: 0\n", 3},
        {"LABEL twice", InTrigger("LABEL a\nLABEL b\n"), "State already has a label: 'a'\n", 4},
        {"START_MAP without name", InTrigger("TIP \"a\"\n") + "START_MAP\n",
         "START_MAP: Not enough parameters.\n", 6},
        {"long line", InTrigger(long_line), "Nonterminated string found.\n", 3},
    };
    for (const ErrorRow &row : rows)
    {
        SCOPED_TRACE(row.name);
        // Message, position and source are matched as one string, which also fixes their order and
        // that nothing stands between them.
        const std::string expected = row.message + "Error occurred near line " +
                                     std::to_string(row.line) + " of t.rts\nLine contents: ";
        // HasSubstr compares plain text. A bare string would be taken as a regular expression, and
        // the brackets, dots and plus signs in these messages would change its meaning.
        EXPECT_EXIT(ReadRts(row.text), ::testing::ExitedWithCode(1), HasSubstr(expected));
    }
}

TEST_F(RtsReaderTest, ErrorNamesLineAfterJoinsAndItsContents)
{
    // Lines 3 and 4 are one logical line; the error is on physical line 5.
    const std::string text = "START_MAP a\nRADIUS_TRIGGER 0 0 64\nNAME \\\nfirst\r\nTIP )\n";
    EXPECT_EXIT(ReadRts(text), ::testing::ExitedWithCode(1),
                HasSubstr("Unmatched ')' bracket found\nError occurred near line 5 of t.rts\n"
                          "Line contents: TIP )\n"));
    // Without a name from the caller the source is RSCRIPT.
    EXPECT_EXIT(RtsParseText("END_MAP\n", ""), ::testing::ExitedWithCode(1),
                HasSubstr("Error occurred near line 1 of RSCRIPT\n"));
}

TEST_F(RtsReaderTest, LongLineKeepsMessageAndPositionAndIsCut)
{
    // No newline is included, so the same string can be wrapped as a trigger line in both checks
    // below.
    const std::string line = "TIP \"" + std::string(3000, 'x');
    EXPECT_EXIT(ReadRts(OneTrigger(line + "\n")), ::testing::ExitedWithCode(1),
                HasSubstr("Nonterminated string found.\nError occurred near line 3 of t.rts\n"
                          "Line contents: TIP \"xxxx"));
    // The whole report fits 2048 bytes: the contents are cut, not the message.
    EXPECT_EXIT(ReadRts(OneTrigger(line + "\n")), ::testing::ExitedWithCode(1),
                Not(HasSubstr(std::string(2100, 'x'))));
}

// One case the reader can survive. Unlike an ErrorRow, its text must close all its blocks, since
// an open block is itself fatal and would hide the problem under test.
struct ProblemRow
{
    const char *name;
    std::string text;
    std::string message;
    int line;
};

// Shared by the warning, strict and quiet tests, so a row added here is checked in all three
// modes. Each text must hold exactly one trigger, because the warning test expects one script from
// it.
std::vector<ProblemRow> ProblemRows()
{
    return {
        {"unknown command", OneTrigger("FROBNICATE 1\n"), "Unknown primitive: FROBNICATE\n", 3},
        {"word too many", OneTrigger("TAGGED_USE now\n"), "TAGGED_USE: Too many parameters.\n", 3},
        {"x range", "START_MAP a\nRECT_TRIGGER 10 0 0 10\nEND_RADIUS_TRIGGER\nEND_MAP\n",
         "RECT_TRIGGER: bad X range 10.0 to 0.0\n", 2},
        {"y range", "START_MAP a\nRECT_TRIGGER 0 10 10 0\nEND_RADIUS_TRIGGER\nEND_MAP\n",
         "RECT_TRIGGER: bad Y range 10.0 to 0.0\n", 2},
        {"height band", "START_MAP a\nRADIUS_TRIGGER 0 0 5 64 0\nEND_RADIUS_TRIGGER\nEND_MAP\n",
         "RADIUS_TRIGGER: bad height range 64.0 to 0.0\n", 2},
        {"action command", OneTrigger("GOTOMAP MAP05 NOW\n"), "GOTOMAP: unknown flag 'NOW'.\n", 3},
    };
}

TEST_F(RtsReaderTest, ProblemsWarnAndReadingGoesOn)
{
    for (const ProblemRow &row : ProblemRows())
    {
        SCOPED_TRACE(row.name);
        // Without this the scripts of earlier rows would stay in the list and the size check below
        // would fail from the second row on.
        RtsClearAllScripts();
        MessageCapture capture;
        ReadRts(row.text);
        // Warnings open with "Found problem near line", fatal errors with "Error occurred near
        // line", so this also shows which path was taken.
        EXPECT_THAT(capture.Text(), HasSubstr("Found problem near line " +
                                              std::to_string(row.line) + " of t.rts\n"));
        EXPECT_THAT(capture.Text(), HasSubstr(row.message));
        EXPECT_EQ(RtsScriptList().size(), 1u);  // the block was read to its end
    }
}

TEST_F(RtsReaderTest, ProblemsAreFatalWhenStrictAndSilentWhenQuiet)
{
    for (const ProblemRow &row : ProblemRows())
    {
        SCOPED_TRACE(row.name);
        // Set before the exit check so that the child process starts with it.
        strict_errors = true;
        EXPECT_EXIT(ReadRts(row.text), ::testing::ExitedWithCode(1),
                    HasSubstr(row.message + "Error occurred near line " + std::to_string(row.line) +
                              " of t.rts\n"));
        // The exit took place in the child, so the flag is still set here and would make the quiet
        // read below fatal.
        strict_errors = false;
        no_warnings = true;
        RtsClearAllScripts();
        MessageCapture capture;
        ReadRts(row.text);
        EXPECT_EQ(capture.Text(), "");
        // Reset for the next row, which starts again with the strict read and expects its message.
        no_warnings = false;
    }
}

TEST_F(RtsReaderTest, LongWarningIsCutAtItsBuffer)
{
    MessageCapture capture;
    // The unknown command is itself 3000 bytes long. The position line and the start of the word
    // must survive, but no run of 1100 Qs may appear anywhere in the captured text.
    ReadRts(OneTrigger(std::string(3000, 'Q') + "\n"));
    EXPECT_THAT(capture.Text(), HasSubstr("Found problem near line 3 of t.rts\n"));
    EXPECT_THAT(capture.Text(), HasSubstr("Unknown primitive: QQQ"));
    EXPECT_THAT(capture.Text(), Not(HasSubstr(std::string(1100, 'Q'))));
}

// ---- Edge cases -----------------------------------------------------------------------------

TEST_F(RtsReaderTest, LineEndingsAndJoins)
{
    // This text has CRLF endings and no newline after END_MAP; the next has plain newlines
    // throughout. Equal checksums show that neither difference counts as content.
    ReadRts("START_MAP a\r\nRADIUS_TRIGGER 0 0 1\r\nNAME x\r\nEND_RADIUS_TRIGGER\r\nEND_MAP");
    ReadRts("START_MAP a\nRADIUS_TRIGGER 0 0 1\nNAME x\nEND_RADIUS_TRIGGER\nEND_MAP\n");
    ASSERT_EQ(RtsScriptList().size(), 2u);
    EXPECT_EQ(RtsScriptList()[0]->checksum, RtsScriptList()[1]->checksum);
    EXPECT_STREQ(RtsScriptList()[0]->script_name, "x");

    // A backslash with fewer than three bytes after it is a byte of the line.
    RtsClearAllScripts();
    // Only the newline follows the backslash, so nothing is joined and the script before it is
    // kept.
    ReadRts("START_MAP a\nRADIUS_TRIGGER 0 0 1\nEND_RADIUS_TRIGGER\nEND_MAP\n#VERSION \\\n");
    EXPECT_EQ(RtsScriptList().size(), 1u);
    MessageCapture capture;
    ReadRts("#VERSION \\\nX");
    EXPECT_THAT(capture.Text(), HasSubstr("Found problem near line 2 of t.rts\n"));
    EXPECT_THAT(capture.Text(), HasSubstr("Unknown primitive: X\n"));
}

TEST_F(RtsReaderTest, WordsOfALine)
{
    using Words = RtsWords;
    // Comment marks inside quotes are text, while the first semicolon outside them ends the line.
    // The quotes stay part of the word.
    EXPECT_EQ(RtsTokeniseLine("TIP \"a ; b // c\" 3 ; rest"),
              (Words{"TIP", "\"a ; b // c\"", "3"}));
    // A closing quote ends its word even when no blank follows.
    EXPECT_EQ(RtsTokeniseLine("TIP \"ab\"cd"), (Words{"TIP", "\"ab\"", "cd"}));
    // Brackets nest, so the inner closing bracket does not end the word.
    EXPECT_EQ(RtsTokeniseLine("X (a (b) c) y"), (Words{"X", "(a (b) c)", "y"}));
    // Quotes and brackets are special only where a word starts. Inside a word they are plain
    // characters and need no partner.
    EXPECT_EQ(RtsTokeniseLine("X a)b a\"b a(b"), (Words{"X", "a)b", "a\"b", "a(b"}));
    // A comment ends a word without a blank before it.
    EXPECT_EQ(RtsTokeniseLine("X a//b"), (Words{"X", "a"}));
    EXPECT_EQ(RtsTokeniseLine("X a;b"), (Words{"X", "a"}));
    EXPECT_EQ(RtsTokeniseLine("\t\v X \f"), (Words{"X"}));
    EXPECT_EQ(RtsTokeniseLine("// all comment"), Words{});
}

TEST_F(RtsReaderTest, CommandWordsMatchLoosely)
{
    // Case and underscores do not matter when a command word is looked up.
    for (const char *word : {"tagged_use", "TAGGEDUSE", "Tagged_Use"})
    {
        SCOPED_TRACE(word);
        RtsClearAllScripts();
        ReadRts(OneTrigger(std::string(word) + "\n"));
        ASSERT_EQ(RtsScriptList().size(), 1u);
        EXPECT_TRUE(RtsScriptList()[0]->tagged_use);
        EXPECT_STREQ(RtsScriptList()[0]->map_name, "MAP01");
    }
}

TEST_F(RtsReaderTest, TriggerAreas)
{
    ReadRts(
        "START_MAP a\n"
        "RECT_TRIGGER 0 0 100 50 10 9.5\nEND_RADIUS_TRIGGER\n"
        "RECT_TRIGGER 0 0 100 50 9.5 10\nEND_RADIUS_TRIGGER\n"
        "RADIUS_TRIGGER 5 6 -1\nEND_RADIUS_TRIGGER\n"
        "SECTOR_TRIGGER_TAG 7 0 64\nEND_SECTOR_TRIGGER\n"
        "SECTORTRIGGERTAG 8\nEND_SECTOR_TRIGGER\n"
        "sector_trigger_tag 9\nEND_SECTOR_TRIGGER\n"
        "END_MAP\n");
    // The newest script comes first, so list[0] is the last block of the text and list[4] and
    // list[5] are the two rectangles.
    const std::vector<RadScript *> list = RtsScriptList();
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[0]->sector_tag, 9);  // the exact word, case aside
    EXPECT_EQ(list[1]->sector_tag, 0);  // any other spelling reads as an index
    EXPECT_EQ(list[1]->sector_index, 8);
    EXPECT_EQ(list[2]->sector_tag, 7);
    // Heights 0 to 64 are stored as a middle and a half extent, 32 and 32.
    EXPECT_FLOAT_EQ(list[2]->z, 32);
    EXPECT_FLOAT_EQ(list[2]->half_z, 32);
    // A radius of -1 is accepted and stored as it stands in both half widths.
    EXPECT_FLOAT_EQ(list[3]->half_x, -1);
    EXPECT_FLOAT_EQ(list[3]->half_y, -1);
    EXPECT_FLOAT_EQ(list[3]->half_z, -1);
    // Corners 0 0 and 100 50 give the centre 50, 25 and the same half sizes. The heights 10 and
    // 9.5 are accepted in either order and give the middle 9.75 and half extent 0.25.
    for (RadScript *rect : {list[4], list[5]})
    {
        EXPECT_FLOAT_EQ(rect->x, 50);
        EXPECT_FLOAT_EQ(rect->y, 25);
        EXPECT_FLOAT_EQ(rect->half_x, 50);
        EXPECT_FLOAT_EQ(rect->half_y, 25);
        EXPECT_FLOAT_EQ(rect->z, 9.75f);
        EXPECT_FLOAT_EQ(rect->half_z, 0.25f);
    }
    // The order in which the two heights were written must not change the checksum.
    EXPECT_EQ(list[4]->checksum, list[5]->checksum);

    MessageCapture capture;
    // Heights reversed by 1.5 are a problem, although those reversed by 0.5 above were accepted.
    ReadRts("START_MAP a\nRECT_TRIGGER 0 0 1 1 10 8.5\nEND_RADIUS_TRIGGER\nEND_MAP\n");
    EXPECT_THAT(capture.Text(), HasSubstr("RECT_TRIGGER: bad height range 10.0 to 8.5\n"));
}

TEST_F(RtsReaderTest, ClearDirectives)
{
    const std::string two_maps =
        "START_MAP map01\nRADIUS_TRIGGER 0 0 1\nEND_RADIUS_TRIGGER\nEND_MAP\n"
        "START_MAP map02\nRADIUS_TRIGGER 0 0 1\nEND_RADIUS_TRIGGER\nEND_MAP\n";
    ReadRts(two_maps);
    // ALL does not act as a wildcard here; both scripts stay.
    ReadRts("#CLEAR_MAP ALL\n");
    EXPECT_EQ(RtsScriptList().size(), 2u);
    // The list now holds three scripts, two of them for map01. The next directive must remove
    // both, not just the first it meets.
    ReadRts("START_MAP map01\nRADIUS_TRIGGER 0 0 1\nEND_RADIUS_TRIGGER\nEND_MAP\n");
    ReadRts("#CLEAR_MAP map01\n");
    ASSERT_EQ(RtsScriptList().size(), 1u);
    EXPECT_STREQ(RtsScriptList()[0]->map_name, "MAP02");
    // The directive stands last, so it drops the two scripts just read from the same text as well
    // as the one left from before.
    ReadRts(two_maps + "#CLEARALL\n");
    EXPECT_TRUE(RtsScriptList().empty());
}

TEST_F(RtsReaderTest, DefinesLastOneTextAndStandAsOneWord)
{
    // The value of WHO contains a blank but replaces one word, so NAME still gets a single
    // parameter, quotes included.
    ReadRts(
        "#DEFINE SPOT 128\n#DEFINE WHO \"a b\"\n"
        "START_MAP a\nRADIUS_TRIGGER SPOT 0 1\nNAME WHO\nEND_RADIUS_TRIGGER\nEND_MAP\n");
    ASSERT_EQ(RtsScriptList().size(), 1u);
    EXPECT_FLOAT_EQ(RtsScriptList()[0]->x, 128);
    EXPECT_STREQ(RtsScriptList()[0]->script_name, "\"a b\"");
    // Defines end with the text that made them, so SPOT is an ordinary, non-numeric word in the
    // next read.
    EXPECT_TRUE(ddf_defines.empty());
    EXPECT_EXIT(ReadRts("START_MAP a\nRADIUS_TRIGGER SPOT 0 1\n"), ::testing::ExitedWithCode(1),
                HasSubstr("Parameter 'SPOT' is not of numeric type.\n"));
}

TEST_F(RtsReaderTest, EmptyTextChangesNothing)
{
    ReadRts("START_MAP a\nRADIUS_TRIGGER 0 0 1\nEND_RADIUS_TRIGGER\nEND_MAP\n");
    ReadRts("");
    EXPECT_EQ(RtsScriptList().size(), 1u);
    EXPECT_EQ(rts_block_level, kRtsOuterArea);
}

TEST_F(RtsReaderTest, ParameterReaders)
{
    // A start value that no row expects, so a reader that fails to write its result is noticed.
    int32_t tics = -7;
    const struct
    {
        const char *word;
        int32_t tics;
    } times[] = {{"2.5", 88},          {"3T", 3},           {"3t", 3},
                 {"maxt", INT32_MAX},  {"MAXT", INT32_MAX}, {"1e12", INT32_MAX},
                 {"-1e12", INT32_MIN}, {"nan", 0},          {"1", 35}};
    for (const auto &row : times)
    {
        SCOPED_TRACE(row.word);
        RtsReadTime(row.word, &tics);
        EXPECT_EQ(tics, row.tics);
    }
    // A word that cannot be read warns and leaves the caller's value alone, so callers must set it
    // beforehand.
    tics = 9;
    MessageCapture capture;
    RtsReadTime("soon", &tics);
    EXPECT_EQ(tics, 9);
    EXPECT_THAT(capture.Text(), HasSubstr("RTS: Bad time value 'soon' near line"));

    // A leading zero does not mean octal, which would give 10.
    EXPECT_EQ(RtsReadInteger("012"), 12);
    EXPECT_EQ(RtsReadInteger("-"), 0);
    EXPECT_EQ(RtsReadInteger("99999999999"), INT32_MAX);
    EXPECT_EQ(RtsReadInteger("-99999999999"), INT32_MIN);
    // Trailing letters are ignored here, whereas the integer '1x' in the error table is fatal.
    EXPECT_FLOAT_EQ(RtsReadNumber("1.5abc"), 1.5f);

    // The word holds a backslash and a letter, not a newline; the reader drops the quotes and
    // turns both \n and \N into newlines. The caller owns the result and must release it with
    // free.
    char *text = RtsReadQuotedText("\"one\\ntwo\\N\"");
    EXPECT_STREQ(text, "one\ntwo\n");
    free(text);

    char *label = nullptr;
    int32_t offset = -1;
    const struct
    {
        const char *word;
        const char *label;
        int32_t offset;
    } labels[] = {{"walk:3", "walk", 2},
                  {"walk:1", "walk", 0},
                  {"walk:0", "walk", 0},
                  {"walk", "walk", 0},
                  {"w:99999999999", "w", INT32_MAX - 1}};
    for (const auto &row : labels)
    {
        SCOPED_TRACE(row.word);
        // The command name is passed for messages such as "PATH_EVENT: Bad label ':3'." Each call
        // hands over a new label, which is freed before the next row.
        RtsReadLabel(row.word, "PATH_EVENT", &label, &offset);
        EXPECT_STREQ(label, row.label);
        EXPECT_EQ(offset, row.offset);
        free(label);
    }
}

TEST_F(RtsReaderTest, PercentAndBooleanReaders)
{
    EXPECT_FLOAT_EQ(RtsReadPercent("50%"), 0.5f);
    // Reading stops at the percent sign, so what follows it is ignored.
    EXPECT_FLOAT_EQ(RtsReadPercent("12.5%junk"), 0.125f);
    // The signed reader takes negative values and values above 100%, both of which the plain
    // reader rejects.
    EXPECT_FLOAT_EQ(RtsReadSignedPercent("-10%"), -0.1f);
    EXPECT_FLOAT_EQ(RtsReadSignedPercent("150%"), 1.5f);
    EXPECT_TRUE(RtsReadBoolean("1"));
    EXPECT_TRUE(RtsReadBoolean("true"));
    EXPECT_FALSE(RtsReadBoolean("false"));
    EXPECT_FALSE(RtsReadBoolean("0"));
    const struct
    {
        float (*reader)(const std::string &);
        const char *word;
        const char *message;
    } bad[] = {
        {RtsReadPercent, "50", "Parameter '50' is not of percent type.\n"},
        {RtsReadPercent, "150%", "Percentage out of range: 150%\n"},
        {RtsReadPercent, "-10%", "Parameter '-10%' is not of percent type.\n"},
        {RtsReadPercent, ".%", "Parameter '.' is not of numeric type.\n"},
        {RtsReadSignedPercent, "x%", "Parameter 'x%' is not of percent type.\n"},
    };
    for (const auto &row : bad)
    {
        SCOPED_TRACE(row.word);
        EXPECT_EXIT(row.reader(row.word), ::testing::ExitedWithCode(1), HasSubstr(row.message));
    }
    // A word that merely starts with TRUE is not accepted.
    EXPECT_EXIT(RtsReadBoolean("TRUEISH"), ::testing::ExitedWithCode(1),
                HasSubstr("Bad boolean value (should be TRUE or FALSE): TRUEISH\n"));
}
}  // namespace
