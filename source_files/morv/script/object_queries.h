// The script API's searches for map objects: what the HUD's query player looks at, the
// objects under a tag or a tid, those around a point, how many of a kind live, and the view
// of one object drawn into a rectangle of the HUD. Shared by every script binding, with the
// range checks of the player module's two queries (fatal, with the functions' script names).
// The searches keep no state; each reads the indexes and the live list as they stand. Main
// thread only.

#pragma once

#include <map>
#include <string>
#include <vector>

class MapObjectDefinition;
struct MapObject;

// The nearest object in the query player's line of fire within the distance; null without
// a query player, its object, or anything there.
MapObject *FindObjectAheadOfQueryPlayer(int distance);

// The first object entered under the key (null when none), and all of them in index order.
MapObject *FirstObjectWithKey(const std::multimap<int, MapObject *> &index, int key);
std::vector<MapObject *> ObjectsWithKey(const std::multimap<int, MapObject *> &index, int key);
// Every object whose radius square overlaps the square of that half-width around the point,
// in the blockmap walk's order. Gathered whole before the caller builds anything from them.
std::vector<MapObject *> GatherObjectsInRadius(float x, float y, float radius);
// Live objects (health above 0) of that editor number.
int CountLiveObjectsOfNumber(int number);
// The object's view into the rectangle of the 320x200 frame, kept inside it; false (nothing
// drawn) without an object.
bool DrawObjectView(float x, float y, float w, float h, MapObject *object);

// player.query_object's and player.query_weapon's checks: fatal for whatInfo outside 1..7
// (1..9 for weapons), then for secAttackInfo other than 0 or 1.
void CheckObjectQueryWhatInfo(int what_info);
void CheckWeaponQueryArguments(int what_info, int sec_attack_info);
// The texts of the object ahead (FormatObjectInfo) and of its weapon (FormatWeaponInfo);
// "" when nothing is there. The arguments must have passed the checks above.
std::string QueryObjectAhead(int distance, int what_info);
std::string QueryWeaponAhead(int distance, int what_info, int sec_attack_info);
