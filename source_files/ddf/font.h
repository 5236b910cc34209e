// Font definitions: the fonts the HUD, the menus, the console and the styles draw text with.
//
// fonts.ddf texts (kind Fonts, lump DDFFONT) describe a font as Doom patches (one patch per
// character or per range of characters), one image holding a grid of characters, or a
// TrueType/OpenType file. The font code builds drawable fonts from font_definitions; styles
// name fonts through DDFMainLookupFont. After all sources are read at least one font must
// exist.
//
// A DEFAULT_SIZE of 0 or less means the font has no size of its own and draws at its own
// line height: the font code must test HasDefaultSize before it divides by the size.
//
// Definitions live for the run and never move in memory.

#pragma once

#include <cstdint>
#include <string>

#include "ddf/definition_list.h"

enum FontType : int32_t
{
    kFontTypePatch = 1,
    kFontTypeImage = 2,
    kFontTypeTrueType = 3,
};

enum FontSmoothing : int32_t
{
    kFontSmoothOnDemand = 0,
    kFontSmoothAlways = 1,
    kFontSmoothNever = 2,
};

// One node of a font's patch list: the patch of the characters char1..char2.
struct FontPatch
{
    FontPatch *next = nullptr;
    int32_t char1 = 0;
    int32_t char2 = 0;  // at least char1
    std::string patch_name_;
};

class FontDefinition
{
public:
    FontDefinition() = default;
    FontDefinition(const FontDefinition &) = delete;
    FontDefinition &operator=(const FontDefinition &) = delete;
    ~FontDefinition() { FreePatches(); }

    void Reset();  // every member but the name back to its default; the patch list freed
    void AddPatch(int32_t char1, int32_t char2, const std::string &patch_name);  // at the front
    void FreePatches();

    // False for a size of 0 or less: the font then draws at its own line height.
    bool HasDefaultSize() const { return default_size_ > 0; }

    std::string name_;
    int32_t type_ = kFontTypePatch;
    FontPatch *patches_ = nullptr;  // newest first
    std::string missing_patch_;     // drawn for characters the list lacks
    std::string image_name_;        // the image of an image font
    float spacing_ = 0;
    float default_size_ = 0;  // 0: none (see HasDefaultSize)
    std::string ttf_name_;    // the lump or file of a TrueType font
    int32_t ttf_smoothing_ = kFontSmoothOnDemand;
    std::string ttf_smoothing_string_;
};

class FontDefinitionContainer : public DDFDefinitionList<FontDefinition>
{
public:
    // The first font of that name; null for a null or empty name or none.
    FontDefinition *FindByName(const char *name) const { return FindOldest(name); }
};

extern FontDefinitionContainer font_definitions;

void DDFReadFonts(const std::string &text);
void DDFFontInit();     // deletes every font definition
void DDFFontCleanUp();  // fatal when no font is defined

// Value parsers: TYPE (int32_t FontType), one PATCHES field (the FontDefinition), and a font
// name as used by other kinds (const FontDefinition *; an unknown name is fatal).
void DDFFontGetType(const char *contents, void *storage);
void DDFFontGetPatch(const char *contents, void *storage);
void DDFMainLookupFont(const char *contents, void *storage);
