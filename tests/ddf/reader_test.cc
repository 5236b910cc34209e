// The DDF reader: tags, comments, entries, fields, strings, directives and error context.

#include "ddf/reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ddf_test_support.h"
#include "kri/message.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace
{
using Events = std::vector<std::string>;

// RecordingKind turns the reader's calls into strings the tests can compare: "start NAME" with "
// extend" for a ++ entry, "field NAME=value#index" with "!" on the last field of a command,
// "finish" at the end of an entry and "clear" for #CLEARALL.
class ReaderTest : public DDFTest
{
};

TEST_F(ReaderTest, TagIsComparedWithoutCaseAndBlanks)
{
    const Events expected = {"start A", "finish"};
    EXPECT_EQ(RecordingKind::Read("<things>[A]"), expected);
    EXPECT_EQ(RecordingKind::Read("  < THINGS >\n[A]"), expected);
    EXPECT_EQ(RecordingKind::Read("{ a comment first } <THINGS> [A]"), expected);
}

TEST_F(ReaderTest, WrongOrMissingTagIsFatal)
{
    // EXPECT_EXIT runs its statement in a child process, so a fatal read ends the child with code
    // 1 and the test goes on. HasSubstr is held against what the child wrote to stderr.
    EXPECT_EXIT(RecordingKind::Read("<LINES>[A]"), ::testing::ExitedWithCode(1),
                HasSubstr("Start tag <THINGS> expected, found <LINES>!"));
    EXPECT_EXIT(RecordingKind::Read("[A] X = 1;"), ::testing::ExitedWithCode(1),
                HasSubstr("DDF: File must start with a tag!"));
    // On the first line #CLEARALL is no directive, so the text lacks its tag.
    EXPECT_EXIT(RecordingKind::Read("#CLEARALL\n<THINGS>"), ::testing::ExitedWithCode(1),
                HasSubstr("DDF: File must start with a tag!"));
}

TEST_F(ReaderTest, CommentsNestAndSlashesEndTheLine)
{
    // The depth goes 1, 2, 1, 0, so the comment ends at the second closing brace, not at the
    // first. Y is lost with the rest of its line, while // and braces inside quotes are plain
    // data.
    EXPECT_THAT(RecordingKind::Read("<THINGS> { outer { inner } still comment } [A]\n"
                                    "X = 1; // Y = 2;\n"
                                    "Z = \"a//b{c}\";"),
                ElementsAre("start A", "field X=1#0!", "field Z=a//b{c}#0!", "finish"));
}

TEST_F(ReaderTest, StrayClosingBraceIsFatalWithItsText)
{
    EXPECT_EXIT(RecordingKind::Read("<THINGS>\n[A]\nX = 1; }\n"), ::testing::ExitedWithCode(1),
                HasSubstr("DDF: Encountered '}' without previous '{'.\n"
                          "Error occurred near line 3 of DDFTHING\n"
                          "Error occurred in entry: [A]\n"
                          "Line contents: X = 1; }\n"));
}

TEST_F(ReaderTest, EntryNamesGiveExtensionAndNumbers)
{
    // A new header closes the entry before it, hence a finish ahead of each later start. The ++
    // becomes a flag and leaves the name; the blank and the hyphen in [a b-c] drop out.
    EXPECT_THAT(RecordingKind::Read("<THINGS>[++imp] [imp:3001] [a b-c]"),
                ElementsAre("start IMP extend", "finish", "start IMP:3001", "finish", "start ABC",
                            "finish"));
}

TEST_F(ReaderTest, EntryNameInMessagesKeepsTheTypedForm)
{
    // Only the letter case changes: the number here and the ++ below remain part of the name
    // shown.
    EXPECT_EXIT(RecordingKind::Read("<THINGS>\n[imp:3001]\nA = 1 ) ;"),
                ::testing::ExitedWithCode(1),
                HasSubstr("Unexpected `)' bracket.\n"
                          "Error occurred near line 3 of DDFTHING\n"
                          "Error occurred in entry: [IMP:3001]\n"
                          "Line contents: A = 1 ) ;\n"));
    EXPECT_EXIT(RecordingKind::Read("<THINGS>\n[++imp]\nA = 1 ) ;"), ::testing::ExitedWithCode(1),
                HasSubstr("Error occurred in entry: [++IMP]\n"));
}

TEST_F(ReaderTest, FieldsSplitAtCommasOutsideBrackets)
{
    // The index counts the commas outside brackets: 1 is #0, (2, 3) stays whole as #1 and loses
    // its blank, 4 is #2 and last. A command with nothing after its equals sign still sends one
    // empty field.
    EXPECT_THAT(RecordingKind::Read("<THINGS>[A] cmd_one = 1, (2, 3), 4; Empty = ;"),
                ElementsAre("start A", "field CMD_ONE=1#0", "field CMD_ONE=(2,3)#1",
                            "field CMD_ONE=4#2!", "field EMPTY=#0!", "finish"));
}

TEST_F(ReaderTest, StringsKeepCaseAndJoinTheDataAroundThem)
{
    // The bare d becomes D while the quoted Abc is kept, and both form one field. A comma or
    // semicolon in quotes neither splits the field nor ends the command.
    EXPECT_THAT(RecordingKind::Read("<THINGS>[A] X = \"Abc\"d; Y = \"a, b; c\";"),
                ElementsAre("start A", "field X=AbcD#0!", "field Y=a, b; c#0!", "finish"));
}

TEST_F(ReaderTest, EscapesInsideStrings)
{
    EXPECT_THAT(RecordingKind::Read("<THINGS>[A] X = \"say \\\"hi\\\"\\n\\\\ \\q\";"),
                ElementsAre("start A", "field X=say \"hi\"\n\\ q#0!", "finish"));
    // A backslash at the end of a line continues the string with a line break.
    EXPECT_THAT(RecordingKind::Read("<THINGS>[A] X = \"one\\\ntwo\";"),
                ElementsAre("start A", "field X=one\ntwo#0!", "finish"));
}

TEST_F(ReaderTest, NewlineInsideStringWarnsAndDropsTheBreak)
{
    ConsoleCapture console;
    EXPECT_THAT(RecordingKind::Read("<THINGS>\n[A]\nX = \"one\ntwo\";"),
                ElementsAre("start A", "field X=onetwo#0!", "finish"));
    EXPECT_THAT(console.Text(), HasSubstr("WARNING: Unclosed string detected.\n"
                                          "  problem occurred near line 3 of DDFTHING\n"
                                          "  problem occurred in entry: [A]\n"));
}

TEST_F(ReaderTest, EscapeFlagDoesNotOutliveItsText)
{
    ConsoleCapture console;
    // The first text ends right after a backslash inside a string.
    RecordingKind::Read("<THINGS>[A] X = \"abc\\");
    EXPECT_THAT(console.Text(), HasSubstr("Unfinished DDF command on last line."));
    // The value n is telling: an escape flag carried over into this string would make it a line
    // feed.
    EXPECT_THAT(RecordingKind::Read("<THINGS>[B] Y = \"n\";"),
                ElementsAre("start B", "field Y=n#0!", "finish"));
}

TEST_F(ReaderTest, DefinesReplaceWholeFieldsOnly)
{
    // Names are matched without case and quotes do not protect a field, so red and "RED" both give
    // 255, while RED2 merely begins with the name and stays. A define may also stand before the
    // tag.
    EXPECT_THAT(RecordingKind::Read("#DEFINE RED 255\n<THINGS>[A] C = red; D = RED2;"
                                    " E = red, \"RED\";"),
                ElementsAre("start A", "field C=255#0!", "field D=RED2#0!", "field E=255#0",
                            "field E=255#1!", "finish"));
    // The newest define of a name wins; a define lives for its own text only.
    EXPECT_THAT(RecordingKind::Read("<THINGS>\n#DEFINE X 1\n#define x 2\n[A] C = X;"),
                ElementsAre("start A", "field C=2#0!", "finish"));
    EXPECT_TRUE(ddf_defines.empty());
    EXPECT_THAT(RecordingKind::Read("<THINGS>[A] C = X;"),
                ElementsAre("start A", "field C=X#0!", "finish"));
}

TEST_F(ReaderTest, DefineCountsItsLineAndCanContinue)
{
    // The backslash joins the two lines into the value 1,2 without a break. The comma that comes
    // in with the value makes no second field: there is one field, #0, marked last.
    EXPECT_THAT(RecordingKind::Read("<THINGS>\n#DEFINE PAIR 1,\\\n2\n[A] C = PAIR;"),
                ElementsAre("start A", "field C=1,2#0!", "finish"));
    EXPECT_EXIT(RecordingKind::Read("<THINGS>\n#DEFINE PAIR 1\n[A]\nC = PAIR );"),
                ::testing::ExitedWithCode(1), HasSubstr("near line 4 of DDFTHING"));
    EXPECT_EXIT(RecordingKind::Read("<THINGS>\n#DEFINE LONELY"), ::testing::ExitedWithCode(1),
                HasSubstr("#DEFINE 'LONELY' as what?!"));
}

TEST_F(ReaderTest, ClearAllOnlyBeforeTheFirstEntry)
{
    EXPECT_THAT(RecordingKind::Read("<THINGS>\n#CLEARALL\n#version 1.2\n[A]"),
                ElementsAre("clear", "start A", "finish"));
    EXPECT_EXIT(RecordingKind::Read("<THINGS>\n[A]\n#CLEARALL\n"), ::testing::ExitedWithCode(1),
                HasSubstr("#CLEARALL cannot be used inside an entry !"));
}

TEST_F(ReaderTest, SemicolonWithoutEqualsWarnsAndKeepsTheLetters)
{
    ConsoleCapture console;
    // The semicolon is skipped but FOO is kept, so BAR is appended to it and the value lands in
    // FOOBAR.
    EXPECT_THAT(RecordingKind::Read("<THINGS>[A] FOO; BAR = 1;"),
                ElementsAre("start A", "field FOOBAR=1#0!", "finish"));
    EXPECT_THAT(console.Text(),
                HasSubstr("WARNING: Badly formed command: Unexpected semicolon `;'\n"));
}

TEST_F(ReaderTest, IllegalCharacterWarnsAndIsDropped)
{
    ConsoleCapture console;
    EXPECT_THAT(RecordingKind::Read("<THINGS>[A] B = 1$2;"),
                ElementsAre("start A", "field B=12#0!", "finish"));
    EXPECT_THAT(console.Text(), HasSubstr("WARNING: DDF: Illegal character '$' found.\n"));
}

TEST_F(ReaderTest, EmptyTextOrOnlyATagCallsNothing)
{
    // An empty text is let through without a tag, unlike one that starts with something else.
    EXPECT_THAT(RecordingKind::Read(""), IsEmpty());
    EXPECT_THAT(RecordingKind::Read("<THINGS>"), IsEmpty());
    EXPECT_TRUE(ddf_file_name.empty());
    EXPECT_TRUE(ddf_entry_name.empty());
}

TEST_F(ReaderTest, UnfinishedLastCommandWarnsAndStillFinishes)
{
    ConsoleCapture console;
    // A field is sent when a comma or semicolon ends it; B = 1 has neither, so its value is lost
    // and only the entry is closed.
    EXPECT_THAT(RecordingKind::Read("<THINGS>[A] B = 1"), ElementsAre("start A", "finish"));
    EXPECT_THAT(console.Text(), HasSubstr("WARNING: Unfinished DDF command on last line.\n"));
}

TEST_F(ReaderTest, StructuralFaultsAtTheEndAreFatal)
{
    struct Case
    {
        const char *text;
        const char *message;
    };
    // The first four texts end with something still open. The last one is different: its semicolon
    // comes while a bracket is open, which has a message of its own.
    const Case cases[] = {
        {"<THINGS>[A] { open", "Unclosed comments detected."},
        {"<THINGS>[A] B = (1", "Unclosed () brackets detected."},
        {"<THINGS", "Unclosed <> brackets detected."},
        {"<THINGS>[A", "Unclosed [] brackets detected."},
        {"<THINGS>[A] B = 1, (2;", "Missing ')' bracket in ddf command."},
    };
    for (const Case &c : cases)
        EXPECT_EXIT(RecordingKind::Read(c.text), ::testing::ExitedWithCode(1), HasSubstr(c.message))
            << c.text;
}

TEST_F(ReaderTest, StrictMakesProblemsFatalAndQuietSilencesThem)
{
    strict_errors = true;
    EXPECT_EXIT(RecordingKind::Read("<THINGS>\n[A]\nFOO; BAR = 1;"), ::testing::ExitedWithCode(1),
                HasSubstr("Badly formed command: Unexpected semicolon `;'\n"
                          "Error occurred near line 3 of DDFTHING\n"
                          "Error occurred in entry: [A]\n"
                          "Line contents: FOO; BAR = 1;\n"));
    // Still strict, the read below would exit in the test process itself, as it is not wrapped in
    // EXPECT_EXIT.
    strict_errors = false;
    no_warnings = true;
    ConsoleCapture console;
    RecordingKind::Read("<THINGS>[A] FOO; B = 1$;");
    EXPECT_THAT(console.Text(), IsEmpty());
}

TEST_F(ReaderTest, MessagesOutsideReadingCarryNoPosition)
{
    // A finished read comes first, so that a file name, line or entry it left behind would show in
    // the message.
    RecordingKind::Read("<THINGS>\n[A]\nB = 1;");
    EXPECT_EXIT(
        DDFError("Late fault %d\n", 7), ::testing::ExitedWithCode(1),
        ::testing::AllOf(HasSubstr("Late fault 7\n"), ::testing::Not(HasSubstr("Error occurred"))));
}

// However long the message, the entry name and the line are, the error keeps its message and
// all three position lines, each cut where it must be but ending in its line feed.
TEST_F(ReaderTest, OverlongErrorKeepsItsMessageAndPositionLines)
{
    const std::string longer(3000, 'x');
    EXPECT_EXIT(DDFError("%s", longer.c_str()), ::testing::ExitedWithCode(1),
                ::testing::AllOf(HasSubstr(std::string(2000, 'x')),
                                 ::testing::Not(HasSubstr("Buffer overflow"))));

    const std::string name(1500, 'N');
    const std::string tail(1500, 't');
    // A cut name loses its closing bracket, so NNN is followed directly by the line feed and the
    // next position line still starts on a line of its own; ttt and a line feed show the same for
    // the contents.
    EXPECT_EXIT(RecordingKind::Read("<THINGS>\n[" + name + "]\nB = 1, (2;" + tail),
                ::testing::ExitedWithCode(1),
                ::testing::AllOf(HasSubstr("Missing ')' bracket in ddf command."),
                                 HasSubstr("Error occurred near line 3 of DDFTHING\n"),
                                 HasSubstr("Error occurred in entry: [" + name.substr(0, 600)),
                                 HasSubstr("NNN\nLine contents: B = 1, (2;" + tail.substr(0, 600)),
                                 HasSubstr("ttt\n"), ::testing::Not(HasSubstr("Buffer overflow"))));
}
}  // namespace
