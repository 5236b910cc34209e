// The resource lists on the Freedoom IWADs: texture sets against the test's own reading of
// PNAMES and TEXTURE1/TEXTURE2, every texture composed as the test's composer does, every
// wall texture and flat the maps name found, the flats, the shipped animations and the
// sprites of the shipped things, weapons and attacks.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ddf/animation.h"
#include "ddf/states.h"
#include "morv/data/resource_test_support.h"
#include "morv/data/texture_definition.h"
#include "morv/data/wad_directory.h"
#include "morv/images/animation_setup.h"
#include "morv/images/flat_lists.h"
#include "morv/images/image_animations.h"
#include "morv/images/image_buffer.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/images/pixel_composition.h"
#include "morv/images/sprite_table.h"
#include "morv/images/texture_sets.h"
#include "morv/render/colourmaps.h"
#include "morv/world/world_test_support.h"
#include "test_file_text.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
// Loads each Freedoom IWAD through the program's resource code and compares the outcome with the
// test's own reading of the same file. ReadTestWad keeps the reference in wad_, while LoadIwad
// fills the program's shared lists. SetUp stops there, so a test calls the initialisers for flats,
// textures or sprites itself before looking anything up. Both suites run once per row of kIwads
// and skip a row whose file is not installed. The sprite suite additionally needs the shipped
// definitions, which it loads once for the whole suite.
struct IwadResources
{
    const char *file;
    int pnames;
    // Counts the entries in the lump, whereas the two map counts below are of distinct names.
    int texture1;
    int texture2;
    // Distinct names across the maps' sides, leaving out "-", which stands for no texture.
    int map_textures;
    int map_flats;
    int absent_sprites;  // of the shipped definitions
};

// The two texture counts add up to 903 in both rows, 741 + 162 and 903 + 0, which is the number of
// composed textures checked later.
const IwadResources kIwads[] = {
    {"freedoom1.wad", 994, 741, 162, 354, 155, 27},
    {"freedoom2.wad", 995, 903, 0, 456, 156, 0},
};

// The names the maps' SIDEDEFS (three textures) or SECTORS (two flats) give.
std::set<std::string> MapNames(const TestWad &wad, const char *lump_name, int record_size,
                               std::vector<int> fields)
{
    // A set, so a name used by many records counts once.
    std::set<std::string> names;
    // The loop does not stop at the first match, because each map brings its own lump of the same
    // name.
    for (const TestWadLump &lump : wad.lumps)
    {
        if (lump.name != lump_name)
            continue;
        const std::string data = wad.Data(lump);
        // The bound leaves out a partial record at the end: with 30-byte records, 65 bytes are
        // read at 0 and 30 only.
        for (size_t at = 0; at + record_size <= data.size(); at += record_size)
            for (const int field : fields)
            {
                const std::string name = NameAt(data, at + field);
                if (name != "-")
                    names.insert(name);
            }
    }
    return names;
}

class FreedoomResourcesTest : public ResourceListTest,
                              public ::testing::WithParamInterface<IwadResources>
{
protected:
    void SetUp() override
    {
        ResourceListTest::SetUp();
        // A skip in SetUp keeps the test body from running, but TearDown still runs, so the base
        // class must be set up before this check.
        if (!TestPathExists(FreedoomPath(GetParam().file)))
            GTEST_SKIP() << GetParam().file << " is not installed";
        wad_ = ReadTestWad(FreedoomPath(GetParam().file));
        LoadWad("defs.wad", {{"DEFS", "x"}});  // the definitions come first, as at start-up
        ASSERT_NE(LoadIwad(GetParam().file), nullptr);
    }
    void TearDown() override
    {
        // The palette is global; putting back a default one keeps this IWAD's colours out of the
        // next test.
        global_palette = GlobalPalette{};
        ResourceListTest::TearDown();
    }
    TestWad wad_;
};

