// The RTS actions on map objects, players and weapons: spawning things, hurting and healing
// players and monsters, benefits, sending things to states, replacing thing types, waiting
// for monsters to die, the teleport to the start and the weapon actions.
//
// Every routine takes the live trigger and its state's parameter record. "Players in the
// area" are the players whose bodies are inside the trigger's area, whether they fired it or
// not; the weapon actions work on the console player. Main thread, inside the game tic.

#pragma once

class MapObjectDefinition;
struct MapObject;
struct RtsParameters;
struct rad_trigger_t;

void RtsActionSpawnThing(rad_trigger_t *trigger, RtsParameters *parameters);
void RtsActionDamagePlayer(rad_trigger_t *trigger, RtsParameters *parameters);
void RtsActionHealPlayer(rad_trigger_t *trigger, RtsParameters *parameters);
void RtsActionGiveArmour(rad_trigger_t *trigger, RtsParameters *parameters);
void RtsActionBenefit(rad_trigger_t *trigger, RtsParameters *parameters);
void RtsActionDamageMonsters(rad_trigger_t *trigger, RtsParameters *parameters);
void RtsActionThingEvent(rad_trigger_t *trigger, RtsParameters *parameters);
void RtsActionReplaceThing(rad_trigger_t *trigger, RtsParameters *parameters);
void RtsActionWaitUntilDead(rad_trigger_t *trigger, RtsParameters *parameters);
void RtsActionTeleportToStart(rad_trigger_t *trigger, RtsParameters *parameters);
void RtsActionSwitchWeapon(rad_trigger_t *trigger, RtsParameters *parameters);
void RtsActionReplaceWeapon(rad_trigger_t *trigger, RtsParameters *parameters);
void RtsActionWeaponEvent(rad_trigger_t *trigger, RtsParameters *parameters);

// Disarms the WAIT_UNTIL_DEAD states of the map's scripts (map names compared without
// regard to case): their tags become 0 and their names go, so they wait for ever.
void RtsResetMapWaitUntilDead(const char *map_name);

// REPLACE_THING for one object: the new definition's size, speed, flags, looks and spawn
// health, then its IDLE state (fatal when it has none).
void RtsReplaceThingType(MapObject *mo, const MapObjectDefinition *definition);
