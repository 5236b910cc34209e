// Small vector formulas shared by the world, the renderer and the model code: direction
// vectors of an angle, triangle normals, line/plane intersection, point-to-segment distance
// and the point-in-triangle test.
//
// All are pure functions on single-precision points. LinePlaneIntersection does not guard
// against a line parallel to the plane: the result is then not finite, and callers test it.

#pragma once

#include <cstdint>

#include "kri/bam_angle.h"

struct Vector2
{
    float x, y;
};

struct Vector3
{
    float x, y, z;
};

// direction = (cos, sin) of the angle; perpendicular = direction turned 90 degrees
// anticlockwise, (-sin, cos).
void AngleToVectors(BAMAngle angle, Vector2 *direction, Vector2 *perpendicular);

// (p2 - p1) x (p3 - p1), not normalised: right-handed for the order p1, p2, p3.
Vector3 TriangleNormal(const Vector3 &p1, const Vector3 &p2, const Vector3 &p3);

// Where the line through a and b meets the plane through plane_point with plane_normal;
// the point may lie outside the segment a-b.
Vector3 LinePlaneIntersection(const Vector3 &a, const Vector3 &b, const Vector3 &plane_point,
                              const Vector3 &plane_normal);

// Distance from p to the segment a-b: to the nearer end when the foot of the perpendicular
// lies outside the segment. A segment of length 0 gives the distance to its point.
float PointToSegmentDistance(const Vector2 &a, const Vector2 &b, const Vector2 &p);

// The even-odd crossing test over the three sides; points on a side follow its half-open
// convention (a side counts when exactly one end lies strictly above p.y and the side passes
// strictly to the right of p).
bool PointInTriangle(const Vector2 &a, const Vector2 &b, const Vector2 &c, const Vector2 &p);
