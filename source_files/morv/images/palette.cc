// The game palette, the palette effect and palettes translated through a colourmap.

#include "morv/images/palette.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ddf/colourmap.h"
#include "kri/file.h"
#include "kri/message.h"
#include "morv/data/data_files.h"
#include "morv/data/wad_directory.h"

// Keeps the game's palettes in global_palette and derives other colours from them.
// InitializePalette must run first: it fills the palettes and picks the black, white and gray
// indices out of palette 0, and until its loaded flag is set SetPaletteEffect changes nothing.
// BuildTranslatedPalette recolours a palette the caller passes in, through a colourmap's table or
// its GL colour, and has LoadColourmapTable fetch the table on first use.
GlobalPalette global_palette = {};
int current_palette_effect = -1;

namespace
{
// The first index of palette 0 nearest to the colour (squared distance).
int NearestPaletteIndex(int red, int green, int blue)
{
    int best = 0;
    // Minus one means nothing is measured yet. The strict comparison below keeps the lowest index
    // among equally near colours.
    long best_distance = -1;
    for (int index = 0; index < 256; index++)
    {
        const uint8_t *colour = global_palette.palettes[0][index];
        const long dr = colour[0] - red, dg = colour[1] - green, db = colour[2] - blue;
        const long distance = dr * dr + dg * dg + db * db;
        if (best_distance < 0 || distance < best_distance)
        {
            best = index;
            best_distance = distance;
            if (distance == 0)
                break;
        }
    }
    return best;
}

std::vector<uint8_t> ReadColourmapSource(const Colourmap *colourmap)
{
    std::vector<uint8_t> data;
    if (!colourmap->pack_name_.empty())
    {
        File *file = OpenPackedFile(colourmap->pack_name_);
        if (file == nullptr)
            ExitWithError("No such colormap file: %s\n", colourmap->pack_name_.c_str());
        data.resize(file->Size());
        // Shrinks to the bytes really read, so a short read fails the size test in
        // LoadColourmapTable.
        if (!data.empty())
            data.resize(file->ReadBytes(data.data(), static_cast<unsigned int>(data.size())));
        delete file;
        return data;
    }
    int length = 0;
    uint8_t *bytes = colourmap->lump_index_ >= 0 ? W_ReadLump(colourmap->lump_index_, &length)
                                                 : W_ReadLumpByName(colourmap->lump_, &length);
    data.assign(bytes, bytes + length);
    delete[] bytes;
    return data;
}
}  // namespace

void InitializePalette()
{
    std::memset(global_palette.palettes, 0, sizeof(global_palette.palettes));
    int length = 0;
    uint8_t *data = LoadLumpOrPackMatch("PLAYPAL", {".pal"}, &length);
    if (data == nullptr)
        ExitWithError("InitializePalette: Error opening PLAYPAL!\n");
    for (int palette = 0; palette < kPaletteCount; palette++)
    {
        for (int colour = 0; colour < 256; colour++)
        {
            const int offset = palette * kPaletteBytes + colour * 3;
            // The break ends this palette only, and later ones stop at their first colour. With a
            // 768-byte lump, palette 1 starts at offset 768 and stays black.
            if (offset + 2 >= length)
                break;
            std::memcpy(global_palette.palettes[palette][colour], data + offset, 3);
        }
    }
    delete[] data;

    // The searches read palette 0, so they must follow the copy above.
    global_palette.black = NearestPaletteIndex(0, 0, 0);
    global_palette.white = NearestPaletteIndex(255, 255, 255);
    global_palette.gray = NearestPaletteIndex(kGrayLevel, kGrayLevel, kGrayLevel);
    global_palette.loaded = true;
    PrintMessage("Loaded global palette.\n");
    PrintDebug("Black:%d White:%d Gray:%d\n", global_palette.black, global_palette.white,
               global_palette.gray);
}

void SetPaletteEffect(int kind, float strength)
{
    if (!global_palette.loaded)
        return;
    if (kind == kPaletteEffectBonus)
        current_palette_effect =
            static_cast<int>(std::min(strength, 0.95f) * 4 + kFirstBonusEffect);
    else if (kind == kPaletteEffectAcidSuit)
        current_palette_effect = kAcidSuitEffect;
    else
        current_palette_effect = 0;
}

void BuildTranslatedPalette(uint8_t *out, const uint8_t *palette, const Colourmap *colourmap)
{
    // The colourmap is const to callers, but its cache_ may have to be filled here.
    Colourmap *mutable_colourmap = const_cast<Colourmap *>(colourmap);
    if (colourmap->length_ > 0)
    {
        LoadColourmapTable(mutable_colourmap);
        for (int index = 0; index < 256; index++)
            std::memcpy(out + index * 3, palette + colourmap->cache_[index] * 3, 3);
        return;
    }
    const PackedColour gl_colour = colourmap->gl_color_;
    // Adding one makes a full channel the identity: 255 gives 256, and 256 * 200 >> 8 is 200. A
    // channel of 128 gives 129 * 200 >> 8, which is 100.
    const int factors[3] = {GetPackedRed(gl_colour) + 1, GetPackedGreen(gl_colour) + 1,
                            GetPackedBlue(gl_colour) + 1};
    for (int index = 0; index < 256 * 3; index++)
        out[index] = static_cast<uint8_t>((factors[index % 3] * palette[index]) >> 8);
}

void LoadColourmapTable(Colourmap *colourmap)
{
    // A filled cache_ is the only sign that the tables are loaded.
    if (!colourmap->cache_.empty())
        return;
    std::vector<uint8_t> data = ReadColourmapSource(colourmap);
    // The first start_ tables are skipped. A start of 2 with a length of 3 needs five whole tables
    // in the source.
    const size_t start = static_cast<size_t>(colourmap->start_) * kColourmapTableSize;
    const size_t size = static_cast<size_t>(colourmap->length_) * kColourmapTableSize;
    if (data.size() < start + size)
        ExitWithError("Colourmap [%s] is too small ! (LENGTH too big)\n", colourmap->name_.c_str());
    colourmap->cache_.assign(data.begin() + start, data.begin() + start + size);
}
