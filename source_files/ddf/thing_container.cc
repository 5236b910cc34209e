// The thing container, its lookups and the things' link pass.

#include "ddf/thing_container.h"

#include <algorithm>

#include "ddf/command_table.h"
#include "ddf/reader.h"
#include "ddf/sub_records.h"
#include "ddf/thing_reader.h"
#include "kri/message.h"
#include "kri/string_utilities.h"

// Owns the thing definitions, finds them by several keys and, in the link pass, turns the names
// they hold into pointers. Most lookups walk the list backwards so that the latest definition of a
// name or number wins. The link pass needs the complete list, because an entry may name one that
// was defined after it. References outside that pass are resolved on first use through the same
// name lookup.
MapObjectDefinitionContainer mapobject_definitions;

namespace
{
DDFPickupAmmoReplacement pickup_ammo_replacement = nullptr;

// Not quiet, so an unknown name gives the default thing under lax errors and is otherwise fatal;
// callers test for an empty name first.
const MapObjectDefinition *LinkName(const std::string &name)
{
    return mapobject_definitions.FindByName(name.c_str(), false);
}

// A converted patch may ask that a weapon's pickup gives a set amount of its ammunition.
void ReplacePickupAmmo(MapObjectDefinition *entry)
{
    // Looks for the first weapon benefit whose stored ammunition matches the weapon's first
    // ammunition type, applies that one and stops; later weapons are not considered.
    for (const Benefit *benefit = entry->pickup_benefits_; benefit != nullptr;
         benefit = benefit->next)
    {
        if (benefit->type != kBenefitTypeWeapon)
            continue;
        int32_t first_ammo = 0;
        const Benefit *stored = pickup_ammo_replacement(benefit->sub.weapon, &first_ammo);
        // The null test has to come first, since a weapon may have nothing stored.
        if (stored == nullptr || first_ammo != stored->sub.type)
            continue;
        // The first ammunition benefit takes the stored type whatever type it had, and keeps the
        // larger amount: 10 against a stored 20 becomes 20, while 30 stays 30.
        for (Benefit *ammo = entry->pickup_benefits_; ammo != nullptr; ammo = ammo->next)
        {
            if (ammo->type == kBenefitTypeAmmo)
            {
                ammo->sub.type = stored->sub.type;
                ammo->amount = std::max(ammo->amount, stored->amount);
                return;
            }
        }
        AddOrReplaceBenefit(&entry->pickup_benefits_, *stored);
        return;
    }
}

void LinkEntry(MapObjectDefinition *entry)
{
    // Names the entry being linked while its lookups run; cleared again at the end.
    ddf_entry_name = FormatText("[%s]  (things.ddf)", entry->name_.c_str());

    entry->drop_item_ = entry->drop_item_ref_.empty() ? nullptr : LinkName(entry->drop_item_ref_);
    // Unlike the drop item and spit spot, which may be null, blood and the respawn effect fall
    // back to named things, so those must exist unless lax errors are on.
    entry->blood_ = LinkName(entry->blood_ref_.empty() ? "BLOOD" : entry->blood_ref_);
    if (!entry->respawn_effect_ref_.empty())
        entry->respawn_effect_ = LinkName(entry->respawn_effect_ref_);
    else if (entry->flags_ & kMapObjectFlagSpecial)
        entry->respawn_effect_ = LinkName("ITEM_RESPAWN");
    else
        entry->respawn_effect_ = LinkName("RESPAWN_FLASH");
    entry->spit_spot_ = entry->spit_spot_ref_.empty() ? nullptr : LinkName(entry->spit_spot_ref_);

    if (pickup_ammo_replacement != nullptr)
        ReplacePickupAmmo(entry);

    ddf_entry_name.clear();
}
}  // namespace

MapObjectDefinitionContainer::MapObjectDefinitionContainer()
{
    std::fill(number_cache_, number_cache_ + kNumberCacheSize, nullptr);
}

MapObjectDefinitionContainer::~MapObjectDefinitionContainer()
{
    // DeleteAll covers the main list only, so the attack things are deleted separately.
    DeleteAll();
    for (MapObjectDefinition *definition : attack_things_)
        delete definition;
    attack_things_.clear();
}

void MapObjectDefinitionContainer::Append(MapObjectDefinition *definition)
{
    definitions_.push_back(definition);
}

void MapObjectDefinitionContainer::DeleteAll()
{
    for (MapObjectDefinition *definition : definitions_)
        delete definition;
    definitions_.clear();
    // The cache borrows pointers to the records just deleted and must be emptied with them.
    std::fill(number_cache_, number_cache_ + kNumberCacheSize, nullptr);
}

// Walks from the oldest entry, the opposite of FindByName, so the two can differ when a name
// occurs twice. The index is written only on a match.
MapObjectDefinition *MapObjectDefinitionContainer::FindFirstByName(const char *name,
                                                                   int *index) const
{
    for (size_t i = 0; i < definitions_.size(); i++)
    {
        if (DDFLooseCompare(definitions_[i]->name_.c_str(), name) == 0)
        {
            if (index != nullptr)
                *index = static_cast<int>(i);
            return definitions_[i];
        }
    }
    return nullptr;
}

