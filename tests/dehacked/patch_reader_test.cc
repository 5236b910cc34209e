// The patch reader through TranslateDehackedPatch: patch kinds and headers, directives, the
// line reader, field lines, Text lines and the sections that are read past for now. Every
// golden here is written by hand from the reader's rules.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ddf/kinds.h"
#include "dehacked/deh_driver.h"
#include "dehacked/deh_output.h"
#include "dehacked/deh_patch.h"
#include "dehacked_fixture.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace
{
// What a patch with nothing but the God mode cheat must queue. It ends with one blank line, where
// Languages() below ends with two.
const char kGodModeOnly[] = "<LANGUAGES>\n\n[ENGLISH]\nvelkt = \"iddqd\";\n\n";

// Wraps entries given without their last line end: the first of the three line ends closes the
// last entry and the other two leave blank lines.
std::string Languages(const std::string &entries)
{
    return "<LANGUAGES>\n\n[ENGLISH]\n" + entries + "\n\n\n";
}

using PatchReaderTest = DehackedTest;

struct AcceptedCase
{
    const char *name;
    std::string patch;
    const char *progress;  // a line the console must show
};

TEST_F(PatchReaderTest, AcceptedHeadersAndDirectivesReadTheFields)
{
    // One body for all the cases, so each header form must lead to the same text. It is also a
    // whole patch by itself in the headerless case, where "Cheat 0" must be kept as a section
    // line, or the God mode line would belong to no section.
    const std::string cheat = "Cheat 0\nGod mode = iddqd\n";
    const AcceptedCase cases[] = {
        {"3.0 header", "Patch File for DeHackEd v3.0\n" + cheat,
         "Detected text-based patch file from DEHACKED v3.0\n"},
        {"3.1 header", "Patch File for DeHackEd v3.1\n" + cheat,
         "Detected text-based patch file from DEHACKED v3.1\n"},
        {"header in capitals", "PATCH FILE FOR DEHACKED V3.1\n" + cheat,
         "Detected text-based patch file from DEHACKED v3.1\n"},
        {"Doom version 21", "Patch File for DeHackEd v3.0\nDoom version = 21\n" + cheat,
         "Detected text-based"},
        {"Doom version 2021", "Patch File for DeHackEd v3.0\nDoom version = 2021\n" + cheat,
         "Detected text-based"},
        {"patch format line", "Patch File for DeHackEd v3.0\nDoom version = 16\nPatch format = 5\n" + cheat,
         "Patch format 5, for DOOM EXE 1.666\n"},
        {"second patch format ignored",
         "Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 6\nPatch format = 9\n" + cheat,
         "Patch format 6, for DOOM EXE 1.9\n"},
        {"headerless BEX keeps its first line", cheat,
         "Missing header -- assuming text-based BEX patch !\n"},
        {"CR line ends", "Patch File for DeHackEd v3.0\rCheat 0\rGod mode = iddqd\r", "v3.0"},
        {"CR LF line ends", "Patch File for DeHackEd v3.0\r\nCheat 0\r\nGod mode = iddqd\r\n", "v3.0"},
        {"no final line end", "Patch File for DeHackEd v3.0\nCheat 0\nGod mode = iddqd", "v3.0"},
    };
    for (const AcceptedCase &c : cases)
    {
        // The console and warning checks below are about this case alone, so each patch needs a
        // conversion of its own.
        Restart();
        EXPECT_THAT(ConvertChanges(c.patch), ElementsAre(QueuedText{kDDFKindLanguages, kGodModeOnly}))
            << c.name;
        EXPECT_THAT(ConsoleText(), HasSubstr("*** DeHackEd -> MORV Conversion ***\n")) << c.name;
        EXPECT_THAT(ConsoleText(), HasSubstr(c.progress)) << c.name;
        EXPECT_THAT(Warnings(), IsEmpty()) << c.name;
    }
}

TEST_F(PatchReaderTest, ASecondPatchFormatLinePrintsNothing)
{
    ConvertChanges("Patch File for DeHackEd v3.0\nPatch format = 6\nPatch format = 5\n");
    const std::string console = ConsoleText();
    // Searching from the front and from the back gives the same position only when the text does
    // not occur a second time.
    EXPECT_EQ(console.find("Patch format"), console.rfind("Patch format"));
}

struct RejectedCase
{
    const char *name;
    // A std::string and not a char pointer, because one patch holds a NUL byte: built with its
    // length of 12, "Hello\0there\n" keeps what follows the NUL.
    std::string patch;
    const char *error;
};

TEST_F(PatchReaderTest, RejectedPatchesLeaveTheirReasonInTheErrorSlot)
{
    // The Doom version is shown as its last digit behind a point: 12 becomes V1.2, 5 becomes V0.5
    // and 22 becomes V2.2. 12 has a message of its own, since that version is known but its text
    // patches are not supported.
    const RejectedCase cases[] = {
        {"version 3.2", "Patch File for DeHackEd v3.2\n",
         "This patch file has an incorrect version number !\n[Version 3.2]\n"},
        {"version 1.9", "Patch File for DeHackEd v1.9\n",
         "This patch file has an incorrect version number !\n[Version 1.9]\n"},
        {"bad version string", "Patch File for DeHackEd v3x0\n",
         "Bad version string in DeHackEd patch file.\n[String 3x0 is not digit . digit]\n"},
        {"not a patch file", "Pizza recipe for everyone\n", "Not a DeHackEd patch file !\n"},
        {"NUL bytes near the start", std::string("Hello\0there\n", 12) + std::string(300, 'x'),
         "Not a DeHackEd patch file !\n"},
        {"Doom version 12", "Patch File for DeHackEd v3.0\nDoom version = 12\n",
         "Text patches for DOOM V1.2 are not supported.\n"},
        {"Doom version 5", "Patch File for DeHackEd v3.0\nDoom version = 5\n",
         "Unknown doom version found: V0.5\n"},
        {"Doom version 22", "Patch File for DeHackEd v3.0\nDoom version = 22\n",
         "Unknown doom version found: V2.2\n"},
        {"Doom version without value", "Patch File for DeHackEd v3.0\nDoom version 19\n",
         "Badly formed directive !\nLine 2: Doom version 19\n"},
        {"patch format 7", "Patch File for DeHackEd v3.0\nPatch format = 7\n",
         "Unknown dehacked patch format found: 7\n"},
    };
    for (const RejectedCase &c : cases)
    {
        // ReadResult hands the rejection back as a value, so the loop can go on. ConvertChanges
        // ends the program on such a patch, as the next test shows.
        const auto [result, error] = ReadResult(c.patch);
        EXPECT_EQ(result, kPatchRejected) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(DehackedTakeError(), "") << c.name;  // taken once
    }
}

TEST_F(PatchReaderTest, ARejectedPatchStopsTheProgramNamingIt)
{
    // EXPECT_EXIT runs the conversion in a child process and matches what it wrote to stderr, so
    // the exit does not end the test run.
    EXPECT_EXIT(ConvertChanges("Patch File for DeHackEd v3.2\n", "bad.deh"),
                ::testing::ExitedWithCode(1), HasSubstr("Failed to convert Dehacked file: bad.deh"));
}

TEST_F(PatchReaderTest, AnEmptyPatchIsAnEmptyBexPatch)
{
    // The things and RTS scripts lumps that every conversion writes come with their writers.
    EXPECT_THAT(ConvertChanges(""), IsEmpty());
    EXPECT_THAT(ConsoleText(), HasSubstr("Missing header -- assuming text-based BEX patch !\n"));
}

TEST_F(PatchReaderTest, LongLinesAreCutAt768Characters)
{
    // "GOTARMOR = " is 11 characters; the value keeps the rest of the first 768.
    const std::string prefix = "[STRINGS]\nGOTARMOR = ";
    // Takes the length of the whole GOTARMOR line, from which the 11 characters before the value
    // are subtracted. The texts and warnings are copied out, so a later call, which restarts the
    // conversion, does not disturb them.
    const auto convert = [&](int line_length)
    {
        Restart();
        const std::vector<QueuedText> queued =
            ConvertChanges(prefix + std::string(line_length - 11, 'x') + "\nGOTMEGA = next\n");
        const std::vector<std::string> warnings = Warnings();
        return std::make_pair(queued, warnings);
    };
    // Of 800 characters 768 are kept, which leaves 768 - 11 = 757 for the value. The 32 cut off
    // must vanish: GOTMEGA still has to be read as the next line, with no second warning.
    const auto [long_texts, long_warnings] = convert(800);
    EXPECT_THAT(long_warnings, ElementsAre("Dehacked: Warning - Truncating very long line (#2)."));
    ASSERT_EQ(long_texts.size(), 1u);
    EXPECT_EQ(long_texts[0].text, Languages("GotArmour = \"" + std::string(757, 'x') +
                                            "\";\nGotMegaArmour = \"next\";"));

    // The limit itself already counts as too long: 768 characters warn, and 767 are the most that
    // pass, with a value of 756.
    const auto [exact_texts, exact_warnings] = convert(768);
    EXPECT_THAT(exact_warnings, ElementsAre("Dehacked: Warning - Truncating very long line (#2)."));
    const auto [short_texts, short_warnings] = convert(767);
    EXPECT_THAT(short_warnings, IsEmpty());
    ASSERT_EQ(short_texts.size(), 1u);
    EXPECT_THAT(short_texts[0].text, HasSubstr(std::string(756, 'x') + "\";\nGotMegaArmour"));
}

TEST_F(PatchReaderTest, FieldLineProblemsWarnAndDropTheLine)
{
    ConvertChanges("Patch File for DeHackEd v3.0\n"
            "Cheat 0\n"
            "God mode =   \n"
            "= iddqd\n"
            "=\n"
            "no equal sign here\n"
            "Sound 1\n"
            "Value = loud\n"
            "Thing 0\n"
            "Height = 5\n"
            "Sound 109\n");
    EXPECT_THAT(Warnings(),
                ElementsAre("Dehacked: Warning - Line 3: No value after equal sign.",
                            "Dehacked: Warning - Line 4: No field name before equal sign.",
                            "Dehacked: Warning - Line 5: No field name before equal sign.",
                            "Dehacked: Warning - Ignoring line: no equal sign here",
                            "Dehacked: Warning - Line 8: unreadable Sound value: loud",
                            "Dehacked: Warning - Line 9: Illegal Thing number: 0.",
                            "Dehacked: Warning - Line 11: Illegal Sound number: 109."));
}

TEST_F(PatchReaderTest, ByteFFEndsTheLineAndHighBytesAreKept)
{
    // The literal is split after \xff because a hex escape takes in all hex digits that follow,
    // and d, e and f are such digits. The reader ends the line at that byte, so "def" becomes a
    // line of its own, one without an equal sign.
    const std::vector<QueuedText> queued =
        ConvertChanges("[STRINGS]\nGOTARMOR = abc\xff" "def\nGOTMEGA = caf\xe9 \xa0\x80\n");
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].text,
              Languages("GotArmour = \"abc\";\nGotMegaArmour = \"caf\xe9 \xa0\x80\";"));
    EXPECT_THAT(Warnings(), ElementsAre("Dehacked: Warning - Ignoring line: def"));
}

