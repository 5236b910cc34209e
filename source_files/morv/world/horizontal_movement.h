// Horizontal movement: one tic of an object's momentum in x and y, the thinker's step 9.
//
// The momentum is turned into moves through AttemptMove in steps no longer than half the
// radius (8 for small objects); a missile triggers the lines it hits, a bouncer bounces, a
// slider slides, other objects stop at what blocks them; friction or drag then slows the
// momentum, which never exceeds the distance actually covered. The thinker hands in the
// region properties of the think. Main thread only.

#pragma once

#include "morv/world/level_records.h"

struct MapObject;

constexpr float kMaximumMomentum = 30.0f;      // per axis
constexpr float kSmallObjectMoveStep = 8.0f;   // radius 16 or less
constexpr float kPureAxisRatio = 256.0f;       // a smaller axis below 1/256 is dropped
constexpr float kCorpseSlideThreshold = 0.25f;
constexpr float kNoClipFriction = 0.90625f;
constexpr float kPlayerStopMomentum = 0.0625f;
constexpr float kWaterExitJumpLow = 20.5f;
constexpr float kWaterExitJumpHeightFactor = 1.4f;
constexpr int kWaterExitJumpWait = 70;
constexpr float kFloorlessHeight = -32768.0f;

// The steps of one tic's move: Start works out the step vector from the remaining move,
// Next gives the target of the next step from the current position and lowers the rest.
struct MoveSteps
{
    float mx, my;  // remaining move
    float dx, dy;  // the step vector
    float length;  // the longest step

    void Start(float move_x, float move_y, float step_length);
    bool IsDone() const;
    void Next(float x, float y, float *tx, float *ty);
};

// The longest step for the object.
float MoveStepLength(const MapObject *mo);

// Returns false when the object was removed by the move.
bool MoveObjectHorizontally(MapObject *mo, const region_properties_t &properties);
