// Image lookup: fallbacks between containers and lumps, placeholders reported once, the
// lookup flags, the ignored texture names, the purpose images and the save strings.

#include "morv/images/image_lookup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kri/message.h"
#include "morv/data/wad_directory.h"
#include "morv/images/hud_draw_state.h"
#include "morv/images/image_creation.h"
#include "morv/images/image_records.h"
#include "morv/images/image_test_support.h"

namespace
{
// Checks what a lookup returns, what it reports and what record it leaves behind, then that a
// saved letter and name lead back to the same image. Tests plant records with AddRecord or
// LoadWad, look them up by name and kind, and compare pointers, so a second record with equal
// content would not pass. Message captures are opened before the lookups whose text they check.
// The tests share global containers and settings, so the order of lookups within a test matters.
class ImageLookupTest : public ImageStateTest
{
protected:
    // The search restarts one character past each hit, so overlapping matches count too: "aa" in
    // "aaa" gives 2. An empty what matches at each position and at the end, so "abc" would give 4.
    static size_t Count(const std::string &text, const std::string &what)
    {
        size_t count = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            count++;
        return count;
    }
};

// A leading dash is enough to mean no image: "-STARTAN" gives null like "-" alone, where an
// ordinary unknown name would give a placeholder.
TEST_F(ImageLookupTest, NamesThatNameNothingGiveNull)
{
    for (const int kind : {kImageKindGraphic, kImageKindTexture, kImageKindFlat, kImageKindSprite})
    {
        EXPECT_EQ(ImageLookup(nullptr, kind), nullptr);
        EXPECT_EQ(ImageLookup("", kind), nullptr);
        EXPECT_EQ(ImageLookup("-", kind), nullptr);
        EXPECT_EQ(ImageLookup("-STARTAN", kind), nullptr);
    }
}

TEST_F(ImageLookupTest, IgnoredTextureNamesGiveNullWithoutAMessage)
{
    MessageCapture messages;
    for (const char *name : {"AASTINKY", "AASHITTY", "BADPATCH", "ABADONE", "aastinky"})
        EXPECT_EQ(ImageLookup(name, kImageKindTexture), nullptr) << name;
    EXPECT_EQ(messages.Text(), "");
    // The ignored names are compared whole, though without regard to case. This one only starts
    // like an ignored name, so it still gets an image.
    EXPECT_NE(ImageLookup("AASTINKY2", kImageKindTexture), nullptr);
}

TEST_F(ImageLookupTest, MissingTextureIsReportedOnceAndGetsOnePlaceholder)
{
    MessageCapture messages;
    Image *first = ImageLookup("NOSUCHTX", kImageKindTexture);
    ASSERT_NE(first, nullptr);
    // The lower-case repeats must find the record that the first miss made. A second record would
    // show as another pointer, and a second report would raise the count below to 2.
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(ImageLookup("nosuchtx", kImageKindTexture), first);
    EXPECT_EQ(Count(messages.Text(), "Unknown texture found in level: 'NOSUCHTX'\n"), 1u)
        << messages.Text();
    EXPECT_EQ(first->source_type_, kImageSourceDummy);
    EXPECT_EQ(first->dummy_foreground_, 0xAA5511u);
    EXPECT_EQ(first->dummy_background_, 0x663300u);
    EXPECT_EQ(FindImagePreferDefinition(image_textures, "NOSUCHTX"), first);

    // Also a missing texture, but its name gets a blue colour pair in place of the brown one
    // above.
    const Image *sky = ImageLookup("sky9", kImageKindTexture);
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->dummy_foreground_, 0x0000AAu);
    EXPECT_EQ(sky->dummy_background_, 0x55AADDu);
}

TEST_F(ImageLookupTest, MissingTextureFollowsTheStrictAndQuietSettings)
{
    strict_errors = true;
    // The exit test runs the lookup in a child process, so no record made there reaches this one
    // and the lookup further down is still a first miss.
    EXPECT_EXIT(ImageLookup("NOSUCHTX", kImageKindTexture), ::testing::ExitedWithCode(1),
                "Unknown texture found in level: 'NOSUCHTX'");
    strict_errors = false;
    // This setting silences the message only; the placeholders are still made and returned.
    no_warnings = true;
    MessageCapture messages;
    EXPECT_NE(ImageLookup("NOSUCHTX", kImageKindTexture), nullptr);
    EXPECT_NE(ImageLookup("NOSUCHFL", kImageKindFlat), nullptr);
    EXPECT_EQ(messages.Text(), "");
}

