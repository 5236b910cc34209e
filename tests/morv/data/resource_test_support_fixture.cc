// Shared pieces of the resource-list tests.

#include <algorithm>
#include <cstring>

#include "ddf/animation.h"
#include "morv/core/directories.h"
#include "morv/data/resource_test_support.h"
#include "morv/images/sprite_table.h"
#include "morv/images/texture_sets.h"

namespace
{
// Reads texture definitions straight from WAD bytes and draws them, and puts the global resource
// lists back to empty around each test. ReadAllTextures calls ReadTextures once per texture lump,
// which resolves patch numbers through ReadPatchNames; ComposeTexture then fetches those patches
// by name, so it needs the same WAD the textures were read from. The reading functions share no
// state, while ResetResourceLists works on globals and therefore runs at both ends of the fixture.
int32_t Little32At(const std::string &bytes, size_t at)
{
    return static_cast<int32_t>(Offset32(bytes, at));
}
}  // namespace

// A name that fills all 8 bytes has no NUL, so the length is capped instead of relying on a
// terminator.
std::string NameAt(const std::string &bytes, size_t at)
{
    std::string name(bytes.data() + at, strnlen(bytes.data() + at, 8));
    std::transform(name.begin(), name.end(), name.begin(), ::toupper);
    return name;
}

// The order of the lump is kept, duplicates included, because textures refer to patches by
// position. Name 2 starts at 4 + 8 * 2 = 20.
std::vector<std::string> ReadPatchNames(const TestWad &wad)
{
    const std::string pnames = wad.DataOf("PNAMES");
    std::vector<std::string> names;
    for (int i = 0; i < Little32At(pnames, 0); i++)
        names.push_back(NameAt(pnames, 4 + 8 * i));
    return names;
}

std::vector<TestTexture> ReadTextures(const TestWad &wad, const char *lump_name)
{
    const std::vector<std::string> names = ReadPatchNames(wad);
    const std::string lump = wad.DataOf(lump_name);
    std::vector<TestTexture> textures;
    // An empty lump gives an empty list before its count would be read.
    if (lump.empty())
        return textures;
    for (int i = 0; i < Little32At(lump, 0); i++)
    {
        // Offsets in the table count from the start of the lump, not from the end of the table.
        const size_t at = Little32At(lump, 4 + 4 * i);
        TestTexture texture;
        texture.name = NameAt(lump, at);
        texture.width = Signed16At(lump, at + 12);
        texture.height = Signed16At(lump, at + 14);
        for (int p = 0; p < Signed16At(lump, at + 20); p++)
        {
            // Patch entries start 22 bytes into the record and take 10 bytes each, so entry 1
            // starts at 32.
            const size_t entry = at + 22 + 10 * p;
            int origin_y = Signed16At(lump, entry + 2);
            // NameAt has upper-cased the name, so one spelling of the prefix is enough. An
            // origin_y of -8 becomes 0; positive ones stay.
            if (texture.name.compare(0, 3, "SKY") == 0 && origin_y < 0)
                origin_y = 0;
            texture.patches.push_back(
                {Signed16At(lump, entry), origin_y, names[Signed16At(lump, entry + 4)]});
        }
        textures.push_back(texture);
    }
    return textures;
}

std::vector<TestTexture> ReadAllTextures(const TestWad &wad)
{
    std::vector<TestTexture> textures = ReadTextures(wad, "TEXTURE1");
    const std::vector<TestTexture> second = ReadTextures(wad, "TEXTURE2");
    textures.insert(textures.end(), second.begin(), second.end());
    return textures;
}

TestPicture ComposeTexture(const TestWad &wad, const TestTexture &texture, int black)
{
    // Rows come first, so a pixel is picture[y][x]. Whatever no patch reaches stays kUncovered.
    TestPicture picture(texture.height, std::vector<int>(texture.width, kUncovered));
    for (const TestTexture::Patch &patch : texture.patches)
    {
        const std::string data = wad.DataOf(patch.name);
        const int width = Signed16At(data, 0);
        // Clips the patch to the texture's width. With origin_x -8, patch width 64 and texture
        // width 32, x runs from 0 to 31 and starts at patch column 8.
        for (int x = std::max(patch.origin_x, 0);
             x < std::min(patch.origin_x + width, texture.width); x++)
            ComposePatchColumn(data, Offset32(data, 8 + 4 * (x - patch.origin_x)), x,
                               patch.origin_y, black, &picture);
    }
    return picture;
}

void ResetResourceLists()
{
    FreeTextureSets();
    texture_sets.clear();
    FreeSprites();
    DDFAnimInit();
    game_base.clear();
}

void ResourceListTest::SetUp()
{
    ResetResourceLists();
    ImageStateTest::SetUp();
}

// Undoes SetUp in reverse: the image state goes first, then the lists.
void ResourceListTest::TearDown()
{
    ImageStateTest::TearDown();
    ResetResourceLists();
}
