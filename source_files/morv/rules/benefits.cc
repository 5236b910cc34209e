// Giving, taking and testing benefit lists.

#include "morv/rules/benefits.h"

#include <algorithm>
#include <cmath>

#include "ddf/benefits_and_conditions.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/core/game_settings.h"
#include "morv/rules/damage.h"
#include "morv/rules/player.h"
#include "morv/rules/player_weapons.h"
#include "morv/rules/weapon_states.h"
#include "morv/world/float_compare.h"
#include "morv/world/map_object.h"

namespace
{
constexpr int32_t kPowerTypePartInvisible = 2;
constexpr int32_t kPowerTypeScuba = 8;
// GiveAmmo multiplies the unrounded amount by this and rounds afterwards: 5 rounds become 12.5 and
// then 13.
constexpr float kDeathmatchWeaponAmmoFactor = 2.5f;

// The store texts of the kinds whose sub-value indexes a store of 99.
struct StoreKind
{
    BenefitType type;
    const char *bad_type_text;
};

const StoreKind kStoreKinds[] = {
    {kBenefitTypeAmmo, "GiveAmmo: bad type %i"},
    {kBenefitTypeAmmoLimit, "GiveAmmoLimit: bad type %i"},
    {kBenefitTypeInventory, "GiveInventory: bad type %i"},
    {kBenefitTypeInventoryLimit, "GiveInventoryLimit: bad type %i"},
    {kBenefitTypeCounter, "GiveCounter: bad type %i"},
    {kBenefitTypeCounterLimit, "GiveCounterLimit: bad type %i"},
};

// Stops the program for a sub-value outside 0..98 (the ammunition kinds also allow -1, no
// ammunition, which the callers skip before indexing).
void CheckStoreIndex(const Benefit &benefit)
{
    const int32_t index = benefit.sub.type;
    const bool allows_none =
        benefit.type == kBenefitTypeAmmo || benefit.type == kBenefitTypeAmmoLimit;
    if ((index >= 0 && index < kTotalAmmunitionTypes) || (allows_none && index == kAmmoTypeNone))
        return;
    // Reached with a bad index alone. The table turns the benefit's kind into its text, so a kind
    // that gains a CheckStoreIndex call also needs a row here, or the bad index would pass without
    // a stop.
    for (const StoreKind &kind : kStoreKinds)
    {
        if (kind.type == benefit.type)
            ExitWithError(kind.bad_type_text, index);
    }
}

// Halves go away from zero: 2.5 gives 3, while 0.4 gives 0, which GiveAmmo then treats as nothing
// to give.
int RoundedAmount(float amount)
{
    return static_cast<int>(std::lround(amount));
}

// Looks at the whole list, so GiveAmmo gets the same answer whether the weapon stands before or
// after the ammunition entry.
bool ListHasWeapon(const Benefit *list)
{
    for (const Benefit *benefit = list; benefit != nullptr; benefit = benefit->next)
    {
        if (benefit->type == kBenefitTypeWeapon)
            return true;
    }
    return false;
}

// A {num, max} store: ammunition, inventory or counters.
template <typename Store>
Store &StoreOf(Store *stores, const Benefit &benefit)
{
    // Indexes without a check. CheckStoreIndex must have run first, and the ammunition callers
    // must also have returned on kAmmoTypeNone, as -1 would reach in front of the array.
    return stores[benefit.sub.type];
}

template <typename Store>
void ApplyLimit(BenefitContext *context, Store &store, float amount)
{
    const int limit = RoundedAmount(amount);
    // Giving can only raise a limit and taking can only lower it: a gain to 100 leaves a max of
    // 200 alone. An equal limit passes in both directions and is reported as a benefit.
    if (context->lose_ ? store.max < limit : store.max > limit)
        return;
    store.max = limit;
    // A lowered limit pulls the count down with it: 150 of 200 becomes 100 of 100.
    store.num = std::min(store.num, store.max);
    context->got_benefit_ = true;
}

template <typename Store>
void ApplyCount(BenefitContext *context, Store &store, float amount)
{
    const int n = RoundedAmount(amount);
    if (context->lose_)
    {
        // Taking from an empty store, like giving to a full one below, leaves got_benefit_ unset,
        // so the caller can tell that nothing changed.
        if (store.num == 0)
            return;
        store.num = std::max(0, store.num - n);
    }
    else
    {
        if (store.num == store.max)
            return;
        // The part above the limit is lost: 95 plus 10 with a max of 100 gives 100.
        store.num = std::min(store.num + n, store.max);
    }
    context->got_benefit_ = true;
}

// Handles the weapon entries of the whole list before GiveByKind sees the others. What it records
// steers GiveAmmo: new_weapon_ names the slot whose clips are filled first, and weapon_owned_
// stops the ammunition altogether.
void GiveWeapons(BenefitContext *context)
{
    Player *const player = context->player_;
    for (const Benefit *benefit = context->list_; benefit != nullptr; benefit = benefit->next)
    {
        if (benefit->type != kBenefitTypeWeapon || benefit->amount < 0)
            continue;
        const WeaponDefinition *const info = benefit->sub.weapon;
        KRI_ASSERT(info);
        if (context->lose_)
        {
            // Taking ignores the rules for staying weapons below; they concern pickups.
            if (RemoveWeapon(player, info))
                context->got_benefit_ = true;
            continue;
        }
        // Several players share weapon items: a weapon item stays for the others.
        const bool weapons_stay = total_players > 1 && deathmatch != 2 &&
                                  context->item_ != nullptr && !context->dropped_;
        int slot = -1;
        if (AddWeapon(player, info, &slot))
        {
            // With several new weapons in one list the last slot stands, and GiveAmmo fills the
            // clips of that one.
            context->new_weapon_ = slot;
            context->got_benefit_ = true;
            if (weapons_stay)
                context->keep_item_ = true;
        }
        else if (weapons_stay)
        {
            // The item remains on the map, so without this mark a player who has the weapon could
            // draw its ammunition again at each touch.
            context->weapon_owned_ = true;
        }
    }
}

// Works out the amount in a fixed order: deathmatch factor, rounding, skill doubling, clips of a
// new weapon, halving for dropped items, then the store. The steps use whole numbers and the clips
// take their share midway, so another order gives other counts.
void GiveAmmo(BenefitContext *context, const Benefit &benefit)
{
    if (benefit.amount < 0 || context->weapon_owned_)
        return;
    CheckStoreIndex(benefit);
    int n = RoundedAmount(benefit.amount);
    // The factor needs a weapon in the same list and a placed item. Dropped weapons, plain
    // ammunition items and benefits without an item keep the listed amount.
    if (deathmatch == 1 && ListHasWeapon(context->list_) && context->item_ != nullptr &&
        !context->dropped_)
        n = RoundedAmount(benefit.amount * kDeathmatchWeaponAmmoFactor);
    // This must come before StoreOf, because CheckStoreIndex lets -1 through for ammunition.
    if (benefit.sub.type == kAmmoTypeNone || n < 1)
        return;

    Player *const player = context->player_;
    playerammo_t &store = StoreOf(player->ammo_, benefit);
    if (context->lose_)
    {
        if (store.num == 0)
            return;
        // The loss stops at 0: taking 20 from 15 leaves 0. The clips of the weapons are not
        // touched here.
        store.num = std::max(0, store.num - n);
        context->got_benefit_ = true;
        return;
    }

    // The lowest and highest of these skill values double what an item gives. Scripts and starting
    // equipment have no item and get the plain amount.
    if (context->item_ != nullptr && (game_skill == 0 || game_skill == 4))
        n *= 2;
    bool clip_filled = false;
    if (context->new_weapon_ >= 0)
    {
        // n goes in by address and comes back as what the clips left over; the rest of the method
        // deals with that remainder alone.
        clip_filled = FillClipsFromAmmo(player, context->new_weapon_, benefit.sub.type, &n);
        // n was at least 1 before the call, so 0 means the clips took it all, which counts as a
        // benefit even though the store is unchanged.
        if (n == 0)
        {
            context->got_benefit_ = true;
            return;
        }
    }
    // Whole-number halving: 5 becomes 2, and a single round stays 1 rather than vanishing. It
    // comes after the clips, so their share is not halved.
    if (n > 1 && context->dropped_)
        n /= 2;
    // With a full store the pickup still counts if some rounds went into a clip; otherwise nothing
    // is reported.
    if (store.num == store.max)
    {
        if (clip_filled)
            context->got_benefit_ = true;
        return;
    }
    // Must be tested before the store is raised, as the old count of 0 is what marks the kind as
    // new.
    if (store.num == 0)
        context->new_ammo_ = benefit.sub.type;
    store.num = std::min(store.num + n, store.max);
    context->got_benefit_ = true;
}

void GiveAmmoLimit(BenefitContext *context, const Benefit &benefit)
{
    if (benefit.amount < 0)
        return;
    CheckStoreIndex(benefit);
    if (benefit.sub.type == kAmmoTypeNone)
        return;
    ApplyLimit(context, StoreOf(context->player_->ammo_, benefit), benefit.amount);
}

void GiveKey(BenefitContext *context, const Benefit &benefit)
{
    if (benefit.amount < 0)
        return;
    Player *const player = context->player_;
    // The sub-value is a bit mask here, not an index, so it needs no range check and is combined
    // directly with cards_.
    const int keys = benefit.sub.type;
    if (context->lose_)
    {
        if ((player->cards_ & keys) == 0)
            return;
        player->cards_ &= ~keys;
    }
    else
    {
        if ((player->cards_ & keys) != 0)
            return;
        player->cards_ |= keys;
    }
    // Co-operative players each need the key.
    if (deathmatch == 0 && total_players > 1)
        context->keep_item_ = true;
    context->got_benefit_ = true;
}

// The player and the body each hold a health value. Both directions change the player's first and
// copy it to the body, so the two stay equal when there is a body.
void GiveHealth(BenefitContext *context, const Benefit &benefit)
{
    if (benefit.amount < 0)
        return;
    Player *const player = context->player_;
    MapObject *const body = player->map_object_;
    if (context->lose_)
    {
        if (player->health_ <= 0)
            return;
        player->health_ -= benefit.amount;
        if (body != nullptr)
        {
            body->health = player->health_;
            // The copy has to be made before this test. Losing 25 of 20 leaves -5 in both places
            // and kills the body; without a body the number just goes down.
            if (body->health <= 0)
                KillMapObject(nullptr, body, nullptr, false);
        }
        context->got_benefit_ = true;
        return;
    }
    // Health already above the limit is left as it is: 150 with a limit of 100 stays 150, since
    // the clamp below is not reached.
    if (player->health_ >= benefit.limit)
        return;
    player->health_ = std::min(player->health_ + benefit.amount, benefit.limit);
    if (body != nullptr)
        body->health = player->health_;
    context->got_benefit_ = true;
}

// Upgrading armour turns points of the lower classes into the new class first.
bool GiveUpgradingArmour(Player *player, int a_class, float amount, float limit)
{
    // The limit bounds the total of all classes. Example: class 0 holds 80, class 1 gains 100 with
    // a limit of 100. The slack is 20, the upgrade min(100, 80) = 80 and the added points min(100,
    // 20 + 80) = 100. Class 0 then loses 80, and the total ends at 100.
    const float slack = limit - player->total_armour_;
    if (slack < 0)
        return false;
    float lower_total = 0;
    for (int lower = 0; lower < a_class; lower++)
        lower_total += player->armours_[lower];
    const float upgrade = std::min(amount, lower_total);
    const float added = std::min(amount, slack + upgrade);
    KRI_ASSERT(amount >= 0);
    KRI_ASSERT(upgrade >= 0);
    // Happens when the total is at the limit with no lower points to turn, or when the amount is
    // 0.
    if (added == 0 && upgrade == 0)
        return false;
    player->armours_[a_class] += added;
    float rest = upgrade;
    // Removes the upgraded points from the nearest lower class downwards. With 80 to remove, 30 in
    // class 1 and 60 in class 0, class 1 is emptied and class 0 keeps 10.
    for (int lower = a_class - 1; lower >= 0 && rest > 0; lower--)
    {
        float &points = player->armours_[lower];
        if (points >= rest)
        {
            points -= rest;
            break;
        }
        if (points > 0)
        {
            rest -= points;
            points = 0;
        }
    }
    return true;
}

void GiveArmour(BenefitContext *context, const Benefit &benefit)
{
    if (benefit.amount < 0)
        return;
    Player *const player = context->player_;
    const int a_class = benefit.sub.type;
    KRI_ASSERT(0 <= a_class && a_class < kTotalArmourTypes);
    float &points = player->armours_[a_class];
    if (context->lose_)
    {
        if (IsNearlyZero(points))
            return;
        points = std::max(0.0f, points - benefit.amount);
        // The total has to follow a change of the classes at once, because GiveUpgradingArmour
        // takes its slack from total_armour_.
        UpdateTotalArmour(player);
        context->got_benefit_ = true;
        return;
    }

    const MapObject *const item = context->item_;
    // Without an item the armour is simple too, so scripts and starting equipment fill one class
    // and upgrade nothing.
    const bool simple = item == nullptr || (item->extendedflags & kExtendedFlagSimpleArmour);
    if (simple)
    {
        // Here the limit bounds this class alone: 80 points plus 50 with a limit of 100 adds 20.
        // At or above the limit the result is 0 or less, and nothing is given.
        const float added = std::min(benefit.amount, benefit.limit - points);
        if (added <= 0)
            return;
        points += added;
    }
    else if (!GiveUpgradingArmour(player, a_class, benefit.amount, benefit.limit))
    {
        return;
    }
    // A negative protection leaves the armour type recorded earlier in place, though the points
    // were added.
    if (item != nullptr && item->info_->armour_protection_ >= 0)
        player->armour_types_[a_class] = item->info_;
    UpdateTotalArmour(player);
    context->got_benefit_ = true;
}

void GivePowerup(BenefitContext *context, const Benefit &benefit)
{
    Player *const player = context->player_;
    const int power = benefit.sub.type;
    KRI_ASSERT(0 <= power && power < kTotalPowerTypes);
    float &timer = player->powers_[power];
    // Benefits count powerups in seconds and the timers in tics: 30 seconds become 1050.
    const float amount = benefit.amount * kTicsPerPowerSecond;
    const float limit = benefit.limit * kTicsPerPowerSecond;
    if (context->lose_)
    {
        if (IsNearlyZero(timer))
            return;
        timer = std::max(0.0f, timer - amount);
        context->got_benefit_ = true;
        return;
    }
    if (timer >= limit)
        return;
    timer = std::min(timer + amount, limit);
    // Runs whenever the timer was extended, not just when it started, so a second pickup refills
    // the air as well.
    if (power == kPowerTypeScuba && player->map_object_ != nullptr)
        player->air_in_lungs_ = player->map_object_->info_->lung_capacity_;
    // Partial invisibility and translucency replace each other.
    if (power == kPowerTypeTranslucent)
        player->powers_[kPowerTypePartInvisible] = 0;
    if (power == kPowerTypePartInvisible)
        player->powers_[kPowerTypeTranslucent] = 0;
    context->got_benefit_ = true;
}

// The second pass. Inventory and counters go straight to the shared helpers after their index
// check; the other kinds have rules of their own and get a function each.
void GiveByKind(BenefitContext *context, const Benefit &benefit)
{
    Player *const player = context->player_;
    switch (benefit.type)
    {
    case kBenefitTypeAmmo:
        GiveAmmo(context, benefit);
        break;
    case kBenefitTypeAmmoLimit:
        GiveAmmoLimit(context, benefit);
        break;
    case kBenefitTypeKey:
        GiveKey(context, benefit);
        break;
    case kBenefitTypeHealth:
        GiveHealth(context, benefit);
        break;
    case kBenefitTypeArmour:
        GiveArmour(context, benefit);
        break;
    case kBenefitTypePowerup:
        GivePowerup(context, benefit);
        break;
    case kBenefitTypeInventory:
        CheckStoreIndex(benefit);
        ApplyCount(context, StoreOf(player->inventory_, benefit), benefit.amount);
        break;
    case kBenefitTypeInventoryLimit:
        CheckStoreIndex(benefit);
        ApplyLimit(context, StoreOf(player->inventory_, benefit), benefit.amount);
        break;
    case kBenefitTypeCounter:
        CheckStoreIndex(benefit);
        ApplyCount(context, StoreOf(player->counters_, benefit), benefit.amount);
        break;
    case kBenefitTypeCounterLimit:
        CheckStoreIndex(benefit);
        ApplyLimit(context, StoreOf(player->counters_, benefit), benefit.amount);
        break;
    default:  // none, weapons (the first pass) and unknown kinds
        break;
    }
}

// The quiet counterpart of CheckStoreIndex: a test with a bad index, or with -1 for no ammunition,
// is simply false and does not stop the program.
bool IsStoreIndex(int32_t index)
{
    return index >= 0 && index < kTotalAmmunitionTypes;
}

// Amounts are compared strictly: a count of 5 does not hold against an amount of 5, and an amount
// of 0 asks for more than nothing.
bool BenefitHolds(const Player *player, const Benefit &benefit)
{
    const int32_t sub = benefit.sub.type;
    switch (benefit.type)
    {
    case kBenefitTypeAmmo:
        return IsStoreIndex(sub) && player->ammo_[sub].num > benefit.amount;
    case kBenefitTypeAmmoLimit:
        return IsStoreIndex(sub) && player->ammo_[sub].max > benefit.amount;
    case kBenefitTypeInventory:
        return IsStoreIndex(sub) && player->inventory_[sub].num > benefit.amount;
    case kBenefitTypeInventoryLimit:
        return IsStoreIndex(sub) && player->inventory_[sub].max > benefit.amount;
    case kBenefitTypeCounter:
        return IsStoreIndex(sub) && player->counters_[sub].num > benefit.amount;
    case kBenefitTypeCounterLimit:
        return IsStoreIndex(sub) && player->counters_[sub].max > benefit.amount;
    case kBenefitTypeWeapon:
        for (const playerweapon_t &slot : player->weapons_)
        {
            if (slot.owned && slot.info == benefit.sub.weapon)
                return true;
        }
        return false;
    case kBenefitTypeKey:
        // With several key bits in the mask, one of them is enough.
        return (player->cards_ & sub) != 0;
    case kBenefitTypeHealth:
        return player->health_ > benefit.amount;
    case kBenefitTypeArmour:
        return sub >= 0 && sub < kTotalArmourTypes && player->armours_[sub] > benefit.amount;
    case kBenefitTypePowerup:
        // The amount plays no part here; a powerup holds while its timer has time left.
        return sub >= 0 && sub < kTotalPowerTypes && !IsNearlyZero(player->powers_[sub]);
    default:
        return false;
    }
}
}  // namespace

void GiveBenefitList(BenefitContext *context)
{
    // Must run before the loop, since GiveAmmo reads new_weapon_ and weapon_owned_, which are set
    // here.
    GiveWeapons(context);
    for (const Benefit *benefit = context->list_; benefit != nullptr; benefit = benefit->next)
        GiveByKind(context, *benefit);
}

bool ApplyBenefitList(Player *player, MapObject *item, const Benefit *list, bool lose)
{
    // The other results, such as keep_item_ and new_weapon_, end with this local record; the
    // caller learns just whether something changed.
    BenefitContext context;
    context.list_ = list;
    context.lose_ = lose;
    context.player_ = player;
    context.item_ = item;
    GiveBenefitList(&context);
    return context.got_benefit_;
}

bool HasAnyBenefit(const Player *player, const Benefit *list)
{
    KRI_ASSERT(player && list);
    for (const Benefit *benefit = list; benefit != nullptr; benefit = benefit->next)
    {
        if (BenefitHolds(player, *benefit))
            return true;
    }
    return false;
}
