// The geometry every spatial query rests on: directions and distances between points, the
// estimates, the side tests and the lookups of the subsector and the region properties.

#include "morv/world/map_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>

#include "ddf/line_type.h"
#include "morv/world/float_compare.h"
#include "morv/world/map_object.h"
#include "morv/world/vertical_gaps.h"
#include "morv/world/world_test_support.h"

namespace
{
// Runs the geometry functions on small literal inputs with fixed expected results, and on random
// points with atan2 and hypot as the reference. The tests before MapGeometryLevelTest need no
// level: they pass points, lines and boxes directly, or a line_t and a MapObject filled in by
// hand. The last three build a grid level in globals such as level_subsectors and root_node, query
// it, and free it in TearDown. Many comparisons are exact, so a change in rounding or in the
// handling of ties shows up as a failure. For the constant: a full turn is 2^32 BAM units, so
// 0x40000000 is 90 degrees.
constexpr double kDegreesPerBAM = 360.0 / 4294967296.0;

TEST(FloatCompareTest, OrderedPatternsWithinFourUnitsAreEqual)
{
    // One unit is one step between neighbouring floats, not a fixed distance: just above 1.0 it is
    // 2^-23.
    const float one_up = std::nextafter(1.0f, 2.0f);
    float four_up = 1.0f, five_up = 1.0f;
    for (int i = 0; i < 4; i++)
        four_up = std::nextafter(four_up, 2.0f);
    five_up = std::nextafter(four_up, 2.0f);
    // The smallest denormal is one step from zero, so its multiples count units exactly: 4 *
    // smallest is still nearly zero and 5 * smallest is not.
    const float smallest = std::nextafter(0.0f, 1.0f);
    struct Case
    {
        float a, b;
        bool equal;
    } const cases[] = {
        {1.0f, one_up, true},
        {1.0f, four_up, true},
        {1.0f, five_up, false},
        {0.0f, -0.0f, true},
        {-2 * smallest, 2 * smallest, true},  // across zero: 2 + 2 units
        {-3 * smallest, 2 * smallest, false},
        {INFINITY, INFINITY, true},
        {NAN, NAN, false},
        {NAN, 1.0f, false},
        {-1.0f, 1.0f, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AlmostEquals(c.a, c.b), c.equal) << c.a << " " << c.b;
    EXPECT_TRUE(IsNearlyZero(-0.0f));
    EXPECT_TRUE(IsNearlyZero(4 * smallest));
    EXPECT_FALSE(IsNearlyZero(5 * smallest));
    EXPECT_FALSE(IsNearlyZero(-5 * smallest));
    EXPECT_FALSE(IsNearlyZero(NAN));
    EXPECT_FALSE(IsNearlyZero(INFINITY));
}

TEST(MapGeometryTest, AngleFromPointsGoldenValues)
{
    // The expected values are not the round binary angles: straight up gives 0x4000001D, 29 units
    // past a quarter turn, and straight down 0xBFFFFFE1, 31 short of three quarters. Changing the
    // order or precision of the arithmetic can move these low digits. Two identical points have no
    // direction and must give 0 in both modes.
    struct Case
    {
        float x2, y2;
        bool precise;
        BAMAngle expected;
    } const cases[] = {
        {0, 1, false, 0x4000001Du}, {0, -1, false, 0xBFFFFFE1u},
        {0, 0, false, 0},           {0, 0, true, 0},
        {0, 1, true, 0x4000001Du},  {0, -1, true, 0xBFFFFFE1u},
        {1, 0, false, 0},           {1, 1, true, 0x2000000Eu},
        {-1, 0, true, 0x8000003Bu},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AngleFromPoints(0, 0, c.x2, c.y2, c.precise), c.expected)
            << c.x2 << "," << c.y2 << " precise " << c.precise;

    // Just below the +x axis: just below a full turn, never wrapped to a small angle.
    for (bool precise : {false, true})
    {
        // The true angle is about 0.00057 degrees below the axis, roughly 6,800 units, well inside
        // the 65,536 that the lower bound allows. The upper bound rules out a result stuck at the
        // largest angle.
        const BAMAngle below = AngleFromPoints(10, 10, 20, 10 - 1e-4f, precise);
        EXPECT_GT(below, 0xFFFF0000u);
        EXPECT_LT(below, 0xFFFFFFFFu);
    }
}

TEST(MapGeometryTest, RandomDirectionSweepStaysNearAtan2AndHypot)
{
    // The fixed seed repeats the same points on every run with a given standard library; the
    // distribution's output may differ between libraries.
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> coordinate(-4000.0f, 4000.0f);
    double largest_angle_error = 0, largest_distance_error = 0;
    for (int i = 0; i < 1000000; i++)
    {
        const float x1 = coordinate(random), y1 = coordinate(random);
        const float x2 = coordinate(random), y2 = coordinate(random);
        // The differences are rounded to float before widening, so the reference starts from float
        // deltas and not from exact ones.
        const double dx = static_cast<float>(x2 - x1), dy = static_cast<float>(y2 - y1);
        // Coincident points have no direction, and their zero hypotenuse would be the divisor of
        // the relative error.
        if (dx == 0 && dy == 0)
            continue;
        double exact = std::atan2(dy, dx) * 180.0 / M_PI;
        // atan2 answers from -180 to 180 while a BAM angle is unsigned, so -90 has to become 270
        // before the two are compared.
        if (exact < 0)
            exact += 360.0;
        const double fast = AngleFromPoints(x1, y1, x2, y2) * kDegreesPerBAM;
        double error = std::fabs(fast - exact);
        // Takes the shorter way round the circle: 359.9 against 0.1 differs by 359.8 directly, but
        // the real error is 0.2.
        error = std::min(error, 360.0 - error);
        largest_angle_error = std::max(largest_angle_error, error);

        const double distance = DistanceBetweenPoints(x1, y1, x2, y2);
        const double hypotenuse = std::hypot(dx, dy);
        largest_distance_error =
            std::max(largest_distance_error, std::fabs(distance - hypotenuse) / hypotenuse);
    }
    std::printf("Largest error of the fast angle: %.4f degrees; of the distance: %.3g\n",
                largest_angle_error, largest_distance_error);
    EXPECT_LT(largest_angle_error, 0.3);
    // Also fails if the four-argument call starts to use an exact calculation by default.
    EXPECT_GT(largest_angle_error, 0.2);  // the approximation's own error shows
    EXPECT_LT(largest_distance_error, 1e-6);
}

TEST(MapGeometryTest, DistanceAlongOneAxisIsExact)
{
    // Inputs and results are multiples of a quarter that float holds exactly, so no tolerance is
    // needed.
    EXPECT_EQ(DistanceBetweenPoints(3.25f, 7, 1003.5f, 7), 1000.25f);
    EXPECT_EQ(DistanceBetweenPoints(3, 7.5f, 3, -1000.25f), 1007.75f);
    EXPECT_EQ(DistanceBetweenPoints(5, 5, 5, 5), 0.0f);
}

TEST(MapGeometryTest, EstimatesTakeTheLongerDeltaAndHalfTheShorter)
{
    // 8 + 3/2 = 9.5, whichever axis is longer and whatever the signs.
    EXPECT_EQ(EstimateDistance(3, -8), 9.5f);
    EXPECT_EQ(EstimateDistance(-8, 3), 9.5f);
    EXPECT_EQ(EstimateDistance3D(8, 0, 20), 24.0f);  // e = 8, then 20 + 8/2
    EXPECT_EQ(EstimateSlope(0, 0, 1), 32.0f);        // divided by 0.03125, not by zero
    EXPECT_EQ(EstimateSlope(4, 0, 2), 0.5f);
}

TEST(MapGeometryTest, SideOfDirectedLineOnAndOffTheLine)
{
    struct Case
    {
        // The braces hold the start point and then the delta, not an end point.
        DirectedLine line;
        float x, y;
        int side;
    } const cases[] = {
        {{0, 0, 0, 10}, 0, 5, 1},   // on a north-running vertical line: back
        {{0, 0, 0, -10}, 0, 5, 0},  // south-running: front
        {{0, 0, 0, 10}, 1, 5, 0},   // east of a north-running line: front (its right)
        {{0, 0, 10, 0}, 5, 0, 0},   // on an east-running line: front
        {{0, 0, -10, 0}, 5, 0, 1},  // west-running: back
        {{0, 0, 10, 10}, 5, 5, 1},  // on a sloped line: back
        {{0, 0, -10, -10}, -5, -5, 1}, {{0, 0, 10, -10}, 5, -5, 1},
        {{0, 0, 10, 10}, 0, 0, 1},  // a sloped line's own start: back...
        {{0, 0, 10, -10}, 0, 0, 1},    {{0, 0, -10, -10}, 0, 0, 1},
        {{0, 0, -10, 10}, 0, 0, 0},  // ...but up and to the left the sign test answers front
        {{0, 0, -10, 10}, -5, 5, 1},   {{0, 0, 10, 10}, 6, 5, 0},
        {{0, 0, 10, 10}, 5, 6, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SideOfDirectedLine(c.x, c.y, c.line), c.side)
            << c.line.dx << "," << c.line.dy << " at " << c.x << "," << c.y;
}

TEST(MapGeometryTest, SideWithMarginIsInclusiveOnAxesAndStrictOnSlopes)
{
    // The results are 0 for front, 1 for back and 2 for within the margin. The caller supplies the
    // line's length as the fourth argument, and it has to agree with the delta: 10 here, 5 for the
    // 3-4-5 line.
    const DirectedLine north{0, 0, 0, 10};
    EXPECT_EQ(SideOfDirectedLineWithMargin(2, 5, north, 10, 2), 2);
    EXPECT_EQ(SideOfDirectedLineWithMargin(2.5f, 5, north, 10, 2), 0);
    EXPECT_EQ(SideOfDirectedLineWithMargin(-2.5f, 5, north, 10, 2), 1);
    const DirectedLine east{0, 0, 10, 0};
    EXPECT_EQ(SideOfDirectedLineWithMargin(5, -2, east, 10, 2), 2);
    EXPECT_EQ(SideOfDirectedLineWithMargin(5, -3, east, 10, 2), 0);
    // A 3-4-5 line: the point (3, 0) lies 9/5 = 1.8 units from it, (0, 3) 2.4 units.
    const DirectedLine sloped{0, 0, 4, 3};
    EXPECT_EQ(SideOfDirectedLineWithMargin(3, 0, sloped, 5, 1.9f), 2);
    EXPECT_EQ(SideOfDirectedLineWithMargin(3, 0, sloped, 5, 1.8f), 0);  // strict: not within
    EXPECT_EQ(SideOfDirectedLineWithMargin(0, 3, sloped, 5, 1.8f), 1);
}

TEST(MapGeometryTest, CrossingPointsAndFractions)
{
    float x, y;
    // The crossing at y = 2 lies beyond the line's own delta of 1, so the directed line counts as
    // endless. Halfway along the path to (8, 4), x is 4 and y is 2.
    ComputeCrossingPoint(DirectedLine{4, 0, 0, 1}, 0, 0, 8, 4, &x, &y);
    EXPECT_EQ(x, 4.0f);
    EXPECT_EQ(y, 2.0f);
    ComputeCrossingPoint(DirectedLine{0, 3, 1, 0}, 0, 0, 8, 4, &x, &y);
    EXPECT_EQ(x, 6.0f);
    EXPECT_EQ(y, 3.0f);
    ComputeCrossingPoint(DirectedLine{0, 4, 4, -4}, 0, 0, 8, 8, &x, &y);
    EXPECT_FLOAT_EQ(x, 2.0f);
    EXPECT_FLOAT_EQ(y, 2.0f);

    // The fraction is measured along the first line: the crossing at x = 4 of 10 gives 0.4, where
    // the second line would give 0.5.
    EXPECT_FLOAT_EQ(
        DirectedLineCrossingFraction(DirectedLine{0, 0, 10, 0}, DirectedLine{4, -1, 0, 2}), 0.4f);
    // Parallel lines give 0, the same value as a crossing right at the start, so the result alone
    // cannot tell the two apart.
    EXPECT_EQ(DirectedLineCrossingFraction(DirectedLine{0, 0, 10, 0}, DirectedLine{0, 1, 5, 0}), 0);
}

TEST(MapGeometryTest, BoxAndThingSides)
{
    Vertex a{0, 0, kVertexNoFloorHeight, kVertexNoCeilingHeight};
    Vertex b{0, 100, kVertexNoFloorHeight, kVertexNoCeilingHeight};
    line_t line{};
    line.vert1 = &a;
    line.vert2 = &b;
    line.dy = 100;
    line.slope_type = kLineSlopeVertical;
    // Boxes are ordered top, bottom, left, right: this one spans x 5 to 15 and y 40 to 60, east of
    // the line at x = 0.
    const float east_box[4] = {60, 40, 5, 15};
    const float straddling[4] = {60, 40, -5, 5};
    EXPECT_EQ(SideOfLineForBox(east_box, line), 0);
    EXPECT_EQ(SideOfLineForBox(straddling, line), -1);
    // The slope type selects the test, so an unknown value turns the straddling box's -1 into 0.
    line.slope_type = 7;  // no kind
    EXPECT_EQ(SideOfLineForBox(straddling, line), 0);

    MapObject thing;
    thing.x = -20;
    thing.y = 50;
    thing.radius = 16;
    // The thing cases reuse this line, so the invalid slope type must not carry over. With radius
    // 16, x = -20 spans -36 to -4, wholly behind the line, while x = -10 spans -26 to 6 and
    // straddles it.
    line.slope_type = kLineSlopeVertical;
    EXPECT_EQ(SideOfLineForThing(thing, line), 1);
    thing.x = -10;
    EXPECT_EQ(SideOfLineForThing(thing, line), -1);

    // With x from 20 to 30 and y from 0 to 10, the whole box lies below the diagonal y = x.
    // Reversing the line's direction swaps front for back.
    const float diagonal_box[4] = {10, 0, 20, 30};
    EXPECT_EQ(SideOfDirectedLineForBox(diagonal_box, DirectedLine{0, 0, 10, 10}), 0);
    EXPECT_EQ(SideOfDirectedLineForBox(diagonal_box, DirectedLine{0, 0, -10, -10}), 1);
    EXPECT_EQ(SideOfDirectedLineForBox(diagonal_box, DirectedLine{0, 5, 10, 0}), -1);
}

// The level lives in globals, so it must be freed between tests. TearDown also runs when an ASSERT
// ends a test early.
class MapGeometryLevelTest : public ::testing::Test
{
protected:
    void TearDown() override { FreeTestLevel(); }
};

TEST_F(MapGeometryLevelTest, FindSubsectorAtPointWalksTheTree)
{
    GridLevelOptions options;
    options.columns = 3;
    options.rows = 2;
    options.cell_size = 100;
    BuildGridLevel(options);
    // Six cells are the leaves of a binary tree, which needs five nodes; the root is the last, at
    // index 4. The walk is pointless on a wrong tree, hence ASSERT.
    ASSERT_EQ(total_level_nodes, 5);
    EXPECT_EQ(root_node, 4u);
    for (int row = 0; row < 2; row++)
        for (int column = 0; column < 3; column++)
            EXPECT_EQ(FindSubsectorAtPoint(column * 100 + 50.0f, row * 100 + 50.0f)->sector,
                      GridSector(column, row));
    // Points outside the map still fall into some subsector.
    EXPECT_EQ(FindSubsectorAtPoint(-5000, -5000)->sector, GridSector(0, 0));
    EXPECT_EQ(FindSubsectorAtPoint(5000, 5000)->sector, GridSector(2, 1));
}

TEST_F(MapGeometryLevelTest, RootThatIsASubsectorAnswersEveryPoint)
{
    BuildGridLevel(GridLevelOptions());
    // A single cell leaves nothing to split, so the root is itself a leaf reference, here to
    // subsector 0, and the lookup must not read a node.
    EXPECT_EQ(root_node, kLeafSubsector);
    EXPECT_EQ(total_level_nodes, 0);
    EXPECT_EQ(FindSubsectorAtPoint(1e6f, -1e6f), &level_subsectors[0]);
    EXPECT_EQ(level_subsectors[0].bbox, level_dummy_bbox);
}

TEST_F(MapGeometryLevelTest, RegionPropertiesAtHeightFollowTheExtrafloors)
{
    GridLevelOptions options;
    options.ceiling = 256;
    options.extrafloor_slots = 3;
    options.control_sectors = 3;
    BuildGridLevel(options);
    LineType thick, liquid;
    thick.ef_.type_ = kExtraFloorTypePresent | kExtraFloorTypeThick;
    liquid.ef_.type_ = kExtraFloorTypePresent | kExtraFloorTypeThick | kExtraFloorTypeLiquid;
    sector_t *const sector = GridSector(0, 0);
    // A slab 64..96, an overlapping slab 80..120 (skipped: its bottom is below the first's
    // top), and a liquid 0..32.
    const struct
    {
        // The plan is not in height order: the liquid is attached last yet lies lowest, and the
        // lookup must still find it first.
        float bottom, top;
        const LineType *type;
    } plan[] = {{64, 96, &thick}, {80, 120, &thick}, {0, 32, &liquid}};
    for (int i = 0; i < 3; i++)
    {
        // AttachExtrafloor receives only the control line, so the heights and the type are set
        // beforehand.
        SetSectorHeights(ControlSector(i), plan[i].bottom, plan[i].top);
        ControlLine(i)->special = plan[i].type;
        AttachExtrafloor(sector, ControlLine(i));
    }
    PropagateRegionProperties(sector);
    const Subsector *const subsector = &level_subsectors[0];
    struct Case
    {
        float z;
        // An extrafloor's properties reach down from its top to the next top below, even through
        // open space: 40 is under the slab's bottom at 64 but above the liquid's top at 32, so it
        // takes the slab's.
        const region_properties_t *expected;
    } const cases[] = {
        {10, &ControlSector(2)->props},  // inside the liquid
        {40, &ControlSector(0)->props},  // beneath the slab's top at 96
        {100, &sector->props},  // the overlapping slab is skipped, so its 120 top never counts
        {200, &sector->props},  // above every extrafloor top
    };
    // Compares addresses, so a different sector's properties with equal contents would still fail.
    for (const Case &c : cases)
        EXPECT_EQ(FindRegionPropertiesAtHeight(subsector, c.z), c.expected) << c.z;
    EXPECT_EQ(sector->p, &sector->props);
}
}  // namespace
