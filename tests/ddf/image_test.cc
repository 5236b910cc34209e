// Images: prefixes as separate kinds, IMAGE_DATA forms, the finish rules and the errors.

#include "ddf/image.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ddf_test_support.h"

using ::testing::HasSubstr;

namespace
{
// Image entries are read from short images.ddf texts and looked up in the global image_definitions
// by name and kind together, because the prefix in the brackets is part of an entry's identity.
// Most checks go through one helper that rereads the same graphic with other data, so they also
// rely on a plain entry resetting the old one. Bad input must end the program and is run in child
// processes; an unknown special is only printed, so that test captures the console.
class ImageTest : public DDFTest
{
protected:
    void SetUp() override
    {
        DDFTest::SetUp();
        DDFImageInit();
    }
    void TearDown() override
    {
        DDFImageInit();
        DDFTest::TearDown();
    }
    // The data is pasted in front of the closing semicolon, so a caller can add more commands
    // after it, as in "LUMP:X; SCALE = 2", and must leave out the last semicolon. The text defines
    // a graphic whatever kind is passed; the kind only steers the lookup.
    static const ImageDefinition *Read(const std::string &data, int32_t kind = kImageKindGraphic)
    {
        DDFReadImages("<IMAGES>[gfx:PIC] IMAGE_DATA = " + data + ";");
        return image_definitions.FindByNameAndKind("PIC", kind);
    }
};

TEST_F(ImageTest, EveryPrefixIsItsOwnEntry)
{
    DDFReadImages(
        "<IMAGES>"
        "[gfx:LOGO] IMAGE_DATA = LUMP:L1;"
        "[tex:LOGO] IMAGE_DATA = LUMP:L2;"
        "[FLAT:LOGO] IMAGE_DATA = LUMP:L3;"
        "[spr:LOGO] IMAGE_DATA = LUMP:L4;"
        "[patch:LOGO] IMAGE_DATA = LUMP:L5;");
    // The loop below indexes five entries, so a wrong count has to stop the test here.
    ASSERT_EQ(image_definitions.Count(), 5);
    // In the order of the text above, which is also the order of the list; entry 0 is the graphic
    // with lump L1.
    const int32_t kinds[] = {kImageKindGraphic, kImageKindTexture, kImageKindFlat, kImageKindSprite,
                             kImageKindPatch};
    for (int index = 0; index < 5; index++)
    {
        const ImageDefinition *image = image_definitions.At(index);
        EXPECT_EQ(image->name_, "LOGO");
        EXPECT_EQ(image->belong_, kinds[index]);
        EXPECT_EQ(image->info_, "L" + std::to_string(index + 1));
    }

    // A later [gfx:LOGO] resets the graphic only, in place.
    DDFReadImages("<IMAGES>[gfx:logo] IMAGE_DATA = COLOUR:#102030;");
    ASSERT_EQ(image_definitions.Count(), 5);
    EXPECT_EQ(image_definitions.At(0)->type_, kImageDataColour);
    // The lump name L1 is gone because the entry was reset, while the texture of the same name
    // keeps its L2.
    EXPECT_EQ(image_definitions.At(0)->info_, "");
    EXPECT_EQ(image_definitions.At(1)->info_, "L2");
}

TEST_F(ImageTest, ImageDataForms)
{
    struct Case
    {
        const char *data;
        int32_t type;
        const char *info;
        int32_t format;
        PackedColour colour;
    };
    // A lump may name its format between two colons and is standard without one. Files and
    // packages go by the extension instead, and only a lower-case .lmp means the Doom format. The
    // colour stays at opaque black, 0x000000FF, unless the data is a colour; a BUILTIN becomes a
    // colour of 0.
    const Case cases[] = {
        {"COLOUR:#FF0000", kImageDataColour, "", kImageFormatStandard, 0xFF0000FF},
        {"BUILTIN:ANYTHING", kImageDataColour, "", kImageFormatStandard, 0},
        {"LUMP:DOOM:MYPATCH", kImageDataLump, "MYPATCH", kImageFormatDoom, 0x000000FF},
        {"LUMP:MYPNG", kImageDataLump, "MYPNG", kImageFormatStandard, 0x000000FF},
        {"LUMP:jpeg:PIC2", kImageDataLump, "PIC2", kImageFormatStandard, 0x000000FF},
        {"FILE:\"gfx/title.lmp\"", kImageDataFile, "gfx/title.lmp", kImageFormatDoom, 0x000000FF},
        {"FILE:\"gfx/title.LMP\"", kImageDataFile, "gfx/title.LMP", kImageFormatStandard,
         0x000000FF},
        {"PACK:\"sky/a.lmp\"", kImageDataPackage, "sky/a.lmp", kImageFormatDoom, 0x000000FF},
    };
    for (const Case &c : cases)
    {
        const ImageDefinition *image = Read(c.data);
        ASSERT_NE(image, nullptr) << c.data;
        EXPECT_EQ(image->type_, c.type) << c.data;
        EXPECT_EQ(image->info_, c.info) << c.data;
        EXPECT_EQ(image->format_, c.format) << c.data;
        EXPECT_EQ(image->colour_, c.colour) << c.data;
    }
}

TEST_F(ImageTest, BadImageDataIsFatal)
{
    struct Case
    {
        const char *data;
        const char *message;
    };
    // Malformed means that the part before or after the first colon is absent or, as in the row of
    // sixteen letters, that the type word is too long. DISK has the right shape and so gets as far
    // as the unknown type message.
    const Case cases[] = {
        {"LUMPX", "Malformed image type spec: LUMPX"},
        {":X", "Malformed image type spec: :X"},
        {"LUMP:", "Malformed image type spec: LUMP:"},
        {"ABCDEFGHIJKLMNOP:X", "Malformed image type spec: ABCDEFGHIJKLMNOP:X"},
        {"DISK:X", "Unknown image type: DISK"},
        {"LUMP::X", "Malformed image lump spec: 'LUMP::X'"},
        {"LUMP:PNG:", "Malformed image lump spec: 'LUMP:PNG:'"},
        {"LUMP:GIF:X", "Unknown image format: GIF (use PNG,JPEG,TGA or DOOM)"},
    };
    for (const Case &c : cases)
        EXPECT_EXIT(Read(c.data), ::testing::ExitedWithCode(1), HasSubstr(c.message)) << c.data;
    // The text goes on past the image data, relying on the helper to supply the final semicolon.
    EXPECT_EXIT(Read("LUMP:X; FIX_TRANS = GREY"), ::testing::ExitedWithCode(1),
                HasSubstr("Unknown FIX_TRANS type: GREY"));
    EXPECT_EXIT(Read("LUMP:X; SHADE = 1"), ::testing::ExitedWithCode(1),
                HasSubstr("Unknown images.ddf command: SHADE"));
}

TEST_F(ImageTest, MissingAndInvalidPrefixesAreReported)
{
    EXPECT_EXIT(DDFReadImages("<IMAGES>[LOGO] IMAGE_DATA = LUMP:X;"), ::testing::ExitedWithCode(1),
                HasSubstr("Missing image prefix."));
    // An empty prefix is reported just like one that is not there at all.
    EXPECT_EXIT(DDFReadImages("<IMAGES>[:LOGO] IMAGE_DATA = LUMP:X;"), ::testing::ExitedWithCode(1),
                HasSubstr("Missing image prefix."));
    // The entry name is upper-cased before the check, which is why the message says WALL.
    EXPECT_EXIT(DDFReadImages("<IMAGES>[wall:LOGO] IMAGE_DATA = LUMP:X;"),
                ::testing::ExitedWithCode(1),
                HasSubstr("Invalid image prefix 'WALL' (use: gfx,tex,flat,spr)"));
    EXPECT_EXIT(DDFReadImages("<IMAGES>[gfx:] IMAGE_DATA = LUMP:X;"), ::testing::ExitedWithCode(1),
                HasSubstr("Missing image name."));
    // The prefix comes after the ++, and the message names kind and name together, as both are
    // needed to find an entry.
    EXPECT_EXIT(DDFReadImages("<IMAGES>[++tex:NEW] SCALE = 2;"), ::testing::ExitedWithCode(1),
                HasSubstr("Unknown image to extend: TEX:NEW"));
}

TEST_F(ImageTest, CommandsSpecialsAndFontImages)
{
    const ImageDefinition *image = Read(
        "LUMP:X; SPECIAL = FLIP; SPECIAL = CROSSHAIR; IS_FONT = TRUE; X_OFFSET = 3;"
        "SCALE = 2; ASPECT = 0.5; FIX_TRANS = NONE; ROTATE_HUE = 90; SATURATION = 10;"
        "BRIGHTNESS = -5; BLUR_FACTOR = 1.5");
    // Repeated SPECIAL lines add their flags together. The text names only flip and crosshair; the
    // other two flags come from the rest of the entry, which marks the image as a font.
    EXPECT_EQ(image->special_, kImageSpecialFlip | kImageSpecialCrosshair |
                                   kImageSpecialForceNoMip | kImageSpecialForceClamp);
    EXPECT_FLOAT_EQ(image->x_offset_, 3);
    EXPECT_FLOAT_EQ(image->scale_, 2);
    EXPECT_FLOAT_EQ(image->aspect_, 0.5f);
    EXPECT_EQ(image->fix_trans_, kImageFixTransNone);
    EXPECT_EQ(image->hue_rotate_, 90);
    EXPECT_EQ(image->saturation_, 10);
    EXPECT_EQ(image->brightness_, -5);
    EXPECT_FLOAT_EQ(image->blur_factor_, 1.5f);

    ConsoleCapture console;
    // This rereads the same entry, so the values set above must be back at their defaults: no
    // specials, blackened transparency and a saturation of -1.
    image = Read("LUMP:X; SPECIAL = SPARKLE");
    EXPECT_THAT(console.Text(), HasSubstr("Unknown image special: SPARKLE"));
    EXPECT_EQ(image->special_, 0u);
    EXPECT_EQ(image->fix_trans_, kImageFixTransBlacken);
    EXPECT_EQ(image->saturation_, -1);
}
}  // namespace
