/*
 * Holds the one shared record of 2D drawing settings and turns virtual coordinates into screen
 * pixels. SetCoordinateSystem derives a scale and an offset for each axis from the window size and
 * the pixel aspect, and HudToScreenX and HudToScreenY only apply those stored values. It therefore
 * has to run again after the window size or the aspect changes. The other setters overwrite their
 * own fields, and ResetDrawState goes through them to bring back the defaults.
 */
#include "morv/images/hud_draw_state.h"

#include "morv/core/console_variable.h"
#include "morv/core/gl/render_state.h"
#include "morv/core/settings.h"
#include "morv/core/tic_counters.h"
#include "morv/core/window.h"

HudDrawState hud_draw_state;

namespace
{
// The reference frame of the widening: the 320 x 200 system on a 4:3 monitor, whose pixels
// are 5/6 as wide as high.
constexpr float kReferenceWidth = 320.0f;
constexpr float kReferenceHeight = 200.0f;
constexpr float kReferencePixelAspect = 0.8333333f;
}  // namespace

void SetCoordinateSystem(int width, int height)
{
    // Returning here leaves the previous system in force and keeps a zero out of the divisions by
    // the height and by half_width.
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
    // Half the visible virtual width. For a 320 x 200 system on 1920 x 1080 with a pixel aspect of
    // 1 it is 160 * 6 / 5.4 / 0.8333 = 213.3, so x runs from -53.3 to 373.3.
    const float half_width = state.centre_x_ * (screen_width / kReferenceWidth) /
                             (screen_height / kReferenceHeight) *
                             pixel_aspect_ratio.float_value_ / kReferencePixelAspect;
    state.x_left_ = state.centre_x_ - half_width;
    state.x_right_ = state.centre_x_ + half_width;
    state.x_scale_ = screen_width / (2.0f * half_width);
    // Puts x_left_ on screen column 0. In the same example the scale is 4.5 and the offset 240,
    // where virtual x 0 lands.
    state.x_offset_ = -(state.centre_x_ - half_width) * state.x_scale_;
}

float HudToScreenX(float x)
{
    return x * hud_draw_state.x_scale_ + hud_draw_state.x_offset_;
}

float HudToScreenY(float y)
{
    // The subtraction turns the axis over: virtual y 0 gives the top of the screen, the full
    // virtual height gives 0.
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

int TrueTypeSizeIndexForWidth(int width)
{
    if (width < 720)
        return 0;
    if (width < 1440)
        return 1;
    return 2;
}
