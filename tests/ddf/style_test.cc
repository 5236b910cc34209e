// Styles: sub-record commands, alignments, redefinition, sounds and the DEFAULT rules.

#include "ddf/style.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ddf/colourmap.h"
#include "ddf/font.h"
#include "ddf/sound.h"
#include "ddf_test_support.h"

using ::testing::HasSubstr;

namespace
{
// Styles refer to fonts, colourmaps and sounds by name, and an unknown font or colourmap is fatal.
// The fixture therefore reads a small set of each before a test reads its styles.
class StyleTest : public DDFTest
{
protected:
    void SetUp() override
    {
        DDFTest::SetUp();
        DDFStyleInit();
        DDFFontInit();
        DDFColmapInit();
        DDFSoundInit();
        // One test switches this global flag off with #NOPATCHMENUS, so it is set back here and
        // again in TearDown.
        style_definitions.patch_menus_allowed_ = true;
        DDFReadFonts("<FONTS>[MENU] PATCHES = M(65:90);");
        DDFReadColourmaps("<COLOURMAPS>[TEXTRED] GL_COLOUR = #FF0000;");
        DDFReadSounds("<SOUNDS>[PSTOP] LUMP_NAME = DSPSTOP; [SWTCHN] LUMP_NAME = DSSWTCHN;");
    }
    void TearDown() override
    {
        // The styles are reset first because they hold pointers to the fonts, colourmaps and
        // sounds that are reset after them.
        DDFStyleInit();
        DDFFontInit();
        DDFColmapInit();
        DDFSoundInit();
        style_definitions.patch_menus_allowed_ = true;
        DDFTest::TearDown();
    }
};

TEST_F(StyleTest, CommandsReachTheirSubRecords)
{
    // The part before the dot picks the sub-record and the rest names the field in it, so the same
    // TRANSLUCENCY or IMAGE command can reach several records. Commands without a dot belong to
    // the style itself.
    DDFReadStyles(
        "<STYLES>[MENU]"
        "BACKGROUND.COLOUR = #202020; BACKGROUND.TRANSLUCENCY = 50%;"
        "BACKGROUND.IMAGE = BACK; BACKGROUND.SCALE = 2;"
        "TEXT.FONT = MENU; TEXT.COLOURMAP = TEXTRED; TEXT.SCALE = 1.5;"
        "SELECTED.X_OFFSET = 4; SELECTED.DROPSHADOW_COLOURMAP = TEXTRED;"
        "SELECTED.DROPSHADOW_OFFSET = 2; HELP.TRANSLUCENCY = 25%;"
        "CURSOR.IMAGE = SKULL; CURSOR.STRING = \">\"; CURSOR.BORDER = TRUE;"
        "CURSOR.SCALING = FALSE; CURSOR.FORCE_OFFSETS = 1;"
        "SOUND.BEGIN = SWTCHN; SOUND.BACK = PSTOP;"
        "X_OFFSET = 5; Y_OFFSET = -3; ENTRY_SPACING = 2;"
        "SPECIAL = TILED; SPECIAL = STRETCH_FULLSCREEN; SPECIAL = NOT_TILED;");
    // Style names are found without regard to case: "menu" finds [MENU].
    const StyleDefinition *style = style_definitions.FindByName("menu");
    ASSERT_NE(style, nullptr);
    // The three colour bytes move up and the low byte is filled with FF, so #202020 is stored as
    // 0x202020FF.
    EXPECT_EQ(style->background_.colour_, 0x202020FFu);
    EXPECT_FLOAT_EQ(style->background_.translucency_, 0.5f);
    EXPECT_EQ(style->background_.image_, "BACK");
    EXPECT_FLOAT_EQ(style->background_.scale_, 2);
    EXPECT_EQ(style->text_[kTextStyleText].font_, font_definitions.FindByName("MENU"));
    EXPECT_EQ(style->text_[kTextStyleText].colourmap_, colourmaps.FindByName("TEXTRED"));
    EXPECT_FLOAT_EQ(style->text_[kTextStyleText].scale_, 1.5f);
    EXPECT_EQ(style->text_[kTextStyleSelected].x_offset_, 4);
    EXPECT_EQ(style->text_[kTextStyleSelected].shadow_colourmap_, colourmaps.FindByName("TEXTRED"));
    EXPECT_FLOAT_EQ(style->text_[kTextStyleSelected].shadow_offset_, 2);
    EXPECT_FLOAT_EQ(style->text_[kTextStyleHelp].translucency_, 0.25f);
    // A text section that no command names keeps its defaults, here a null font.
    EXPECT_EQ(style->text_[kTextStyleAlt].font_, nullptr);
    EXPECT_EQ(style->cursor_.image_, "SKULL");
    EXPECT_EQ(style->cursor_.cursor_text_, ">");
    EXPECT_TRUE(style->cursor_.border_);
    EXPECT_FALSE(style->cursor_.scaling_);
    EXPECT_TRUE(style->cursor_.force_offsets_);
    EXPECT_EQ(style->sounds_.begin_sfx_, ddf_sounds.FindSound("SWTCHN", false));
    EXPECT_EQ(style->sounds_.back_sfx_, ddf_sounds.FindSound("PSTOP", false));
    // Checked apart from the comparison above, which would also hold if both lookups had returned
    // null.
    EXPECT_NE(style->sounds_.back_sfx_, nullptr);
    EXPECT_EQ(style->sounds_.move_sfx_, nullptr);
    EXPECT_EQ(style->x_offset_, 5);
    EXPECT_EQ(style->y_offset_, -3);
    EXPECT_EQ(style->entry_spacing_, 2);
    // SPECIAL words add up instead of replacing each other, and a NOT_ word clears just its own
    // flag. TILED is set and then cleared, so the stretch flag alone remains.
    EXPECT_EQ(style->special_, kStyleSpecialStretchFullscreen);
}

TEST_F(StyleTest, CursorAndEntryAlignments)
{
    struct Case
    {
        const char *position;
        const char *entries;
        int32_t cursor;
        int32_t entry;
    };
    // An unknown word such as MIDDLE leaves the alignment at its default, left. BOTH does the same
    // for entries, since only the cursor knows it.
    const Case cases[] = {
        {"\"center\"", "RIGHT", kStyleAlignCenter, kStyleAlignRight},
        {"RIGHT", "\"center\"", kStyleAlignRight, kStyleAlignCenter},
        {"BOTH", "BOTH", kStyleAlignBoth, kStyleAlignLeft},  // BOTH is a cursor word only
        {"MIDDLE", "LEFT", kStyleAlignLeft, kStyleAlignLeft},
    };
    for (const Case &c : cases)
    {
        // All rounds reuse the name S and rely on a plain entry resetting the style. Otherwise the
        // MIDDLE row would still see the BOTH set by the row before it.
        DDFReadStyles(std::string("<STYLES>[S] CURSOR.POSITION = ") + c.position +
                      "; ENTRY_ALIGNMENT = " + c.entries + ";");
        const StyleDefinition *style = style_definitions.FindByName("S");
        EXPECT_EQ(style->cursor_.alignment_, c.cursor) << c.position;
        EXPECT_EQ(style->entry_alignment_, c.entry) << c.entries;
    }
}

TEST_F(StyleTest, RedefinitionResetsEverythingAndExtensionKeeps)
{
    DDFReadStyles("<STYLES>[S] CURSOR.POSITION = RIGHT; CURSOR.IMAGE = SKULL; TEXT.FONT = MENU;");
    // This one pointer is used through both later reads, which works because extending and
    // redefining change the style in place.
    StyleDefinition *style = style_definitions.FindByName("S");
    DDFReadStyles("<STYLES>[++S] X_OFFSET = 9;");
    // The ++ prefix changes only the fields it names, so the earlier cursor settings must survive.
    EXPECT_EQ(style->cursor_.alignment_, kStyleAlignRight);
    EXPECT_EQ(style->cursor_.image_, "SKULL");
    EXPECT_EQ(style->x_offset_, 9);
    // Without the prefix the entry starts from defaults again: fields it does not name are lost,
    // including the X_OFFSET of 9 added by the extension.
    DDFReadStyles("<STYLES>[S] Y_OFFSET = 1;");
    EXPECT_EQ(style_definitions.FindByName("S"), style);
    EXPECT_EQ(style->cursor_.alignment_, kStyleAlignLeft);
    EXPECT_EQ(style->cursor_.image_, "");
    EXPECT_EQ(style->text_[kTextStyleText].font_, nullptr);
    EXPECT_EQ(style->x_offset_, 0);
    EXPECT_EQ(style_definitions.Count(), 1);
    // An extension needs an existing style. It does not create one, and the read ends the program.
    EXPECT_EXIT(DDFReadStyles("<STYLES>[++NEW] X_OFFSET = 1;"), ::testing::ExitedWithCode(1),
                HasSubstr("Unknown style to extend: NEW"));
}

TEST_F(StyleTest, ProblemsAndFatalReferences)
{
    ConsoleCapture console;
    // Three problems in one entry give three messages, so a bad command is skipped and reading
    // goes on with the next.
    DDFReadStyles("<STYLES>[S] SPECIAL = WOBBLE; SHADE = 1; TEXT.WOBBLE = 1;");
    EXPECT_THAT(console.Text(), HasSubstr("Unknown style special: WOBBLE"));
    EXPECT_THAT(console.Text(), HasSubstr("Unknown styles.ddf command: SHADE"));
    EXPECT_THAT(console.Text(), HasSubstr("Unknown styles.ddf command: TEXT.WOBBLE"));
    // A font or colourmap that does not exist is fatal, unlike an unknown command, even though
    // strict errors are not switched on here.
    EXPECT_EXIT(DDFReadStyles("<STYLES>[S] TEXT.FONT = NOFONT;"), ::testing::ExitedWithCode(1),
                HasSubstr("Unknown font: NOFONT"));
    EXPECT_EXIT(DDFReadStyles("<STYLES>[S] TITLE.COLOURMAP = NOMAP;"), ::testing::ExitedWithCode(1),
                HasSubstr("DDFMainGetColourmap: No such colourmap 'NOMAP'"));
}

TEST_F(StyleTest, DefaultStyleRules)
{
    // The checks build on each other: no style at all is fatal, styles without DEFAULT are fatal,
    // and a DEFAULT without a font only gives a message. The fatal calls run in child processes,
    // so this process can keep adding styles.
    EXPECT_EXIT(DDFStyleCleanUp(), ::testing::ExitedWithCode(1),
                HasSubstr("There are no styles defined in DDF !"));
    DDFReadStyles("<STYLES>[MENU] X_OFFSET = 1;");
    EXPECT_EXIT(DDFStyleCleanUp(), ::testing::ExitedWithCode(1),
                HasSubstr("Styles.ddf is missing the [DEFAULT] style."));

    DDFReadStyles("<STYLES>[DEFAULT] X_OFFSET = 1;");
    ConsoleCapture console;
    DDFStyleCleanUp();
    EXPECT_THAT(console.Text(), HasSubstr("The [DEFAULT] style is missing TEXT.FONT"));
    // The clean-up is what sets default_style_, so it must run before that pointer is used.
    EXPECT_EQ(style_definitions.default_style_, style_definitions.FindByName("DEFAULT"));

    // A plain DEFAULT entry resets the same style, which then has its font.
    const StyleDefinition *first = style_definitions.FindByName("DEFAULT");
    DDFReadStyles("<STYLES>[DEFAULT] TEXT.FONT = MENU;");
    EXPECT_EQ(style_definitions.FindByName("DEFAULT"), first);
    // Without this, the message from the first clean-up would still be in the captured text and
    // the last check would fail.
    console.Clear();
    DDFStyleCleanUp();
    EXPECT_THAT(console.Text(), ::testing::Not(HasSubstr("missing TEXT.FONT")));
}

TEST_F(StyleTest, NoPatchMenusAndClearAll)
{
    // Directives stand on lines of their own, ahead of the first entry.
    DDFReadStyles("<STYLES>\n#NOPATCHMENUS\n[A] X_OFFSET = 1;");
    EXPECT_FALSE(style_definitions.patch_menus_allowed_);
    ConsoleCapture console;
    DDFReadStyles("<STYLES>\n#CLEARALL\n[B] X_OFFSET = 1;");
    EXPECT_THAT(console.Text(), HasSubstr("Ignoring #CLEARALL in styles.ddf"));
    // Style A from the first read is still there beside B, which shows that #CLEARALL removed
    // nothing.
    EXPECT_EQ(style_definitions.Count(), 2);
}
}  // namespace
