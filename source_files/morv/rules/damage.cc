/*
 * Decides what a hit does to a map object, from the first tests down to the corpse. The damage
 * routine screens the hit, settles its amount and pushes the target; for a player HurtPlayer then
 * takes over, lowering both the body's health and the copy in the player record. A survivor may
 * flinch and turn on its attacker, while health of 0 or less leads to KillMapObject, which the
 * instant kill reaches directly. Several steps read health, flags or height as the step before
 * left them, and random draws fall in between, so their order is part of the result.
 */
#include "morv/rules/damage.h"

#include <algorithm>

#include "ddf/attack.h"
#include "ddf/game.h"
#include "ddf/language.h"
#include "ddf/level.h"
#include "ddf/states.h"
#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "ddf/weapon.h"
#include "kri/message.h"
#include "morv/core/console.h"
#include "morv/core/console_variable.h"
#include "morv/core/game_settings.h"
#include "morv/core/input.h"
#include "morv/core/random.h"
#include "morv/core/screen_flags.h"
#include "morv/core/screen_seams.h"
#include "morv/core/settings.h"
#include "morv/level/rts_seams.h"
#include "morv/rules/benefits.h"
#include "morv/rules/player.h"
#include "morv/rules/thing_actions.h"
#include "morv/rules/weapon_states.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/hitscan.h"  // gore_level
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/map_object_states.h"
#include "morv/world/position_check.h"  // kExtendedFlagClimbable

ConsoleVariable player_deathmatch_damage_resistance("player_deathmatch_damage_resistance", "9",
                                                    kConsoleVariableFlagArchive);

