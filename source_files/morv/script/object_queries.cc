// The script API's searches for map objects.

#include "morv/script/object_queries.h"

#include <algorithm>
#include <cmath>

#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/rules/player.h"
#include "morv/screens/hud_draw.h"
#include "morv/script/object_descriptions.h"
#include "morv/script/script_api.h"
#include "morv/world/aiming.h"
#include "morv/world/blockmap.h"
#include "morv/world/map_object.h"

namespace
{
// Finds map objects for scripts: by aim from the query player, by key in a multimap, by distance
// through the block walk, or by editor number along the object list. The two Query functions join
// the aimed search to the Format functions of the descriptions. They don't check their numbers
// themselves, so a binding has to call the matching Check function first. Results are plain
// pointers, which neither own the objects nor keep them alive.
constexpr int kKeepViewInsideRectangle = 1;

// Far beyond any map: a box edge past it overlaps the same objects, and the block walk
// turns every edge into a whole block number safely.
constexpr float kFarthestBoxEdge = 1.0e8f;

float ClampBoxEdge(float edge)
{
    // With this argument order std::min returns its first argument when the edge is NaN, so
    // infinity minus infinity becomes the far edge and no NaN reaches the block walk.
    return std::max(-kFarthestBoxEdge, std::min(kFarthestBoxEdge, edge));
}

bool AddObjectInRadius(MapObject *object, void *data)
{
    static_cast<std::vector<MapObject *> *>(data)->push_back(object);
    return true;  // never stops the walk
}
}  // namespace

MapObject *FindObjectAheadOfQueryPlayer(int distance)
{
    MapObject *searcher = QueryPlayerObject();
    if (searcher == nullptr)
        return nullptr;
    return FindObjectAhead(searcher, searcher->angle, static_cast<float>(distance));
}

MapObject *FirstObjectWithKey(const std::multimap<int, MapObject *> &index, int key)
{
    // lower_bound stops at the first key not below the one asked for: a search for 5 among 3 and 7
    // lands on 7, so the key must still be compared.
    const auto entry = index.lower_bound(key);
    if (entry == index.end() || entry->first != key)
        return nullptr;
    return entry->second;
}

std::vector<MapObject *> ObjectsWithKey(const std::multimap<int, MapObject *> &index, int key)
{
    std::vector<MapObject *> objects;
    const auto range = index.equal_range(key);
    for (auto entry = range.first; entry != range.second; ++entry)
        objects.push_back(entry->second);
    return objects;
}

std::vector<MapObject *> GatherObjectsInRadius(float x, float y, float radius)
{
    std::vector<MapObject *> objects;
    // A script's numbers may be anything; NaN overlaps nothing.
    if (std::isnan(x) || std::isnan(y) || std::isnan(radius))
        return objects;
    ForEachThingInBox(ClampBoxEdge(x - radius), ClampBoxEdge(y - radius), ClampBoxEdge(x + radius),
                      ClampBoxEdge(y + radius), AddObjectInRadius, &objects);
    return objects;
}

int CountLiveObjectsOfNumber(int number)
{
    int count = 0;
    // Objects marked as removed are skipped even while they are still linked in the list, and so
    // are those with no health left.
    for (const MapObject *object = map_object_list_head; object != nullptr; object = object->next_)
        if (!object->IsRemoved() && object->info_ != nullptr && object->info_->number_ == number &&
            object->health > 0)
            count++;
    return count;
}

bool DrawObjectView(float x, float y, float w, float h, MapObject *object)
{
    if (object == nullptr)
        return false;
    DrawWorldView(x, y, w, h, object, kKeepViewInsideRectangle);
    return true;
}

void CheckObjectQueryWhatInfo(int what_info)
{
    if (what_info < 1 || what_info > 7)
        StopScriptArgument("player.query_object: bad whatInfo number: %d\n", what_info);
}

void CheckWeaponQueryArguments(int what_info, int sec_attack_info)
{
    if (what_info < 1 || what_info > 9)
        StopScriptArgument("player.query_weapon: bad whatInfo number: %d\n", what_info);
    if (sec_attack_info < 0 || sec_attack_info > 1)
        StopScriptArgument("player.query_weapon: bad secAttackInfo number: %d\n", sec_attack_info);
}

std::string QueryObjectAhead(int distance, int what_info)
{
    return FormatObjectInfo(FindObjectAheadOfQueryPlayer(distance), what_info);
}

std::string QueryWeaponAhead(int distance, int what_info, int sec_attack_info)
{
    // The null test is needed because info_ is read from the object; QueryObjectAhead can pass
    // null on, as FormatObjectInfo accepts it.
    const MapObject *object = FindObjectAheadOfQueryPlayer(distance);
    if (object == nullptr)
        return "";
    return FormatWeaponInfo(object->info_, what_info, sec_attack_info == 1);
}
