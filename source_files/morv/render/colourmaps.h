// The game palette, the palette effects of the screen tint, and the colours of colourmaps.
//
// The renderer draws true-colour OpenGL but keeps the Doom palette (PLAYPAL) and the
// colourmap definitions as the source of colour: this module loads the 14 palettes and finds
// their black, white and gray, keeps the palette effect that tints the screen (bonus flash,
// acid suit), loads colourmap tables on first use and derives each colourmap's GL colour and
// tint colour from them, and reads colour names. Images use it to translate palettes, the
// HUD, fonts, styles and menus to tint text. Everything computed here is kept for the run.
// Main thread only.

#pragma once

#include <cstdint>

#include "kri/colour.h"

class Colourmap;

constexpr int kPaletteCount = 14;
constexpr int kPaletteBytes = 768;  // 256 RGB triples

struct GlobalPalette
{
    uint8_t palettes[kPaletteCount][256][3];  // zero before loading; a short lump leaves black
    int black;  // indices in palette 0 nearest to (0,0,0), (255,255,255) and (239,239,239)
    int white;
    int gray;
    bool loaded;
};

extern GlobalPalette global_palette;

// The palette that tints the screen: -1 until an effect is chosen, 0 none, 9..12 bonus
// flash, 13 acid suit.
extern int current_palette_effect;

enum PaletteEffectKind
{
    kPaletteEffectNone = 0,
    kPaletteEffectBonus = 2,
    kPaletteEffectAcidSuit = 3,
};

// Loads PLAYPAL (a lump, or a package file with ".pal"); fatal
// "InitializePalette: Error opening PLAYPAL!\n" when there is none.
void InitializePalette();
// Nothing before the palette is loaded. Bonus: (int)(min(strength, 0.95) x 4 + 9); acid
// suit: 13; anything else: 0.
void SetPaletteEffect(int kind, float strength);
// The full-screen tint: with no effect the packed colour scaled by strength x 2.5, else the
// colour at palette_index of the effect's palette.
void GetPaletteEffectTint(int palette_index, uint8_t *rgb, PackedColour colour, float strength);
// Every frame before the view is drawn: the console player's effect (none while a damage
// flash shows, the bonus flash, else the blinking acid suit), stored when it changed.
void UpdatePlayerPaletteEffect();

// out[i] = palette[table[i]] through the colourmap's first table, or each channel scaled by
// its GL colour when it has no table. Both arrays hold 768 bytes.
void BuildTranslatedPalette(uint8_t *out, const uint8_t *palette, const Colourmap *colourmap);

// Loads the colourmap's tables into cache_ when they are not loaded yet (from its package
// file, its lump number or its lump name); fatal "No such colormap file: %s\n" and
// "Colourmap [%s] is too small ! (LENGTH too big)\n".
void LoadColourmapTable(Colourmap *colourmap);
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
