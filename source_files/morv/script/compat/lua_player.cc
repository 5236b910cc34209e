// The Lua binding of the player module.

#include "morv/script/compat/lua_player.h"

#include <cstdio>
#include <string>

#include "ddf/benefits_and_conditions.h"
#include "ddf/flat.h"
#include "ddf/sound.h"
#include "ddf/weapon.h"
#include "kri/message.h"
#include "morv/core/settings.h"
#include "morv/flow/game_flow.h"
#include "morv/level/level_records.h"
#include "morv/rts/rts_triggers.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/player.h"
#include "morv/screens/intermission_stats.h"
#include "morv/script/compat/lua_compat.h"
#include "morv/script/compat/lua_mapobject.h"
#include "morv/script/player_queries.h"
#include "morv/script/script_api.h"
#include "morv/sound/sound_effects.h"
#include "morv/world/map_object.h"

namespace
{
constexpr int kTotalKeys = 16;
constexpr int kRampageTics = 70;
constexpr uint32_t kExtendedFlagCrouching = 0x2000000;

template <typename Read>
int PushFlag(lua_State *L, Read read)
{
    const Player *player = hud_query_player;
    lua_pushboolean(L, player != nullptr && read(*player));
    return 1;
}

template <typename Read>
int PushInteger(lua_State *L, Read read)
{
    const Player *player = hud_query_player;
    lua_pushinteger(L, player != nullptr ? read(*player) : 0);
    return 1;
}

template <typename Read>
int PushNumber(lua_State *L, Read read)
{
    const Player *player = hud_query_player;
    lua_pushnumber(L, player != nullptr ? read(*player) : 0.0);
    return 1;
}

template <typename Read>
int PushText(lua_State *L, Read read)
{
    const Player *player = hud_query_player;
    lua_pushstring(L, player != nullptr ? std::string(read(*player)).c_str() : "");
    return 1;
}

// Reads of the player's map object and its sector; without one, the fallback.
template <typename Read>
int PushObjectNumber(lua_State *L, Read read)
{
    const MapObject *object = QueryPlayerObject();
    const sector_t *sector = QueryPlayerSector();
    lua_pushnumber(L, object != nullptr && sector != nullptr ? read(*object, *sector) : 0.0);
    return 1;
}

int Index(lua_State *L, int count, const char *function_name, const char *what)
{
    return CheckScriptIndex(CheckLuaInt(L, 1), count, function_name, what);
}

const playerweapon_t *ReadyWeapon(const Player &player)
{
    const int slot = player.ready_weapon_;
    if (slot < 0 || slot >= kMaximumWeapons || player.weapons_[slot].info == nullptr)
        return nullptr;
    return &player.weapons_[slot];
}

int AttackClip(const playerweapon_t &weapon, int attack)
{
    const int clips[kTotalWeaponAttacks] = {weapon.clip_size, weapon.sa_clip_size,
                                            weapon.ta_clip_size, weapon.fa_clip_size};
    return clips[attack];
}

// ---- Selection and counts -------------------------------------------------------------

int NumPlayers(lua_State *L)
{
    lua_pushinteger(L, total_players);
    return 1;
}

int SetWho(lua_State *L)
{
    hud_query_player = SelectScriptPlayer(CheckLuaInt(L, 1), "player.set_who");
    return 0;
}

int GetPos(lua_State *L)
{
    const MapObject *object = QueryPlayerObject();
    if (object == nullptr)
        PushLuaVector(L, 0, 0, 0);
    else
        PushLuaVector(L, object->x, object->y, object->z);
    return 1;
}

int GetAngle(lua_State *L)
{
    const MapObject *object = QueryPlayerObject();
    lua_pushnumber(L, object != nullptr ? AngleToScriptDegrees(object->angle) : 0.0f);
    return 1;
}

int GetMlook(lua_State *L)
{
    const MapObject *object = QueryPlayerObject();
    float degrees = object != nullptr ? AngleToScriptDegrees(object->vertangle) : 0.0f;
    if (degrees > 180)
        degrees -= 360;
    lua_pushnumber(L, degrees);
    return 1;
}

// ---- Health and protection ------------------------------------------------------------

int Armor(lua_State *L)
{
    const int type = Index(L, kTotalArmourTypes, "player.armor", "armor index");
    return PushInteger(L, [type](const Player &p) { return ScriptArmour(p.armours_[type]); });
}

int HasPower(lua_State *L)
{
    const int power = Index(L, kTotalPowerTypes, "player.has_power", "powerup number");
    return PushFlag(
        L, [power](const Player &p)
        { return p.powers_[power] > 0 || (power == 0 && (p.cheats_ & kPlayerCheatGodMode) != 0); });
}

int PowerLeft(lua_State *L)
{
    const int power = Index(L, kTotalPowerTypes, "player.power_left", "powerup number");
    return PushNumber(L,
                      [power](const Player &p)
                      {
                          const float left = p.powers_[power];
                          return left > 0 ? left / 35.0f : left;
                      });
}

int HasKey(lua_State *L)
{
    const int key = Index(L, kTotalKeys, "player.has_key", "key number");
    return PushFlag(L, [key](const Player &p) { return (p.cards_ & (1 << key)) != 0; });
}

// ---- Ammunition and weapons -----------------------------------------------------------

int Ammo(lua_State *L)
{
    const int type = Index(L, kTotalAmmunitionTypes, "player.ammo", "ammo number");
    return PushInteger(L, [type](const Player &p) { return p.ammo_[type].num; });
}

int AmmoMax(lua_State *L)
{
    const int type = Index(L, kTotalAmmunitionTypes, "player.ammomax", "ammo number");
    return PushInteger(L, [type](const Player &p) { return p.ammo_[type].max; });
}

int AmmoType(lua_State *L)
{
    const int attack = Index(L, kTotalWeaponAttacks, "player.ammo_type", "attack number");
    return PushInteger(L,
                       [attack](const Player &p)
                       {
                           const playerweapon_t *weapon = ReadyWeapon(p);
                           return weapon != nullptr ? weapon->info->ammo_[attack] + 1 : 0;
                       });
}

int AmmoPershot(lua_State *L)
{
    const int attack = Index(L, kTotalWeaponAttacks, "player.ammo_pershot", "attack number");
    return PushInteger(L,
                       [attack](const Player &p)
                       {
                           const playerweapon_t *weapon = ReadyWeapon(p);
                           return weapon != nullptr ? weapon->info->ammopershot_[attack] : 0;
                       });
}

int ClipAmmo(lua_State *L)
{
    const int attack = Index(L, kTotalWeaponAttacks, "player.clip_ammo", "attack number");
    return PushInteger(L,
                       [attack](const Player &p)
                       {
                           const playerweapon_t *weapon = ReadyWeapon(p);
                           return weapon != nullptr ? AttackClip(*weapon, attack) : 0;
                       });
}

int ClipSize(lua_State *L)
{
    const int attack = Index(L, kTotalWeaponAttacks, "player.clip_size", "attack number");
    return PushInteger(L,
                       [attack](const Player &p)
                       {
                           const playerweapon_t *weapon = ReadyWeapon(p);
                           return weapon != nullptr ? weapon->info->clip_size_[attack] : 0;
                       });
}

int HasWeapon(lua_State *L)
{
    const char *name = luaL_checkstring(L, 1);
    return PushFlag(L, [name](const Player &p) { return ScriptHasWeapon(&p, name); });
}

int HasWeaponSlot(lua_State *L)
{
    const int slot = CheckLuaInt(L, 1);
    if (slot < 0 || slot >= kTotalWeaponBindKeys)
        ExitWithError("player.has_weapon_slot: bad slot number: %d\n", slot);
    return PushFlag(L, [slot](const Player &p) { return p.available_weapons_[slot] != 0; });
}

int WeaponState(lua_State *L)
{
    const char *weapon = luaL_checkstring(L, 1);
    const char *label = luaL_checkstring(L, 2);
    Player *player = hud_query_player;
    lua_pushboolean(L, player != nullptr && ScriptWeaponState(player, weapon, label));
    return 1;
}

// ---- Sector and footsteps -------------------------------------------------------------

int SectorTag(lua_State *L)
{
    const sector_t *sector = QueryPlayerSector();
    lua_pushinteger(L, sector != nullptr ? sector->tag : 0);
    return 1;
}

int FloorFlat(lua_State *L)
{
    const MapObject *object = QueryPlayerObject();
    const sector_t *sector = QueryPlayerSector();
    lua_pushstring(L, object != nullptr && sector != nullptr
                          ? ImageNameOrEmpty(FloorFlatUnder(sector, object->floorz))
                          : "");
    return 1;
}

int PlayFootstep(lua_State *L)
{
    const char *flat = luaL_optstring(L, 1, nullptr);
    if (flat == nullptr)
        ExitWithError("player.play_footstep: No flat name given!\n");
    const FlatDefinition *definition = flat_definitions.FindByName(flat);
    const SoundEffect *footstep = definition != nullptr ? definition->footstep_ : nullptr;
    if (footstep != nullptr && footstep->num == 0)
        footstep = nullptr;  // a group without members
    if (footstep != nullptr)
        StartSoundEffect(footstep, kCategoryInterface, nullptr, kSoundFlagNone);
    lua_pushboolean(L, footstep != nullptr && !no_sound);
    return 1;
}

// ---- Inventory, counters and triggers -------------------------------------------------

int SetCounter(lua_State *L)
{
    const int counter = CheckLuaInt(L, 1);
    const int value = CheckLuaInt(L, 2);
    if (hud_query_player != nullptr)
        ScriptSetCounter(hud_query_player, counter, value);
    return 0;
}

int UseInventory(lua_State *L)
{
    const int item = Index(L, kTotalInventoryTypes, "player.use_inventory", "inventory number");
    // An item whose script is already running is not used twice.
    char tag[24];
    std::snprintf(tag, sizeof(tag), "INVENTORY%02d", item + 1);
    if (hud_query_player == nullptr)
        return 0;
    playerinv_t &stock = hud_query_player->inventory_[item];
    if (!RtsIsNamedTagActive(tag) && stock.num > 0)
    {
        stock.num--;
        RtsSetTaggedDisabledByName(tag, false);
    }
    return 0;
}

// One table entry reading a player field through the given Push function.
#define MORV_PLAYER_READ(push, name, expression) \
    {                                            \
        name, [](lua_State *L)                   \
        {                                        \
            return push(L,                       \
                        [](const Player &p)      \
                        {                        \
                            (void)p;             \
                            return expression;   \
                        });                      \
        }                                        \
    }
#define MORV_PLAYER_FLAG(name, expression) MORV_PLAYER_READ(PushFlag, name, expression)
#define MORV_PLAYER_INTEGER(name, expression) MORV_PLAYER_READ(PushInteger, name, expression)
#define MORV_PLAYER_NUMBER(name, expression) MORV_PLAYER_READ(PushNumber, name, expression)
#define MORV_PLAYER_TEXT(name, expression) MORV_PLAYER_READ(PushText, name, expression)

const luaL_Reg kPlayerFunctions[] = {
    {"num_players", NumPlayers},
    {"set_who", SetWho},
    MORV_PLAYER_FLAG("is_bot", (p.player_flags_ & kPlayerFlagBot) != 0),
    MORV_PLAYER_TEXT("get_name", p.player_name_),
    {"get_pos", GetPos},
    {"get_angle", GetAngle},
    {"get_mlook", GetMlook},
    MORV_PLAYER_INTEGER("health", ScriptHealth(p.health_)),
    {"armor", Armor},
    MORV_PLAYER_INTEGER("total_armor", ScriptArmour(p.total_armour_)),
    {"has_power", HasPower},
    {"power_left", PowerLeft},
    {"has_key", HasKey},
    MORV_PLAYER_NUMBER("air_in_lungs", ScriptAirInLungs(&p)),
    {"ammo", Ammo},
    {"ammomax", AmmoMax},
    MORV_PLAYER_INTEGER("main_ammo", ScriptMainAmmo(&p)),
    {"ammo_type", AmmoType},
    {"ammo_pershot", AmmoPershot},
    {"clip_ammo", ClipAmmo},
    {"clip_size", ClipSize},
    MORV_PLAYER_FLAG("clip_is_shared",
                     ReadyWeapon(p) != nullptr && ReadyWeapon(p)->info->shared_clip_),
    {"has_weapon", HasWeapon},
    {"has_weapon_slot", HasWeaponSlot},
    MORV_PLAYER_TEXT("cur_weapon", ScriptCurrentWeapon(&p)),
    MORV_PLAYER_INTEGER("cur_weapon_slot",
                        ReadyWeapon(p) != nullptr ? ReadyWeapon(p)->info->bind_key_ : -1),
    {"weapon_state", WeaponState},
    MORV_PLAYER_FLAG("is_swimming", p.swimming_),
    MORV_PLAYER_FLAG("under_water", p.underwater_),
    MORV_PLAYER_FLAG("is_jumping", p.jump_wait_ > 0),
    MORV_PLAYER_FLAG("is_crouching", p.map_object_ != nullptr && (p.map_object_->extendedflags &
                                                                  kExtendedFlagCrouching) != 0),
    MORV_PLAYER_FLAG("on_ground", ScriptOnGround(&p)),
    MORV_PLAYER_FLAG("is_using", p.use_down_),
    MORV_PLAYER_FLAG("is_action1", p.action_down_[0]),
    MORV_PLAYER_FLAG("is_action2", p.action_down_[1]),
    MORV_PLAYER_FLAG("is_attacking", p.attack_down_[0] || p.attack_down_[1] || p.attack_down_[2] ||
                                         p.attack_down_[3]),
    MORV_PLAYER_FLAG("is_rampaging", p.rampage_tics_ >= kRampageTics),
    MORV_PLAYER_FLAG("is_grinning", p.grin_count_ > 0),
    // The renderer's view_zoomed is the player's zoom field of view while it is set.
    MORV_PLAYER_FLAG("is_zoomed", p.zoom_fov_ > 0),
    MORV_PLAYER_FLAG("is_outside", QueryPlayerSector() != nullptr &&
                                       QueryPlayerSector()->ceil.image == sky_image),
    MORV_PLAYER_NUMBER("move_speed", p.actual_speed_),
    MORV_PLAYER_TEXT("hurt_by", ScriptHurtBy(&p)),
    MORV_PLAYER_TEXT("hurt_mon", ScriptHurtMonster(&p)),
    MORV_PLAYER_INTEGER("hurt_pain", ScriptNumberToInt(p.damage_pain_)),
    MORV_PLAYER_INTEGER("hurt_dir", ScriptHurtDirection(&p)),
    MORV_PLAYER_INTEGER("hurt_angle", ScriptNumberToInt(ScriptHurtAngle(&p))),
    MORV_PLAYER_INTEGER("kills", p.kill_count_),
    MORV_PLAYER_INTEGER("items", p.item_count_),
    MORV_PLAYER_INTEGER("secrets", p.secret_count_),
    MORV_PLAYER_INTEGER("time", level_time / 35),
    MORV_PLAYER_INTEGER("map_enemies", intermission_stats.kills_total),
    MORV_PLAYER_INTEGER("map_items", intermission_stats.items_total),
    MORV_PLAYER_INTEGER("map_secrets", intermission_stats.secrets_total),
    MORV_PLAYER_INTEGER("frags", p.frags_),
    {"sector_tag", SectorTag},
    {"sector_light",
     [](lua_State *L)
     {
         return PushObjectNumber(L, [](const MapObject &, const sector_t &s)
                                 { return static_cast<double>(s.props.lightlevel_i); });
     }},
    {"floor_flat", FloorFlat},
    {"sector_floor_height",
     [](lua_State *L)
     {
         return PushObjectNumber(
             L, [](const MapObject &o, const sector_t &s)
             { return static_cast<double>(EffectiveFloorHeight(&s, o.floorz, nullptr)); });
     }},
    {"sector_ceiling_height",
     [](lua_State *L)
     {
         return PushObjectNumber(
             L, [](const MapObject &o, const sector_t &s)
             { return static_cast<double>(EffectiveCeilingHeight(&s, o.floorz)); });
     }},
    {"play_footstep", PlayFootstep},
    {"inventory",
     [](lua_State *L)
     {
         const int i = Index(L, kTotalInventoryTypes, "player.inventory", "inv number");
         return PushInteger(L, [i](const Player &p) { return p.inventory_[i].num; });
     }},
    {"inventorymax",
     [](lua_State *L)
     {
         const int i = Index(L, kTotalInventoryTypes, "player.inventorymax", "inv number");
         return PushInteger(L, [i](const Player &p) { return p.inventory_[i].max; });
     }},
    {"counter",
     [](lua_State *L)
     {
         const int i = Index(L, kTotalCounterTypes, "player.counter", "counter number");
         return PushInteger(L, [i](const Player &p) { return p.counters_[i].num; });
     }},
    {"counter_max",
     [](lua_State *L)
     {
         const int i = Index(L, kTotalCounterTypes, "player.counter_max", "counter number");
         return PushInteger(L, [i](const Player &p) { return p.counters_[i].max; });
     }},
    {"set_counter", SetCounter},
    {"use_inventory", UseInventory},
    {"rts_enable_tagged", EnableLuaRtsTagged},
    {"query_object", LuaQueryObject},
    {"query_weapon", LuaQueryWeapon},
    {nullptr, nullptr},
};
constexpr int kPlayerFunctionCount = sizeof(kPlayerFunctions) / sizeof(kPlayerFunctions[0]) - 1;
static_assert(kPlayerFunctionCount == 69, "the player module has 69 functions");
}  // namespace

int OpenLuaPlayerModule(lua_State *L)
{
    CreateLuaModuleTable(L, kPlayerFunctions, kPlayerFunctionCount);
    return 1;
}
