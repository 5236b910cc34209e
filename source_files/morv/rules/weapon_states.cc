// The weapon sprites' runner, weapon choice, ammunition and clips, firing and the bob.

#include "morv/rules/weapon_states.h"

#include <algorithm>
#include <cmath>

#include "ddf/attack.h"
#include "ddf/benefits_and_conditions.h"
#include "ddf/sound.h"
#include "ddf/states.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/core/console_variable.h"
#include "morv/core/game_flags.h"
#include "morv/core/random.h"
#include "morv/rules/attacks.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/player.h"
#include "morv/rules/player_movement.h"
#include "morv/rules/player_weapons.h"
#include "morv/rules/target_acquisition.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_states.h"
#include "morv/world/sound_effects.h"

namespace
{
constexpr double kRadiansPerBAM = 2.0 * M_PI / 4294967296.0;
constexpr int kBobPhaseShift = 26;  // 2^26 of a turn a tic: 5.625 degrees

// Tic command buttons of attacks 1 to 4; attack 1 sits in buttons, the others in the
// extended buttons.
constexpr uint16_t kExtendedAttackButtons[kTotalWeaponAttacks] = {
    0, kExtendedButtonSecondAttack, kExtendedButtonThirdAttack, kExtendedButtonFourthAttack};

const State *StateOrNull(int number)
{
    return number > 0 ? &ddf_states[number] : nullptr;
}

// Subtracts the start of ddf_states, so the pointer must point into that array. Null maps to 0,
// the reverse of StateOrNull.
int StateNumber(const State *state)
{
    return state == nullptr ? 0 : static_cast<int>(state - ddf_states.data());
}

// Valid only while a weapon is ready; a negative ready_weapon_ would index outside the slots.
playerweapon_t &ReadySlot(Player *player)
{
    return player->weapons_[player->ready_weapon_];
}

// A state older than the weapon's newest range that carries a label enters the newest
// state of that label instead, so that a weapon built on another's states runs its own.
int RedirectState(int number, const WeaponDefinition *weapon)
{
    if (weapon == nullptr || weapon->state_grp_.empty() || number <= 0)
        return number;
    const State &state = ddf_states[number];
    if (number >= weapon->state_grp_.back().first || state.label.empty())
        return number;
    const int redirected = DDFStateIndexForLabel(weapon->state_grp_, state.label.c_str(), true);
    return redirected > 0 ? redirected : number;
}

// Enters a state (already redirected) on the sprite and runs its action.
void EnterSpriteState(Player *player, int position, int number)
{
    pspdef_t &sprite = player->psprites_[position];
    // State 0 switches the sprite off. With a null state MovePlayerSprites passes over it until
    // something enters a new state.
    if (number <= 0)
    {
        sprite.state = nullptr;
        sprite.next_state = nullptr;
        sprite.tics = -1;
        return;
    }
    const State &state = ddf_states[number];
    const State *const old_state = sprite.state;
    // The previous frame is kept only between two model states of the same sprite, and only when
    // the new state lasts more than one tic; otherwise weapon_last_frame_ is -1.
    const bool keeps_model_frame = old_state != nullptr &&
                                   (old_state->flags & kStateFlagModel) != 0 &&
                                   (state.flags & kStateFlagModel) != 0 &&
                                   old_state->sprite == state.sprite && state.tics > 1;
    player->weapon_last_frame_ = keeps_model_frame ? old_state->frame : -1;

    // All of these fields must be set before the action runs. The routine finds its own state
    // through action_sprite_, and it may replace next_state or set tics to 0, which assignments
    // made afterwards would undo.
    sprite.state = &state;
    sprite.tics = state.tics;
    sprite.next_state = StateOrNull(state.next);
    player->action_sprite_ = position;

    const DDFActionRoutine routine = DDFGetActionRoutine(state.action);
    // The routine may enter states on other sprites or change the ready weapon, so callers must
    // read the player's fields again after this returns.
    if (routine != nullptr && player->map_object_ != nullptr)
        routine(player->map_object_);
}

// An attack without an ammunition type reports 0, so callers must test the type themselves before
// they take 0 as empty.
int AttackAmmo(const Player *player, const WeaponDefinition *weapon, int clip_index)
{
    const int ammo_type = weapon->ammo_[clip_index];
    return ammo_type < 0 ? 0 : player->ammo_[ammo_type].num;
}

bool HasEmptyStateAndCannotFire(const Player *player, const WeaponDefinition *weapon)
{
    return weapon->empty_state_ != 0 &&
           (weapon->attack_state_[0] == 0 ||
            !WeaponCanFire(player, player->ready_weapon_, 0, false));
}

// The weapon goes to EMPTY when it has one and attack 1 cannot fire, else to READY.
void SettleIdleWeapon(Player *player, const WeaponDefinition *weapon)
{
    if (HasEmptyStateAndCannotFire(player, weapon))
    {
        SetPlayerSpriteDeferred(player, kPlayerSpriteWeapon, weapon->empty_state_);
        SetPlayerSprite(player, kPlayerSpriteCrosshair, 0, nullptr);
        return;
    }
    ReturnWeaponToReady(player, weapon);
}

bool AnyAttackCanFire(const Player *player, int slot)
{
    const WeaponDefinition *const weapon = player->weapons_[slot].info;
    for (int attack = 0; attack < kTotalWeaponAttacks; attack++)
    {
        if (weapon->attack_state_[attack] != 0 && WeaponCanFire(player, slot, attack, false))
            return true;
    }
    return false;
}

// Stricter than CanSelectByKey: cycling passes over weapons that have no key or whose attack 1
// cannot fire, while a key press can still bring up an empty weapon.
bool CanCycleTo(const Player *player, int slot)
{
    const playerweapon_t &candidate = player->weapons_[slot];
    if (!candidate.owned || slot == player->ready_weapon_)
        return false;
    const WeaponDefinition *const weapon = candidate.info;
    return weapon->bind_key_ >= 0 && weapon->attack_state_[0] != 0 &&
           WeaponCanFire(player, slot, 0, false) && WeaponHasSprites(weapon);
}

bool CanSelectByKey(const Player *player, int slot, int key)
{
    const playerweapon_t &candidate = player->weapons_[slot];
    return candidate.owned && slot != player->ready_weapon_ && candidate.info->bind_key_ == key &&
           WeaponHasSprites(candidate.info);
}

int ReadyOrderKey(const Player *player)
{
    // With nothing ready the walk starts from 0, the lowest value an order key can have.
    return player->ready_weapon_ >= 0 ? WeaponOrderKey(player, player->ready_weapon_) : 0;
}

// Among the slots passing `accepts`: direction +1 the lowest order key above `from`, else
// the lowest; -1 the highest below `from`, else the highest. -1 when none passes.
template <typename Accepts>
int StepThroughOrder(const Player *player, int from, int direction, Accepts accepts)
{
    int nearest = -1, nearest_key = 0;
    int extreme = -1, extreme_key = 0;
    for (int slot = 0; slot < kMaximumWeapons; slot++)
    {
        if (!accepts(slot))
            continue;
        // Multiplying by the direction turns both searches into a search for the smallest value.
        // With keys 300, 500 and 900 and a start of 500, +1 finds 900, while -1 compares -300,
        // -500 and -900 and finds 300.
        const int key = WeaponOrderKey(player, slot) * direction;
        if (key > from * direction && (nearest < 0 || key < nearest_key))
        {
            nearest = slot;
            nearest_key = key;
        }
        if (extreme < 0 || key < extreme_key)
        {
            extreme = slot;
            extreme_key = key;
        }
    }
    // When nothing lies beyond the start, the walk wraps to the other end: from 900 going up, it
    // returns the slot with key 300.
    return nearest >= 0 ? nearest : extreme;
}
}  // namespace

