// The engine side of the player module.

#include "morv/script/player_queries.h"

#include <cmath>
#include <cstring>

#include "ddf/command_table.h"
#include "ddf/states.h"
#include "ddf/thing_definition.h"
#include "ddf/weapon.h"
#include "kri/message.h"
#include "morv/rules/player.h"
#include "morv/rules/weapon_states.h"
#include "morv/script/script_api.h"
#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"

namespace
{
// Works out answers about one player from the player record, the ready weapon, the last attacker
// and the object's place in the level. ReadyWeapon guards the questions about the weapon in hand:
// it turns an empty or out-of-range slot into null, so callers must test the result before reading
// info. ScriptSetCounter and ScriptWeaponState change the player. They rely on StopScriptArgument
// not returning, since the code after a failed check would go on to use the bad value.
const playerweapon_t *ReadyWeapon(const Player *player)
{
    const int slot = player->ready_weapon_;
    if (slot < 0 || slot >= kMaximumWeapons || player->weapons_[slot].info == nullptr)
        return nullptr;
    return &player->weapons_[slot];
}

bool IsOwnObject(const Player *player, const MapObject *object)
{
    return object == player->map_object_;
}

// Within four units in the last place, neither value NaN.
bool AlmostEqual(float a, float b)
{
    if (std::isnan(a) || std::isnan(b))
        return false;
    // The bits are compared as integers, where neighbouring floats differ by one. Negative floats
    // count the wrong way, so they are mirrored below zero: -0.0 (0x80000000) becomes 0, the same
    // as +0.0.
    int32_t ia = 0, ib = 0;
    std::memcpy(&ia, &a, sizeof(ia));
    std::memcpy(&ib, &b, sizeof(ib));
    if (ia < 0)
        ia = static_cast<int32_t>(0x80000000u - static_cast<uint32_t>(ia));
    if (ib < 0)
        ib = static_cast<int32_t>(0x80000000u - static_cast<uint32_t>(ib));
    // Taken in 64 bits, because two values of opposite sign can lie further apart than an int32_t
    // holds.
    const int64_t difference = static_cast<int64_t>(ia) - ib;
    return difference <= 4 && difference >= -4;
}
}  // namespace

int ScriptHealth(float health)
{
    // Truncation alone would show 0.4 as 0, as if no health were left.
    if (health > 0 && health < 1)
        return 1;
    if (health > 99 && health < 100)
        return 99;
    return ScriptNumberToInt(health);
}

int ScriptArmour(float armour)
{
    // Below 98 any fraction counts as a whole point, so a sliver of armour still shows.
    const double rounded = armour < 98 ? std::ceil(armour) : std::floor(armour);
    // 97.2 gives 98, but 99.9 gives 99, so 100 shows only once it is reached.
    return ScriptNumberToInt(rounded);
}

float ScriptAirInLungs(const Player *player)
{
    if (player->air_in_lungs_ < 1)
        return 0;
    const MapObject *object = player->map_object_;
    const int capacity =
        object != nullptr && object->info_ != nullptr ? object->info_->lung_capacity_ : 0;
    if (capacity <= 0)
        return 100;
    // An air of 350 with a capacity of 700 gives 50; the float factor comes first, so no integer
    // division cuts the result.
    const float air = player->air_in_lungs_ * 100.0f / capacity;
    return air < 0 ? 0 : air > 100 ? 100 : air;
}

int ScriptMainAmmo(const Player *player)
{
    const playerweapon_t *weapon = ReadyWeapon(player);
    if (weapon == nullptr)
        return 0;
    const WeaponDefinition *info = weapon->info;
    const int type = info->ammo_[0];
    if (type < 0 || type >= kTotalAmmunitionTypes)
        return 0;
    // With a shown clip, 9 rounds at 2 a shot read as 4. Otherwise the player's stock is shown,
    // plus the loaded rounds if the weapon has a clip: 50 and 8 give 58.
    if (info->show_clip_)
    {
        // A first attack that uses no ammunition a shot shows the clip count itself.
        const int per_shot = info->ammopershot_[0];
        return per_shot > 0 ? weapon->clip_size / per_shot : weapon->clip_size;
    }
    int amount = player->ammo_[type].num;
    if (info->clip_size_[0] > 0)
        amount += weapon->clip_size;
    return amount;
}

std::string ScriptCurrentWeapon(const Player *player)
{
    // Tested first, so "change" is the answer even while a weapon is still ready.
    if (player->pending_weapon_ != KWeaponSelectionNoChange)
        return "change";
    const playerweapon_t *weapon = ReadyWeapon(player);
    return weapon == nullptr ? "none" : weapon->info->name_;
}

bool ScriptHasWeapon(const Player *player, const char *name)
{
    for (const playerweapon_t &weapon : player->weapons_)
        if (weapon.owned && (weapon.flags & kPlayerWeaponRemoving) == 0 && weapon.info != nullptr &&
            DDFLooseCompare(weapon.info->name_.c_str(), name) == 0)
            return true;
    return false;
}

