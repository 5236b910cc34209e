// The rows of the player module's reads.

#include "morv/script/player_reads.h"

#include <cstdio>

#include "ddf/flat.h"
#include "ddf/sound.h"
#include "ddf/weapon.h"
#include "kri/message.h"
#include "morv/core/settings.h"
#include "morv/flow/game_flow.h"
#include "morv/images/image_records.h"
#include "morv/images/sky_image.h"
#include "morv/rts/rts_triggers.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/player.h"
#include "morv/script/player_queries.h"
#include "morv/script/script_api.h"
#include "morv/world/intermission_stats.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"
#include "morv/world/sound_effects.h"

namespace
{
// Answers the player module's questions from tables, whose rows join a script name to a small
// function that reads the value. ReadQueryPlayer, ReadQueryPlayerIndexed and ReadQueryPlayerText
// run a row on hud_query_player and give 0 or an empty text when there is none. Some rows use the
// player passed in while others ask QueryPlayerObject and QueryPlayerSector, so running a row on
// another player would mix the facts of two. The functions after these answer or act outside the
// tables.
constexpr int kTotalKeys = 16;
// Two seconds, at the 35 tics a second by which the time and power_left rows divide.
constexpr int kRampageTics = 70;

// Null when no usable weapon is in hand; the rows test for it and give 0, -1 or false instead of a
// value.
const playerweapon_t *ReadyWeapon(const Player &player)
{
    const int slot = player.ready_weapon_;
    if (slot < 0 || slot >= kMaximumWeapons || player.weapons_[slot].info == nullptr)
        return nullptr;
    return &player.weapons_[slot];
}

// The record keeps the clip counts in separate fields, and the array puts them in attack order so
// that they can be indexed. attack must be 0 to 3; the clip_ammo row gets it already checked
// against kTotalWeaponAttacks.
int AttackClip(const playerweapon_t &weapon, int attack)
{
    const int clips[kTotalWeaponAttacks] = {weapon.clip_size, weapon.sa_clip_size,
                                            weapon.ta_clip_size, weapon.fa_clip_size};
    return clips[attack];
}

// Reads of the query player's map object and its sector; without one, 0.
template <typename Read>
double ReadObject(Read read)
{
    // Both are tested here, so the rows' functions can take references and need no null tests of
    // their own.
    const MapObject *object = QueryPlayerObject();
    const sector_t *sector = QueryPlayerSector();
    return object != nullptr && sector != nullptr ? read(*object, *sector) : 0.0;
}
}  // namespace

// Builds one row around a function that captures nothing and sees the player as p. The
// preprocessor splits arguments at commas outside parentheses, so an expression holding a lambda
// must keep it inside a call, as the ReadObject rows do.
#define MORV_READ(name, kind, expression) \
    {                                     \
        name, kind,                       \
            [](const Player &p) -> double \
        {                                 \
            (void)p;                      \
            return expression;            \
        }                                 \
    }
// The three kinds share the double return type and differ in the kind a binding sees. A flag is
// forced to exactly 1 or 0, whatever the type of its expression.
#define MORV_FLAG(name, expression) MORV_READ(name, kPlayerReadFlag, (expression) ? 1.0 : 0.0)
#define MORV_INTEGER(name, expression) MORV_READ(name, kPlayerReadInteger, expression)
#define MORV_NUMBER(name, expression) MORV_READ(name, kPlayerReadNumber, expression)

