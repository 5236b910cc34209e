/*
 * Measures angles, distances and slopes between points of the map, tells on which side of a line a
 * point or box lies, and finds the subsector or region at a place. The side tests share one code:
 * 0 and 1 are the two sides, a box the line cuts gives -1, and a point within the margin gives 2.
 * The box tests all end in one routine that looks at only two corners, chosen by the slope kind of
 * the line. Most functions work from their arguments alone; the subsector search also reads the
 * level's nodes, and the region lookup also reads the renderer's view state.
 */
#include "morv/world/map_geometry.h"

#include <cmath>
#include <cstdint>

#include "morv/core/view_state.h"
#include "morv/world/directed_line_side.h"
#include "morv/world/float_compare.h"
#include "morv/world/map_object.h"
#include "morv/world/subsector_cells.h"

namespace
{
constexpr float kFastAtanFactor = 0.28f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kBAMPerDegree = 11930464.7084;  // slightly below 2^32 / 360
constexpr double kTwoPi = 6.283185307179586;
constexpr double kBAMPerRadian = 683565275.42;
constexpr double kRadiansPerBAM = 1.462918079601944e-9;
constexpr float kMinimumSlopeDistance = 0.03125f;

// atan2 by the rational approximation, within about 0.28 degrees.
float FastAtan2(float dy, float dx)
{
    // dx must not be zero: the quotient would be infinite and the second branch would yield NaN,
    // so AngleFromPoints answers that case itself.
    const float t = dy / dx;
    float a;
    if (std::fabs(t) < 1.0f)
    {
        a = t / (1.0f + kFastAtanFactor * t * t);
        if (dx < 0)
            a = dy >= 0 ? a + kPi : a - kPi;
    }
    else
    {
        a = kHalfPi - t / (t * t + kFastAtanFactor);
        if (dy < 0)
            a -= kPi;
    }
    return a;
}

BAMAngle RadiansToBAM(float radians)
{
    // Takes -pi to pi. A negative angle gets a full turn first, so -90 degrees becomes 270; the
    // cast goes through 64 bits so that a product reaching 2^32 wraps instead of overflowing.
    double degrees = radians * kDegreesPerRadian;
    if (degrees < 0)
        degrees += 360.0;
    return static_cast<BAMAngle>(static_cast<int64_t>(degrees * kBAMPerDegree));
}

int BoxSides(bool p1, bool p2)
{
    return p1 == p2 ? static_cast<int>(p1) : -1;
}

// The box test of one slope kind against a line from (x, y) along (dx, dy).
int SideOfBoxBySlopeKind(const float *box, const DirectedLine &line, int slope_kind)
{
    // p1 and p2 are the sides of the two opposite corners that lie farthest to either side of the
    // line; if they agree, the whole box is on that side.
    bool p1, p2;
    switch (slope_kind)
    {
        case kLineSlopeHorizontal:
            p1 = box[kBoxTop] > line.y;
            p2 = box[kBoxBottom] > line.y;
            // The comparisons suit a line running towards larger x; one running the other way has
            // its sides swapped.
            if (line.dx < 0)
            {
                p1 = !p1;
                p2 = !p2;
            }
            break;
        case kLineSlopeVertical:
            p1 = box[kBoxRight] < line.x;
            p2 = box[kBoxLeft] < line.x;
            if (line.dy < 0)
            {
                p1 = !p1;
                p2 = !p2;
            }
            break;
        // A rising line passes between the top left and bottom right corners, a falling one
        // between the other two.
        case kLineSlopePositive:
            p1 = SideOfDirectedLine(box[kBoxLeft], box[kBoxTop], line) != 0;
            p2 = SideOfDirectedLine(box[kBoxRight], box[kBoxBottom], line) != 0;
            break;
        case kLineSlopeNegative:
            p1 = SideOfDirectedLine(box[kBoxRight], box[kBoxTop], line) != 0;
            p2 = SideOfDirectedLine(box[kBoxLeft], box[kBoxBottom], line) != 0;
            break;
        default:
            return 0;
    }
    return BoxSides(p1, p2);
}
}  // namespace