// ---- Sprite control -------------------------------------------------------------------

void SetPlayerSprite(Player *player, int position, int state, const WeaponDefinition *weapon)
{
    // The state's action runs before this returns, and action_sprite_ then names this sprite. With
    // a null weapon the number is used as it stands, without a change to the weapon's own states.
    EnterSpriteState(player, position, RedirectState(state, weapon));
}

void SetPlayerSpriteDeferred(Player *player, int position, int state)
{
    pspdef_t &sprite = player->psprites_[position];
    // A sprite that is off has no running state to cut short, and state 0 means off, so both cases
    // take effect at once.
    if (state <= 0 || sprite.state == nullptr)
    {
        SetPlayerSprite(player, position, state, nullptr);
        return;
    }
    sprite.next_state = &ddf_states[state];
    // Zero tics cuts the present state short at the sprite's next step. When a routine calls this
    // for its own sprite during MovePlayerSprites, the loop there enters the new state in the same
    // tic.
    sprite.tics = 0;
}

// Runs once a tic for a player: brings up a waiting weapon, counts down and changes the states of
// each sprite, and then fades and aligns them.
void MovePlayerSprites(Player *player)
{
    if (player->ready_weapon_ == KWeaponSelectionNone &&
        player->pending_weapon_ != KWeaponSelectionNoChange)
        BringUpWeapon(player);

    pspdef_t &weapon_sprite = player->psprites_[kPlayerSpriteWeapon];
    pspdef_t &flash_sprite = player->psprites_[kPlayerSpriteFlash];
    // The old position is stored before any action moves the weapon, and the flash gets the
    // weapon's, since it is drawn along with it.
    weapon_sprite.old_sx = flash_sprite.old_sx = weapon_sprite.sx;
    weapon_sprite.old_sy = flash_sprite.old_sy = weapon_sprite.sy;

    for (int position = 0; position < kTotalPlayerSprites; position++)
    {
        pspdef_t &sprite = player->psprites_[position];
        if (sprite.state == nullptr)
            continue;
        // A state of -1 tics lasts for ever; a deferred state waits with 0 tics.
        const bool ran_out = sprite.tics >= 0 && --sprite.tics <= 0;
        if (!ran_out)
        {
            // The READY action runs on entering its state, so during a longer state the bob is
            // kept moving here, tic by tic.
            if (DDFGetActionRoutine(sprite.state->action) == WeaponReadyAction)
            {
                // WeaponBob writes to the sprite named by action_sprite_, which may still be
                // another one from an earlier step.
                player->action_sprite_ = position;
                WeaponBob(player, ReadyWeaponDefinition(player));
            }
            continue;
        }
        // States of 0 tics, and deferred changes, follow each other within one tic. The limit
        // keeps a ring of such states from looping for ever.
        for (int change = 0; change < kMaximumWeaponStateChanges; change++)
        {
            const int next = StateNumber(sprite.next_state);
            // The ready weapon is looked up anew on each pass, because the action just run may
            // have replaced it.
            EnterSpriteState(player, position, RedirectState(next, ReadyWeaponDefinition(player)));
            if (sprite.state == nullptr || sprite.tics != 0)
                break;
        }
    }

    for (pspdef_t &sprite : player->psprites_)
    {
        // Moves 1/35 of the way to the target: with a target of 0, a visibility of 1.0 becomes
        // 34/35, about 0.971.
        if (sprite.state != nullptr)
            sprite.visibility = (sprite.visibility * 34 + sprite.vis_target) / 35;
    }
    // Copied after the loop, so the flash follows any raising, lowering or bobbing done in this
    // tic.
    flash_sprite.sx = weapon_sprite.sx;
    flash_sprite.sy = weapon_sprite.sy;
    player->idle_wait_++;
}

