// The Lua binding of the object and weapon queries: the ten functions of the table
// _mapobject (exposed as `mapobject` by the Lua API script), the one function of _game, and
// the player module's query_object and query_weapon. Arguments are script numbers, saturated
// into ints where they name tags, tids, thing numbers, distances or selectors. Main thread
// only, inside a hook.

#pragma once

#include <lua.hpp>

int OpenLuaMapObjectModule(lua_State *L);
int OpenLuaGameModule(lua_State *L);
// _player.query_object (distance, whatInfo) and _player.query_weapon (distance, whatInfo,
// [secAttackInfo 0]).
int LuaQueryObject(lua_State *L);
int LuaQueryWeapon(lua_State *L);
