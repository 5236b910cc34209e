// What happens when the world's movement and hitscan code finds that a missile ran into a
// map object, a hitscan shot struck one, a charging object hit something, a use reached a
// usable thing or something touched a touchy thing: the rules on friends and foes, the same
// species, projectile groups, ghosts, immunity and weak spots. The damage itself goes to
// DamageMapObject.
//
// BindHitSeams points the game-rules seams MissileHitThing, BulletHitThing, ChargeHitThing,
// ActivateUsableThing and TriggerTouchyThing at this module. Main thread only.

#pragma once

#include "morv/world/map_object.h"

class AttackDefinition;

// Whether a hit by the attack at height h, coming from (px, py), strikes the target's
// WEAKNESS: the attack's class, the height fraction (0.01 to 0.99) and the angle window.
bool IsWeakSpotHit(const MapObject *target, const AttackDefinition *attack, float h, float px,
                   float py);

void BindHitSeams();
