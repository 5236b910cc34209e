// Images from images.ddf definitions: the definitions package's font sheet, scales and
// offsets, files that cannot be used, Doom-patch definitions, fog walls and user sprites.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ddf/image.h"
#include "morv/core/directories.h"
#include "morv/data/data_files.h"
#include "morv/images/image_buffer.h"
#include "morv/images/image_creation.h"
#include "morv/images/image_files.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/images/image_test_support.h"
#include "morv/images/pixel_composition.h"

namespace
{
// Adds a game directory to the image state fixture, so that definitions can name files in the
// test's temporary folder by a relative path.
class ImageDefinitionsTest : public ImageStateTest
{
protected:
    void SetUp() override
    {
        // The base class is set up first and torn down last, so the image state is in place for as
        // long as the directory set here is in use.
        ImageStateTest::SetUp();
        game_directory = folder_.Path();  // files of definitions are found from here
    }
    void TearDown() override
    {
        // game_directory is a global, so it is emptied here to keep a later test from searching
        // this test's folder.
        game_directory.clear();
        ImageStateTest::TearDown();
    }

    // A 16x16 RGBA PNG in the test folder, made with the engine's own writer.
    std::string WritePng(const std::string &file_name, int width, int height)
    {
        // The size comes from the arguments, and the fourth channel gives the PNG an alpha
        // channel.
        ImageBuffer image(width, height, 4);
        image.Clear(200);
        const std::string path = folder_.Join(file_name);
        EXPECT_TRUE(SaveImageAsPNG(path, &image));
        return path;
    }

    // Puts the section tag in front, so that the tests need to write no more than their entries.
    static std::string Text(const std::string &entries) { return "<IMAGES>\n" + entries; }
};

TEST_F(ImageDefinitionsTest, TheDefinitionsPackageFontSheetIsAGraphicReadFromThePackage)
{
    const std::string folder = std::string(MORV_SOURCE_DIR) + "/morv_defs";
    // The package is processed before its definitions are turned into images, because the font's
    // picture is read out of that package.
    ProcessFile(new DataFile(folder, kDataFileBaseFolder));
    DDFReadImages(ReadTextFile(folder + "/images.ddf"));
    MessageCapture messages;
    AddDDFImageDefinitions();
    EXPECT_NE(messages.Text().find("Adding DDFIMAGE definitions...\n"), std::string::npos);
    // A picture that can't be read is reported by a warning, so the absence of the word covers
    // each definition in the file and not just the font.
    EXPECT_EQ(messages.Text().find("WARNING"), std::string::npos) << messages.Text();

    // With kLookupNullIfMissing a missing image gives null, which the next line catches, and not
    // some substitute picture.
    const Image *font = ImageLookup("CP437_FONT", kImageKindGraphic, kLookupNullIfMissing);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->width_, 512);
    EXPECT_EQ(font->height_, 512);
    EXPECT_EQ(font->source_type_, kImageSourceDefinition);
    EXPECT_EQ(font->opacity_, kOpacityUnknown);  // four channels
    EXPECT_EQ(font->is_font_, 1);
    ASSERT_NE(font->image_definition_, nullptr);
    EXPECT_EQ(font->image_definition_->type_, kImageDataPackage);
    EXPECT_EQ(font->image_definition_->info_, "fonts/cp437.png");
}

