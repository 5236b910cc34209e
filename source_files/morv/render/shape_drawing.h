// The 2D shapes of the screens and the world view's frame: solid and gradient boxes, lines and
// outlines, in the virtual coordinates of hud_draw_state.h with its current alpha. Each shape
// opens and finishes its own unit batch, so shapes are drawn in call order. Main thread only.

#pragma once

#include <cstdint>

// Colours are packed 0xRRGGBBAA; their alpha byte is replaced by the current alpha.
void DrawSolidBox(float x1, float y1, float x2, float y2, uint32_t colour);  // corners
void DrawSolidLine(float x1, float y1, float x2, float y2, uint32_t colour);
// Four bars in screen pixels, each 2 + thickness wide; blending 0 is the default rule.
void DrawThinBox(float x1, float y1, float x2, float y2, uint32_t colour, float thickness = 0,
                 int blending = 0);
// colours: top-left, bottom-left, top-right, bottom-right.
void DrawGradientBox(float x1, float y1, float x2, float y2, const uint32_t colours[4]);
