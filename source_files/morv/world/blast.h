// The blast: every shootable object within a radius of an exploding object, that can see the
// explosion, is damaged (or, in thrust mode, only pushed) by an amount that falls off from the
// side of its square (and, in a true 3D game, vertically). The explosion actions of the game
// rules call it. The blast state lives in globals overwritten by each blast. Main thread only.

#pragma once

class DamageDefinition;
struct MapObject;

constexpr unsigned kExtendedFlagExplodeImmune = 0x00000001;  // of the definition
constexpr unsigned kMBF21FlagForceRadiusDamage = 0x00000004;

extern float blast_range;
extern MapObject *blast_spot;
extern MapObject *blast_source;
extern float blast_damage;
extern const DamageDefinition *blast_damage_info;
extern bool blast_thrust_only;
extern bool blast_true_3d;

void ApplyBlast(MapObject *spot, MapObject *source, float radius, float damage,
                const DamageDefinition *info, bool thrust_only);
// Always true: every object in the box is visited.
bool CheckThingForBlast(MapObject *thing, void *data);