// Resets all sprites and raises the weapon from the start. Both branches leave a pending value
// other than KWeaponSelectionNoChange, which BringUpWeapon asserts: the search over all ammunition
// yields a slot or KWeaponSelectionNone.
void SetupPlayerSprites(Player *player)
{
    for (pspdef_t &sprite : player->psprites_)
    {
        sprite = pspdef_t{};
        sprite.tics = -1;
        sprite.visibility = sprite.vis_target = 1.0f;
    }
    // A ready slot that holds no weapon counts as nothing ready.
    if (player->ready_weapon_ < 0 || !player->weapons_[player->ready_weapon_].owned)
    {
        player->ready_weapon_ = KWeaponSelectionNone;
        SelectBestWeapon(player, true);
    }
    else
        player->pending_weapon_ = player->ready_weapon_;
    BringUpWeapon(player);
}

// ---- Weapon choice --------------------------------------------------------------------

void BringUpWeapon(Player *player)
{
    const int sel = player->pending_weapon_;
    KRI_ASSERT(sel != KWeaponSelectionNoChange);

    // The ready slot changes before any state is entered, because actions and redirection work
    // from the ready weapon.
    player->ready_weapon_ = sel;
    player->pending_weapon_ = KWeaponSelectionNoChange;
    player->psprites_[kPlayerSpriteWeapon].sy = kWeaponLoweredOffset;
    for (int &attack : player->remember_attack_)
        attack = -1;
    player->idle_wait_ = 0;
    player->weapon_last_frame_ = -1;

    if (sel == KWeaponSelectionNone)
    {
        for (bool &down : player->attack_down_)
            down = false;
        SetPlayerSprite(player, kPlayerSpriteWeapon, 0, nullptr);
        SetPlayerSprite(player, kPlayerSpriteFlash, 0, nullptr);
        SetPlayerSprite(player, kPlayerSpriteCrosshair, 0, nullptr);
        player->zoom_fov_ = 0;
        return;
    }

    const WeaponDefinition *const weapon = player->weapons_[sel].info;
    // Remembered so that SelectWeaponByKey returns to this weapon when the player comes back to
    // its key.
    if (weapon->bind_key_ >= 0 && weapon->bind_key_ < kTotalWeaponBindKeys)
        player->key_choices_[weapon->bind_key_] = sel;
    // An animated weapon starts at its full height, as its own frames show the raising; others
    // climb from the lowered offset through WeaponRaiseAction.
    if (weapon->specials_[0] & kWeaponFlagAnimated)
        player->psprites_[kPlayerSpriteWeapon].sy = 0;
    // An active zoom carries over only to a weapon whose zoom_fov_ is below -1; any other weapon
    // comes up unzoomed.
    if (player->zoom_fov_ > 0)
        player->zoom_fov_ = weapon->zoom_fov_ < -1 ? weapon->zoom_fov_ : 0;

    StartWeaponSound(player, weapon->start_sound_);
    SetPlayerSpriteDeferred(player, kPlayerSpriteWeapon, weapon->up_state_);
    SetPlayerSprite(player, kPlayerSpriteFlash, 0, nullptr);
    SetPlayerSprite(player, kPlayerSpriteCrosshair, weapon->crosshair_, weapon);
    player->refire_ = weapon->refire_inaccurate_ ? 0 : 1;
}

// Only starts the lowering. WeaponLowerAction moves the sprite and changes the weapon once the
// down states have run. The remembered attacks are dropped first, even when nothing is ready.
void LowerWeapon(Player *player)
{
    for (int &attack : player->remember_attack_)
        attack = -1;
    const WeaponDefinition *const weapon = ReadyWeaponDefinition(player);
    if (weapon == nullptr)
        return;
    SetPlayerSpriteDeferred(player, kPlayerSpriteWeapon, weapon->down_state_);
    SetPlayerSprite(player, kPlayerSpriteCrosshair, weapon->crosshair_, weapon);
}

// Puts the owned weapon of highest priority whose attack 1 can fire into pending_weapon_,
// replacing whatever waited there. When ammo_type is given, only weapons whose attack 1 uses that
// type count.
void ChooseBestWeapon(Player *player, int minimum_priority, int ammo_type, bool allow_dangerous)
{
    int minimum = minimum_priority;
    for (int slot = 0; slot < kMaximumWeapons; slot++)
    {
        const playerweapon_t &candidate = player->weapons_[slot];
        if (!candidate.owned)
            continue;
        const WeaponDefinition *const weapon = candidate.info;
        if (weapon->dangerous_ && !allow_dangerous)
            continue;
        // Equal priorities pass this test, so the later slot wins: with priority 5 in slots 1 and
        // 4, slot 4 is chosen.
        if (weapon->priority_ < minimum)
            continue;
        if (ammo_type != kAnyAmmoType && weapon->ammo_[0] != ammo_type)
            continue;
        if (weapon->attack_state_[0] == 0 || !WeaponCanFire(player, slot, 0, false) ||
            !WeaponHasSprites(weapon))
            continue;
        player->pending_weapon_ = slot;
        minimum = weapon->priority_;
    }
    // A negative PRIORITY is never brought up by this search.
    if (minimum < 0)
    {
        // A search over all ammunition that ends here puts the player's weapon away, while a
        // search for one type leaves the ready weapon up.
        player->pending_weapon_ =
            ammo_type == kAnyAmmoType ? KWeaponSelectionNone : KWeaponSelectionNoChange;
        return;
    }
    // The ready weapon is already the best, so there is nothing to lower and raise again.
    if (player->pending_weapon_ == player->ready_weapon_)
        player->pending_weapon_ = KWeaponSelectionNoChange;
}

void SelectBestWeapon(Player *player, bool allow_dangerous)
{
    ChooseBestWeapon(player, -100, kAnyAmmoType, allow_dangerous);
}

// Sorts by priority, then key, then slot, as long as slot numbers stay below 100. Key 3, priority
// 10 and slot 5 give 100 * (4 + 220) + 5 = 22405. The key part is at most 11, less than the 20
// that one step of priority adds.
int WeaponOrderKey(const Player *player, int slot)
{
    const WeaponDefinition *const weapon = player->weapons_[slot].info;
    const int key = weapon->bind_key_ < 0 ? 0 : std::min(weapon->bind_key_, 10) + 1;
    const int priority = weapon->priority_ < 0 ? 0 : 20 * (std::min(weapon->priority_, 900) + 1);
    return 100 * (key + priority) + slot;
}

