// The small geometric services every spatial query of the game rests on: the direction and
// distance between points, cheap estimates, the side of a directed line on which a point, a
// box or a thing lies, crossing points, the subsector that holds a point and the region
// properties in force at a height.
//
// All are pure functions of their arguments and of the level records; none allocates or
// keeps state. Coordinates are single-precision map units, and the arithmetic is exact as
// written: this module is built without contraction of multiply-adds. Sides: 0 is the front
// (right of the direction), 1 the back; box and thing tests answer -1 for both.

#pragma once

#include "kri/bam_angle.h"
#include "morv/world/level_records.h"

struct MapObject;

// A point and a direction. A BspNode's partition and a line's first vertex followed by its
// dx, dy have this layout, so walks build their own or read those.
struct DirectedLine
{
    float x, y, dx, dy;
};

// The fast form approximates atan2 to within about 0.28 degrees; the precise one uses it.
BAMAngle AngleFromPoints(float x1, float y1, float x2, float y2, bool precise = false);
float DistanceBetweenPoints(float x1, float y1, float x2, float y2);
float EstimateDistance(float dx, float dy);
float EstimateDistance3D(float dx, float dy, float dz);
// dz per unit of horizontal distance; the distance is at least 0.03125.
float EstimateSlope(float dx, float dy, float dz);

int SideOfDirectedLine(float x, float y, const DirectedLine &line);
// 2 when the point lies within the margin of the line; length is that of its direction.
int SideOfDirectedLineWithMargin(float x, float y, const DirectedLine &line, float length,
                                 float margin);
// Where the supporting line of the segment crosses the line; the caller makes sure it does.
void ComputeCrossingPoint(const DirectedLine &line, float x1, float y1, float x2, float y2,
                          float *x, float *y);
// The fraction of the path's direction at which it meets the line; 0 when parallel.
float DirectedLineCrossingFraction(const DirectedLine &path, const DirectedLine &line);

int SideOfLineForBox(const float *box, const line_t &line);
int SideOfDirectedLineForBox(const float *box, const DirectedLine &line);
int SideOfLineForThing(const MapObject &thing, const line_t &line);

// The line's first vertex and direction as a directed line.
DirectedLine LineAsDirectedLine(const line_t &line);

// Never fails: points outside the map fall into some subsector.
Subsector *FindSubsectorAtPoint(float x, float y);
region_properties_t *FindRegionPropertiesAtHeight(const Subsector *subsector, float z);
