/*
 * Turns style definitions into drawable styles. HudStyleContainer::Lookup finds the style of a
 * definition or makes one, calls Load to resolve its fonts and image, and keeps it. FillBackground
 * and WriteText then draw with the shared HUD draw state: they set alpha, scale, font and colour
 * for their own calls and put neutral values back, not the values that were there before. A caller
 * with its own draw settings has to set them again afterwards.
 */
#include "morv/screens/hud_style.h"

#include "ddf/font.h"
#include "kri/message.h"
#include "morv/core/settings.h"
#include "morv/images/hud_draw_state.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/render/colourmaps.h"
#include "morv/screens/hud_draw.h"
#include "morv/screens/hud_font.h"
#include "morv/screens/hud_text.h"

HudStyleContainer hud_styles;

namespace
{
constexpr float kLeastBackgroundTranslucency = 0.02f;
// In virtual units, left of the 320-unit screen. The width used with it is the pixel width of the
// screen, so at 1280 pixels the area runs from -130 to 1150, past both edges.
constexpr float kWideLeft = -130;
}  // namespace

HudStyle::HudStyle(StyleDefinition *definition) : definition_(definition) {}

void HudStyle::Load()
{
    // Cleared first, so that a repeated Load keeps no font or image the definition no longer
    // names.
    for (HudFont *&font : fonts_)
        font = nullptr;
    background_image_ = nullptr;
    const std::string &image = definition_->background_.image_;
    if (!image.empty())
    {
        // A flat wins over a graphic of the same name; the null result on a miss is what lets the
        // second lookup run.
        background_image_ = ImageLookup(image.c_str(), kImageKindFlat, kLookupNullIfMissing);
        if (!background_image_)
            background_image_ = ImageLookup(image.c_str(), kImageKindGraphic);
    }
    for (int kind = 0; kind < kTotalTextStyles; kind++)
    {
        const FontDefinition *font = definition_->text_[kind].font_;
        if (font)
            fonts_[kind] = font_container.Lookup(const_cast<FontDefinition *>(font));
    }
}

void HudStyle::FillBackground()
{
    const BackgroundStyleDefinition &background = definition_->background_;
    const float alpha = background.translucency_;
    // Leaves before any draw state is touched.
    if (alpha < kLeastBackgroundTranslucency)
        return;
    SetDrawAlpha(alpha);
    const float wide = static_cast<float>(screenwidth);
    const int special = definition_->special_;
    if (background_image_)
    {
        Image *image = background_image_;
        // The tiled and stretch bits are tested separately: with both set, the stretched image is
        // drawn over the tiles.
        if (special & (kStyleSpecialTiled | kStyleSpecialTiledNoScale))
        {
            SetDrawScale(background.scale_);
            DrawTiledImage(kWideLeft, 0, wide, 200, image, 0, 0);
            SetDrawScale(1);
        }
        if (special & kStyleSpecialStretchFullscreen)
        {
            SetDrawScale(background.scale_);
            DrawStretchedImage(kWideLeft, 0, wide, 200, image, 0, 0, nullptr);
            SetDrawScale(1);
        }
        // Without special bits the image is centred on virtual x 160: one 100 units wide starts at
        // 160 - 50 = 110.
        if (special == 0)
        {
            SetDrawScale(background.scale_);
            DrawImage(160 - image->width_ * image->scale_x_ / 2, 0, image, nullptr);
            SetDrawScale(1);
        }
    }
    else if (background.colour_ != kPackedColourNone)
    {
        if (special & kStyleSpecialStretchFullscreen)
            DrawSolidBox(kWideLeft, 0, wide, 200, background.colour_);
        else
            DrawSolidBox(1, 0, 319, 200, background.colour_);
    }
    SetDrawAlpha(1);
}

HudFont *HudStyle::KindFont(int kind) const
{
    return fonts_[kind] != nullptr ? fonts_[kind] : hud_draw_state.default_font_;
}

float HudStyle::KindTextWidth(int kind, const char *text) const
{
    HudFont *font = KindFont(kind);
    return font != nullptr ? font->GetTextWidth(text) : 0;
}

float HudStyle::KindCellHeight(int kind) const
{
    HudFont *font = KindFont(kind);
    return font != nullptr ? font->GetCellHeight() : 0;
}

void HudStyle::WriteText(int kind, int x, int y, const char *text, float scale)
{
    const TextStyleDefinition &style = definition_->text_[kind];
    SetDrawFont(fonts_[kind]);
    SetDrawScale(scale * style.scale_);
    // The shadow goes first so that the text covers it. Its offset grows with the text: scale 2,
    // style scale 1 and offset 1 move it 2 units right and down.
    if (style.shadow_colourmap_)
    {
        SetDrawTextColor(GetColourmapColour(style.shadow_colourmap_));
        const float d = scale * style.scale_ * style.shadow_offset_;
        DrawText(x + d, y + d, text, 0);
    }
    // Set in both cases, since the shadow may have left its own colour behind.
    SetDrawTextColor(style.colourmap_ ? GetColourmapColour(style.colourmap_)
                                      : kHudTextColourNone);
    DrawText(static_cast<float>(x), static_cast<float>(y), text, 0);
    SetDrawFont(nullptr);
    SetDrawScale(1);
    SetDrawTextColor(kHudTextColourNone);
}

HudStyleContainer::~HudStyleContainer()
{
    Clear();
}

HudStyle *HudStyleContainer::Lookup(StyleDefinition *definition)
{
    KRI_ASSERT(definition);
    for (HudStyle *style : styles_)
        if (style->definition_ == definition)
            return style;
    HudStyle *style = new HudStyle(definition);
    style->Load();
    styles_.push_back(style);
    return style;
}

// Deletes the styles, so pointers handed out by Lookup are invalid afterwards. Fonts and images
// are left alone.
void HudStyleContainer::Clear()
{
    for (HudStyle *style : styles_)
        delete style;
    styles_.clear();
}
