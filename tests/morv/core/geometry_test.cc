// Vector formulas: angle vectors, normals, line/plane intersection, segment distance and the
// point-in-triangle test.

#include "morv/core/geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
TEST(GeometryTest, AngleToVectorsGivesDirectionAndItsLeftTurn)
{
    struct Case
    {
        BAMAngle angle;
        float cosine, sine;
    };
    const Case cases[] = {
        {0x00000000, 1, 0},  {0x20000000, std::sqrt(0.5f), std::sqrt(0.5f)},  // 45 degrees
        {0x40000000, 0, 1},  {0x80000000, -1, 0},
        {0xC0000000, 0, -1},
    };
    for (const Case &c : cases)
    {
        Vector2 direction, perpendicular;
        AngleToVectors(c.angle, &direction, &perpendicular);
        EXPECT_NEAR(direction.x, c.cosine, 1e-6) << std::hex << c.angle;
        EXPECT_NEAR(direction.y, c.sine, 1e-6) << std::hex << c.angle;
        EXPECT_NEAR(perpendicular.x, -c.sine, 1e-6) << std::hex << c.angle;
        EXPECT_NEAR(perpendicular.y, c.cosine, 1e-6) << std::hex << c.angle;
    }
}

TEST(GeometryTest, TriangleNormalIsUnnormalisedAndRightHanded)
{
    const Vector3 normal = TriangleNormal({1, 1, 5}, {3, 1, 5}, {1, 4, 5});
    EXPECT_EQ(normal.x, 0);
    EXPECT_EQ(normal.y, 0);
    EXPECT_EQ(normal.z, 6);  // 2 along x by 3 along y
    const Vector3 reversed = TriangleNormal({1, 1, 5}, {1, 4, 5}, {3, 1, 5});
    EXPECT_EQ(reversed.z, -6);
}

TEST(GeometryTest, LinePlaneIntersectionMayLieBeyondTheSegment)
{
    // A vertical line through a sloped plane z = x, as a sloped floor is probed.
    const Vector3 plane_point = {0, 0, 0};
    const Vector3 plane_normal = {-1, 0, 1};
    const Vector3 hit =
        LinePlaneIntersection({5, 2, -40000}, {5, 2, 40000}, plane_point, plane_normal);
    EXPECT_FLOAT_EQ(hit.x, 5);
    EXPECT_FLOAT_EQ(hit.y, 2);
    EXPECT_NEAR(hit.z, 5, 0.01);  // single precision over a line 80000 units long

    const Vector3 beyond = LinePlaneIntersection({0, 0, 1}, {0, 0, 2}, {0, 0, 10}, {0, 0, 1});
    EXPECT_FLOAT_EQ(beyond.z, 10);
}

TEST(GeometryTest, LineParallelToThePlaneGivesNoFinitePoint)
{
    const Vector3 hit = LinePlaneIntersection({0, 0, 1}, {4, 0, 1}, {0, 0, 0}, {0, 0, 1});
    EXPECT_FALSE(std::isfinite(hit.z));
}

TEST(GeometryTest, PointToSegmentDistanceUsesTheNearerEndOutsideTheSegment)
{
    struct Case
    {
        Vector2 point;
        float distance;
    };
    const Vector2 a = {0, 0}, b = {10, 0};
    const Case cases[] = {
        {{5, 3}, 3},    // beside: perpendicular distance
        {{5, -4}, 4},   // beside, other side
        {{13, 4}, 5},   // beyond b
        {{-3, -4}, 5},  // beyond a
        {{10, 2}, 2},   // level with an end
        {{7, 0}, 0},    // on the segment
    };
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(PointToSegmentDistance(a, b, c.point), c.distance)
            << c.point.x << "," << c.point.y;
}

TEST(GeometryTest, PointToSegmentDistanceOfDegenerateSegmentIsDistanceToItsPoint)
{
    // A box of zero width gives such segments; the distance must stay a number.
    EXPECT_FLOAT_EQ(PointToSegmentDistance({2, 2}, {2, 2}, {5, 6}), 5);
    EXPECT_FLOAT_EQ(PointToSegmentDistance({2, 2}, {2, 2}, {2, 2}), 0);
}

TEST(GeometryTest, PointInTriangleFollowsTheCrossingRule)
{
    struct Case
    {
        Vector2 point;
        bool inside;
    };
    const Vector2 a = {0, 0}, b = {4, 0}, c = {0, 4};
    const Case cases[] = {
        {{4.0f / 3, 4.0f / 3}, true},  // centroid
        {{1, 1}, true},
        {{100, 100}, false},  // far outside
        {{-1, 1}, false},
        {{3, 3}, false},  // beyond the long side
        {{0, 0}, true},   // corners follow the half-open rule
        {{4, 0}, false},
        {{0, 4}, false},
        {{2, 0}, true},   // on the bottom side
        {{0, 2}, true},   // on the left side
        {{2, 2}, false},  // on the long side
    };
    for (const Case &t : cases)
        EXPECT_EQ(PointInTriangle(a, b, c, t.point), t.inside) << t.point.x << "," << t.point.y;
}
}  // namespace
