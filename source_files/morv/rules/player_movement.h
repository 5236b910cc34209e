// Player movement: how one tic command turns, looks, moves, flies, swims, jumps, crouches
// and zooms a living player's body, with the friction and speed rules of the ground, the
// air, ladders, water and the jetpack.
//
// The player think (player_think.h) runs MovePlayer once a tic for a living player whose
// body may move. PerformPlayerJump is the routine behind the PlayerJump seam
// (game_rules_seams.h), through which the map-object thinker makes its automatic jumps
// onto higher floors. Main thread only.

#pragma once

#include "kri/bam_angle.h"

struct MapObject;
struct Player;
struct sector_t;

constexpr float kStandardFriction = 0.90625f;
constexpr float kAirThrustFactor = 1.0f / 16.0f;  // of forward, side and vertical thrust
constexpr float kCrouchThrustFactor = 0.5f;       // of forward and side thrust
constexpr float kJumpMomentumDivisor = 1.4f;      // JUMP_HEIGHT / 1.4 per jump
constexpr float kCrouchStep = 2.0f;               // height change a tic, down or up
constexpr int kAutomaticJumpWait = 70;            // the thinker's jumps onto higher floors
// The sludge's move factor grows at these actual speeds: x8, x4 and x2.
constexpr float kSludgeFastSpeed = 0.2288818359375f;
constexpr float kSludgeMiddleSpeed = 0.11444091796875f;
constexpr float kSludgeSlowSpeed = 0.057220458984375f;
constexpr BAMAngle kMinimumLookAngle = 0xCAAAAAABu;  // -0x35555555: as far down as one looks
constexpr float kJetpackSoundPower = 175.0f;  // above it the jetpack follows the moves

// flags bit of a body just hit by an attack (the crouch bit is kExtendedFlagCrouching of
// flow/player_starts.h).
constexpr unsigned kMapObjectFlagJustAttacked = 0x80;

// The body's state of support, as the movement and the view see it.
bool IsOnGround(const MapObject *body);           // z at or below its floor
bool IsOnLadder(const MapObject *body);           // on_ladder is not -1
bool HasRunningJetpack(const Player *player);     // jetpack power left and not swimming
bool IsCrouching(const MapObject *body);          // the crouch bit is set
// The sound category of the player's own sounds: local for the console player, else other.
int PlayerSoundCategory(const Player *player);

// The friction factor of the player's thrust from the sectors the body stands in.
float ComputeThrustFriction(const Player *player);
// One tic of a living player's movement: turn, look, thrust, jetpack sounds, running,
// jump, crouch and zoom, in that order.
void MovePlayer(Player *player);

// Adds dz to the body's z momentum, raises jump_wait_ to at least wait, schedules the body's
// "JUMP" state when its definition has one and starts its JUMP_SOUND.
void PerformPlayerJump(Player *player, float dz, int wait);
