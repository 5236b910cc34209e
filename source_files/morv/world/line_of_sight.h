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
// is drawn. So while nothing else moves, the same looker and target at the same places get the
// same answer: a SightAnswerReuse held round a run of steps that change nothing (the chase's
// out-of-sight test and the look that follows it) answers a repeated question without a walk. Its state (the trace, the window, the crossing list) lives in globals that every
// check overwrites; not reentrant. Main thread only.

#pragma once

#include <cstdint>
#include <vector>

#include "morv/world/level_records.h"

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

// False for a null target or one whose visibility is nearly zero. A pair the visibility bound
// (sight_bound.h) holds blind, or that the view of a much-asked target point shows no straight
// line between (sight_wedges.h), is answered without a walk; inside a SightAnswerReuse, a pair
// asked before at the same places is answered as then.
bool HasLineOfSight(MapObject *looker, MapObject *target);
// The same check always walked, whatever reuse is open.
bool WalkLineOfSight(MapObject *looker, MapObject *target);

// While one lives (they nest), HasLineOfSight keeps its answers and gives one again for the
// same looker and target at the same positions, heights and visibility. Whoever opens one
// makes sure that nothing changes the world while it lives: no object other than the looker
// moves, no sector or line changes.
class SightAnswerReuse
{
public:
    SightAnswerReuse();
    ~SightAnswerReuse();
    SightAnswerReuse(const SightAnswerReuse &) = delete;
    SightAnswerReuse &operator=(const SightAnswerReuse &) = delete;
};
// The level's segs as the walk reads them, subsector by subsector in their order, packed
// close together (built by the level set-up once the nodes and lines are in, dropped when the
// level is freed). Without it, for levels made by hand, the walk reads the segs themselves.
void BuildSightSegTable();
void FreeSightSegTable();

// How many HasLineOfSight answers were reused since the level load (for the benchmark).
int64_t CountReusedSightAnswers();
void ResetReusedSightAnswerCount();
// True for any point of the looker's own subsector; no visibility or distance limits.
bool HasLineOfSightToPoint(const MapObject *looker, float x, float y, float z);
// The span from the eye to the target lies in one gap of the looker's sector; sets the eye.
bool CheckSightInOwnSector(const MapObject *looker, const MapObject *target);
// False when something on the way blocks; index is a node or kLeafSubsector | subsector.
bool WalkSightBsp(uint32_t index);
// The line from the eye to the height eye + dz at the target stays inside one gap of every
// sector passed.
bool CheckSightGaps(float dz);
