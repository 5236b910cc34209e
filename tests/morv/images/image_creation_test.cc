// Image creation from fixture lumps: raw blocks, patches, sprites, unusable pictures,
// high-resolution replacements, liquids, composed textures and the placeholders.

#include "morv/images/image_creation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddf/flat.h"
#include "kri/filesystem.h"
#include "morv/data/data_files.h"
#include "morv/data/texture_definition.h"
#include "morv/data/wad_directory.h"
#include "morv/images/image_buffer.h"
#include "morv/images/image_files.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/images/image_test_support.h"

namespace
{
// The low byte comes first, as in Doom lumps: 320 (0x140) becomes 0x40, 0x01. Building the string
// from an initializer list keeps zero bytes, which a C-string constructor would take as the end.
std::string Little16(int value)
{
    return std::string{static_cast<char>(value & 255), static_cast<char>((value >> 8) & 255)};
}

// A Doom patch header with an all-empty column table.
std::string Patch(int width, int height, int left, int top)
{
    // The four header fields take 8 bytes in the order width, height, left offset, top offset.
    // With 4 bytes per column and the closing 0xFF, a 40x50 patch is 8 + 160 + 1 = 169 bytes long.
    std::string bytes = Little16(width) + Little16(height) + Little16(left) + Little16(top);
    // The explicit length of 4 is needed because the literal holds nothing but zeros and would
    // otherwise give an empty string.
    for (int x = 0; x < width; x++)
        bytes += std::string("\x00\x00\x00\x00", 4);
    return bytes + std::string(1, '\xFF');
}

class ImageCreationTest : public ImageStateTest
{
protected:
    // Uses EXPECT because ASSERT can't be used in a function that returns a value. After a failure
    // the negative number is still returned, and the test goes on with it.
    int Lump(const char *name) const
    {
        const int lump = CheckLumpNumberForName(name);
        EXPECT_GE(lump, 0) << name;
        return lump;
    }
};

// Lumps without a header are told apart by length alone. 64000 is 320 x 200, 50560 is 320 x 158
// and 4096 is 64 x 64, while 5000 matches no known shape and is refused.
TEST_F(ImageCreationTest, HeaderlessGraphicsAreTakenByTheirLength)
{
    LoadWad("raw.wad", {{"RAWPIC", std::string(64000, '\0')},
                        {"RAWSHORT", std::string(50560, '\0')},
                        {"RAWFLAT", std::string(4096, '\0')},
                        {"ODDSIZE", std::string(5000, '\0')}});
    struct Case
    {
        const char *name;
        int width, height, source_type;
    };
    const Case cases[] = {
        {"RAWPIC", 320, 200, kImageSourceRawBlock},
        {"RAWSHORT", 320, 158, kImageSourceRawBlock},
        {"RAWFLAT", 64, 64, kImageSourceFlat},
    };
    // Each lookup has to produce the image from its lump, since the test adds none itself. RAWFLAT
    // is asked for as a graphic and still gets the flat source type, so the length decides the
    // source and not the kind asked for.
    for (const Case &c : cases)
    {
        const Image *image = ImageLookup(c.name, kImageKindGraphic);
        // Stops the test here on a null result, because the checks below dereference the image.
        ASSERT_NE(image, nullptr) << c.name;
        EXPECT_EQ(image->width_, c.width);
        EXPECT_EQ(image->height_, c.height);
        EXPECT_EQ(image->source_type_, c.source_type);
        EXPECT_EQ(image->opacity_, kOpacitySolid);
        EXPECT_EQ(image->source_lump_, Lump(c.name));
        EXPECT_EQ(image->offset_x_, 0);
        // The image must also be registered in the graphics container, so that a later search by
        // name gives the same object and not a second one.
        EXPECT_EQ(FindImagePreferDefinition(image_graphics, c.name), image);
    }
    // The capture starts after the successful lookups, so that the exact comparison below sees one
    // warning and nothing else.
    MessageCapture messages;
    // Calls the creation function directly, so that its null result can be checked without the
    // lookup in between.
    EXPECT_EQ(
        AddImageFromLump("ODDSIZE", kImageSourceGraphic, Lump("ODDSIZE"), image_graphics, nullptr),
        nullptr);
    EXPECT_EQ(messages.Text(), "WARNING: Graphic 'ODDSIZE' does not seem to be a graphic.\n");
}

// The same 64000 bytes that make a 320x200 graphic are refused for a sprite and for a standalone
// texture. The length rule must therefore stay limited to graphics.
TEST_F(ImageCreationTest, RawBlocksAreNoSpritesOrStandaloneTextures)
{
    // The empty marker lumps enclose the sprite and texture sections. A lump's place between them
    // sets its kind, so their order in the list matters.
    LoadWad("raw.wad", {{"S_START", ""},
                        {"RAWSPR", std::string(64000, '\0')},
                        {"S_END", ""},
                        {"TX_START", ""},
                        {"RAWTX", std::string(64000, '\0')},
                        {"TX_END", ""}});
    MessageCapture messages;
    EXPECT_EQ(AddSpriteImageFromLump("RAWSPR", Lump("RAWSPR"), false), nullptr);
    EXPECT_EQ(messages.Text(), "WARNING: Graphic 'RAWSPR' does not seem to be a graphic.\n");
    // Without clearing, the second exact comparison would also see the sprite warning.
    messages.Clear();
    AddHiresOrTxImage(Lump("RAWTX"), "RAWTX", false);
    EXPECT_EQ(messages.Text(), "WARNING: Graphic 'RAWTX' does not seem to be a graphic.\n");
    // No texture is registered, yet the name is listed in standalone_texture_names. The name is
    // thus recorded whether or not the picture could be used, and code that reads the list must
    // cope with names that have no image.
    EXPECT_EQ(FindImagePreferDefinition(image_textures, "RAWTX"), nullptr);
    EXPECT_EQ(standalone_texture_names, std::vector<std::string>{"RAWTX"});
}

// A sprite's x offset is the patch's left offset less half the width, 20 - 40 / 2 = 0. Its y
// offset is the top offset less the height, 45 - 50 = -5.
TEST_F(ImageCreationTest, SpriteOffsetsCountFromTheBottomCentre)
{
    LoadWad("sprites.wad", {{"S_START", ""}, {"POSSA1", Patch(40, 50, 20, 45)}, {"S_END", ""}});
    const Image *sprite = AddSpriteImageFromLump("POSSA1", Lump("POSSA1"), false);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->offset_x_, 0.0f);
    EXPECT_EQ(sprite->offset_y_, -5.0f);
    EXPECT_TRUE(sprite->is_patch_);
    // With the last argument true the same lump is placed as a weapon: x moves from 0 to 160 and y
    // from -5 to 163, a shift of 160 and 168.
    const Image *weapon = AddSpriteImageFromLump("POSSA1", Lump("POSSA1"), true);
    ASSERT_NE(weapon, nullptr);
    EXPECT_EQ(weapon->offset_x_, 160.0f);
    EXPECT_EQ(weapon->offset_y_, 163.0f);
    // EXPECT_EXIT runs the call in a child process, so the fatal exit doesn't end the test
    // program. It checks both the exit code and the text on standard error.
    EXPECT_EXIT(AddSpriteImageFromLump("POSSA1", -1, false), ::testing::ExitedWithCode(1),
                "Assertion 'lump >= 0' failed");
}