TEST_F(ImageLookupTest, MissingFlatGetsAGreenPlaceholderReportedOnce)
{
    MessageCapture messages;
    const Image *flat = ImageLookup("NOFLAT", kImageKindFlat);
    ASSERT_NE(flat, nullptr);
    // The capture covers both lookups, so the count of 1 below also proves that this repeat is
    // silent.
    EXPECT_EQ(ImageLookup("NOFLAT", kImageKindFlat), flat);
    EXPECT_EQ(flat->dummy_foreground_, 0x11AA11u);
    EXPECT_EQ(flat->dummy_background_, 0x115511u);
    EXPECT_EQ(Count(messages.Text(), "Unknown flat found in level: 'NOFLAT'\n"), 1u);
}

// The four flags, each against the lookup without it.
TEST_F(ImageLookupTest, LookupFlagsChangeWhatAMissOrAFallbackGives)
{
    // The flat lies between the marker lumps as 4096 bytes, 64 x 64 pixels of one byte. No record
    // is planted for it, so it can be found only by reading lumps.
    LoadWad("flags.wad", {{"F_START", ""}, {"LUMPFLAT", std::string(4096, '\0')}, {"F_END", ""}});
    Image *flat_only = AddRecord(image_flats, "FLATONLY", kImageSourceFlat);
    Image *sprite = AddRecord(image_sprites, "TROOA1", kImageSourceSprite);

    // A null expected has two meanings: with kLookupNullIfMissing the result itself must be null,
    // without it the result must be a placeholder record. An empty message demands silence; any
    // other text need only occur somewhere in the output.
    struct Case
    {
        const char *what;
        const char *name;
        int kind;
        int flags;
        Image *expected;  // null: see the checks below
        const char *message;
    };
    // The rows run in order on the same containers. The plain TROOA1 row comes before the white
    // one because the white one leaves a graphic record of that name behind, which the check after
    // the loop finds.
    const Case cases[] = {
        {"texture found as a flat", "FLATONLY", kImageKindTexture, 0, flat_only, ""},
        {"own container only", "FLATONLY", kImageKindTexture, kLookupOnlyOwnContainer, nullptr,
         "Unknown texture found in level: 'FLATONLY'"},
        {"graphic found as a sprite", "TROOA1", kImageKindGraphic, 0, sprite, ""},
        {"white graphic skips sprites", "TROOA1", kImageKindGraphic, kLookupWhiteDummy, nullptr,
         ""},
        {"missing graphic, null", "NOGRAPH", kImageKindGraphic, kLookupNullIfMissing, nullptr, ""},
        {"flat without lumps", "LUMPFLAT", kImageKindFlat, kLookupNoLumps | kLookupNullIfMissing,
         nullptr, ""},
        {"missing sprite, null", "NOSPRITE", kImageKindSprite, kLookupNullIfMissing, nullptr, ""},
        {"missing sprite", "NOSPRITE", kImageKindSprite, 0, dummy_sprite_image, ""},
    };
    for (const Case &c : cases)
    {
        // A fresh capture for each row keeps the text of one row from meeting or spoiling the
        // check of the next.
        MessageCapture messages;
        Image *image = ImageLookup(c.name, c.kind, c.flags);
        if (c.expected != nullptr)
            EXPECT_EQ(image, c.expected) << c.what;
        else if (c.flags & kLookupNullIfMissing)
            EXPECT_EQ(image, nullptr) << c.what;
        else
        {
            ASSERT_NE(image, nullptr) << c.what;
            EXPECT_EQ(image->source_type_, kImageSourceDummy) << c.what;
        }
        if (c.message[0] == 0)
            EXPECT_EQ(messages.Text(), "") << c.what;
        else
            EXPECT_NE(messages.Text().find(c.message), std::string::npos) << c.what;
    }

    // The sprite TROOA1 still exists, but the flag passed it over, so the miss put a white
    // placeholder among the graphics.
    const Image *white = FindImagePreferDefinition(image_graphics, "TROOA1");
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white->dummy_foreground_, 0xFFFFFFu);
    EXPECT_EQ(white->dummy_background_, kTransparentPixel);
    EXPECT_EQ(white->opacity_, kOpacityMasked);
    // A miss that returns null leaves no record, so a later lookup of the name starts afresh.
    EXPECT_EQ(FindImagePreferDefinition(image_graphics, "NOGRAPH"), nullptr);
    // With lumps allowed the flat lump makes its image.
    const Image *lump_flat = ImageLookup("LUMPFLAT", kImageKindFlat);
    ASSERT_NE(lump_flat, nullptr);
    EXPECT_EQ(lump_flat->source_type_, kImageSourceFlat);
}

