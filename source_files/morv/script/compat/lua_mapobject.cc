// The Lua binding of the object and weapon queries.

#include "morv/script/compat/lua_mapobject.h"

#include <string>
#include <vector>

#include "morv/script/compat/lua_compat.h"
#include "morv/script/compat/lua_descriptions.h"
#include "morv/script/object_descriptions.h"
#include "morv/script/object_queries.h"
#include "morv/world/map_object.h"

namespace
{
// Answers script questions about map objects and weapons, found by tag, by tid, within a radius or
// ahead of the query player. The bindings read their arguments first, run the search, and then
// push text or description tables. The tag and tid variants share one helper each and differ only
// in the index they pass. Two functions at the end are left out of this file's tables, because the
// player module registers them.
float CheckFloat(lua_State *L, int argument)
{
    return static_cast<float>(luaL_checknumber(L, argument));
}

int PushText(lua_State *L, const std::string &text)
{
    lua_pushstring(L, text.c_str());
    return 1;
}

// keys 1..n of object info tables, or "" for no objects when `empty_as_text`.
int PushObjectList(lua_State *L, const std::vector<MapObject *> &objects, bool empty_as_text)
{
    // With the flag set, no objects gives an empty text, so the script must check the result's
    // type before indexing it. Without it the script gets an empty table, whose length is 0.
    if (objects.empty() && empty_as_text)
        return PushText(L, "");
    // The size is only a hint that reserves room for the entries.
    lua_createtable(L, 0, static_cast<int>(objects.size()));
    int key = 1;
    for (const MapObject *object : objects)
    {
        lua_pushnumber(L, key++);
        PushObjectInfoTable(L, object);
        // At this point the stack holds table, key and info table, so the list is at -3. The call
        // pops the key and value, leaving the list on top for the next round; this relies on
        // PushObjectInfoTable pushing exactly one value.
        lua_settable(L, -3);
    }
    return 1;
}

int QueryByKey(lua_State *L, const std::multimap<int, MapObject *> &index)
{
    const int key = CheckLuaInt(L, 1);
    const int what_info = CheckLuaInt(L, 2);
    // No range test here: a whatInfo outside 1..7 describes nothing.
    return PushText(L, FormatObjectInfo(FirstObjectWithKey(index, key), what_info));
}

int InfoByKey(lua_State *L, const std::multimap<int, MapObject *> &index)
{
    return PushObjectList(L, ObjectsWithKey(index, CheckLuaInt(L, 1)), true);
}

int RenderViewByKey(lua_State *L, const std::multimap<int, MapObject *> &index)
{
    const float x = CheckFloat(L, 1), y = CheckFloat(L, 2);
    const float w = CheckFloat(L, 3), h = CheckFloat(L, 4);
    // The tag or tid comes fifth, after the rectangle, unlike in the other lookups by key, where
    // it is the first argument.
    MapObject *object = FirstObjectWithKey(index, CheckLuaInt(L, 5));
    lua_pushboolean(L, DrawObjectView(x, y, w, h, object));
    return 1;
}

int QueryTagged(lua_State *L)
{
    return QueryByKey(L, map_objects_by_tag);
}
int QueryTid(lua_State *L)
{
    return QueryByKey(L, map_objects_by_tid);
}
int TaggedInfo(lua_State *L)
{
    return InfoByKey(L, map_objects_by_tag);
}
int TidInfo(lua_State *L)
{
    return InfoByKey(L, map_objects_by_tid);
}

int ObjectsInRadius(lua_State *L)
{
    const float x = CheckFloat(L, 1), y = CheckFloat(L, 2);
    const float radius = CheckFloat(L, 3);
    // Gathered before any table is made: a collection (and a script's finalizer that asks
    // again) cannot then run in the middle of the blockmap walk.
    return PushObjectList(L, GatherObjectsInRadius(x, y, radius), false);
}

int ObjectInfo(lua_State *L)
{
    const MapObject *object = FindObjectAheadOfQueryPlayer(CheckLuaInt(L, 1));
    // An empty text stands for no object, and it counts as true in a Lua condition. Scripts have
    // to compare with "" or check the type.
    if (object == nullptr)
        return PushText(L, "");
    PushObjectInfoTable(L, object);
    return 1;
}

int WeaponInfo(lua_State *L)
{
    const MapObject *object = FindObjectAheadOfQueryPlayer(CheckLuaInt(L, 1));
    // The null test has to come first, since the second test reads the object. The weapon test
    // keeps the rule of PushWeaponInfoTable that the definition has a weapon.
    if (object == nullptr || WeaponOfDefinition(object->info_) == nullptr)
        return PushText(L, "");
    PushWeaponInfoTable(L, object->info_);
    return 1;
}

int Count(lua_State *L)
{
    lua_pushinteger(L, CountLiveObjectsOfNumber(CheckLuaInt(L, 1)));
    return 1;
}

int RenderViewTag(lua_State *L)
{
    return RenderViewByKey(L, map_objects_by_tag);
}
int RenderViewTid(lua_State *L)
{
    return RenderViewByKey(L, map_objects_by_tid);
}

const luaL_Reg kMapObjectFunctions[] = {
    {"query_tagged", QueryTagged},
    {"query_tid", QueryTid},
    {"tagged_info", TaggedInfo},
    {"tid_info", TidInfo},
    {"objects_in_radius", ObjectsInRadius},
    {"object_info", ObjectInfo},
    {"weapon_info", WeaponInfo},
    {"count", Count},
    {"render_view_tag", RenderViewTag},
    {"render_view_tid", RenderViewTid},
    {nullptr, nullptr},
};
constexpr int kMapObjectFunctionCount =
    sizeof(kMapObjectFunctions) / sizeof(kMapObjectFunctions[0]) - 1;
static_assert(kMapObjectFunctionCount == 10, "the mapobject module has 10 functions");

int GameInfo(lua_State *L)
{
    PushGameInfoTable(L);
    return 1;
}

// The count for this table is the literal 1 in OpenLuaGameModule, so a further entry needs that
// number raised too.
const luaL_Reg kGameFunctions[] = {{"info", GameInfo}, {nullptr, nullptr}};
}  // namespace

int OpenLuaMapObjectModule(lua_State *L)
{
    CreateLuaModuleTable(L, kMapObjectFunctions, kMapObjectFunctionCount);
    return 1;
}

int OpenLuaGameModule(lua_State *L)
{
    CreateLuaModuleTable(L, kGameFunctions, 1);
    return 1;
}

int LuaQueryObject(lua_State *L)
{
    const int distance = CheckLuaInt(L, 1);
    const int what_info = CheckLuaInt(L, 2);
    // The selector is checked before the search, unlike in QueryByKey, which accepts a number
    // outside the range.
    CheckObjectQueryWhatInfo(what_info);
    return PushText(L, QueryObjectAhead(distance, what_info));
}

int LuaQueryWeapon(lua_State *L)
{
    const int distance = CheckLuaInt(L, 1);
    const int what_info = CheckLuaInt(L, 2);
    // The third argument may be left out and is then 0. It is checked together with what_info
    // before the query runs.
    const int sec_attack_info = OptionalLuaInt(L, 3, 0);
    CheckWeaponQueryArguments(what_info, sec_attack_info);
    return PushText(L, QueryWeaponAhead(distance, what_info, sec_attack_info));
}
