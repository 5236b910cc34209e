// Hitscan shots: the instant-hit bullets of the weapons and monster attacks, fired after the
// aim. A shot walks its path with TracePath and decides at every crossing whether it goes
// on, hits an object (damage with blood or a puff), hits a floor, ceiling, extrafloor face,
// vertex-sloped plane or wall (a puff or the flat's impact object), vanishes into the sky,
// triggers a shoot-activated line or breaks a glass line. The sight check fires a shot with
// no damage, puff or blood (or the harmless trace below) and reads the
// sight_through_extrafloor flag that reaching an object sets on it.
//
// The shot state is global and overwritten by every shot; not reentrant. A shot that meets a
// vertex-sloped plane beyond a line walks the objects up to it in a walk of its own, so the
// path walk's shared crossings are left alone. The game-rules services (BulletHitThing,
// ActivateLineByShooting) go through the game-rules seams. Main thread only.

#pragma once

#include "kri/bam_angle.h"
#include "morv/world/path_traversal.h"

class ConsoleVariable;
class DamageDefinition;
class LineType;
class MapObjectDefinition;
struct MapObject;
struct line_t;

constexpr float kShotNearestHitDistance = 0.1f;
constexpr float kShotObjectHitBack = 10.0f;        // an object hit is marked this far before it
constexpr float kShotWallPuffBack = 6.0f;          // a wall puff, back along the path
constexpr float kShotPlanePuffOffset = 2.0f;       // a plane puff, off the plane on the shot's side
constexpr BAMAngle kImpactAngleStep = 0x005B05B0;  // half a degree per unit of random difference

// Line flags that a glass line loses when it breaks: blocking, block monsters, 0x40, block
// grounded monsters, block players, block everything and 0x40000.
constexpr int kGlassBlockingLineFlags = 0x63043;

// Map-object flag bits that the shot tests beside those of map_object.h.
enum HitscanFlag : unsigned
{
    kMapObjectFlagDamageSmoke = 0x00080000,  // puffs instead of bleeding
    kExtendedFlagBlockShots = 0x01000000,    // stops shots without being shootable
};

// The shot in flight (every field zeroed by each FireHitscan).
struct ShotCheck
{
    MapObject *source;
    float range;
    float shoot_z;  // the source's shoot height
    BAMAngle angle;
    float slope;  // height change per unit of distance
    float damage;
    const DamageDefinition *damage_info;
    const MapObjectDefinition *puff;   // null: no puff
    const MapObjectDefinition *blood;  // null: the target's BLOOD
    float last_z;                      // the shot's height at the last line it passed
};

extern ShotCheck shot_check;

// 0 normal blood, 1 more blood, 2 none (shots puff instead, crushing spawns none, no gibs).
extern ConsoleVariable gore_level;

// The result of the walk: false when the shot stopped at something.
bool FireHitscan(MapObject *source, BAMAngle angle, float range, float slope, float damage,
                 const DamageDefinition *damage_info, const MapObjectDefinition *puff,
                 const MapObjectDefinition *blood);
// The walk of FireHitscan without any effect: nothing is hit, spawned, activated or broken
// and no game random number is drawn; the first object it reaches gets
// sight_through_extrafloor and ends it. For a sight check that must change nothing.
bool TraceHarmlessShot(MapObject *source, BAMAngle angle, float range, float slope);
// The TracePath callback of a shot: true when the shot goes on past the crossing.
bool CheckCrossingForShot(PathCrossing *crossing, void *data);
// Turns a glass line into its broken form; nothing for a null line or a type without GLASS.
void BreakGlassLine(line_t *line, const LineType *type);
// Copies the image of one wall part (LINE_PARTS bits) into the middle of both sides; false
// when there is no side to copy from or nothing was copied.
bool CopyLinePartToMiddle(line_t *line, int parts);
// The change callback of gore_level: writes the more-blood game flag unless the level forces
// it or the value is 2.
void ApplyGoreLevel(ConsoleVariable *variable);
