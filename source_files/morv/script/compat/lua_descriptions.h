// The Lua tables of the script API's descriptions: the object info table (also the one
// argument CallLuaGlobalHook hands a global function with a map object), the benefits table
// inside it, the weapon info table of a pickup and the game table. Each pushes one new table
// (or, for the benefits, adds a field to the table on top of the stack). Main thread only.

#pragma once

#include <lua.hpp>

class MapObjectDefinition;
struct MapObject;

// name, tag, tid, type, current_health, spawn_health, x, y, z, angle, mlook, radius and,
// when its list is not empty, benefits (kill benefits for a monster, else pickup benefits).
void PushObjectInfoTable(lua_State *L, const MapObject *object);
// Adds "benefits" to the table on top of the stack: 1..n entries {name, type, amount, limit}
// in list order; nothing for an empty list.
void PushBenefitsTable(lua_State *L, const MapObject *object, bool kill);
// name, zoom_factor, shared_clip and (with a first attack) attacks 0..2 of the definition's
// weapon; the definition must have one (WeaponOfDefinition).
void PushWeaponInfoTable(lua_State *L, const MapObjectDefinition *definition);
// name, mode ("sp", "coop" or "dm") and skill.
void PushGameInfoTable(lua_State *L);