TEST_F(ImageCreationTest, UnusablePictureFormatsWarnAndMakeNothing)
{
    // The signature is enough for the format to be recognised; the zeros only give the lump some
    // length after it.
    const std::string gif = "GIF89a" + std::string(40, '\0');
    // A correct PNG signature followed by junk passes the format detection and fails in the
    // decoder, which leads to the other of the two warnings.
    const std::string broken_png = "\x89PNG\r\n\x1a\n" + std::string(40, 'x');
    LoadWad("bad.wad", {{"ANIMGIF", gif}, {"BADPNG", broken_png}});
    struct Case
    {
        const char *name;
        const char *message;
    };
    const Case cases[] = {
        {"ANIMGIF", "WARNING: Unsupported image format in 'ANIMGIF' lump\n"},
        {"BADPNG", "WARNING: Error scanning image in 'BADPNG' lump\n"},
    };
    for (const Case &c : cases)
    {
        // A fresh capture for each case keeps the first warning out of the second comparison.
        MessageCapture messages;
        EXPECT_EQ(
            AddImageFromLump(c.name, kImageSourceGraphic, Lump(c.name), image_graphics, nullptr),
            nullptr);
        EXPECT_EQ(messages.Text(), c.message);
    }
}

// A 256x256 high-resolution picture replacing a 64x64 flat is drawn at the flat's size.
TEST_F(ImageCreationTest, HighResolutionReplacementKeepsTheOldSize)
{
    // FLAT1 appears twice, once as a 64x64 flat and once as a 256x256 patch in the high-resolution
    // section. LONELY has no older picture to replace.
    LoadWad("hires.wad", {{"F_START", ""},
                          {"FLAT1", std::string(4096, '\x10')},
                          {"F_END", ""},
                          {"HI_START", ""},
                          {"FLAT1", Patch(256, 256, 0, 0)},
                          {"LONELY", Patch(32, 16, 0, 0)},
                          {"HI_END", ""}});
    // The old flat must be registered first, because the replacement takes its scale and its
    // container from the image it finds under the same name.
    AddFlatImages(*GetFlatLumpsOfFile(0));
    const Image *old_flat = FindImagePreferDefinition(image_flats, "FLAT1");
    ASSERT_NE(old_flat, nullptr);
    ASSERT_EQ(old_flat->width_, 64);

    // Two lumps are named FLAT1, so a lookup by name alone can't say which one it found. The loop
    // also checks the lump kind and keeps the high-resolution one.
    int hires_lump = -1;
    for (int lump = 0; lump < static_cast<int>(lump_info.size()); lump++)
        if (IsLumpNamed(lump, "FLAT1") && GetLumpKind(lump) == kLumpHiRes)
            hires_lump = lump;
    ASSERT_GE(hires_lump, 0);
    AddHiresOrTxImage(hires_lump, "FLAT1", true);
    // A lookup by the old name must now give the new image, although the flat made earlier was
    // registered first.
    const Image *replacement = ImageLookup("FLAT1", kImageKindFlat);
    ASSERT_NE(replacement, nullptr);
    EXPECT_NE(replacement, old_flat);
    EXPECT_EQ(replacement->width_, 256);
    // The scale is the old size divided by the new one, 64 / 256 = 0.25, so 256 pixels cover the
    // 64 units of the flat.
    EXPECT_EQ(replacement->scale_x_, 0.25f);
    EXPECT_EQ(replacement->scale_y_, 0.25f);
    EXPECT_EQ(replacement->source_type_, kImageSourceStandaloneTexture);
    EXPECT_EQ(replacement->source_lump_, hires_lump);
    // The replacement goes into the container of what it replaces. It must not turn up among the
    // textures or in the list of standalone names as well.
    EXPECT_EQ(FindImagePreferDefinition(image_textures, "FLAT1"), nullptr);
    EXPECT_TRUE(standalone_texture_names.empty());

    DebugCapture debug;
    AddHiresOrTxImage(Lump("LONELY"), "LONELY", true);
    EXPECT_NE(debug.Text().find("HIRES replacement LONELY has no counterpart.\n"),
              std::string::npos);
    // With no counterpart the picture becomes a texture of its own. There is no old size to divide
    // by, so the scale stays at 1, and its name joins the standalone list.
    const Image *lonely = FindImagePreferDefinition(image_textures, "LONELY");
    ASSERT_NE(lonely, nullptr);
    EXPECT_EQ(lonely->scale_x_, 1.0f);
    EXPECT_EQ(standalone_texture_names, std::vector<std::string>{"LONELY"});
}

