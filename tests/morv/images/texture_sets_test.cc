// Texture sets: PNAMES and TEXTURE1/TEXTURE2 of every WAD become composed textures, the
// newest definition of a name winning; damaged directories and undrawable sizes are refused
// entry by entry without a read outside their lumps; standalone and high-resolution textures.

#include "morv/images/texture_sets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "morv/core/directories.h"
#include "morv/core/startup_messages.h"
#include "morv/data/data_files.h"
#include "morv/data/resource_test_support.h"
#include "morv/data/texture_definition.h"
#include "morv/data/wad_directory.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"

using ::testing::HasSubstr;

namespace
{
class TextureSetsTest : public ResourceListTest
{
protected:
    // An IWAD with PLAYPAL, the two patches WALLA and WALLB and the given texture lumps, at
    // index 1 as the program loads it (the definitions come first).
    void LoadBaseIwad(const std::vector<FixtureLump> &texture_lumps)
    {
        LoadWad("defs.wad", {{"DEFS", "x"}});
        std::vector<FixtureLump> lumps = {{"PLAYPAL", std::string(768, '\0')},
                                          {"WALLA", SolidPatch(4, 4, 10)},
                                          {"WALLB", SolidPatch(4, 4, 20)}};
        lumps.insert(lumps.end(), texture_lumps.begin(), texture_lumps.end());
        LoadWad("base.wad", lumps, true);
    }
    static const Image *Texture(const char *name)
    {
        return ImageLookup(name, kImageKindTexture, kLookupNullIfMissing | kLookupOnlyOwnContainer);
    }
    static const TextureDefinition *Definition(const char *name)
    {
        const Image *image = Texture(name);
        return image == nullptr ? nullptr : image->texture_definition_;
    }
};

const std::string kTwoPatchNames = PatchNamesLump({"WALLA", "WALLB"});

TEST_F(TextureSetsTest, PwadTextureWithoutPatchNamesUsesTheIwadsAndRedefinitionWins)
{
    LoadBaseIwad({{"PNAMES", kTwoPatchNames},
                  {"TEXTURE1", TextureLump({{"STONE", 4, 4, {{0, 0, 0}}},
                                            {"BRICK", 8, 4, {{0, 0, 0}, {4, 0, 1}}}})}});
    LoadWad("mod.wad", {{"TEXTURE1", TextureLump({{"STONE", 16, 8, {{0, 0, 1}}}})}});
    MessageCapture messages;
    InitializeTextures();
    EXPECT_EQ(messages.Text(), "Initializing Textures...\n");
    ASSERT_EQ(texture_sets.size(), 2u);
    EXPECT_EQ(texture_sets[0]->total_textures_, 2);
    EXPECT_EQ(texture_sets[1]->total_textures_, 1);
    WadTextureLumps lumps;
    GetTextureLumpsForWad(2, &lumps);
    EXPECT_EQ(lumps.pnames, CheckLumpNumberForName("PNAMES"));
    EXPECT_EQ(lumps.palette, CheckLumpNumberForName("PLAYPAL"));

    const TextureDefinition *stone = Definition("STONE");
    ASSERT_NE(stone, nullptr);
    EXPECT_EQ(stone->file_, 2);  // the PWAD's, sized and patched as it says
    EXPECT_EQ(stone->width_, 16);
    ASSERT_EQ(stone->patch_count_, 1);
    EXPECT_EQ(stone->patches_[0].patch_lump_, CheckLumpNumberForName("WALLB"));
    EXPECT_EQ(stone->palette_lump_, CheckLumpNumberForName("PLAYPAL"));
    const TextureDefinition *brick = Definition("BRICK");
    ASSERT_NE(brick, nullptr);
    EXPECT_EQ(brick->patch_count_, 2);
    EXPECT_EQ(brick->patches_[1].origin_x_, 4);
}

TEST_F(TextureSetsTest, PatchNamesWithoutTextureLumpsMakeNoSetAndNoTextureWarns)
{
    LoadWad("names.wad", {{"PNAMES", kTwoPatchNames}, {"WALLA", SolidPatch(4, 4, 1)}}, true);
    MessageCapture messages;
    InitializeTextures();
    EXPECT_TRUE(texture_sets.empty());
    EXPECT_THAT(messages.Text(), HasSubstr("WARNING: No textures found! Generating fallback "
                                           "texture!\n"));
    EXPECT_NE(Texture("MORVTEX"), nullptr);
}

TEST_F(TextureSetsTest, MissingPatchesWarnAndLeaveTheTextureWithoutImage)
{
    struct Case
    {
        const char *what;
        int16_t second_patch;
        const char *warning;
    };
    const Case kCases[] = {
        {"a PNAMES name with no lump", 2, "Missing patch 'NOLUMP' in texture 'GAPPY'\n"},
        // Indexes at or past the PNAMES count name no patch at all.
        {"an index past PNAMES", 3, "Missing patch '3' in texture 'GAPPY'\n"},
        {"a negative index", -1, "Missing patch '-1' in texture 'GAPPY'\n"},
    };
    for (const Case &c : kCases)
    {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        LoadBaseIwad(
            {{"PNAMES", PatchNamesLump({"WALLA", "WALLB", "NOLUMP"})},
             {"TEXTURE1", TextureLump({{"GAPPY", 8, 4, {{0, 0, 0}, {4, 0, c.second_patch}}},
                                       {"WHOLE", 4, 4, {{0, 0, 1}}}})}});
        MessageCapture messages;
        InitializeTextures();
        EXPECT_THAT(messages.Text(), HasSubstr(std::string("WARNING: ") + c.warning));
        EXPECT_EQ(texture_sets[0]->textures_[0]->patch_count_, 0);
        EXPECT_EQ(Texture("GAPPY"), nullptr);
        EXPECT_NE(Texture("WHOLE"), nullptr);
    }
}

TEST_F(TextureSetsTest, SkyPatchesAboveTheTopArePulledDownOnlyInTheDoomLayout)
{
    for (const bool strife : {false, true})
    {
        SCOPED_TRACE(strife ? "strife" : "doom");
        TearDown();
        SetUp();
        game_base = strife ? "strife" : "doom2";
        LoadBaseIwad(
            {{"PNAMES", kTwoPatchNames},
             {"TEXTURE1",
              TextureLump({{"SKY1", 4, 4, {{0, -8, 0}}}, {"WALL", 4, 4, {{0, -8, 0}}}}, strife)}});
        InitializeTextures();
        EXPECT_EQ(Definition("SKY1")->patches_[0].origin_y_, strife ? -8 : 0);
        EXPECT_EQ(Definition("WALL")->patches_[0].origin_y_, -8);
    }
}

TEST_F(TextureSetsTest, TwoDefinitionsInOneWadGiveTheOneReadLater)
{
    LoadBaseIwad(
        {{"PNAMES", kTwoPatchNames},
         {"TEXTURE1", TextureLump({{"TWICE", 4, 4, {{0, 0, 0}}}, {"TWICE", 12, 4, {{0, 0, 1}}}})},
         {"TEXTURE2", TextureLump({{"THRICE", 4, 4, {{0, 0, 0}}}})}});
    LoadWad("mod.wad", {{"TEXTURE1", TextureLump({{"THRICE", 6, 4, {{0, 0, 0}}}})},
                        {"TEXTURE2", TextureLump({{"THRICE", 10, 4, {{0, 0, 1}}}})}});
    InitializeTextures();
    EXPECT_EQ(Definition("TWICE")->width_, 12);
    EXPECT_EQ(Definition("THRICE")->width_, 10);  // the PWAD's TEXTURE2 comes after its TEXTURE1
}

TEST_F(TextureSetsTest, LoneTexture2TakesThePlaceOfTexture1)
{
    LoadBaseIwad(
        {{"PNAMES", kTwoPatchNames}, {"TEXTURE2", TextureLump({{"ONLY2", 4, 4, {{0, 0, 0}}}})}});
    InitializeTextures();
    ASSERT_EQ(texture_sets.size(), 1u);
    EXPECT_NE(Texture("ONLY2"), nullptr);
}

TEST_F(TextureSetsTest, ZeroWidthAndTexturesWithoutPatches)
{
    LoadBaseIwad({{"PNAMES", kTwoPatchNames}, {"TEXTURE1", TextureLump({{"EMPTY", 4, 4, {}}})}});
    MessageCapture messages;
    InitializeTextures();
    EXPECT_THAT(messages.Text(),
                HasSubstr("WARNING: InitializeTextures: Texture 'EMPTY' has no patches\n"));
    EXPECT_EQ(texture_sets[0]->total_textures_, 1);
    EXPECT_EQ(Texture("EMPTY"), nullptr);

    FreeTextureSets();
    texture_sets.clear();
    FreeAllImageRecords();
    ResetDataFileState();
    InitializeImages();
    LoadBaseIwad(
        {{"PNAMES", kTwoPatchNames}, {"TEXTURE1", TextureLump({{"FLAT0", 0, 4, {{0, 0, 0}}}})}});
    EXPECT_EXIT(InitializeTextures(), ::testing::ExitedWithCode(1),
                "InitializeTextures: Texture 'FLAT0' has zero width");
}

// Texture directories that point outside their lump, records and patch lists that run past
// it, and counts larger than the lump holds: nothing is read outside (the sanitizer build
// shows it), a bad entry is refused with a warning naming it and its lump, and the lump's
// good entries stay.
TEST_F(TextureSetsTest, DamagedDirectoriesKeepTheirGoodEntries)
{
    const std::string two = TextureLump({{"GOOD", 4, 4, {{0, 0, 0}}}, {"OTHER", 4, 4, {{0, 0, 1}}}});
    struct Case
    {
        const char *what;
        std::string texture1;
        std::string pnames;
        const char *warning;    // empty: none expected
        const char *survivor;   // a texture that keeps its image
    };
    std::string offset_at_end = two;
    offset_at_end.replace(4, 4, Little32Bytes(static_cast<int32_t>(two.size())));
    std::string negative_offset = two;
    negative_offset.replace(4, 4, Little32Bytes(-4));
    std::string huge_count = two;
    huge_count.replace(0, 4, Little32Bytes(1000000));
    const char *kFirstEntry = "WARNING: InitializeTextures: bad texture directory entry 0 in "
                              "TEXTURE1 in base.wad\n";
    const char *kSecondEntry = "WARNING: InitializeTextures: bad texture directory entry 1 in "
                               "TEXTURE1 in base.wad\n";
    const Case kCases[] = {
        {"an offset equal to the lump's length", offset_at_end, kTwoPatchNames, kFirstEntry,
         "OTHER"},
        {"a negative offset", negative_offset, kTwoPatchNames, kFirstEntry, "OTHER"},
        {"a patch list running past the lump", two.substr(0, two.size() - 4), kTwoPatchNames,
         kSecondEntry, "GOOD"},
        {"a record header running past the lump", two.substr(0, two.size() - 16),
         kTwoPatchNames, kSecondEntry, "GOOD"},
        // Only the entries that fit in the lump are read; those after the second lie in the
        // records themselves and point nowhere sensible.
        {"a texture count beyond the lump", huge_count, kTwoPatchNames,
         "WARNING: InitializeTextures: TEXTURE1 in base.wad counts 1000000 textures, but its "
         "directory holds ",
         "OTHER"},
        {"a PNAMES count beyond the lump", two,
         Little32Bytes(500000) + std::string("WALLA\0\0\0", 8) + std::string("WALLB\0\0\0", 8),
         "", "GOOD"},
    };
    for (const Case &c : kCases)
    {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        LoadBaseIwad({{"PNAMES", c.pnames}, {"TEXTURE1", c.texture1}});
        MessageCapture messages;
        InitializeTextures();
        ASSERT_EQ(texture_sets.size(), 1u);
        if (c.warning[0] != 0)
        {
            EXPECT_THAT(messages.Text(), HasSubstr(c.warning));
        }
        EXPECT_NE(Texture(c.survivor), nullptr);
    }
    // A PNAMES lump shorter than its count names no patch: every texture misses its patch.
    TearDown();
    SetUp();
    LoadBaseIwad({{"PNAMES", std::string("\x02\0", 2)}, {"TEXTURE1", two}});
    InitializeTextures();
    ASSERT_EQ(texture_sets.size(), 1u);
    EXPECT_EQ(texture_sets[0]->total_textures_, 2);
    EXPECT_EQ(Texture("GOOD"), nullptr);
}

// Sizes the pixel code cannot draw: a side outside 1..32767 (a negative 16-bit field, a zero
// height) or an area past what a buffer holds. The texture is missing as a texture with a
// missing patch is, after a warning naming it and its lump; the lump's other textures stay.
TEST_F(TextureSetsTest, UndrawableSizesLeaveTheTextureWithoutImage)
{
    struct Case
    {
        int16_t width, height;
    };
    for (const Case &c : {Case{-4, 4}, Case{4, -4}, Case{-32768, -32768}, Case{4, 0},
                          Case{32767, 32767}, Case{32767, 4097}})
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        TearDown();
        SetUp();
        LoadBaseIwad({{"PNAMES", kTwoPatchNames},
                      {"TEXTURE1", TextureLump({{"HUGE", c.width, c.height, {{0, 0, 0}}},
                                                {"GOOD", 4, 4, {{0, 0, 1}}}})}});
        MessageCapture messages;
        InitializeTextures();
        EXPECT_THAT(messages.Text(),
                    HasSubstr("WARNING: InitializeTextures: Texture 'HUGE' in TEXTURE1 in base.wad "
                              "has a bad size (" +
                              std::to_string(c.width) + " x " + std::to_string(c.height) + ")\n"));
        EXPECT_EQ(Texture("HUGE"), nullptr);
        EXPECT_NE(Texture("GOOD"), nullptr);
        EXPECT_EQ(texture_sets[0]->total_textures_, 2);
    }
    // The largest side still taken is 8192: a larger one would be shrunk on upload anyway, after
    // composing it cost seconds and gigabytes.
    TearDown();
    SetUp();
    LoadBaseIwad({{"PNAMES", kTwoPatchNames},
                  {"TEXTURE1", TextureLump({{"WIDE", 8192, 8192, {{0, 0, 0}}}})}});
    MessageCapture messages;
    InitializeTextures();
    EXPECT_THAT(messages.Text(), ::testing::Not(HasSubstr("WIDE")));
    EXPECT_NE(Texture("WIDE"), nullptr);
}