// Integer rows are not all whole here: hurt_angle keeps its fraction and leaves the conversion to
// the binding. cur_weapon_slot gives -1 without a weapon, because 0 is a slot number that
// has_weapon_slot accepts. time counts whole seconds, so 100 tics give 2.
const PlayerRead kPlayerReads[] = {
    MORV_FLAG("is_bot", (p.player_flags_ & kPlayerFlagBot) != 0),
    MORV_INTEGER("health", ScriptHealth(p.health_)),
    MORV_INTEGER("total_armor", ScriptArmour(p.total_armour_)),
    MORV_NUMBER("air_in_lungs", ScriptAirInLungs(&p)),
    MORV_INTEGER("main_ammo", ScriptMainAmmo(&p)),
    MORV_FLAG("clip_is_shared", ReadyWeapon(p) != nullptr && ReadyWeapon(p)->info->shared_clip_),
    MORV_INTEGER("cur_weapon_slot",
                 ReadyWeapon(p) != nullptr ? ReadyWeapon(p)->info->bind_key_ : -1),
    MORV_FLAG("is_swimming", p.swimming_),
    MORV_FLAG("under_water", p.underwater_),
    MORV_FLAG("is_jumping", p.jump_wait_ > 0),
    MORV_FLAG("is_crouching", p.map_object_ != nullptr &&
                                  (p.map_object_->extendedflags & kExtendedFlagCrouching) != 0),
    MORV_FLAG("on_ground", ScriptOnGround(&p)),
    MORV_FLAG("is_using", p.use_down_),
    MORV_FLAG("is_action1", p.action_down_[0]),
    MORV_FLAG("is_action2", p.action_down_[1]),
    MORV_FLAG("is_attacking",
              p.attack_down_[0] || p.attack_down_[1] || p.attack_down_[2] || p.attack_down_[3]),
    MORV_FLAG("is_rampaging", p.rampage_tics_ >= kRampageTics),
    MORV_FLAG("is_grinning", p.grin_count_ > 0),
    // The renderer's view_zoomed is the player's zoom field of view while it is set.
    MORV_FLAG("is_zoomed", p.zoom_fov_ > 0),
    MORV_FLAG("is_outside",
              QueryPlayerSector() != nullptr && QueryPlayerSector()->ceil.image == sky_image),
    MORV_NUMBER("move_speed", p.actual_speed_),
    MORV_INTEGER("hurt_pain", ScriptNumberToInt(p.damage_pain_)),
    MORV_INTEGER("hurt_dir", ScriptHurtDirection(&p)),
    // Lua truncates it as every integer; COAL keeps the fraction.
    MORV_INTEGER("hurt_angle", ScriptHurtAngle(&p)),
    MORV_INTEGER("kills", p.kill_count_),
    MORV_INTEGER("items", p.item_count_),
    MORV_INTEGER("secrets", p.secret_count_),
    MORV_INTEGER("time", level_time / 35),
    MORV_INTEGER("map_enemies", intermission_stats.kills_total),
    MORV_INTEGER("map_items", intermission_stats.items_total),
    MORV_INTEGER("map_secrets", intermission_stats.secrets_total),
    MORV_INTEGER("frags", p.frags_),
    MORV_INTEGER("sector_tag", QueryPlayerSector() != nullptr ? QueryPlayerSector()->tag : 0),
    MORV_NUMBER("sector_light", ReadObject([](const MapObject &, const sector_t &s)
                                           { return static_cast<double>(s.props.lightlevel_i); })),
    MORV_NUMBER(
        "sector_floor_height",
        ReadObject([](const MapObject &o, const sector_t &s)
                   { return static_cast<double>(EffectiveFloorHeight(&s, o.floorz, nullptr)); })),
    MORV_NUMBER("sector_ceiling_height",
                ReadObject([](const MapObject &o, const sector_t &s)
                           { return static_cast<double>(EffectiveCeilingHeight(&s, o.floorz)); })),
};
// Taken from the array's size, so a row added above is counted without a change here.
const int kPlayerReadCount = sizeof(kPlayerReads) / sizeof(kPlayerReads[0]);

// Like MORV_READ, with i as the index already lowered to count from 0. ReadQueryPlayerIndexed uses
// count and what for the range check and its message.
#define MORV_INDEXED(name, count, what, kind, expression) \
    {                                                     \
        name, count, what, kind,                          \
            [](const Player &p, int i) -> double          \
        {                                                 \
            (void)p;                                      \
            (void)i;                                      \
            return expression;                            \
        }                                                 \
    }