TEST_F(ImageLookupTest, MissingGraphicIsARedPlaceholderNotedInTheDebugFile)
{
    DebugCapture debug;
    MessageCapture messages;
    // Without kLookupWhiteDummy the placeholder is red. The miss goes to the debug file and not to
    // the messages, so both are captured.
    const Image *red = ImageLookup("NOGRAPH", kImageKindGraphic);
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->dummy_foreground_, 0xFF0000u);
    EXPECT_EQ(red->dummy_background_, kTransparentPixel);
    EXPECT_EQ(messages.Text(), "");
    EXPECT_NE(debug.Text().find("Unknown graphic: 'NOGRAPH'\n"), std::string::npos);
}

TEST_F(ImageLookupTest, HallOfMirrorsPlaceholdersAlternateEverySixteenTics)
{
    // The tics lie on both sides of each switch: 15 / 16 = 0 gives image 0, 16 and 31 give image
    // 1, 32 / 16 = 2 wraps to image 0, and 48 / 16 = 3 gives image 1.
    for (const int tic : {0, 15, 16, 31, 32, 47, 48})
    {
        hud_draw_state.hud_tic_ = tic;
        EXPECT_EQ(GetDummyHomImage(), dummy_hom_images[(tic / 16) % 2]) << tic;
    }
    // The tic is global state that outlives this test, so it is put back.
    hud_draw_state.hud_tic_ = 0;
    EXPECT_EQ(GetDummySpriteImage()->name_, "DUMMY_SPRITE");
    EXPECT_EQ(GetDummySkinImage()->name_, "DUMMY_SKIN");
}

// Every kind of record goes out as a letter and a name and comes back as itself.
TEST_F(ImageLookupTest, SaveStringsRoundTripForEverySourceType)
{
    struct Case
    {
        ImageContainer *container;
        const char *name;
        int source_type;
        char letter;
    };
    // The letter names the container to search, not the source type: a graphic and a raw block
    // both go out as P, and the name alone then picks the record.
    const Case cases[] = {
        {&image_graphics, "M_DOOM", kImageSourceGraphic, 'P'},
        {&image_graphics, "TITLEPIC", kImageSourceRawBlock, 'P'},
        {&image_sprites, "TROOA1", kImageSourceSprite, 'S'},
        {&image_flats, "FLOOR4_8", kImageSourceFlat, 'F'},
        {&image_textures, "STARTAN3", kImageSourceComposedTexture, 'T'},
        {&image_textures, "HIRESTX", kImageSourceStandaloneTexture, 'T'},
    };
    for (const Case &c : cases)
    {
        Image *image = AddRecord(*c.container, c.name, c.source_type);
        // Cleared for each case, so a letter left from the last one cannot pass the check.
        char letter = 0;
        char name[16];
        ImageMakeSaveString(image, &letter, name, sizeof(name));
        EXPECT_EQ(letter, c.letter) << c.name;
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(ImageParseSaveString(letter, name), image) << c.name;
    }

    // Definition images by their namespace.
    struct DefinitionCase
    {
        int belong;
        ImageContainer *container;
        char letter;
    };
    // All four records share the name DEFINED and one source type. Only belong_ can choose the
    // letter, and only the letter can lead back to the right container, so a wrong letter would
    // return another record or none.
    const DefinitionCase definitions[] = {
        {kImageKindGraphic, &image_graphics, 'P'},
        {kImageKindTexture, &image_textures, 'T'},
        {kImageKindFlat, &image_flats, 'F'},
        {kImageKindSprite, &image_sprites, 'S'},
    };
    for (const DefinitionCase &d : definitions)
    {
        ImageDefinition definition;
        definition.name_ = "DEFINED";
        definition.belong_ = d.belong;
        Image *image = AddRecord(*d.container, "DEFINED", kImageSourceDefinition);
        image->image_definition_ = &definition;
        char letter = 0;
        char name[16];
        ImageMakeSaveString(image, &letter, name, sizeof(name));
        EXPECT_EQ(letter, d.letter);
        EXPECT_EQ(ImageParseSaveString(letter, name), image);
    }

    // Placeholders: 'd', read back through the texture lookup that made them.
    MessageCapture messages;
    Image *placeholder = ImageLookup("GONETX", kImageKindTexture);
    char letter = 0;
    char name[16];
    ImageMakeSaveString(placeholder, &letter, name, sizeof(name));
    EXPECT_EQ(letter, 'd');
    EXPECT_EQ(ImageParseSaveString(letter, name), placeholder);

    // The dummy sky.
    ImageMakeSaveString(dummy_sky_image, &letter, name, sizeof(name));
    EXPECT_EQ(letter, 'K');
    EXPECT_STREQ(name, "F_SKY1");
    // The letter K is enough by itself; the name is ignored.
    EXPECT_EQ(ImageParseSaveString('K', "ANYTHING"), dummy_sky_image);
    // An exception among the d references: this name gives the shared sky image, not a texture
    // placeholder.
    EXPECT_EQ(ImageParseSaveString('d', "dummy__2"), dummy_sky_image);
}

