// The thing actions that change what a thing does next or what it is: conditional jumps to
// labelled states, turning into another thing type and back, spawning other things, and
// setting or clearing flags with the block and subsector chains kept right.
//
// A jump never switches state at once: it makes the state's jump state the object's next
// state, and the current state's tics run out first. The routines are bound to their slots
// by BindThingActionRoutines (thing_actions.h). Main thread only.

#pragma once

struct MapObject;

// Jumps.
void DoJump(MapObject *actor);
void DoJumpLiquid(MapObject *actor);
void DoJumpSky(MapObject *actor);
void DoDehHealthJump(MapObject *actor);
void DoDehTargetCloserJump(MapObject *actor);
void DoDehTracerCloserJump(MapObject *actor);
void DoDehTargetSightJump(MapObject *actor);
void DoDehTracerSightJump(MapObject *actor);
void DoDehFlagJump(MapObject *actor);

// Transformations.
void DoBecome(MapObject *actor);
void DoUnbecome(MapObject *actor);
void DoMorph(MapObject *actor);
void DoUnmorph(MapObject *actor);

// Spawning.
void DoSpawn(MapObject *actor);
void DoDropItem(MapObject *actor);
void DoDehSpawnObject(MapObject *actor);

// Flags.
void DoDehAddFlags(MapObject *actor);
void DoDehRemoveFlags(MapObject *actor);