// A replacement of a sprite takes the sprite's offsets unless it is a patch of its own.
TEST_F(ImageCreationTest, ReplacedSpritesLendTheirOffsetsToPicturesWithoutThem)
{
    LoadWad("sprites.wad", {{"S_START", ""}, {"TROOA1", Patch(40, 50, 20, 45)}, {"S_END", ""}});
    const Image *sprite = AddSpriteImageFromLump("TROOA1", Lump("TROOA1"), false);
    ASSERT_NE(sprite, nullptr);
    // The last argument is the image being replaced. Source and replacement are the same 40x50
    // lump here, so the scale comes out as 40 / 40 = 1 and the offsets alone show which rule was
    // used.
    const Image *patch = AddImageFromLump("TROOA1", kImageSourceStandaloneTexture, Lump("TROOA1"),
                                          image_sprites, sprite);
    ASSERT_NE(patch, nullptr);
    // The sprite itself has an x offset of 0 after centring. The value 20 shows that the header's
    // left offset is taken unchanged.
    EXPECT_EQ(patch->offset_x_, 20.0f);  // its own patch offsets
    EXPECT_EQ(patch->scale_x_, 1.0f);
}

TEST_F(ImageCreationTest, LiquidFlatsTakeTheirTypeFromTheFlatDefinitions)
{
    // The definitions must be read before the flats are added, since the liquid type is looked up
    // while each image is made. The mixed case of THIN and thick shows that the value ignores
    // case.
    DDFReadFlats("<FLATS>[NUKAGE1] LIQUID = \"THIN\"; [LAVA1] LIQUID = \"thick\";");
    // 4096 is 64 x 64 and 16384 is 128 x 128. 4160 is 64 x 65 and still counts as a flat 64 wide,
    // while 5000 fits no flat size.
    LoadWad("liquid.wad", {{"F_START", ""},
                           {"NUKAGE1", std::string(4096, '\0')},
                           {"LAVA1", std::string(16384, '\0')},
                           {"FLOOR1", std::string(4160, '\0')},
                           {"ODDFLAT", std::string(5000, '\0')},
                           {"F_END", ""}});
    // The leading -1 stands for a lump that doesn't exist; it must be skipped without stopping the
    // entries behind it.
    AddFlatImages({-1, Lump("NUKAGE1"), Lump("LAVA1"), Lump("FLOOR1"), Lump("ODDFLAT")});
    struct Case
    {
        const char *name;
        int side, liquid;
    };
    // FLOOR1 has no flat definition and so must come out as no liquid.
    const Case cases[] = {
        {"NUKAGE1", 64, kLiquidThin}, {"LAVA1", 128, kLiquidThick}, {"FLOOR1", 64, kLiquidNone}};
    for (const Case &c : cases)
    {
        const Image *image = FindImagePreferDefinition(image_flats, c.name);
        ASSERT_NE(image, nullptr) << c.name;
        EXPECT_EQ(image->width_, c.side);
        EXPECT_EQ(image->liquid_type_, c.liquid);
    }
    EXPECT_EQ(FindImagePreferDefinition(image_flats, "ODDFLAT"), nullptr);
}

