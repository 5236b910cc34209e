// Position tests that do not move an object step by step: the teleport placement (which
// kills the shootable objects landed on), whether an object could stand at a position, the
// search for a corpse a monster could raise one step ahead, and whether a blocking line
// stands between a spawner and what it spawned.
//
// They share move_check of position_check.h (overwritten) or keep small state of their own
// in globals; none is reentrant. Main thread only.

#pragma once

#include "morv/world/level_records.h"

struct MapObject;
class MapObjectDefinition;

constexpr uint32_t kHyperFlagNoTeleportKill = 0x00001000;  // landings do not kill it
constexpr uint32_t kExtendedFlagNoResurrect = 0x00001000;  // RESURRECT given negated
constexpr int kMoveDirectionNone = 8;
constexpr float kCorpseSearchReach = 32.0f;

// The eight move directions, index 0 east, counter-clockwise by 45 degrees.
extern const float kMoveDirectionX[8];
extern const float kMoveDirectionY[8];

extern MapObject *corpse_raiser;
extern float corpse_try_x, corpse_try_y;
extern MapObject *corpse_found;

// False (nothing moved) when a landing kill was refused.
bool TeleportThingTo(MapObject *mo, float x, float y, float z);
// z may be the on-floor height: then only the gaps' room counts, not heights of things.
bool ThingFitsAt(MapObject *mo, float x, float y, float z);
// The definition's full size (and solidity, when the definition is solid), which a raised
// or respawned body takes.
void GiveFullSize(MapObject *mo, const MapObjectDefinition *definition);
// Whether the object would fit at x, y, z at that full size; it keeps its own size.
bool ThingFitsAtFullSize(MapObject *mo, const MapObjectDefinition *definition, float x, float y,
                         float z);
MapObject *FindRaisableCorpse(MapObject *monster);
bool LineBlocksPath(MapObject *spawner, MapObject *thing);

// The iterator callbacks; false stops the walk.
bool StompThingForTeleport(MapObject *thing, void *data);
bool CheckThingForFit(MapObject *thing, void *data);
bool CheckLineForFit(line_t *line, void *data);
bool CheckCorpseForRaise(MapObject *thing, void *data);
bool CheckLineForPathBlock(line_t *line, void *data);
