// How a monster that has seen a target hunts it: each CHASE call turns it toward its move
// direction, decides whether to melee or to fire, looks again for a lost target and takes
// one step on the eight-direction grid, choosing a new direction when blocked. The same
// stepping serves wandering (MEANDER) and the trigger scripts' paths (PATH_FOLLOW);
// resurrecting monsters raise corpses here.
//
// movedir 0..7 is east, north-east, ... south-east; kMoveDirectionNone (8) no direction;
// 9..12 the path modes. The game generator's draws come in a fixed order (the direction
// choice, movecount, the missile decision); only the active-sound test of CHASE draws from
// the cosmetic generator. Main thread only.

#pragma once

#include <cstdint>

#include "morv/world/teleport_and_fit.h"  // kMoveDirectionNone and the direction steps

class AttackDefinition;
struct MapObject;

enum MoveDirection : int
{
    kMoveDirectionEast = 0,
    kMoveDirectionNorthEast = 1,
    kMoveDirectionNorth = 2,
    kMoveDirectionNorthWest = 3,
    kMoveDirectionWest = 4,
    kMoveDirectionSouthWest = 5,
    kMoveDirectionSouth = 6,
    kMoveDirectionSouthEast = 7,
    kMoveDirectionPathAim = 9,         // aiming at the path node
    kMoveDirectionPathAimAgain = 10,   // aiming again after wandering
    kMoveDirectionPathWalk = 11,       // walking toward the node
    kMoveDirectionPathWander = 12,     // wandering after a blocked step
};

constexpr float kMonsterStepFactor = 0.90625f;  // a step on normal ground, of the speed
constexpr float kDefaultMeleeReach = 64.0f;
constexpr float kLongMeleeReach = 128.0f;

// The target is within reach of the attack (none: the thing's own melee reach) and in
// sight.
bool IsTargetInMeleeRange(MapObject *actor, const AttackDefinition *attack);
// One step along movedir, or along the actor's angle when following a path; false when
// blocked (a floating monster rising or sinking counts as a step). Within one chase call a
// step to a place that failed before without acting on the world fails again without a
// second check, its results put back.
bool StepInMoveDirection(MapObject *actor, bool along_angle);
// A new movedir toward the target (or the supported ally), with a fresh movecount.
void ChooseChaseDirection(MapObject *actor);
// How many steps of chase calls took the results of a failed step again instead of a check
// (for the benchmark).
int64_t CountReusedFailedSteps();
void ResetReusedFailedStepCount();
// Brings a corpse back to life in its RESPAWN (else MEANDER, else IDLE) state.
void RaiseCorpse(MapObject *corpse);
// Turns the actor at most 45 degrees toward movedir, snapping to the grid.
void TurnTowardMoveDirection(MapObject *actor);

// The actions.
void DoChase(MapObject *actor);
void DoWalkSoundChase(MapObject *actor);
void DoResChase(MapObject *actor);
void DoDehHealChase(MapObject *actor);
void DoMeander(MapObject *actor);
void DoSupportMeander(MapObject *actor);
void DoPathCheck(MapObject *actor);
void DoPathFollow(MapObject *actor);