TEST_F(ImageCreationTest, ComposedTexturesTakeSizeScaleAndPalette)
{
    TextureDefinition plain, scaled;
    std::snprintf(plain.name_, sizeof(plain.name_), "STARTAN3");
    plain.width_ = 128;
    plain.height_ = 96;
    plain.palette_lump_ = 7;
    std::snprintf(scaled.name_, sizeof(scaled.name_), "BIGBRIK");
    scaled.width_ = 256;
    scaled.height_ = 256;
    // The definition's scale counts in eighths and is inverted: 8 / 16 gives 0.5 across and 8 / 4
    // gives 2.0 down. The plain definition leaves both fields unset and gets 1.0.
    scaled.scale_x_ = 16;
    scaled.scale_y_ = 4;
    // The null in the middle is a gap to be passed over. The count of 3 includes it, and BIGBRIK
    // behind it must still be reached.
    TextureDefinition *definitions[] = {&plain, nullptr, &scaled};
    AddComposedTextureImages(definitions, 3);

    const Image *first = FindImagePreferDefinition(image_textures, "STARTAN3");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width_, 128);
    EXPECT_EQ(first->height_, 96);
    EXPECT_EQ(first->scale_x_, 1.0f);
    EXPECT_EQ(first->palette_lump_, 7);
    EXPECT_EQ(first->opacity_, kOpacityUnknown);
    EXPECT_EQ(first->source_type_, kImageSourceComposedTexture);
    // The image keeps a pointer to the caller's definition and no copy, so the definition must
    // live as long as the image uses it.
    EXPECT_EQ(first->texture_definition_, &plain);
    const Image *second = FindImagePreferDefinition(image_textures, "BIGBRIK");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->scale_x_, 0.5f);
    EXPECT_EQ(second->scale_y_, 2.0f);
    EXPECT_EXIT(AddComposedTextureImages(nullptr, 0), ::testing::ExitedWithCode(1),
                "Assertion 'defs' failed");
}

