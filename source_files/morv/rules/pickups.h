// Picking up items: what happens when a player's body touches a SPECIAL thing.
//
// The world's movement calls the seam PickUpItem (world/game_rules_seams.h) when a moving
// object touches a SPECIAL thing; BindPickupSeam puts PickUpItemByTouch there at start-up.
// The item's LOSE_BENEFIT list is taken, then its PICKUP_BENEFIT list given (benefits.h);
// the item goes unless it stays for the other players. Main thread only.

#pragma once

struct MapObject;

// One touch of a special item by an object (only a living, moving player takes it).
void PickUpItemByTouch(MapObject *item, MapObject *toucher);
void BindPickupSeam();
