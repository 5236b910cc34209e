// Image animations: rings step once per tic from each member, copies for a second ring
// share the built textures, liquids under swirling stay put and stopped time freezes
// textures and flats but not graphics.

#include "morv/images/image_animations.h"
#include "morv/rules/level_ticker.h"

#include <gtest/gtest.h>

#include <vector>

#include "morv/core/settings.h"
#include "morv/images/image_records.h"
#include "morv/images/image_test_support.h"

namespace
{
// Builds image records by hand, links them with LinkImageAnimation and steps them with
// AdvanceImageAnimations, then reads each record's animation state. The container a record is put
// in matters, since flats, textures and graphics react differently to swirling and to stopped
// time. Those conditions are global variables that outlast a test, so TearDown puts them back
// before the base class cleans up.
class ImageAnimationsTest : public ImageStateTest
{
protected:
    void TearDown() override
    {
        swirling_flats = 0;
        game_state = kGameStateNothing;
        time_stop_active = false;
        erraticism_active = false;
        ImageStateTest::TearDown();
    }
    void Tics(int count)
    {
        for (int i = 0; i < count; i++)
            AdvanceImageAnimations();
    }
};

TEST_F(ImageAnimationsTest, ThreeTexturesStepThroughTheRingFromThemselves)
{
    Image *a = AddRecord(image_textures, "ANIMA", kImageSourceComposedTexture);
    Image *b = AddRecord(image_textures, "ANIMB", kImageSourceComposedTexture);
    Image *c = AddRecord(image_textures, "ANIMC", kImageSourceComposedTexture);
    // The null shows that linking closes gaps in the caller's own array: afterwards b and c stand
    // at 1 and 2.
    Image *ring[] = {a, nullptr, b, c};
    LinkImageAnimation(ring, 4, 8);
    EXPECT_EQ(ring[0], a);
    EXPECT_EQ(ring[1], b);
    EXPECT_EQ(ring[2], c);
    // With a speed of 8 the first seven tics change nothing and the eighth makes the step.
    Tics(7);
    EXPECT_EQ(a->animation_.current, a);
    Tics(1);
    EXPECT_EQ(a->animation_.current, b);
    // A member's current image starts at itself, so one step moves b to c and not to the image
    // that a shows.
    EXPECT_EQ(b->animation_.current, c);
    EXPECT_EQ(c->animation_.current, a);
    // 8 + 16 = 24 tics are three steps, a full turn for three images.
    Tics(16);
    EXPECT_EQ(a->animation_.current, a);
    EXPECT_EQ(b->animation_.current, b);
    EXPECT_EQ(c->animation_.current, c);
}

TEST_F(ImageAnimationsTest, OneImageAmongNullsLinksNothing)
{
    Image *a = AddRecord(image_textures, "ALONE", kImageSourceComposedTexture);
    Image *ring[] = {nullptr, a, nullptr};
    LinkImageAnimation(ring, 3, 4);
    // One image can't form a ring, so its speed stays 0, and advancing has to leave such a record
    // alone.
    EXPECT_EQ(a->animation_.speed, 0);
    EXPECT_EQ(a->animation_.next, nullptr);
    Tics(10);
    EXPECT_EQ(a->animation_.current, a);
}

TEST_F(ImageAnimationsTest, ASecondRingHoldsACopySharingTheTextures)
{
    Image *a = AddRecord(image_flats, "RINGA", kImageSourceFlat);
    Image *b = AddRecord(image_flats, "RINGB", kImageSourceFlat);
    Image *c = AddRecord(image_flats, "RINGC", kImageSourceFlat);
    Image *first[] = {a, b};
    LinkImageAnimation(first, 2, 3);
    a->texture_cache_.push_back(nullptr);  // stands for a built texture's record slot
    // Since a is already in a ring, linking puts a copy in its place in the array. The caller has
    // to read second[0] afterwards to get the image that is in the new ring.
    Image *second[] = {a, c};
    LinkImageAnimation(second, 2, 5);
    Image *copy = second[0];
    ASSERT_NE(copy, a);
    EXPECT_EQ(copy->name_, "RINGA");
    EXPECT_EQ(copy->texture_cache_, a->texture_cache_);
    // The copy starts without a current image, unlike a record made by AddRecord.
    EXPECT_EQ(copy->animation_.current, nullptr);
    EXPECT_EQ(copy->animation_.next, c);
    EXPECT_EQ(a->animation_.next, b);  // the first ring stays
    EXPECT_EQ(a->animation_.speed, 3);
    // The copy is in no container; the records' release frees it with the others.
}

TEST_F(ImageAnimationsTest, SwirledLiquidsStayAndStoppedTimeFreezesTexturesOnly)
{
    Image *liquid_a = AddRecord(image_flats, "NUKAGE1", kImageSourceFlat);
    Image *liquid_b = AddRecord(image_flats, "NUKAGE2", kImageSourceFlat);
    liquid_a->liquid_type_ = kLiquidThin;
    liquid_b->liquid_type_ = kLiquidThin;
    Image *liquids[] = {liquid_a, liquid_b};
    LinkImageAnimation(liquids, 2, 1);
    swirling_flats = 1;
    // Three tics at speed 1 would leave a moving ring of two on its other image, so standing still
    // can't be mistaken for a full turn.
    Tics(3);
    EXPECT_EQ(liquid_a->animation_.current, liquid_a);

    Image *g1 = AddRecord(image_graphics, "GFX1", kImageSourceGraphic);
    Image *g2 = AddRecord(image_graphics, "GFX2", kImageSourceGraphic);
    Image *t1 = AddRecord(image_textures, "TEX1", kImageSourceComposedTexture);
    Image *t2 = AddRecord(image_textures, "TEX2", kImageSourceComposedTexture);
    Image *graphics[] = {g1, g2};
    Image *textures[] = {t1, t2};
    LinkImageAnimation(graphics, 2, 1);
    LinkImageAnimation(textures, 2, 1);
    // Stopped time takes effect with both values set: the flag and a running level.
    game_state = kGameStateLevel;
    time_stop_active = true;
    Tics(1);
    EXPECT_EQ(g1->animation_.current, g2);
    EXPECT_EQ(t1->animation_.current, t1);
    // Outside a game stopped time does not matter.
    game_state = kGameStateTitleScreen;
    // The ring moves on by a single step; the tic missed while time stood still is not made up.
    Tics(1);
    EXPECT_EQ(t1->animation_.current, t2);
}

TEST_F(ImageAnimationsTest, NullArrayAndZeroSpeedAreInternalErrors)
{
    Image *a = AddRecord(image_textures, "BADRING", kImageSourceComposedTexture);
    Image *ring[] = {a};
    // Each statement runs in a child process, so its exit doesn't end the test and the second
    // check still runs.
    EXPECT_EXIT(LinkImageAnimation(nullptr, 1, 8), ::testing::ExitedWithCode(1), "'images'");
    // The speed is checked before the count of images: a single image, which would otherwise link
    // nothing, still ends in the error.
    EXPECT_EXIT(LinkImageAnimation(ring, 1, 0), ::testing::ExitedWithCode(1), "speed > 0");
}
}  // namespace