// The placeholders need no lump, so no WAD is loaded. Each one lands in the container of its own
// kind and carries its two colours in the image record.
TEST_F(ImageCreationTest, FallbackPlaceholdersAreSolidDummies)
{
    AddFallbackTextureImage();
    AddFallbackFlatImage();
    const Image *texture = FindImagePreferDefinition(image_textures, "MORVTEX");
    const Image *flat = FindImagePreferDefinition(image_flats, "MORVFLAT");
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(texture->dummy_foreground_, 0xAA5511u);
    EXPECT_EQ(texture->dummy_background_, 0x663300u);
    EXPECT_EQ(flat->dummy_foreground_, 0x11AA11u);
    EXPECT_EQ(flat->dummy_background_, 0x115511u);
    EXPECT_EQ(flat->opacity_, kOpacitySolid);
    EXPECT_EQ(flat->width_, 16);
}

TEST_F(ImageCreationTest, BlurredCopyIsMadeOnceWithTheSourceButDefaultColours)
{
    LoadWad("title.wad", {{"TITLEPIC", std::string(64000, '\0')}});
    Image *title = ImageLookup("TITLEPIC", kImageKindGraphic);
    ASSERT_NE(title, nullptr);
    // The two settings are changed before the copy is made, so that the checks below can tell what
    // is carried over from what is reset.
    title->hue_rotation_ = 30;
    title->grayscale_ = 1;
    title->GetBlurredImage();
    Image *copy = title->blurred_copy_;
    ASSERT_NE(copy, nullptr);
    // The second call must find the stored copy; a new pointer here would mean another image for
    // each call.
    title->GetBlurredImage();
    EXPECT_EQ(title->blurred_copy_, copy);
    EXPECT_EQ(copy->name_, "TITLEPIC_BLURRED");
    EXPECT_EQ(copy->width_, 320);
    EXPECT_EQ(copy->source_type_, kImageSourceRawBlock);
    EXPECT_EQ(copy->source_lump_, title->source_lump_);
    // Grayscale is carried over, while the hue rotation of 30 goes back to 0 and saturation to -1.
    EXPECT_EQ(copy->grayscale_, 1);
    EXPECT_EQ(copy->hue_rotation_, 0);
    EXPECT_EQ(copy->saturation_, -1);
    EXPECT_EQ(copy->blur_factor_, -1.0f);
    // The copy's animation must point to the copy itself. If the pointer were taken over from the
    // source, drawing the copy would show the unblurred picture.
    EXPECT_EQ(copy->animation_.current, copy);
    // The copy isn't entered among the graphics under its name; it is reached through
    // blurred_copy_ of its source.
    EXPECT_EQ(FindImagePreferDefinition(image_graphics, "TITLEPIC_BLURRED"), nullptr);
}

