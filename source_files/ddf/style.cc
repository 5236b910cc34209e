// Styles: the container, the styles.ddf reader and the clean-up pass.

#include "ddf/style.h"

#include <strings.h>

#include "ddf/colourmap.h"
#include "ddf/command_table.h"
#include "ddf/font.h"
#include "ddf/keyword_bits.h"
#include "ddf/reader.h"
#include "ddf/sound.h"
#include "ddf/value_parsers.h"
#include "kri/message.h"

// Fills style_definitions from styles.ddf text and then settles the default style. DDFReadStyles
// hands the reader a set of callbacks: one finds or creates the style, one sends each field
// through the command tables, and one turns alignment words into numbers at the end of the entry.
// They pass the style along in current_style, which is set only while an entry is being read.
// DDFStyleInit empties the container and so belongs before the reading, and DDFStyleCleanUp
// belongs after the last text because it looks up DEFAULT.
StyleDefinitionContainer style_definitions;

namespace
{
StyleDefinition *current_style = nullptr;

// The locators in this and the other sub-tables start from the sub-record, not from the style; the
// row in kStyleCommands that names the sub-table supplies that record. The row of nulls ends the
// table.
const DDFCommand kBackgroundCommands[] = {
    {"COLOUR", DDFMainGetRGB, DDF_MEMBER(BackgroundStyleDefinition, colour_), nullptr},
    {"TRANSLUCENCY", DDFMainGetPercent, DDF_MEMBER(BackgroundStyleDefinition, translucency_),
     nullptr},
    {"IMAGE", DDFMainGetString, DDF_MEMBER(BackgroundStyleDefinition, image_), nullptr},
    {"SCALE", DDFMainGetFloat, DDF_MEMBER(BackgroundStyleDefinition, scale_), nullptr},
    {"ASPECT", DDFMainGetFloat, DDF_MEMBER(BackgroundStyleDefinition, aspect_), nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

// POSITION is kept as text here and reaches alignment_ only when the entry is finished.
const DDFCommand kCursorCommands[] = {
    {"POSITION", DDFMainGetString, DDF_MEMBER(CursorStyleDefinition, position_text_), nullptr},
    {"TRANSLUCENCY", DDFMainGetPercent, DDF_MEMBER(CursorStyleDefinition, translucency_), nullptr},
    {"IMAGE", DDFMainGetString, DDF_MEMBER(CursorStyleDefinition, image_), nullptr},
    {"STRING", DDFMainGetString, DDF_MEMBER(CursorStyleDefinition, cursor_text_), nullptr},
    {"BORDER", DDFMainGetBoolean, DDF_MEMBER(CursorStyleDefinition, border_), nullptr},
    {"SCALING", DDFMainGetBoolean, DDF_MEMBER(CursorStyleDefinition, scaling_), nullptr},
    {"FORCE_OFFSETS", DDFMainGetBoolean, DDF_MEMBER(CursorStyleDefinition, force_offsets_),
     nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

// Shared by the six text kinds, so a row added here becomes a command of each of them.
const DDFCommand kTextCommands[] = {
    {"COLOURMAP", DDFMainGetColourmap, DDF_MEMBER(TextStyleDefinition, colourmap_), nullptr},
    {"TRANSLUCENCY", DDFMainGetPercent, DDF_MEMBER(TextStyleDefinition, translucency_), nullptr},
    {"FONT", DDFMainLookupFont, DDF_MEMBER(TextStyleDefinition, font_), nullptr},
    {"SCALE", DDFMainGetFloat, DDF_MEMBER(TextStyleDefinition, scale_), nullptr},
    {"ASPECT", DDFMainGetFloat, DDF_MEMBER(TextStyleDefinition, aspect_), nullptr},
    {"X_OFFSET", DDFMainGetInteger, DDF_MEMBER(TextStyleDefinition, x_offset_), nullptr},
    {"Y_OFFSET", DDFMainGetInteger, DDF_MEMBER(TextStyleDefinition, y_offset_), nullptr},
    {"DROPSHADOW_COLOURMAP", DDFMainGetColourmap,
     DDF_MEMBER(TextStyleDefinition, shadow_colourmap_), nullptr},
    {"DROPSHADOW_OFFSET", DDFMainGetFloat, DDF_MEMBER(TextStyleDefinition, shadow_offset_),
     nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

const DDFCommand kSoundCommands[] = {
    {"BEGIN", DDFMainLookupSound, DDF_MEMBER(SoundStyleDefinition, begin_sfx_), nullptr},
    {"END", DDFMainLookupSound, DDF_MEMBER(SoundStyleDefinition, end_sfx_), nullptr},
    {"SELECT", DDFMainLookupSound, DDF_MEMBER(SoundStyleDefinition, select_sfx_), nullptr},
    {"BACK", DDFMainLookupSound, DDF_MEMBER(SoundStyleDefinition, back_sfx_), nullptr},
    {"ERROR", DDFMainLookupSound, DDF_MEMBER(SoundStyleDefinition, error_sfx_), nullptr},
    {"MOVE", DDFMainLookupSound, DDF_MEMBER(SoundStyleDefinition, move_sfx_), nullptr},
    {"SLIDER", DDFMainLookupSound, DDF_MEMBER(SoundStyleDefinition, slider_sfx_), nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

// The record of one text kind within the style.
template <int kKind>
void *LocateText(void *entry)
{
    // The kind is a template argument so that each array element gets a plain function of its own
    // to serve as a locator. The entry must be a StyleDefinition, as the cast cannot check it.
    return &static_cast<StyleDefinition *>(entry)->text_[kKind];
}

// Rows with a '*' have no parser; they pair a sub-record with the table that reads it. X_OFFSET
// and Y_OFFSET in this table belong to the style itself and are separate from those in each text
// record.
const DDFCommand kStyleCommands[] = {
    {"*BACKGROUND", nullptr, DDF_MEMBER(StyleDefinition, background_), kBackgroundCommands},
    {"*CURSOR", nullptr, DDF_MEMBER(StyleDefinition, cursor_), kCursorCommands},
    {"*TEXT", nullptr, LocateText<kTextStyleText>, kTextCommands},
    {"*ALT", nullptr, LocateText<kTextStyleAlt>, kTextCommands},
    {"*TITLE", nullptr, LocateText<kTextStyleTitle>, kTextCommands},
    {"*HELP", nullptr, LocateText<kTextStyleHelp>, kTextCommands},
    {"*HEADER", nullptr, LocateText<kTextStyleHeader>, kTextCommands},
    {"*SELECTED", nullptr, LocateText<kTextStyleSelected>, kTextCommands},
    {"*SOUND", nullptr, DDF_MEMBER(StyleDefinition, sounds_), kSoundCommands},
    {"X_OFFSET", DDFMainGetInteger, DDF_MEMBER(StyleDefinition, x_offset_), nullptr},
    {"Y_OFFSET", DDFMainGetInteger, DDF_MEMBER(StyleDefinition, y_offset_), nullptr},
    {"ENTRY_ALIGNMENT", DDFMainGetString, DDF_MEMBER(StyleDefinition, entry_alignment_text_),
     nullptr},
    {"ENTRY_SPACING", DDFMainGetInteger, DDF_MEMBER(StyleDefinition, entry_spacing_), nullptr},
    {"SPECIAL", DDFStyleGetSpecials, DDF_MEMBER(StyleDefinition, special_), nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

const DDFSpecialFlag kStyleSpecials[] = {
    {"TILED", kStyleSpecialTiled, false},
    {"TILED_NOSCALE", kStyleSpecialTiledNoScale, false},
    {"STRETCH_FULLSCREEN", kStyleSpecialStretchFullscreen, false},
    {nullptr, 0, false},
};

struct AlignmentWord
{
    const char *word;
    int32_t alignment;
};

// The cursor knows BOTH; entries line up only LEFT, CENTER or RIGHT.
constexpr AlignmentWord kCursorAlignments[] = {
    {"LEFT", kStyleAlignLeft},
    {"CENTER", kStyleAlignCenter},
    {"RIGHT", kStyleAlignRight},
    {"BOTH", kStyleAlignBoth},
};
// Relies on BOTH being the last word of the table: entries search only the first three, so BOTH
// finds no match there and changes nothing.
constexpr int kEntryAlignmentCount = 3;  // the first three words
constexpr int kCursorAlignmentCount = 4;

// The alignment of a word (whole, without regard to case); the value stays otherwise.
void ReadAlignment(const std::string &text, int count, int32_t &alignment)
{
    // Empty text and unknown words both leave the alignment as it was, without a report.
    for (int index = 0; index < count && !text.empty(); index++)
    {
        if (strcasecmp(text.c_str(), kCursorAlignments[index].word) == 0)
            alignment = kCursorAlignments[index].alignment;
    }
}

// Reached through the hook that DDFReadStyles installs. It acts on the container as a whole, not
// on the style being read.
void ForbidPatchMenus()
{
    style_definitions.patch_menus_allowed_ = false;
}

void DDFStyleStartEntry(const char *name, bool extend)
{
    if (name == nullptr || name[0] == 0)
    {
        DDFReportProblem("New style entry is missing a name!");
        // Nameless entries share this name, so a second one finds and resets the style made by the
        // first.
        name = "STYLE_WITH_NO_NAME";
    }
    current_style = style_definitions.FindByName(name);
    if (current_style != nullptr)
    {
        // A redefined style is reset in place, so pointers to it stay good and no second style of
        // that name is added. An extended one keeps its values, and the fields that follow change
        // only what they name.
        if (!extend)
            current_style->SetDefaults();
        return;
    }
    if (extend)
        DDFError("Unknown style to extend: %s\n", name);
    // The container takes ownership; the style lives until DDFStyleInit clears the list.
    current_style = new StyleDefinition;
    current_style->name_ = name;
    style_definitions.Add(current_style);
}

void DDFStyleParseField(const char *field, const char *contents, int index, bool is_last)
{
    (void)index;
    (void)is_last;
    // Needs the style chosen by DDFStyleStartEntry. An unknown command is reported and the rest of
    // the entry is still read.
    if (!DDFParseCommand(kStyleCommands, field, contents, current_style))
        DDFReportProblem("Unknown styles.ddf command: %s\n", field);
}

// The alignment words are turned into numbers only here, once the fields have been read. In an
// extended style the earlier texts are still present, so an entry that names no alignment arrives
// at the same values again.
void DDFStyleFinishEntry()
{
    StyleDefinition &style = *current_style;
    current_style = nullptr;
    ReadAlignment(style.cursor_.position_text_, kCursorAlignmentCount, style.cursor_.alignment_);
    ReadAlignment(style.entry_alignment_text_, kEntryAlignmentCount, style.entry_alignment_);
}

// The styles are kept, so pointers to them outlast a #CLEARALL; the request has no effect beyond
// the warning.
void DDFStyleClearAll()
{
    PrintWarning("Ignoring #CLEARALL in styles.ddf\n");
}
}  // namespace

void StyleDefinition::SetDefaults()
{
    // The name must be copied out first, because the assignment below overwrites every member,
    // including the name.
    const std::string name = name_;
    *this = StyleDefinition();
    name_ = name;
}

void DDFStyleGetSpecials(const char *contents, void *storage)
{
    // The storage must be an int32_t, as special_ is. The report quotes the whole contents, not
    // just the word that failed.
    if (!DDFApplyKeywordBits(contents, kStyleSpecials, static_cast<int32_t *>(storage), true))
        DDFReportProblem("Unknown style special: %s", contents);
}

void DDFReadStyles(const std::string &text)
{
    // Installed before the reading starts, so that a #NOPATCHMENUS in this text already finds it.
    DDFSetNoPatchMenusHook(ForbidPatchMenus);
    const DDFReadInfo info = {
        "DDFSTYLE",          "STYLES",         DDFStyleStartEntry, DDFStyleParseField,
        DDFStyleFinishEntry, DDFStyleClearAll,
    };
    DDFReadText(info, text);
}

void DDFStyleInit()
{
    style_definitions.Clear();
    // Clear deletes the style this pointed to, so it must not be left set; the same holds for
    // current_style.
    style_definitions.default_style_ = nullptr;
    current_style = nullptr;
}

void DDFStyleCleanUp()
{
    if (style_definitions.Count() == 0)
        ExitWithError("There are no styles defined in DDF !\n");
    // The newest style named DEFAULT is taken.
    StyleDefinition *style = style_definitions.FindByName("DEFAULT");
    style_definitions.default_style_ = style;
    if (style == nullptr)
        ExitWithError("Styles.ddf is missing the [DEFAULT] style.\n");
    // Reached only with a DEFAULT style, as ExitWithError ends the program. A missing font is not
    // fatal: it is warned about and the pointer stays null, so users of the style must be ready
    // for that.
    if (style->text_[kTextStyleText].font_ == nullptr)
        PrintWarning("The [DEFAULT] style is missing TEXT.FONT\n");
}
