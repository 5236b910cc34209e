/*
 * Maps the virtual coordinates of 2D drawing to window pixels and holds the font, scale, colour,
 * alpha and alignment for drawing, all in the global hud_draw_state. BeginDrawFrame starts a
 * frame: it ensures a default font, restores the default settings and latches the game tic.
 * SetCoordinateSystem computes the scales and offsets that HudToScreenX and HudToScreenY apply.
 * The scissor stack converts its rectangles through those two functions, so a push depends on the
 * coordinate system in force at that moment.
 */
#include "morv/screens/hud_draw_state.h"

#include <algorithm>
#include <cmath>

#include "ddf/font.h"
#include "kri/message.h"
#include "morv/core/console_variable.h"
#include "morv/core/gl/render_state.h"
#include "morv/core/settings.h"
#include "morv/core/tic_counters.h"
#include "morv/core/window.h"
#include "morv/screens/hud_font.h"

HudDrawState hud_draw_state;

namespace
{
// The reference frame of the widening: the 320 x 200 system on a 4:3 monitor, whose pixels
// are 5/6 as wide as high.
constexpr float kReferenceWidth = 320.0f;
constexpr float kReferenceHeight = 200.0f;
constexpr float kReferencePixelAspect = 0.8333333f;

int RoundHalfAway(float value)
{
    return static_cast<int>(std::lround(value));
}
}  // namespace

void SetCoordinateSystem(int width, int height)
{
    // A size below 1 would divide by zero or mirror the axes, so the previous system stays in
    // place.
    if (width < 1 || height < 1)
        return;
    HudDrawState &state = hud_draw_state;
    const float screen_width = static_cast<float>(screenwidth);
    const float screen_height = static_cast<float>(screenheight);
    state.virtual_top_ = 0;
    state.virtual_bottom_ = static_cast<float>(height);
    state.y_origin_ = screen_height;
    state.y_scale_ = screen_height / static_cast<float>(height);
    state.centre_x_ = static_cast<float>(width) / 2.0f;
    // The virtual height fills the window, while the visible width follows the window's shape
    // about a fixed centre. At 1920 x 1080 with pixel_aspect_ratio at 1, a 320 x 200 system gives
    // 160 * 6 / 5.4 / 0.8333 = 213.3, so x runs from -53.3 to 373.3 and x_scale_ is 4.5.
    const float half_width = state.centre_x_ * (screen_width / kReferenceWidth) /
                             (screen_height / kReferenceHeight) *
                             pixel_aspect_ratio.float_value_ / kReferencePixelAspect;
    state.x_left_ = state.centre_x_ - half_width;
    state.x_right_ = state.centre_x_ + half_width;
    state.x_scale_ = screen_width / (2.0f * half_width);
    state.x_offset_ = -(state.centre_x_ - half_width) * state.x_scale_;
}

float HudToScreenX(float x)
{
    return x * hud_draw_state.x_scale_ + hud_draw_state.x_offset_;
}

float HudToScreenY(float y)
{
    // Virtual y grows downwards but GL window y grows upwards, so y 0 maps to the window height
    // and the full virtual height maps to 0.
    return hud_draw_state.y_origin_ - y * hud_draw_state.y_scale_;
}

HudFont *SetDrawFont(HudFont *font)
{
    hud_draw_state.current_font_ = font ? font : hud_draw_state.default_font_;
    return hud_draw_state.current_font_;
}

void SetDrawScale(float scale)
{
    hud_draw_state.scale_ = scale;
}

void SetDrawTextColor(uint32_t colour)
{
    hud_draw_state.text_colour_ = colour;
}

void SetDrawAlpha(float alpha)
{
    hud_draw_state.alpha_ = alpha;
}

float GetDrawAlpha()
{
    return hud_draw_state.alpha_;
}

void SetDrawAlignment(int horizontal, int vertical)
{
    hud_draw_state.horizontal_alignment_ = horizontal;
    hud_draw_state.vertical_alignment_ = vertical;
}

void ResetDrawState()
{
    SetCoordinateSystem(320, 200);
    SetDrawTextColor(kHudTextColourNone);
    SetDrawAlignment(kHudAlignStart, kHudAlignStart);
    SetDrawFont(nullptr);
    SetDrawScale(1.0f);
    SetDrawAlpha(1.0f);
}

void BeginDrawFrame()
{
    // Must come before ResetDrawState, whose SetDrawFont(nullptr) copies default_font_. It runs
    // again after FontContainer::Clear, which nulls the pointer.
    if (!hud_draw_state.default_font_)
    {
        FontDefinition *definition = font_definitions.FindByName("DOOM");
        KRI_ASSERT(definition);
        hud_draw_state.default_font_ = font_container.Lookup(definition);
        KRI_ASSERT(hud_draw_state.default_font_);
    }
    ResetDrawState();
    hud_draw_state.hud_tic_ = game_tic;
}

int TrueTypeSizeIndexForWidth(int width)
{
    if (width < 720)
        return 0;
    if (width < 1440)
        return 1;
    return 2;
}

void ScissorStackPush(float x1, float y1, float x2, float y2, bool expand)
{
    HudDrawState &state = hud_draw_state;
    KRI_ASSERT(state.scissor_top_ < kScissorStackMaximum);
    int sx1, sx2;
    // A rectangle spanning the whole virtual width, such as 0 to 320, would leave the widened side
    // areas clipped; expand stretches it to the window's full width.
    if (expand && x1 < 1 && x2 > 2 * state.centre_x_ - 1)
    {
        sx1 = 0;
        sx2 = screenwidth;
    }
    else
    {
        sx1 = RoundHalfAway(HudToScreenX(x1));
        sx2 = RoundHalfAway(HudToScreenX(x2));
    }
    // The y axis flips in the conversion, so the virtual bottom y2 becomes the lower GL edge sy1.
    int sy1 = RoundHalfAway(HudToScreenY(y2));
    int sy2 = RoundHalfAway(HudToScreenY(y1));
    if (state.scissor_top_ == 0)
    {
        render_state->Enable(GL_SCISSOR_TEST);
        sx1 = std::max(sx1, 0);
        sy1 = std::max(sy1, 0);
        sx2 = std::min(sx2, screenwidth);
        sy2 = std::min(sy2, screenheight);
    }
    else
    {
        // Each entry is already clipped to those below it, so clipping to the top one is enough.
        // An inverted, empty entry stays inverted in everything nested inside it.
        const ScissorRectangle &outer = state.scissor_stack_[state.scissor_top_ - 1];
        sx1 = std::max(sx1, outer.x1);
        sy1 = std::max(sy1, outer.y1);
        sx2 = std::min(sx2, outer.x2);
        sy2 = std::min(sy2, outer.y2);
    }
    // A rectangle wholly outside the one it is clipped to leaves nothing to draw, never a
    // negative size.
    render_state->Scissor(sx1, sy1, std::max(sx2 - sx1, 0), std::max(sy2 - sy1, 0));
    state.scissor_stack_[state.scissor_top_++] = {sx1, sy1, sx2, sy2};
}

void ScissorStackPop()
{
    HudDrawState &state = hud_draw_state;
    KRI_ASSERT(state.scissor_top_ > 0);
    state.scissor_top_--;
    if (state.scissor_top_ == 0)
    {
        render_state->Disable(GL_SCISSOR_TEST);
        return;
    }
    const ScissorRectangle &top = state.scissor_stack_[state.scissor_top_ - 1];
    render_state->Scissor(top.x1, top.y1, std::max(top.x2 - top.x1, 0),
                          std::max(top.y2 - top.y1, 0));
}
