// Shared pieces of the resource-list tests: the texture lump bytes of texture_lump_bytes.h, a
// fixture that empties the texture sets, the
// sprite table and the animation definitions around each test as well as the image state.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "morv/data/texture_lump_bytes.h"
#include "morv/images/image_test_support.h"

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
