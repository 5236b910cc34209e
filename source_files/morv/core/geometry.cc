// Small vector formulas.

#include "morv/core/geometry.h"

#include <cmath>

namespace
{
constexpr float kPi = 3.14159265358979323846f;

Vector2 Subtract(const Vector2 &a, const Vector2 &b)
{
    return {a.x - b.x, a.y - b.y};
}
Vector3 Subtract(const Vector3 &a, const Vector3 &b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float Dot(const Vector2 &a, const Vector2 &b)
{
    return a.x * b.x + a.y * b.y;
}
float Dot(const Vector3 &a, const Vector3 &b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float Length(const Vector2 &v)
{
    return std::sqrt(Dot(v, v));
}

// Whether the side from `from` to `to` crosses the horizontal ray running right from p.
bool SideCrossesRay(const Vector2 &from, const Vector2 &to, const Vector2 &p)
{
    // Both ends on the same side of p's height means no crossing. Horizontal sides end here too,
    // so the division below never has a zero divisor.
    if ((from.y > p.y) == (to.y > p.y))
        return false;
    // For a side from (0,0) to (4,4) and p at (1,2) this gives 4 * 2 / 4 + 0 = 2, which lies right
    // of 1, so the side counts.
    const float crossing_x = (to.x - from.x) * (p.y - from.y) / (to.y - from.y) + from.x;
    return crossing_x > p.x;
}
}  // namespace

void AngleToVectors(const BAMAngle angle, Vector2 *direction, Vector2 *perpendicular)
{
    // Half a turn is 2^31 angle units, so 2^30 gives pi/2 and a direction of about (0, 1).
    const float radians = static_cast<float>(angle) * (kPi / 2147483648.0f);
    const float cosine = std::cos(radians);
    const float sine = std::sin(radians);
    *direction = {cosine, sine};
    *perpendicular = {-sine, cosine};
}

Vector3 TriangleNormal(const Vector3 &p1, const Vector3 &p2, const Vector3 &p3)
{
    const Vector3 u = Subtract(p2, p1);
    const Vector3 v = Subtract(p3, p1);
    return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

Vector3 LinePlaneIntersection(const Vector3 &a, const Vector3 &b, const Vector3 &plane_point,
                              const Vector3 &plane_normal)
{
    const Vector3 along = Subtract(b, a);
    // t is 0 at a and 1 at b: from z = 0 to z = 4 with a level plane at z = 1, t is 1/4.
    const float t = Dot(plane_normal, Subtract(plane_point, a)) / Dot(plane_normal, along);
    return {a.x + along.x * t, a.y + along.y * t, a.z + along.z * t};
}

float PointToSegmentDistance(const Vector2 &a, const Vector2 &b, const Vector2 &p)
{
    const Vector2 along = Subtract(b, a);
    const Vector2 from_a = Subtract(p, a);
    // A positive product puts p beyond b: for a (0,0), b (4,0) and p (7,4) it is 12, and the
    // distance is 5.
    if (Dot(along, Subtract(p, b)) > 0)
        return Length(Subtract(p, b));
    const float length = Length(along);
    // A degenerate segment is its one point; the perpendicular formula would divide 0 by 0.
    if (Dot(along, from_a) < 0 || length == 0)
        return Length(from_a);
    // The cross product is the area of the parallelogram on the two vectors; divided by its base
    // it leaves the height.
    return std::fabs(along.x * from_a.y - along.y * from_a.x) / length;
}

bool PointInTriangle(const Vector2 &a, const Vector2 &b, const Vector2 &c, const Vector2 &p)
{
    const int crossings =
        SideCrossesRay(a, b, p) + SideCrossesRay(b, c, p) + SideCrossesRay(c, a, p);
    return crossings % 2 == 1;
}