TEST_P(FreedoomResourcesTest, TextureSetsHoldEveryDefinitionTheLumpsGive)
{
    std::vector<TestTexture> expected = ReadTextures(wad_, "TEXTURE1");
    const std::vector<TestTexture> second = ReadTextures(wad_, "TEXTURE2");
    // The sizes are checked before the lists are joined, since afterwards expected holds the
    // textures of both lumps.
    EXPECT_EQ(static_cast<int>(ReadPatchNames(wad_).size()), GetParam().pnames);
    EXPECT_EQ(static_cast<int>(expected.size()), GetParam().texture1);
    EXPECT_EQ(static_cast<int>(second.size()), GetParam().texture2);
    // TEXTURE2 follows TEXTURE1 because the loop compares by position. For the first IWAD, entry 0
    // of TEXTURE2 is expected at index 741.
    expected.insert(expected.end(), second.begin(), second.end());

    // Starts before the textures are built, so that warnings written during the build are caught.
    MessageCapture messages;
    InitializeTextures();
    EXPECT_THAT(messages.Text(), Not(HasSubstr("Missing patch")));
    EXPECT_THAT(messages.Text(), Not(HasSubstr("has no patches")));
    // Two WADs are loaded, but defs.wad holds no texture lumps and so adds no set.
    ASSERT_EQ(texture_sets.size(), 1u);
    // Stops the test on a mismatch, because the loop below indexes textures_ up to the expected
    // size.
    ASSERT_EQ(texture_sets[0]->total_textures_, static_cast<int>(expected.size()));
    std::set<std::string> names;
    for (size_t i = 0; i < expected.size(); i++)
    {
        const TextureDefinition *definition = texture_sets[0]->textures_[i];
        const TestTexture &want = expected[i];
        EXPECT_EQ(definition->name_, want.name);
        EXPECT_EQ(definition->width_, want.width) << want.name;
        EXPECT_EQ(definition->height_, want.height) << want.name;
        ASSERT_EQ(definition->patch_count_, static_cast<int>(want.patches.size())) << want.name;
        for (size_t p = 0; p < want.patches.size(); p++)
        {
            EXPECT_EQ(definition->patches_[p].origin_x_, want.patches[p].origin_x) << want.name;
            EXPECT_EQ(definition->patches_[p].origin_y_, want.patches[p].origin_y) << want.name;
            // The definition stores a lump number where the test's reading has a name, so the name
            // is resolved through the program's lookup first.
            EXPECT_EQ(definition->patches_[p].patch_lump_,
                      CheckPatchLumpNumberForName(want.patches[p].name))
                << want.name;
        }
        names.insert(want.name);
    }
    // Every definition reached the image code: one composed texture per name.
    int composed = 0;
    // Other sources are left out of the count, so just the textures built from these lumps are
    // compared.
    for (const Image *image : image_textures.AllImages())
        composed += image->source_type_ == kImageSourceComposedTexture;
    EXPECT_EQ(composed, static_cast<int>(names.size()));
    EXPECT_EQ(composed, 903);
}

TEST_P(FreedoomResourcesTest, EveryTextureComposesAsTheTestsComposer)
{
    InitializePalette();
    // Taken from wad_ and not from the palette set up above, so the expected pictures do not
    // depend on the program's palette code.
    const int black = DarkestPaletteIndex(wad_.DataOf("PLAYPAL"));
    InitializeTextures();
    std::vector<TestTexture> textures = ReadTextures(wad_, "TEXTURE1");
    const std::vector<TestTexture> second = ReadTextures(wad_, "TEXTURE2");
    textures.insert(textures.end(), second.begin(), second.end());
    for (const TestTexture &texture : textures)
    {
        Image *image = FindImageInContainer(image_textures, texture.name, kNoPreference);
        ASSERT_NE(image, nullptr) << texture.name;
        // The decoded block belongs to the caller; it is released at the end of each pass, so the
        // pictures do not pile up in memory.
        std::unique_ptr<ImageBuffer> buffer(ReadAsBlock(image));
        ExpectPicture(buffer.get(), ComposeTexture(wad_, texture, black), kTransparentPixel,
                      texture.name);
    }
}

TEST_P(FreedoomResourcesTest, EveryWallTextureAndFlatTheMapsNameIsARealImage)
{
    // A side is 30 bytes: two 16-bit offsets, then three 8-byte names at 4, 12 and 20. A sector is
    // 26 bytes, with two 16-bit heights before the floor and ceiling names at 4 and 12.
    const std::set<std::string> walls = MapNames(wad_, "SIDEDEFS", 30, {4, 12, 20});
    const std::set<std::string> planes = MapNames(wad_, "SECTORS", 26, {4, 12});
    EXPECT_EQ(static_cast<int>(walls.size()), GetParam().map_textures);
    EXPECT_EQ(static_cast<int>(planes.size()), GetParam().map_flats);

    MessageCapture messages;
    InitializeFlats();
    InitializeTextures();
    EXPECT_EQ(static_cast<int>(image_flats.AllImages().size()), 233);
    for (const std::string &name : walls)
    {
        const Image *image = ImageLookup(name.c_str(), kImageKindTexture);
        // The first texture of a set marks "no texture" (Doom never draws it): the lookup
        // gives null for it on purpose, though its image exists.
        if (name == "AASHITTY" || name == "AASTINKY")
        {
            EXPECT_EQ(image, nullptr);
            EXPECT_NE(FindImageInContainer(image_textures, name, kNoPreference), nullptr);
            continue;
        }
        ASSERT_NE(image, nullptr) << name;
        EXPECT_EQ(image->source_type_, kImageSourceComposedTexture) << name;
    }
    for (const std::string &name : planes)
    {
        const Image *image = ImageLookup(name.c_str(), kImageKindFlat);
        ASSERT_NE(image, nullptr) << name;
        // The sky flat has to be found, but where its image comes from is left open.
        if (name != "F_SKY1")
            EXPECT_EQ(image->source_type_, kImageSourceFlat) << name;
    }
    EXPECT_THAT(messages.Text(), Not(HasSubstr("Unknown texture")));
    EXPECT_THAT(messages.Text(), Not(HasSubstr("Unknown flat")));
}

