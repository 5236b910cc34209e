// The Lua binding of the HUD module: the 51 functions of the table _hud (drawing state,
// shapes, images, text and numbers, the automap and the world view, and the queries about
// the game, the map, images, sounds and named RTS triggers). The Lua API script exposes the
// table as `hud`. Main thread only, inside a hook.

#pragma once

#include <lua.hpp>

int OpenLuaHudModule(lua_State *L);