// Scripts count from 1, so has_key with 3 tests bit 2, the value 4. Power 1 also counts as held
// under the god mode cheat, though power_left still shows the stored number. power_left turns tics
// into seconds, 70 giving 2, and passes zero or a negative value through undivided. ammo_type adds
// one to the stored type, so a type stored as 0 can be told from the 0 given without a weapon.
const IndexedPlayerRead kIndexedPlayerReads[] = {
    MORV_INDEXED("armor", kTotalArmourTypes, "armor index", kPlayerReadInteger,
                 ScriptArmour(p.armours_[i])),
    MORV_INDEXED("has_power", kTotalPowerTypes, "powerup number", kPlayerReadFlag,
                 p.powers_[i] > 0 || (i == 0 && (p.cheats_ & kPlayerCheatGodMode) != 0)),
    MORV_INDEXED("power_left", kTotalPowerTypes, "powerup number", kPlayerReadNumber,
                 p.powers_[i] > 0 ? p.powers_[i] / 35.0f : p.powers_[i]),
    MORV_INDEXED("has_key", kTotalKeys, "key number", kPlayerReadFlag, (p.cards_ & (1 << i)) != 0),
    MORV_INDEXED("ammo", kTotalAmmunitionTypes, "ammo number", kPlayerReadInteger, p.ammo_[i].num),
    MORV_INDEXED("ammomax", kTotalAmmunitionTypes, "ammo number", kPlayerReadInteger,
                 p.ammo_[i].max),
    MORV_INDEXED("ammo_type", kTotalWeaponAttacks, "attack number", kPlayerReadInteger,
                 ReadyWeapon(p) != nullptr ? ReadyWeapon(p)->info->ammo_[i] + 1 : 0),
    MORV_INDEXED("ammo_pershot", kTotalWeaponAttacks, "attack number", kPlayerReadInteger,
                 ReadyWeapon(p) != nullptr ? ReadyWeapon(p)->info->ammopershot_[i] : 0),
    MORV_INDEXED("clip_ammo", kTotalWeaponAttacks, "attack number", kPlayerReadInteger,
                 ReadyWeapon(p) != nullptr ? AttackClip(*ReadyWeapon(p), i) : 0),
    MORV_INDEXED("clip_size", kTotalWeaponAttacks, "attack number", kPlayerReadInteger,
                 ReadyWeapon(p) != nullptr ? ReadyWeapon(p)->info->clip_size_[i] : 0),
    MORV_INDEXED("inventory", kTotalInventoryTypes, "inv number", kPlayerReadInteger,
                 p.inventory_[i].num),
    MORV_INDEXED("inventorymax", kTotalInventoryTypes, "inv number", kPlayerReadInteger,
                 p.inventory_[i].max),
    MORV_INDEXED("counter", kTotalCounterTypes, "counter number", kPlayerReadInteger,
                 p.counters_[i].num),
    MORV_INDEXED("counter_max", kTotalCounterTypes, "counter number", kPlayerReadInteger,
                 p.counters_[i].max),
};
const int kIndexedPlayerReadCount = sizeof(kIndexedPlayerReads) / sizeof(kIndexedPlayerReads[0]);

// Text rows return their string by value, so the result doesn't point into the player. floor_flat
// needs both object and sector, because the flat is looked up by the object's floor height.
const PlayerTextRead kPlayerTextReads[] = {
    {"get_name", [](const Player &p) { return std::string(p.player_name_); }},
    {"cur_weapon", [](const Player &p) { return ScriptCurrentWeapon(&p); }},
    {"hurt_by", [](const Player &p) { return std::string(ScriptHurtBy(&p)); }},
    {"hurt_mon", [](const Player &p) { return ScriptHurtMonster(&p); }},
    {"floor_flat",
     [](const Player &)
     {
         const MapObject *object = QueryPlayerObject();
         const sector_t *sector = QueryPlayerSector();
         return std::string(object != nullptr && sector != nullptr
                                ? ImageNameOrEmpty(FloorFlatUnder(sector, object->floorz))
                                : "");
     }},
};
const int kPlayerTextReadCount = sizeof(kPlayerTextReads) / sizeof(kPlayerTextReads[0]);

