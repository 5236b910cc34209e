// HUD text drawing: strings laid out and drawn with the current font, scale, colour, alpha
// and alignment of hud_draw_state.h, one glyph a quad through EmitImageQuad; the width and
// height estimates of the script natives and menus; and the quit screen.
//
// A text holds lines separated by newlines, each aligned on its own. A size override s > 0
// replaces the font's own line height by s virtual units (before the HUD scale); s <= 0 is
// none. A null text draws nothing and measures 0; a missing current font is an internal
// error. Main thread only.

#pragma once

#include <cstdint>

int CountTextLines(const char *text);  // 1 + the newlines; 0 for null

void DrawText(float x, float y, const char *text, float size = 0);
void DrawGlyph(char ch, float x, float y);
void DrawGlyphSized(float x, float y, char ch, float size);
// Every line placed about virtual x 160 by the horizontal alignment.
void DrawTextAboutCentre(const char *text, float y);

float GetTextCellWidth();
float GetTextLineHeight();
float MeasureTextWidth(const char *text);
float GetTextBlockHeight(const char *text);  // lines x line height + (lines - 1)
float EstimateCharWidth(float size);  // the width of 'W'
// Exact for TrueType fonts; else 'W' widths for the characters of the first line.
float EstimateTextWidth(const char *text, float size);

// The standard 16 colours of the text mode, opaque RGBA.
extern const uint32_t kTextModePalette[16];
void DrawQuitScreen();
