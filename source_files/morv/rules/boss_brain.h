// The boss brain and the special deaths: the shooter spits cubes at the brain's spots
// (BRAINSPIT with its SHOOTTOSPOT attack), a cube flies to its spot (CUBETRACER) and turns
// into a random monster there (CUBESPAWN); the dying brain bursts into explosions
// (BRAINSCREAM, BRAINMISSILEEXPLODE) and ends the level (BRAINDIE). KEEN_DIE opens a door
// when the last of a kind dies, MAKEDEAD makes an inert corpse, PLAYER_SCREAM picks the
// player's death cry.
//
// BindBossBrainActionRoutines puts these actions into their thing action slots. The brain's
// spot choice uses the cosmetic generator. Main thread only.

#pragma once

#include "morv/world/map_object.h"

// Thins out the spitting on the two easiest skills: flipped by every BRAINSPIT; 0 at start
// and never saved.
extern int brain_spit_toggle;

// The monsters a cube may become, by game random draw: the first draw value of each.
struct CubeMonsterChoice
{
    int first_draw;  // this and the draws up to the next entry's first_draw - 1
    const char *name;
};
constexpr int kTotalCubeMonsters = 11;
extern const CubeMonsterChoice kCubeMonsters[kTotalCubeMonsters];
// The monster name for a draw 0..255.
const char *CubeMonsterForDraw(int draw);

// A live object of the definition, picked by the cosmetic generator; null when none.
MapObject *PickBrainTarget(const MapObjectDefinition *definition);
// One explosion of the dying brain at the point, flying away from the brain.
void SpawnBrainExplosion(MapObject *brain, float x, float y, float z);

void BindBossBrainActionRoutines();