void SelectWeaponByKey(Player *player, int key)
{
    const int pending = player->pending_weapon_;
    if (pending >= 0)
    {
        const WeaponDefinition *const info = player->weapons_[pending].info;
        KRI_ASSERT(info);
        // The waiting weapon is already on this key, so pressing it again before the change is
        // done does not step further.
        if (info->bind_key_ == key)
            return;
    }

    const WeaponDefinition *const ready = ReadyWeaponDefinition(player);
    // Coming from another key, the choice is the weapon last used on this one or else the highest
    // in order. Nothing changes when the key has no weapon to offer.
    if (ready != nullptr && ready->bind_key_ != key)
    {
        int best = -1;
        for (int slot = 0; slot < kMaximumWeapons; slot++)
        {
            if (!CanSelectByKey(player, slot, key))
                continue;
            // The weapon last used on this key comes back first.
            if (key >= 0 && key < kTotalWeaponBindKeys && player->key_choices_[key] >= 0)
            {
                player->pending_weapon_ = player->key_choices_[key];
                return;
            }
            if (best < 0 || WeaponOrderKey(player, slot) > WeaponOrderKey(player, best))
                best = slot;
        }
        if (best >= 0)
            player->pending_weapon_ = best;
        return;
    }

    // When the ready weapon is on this key, or nothing is ready, the press steps to the next
    // higher weapon on the key and wraps round to the lowest.
    const int chosen = StepThroughOrder(player, ReadyOrderKey(player), +1, [&](int slot) {
        return CanSelectByKey(player, slot, key);
    });
    if (chosen >= 0)
        player->pending_weapon_ = chosen;
}

void CycleWeapon(Player *player, int direction)
{
    // Steps are ignored while a change is waiting, so fast turns of the wheel do not pile up.
    if (player->pending_weapon_ != KWeaponSelectionNoChange)
        return;
    const int chosen = StepThroughOrder(player, ReadyOrderKey(player), direction < 0 ? -1 : 1,
                                        [&](int slot) { return CanCycleTo(player, slot); });
    if (chosen >= 0)
        player->pending_weapon_ = chosen;
}

// Called after a pickup: slot is the new weapon, or negative when only ammunition of ammo_type
// came in. A change that is already waiting is not replaced in either case.
void CheckWeaponSwitch(Player *player, int slot, int ammo_type)
{
    const bool auto_switch = level_game_flags.weapon_auto_switch_;
    if (slot >= 0)
    {
        player->grin_count_ = kPickupGrinTics;
        if (player->pending_weapon_ != KWeaponSelectionNoChange)
            return;
        // With automatic switching off, the new weapon is taken only if no attack of the ready one
        // can fire.
        if (!auto_switch && player->ready_weapon_ >= 0 &&
            AnyAttackCanFire(player, player->ready_weapon_))
            return;
        const WeaponDefinition *const weapon = player->weapons_[slot].info;
        if (weapon->attack_state_[0] != 0 && WeaponCanFire(player, slot, 0, false))
            player->pending_weapon_ = slot;
        return;
    }

    if (player->pending_weapon_ != KWeaponSelectionNoChange)
        return;
    if (!auto_switch && player->ready_weapon_ >= 0 &&
        AnyAttackCanFire(player, player->ready_weapon_))
        return;
    const WeaponDefinition *const ready = ReadyWeaponDefinition(player);
    if (ready == nullptr)
    {
        KRI_ASSERT(ammo_type >= 0 && "new_ammo >= 0");
        // Starting at -100 admits nearly any priority, as an empty-handed player should get a
        // weapon that uses this ammunition. If none fits, the pending value stays at no change.
        ChooseBestWeapon(player, -100, ammo_type, false);
        return;
    }
    if (auto_switch && (ready->specials_[0] & kWeaponFlagSwitchAway))
    {
        KRI_ASSERT(ammo_type >= 0 && "new_ammo >= 0");
        // The search starts at the ready weapon's priority, so the ammunition never brings up a
        // lower one.
        ChooseBestWeapon(player, ready->priority_, ammo_type, false);
    }
}

// ---- Ammunition -----------------------------------------------------------------------

int WeaponClipIndex(const WeaponDefinition *weapon, int attack)
{
    // With a shared clip, every attack uses the ammunition, clip and cost of attack 1.
    return weapon->shared_clip_ ? 0 : attack;
}

// Tells whether the attack could go ahead, counting a reload that would follow by itself.
// IsWeaponAttackShort looks only at what the next shot can draw on right now.
bool WeaponCanFire(const Player *player, int slot, int attack, bool ignore_ammo)
{
    const playerweapon_t &owned = player->weapons_[slot];
    const WeaponDefinition *const weapon = owned.info;
    if (weapon->attack_state_[attack] == 0)
        return false;
    if (ignore_ammo)
        return true;
    const int clip_index = WeaponClipIndex(weapon, attack);
    // An attack with no ammunition type passes whatever its clip holds.
    if (weapon->ammo_[clip_index] < 0)
        return true;
    const int ammo = AttackAmmo(player, weapon, clip_index);
    const int per_shot = weapon->ammopershot_[clip_index];
    const int clip_size = weapon->clip_size_[clip_index];
    if (clip_size > 0)
    {
        if (ClipOfAttack(owned, clip_index) >= per_shot)
            return true;
        // A clip too low for a shot still counts when the trigger or READY will reload it and the
        // reserve can fill a whole clip. With a clip size of 8, a reserve of 8 passes and 7 does
        // not.
        return ammo >= clip_size && (weapon->specials_[clip_index] &
                                     (kWeaponFlagReloadWhileTrigger | kWeaponFlagFreshReload));
    }
    return ammo >= per_shot;
}

