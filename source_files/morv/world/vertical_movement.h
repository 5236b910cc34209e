// Vertical movement: one tic of an object's vertical momentum, the thinker's step 10.
//
// The momentum moves the object between floorz and ceilingz; gravity (the region's, the
// game's setting and gravity_factor; reversed when negative) accelerates it; floating
// monsters climb or sink toward their target; landings squat a player's view and hurt past
// MAX_FALL; missiles hit what lies under or over them or vanish into a sky plane; bouncers
// bounce; drag slows the momentum. An object over a floorless spot is held at its ceiling
// once it falls fast enough. Main thread only.

#pragma once

#include "morv/world/level_records.h"

class ConsoleVariable;
struct MapObject;

constexpr float kHeldAtCeilingSpeed = -65.535f;
constexpr float kSlopeSnapDistance = 6.0f;
constexpr float kHardLandingStep = 9.0f;
constexpr float kVerticalStopMomentum = 0.0625f;
constexpr float kLadderDamping = 0.5f;

extern ConsoleVariable gravity_factor;

// The gravity of the tic for the object in the region (LOGRAV included); may be negative.
float ObjectGravity(const MapObject *mo, const region_properties_t &properties);

enum class VerticalOutcome
{
    kDone,      // the think goes on
    kRemoved,   // the object was removed: the think ends
};

VerticalOutcome MoveObjectVertically(MapObject *mo, const region_properties_t &properties);
