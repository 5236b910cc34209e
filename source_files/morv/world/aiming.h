// Aiming: what a map object aims at along a direction. The path ahead is walked with
// TracePath, the vertical window narrowing at every two-sided line, and the first suitable
// object inside the window is taken. Players' auto-aim follows the level's autoaim mode:
// 0 none while mouse look is on (the vertical aim is forced when it is off), 1 vertical,
// 2 vertical with the view snapping to the target, 3 vertical with 5-degree side steps, 4
// side steps with the view turning to the aim. The aim state is global and overwritten by
// every aim; not reentrant. Main thread only.

#pragma once

#include "kri/bam_angle.h"
#include "morv/world/path_traversal.h"

struct MapObject;

constexpr BAMAngle kAutoAimSideStep = 0x038E38E3;  // 5 degrees
constexpr float kAimPointDistance = 2000.0f;
constexpr float kNearestAimCrossing = 0.01f;
constexpr uint32_t kHyperFlagNoAutoAim = 0x00002000;  // AUTOAIM given negated

struct AimCheck
{
    MapObject *source;
    float range;
    float shoot_z;
    BAMAngle angle;
    float aim_slope;
    float top_slope, bottom_slope;
    bool aim_at_allies;
    MapObject *line_target;
};

extern AimCheck aim_check;

// The height an object shoots from.
float ShootHeight(const MapObject *mo);
// The target (or null); its slope goes to *slope when given.
MapObject *FindAimTarget(MapObject *source, BAMAngle angle, float range, float *slope);
MapObject *TryAutoAimAngle(MapObject *source, BAMAngle angle, float range, bool force);
MapObject *FindAutoAimTarget(MapObject *source, BAMAngle angle, float range, bool force);
// The target's middle, or without a target the point 2000 units ahead.
void ComputeAimPoint(const MapObject *source, const MapObject *target, float *x, float *y,
                     float *z);
MapObject *FindObjectAhead(MapObject *source, BAMAngle angle, float range);
bool CheckThingForAim(PathCrossing *crossing, void *data);
bool CheckThingAhead(PathCrossing *crossing, void *data);