bool WeaponCanReload(const Player *player, int slot, int attack, bool allow_partial)
{
    const playerweapon_t &owned = player->weapons_[slot];
    const WeaponDefinition *const weapon = owned.info;
    const int clip_index = WeaponClipIndex(weapon, attack);
    const int ammo_type = weapon->ammo_[clip_index];
    const int ammo = AttackAmmo(player, weapon, clip_index);
    const int per_shot = weapon->ammopershot_[clip_index];
    const int clip_size = weapon->clip_size_[clip_index];
    const int clip = ClipOfAttack(owned, clip_index);
    const bool partial = (weapon->specials_[clip_index] & kWeaponFlagPartialReload) != 0;

    // A weapon without a clip can still play its reload states, provided the reserve covers one
    // shot.
    if (clip_size <= 0)
        return ammo_type < 0 || ammo >= per_shot;
    const bool has_shot = clip >= per_shot;
    if (clip >= clip_size)
        return false;
    // Topping up a clip that can still fire takes both the weapon's partial flag and the caller's
    // consent. With 5 of 8 rounds and 1 a shot, a weapon without the flag has to wait until the
    // clip is short.
    if (has_shot && !(partial && allow_partial))
        return false;
    if (ammo_type < 0)
        return true;
    // A partial reload of a weapon that takes nothing a shot would take no rounds at all.
    if (partial)
        return ammo >= per_shot && ammo > 0;
    // Without the partial flag the reserve must fill the gap completely: a clip of 8 holding 2
    // needs 6.
    return ammo >= clip_size - clip;
}

bool IsWeaponAttackShort(const Player *player, int slot, int attack)
{
    const playerweapon_t &owned = player->weapons_[slot];
    const WeaponDefinition *const weapon = owned.info;
    const int clip_index = WeaponClipIndex(weapon, attack);
    const int per_shot = weapon->ammopershot_[clip_index];
    // The reserve is ignored when there is a clip, so an empty clip is short even with plenty of
    // ammunition. That leads callers to HandleOutOfAmmo, which may reload.
    if (weapon->clip_size_[clip_index] > 0)
        return ClipOfAttack(owned, clip_index) < per_shot;
    return weapon->ammo_[clip_index] >= 0 && AttackAmmo(player, weapon, clip_index) < per_shot;
}

// Moves rounds from the reserve into the clip and starts the reload states of the weapon and of
// the player's body. Callers decide beforehand whether a reload is allowed.
void ReloadWeapon(Player *player, int attack)
{
    playerweapon_t &owned = ReadySlot(player);
    const WeaponDefinition *const weapon = owned.info;
    const int clip_index = WeaponClipIndex(weapon, attack);
    const int clip_size = weapon->clip_size_[clip_index];
    if (clip_size > 0)
    {
        int &clip = ClipOfAttack(owned, clip_index);
        const int ammo_type = weapon->ammo_[clip_index];
        if (ammo_type >= 0)
        {
            int &ammo = player->ammo_[ammo_type].num;
            // Takes what fits or what is left, whichever is less: a clip of 8 holding 3 with a
            // reserve of 4 takes 4 and ends at 7.
            const int qty = std::min(ammo, clip_size - clip);
            // A reload that would take nothing (PARTIAL with no AMMOPERSHOT and no
            // ammunition left) does not happen.
            if (qty <= 0)
                return;
            // DjneAction counts this down to repeat its reload states once for each round.
            owned.reload_count[clip_index] = qty;
            clip += qty;
            ammo -= qty;
        }
        else
        {
            // Without an ammunition type there is no reserve to draw on, so the clip is simply
            // filled and reload_count stays as it was.
            clip = clip_size;
        }
    }

    // An attack without its own reload state, or with a shared clip, uses that of attack 1. If
    // that is 0 too, the rounds have moved and the weapon's sprite stays in its present state.
    const int reload_state = weapon->shared_clip_ || weapon->reload_state_[attack] == 0
                                 ? weapon->reload_state_[0]
                                 : weapon->reload_state_[attack];
    if (reload_state != 0)
    {
        SetPlayerSpriteDeferred(player, kPlayerSpriteWeapon, reload_state);
        player->idle_wait_ = 0;
    }
    MapObject *const body = player->map_object_;
    if (body != nullptr && body->info_->reload_state_ != 0)
        ScheduleState(body, body->info_->reload_state_, 0);
}

// Tries three ways out in order: a reload if the caller allows it, a change to the best weapon
// that is not dangerous, and last the idle state. The change only sets pending_weapon_; a later
// action sees it and lowers the weapon.
void HandleOutOfAmmo(Player *player, int attack, bool trigger_reload)
{
    const WeaponDefinition *const weapon = ReadyWeaponDefinition(player);
    if (trigger_reload && WeaponCanReload(player, player->ready_weapon_, attack, false))
    {
        ReloadWeapon(player, attack);
        return;
    }
    if (weapon->specials_[attack] & kWeaponFlagSwitchAway)
    {
        SelectBestWeapon(player, false);
        return;
    }
    SettleIdleWeapon(player, weapon);
}

// Loads a weapon's clips either from the player's reserve, for kAnyAmmoType, or from *quantity for
// one type. Each clip is set and not added to, and earlier attacks take their share first. The
// result is true for a matching clip even if no rounds were left for it.
bool FillClipsFromAmmo(Player *player, int slot, int ammo_type, int *quantity)
{
    playerweapon_t &owned = player->weapons_[slot];
    const WeaponDefinition *const weapon = owned.info;
    bool filled = false;
    for (int attack = 0; attack < kTotalWeaponAttacks; attack++)
    {
        const int own_type = weapon->ammo_[attack];
        const int clip_size = weapon->clip_size_[attack];
        if (weapon->attack_state_[attack] == 0 || own_type < 0 || clip_size == 0)
            continue;
        if (ammo_type == kAnyAmmoType)
        {
            int &ammo = player->ammo_[own_type].num;
            // A reserve of 5 and a clip of 8 leave the clip at 5 and the reserve at 0.
            const int taken = std::min(ammo, clip_size);
            ClipOfAttack(owned, attack) = taken;
            ammo -= taken;
            filled = true;
            continue;
        }
        if (own_type != ammo_type)
            continue;
        KRI_ASSERT(quantity && "qty");
        const int taken = std::min(*quantity, clip_size);
        // What goes into the clip comes off the caller's amount, so the caller can treat the rest
        // as ordinary ammunition.
        ClipOfAttack(owned, attack) = taken;
        *quantity -= taken;
        filled = true;
    }
    return filled;
}