// The pictures the 3D renderer cannot do without: the fuzz noise, found as the fuzz drawing
// looks it up (a texture of its own container), and the default dynamic-light disc.
TEST_F(ImageDefinitionsTest, TheDefinitionsPackageHasTheFuzzNoiseAndTheLightDisc)
{
    const std::string folder = std::string(MORV_SOURCE_DIR) + "/morv_defs";
    ProcessFile(new DataFile(folder, kDataFileBaseFolder));
    DDFReadImages(ReadTextFile(folder + "/images.ddf"));
    AddDDFImageDefinitions();

    // The second flag restricts the search to textures. A FUZZ_MAP defined as another kind of
    // image would fail here even though its name exists.
    Image *fuzz =
        ImageLookup("FUZZ_MAP", kImageKindTexture, kLookupNullIfMissing | kLookupOnlyOwnContainer);
    ASSERT_NE(fuzz, nullptr);
    // ReadAsBlock hands over a new buffer that the caller must delete, which the unique_ptr does.
    std::unique_ptr<ImageBuffer> noise(ReadAsBlock(fuzz));
    ASSERT_EQ(noise->depth_, 4);
    int dark = 0, light = 0;
    for (int y = 0; y < noise->height_; y++)
    {
        for (int x = 0; x < noise->width_; x++)
        {
            const uint8_t *pixel = noise->PixelAt(x, y);
            // The three colour bytes are joined with OR, so the result is zero just when red,
            // green and blue are all zero.
            EXPECT_EQ(pixel[0] | pixel[1] | pixel[2], 0) << "only the alpha shows";
            (pixel[3] >= 128 ? dark : light)++;
        }
    }
    // Each group needs more than a third of the pixels, so neither can exceed about two thirds. In
    // a 64x64 picture of 4096 pixels, 4096 / 3 is 1365 and each group would need at least 1366.
    const int total = noise->width_ * noise->height_;
    EXPECT_GT(dark, total / 3);
    EXPECT_GT(light, total / 3);

    Image *disc = ImageLookup("DLIGHT_EXP", kImageKindGraphic, kLookupNullIfMissing);
    ASSERT_NE(disc, nullptr);
    std::unique_ptr<ImageBuffer> falloff(ReadAsBlock(disc));
    // The middle is taken from the width and used for both axes, which relies on the disc picture
    // being square.
    const int middle = falloff->width_ / 2;
    EXPECT_GE(falloff->PixelAt(middle, middle)[0], 250);
    EXPECT_EQ(falloff->PixelAt(0, 0)[0], 0);
    // Row 0 at the middle column is the point of the edge nearest to the centre, so a dark value
    // there means that the light fades out before the border. The loop below starts at middle + 1
    // so that x - 1 stays on the disc's right half.
    EXPECT_LE(falloff->PixelAt(middle, 0)[0], 1);  // the rim is black
    // It falls off monotonically from the centre outwards.
    for (int x = middle + 1; x < falloff->width_; x++)
        EXPECT_LE(falloff->PixelAt(x, middle)[0], falloff->PixelAt(x - 1, middle)[0]);
}

TEST_F(ImageDefinitionsTest, ScaleAspectAndCrosshairPlaceThePicture)
{
    // The file must exist before the definitions are turned into images. Its returned path isn't
    // needed, because the entry names it relative to game_directory.
    WritePng("cross.png", 16, 16);
    DDFReadImages(
        Text("[gfx:SCALED]\nIMAGE_DATA = COLOUR:#FF8000;\nSCALE = 2;\nASPECT = 1.5;\n"
             "X_OFFSET = 3; Y_OFFSET = 4; ROTATE_HUE = 20; SATURATION = 9;\n"
             "BRIGHTNESS = -5; BLUR_FACTOR = 2.5; SPECIAL = GRAYSCALE;\n"
             "[gfx:CROSS]\nIMAGE_DATA = FILE:\"cross.png\";\nSPECIAL = CROSSHAIR;\n"));
    AddDDFImageDefinitions();

    const Image *scaled = ImageLookup("SCALED", kImageKindGraphic, kLookupNullIfMissing);
    ASSERT_NE(scaled, nullptr);
    // A plain colour definition has no picture size of its own and is made as an 8x8 image.
    EXPECT_EQ(scaled->width_, 8);
    EXPECT_EQ(scaled->height_, 8);
    EXPECT_EQ(scaled->opacity_, kOpacitySolid);
    // The aspect widens the x scale alone: 2 x 1.5 = 3 across, while the y scale stays at 2.
    EXPECT_EQ(scaled->scale_x_, 3.0f);
    EXPECT_EQ(scaled->scale_y_, 2.0f);
    EXPECT_EQ(scaled->offset_x_, 3.0f);
    EXPECT_EQ(scaled->offset_y_, 4.0f);
    EXPECT_EQ(scaled->hue_rotation_, 20);
    EXPECT_EQ(scaled->saturation_, 9);
    EXPECT_EQ(scaled->brightness_, -5);
    EXPECT_EQ(scaled->blur_factor_, 2.5f);
    EXPECT_EQ(scaled->grayscale_, 1);

    const Image *crosshair = ImageLookup("CROSS", kImageKindGraphic, kLookupNullIfMissing);
    ASSERT_NE(crosshair, nullptr);
    EXPECT_EQ(crosshair->height_, 16);
    EXPECT_EQ(crosshair->offset_y_, 92.0f);  // (200 - 16) / 2
}

