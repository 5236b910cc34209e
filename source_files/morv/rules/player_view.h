// The player's view: eye height with its sink, squat and bob, the falling scream, the power
// timers with their fuzz and colourmap effects, and the view of a dead player, which sinks
// to the standard eye height and turns toward the killer.
//
// The player think (player_think.h) runs these once a tic; CalculateViewHeight also runs
// inside the death view. The dead display player's view roll is the renderer's view_roll
// (core/view_state.h). Main thread only.

#pragma once

#include "kri/bam_angle.h"

struct Player;

constexpr float kViewHeightRecovery = 0.24162f;  // added to delta_view_height_ a tic
constexpr float kViewHeightFloorPush = 0.01f;    // delta at the lower limit of the eye
constexpr float kMaximumBob = 16.0f;
constexpr float kErraticBob = 12.0f;
constexpr BAMAngle kBobPhasePerTic = 0x0CCCCCCC;  // 18 degrees: a cycle of 20 tics
constexpr float kFallingSoundFastest = -36.0f;    // momentum z window of the falling scream
constexpr float kFallingSoundSlowest = -35.0f;
constexpr float kPowerFuzzTics = 128.0f;          // the last tics of an invisibility blink
constexpr float kPowerFuzzBlink = 16.0f;          // 8 tics fuzzy, 8 not
constexpr int kMaximumEffectTics = 175;
// The death view turns toward the killer by a fifth of the difference, at most these.
constexpr int32_t kDeathViewSnap = 0x5B05B0;          // half a degree
constexpr int32_t kDeathViewMaximumTurn = 0x38E38E3;  // 5 degrees
constexpr int32_t kDeathViewMaximumLook = 0x1C71C71;  // 2.5 degrees
constexpr float kDeathViewSlopeLimit = 1.7f;
constexpr float kDeathViewRollStep = 3.0f;  // degrees a tic
constexpr float kDeathViewMaximumRoll = 75.0f;

// Eye height and bob of one tic.
void CalculateViewHeight(Player *player);
// The power timers, the fuzz of partial invisibility and the powerup colourmap effect.
void UpdatePowerups(Player *player);
// One tic of a dead player: the view sinks and turns to the killer; use makes it reborn.
void RunDeathView(Player *player);