BAMAngle AngleFromPoints(float x1, float y1, float x2, float y2, bool precise)
{
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    float a;
    if (precise)
    {
        if (IsNearlyZero(dx) && IsNearlyZero(dy))
            return 0;
        a = std::atan2(dy, dx);
    }
    else
    {
        // The two constants are what RadiansToBAM makes of plus and minus kHalfPi, so vertical
        // directions fit in with the rest; coinciding points give 0.
        if (dx == 0)
            return dy > 0 ? 0x4000001Du : dy < 0 ? 0xBFFFFFE1u : 0u;
        a = FastAtan2(dy, dx);
    }
    return RadiansToBAM(a);
}

// Gets the hypotenuse without a square root, as the larger leg over the cosine of the angle beside
// it. For legs 3 and 4 the quotient is 0.75, the cosine 0.8 and the result 4 / 0.8 = 5.
float DistanceBetweenPoints(float x1, float y1, float x2, float y2)
{
    const float ax = std::fabs(x2 - x1);
    const float ay = std::fabs(y2 - y1);
    if (IsNearlyZero(ax))
        return ay;
    if (IsNearlyZero(ay))
        return ax;
    const float large = ay > ax ? ay : ax;
    const float small = ay > ax ? ax : ay;
    const float quotient = small / large;
    double angle = std::atan(quotient);
    angle = static_cast<float>(angle);
    if (angle < 0)
        angle += kTwoPi;
    const int64_t bam = static_cast<int64_t>(angle * kBAMPerRadian);
    // A quarter turn more makes the sine below the cosine of the angle. As the angle is at most 45
    // degrees, the divisor stays above 0.7.
    const BAMAngle turned = static_cast<BAMAngle>(bam) + 0x40000000u;
    const float sine = std::sin(static_cast<float>(turned * kRadiansPerBAM));
    return large / sine;
}

// The larger leg plus half the smaller: 3 and 4 give 5.5. The estimate is not below the true
// distance and at most about 12 percent above it.
float EstimateDistance(float dx, float dy)
{
    const float a = std::fabs(dx);
    const float b = std::fabs(dy);
    return b > a ? b + a / 2 : a + b / 2;
}

float EstimateDistance3D(float dx, float dy, float dz)
{
    return EstimateDistance(EstimateDistance(dx, dy), dz);
}

// The distance is held to at least 1/32, so points above one another give a finite slope: dz 1
// gives 32.
float EstimateSlope(float dx, float dy, float dz)
{
    float distance = EstimateDistance(dx, dy);
    if (distance < kMinimumSlopeDistance)
        distance = kMinimumSlopeDistance;
    return dz / distance;
}

int SideOfDirectedLine(float x, float y, const DirectedLine &line)
{
    return SideOfDirectedLineInline(x, y, line);
}

// length must be the length of the line's (dx, dy), since a - b is then the distance from the
// line. With direction (3, 4), length 5 and the point (5, 0) from its start, a is 4 and b is 0:
// side 0, or 2 if the margin exceeds 4.
int SideOfDirectedLineWithMargin(float x, float y, const DirectedLine &line, float length,
                                 float margin)
{
    if (IsNearlyZero(line.dx))
    {
        if (margin >= std::fabs(x - line.x))
            return 2;
        return (line.dy > 0) == (line.x > x) ? 1 : 0;
    }
    if (IsNearlyZero(line.dy))
    {
        if (margin >= std::fabs(y - line.y))
            return 2;
        return (line.y > y) == (line.dx < 0) ? 1 : 0;
    }
    const float a = (x - line.x) * line.dy / length;
    const float b = (y - line.y) * line.dx / length;
    if (margin > std::fabs(a - b))
        return 2;
    return a <= b ? 1 : 0;
}

// The line counts as endless, and the two points must lie at different distances from it, or the
// divisions have a zero divisor.
void ComputeCrossingPoint(const DirectedLine &line, float x1, float y1, float x2, float y2,
                          float *x, float *y)
{
    if (IsNearlyZero(line.dx))
    {
        *x = line.x;
        *y = y1 + (y2 - y1) * (line.x - x1) / (x2 - x1);
        return;
    }
    if (IsNearlyZero(line.dy))
    {
        *y = line.y;
        *x = x1 + (x2 - x1) * (line.y - y1) / (y2 - y1);
        return;
    }
    const float s1 = (x1 - line.x) * line.dy - (y1 - line.y) * line.dx;
    const float s2 = (x2 - line.x) * line.dy - (y2 - line.y) * line.dx;
    // s1 and s2 grow with the distance from the line and differ in sign across it: 6 and -2 put
    // the crossing at 0.75 of the way.
    const float t = s1 / (s1 - s2);
    *x = x1 + (x2 - x1) * t;
    *y = y1 + (y2 - y1) * t;
}

