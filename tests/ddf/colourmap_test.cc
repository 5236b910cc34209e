// Colourmaps: entry rules, specials, removal of entries without a source, and the raw lump
// conversion.

#include "ddf/colourmap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ddf/sources.h"
#include "ddf_test_support.h"

using ::testing::HasSubstr;

namespace
{
// The colourmap list and the queue of translated sources are both global, so both are emptied
// around each test.
class ColourmapTest : public DDFTest
{
protected:
    void SetUp() override
    {
        DDFTest::SetUp();
        DDFColmapInit();
        ddf_sources.clear();
    }
    void TearDown() override
    {
        DDFColmapInit();
        ddf_sources.clear();
        DDFTest::TearDown();
    }
};

TEST_F(ColourmapTest, RawLumpsBecomeColmapText)
{
    struct Case
    {
        const char *name;
        int size;
        const char *path;
        // Minus one means that there is no lump index. Zero is a real index, as the second row
        // shows.
        int lump;
        const char *text;
    };
    // The length is the size divided by 256, rounded down and capped at 32: 8704 bytes would be 34
    // maps and gives 32, while 8191 falls one byte short of 32 and gives 31. The source is written
    // as an index, as a pack path when there is one, or as the lump name when there is neither. In
    // the last row quotes and backslashes in the path gain a backslash, so that the text can be
    // read back.
    const Case cases[] = {
        {"WATERMAP", 8704, nullptr, 12,
         "<COLOURMAPS>\n\n[WATERMAP]\nlump_index = 12;\nstart  = 0;\nlength = 32;\n"},
        {"FOGMAP", 8191, nullptr, 0,
         "<COLOURMAPS>\n\n[FOGMAP]\nlump_index = 0;\nstart  = 0;\nlength = 31;\n"},
        {"REDMAP", 256, nullptr, -1,
         "<COLOURMAPS>\n\n[REDMAP]\nlump   = \"REDMAP\";\nstart  = 0;\nlength = 1;\n"},
        {"BLUE", 512, "colormaps/blue.cmp", -1,
         "<COLOURMAPS>\n\n[BLUE]\npack   = \"colormaps/blue.cmp\";\nstart  = 0;\nlength = 2;\n"},
        {"Q", 256, "odd \"dir\\\"/q.cmp", -1,
         "<COLOURMAPS>\n\n[Q]\npack   = \"odd \\\"dir\\\\\\\"/q.cmp\";\nstart  = 0;\nlength = "
         "1;\n"},
    };
    for (const Case &c : cases)
    {
        std::string text;
        ASSERT_TRUE(DDFConvertColourmapLump(c.name, c.size, c.path, c.lump, text)) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }

    // The translated texts are queued under the path, else the name, and read back.
    for (const Case &c : cases)
        DDFTranslateColourmapLump(c.name, c.size, c.path, c.lump);
    // Checked fatally before the entries are indexed.
    ASSERT_EQ(ddf_sources.size(), 5u);
    EXPECT_EQ(ddf_sources[0].kind, kDDFKindColourMaps);
    EXPECT_EQ(ddf_sources[0].source, "WATERMAP");
    EXPECT_EQ(ddf_sources[3].source, "colormaps/blue.cmp");
    // Runs the queued texts through the real parser, which proves that the generated text is valid
    // and that the escaped path comes back unchanged.
    DDFParseAllSources();
    ASSERT_EQ(colourmaps.Count(), 5);
    EXPECT_EQ(colourmaps.FindByName("WATERMAP")->lump_index_, 12);
    EXPECT_EQ(colourmaps.FindByName("WATERMAP")->length_, 32);
    EXPECT_EQ(colourmaps.FindByName("REDMAP")->lump_, "REDMAP");
    EXPECT_EQ(colourmaps.FindByName("BLUE")->pack_name_, "colormaps/blue.cmp");
    EXPECT_EQ(colourmaps.FindByName("Q")->pack_name_, "odd \"dir\\\"/q.cmp");
}

TEST_F(ColourmapTest, SmallOrUnwritableLumpsAreRefused)
{
    // The captured text keeps growing through the test. Each message names a different lump or
    // path, so an earlier one cannot satisfy a later check.
    ConsoleCapture console;
    DDFTranslateColourmapLump("TINY", 255, nullptr, 3);
    EXPECT_THAT(console.Text(), HasSubstr("WAD Colourmap 'TINY' too small (255 < 256)"));
    DDFTranslateColourmapLump("BAD]MAP", 512, nullptr, 4);
    EXPECT_THAT(console.Text(), HasSubstr("Colourmap 'BAD]MAP' skipped"));
    DDFTranslateColourmapLump("my map", 512, "colormaps/my map.cmp", -1);
    EXPECT_THAT(console.Text(), HasSubstr("Colourmap 'colormaps/my map.cmp' skipped"));
    // The newline in the path is expected as a question mark, which keeps the message on one line.
    DDFTranslateColourmapLump("OK", 512, "a\nb.cmp", -1);
    EXPECT_THAT(console.Text(), HasSubstr("Colourmap 'a?b.cmp' skipped"));
    DDFTranslateColourmapLump("OK", 512, "x/#define.cmp", -1);
    EXPECT_THAT(console.Text(), HasSubstr("Colourmap 'x/#define.cmp' skipped"));
    // A refused lump must leave nothing in the queue, not even a partial text.
    EXPECT_TRUE(ddf_sources.empty());
}

TEST_F(ColourmapTest, TextNamesWhitenAndSpecialsSetOrClear)
{
    // Names that begin with TEXT get the whiten flag by themselves, in either case of letters. A
    // special with the NO_ prefix works against its plain form: FLASH takes back the NO_FLASH set
    // before it in LIT, and NO_WHITEN removes the automatic flag from TEXTGREY.
    DDFReadColourmaps(
        "<COLOURMAPS>"
        "[TEXTRED] GL_COLOUR = #FF0000;"
        "[textblue] GL_COLOUR = #0000FF;"
        "[PLAIN] GL_COLOUR = #00FF00; SPECIAL = NO_FLASH; SPECIAL = SKY;"
        "[LIT] GL_COLOUR = #00FF00; SPECIAL = NO_FLASH; SPECIAL = FLASH;"
        "[TEXTGREY] GL_COLOUR = #808080; SPECIAL = NO_WHITEN;");
    EXPECT_EQ(colourmaps.FindByName("TEXTRED")->special_, kColourSpecialWhiten);
    EXPECT_EQ(colourmaps.FindByName("TEXTBLUE")->special_, kColourSpecialWhiten);
    EXPECT_EQ(colourmaps.FindByName("PLAIN")->special_, kColourSpecialNoFlash);
    EXPECT_EQ(colourmaps.FindByName("LIT")->special_, 0);
    EXPECT_EQ(colourmaps.FindByName("TEXTGREY")->special_, 0);
    // The three colour bytes are stored with a fourth byte of FF.
    EXPECT_EQ(colourmaps.FindByName("TEXTRED")->gl_color_, 0xFF0000FFu);

    ConsoleCapture console;
    DDFReadColourmaps(
        "<COLOURMAPS>[X] GL_COLOUR = #010101; SPECIAL = GLOW; PRIORITY = 3;"
        "SHADE = 1;");
    EXPECT_THAT(console.Text(), HasSubstr("DDFColmapGetSpecial: Unknown Special: GLOW"));
    EXPECT_THAT(console.Text(), HasSubstr("Unknown colmap.ddf command: SHADE"));
    // PRIORITY is accepted without a message, although GLOW and SHADE in the same entry are both
    // reported.
    EXPECT_THAT(console.Text(), ::testing::Not(HasSubstr("PRIORITY")));
}

TEST_F(ColourmapTest, FinishCorrectsStartAndLength)
{
    ConsoleCapture console;
    // A gives a negative start and no length, so its start becomes 0 and its length of 0 becomes
    // 1, each with a warning that quotes the old value. B shows that lump index 0 counts as a
    // source and that a valid length is left alone.
    DDFReadColourmaps(
        "<COLOURMAPS>[A] LUMP = COLORMAP; START = -2;"
        "[B] LUMP_INDEX = 0; LENGTH = 4;");
    const Colourmap *a = colourmaps.FindByName("A");
    EXPECT_EQ(a->start_, 0);
    EXPECT_EQ(a->length_, 1);
    EXPECT_THAT(console.Text(), HasSubstr("Bad START value for colmap: -2"));
    EXPECT_THAT(console.Text(), HasSubstr("Bad LENGTH value for colmap: 0"));
    EXPECT_EQ(colourmaps.FindByName("B")->length_, 4);
}

TEST_F(ColourmapTest, EntryWithoutSourceRemovesEveryEntryOfItsName)
{
    DDFReadColourmaps(
        "<COLOURMAPS>[GONE] LUMP = COLORMAP; LENGTH = 1; [KEPT] LUMP = X;"
        "LENGTH = 2;");
    ASSERT_NE(colourmaps.FindByName("GONE"), nullptr);
    ConsoleCapture console;
    // The second GONE has no source of its own. It takes the valid entry read earlier with it, and
    // reading then goes on with LATER.
    DDFReadColourmaps("<COLOURMAPS>[GONE] START = 2; [LATER] GL_COLOUR = #101010;");
    EXPECT_THAT(console.Text(),
                HasSubstr("Colourmap entry missing LUMP, PACK, LUMP_INDEX or GL_COLOUR."));
    EXPECT_EQ(colourmaps.FindByName("GONE"), nullptr);
    // KEPT and LATER are left.
    EXPECT_EQ(colourmaps.Count(), 2);
    EXPECT_NE(colourmaps.FindByName("KEPT"), nullptr);
    EXPECT_NE(colourmaps.FindByName("LATER"), nullptr);
}

TEST_F(ColourmapTest, ExtensionLookupAndClearAll)
{
    DDFReadColourmaps("<COLOURMAPS>[A] LUMP = COLORMAP; LENGTH = 3;");
    Colourmap *a = colourmaps.FindByName("A");
    // An entry name with ++ changes the existing object in place: the length of 3 stays and the
    // pointer taken before remains usable.
    DDFReadColourmaps("<COLOURMAPS>[++A] START = 1;");
    EXPECT_EQ(a->length_, 3);
    EXPECT_EQ(a->start_, 1);
    EXPECT_EXIT(DDFReadColourmaps("<COLOURMAPS>[++B] START = 1;"), ::testing::ExitedWithCode(1),
                HasSubstr("Unknown colormap to extend: B"));

    const Colourmap *found = nullptr;
    DDFMainGetColourmap("a", &found);
    EXPECT_EQ(found, a);
    EXPECT_EXIT(DDFMainGetColourmap("NOPE", &found), ::testing::ExitedWithCode(1),
                HasSubstr("DDFMainGetColourmap: No such colourmap 'NOPE'"));

    ConsoleCapture console;
    DDFReadColourmaps("<COLOURMAPS>\n#CLEARALL\n[C] GL_COLOUR = #000000;");
    EXPECT_THAT(console.Text(), HasSubstr("Ignoring #CLEARALL in colormap.ddf"));
    // A and C. The clear was ignored, and the failed extension of B happened in the child process
    // of the exit check, so it left nothing here.
    EXPECT_EQ(colourmaps.Count(), 2);
}
}  // namespace
