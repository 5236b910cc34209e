// The player slots and the player record's own resets.

#include "morv/world/player_record.h"

#include "ddf/weapon.h"
#include "kri/message.h"

static_assert(kTotalWeaponAttacks == kTotalWeaponKeys, "a weapon slot keeps one clip an attack");

Player *players[kMaximumPlayers] = {};
int total_players = 0;
int total_bots = 0;
// Both start at -1, outside the slots of players, so neither names a player until it is set.
int console_player = -1;
int display_player = -1;

namespace
{
// Deduces the element type, so the three stores of different types share one loop; each entry is
// replaced whole by a fresh default value.
template <typename Store>
void EmptyStoreArray(Store *stores, int count)
{
    for (int index = 0; index < count; index++)
        stores[index] = Store{};
}
}  // namespace

// Lets go of the body without removing it from the level. Health, weapons and stores end empty
// although the state is alive, so starting health and equipment have to be given after this call,
// not before.
void Player::Reborn()
{
    PrintDebug("Player::Reborn\n");
    player_state_ = kPlayerStateAlive;
    map_object_ = nullptr;
    health_ = 0;
    for (int index = 0; index < kTotalArmourTypes; index++)
    {
        armours_[index] = 0;
        armour_types_[index] = nullptr;
    }
    total_armour_ = 0;
    for (float &power : powers_)
        power = 0;
    keep_powers_ = 0;
    cards_ = 0;
    ready_weapon_ = KWeaponSelectionNone;
    pending_weapon_ = KWeaponSelectionNoChange;
    // Emptied together with ready_weapon_ above, which would otherwise still name a slot that no
    // longer holds a weapon.
    for (playerweapon_t &weapon : weapons_)
        weapon = playerweapon_t{};
    for (int &choice : key_choices_)
        choice = -1;
    for (int &available : available_weapons_)
        available = 0;
    EmptyStores();
    cheats_ = 0;
    refire_ = 0;
    zoom_fov_ = 0;
    bob_ = 0;
    kick_offset_ = 0;
    damage_count_ = 0;
    bonus_count_ = 0;
    attacker_ = nullptr;
    damage_pain_ = 0;
    extra_light_ = 0;
    flash_ = false;
    effect_colourmap_ = nullptr;
    effect_left_ = 0;
    damage_colour_ = kDefaultDamageColour;
    for (pspdef_t &sprite : psprites_)
        sprite = pspdef_t{};
    jump_wait_ = 0;
    idle_wait_ = 0;
    air_in_lungs_ = 0;
    splash_wait_ = 0;
    underwater_ = false;
    airless_ = false;
    swimming_ = false;
    grin_count_ = 0;
    rampage_tics_ = 0;
    weapon_bob_tics_ = 0;
    level_tics_ = 0;
    action_sprite_ = -1;
    for (int &attack : remember_attack_)
        attack = -1;
    weapon_last_frame_ = -1;
}

// Kept apart from Reborn, so the stores can be emptied while health, weapons and powers stay.
void Player::EmptyStores()
{
    EmptyStoreArray(ammo_, kTotalAmmunitionTypes);
    EmptyStoreArray(inventory_, kTotalInventoryTypes);
    EmptyStoreArray(counters_, kTotalCounterTypes);
}
