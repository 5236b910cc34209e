// The Lua binding of the player module: the functions of the table _player, every one about
// the HUD's query player (hud_query_player). The Lua API script exposes the table as
// `player`. Without a query player (outside a level) the answers are 0, false, "" or a zero
// vector. Main thread only, inside a hook.

#pragma once

#include <lua.hpp>

int OpenLuaPlayerModule(lua_State *L);