TEST_P(FreedoomResourcesTest, EveryShippedAnimationBecomesARingOfItsRange)
{
    // Flats and textures come before SetupImageAnimations, which links images that must already
    // exist.
    InitializeFlats();
    InitializeTextures();
    DDFReadAnims(ShippedDefinitionText("anims.ddf"));
    ASSERT_EQ(animdefs.Count(), 22);
    MessageCapture messages;
    SetupImageAnimations();
    EXPECT_EQ(messages.Text(), "");

    // Positions in the WAD's own flat list and texture order.
    std::vector<std::string> flats;
    for (const int index : wad_.Namespace('F'))
        flats.push_back(wad_.lumps[index].name);
    std::vector<std::string> textures;
    // Both lumps form one order, so a range may be measured across the boundary between them.
    for (const char *lump : {"TEXTURE1", "TEXTURE2"})
        for (const TestTexture &texture : ReadTextures(wad_, lump))
            textures.push_back(texture.name);
    for (const AnimationDefinition *definition : animdefs)
    {
        const bool is_flat = definition->type == kAnimTypeFlat;
        const std::vector<std::string> &order = is_flat ? flats : textures;
        const auto first = std::find(order.begin(), order.end(), definition->start_name);
        // The search for the end begins at the start name. An end that lies before the start, or a
        // start that is missing, leaves last at the end of the list and fails the assertion.
        const auto last = std::find(first, order.end(), definition->end_name);
        ASSERT_NE(last, order.end()) << definition->name;
        // Both ends belong to the range: a start at position 10 and an end at 12 give 3 images.
        const int want = static_cast<int>(last - first) + 1;

        // The flags rule out a substitute image and a match from another container, either of
        // which would hide a missing start frame.
        Image *start = ImageLookup(definition->start_name.c_str(),
                                   is_flat ? kImageKindFlat : kImageKindTexture,
                                   kLookupNullIfMissing | kLookupOnlyOwnContainer);
        ASSERT_NE(start, nullptr) << definition->name;
        // Counts the start image itself. The walk ends on coming back to it, or at null for an
        // image with no successor, which leaves the length at 1.
        int length = 1;
        for (Image *next = start->animation_.next; next != nullptr && next != start;
             next = next->animation_.next)
            length++;
        EXPECT_EQ(length, want) << definition->name;
    }
    Image *nukage = ImageLookup("NUKAGE1", kImageKindFlat, kLookupNullIfMissing);
    // Eight advances move the animation on by one picture. The image found as NUKAGE1 stays the
    // same object, and its current pointer leads to the picture being shown.
    for (int tic = 0; tic < 8; tic++)
        AdvanceImageAnimations();
    EXPECT_EQ(nukage->animation_.current->name_, "NUKAGE2");
}

// The first nine characters drop ".wad", since a dot is not allowed in a test name:
// "freedoom1.wad" becomes "freedoom1".
INSTANTIATE_TEST_SUITE_P(Iwads, FreedoomResourcesTest, ::testing::ValuesIn(kIwads),
                         [](const auto &info)
                         { return std::string(info.param.file).substr(0, 9); });

// The sprites every shipped thing, weapon and attack shows, against the S_ lumps.
class FreedoomSpritesTest : public FreedoomResourcesTest
{
protected:
    // Runs once before the suite's first test, so both IWADs share the definitions; they are
    // released after the last one.
    static void SetUpTestSuite() { LoadShippedThingDefinitions(); }
    static void TearDownTestSuite() { ResetDefinitions(); }
};

