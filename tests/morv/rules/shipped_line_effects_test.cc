// The wall and sky effects of the shipped lines.ddf, run on grid levels built in the test:
// the sky transfers 271 and 272 (272 mirrored), the self-offset scroller 255 and the vector
// wall scroller 254 (the target's front side only), each applied from the line that carries
// it, as an activation of the line's special applies it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ddf/line_type.h"
#include "ddf/sound.h"
#include "morv/flow/game_flow.h"
#include "morv/images/image_records.h"
#include "morv/images/sky_image.h"
#include "morv/rules/line_effects.h"
#include "morv/rules/scrollers.h"
#include "morv/render/sky.h"
#include "morv/rules/specials_ticker.h"
#include "morv/world/world_test_support.h"
#include "test_file_text.h"

namespace
{
// wall_ is the line between the two rooms and serves as target, while source_ belongs to the
// control sector and can carry an effect from outside the rooms.
class ShippedLineEffectsTest : public ::testing::Test
{
protected:
    // Read once for the suite, since the tests only look the types up and leave them unchanged.
    static void SetUpTestSuite()
    {
        DDFSoundInit();
        DDFLinetypeInit();
        DDFReadSounds(ShippedDefinitionText("sounds.ddf"));
        DDFReadLines(ShippedDefinitionText("lines.ddf"));
    }
    static void TearDownTestSuite()
    {
        DDFLinetypeInit();
        DDFSoundInit();
    }
    void SetUp() override
    {
        GridLevelOptions options;
        options.columns = 2;
        options.control_sectors = 1;
        BuildGridLevel(options);
        wall_ = LineBetween(GridSector(0, 0), GridSector(1, 0));
        source_ = ControlLine(0);
        image_.reset(NewImageRecord(64, 128, kOpacitySolid));
        // The bottom parts are left without an image on purpose: the test of 254 checks that such
        // a part does not scroll.
        for (side_t *side : wall_->side)
        {
            side->top.image = image_.get();
            side->middle.image = image_.get();
        }
    }
    void TearDown() override
    {
        // The scrollers go first, while the level whose sides they move still exists.
        ClearScrollers();
        FreeTestLevel();
    }
    // EXPECT_NE records a missing type but does not stop the test, so callers need their own
    // ASSERT_NE before they use the pointer.
    static const LineType *Shipped(int number)
    {
        const LineType *const type = line_types.FindByNumber(number);
        EXPECT_NE(type, nullptr) << number;
        return type;
    }

    line_t *wall_ = nullptr, *source_ = nullptr;
    // Owned by the fixture, which is destroyed after TearDown, so the image outlasts the sides
    // that point at it.
    std::unique_ptr<Image> image_;
};

TEST_F(ShippedLineEffectsTest, SkyTransfersTakeTheSkyFromTheSourceUpperTexture)
{
    const Image *const before = sky_image;
    image_->name_ = "SKYWALL";
    source_->side[0]->top.image = image_.get();
    for (int number : {271, 272})
    {
        // Puts the old sky back before each type, so that 272 has to make the transfer itself and
        // cannot pass on what 271 left behind.
        sky_image = before;
        const LineType *const type = Shipped(number);
        ASSERT_NE(type, nullptr);
        EXPECT_TRUE(type->auto_) << number;
        EXPECT_NE(type->line_effect_ & kLineEffectsOfTheLineItself, 0) << number;
        ApplyLineEffect(source_, source_, type);
        ASSERT_NE(sky_image, nullptr) << number;
        EXPECT_EQ(sky_image->name_, "SKYWALL") << number;
        EXPECT_EQ(sky_transfer_flipped, number == 272);
    }
    // The sky is the lookup's placeholder for the name (made once), the one texture of the
    // container.
    image_textures.Clear();
    // Deleted only after the container has been cleared, which leaves no entry there for a freed
    // image.
    delete sky_image;
    sky_image = before;
    ResetSkyState();
}

TEST_F(ShippedLineEffectsTest, OffsetScroller255ScrollsTheLineItselfByItsOwnOffsets)
{
    const LineType *const type = Shipped(255);
    ASSERT_NE(type, nullptr);
    EXPECT_NE(type->line_effect_ & kLineEffectsOfTheLineItself, 0);
    // The offsets must be set before the effect is applied, as they are its speed: x is subtracted
    // and y added on each tic. The top part starts at 0 and ends at -3, so the middle part's
    // offset drives it as well.
    wall_->side[0]->middle.offset[0] = 3;
    wall_->side[0]->middle.offset[1] = 2;
    ApplyLineEffect(wall_, wall_, type);
    TickSpecials();
    EXPECT_FLOAT_EQ(wall_->side[0]->middle.offset[0], 0);  // 3 - 3
    EXPECT_FLOAT_EQ(wall_->side[0]->middle.offset[1], 4);  // 2 + 2
    EXPECT_FLOAT_EQ(wall_->side[0]->top.offset[0], -3);
    EXPECT_FLOAT_EQ(wall_->side[1]->middle.offset[0], 0);  // LINE_PARTS RIGHT
}

TEST_F(ShippedLineEffectsTest, VectorWallScroller254MovesTheFrontSideOfItsTarget)
{
    const LineType *const type = Shipped(254);
    ASSERT_NE(type, nullptr);
    // Gives the source the wall's own direction and length, so the vector runs along the wall and
    // the scroll shows up in the x offset. A length of 64 would give a step of -2 per tic.
    source_->dx = wall_->dx;
    source_->dy = wall_->dy;
    source_->length = wall_->length;
    ApplyLineEffect(wall_, source_, type);
    TickSpecials();
    const float step = -wall_->length / 32;
    EXPECT_FLOAT_EQ(wall_->side[0]->middle.offset[0], step);
    EXPECT_FLOAT_EQ(wall_->side[0]->top.offset[0], step);
    EXPECT_FLOAT_EQ(wall_->side[1]->middle.offset[0], 0);
    EXPECT_FLOAT_EQ(wall_->side[1]->top.offset[0], 0);
    EXPECT_FLOAT_EQ(wall_->side[0]->bottom.offset[0], 0);  // no image
}
}  // namespace