namespace
{
constexpr uint32_t kPlayerClass = 1u << 15;  // class P of ONLY_AFFECTS
// Floor under an amount cut by a resistance, so that even a multiplier of 0 leaves a small hit;
// taking nothing at all is the business of immunity.
constexpr float kLeastResistedDamage = 0.05f;
// Cap of a player's damage_count_, which hits add to and an instant kill sets outright.
constexpr int kMaximumDamageCount = 100;
// Given to a thing's threshold when it takes a new target; while the threshold is not 0, Retaliate
// normally keeps that target.
constexpr int kRetaliationThreshold = 100;

// The absorbing fraction of armour points held without an armour item, by class.
constexpr float kBareArmourFraction[kTotalArmourTypes] = {0.33f, 0.5f, 0.66f, 0.75f, 0.9f};

// The attack class of the inflictor's current attack; false without one.
bool InflictorAttackClass(const MapObject *inflictor, uint32_t *attack_class)
{
    // On false the output is left untouched, so callers test the result before they use the class.
    if (inflictor == nullptr || inflictor->currentattack == nullptr)
        return false;
    *attack_class = inflictor->currentattack->attack_class_;
    return true;
}

// True when no bit of the attack lies outside the covering mask. With a mask of binary 0110 an
// attack of 0010 is covered, but 1010 is not, since 1000 is left over. An attack class of 0 is
// covered by any mask, even an empty one.
bool ClassCovers(uint32_t covering, uint32_t attack_class)
{
    return (attack_class & ~covering) == 0;
}

bool InflictorAttackHas(const MapObject *inflictor, uint32_t special)
{
    return inflictor != nullptr && inflictor->currentattack != nullptr &&
           (inflictor->currentattack->attack_specials_ & special) != 0;
}

// Turns a reference to a removed object into null, so the later steps need a single null test.
MapObject *UnlessRemoved(MapObject *mo)
{
    return (mo != nullptr && mo->IsRemoved()) ? nullptr : mo;
}

// A stealthy target shows itself, a charging one stops.
void RevealAndStopCharge(MapObject *target)
{
    if (target->flags & kMapObjectFlagStealth)
        target->vis_target = 1.0f;
    if (target->flags & kMapObjectFlagSkullFly)
    {
        target->flags &= ~kMapObjectFlagSkullFly;
        // The charge's speed goes with its flag, so that the push which follows starts from rest.
        target->mom[0] = target->mom[1] = target->mom[2] = 0;
    }
}

// The weapon in hand when the hit lands decides, not the one that fired it: a missile still in
// flight is judged by whatever its shooter holds by then.
bool SourceWeaponHasNoThrust(const MapObject *source)
{
    if (source == nullptr || source->player_ == nullptr)
        return false;
    const Player *player = source->player_;
    // The index may lie outside the weapon array, so it is checked before it is used; such a
    // player counts as having ordinary thrust.
    if (player->ready_weapon_ < 0 || player->ready_weapon_ >= kMaximumWeapons)
        return false;
    const WeaponDefinition *weapon = player->weapons_[player->ready_weapon_].info;
    return weapon != nullptr && weapon->nothrust_;
}

// Must run before the damage is subtracted, because a killing blow is recognised by an amount
// greater than the health still left. A hit of 30 on a thing with 20 health, standing 100 above
// the inflictor, is thrust by -120 in about half the cases and by 30 otherwise. The random byte is
// tested last and so is drawn only when the other three conditions hold; moving it would shift the
// later draws.
void PushFromHit(MapObject *target, MapObject *inflictor, MapObject *source, float amount)
{
    if (inflictor == nullptr || (target->flags & kMapObjectFlagNoClip) ||
        SourceWeaponHasNoThrust(source))
        return;
    // A killing blow from far below throws the target toward the inflictor.
    if (amount < 40 && amount > target->health && target->z - inflictor->z > 64 &&
        (GameRandomByte() & 1))
        ThrustMapObject(target, inflictor, -4 * amount);
    else
        ThrustMapObject(target, inflictor, amount);
}

// Whether a damage record hurts the player at all.
bool DamageRecordHurtsPlayer(const Player *player, const DamageDefinition &damage)
{
    const bool has_unless_list = damage.unless_benefit_ != nullptr;
    const bool has_if_list = damage.if_benefit_ != nullptr;
    const bool has_unless = has_unless_list && HasAnyBenefit(player, damage.unless_benefit_);
    const bool has_if = has_if_list && HasAnyBenefit(player, damage.if_benefit_);
    // A record with bypass_all_ is handled here even for a protected player, and it then hurts
    // whatever the benefit lists say.
    if (!PlayerIsProtected(player) || damage.bypass_all_)
    {
        if (!has_if_list && !has_unless_list)
            return true;
        // With an if-list alone, the player must hold one of its benefits to be hurt.
        if (!has_unless_list)
            return has_if || damage.bypass_all_;
        // An unless-benefit shields the player, but a benefit from the if-list cancels that
        // shield.
        return !has_unless || (has_if_list && has_if) || damage.bypass_all_;
    }
    // Protection holds against a record without an if-list, even when it has an unless-list that
    // the player does not meet.
    if (!has_if_list)
        return false;
    if (!has_unless_list)
        return has_if;
    // With both lists present, lacking the unless-benefits is enough to break through the
    // protection, and so is holding an if-benefit.
    return !has_unless || has_if;
}

// Armour that makes the player immune (true) or resistant to the inflictor's attack.
bool ArmourMakesImmune(const Player *player, const MapObject *inflictor, float *amount)
{
    uint32_t attack_class = 0;
    if (!InflictorAttackClass(inflictor, &attack_class))
        return false;
    for (int kind = kTotalArmourTypes - 1; kind >= 0; kind--)
    {
        const MapObjectDefinition *item = player->armour_types_[kind];
        // Armour takes part when it has points left, has an item to describe it and covers the
        // whole class of the attack.
        if (player->armours_[kind] <= 0 || item == nullptr ||
            !ClassCovers(item->armour_class_, attack_class))
            continue;
        // An earlier armour may already have scaled the amount; that does no harm, as the caller
        // drops the hit on true.
        if (ClassCovers(item->immunity_, attack_class))
            return true;
        // Resistances of several worn armours multiply: a hit of 10 against two multipliers of 0.5
        // becomes 5, then 2.5. An amount already at the floor is left alone, so the std::max
        // cannot raise a smaller hit.
        if (*amount > kLeastResistedDamage && ClassCovers(item->resistance_, attack_class))
            *amount = std::max(*amount * item->resist_multiply_, kLeastResistedDamage);
    }
    return false;
}

float ApplyBotHandicap(const Player *player, const MapObject *source, float amount)
{
    // Applies to a human hit by a bot in deathmatch; every other pairing returns the amount
    // unchanged.
    if (deathmatch <= 0 || (player->player_flags_ & kPlayerFlagBot) || source == nullptr ||
        source->player_ == nullptr || !(source->player_->player_flags_ & kPlayerFlagBot))
        return amount;
    const int r = player_deathmatch_damage_resistance.value_;
    // The factor falls by 0.1 for each step of the setting: 0 gives 1.9 and 8 gives 1.1.
    if (r <= 8)
        return amount * (1.9f - r * 0.1f);
    if (r == 9)
        return amount;
    // Continues the same scale downward: 10 gives 0.9 and 18 gives 0.1. Beyond 18 the factor would
    // reach 0 or less, so the result, not the factor, is held at 0.1 or more.
    return std::max(amount * ((18 - r) * 0.1f + 0.1f), 0.1f);
}

// Wears the armour down from the highest class holding any; the amount left to take.
float AbsorbByArmour(Player *player, const MapObject *inflictor, float amount)
{
    uint32_t attack_class = 0;
    const bool has_class = InflictorAttackClass(inflictor, &attack_class);
    for (int kind = kTotalArmourTypes - 1; kind >= 0; kind--)
    {
        float &armour = player->armours_[kind];
        if (armour <= 0)
            continue;
        const MapObjectDefinition *item = player->armour_types_[kind];
        float absorbed = 0;
        float used = 0;
        if (item != nullptr)
        {
            // Armour that does not cover the attack is passed over and keeps its points. Without a
            // known attack class this test is skipped.
            if (has_class && !ClassCovers(item->armour_class_, attack_class))
                continue;
            // No more can be absorbed than there are points. The item's depletion factor then sets
            // how many points that costs, so absorbed and used may differ.
            absorbed = std::min(amount * item->armour_protection_, armour);
            used = absorbed * item->armour_deplete_;
        }
        else
        {
            absorbed = std::min(amount * kBareArmourFraction[kind], armour);
            used = absorbed;
        }
        amount -= absorbed;
        // Armour that still has points ends the walk, so the lower classes stay untouched.
        // Otherwise it is emptied and the next class works on the remainder: 5 bare points of the
        // 0.5 class take 5 from a hit of 20, and the next class starts from 15.
        if (armour - used > 0)
        {
            armour -= used;
            break;
        }
        armour = 0;
    }
    return amount;
}

// The first colour available wins: the record's own, then the episode's default, then the built-in
// one, which also serves when no level is current.
PackedColour DamageFlashColour(const DamageDefinition *damage)
{
    if (damage != nullptr && damage->flash_colour_ != kPackedColourNone)
        return damage->flash_colour_;
    if (current_map != nullptr && current_map->episode_ != nullptr)
        return current_map->episode_->default_damage_flash_;
    return kDefaultDamageColour;
}

// Step 7 of a hit: a player's protection, skill, armour and flash. False when the player
// takes nothing from the hit.
bool HurtPlayer(MapObject *target, MapObject *inflictor, MapObject *source, float *amount,
                const DamageDefinition *damage)
{
    Player *player = target->player_;
    if (damage != nullptr)
    {
        // A mask of 0 means the record has no restriction.
        if (damage->only_affects_ != 0 && !(damage->only_affects_ & kPlayerClass))
            return false;
        if (!DamageRecordHurtsPlayer(player, *damage))
            return false;
    }
    else if (PlayerIsProtected(player))
    {
        return false;
    }
    // The weakest skill halves the hit before armour sees it, so the armour wears more slowly too.
    if (game_skill == 0)
        *amount *= 0.5f;

    // A record that ignores armour skips immunity and resistance as well as absorption, and costs
    // no armour points.
    const bool no_armour = damage != nullptr && damage->ignores_armour_;
    if (!no_armour && ArmourMakesImmune(player, inflictor, amount))
        return false;
    *amount = ApplyBotHandicap(player, source, *amount);
    if (!no_armour)
        *amount = AbsorbByArmour(player, inflictor, *amount);
    UpdateTotalArmour(player);
    player->attacker_ = source;

    // Comes after all the reductions, so neither armour nor the handicap can soften an instakill.
    // The extra 1 takes the player's health past 0.
    if (damage != nullptr && damage->instakill_)
        *amount = player->health_ + 1;
    if (*amount > 0)
    {
        // The running count is compared before this hit is added, so a weak hit does not recolour
        // a strong flash: with a count of 20, a hit of 5 keeps the old colour and raises the count
        // to 25.
        if (*amount >= player->damage_count_)
            player->damage_colour_ = DamageFlashColour(damage);
        // Small hits count as 3 so that they still show; others lose their fraction, so 0.5 adds 3
        // and 7.9 adds 7. damage_pain_ gathers the exact amount.
        player->damage_count_ += *amount < 3 ? 3 : static_cast<int>(*amount);
        player->damage_pain_ += *amount;
    }
    player->damage_count_ = std::min(player->damage_count_, kMaximumDamageCount);
    // The body's health may go below 0, and ChooseDeathState reads how far; the copy in the player
    // record stops at 0.
    target->health -= *amount;
    player->health_ = std::max(player->health_ - *amount, 0.0f);
    return true;
}

void HealVampire(MapObject *target, MapObject *inflictor, MapObject *source, float amount)
{
    // A source at or above its spawn health leaves here; without this test the std::min below
    // would pull the excess down.
    if (source == nullptr || source == target || source->health >= source->spawnhealth)
        return;
    if (!(source->hyperflags & kHyperFlagVampire) &&
        !InflictorAttackHas(inflictor, kAttackFlagVampire))
        return;
    // A hit of 40 heals 20 when the victim is a player and 10 otherwise.
    const float heal = amount * (target->player_ != nullptr ? 0.5f : 0.25f);
    source->health = std::min(source->health + heal, source->spawnhealth);
    // A player's health is held twice, so the record is healed along with the body.
    if (source->player_ != nullptr)
        source->player_->health_ = std::min(source->player_->health_ + heal, source->spawnhealth);
}

// A label of a damage record plus its offset; 0 when absent or not found.
int DamageRecordState(const MapObject *target, const StateTarget &label)
{
    if (label.label_.empty())
        return 0;
    const int state = LookupStateByLabel(target, label.label_.c_str());
    // Tested before the offset is added; otherwise a missing label with an offset of 2 would come
    // out as state 2.
    if (state == 0)
        return 0;
    return state + label.offset_;
}

void RollForPain(MapObject *target, MapObject *inflictor, const DamageDefinition *damage,
                 bool weak_spot)
{
    uint32_t attack_class = 0;
    const bool resisted = InflictorAttackClass(inflictor, &attack_class) &&
                          ClassCovers(target->info_->resistance_, attack_class);
    // The thing's own chance gives way to the weak spot's, or else to the one for resisted
    // attacks; a negative value there means that none was set.
    float chance = target->painchance;
    if (weak_spot && target->info_->weak_.painchance_ >= 0)
        chance = target->info_->weak_.painchance_;
    else if (resisted && target->info_->resist_pain_chance_ >= 0)
        chance = target->info_->resist_pain_chance_;
    // A chance of 0 or less returns before the draw and so uses up no random number.
    if (chance <= 0 || !GameRandomChance(chance))
        return;
    target->flags |= kMapObjectFlagJustHit;
    int state = 0;
    if (resisted)
        state = LookupStateByLabel(target, "RESISTANCEPAIN");
    else if (weak_spot)
        state = LookupStateByLabel(target, "WEAKPAIN");
    // Each source of a pain state is asked while the one before gave 0: the special label, the
    // damage record, then the thing itself. If all give 0, the thing keeps its present state.
    if (state == 0 && damage != nullptr)
        state = DamageRecordState(target, damage->pain_state_);
    if (state == 0)
        state = target->info_->pain_state_;
    if (state != 0)
        ScheduleState(target, state, 0);
}

// Compares with that exact state, not with later ones of the same sequence. State 0 stands for
// none and never matches.
bool IsInState(const MapObject *mo, int state)
{
    return state != 0 && mo->state_ == &ddf_states[state];
}

void Retaliate(MapObject *target, MapObject *source)
{
    // A thing already set on a target keeps it until its threshold is back at 0, unless its flag
    // lets it switch at once.
    if (target->threshold != 0 && !(target->extendedflags & kExtendedFlagNoGrudge))
        return;
    if (source == nullptr || source == target || (source->extendedflags & kExtendedFlagNeverTargeted) ||
        target->player_ != nullptr)
        return;
    // One shared side bit is enough to forgive the hit.
    if ((target->hyperflags & kHyperFlagUltraLoyal) && (target->side & source->side) != 0)
        return;
    AssignTarget(target, source);
    target->threshold = kRetaliationThreshold;
    // An idle thing would otherwise stay in its idle state with a target set; one that is already
    // busy carries on with what it is doing.
    if (IsInState(target, target->info_->idle_state_) && target->info_->chase_state_ != 0)
        ScheduleState(target, target->info_->chase_state_, 0);
}

void DamageMapObjectRoutine(MapObject *target, MapObject *inflictor, MapObject *source,
                            float amount, const DamageDefinition *damage, bool weak_spot)
{
    if (target->IsRemoved() || !(target->flags & kMapObjectFlagShootable) ||
        target->health <= 0 || (target->hyperflags & kHyperFlagInvulnerable))
        return;
    uint32_t attack_class = 0;
    const bool has_class = InflictorAttackClass(inflictor, &attack_class);
    // A hit on a weak spot passes this immunity, and the resistance further down.
    if (!weak_spot && has_class && ClassCovers(target->info_->immunity_, attack_class))
        return;
    // From here a removed inflictor or source counts as absent, so it gives no push and draws no
    // retaliation. The attack class was read earlier, so the immunity test still took it into
    // account.
    inflictor = UnlessRemoved(inflictor);
    source = UnlessRemoved(source);

    // The amount becomes 0 but the hit goes on, so the thing can still flinch and retaliate.
    if (target->hyperflags & kHyperFlagImmortal)
        amount = 0;
    else if (!weak_spot && inflictor != nullptr && amount >= 0.1f && has_class &&
             ClassCovers(target->info_->resistance_, attack_class))
        amount = std::max(amount * target->info_->resist_multiply_, kLeastResistedDamage);

    // Kept now because the next call clears the flag; a thing hit in mid-charge is stopped but
    // makes no pain roll.
    const bool was_charging = (target->flags & kMapObjectFlagSkullFly) != 0;
    RevealAndStopCharge(target);
    PushFromHit(target, inflictor, source, amount);

    if (target->player_ == nullptr)
    {
        // Leaves exactly -1 health, which leads to the kill below.
        if (damage != nullptr && damage->instakill_)
            amount = target->health + 1;
        target->health -= amount;
    }
    else if (!HurtPlayer(target, inflictor, source, &amount, damage))
    {
        // The charge has been stopped and the push given by now, so a player whom the hit does not
        // hurt can still be moved by it.
        return;
    }

    // A player's attack is blamed on the console player's body, unless it came from a
    // player's own body: in a game of several players each one scores its own hits.
    const bool from_own_body = source != nullptr && source->player_ != nullptr &&
                               !source->is_voodoo && source->player_->map_object_ == source;
    if (InflictorAttackHas(inflictor, kAttackFlagPlayer) && !from_own_body)
    {
        source = nullptr;
        // Without a console player, or with that body removed, the hit is left with no source at
        // all.
        if (console_player >= 0 && players[console_player] != nullptr)
            source = UnlessRemoved(players[console_player]->map_object_);
    }
    HealVampire(target, inflictor, source, amount);

    if (target->health <= 0)
    {
        KillMapObject(source, target, damage, weak_spot);
        return;
    }
    if (!was_charging)
        RollForPain(target, inflictor, damage, weak_spot);
    // Only survivors get this far.
    target->reactiontime = 0;
    Retaliate(target, source);
}

// Asks nothing but whether the target is alive: immunity, god mode and armour have no say here,
// unlike in an ordinary hit.
void InstantKillMapObjectRoutine(MapObject *target, MapObject *source,
                                 const DamageDefinition *damage)
{
    if (target->health <= 0)
        return;
    // So far below zero that anything with less than 1000 spawn health counts as gibbed in
    // ChooseDeathState.
    target->health = -1000;
    RevealAndStopCharge(target);
    if (target->player_ != nullptr)
    {
        target->player_->attacker_ = source;
        target->player_->damage_count_ = kMaximumDamageCount;
        target->player_->damage_pain_ = target->spawnhealth;
    }
    KillMapObject(source, target, damage, false);
}

// ---- Death ------------------------------------------------------------------------

void TurnIntoCorpse(MapObject *target)
{
    target->extendedflags &= ~(kExtendedFlagBounce | kExtendedFlagClimbable | kExtendedFlagUsable);
    // With the shootable flag gone, later hits on the corpse end at the first test of the damage
    // routine.
    target->flags &= ~(kMapObjectFlagSpecial | kMapObjectFlagShootable | kMapObjectFlagFloat |
                       kMapObjectFlagSkullFly | kMapObjectFlagTouchy);
    if (!(target->extendedflags & kExtendedFlagKeepNoGravityOnKill))
        target->flags &= ~kMapObjectFlagNoGravity;
    target->flags |= kMapObjectFlagCorpse | kMapObjectFlagDropOff;
    // Every corpse keeps a quarter of its height; a low-gravity one too, so that its height
    // (and a dying player's view derived from it) stays finite.
    target->height /= 4;
}

void CountKill(MapObject *source, MapObject *target, const DamageDefinition *damage)
{
    if (source != nullptr && source->player_ != nullptr)
    {
        Player *killer = source->player_;
        // The kill count and the benefits apply to whatever died; frags are for dead players
        // alone.
        if (target->flags & kMapObjectFlagCountAsKill)
            killer->kill_count_++;
        if (target->info_->kill_benefits_ != nullptr)
            ApplyBenefitList(killer, nullptr, target->info_->kill_benefits_, false);
        if (target->player_ != nullptr)
        {
            // Side masks that share a bit mark a team-mate: 2 against 2 costs a frag, while 1
            // against 2 earns one.
            const int change = (target->side & source->side) != 0 ? -1 : 1;
            killer->frags_ += change;
            killer->total_frags_ += change;
            ShowObituary(target, source, damage);
        }
        return;
    }
    // In a game for one player, kills made by monsters or hazards are credited to that player as
    // well.
    if (deathmatch == 0 && total_players < 2 && (target->flags & kMapObjectFlagCountAsKill) &&
        console_player >= 0 && players[console_player] != nullptr)
        players[console_player]->kill_count_++;
    if (target->player_ != nullptr)
    {
        ShowObituary(target, source, damage);
        // A death with no source costs the victim a frag; one caused by a monster does not.
        if (source == nullptr)
        {
            target->player_->frags_--;
            target->player_->total_frags_--;
        }
    }
}

void LayPlayerDown(MapObject *target)
{
    Player *player = target->player_;
    target->flags &= ~kMapObjectFlagSolid;
    player->player_state_ = kPlayerStateDead;
    // The height has already been quartered by TurnIntoCorpse: a body of 56 is now 14 high, which
    // puts the view at about 4.7, under the cap of 6.
    player->standard_view_height_ = std::min(target->height / 3, 6.0f);
    player->actual_speed_ = 0;
    LowerWeapon(player);
    // The automap and the input state belong to the person at this machine, so other players'
    // deaths leave them alone.
    if (player->player_number_ == console_player)
    {
        if (automap_active)
            ResetAutomap();
        ResetInputState();
    }
}

int ChooseDeathState(const MapObject *target, const DamageDefinition *damage, bool weak_spot)
{
    const MapObjectDefinition *info = target->info_;
    // With a spawn health of 100 and a gib_health_ of -50, a final health of -60 gibs; with a
    // gib_health_ of 0 it takes less than -100.
    const bool gibbed = (info->gib_health_ < 0 && target->health < info->gib_health_) ||
                        target->health < -target->spawnhealth;
    int state = 0;
    if (weak_spot)
        state = LookupStateByLabel(target, "WEAKDEATH");
    // A result of 0 means not found and lets the next choice try, so a thing without an overkill
    // state falls through to its ordinary death.
    if (state == 0 && (weak_spot || gibbed))
    {
        if (damage != nullptr)
            state = DamageRecordState(target, damage->overkill_state_);
        if (state == 0)
            state = info->overkill_state_;
    }
    if (state == 0)
    {
        if (damage != nullptr)
            state = DamageRecordState(target, damage->death_state_);
        if (state == 0)
            state = info->death_state_;
    }
    return state;
}

// With gore off a kill vanishes and a teleport flash stands in its place.
int ApplyGoreOff(MapObject *target, int state, bool was_item)
{
    if (gore_level.value_ != 2 || !(target->flags & kMapObjectFlagCountAsKill))
        return state;
    // A thing that could be picked up vanishes without the flash.
    if (!was_item)
    {
        const MapObjectDefinition *flash = mapobject_definitions.FindByName("TELEPORT_FLASH");
        MapObject *spawned = SpawnMapObject(target->x, target->y, target->z, flash, 0);
        if (spawned != nullptr && spawned->info_->chase_state_ != 0)
            ScheduleState(spawned, spawned->info_->chase_state_, 0);
    }
    return 0;
}

// Both branches spread the start of the death by a draw of 0 to 3 and use exactly one random byte,
// so the later draws do not depend on the flag.
void EnterDeathState(MapObject *target, int state)
{
    if (target->hyperflags & kHyperFlagDehackedCompat)
    {
        EnterState(target, state);
        // A first state of 8 tics with a draw of 3 lasts 5; the floor of 1 keeps a short state
        // from reaching 0 or below.
        target->tics = std::max(target->tics - (GameRandomByte() & 3), 1);
        return;
    }
    ScheduleState(target, state, GameRandomByte() & 3);
}
}  // namespace

