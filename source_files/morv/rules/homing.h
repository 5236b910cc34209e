// Homing missiles, trackers and blasts: tracers that turn toward their target a little at
// each TRACER, DeHackEd-style missiles that find and seek a tracer object, the tracker
// flame that follows its victim until EFFECTTRACKER blasts it, psychic attacks, the
// explosions and thrusts around an object, and MUSHROOM's dome of fireballs.
//
// BindHomingActionRoutines puts these actions into their thing action slots. Main thread
// only.

#pragma once

#include "kri/bam_angle.h"
#include "morv/world/map_object.h"

// Turns the missile toward the goal angle by at most max_turn, never past it, sets its
// horizontal momentum along the new angle and nudges its vertical momentum toward the
// goal's middle.
void TurnMissileToward(MapObject *missile, BAMAngle goal_angle, BAMAngle max_turn,
                       const MapObject *goal);
// A DeHackEd angle argument (16.16 degrees) as a BAMAngle.
BAMAngle AngleFromDehackedValue(int32_t value);

// TRACKERFOLLOW: the tracker stands 24 units in front of its victim while the attacker sees
// the victim.
void FollowTrackedTarget(MapObject *tracker);
// The damage half of a PSYCHIC attack.
void ApplyPsychicAttack(MapObject *actor);

void BindHomingActionRoutines();
