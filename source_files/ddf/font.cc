// Font definitions: the container and the fonts.ddf reader.

#include "ddf/font.h"

#include <strings.h>

#include <cstdlib>

#include "ddf/command_table.h"
#include "ddf/keyword_bits.h"
#include "ddf/reader.h"
#include "ddf/value_parsers.h"
#include "kri/message.h"

// Reads fonts.ddf text into font_definitions and provides the parsers for font fields and font
// names. The start callback finds or creates the entry, the field callback fills it through
// kFontCommands, and the finish callback checks that the source its type needs is there and turns
// the smoothing word into a number. Each PATCHES field adds a node to a linked list that the font
// owns. DDFFontCleanUp runs after reading and exits when the list of fonts is empty.
FontDefinitionContainer font_definitions;

namespace
{
// The buffer DDFSplitBracket copies a PATCHES field into.
constexpr int kPatchFieldBufferSize = 100;

FontDefinition *ddf_current_font = nullptr;

// PATCHES adds a node to the list, so its row locates the whole record.
void *LocateFont(void *entry)
{
    return entry;
}

// PATCHES may be repeated, each field adding a range, while a repeated plain row overwrites its
// member. TTF_SMOOTHING is only stored as text here; DDFFontFinishEntry converts it.
const DDFCommand kFontCommands[] = {
    {"TYPE", DDFFontGetType, DDF_MEMBER(FontDefinition, type_), nullptr},
    {"PATCHES", DDFFontGetPatch, LocateFont, nullptr},
    {"IMAGE", DDFMainGetString, DDF_MEMBER(FontDefinition, image_name_), nullptr},
    {"TTF", DDFMainGetString, DDF_MEMBER(FontDefinition, ttf_name_), nullptr},
    {"DEFAULT_SIZE", DDFMainGetFloat, DDF_MEMBER(FontDefinition, default_size_), nullptr},
    {"TTF_SMOOTHING", DDFMainGetString, DDF_MEMBER(FontDefinition, ttf_smoothing_string_), nullptr},
    {"MISSING_PATCH", DDFMainGetString, DDF_MEMBER(FontDefinition, missing_patch_), nullptr},
    {"SPACING", DDFMainGetFloat, DDF_MEMBER(FontDefinition, spacing_), nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

// The second column holds a FontType number, not bits, and DDFFontGetType stores it as it is.
const DDFSpecialFlag kFontTypes[] = {
    {"PATCH", kFontTypePatch, false},
    {"IMAGE", kFontTypeImage, false},
    {"TRUETYPE", kFontTypeTrueType, false},
    {nullptr, 0, false},
};

struct SmoothingWord
{
    const char *word;
    int32_t smoothing;
};

constexpr SmoothingWord kSmoothingWords[] = {
    {"NEVER", kFontSmoothNever},
    {"ALWAYS", kFontSmoothAlways},
    {"ON_DEMAND", kFontSmoothOnDemand},
};

// A character of PATCHES: a number when it starts with two digits, else the first character.
int32_t ReadCharacter(const char *text)
{
    // Two digits are needed so that a lone digit can stand for itself: "65" gives 65, "7" gives
    // 55, the code of the character 7. An empty string fails the first test, so text[1] is not
    // read past its end.
    const bool is_number = text[0] >= '0' && text[0] <= '9' && text[1] >= '0' && text[1] <= '9';
    if (is_number)
        return static_cast<int32_t>(std::strtol(text, nullptr, 10));
    // The cast keeps bytes above 127 positive where char is signed: 0xE9 gives 233, not -23.
    return static_cast<unsigned char>(text[0]);
}

void DDFFontStartEntry(const char *name, bool extend)
{
    if (name == nullptr || name[0] == 0)
    {
        DDFReportProblem("New font entry is missing a name!");
        name = "FONT_WITH_NO_NAME";
    }
    ddf_current_font = font_definitions.FindByName(name);
    if (ddf_current_font != nullptr)
    {
        // Reset keeps the object and its name, so font pointers handed out by DDFMainLookupFont
        // survive a redefinition.
        if (!extend)
            ddf_current_font->Reset();
        return;
    }
    if (extend)
        DDFError("Unknown font to extend: %s\n", name);
    ddf_current_font = new FontDefinition;
    ddf_current_font->name_ = name;
    font_definitions.Add(ddf_current_font);
}

void DDFFontParseField(const char *field, const char *contents, int index, bool is_last)
{
    (void)index;
    (void)is_last;
    if (!DDFParseCommand(kFontCommands, field, contents, ddf_current_font))
        DDFError("Unknown fonts.ddf command: %s\n", field);
}

void DDFFontFinishEntry()
{
    // The reference is taken before the global is cleared; the checks below must use it, not
    // ddf_current_font.
    FontDefinition &font = *ddf_current_font;
    ddf_current_font = nullptr;
    // A size of 0 or less is no size: the font's own line height is used.
    if (font.default_size_ < 0)
        font.default_size_ = 0;

    // Only the source of the chosen type is required. An extended font is checked as a whole, so
    // patches or names from its earlier definition count.
    switch (font.type_)
    {
        case kFontTypePatch:
            if (font.patches_ == nullptr)
                DDFError("Missing font patch list.\n");
            break;
        case kFontTypeImage:
            if (font.image_name_.empty())
                DDFError("Missing font image name.\n");
            break;
        case kFontTypeTrueType:
            if (font.ttf_name_.empty())
                DDFError("Missing font TTF/OTF lump/file name.\n");
            // strcasecmp ignores case but, unlike DDFLooseCompare, not blanks or '_'. A word that
            // matches no row leaves ttf_smoothing_ as it was, which is on demand for a new or
            // reset font.
            for (const SmoothingWord &word : kSmoothingWords)
            {
                if (!font.ttf_smoothing_string_.empty() &&
                    strcasecmp(font.ttf_smoothing_string_.c_str(), word.word) == 0)
                    font.ttf_smoothing_ = word.smoothing;
            }
            break;
        default:
            break;
    }
}

void DDFFontClearAll()
{
    // The fonts stay, as other definitions may already hold pointers to them.
    PrintWarning("Ignoring #CLEARALL in fonts.ddf\n");
}
}  // namespace

void FontDefinition::Reset()
{
    type_ = kFontTypePatch;
    FreePatches();
    missing_patch_.clear();
    image_name_.clear();
    spacing_ = 0;
    default_size_ = 0;
    ttf_name_.clear();
    ttf_smoothing_ = kFontSmoothOnDemand;
    ttf_smoothing_string_.clear();
}

void FontDefinition::AddPatch(int32_t char1, int32_t char2, const std::string &patch_name)
{
    // Adding at the front means a later PATCHES field comes before earlier ones when the list is
    // walked.
    FontPatch *patch = new FontPatch;
    patch->char1 = char1;
    patch->char2 = char2;
    patch->patch_name_ = patch_name;
    patch->next = patches_;
    patches_ = patch;
}

void FontDefinition::FreePatches()
{
    while (patches_ != nullptr)
    {
        // next is read before the node is deleted. The loop leaves patches_ null, so Reset
        // followed by the destructor frees nothing twice.
        FontPatch *next = patches_->next;
        delete patches_;
        patches_ = next;
    }
}

void DDFFontGetType(const char *contents, void *storage)
{
    if (!DDFLookupWord(contents, kFontTypes, static_cast<int32_t *>(storage)))
        DDFError("Unknown font type: %s\n", contents);
}

// Reads NAME(CHARACTERS), where CHARACTERS is one character or a range. "STCFN065(65:90)" adds
// patch STCFN065 for 65..90, and "STCFN065(A)" adds it for 65 alone.
void DDFFontGetPatch(const char *contents, void *storage)
{
    FontDefinition &font = *static_cast<FontDefinition *>(storage);
    char patch_name[kPatchFieldBufferSize];
    char characters[kPatchFieldBufferSize];
    if (!DDFSplitBracket(contents, patch_name, characters, kPatchFieldBufferSize))
        DDFError("Malformed font patch: %s\n", contents);

    int32_t char1 = ReadCharacter(characters);
    int32_t char2 = char1;
    // A range needs at least two characters, so a lone ":" is taken as the colon character itself,
    // 58.
    const char *colon = (characters[0] != 0 && characters[1] != 0)
                            ? DDFFindCharOutside(characters, ':', true)
                            : nullptr;
    if (colon != nullptr)
    {
        const std::string first(static_cast<const char *>(characters), colon);
        char1 = ReadCharacter(first.c_str());
        char2 = ReadCharacter(colon + 1);
        // Both ends are inclusive and may be equal. An open range such as "65:" also ends here,
        // since its empty second part reads as 0.
        if (char2 < char1)
            DDFError("Bad character range: %s > %s\n", first.c_str(), colon + 1);
    }
    font.AddPatch(char1, char2, patch_name);
}

void DDFMainLookupFont(const char *contents, void *storage)
{
    // The caller gets a pointer it does not own; it is good until DDFFontInit deletes the fonts.
    const FontDefinition **font = static_cast<const FontDefinition **>(storage);
    *font = nullptr;
    *font = font_definitions.FindByName(contents);
    if (*font == nullptr)
        DDFError("Unknown font: %s\n", contents != nullptr ? contents : "");
}

void DDFReadFonts(const std::string &text)
{
    const DDFReadInfo info = {
        "DDFFONT",          "FONTS",         DDFFontStartEntry, DDFFontParseField,
        DDFFontFinishEntry, DDFFontClearAll,
    };
    DDFReadText(info, text);
}

void DDFFontInit()
{
    font_definitions.Clear();
    ddf_current_font = nullptr;
}

void DDFFontCleanUp()
{
    if (font_definitions.Count() == 0)
        ExitWithError("There are no fonts defined in DDF !\n");
}
