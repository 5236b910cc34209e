// Texture definitions: one wall texture of a TEXTURE1/TEXTURE2 set, composed of patches.
//
// The texture set-up reads PNAMES and TEXTURE1/TEXTURE2 of every WAD into these records and
// hands the newest definition of each name to the image code (AddComposedTextureImages),
// which composes the pixels when the texture is first drawn. The records live for the run
// and never move in memory; the image records point at them. Main thread only.

#pragma once

#include <cstdint>
#include <vector>

// One patch placed in a texture, in drawing order.
struct TexturePatch
{
    int32_t origin_x_;
    int32_t origin_y_;
    int32_t patch_lump_;
};

struct TextureDefinition
{
    char name_[9] = {};  // at most 8 characters, a-z upper-cased
    int16_t width_ = 0;
    int16_t height_ = 0;
    uint8_t scale_x_ = 0;  // the image gets scale 8 / byte when the byte is not 0, else 1
    uint8_t scale_y_ = 0;
    int16_t file_ = 0;              // index of the data file of the TEXTURE lump
    int32_t palette_lump_ = -1;     // FindPaletteLumpForLump of the TEXTURE lump
    std::vector<uint8_t> columns_;  // work area of 3 bytes per column for the image code
    int16_t patch_count_ = 0;       // usable patches; 0 marks a texture without image
    std::vector<TexturePatch> patches_;
};
