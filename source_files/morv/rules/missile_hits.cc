/*
 * Decides what a missile, a hitscan shot, a charge, a use or a touch does to a map object;
 * BindHitSeams hands the five routines to the movement code. The missile and bullet routines
 * settle ghosts, allies, species and own attacks first, then weak spots and immunity, and only a
 * hit that gets through all of them with damage left reaches DamageMapObject. They answer whether
 * the attack passes, stops or hurts. The other three routines mainly change flags and states.
 */
#include "morv/rules/missile_hits.h"

#include <algorithm>

#include "ddf/attack.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/rules/damage.h"
#include "morv/rules/player.h"
#include "morv/rules/thing_actions.h"
#include "morv/sound/sound_category.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object_effects.h"
#include "morv/world/map_object_states.h"
#include "morv/world/sound_effects.h"

namespace
{
// What the friend-and-foe rules decide before any damage.
constexpr int kHitPasses = -1;
constexpr int kHitStops = 0;
constexpr int kHitHurts = 1;
// Used between the rules only: it tells the routine to go on and is never returned through a seam.
constexpr int kHitUndecided = 2;

bool ClassCovers(uint32_t covering, uint32_t attack_class)
{
    // Every class bit of the attack must be covered. Class 0x3 against a cover of 0x1 leaves 0x2
    // and is not covered, while an attack without class bits is covered by any value.
    return (attack_class & ~covering) == 0;
}

// Ghosts let the attack through, allies pass it or stop it unhurt.
int GhostAndAllyRule(const MapObject *shooter, const MapObject *thing,
                     const AttackDefinition *attack)
{
    if (attack != nullptr && ClassCovers(thing->info_->ghost_, attack->attack_class_))
        return kHitPasses;
    // Sides are bit sets, so one shared bit makes two things allies and a thing with side 0 has
    // none. Passing through is tested before stopping, so it wins when both flags are set.
    if ((thing->side & shooter->side) != 0)
    {
        if (thing->hyperflags & kHyperFlagSideGhost)
            return kHitPasses;
        if (thing->hyperflags & kHyperFlagSideImmune)
            return kHitStops;
    }
    return kHitUndecided;
}

bool IsSameSpecies(const MapObject *thing, const MapObjectDefinition *kind)
{
    // Species are compared by definition. A disloyal thing does not count as kin and can be hurt
    // by its own kind.
    return thing->info_ == kind && !(thing->extendedflags & kExtendedFlagDisloyal);
}

// A thing is not hurt by its own kind of attack unless ATTACK_HURTS.
bool IsOwnAttack(const MapObject *thing, const AttackDefinition *attack)
{
    return attack != nullptr && !(thing->extendedflags & kExtendedFlagAttackHurts) &&
           (attack == thing->info_->range_attack_ || attack == thing->info_->close_attack_);
}

// An immune thing shows its IMMUNITYHIT state, when it has one.
bool StopsAsImmune(MapObject *thing, const AttackDefinition *attack)
{
    if (attack == nullptr || !ClassCovers(thing->info_->immunity_, attack->attack_class_))
        return false;
    const int state = LookupStateByLabel(thing, "IMMUNITYHIT");
    // The attack stops even when the thing has no such state; the label only adds something to
    // see.
    if (state != 0)
        ScheduleState(thing, state, 0);
    return true;
}

int FriendAndFoeRulesForMissile(const MapObject *missile, const MapObject *source,
                                const MapObject *thing, const AttackDefinition *attack)
{
    const int ghost_or_ally = GhostAndAllyRule(source, thing, attack);
    if (ghost_or_ally != kHitUndecided)
        return ghost_or_ally;
    // A projectile group of -1 marks a species whose members do hurt each other. This comes before
    // the group test, so kinship stops even a tunnelling missile.
    if (IsSameSpecies(thing, source->info_) && source->info_->proj_group_ != -1)
        return kHitStops;
    // Extends the rule to the thing the shooter itself came from: its species is spared too.
    if (source->source != nullptr && IsSameSpecies(thing, source->source->info_) &&
        thing->info_->proj_group_ != -1)
        return kHitStops;
    const int group = source->info_->proj_group_;
    // Groups of 0 and below never match one another here.
    if (group > 0 && group == thing->info_->proj_group_)
        return (missile->extendedflags & kExtendedFlagTunnel) ? kHitPasses : kHitStops;
    if (IsOwnAttack(thing, attack))
        return kHitStops;
    return kHitUndecided;
}

// A tunnelling missile hurts each thing once; it remembers the last two.
bool TunnelPassesThing(MapObject *missile, MapObject *thing)
{
    // A thing met again while the missile is still inside it is passed without more damage or
    // sound.
    if (missile->tunnel_hash[0] == thing || missile->tunnel_hash[1] == thing)
        return true;
    // The older entry drops out: after A and B, a hit on C leaves B and C, so A could be hurt
    // again.
    missile->tunnel_hash[0] = missile->tunnel_hash[1];
    missile->tunnel_hash[1] = thing;
    StartSoundEffect(missile->info_->rip_sound_, kCategoryThing, missile);
    return false;
}

bool HasBerserk(const MapObject *mo)
{
    return mo != nullptr && mo->player_ != nullptr &&
           mo->player_->powers_[kPowerTypeBerserk] != 0;
}

int MissileHitThingRoutine(MapObject *missile, MapObject *thing)
{
    MapObject *source = missile->source;
    const AttackDefinition *attack = missile->currentattack;
    // A missile without a current attack falls back on the projectile damage of its own
    // definition.
    const DamageDefinition *damage_record =
        attack != nullptr ? &attack->damage_ : &missile->info_->proj_damage_;
    // Without a source there is nobody to compare sides or species with, so these rules are left
    // out and the missile can hurt whatever it meets.
    if (source != nullptr)
    {
        const int decided = FriendAndFoeRulesForMissile(missile, source, thing, attack);
        if (decided != kHitUndecided)
            return decided;
    }
    // The roll is made before the later tests, so it takes place even when the hit is then
    // stopped. A negative result counts as 0.
    float damage = std::max(RollDamage(*damage_record), 0.0f);
    bool weak_spot = false;
    if (attack != nullptr && thing->info_->weak_.classes_ != 0)
    {
        // The middle of the missile's height is the point of impact.
        weak_spot = IsWeakSpotHit(thing, attack, missile->z + missile->height * 0.5f, missile->x,
                                  missile->y);
        if (weak_spot)
            damage *= thing->info_->weak_.multiply_;
    }
    if (missile->hyperflags & kHyperFlagInvulnerable)
        return kHitStops;
    // A weak spot hit gets past immunity, which is why the spot has to be worked out first.
    if (!weak_spot && StopsAsImmune(thing, attack))
        return kHitStops;
    // After the immunity test, so an immune thing is not remembered. The first contact falls
    // through to the damage, and later ones pass.
    if ((missile->extendedflags & kExtendedFlagTunnel) && TunnelPassesThing(missile, thing))
        return kHitPasses;
    if (attack != nullptr && HasBerserk(source))
        damage *= attack->berserk_multiply_;
    if (damage == 0)
        return kHitStops;
    DamageMapObject(thing, missile, source, damage, damage_record, weak_spot);
    return kHitHurts;
}

int BulletHitThingRoutine(MapObject *shooter, MapObject *thing, float damage,
                          const DamageDefinition *damage_record, float x, float y, float z)
{
    const AttackDefinition *attack = shooter->currentattack;
    const int ghost_or_ally = GhostAndAllyRule(shooter, thing, attack);
    if (ghost_or_ally != kHitUndecided)
        return ghost_or_ally;
    if (IsSameSpecies(thing, shooter->info_))
        return kHitStops;
    if (IsOwnAttack(thing, attack))
        return kHitStops;
    // Comes before the weak spot and immunity tests, so a protected player shows no immunity
    // state. The thrust is left out for a player without clipping.
    if (thing->player_ != nullptr && PlayerIsProtected(thing->player_))
    {
        // A protected player is only pushed.
        if (damage > 0 && !(thing->flags & kMapObjectFlagNoClip))
            ThrustMapObject(thing, shooter, damage);
        return kHitStops;
    }
    bool weak_spot = false;
    if (attack != nullptr && thing->info_->weak_.classes_ != 0)
    {
        // The shot passes its own impact point, whereas a missile uses its position and half its
        // height.
        weak_spot = IsWeakSpotHit(thing, attack, z, x, y);
        if (weak_spot)
            damage *= thing->info_->weak_.multiply_;
    }
    if (thing->hyperflags & kHyperFlagInvulnerable)
        return kHitStops;
    if (!weak_spot && StopsAsImmune(thing, attack))
        return kHitStops;
    if (damage == 0)
        return kHitStops;
    DamageMapObject(thing, shooter, shooter, damage, damage_record, weak_spot);
    return kHitHurts;
}

// Ends a charge. A null thing means that something other than a map object was hit: there is then
// no damage, but the sound, the stop and the idle state still follow.
void ChargeHitThingRoutine(MapObject *charger, MapObject *thing)
{
    const AttackDefinition *attack = charger->currentattack;
    if (attack != nullptr)
    {
        if (thing != nullptr && (thing->flags & kMapObjectFlagShootable))
        {
            const float damage = RollDamage(attack->damage_);
            if (damage > 0)
                DamageMapObject(thing, charger, charger, damage, &attack->damage_, false);
        }
        StartSoundEffect(attack->sound_, SoundCategoryForObject(charger), charger);
    }
    // Runs with or without an attack, since a charger that kept this flag or its momentum would go
    // on flying.
    charger->flags &= ~kMapObjectFlagSkullFly;
    charger->mom[0] = charger->mom[1] = charger->mom[2] = 0;
    ScheduleState(charger, charger->info_->idle_state_, 0);
}

bool ActivateUsableThingRoutine(MapObject *user, MapObject *thing, float opening_bottom,
                                float opening_top)
{
    if (!(thing->flags & kMapObjectFlagTouchy))
        return false;
    // The user's feet must be below the top of the thing, or below the top of the opening if that
    // is lower.
    if (user->z >= std::min(opening_top, thing->z + thing->height))
        return false;
    // The reach ends 32 units above the head: a user at height 0 and 56 tall reaches things whose
    // bottom is at 88 or less.
    if (std::max(opening_bottom, thing->z) > user->z + user->height + 32)
        return false;
    if (thing->info_->touch_state_ == 0)
    {
        // A usable thing without a TOUCH state is a definition fault, not a reason to stop.
        PrintStrictWarning("Usable thing [%s] has no TOUCH state.\n", thing->info_->name_.c_str());
        return false;
    }
    // Cleared before the state is scheduled, so the thing cannot be used again until something
    // sets the flag anew.
    thing->flags &= ~kMapObjectFlagTouchy;
    ScheduleState(thing, thing->info_->touch_state_, 0);
    return true;
}

void TriggerTouchyThingRoutine(MapObject *thing, MapObject *toucher)
{
    // Dead things and the one that made this thing do not set it off.
    if (toucher->health <= 0 || toucher == thing->source)
        return;
    // The toucher becomes the target before the state is entered, so the actions of that state can
    // find it.
    AssignTarget(thing, toucher);
    thing->flags &= ~kMapObjectFlagTouchy;
    if (thing->info_->touch_state_ != 0)
        EnterState(thing, thing->info_->touch_state_);
    else
        DetonateMissile(thing);
}
}  // namespace

