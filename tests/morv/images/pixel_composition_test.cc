// Pixel composition: flats, patches, sprites and composed textures give the palette
// indices that the test's own composer computes from the public flat and patch layouts,
// on fixtures and on every picture of the Freedoom IWADs; bad patches end with a clear
// message and are never read outside their data.

#include "morv/images/pixel_composition.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ddf/image.h"
#include "kri/filesystem.h"
#include "morv/data/data_files.h"
#include "morv/data/texture_definition.h"
#include "morv/data/wad_directory.h"
#include "morv/images/image_buffer.h"
#include "morv/images/image_creation.h"
#include "morv/images/image_files.h"
#include "morv/images/image_records.h"
#include "morv/images/image_test_support.h"
#include "morv/images/test_picture_composer.h"
#include "morv/render/colourmaps.h"

namespace
{
constexpr int kTestBlack = 3;

// One post of a column: top delta and pixels.
struct TestPost
{
    int delta;
    std::vector<uint8_t> pixels;
};
using TestColumn = std::vector<TestPost>;

void Put16(std::string *out, int value)
{
    out->push_back(static_cast<char>(value & 0xFF));
    out->push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string *out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        (*out)[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A Doom patch: header, column table, then the posts of each column.
std::string PatchBytes(int height, const std::vector<TestColumn> &columns)
{
    std::string out;
    Put16(&out, static_cast<int>(columns.size()));
    Put16(&out, height);
    Put16(&out, 0);
    Put16(&out, 0);
    out.resize(8 + 4 * columns.size());
    for (size_t x = 0; x < columns.size(); x++)
    {
        Put32(&out, 8 + 4 * x, static_cast<uint32_t>(out.size()));
        for (const TestPost &post : columns[x])
        {
            out.push_back(static_cast<char>(post.delta));
            out.push_back(static_cast<char>(post.pixels.size()));
            out.push_back(0);
            out.append(post.pixels.begin(), post.pixels.end());
            out.push_back(0);
        }
        out.push_back(static_cast<char>(0xFF));
    }
    return out;
}

class PixelCompositionTest : public ImageStateTest
{
protected:
    void SetUp() override
    {
        ImageStateTest::SetUp();
        global_palette = GlobalPalette{};
        global_palette.black = kTestBlack;
    }
    void TearDown() override
    {
        global_palette = GlobalPalette{};
        for (Image *image : owned_)
            delete image;
        ImageStateTest::TearDown();
    }

    Image *ComposedTexture(const char *name, int width, int height, int opacity,
                           std::vector<TexturePatch> patches)
    {
        definitions_.emplace_back(new TextureDefinition);
        TextureDefinition *definition = definitions_.back().get();
        std::strncpy(definition->name_, name, 8);
        definition->width_ = static_cast<int16_t>(width);
        definition->height_ = static_cast<int16_t>(height);
        definition->patches_ = std::move(patches);
        definition->patch_count_ = static_cast<int16_t>(definition->patches_.size());
        Image *image = Record(name, width, height, opacity, kImageSourceComposedTexture);
        image->texture_definition_ = definition;
        return image;
    }
    Image *Record(const char *name, int width, int height, int opacity, int source_type)
    {
        Image *image = NewImageRecord(width, height, opacity);
        image->name_ = name;
        image->source_type_ = source_type;
        owned_.push_back(image);
        return image;
    }

    std::vector<Image *> owned_;
    std::vector<std::unique_ptr<TextureDefinition>> definitions_;
};

std::unique_ptr<ImageBuffer> Read(Image *image)
{
    return std::unique_ptr<ImageBuffer>(ReadAsBlock(image));
}

TEST_F(PixelCompositionTest, TallPatchPostsContinueFromThePreviousTop)
{
    // Deltas 0, 10 and 5: the third is not above the second's top, so it continues at 15.
    const std::string patch = PatchBytes(20, {{{0, {1}}, {10, {2}}, {5, {3, 247}}}, {}});
    LoadWad("tall.wad", {{"TALLPAT", patch}});
    Image *image = Record("TALLPAT", 2, 20, kOpacityUnknown, kImageSourceGraphic);
    image->is_patch_ = 1;
    image->source_lump_ = GetLumpNumberForName("TALLPAT");
    auto buffer = Read(image);
    TestPicture expected(20, std::vector<int>(2, kUncovered));
    expected[0][0] = 1;
    expected[10][0] = 2;
    expected[15][0] = 3;
    expected[16][0] = kTestBlack;  // a source 247 stays visible
    ExpectPicture(buffer.get(), expected, 247, "TALLPAT");

    // A solid patch is cleared to black.
    image->opacity_ = kOpacitySolid;
    ExpectPicture(Read(image).get(), expected, kTestBlack, "TALLPAT solid");
}

TEST_F(PixelCompositionTest, FlatReadsItsFirstSideSquaredBytesBottomRowFirst)
{
    std::string flat(4160, '\0');
    for (int i = 0; i < 4160; i++)
        flat[i] = static_cast<char>(i < 4096 ? (i * 7) % 256 : 99);
    LoadWad("flat.wad", {{"F_START", ""}, {"BIGFLAT", flat}, {"F_END", ""}});
    Image *image = Record("BIGFLAT", 64, 64, kOpacitySolid, kImageSourceFlat);
    image->source_lump_ = GetLumpNumberForName("BIGFLAT");
    auto buffer = Read(image);
    EXPECT_EQ(buffer->width_, 64);
    ExpectPicture(buffer.get(), ComposeFlat(flat, 64, kTestBlack), kTestBlack, "BIGFLAT");
}

TEST_F(PixelCompositionTest, ComposedTexturesClipOverwriteAndLeaveGapsTransparent)
{
    // Patch A: 16 columns, each one post from row 0 of 4 pixels of its column number.
    std::vector<TestColumn> a_columns;
    for (int x = 0; x < 16; x++)
        a_columns.push_back({{0, std::vector<uint8_t>(4, static_cast<uint8_t>(x + 1))}});
    // Patch B: 2 columns of 10 rows of 200, drawn at y -3 so that it hangs over top and
    // bottom of the 6-row texture.
    const std::vector<TestColumn> b_columns(2, {{0, std::vector<uint8_t>(10, 200)}});
    const std::string a = PatchBytes(4, a_columns);
    const std::string b = PatchBytes(10, b_columns);
    LoadWad("tex.wad", {{"PATCHA", a}, {"PATCHB", b}});
    const int lump_a = GetLumpNumberForName("PATCHA");
    const int lump_b = GetLumpNumberForName("PATCHB");

    // 10 columns: A at x -8 covers columns 0..7 with its columns 8..15, B at x 1 overwrites
    // columns 1 and 2; columns 8 and 9 stay uncovered.
    Image *image =
        ComposedTexture("MIXED", 10, 6, kOpacityUnknown, {{-8, 1, lump_a}, {1, -3, lump_b}});
    auto buffer = Read(image);
    TestPicture expected(6, std::vector<int>(10, kUncovered));
    for (int x = 0; x < 8; x++)
        for (int row = 1; row < 5; row++)
            expected[row][x] = x + 9;
    for (int x = 1; x < 3; x++)
        for (int row = 0; row < 6; row++)
            expected[row][x] = 200;
    ExpectPicture(buffer.get(), expected, 247, "MIXED");
    bool empty = true;
    EXPECT_EQ(DetermineOpacity(buffer.get(), &empty), kOpacityMasked);
    EXPECT_FALSE(empty);

    image->opacity_ = kOpacitySolid;
    ExpectPicture(Read(image).get(), expected, kTestBlack, "MIXED solid");
}

TEST_F(PixelCompositionTest, DummiesAndExpansion)
{
    auto sprite = Read(dummy_sprite_image);
    auto sky = Read(dummy_sky_image);
    ASSERT_EQ(sprite->depth_, 4);
    // Top-left corner is background: transparent for the sprite, 0x55AADD for the sky.
    const uint8_t *corner = sprite->PixelAt(0, 15);
    EXPECT_EQ(corner[3], 0);
    const uint8_t *sky_corner = sky->PixelAt(0, 15);
    EXPECT_EQ(sky_corner[0], 0x55);
    EXPECT_EQ(sky_corner[1], 0xAA);
    EXPECT_EQ(sky_corner[2], 0xDD);
    EXPECT_EQ(sky_corner[3], 255);
    // Row 1, column 4 is the first foreground pixel.
    EXPECT_EQ(sprite->PixelAt(4, 14)[3], 255);

    ImageBuffer rgb(2, 2, 3);
    uint8_t palette[768] = {};
    EXPECT_EQ(ExpandPalettedImage(&rgb, palette, kOpacitySolid), &rgb);

    ImageBuffer indices(2, 1, 1);
    indices.pixels_[0] = 5;
    indices.pixels_[1] = 247;
    palette[15] = 10;
    palette[16] = 20;
    palette[17] = 30;
    std::unique_ptr<ImageBuffer> masked(ExpandPalettedImage(&indices, palette, kOpacityMasked));
    ASSERT_EQ(masked->depth_, 4);
    const uint8_t want[8] = {10, 20, 30, 255, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(masked->pixels_, want, 8), 0);
    std::unique_ptr<ImageBuffer> solid(ExpandPalettedImage(&indices, palette, kOpacitySolid));
    ASSERT_EQ(solid->depth_, 3);
    EXPECT_EQ(std::memcmp(solid->pixels_, want, 3), 0);
}

TEST_F(PixelCompositionTest, OpacityAndBlackening)
{
    struct Case
    {
        std::vector<uint8_t> alphas;
        int opacity;
        bool empty;
    };
    const Case cases[] = {
        {{255, 255}, kOpacitySolid, false},
        {{255, 0}, kOpacityMasked, false},
        {{0, 0}, kOpacityMasked, true},
        {{255, 128}, kOpacityComplex, false},
    };
    for (const Case &c : cases)
    {
        ImageBuffer rgba(2, 1, 4);
        std::memset(rgba.pixels_, 90, 8);
        rgba.pixels_[3] = c.alphas[0];
        rgba.pixels_[7] = c.alphas[1];
        bool empty = false;
        EXPECT_EQ(DetermineOpacity(&rgba, &empty), c.opacity);
        EXPECT_EQ(empty, c.empty);
        BlackenTransparentPixels(&rgba);
        for (int i = 0; i < 2; i++)
            EXPECT_EQ(rgba.pixels_[i * 4], c.alphas[i] == 0 ? 0 : 90);
    }
    ImageBuffer indices(2, 1, 1);
    indices.pixels_[0] = 247;
    indices.pixels_[1] = 247;
    bool empty = false;
    EXPECT_EQ(DetermineOpacity(&indices, &empty), kOpacityMasked);
    EXPECT_TRUE(empty);
    BlackenTransparentPixels(&indices);
    EXPECT_EQ(indices.pixels_[0], kTestBlack);
    ImageBuffer rgb(1, 1, 3);
    EXPECT_EQ(DetermineOpacity(&rgb, &empty), kOpacitySolid);
    EXPECT_FALSE(empty);
}

// Mutations of a patch that must warn and leave out the damaged columns, or draw only what
// lies in the data: a damaged picture (a title picture, say) never stops the program.
TEST_F(PixelCompositionTest, BadPatchesWarnAndAreNeverReadOutside)
{
    const std::string good = PatchBytes(8, {{{0, {1, 2, 3, 4, 5, 6, 7, 8}}}, {{2, {9, 9}}}});
    struct Mutation
    {
        const char *name;
        std::string bytes;
        const char *message;  // null: the picture draws up to the end of the data
        bool first_column;    // column 0 is drawn
    };
    std::string offset_beyond = good;
    Put32(&offset_beyond, 12, static_cast<uint32_t>(good.size() + 40));
    std::string negative = good;
    Put32(&negative, 12, 0xFFFFFFF0u);
    std::string cut_table = good.substr(0, 10);
    // Both columns share the first column's posts, and the lump ends 3 pixels into them.
    std::string long_post = good;
    Put32(&long_post, 12, Offset32(good, 8));
    long_post.resize(Offset32(good, 8) + 6);
    const Mutation mutations[] = {
        {"beyond", offset_beyond, "Bad image offset 0x0000004[0-9a-f] in image \\[BADPAT\\]",
         true},
        {"negative", negative, "Bad image offset 0xfffffff0 in image \\[BADPAT\\]", true},
        {"cut table", cut_table, "Bad image offset 0x00000008 in image \\[BADPAT\\]", false},
        {"long post", long_post, nullptr, true},
    };
    for (const Mutation &m : mutations)
    {
        SCOPED_TRACE(m.name);
        ImageStateTest::TearDown();
        ImageStateTest::SetUp();
        global_palette.black = kTestBlack;
        // A copy of exactly the lump's length on the heap shows an overread to the
        // sanitizer build.
        LoadWad("bad.wad", {{"BADPAT", m.bytes}});
        Image *image = Record("BADPAT", 2, 8, kOpacityUnknown, kImageSourceGraphic);
        image->is_patch_ = 1;
        image->source_lump_ = GetLumpNumberForName("BADPAT");
        if (m.message != nullptr)
        {
            MessageCapture messages;
            auto buffer = Read(image);
            EXPECT_THAT(messages.Text(), ::testing::ContainsRegex(m.message));
            EXPECT_THAT(messages.Text(),
                        ::testing::HasSubstr("WARNING: The picture BADPAT in bad.wad is drawn "
                                             "without its damaged columns.\n"));
            // Column 1 is the damaged one (or both are, with the table cut): left clear.
            EXPECT_EQ(*buffer->PixelAt(1, 7), 247);
            EXPECT_EQ(*buffer->PixelAt(0, 7), m.first_column ? 1 : 247);
            continue;
        }
        auto buffer = Read(image);
        // Column 0 holds the 3 pixels that lie inside the data.
        EXPECT_EQ(*buffer->PixelAt(0, 7), 1);
        EXPECT_EQ(*buffer->PixelAt(0, 5), 3);
        EXPECT_EQ(*buffer->PixelAt(0, 4), 247);
    }
}

TEST_F(PixelCompositionTest, ComposedTextureChecksItsPatchesAgainstTheirLumps)
{
    const std::string good = PatchBytes(4, {{{0, {1, 2}}}, {{0, {3}}}});
    std::string wide = good;
    wide[0] = 40;  // a header width beyond the column table
    std::string excessive = good;
    Put32(&excessive, 12, 5000);
    std::string negative = good;
    Put32(&negative, 8, 0x80000000u);
    LoadWad("badtex.wad", {{"WIDEPAT", wide}, {"FARPAT", excessive}, {"NEGPAT", negative}});
    const struct
    {
        const char *patch;
        const char *message;
    } cases[] = {
        {"WIDEPAT", "Bad patch WIDEPAT in texture \\[BADTEX\\].*\nin its patch WIDEPAT in badtex.wad\n"},
        {"FARPAT", "Excessive image offset 0x00001388 in image \\[BADTEX\\]\nin its patch FARPAT "
                   "in badtex.wad\n"},
        {"NEGPAT", "Negative image offset 0x80000000 in image \\[BADTEX\\]\nin its patch NEGPAT "
                   "in badtex.wad\n"},
    };
    for (const auto &c : cases)
    {
        Image *image = ComposedTexture("BADTEX", 4, 4, kOpacityUnknown,
                                       {{0, 0, GetLumpNumberForName(c.patch)}});
        EXPECT_EXIT(Read(image), ::testing::ExitedWithCode(1), c.message) << c.patch;
    }
}

// Every flat, sprite and patch graphic of the IWADs against the test's composer.
class FreedoomCompositionTest : public ImageStateTest,
                                public ::testing::WithParamInterface<const char *>
{
protected:
    void TearDown() override
    {
        global_palette = GlobalPalette{};
        ImageStateTest::TearDown();
    }
};

TEST_P(FreedoomCompositionTest, EveryFlatSpriteAndPatchMatchesTheComposer)
{
    if (!TestPathExists(FreedoomPath(GetParam())))
        GTEST_SKIP() << GetParam() << " is not installed";
    const TestWad wad = ReadTestWad(FreedoomPath(GetParam()));
    ASSERT_NE(LoadIwad(GetParam()), nullptr);
    InitializePalette();
    const std::string playpal = wad.DataOf("PLAYPAL");
    const int black = DarkestPaletteIndex(playpal);
    EXPECT_EQ(black, 0);
    ASSERT_EQ(global_palette.black, black);

    const std::string dump = folder_.Join("composition");
    int flats = 0;
    for (const int index : wad.Namespace('F'))
    {
        const TestWadLump &lump = wad.lumps[index];
        Image *image = AddFlatImage(lump.name, index);
        ASSERT_NE(image, nullptr) << lump.name;
        auto buffer = Read(image);
        ExpectPicture(buffer.get(), ComposeFlat(wad.Data(lump), 64, black), black, lump.name);
        flats++;
    }
    EXPECT_GT(flats, 200);

    int patches = 0;
    for (const char letter : {'S', 'P'})
        for (const int index : wad.Namespace(letter))
        {
            const TestWadLump &lump = wad.lumps[index];
            Image *image = AddSpriteOrGraphicImage(letter, lump, index);
            ASSERT_NE(image, nullptr) << lump.name;
            if (!image->is_patch_)
                continue;
            const std::string data = wad.Data(lump);
            auto buffer = Read(image);
            ExpectPicture(buffer.get(), ComposePatch(data, black), 247, lump.name);
            if (patches++ % 400 == 0)
            {
                std::unique_ptr<ImageBuffer> rgba(ExpandPalettedImage(
                    buffer.get(), global_palette.palettes[0][0], kOpacityMasked));
                rgba->FlipVertical();
                EXPECT_TRUE(SaveImageAsPNG(dump + "_" + lump.name + ".png", rgba.get()));
            }
        }
    EXPECT_GT(patches, 1500);
}

INSTANTIATE_TEST_SUITE_P(Iwads, FreedoomCompositionTest,
                         ::testing::Values("freedoom1.wad", "freedoom2.wad"),
                         [](const ::testing::TestParamInfo<const char *> &info)
                         { return std::string(info.param).substr(0, 9); });

// Mutated copies of real Freedoom patches, as graphics and as the only patch of a composed
// texture: each ends with its message or draws only what lies inside the lump, which the
// sanitizer build checks byte for byte (every lump is read into a block of its own length).
class FreedoomBadPatchTest : public PixelCompositionTest
{
protected:
    struct Mutant
    {
        std::string lump;     // lump name of the mutated copy
        std::string bytes;    // the copy
        int width, height;    // of the original
        std::string graphic;  // the graphic's warning; empty: refused when made, "draws": drawn
        std::string texture;  // the texture's message; "draws": drawn
    };

    // The mutations of one patch; `tag` makes the lump names unique.
    static std::vector<Mutant> Mutate(const std::string &patch, int tag)
    {
        const int width = Signed16At(patch, 0);
        const int height = Signed16At(patch, 2);
        const int length = static_cast<int>(patch.size());
        const auto name = [tag](char kind) { return "X" + std::to_string(tag) + kind; };
        const auto texture = [tag](char kind)
        { return "\\[T" + std::to_string(tag) + kind + "\\]"; };
        const auto hex = [](uint32_t value)
        {
            char text[16];
            std::snprintf(text, sizeof(text), "0x%08x", value);
            return std::string(text);
        };
        std::vector<Mutant> mutants;
        // The column table cut short, and a header width beyond the table.
        const std::string cut = patch.substr(0, 8 + 4 * (width / 2) + 2);
        std::string wide = patch;
        Put16At(&wide, 0, (length - 8) / 4 + 1);
        for (const auto &[kind, bytes] : {std::make_pair('C', cut), std::make_pair('W', wide)})
            mutants.push_back({name(kind), bytes, width, height, "",
                               "Bad patch " + name(kind) + " in texture " + texture(kind)});
        // One column offset beyond the lump, one negative.
        std::string beyond = patch;
        Put32(&beyond, 8 + 4 * (width / 2), static_cast<uint32_t>(length + 16));
        mutants.push_back(
            {name('B'), beyond, width, height,
             "Bad image offset " + hex(length + 16) + " in image \\[" + name('B') + "\\]",
             "Excessive image offset " + hex(length + 16) + " in image " + texture('B')});
        std::string negative = patch;
        Put32(&negative, 8 + 4 * (width - 1), 0xFFFFFF00u);
        mutants.push_back({name('N'), negative, width, height,
                           "Bad image offset 0xffffff00 in image \\[" + name('N') + "\\]",
                           "Negative image offset 0xffffff00 in image " + texture('N')});
        // The lump ends two pixels into the first post of the last column in the data, whose
        // length now runs far past the end.
        uint32_t last = 0;
        for (int x = 0; x < width; x++)
            last = std::max(last, Offset32(patch, 8 + 4 * x));
        std::string long_post = patch.substr(0, std::min<size_t>(patch.size(), last + 5));
        if (static_cast<uint8_t>(long_post[last]) != 0xFF && long_post.size() > last + 1)
            long_post[last + 1] = static_cast<char>(0xFE);
        mutants.push_back({name('L'), long_post, width, height, "draws", "draws"});
        return mutants;
    }

    static void Put16At(std::string *out, size_t at, int value)
    {
        (*out)[at] = static_cast<char>(value & 0xFF);
        (*out)[at + 1] = static_cast<char>((value >> 8) & 0xFF);
    }
};

TEST_F(FreedoomBadPatchTest, MutatedPatchesGiveTheirMessagesOrDrawInsideTheLump)
{
    if (!TestPathExists(FreedoomPath("freedoom2.wad")))
        GTEST_SKIP() << "freedoom2.wad is not installed";
    const TestWad wad = ReadTestWad(FreedoomPath("freedoom2.wad"));
    std::vector<int> pictures = wad.Namespace('S');
    const std::vector<int> patches = wad.Namespace('P');
    pictures.insert(pictures.end(), patches.begin(), patches.end());
    std::vector<Mutant> mutants;
    std::vector<FixtureLump> lumps;
    for (size_t i = 0; i < pictures.size(); i += 97)
        for (Mutant &mutant : Mutate(wad.Data(wad.lumps[pictures[i]]), static_cast<int>(i)))
        {
            lumps.push_back({mutant.lump, mutant.bytes});
            mutants.push_back(std::move(mutant));
        }
    LoadWad("mutants.wad", lumps);
    ASSERT_GT(mutants.size(), 100u);

    for (const Mutant &mutant : mutants)
    {
        SCOPED_TRACE(mutant.lump);
        const int lump = GetLumpNumberForName(mutant.lump.c_str());
        // As a graphic, made from its own header as the program makes it.
        MessageCapture messages;
        Image *graphic =
            AddImageFromLump(mutant.lump, kImageSourceGraphic, lump, image_graphics, nullptr);
        if (mutant.graphic.empty())
        {
            EXPECT_EQ(graphic, nullptr);
            EXPECT_NE(messages.Text().find("does not seem to be a graphic"), std::string::npos)
                << messages.Text();
        }
        else if (mutant.graphic == "draws")
        {
            ASSERT_NE(graphic, nullptr);
            ExpectPicture(Read(graphic).get(), ComposePatch(mutant.bytes, kTestBlack), 247,
                          mutant.lump);
        }
        else
        {
            ASSERT_NE(graphic, nullptr);
            MessageCapture warnings;
            Read(graphic);
            EXPECT_THAT(warnings.Text(), ::testing::ContainsRegex(mutant.graphic));
        }
        // As the only patch of a composed texture of the original's size.
        const std::string texture_name = "T" + mutant.lump.substr(1);
        Image *texture = ComposedTexture(texture_name.c_str(), mutant.width, mutant.height,
                                         kOpacityUnknown, {{0, 0, lump}});
        if (mutant.texture == "draws")
            ExpectPicture(Read(texture).get(), ComposePatch(mutant.bytes, kTestBlack), 247,
                          texture_name);
        else
            EXPECT_EXIT(Read(texture), ::testing::ExitedWithCode(1), mutant.texture);
    }
}
}  // namespace