// Sides past what the renderer's textures take are refused like undrawable ones, with their
// own warning: the texture is missing, the lump's others stay.
TEST_F(TextureSetsTest, SidesPastTheRenderersLimitLeaveTheTextureWithoutImage)
{
    struct Case
    {
        int16_t width, height;
    };
    for (const Case &c : {Case{8193, 4}, Case{4, 8193}, Case{8288, 12544}, Case{32767, 4096}})
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        TearDown();
        SetUp();
        LoadBaseIwad({{"PNAMES", kTwoPatchNames},
                      {"TEXTURE1", TextureLump({{"SKY1", c.width, c.height, {{0, 0, 0}}},
                                                {"GOOD", 4, 4, {{0, 0, 1}}}})}});
        MessageCapture messages;
        InitializeTextures();
        EXPECT_THAT(messages.Text(),
                    HasSubstr("WARNING: InitializeTextures: Texture 'SKY1' in TEXTURE1 in base.wad "
                              "is too large (" +
                              std::to_string(c.width) + " x " + std::to_string(c.height) +
                              ", at most 8192 a side)\n"));
        EXPECT_EQ(Texture("SKY1"), nullptr);
        EXPECT_NE(Texture("GOOD"), nullptr);
    }
}

TEST_F(TextureSetsTest, TextureRangesAreFoundInTheNewestSetThatHoldsThem)
{
    LoadBaseIwad({{"PNAMES", kTwoPatchNames},
                  {"TEXTURE1", TextureLump({{"ANIM1", 4, 4, {{0, 0, 0}}},
                                            {"ANIM2", 4, 4, {{0, 0, 0}}},
                                            {"ANIM3", 4, 4, {{0, 0, 0}}}})}});
    // The PWAD holds the start but no end after it, so it is passed over.
    LoadWad(
        "mod.wad",
        {{"TEXTURE1", TextureLump({{"ANIM3", 4, 4, {{0, 0, 1}}}, {"ANIM1", 4, 4, {{0, 0, 1}}}})}});
    InitializeTextures();
    int first = -1;
    int last = -1;
    EXPECT_EQ(FindTextureSequence("anim1", "ANIM3", &first, &last), 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 2);
    EXPECT_STREQ(GetTextureNameInSet(0, 1), "ANIM2");
    EXPECT_EQ(FindTextureSequence("ANIM3", "NOSUCH", &first, &last), -1);
}

