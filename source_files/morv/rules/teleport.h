// Teleports: moving the map object that triggered a teleport line to a marker thing in a
// tagged sector, or to another line of the same tag, with the line type's TELEPORT_SPECIAL
// choosing how angle, offset, height and speed carry over, and effect objects marking the
// departure and the arrival.
//
// The line specials call TeleportMapObject when a teleport line fires; the bot navigation
// uses the same destination search. Main thread only.

#pragma once

#include <cstdint>

class MapObjectDefinition;
class TeleportDefinition;
struct MapObject;
struct line_t;

constexpr uint32_t kExtendedFlagNeverTargeted = 0x00000200;  // never a teleport destination
constexpr float kArrivalEffectDistance = 20.0f;  // the arrival effect stands this far ahead
constexpr float kLineExitClearance = 0.1f;       // past the destination line, along the exit
constexpr float kNoFrontSectorFloor = -32000.0f;

// True when the object was moved. Without a destination, or when the move is refused, the
// object stays where it was and the result is false.
bool TeleportMapObject(line_t *line, int tag, MapObject *object, const TeleportDefinition &fields);

// The first object of the definition, without NEVERTARGETED, in the sectors of the tag
// (sectors in level order, their subsectors, then the objects of each); null when none.
MapObject *FindTeleportDestination(int tag, const MapObjectDefinition *marker);
// The first line in level order with the tag that is not the source and has a back sector.
line_t *FindTeleportLine(int tag, const line_t *source);