void KillMapObject(MapObject *source, MapObject *target, const DamageDefinition *damage,
                   bool weak_spot)
{
    // A voodoo doll's death kills the player's real body, once, while it still lives.
    if (target->player_ != nullptr && target->player_->map_object_ != target)
    {
        MapObject *body = target->player_->map_object_;
        // The corpse flag makes this happen once, however many dolls die. The nested call goes no
        // deeper, since the body is its player's own map object.
        if (body != nullptr && !body->IsRemoved() && !(body->flags & kMapObjectFlagCorpse))
            KillMapObject(source, body, damage, weak_spot);
        // Cut loose from the player, the doll is handled below as an ordinary thing and brings no
        // second frag or obituary.
        target->player_ = nullptr;
    }
    // Read before TurnIntoCorpse clears the flag.
    const bool was_item = (target->flags & kMapObjectFlagSpecial) != 0;
    TurnIntoCorpse(target);
    NoteMonsterDeathToTriggers(target);
    CountKill(source, target, damage);
    if (target->player_ != nullptr)
        LayPlayerDown(target);

    int state = ChooseDeathState(target, damage, weak_spot);
    state = ApplyGoreOff(target, state, was_item);
    EnterDeathState(target, state);

    const MapObjectDefinition *drop = target->info_->drop_item_;
    if (drop != nullptr)
    {
        // The drop lies on the floor under the target, even if it died in the air.
        MapObject *item = SpawnMapObject(target->x, target->y, target->floorz, drop, 0);
        if (item != nullptr)
            item->flags |= kMapObjectFlagDropped;
    }
}

