// BSP box walks: the map objects whose centres lie in the subsectors the BSP tree reaches for
// a query box, and the two questions the sliding doors ask through them: whether something
// stands across a line (ThingBlocksLine) and whether a blocking object overlaps a box.
//
// The walk visits every object of each subsector reached, in chain order; it does not test
// the objects against the box. Items and non-solid corpses never block. The line or box of a
// query is kept in a global for its callback; not reentrant. Main thread only.

#pragma once

#include <cstdint>

#include "morv/world/level_records.h"

struct MapObject;

constexpr float kDoorwayMargin = 32.0f;

using SubsectorThingCallback = bool (*)(MapObject *mo);

// False as soon as a callback returns false; index is a node or kLeafSubsector | subsector.
bool WalkBspThingsInBox(uint32_t index, const float *box, SubsectorThingCallback callback);
bool ForEachSubsectorThingInBox(const float *box, SubsectorThingCallback callback);
bool ThingBlocksLine(const line_t *line);
bool AnyBlockingThingInBox(const float *box);
