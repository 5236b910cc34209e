// A player's weapon slots: giving and taking weapons.
//
// AddWeapon puts a weapon into the first empty slot of the 64, refusing one the player owns
// or has an upgrade of; a weapon that UPGRADES an owned one takes its place (the old slot is
// lowered first when it is in hand) and inherits its weapon-key choices. RemoveWeapon takes
// the first owned slot of a weapon away. Both keep available_weapons_ equal to a recount
// and log the slot to the debug file. Pickups, cheats, trigger scripts and the starting
// equipment call them. Main thread only.

#pragma once

class WeaponDefinition;
struct Player;
struct playerweapon_t;

// The clip of attack 0..3 of a slot.
int &ClipOfAttack(playerweapon_t &slot, int attack);
int ClipOfAttack(const playerweapon_t &slot, int attack);

// True when the weapon can be shown: it has an UP state and sprites to draw.
bool WeaponHasSprites(const WeaponDefinition *weapon);

// False, changing nothing, when the weapon has no sprites (with a warning), is owned, is
// outclassed by an owned upgrade or finds no empty slot; slot_out (when given) receives the
// slot otherwise.
bool AddWeapon(Player *player, const WeaponDefinition *weapon, int *slot_out);
// False when no owned slot holds the weapon.
bool RemoveWeapon(Player *player, const WeaponDefinition *weapon);