// Sets the clips to full without taking anything from the reserve, unlike FillClipsFromAmmo.
void FillWeaponClips(Player *player, int slot)
{
    playerweapon_t &owned = player->weapons_[slot];
    const WeaponDefinition *const weapon = owned.info;
    for (int attack = 0; attack < kTotalWeaponAttacks; attack++)
    {
        if (weapon->attack_state_[attack] != 0 &&
            (weapon->ammo_[attack] >= 0 || weapon->clip_size_[attack] > 0))
            ClipOfAttack(owned, attack) = weapon->clip_size_[attack];
    }
}

void ClampWeaponClips(Player *player, int slot)
{
    playerweapon_t &owned = player->weapons_[slot];
    const WeaponDefinition *const weapon = owned.info;
    for (int attack = 0; attack < kTotalWeaponAttacks; attack++)
    {
        if (weapon->attack_state_[attack] != 0 &&
            (weapon->ammo_[attack] >= 0 || weapon->clip_size_[attack] > 0))
        {
            int &clip = ClipOfAttack(owned, attack);
            // Rounds above the clip size are dropped, not returned to the reserve.
            clip = std::min(clip, weapon->clip_size_[attack]);
        }
    }
}

// ---- Firing and motion ----------------------------------------------------------------

void FireWeapon(MapObject *body, int attack)
{
    Player *const player = body->player_;
    KRI_ASSERT(player->ready_weapon_ >= 0);
    const WeaponDefinition *const weapon = ReadySlot(player).info;
    const State &action_state = *player->psprites_[player->action_sprite_].state;
    // The state's argument is the attack it names, looked up when the state was read.
    const AttackDefinition *chosen = action_state.action_argument.As<const AttackDefinition>();
    if (chosen == nullptr)
        chosen = weapon->attack_[attack];
    if (chosen == nullptr)
        ExitWithError("Weapon [%s] missing attack for %s action.\n", weapon->name_.c_str(),
                      attack == 0 ? "SHOOT" : "XXXSHOOT");

    if (!SpendWeaponShot(player, attack))
        return;
    FinishWeaponShot(body, chosen, attack, true);
}

// Pays from the clip if there is one, else from the reserve, but never from both, since rounds in
// a clip left the reserve when it was loaded. On a false result nothing has been taken.
bool SpendWeaponShot(Player *player, int attack)
{
    playerweapon_t &owned = ReadySlot(player);
    const WeaponDefinition *const weapon = owned.info;
    const int clip_index = WeaponClipIndex(weapon, attack);
    const int per_shot = weapon->ammopershot_[clip_index];
    const int ammo_type = weapon->ammo_[clip_index];
    if (weapon->clip_size_[clip_index] > 0)
    {
        int &clip = ClipOfAttack(owned, clip_index);
        if (clip < per_shot)
            return false;
        clip -= per_shot;
        return true;
    }
    if (ammo_type >= 0)
    {
        int &ammo = player->ammo_[ammo_type].num;
        if (ammo < per_shot)
            return false;
        ammo -= per_shot;
    }
    return true;
}

// Carries out a shot that SpendWeaponShot has already paid for: the attack, then the kick, sounds,
// body states, flash and noise.
void FinishWeaponShot(MapObject *body, const AttackDefinition *attack_definition, int attack,
                      bool flash_from_weapon)
{
    Player *const player = body->player_;
    const WeaponDefinition *const weapon = ReadyWeaponDefinition(player);
    const int clip_index = WeaponClipIndex(weapon, attack);

    PerformAimedAttack(body, attack_definition);

    // With separate clips only attack 1 kicks the view; with a shared clip every attack has index
    // 0 and does.
    if (clip_index == 0 && level_game_flags.weapon_kick_ && erraticism.value_ == 0)
    {
        player->delta_view_height_ -= weapon->kick_;
        player->kick_offset_ = weapon->kick_;
    }

    if (body->target != nullptr)
    {
        StartWeaponSound(player, weapon->hit_sound_);
        if (weapon->feedback_)
            body->flags |= kMapObjectFlagJustAttacked;  // the player lunges forward
    }
    else
    {
        StartWeaponSound(player, weapon->engaged_sound_);
    }

    const MapObjectDefinition *const thing = body->info_;
    // A close-combat attack uses the body's melee state, but falls back to the missile state when
    // the body has none.
    if (attack_definition->attack_style_ == kAttackStyleCloseCombat && thing->melee_state_ != 0)
        ScheduleState(body, thing->melee_state_, 0);
    else if (thing->missile_state_ != 0)
        ScheduleState(body, thing->missile_state_, 0);

    // flash_ keeps a flash that is already showing from being restarted. FireChaingunAction passes
    // false because it supplies its own.
    if (flash_from_weapon && weapon->flash_state_[attack] != 0 && !player->flash_)
    {
        player->flash_ = true;
        SetPlayerSpriteDeferred(player, kPlayerSpriteFlash, weapon->flash_state_[attack]);
    }

    // Either the weapon or the attack can keep the shot quiet; it takes only one of the two flags.
    if (!(weapon->specials_[attack] & kWeaponFlagSilentToMonsters) &&
        !(attack_definition->attack_specials_ & kAttackFlagSilentToMonsters))
        NoiseAlertForPlayer(player);
    player->idle_wait_ = 0;
}

