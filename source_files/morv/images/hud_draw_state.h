// The 2D drawing state of the screens: the virtual coordinate system every 2D picture is drawn
// in, the current drawing settings (font, scale, alpha, text colour, alignment) and the
// scissor stack that clips the drawing of an embedded view (pushed and popped by the 2D
// drawing, hud_draw.h).
//
// The virtual system is 320 x 200 by default, x to the right and y downwards, with its origin
// at the top-left corner of the 4:3 area; on a wider screen the visible virtual area grows to
// the sides (x_left_ below 0, x_right_ above the virtual width) so nothing is stretched.
// Screen coordinates count y upwards from the bottom, as GL does. The frame drawer calls
// BeginDrawFrame (hud_draw.h) once per frame; every screen that changes a setting puts it
// back. The setters store their values unchecked: the script natives check their arguments.
// Main thread only.

#pragma once

#include <cstdint>

class HudFont;

constexpr int kScissorStackMaximum = 10;
constexpr uint32_t kHudTextColourNone = 0x01FEFEFF;  // glyphs and images in their own colours

enum HudAlignment : int32_t
{
    kHudAlignStart = -1,  // left, or top
    kHudAlignCentre = 0,
    kHudAlignEnd = 1,  // right, or bottom
};

struct ScissorRectangle
{
    int32_t x1, y1, x2, y2;  // screen pixels, y from the bottom
};

struct HudDrawState
{
    float virtual_top_ = 0;
    float virtual_bottom_ = 200;
    float world_view_bottom_ = 0;        // lower border of the last world view drawn
    float space_below_world_view_ = 0;  // 200 minus that border
    float centre_x_ = 160;
    float x_right_ = 320;
    float x_left_ = 0;
    uint8_t swirl_thick_ = 0;   // set only while one quad is emitted
    int32_t swirl_layer_ = 0;   // 0, 1 or 2; set only while one quad is emitted
    int32_t hud_tic_ = 0;       // the game tic latched at the start of the frame
    int32_t scissor_top_ = 0;
    ScissorRectangle scissor_stack_[kScissorStackMaximum] = {};
    float y_scale_ = 1;
    float x_scale_ = 1;
    float y_origin_ = 200;
    float x_offset_ = 0;
    int32_t vertical_alignment_ = kHudAlignStart;
    int32_t horizontal_alignment_ = kHudAlignStart;
    float alpha_ = 1.0f;
    float scale_ = 1.0f;
    uint32_t text_colour_ = kHudTextColourNone;
    HudFont *current_font_ = nullptr;
    HudFont *default_font_ = nullptr;  // the font of the definition "DOOM", from the first frame
    int32_t truetype_size_index_ = 0;  // 0: 12, 1: 24, 2: 48 pixels
};

extern HudDrawState hud_draw_state;

// hud.coord_sys: a width x height virtual system; ignored when either is below 1.
void SetCoordinateSystem(int width, int height);
float HudToScreenX(float x);
float HudToScreenY(float y);

HudFont *SetDrawFont(HudFont *font);  // null selects the default font; returns the font now current
void SetDrawScale(float scale);
void SetDrawTextColor(uint32_t colour);  // packed 0xRRGGBBAA; kHudTextColourNone for none
void SetDrawAlpha(float alpha);
float GetDrawAlpha();
void SetDrawAlignment(int horizontal, int vertical);  // HudAlignment each

// 320 x 200, no text colour, alignment top-left, the default font, scale 1, alpha 1.
void ResetDrawState();
// The TrueType size index for a screen width: below 720 pixels 0, below 1440 1, else 2.
int TrueTypeSizeIndexForWidth(int width);