void ShowObituary(const MapObject *victim, const MapObject *source,
                  const DamageDefinition *damage)
{
    if (!show_obituaries)
        return;
    if (damage != nullptr && !damage->obituary_.empty())
    {
        const char *name = damage->obituary_.c_str();
        if (ddf_languages.HasEntry(name))
        {
            FormatObituary(ddf_languages.GetText(name), victim);
            return;
        }
        // An unknown entry is reported, and the player still gets the general line below.
        PrintDebug("Missing obituary entry in LDF: '%s'\n", name);
    }
    FormatObituary(source != nullptr ? "%o was killed." : "%o died.", victim);
}

std::string SubstituteObituary(const char *template_text)
{
    std::string text;
    for (const char *p = template_text; *p != '\0'; p++)
    {
        if (*p != '%')
        {
            text.push_back(*p);
            continue;
        }
        const char code = p[1];
        if (code == '\0')
            break;
        // Steps onto the code letter, and the loop's own step then passes it: "%o fell to %k"
        // becomes "the player fell to a foe". Codes are matched in lower case, so "%O" counts as
        // any other letter and adds nothing.
        p++;
        if (code == 'o')
            text += "the player";
        else if (code == 'k')
            text += "a foe";
        else if (code == '%')
            text.push_back('%');
        else if ((code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z'))
            continue;
        else
        {
            text.push_back('%');
            text.push_back(code);
        }
    }
    return text;
}

void FormatObituary(const char *template_text, const MapObject *victim)
{
    if (display_player < 0 || victim->player_ == nullptr ||
        victim->player_ != players[display_player])
        return;
    // The finished text goes in as an argument, because it may itself contain a percent sign.
    ConsoleMessage(1, "%s", SubstituteObituary(template_text).c_str());
}

bool PlayerIsProtected(const Player *player)
{
    return (player->cheats_ & kPlayerCheatGodMode) || player->powers_[kPowerTypeInvulnerable] > 0;
}

void BindDamageSeams()
{
    game_rules_seams.damage_map_object = DamageMapObjectRoutine;
    game_rules_seams.instant_kill_map_object = InstantKillMapObjectRoutine;
}