TEST_F(ImageLookupTest, SaveStringsOfVanishedOrOddReferences)
{
    MessageCapture messages;
    // This name has no such exception. It is looked up as an ordinary texture, which warns and
    // makes a new placeholder apart from the shared hall of mirrors images.
    const Image *hom = ImageParseSaveString('d', "DUMMY_HOM1");
    ASSERT_NE(hom, nullptr);
    EXPECT_NE(hom, dummy_hom_images[0]);
    EXPECT_EQ(FindImagePreferDefinition(image_textures, "DUMMY_HOM1"), hom);
    EXPECT_EQ(messages.Text(), "WARNING: Unknown texture found in level: 'DUMMY_HOM1'\n");

    Image *texture = AddRecord(image_textures, "STARTAN3", kImageSourceComposedTexture);
    messages.Clear();
    // An unknown letter warns and falls back to a texture lookup by name. The texture is planted
    // first so that no second warning about a missing texture joins the one checked.
    EXPECT_EQ(ImageParseSaveString('Q', "STARTAN3"), texture);
    EXPECT_EQ(messages.Text(), "WARNING: ImageParseSaveString: unknown type 'Q'\n");

    EXPECT_EQ(ImageParseSaveString('S', ""), nullptr);
    // A vanished sprite gives the shared dummy sprite, while the vanished flat below gets a
    // placeholder of its own.
    EXPECT_EQ(ImageParseSaveString('S', "NOSPRITE"), dummy_sprite_image);
    const Image *gone = ImageParseSaveString('F', "GONEFLAT");
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->source_type_, kImageSourceDummy);
}

// A name longer than the caller's buffer is cut to fit, never written past it.
TEST_F(ImageLookupTest, LongNamesAreCutToTheCallersBuffer)
{
    Image *image = AddRecord(image_graphics, "A_RATHER_LONG_PICTURE_NAME", kImageSourceGraphic);
    char buffer[12];
    std::memset(buffer, '#', sizeof(buffer));
    char letter = 0;
    // The size passed is 9, less than the real 12, which leaves room for 8 characters and the
    // terminator. The last 3 bytes must keep their # filling, which shows that the size given is
    // the limit.
    ImageMakeSaveString(image, &letter, buffer, 9);
    EXPECT_EQ(letter, 'P');
    EXPECT_STREQ(buffer, "A_RATHER");
    EXPECT_EQ(std::string(buffer + 9, 3), "###");

    // The fixed sky name is cut by the same rule: size 4 keeps 3 characters and the terminator.
    ImageMakeSaveString(dummy_sky_image, &letter, buffer, 4);
    EXPECT_STREQ(buffer, "F_S");
}

TEST_F(ImageLookupTest, SaveStringOfABadSourceTypeIsFatal)
{
    // A source type with no save letter ends the program with exit code 1 and names the number, so
    // no unreadable reference is written out.
    Image *image = AddRecord(image_graphics, "BROKEN", 8);
    char letter = 0;
    char name[16];
    EXPECT_EXIT(ImageMakeSaveString(image, &letter, name, sizeof(name)),
                ::testing::ExitedWithCode(1), "ImageMakeSaveString: bad type 8");
}
}  // namespace
