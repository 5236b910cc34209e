// Line of sight: whether one map object can see another, or a point.
//
// The monster and bot code, the thing actions and the blast ask HasLineOfSight; the sound
// code and the pushers ask HasLineOfSightToPoint; the corpse search uses
// CheckSightInOwnSector as its pre-test. A check walks the BSP tree from the looker's side to
// the target's, stops at the first seg of each subsector that the sight line leaves through,
// narrows a window of slopes (heights relative to the eye, measured at the target) at every
// two-sided line, and, when extrafloors lie on the way, follows the sight line through the
// vertical gaps of every sector passed.
//
// A check never changes the world: no line is activated, nothing is damaged, no random number
// is drawn. Its state (the trace, the window, the crossing list) lives in globals that every
// check overwrites; not reentrant. Main thread only.

#pragma once

#include <cstdint>
#include <vector>

#include "morv/level/level_records.h"

struct MapObject;

// Where the sight line leaves a sector, from the looker to the target; the target's own
// sector closes the list with fraction 1.
struct SightCrossing
{
    float fraction;
    sector_t *sector;
};

// Line flag bit of UDMF blocksight.
constexpr int kLineFlagBlockSight = 0x40000;
// The reach of the side-free shot that decides sight through vertex-sloped sectors.
constexpr float kSightShotRange = 64000.0f;

extern std::vector<SightCrossing> sight_crossings;

// False for a null target or one whose visibility is nearly zero.
bool HasLineOfSight(MapObject *looker, MapObject *target);
// True for any point of the looker's own subsector; no visibility or distance limits.
bool HasLineOfSightToPoint(const MapObject *looker, float x, float y, float z);
// The span from the eye to the target lies in one gap of the looker's sector; sets the eye.
bool CheckSightInOwnSector(const MapObject *looker, const MapObject *target);
// False when something on the way blocks; index is a node or kLeafSubsector | subsector.
bool WalkSightBsp(uint32_t index);
// The line from the eye to the height eye + dz at the target stays inside one gap of every
// sector passed.
bool CheckSightGaps(float dz);
