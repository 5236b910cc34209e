// The Lua tables of the script API's descriptions.

#include "morv/script/compat/lua_descriptions.h"

#include <string>

#include "ddf/attack.h"
#include "ddf/benefit.h"
#include "ddf/thing_definition.h"
#include "ddf/weapon.h"
#include "morv/core/game_settings.h"
#include "morv/script/object_descriptions.h"
#include "morv/script/script_api.h"
#include "morv/world/map_object.h"

namespace
{
// Turns engine records into fresh Lua tables: a map object with its benefits, a weapon with its
// attacks, and the current game. The object, weapon and game functions each leave one new table on
// top of the stack. PushBenefitsTable is different: it adds a "benefits" field to the table
// already there, and PushObjectInfoTable calls it as its last step. The tables are snapshots, so a
// script that changes one does not change the engine's data. The field counts only reserve room.
constexpr int kObjectInfoFields = 13;
constexpr int kBenefitFields = 4;
constexpr int kWeaponInfoFields = 4;
constexpr int kAttackFields = 8;
constexpr int kGameInfoFields = 3;
constexpr int kListedAttacks = 3;  // the fourth attack is never listed

void SetInteger(lua_State *L, const char *name, lua_Integer value)
{
    lua_pushinteger(L, value);
    lua_setfield(L, -2, name);
}
void SetNumber(lua_State *L, const char *name, double value)
{
    lua_pushnumber(L, value);
    lua_setfield(L, -2, name);
}
void SetString(lua_State *L, const char *name, const std::string &value)
{
    // Lua makes its own copy of the text, so a temporary string may be passed in.
    lua_pushstring(L, value.c_str());
    lua_setfield(L, -2, name);
}
void SetBoolean(lua_State *L, const char *name, bool value)
{
    lua_pushboolean(L, value);
    lua_setfield(L, -2, name);
}

int Truncated(float value)
{
    return ScriptNumberToInt(value);
}

int KindNumber(int32_t sub_type)
{
    // Shifts a kind that counts from 0 to one that counts from 1: 0 gives 1, and -1 gives 0. The
    // sum is done in 64 bits because adding 1 to the largest 32-bit value would overflow.
    return static_cast<int>(static_cast<int64_t>(sub_type) + 1);
}

struct BenefitEntry
{
    std::string name;
    int type = 0, amount = 0, limit = 0;
};

struct BenefitNameRule
{
    BenefitType type;
    const char *name;
};

// The benefits whose entry is {name, kind number, amount, limit}.
const BenefitNameRule kCountedBenefits[] = {
    {kBenefitTypeAmmoLimit, "AMMOLIMIT"},
    {kBenefitTypeArmour, "ARMOUR"},
    {kBenefitTypePowerup, "POWERUP"},
    {kBenefitTypeInventory, "INVENTORY"},
    {kBenefitTypeInventoryLimit, "INVENTORYLIMIT"},
    {kBenefitTypeCounter, "COUNTER"},
    {kBenefitTypeCounterLimit, "COUNTERLIMIT"},
};

// Types with rules of their own are handled in the switch and the rest through the table above. A
// type found in neither gives an entry with an empty name and zeros, which still takes its place
// in the list.
BenefitEntry DescribeBenefit(const MapObject *object, const Benefit &benefit)
{
    BenefitEntry entry;
    switch (benefit.type)
    {
        case kBenefitTypeAmmo:
            return {"AMMO", KindNumber(benefit.sub.type), ScriptAmmoAmount(object, benefit.amount),
                    Truncated(benefit.limit)};
        case kBenefitTypeWeapon:
            // A weapon is listed under its own definition name, with "WEAPON" standing in when the
            // benefit has none.
            return {benefit.sub.weapon != nullptr ? ScriptDefinitionName(benefit.sub.weapon->name_)
                                                  : "WEAPON",
                    0, 1, 0};
        case kBenefitTypeKey:
            return {"KEY", ScriptKeyNumber(benefit.sub.type), 1, 0};
        case kBenefitTypeHealth:
            return {"HEALTH", 1, Truncated(benefit.amount), Truncated(benefit.limit)};
        default:
            break;
    }
    for (const BenefitNameRule &rule : kCountedBenefits)
        if (rule.type == benefit.type)
            return {rule.name, KindNumber(benefit.sub.type), Truncated(benefit.amount),
                    Truncated(benefit.limit)};
    return entry;
}

void PushAttackTable(lua_State *L, const WeaponDefinition &weapon, int slot)
{
    // The slot must hold an attack; PushWeaponInfoTable passes only slots it has found filled.
    const AttackDefinition &attack = *weapon.attack_[slot];
    lua_createtable(L, 0, kAttackFields);
    SetString(L, "name", ScriptDefinitionName(attack.name_));
    SetInteger(L, "ammo_type", KindNumber(weapon.ammo_[slot]));
    SetInteger(L, "ammo_per_shot", weapon.ammopershot_[slot]);
    SetInteger(L, "clip_size", weapon.clip_size_[slot]);
    // Truncated to a whole number but pushed as a float, so a damage of 12.7 arrives as 12.0,
    // unlike the integer fields around it.
    SetNumber(L, "damage", Truncated(attack.damage_.value_));
    SetNumber(L, "damage_max", Truncated(attack.damage_.max_));
    SetInteger(L, "range", Truncated(attack.range_));
    SetBoolean(L, "is_automatic", weapon.autofire_[slot]);
}
}  // namespace