const char *ScriptHurtBy(const Player *player)
{
    if (player->damage_count_ < 1)
        return "";
    const MapObject *attacker = player->attacker_;
    // Without the null test, a player with neither an attacker nor a map object would compare null
    // with null and answer "self".
    if (attacker != nullptr && IsOwnObject(player, attacker))
        return "self";
    if (attacker == nullptr)
        return "other";
    const MapObject *own = player->map_object_;
    if (own != nullptr && (attacker->side & own->side) != 0)
        return "friend";
    return "enemy";
}

std::string ScriptHurtMonster(const Player *player)
{
    const MapObject *attacker = player->attacker_;
    if (player->damage_count_ < 1 || attacker == nullptr || IsOwnObject(player, attacker) ||
        attacker->info_ == nullptr)
        return "";
    return attacker->info_->name_;
}

int ScriptHurtDirection(const Player *player)
{
    const MapObject *attacker = player->attacker_;
    const MapObject *own = player->map_object_;
    if (attacker == nullptr || own == nullptr || IsOwnObject(player, attacker))
        return 0;
    // Unsigned subtraction wraps, so d is the attacker's bearing relative to the player's facing,
    // with 2^32 as a full turn. The first range is 45 to 135 degrees. Adding 0x60000000 folds 225
    // to 315 degrees onto 0 to 0x40000000, so one comparison tests both ends.
    const uint32_t d = AngleFromPoints(own->x, own->y, attacker->x, attacker->y) - own->angle;
    if (d >= 0x20000000u && d <= 0x60000000u)
        return -1;
    if (static_cast<uint32_t>(d + 0x60000000u) <= 0x40000000u)
        return 1;
    return 0;
}

float ScriptHurtAngle(const Player *player)
{
    const MapObject *attacker = player->attacker_;
    const MapObject *own = player->map_object_;
    if (attacker == nullptr || own == nullptr || IsOwnObject(player, attacker))
        return 0;
    // An absolute map direction, not taken relative to the player's own angle as in
    // ScriptHurtDirection.
    return AngleToScriptDegrees(AngleFromPoints(own->x, own->y, attacker->x, attacker->y));
}

bool ScriptOnGround(const Player *player)
{
    const MapObject *object = player->map_object_;
    if (object == nullptr || object->z > object->floorz)
        return false;
    const sector_t *sector = QueryPlayerSector();
    if (object->subsector_ != nullptr)
        sector = object->subsector_->sector;
    if (sector == nullptr)
        return false;
    // With extra floors the object may rest on one of them, at a height other than f_h, so the
    // contact tested above is enough. A vertex slope has no single height to compare either.
    if (sector->extrafloor_used != 0)
        return true;
    return AlmostEqual(object->floorz, sector->f_h) || sector->floor_vertex_slope;
}

void ScriptSetCounter(Player *player, int counter, int value)
{
    if (counter < 1 || counter > kTotalCounterTypes)
        StopScriptArgument("player.set_counter: bad counter number: %d\n", counter);
    if (value < 0)
        StopScriptArgument("player.set_counter: target amount cannot be negative!\n");
    playercounter_t &entry = player->counters_[counter - 1];
    if (value > entry.max)
        StopScriptArgument(
            "player.set_counter: target amount %d exceeds limit for counter number %d\n", value,
            counter);
    entry.num = value;
}

bool ScriptWeaponState(Player *player, const char *weapon_name, const char *label)
{
    // Tested before the names, so a wrong name goes unreported while a change is pending or
    // nothing is ready.
    if (player->pending_weapon_ != KWeaponSelectionNoChange || ReadyWeapon(player) == nullptr)
        return false;
    const WeaponDefinition *definition = ddf_weapons.FindByName(weapon_name);
    if (definition == nullptr)
        StopScriptArgument("player.weapon_state: Unknown weapon name '%s'.\n", weapon_name);
    int slot = 0;
    while (slot < kMaximumWeapons &&
           !(player->weapons_[slot].owned && player->weapons_[slot].info == definition))
        slot++;
    if (slot == kMaximumWeapons)
        return false;
    // Switches at once, without going through pending_weapon_. The label is then looked up in the
    // new weapon's states, where 0 means not found.
    player->ready_weapon_ = slot;
    const int state = DDFStateIndexForLabel(definition->state_grp_, label, true);
    if (state == 0)
        StopScriptArgument("player.weapon_state: frame '%s' in [%s] not found!\n", label,
                           weapon_name);
    SetPlayerSpriteDeferred(player, kPlayerSpriteWeapon, state);
    return true;
}

int CheckScriptIndex(int index, int count, const char *function_name, const char *what)
{
    if (index < 1 || index > count)
        StopScriptArgument("%s: bad %s: %d\n", function_name, what, index);
    return index - 1;
}
