// Texture upload on a real GL context under the virtual display: the levels GL holds, the
// wrap and filter parameters it reports and the pixels read back.

#include <SDL2/SDL_opengl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ddf/colourmap.h"
#include "kri/filesystem.h"
#include "morv/core/gl/render_state.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/settings.h"
#include "morv/data/data_files.h"
#include "morv/data/resource_test_support.h"
#include "morv/images/image_buffer.h"
#include "morv/images/image_creation.h"
#include "morv/images/image_filters.h"
#include "morv/images/image_records.h"
#include "morv/images/image_test_support.h"
#include "morv/images/pixel_composition.h"
#include "morv/images/test_picture_composer.h"
#include "morv/images/texture_cache.h"
#include "morv/images/texture_sets.h"
#include "morv/images/texture_upload.h"
#include "morv/images/texture_wrap_cases.h"
#include "morv/render/colourmaps.h"
#include "morv/render/gl_test_fixture.h"
#include "morv/test_support.h"
#include "test_file_text.h"

namespace
{
// Uploads textures to a live GL context and compares what GL reports and returns with what the
// tests work out for themselves. The IWAD tests take a lump along two paths: through the program's
// data files, image records and GetImageTexture, and through the test's own wad reader and
// composition, whose rows are flipped to GL's order. The program's state is global, so SetUp saves
// the mipmapping and scaling settings and TearDown puts them back. TearDown also drops the
// textures before their image records, and both before the context.
class TextureOnContextTest : public GLContextTest
{
protected:
    void SetUp() override
    {
        GLContextTest::SetUp();
        saved_mipmapping_ = mipmapping;
        saved_hq2x_scaling_ = hq2x_scaling;
        SetArguments({"morvane"});
        InitializeImages();
    }
    void TearDown() override
    {
        FlushImageTextures(false);
        FreeAllImageRecords();
        ResetDataFileState();
        global_palette = GlobalPalette{};
        mipmapping = saved_mipmapping_;
        hq2x_scaling = saved_hq2x_scaling_;
        DDFColmapInit();
        renderer_dumb_clamp.SetInt(0);
        GLContextTest::TearDown();
    }
    // Asks about whichever texture is bound to GL_TEXTURE_2D, so the caller must have the right
    // one bound.
    static GLint Parameter(GLenum name)
    {
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
        return value;
    }
    // The level-0 pixels of a texture as RGBA, after checking its size.
    static std::vector<uint8_t> ReadBack(GLuint id, int width, int height)
    {
        render_state->BindTexture(id);
        GLint gl_width = 0, gl_height = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &gl_width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &gl_height);
        EXPECT_EQ(gl_width, width);
        EXPECT_EQ(gl_height, height);
        std::vector<uint8_t> read(static_cast<size_t>(width) * height * 4);
        // glGetTexImage writes as many pixels as the GL texture holds, whatever the size of the
        // vector. The expectations above do not stop the test, so a texture of another size is
        // left unread and the result stays all zeroes.
        if (gl_width == width && gl_height == height)
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
        return read;
    }
    // Loads freedoom2 and its palette; false when it is not installed.
    bool LoadFreedoom2()
    {
        const std::string path = FreedoomPath("freedoom2.wad");
        if (!PathIsReadable(path))
            return false;
        wad_ = ReadTestWad(path);
        ProcessFile(new DataFile(path, kDataFileIWad));
        InitializePalette();
        playpal_ = wad_.DataOf("PLAYPAL");
        // The index that the test's compositions put in place of 247, found in the test's own copy
        // of PLAYPAL.
        black_ = DarkestPaletteIndex(playpal_);
        return true;
    }
    const uint8_t *Playpal() const { return reinterpret_cast<const uint8_t *>(playpal_.data()); }

    int saved_mipmapping_ = 0;
    int saved_hq2x_scaling_ = 0;
    TestWad wad_;
    std::string playpal_;
    int black_ = 0;
};

// Each byte is i * 13 + i / 7 modulo 256, so byte 20 is 262 - 256 = 6. The i / 7 term keeps the
// pattern from repeating every 256 bytes: a row of 64 RGBA pixels is exactly that long, and
// without the term all rows would be equal and a swapped row would pass unseen.
std::unique_ptr<ImageBuffer> Gradient(int width, int height, int depth)
{
    auto buffer = std::make_unique<ImageBuffer>(width, height, depth);
    for (int i = 0; i < width * height * depth; i++)
        buffer->pixels_[i] = static_cast<uint8_t>(i * 13 + i / 7);
    return buffer;
}

