// Texts and cheats: the tables, the ways a patch replaces them and the languages lump,
// as goldens written by hand.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "ddf/kinds.h"
#include "dehacked/deh_text.h"
#include "dehacked_fixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace
{
// Patches are converted from text in memory and judged by the one lump that matters here, so most
// tests compare the complete languages text, blank lines included.
class TextsTest : public DehackedTest
{
protected:
    // The languages lump of a patch; "" when none was queued.
    std::string LanguagesOf(const std::string &patch)
    {
        // Lumps of other kinds are passed over, and the first languages lump ends the search.
        for (const QueuedText &queued : ConvertChanges(patch))
        {
            if (queued.kind == kDDFKindLanguages)
                return queued.text;
        }
        return std::string();
    }
};

// Finds a row by its exact mnemonic, case included, and returns -1 when there is none. Callers use
// the result directly as an index, so they must pass a name the table holds.
int FindRow(const char *mnemonic)
{
    for (int row = 0; row < kTotalTextRows; row++)
    {
        if (std::strcmp(dehacked_text_table[row].mnemonic, mnemonic) == 0)
            return row;
    }
    return -1;
}

TEST(TextTables, HoldEveryMnemonicOnceAndTheBinaryNumbersInRange)
{
    std::set<std::string> mnemonics;
    int numbered = 0;
    for (const DehackedTextRow &row : dehacked_text_table)
    {
        // Insert reports false for a name already in the set, which is how a duplicate is caught.
        EXPECT_TRUE(mnemonics.insert(row.mnemonic).second) << row.mnemonic;
        EXPECT_GT(std::strlen(row.text), 0u) << row.mnemonic;
        // A row with -1 has no binary number and is left out of both the range check and the
        // count.
        if (row.binary_number != -1)
        {
            numbered++;
            EXPECT_GE(row.binary_number, 111) << row.mnemonic;
            EXPECT_LE(row.binary_number, 691) << row.mnemonic;
        }
    }
    // The count guards against a number lost or added by accident; it must change along with the
    // table.
    EXPECT_EQ(numbered, 191);
    // A few texts a Text replacement must match whole.
    EXPECT_STREQ(dehacked_text_table[FindRow("GOTARMOR")].text, "Picked up the armor.");
    EXPECT_STREQ(dehacked_text_table[FindRow("HUSTR_1")].text, "level 1: entryway");
    EXPECT_STREQ(dehacked_text_table[FindRow("HUSTR_E1M1")].text, "E1M1: Hangar");
    EXPECT_STREQ(dehacked_text_table[FindRow("STSTR_DQDON")].text, "Degreelessness Mode On");
}

TEST(CheatTable, TheFieldsInTableOrderWithTheCodesTheyReplace)
{
    // The loop below runs over kTotalCheatRows, so this list needs one name for every row of the
    // table, in the same order.
    const char *const fields[] = {"BEHOLD menu", "Auto-map", "Invisibility", "Lite-Amp Goggles",
                                  "Radiation Suit", "Berserk", "Invincibility", "Chainsaw",
                                  "Level Warp", "No Clipping 2", "God mode", "Map cheat", "Ammo",
                                  "Ammo & Keys", "Change music", "Player Position",
                                  "No Clipping 1"};
    for (int row = 0; row < kTotalCheatRows; row++)
        EXPECT_STREQ(dehacked_cheat_table[row].field_name, fields[row]);
    // The two clipping fields are easily swapped: "No Clipping 2" in row 9 holds idclip, and "No
    // Clipping 1" in row 16 holds idspispopd.
    EXPECT_STREQ(dehacked_cheat_table[9].text, "idclip");
    EXPECT_STREQ(dehacked_cheat_table[16].text, "idspispopd");
}

TEST_F(TextsTest, AValueOfTwoLinesIsWrittenAsTwoQuotedPieces)
{
    // The patch holds a backslash and an n, not a real line break. The value is split after that
    // pair, and the second piece goes on its own indented line.
    EXPECT_EQ(LanguagesOf("[STRINGS]\nGOTARMOR = Armour on\\nnow!\n"),
              "<LANGUAGES>\n\n[ENGLISH]\nGotArmour = \"Armour on\\n\"\n  \"now!\";\n\n\n");
}

TEST_F(TextsTest, BexStringsContinueAfterABackslashPastCommentLines)
{
    // A backslash at the end of a line joins the next one: the comment between is skipped and the
    // indent before "on" dropped. The second backslash meets an empty line and adds nothing.
    // Inside a line, as in "Mega\zone", a backslash is an ordinary character.
    EXPECT_EQ(LanguagesOf("[STRINGS]\nGOTARMOR = Armour \\\n# a comment\n    on\\\n\n"
                          "GOTMEGA = Mega\\zone\n"),
              "<LANGUAGES>\n\n[ENGLISH]\nGotArmour = \"Armour on\";\n"
              "GotMegaArmour = \"Mega\\zone\";\n\n\n");
}

TEST_F(TextsTest, SharedEntryNamesAreWrittenInTableOrder)
{
    // Both mnemonics write an entry called Notice. The patch gives X_NODIST1 first, yet X_MODIFIED
    // is written first, so the table and not the patch sets the order.
    EXPECT_EQ(LanguagesOf("[STRINGS]\nX_NODIST1 = second\nX_MODIFIED = first\n"),
              "<LANGUAGES>\n\n[ENGLISH]\nNotice = \"first\";\nNotice = \"second\";\n\n\n");
}

TEST_F(TextsTest, QuotesAreEscapedAndTheLastValueOfAMnemonicCounts)
{
    EXPECT_EQ(LanguagesOf("[STRINGS]\nGOTARMOR = old\nGOTARMOR = a \"new\" one\n"),
              "<LANGUAGES>\n\n[ENGLISH]\nGotArmour = \"a \\\"new\\\" one\";\n\n\n");
}

TEST_F(TextsTest, ThePublishedRedSkullNameIsTheTablesOne)
{
    // Two published spellings, one of them in small letters, and the table's own must all reach
    // the same entry without a warning.
    for (const char *line : {"GOTREDSKULL = Red!\n", "gotredskull = Red!\n", "GOTREDSKUL = Red!\n"})
    {
        SCOPED_TRACE(line);
        Restart();
        EXPECT_EQ(LanguagesOf(std::string("[STRINGS]\n") + line),
                  "<LANGUAGES>\n\n[ENGLISH]\nGotRedSkull = \"Red!\";\n\n\n");
        EXPECT_THAT(Warnings(), IsEmpty());
    }
    // Both spellings name one text: the later line counts.
    EXPECT_EQ(LanguagesOf("[STRINGS]\nGOTREDSKULL = first\nGOTREDSKUL = second\n"),
              "<LANGUAGES>\n\n[ENGLISH]\nGotRedSkull = \"second\";\n\n\n");
}

TEST_F(TextsTest, UnknownMnemonicsWarnAndWriteNothing)
{
    EXPECT_EQ(LanguagesOf("[STRINGS]\nSTARTUP5 = hello\n"), "");
    EXPECT_THAT(Warnings(),
                ElementsAre("Dehacked: Warning - Line 2: unknown BEX string name: STARTUP5"));
}

TEST_F(TextsTest, TextReplacementsKeepTheServedLengthPlusFour)
{
    // "Picked up the armor." has 20 characters; the new text has 30.
    const std::string patch = "Patch File for DeHackEd v3.0\nText 20 30\n"
                              "Picked up the armor.You got some armour, my friend\n";
    // The limit is 20 + 4 = 24 characters, which cuts the new text just after "my " and keeps the
    // closing space.
    EXPECT_EQ(LanguagesOf(patch),
              "<LANGUAGES>\n\n[ENGLISH]\nGotArmour = \"You got some armour, my \";\n\n\n");
    // The console shows the new text in full, before it is cut.
    EXPECT_THAT(ConsoleText(), ::testing::HasSubstr("TEXT REPLACE: 20 30\n"
                                                    "- Before <Picked up the armor.>\n"
                                                    "- After  <You got some armour, my friend>\n"));
}

TEST_F(TextsTest, TextReplacementsSpanLinesAndIgnoreCase)
{
    // The line break inside the old text counts as one character.
    const std::string patch = "Patch File for DeHackEd v3.0\nText 46 10\n"
                              "ARE YOU SURE YOU WANT TO\nQUIT THIS GREAT GAME?Leave now?\n";
    // The old text is 24 + 1 + 21 = 46 characters long. The ten characters after it are the new
    // text, well within the limit.
    EXPECT_EQ(LanguagesOf(patch), "<LANGUAGES>\n\n[ENGLISH]\nQuitMsg = \"Leave now?\";\n\n\n");
}

TEST_F(TextsTest, CheatsAreCutToTheServedCodeAndWriteOneBlankLine)
{
    // Each code is cut to the length of the one it replaces: iddqdxyz to five letters, and
    // idspispopd to six because its row holds idclip. Entries come in table order, rows 9, 10 and
    // 16, and the unknown field does not stop the others.
    EXPECT_EQ(LanguagesOf("Patch File for DeHackEd v3.0\nCheat 0\nGod mode = iddqdxyz\n"
                          "No Clipping 1 = idclip\nNo Clipping 2 = idspispopd\nFly = idfly\n"),
              "<LANGUAGES>\n\n[ENGLISH]\njomtra = \"idspis\";\nvelkt = \"iddqd\";\n"
              "karnouvelf = \"idclip\";\n\n");
    EXPECT_THAT(Warnings(), ElementsAre("Dehacked: Warning - UNKNOWN CHEAT FIELD: Fly"));
}

TEST_F(TextsTest, TextsComeBeforeCheats)
{
    EXPECT_EQ(LanguagesOf("Cheat 0\nAmmo = idgimme\n[STRINGS]\nHUSTR_1 = level 1: the start\n"),
              "<LANGUAGES>\n\n[ENGLISH]\nMap01Desc = \"level 1: the start\";\n\n"
              "zetl = \"idgi\";\n\n");
}

TEST_F(TextsTest, BinaryTextNumbersReplaceUnlessTheTextIsTheServedOne)
{
    // Number 425 belongs to GOTARMOR. A text that differs from the served one only in case counts
    // as no change, so no replacement is stored.
    ReplaceTextByNumber(425, "picked up the armor.");  // the served text, other case
    EXPECT_EQ(TextReplacement(FindRow("GOTARMOR")), nullptr);
    ReplaceTextByNumber(425, "Armour! Armour! Armour! Armour!");
    // Must stop the test on null, because the next check reads through the pointer.
    ASSERT_NE(TextReplacement(FindRow("GOTARMOR")), nullptr);
    // The 31 characters are cut to 20 + 4 = 24, which is three times "Armour! " with its space.
    EXPECT_EQ(*TextReplacement(FindRow("GOTARMOR")), "Armour! Armour! Armour! ");
    // A number that no row has must simply be passed over.
    ReplaceTextByNumber(9999, "nothing");
    FreeTextReplacements();
    EXPECT_EQ(TextReplacement(FindRow("GOTARMOR")), nullptr);
}

TEST_F(TextsTest, EmptyReplacementsAreRefused)
{
    EXPECT_FALSE(ReplaceTextByText("Picked up the armor.", ""));
    EXPECT_FALSE(ReplaceTextByMnemonic("GOTARMOR", ""));
    EXPECT_FALSE(ReplaceTextByMnemonic("NOSUCHNAME", "x"));
    EXPECT_TRUE(ReplaceTextByMnemonic("gotarmor", "x"));
    // The "x" accepted just above has to go, or the conversion below would write it and the lump
    // list would not be empty.
    FreeTextReplacements();
    EXPECT_THAT(ConvertChanges("[STRINGS]\n"), IsEmpty());
}
}  // namespace