double ReadQueryPlayer(const PlayerRead &row)
{
    return hud_query_player != nullptr ? row.read(*hud_query_player) : 0.0;
}

double ReadQueryPlayerIndexed(const IndexedPlayerRead &row, int index)
{
    // The full script name is built for the error message. The index is checked before the player
    // is looked at, so a bad one is fatal even when there is no query player.
    const std::string function_name = std::string("player.") + row.name;
    const int checked = CheckScriptIndex(index, row.count, function_name.c_str(), row.what);
    return hud_query_player != nullptr ? row.read(*hud_query_player, checked) : 0.0;
}

std::string ReadQueryPlayerText(const PlayerTextRead &row)
{
    return hud_query_player != nullptr ? row.read(*hud_query_player) : std::string();
}

double QueryPlayerAngle()
{
    const MapObject *object = QueryPlayerObject();
    return object != nullptr ? AngleToScriptDegrees(object->angle) : 0.0f;
}

double QueryPlayerMlook()
{
    const MapObject *object = QueryPlayerObject();
    float degrees = object != nullptr ? AngleToScriptDegrees(object->vertangle) : 0.0f;
    // 270 degrees becomes -90. The fraction is kept, where ScriptPitchDegrees gives whole degrees.
    if (degrees > 180)
        degrees -= 360;
    return degrees;
}

bool QueryPlayerHasWeapon(const char *name)
{
    return hud_query_player != nullptr && ScriptHasWeapon(hud_query_player, name);
}

bool QueryPlayerHasWeaponSlot(int slot)
{
    // Slots count from 0 here, so CheckScriptIndex, which expects numbers from 1, would not fit.
    if (slot < 0 || slot >= kTotalWeaponBindKeys)
        StopScriptArgument("player.has_weapon_slot: bad slot number: %d\n", slot);
    return hud_query_player != nullptr && hud_query_player->available_weapons_[slot] != 0;
}

bool SetQueryPlayerWeaponState(const char *weapon_name, const char *label)
{
    // Without a query player the names are not looked at, so even an unknown weapon just gives
    // false.
    return hud_query_player != nullptr && ScriptWeaponState(hud_query_player, weapon_name, label);
}

bool PlayScriptFootstep(const char *flat)
{
    if (flat == nullptr)
        StopScriptArgument("player.play_footstep: No flat name given!\n");
    // An unknown flat, or one without a footstep, is no error and gives false; only a null name is
    // fatal.
    const FlatDefinition *definition = flat_definitions.FindByName(flat);
    const SoundEffect *footstep = definition != nullptr ? definition->footstep_ : nullptr;
    if (footstep != nullptr && footstep->num == 0)
        footstep = nullptr;  // a group without members
    if (footstep != nullptr)
        StartSoundEffect(footstep, kCategoryInterface, nullptr, kSoundFlagNone);
    // With no_sound set the answer is false even though StartSoundEffect was called.
    return footstep != nullptr && !no_sound;
}

void UseQueryPlayerInventory(int item)
{
    const int index =
        CheckScriptIndex(item, kTotalInventoryTypes, "player.use_inventory", "inventory number");
    // An item whose script is already running is not used twice.
    char tag[24];
    // Item 3 gives INVENTORY03: the tag carries the number scripts use, not the index.
    std::snprintf(tag, sizeof(tag), "INVENTORY%02d", index + 1);
    if (hud_query_player == nullptr)
        return;
    playerinv_t &stock = hud_query_player->inventory_[index];
    // An item is taken only when its tag is not active and the stock is above 0, so the count
    // can't be brought below 0 here and a refused use costs nothing. Each item taken goes with one
    // call that clears the disabled state for its tag.
    if (!RtsIsNamedTagActive(tag) && stock.num > 0)
    {
        stock.num--;
        RtsSetTaggedDisabledByName(tag, false);
    }
}