TEST_F(TextureSetsTest, StandaloneTexturesAreRecordedAndHiresLumpsReplaceTheirCounterpart)
{
    LoadBaseIwad(
        {{"PNAMES", kTwoPatchNames}, {"TEXTURE1", TextureLump({{"STARTAN3", 4, 4, {{0, 0, 0}}}})}});
    LoadWad("mod.wad", {{"TX_START", ""},
                        {"TXONE", SolidPatch(8, 8, 3)},
                        {"TX_END", ""},
                        {"HI_START", ""},
                        {"STARTAN3", SolidPatch(16, 16, 5)},
                        {"NOSUCH", SolidPatch(2, 2, 5)},
                        {"HI_END", ""}});
    InitializeTextures();
    DebugCapture debug;
    startup_messages.clear();
    AddStandaloneAndHiresTextures();
    // The start-up screen shows both steps, in their order.
    EXPECT_EQ(std::vector<std::string>(startup_messages.begin(), startup_messages.end()),
              (std::vector<std::string>{"Adding standalone textures...",
                                        "Adding high-resolution textures..."}));
    startup_messages.clear();
    EXPECT_EQ(standalone_texture_names, (std::vector<std::string>{"TXONE", "NOSUCH"}));
    const Image *replacement = Texture("STARTAN3");
    ASSERT_NE(replacement, nullptr);
    EXPECT_EQ(replacement->source_type_, kImageSourceStandaloneTexture);
    EXPECT_FLOAT_EQ(replacement->scale_x_, 4.0f / 16);
    EXPECT_THAT(debug.Text(), HasSubstr("HIRES replacement NOSUCH has no counterpart.\n"));
}
}  // namespace
