// The player and mapobject natives. The rows of the player module's read tables run through
// three natives that find their row by the running native's name; the rest are natives of
// their own. COAL's own rules: flags are 1 and 0, set_counter needs exactly two arguments,
// use_inventory its argument, query_object exactly two and query_weapon two or three.

#include "morv/script/coal_player.h"

#include <string>
#include <unordered_map>

#include "kri/message.h"
#include "morv/rts/rts_triggers.h"
#include "morv/rules/player.h"
#include "morv/script/coal_vm.h"
#include "morv/script/object_descriptions.h"
#include "morv/script/object_queries.h"
#include "morv/script/player_queries.h"
#include "morv/script/player_reads.h"
#include "morv/script/script_api.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"

namespace
{
// The natives of their own (14) and the rows of the three read tables together, so those tables
// must add up to 55. RegisterCOALPlayerNatives checks the sum.
constexpr int kPlayerNativeCount = 69;
constexpr int kMapObjectNativeCount = 5;

// The three maps are keyed by the full native name, "player." included, and point into the read
// tables without copying rows, so the tables must outlive them. RegisterRows fills them before a
// read can run.
std::unordered_map<std::string, const PlayerRead *> reads_by_native;
std::unordered_map<std::string, const IndexedPlayerRead *> indexed_reads_by_native;
std::unordered_map<std::string, const PlayerTextRead *> text_reads_by_native;

// One C++ function serves many script names, so the name of the running native is the only thing
// that tells which row is meant. A name absent from the map is a registration mistake and fails
// the assertion before the iterator is used.
template <typename Row>
const Row *RunningRow(coal::VM *vm, const std::unordered_map<std::string, const Row *> &rows)
{
    const auto found = rows.find(RunningCOALNative(vm));
    KRI_ASSERT(found != rows.end());
    return found->second;
}

void ReadRow(coal::VM *vm, int)
{
    vm->ReturnFloat(ReadQueryPlayer(*RunningRow(vm, reads_by_native)));
}
void ReadIndexedRow(coal::VM *vm, int)
{
    // The row comes from the native's name and the index from the script's first argument.
    const IndexedPlayerRead *row = RunningRow(vm, indexed_reads_by_native);
    vm->ReturnFloat(ReadQueryPlayerIndexed(*row, COALInt(vm, 0)));
}
void ReadTextRow(coal::VM *vm, int)
{
    // A temporary string lives until the end of the full statement, so the pointer stays valid
    // throughout the ReturnString call.
    vm->ReturnString(ReadQueryPlayerText(*RunningRow(vm, text_reads_by_native)).c_str());
}

// Adds one native for each row, all with the same function, and records which row each name stands
// for. The function must look in the same map that is passed here, or RunningRow will not find its
// row.
template <typename Row>
void RegisterRows(coal::VM *vm, const Row *rows, int count, coal::NativeFunction function,
                  std::unordered_map<std::string, const Row *> &by_native)
{
    for (int i = 0; i < count; i++)
    {
        const std::string name = std::string("player.") + rows[i].name;
        // Assignment replaces an earlier entry, so registering for a second VM only writes the
        // same pointers again.
        by_native[name] = &rows[i];
        vm->AddNativeFunction(name.c_str(), function);
    }
}

// ---- The player natives of their own ---------------------------------------------------

void NumPlayers(coal::VM *vm, int)
{
    vm->ReturnFloat(total_players);
}
void SetWho(coal::VM *vm, int)
{
    // The choice stays in hud_query_player for later calls, so a script sets it once before a
    // series of queries.
    hud_query_player = SelectScriptPlayer(COALInt(vm, 0), "player.set_who");
}
void GetPos(coal::VM *vm, int)
{
    const MapObject *object = QueryPlayerObject();
    // With no object the answer is 0, 0, 0, which a script cannot tell apart from an object
    // standing at the origin.
    if (object == nullptr)
        ReturnCOALVector(vm, 0, 0, 0);
    else
        ReturnCOALVector(vm, object->x, object->y, object->z);
}
void GetAngle(coal::VM *vm, int)
{
    vm->ReturnFloat(QueryPlayerAngle());
}
void GetMlook(coal::VM *vm, int)
{
    vm->ReturnFloat(QueryPlayerMlook());
}
void HasWeapon(coal::VM *vm, int)
{
    ReturnCOALFlag(vm, QueryPlayerHasWeapon(COALText(vm, 0)));
}
void HasWeaponSlot(coal::VM *vm, int)
{
    ReturnCOALFlag(vm, QueryPlayerHasWeaponSlot(COALInt(vm, 0)));
}
void WeaponState(coal::VM *vm, int)
{
    // Read into a local so that the weapon's name is taken before the state's name.
    const char *weapon = COALText(vm, 0);
    ReturnCOALFlag(vm, SetQueryPlayerWeaponState(weapon, COALText(vm, 1)));
}
void PlayFootstep(coal::VM *vm, int)
{
    ReturnCOALFlag(vm, PlayScriptFootstep(vm->AccessParamString(0)));
}
// Exactly two arguments, both given.
void SetCounter(coal::VM *vm, int argument_count)
{
    // The count alone is not enough: an argument can be counted and still not be present, so both
    // positions are tested too.
    if (argument_count != 2 || !IsCOALArgumentPresent(vm, 0) || !IsCOALArgumentPresent(vm, 1))
        StopCOALNative(vm, "player.set_counter: wrong number of arguments given\n");
    const int counter = COALInt(vm, 0);
    const int value = COALInt(vm, 1);
    // Without a chosen player the call does nothing, but its arguments have been checked and read
    // all the same.
    if (hud_query_player != nullptr)
        ScriptSetCounter(hud_query_player, counter, value);
}
void UseInventory(coal::VM *vm, int)
{
    // Tested before reading, so that a missing number is reported by this native's own message.
    if (!IsCOALArgumentPresent(vm, 0))
        StopCOALNative(vm, "player.use_inventory: can't parse inventory number!\n");
    UseQueryPlayerInventory(COALInt(vm, 0));
}
void RtsEnableTagged(coal::VM *vm, int)
{
    const char *tag = COALText(vm, 0);
    // An empty tag changes nothing; otherwise false clears the disabled state, as in the hud
    // module's native.
    if (tag[0] != 0)
        RtsSetTaggedDisabledByName(tag, false);
}
void QueryObject(coal::VM *vm, int argument_count)
{
    if (argument_count != 2)
        StopCOALNative(vm, "player.query_object: wrong number of arguments given\n");
    // The second argument is tested before the first, so with neither present the message speaks
    // of WhatInfo. QueryWeapon tests them the other way round.
    if (!IsCOALArgumentPresent(vm, 1))
        StopCOALNative(vm, "player.query_object: can't parse WhatInfo!\n");
    if (!IsCOALArgumentPresent(vm, 0))
        StopCOALNative(vm, "player.query_object: can't parse MaxDistance!\n");
    const int distance = COALInt(vm, 0);
    const int what_info = COALInt(vm, 1);
    // Must come before the query, which relies on nothing but this test for the range of what_info
    // here.
    CheckObjectQueryWhatInfo(what_info);
    vm->ReturnString(QueryObjectAhead(distance, what_info).c_str());
}
void QueryWeapon(coal::VM *vm, int)
{
    if (!IsCOALArgumentPresent(vm, 0))
        StopCOALNative(vm, "player.query_weapon: can't parse MaxDistance!\n");
    if (!IsCOALArgumentPresent(vm, 1))
        StopCOALNative(vm, "player.query_weapon: can't parse WhatInfo!\n");
    const int distance = COALInt(vm, 0);
    const int what_info = COALInt(vm, 1);
    // The third argument is optional and counts as 0 when left out; it is checked together with
    // what_info before the query runs.
    const int sec_attack_info = COALOptionalInt(vm, 2, 0);
    CheckWeaponQueryArguments(what_info, sec_attack_info);
    vm->ReturnString(QueryWeaponAhead(distance, what_info, sec_attack_info).c_str());
}

const COALNativeEntry kPlayerNatives[] = {
    {"player.num_players", NumPlayers},
    {"player.set_who", SetWho},
    {"player.get_pos", GetPos},
    {"player.get_angle", GetAngle},
    {"player.get_mlook", GetMlook},
    {"player.has_weapon", HasWeapon},
    {"player.has_weapon_slot", HasWeaponSlot},
    {"player.weapon_state", WeaponState},
    {"player.play_footstep", PlayFootstep},
    {"player.set_counter", SetCounter},
    {"player.use_inventory", UseInventory},
    {"player.rts_enable_tagged", RtsEnableTagged},
    {"player.query_object", QueryObject},
    {"player.query_weapon", QueryWeapon},
};
constexpr int kOwnPlayerNativeCount = sizeof(kPlayerNatives) / sizeof(kPlayerNatives[0]);

// ---- mapobject ------------------------------------------------------------------------

void QueryByKey(coal::VM *vm, int argument_count, const std::multimap<int, MapObject *> &index,
                const char *name)
{
    if (argument_count != 2)
        StopCOALNative(vm, "mapobject.%s: wrong number of arguments given\n", name);
    // Several things can share a key in the multimap, but only the one FirstObjectWithKey picks is
    // described.
    const int key = COALInt(vm, 0);
    // No range test here: a whatInfo outside 1..7 describes nothing.
    vm->ReturnString(FormatObjectInfo(FirstObjectWithKey(index, key), COALInt(vm, 1)).c_str());
}
void QueryTagged(coal::VM *vm, int argument_count)
{
    QueryByKey(vm, argument_count, map_objects_by_tag, "query_tagged");
}
void QueryTid(coal::VM *vm, int argument_count)
{
    QueryByKey(vm, argument_count, map_objects_by_tid, "query_tid");
}
void Count(coal::VM *vm, int)
{
    // No argument count is tested here, only that the first argument is present.
    if (!IsCOALArgumentPresent(vm, 0))
        StopCOALNative(vm, "mapobjects.count: can't parse thing id/type!\n");
    vm->ReturnFloat(CountLiveObjectsOfNumber(COALInt(vm, 0)));
}
void RenderViewByKey(coal::VM *vm, const std::multimap<int, MapObject *> &index)
{
    const float x = static_cast<float>(COALNumber(vm, 0));
    const float y = static_cast<float>(COALNumber(vm, 1));
    const float w = static_cast<float>(COALNumber(vm, 2));
    const float h = static_cast<float>(COALNumber(vm, 3));
    // The key follows the four numbers of the rectangle, at position 4. DrawObjectView receives
    // the result of the lookup as it is, and its answer becomes the script's flag.
    MapObject *object = FirstObjectWithKey(index, COALInt(vm, 4));
    ReturnCOALFlag(vm, DrawObjectView(x, y, w, h, object));
}
void RenderViewTag(coal::VM *vm, int)
{
    RenderViewByKey(vm, map_objects_by_tag);
}
void RenderViewTid(coal::VM *vm, int)
{
    RenderViewByKey(vm, map_objects_by_tid);
}

const COALNativeEntry kMapObjectNatives[] = {
    {"mapobject.query_tagged", QueryTagged},
    {"mapobject.query_tid", QueryTid},
    {"mapobject.count", Count},
    {"mapobject.render_view_tag", RenderViewTag},
    {"mapobject.render_view_tid", RenderViewTid},
};
static_assert(sizeof(kMapObjectNatives) / sizeof(kMapObjectNatives[0]) == kMapObjectNativeCount,
              "the mapobject module has 5 natives");
}  // namespace

void RegisterCOALPlayerNatives(coal::VM *vm)
{
    // Runs before anything is registered, so a row added to a read table without raising the total
    // is caught at start-up in builds where the assertion is active.
    KRI_ASSERT(kOwnPlayerNativeCount + kPlayerReadCount + kIndexedPlayerReadCount +
                   kPlayerTextReadCount ==
               kPlayerNativeCount);
    RegisterCOALNatives(vm, kPlayerNatives, kOwnPlayerNativeCount);
    // Each table goes with its own native and its own map. Passing ReadRow for another table would
    // make it search the wrong map and fail in RunningRow.
    RegisterRows(vm, kPlayerReads, kPlayerReadCount, ReadRow, reads_by_native);
    RegisterRows(vm, kIndexedPlayerReads, kIndexedPlayerReadCount, ReadIndexedRow,
                 indexed_reads_by_native);
    RegisterRows(vm, kPlayerTextReads, kPlayerTextReadCount, ReadTextRow, text_reads_by_native);
    RegisterCOALNatives(vm, kMapObjectNatives, kMapObjectNativeCount);
}
