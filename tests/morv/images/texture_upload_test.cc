// Texture upload and the texture cache through a recording render state: the size limits,
// wrap modes, filters and mipmap levels of an upload, and which requests build textures.

#include "morv/images/texture_upload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ddf/colourmap.h"
#include "ddf/image.h"
#include "morv/core/configuration.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/settings.h"
#include "morv/data/texture_definition.h"
#include "morv/data/wad_directory.h"
#include "morv/images/image_animations.h"
#include "morv/images/image_buffer.h"
#include "morv/images/image_creation.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/images/image_test_support.h"
#include "morv/images/texture_cache.h"
#include "morv/images/texture_wrap_cases.h"
#include "morv/render/colourmaps.h"
#include "morv/render/gl/render_backend.h"
#include "morv/render/gl_test_fixture.h"

namespace
{
// Pins the size limit to a known number, so the shrinking an upload does can be stated in exact
// figures: with 2048, a picture 4096 wide must come out 2048 wide.
class FixedSizeBackend : public GLRenderBackend
{
public:
    int GetMaxTextureSize() const override { return max_size; }
    int max_size = 2048;
};

// Keeps every uploaded level's pixels besides recording the calls.
class CapturingRenderState : public RenderState
{
public:
    // Takes its copy before passing the call on to the recorder. It reads width * height * depth
    // bytes in one run, so the rows must be tightly packed and pixels must not be null; a format
    // other than GL_RGBA counts as three bytes a pixel.
    void TexImage2D(GLenum target, GLint level, GLint internal_format, GLsizei width,
                    GLsizei height, GLint border, GLenum format, GLenum type,
                    const GLvoid *pixels) override
    {
        const int depth = format == GL_RGBA ? 4 : 3;
        const auto *bytes = static_cast<const uint8_t *>(pixels);
        // The bytes are copied because the pointer belongs to the caller, who may reuse or free
        // the buffer once the call returns.
        levels.emplace_back(bytes, bytes + width * height * depth);
        RenderState::TexImage2D(target, level, internal_format, width, height, border, format, type,
                                pixels);
    }
    std::vector<std::vector<uint8_t>> levels;
};

// A recorder, a fixed maximum texture size and the image settings put back afterwards.
class RecordedUploadTest : public ImageStateTest
{
protected:
    // The base set-up runs first, then the global backend and render state are pointed at this
    // fixture's own objects. The old pointers are kept, as TearDown must put them back before
    // those objects die with the fixture.
    void SetUp() override
    {
        ImageStateTest::SetUp();
        saved_backend_ = render_backend;
        render_backend = &backend_;
        saved_state_ = render_state;
        render_state = &state_;
        // TearDown reads these back by position, so a setting added here needs the same index
        // there.
        saved_settings_ = {mipmapping, smoothing, detail_level, hq2x_scaling, swirling_flats};
        mipmapping = 0;
        smoothing = 0;
        detail_level = 2;
        // Starts each test from a default palette, so the entries one test writes do not colour
        // the next one's uploads.
        global_palette = GlobalPalette{};
    }
    void TearDown() override
    {
        // The flush comes before the pointers are put back, so the textures built by the test are
        // dropped while the recording state is still installed.
        FlushImageTextures(false);
        render_state = saved_state_;
        render_backend = saved_backend_;
        mipmapping = saved_settings_[0];
        smoothing = saved_settings_[1];
        detail_level = saved_settings_[2];
        hq2x_scaling = saved_settings_[3];
        swirling_flats = saved_settings_[4];
        renderer_dumb_clamp.SetInt(0);
        // The wrap tables are global and keyed by texture id, so entries left here would outlive
        // the textures they describe.
        texture_wrap_s_table.clear();
        texture_wrap_t_table.clear();
        time_stop_active = false;
        ImageStateTest::TearDown();
    }