MapObjectDefinition *MapObjectDefinitionContainer::FindByName(const char *name, bool quiet)
{
    if (name != nullptr)
    {
        for (auto it = definitions_.rbegin(); it != definitions_.rend(); ++it)
        {
            if (DDFLooseCompare((*it)->name_.c_str(), name) == 0)
                return *it;
        }
    }
    if (lax_errors)
        return ddf_default_mobj;
    if (quiet)
        return nullptr;
    DDFError("Unknown thing type: %s\n", name != nullptr ? name : "");
}

MapObjectDefinition *MapObjectDefinitionContainer::FindByNumber(int32_t number)
{
    if (number == 0)
        return ddf_default_mobj;
    // A true modulo: negative numbers have their slots too.
    const int slot = ((number % kNumberCacheSize) + kNumberCacheSize) % kNumberCacheSize;
    // Different numbers can share a slot, such as 5 and 216, so the stored entry's own number has
    // to be compared. The number -5 falls in slot 206.
    if (number_cache_[slot] != nullptr && number_cache_[slot]->number_ == number)
        return number_cache_[slot];
    for (auto it = definitions_.rbegin(); it != definitions_.rend(); ++it)
    {
        if ((*it)->number_ == number)
        {
            number_cache_[slot] = *it;
            return *it;
        }
    }
    // A miss is not cached, so an unknown number walks the whole list each time.
    return nullptr;
}

// Keeps the best candidate in one pass. With orders 2, 5 and 9, asking for 6 gives 9, and asking
// for 10 wraps around to 2.
MapObjectDefinition *MapObjectDefinitionContainer::FindCastMember(int32_t cast_order)
{
    MapObjectDefinition *candidate = nullptr;
    for (auto it = definitions_.rbegin(); it != definitions_.rend(); ++it)
    {
        MapObjectDefinition *entry = *it;
        const int32_t order = entry->cast_order_;
        // Orders below 1 mean the thing is not in the cast.
        if (order < 1)
            continue;
        if (order == cast_order)
            return entry;
        if (candidate == nullptr)
        {
            candidate = entry;
            continue;
        }
        const int32_t best = candidate->cast_order_;
        // An order above the wanted one beats any candidate below it, and otherwise only a higher
        // candidate. The strict comparison keeps the newer of two equal orders.
        if (order > cast_order)
        {
            if (best < cast_order || order < best)
                candidate = entry;
        }
        else if (best < cast_order && order < best)
            candidate = entry;
    }
    return candidate;
}

MapObjectDefinition *MapObjectDefinitionContainer::FindPlayer(int32_t player_number)
{
    for (auto it = definitions_.rbegin(); it != definitions_.rend(); ++it)
    {
        if ((*it)->playernum_ == player_number)
            return *it;
    }
    ExitWithError("Missing DDF entry for player number %d\n", player_number);
}

MapObjectDefinition *MapObjectDefinitionContainer::FindKey(int32_t key)
{
    for (auto it = definitions_.rbegin(); it != definitions_.rend(); ++it)
    {
        for (const Benefit *benefit = (*it)->pickup_benefits_; benefit != nullptr;
             benefit = benefit->next)
        {
            // The whole value must be equal: an entry whose benefit combines several key bits does
            // not match a request for one of them.
            if (benefit->type == kBenefitTypeKey && benefit->sub.type == key)
                return *it;
        }
    }
    PrintWarning("Missing DDF entry for key %d\n", key);
    return nullptr;
}

// Moves just the pointer and keeps the order of the others: A B C with index 0 becomes B C A.
// Indexes after the moved one drop by one, so those obtained earlier must be looked up again.
bool MapObjectDefinitionContainer::MoveToEnd(int index)
{
    const int size = Size();
    if (index < 0 || index >= size)
        return false;
    if (index == size - 1)
        return true;
    MapObjectDefinition *moved = definitions_[index];
    definitions_.erase(definitions_.begin() + index);
    definitions_.push_back(moved);
    return true;
}

void DDFMobjCleanUp()
{
    // Walks the main list only; attack_things_ is not linked here.
    for (int i = 0; i < mapobject_definitions.Size(); i++)
        LinkEntry(mapobject_definitions.At(i));
}

void DDFSetPickupAmmoReplacement(DDFPickupAmmoReplacement lookup)
{
    pickup_ammo_replacement = lookup;
}

const MapObjectDefinition *MapObjectReference::Resolve()
{
    // The pointer is kept after the first lookup, so a later change of name_ has no effect, and a
    // resolved reference must not be used once DeleteAll has run.
    if (definition_ == nullptr)
        definition_ = mapobject_definitions.FindByName(name_.c_str(), false);
    return definition_;
}
