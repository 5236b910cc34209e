// The weapon state machine: the four weapon sprites of a player and the rules that drive
// them.
//
// Each tic the player think calls MovePlayerSprites, which counts down and advances the
// sprites through the weapon's states; the states' action routines (weapon_actions.h) call
// back into the operations here to raise, lower, fire and reload. This module also chooses
// which weapon comes up (by priority, by weapon key, by cycling, after a pickup or when out
// of ammunition) and keeps the clips. Sprite position 0 is the weapon, 1 its flash, 2 the
// crosshair and 3 a spare sprite that is reset with the others and never started.
//
// Attack indexes k are 0..3 (attacks 1 to 4). With SHARED_CLIP every attack draws on attack
// 1's clip, ammunition type, AMMOPERSHOT, CLIPSIZE and SPECIAL (its clip index is 0).
// Main thread only.

#pragma once

#include <cstdint>

#include "ddf/weapon.h"

class AttackDefinition;

struct MapObject;
struct Player;
struct playerweapon_t;
struct SoundEffect;

constexpr float kWeaponLoweredOffset = 96.0f;  // sy of a fully lowered weapon
constexpr float kWeaponRaiseSpeed = 6.0f;      // sy change a tic while raising or lowering
constexpr int kMaximumWeaponStateChanges = 64;  // zero-tic states entered in one tic
constexpr int kPickupGrinTics = 70;

// The ammo type argument of ChooseBestWeapon meaning "any".
constexpr int kAnyAmmoType = -2;

// Sprite control. State 0 turns a sprite off.
void SetPlayerSprite(Player *player, int position, int state, const WeaponDefinition *weapon);
// A sprite that is off enters the state now; otherwise it is entered on the next sprite tic.
void SetPlayerSpriteDeferred(Player *player, int position, int state);
void MovePlayerSprites(Player *player);
void SetupPlayerSprites(Player *player);

// Weapon choice.
void BringUpWeapon(Player *player);
void LowerWeapon(Player *player);
void ChooseBestWeapon(Player *player, int minimum_priority, int ammo_type, bool allow_dangerous);
void SelectBestWeapon(Player *player, bool allow_dangerous);
void SelectWeaponByKey(Player *player, int key);
void CycleWeapon(Player *player, int direction);  // +1 or -1
// After a pickup: slot >= 0 for a new weapon, else ammo_type names the ammunition gained.
void CheckWeaponSwitch(Player *player, int slot, int ammo_type);
// 100 x (K + P) + slot: the higher, the better the weapon.
int WeaponOrderKey(const Player *player, int slot);

// Ammunition and clips.
int WeaponClipIndex(const WeaponDefinition *weapon, int attack);
bool WeaponCanFire(const Player *player, int slot, int attack, bool ignore_ammo);
bool WeaponCanReload(const Player *player, int slot, int attack, bool allow_partial);
// True when the attack's clip (or, without a clip, the ammunition) holds less than a shot.
bool IsWeaponAttackShort(const Player *player, int slot, int attack);
void ReloadWeapon(Player *player, int attack);
void HandleOutOfAmmo(Player *player, int attack, bool trigger_reload);
// ammo_type kAnyAmmoType fills every clip from the player's ammunition; otherwise the clips
// of that type are filled from *quantity, which goes down by what they took. True when any
// clip was filled.
bool FillClipsFromAmmo(Player *player, int slot, int ammo_type, int *quantity);
void FillWeaponClips(Player *player, int slot);
void ClampWeaponClips(Player *player, int slot);

// Firing and motion.
void FireWeapon(MapObject *body, int attack);
// Takes a shot's ammunition from the attack's clip (or, without a clip, its ammunition);
// false, taking nothing, when there is not enough.
bool SpendWeaponShot(Player *player, int attack);
// What follows a shot once its ammunition is spent: the attack, the kick, the sounds, the
// body's attack state, the weapon's FLASH (when flash_from_weapon) and the noise.
void FinishWeaponShot(MapObject *body, const AttackDefinition *attack_definition, int attack,
                      bool flash_from_weapon);
void WeaponBob(Player *player, const WeaponDefinition *weapon);

// The routines of the READY (and EMPTY), RAISE and LOWER keywords.
void WeaponReadyAction(MapObject *body);
void WeaponRaiseAction(MapObject *body);
void WeaponLowerAction(MapObject *body);

// The button of an attack in the tic command, and whether it is pressed.
bool IsAttackButtonPressed(const Player *player, int attack);
// The ready weapon's definition; null when nothing is ready.
const WeaponDefinition *ReadyWeaponDefinition(const Player *player);
// Starts a weapon sound on the body: kCategoryLocalWeapon for the console player, else
// kCategoryOtherPlayer.
void StartWeaponSound(const Player *player, const SoundEffect *sound, int flags = 0);
// Puts the crosshair sprite in the weapon's CROSSHAIR state, deferred (now when it is off).
void ShowCrosshair(Player *player, const WeaponDefinition *weapon);
// The weapon sprite to READY (off when none) and the crosshair with it.
void ReturnWeaponToReady(Player *player, const WeaponDefinition *weapon);