void WeaponBob(Player *player, const WeaponDefinition *weapon)
{
    if (weapon == nullptr || view_bobbing.value_ == 1 || view_bobbing.value_ == 3)
        return;
    const TicCommand &command = player->tic_command_;
    // With erraticism on, a player who gives no movement leaves the weapon where it last swung.
    if (erraticism.value_ != 0 && command.forward_move == 0 && command.side_move == 0)
        return;
    pspdef_t &sprite = player->psprites_[player->action_sprite_];
    // Flying with the jetpack stops the swing. The weapon is centred only while the body has no
    // vertical speed, and otherwise stays where it was.
    if (player->powers_[kPowerTypeJetpack] != 0)
    {
        const MapObject *const body = player->map_object_;
        if (body != nullptr && body->mom[2] == 0)
            sprite.sx = sprite.sy = 0;
        return;
    }
    // The player's own counter advances only when the bob really runs, so under erraticism the
    // swing resumes at the phase where it stopped.
    const uint32_t tic = erraticism.value_ != 0 ? static_cast<uint32_t>(player->weapon_bob_tics_++)
                                                : static_cast<uint32_t>(level_time);
    // Shifting by 26 wraps after 64 tics, which is one full swing from side to side.
    const BAMAngle phase = tic << kBobPhaseShift;
    sprite.sx = static_cast<float>(std::cos(phase * kRadiansPerBAM)) * player->bob_ *
                weapon->swaying_;
    // Dropping the top bit folds the phase into half a turn, so the sine is never negative and the
    // weapon dips twice in each swing: at tic 16 and again at tic 48.
    sprite.sy = static_cast<float>(std::sin((phase & 0x7FFFFFFFu) * kRadiansPerBAM)) *
                player->bob_ * weapon->bobbing_;
}

// ---- READY, RAISE and LOWER -----------------------------------------------------------

void WeaponReadyAction(MapObject *body)
{
    Player *const player = body->player_;
    KRI_ASSERT(player->ready_weapon_ != KWeaponSelectionNone);
    const WeaponDefinition *const weapon = ReadyWeaponDefinition(player);
    const pspdef_t &sprite = player->psprites_[player->action_sprite_];

    if (player->pending_weapon_ != KWeaponSelectionNoChange || player->health_ <= 0)
    {
        LowerWeapon(player);
        return;
    }

    const int here = StateNumber(sprite.state);
    if (weapon->empty_state_ != 0 && HasEmptyStateAndCannotFire(player, weapon))
    {
        if (here == weapon->ready_state_)
        {
            // EMPTY is entered immediately and its own action runs inside this call, so nothing
            // more may be done here.
            SetPlayerSprite(player, kPlayerSpriteWeapon, weapon->empty_state_, weapon);
            return;
        }
        if (here == weapon->empty_state_)
            StartWeaponSound(player, weapon->idle_sound_);
    }
    else if (here == weapon->ready_state_ || here == weapon->empty_state_)
    {
        StartWeaponSound(player, weapon->idle_sound_);
    }

    for (int attack = 0; attack < kTotalWeaponAttacks; attack++)
    {
        if (!IsAttackButtonPressed(player, attack))
        {
            // Seeing the button up is what allows a weapon without autofire to attack again on the
            // next press.
            player->attack_down_[attack] = false;
            continue;
        }
        const bool automatic = weapon->autofire_[attack] &&
                               !(weapon->specials_[attack] & kWeaponFlagNoAutoFire);
        // A button still held from the last attack counts only for an automatic weapon; the loop
        // then looks at the next attack.
        if (weapon->attack_state_[attack] == 0 || (player->attack_down_[attack] && !automatic))
            continue;
        player->attack_down_[attack] = true;
        player->flash_ = false;
        // Checked before the attack state is entered, so a short weapon reloads, switches or
        // settles without playing its firing frames.
        if (IsWeaponAttackShort(player, player->ready_weapon_, attack))
        {
            HandleOutOfAmmo(player, attack,
                            (weapon->specials_[attack] & kWeaponFlagReloadWhileTrigger) != 0);
            return;
        }
        int state = weapon->attack_state_[attack];
        if (player->remember_attack_[attack] >= 0)
        {
            // A state stored by the returning form of NoFireAction is used once, ahead of the
            // warm-up and attack states. If it is 0, the press is used up without starting
            // anything.
            state = player->remember_attack_[attack];
            player->remember_attack_[attack] = -1;
            if (state == 0)
                return;
        }
        else if (weapon->warmup_state_[attack] != 0)
        {
            state = weapon->warmup_state_[attack];
        }
        SetPlayerSpriteDeferred(player, kPlayerSpriteWeapon, state);
        player->idle_wait_ = 0;
        return;
    }

    if (weapon->idle_state_ != 0 && player->idle_wait_ >= weapon->idle_wait_)
    {
        if (NonGameRandomChance(weapon->idle_chance_))
        {
            player->idle_wait_ = 0;
            SetPlayerSpriteDeferred(player, kPlayerSpriteWeapon, weapon->idle_state_);
        }
        else
        {
            // After a failed chance the wait drops to nine tenths: with idle_wait_ at 100 it
            // restarts from 90, so the next try comes about 10 tics later instead of on every tic.
            player->idle_wait_ = weapon->idle_wait_ * 9 / 10;
        }
    }

    bool any_attack_pressed = false;
    for (int attack = 0; attack < kTotalWeaponAttacks; attack++)
        any_attack_pressed = any_attack_pressed || IsAttackButtonPressed(player, attack);
    // Reloads wait until no attack button is down, so holding fire is not broken off by one.
    if (!any_attack_pressed)
    {
        playerweapon_t &owned = ReadySlot(player);
        const bool reload_pressed =
            (player->tic_command_.extended_buttons & kExtendedButtonReload) != 0;
        for (int attack = 0; attack < kTotalWeaponAttacks; attack++)
        {
            if (weapon->attack_state_[attack] == 0 || weapon->clip_size_[attack] <= 0)
                continue;
            const int clip_index = WeaponClipIndex(weapon, attack);
            const int per_shot = weapon->ammopershot_[clip_index];
            // A fresh reload starts by itself, but only once the clip can no longer pay for a
            // shot.
            if ((weapon->specials_[attack] & kWeaponFlagFreshReload) &&
                ClipOfAttack(owned, clip_index) < per_shot &&
                WeaponCanReload(player, player->ready_weapon_, attack, true))
            {
                ReloadWeapon(player, attack);
                WeaponBob(player, weapon);
                return;
            }
            if (reload_pressed && (weapon->specials_[attack] & kWeaponFlagManualReload) &&
                weapon->reload_state_[attack] != 0 &&
                WeaponCanReload(player, player->ready_weapon_, attack, true))
            {
                int &clip = ClipOfAttack(owned, clip_index);
                // The reload key first throws away a clip that could still fire: its rounds are
                // lost, not returned to the reserve, and the discard state plays instead of a
                // reload.
                if (weapon->discard_state_[attack] != 0 && clip >= per_shot)
                {
                    clip = 0;
                    SetPlayerSpriteDeferred(player, kPlayerSpriteWeapon,
                                            weapon->discard_state_[attack]);
                }
                else
                {
                    ReloadWeapon(player, attack);
                }
                WeaponBob(player, weapon);
                return;
            }
        }
    }
    WeaponBob(player, weapon);
}

