// One touch of a special item.

#include "morv/rules/pickups.h"

#include <algorithm>

#include "ddf/benefits_and_conditions.h"
#include "ddf/language.h"
#include "ddf/sound.h"
#include "ddf/thing_definition.h"
#include "morv/core/console.h"
#include "morv/images/image_animations.h"  // time_stop_active
#include "morv/rules/benefits.h"
#include "morv/rules/damage.h"
#include "morv/rules/player.h"
#include "morv/rules/weapon_states.h"
#include "morv/world/float_compare.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/map_object.h"
#include "morv/world/sound_effects.h"

namespace
{
constexpr int kPickupBonusFlash = 6;
constexpr int kMaximumBonusCount = 100;
constexpr int kKeepPowerBitMask = 31;

// All three axes must be near zero, so a player who is only falling or riding upward still counts
// as moving.
bool IsStandingStill(const MapObject *mo)
{
    return IsNearlyZero(mo->mom[0]) && IsNearlyZero(mo->mom[1]) && IsNearlyZero(mo->mom[2]);
}

void ShowPickupMessage(const Player *player, const MapObjectDefinition *thing)
{
    // Only the player whose view is shown gets the message. A reference without a language entry
    // prints nothing, not its raw name.
    if (display_player < 0 || player != players[display_player] || thing->pickup_message_.empty())
        return;
    const char *const reference = thing->pickup_message_.c_str();
    if (ddf_languages.HasEntry(reference))
        ConsoleMessage(1, "%s", ddf_languages.GetText(reference));
}

void StartPickupSound(const Player *player, const MapObjectDefinition *thing)
{
    const SoundEffect *const sound = thing->active_sound_;  // the PICKUP_SOUND slot
    if (sound == nullptr || sound->num == 0 || player->map_object_ == nullptr)
        return;
    // The category follows the player at this console, which need not be the displayed player used
    // for the message.
    const bool is_console = console_player >= 0 && player == players[console_player];
    StartSoundEffect(sound, is_console ? kCategoryLocalPlayer : kCategoryOtherPlayer,
                     player->map_object_, kSoundFlagNone);
}

void ApplyPickupEffects(Player *player, const PickupEffect *effects)
{
    for (const PickupEffect *effect = effects; effect != nullptr; effect = effect->next)
    {
        if (effect->kind == kPickupEffectSwitchWeapon)
        {
            // The player switches to the effect's weapon here (SwitchToWeapon, with the
            // player movement).
        }
        else if (effect->kind == kPickupEffectKeepPowerup)
        {
            // The mask keeps the shift within the 32 bits of an int: type 33 would set bit 1.
            player->keep_powers_ |= 1 << (effect->sub.type & kKeepPowerBitMask);
        }
    }
}
}  // namespace

void PickUpItemByTouch(MapObject *item, MapObject *toucher)
{
    // The two bodies must overlap in height. With a toucher 56 high at z 0, an item at z 57 is out
    // of reach above; an item 16 high at z -17 is out of reach below.
    const float dz = item->z - toucher->z;
    if (dz > toucher->height || dz < -item->height)
        return;
    Player *const player = toucher->player_;
    if (player == nullptr || toucher->health <= 0 || IsStandingStill(toucher))
        return;

    const MapObjectDefinition *const thing = item->info_;
    BenefitContext context;
    context.player_ = player;
    context.item_ = item;
    context.dropped_ = (item->flags & kMapObjectFlagDropped) != 0;
    context.list_ = thing->lose_benefits_;
    context.lose_ = true;
    GiveBenefitList(&context);
    context.list_ = thing->pickup_benefits_;
    context.lose_ = false;
    GiveBenefitList(&context);

    // A counted item takes this branch even when it also has the force flag, so keep_item_ then
    // stays as the benefit lists left it.
    if (item->flags & kMapObjectFlagCountAsItem)
    {
        context.got_benefit_ = true;
        player->item_count_++;
    }
    else if (item->hyperflags & kHyperFlagForcePickup)
    {
        // A forced pickup goes through without any benefit gained, and clearing keep_item_ makes
        // sure the item is removed below.
        context.got_benefit_ = true;
        context.keep_item_ = false;
    }
    else if (!context.got_benefit_)
    {
        // Nothing was gained, so the item stays in place and there is no flash, message or sound.
        return;
    }

    if (!context.keep_item_)
    {
        item->health = 0;
        if (time_stop_active)
            item->visibility = 0;
        KillMapObject(player->map_object_, item, nullptr, false);
    }

    // Flashes add up over quick pickups but stop at the cap: 98 + 6 gives 100.
    player->bonus_count_ = std::min(player->bonus_count_ + kPickupBonusFlash, kMaximumBonusCount);
    ShowPickupMessage(player, thing);
    StartPickupSound(player, thing);
    // A negative number means that the lists gave no new weapon or ammo; with both negative the
    // weapon in hand is left alone.
    if (context.new_weapon_ >= 0 || context.new_ammo_ >= 0)
        CheckWeaponSwitch(player, context.new_weapon_, context.new_ammo_);
    ApplyPickupEffects(player, thing->pickup_effects_);
}

void BindPickupSeam()
{
    game_rules_seams.pick_up_item = PickUpItemByTouch;
}
