// Small map-object services shared by the thinker, the attacks and the game rules: aiming an
// object along a heading and slope, making a missile explode, short-lived effect objects
// (drifting debris and impacts, bullet puffs) and the return of picked-up items after their
// respawn time. Game random numbers are drawn at fixed points, also where a value goes
// unused, since the sequence is part of the saved simulation. Main thread only.

#pragma once

#include "kri/bam_angle.h"

class FlatDefinition;
class MapObjectDefinition;
struct MapObject;
struct line_t;

constexpr float kMaximumHeadingSpeed = 30.0f;
constexpr BAMAngle kRandomDifferenceTurn = 5965232;  // about half a degree

void SetHeadingAndSpeed(MapObject *mo, BAMAngle angle, float slope, float speed);
// Stops the missile and schedules its DEATH state (none removes it at its next think).
void DetonateMissile(MapObject *mo);
// New direction and speed after hitting the line.
void BounceOffWall(MapObject *mo, const line_t *line);
// New momentum after hitting a plane or a thing: direction +1 the floor, -1 the ceiling, 0 a
// thing.
void BounceOffPlane(MapObject *mo, float direction);
// A small object drifting away along slope 2 at speed 0.25.
MapObject *EmitEffectObject(float x, float y, float z, BAMAngle angle,
                            const MapObjectDefinition *definition);
MapObject *SpawnPuff(float x, float y, float z, const MapObjectDefinition *definition,
                     BAMAngle angle, bool tiny);
// One blood object, or 7 to 13 of them with more blood on.
void SpawnBlood(float x, float y, float z, float damage, BAMAngle angle,
                const MapObjectDefinition *definition);
// The flats.ddf entry of the floor the object stands on; null when none (also for FLOAT).
const FlatDefinition *LookupFloorFlat(const MapObject *mo);
// The floor flat's impact object (with its footstep); true when the flat is a liquid. Only
// the real sector floor makes impacts.
bool PlayFloorImpact(MapObject *mo);
// One tic of the item respawn queue, run by the game ticker.
void P_MobjItemRespawn();
