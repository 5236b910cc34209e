// All thing definitions, their lookups, and the link pass that runs once every DDF source is
// read.
//
// mapobject_definitions keeps its records in the order they were last defined: a new entry
// is appended, a replaced or extended one moved to the end (the record itself never moves, so
// pointers to it stay valid). Lookups by name, cast order, player and key walk it from the
// newest entry; lookups by editor number go through a 211-slot cache first. The things that
// attack entries define inline live in a second list that only the attacks' link pass
// searches. The container owns every record of both lists.
//
// The link pass (DDFMobjCleanUp, run by DDFFinishAll) turns the thing names entries hold into
// pointers; a name no entry has is fatal ("Unknown thing type: %s\n") unless ddf_lax is on,
// when it gives the default thing.

#pragma once

#include <cstdint>
#include <vector>

#include "ddf/benefit.h"
#include "ddf/thing_definition.h"

class MapObjectDefinitionContainer
{
public:
    MapObjectDefinitionContainer();
    ~MapObjectDefinitionContainer();
    MapObjectDefinitionContainer(const MapObjectDefinitionContainer &) = delete;
    MapObjectDefinitionContainer &operator=(const MapObjectDefinitionContainer &) = delete;

    // The newest entry of that name (DDFLooseCompare). Not found: the default thing with
    // ddf_lax, else null when quiet, else fatal. A null name is not found.
    MapObjectDefinition *FindByName(const char *name, bool quiet = false);
    // 0 gives the default thing; otherwise the newest entry of that number, or null.
    MapObjectDefinition *FindByNumber(int32_t number);
    // The member of that cast order, else the next above it, else the lowest (the cast
    // wraps around); null when no entry has a cast order.
    MapObjectDefinition *FindCastMember(int32_t cast_order);
    // The newest entry for the player number; fatal when none.
    MapObjectDefinition *FindPlayer(int32_t player_number);
    // The newest entry whose pickup benefits give exactly these key bits; null (with a
    // warning) when none.
    MapObjectDefinition *FindKey(int32_t key);
    // True when the entry at the index is now the last.
    bool MoveToEnd(int index);

    void Append(MapObjectDefinition *definition);  // takes ownership
    void DeleteAll();  // every entry of the main list (the attack things stay)
    int Size() const { return static_cast<int>(definitions_.size()); }
    MapObjectDefinition *At(int index) const { return definitions_[index]; }
    // The first entry whose name matches, or null, and its index.
    MapObjectDefinition *FindFirstByName(const char *name, int *index = nullptr) const;

    // Things defined inline by attacks ("atk:NAME", number -7777); owned here.
    std::vector<MapObjectDefinition *> attack_things_;

private:
    static constexpr int kNumberCacheSize = 211;

    std::vector<MapObjectDefinition *> definitions_;
    MapObjectDefinition *number_cache_[kNumberCacheSize];
};

extern MapObjectDefinitionContainer mapobject_definitions;

// The link pass.
void DDFMobjCleanUp();

// What the weapons kind knows for the pickup-ammo replacement of converted patches: the
// ammunition benefit stored for a weapon (null when none) and the weapon's first ammunition
// type. Registered by the weapons kind; without it the replacement is skipped.
using DDFPickupAmmoReplacement = const Benefit *(*)(const WeaponDefinition *weapon,
                                                    int32_t *first_ammo);
void DDFSetPickupAmmoReplacement(DDFPickupAmmoReplacement lookup);