// Each definition fails at a different step: an unsupported format, unknown content, a failed
// scan, a missing file and a missing lump. In each case the result is null and one exact warning.
TEST_F(ImageDefinitionsTest, UnusableFilesWarnAndAddNothing)
{
    const std::string gif = folder_.Join("anim.gif");
    WriteTextFile(gif, "GIF89a" + std::string(40, '\0'));
    const std::string text_file = folder_.Join("notes.txt");
    WriteTextFile(text_file, "not a picture");
    const std::string broken = folder_.Join("broken.png");
    WriteTextFile(broken, "\x89PNG\r\n\x1a\n" + std::string(40, 'x'));
    const std::string missing = folder_.Join("missing.png");
    struct Case
    {
        const char *name;
        std::string path;
        std::string message;
    };
    // The order matters, because the loop at the end matches definition i with case i. An empty
    // path marks the case that is read from a lump.
    const Case cases[] = {
        {"ANIM", gif, "WARNING: Unsupported image format in: " + gif + "\n"},
        {"NOTES", text_file, "WARNING: Unknown image format in: " + text_file + "\n"},
        {"BROKEN", broken, "WARNING: Error occurred scanning image: " + broken + "\n"},
        {"MISSING", missing, "WARNING: Unable to open image file: " + missing + "\n"},
        {"NOLUMP", "", "WARNING: Unable to open image lump: NOLUMP\n"},
    };
    std::string entries;
    for (const Case &c : cases)
    {
        if (c.path.empty())
            entries += std::string("[gfx:") + c.name + "]\nIMAGE_DATA = LUMP:NOLUMP;\n";
        else
            entries += std::string("[gfx:") + c.name + "]\nIMAGE_DATA = FILE:\"" + c.path + "\";\n";
    }
    DDFReadImages(Text(entries));
    for (int i = 0; i < image_definitions.Count(); i++)
    {
        MessageCapture messages;
        // Calls AddImageUser for one definition at a time, so that its result and its message can
        // be tied to that definition.
        EXPECT_EQ(AddImageUser(image_definitions.At(i)), nullptr) << cases[i].name;
        EXPECT_EQ(messages.Text(), cases[i].message);
    }
}

// Both entries use the same colour, so the namespace is the sole reason for WALL1 adding nothing
// while WALL2 becomes a texture.
TEST_F(ImageDefinitionsTest, PatchNamespaceDefinitionsAddNothing)
{
    DDFReadImages(
        Text("[patch:WALL1]\nIMAGE_DATA = COLOUR:#00FF00;\n"
             "[tex:WALL2]\nIMAGE_DATA = COLOUR:#00FF00;\n"));
    AddDDFImageDefinitions();
    EXPECT_EQ(ImageLookup("WALL1", kImageKindGraphic, kLookupNullIfMissing), nullptr);
    EXPECT_EQ(ImageLookup("WALL1", kImageKindTexture, kLookupNullIfMissing), nullptr);
    const Image *texture = ImageLookup("WALL2", kImageKindTexture, kLookupNullIfMissing);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(FindImagePreferDefinition(image_textures, "WALL2"), texture);
}

