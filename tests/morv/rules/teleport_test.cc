// Line-to-line and marker teleports on a fixture row of sectors: the exit direction with and
// without FLIPPED, RELATIVE angles, SAME_OFFSET positions, one-sided lines that never serve,
// SILENT teleports and missing destinations.

#include "morv/rules/teleport.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ddf/line_type.h"
#include "ddf/thing_definition.h"
#include "morv/world/blockmap.h"
#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/world_test_support.h"

namespace
{
// Shared by both fixture lines and, in the marker test, by a sector. It is non-zero, so a test can
// take a line out of the search by setting its tag to 0.
constexpr int kTag = 5;
constexpr BAMAngle kThirtyDegrees = 30 * kBAMAnglePerDegree;

// Walks the global object list from its head, so the difference between two calls is the number of
// objects spawned in between.
int CountMapObjects()
{
    int count = 0;
    for (const MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
        count++;
    return count;
}

// Each test starts with a plain line teleport in fields_ and overrides special_ for the variant it
// checks.
class TeleportTest : public ShippedThingsTest
{
protected:
    void SetUp() override
    {
        GridLevelOptions options;
        options.columns = 3;
        options.cell_size = 256;
        BuildGridLevel(options);
        source_ = LineBetween(GridSector(0, 0), GridSector(1, 0));
        destination_ = LineBetween(GridSector(1, 0), GridSector(2, 0));
        // A fatal failure here makes gtest skip the test body, so no test dereferences a null
        // line.
        ASSERT_NE(source_, nullptr);
        ASSERT_NE(destination_, nullptr);
        // Both lines carry the tag, so the search has to pass over the line being crossed. It also
        // lets a test travel back from the destination to the source.
        source_->tag = kTag;
        destination_->tag = kTag;
        fields_.teleport_ = true;
        fields_.special_ = kTeleportSpecialLine;
        fields_.delay_ = 18;
    }
    void TearDown() override { FreeTestLevel(); }

    // The point at a fraction of a line's length.
    static void PointAlong(const line_t *line, float fraction, float *x, float *y)
    {
        *x = line->vert1->x + fraction * line->dx;
        *y = line->vert1->y + fraction * line->dy;
    }
    // The line's direction plus a quarter turn. The sum wraps at a full circle: a line running at
    // 90 degrees gives 180, one running at 300 gives 30.
    static BAMAngle NormalAngle(const line_t *line)
    {
        return AngleFromPoints(0, 0, line->dx, line->dy) + kBAMAngle90;
    }

    line_t *source_ = nullptr;
    line_t *destination_ = nullptr;
    TeleportDefinition fields_;
};

TEST_F(TeleportTest, LineTeleportExitsAwayFromTheDestinationFrontUnlessFlipped)
{
    float x, y;
    // The middle of the line is its own mirror image, so this test depends on the angle alone and
    // not on how offsets are carried over.
    PointAlong(source_, 0.5f, &x, &y);
    MapObject *imp = Spawn("IMP", x, y);
    ASSERT_TRUE(TeleportMapObject(source_, kTag, imp, fields_));
    EXPECT_FLOAT_EQ(imp->x, destination_->vert1->x + destination_->dx / 2);
    EXPECT_FLOAT_EQ(imp->y, destination_->vert1->y + destination_->dy / 2);
    // The exit is half a turn from the normal: for a line running at 90 degrees the normal is 180
    // and the exit wraps to 0.
    EXPECT_EQ(imp->angle, NormalAngle(destination_) + kBAMAngle180);

    fields_.special_ = kTeleportSpecialLine | kTeleportSpecialFlipped;
    // From the destination back to the source: the source is the other tagged line.
    ASSERT_TRUE(TeleportMapObject(destination_, kTag, imp, fields_));
    // With FLIPPED the half turn is left out and the exit is the normal itself.
    EXPECT_EQ(imp->angle, NormalAngle(source_));
}

TEST_F(TeleportTest, RelativeKeepsTheAngleToTheLines)
{
    float x, y;
    PointAlong(source_, 0.5f, &x, &y);
    MapObject *imp = Spawn("IMP", x, y);
    // The imp stands 30 degrees off the source's normal, and the same 30 degrees must reappear
    // against the destination's exit.
    imp->angle = NormalAngle(source_) + kThirtyDegrees;
    fields_.special_ = kTeleportSpecialLine | kTeleportSpecialRelative |
                       kTeleportSpecialSameDirection | kTeleportSpecialRotate;
    ASSERT_TRUE(TeleportMapObject(source_, kTag, imp, fields_));
    const BAMAngle exit = NormalAngle(destination_) + kBAMAngle180;
    // Unsigned subtraction drops full circles, so the comparison holds even if the sum wrapped.
    EXPECT_EQ(imp->angle - exit, kThirtyDegrees);
}

TEST_F(TeleportTest, SameOffsetMirrorsThePositionAlongTheLineUnlessFlipped)
{
    struct Case
    {
        int32_t flags;
        float arrival_fraction;
    };
    // Starting at 0.75, the mirrored arrival is 1 - 0.75 = 0.25, while FLIPPED keeps 0.75. A start
    // at 0.5 could not tell the two apart.
    const Case cases[] = {{kTeleportSpecialSameOffset, 0.25f},
                          {kTeleportSpecialSameOffset | kTeleportSpecialFlipped, 0.75f}};
    for (const Case &c : cases)
    {
        float x, y;
        PointAlong(source_, 0.75f, &x, &y);
        MapObject *imp = Spawn("IMP", x, y);
        fields_.special_ = kTeleportSpecialLine | c.flags;
        ASSERT_TRUE(TeleportMapObject(source_, kTag, imp, fields_));
        float expected_x, expected_y;
        PointAlong(destination_, c.arrival_fraction, &expected_x, &expected_y);
        // 0.1 past the line along the exit.
        const double exit = imp->angle * 2.0 * M_PI / 4294967296.0;
        // The angle becomes radians with 2^32 units to the circle. The tolerance is a hundredth of
        // the 0.1 step, so a missing or reversed step fails.
        EXPECT_NEAR(imp->x, expected_x + 0.1 * std::cos(exit), 1e-3) << c.flags;
        EXPECT_NEAR(imp->y, expected_y + 0.1 * std::sin(exit), 1e-3) << c.flags;
    }
}

TEST_F(TeleportTest, OneSidedLinesNeverServeAndMissingDestinationsFail)
{
    // With the usual destination untagged, the one-sided line chosen below is the only other
    // candidate for the tag.
    destination_->tag = 0;
    // A boundary line of the grid: one-sided.
    line_t *one_sided = nullptr;
    for (int index = 0; index < total_level_lines; index++)
    {
        if (level_lines[index].back_sector == nullptr)
            one_sided = &level_lines[index];
    }
    ASSERT_NE(one_sided, nullptr);
    one_sided->tag = kTag;
    // The source still carries the tag, so null shows that both the excluded line and the
    // one-sided one are refused.
    EXPECT_EQ(FindTeleportLine(kTag, source_), nullptr);
    float x, y;
    PointAlong(source_, 0.5f, &x, &y);
    MapObject *imp = Spawn("IMP", x, y);
    EXPECT_FALSE(TeleportMapObject(source_, kTag, imp, fields_));
    // A refused teleport must leave the thing where it stood.
    EXPECT_EQ(imp->x, x);
    EXPECT_FALSE(TeleportMapObject(nullptr, kTag, imp, fields_));  // a line teleport needs a line
    EXPECT_FALSE(TeleportMapObject(source_, kTag, nullptr, fields_));

    // A marker teleport without an arrival definition, or without a marker, fails too.
    fields_.special_ = 0;
    EXPECT_FALSE(TeleportMapObject(source_, kTag, imp, fields_));
    fields_.out_effect_ = ShippedThing("TELEPORT_FLASH");
    EXPECT_FALSE(TeleportMapObject(source_, kTag, imp, fields_));
    EXPECT_EQ(imp->x, x);
}

TEST_F(TeleportTest, MarkerTeleportsSpawnEffectsUnlessSilent)
{
    const MapObjectDefinition *flash = ShippedThing("TELEPORT_FLASH");
    GridSector(2, 0)->tag = kTag;
    // In a row of 256-unit cells, x = 640 is the middle of the third one, the sector just tagged.
    MapObject *marker = Spawn(flash, 640, 128);
    marker->angle = kBAMAngle90;
    fields_.special_ = kTeleportSpecialSilent;
    fields_.in_effect_ = flash;
    fields_.out_effect_ = flash;
    MapObject *imp = Spawn("IMP", 128, 128);
    // Counted after the marker and the imp exist, so a later difference comes from the teleport
    // alone.
    const int before = CountMapObjects();
    ASSERT_TRUE(TeleportMapObject(nullptr, kTag, imp, fields_));
    EXPECT_EQ(imp->x, 640);
    EXPECT_EQ(imp->angle, kBAMAngle90);
    EXPECT_EQ(CountMapObjects(), before);

    // This replaces SILENT rather than adding to it, so the second trip shows both the turned
    // angle and the effects.
    fields_.special_ = kTeleportSpecialFlipped;
    RepositionThing(imp, 128, 128, 0);
    ASSERT_TRUE(TeleportMapObject(nullptr, kTag, imp, fields_));
    EXPECT_EQ(imp->angle, kBAMAngle270);  // facing away from the marker's angle
    // One object for in_effect_ and one for out_effect_.
    EXPECT_EQ(CountMapObjects(), before + 2);
    // The effects never become destinations; the marker stays the one.
    EXPECT_EQ(FindTeleportDestination(kTag, flash), marker);
    // The marker shares its definition with the effects, so the flag is what tells them apart: two
    // flagged objects, not three.
    int never_targeted = 0;
    for (const MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
        never_targeted += (mo->extendedflags & kExtendedFlagNeverTargeted) != 0;
    EXPECT_EQ(never_targeted, 2);
}
}  // namespace
