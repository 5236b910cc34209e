// The map-object thinker: one think of a live map object, run by TickMapObjects once a tic.
//
// A think keeps the drawing history, drops dead links, fades translucency and light, works
// out the region properties that act on the object (gravity, friction, viscosity, drag,
// pushes, sector damage), moves it horizontally and vertically, counts down its fuse and
// morph timer, advances its states and, for a dead monster while respawning is on, may bring
// it back. Far objects may think less often (distance_cull_thinkers), and during a time stop
// only players' bodies think. Main thread only.

#pragma once

#include "morv/world/level_records.h"

class ConsoleVariable;
struct MapObject;

constexpr float kThinkerCullDistance = 1500.0f;
constexpr int kRespawnCheckInterval = 32;  // level tics between respawn draws
constexpr int kRespawnChance = 32;         // a draw of this or less respawns
constexpr int kRespawnReactionTime = 17;
constexpr uint32_t kExtendedFlagNoRespawnInPlace = 0x10000000;
constexpr int kSpawnPointAmbush = 0x20;
constexpr uint32_t kOnlyAffectsMonsters = 1u << 12;  // letter M
constexpr uint32_t kOnlyAffectsOthers = 1u << 14;    // letter O

extern ConsoleVariable distance_cull_thinkers;

// Whether the live object thinks this tic: players' bodies always; others not during a time
// stop, and with distance culling only on their share of tics. Without a viewed player's
// body nothing is culled.
bool ObjectThinksThisTic(const MapObject *mo);
void P_MobjThinker(MapObject *mo);
// The height-weighted properties acting on the object, pushes included (players' bodies).
void ComputeObjectRegionProperties(const MapObject *mo, region_properties_t *out);
