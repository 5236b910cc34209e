// Automatic dynamic-light colours: a thing's AUTOCOLOUR graphic and a projectile's sprite
// give the mean hue of their pixels, computed here from the test's own composition of the
// Freedoom pictures; each definition is done once.

#include "morv/images/light_colours.h"

#include <gtest/gtest.h>

#include <memory>

#include "ddf/attack.h"
#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "morv/data/wad_directory.h"
#include "morv/images/image_buffer.h"
#include "morv/images/image_creation.h"
#include "morv/images/image_test_support.h"
#include "morv/images/sprite_table.h"
#include "morv/render/colourmaps.h"

namespace
{
// Compares the colours that ComputeDynamicLightColour stores in a definition with hues worked out
// from the raw WAD. SetUp reads freedoom2.wad twice, once through the test's reader into wad_ and
// once as an engine data file, and then sets up the palette. ExpectedHue composes a lump from
// wad_, while the function under test goes through the engine's images. Sprites and palette are
// global, so TearDown clears them before the base fixture does its reset.
class LightColoursTest : public ImageStateTest
{
protected:
    void SetUp() override
    {
        ImageStateTest::SetUp();
        // GTEST_SKIP leaves SetUp at once but TearDown still runs, so the clean-up there also has
        // to work with nothing loaded.
        if (!TestPathExists(FreedoomPath("freedoom2.wad")))
            GTEST_SKIP() << "freedoom2.wad is not installed";
        wad_ = ReadTestWad(FreedoomPath("freedoom2.wad"));
        ASSERT_NE(LoadIwad("freedoom2.wad"), nullptr);
        // Needs the PLAYPAL lump, so the IWAD must be loaded first.
        InitializePalette();
    }
    void TearDown() override
    {
        // Sprite frames point to image records, so they go before the base class frees those
        // records.
        FreeSprites();
        global_palette = GlobalPalette{};
        ImageStateTest::TearDown();
    }
    // The picture's mean hue as the test composes and colours it.
    PackedColour ExpectedHue(const std::string &lump_name) const
    {
        const std::string playpal = wad_.DataOf("PLAYPAL");
        const TestPicture picture =
            ComposePatch(wad_.DataOf(lump_name), DarkestPaletteIndex(playpal));
        const int height = static_cast<int>(picture.size());
        const int width = static_cast<int>(picture[0].size());
        ImageBuffer rgba(width, height, 4);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
            {
                // Turns the picture's top row into the buffer's last one, since buffers run
                // bottom-up.
                uint8_t *pixel = rgba.PixelAt(x, height - 1 - y);
                // May be kUncovered, which is no palette index; both uses below test for it before
                // reading the palette or setting alpha.
                const int index = picture[y][x];
                for (int c = 0; c < 3; c++)
                    pixel[c] =
                        index == kUncovered ? 0 : static_cast<uint8_t>(playpal[index * 3 + c]);
                pixel[3] = index == kUncovered ? 0 : 255;
            }
        // The averaging is the engine's own; the independent part is the picture given to it. The
        // limits are wider than the picture and so cut nothing off.
        return rgba.AverageHue(-1, 1000000, -1, 1000000);
    }

    TestWad wad_;
};

TEST_F(LightColoursTest, AutocolourGraphicGivesTheMeanHueOnce)
{
    MapObjectDefinition thing;
    thing.dlight_.type_ = kDynamicLightTypeModulate;
    thing.dlight_.autocolour_ = "M_DOOM";
    ComputeDynamicLightColour(&thing);
    const PackedColour want = ExpectedHue("M_DOOM");
    EXPECT_EQ(thing.dlight_.colour_, want);
    // If the expected hue were plain black, a picture that was never read could match it as well.
    EXPECT_NE(want, 0x000000FFu);
    EXPECT_TRUE(thing.dlight_.autocolour_.empty());
    // A marker value: the emptied name must make the second call leave it alone.
    thing.dlight_.colour_ = 0x12345678;
    ComputeDynamicLightColour(&thing);  // done once
    EXPECT_EQ(thing.dlight_.colour_, 0x12345678u);
}

TEST_F(LightColoursTest, ProjectileSpriteGivesTheHueOfItsFirstPresentRotation)
{
    // One sprite whose frame A holds its picture in slot 3 only.
    sprite_count = 2;
    // Entry 0 stays null, and the test's sprite is number 1, the number that autocolour_reference_
    // holds below.
    sprites.assign(2, nullptr);
    sprites[1] = new SpriteRecord;
    sprites[1]->name_ = "BAL1";
    sprites[1]->total_frames_ = 1;
    sprites[1]->frames_.resize(1);
    // Refers into the vector, so frames_ must not be resized while frame is in use.
    SpriteFrameRecord &frame = sprites[1]->frames_[0];
    frame.finished_ = true;
    frame.rotations_ = 8;
    // Slots 0 to 2 stay null, so the search has to step over them to reach this one.
    frame.images_[3] = AddSpriteImageFromLump("BAL1A0", CheckLumpNumberForName("BAL1A0"), false);
    ASSERT_NE(frame.images_[3], nullptr);

    MapObjectDefinition projectile;
    projectile.dlight_.type_ = kDynamicLightTypeAdd;
    projectile.dlight_.autocolour_reference_ = 1;
    ComputeDynamicLightColour(&projectile);
    EXPECT_EQ(projectile.dlight_.colour_, ExpectedHue("BAL1A0"));
    // The reference is set to -1 once used, as the graphic's name is emptied.
    EXPECT_EQ(projectile.dlight_.autocolour_reference_, -1);

    // A missing frame changes nothing.
    frame.finished_ = false;
    MapObjectDefinition unlit;
    unlit.dlight_.type_ = kDynamicLightTypeAdd;
    unlit.dlight_.autocolour_reference_ = 1;
    ComputeDynamicLightColour(&unlit);
    // The colour of a new definition, left untouched. The reference also stays at 1, unlike the -1
    // after a computed colour.
    EXPECT_EQ(unlit.dlight_.colour_, 0xFFFFFFFFu);
    EXPECT_EQ(unlit.dlight_.autocolour_reference_, 1);
}
}  // namespace