TEST_F(PatchReaderTest, PointerHeadersSelectTheFrameInParentheses)
{
    // The 3 after "Pointer" selects nothing; the object in the debug line is 17, the number in the
    // parentheses.
    ConvertChanges("Patch File for DeHackEd v3.0\nPointer 3 (Frame 17)\nCodep Frame = 5\n");
    EXPECT_THAT(DebugText(), HasSubstr("Section 6 Object 17 : <Codep Frame = 5>\n"));
}

TEST_F(PatchReaderTest, ParsSectionsWarnOnceAndTheirLinesAreIgnored)
{
    // The par lines have no equal sign, which elsewhere brings an "Ignoring line" warning for
    // each. Here the one warning for the section must stand for them all.
    ConvertChanges("[PARS]\npar 1 30\npar 2 75\n");
    EXPECT_THAT(Warnings(), ElementsAre("Dehacked: Warning - Ignoring BEX [PARS] section."));
}

TEST_F(PatchReaderTest, EveryChangedEntryIsWrittenWithoutAStageWarning)
{
    const std::vector<QueuedText> queued =
        ConvertChanges("Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 6\n"
                       "Thing 1 (Zombieman)\nHit points = 30\nThing 7\nSpeed = 20\n"
                       "Thing 9\nSpeed = 21\nWeapon 2\nAmmo per shot = 2\n",
                       "staged.deh");
    std::vector<int> kinds;
    for (const QueuedText &text : queued)
        kinds.push_back(text.kind);
    // ElementsAre fixes the order as well as the kinds, and the next check leans on that order:
    // queued[2] is the text of kind 1.
    EXPECT_THAT(kinds, ElementsAre(18, 17, 1, 13));
    EXPECT_THAT(queued[2].text, HasSubstr("[REVENANT_MISSILE]\n"));
    EXPECT_THAT(ConsoleText(), Not(HasSubstr("WARNING")));
}