// A DOOM-format lump definition is the patch itself with the definition's look on top.
TEST_F(ImageDefinitionsTest, DoomPatchDefinitionsKeepThePatchOffsets)
{
    // The header gives width 16, height 32, left offset 5 and top offset 7, low byte first. The
    // explicit length of 8 keeps the zero bytes.
    std::string patch = std::string("\x10\x00\x20\x00\x05\x00\x07\x00", 8);
    // The column table needs 4 bytes for each of the 16 columns.
    patch += std::string(16 * 4, '\0') + "\xFF";
    LoadWad("patch.wad", {{"MYPATCH", patch}});
    DDFReadImages(
        Text("[spr:PLAYA1]\nIMAGE_DATA = LUMP:DOOM:MYPATCH;\nX_OFFSET = 2;\n"
             "Y_OFFSET = 3; SCALE = 0.5; SPECIAL = FORCE_SMOOTH;\n"));
    AddDDFImageDefinitions();
    const Image *sprite = FindImagePreferDefinition(image_sprites, "PLAYA1");
    ASSERT_NE(sprite, nullptr);
    // The source type is that of a sprite and not of a definition, because the pixels come from
    // the patch; from_definition_ records where the look came from.
    EXPECT_EQ(sprite->source_type_, kImageSourceSprite);
    EXPECT_EQ(sprite->width_, 16);
    EXPECT_EQ(sprite->height_, 32);
    // The definition's offsets are added to those of the patch: 5 + 2 = 7 and 7 + 3 = 10. The
    // centring used for ordinary sprite lumps isn't applied.
    EXPECT_EQ(sprite->offset_x_, 7.0f);
    EXPECT_EQ(sprite->offset_y_, 10.0f);
    EXPECT_EQ(sprite->scale_y_, 0.5f);
    EXPECT_EQ(sprite->from_definition_, 1);
    EXPECT_EQ(sprite->special_flags_, static_cast<int>(kImageSpecialForceSmooth));
    EXPECT_TRUE(sprite->is_patch_);

    int count = 0;
    // The caller owns the returned array and must free it with delete[], which this unique_ptr
    // does. The images in it still belong to their container.
    std::unique_ptr<Image *[]> sprites(GetUserSprites(&count));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(sprites[0], sprite);
}

TEST_F(ImageDefinitionsTest, UserSpritesAreSortedByNameOrAbsent)
{
    DebugCapture debug;
    // Starting at -1 shows that the function writes the count even when it returns null.
    int count = -1;
    EXPECT_EQ(GetUserSprites(&count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_NE(debug.Text().find("GetUserSprites(count = 0)\n"), std::string::npos);

    // The entries are out of order on purpose, and one is in lower case. The gfx entry must not be
    // counted among the sprites.
    DDFReadImages(
        Text("[spr:ZOMBA1]\nIMAGE_DATA = COLOUR:#808080;\n"
             "[spr:BOSSA1]\nIMAGE_DATA = COLOUR:#808080;\n"
             "[spr:apple]\nIMAGE_DATA = COLOUR:#808080;\n"
             "[gfx:NOTSPR]\nIMAGE_DATA = COLOUR:#808080;\n"));
    AddDDFImageDefinitions();
    std::unique_ptr<Image *[]> sprites(GetUserSprites(&count));
    ASSERT_EQ(count, 3);
    EXPECT_EQ(sprites[0]->name_, "APPLE");  // entry names are upper-cased
    EXPECT_EQ(sprites[1]->name_, "BOSSA1");
    EXPECT_EQ(sprites[2]->name_, "ZOMBA1");
}

// The colour is the key: asking again for the same grey gives the same image, and another colour
// gives another one.
TEST_F(ImageDefinitionsTest, FogWallsAreMadeOncePerColour)
{
    const PackedColour grey = MakePackedColour(0x80, 0x80, 0x90);
    Image *first = GetFogWallImage(grey);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetFogWallImage(grey), first);
    EXPECT_EQ(first->width_, 8);
    EXPECT_EQ(first->height_, 8);
    // The name holds the packed colour as a signed decimal number, so the test makes the same cast
    // before forming the text.
    EXPECT_EQ(first->name_, "FOGWALL_" + std::to_string(static_cast<int>(grey)));
    EXPECT_EQ(first->source_type_, kImageSourceDefinition);
    // The definition is made for this image and has to carry the colour, since there is no entry
    // in image_definitions to take it from.
    ASSERT_NE(first->image_definition_, nullptr);
    EXPECT_EQ(first->image_definition_->colour_, grey);
    EXPECT_EQ(image_definitions.Count(), 0);  // not in the definitions' container
    EXPECT_NE(GetFogWallImage(MakePackedColour(0xF0, 0x10, 0x10)), first);
}
}  // namespace
