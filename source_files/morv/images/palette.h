// The game palette: the 14 palettes of PLAYPAL with their black, white and gray, the palette
// effect that tints the screen, and palettes translated through a colourmap.
//
// The renderer draws true-colour OpenGL but keeps the Doom palette as the source of colour:
// images expand paletted pictures with it and translate it through colourmaps (whose tables
// load here on first use); the renderer's colourmaps (render/colourmaps.h) derive the screen
// tint and the colourmaps' colours from it. Everything loaded here is kept for the run.
// Main thread only.

#pragma once

#include <cstdint>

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

// The palettes of the effects: the first of the four bonus flashes, the acid suit.
constexpr int kFirstBonusEffect = 9;
constexpr int kAcidSuitEffect = 13;
// The gray whose nearest palette index is global_palette.gray.
constexpr int kGrayLevel = 239;

// Loads PLAYPAL (a lump, or a package file with ".pal"); fatal
// "InitializePalette: Error opening PLAYPAL!\n" when there is none.
void InitializePalette();

// Nothing before the palette is loaded. Bonus: (int)(min(strength, 0.95) x 4 + 9); acid
// suit: 13; anything else: 0.
void SetPaletteEffect(int kind, float strength);

// out[i] = palette[table[i]] through the colourmap's first table, or each channel scaled by
// its GL colour when it has no table. Both arrays hold 768 bytes.
void BuildTranslatedPalette(uint8_t *out, const uint8_t *palette, const Colourmap *colourmap);

// Loads the colourmap's tables into cache_ when they are not loaded yet (from its package
// file, its lump number or its lump name); fatal "No such colormap file: %s\n" and
// "Colourmap [%s] is too small ! (LENGTH too big)\n".
void LoadColourmapTable(Colourmap *colourmap);