TEST_F(PatchReaderTest, APatchWithoutSuchSectionsHasNoStageWarning)
{
    ConvertChanges("Cheat 0\nGod mode = iddqd\n");
    EXPECT_THAT(ConsoleText(), Not(HasSubstr("WARNING")));
}

TEST_F(PatchReaderTest, TextLinesNeedTwoLengthsTheFirstAtLeastTwo)
{
    // The six characters of "abcdef" are just what the lengths 1 and 5 ask for, so the first
    // length alone keeps the replacement from happening.
    ConvertChanges("Patch File for DeHackEd v3.0\nText 1 5\nabcdef\n");
    EXPECT_THAT(ConsoleText(), Not(HasSubstr("TEXT REPLACE")));
}

TEST_F(PatchReaderTest, TextLengthsThatCannotBeReadReplaceNothing)
{
    // Lengths are checked before any text is taken. Only the 9 bytes of "TROOPLAY" and its line
    // end are left when 100 and 100 are asked for. The sum of the two largest lengths, 4294967294,
    // does not fit a signed 32-bit number, and the pair must still be refused like any other that
    // is too long.
    const struct
    {
        const char *patch;
        const char *warning;
    } cases[] = {
        {"Patch File for DeHackEd v3.0\nText 4 -1\nTROOPLAY\n",
         "Dehacked: Warning - Line 2: bad Text length -1."},
        {"Patch File for DeHackEd v3.0\nText 100 100\nTROOPLAY\n",
         "Dehacked: Warning - Line 2: Text lengths 100 and 100 run past the end of the patch."},
        {"Patch File for DeHackEd v3.0\nText 2147483647 2147483647\nab\n",
         "Dehacked: Warning - Line 2: Text lengths 2147483647 and 2147483647 run past the end of "
         "the patch."},
    };
    for (const auto &c : cases)
    {
        Restart();
        EXPECT_THAT(ConvertChanges(c.patch), IsEmpty()) << c.patch;
        EXPECT_THAT(Warnings(), ElementsAre(c.warning));
        EXPECT_THAT(ConsoleText(), Not(HasSubstr("TEXT REPLACE")));
    }
}

