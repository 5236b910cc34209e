// The screen tint of the palette effects, and the colours of colourmaps.
//
// The renderer draws true-colour OpenGL but keeps the Doom palette (PLAYPAL, images/palette.h)
// and the colourmap definitions as the source of colour: this module gives the tint of the
// palette effect (bonus flash, acid suit) and the console player's effect, derives each
// colourmap's GL colour and tint colour from its tables, and reads colour names. The HUD,
// fonts, styles and menus use it to tint text. Everything computed here is kept for the run.
// Main thread only.

#pragma once

#include <cstdint>

#include "kri/colour.h"
#include "morv/images/palette.h"

class Colourmap;

// The full-screen tint: with no effect the packed colour scaled by strength x 2.5, else the
// colour at palette_index of the effect's palette.
void GetPaletteEffectTint(int palette_index, uint8_t *rgb, PackedColour colour, float strength);
// Every frame before the view is drawn: the console player's effect (none while a damage
// flash shows, the bonus flash, else the blinking acid suit), stored when it changed.
void UpdatePlayerPaletteEffect();

// Computes gl_color_ and the tint colour (colour_) where they are missing. A colourmap with
// neither a table nor a GL colour gets a warning, once, and no tint.
void TransformColourmap(Colourmap *colourmap);
// The GL colour as three floats in 0..1 (white for a colourmap without one).
void GetColourmapRGB(Colourmap *colourmap, float *red, float *green, float *blue);
// The tint colour; kPackedColourNone for no colourmap.
PackedColour GetColourmapColour(const Colourmap *colourmap);

// No or empty text: kPackedColourNone. "#RRGGBB": that colour (fatal
// "Bad RGB colour value: %s\n" unless three values are read). Else a colourmap name giving
// its tint; an unknown name is fatal "Unknown colormap: '%s'\n" when strict, else goes to the
// debug file and gives magenta 0xFF00FFFF. A real colour never reads as kPackedColourNone.
PackedColour ParseColourName(const char *text, bool strict);
