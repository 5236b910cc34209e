// Animations: the anims.ddf rules and the ANIMATED lump conversion, byte for byte.

#include "ddf/animation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ddf/sources.h"
#include "ddf_test_support.h"
#include "lump_fixture.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace
{
// Keeps each test apart from the others by emptying animdefs and the ddf_sources queue, both
// global, before and after it. The tests come at animations from two sides: DDFReadAnims parses
// text at once, while an ANIMATED lump is converted to the same kind of text, queued in
// ddf_sources and turned into definitions only when DDFParseAllSources runs.
class AnimationTest : public DDFTest
{
protected:
    void SetUp() override
    {
        // The base class sets up first and is taken down last, so the animation state is cleared
        // while the base fixture is in place.
        DDFTest::SetUp();
        DDFAnimInit();
        ddf_sources.clear();
    }
    void TearDown() override
    {
        DDFAnimInit();
        ddf_sources.clear();
        DDFTest::TearDown();
    }
};

TEST_F(AnimationTest, AnimatedLumpBecomesExactText)
{
    std::vector<uint8_t> lump;
    // The last frame's name comes before the first frame's, as in the lump record, so SLADRIP3 is
    // the end of this animation.
    AppendAnimatedRecord(lump, 1, "SLADRIP3", "SLADRIP1", 8);
    // The speed sent is 65544, of which only the low 16 bits count, giving 8T.
    AppendAnimatedRecord(lump, 0, "NUKAGE3", "NUKAGE1", 1 * 65536 + 8);  // high bits ignored
    // The type is 3, and 3 & 1 = 1 makes it a texture. A speed of 0 is written as 1T.
    AppendAnimatedRecord(lump, 3, "BFALL4", "BFALL1", 0);                // bit 0: texture
    AppendAnimatedRecord(lump, 0, "", "EMPTY1", 8);                      // skipped
    AppendAnimatedRecord(lump, -1, "", "", 0);                           // the end
    AppendAnimatedRecord(lump, 0, "AFTER2", "AFTER1", 8);                // never read

    std::string text;
    ASSERT_TRUE(DDFConvertAnimatedLump(lump.data(), lump.size(), text));
    // Compared byte for byte, down to the two spaces after type in the FLAT entry and the single
    // one in the TEXTURE entries.
    EXPECT_EQ(text,
              "<ANIMATIONS>\n\n"
              "[SLADRIP1]\ntype = TEXTURE;\nfirst = \"SLADRIP1\";\nlast  = \"SLADRIP3\";\n"
              "speed = 8T;\n\n"
              "[NUKAGE1]\ntype  = FLAT;\nfirst = \"NUKAGE1\";\nlast  = \"NUKAGE3\";\n"
              "speed = 8T;\n\n"
              "[BFALL1]\ntype = TEXTURE;\nfirst = \"BFALL1\";\nlast  = \"BFALL4\";\n"
              "speed = 1T;\n\n");
}

// A record takes 23 bytes, and a partial record at the end is ignored: 46 bytes hold two, 45 only
// one. With 22 bytes there is no whole record and the conversion reports failure. No end record is
// needed, as the size alone stops the reading.
TEST_F(AnimationTest, RecordCountFollowsLumpSize)
{
    std::vector<uint8_t> lump;
    AppendAnimatedRecord(lump, 0, "A3", "A1", 8);
    AppendAnimatedRecord(lump, 0, "B3", "B1", 8);
    struct Case
    {
        size_t size;
        int entries;
        bool converted;
    };
    const Case cases[] = {{46, 2, true}, {45, 1, true}, {23, 1, true}, {22, 0, false}};
    for (const Case &c : cases)
    {
        std::string text;
        EXPECT_EQ(DDFConvertAnimatedLump(lump.data(), c.size, text), c.converted) << c.size;
        int entries = 0;
        // Each entry's header opens a line, so counting line breaks followed by a bracket counts
        // entries. The search resumes one past the last hit, or it would find the same one for
        // ever.
        for (size_t at = text.find("\n["); at != std::string::npos; at = text.find("\n[", at + 1))
            entries++;
        EXPECT_EQ(entries, c.entries) << c.size;
    }
}

TEST_F(AnimationTest, NamesOutsideTheLumpNameSetAreSkippedWithAWarning)
{
    std::vector<uint8_t> lump;
    // The quote and the bracket have meaning in the generated DDF text, so a name that holds them
    // cannot be written into it.
    AppendAnimatedRecord(lump, 1, "BAD\"]X", "BAD1", 8);
    AppendAnimatedRecord(lump, 1, "W-2", "W-1", 8);
    // The length is passed so that exactly three bytes are taken. The byte above 127 is shown as a
    // question mark in the warning.
    AppendAnimatedRecord(lump, 1, std::string("HI\xC8", 3), "HI1", 8);
    AppendAnimatedRecord(lump, 1, "OK_3", "OK_1", 8);
    ConsoleCapture console;
    DDFTranslateAnimatedLump(lump.data(), lump.size());
    EXPECT_THAT(console.Text(), HasSubstr("ANIMATED lump: skipping animation 'BAD1' : 'BAD\"]X'"));
    EXPECT_THAT(console.Text(), HasSubstr("skipping animation 'W-1' : 'W-2'"));
    EXPECT_THAT(console.Text(), HasSubstr("skipping animation 'HI1' : 'HI?'"));

    // Only the accepted record reaches the queued text; the three bad ones are dropped one by one
    // without giving up the lump.
    ASSERT_EQ(ddf_sources.size(), 1u);
    EXPECT_EQ(ddf_sources[0].kind, kDDFKindAnims);
    EXPECT_EQ(ddf_sources[0].source, "Boom ANIMATED lump");
    DDFParseAllSources();
    ASSERT_EQ(animdefs.Count(), 1);
    EXPECT_EQ(animdefs.At(0)->name, "OK_1");
    EXPECT_EQ(animdefs.At(0)->end_name, "OK_3");
}

TEST_F(AnimationTest, TooSmallLumpQueuesNothing)
{
    // 22 bytes are one short of a record, so not even an empty source may be queued.
    const std::vector<uint8_t> lump(22, 1);
    DDFTranslateAnimatedLump(lump.data(), lump.size());
    EXPECT_TRUE(ddf_sources.empty());
}

TEST_F(AnimationTest, EntriesResetOrExtend)
{
    DDFReadAnims("<ANIMATIONS>[ROCKS] TYPE = FLAT; FIRST = ROCK1; LAST = ROCK4; SPEED = 4T;");
    const AnimationDefinition *rocks = animdefs.Lookup("rocks");
    ASSERT_NE(rocks, nullptr);
    EXPECT_EQ(rocks->type, kAnimTypeFlat);
    EXPECT_EQ(rocks->speed, 4);

    // The ++ form changes just what it names: speed becomes 6, while type and first frame stay.
    // The record is also the same object, so pointers to it remain valid.
    DDFReadAnims("<ANIMATIONS>[++ROCKS] SPEED = 6T;");
    EXPECT_EQ(animdefs.Lookup("ROCKS"), rocks);
    EXPECT_EQ(rocks->type, kAnimTypeFlat);
    EXPECT_EQ(rocks->start_name, "ROCK1");
    EXPECT_EQ(rocks->speed, 6);

    // Without ++ the existing record is reused but first put back to its defaults, which is why
    // the type returns to texture and the first frame's name is empty.
    DDFReadAnims("<ANIMATIONS>[ROCKS] SEQUENCE = R1, R2, R3;");
    EXPECT_EQ(animdefs.Count(), 1);
    EXPECT_EQ(rocks->type, kAnimTypeTexture);
    EXPECT_EQ(rocks->start_name, "");
    EXPECT_EQ(rocks->speed, kAnimationDefaultSpeed);
    EXPECT_THAT(rocks->pics, ElementsAre("R1", "R2", "R3"));

    EXPECT_EXIT(DDFReadAnims("<ANIMATIONS>[++LAVA] SPEED = 4T;"), ::testing::ExitedWithCode(1),
                HasSubstr("Unknown animdef to extend: LAVA"));
}

TEST_F(AnimationTest, ProblemsAreCorrected)
{
    ConsoleCapture console;
    // Each of these mistakes gives a warning and reading goes on. An unknown type ends as FLAT,
    // although an entry with no TYPE at all is a texture.
    DDFReadAnims("<ANIMATIONS>[A] TYPE = WALL; FIRST = A1; LAST = A2; SPEED = 0; COLOUR = 1;");
    const AnimationDefinition *a = animdefs.Lookup("A");
    EXPECT_EQ(a->type, kAnimTypeFlat);
    EXPECT_EQ(a->speed, kAnimationDefaultSpeed);
    EXPECT_THAT(console.Text(), HasSubstr("Unknown animation type: WALL"));
    EXPECT_THAT(console.Text(), HasSubstr("Bad TICS value for anim: 0"));
    EXPECT_THAT(console.Text(), HasSubstr("Unknown anims.ddf command: COLOUR"));
}

TEST_F(AnimationTest, MissingSequenceIsFatal)
{
    // FIRST alone is not enough: an entry needs FIRST and LAST together, or a SEQUENCE.
    EXPECT_EXIT(DDFReadAnims("<ANIMATIONS>[A] FIRST = A1;"), ::testing::ExitedWithCode(1),
                HasSubstr("Missing animation sequence."));
    EXPECT_EXIT(DDFReadAnims("<ANIMATIONS>[A] TYPE = GRAPHIC; FIRST = A1; LAST = A2;"),
                ::testing::ExitedWithCode(1),
                HasSubstr("TYPE=GRAPHIC animations must use the SEQUENCE command."));
}

TEST_F(AnimationTest, ClearAllEmptiesTheList)
{
    DDFReadAnims("<ANIMATIONS>[A] SEQUENCE = A1;");
    // The directive stands on a line of its own. It removes A, which an earlier read had defined,
    // and B then becomes the first entry.
    DDFReadAnims("<ANIMATIONS>\n#CLEARALL\n[B] SEQUENCE = B1;");
    ASSERT_EQ(animdefs.Count(), 1);
    EXPECT_EQ(animdefs.At(0)->name, "B");
}
}  // namespace
