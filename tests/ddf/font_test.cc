// Fonts: PATCHES ranges, the finish checks per type, TrueType smoothing, sizes and lookups.

#include "ddf/font.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "ddf_test_support.h"

using ::testing::HasSubstr;

namespace
{
// Each test feeds short fonts.ddf texts to DDFReadFonts and then inspects what landed in the
// global font_definitions, or expects the read to end the program with a given message. Entries
// stay in that list from one read to the next inside a test, which is how redefinition and
// extension are exercised. The list is reset around each test, so none sees another's fonts. Fatal
// cases run in the child process of a death test and leave the parent's list as it was. Patch
// lists are compared through a helper that copies the linked nodes into a vector.
class FontTest : public DDFTest
{
protected:
    void SetUp() override
    {
        DDFTest::SetUp();
        DDFFontInit();
    }
    void TearDown() override
    {
        // The font list is global and outlives the fixture, so it is reset here as well; the base
        // fixture goes down last, in the reverse of the set-up order.
        DDFFontInit();
        DDFTest::TearDown();
    }

    // A plain copy of one patch node without its link. The equality operator is what lets
    // EXPECT_EQ compare whole vectors of them.
    struct Range
    {
        int32_t char1;
        int32_t char2;
        std::string patch;
        bool operator==(const Range &other) const
        {
            return char1 == other.char1 && char2 == other.char2 && patch == other.patch;
        }
    };
    // Follows the links from the head, so the result is in list order: the patch written last in
    // the text comes first. A font without patches gives an empty vector.
    static std::vector<Range> Ranges(const FontDefinition *font)
    {
        std::vector<Range> ranges;
        for (const FontPatch *patch = font->patches_; patch != nullptr; patch = patch->next)
            ranges.push_back({patch->char1, patch->char2, patch->patch_name_});
        return ranges;
    }
};

TEST_F(FontTest, PatchRangesInEveryForm)
{
    struct Case
    {
        const char *patches;
        std::vector<Range> expected;  // newest first
    };
    // Numbers and characters may be mixed in one range: in (48:Z) the 48 is taken as a code and Z
    // as its ASCII code 90, giving 48 to 90.
    const Case cases[] = {
        {"STCFN033(33), STCFN065(65:90)", {{65, 90, "STCFN065"}, {33, 33, "STCFN033"}}},
        {"FONTA(A:Z)", {{65, 90, "FONTA"}}},
        {"DIGIT5(5)", {{53, 53, "DIGIT5"}}},  // one digit is a character
        {"COLON(:)", {{58, 58, "COLON"}}},    // a lone ':' is the character itself
        {"MIX(48:Z)", {{48, 90, "MIX"}}},
        {"LOW(a:c)", {{65, 67, "LOW"}}},      // the reader upper-cases data
        {"LOW(\"a:c\")", {{97, 99, "LOW"}}},  // but not strings
    };
    for (const Case &c : cases)
    {
        // The same name is read each time, so each pass also relies on a plain [F] dropping the
        // patches of the pass before.
        DDFReadFonts(std::string("<FONTS>[F] PATCHES = ") + c.patches + ";");
        EXPECT_EQ(Ranges(font_definitions.FindByName("F")), c.expected) << c.patches;
    }
    EXPECT_EQ(font_definitions.Count(), 1);
}

TEST_F(FontTest, BadPatchFieldsAreFatal)
{
    // The child must exit with code 1 and print the message to stderr. The message quotes the
    // bounds as they were written, so Z:A is reported as letters and not as 90 > 65.
    EXPECT_EXIT(DDFReadFonts("<FONTS>[F] PATCHES = X(90:65);"), ::testing::ExitedWithCode(1),
                HasSubstr("Bad character range: 90 > 65"));
    EXPECT_EXIT(DDFReadFonts("<FONTS>[F] PATCHES = X(Z:A);"), ::testing::ExitedWithCode(1),
                HasSubstr("Bad character range: Z > A"));
    EXPECT_EXIT(DDFReadFonts("<FONTS>[F] PATCHES = NOBRACKET;"), ::testing::ExitedWithCode(1),
                HasSubstr("Malformed font patch: NOBRACKET"));
    EXPECT_EXIT(DDFReadFonts("<FONTS>[F] TYPE = BITMAP;"), ::testing::ExitedWithCode(1),
                HasSubstr("Unknown font type: BITMAP"));
    // A valid patch list comes first, so that a missing one cannot be what ends the read.
    EXPECT_EXIT(DDFReadFonts("<FONTS>[F] PATCHES = A(65); COLOUR = 1;"),
                ::testing::ExitedWithCode(1), HasSubstr("Unknown fonts.ddf command: COLOUR"));
}

TEST_F(FontTest, EachTypeNeedsItsSource)
{
    // No TYPE is given, yet the complaint is about patches: a font is a patch font unless told
    // otherwise.
    EXPECT_EXIT(DDFReadFonts("<FONTS>[F] SPACING = 1;"), ::testing::ExitedWithCode(1),
                HasSubstr("Missing font patch list."));
    EXPECT_EXIT(DDFReadFonts("<FONTS>[F] TYPE = IMAGE;"), ::testing::ExitedWithCode(1),
                HasSubstr("Missing font image name."));
    EXPECT_EXIT(DDFReadFonts("<FONTS>[F] TYPE = TRUETYPE;"), ::testing::ExitedWithCode(1),
                HasSubstr("Missing font TTF/OTF lump/file name."));
    DDFReadFonts("<FONTS>[G] TYPE = IMAGE; IMAGE = CONFONT;");
    EXPECT_EQ(font_definitions.FindByName("G")->type_, kFontTypeImage);
    EXPECT_EQ(font_definitions.FindByName("G")->image_name_, "CONFONT");
}

TEST_F(FontTest, TrueTypeSmoothing)
{
    struct Case
    {
        const char *smoothing;
        int32_t expected;
    };
    // The last row is a new entry with an unknown word, so it shows the default, on demand.
    const Case cases[] = {
        {"always", kFontSmoothAlways},
        {"NEVER", kFontSmoothNever},
        {"on_demand", kFontSmoothOnDemand},
        {"SOMETIMES", kFontSmoothOnDemand},
    };
    for (const Case &c : cases)
    {
        // The word is quoted because unquoted data is upper-cased; this way "always" arrives in
        // lower case and the match has to ignore case.
        DDFReadFonts(
            std::string("<FONTS>[T] TYPE = TRUETYPE; TTF = \"a.ttf\"; TTF_SMOOTHING = \"") +
            c.smoothing + "\";");
        EXPECT_EQ(font_definitions.FindByName("T")->ttf_smoothing_, c.expected) << c.smoothing;
    }
    // An unknown word keeps what an extended entry had.
    DDFReadFonts("<FONTS>[T] TYPE = TRUETYPE; TTF = A; TTF_SMOOTHING = NEVER;");
    // NEVER differs from the default, so this can tell a kept value from one that was reset.
    DDFReadFonts("<FONTS>[++T] TTF_SMOOTHING = SOMETIMES;");
    EXPECT_EQ(font_definitions.FindByName("T")->ttf_smoothing_, kFontSmoothNever);
}

TEST_F(FontTest, SizeOfZeroOrLessMeansTheFontsOwnHeight)
{
    DDFReadFonts(
        "<FONTS>[A] PATCHES = X(65); DEFAULT_SIZE = 8;"
        "[B] PATCHES = X(65);"
        "[C] PATCHES = X(65); DEFAULT_SIZE = -4;");
    EXPECT_TRUE(font_definitions.FindByName("A")->HasDefaultSize());
    EXPECT_FLOAT_EQ(font_definitions.FindByName("A")->default_size_, 8);
    EXPECT_FALSE(font_definitions.FindByName("B")->HasDefaultSize());
    EXPECT_FALSE(font_definitions.FindByName("C")->HasDefaultSize());
    // The -4 is not kept as written but stored as 0, the same as having no size.
    EXPECT_FLOAT_EQ(font_definitions.FindByName("C")->default_size_, 0);
}

TEST_F(FontTest, RedefinitionResetsInPlaceAndExtensionKeeps)
{
    DDFReadFonts("<FONTS>[HUD] PATCHES = A(65); SPACING = 2; MISSING_PATCH = Q;");
    // The pointer is held over the later reads on purpose, to check that the entry stays at its
    // address.
    FontDefinition *hud = font_definitions.FindByName("hud");
    DDFReadFonts("<FONTS>[++HUD] PATCHES = B(66);");
    EXPECT_EQ(Ranges(hud), (std::vector<Range>{{66, 66, "B"}, {65, 65, "A"}}));
    EXPECT_FLOAT_EQ(hud->spacing_, 2);
    // Names are matched without regard to underscores, so H_U_D replaces HUD instead of adding a
    // second font.
    DDFReadFonts("<FONTS>[H_U_D] TYPE = IMAGE; IMAGE = I;");
    EXPECT_EQ(font_definitions.FindByName("HUD"), hud);
    EXPECT_EQ(hud->patches_, nullptr);
    EXPECT_EQ(hud->missing_patch_, "");
    EXPECT_FLOAT_EQ(hud->spacing_, 0);
    EXPECT_EQ(font_definitions.Count(), 1);
    EXPECT_EXIT(DDFReadFonts("<FONTS>[++NEW] PATCHES = A(65);"), ::testing::ExitedWithCode(1),
                HasSubstr("Unknown font to extend: NEW"));
}

TEST_F(FontTest, LookupForOtherKindsAndTheEndCheck)
{
    // This has to come before the first read, while the list is still empty.
    EXPECT_EXIT(DDFFontCleanUp(), ::testing::ExitedWithCode(1),
                HasSubstr("There are no fonts defined in DDF !"));
    DDFReadFonts("<FONTS>[MENU] PATCHES = A(65);");
    const FontDefinition *found = nullptr;
    DDFMainLookupFont("menu", &found);
    EXPECT_EQ(found, font_definitions.FindByName("MENU"));
    EXPECT_EQ(font_definitions.FindByName(""), nullptr);
    EXPECT_EXIT(DDFMainLookupFont("TITLE", &found), ::testing::ExitedWithCode(1),
                HasSubstr("Unknown font: TITLE"));
    DDFFontCleanUp();  // one font is enough
}

TEST_F(FontTest, ClearAllOnlyWarns)
{
    DDFReadFonts("<FONTS>[A] PATCHES = X(65);");
    ConsoleCapture console;
    // The directive is ignored, so A survives beside B and the count is 2; games.ddf does obey it.
    DDFReadFonts("<FONTS>\n#CLEARALL\n[B] PATCHES = X(65);");
    EXPECT_THAT(console.Text(), HasSubstr("Ignoring #CLEARALL in fonts.ddf"));
    EXPECT_EQ(font_definitions.Count(), 2);
}
}  // namespace
