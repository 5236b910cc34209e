// Styles: how a 2D screen looks (background, six kinds of text, cursor, sounds, layout).
//
// styles.ddf texts (kind Styles, lump DDFSTYLE) fill style_definitions. Menus, option menus,
// the HUD, the intermission, the finale and RTS menus and tips pick a style by name with
// FindByName and fall back to default_style_, the style named DEFAULT, which the clean-up
// pass requires. Styles name fonts and colourmaps, so both kinds are read first.
//
// Styles live for the run and never move in memory.

#pragma once

#include <cstdint>
#include <string>

#include "ddf/definition_list.h"
#include "kri/colour.h"

class Colourmap;
class FontDefinition;
struct SoundEffect;

enum TextStyleKind
{
    kTextStyleText = 0,
    kTextStyleAlt = 1,
    kTextStyleTitle = 2,
    kTextStyleHelp = 3,
    kTextStyleHeader = 4,
    kTextStyleSelected = 5,
    kTotalTextStyles = 6,
};

enum StyleSpecial : int32_t
{
    kStyleSpecialTiled = 1,
    kStyleSpecialTiledNoScale = 2,
    kStyleSpecialStretchFullscreen = 4,
};

// Where menu entries (and the cursor) line up.
enum StyleAlignment : int32_t
{
    kStyleAlignLeft = 0,
    kStyleAlignCenter = 1,
    kStyleAlignRight = 2,
    kStyleAlignBoth = 3,  // cursor only: on both sides
};

struct BackgroundStyleDefinition
{
    PackedColour colour_ = kPackedColourNone;
    float translucency_ = 1.0f;
    std::string image_;
    float scale_ = 1.0f;
    float aspect_ = 1.0f;
};

struct TextStyleDefinition
{
    const Colourmap *colourmap_ = nullptr;
    float translucency_ = 1.0f;
    const FontDefinition *font_ = nullptr;
    float scale_ = 1.0f;
    float aspect_ = 1.0f;
    int32_t x_offset_ = 0;
    int32_t y_offset_ = 0;
    const Colourmap *shadow_colourmap_ = nullptr;
    float shadow_offset_ = 1.0f;
};

struct CursorStyleDefinition
{
    int32_t alignment_ = kStyleAlignLeft;  // from position_text_ at the end of the entry
    float translucency_ = 1.0f;
    std::string image_;
    std::string position_text_;
    std::string cursor_text_;
    bool force_offsets_ = false;
    bool scaling_ = true;
    bool border_ = false;
};

struct SoundStyleDefinition
{
    const SoundEffect *begin_sfx_ = nullptr;
    const SoundEffect *end_sfx_ = nullptr;
    const SoundEffect *select_sfx_ = nullptr;
    const SoundEffect *back_sfx_ = nullptr;
    const SoundEffect *error_sfx_ = nullptr;
    const SoundEffect *move_sfx_ = nullptr;
    const SoundEffect *slider_sfx_ = nullptr;
};

class StyleDefinition
{
public:
    void SetDefaults();  // every member but the name

    std::string name_;
    BackgroundStyleDefinition background_;
    TextStyleDefinition text_[kTotalTextStyles];
    CursorStyleDefinition cursor_;
    SoundStyleDefinition sounds_;
    int32_t special_ = 0;  // StyleSpecial bits
    int32_t x_offset_ = 0;
    int32_t y_offset_ = 0;
    int32_t entry_alignment_ = kStyleAlignLeft;  // from entry_alignment_text_
    int32_t entry_spacing_ = 0;
    std::string entry_alignment_text_;
};

class StyleDefinitionContainer : public DDFDefinitionList<StyleDefinition>
{
public:
    // The newest style of that name; null for a null or empty name or none (callers then use
    // default_style_).
    StyleDefinition *FindByName(const char *name) const { return FindNewest(name); }

    StyleDefinition *default_style_ = nullptr;  // set by the clean-up pass
    bool patch_menus_allowed_ = true;           // cleared by #NOPATCHMENUS in a styles text
};

extern StyleDefinitionContainer style_definitions;

void DDFReadStyles(const std::string &text);
void DDFStyleInit();     // deletes every style
void DDFStyleCleanUp();  // finds the DEFAULT style (fatal without one)

// Value parser of SPECIAL (int32_t StyleSpecial bits).
void DDFStyleGetSpecials(const char *contents, void *storage);