TEST_F(TextureOnContextTest, MipmappedTextureHoldsEveryLevel)
{
    mipmapping = 2;
    auto buffer = Gradient(64, 48, 4);
    // Copied before the upload, which gets the buffer itself, so the comparison does not depend on
    // what the upload leaves in it.
    const std::vector<uint8_t> level0(buffer->pixels_, buffer->pixels_ + 64 * 48 * 4);
    const GLuint id = UploadImageAsTexture(buffer.get(), kTextureMipmap | kTextureSmooth, 262144);
    render_state->BindTexture(id);
    // Each side halves on its own, rounded down and never below 1: 4x3 gives 2x1, and then 1x1
    // ends the chain.
    const int want[7][2] = {{64, 48}, {32, 24}, {16, 12}, {8, 6}, {4, 3}, {2, 1}, {1, 1}};
    for (int level = 0; level < 7; level++)
    {
        GLint width = 0, height = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
        EXPECT_EQ(width, want[level][0]) << level;
        EXPECT_EQ(height, want[level][1]) << level;
    }
    std::vector<uint8_t> read(64 * 48 * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    EXPECT_EQ(read, level0);
    EXPECT_EQ(Parameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    // This texture was made straight from a buffer and belongs to no image record, so the flush in
    // TearDown would not reach it.
    render_state->DeleteTexture(&id);
}

TEST_F(TextureOnContextTest, WrapModesReachGL)
{
    for (const TextureWrapCase &c : kTextureWrapCases)
    {
        // Set before the upload, since the wrap mode is chosen there from the flags and this
        // setting together. The parameters are then read without another bind, which relies on the
        // upload leaving its texture bound.
        renderer_dumb_clamp.SetInt(c.dumb_clamp);
        auto buffer = Gradient(8, 8, 3);
        const GLuint id = UploadImageAsTexture(buffer.get(), c.flags, 262144);
        EXPECT_EQ(Parameter(GL_TEXTURE_WRAP_S), c.want);
        EXPECT_EQ(Parameter(GL_TEXTURE_WRAP_T), c.want);
        render_state->DeleteTexture(&id);
    }
}

// A placeholder's texture reads back as its composed pixels.
TEST_F(TextureOnContextTest, ImageTextureReadsBackAsItsPixels)
{
    std::unique_ptr<ImageBuffer> composed(ReadAsBlock(dummy_sprite_image));
    const GLuint id = GetImageTexture(dummy_sprite_image);
    ASSERT_NE(id, 0u);
    render_state->BindTexture(id);
    std::vector<uint8_t> read(16 * 16 * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    EXPECT_EQ(std::memcmp(read.data(), composed->pixels_, read.size()), 0);
    EXPECT_EQ(Parameter(GL_TEXTURE_WRAP_S), GL_REPEAT);  // placeholders are not clamped
}
// Every flat of freedoom2 read back from GL equals the test's own reading of the lump
// expanded through PLAYPAL palette 0 (flats are solid: RGB).
TEST_F(TextureOnContextTest, Freedoom2FlatsReadBackThroughThePalette)
{
    const std::string path = FreedoomPath("freedoom2.wad");
    if (!PathIsReadable(path))
        GTEST_SKIP() << "freedoom2.wad is not installed";
    const TestWad wad = ReadTestWad(path);
    ProcessFile(new DataFile(path, kDataFileIWad));
    InitializePalette();
    const std::string playpal = wad.DataOf("PLAYPAL");
    const int black = DarkestPaletteIndex(playpal);
    int checked = 0;
    for (const int index : wad.Namespace('F'))
    {
        const TestWadLump &lump = wad.lumps[index];
        Image *image = AddFlatImage(lump.name, index);
        ASSERT_NE(image, nullptr);
        const std::string data = wad.Data(lump);
        render_state->BindTexture(GetImageTexture(image));
        // Three bytes a pixel make rows of 192 bytes, a multiple of 4, so GL's default pack
        // alignment adds no padding and the index below can assume tight rows.
        std::vector<uint8_t> read(64 * 64 * 3);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, read.data());
        // Differing channel bytes are counted, so a wrong flat gives one failure with its name
        // instead of up to 12288.
        int mismatches = 0;
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++)
            {
                int colour = static_cast<uint8_t>(data[y * 64 + x]);
                colour = colour == 247 ? black : colour;
                for (int c = 0; c < 3; c++)
                    mismatches += read[((63 - y) * 64 + x) * 3 + c] !=
                                  static_cast<uint8_t>(playpal[colour * 3 + c]);
            }
        EXPECT_EQ(mismatches, 0) << lump.name;
        checked++;
    }
    // The exact count keeps the test from passing when the namespace walk finds too few flats, or
    // none.
    EXPECT_EQ(checked, 233);
}

// Every sprite and patch graphic of freedoom2 read back from GL equals the test's own
// composition expanded through PLAYPAL palette 0, uncovered pixels with alpha 0, at the
// picture's own size.
TEST_F(TextureOnContextTest, Freedoom2SpritesAndPatchesReadBackThroughThePalette)
{
    if (!LoadFreedoom2())
        GTEST_SKIP() << "freedoom2.wad is not installed";
    int checked = 0;
    for (const char letter : {'S', 'P'})
        for (const int index : wad_.Namespace(letter))
        {
            const TestWadLump &lump = wad_.lumps[index];
            Image *image = AddSpriteOrGraphicImage(letter, lump, index);
            ASSERT_NE(image, nullptr) << lump.name;
            // ComposePatch understands only the patch layout, so lumps that the program recognised
            // as something else are left out here and from the count below.
            if (!image->is_patch_)
                continue;
            const TestPicture picture = ComposePatch(wad_.Data(lump), black_);
            const std::vector<uint8_t> read =
                ReadBack(GetImageTexture(image), image->width_, image->height_);
            ASSERT_EQ(read, ExpandTestPicture(picture, Playpal())) << lump.name;
            checked++;
        }
    EXPECT_EQ(checked, 1461 + 993);
}

// A flat and a patch graphic through every colourmap of the definitions package: the
// composition expanded through the palette that colourmap translates.
TEST_F(TextureOnContextTest, TexturesThroughEachShippedColourmapUseItsTranslatedPalette)
{
    if (!LoadFreedoom2())
        GTEST_SKIP() << "freedoom2.wad is not installed";
    DDFColmapInit();
    DDFReadColourmaps(ShippedDefinitionText("colmap.ddf"));
    ASSERT_EQ(colourmaps.Count(), 25);
    // A grey floor, which every tint changes, and the first patch graphic.
    int flat_index = -1;
    // The loop does not stop at a match, so of several flats with this name the last one in the
    // wad is used.
    for (const int index : wad_.Namespace('F'))
        if (wad_.lumps[index].name == "FLOOR0_1")
            flat_index = index;
    ASSERT_GE(flat_index, 0);
    const int patch_index = wad_.Namespace('P')[0];
    const TestWadLump &flat_lump = wad_.lumps[flat_index];
    const TestWadLump &patch_lump = wad_.lumps[patch_index];
    Image *flat = AddFlatImage(flat_lump.name, flat_index);
    Image *patch = AddImageFromLump(patch_lump.name, kImageSourceGraphic, patch_index,
                                    image_graphics, nullptr);
    ASSERT_NE(flat, nullptr);
    ASSERT_NE(patch, nullptr);
    const TestPicture flat_picture = ComposeFlat(wad_.Data(flat_lump), 64, black_);
    const TestPicture patch_picture = ComposePatch(wad_.Data(patch_lump), black_);
    std::vector<uint8_t> plain_flat = ExpandTestPicture(flat_picture, Playpal());
    int tinted = 0;
    for (Colourmap *colourmap : colourmaps)
    {
        uint8_t translated[768];
        BuildTranslatedPalette(translated, Playpal(), colourmap);
        const std::vector<uint8_t> want_flat = ExpandTestPicture(flat_picture, translated);
        // The same image is asked for again with every colourmap. A cache that ignored the
        // colourmap would return the first one's pixels and fail as soon as the palettes differ.
        EXPECT_EQ(ReadBack(GetImageTexture(flat, false, colourmap), 64, 64), want_flat)
            << colourmap->name_;
        EXPECT_EQ(ReadBack(GetImageTexture(patch, false, colourmap), patch->width_, patch->height_),
                  ExpandTestPicture(patch_picture, translated))
            << colourmap->name_;
        // Counts the colourmaps that change the flat. The expected pixels come from
        // BuildTranslatedPalette too, so if it merely copied the palette the comparisons above
        // could still agree; this count would then stay at 0.
        tinted += want_flat != plain_flat;
    }
    // Only NORMAL's brightest table and the white blood, a grey whitened, may leave the grey
    // flat as it was.
    EXPECT_GE(tinted, 23);
}

// hq2x_scaling 3 scales flats too: a 64x64 flat becomes a 128x128 texture holding the
// scaler's output for the game palette.
TEST_F(TextureOnContextTest, Hq2xScalingThreeDoublesAFlat)
{
    if (!LoadFreedoom2())
        GTEST_SKIP() << "freedoom2.wad is not installed";
    // Has to be set before the flat's texture is first asked for, because the scaling happens
    // while the texture is built.
    hq2x_scaling = 3;
    const int index = wad_.Namespace('F')[0];
    Image *flat = AddFlatImage(wad_.lumps[index].name, index);
    ASSERT_NE(flat, nullptr);
    std::unique_ptr<ImageBuffer> indices(ReadAsBlock(flat));
    // The tables must be set up from the palette before Hq2xScale runs, as it is handed only the
    // indices.
    SetupHq2xTables(Playpal(), -1);
    std::unique_ptr<ImageBuffer> scaled(Hq2xScale(indices.get(), true, false));
    std::vector<uint8_t> want;
    for (int i = 0; i < 128 * 128; i++)
    {
        want.insert(want.end(), scaled->pixels_ + i * 3, scaled->pixels_ + i * 3 + 3);
        // The scaler's output is taken as three bytes a pixel, while ReadBack asks for RGBA, and
        // GL returns alpha 255 for a texture that has no alpha.
        want.push_back(255);
    }
    EXPECT_EQ(ReadBack(GetImageTexture(flat), 128, 128), want);
}

// Every texture of both IWADs, composed from the program's own definitions, reads back from
// GL as the test's composition expanded through PLAYPAL palette 0 (uncovered pixels
// transparent).
TEST_F(TextureOnContextTest, FreedoomTexturesReadBackAsTheTestsComposition)
{
    for (const char *file : {"freedoom1.wad", "freedoom2.wad"})
    {
        SCOPED_TRACE(file);
        const std::string path = FreedoomPath(file);
        // A missing IWAD is passed over without skipping the test, so the other one is still
        // checked.
        if (!PathIsReadable(path))
            continue;
        // Each pass starts from empty state, or names found in the first IWAD could answer for the
        // second. Textures go before the records that hold their ids, and InitializeImages runs
        // again before the new file is loaded.
        FlushImageTextures(false);
        FreeAllImageRecords();
        FreeTextureSets();
        texture_sets.clear();
        ResetDataFileState();
        InitializeImages();
        const TestWad wad = ReadTestWad(path);
        ProcessFile(new DataFile(path, kDataFileIWad));
        InitializePalette();
        InitializeTextures();
        const std::string playpal = wad.DataOf("PLAYPAL");
        const int black = DarkestPaletteIndex(playpal);
        int checked = 0;
        for (const TestTexture &texture : ReadAllTextures(wad))
        {
            // InitializeTextures has made the image records by now; this only looks them up by the
            // names that the test read from the wad itself.
            Image *image = FindImageInContainer(image_textures, texture.name, kNoPreference);
            ASSERT_NE(image, nullptr) << texture.name;
            const TestPicture picture = ComposeTexture(wad, texture, black);
            EXPECT_EQ(ReadBack(GetImageTexture(image), texture.width, texture.height),
                      ExpandTestPicture(picture, reinterpret_cast<const uint8_t *>(playpal.data())))
                << texture.name;
            checked++;
        }
        EXPECT_EQ(checked, 903);
        // TearDown does not touch the texture sets, so each pass frees its own.
        FreeTextureSets();
        texture_sets.clear();
    }
}
}  // namespace