TEST_F(PatchReaderTest, TheEndOfInputInsideLongTextsIsFatal)
{
    // Enough bytes are left, but a long line's cut part is not text.
    EXPECT_EXIT(ConvertChanges("Patch File for DeHackEd v3.0\nText 800 10\n" + std::string(1000, 'x')),
                ::testing::ExitedWithCode(1),
                HasSubstr("Dehacked: Error - End of file while reading Text replacement.\n"));
    // The backslash promises that the value goes on in the next line, and there is none.
    EXPECT_EXIT(ConvertChanges("[STRINGS]\nGOTARMOR = to be \\\n"), ::testing::ExitedWithCode(1),
                HasSubstr("Dehacked: Error - End of file while reading Bex String replacement.\n"));
    EXPECT_EXIT(ConvertChanges("[STRINGS]\n" + std::string(100, 'A') + " = x\n"),
                ::testing::ExitedWithCode(1),
                HasSubstr("Dehacked: Error - Bex string name too long !\nLine 2: "));
    std::string long_value = "[STRINGS]\nGOTARMOR = ";
    for (int i = 0; i < 3; i++)
        long_value += std::string(500, 'y') + "\\\n";
    EXPECT_EXIT(ConvertChanges(long_value + "end\n"), ::testing::ExitedWithCode(1),
                HasSubstr("Dehacked: Error - Bex String exceeds internal buffer length.\n"
                          "[> 1200 characters, starting on line 2]\n"));
    // 1201 is one more than the limit. The 1300 bytes cover both lengths, 1205 together, so the
    // patch is not turned down for running past its end.
    EXPECT_EXIT(ConvertChanges("Patch File for DeHackEd v3.0\nText 1201 4\n" + std::string(1300, 'z')),
                ::testing::ExitedWithCode(1),
                HasSubstr("Dehacked: Error - Text string exceeds internal buffer length.\n"
                          "[> 1200 characters, starting on line 3]\n"));
}

TEST_F(PatchReaderTest, TextPreviewsAreShortAndPrintable)
{
    // Leading blanks are dropped, and a text of blanks alone counts as empty. Double quotes turn
    // into single ones, a line end into a backslash and an n, and a tab into a question mark. A
    // run of one character shrinks to two, so "aaaaab" gives "aab". At most 28 characters are
    // shown: the text of 28 stays whole, the one of 31 gets 28 and three dots.
    const struct
    {
        const char *text;
        const char *preview;
    } cases[] = {
        {"", "<<EMPTY>>"},
        {"  \n ", "<<EMPTY>>"},
        {"  say \"hi\"\nnow", "say 'hi'\\nnow"},
        {"tab\there", "tab?here"},
        {"aaaaab", "aab"},
        {"0123456789012345678901234567890", "0123456789012345678901234567..."},
        {"0123456789012345678901234567", "0123456789012345678901234567"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MakeTextPreview(c.text), c.preview) << c.text;
    // The lengths split the line into "nothing", the text to look for, and "new", its replacement.
    // The warning shows the preview of the first.
    ConvertChanges("Patch File for DeHackEd v3.0\nText 7 3\nnothingnew\n");
    EXPECT_THAT(Warnings(), ElementsAre("Dehacked: Warning - Cannot match text: \"nothing\""));
}
}  // namespace
