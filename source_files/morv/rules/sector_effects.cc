// The regions of a sector and their rules for the player standing in them.

#include "morv/rules/sector_effects.h"

#include "ddf/language.h"
#include "ddf/sector_type.h"
#include "ddf/sound.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/core/console.h"
#include "morv/core/game_settings.h"
#include "morv/core/random.h"
#include "morv/rules/benefits.h"
#include "morv/rules/level_exits.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/player.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_effects.h"
#include "morv/world/sound_effects.h"

namespace
{
constexpr int32_t kPowerTypeScuba = 8;
constexpr int kExitDelayTics = 1;

// One call's view of the player's body.
struct RegionWalk
{
    Player *player;
    MapObject *body;
    // Absolute heights, taken once before the walk, so every region is tested against the same
    // body position.
    float feet, head, eyes;
    bool may_choke;
    const SectorType *swim_special;  // the region that set swimming_
};

// A null sound and one whose number is 0 or less are both silently skipped.
void StartObjectSound(MapObject *mo, const SoundEffect *sound, int category)
{
    if (sound != nullptr && sound->num > 0)
        StartSoundEffect(sound, category, mo);
}

// The damage roll of a damage record.
float RollDamage(const DamageDefinition &damage)
{
    // error_ takes precedence over max_. With value_ 5, max_ 10 and a random byte of 51, the roll
    // is 5 + 51 * 5 / 255 = 6. The result can be 0 or less, so callers test it before dealing
    // damage.
    float amount = damage.value_;
    if (damage.error_ > 0)
        amount += damage.error_ * GameRandomDifference() / 255.0f;
    else if (damage.max_ > 0)
        amount += GameRandomByte() * (damage.max_ - damage.value_) / 255.0f;
    return amount;
}

void ApplyAirRule(RegionWalk *walk, const SectorType *type, float bottom, float top)
{
    Player *const player = walk->player;
    // The eyes decide, not the feet: a player wading with the eyes above the region keeps
    // breathing. Both borders belong to the region.
    if (!(type->special_flags_ & kSectorSpecialAirless) || bottom > walk->eyes ||
        top < walk->eyes)
        return;
    // With scuba power the player counts as airless but not underwater, and no air is spent.
    if (player->powers_[kPowerTypeScuba] > 0)
    {
        player->airless_ = true;
        return;
    }
    player->underwater_ = true;
    if (walk->may_choke)
    {
        const int air_before = player->air_in_lungs_;
        player->air_in_lungs_--;
        const DamageDefinition &choke = walk->body->info_->choke_damage_;
        // Damage starts on the tic the last unit of air is used, as air_before is then 1.
        // air_in_lungs_ goes on falling below 0. A delay_ of 34 gives a hit on every 35th tic of
        // level time.
        if (air_before <= 1 && level_time % (choke.delay_ + 1) == 0)
        {
            const float amount = RollDamage(choke);
            if (amount > 0)
                DamageMapObject(walk->body, nullptr, nullptr, amount, &choke, false);
        }
    }
    player->airless_ = true;
}

void ApplySwimRule(RegionWalk *walk, const SectorType *type, float bottom, float top)
{
    if (!(type->special_flags_ & kSectorSpecialSwim))
        return;
    Player *const player = walk->player;
    // Eyes inside means swimming, feet inside means wet feet, and the two are independent.
    // swim_special is set together with swimming_, which the entry splash relies on.
    if (walk->eyes >= bottom && walk->eyes <= top)
    {
        player->swimming_ = true;
        walk->swim_special = type;
        if (type->special_flags_ & kSectorSpecialSubmergedSFX)
            submerged_sound_effects = true;
    }
    if (walk->feet >= bottom && walk->feet <= top)
    {
        player->wet_feet_ = true;
        PlayFloorImpact(walk->body);
    }
}

// The share of the body inside the region; negative when the region does not act on it.
float BodyShareInside(const RegionWalk &walk, const SectorType *type, float bottom, float top)
{
    const float height = walk.body->height;
    const int flags = type->special_flags_;
    if ((flags & kSectorSpecialWholeRegion) && (flags & kSectorSpecialProportional))
    {
        // Takes off the part of the body above the region, then a part for the feet below it. A
        // body 56 high with its feet on the bottom of a region 28 high gets 1 - 28 / 56 = 0.5. A
        // body far enough outside comes out negative.
        float share = walk.head > top ? 1.0f - (walk.head - top) / height : 1.0f;
        if (walk.feet < bottom)
            share -= (bottom - walk.feet) * share / height;
        return share;
    }
    // A miss gives 0, not a negative share: damage is skipped, but the secret and exit rules still
    // run.
    if (flags & kSectorSpecialWholeRegion)
        return walk.feet > top || walk.head < bottom ? 0.0f : 1.0f;
    // Feet up to 2 units above the bottom still count; higher up, the region's damage, secret and
    // exit are all skipped.
    return walk.feet > bottom + kDamageFloorReach ? -1.0f : 1.0f;
}

// unless_benefit_ protects those who have it, if_benefit_ those who lack it. With both set, the
// player must have the first and lack the second. The acid suit counts only when neither is set.
bool IsProtected(const Player *player, const DamageDefinition &damage)
{
    if (damage.unless_benefit_ != nullptr)
    {
        if (!HasAnyBenefit(player, damage.unless_benefit_))
            return false;
        return damage.if_benefit_ == nullptr || !HasAnyBenefit(player, damage.if_benefit_);
    }
    if (damage.if_benefit_ != nullptr)
        return !HasAnyBenefit(player, damage.if_benefit_);
    return player->powers_[kPowerTypeAcidSuit] != 0;
}

void ApplyDamageRule(RegionWalk *walk, const SectorType *type, float share)
{
    const DamageDefinition &damage = type->damage_;
    if (IsProtected(walk->player, damage) && !damage.bypass_all_)
        return;
    // Timed by level time, not by when the player stepped in, so the first hit may come at once or
    // up to delay_ tics later.
    if (share <= 0 || level_time % (damage.delay_ + 1) != 0)
        return;
    float amount = RollDamage(damage);
    if (amount <= 0)
    {
        // An instakill record must reach DamageMapObject even when its roll is 0 or less, so it is
        // sent with an amount of 0.
        if (!damage.instakill_)
            return;
        amount = 0;
    }
    DamageMapObject(walk->body, nullptr, nullptr, share * amount, &damage, false);
}

void ApplySecretRule(RegionWalk *walk, region_properties_t *properties)
{
    // secret_found belongs to the region, not the player: the first player to enter gets the count
    // and later ones nothing. In deathmatch it is counted without message or sound.
    if (!properties->special->secret_ || properties->secret_found)
        return;
    walk->player->secret_count_++;
    if (deathmatch == 0)
    {
        ConsoleMessage(2, "%s", ddf_languages.GetText("FoundSecret"));
        StartObjectSound(walk->body, walk->body->info_->secret_sound_, kCategoryInterface);
    }
    properties->secret_found = true;
}

void ApplyExitRule(RegionWalk *walk, region_properties_t *properties)
{
    const SectorType *const type = properties->special;
    if (type->exit_ == kExitTypeNone)
        return;
    Player *const player = walk->player;
    // God mode goes as soon as the region acts on the player, before the health test, so it cannot
    // keep health above the limit. With a spawnhealth of 100 the limit is about 11: health 12
    // returns here, health 10 ends the level.
    player->cheats_ &= ~kPlayerCheatGodMode;
    if (walk->body->spawnhealth * kExitHealthShare <= player->health_)
        return;
    // Clearing the type keeps the exit from being triggered again on later tics, and also ends the
    // region's other rules. type was read beforehand and stays usable below.
    properties->special = nullptr;
    if (type->exit_ == kExitTypeSecret)
        ExitLevelSecret(kExitDelayTics);
    else
        ExitLevel(kExitDelayTics);
}

void ApplyRegionRules(RegionWalk *walk, region_properties_t *properties, float bottom, float top)
{
    const SectorType *const type = properties->special;
    // Air and swimming test the eyes and feet themselves, so they come before the share test,
    // which may end the function. The exit rule must stay last: it can clear properties->special,
    // which the secret rule reads.
    ApplyAirRule(walk, type, bottom, top);
    ApplySwimRule(walk, type, bottom, top);
    if (type->special_flags_ & kSectorSpecialVacuumSFX)
        vacuum_sound_effects = true;
    const float share = BodyShareInside(*walk, type, bottom, top);
    if (share < 0)
        return;
    ApplyDamageRule(walk, type, share);
    ApplySecretRule(walk, properties);
    ApplyExitRule(walk, properties);
}

bool RegionAppears(const region_properties_t *properties)
{
    return properties != nullptr && properties->special != nullptr &&
           CheckWhenAppear(properties->special->appear_);
}

// The next extrafloor by bottom height from either list; a liquid goes first on a tie.
extrafloor_t *TakeLowest(extrafloor_t **solid, extrafloor_t **liquid)
{
    // Merges two lists, each linked upward through higher, into one walk from low to high, and
    // moves on the list it took from.
    extrafloor_t **from = nullptr;
    if (*liquid != nullptr && (*solid == nullptr || (*liquid)->bottom_h <= (*solid)->bottom_h))
        from = liquid;
    else if (*solid != nullptr)
        from = solid;
    if (from == nullptr)
        return nullptr;
    extrafloor_t *const taken = *from;
    *from = taken->higher;
    return taken;
}

void WalkRegions(RegionWalk *walk, sector_t *sector)
{
    // v is the bottom of the next span: the sector floor at first, then the top of the last
    // extrafloor passed. With floor 0, a liquid topped at 32 and ceiling 128, the liquid's rules
    // cover 0 to 32 and the sector's own 32 to 128.
    float v = sector->f_h;
    extrafloor_t *solid = sector->bottom_ef;
    extrafloor_t *liquid = sector->bottom_liq;
    for (extrafloor_t *ef = TakeLowest(&solid, &liquid); ef != nullptr;
         ef = TakeLowest(&solid, &liquid))
    {
        // Extrafloors starting below the current span or above the ceiling are passed over without
        // moving v.
        if (ef->bottom_h < v || ef->bottom_h > sector->c_h)
            continue;
        region_properties_t *const properties = ef->p;
        const float top = ef->top_h;
        if (properties == nullptr || properties->special == nullptr || v > top)
        {
            v = top;
            continue;
        }
        if (CheckWhenAppear(properties->special->appear_))
            ApplyRegionRules(walk, properties, v, top);
        v = top;
    }

    // With a vertex slope the sector's single height does not describe the plane under or over the
    // body, so the body's own floorz or ceilingz is used.
    const float bottom = sector->floor_vertex_slope ? walk->body->floorz : v;
    const float top = sector->ceil_vertex_slope ? walk->body->ceilingz : sector->c_h;
    region_properties_t *const properties = sector->p;
    if (RegionAppears(properties) && bottom <= top)
        ApplyRegionRules(walk, properties, bottom, top);
}
}  // namespace

