// HUD styles: the drawing side of a style definition (styles.ddf). A HudStyle resolves its
// definition's fonts and background image once and draws the background and the six kinds of
// text in the style. hud_styles makes each style on first lookup and keeps it for the run; a
// definition is identified by its address. Main thread only.

#pragma once

#include <string>
#include <vector>

#include "ddf/style.h"

class HudFont;
class Image;

class HudStyle
{
public:
    explicit HudStyle(StyleDefinition *definition);

    void Load();  // resolves the fonts and the background image
    void FillBackground();
    // Text of one kind (TextStyleKind) at a virtual point, with an extra scale factor.
    void WriteText(int kind, int x, int y, const char *text, float scale = 1.0f);
    // The font of one kind (the default font when the kind has none), the unscaled width of
    // a text in it and its cell height; 0 without any font. The drawing font stays as it is.
    HudFont *KindFont(int kind) const;
    float KindTextWidth(int kind, const char *text) const;
    float KindCellHeight(int kind) const;
    float KindScale(int kind) const { return definition_->text_[kind].scale_; }
    float KindScaledWidth(int kind, const char *text) const
    {
        return KindTextWidth(kind, text) * KindScale(kind);
    }

    StyleDefinition *definition_;
    HudFont *fonts_[kTotalTextStyles] = {};
    Image *background_image_ = nullptr;
};

class HudStyleContainer
{
public:
    ~HudStyleContainer();
    HudStyle *Lookup(StyleDefinition *definition);  // null is an internal error
    void Clear();

    std::vector<HudStyle *> styles_;
};

extern HudStyleContainer hud_styles;
