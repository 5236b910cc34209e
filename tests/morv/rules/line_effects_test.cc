// The line and sector effects of line types on grid levels built in the test: two rooms west
// and east joined by a wall, and one control sector whose line is the source.

#include "morv/rules/line_effects.h"

#include <gtest/gtest.h>

#include <tuple>

#include <cmath>
#include <memory>
#include <string>

#include "ddf/line_type.h"
#include "morv/flow/game_flow.h"
#include "morv/images/image_records.h"
#include "morv/images/sky_image.h"
#include "morv/rules/scrollers.h"
#include "morv/rules/specials_ticker.h"
#include "morv/world/map_geometry.h"
#include "morv/world/world_test_support.h"

namespace
{
// Each test shapes the source line by hand, runs ApplyLineEffect or ApplySectorEffect on a target
// with a LineType that holds just the bits under test, then reads the fields changed on the target
// or the records added to the global scroller lists. The wall serves as the two-sided target and
// the control line as the one-sided one. googletest builds a new fixture for each test, so the
// level is fresh, but the scroller lists and the sky are globals that have to be put back.
class LineEffectsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GridLevelOptions options;
        options.columns = 2;
        options.control_sectors = 1;
        BuildGridLevel(options);
        // These pointers lead into the level just built, so they are fetched after BuildGridLevel
        // and are dead once FreeTestLevel has run.
        west_ = GridSector(0, 0);
        east_ = GridSector(1, 0);
        control_ = ControlSector(0);
        source_ = ControlLine(0);
        wall_ = LineBetween(west_, east_);
        // Width and height differ so that a scale computed from the wrong dimension gives a
        // different number.
        image_.reset(NewImageRecord(64, 128, kOpacitySolid));
        for (line_t *line : {wall_, source_})
        {
            for (side_t *side : line->side)
            {
                // A one-sided line has no second side.
                if (side == nullptr)
                    continue;
                for (surface_t *part : {&side->top, &side->middle, &side->bottom})
                {
                    part->translucency = 1;
                    // Unequal starting scales show whether an effect multiplies into the matrix or
                    // overwrites it: halving y must give 1 here, not 0.5.
                    part->x_mat[0] = 1;
                    part->y_mat[1] = 2;  // a texture stretched twice vertically
                }
            }
        }
    }
    void TearDown() override
    {
        // Scroller records point at lines and sectors of the level, so they are dropped before the
        // level is freed.
        ClearScrollers();
        FreeTestLevel();
    }

    // Zero for line_parts means no restriction: the vector scroller test then expects both sides
    // to move, and the stretch test expects all three parts of a side to change.
    LineType Type(int line_effect, int line_parts = 0)
    {
        LineType type;
        type.line_effect_ = line_effect;
        type.line_parts_ = line_parts;
        return type;
    }
    // With scroll_type left at 0 a scroller runs on its own; a displacing type ties it to the
    // source's sector.
    LineType SectorType(int sector_effect, int scroll_type = 0)
    {
        LineType type;
        type.sector_effect_ = sector_effect;
        type.scroll_type_ = scroll_type;
        return type;
    }
    // The source line with the given vector and length.
    void ShapeSource(float dx, float dy)
    {
        // The vector and the length must change together, because some effects read just one of
        // them. The vertices stay where the level put them, so vert1 is still the built position
        // in the alignment test.
        source_->dx = dx;
        source_->dy = dy;
        source_->length = std::hypot(dx, dy);
    }

    sector_t *west_ = nullptr, *east_ = nullptr, *control_ = nullptr;
    line_t *source_ = nullptr, *wall_ = nullptr;
    // Lent as a raw pointer to sides and flats. Members are destroyed after TearDown, so the image
    // outlives the level that refers to it.
    std::unique_ptr<Image> image_;
};