void PushBenefitsTable(lua_State *L, const MapObject *object, bool kill)
{
    const Benefit *list = nullptr;
    if (object->info_ != nullptr)
        list = kill ? object->info_->kill_benefits_ : object->info_->pickup_benefits_;
    int count = 0;
    for (const Benefit *benefit = list; benefit != nullptr; benefit = benefit->next)
        count++;
    // With nothing to list the field is not set at all, so the script finds nil and not an empty
    // table.
    if (count == 0)
        return;
    lua_createtable(L, count, 0);
    int key = 1;
    for (const Benefit *benefit = list; benefit != nullptr; benefit = benefit->next, key++)
    {
        const BenefitEntry entry = DescribeBenefit(object, *benefit);
        // Keys start at 1, so ipairs and the length operator work on this list. Lua turns the
        // float key into the integer one.
        lua_pushnumber(L, key);
        lua_createtable(L, 0, kBenefitFields);
        SetString(L, "name", entry.name);
        SetInteger(L, "type", entry.type);
        SetInteger(L, "amount", entry.amount);
        SetInteger(L, "limit", entry.limit);
        lua_settable(L, -3);
    }
    lua_setfield(L, -2, "benefits");
}

void PushObjectInfoTable(lua_State *L, const MapObject *object)
{
    lua_createtable(L, 0, kObjectInfoFields);
    SetString(L, "name", ObjectDisplayName(object->info_));
    SetInteger(L, "tag", object->tag);
    SetInteger(L, "tid", object->tid);
    SetString(L, "type", ObjectTypeName(object));
    // Fractions are cut off, so an object with 0.5 health left reads as 0.
    SetInteger(L, "current_health", Truncated(object->health));
    SetInteger(L, "spawn_health", Truncated(object->spawnhealth));
    SetInteger(L, "x", Truncated(object->x));
    SetInteger(L, "y", Truncated(object->y));
    SetInteger(L, "z", Truncated(object->z));
    SetInteger(L, "angle", ScriptAngleDegrees(object->angle));
    SetInteger(L, "mlook", ScriptPitchDegrees(object->vertangle));
    SetInteger(L, "radius", Truncated(object->radius));
    // The monster flag decides which list is shown: kill benefits for monsters, pickup benefits
    // for everything else.
    PushBenefitsTable(L, object, (object->extendedflags & kExtendedFlagMonster) != 0);
}

void PushWeaponInfoTable(lua_State *L, const MapObjectDefinition *definition)
{
    // The definition must be one that has a weapon, since the result is dereferenced unchecked.
    const WeaponDefinition &weapon = *WeaponOfDefinition(definition);
    lua_createtable(L, 0, kWeaponInfoFields);
    SetString(L, "name", ScriptDefinitionName(weapon.name_));
    SetNumber(L, "zoom_factor", weapon.zoom_factor_);
    SetBoolean(L, "shared_clip", weapon.shared_clip_);
    // An empty first slot ends the description here, without an "attacks" field, even if a later
    // slot is filled.
    if (weapon.attack_[0] == nullptr)
        return;
    int listed = 1;
    // Counts the unbroken run of filled slots from the first. With slots 0 and 2 filled and 1
    // empty, only slot 0 is listed.
    while (listed < kListedAttacks && weapon.attack_[listed] != nullptr)
        listed++;
    lua_createtable(L, listed, 0);
    for (int slot = 0; slot < listed; slot++)
    {
        // Keys are the slot numbers and start at 0, unlike the benefits. With three attacks under
        // 0, 1 and 2, the length operator gives 2 and ipairs skips the first.
        lua_pushnumber(L, slot);
        PushAttackTable(L, weapon, slot);
        lua_settable(L, -3);
    }
    lua_setfield(L, -2, "attacks");
}

void PushGameInfoTable(lua_State *L)
{
    lua_createtable(L, 0, kGameInfoFields);
    SetString(L, "name", CurrentGameName());
    SetString(L, "mode", GameModeName());
    SetInteger(L, "skill", game_skill);
}
