// The script API's descriptions of map objects, of the weapons that pickups give and of
// benefit lists, as text fields chosen by a number (whatInfo), shared by every script
// binding; the Lua tables of the same facts are built from the pieces here. Every reader
// takes missing definitions and lists as empty: nothing is reported. Main thread only.

#pragma once

#include <cstdint>
#include <string>

class MapObjectDefinition;
class WeaponDefinition;
struct Benefit;
struct MapObject;

// The definition's CAST_TITLE in the current language; when that text is empty, the
// definition's name with every '_' shown as a blank.
std::string ObjectDisplayName(const MapObjectDefinition *definition);
// A weapon or attack name as scripts see it: every '_' shown as a blank.
std::string ScriptDefinitionName(const std::string &name);
// The weapon a thing gives: the first entry of its pickup list when that entry is a weapon
// benefit with a weapon; null otherwise, whatever later entries hold.
const WeaponDefinition *WeaponOfDefinition(const MapObjectDefinition *definition);
// "SCENERY", then "MONSTER", "PICKUP" or "WEAPON" as each applies (the last one wins).
const char *ObjectTypeName(const MapObject *object);

// Whole degrees of an angle (0 to 359) and of a vertical angle (-179 to 180).
int ScriptAngleDegrees(uint32_t angle);
int ScriptPitchDegrees(uint32_t vertical_angle);
// The key number of a key benefit: the highest bit of its key bits plus one; 0 for none.
int ScriptKeyNumber(int32_t key_bits);
// An ammunition benefit's amount as the object would give it: doubled on the first and the
// fifth skill, then halved for an item a monster dropped (above 1 only).
int ScriptAmmoAmount(const MapObject *object, float amount);

// The text of one benefit list, entry after entry: AMMO01=10, WEAPON=1 (which replaces the
// text gathered before it), KEY1, HEALTH01=25, ARMOUR1=100, POWERUP3, INVENTORY09=1,
// COUNTER02=5; limits give nothing. The definition's amounts, not adjusted.
std::string FormatBenefitText(const Benefit *list);
// The object's kill list when `kill`, else its pickup list.
std::string FormatBenefitList(const MapObject *object, bool kill);

// whatInfo 1 name, 2 health, 3 spawn health, 4 pickup text, 5 kill text, 6 tag, 7 tid;
// anything else "".
std::string FormatObjectInfo(const MapObject *object, int what_info);
// The definition's weapon: whatInfo 1 name, 2 90 / ZOOM_FOV ("%f"), then for the first (or,
// with `secondary`, the second) attack: 3 ammunition type + 1, 4 per shot, 5 clip size,
// 6 damage, 7 damage maximum, 8 range, 9 automatic "1" or "0". "" without a weapon, for a
// missing attack from 3 on, and for any other whatInfo.
std::string FormatWeaponInfo(const MapObjectDefinition *definition, int what_info, bool secondary);

// The game table's facts: the game's DESCRIPTION text, else its name with blanks for '_';
// "" when the level being played names no game.
std::string CurrentGameName();