float DirectedLineCrossingFraction(const DirectedLine &path, const DirectedLine &line)
{
    // The fraction is measured along path and not clamped, so values outside 0 to 1 lie beyond its
    // ends. Parallel lines give 0, the same as a crossing at the start; the sight walk passes over
    // both before it divides by the fraction.
    const float den = path.dx * line.dy - path.dy * line.dx;
    if (IsNearlyZero(den))
        return 0;
    return ((line.x - path.x) * line.dy + (path.y - line.y) * line.dx) / den;
}

DirectedLine LineAsDirectedLine(const line_t &line)
{
    return DirectedLine{line.vert1->x, line.vert1->y, line.dx, line.dy};
}

int SideOfLineForBox(const float *box, const line_t &line)
{
    return SideOfBoxBySlopeKind(box, LineAsDirectedLine(line), line.slope_type);
}

int SideOfDirectedLineForBox(const float *box, const DirectedLine &line)
{
    int kind;
    // This test comes first, so a line without length counts as horizontal; the division below is
    // reached only when dx is not nearly zero.
    if (IsNearlyZero(line.dy))
        kind = kLineSlopeHorizontal;
    else if (IsNearlyZero(line.dx))
        kind = kLineSlopeVertical;
    else if (line.dy / line.dx > 0)
        kind = kLineSlopePositive;
    else
        kind = kLineSlopeNegative;
    return SideOfBoxBySlopeKind(box, line, kind);
}

int SideOfLineForThing(const MapObject &thing, const line_t &line)
{
    // The order must match the kBox indices: top, bottom, left, right.
    const float box[4] = {thing.y + thing.radius, thing.y - thing.radius, thing.x - thing.radius,
                          thing.x + thing.radius};
    return SideOfLineForBox(box, line);
}

Subsector *FindSubsectorAtPoint(float x, float y)
{
    // The start may already be a leaf, in which case the loop does not run.
    uint32_t child = FirstNodeForPoint(x, y);
    while (!(child & kLeafSubsector))
    {
        const BspNode &node = level_nodes[child];
        const DirectedLine partition{node.x, node.y, node.dx, node.dy};
        child = node.children[SideOfDirectedLine(x, y, partition)];
    }
    return &level_subsectors[child & ~kLeafSubsector];
}

region_properties_t *FindRegionPropertiesAtHeight(const Subsector *subsector, float z)
{
    sector_t *const sector = subsector->sector;

    // Boom-style deep water: the renderer's view decides, not z (the height sector's p when
    // the view is above its ceiling or below its floor).
    if (sector->heightsec != nullptr)
    {
        const sector_t *const height = sector->heightsec;
        if ((view_state.height_zone_ == 1 && view_state.z_ > height->i_c_h) ||
            (view_state.height_zone_ == 3 && view_state.z_ < height->i_f_h))
            return height->p;
        return sector->p;
    }

    if (sector->bottom_ef == nullptr && sector->bottom_liq == nullptr)
        return sector->p;

    // Both lists merged by bottom height, a liquid first when two bottoms are equal.
    float current = sector->f_h;
    const extrafloor_t *solid = sector->bottom_ef;
    const extrafloor_t *liquid = sector->bottom_liq;
    while (solid != nullptr || liquid != nullptr)
    {
        const extrafloor_t *next;
        // With no solid left, the loop condition guarantees a liquid. The entry is unlinked from
        // its list here, so skipping it below still moves the walk on.
        if (solid == nullptr || (liquid != nullptr && liquid->bottom_h <= solid->bottom_h))
        {
            next = liquid;
            liquid = liquid->higher;
        }
        else
        {
            next = solid;
            solid = solid->higher;
        }
        // An extrafloor starting below the top of the last one counted, or above the ceiling,
        // bounds no region.
        if (next->bottom_h < current || next->bottom_h > sector->c_h)
            continue;
        // A region reaches up to the top of its extrafloor and takes its properties. With the
        // floor at 0 and an extrafloor from 64 to 80, z 40 gets the extrafloor's, while z 80 goes
        // on to the next or ends with the sector's own.
        current = next->top_h;
        if (z < current)
            return next->p;
    }
    return sector->p;
}