// Each run lifts the weapon by one step, so the up state has to repeat until the top is reached.
// The last step lands exactly on 0 and hands over to READY or EMPTY.
void WeaponRaiseAction(MapObject *body)
{
    Player *const player = body->player_;
    pspdef_t &sprite = player->psprites_[player->action_sprite_];
    if (sprite.sy - kWeaponRaiseSpeed > 0)
    {
        sprite.sy -= kWeaponRaiseSpeed;
        return;
    }
    sprite.sy = 0;
    SettleIdleWeapon(player, ReadyWeaponDefinition(player));
}

void WeaponLowerAction(MapObject *body)
{
    Player *const player = body->player_;
    pspdef_t &sprite = player->psprites_[player->action_sprite_];
    const WeaponDefinition *const weapon = ReadyWeaponDefinition(player);
    player->zoom_fov_ = 0;
    sprite.sy += kWeaponRaiseSpeed;
    // The weapon goes on sinking until it is fully down.
    const bool animated = weapon != nullptr && (weapon->specials_[0] & kWeaponFlagAnimated);
    // An animated weapon skips the gradual sinking and counts as down after a single run.
    if (!animated && sprite.sy < kWeaponLoweredOffset)
        return;
    sprite.sy = kWeaponLoweredOffset;

    // A dead player gets no new weapon, so the sprite is switched off and the pending choice
    // dropped.
    if (player->player_state_ == kPlayerStateDead || player->health_ <= 0)
    {
        player->ready_weapon_ = KWeaponSelectionNone;
        player->pending_weapon_ = KWeaponSelectionNoChange;
        SetPlayerSprite(player, kPlayerSpriteWeapon, 0, nullptr);
        return;
    }

    const int lowered = player->ready_weapon_;
    // A weapon marked for removal keeps its definition until it is fully down, because its states
    // are in use while it sinks.
    if (lowered >= 0 && (player->weapons_[lowered].flags & kPlayerWeaponRemoving))
    {
        player->weapons_[lowered].info = nullptr;
        player->weapons_[lowered].flags &= ~kPlayerWeaponRemoving;
        // The waiting choice is the slot just emptied, so it must be given up and another weapon
        // searched for before anything is raised.
        if (player->pending_weapon_ == lowered)
        {
            player->pending_weapon_ = KWeaponSelectionNoChange;
            player->ready_weapon_ = KWeaponSelectionNone;
            SelectBestWeapon(player, false);
            BringUpWeapon(player);
            return;
        }
    }
    // Cleared before the search, because ChooseBestWeapon turns a choice equal to the ready weapon
    // into no change, and BringUpWeapon asserts against that value.
    player->ready_weapon_ = KWeaponSelectionNone;
    if (player->pending_weapon_ == KWeaponSelectionNoChange)
        SelectBestWeapon(player, false);
    BringUpWeapon(player);
}

// ---- Shared pieces of the weapon actions ----------------------------------------------

bool IsAttackButtonPressed(const Player *player, int attack)
{
    // Attack 1 is answered here, so the 0 at the head of kExtendedAttackButtons is not used as a
    // mask.
    if (attack == 0)
        return (player->tic_command_.buttons & kButtonAttack) != 0;
    return (player->tic_command_.extended_buttons & kExtendedAttackButtons[attack]) != 0;
}

const WeaponDefinition *ReadyWeaponDefinition(const Player *player)
{
    // Null when nothing is ready, and also when the ready slot's definition has been cleared, so
    // callers that can meet either case must test it.
    return player->ready_weapon_ >= 0 ? player->weapons_[player->ready_weapon_].info : nullptr;
}

void StartWeaponSound(const Player *player, const SoundEffect *sound, int flags)
{
    if (sound == nullptr || sound->num == 0 || player->map_object_ == nullptr)
        return;
    // The console player's weapon sounds use a category of their own, apart from those of other
    // players.
    const int category = player->player_number_ == console_player ? kCategoryLocalWeapon
                                                                  : kCategoryOtherPlayer;
    StartSoundEffect(sound, category, player->map_object_, flags);
}

void ShowCrosshair(Player *player, const WeaponDefinition *weapon)
{
    SetPlayerSpriteDeferred(player, kPlayerSpriteCrosshair, weapon->crosshair_);
}

// Both changes are deferred, so an action can call this for its own sprite and still finish before
// READY is entered. A crosshair state of 0 switches the crosshair off.
void ReturnWeaponToReady(Player *player, const WeaponDefinition *weapon)
{
    SetPlayerSpriteDeferred(player, kPlayerSpriteWeapon, weapon->ready_state_);
    ShowCrosshair(player, weapon);
}