void ApplySectorSpecialsToPlayer(Player *player, sector_t *sector, bool may_choke)
{
    MapObject *const mo = player->map_object_;
    RegionWalk walk{player, mo, mo->z, mo->z + mo->height, mo->z + player->view_z_, may_choke,
                    nullptr};

    // The old flags must be saved before the reset, since the walk only ever sets flags; comparing
    // the two afterwards shows what the player has just left or entered.
    const bool was_underwater = player->underwater_;
    const bool was_airless = player->airless_;
    const bool was_swimming = player->swimming_;
    player->underwater_ = player->airless_ = player->swimming_ = player->wet_feet_ = false;

    WalkRegions(&walk, sector);

    const MapObjectDefinition *const thing = mo->info_;
    // Gaining scuba power while underwater also counts as leaving, as underwater_ is then no
    // longer set.
    if ((was_underwater && !player->underwater_) || (was_airless && !player->airless_))
    {
        // Tested before the refill, which would hide how low the air was. With a capacity of 700
        // and gasp_start_ 350, the player gasps at 350 or less.
        if (thing->lung_capacity_ - thing->gasp_start_ >= player->air_in_lungs_)
            StartObjectSound(mo, thing->gasp_sound_, SoundCategoryForObject(mo));
        player->air_in_lungs_ = thing->lung_capacity_;
    }

    if (was_swimming && !player->swimming_)
    {
        // Until splash_wait_ is back at 0, entering a swim region again makes no splash.
        player->splash_wait_ = kSplashWaitTics;
    }
    else if (!was_swimming && player->swimming_)
    {
        const SectorType *const swim_special = walk.swim_special;
        KRI_ASSERT(swim_special);
        if (player->splash_wait_ == 0 && swim_special->splash_sfx_ != nullptr)
        {
            StartObjectSound(mo, swim_special->splash_sfx_, SoundCategoryForObject(mo));
            PlayFloorImpact(mo);
        }
    }
}
