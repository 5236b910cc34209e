// How a map object comes into a level and leaves it: creation from a thing definition at a
// position, linked into the level's spatial structures, counted and indexed; removal, which
// queues respawnable items and drops every link; the deferred free of removed records; and
// the destruction of every object at level end and at savegame load.
//
// A removed object stays in the list with state_ null for 175 tics (its fuse), and after
// that for as long as counted links still point at it; the tic walk then frees it.
// SpawnMapObject never returns null. Main thread only.

#pragma once

#include "morv/world/map_object.h"

constexpr int kRemovedObjectLingerTics = 175;

// The z may be kOnFloorZ or kOnCeilingZ (morv/world/vertical_gaps.h).
MapObject *SpawnMapObject(float x, float y, float z, const MapObjectDefinition *info, int tag);
MapObject *SpawnMapObjectUntagged(const MapObjectDefinition *info, float x, float y, float z);
// The floor the spawn placement would give the object at its x, y and z (slopes included).
float FloorUnderObjectCentre(const MapObject *mo);
// Removes the object; the record is freed later by the tic walk.
void DespawnMapObject(MapObject *mo);
// Destroys the light shader, releases wud_tags and frees the record; the record must hold no
// references ("INTERNAL ERROR: DeleteMobh with refcount %d" otherwise).
void FreeMapObject(MapObject *mo);
// The deferred free of one removed object, once a tic: counts its fuse down, then frees it
// when no link points at it any more.
void TickRemovedMapObject(MapObject *mo);
// One tic of every map object: the walk takes each object's successor first.
void TickMapObjects();
// Frees every object now and empties both indexes; tids restart at 1.
void DestroyAllMapObjects(bool clear_positions);
void ClearItemRespawnQueue();