bool IsWeakSpotHit(const MapObject *target, const AttackDefinition *attack, float h, float px,
                   float py)
{
    const WeaknessDefinition &weakness = target->info_->weak_;
    // An attack with any class bit outside the weakness does not qualify. The height test also
    // keeps the division below away from zero.
    if (weakness.classes_ == 0 || !ClassCovers(weakness.classes_, attack->attack_class_) ||
        target->height < 1)
        return false;
    // A hit at 28 on a target 56 tall gives 0.5. Clamping lets hits just above the head or below
    // the feet count as 0.99 and 0.01.
    const float f = std::clamp((h - target->z) / target->height, 0.01f, 0.99f);
    if (f < weakness.height_[0] || f > weakness.height_[1])
        return false;
    // The direction of the hit relative to where the target faces, so 0 is straight in front; the
    // unsigned difference wraps round the circle.
    const BAMAngle r = AngleFromPoints(target->x, target->y, px, py) - target->angle;
    const BAMAngle low = weakness.angle_[0];
    const BAMAngle high = weakness.angle_[1];
    // A window whose end is smaller than its start crosses 0: from 315 to 45 degrees, 350 lies
    // inside and 90 does not.
    if (high < low)
        return !(high < r && r < low);
    return low <= r && r <= high;
}

// Until this has run, the seams do not lead to these routines.
void BindHitSeams()
{
    game_rules_seams.missile_hit_thing = MissileHitThingRoutine;
    game_rules_seams.bullet_hit_thing = BulletHitThingRoutine;
    game_rules_seams.charge_hit_thing = ChargeHitThingRoutine;
    game_rules_seams.activate_usable_thing = ActivateUsableThingRoutine;
    game_rules_seams.trigger_touchy_thing = TriggerTouchyThingRoutine;
}