    // (width, height) of every uploaded level, in order.
    std::vector<std::pair<long, long>> Levels() const
    {
        // Gathers the uploads of every texture since the recorder was last cleared, which is why
        // tests clear it before a build they want to measure alone.
        std::vector<std::pair<long, long>> sizes;
        for (const GLCall &call : recorder_.calls())
            if (call.name == "glTexImage2D")
                sizes.emplace_back(call.arguments[0], call.arguments[1]);
        return sizes;
    }
    // The last value given to a texture parameter.
    long LastParameter(GLenum name) const
    {
        // Scans all calls since the last clear and lets later ones overwrite earlier ones, so
        // after several builds the answer belongs to the newest that set the parameter. A result
        // of -1 means it was never set.
        long value = -1;
        for (const GLCall &call : recorder_.calls())
            if (call.name == "glTexParameteri" && call.arguments[1] == static_cast<long>(name))
                value = call.arguments[2];
        return value;
    }
    // Counts requests for new texture names since the last clear; a request answered from the
    // cache adds nothing.
    int Builds() const { return recorder_.Count("glGenTextures"); }

    GLRecorder recorder_;
    FixedSizeBackend backend_;
    CapturingRenderState state_;
    RenderBackend *saved_backend_ = nullptr;
    RenderState *saved_state_ = nullptr;
    std::vector<int> saved_settings_;
};

std::unique_ptr<ImageBuffer> Picture(int width, int height, int depth)
{
    // Every byte is 200, the alpha of a four-byte pixel included, so a test that cares about
    // transparency must write its own alphas. The caller owns the buffer.
    auto buffer = std::make_unique<ImageBuffer>(width, height, depth);
    std::memset(buffer->pixels_, 200, width * height * depth);
    return buffer;
}

TEST_F(RecordedUploadTest, SizesShrinkToTheMaximumThenToTheBudget)
{
    const struct
    {
        // The budget is a pixel count and may be met exactly: 512 x 512 is 262144. 4096 x 16 is
        // only 65536 pixels and is halved for the 2048 limit alone, while 1024 x 512 is 524288
        // pixels and loses half its width. 64 x 48 shows that a size within both limits is not
        // rounded to a power of two.
        int width, height, budget;
        long want_width, want_height;
    } cases[] = {
        {4096, 16, 262144, 2048, 16},  {1024, 1024, 262144, 512, 512},
        {1024, 512, 262144, 512, 512}, {512, 1024, 262144, 512, 512},
        {64, 48, 262144, 64, 48},
    };
    for (const auto &c : cases)
    {
        recorder_.Clear();
        auto buffer = Picture(c.width, c.height, 3);
        UploadImageAsTexture(buffer.get(), 0, c.budget);
        ASSERT_EQ(Levels().size(), 1u) << c.width << "x" << c.height;
        EXPECT_EQ(Levels()[0], std::make_pair(c.want_width, c.want_height))
            << c.width << "x" << c.height;
        // The upload shrinks the caller's buffer itself, so its width afterwards is that of the
        // uploaded level.
        EXPECT_EQ(buffer->width_, c.want_width);
    }
    // 1024x1024 goes through 1024x512: the height is halved first on equal sides.
    recorder_.Clear();
    // This budget is reached after a single halving, so the result shows which side went first;
    // halving the width would have given 512 x 1024.
    auto square = Picture(1024, 1024, 3);
    UploadImageAsTexture(square.get(), 0, 1024 * 512);
    EXPECT_EQ(Levels()[0], std::make_pair(1024L, 512L));
}

TEST_F(RecordedUploadTest, MipmapLevelsHalveDownToOnePixel)
{
    mipmapping = 2;
    auto buffer = Picture(64, 48, 4);
    UploadImageAsTexture(buffer.get(), kTextureMipmap, 262144);
    // Halving rounds down, so 4 x 3 is followed by 2 x 1, and a side that has reached 1 stays
    // there while the other goes on to 1.
    const std::vector<std::pair<long, long>> want = {{64, 48}, {32, 24}, {16, 12}, {8, 6},
                                                     {4, 3},   {2, 1},   {1, 1}};
    EXPECT_EQ(Levels(), want);
    // Without mipmapping only level 0.
    mipmapping = 0;
    recorder_.Clear();
    auto plain = Picture(64, 48, 4);
    UploadImageAsTexture(plain.get(), kTextureMipmap, 262144);
    EXPECT_EQ(Levels().size(), 1u);
}

TEST_F(RecordedUploadTest, FiltersFollowSmoothingAndTheMipMode)
{
    // Indexed by smoothing, then by mipmapping mode. Mode 0 gives the plain filter even though the
    // upload asks for mipmaps.
    const GLint want[2][3] = {
        {GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR},
        {GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR},
    };
    for (int smooth = 0; smooth < 2; smooth++)
        for (int mode = 0; mode < 3; mode++)
            for (const bool masked : {false, true})
            {
                mipmapping = mode;
                recorder_.Clear();
                auto buffer = Picture(8, 8, 4);
                UploadImageAsTexture(
                    buffer.get(),
                    kTextureMipmap | (smooth ? kTextureSmooth : 0) | (masked ? kTextureMasked : 0),
                    262144);
                // A masked texture in mode 2 gets the filter of mode 1, so it does not blend
                // between two levels; modes 0 and 1 are the same with and without the mask.
                const int effective = masked && mode == 2 ? 1 : mode;
                EXPECT_EQ(LastParameter(GL_TEXTURE_MIN_FILTER), want[smooth][effective])
                    << smooth << " " << mode << " " << masked;
                EXPECT_EQ(LastParameter(GL_TEXTURE_MAG_FILTER), smooth ? GL_LINEAR : GL_NEAREST);
            }
    recorder_.Clear();
    auto buffer = Picture(8, 8, 4);
    // The loop leaves mipmapping at 2, so the plain GL_LINEAR expected here shows that without
    // kTextureMipmap the setting has no effect.
    UploadImageAsTexture(buffer.get(), kTextureSmooth, 262144);
    EXPECT_EQ(LastParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
}

TEST_F(RecordedUploadTest, WrapModesAreSetAndKeptPerTexture)
{
    for (const TextureWrapCase &c : kTextureWrapCases)
    {
        renderer_dumb_clamp.SetInt(c.dumb_clamp);
        recorder_.Clear();
        auto buffer = Picture(4, 4, 3);
        const GLuint id = UploadImageAsTexture(buffer.get(), c.flags, 262144);
        EXPECT_EQ(LastParameter(GL_TEXTURE_WRAP_S), c.want);
        EXPECT_EQ(LastParameter(GL_TEXTURE_WRAP_T), c.want);
        // The tables are looked up by the id the upload returned. at() throws when there is no
        // entry, so a missing one fails the test instead of reading as 0.
        EXPECT_EQ(texture_wrap_s_table.at(id), c.want);
        EXPECT_EQ(texture_wrap_t_table.at(id), c.want);
        EXPECT_EQ(recorder_.Count("glPixelStorei", GL_UNPACK_ALIGNMENT), 1);
    }
}

TEST_F(RecordedUploadTest, MaskedLevelsAreThresholdedAlternately)
{
    mipmapping = 1;
    // 4x4: the bottom-left 2x2 block holds alphas 255, 200, 0, 0, the bottom-right one
    // 255, 255, 0, 0, the top half nothing.
    auto buffer = Picture(4, 4, 4);
    // Pixels run from the bottom row up, so the first four values are the bottom row and only that
    // row is visible. The alpha of 200 is there to show that level 0 is left as it is.
    const uint8_t alphas[16] = {255, 200, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 16; i++)
        buffer->pixels_[i * 4 + 3] = alphas[i];
    // Copied before the upload, which may change the buffer while it makes the smaller levels.
    const std::vector<uint8_t> original(buffer->pixels_, buffer->pixels_ + 64);
    UploadImageAsTexture(buffer.get(), kTextureMipmap | kTextureMasked, 262144);
    ASSERT_EQ(state_.levels.size(), 3u);
    EXPECT_EQ(state_.levels[0], original);
    // Level 1 at 96: both bottom blocks (about 113 and 127) become opaque.
    ASSERT_EQ(state_.levels[1].size(), 16u);
    EXPECT_EQ(state_.levels[1][3], 255);
    EXPECT_EQ(state_.levels[1][7], 255);
    EXPECT_EQ(state_.levels[1][11], 0);
    // Level 2 at 144: the average of 255, 255, 0, 0 is cut away.
    EXPECT_EQ(state_.levels[2][3], 0);
}

TEST_F(RecordedUploadTest, PaletteBufferIsAnInternalError)
{
    // Depth 1 is a picture of palette indexes. The upload ends the process, so EXPECT_EXIT runs it
    // in a child process; the bars in the message are escaped because the pattern is a regular
    // expression.
    auto buffer = Picture(4, 4, 1);
    EXPECT_EXIT(UploadImageAsTexture(buffer.get(), 0, 262144), ::testing::ExitedWithCode(1),
                "img->depth_ == 3 \\|\\| img->depth_ == 4");
}

// The texture cache on fixture images.
class RecordedCacheTest : public RecordedUploadTest
{
protected:
    void SetUp() override
    {
        RecordedUploadTest::SetUp();
        std::string flat(4096, '\x10');
        std::string patch;
        // A 2x2 patch: each column one post of two pixels.
        const unsigned char bytes[] = {2, 0, 2, 0, 0, 0, 0, 0,   16, 0, 0, 0, 23, 0, 0,
                                       0, 0, 2, 0, 5, 6, 0, 255, 0,  2, 0, 7, 8,  0, 255};
        // The length is passed because the bytes contain zeros, at which a plain string assignment
        // would stop. The column offsets are 16 and 23: each column takes seven bytes, namely
        // start row, length, padding, two pixels, padding and the 255 that ends it.
        patch.assign(reinterpret_cast<const char *>(bytes), sizeof(bytes));
        // The same patch with the columns 5 over 6 and 6 over 9.
        std::string font_patch = patch;
        // Offsets 26 and 27 are the two pixels of the second column, which starts at 23 and has
        // three bytes before them. Changing the patch layout above moves them.
        font_patch[26] = 6;
        font_patch[27] = 9;
        // Colour i of every palette is (i, 7i, 255 - i).
        std::string playpal(768 * 14, '\0');
        // Runs through all 14 palettes. The casts keep the low eight bits, so each palette repeats
        // the first: entry 16 is (16, 112, 239) in every one.
        for (int i = 0; i < 256 * 14; i++)
        {
            playpal[i * 3] = static_cast<char>(i);
            playpal[i * 3 + 1] = static_cast<char>(i * 7);
            playpal[i * 3 + 2] = static_cast<char>(255 - i % 256);
        }
        // FLOOR1, SKYFLAT and NUKAGE1 share the same pixels, so tests that compare them see only
        // the effect of name, palette or liquid type. NUKAGE1 gets no image here; the tests that
        // need one add it.
        LoadWad("cache.wad", {{"PLAYPAL", playpal},
                              {"PALA", std::string(768, '\x21')},
                              {"PALSHORT", std::string(48, '\x33')},
                              {"F_START", ""},
                              {"FLOOR1", flat},
                              {"SKYFLAT", flat},
                              {"NUKAGE1", flat},
                              {"F_END", ""},
                              {"PATCH1", patch},
                              {"FONTPAT", font_patch}});
        floor_ = AddFlatImage("FLOOR1", GetLumpNumberForName("FLOOR1"));
        sky_flat_ = AddFlatImage("SKYFLAT", GetLumpNumberForName("SKYFLAT"));
        // The same lump is recorded twice, as a graphic and as a sprite, so a difference between
        // the two comes from the source type and not from the picture.
        graphic_ = AddImageFromLump("PATCH1", kImageSourceGraphic, GetLumpNumberForName("PATCH1"),
                                    image_graphics, nullptr);
        sprite_ = AddImageFromLump("PATCH1", kImageSourceSprite, GetLumpNumberForName("PATCH1"),
                                   image_sprites, nullptr);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to use
        // a null image.
        ASSERT_NE(floor_, nullptr);
        ASSERT_NE(graphic_, nullptr);
        wall_definition_.width_ = 2;
        wall_definition_.height_ = 2;
        std::strncpy(wall_definition_.name_, "WALL1", 8);
        // One patch at the origin covers the whole 2 x 2 texture. patch_count_ has to agree with
        // the length of this list.
        wall_definition_.patches_ = {{0, 0, GetLumpNumberForName("PATCH1")}};
        wall_definition_.patch_count_ = 1;
        // The definition is a member and not a local, so a pointer to it kept by the image stays
        // good through the test body and TearDown.
        TextureDefinition *definitions[] = {&wall_definition_};
        AddComposedTextureImages(definitions, 1);
        wall_ = FindImageInContainer(image_textures, "WALL1", kNoPreference);
        ASSERT_NE(wall_, nullptr);
        colourmap_a_.name_ = "TESTA";
        // The colour is laid out as red, green, blue, alpha, so this map keeps red only and the
        // second one green only.
        colourmap_a_.gl_color_ = 0xFF0000FF;
        colourmap_b_.name_ = "TESTB";
        colourmap_b_.gl_color_ = 0x00FF00FF;
        // Drops whatever the set-up recorded, so that Builds() starts from 0 in each test.
        recorder_.Clear();
    }

    Image *floor_ = nullptr;
    Image *sky_flat_ = nullptr;
    Image *graphic_ = nullptr;
    Image *sprite_ = nullptr;
    Image *wall_ = nullptr;
    TextureDefinition wall_definition_;
    Colourmap colourmap_a_;
    Colourmap colourmap_b_;
};

TEST_F(RecordedCacheTest, EachColourmapAndGreyVariantIsBuiltOnce)
{
    const GLuint plain = GetImageTexture(floor_);
    const GLuint tinted = GetImageTexture(floor_, false, &colourmap_a_);
    EXPECT_NE(plain, tinted);
    EXPECT_EQ(Builds(), 2);
    EXPECT_EQ(GetImageTexture(floor_), plain);
    EXPECT_EQ(GetImageTexture(floor_, false, &colourmap_a_), tinted);
    EXPECT_EQ(Builds(), 2);
    // The grey variant does not depend on the colourmap: asking with the second map returns the
    // texture built with the first. That makes three cache entries in all: plain, tinted and grey.
    const GLuint grey = GetImageTexture(floor_, false, &colourmap_a_, true);
    EXPECT_EQ(GetImageTexture(floor_, false, &colourmap_b_, true), grey);
    EXPECT_EQ(Builds(), 3);
    EXPECT_EQ(floor_->texture_cache_.size(), 3u);
}

TEST_F(RecordedCacheTest, SkyNamesAreNeverMipmappedAndGraphicsClamp)
{
    mipmapping = 1;
    GetImageTexture(floor_);
    EXPECT_EQ(LastParameter(GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_NEAREST);
    EXPECT_EQ(LastParameter(GL_TEXTURE_WRAP_S), GL_REPEAT);
    // This flat has the same pixels as FLOOR1 and the same mipmapping setting, so its name alone
    // accounts for the plain filter.
    GetImageTexture(sky_flat_);
    EXPECT_EQ(LastParameter(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    GetImageTexture(sprite_);
    EXPECT_EQ(LastParameter(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(LastParameter(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
}

TEST_F(RecordedCacheTest, AFlushRebuildsWithTheNewFilterAndKeepsTheRecords)
{
    GetImageTexture(floor_);
    GetImageTexture(graphic_);
    EXPECT_EQ(LastParameter(GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    const size_t records = texture_cache_records.size();
    // A changed setting does not reach a texture that is already built; the flush forces the next
    // request to build again.
    smoothing = 1;
    FlushImageTextures(false);
    EXPECT_EQ(recorder_.Count("glDeleteTextures"), 2);
    EXPECT_EQ(texture_cache_records.size(), records);
    recorder_.Clear();
    GetImageTexture(floor_);
    // Only the floor is asked for again, so only it is rebuilt: a flush deletes textures but
    // builds none.
    EXPECT_EQ(Builds(), 1);
    EXPECT_EQ(LastParameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
}

// The configuration sits below the image code: its reset flushes the textures only through
// the seam that InitializeImages (the fixture's set-up) binds.
TEST_F(RecordedCacheTest, AResetOfTheDefaultsDeletesTheBuiltTexturesOnceTheImagesStarted)
{
    GetImageTexture(floor_);
    GetImageTexture(graphic_);
    const size_t records = texture_cache_records.size();
    ResetDefaults();
    EXPECT_EQ(recorder_.Count("glDeleteTextures"), 2);
    EXPECT_EQ(texture_cache_records.size(), records);

    recorder_.Clear();
    // Builds a texture again so that there is something to delete; otherwise the count of 0 below
    // would prove nothing.
    GetImageTexture(floor_);
    EXPECT_EQ(Builds(), 1);
    const ConfigurationSeams bound = configuration_seams;
    // With the seams emptied, the same reset must leave the built texture alone. They are global,
    // so they are put back at the end for the tests that follow.
    configuration_seams = {};
    ResetDefaults();
    EXPECT_EQ(recorder_.Count("glDeleteTextures"), 0);
    configuration_seams = bound;
}

TEST_F(RecordedCacheTest, SwirlingLiquidsRebuildEachDrawingTicUnlessTimeStops)
{
    Image *liquid = AddFlatImage("NUKAGE1", GetLumpNumberForName("NUKAGE1"));
    liquid->liquid_type_ = kLiquidThin;
    swirling_flats = 2;
    drawing_tic = 5;
    GetImageTexture(liquid);
    // A second request in the same tic reuses the texture; only a new value of drawing_tic causes
    // a rebuild, and stopped time suppresses even that.
    GetImageTexture(liquid);
    EXPECT_EQ(Builds(), 1);
    drawing_tic = 6;
    GetImageTexture(liquid);
    EXPECT_EQ(Builds(), 2);
    time_stop_active = true;
    drawing_tic = 7;
    GetImageTexture(liquid);
    EXPECT_EQ(Builds(), 2);
    // Put back here because TearDown restores the swirl setting and the time stop but not the tic.
    drawing_tic = 0;
}

TEST_F(RecordedCacheTest, DefinitionSpecialsWinOverTheirOpposites)
{
    graphic_->from_definition_ = 1;
    // Both flags of each pair are set. Smoothing is 0 from the set-up, so a linear filter can only
    // come from the forced smoothing, and its mipmap part shows that forced mipmapping wins as
    // well.
    graphic_->special_flags_ = kImageSpecialForceSmooth | kImageSpecialForceNoSmooth |
                               kImageSpecialForceMip | kImageSpecialForceNoMip;
    mipmapping = 1;
    GetImageTexture(graphic_);
    EXPECT_EQ(LastParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
}

TEST_F(RecordedCacheTest, PreloadingASwitchAlsoBuildsItsOtherPicture)
{
    Image *on = CreateDummyImage("SW1TEST", 0xFFFFFF, 0x000000);
    Image *off = CreateDummyImage("SW2TEST", 0xFFFFFF, 0x000000);
    InsertImage(image_textures, "SW1TEST", on);
    InsertImage(image_textures, "SW2TEST", off);
    // Starts from the second picture of the pair, so the partner has to be found from SW2 to SW1.
    // Preloading the first one afterwards finds both already built.
    PreloadImageTexture(off);
    EXPECT_EQ(Builds(), 2);
    EXPECT_EQ(on->texture_cache_.size(), 1u);
    PreloadImageTexture(on);
    EXPECT_EQ(Builds(), 2);
    PreloadImageTexture(floor_);  // no partner
    EXPECT_EQ(Builds(), 3);
}

TEST_F(RecordedCacheTest, TranslateRGBImageMatchesThePlainSearch)
{
    uint8_t base[768];
    uint8_t translated[768];
    // The fixed seed makes every run use the same colours, so a mismatch can be reproduced.
    std::mt19937 random(21);
    for (int i = 0; i < 768; i++)
    {
        base[i] = static_cast<uint8_t>(random() % 64 * 4);
        translated[i] = static_cast<uint8_t>(255 - base[i]);
    }
    // Done after the loop, so entries 4 and 9 match in the base palette but keep their own
    // translated colours; picking the wrong one of the two then shows up as a mismatch.
    std::memcpy(base + 3 * 9, base + 3 * 4, 3);  // a tie: index 4 wins
    const auto nearest = [&base](const uint8_t *pixel)
    {
        int best = 0;
        // Larger than any real distance, which is at most 3 * 255 * 255 = 195075, so entry 0
        // always replaces it.
        int best_distance = 1 << 30;
        for (int i = 0; i < 256; i++)
        {
            int distance = 0;
            for (int c = 0; c < 3; c++)
                distance += (pixel[c] - base[i * 3 + c]) * (pixel[c] - base[i * 3 + c]);
            // The strict comparison keeps the lowest index on a tie, the rule the translation is
            // held to.
            if (distance < best_distance)
            {
                best_distance = distance;
                best = i;
            }
        }
        return best;
    };
    ImageBuffer buffer(1000, 100, 3);
    // Every seventh byte is taken from entry 4 in the matching channel, since 12 is 3 * 4. This
    // pulls pixels towards the duplicated colour so that the tie gets exercised.
    for (int i = 0; i < 300000; i++)
        buffer.pixels_[i] = static_cast<uint8_t>(i % 7 == 0 ? base[12 + i % 3] : random());
    // The translation overwrites the buffer, so the source colours must be saved for the search.
    const std::vector<uint8_t> before(buffer.pixels_, buffer.pixels_ + 300000);
    TranslateRGBImage(&buffer, translated, base);
    int mismatches = 0;
    for (int p = 0; p < 100000; p++)
    {
        const int index = nearest(&before[p * 3]);
        for (int c = 0; c < 3; c++)
            mismatches += buffer.pixels_[p * 3 + c] != translated[index * 3 + c];
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(RecordedCacheTest, Hq2xScalingPicksPicturesByItsSetting)
{
    Image *rgba = CreateDummyImage("RGBAPIC", 0xFFFFFF, 0x000000);
    InsertImage(image_graphics, "RGBAPIC", rgba);  // freed with the containers
    const struct
    {
        int setting;
        bool flat, graphic, sprite, texture;
    } cases[] = {
        {0, false, false, false, false},
        {1, false, true, false, false},
        {2, false, true, true, false},
        {3, true, true, true, true},
    };
    for (const auto &c : cases)
    {
        hq2x_scaling = c.setting;
        // Without the flush, the textures of the previous setting would answer the requests, and
        // no upload would be recorded.
        FlushImageTextures(false);
        const struct
        {
            Image *image;
            bool scaled;
        } pictures[] = {{floor_, c.flat},
                        {graphic_, c.graphic},
                        {sprite_, c.sprite},
                        {wall_, c.texture},
                        {rgba, false}};
        for (const auto &picture : pictures)
        {
            recorder_.Clear();
            GetImageTexture(picture.image);
            // A long, so that the products have the same type as the sizes returned by Levels().
            const long factor = picture.scaled ? 2 : 1;
            ASSERT_EQ(Levels().size(), 1u);
            EXPECT_EQ(Levels()[0], std::make_pair(picture.image->width_ * factor,
                                                  picture.image->height_ * factor))
                << picture.image->name_ << " with hq2x_scaling " << c.setting;
        }
    }
    // A scaled graphic's content bounds are in the pixels of the built texture.
    EXPECT_EQ(graphic_->bounds_right_, 4);
    // The last pass used setting 3, so the 2 x 2 patch was built as 4 x 4.
    EXPECT_EQ(graphic_->bounds_top_, 4);
}

// The flat's pixels are all index 16: through PLAYPAL (16, 112, 239), through PALA 0x21
// grey, through the 48-byte PALSHORT black (its colours end at 15); a colourmap translates
// the game palette instead. Each build reads its image's lump again.
TEST_F(RecordedCacheTest, AnImagesOwnPaletteLumpIsReadForEachBuild)
{
    Image *nukage = AddFlatImage("NUKAGE1", GetLumpNumberForName("NUKAGE1"));
    // Entry 16 of the game palette becomes (200, 100, 0), unlike any of the three lumps' colours,
    // so a build that used the wrong source would show it.
    global_palette.palettes[0][16][0] = 200;
    global_palette.palettes[0][16][1] = 100;
    const struct
    {
        Image *image;
        const char *palette;
        std::vector<uint8_t> want;
    } cases[] = {
        {floor_, "PLAYPAL", {16, 112, 239}},
        {sky_flat_, "PALA", {0x21, 0x21, 0x21}},
        {nukage, "PALSHORT", {0, 0, 0}},
    };
    for (const auto &c : cases)
        c.image->palette_lump_ = GetLumpNumberForName(c.palette);
    // The second round follows a flush, so it proves that a rebuild finds the image's own palette
    // again and not one left by the last build.
    for (int round = 0; round < 2; round++)
    {
        for (const auto &c : cases)
        {
            state_.levels.clear();
            GetImageTexture(c.image);
            ASSERT_EQ(state_.levels.size(), 1u);
            // One pixel is enough, as the whole flat is a single index.
            EXPECT_EQ(std::vector<uint8_t>(state_.levels[0].begin(), state_.levels[0].begin() + 3),
                      c.want)
                << c.palette << " round " << round;
        }
        FlushImageTextures(false);
    }
    state_.levels.clear();
    GetImageTexture(floor_, false, &colourmap_a_);  // red only: (200 x 256) >> 8, 0, 0
    EXPECT_EQ(std::vector<uint8_t>(state_.levels[0].begin(), state_.levels[0].begin() + 3),
              (std::vector<uint8_t>{200, 0, 0}));
}

// A Doom-patch definition with IS_FONT loses the colour of its first pixel (index 6, the
// bottom left, found again at the top right) and is uploaded masked: mipmapping 2 filters it
// as 1. Without IS_FONT the same patch is solid.
TEST_F(RecordedCacheTest, AFontPatchWhoseFirstColourRecursUploadsMasked)
{
    // Mode 2 is the one in which masked and solid textures get different filters. FORCE_MIP in
    // both definitions makes sure the mipmap filter is used at all.
    mipmapping = 2;
    DDFReadImages(
        "<IMAGES>\n"
        "[gfx:FONTPIC]\nIMAGE_DATA = LUMP:DOOM:FONTPAT;\nIS_FONT = TRUE;\nSPECIAL = FORCE_MIP;\n"
        "[gfx:PLAINPIC]\nIMAGE_DATA = LUMP:DOOM:FONTPAT;\nSPECIAL = FORCE_MIP;\n");
    AddDDFImageDefinitions();
    const struct
    {
        const char *name;
        GLint filter;
        // The patch reads 6, 9 in its bottom row and 5, 6 in its top row; with index 6 cleared
        // that gives 0, 255, 255, 0. An empty list stands for a solid picture.
        std::vector<uint8_t> alphas;  // level 0, bottom row first
    } cases[] = {
        {"FONTPIC", GL_NEAREST_MIPMAP_NEAREST, {0, 255, 255, 0}},
        {"PLAINPIC", GL_NEAREST_MIPMAP_LINEAR, {}},
    };
    for (const auto &c : cases)
    {
        Image *image = FindImagePreferDefinition(image_graphics, c.name);
        ASSERT_NE(image, nullptr) << c.name;
        recorder_.Clear();
        state_.levels.clear();
        GetImageTexture(image);
        EXPECT_EQ(LastParameter(GL_TEXTURE_MIN_FILTER), c.filter) << c.name;
        ASSERT_FALSE(state_.levels.empty());
        // A solid picture is uploaded with three bytes a pixel, 12 in all, so it has no alphas to
        // compare.
        if (c.alphas.empty())
        {
            EXPECT_EQ(state_.levels[0].size(), 2u * 2 * 3) << c.name;  // RGB
            continue;
        }
        ASSERT_EQ(state_.levels[0].size(), 2u * 2 * 4) << c.name;
        std::vector<uint8_t> alphas;
        for (int i = 0; i < 4; i++)
            alphas.push_back(state_.levels[0][i * 4 + 3]);
        EXPECT_EQ(alphas, c.alphas);
        EXPECT_EQ(image->opacity_, kOpacityMasked);
    }
}
}  // namespace
