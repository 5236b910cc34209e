// Drawing the menus: the backdrop, the current page in its style (background, page drawer,
// rows, cursor) and the float sliders of the option rows, in the virtual 320x200 frame.
//
// DrawMenuItems lays the rows out again on every frame and leaves the page's measures for
// DrawMenuCursor; only text widths are kept in the rows, measured once. Main thread only.

#pragma once

#include "morv/core/console_variable.h"

class HudFont;
class HudStyle;

extern ConsoleVariable use_menu_backdrop;  // the title picture behind the save/load pages

// Layout measures of the page drawn last.
extern float widest_item_width;
extern float tallest_item_height;
extern float cursor_height;

// The menu layer of the frame: nothing while the menus are closed.
void DrawMenus();
// Lays out and draws the rows of current_menu_page: graphics or texts.
void DrawMenuItems(HudStyle *style, bool graphics);
// The cursor beside, around or over row item_on, as the style's CURSOR section says.
void DrawMenuCursor(HudStyle *style, bool graphics);
// A bar 50 units wide for value in minimum..maximum by step, in the look of the OPTIONS
// style's ALT font, with the value written by format (empty: none) after it.
void DrawMenuSlider(int x, int y, float value, float step, int divisor, float minimum,
                    float maximum, const char *format);

// The font a style draws a text kind with (the default font when the kind has none).
HudFont *StyleFont(HudStyle *style, int kind);
// The width of a text in that font, unscaled.
float StyleTextWidth(HudStyle *style, int kind, const char *text);
