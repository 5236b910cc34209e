// Giving and taking a player's weapons.

#include "morv/rules/player_weapons.h"

#include "ddf/weapon.h"
#include "kri/message.h"
#include "morv/images/sprite_table.h"
#include "morv/rules/player.h"
#include "morv/rules/weapon_states.h"

namespace
{
// Changes which weapons a player's slots hold and keeps the key choices, the pending slot and the
// available weapons in step with them. AddWeapon searches the slots before it writes to one, then
// fills an empty slot and, for an upgrade, retires the old one. A slot whose weapon is in hand is
// not emptied at once: it loses owned, gains kPlayerWeaponRemoving and keeps its info for the
// lowering. Each change of owned is followed by UpdateAvailableWeapons.
constexpr int kNoSlot = -1;

bool IsBeingRemoved(const playerweapon_t &slot)
{
    return (slot.flags & kPlayerWeaponRemoving) != 0;
}

void RepointKeyChoices(Player *player, int from_slot, int to_slot)
{
    for (int &choice : player->key_choices_)
    {
        if (choice == from_slot)
            choice = to_slot;
    }
}

// The slots AddWeapon's walk finds: the first empty one and the one the new weapon upgrades.
struct SlotSearch
{
    bool refused = false;  // owned, or an owned weapon upgrades it
    int empty_slot = kNoSlot;
    int upgraded_slot = kNoSlot;
};

SlotSearch SearchSlots(const Player *player, const WeaponDefinition *weapon)
{
    SlotSearch search;
    for (int index = 0; index < kMaximumWeapons; index++)
    {
        const playerweapon_t &slot = player->weapons_[index];
        // Such a slot is no longer owned but its weapon is still in hand, so it counts neither as
        // empty nor as a reason to refuse.
        if (IsBeingRemoved(slot))
            continue;
        if (!slot.owned)
        {
            if (search.empty_slot == kNoSlot)
                search.empty_slot = index;
            continue;
        }
        // The order of arguments matters: this asks whether the owned weapon upgrades the new one.
        // The test further down asks the reverse, and only for the weapon named directly in
        // upgrade_weap_.
        if (slot.info == weapon || IsWeaponUpgradeOf(slot.info, weapon))
        {
            search.refused = true;
            return search;
        }
        if (weapon->upgrade_weap_ != nullptr && slot.info == weapon->upgrade_weap_)
            search.upgraded_slot = index;
    }
    return search;
}

void FillSlot(Player *player, int index, const WeaponDefinition *weapon)
{
    playerweapon_t &slot = player->weapons_[index];
    slot.owned = true;
    slot.info = weapon;
    // The slot may have held another weapon before, so its flags and all four clips are reset
    // before any clip is filled.
    slot.flags = 0;
    for (int attack = 0; attack < kTotalWeaponAttacks; attack++)
        ClipOfAttack(slot, attack) = 0;
    slot.model_skin = weapon->model_skin_;
    UpdateAvailableWeapons(player);

    // Attacks with a clip but no ammunition start full.
    for (int attack = 0; attack < kTotalWeaponAttacks; attack++)
    {
        if (weapon->clip_size_[attack] > 0 && weapon->ammo_[attack] < 0)
            ClipOfAttack(slot, attack) = weapon->clip_size_[attack];
    }
    // A FREE weapon fills its clips from the player's ammunition.
    if (weapon->autogive_)
        FillClipsFromAmmo(player, index, kAnyAmmoType, nullptr);
}

// The upgraded weapon gives its place to the new slot: keys follow, and the weapon in hand
// is lowered first.
void ReplaceUpgradedSlot(Player *player, int upgraded_slot, int new_slot)
{
    playerweapon_t &old_slot = player->weapons_[upgraded_slot];
    old_slot.owned = false;
    RepointKeyChoices(player, upgraded_slot, new_slot);
    if (player->ready_weapon_ == upgraded_slot)
    {
        // The info stays because the old weapon is still shown on its way down, and the flag keeps
        // SearchSlots from handing out the slot meanwhile.
        old_slot.flags |= kPlayerWeaponRemoving;
        player->pending_weapon_ = new_slot;
    }
    else
    {
        old_slot.info = nullptr;
        if (player->pending_weapon_ == upgraded_slot)
            player->pending_weapon_ = new_slot;
    }
    // The old weapon's key may differ from the new one's.
    UpdateAvailableWeapons(player);
}
}  // namespace

int &ClipOfAttack(playerweapon_t &slot, int attack)
{
    // The table holds addresses inside the slot, so callers can assign through the result. It is
    // indexed unchecked: attack must be from 0 to 3.
    int *const clips[kTotalWeaponAttacks] = {&slot.clip_size, &slot.sa_clip_size,
                                             &slot.ta_clip_size, &slot.fa_clip_size};
    return *clips[attack];
}

int ClipOfAttack(const playerweapon_t &slot, int attack)
{
    // The cast only reaches the shared table; the value is read and returned as a copy, so the
    // slot is not written.
    return ClipOfAttack(const_cast<playerweapon_t &>(slot), attack);
}

bool WeaponHasSprites(const WeaponDefinition *weapon)
{
    return weapon->up_state_ != 0 && StateRangesHaveSprites(weapon->state_grp_);
}

bool AddWeapon(Player *player, const WeaponDefinition *weapon, int *slot_out)
{
    if (!WeaponHasSprites(weapon))
    {
        PrintWarning("WEAPON %s has no sprites and will not be added!\n", weapon->name_.c_str());
        return false;
    }
    const SlotSearch search = SearchSlots(player, weapon);
    // An upgrade needs an empty slot as well, since the old weapon's slot is not reused: with
    // every slot taken it is refused.
    if (search.refused || search.empty_slot == kNoSlot)
        return false;

    if (slot_out != nullptr)
        *slot_out = search.empty_slot;
    PrintDebug("AddWeapon: [%s] @ %d\n", weapon->name_.c_str(), search.empty_slot);

    // The new slot is filled before the old one is retired, as keys and pending_weapon_ are then
    // pointed at it. With the old weapon in slot 2 and slot 5 empty, key choices of 2 become 5.
    FillSlot(player, search.empty_slot, weapon);
    if (search.upgraded_slot != kNoSlot)
        ReplaceUpgradedSlot(player, search.upgraded_slot, search.empty_slot);
    return true;
}

bool RemoveWeapon(Player *player, const WeaponDefinition *weapon)
{
    int slot = kNoSlot;
    for (int index = 0; index < kMaximumWeapons; index++)
    {
        if (player->weapons_[index].owned && player->weapons_[index].info == weapon)
        {
            slot = index;
            break;
        }
    }
    if (slot == kNoSlot)
        return false;

    PrintDebug("RemoveWeapon: [%s] @ %d\n", weapon->name_.c_str(), slot);
    playerweapon_t &removed = player->weapons_[slot];
    removed.owned = false;
    UpdateAvailableWeapons(player);
    RepointKeyChoices(player, slot, -1);

    if (player->ready_weapon_ == slot)
    {
        removed.flags |= kPlayerWeaponRemoving;
        // When another weapon is already pending, a change has been asked for and no extra
        // lowering is started.
        if (player->pending_weapon_ == KWeaponSelectionNoChange)
            LowerWeapon(player);
    }
    else
    {
        removed.info = nullptr;
    }
    if (player->pending_weapon_ == slot)
    {
        // Runs after owned was cleared, so that the choice can pass over this slot; the assertion
        // depends on that.
        ChooseBestWeapon(player, -100, kAnyAmmoType, false);
        KRI_ASSERT(player->pending_weapon_ != slot);
    }
    return true;
}