TEST_P(FreedoomSpritesTest, EveryFrameTheStatesNameIsFinishedWithTheRotationsOfItsLumps)
{
    // Frames the states show, and the rotation characters the sprite lumps give each.
    std::map<std::string, std::set<int>> frames;
    // State 0 is passed over, as are states that show a model and those with sprite 0, because
    // none of them needs a sprite lump. The sets keep a frame once however many states show it.
    for (size_t i = 1; i < ddf_states.size(); i++)
        if (!(ddf_states[i].flags & kStateFlagModel) && ddf_states[i].sprite != 0)
            frames[ddf_sprite_names.names[ddf_states[i].sprite]].insert(ddf_states[i].frame);
    int frame_total = 0;
    for (const auto &entry : frames)
        frame_total += static_cast<int>(entry.second.size());
    // These two totals come from the definitions alone, so they are the same for both IWADs.
    EXPECT_EQ(frames.size(), 137u);
    EXPECT_EQ(frame_total, 624);
    std::map<std::string, std::set<char>> rotations;  // "NAME" + frame letter
    for (const int index : wad_.Namespace('S'))
    {
        // A name holds four letters of sprite, a frame letter and a rotation, optionally followed
        // by a second frame and rotation. "TROOA2A8" thus adds both '2' and '8' to the entry
        // "TROOA".
        const std::string &name = wad_.lumps[index].name;
        rotations[name.substr(0, 5)].insert(name[5]);
        if (name.size() == 8)
            rotations[name.substr(0, 4) + name[6]].insert(name[7]);
    }

    MessageCapture messages;
    DebugCapture debug;
    InitializeSprites();
    EXPECT_THAT(messages.Text(), Not(HasSubstr("missing rotations")));
    EXPECT_THAT(messages.Text(), Not(HasSubstr("Missing")));
    int absent = 0;
    int unfinished_lines = 0;
    for (int number = 1; number < sprite_count; number++)
    {
        const SpriteRecord *sprite = sprites[number];
        // The keys carry the frame letter as a fifth character, so just the first four are
        // compared with the sprite name.
        const bool in_wad =
            std::any_of(rotations.begin(), rotations.end(),
                        [&](const auto &r) { return r.first.compare(0, 4, sprite->name_) == 0; });
        if (!in_wad)
        {
            absent++;
            EXPECT_EQ(sprite->total_frames_, 0) << sprite->name_;
            // An absent sprite gets one line for each frame from 0 up to the highest one used,
            // gaps included: frames 0 and 2 give 3 lines. The set is ordered, so rbegin is the
            // highest.
            unfinished_lines += static_cast<int>(
                frames[sprite->name_].empty() ? 0 : *frames[sprite->name_].rbegin() + 1);
            EXPECT_EQ(LookupSpriteFrame(number, 0), nullptr) << sprite->name_;
            continue;
        }
        for (const int frame : frames[sprite->name_])
        {
            const SpriteFrameRecord *record = LookupSpriteFrame(number, frame);
            ASSERT_NE(record, nullptr) << sprite->name_ << " " << frame;
            // Frame numbers map to letters from 'A', so frame 2 looks up the key ending in 'C'.
            const std::set<char> &given = rotations[sprite->name_ + static_cast<char>('A' + frame)];
            // Rotations '9' and 'A' to 'G' occur just in sixteen-way sprites, so one of them is
            // enough to decide.
            const bool sixteen =
                std::any_of(given.begin(), given.end(),
                            [](char c) { return c == '9' || (c >= 'A' && c <= 'G'); });
            // The order matters: sixteen is tested first, then a '0' means one picture for all
            // directions, and what remains is the usual eight.
            const int want = sixteen ? 16 : given.count('0') ? 1 : 8;
            EXPECT_EQ(record->rotations_, want) << sprite->name_ << " " << frame;
        }
    }
    EXPECT_EQ(absent, GetParam().absent_sprites);
    const std::string debug_text = debug.Text();
    size_t lines = 0;
    // Moving on by one character from each hit is enough to count each occurrence once.
    for (size_t at = debug_text.find("is not finished"); at != std::string::npos;
         at = debug_text.find("is not finished", at + 1))
        lines++;
    // Equality also shows that the sprites present in the IWAD produced no such line.
    EXPECT_EQ(static_cast<int>(lines), unfinished_lines);
}

INSTANTIATE_TEST_SUITE_P(Iwads, FreedoomSpritesTest, ::testing::ValuesIn(kIwads),
                         [](const auto &info)
                         { return std::string(info.param.file).substr(0, 9); });
}  // namespace
