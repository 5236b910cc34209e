// Shared pieces of the resource-list tests: the bytes of PNAMES, TEXTURE1/TEXTURE2, patches
// and flats built from a few values, and a fixture that empties the texture sets, the
// sprite table and the animation definitions around each test as well as the image state.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "morv/images/image_test_support.h"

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

class ResourceListTest : public ImageStateTest
{
protected:
    void SetUp() override;
    void TearDown() override;
};

// The test's own reading of PNAMES and a TEXTURE1/TEXTURE2 lump of a WAD (Doom layout; SKY
// textures get no patch above their top), and its composition of one texture from the
// patches as the WAD holds them.
struct TestTexture
{
    std::string name;
    int width = 0;
    int height = 0;
    struct Patch
    {
        int origin_x;
        int origin_y;
        std::string name;
    };
    std::vector<Patch> patches;
};
std::string NameAt(const std::string &bytes, size_t at);  // 8 bytes, NUL-cut, upper-cased
std::vector<std::string> ReadPatchNames(const TestWad &wad);
std::vector<TestTexture> ReadTextures(const TestWad &wad, const char *lump_name);
// TEXTURE1's textures followed by TEXTURE2's.
std::vector<TestTexture> ReadAllTextures(const TestWad &wad);
TestPicture ComposeTexture(const TestWad &wad, const TestTexture &texture, int black);

// Empties the texture sets, the sprite table, animations and the DDF state of sprites.
void ResetResourceLists();