// In 65536ths the expected friction rises by 61.4375 per unit of source length: 56319.875 at 50
// and 65535.5 at 200. A length of 1000 would give 114685.5, about 1.75, which is cut to 1.
TEST_F(LineEffectsTest, BoomFrictionFollowsTheSourceLength)
{
    struct Case
    {
        float length;
        int type;  // the target's sector special number
        float friction, move_factor;
    };
    const Case cases[] = {
        {100, 0x100, 0.90625f, 1.0f},                      // the default length: nothing
        {200, 0x100, 65535.5f / 65536, 0.02329f},          // ice, first branch
        {50, 0x100, 56319.875f / 65536, 0.015624992f},     // mud, second branch
        {200, 0, 0.90625f, 1.0f},                          // no friction bit: nothing
        {1000, 0x100, 1.0f, 0.015624992f},  // clamped; the factor from the unclamped value
    };
    for (const Case &c : cases)
    {
        // Both values are reset for each row, since the rows that expect no change would otherwise
        // see the result of the row before.
        east_->props.friction = 0.90625f;
        east_->props.movefactor = 1.0f;
        east_->props.type = c.type;
        ShapeSource(c.length, 0);
        const LineType type = SectorType(kSectorEffectSetFriction);
        ApplySectorEffect(east_, source_, &type);
        EXPECT_FLOAT_EQ(east_->props.friction, c.friction) << c.length;
        // At length 200 the factor is (65682 - 65535.5) * 112 / 344 / 65536 * 32, about 0.0233. At
        // length 50 the second branch gives about 0.0078, which is raised to the smallest factor.
        EXPECT_NEAR(east_->props.movefactor, c.move_factor, 0.00002f) << c.length;
    }
    // Confirms that the mud row really lies below the default friction, so it tests the slowing
    // side and not a weaker form of ice.
    EXPECT_LT(56319.875f / 65536, 0.90625f);
}

