// Drawing the console and its text: the backdrop of the CONSOLE style, the scroll-back with
// ENDOOM rows, the prompt with the input line and cursor, and the character drawing the
// debug overlays share.
//
// Everything is drawn in screen pixels with y upward from the bottom, through render units.
// The fonts are the definitions CON_FONT_2 (any kind) and ENDFONT (an image font); missing
// either is fatal on first use. Main thread only.

#pragma once

#include <cstdint>

#include "kri/colour.h"

// Fonts, style and metrics: the fonts and style are looked up once, the metrics every call.
void SetupConsoleFont();
// Forgets the fonts and style (tests, and a flush of the font container).
void ResetConsoleFont();

void DrawConsole();

// One batch of console characters: glyphs are gathered and drawn as one render unit.
void BeginConsoleTextUnit();
// Draws a text from (x, y) (the bottom of its cell); stops at the right side of the screen.
void DrawConsoleText(const char *text, int x, int y, PackedColour colour);
void EndConsoleTextUnit();
// An untextured rectangle, alpha-blended when the colour's alpha is below 255.
void DrawConsoleBox(float x1, float y1, float x2, float y2, PackedColour colour);
