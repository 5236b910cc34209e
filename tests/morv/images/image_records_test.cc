// Image records and containers: keys, the search rule with its preferences, colliding
// hashes, the image start-up with its options and placeholders.

#include "morv/images/image_records.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>

#include "morv/core/configuration.h"
#include "morv/core/settings.h"
#include "morv/images/image_test_support.h"

namespace
{
using ImageRecordsTest = ImageStateTest;

// Checks how image records are made, stored and found. Tests put records into the global
// containers through AddRecord, then query them and compare pointers, so that the very record
// matters and not just its name. The fixture empties the containers and runs the start-up before
// each test; a test that needs several fresh starts calls FreeAllImageRecords and then
// InitializeImages itself. The later tests read what the start-up leaves behind: the placeholders
// and the two scaling settings.
TEST_F(ImageRecordsTest, CaseFoldsButATrailingBlankIsAnotherKey)
{
    Image *image = AddRecord(image_graphics, "TitlePic", kImageSourceGraphic);
    EXPECT_EQ(FindImagePreferDefinition(image_graphics, "TITLEPIC"), image);
    EXPECT_EQ(FindImagePreferDefinition(image_graphics, "titlepic"), image);
    EXPECT_EQ(FindImagePreferDefinition(image_graphics, "TITLEPIC "), nullptr);
    EXPECT_EQ(FindImagePreferDefinition(image_textures, "TITLEPIC"), nullptr);
    // With no characters to mix in, the hash stays at its starting value, the 32-bit FNV offset
    // basis.
    EXPECT_EQ(ImageNameHash(""), 0x811C9DC5u);
    // Names that match without regard to case must also hash alike, or a lookup would search
    // another list than the one the record was put in.
    EXPECT_EQ(ImageNameHash("abc"), ImageNameHash("ABC"));
}

// An IWAD graphic, a PWAD graphic (loaded after the IWAD) and an images.ddf definition of
// one name, the definition added at every place: the usual lookup finds the definition, a
// graphic preference the PWAD's graphic and no preference the newest record.
TEST_F(ImageRecordsTest, DefinitionsWinTheUsualLookupWhateverTheOrder)
{
    for (const char *order : {"DIP", "IDP", "IPD"})
    {
        // Without a fresh start the records of the previous order would still be found and could
        // pass for this order's.
        FreeAllImageRecords();
        InitializeImages();
        std::unordered_map<char, Image *> added;
        Image *newest = nullptr;
        for (const char *which = order; *which != 0; which++)
        {
            const int source = *which == 'D' ? kImageSourceDefinition : kImageSourceGraphic;
            // For "DIP" newest ends as the P record, for "IPD" as the D record.
            added[*which] = newest = AddRecord(image_graphics, "M_DOOM", source);
        }
        EXPECT_EQ(FindImagePreferDefinition(image_graphics, "M_DOOM"), added['D']) << order;
        EXPECT_EQ(FindImageInContainer(image_graphics, "M_DOOM", kImageSourceGraphic), added['P'])
            << order;
        EXPECT_EQ(FindImageInContainer(image_graphics, "M_DOOM", kNoPreference), newest) << order;
        // A preference never filters: a type no record has gives the newest.
        EXPECT_EQ(FindImageInContainer(image_graphics, "M_DOOM", kImageSourceFlat), newest);
    }
}

// Names of one hash share a list, yet each finds its own record.
TEST_F(ImageRecordsTest, NamesWithCollidingHashesKeepTheirOwnRecords)
{
    // Maps each hash to the first name that gave it. For an evenly spread 32-bit hash a repeat is
    // likely after some 2^16 to 2^17 names, so the search stays short.
    std::unordered_map<uint32_t, std::string> seen;
    std::string first, second;
    for (int i = 0; first.empty(); i++)
    {
        const std::string name = "N" + std::to_string(i);
        // When the hash is already a key, emplace stores nothing and returns the present entry, so
        // at->second is the earlier name. The two names differ because i does.
        const auto [at, inserted] = seen.emplace(ImageNameHash(name), name);
        if (!inserted)
        {
            first = at->second;
            second = name;
        }
    }
    // The rest proves something only if both names really share a hash, hence an assertion that
    // stops the test.
    ASSERT_EQ(ImageNameHash(first), ImageNameHash(second));
    Image *one = AddRecord(image_textures, first.c_str(), kImageSourceComposedTexture);
    Image *two = AddRecord(image_textures, second.c_str(), kImageSourceComposedTexture);
    EXPECT_EQ(FindImagePreferDefinition(image_textures, first), one);
    EXPECT_EQ(FindImagePreferDefinition(image_textures, second), two);
    EXPECT_EQ(ImageContainerLookup(kPackImageTexture, first, kNoPreference), one);
    // No record here is a graphic, so the preference falls back to the newest record of the wanted
    // name, not to the other name in the same list.
    EXPECT_EQ(FindImageInContainer(image_textures, second, kImageSourceGraphic), two);
    // A definition under one name does not hide the other name's record.
    Image *definition = AddRecord(image_textures, first.c_str(), kImageSourceDefinition);
    EXPECT_EQ(FindImagePreferDefinition(image_textures, first), definition);
    // The definition is the newest record in the shared list and has the preferred type, yet its
    // name differs, so it must be passed over.
    EXPECT_EQ(FindImagePreferDefinition(image_textures, second), two);
}

// Tells the container types apart by asking for a record in its own container and in a foreign
// one, then tries a number that belongs to none.
TEST_F(ImageRecordsTest, ContainerLookupKnowsFourContainers)
{
    Image *flat = AddRecord(image_flats, "FLOOR0_1", kImageSourceFlat);
    Image *sprite = AddRecord(image_sprites, "TROOA1", kImageSourceSprite);
    EXPECT_EQ(ImageContainerLookup(kPackImageFlat, "FLOOR0_1", kNoPreference), flat);
    EXPECT_EQ(ImageContainerLookup(kPackImageSprite, "TROOA1", kNoPreference), sprite);
    EXPECT_EQ(ImageContainerLookup(kPackImageGraphic, "TROOA1", kNoPreference), nullptr);
    // The lookup ends the process with code 1 here. EXPECT_EXIT runs it in a child process, so the
    // test program itself goes on.
    EXPECT_EXIT(ImageContainerLookup(4, "TROOA1", kNoPreference), ::testing::ExitedWithCode(1),
                "ImageContainerLookup: Unknown Image Type");
}

TEST_F(ImageRecordsTest, StartUpMakesTheFiveWellKnownImages)
{
    struct Case
    {
        Image *image;
        const char *name;
        uint32_t foreground, background;
        int opacity;
    };
    // Colours are written 0xRRGGBB. The two HOM images swap one pair of colours, and the sprite is
    // the one placeholder with a transparent background, hence masked rather than solid.
    const Case cases[] = {
        {dummy_sprite_image, "DUMMY_SPRITE", 0xFFFF00, kTransparentPixel, kOpacityMasked},
        {dummy_skin_image, "DUMMY_SKIN", 0xFF77FF, 0x993399, kOpacitySolid},
        {dummy_sky_image, "DUMMY_SKY", 0x0000AA, 0x55AADD, kOpacitySolid},
        {dummy_hom_images[0], "DUMMY_HOM1", 0xFF3333, 0x000000, kOpacitySolid},
        {dummy_hom_images[1], "DUMMY_HOM2", 0x000000, 0xFF3333, kOpacitySolid},
    };
    for (const Case &c : cases)
    {
        // Stops the test before a null image would be dereferenced below.
        ASSERT_NE(c.image, nullptr) << c.name;
        EXPECT_EQ(c.image->name_, c.name);
        EXPECT_EQ(c.image->width_, 16);
        EXPECT_EQ(c.image->height_, 16);
        EXPECT_EQ(c.image->source_type_, kImageSourceDummy);
        EXPECT_EQ(c.image->dummy_foreground_, c.foreground);
        EXPECT_EQ(c.image->dummy_background_, c.background);
        EXPECT_EQ(c.image->opacity_, c.opacity);
        // An image without an animation is its own current frame.
        EXPECT_EQ(c.image->animation_.current, c.image);
        // None of them is in a container.
        EXPECT_EQ(FindImagePreferDefinition(image_graphics, c.name), nullptr);
        EXPECT_EQ(FindImagePreferDefinition(image_textures, c.name), nullptr);
    }
    EXPECT_EQ(dummy_sprite_image->scale_x_, 3.0f);
    EXPECT_EQ(dummy_sprite_image->scale_y_, 3.0f);
    EXPECT_EQ(dummy_skin_image->scale_x_, 1.0f);
    // After the start-up the sky flat is the same record as the sky placeholder, not a copy.
    EXPECT_EQ(sky_flat_image, dummy_sky_image);
}

TEST_F(ImageRecordsTest, DefaultRecordIsUninitialised)
{
    const Image image;
    EXPECT_EQ(image.name_, "_UNINIT_");
    EXPECT_EQ(image.width_, 0);
    EXPECT_EQ(image.source_type_, kImageSourceDummy);
    // Lump numbers start at 0, so -1 is needed to say that there is none.
    EXPECT_EQ(image.palette_lump_, -1);
    EXPECT_EQ(image.saturation_, -1);
    EXPECT_EQ(image.blurred_copy_, nullptr);
    EXPECT_TRUE(image.texture_cache_.empty());
}

// The configuration file's values hold unless the command line says otherwise for the run.
TEST_F(ImageRecordsTest, CommandLineOptionsOverTheConfigurationFile)
{
    struct Case
    {
        std::vector<std::string> options;
        int configured_smoothing, configured_hq2x;
        int smoothing, hq2x;
    };
    // When both switches of a pair are given, the winner differs: -nosmoothing beats -smoothing (1
    // becomes 0), while -hqscale beats -nohqscale (1 becomes 3). A setting without a switch keeps
    // its configured value.
    const Case cases[] = {
        {{}, 1, 2, 1, 2},
        {{"-nosmoothing"}, 1, 2, 0, 2},
        {{"-smoothing"}, 0, 2, 1, 2},
        {{"-nosmoothing", "-smoothing"}, 1, 0, 0, 0},
        {{"-hqscale"}, 0, 1, 0, 3},
        {{"-hqall"}, 0, 0, 0, 3},
        {{"-nohqscale"}, 0, 2, 0, 0},
        {{"-hqscale", "-nohqscale"}, 0, 1, 0, 3},
    };
    for (const Case &c : cases)
    {
        // The file's values must be in place before the start-up, which lays the options over
        // them; parsed afterwards they would overwrite the options.
        ParseConfig("smoothing\t\t" + std::to_string(c.configured_smoothing) +
                        "\nhq2x_scaling\t\t" + std::to_string(c.configured_hq2x) + "\n",
                    false);
        // The first word takes the place of the program name, as in argv, so the options follow
        // it.
        std::vector<std::string> words = {"morvane"};
        words.insert(words.end(), c.options.begin(), c.options.end());
        SetArguments(words);
        // The options take effect inside InitializeImages, so it has to run again after each
        // SetArguments, with the previous case's records freed first.
        FreeAllImageRecords();
        InitializeImages();
        EXPECT_EQ(smoothing, c.smoothing) << words.size();
        EXPECT_EQ(hq2x_scaling, c.hq2x) << words.size();
    }
}
}  // namespace