// Two straight lines meet near the default friction: 0.9 takes the rising one and 0.95 the falling
// one. For 0.9 that is (58982.4 - 56116) * 10 / 128 / 2048, about 0.109. At 0.85 the difference is
// already negative, so the lower limit has to catch it.
TEST_F(LineEffectsTest, FrictionMoveFactorBranchesAndLimits)
{
    struct Case
    {
        float friction, move_factor;
    };
    const Case cases[] = {
        {65535.5f / 65536, (65682 - 65535.5f) * 112 / 344 / 65536 * 32},
        {0.9f, (0.9f * 65536 - 56116) * 10 / 128 / 65536 * 32},
        {0.85f, 0.015624992f},  // below the smallest factor
        {0.5f, 0.015624992f},
        {0.95f, (65682 - 0.95f * 65536) * 112 / 344 / 65536 * 32},
        {0.99f, (65682 - 0.99f * 65536) * 112 / 344 / 65536 * 32},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(FrictionMoveFactor(c.friction), c.move_factor, 1e-5f) << c.friction;
}

TEST_F(LineEffectsTest, TranslucentOnlyOnTwoSidedLines)
{
    const LineType type = Type(kLineEffectTranslucency);
    // The one-sided source is its own target here and must stay opaque.
    ApplyLineEffect(source_, source_, &type);
    EXPECT_FLOAT_EQ(source_->side[0]->middle.translucency, 1);
    ApplyLineEffect(wall_, source_, &type);
    EXPECT_FLOAT_EQ(wall_->side[0]->middle.translucency, 0.5f);
    EXPECT_FLOAT_EQ(wall_->side[1]->middle.translucency, 0.5f);
    // Only the middle part turns half translucent; the upper texture keeps its value.
    EXPECT_FLOAT_EQ(wall_->side[0]->top.translucency, 1);
}

// A top x offset of 64 on the control line as built gives a slope of 0.5. It is multiplied by the
// vertical stretch of 2 from SetUp, so y_mat[0] becomes 1.
TEST_F(LineEffectsTest, SkewFollowsTheSourceTopOffset)
{
    source_->side[0]->top.offset[0] = 64;
    source_->side[0]->middle.offset[0] = 5;
    const LineType type = Type(kLineEffectSkew, kLinePartRightMiddle);
    ApplyLineEffect(wall_, source_, &type);
    EXPECT_FLOAT_EQ(wall_->side[0]->middle.y_mat[0], 0.5f * 2);
    EXPECT_FLOAT_EQ(wall_->side[0]->top.y_mat[0], 0);
    // The source keeps its own offsets while it skews another line, so this has to be checked
    // before the source becomes its own target.
    EXPECT_FLOAT_EQ(source_->side[0]->middle.offset[0], 5);
    // Skewing the source itself also clears its middle and bottom x offsets.
    ApplyLineEffect(source_, source_, &type);
    EXPECT_FLOAT_EQ(source_->side[0]->middle.y_mat[0], 1);
    EXPECT_FLOAT_EQ(source_->side[0]->middle.offset[0], 0);
    EXPECT_FLOAT_EQ(source_->side[0]->top.offset[0], 64);
}

// The wall starts with the bits that unblocking clears, 0x3003, plus two that must survive it.
// Clearing too many bits would therefore show up as well as clearing too few.
TEST_F(LineEffectsTest, BlockingChangesSpareTheSourceAndOneSidedLines)
{
    const int kept = kLineFlagTwoSided | 0x0010;
    wall_->flags = kept | 0x3003;
    const LineType unblock = Type(kLineEffectUnblockThings);
    ApplyLineEffect(wall_, wall_, &unblock);  // never its own source
    EXPECT_EQ(wall_->flags, kept | 0x3003);
    ApplyLineEffect(wall_, source_, &unblock);
    EXPECT_EQ(wall_->flags, kept);

    const LineType block = Type(kLineEffectBlockShots | kLineEffectBlockSight);
    ApplyLineEffect(wall_, source_, &block);
    EXPECT_EQ(wall_->flags, kept | 0x20000 | 0x40000);
    const int source_flags = source_->flags;
    // The wall acts as the source here, so only the missing second side can explain why the flags
    // stay the same.
    ApplyLineEffect(source_, wall_, &block);
    EXPECT_EQ(source_->flags, source_flags);
}

TEST_F(LineEffectsTest, ScaleAndStretchChangeTheSelectedPartsOnly)
{
    // At a length of 128 the scale effect halves both axes: x goes from 1 to 0.5 and y from 2 to
    // 1.
    ShapeSource(128, 0);
    const LineType scale = Type(kLineEffectScale, kLinePartRightMiddle | kLinePartLeftLower);
    ApplyLineEffect(wall_, source_, &scale);
    EXPECT_FLOAT_EQ(wall_->side[0]->middle.x_mat[0], 0.5f);
    EXPECT_FLOAT_EQ(wall_->side[0]->middle.y_mat[1], 1.0f);
    EXPECT_FLOAT_EQ(wall_->side[1]->bottom.x_mat[0], 0.5f);
    EXPECT_FLOAT_EQ(wall_->side[0]->top.x_mat[0], 1);
    EXPECT_FLOAT_EQ(wall_->side[1]->middle.x_mat[0], 1);

    // Stretching: the middle has the image (64 / 128); the bottom without one keeps that.
    side_t &left = *wall_->side[1];
    // The parts are visited from top to bottom, and a part without an image uses the width of the
    // last one that had an image. The top comes before any image and so gets 0.
    left.middle.image = image_.get();
    StretchSideTextures(&left, true, 0, 128, true);
    EXPECT_FLOAT_EQ(left.top.x_mat[0], 0);  // no image and none before it
    EXPECT_FLOAT_EQ(left.middle.x_mat[0], 0.5f);
    // The factors multiply: the scale above left 0.5 here, and 64 / 128 halves it again.
    EXPECT_FLOAT_EQ(left.bottom.x_mat[0], 0.25f);
    StretchSideTextures(&left, true, kLinePartRightMiddle, 128, false);  // a right bit
    EXPECT_FLOAT_EQ(left.middle.y_mat[1], 2);
    // A null side is accepted and ignored, so callers can pass the back of a one-sided line.
    StretchSideTextures(nullptr, false, 0, 128, true);
}

TEST_F(LineEffectsTest, LightWallAndFlatLightingBorrowTheSourceFront)
{
    const LineType wall = Type(kLineEffectLightWall, kLinePartLeftUpper);
    ApplyLineEffect(wall_, source_, &wall);
    // The override is the address of the control sector's own properties, not a copy, so later
    // light changes there show on the wall at once.
    EXPECT_EQ(wall_->side[1]->top.override_p, &control_->props);
    EXPECT_EQ(wall_->side[0]->top.override_p, nullptr);

    const LineType flats = SectorType(kSectorEffectLightFloor | kSectorEffectLightCeiling);
    ApplySectorEffect(east_, source_, &flats);
    EXPECT_EQ(east_->floor.override_p, &control_->props);
    EXPECT_EQ(east_->ceil.override_p, &control_->props);
    // Scroll and push are set by hand, so that the reset has something to clear besides the
    // override. The ceiling's override has to survive a floor reset.
    east_->floor.scroll[0] = 3;
    east_->props.push[2] = 1;
    const LineType reset = SectorType(kSectorEffectResetFloor);
    ApplySectorEffect(east_, source_, &reset);
    EXPECT_EQ(east_->floor.override_p, nullptr);
    EXPECT_EQ(east_->ceil.override_p, &control_->props);
    EXPECT_FLOAT_EQ(east_->floor.scroll[0], 0);
    EXPECT_FLOAT_EQ(east_->props.push[2], 0);
}

TEST_F(LineEffectsTest, SkyTransferTakesTheSourceUpperTexture)
{
    // The sky is a global shared with other tests, so the old pointer is kept for restoring at the
    // end.
    const Image *const before = sky_image;
    image_->name_ = "SKYTEST";
    const LineType type = Type(kLineEffectSkyTransfer);
    ApplyLineEffect(wall_, source_, &type);  // the source has no upper texture yet
    EXPECT_EQ(sky_image, before);
    source_->side[0]->top.image = image_.get();
    ApplyLineEffect(wall_, source_, &type);
    ASSERT_NE(sky_image, nullptr);
    EXPECT_EQ(sky_image->name_, "SKYTEST");
    // The sky is the lookup's placeholder for the name, the one texture of the container.
    image_textures.Clear();
    // The container is emptied first so that it holds no pointer to the deleted record. The sky is
    // a separate object from image_, which still frees its own.
    delete sky_image;
    sky_image = before;
}

TEST_F(LineEffectsTest, BoomHeightsTakeTheSourceSectorAndOpenTheLines)
{
    // Set by hand so that the final check proves the lines around the sector were worked out again
    // after its heights changed.
    wall_->blocked = true;
    const LineType type = SectorType(kSectorEffectBoomHeights);
    ApplySectorEffect(east_, source_, &type);
    EXPECT_EQ(east_->heightsec, control_);
    EXPECT_EQ(east_->heightsec_side, source_->side[0]);
    EXPECT_FALSE(wall_->blocked);
}

// Two routes are compared. The plain effect writes the target's own offsets straight into its
// scroll fields, with x negated: 8 becomes -8 and 4 stays 4. The tagged one reads the source's
// offsets and adds a record.
TEST_F(LineEffectsTest, OffsetScrollersUseTheTargetOrTheSourceOffsets)
{
    wall_->side[0]->middle.offset[0] = 8;
    wall_->side[0]->middle.offset[1] = 4;
    const LineType own = Type(kLineEffectOffsetScroll, kLinePartRight);
    ApplyLineEffect(wall_, source_, &own);
    EXPECT_FLOAT_EQ(wall_->side[0]->top.scroll[0], -8);
    EXPECT_FLOAT_EQ(wall_->side[0]->bottom.scroll[1], 4);
    EXPECT_FLOAT_EQ(wall_->side[1]->middle.scroll[0], 0);
    ASSERT_EQ(scrolling_lines.size(), 1u);

    source_->side[0]->middle.offset[0] = 16;
    source_->side[0]->middle.offset[1] = -8;
    const LineType tagged = Type(kLineEffectTaggedOffsetScroll);
    ApplyLineEffect(wall_, source_, &tagged);
    ASSERT_EQ(line_scrollers.size(), 1u);
    // The source's offsets are divided by 8 and x is negated: 16 gives -2 and -8 gives -1.
    EXPECT_FLOAT_EQ(line_scrollers[0].right_x, -2);
    EXPECT_FLOAT_EQ(line_scrollers[0].right_y, -1);
    EXPECT_EQ(line_scrollers[0].control_sector, nullptr);
    // The wall was already listed by the first effect and must not be entered a second time.
    EXPECT_EQ(scrolling_lines.size(), 1u);
}

TEST_F(LineEffectsTest, VectorScrollerAlongItsSourceMovesTheSidesOfItsPartsAtTheSourceLength)
{
    wall_->side[0]->middle.image = image_.get();
    wall_->side[1]->middle.image = image_.get();
    ShapeSource(wall_->dx, wall_->dy);  // parallel, and as long as the wall (256)
    const LineType type = Type(kLineEffectVectorScroll, kLinePartRight);
    ApplyLineEffect(wall_, source_, &type);
    ASSERT_EQ(line_scrollers.size(), 1u);
    EXPECT_FLOAT_EQ(line_scrollers[0].right_x, -256.0f / 32);
    EXPECT_NEAR(line_scrollers[0].right_y, 0, 1e-5f);
    // Each tick adds the record's -8 to the offset, so two ticks reach -16.
    TickSpecials();
    TickSpecials();
    EXPECT_FLOAT_EQ(wall_->side[0]->middle.offset[0], -16);
    EXPECT_FLOAT_EQ(wall_->side[1]->middle.offset[0], 0);  // LINE_PARTS RIGHT: not the left
    EXPECT_NEAR(wall_->side[0]->middle.offset[1], 0, 1e-4f);
    // Without LINE_PARTS both sides scroll; with LEFT only the left one.
    for (const auto &[parts, right, left] : {std::tuple<int, float, float>{0, -8, -8},
                                             std::tuple<int, float, float>{kLinePartLeft, 0, -8}})
    {
        const LineType sides = Type(kLineEffectVectorScroll, parts);
        ApplyLineEffect(wall_, source_, &sides);
        EXPECT_FLOAT_EQ(line_scrollers.back().right_x, right) << parts;
        EXPECT_FLOAT_EQ(line_scrollers.back().left_x, left) << parts;
        // Removing the trial record leaves just the first one, on which the index and the sizes
        // checked below depend.
        line_scrollers.pop_back();
    }

    // A source across the wall scrolls it vertically; a zero-length wall never.
    ShapeSource(-wall_->dy, wall_->dx);
    ApplyLineEffect(wall_, source_, &type);
    ASSERT_EQ(line_scrollers.size(), 2u);
    EXPECT_NEAR(line_scrollers[1].right_x, 0, 1e-5f);
    EXPECT_FLOAT_EQ(std::fabs(line_scrollers[1].right_y), 8);
    // A wall without length has no direction to measure the source against, so no record is added.
    wall_->length = 0;
    ApplyLineEffect(wall_, source_, &type);
    EXPECT_EQ(line_scrollers.size(), 2u);
}

TEST_F(LineEffectsTest, SectorScrollAndPushAlongTheSource)
{
    ShapeSource(64, -32);
    const LineType type = SectorType(kSectorEffectScrollFloor | kSectorEffectPushThings);
    ApplySectorEffect(east_, source_, &type);
    ASSERT_EQ(sector_scrollers.size(), 1u);
    // This refers into the scroller list, so its checks are finished before the next effect adds
    // to that list.
    const SectorScroller &record = sector_scrollers[0];
    // Texture scroll runs against the source vector at 1/32 of it: (64, -32) gives (-2, 1). The
    // push keeps the vector's direction and is scaled by a further 3/32.
    EXPECT_FLOAT_EQ(record.floor_x, -2);
    EXPECT_FLOAT_EQ(record.floor_y, 1);
    EXPECT_FLOAT_EQ(record.ceiling_x, 0);
    EXPECT_FLOAT_EQ(record.push_x, 2 * 3.0f / 32);
    EXPECT_FLOAT_EQ(record.push_y, -1 * 3.0f / 32);
    EXPECT_TRUE(east_->props.push_constant);
    ASSERT_EQ(scrolling_sectors.size(), 1u);

    // A controlled one takes the source's right-side sector as its control.
    const LineType controlled = SectorType(kSectorEffectScrollCeiling, kScrollTypeDisplace);
    ApplySectorEffect(west_, source_, &controlled);
    EXPECT_EQ(sector_scrollers[1].control_sector, control_);
    EXPECT_EQ(sector_scrollers[1].source_line, source_);
    // Displacement is measured from this height, so it has to start at the control sector's
    // original one.
    EXPECT_FLOAT_EQ(sector_scrollers[1].last_height, control_->orig_height);
}

TEST_F(LineEffectsTest, AlignAndScaleFlatsToTheSource)
{
    east_->floor.image = image_.get();
    source_->side[0]->bottom.offset[0] = 10;
    source_->side[0]->bottom.offset[1] = 20;
    ShapeSource(128, 0);
    const LineType type = SectorType(kSectorEffectAlignFloor | kSectorEffectScaleFloor);
    ApplySectorEffect(east_, source_, &type);
    // The source's first vertex becomes the texture origin, moved by the offsets of its lower
    // texture.
    EXPECT_FLOAT_EQ(east_->floor.offset[0], 10 - source_->vert1->x);
    EXPECT_FLOAT_EQ(east_->floor.offset[1], 20 - source_->vert1->y);
    // The old offset follows along, so the jump to the new position is not seen as movement.
    EXPECT_FLOAT_EQ(east_->floor.old_offset[0], east_->floor.offset[0]);
    // Flat rotation is the complement of the angle of the reversed source vector, here due west.
    EXPECT_EQ(east_->floor.rotation, ~AngleFromPoints(0, 0, -128, 0));
    // Aligned: the width over the source length.
    EXPECT_FLOAT_EQ(east_->floor.x_mat[0], 0.5f);
    // The width serves both axes, 64 / 128. Using the height for y would give 1.
    EXPECT_FLOAT_EQ(east_->floor.y_mat[1], 0.5f);

    // A steep source without alignment scales by the height.
    west_->ceil.image = image_.get();
    ShapeSource(0, 64);
    const LineType steep = SectorType(kSectorEffectScaleCeiling);
    ApplySectorEffect(west_, source_, &steep);
    // Here the height 128 is divided by the length 64. The width would give 1.
    EXPECT_FLOAT_EQ(west_->ceil.x_mat[0], 2);
    EXPECT_FLOAT_EQ(west_->ceil.y_mat[1], 2);
}
}  // namespace
