// Attacks: carrying out an attacks.ddf entry by its ATTACKTYPE. Projectiles are launched,
// spawner objects made, hitscan shots fired, blows struck, charges started, sprays and
// trackers set off. The monster attack actions, the DeHackEd-style attack actions and every
// weapon attack end in P_DoAttack; the hits are decided by the missile and bullet rules, the
// damage by DamageMapObject.
//
// BindAttackActionRoutines puts the attack actions into their thing and weapon action
// slots. Game random draws happen in a fixed order, part of the saved simulation. Main
// thread only.

#pragma once

#include "morv/world/map_object.h"

class AttackDefinition;

// extendedflags bit of a homing missile whose first tracer check is still to come.
constexpr uint32_t kExtendedFlagFirstTracerCheck = 0x00000040;
// flags bit: the missile carries its shooter's momentum.
constexpr uint32_t kMapObjectFlagPreserveMomentum = 0x08000000;

// Performs the actor's currentattack, which must be set.
void P_DoAttack(MapObject *actor);
// Launches the projectile thing from the source toward the aim point; null when the source
// has no current attack or the launch was blocked (the missile then detonated).
MapObject *LaunchProjectile(MapObject *source, MapObject *target,
                            const MapObjectDefinition *projectile, float aim_x, float aim_y,
                            float aim_z);
// One object of the current spawner attack, spawned along the angle.
void SpawnAttackObject(MapObject *source, BAMAngle angle);
// The auto-aimed attack of players, weapon states and bots; a DUALATTACK runs both halves.
void PerformAimedAttack(MapObject *actor, const AttackDefinition *attack);

// The RANGE_ATTACK action: the state's attack, else the thing's RANGE_ATTACK.
void RunRangeAttack(MapObject *actor);

void BindAttackActionRoutines();