// Pictures of a folder package, as the package set-up adds them.
TEST_F(ImageCreationTest, PackagePicturesAreReadThroughTheirPath)
{
    const std::string root = folder_.Join("addon");
    ASSERT_TRUE(CreateDirectoryAt(root));
    ASSERT_TRUE(CreateDirectoryAt(root + "/graphics"));
    ASSERT_TRUE(CreateDirectoryAt(root + "/sprites"));
    // The channel count decides the opacity later on: the 3-channel logo is known to be solid,
    // while the 4-channel sprite stays unknown.
    ImageBuffer rgb(24, 12, 3);
    rgb.Clear(50);
    ASSERT_TRUE(SaveImageAsPNG(root + "/graphics/logo.png", &rgb));
    ImageBuffer rgba(10, 30, 4);
    rgba.Clear(50);
    ASSERT_TRUE(SaveImageAsPNG(root + "/sprites/trooa1.png", &rgba));
    WriteTextFile(root + "/graphics/anim.gif", "GIF89a" + std::string(40, '\0'));
    // The test doesn't delete the data file after handing it to ProcessFile, and it still reads
    // df->pack_ from it further down.
    DataFile *df = new DataFile(root, kDataFileFolder);
    ProcessFile(df);

    const Image *logo = AddPackImageSmart("LOGO", kImageSourceGraphic, "graphics/logo.png",
                                          kPackImageGraphic, nullptr);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->width_, 24);
    EXPECT_EQ(logo->height_, 12);
    EXPECT_EQ(logo->opacity_, kOpacitySolid);  // three channels
    EXPECT_EQ(logo->source_package_path_, "graphics/logo.png");
    // A package picture is found by its path, so both lump fields hold -1; code that handles such
    // an image must not use them as lump numbers.
    EXPECT_EQ(logo->source_lump_, -1);
    EXPECT_EQ(logo->palette_lump_, -1);
    EXPECT_EQ(ImageLookup("logo", kImageKindGraphic), logo);

    const Image *sprite = AddSpriteImageFromPack("sprites/trooa1.png", df->pack_, false);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->name_, "trooa1");  // the stem as it is
    EXPECT_EQ(sprite->opacity_, kOpacityUnknown);
    // A PNG made here has no offsets, so the sprite rule starts from zero: 0 - 10 / 2 = -5 and 0 -
    // 30 = -30.
    EXPECT_EQ(sprite->offset_x_, -5.0f);
    EXPECT_EQ(sprite->offset_y_, -30.0f);
    // The stored name is lower case and the search is upper case, so finding it depends on a
    // comparison that ignores case.
    EXPECT_EQ(FindImagePreferDefinition(image_sprites, "TROOA1"), sprite);

    MessageCapture messages;
    EXPECT_EQ(AddPackImageSmart("ANIM", kImageSourceGraphic, "graphics/anim.gif", kPackImageGraphic,
                                nullptr),
              nullptr);
    EXPECT_EQ(messages.Text(), "WARNING: Unsupported image format in 'graphics/anim.gif'\n");
    EXPECT_EXIT(AddSpriteImageFromPack("sprites/trooa1.png", nullptr, false),
                ::testing::ExitedWithCode(1), "Assertion 'pack' failed");
}

TEST_F(ImageCreationTest, UnknownPackImageTypeIsFatal)
{
    // The 4 matches no pack image type. The picture doesn't exist either, but the expected message
    // shows that it is the type that ends the program.
    EXPECT_EXIT(AddPackImageSmart("X", kImageSourceGraphic, "graphics/x.png", 4, nullptr),
                ::testing::ExitedWithCode(1), "AddPackImageSmart: Unknown image type");
}
}  // namespace
