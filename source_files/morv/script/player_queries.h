// The engine side of the player module: the answers about one player that need more than a
// field read, shared by every script binding. Each takes the player asked about (the HUD's
// query player); the range checks are fatal with the function's script name. Main thread
// only.

#pragma once

#include <string>

struct Player;

// Health truncated, except that 0 < h < 1 gives 1 and 99 < h < 100 gives 99.
int ScriptHealth(float health);
// Rounded up below 98, else down.
int ScriptArmour(float armour);
// 0 below 1 air, else air x 100 / the lung capacity clamped to 0..100; 100 for a thing
// without a positive lung capacity.
float ScriptAirInLungs(const Player *player);
// The ready weapon's ammunition as the HUD shows it (see the player module).
int ScriptMainAmmo(const Player *player);
// "change", "none" or the ready weapon's name.
std::string ScriptCurrentWeapon(const Player *player);
bool ScriptHasWeapon(const Player *player, const char *name);
// "", "self", "other", "friend" or "enemy".
const char *ScriptHurtBy(const Player *player);
std::string ScriptHurtMonster(const Player *player);
int ScriptHurtDirection(const Player *player);  // -1 left, 1 right, 0 else
float ScriptHurtAngle(const Player *player);
bool ScriptOnGround(const Player *player);
// player.set_counter: fatal for a bad number, a negative value or one above the counter's max.
void ScriptSetCounter(Player *player, int counter, int value);
// player.weapon_state: false when a change is pending, nothing is ready or the weapon is not
// owned; an unknown weapon or label is fatal.
bool ScriptWeaponState(Player *player, const char *weapon_name, const char *label);
// A 1-based index checked against 1..count, returned 0-based: fatal "<function>: bad <what>:
// %d" (what: "ammo number", "armor index", ...).
int CheckScriptIndex(int index, int count, const char *function_name, const char *what);
