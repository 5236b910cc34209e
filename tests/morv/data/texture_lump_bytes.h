// The bytes of PNAMES, TEXTURE1/TEXTURE2, Doom patches and flats built from a few values, for
// the resource-list tests and the fuzz seeds.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FixturePatchPlacement
{
    int16_t origin_x;
    int16_t origin_y;
    int16_t patch;  // index into PNAMES
};

struct FixtureTexture
{
    std::string name;
    int16_t width;
    int16_t height;
    std::vector<FixturePatchPlacement> patches;
};

std::string Little16Bytes(int value);
std::string Little32Bytes(int32_t value);
// A PNAMES lump: the count, then each name NUL-padded to 8 bytes.
std::string PatchNamesLump(const std::vector<std::string> &names);
// A TEXTURE1/TEXTURE2 lump in the Doom layout (or the Strife one).
std::string TextureLump(const std::vector<FixtureTexture> &textures, bool strife = false);
// A Doom patch of that size whose every pixel is `colour`.
std::string SolidPatch(int width, int height, uint8_t colour);
// A 64x64 flat of one colour.
std::string SolidFlat(uint8_t colour);
