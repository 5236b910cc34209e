/*
 * Carries out the attacks that things and weapons make, from the action routines run by their
 * states down to missiles, hitscans, melee blows and spawned objects. An action picks an attack
 * definition, may face the target and test sight, stores the attack in the actor's currentattack
 * and calls P_DoAttack, which chooses the routine from a table by attack style. Weapon actions go
 * through PerformAimedAttack, which first picks a target by auto-aim. LaunchProjectile and
 * SpawnAttackObject read currentattack from the source and not from a parameter, so it must be set
 * before either is called. Random numbers are drawn in a fixed order within each routine, so
 * reordering the steps changes the outcome of a game.
 */
#include "morv/rules/attacks.h"

#include <cmath>

#include "ddf/action_routines.h"
#include "ddf/attack.h"
#include "ddf/thing_definition.h"
#include "ddf/weapon.h"
#include "kri/message.h"
#include "morv/core/game_flags.h"
#include "morv/core/random.h"
#include "morv/rules/boss_brain.h"
#include "morv/rules/damage.h"
#include "morv/rules/homing.h"
#include "morv/rules/monster_chase.h"
#include "morv/rules/player.h"
#include "morv/rules/target_acquisition.h"
#include "morv/rules/thing_actions.h"
#include "morv/sound/sound_category.h"
#include "morv/world/aiming.h"
#include "morv/world/blockmap.h"
#include "morv/world/float_compare.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/hitscan.h"
#include "morv/world/intermission_stats.h"
#include "morv/world/line_of_sight.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object_effects.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/map_object_states.h"
#include "morv/world/position_check.h"
#include "morv/world/sound_effects.h"
#include "morv/world/teleport_and_fit.h"

namespace
{
constexpr float kDefaultAttackRange = 2000.0f;
// A BAMAngle spans the full circle in 32 bits, so turns wrap by unsigned overflow and a large
// value such as 0xF8000000 acts as a small negative one.
constexpr double kRadiansPerBAM = 2.0 * M_PI / 4294967296.0;
constexpr BAMAngle kAngle90 = 0x40000000;
constexpr BAMAngle kAngle180 = 0x80000000;

// The fixed spread table, walked two entries at a time: the turn and whether it turns the
// attacker before firing (1) or the missile after (0).
struct SpreadStep
{
    BAMAngle delta;
    int mode;
};
// As signed turns these are +11.25, +11.25, -11.25, -22.5, -5.625 and +5.625 degrees. The two
// steps that turn the attacker cancel out, so a full cycle adds no lasting turn of its own.
constexpr SpreadStep kFixedSpread[6] = {
    {0x08000000, 1}, {0x08000000, 0}, {0xF8000000, 1},
    {0xF0000000, 0}, {0xFC000000, 0}, {0x04000000, 0},
};
// spreadcount takes the values 0, 2, 4, 6, 8 and 10, and half of it is the index into
// kFixedSpread.
constexpr int kLastSpreadIndex = 10;

// The rays start 45 degrees to one side and step by about 2.25 degrees, so the last of the 40 lies
// about 42.75 degrees to the other side.
constexpr int kSprayRays = 40;
constexpr BAMAngle kSprayStart = 0x20000000;
constexpr BAMAngle kSprayStep = 0x01999999;

double Radians(BAMAngle angle)
{
    return angle * kRadiansPerBAM;
}

// tan of the vertical angle, read as a signed angle.
float SlopeOfView(const MapObject *mo)
{
    return static_cast<float>(std::tan(static_cast<int32_t>(mo->vertangle) * kRadiansPerBAM));
}

float AttackRange(const AttackDefinition *attack)
{
    return attack->range_ > 0 ? attack->range_ : kDefaultAttackRange;
}

MapObject *AttackTarget(const MapObject *actor, const AttackDefinition *attack)
{
    // The result may be null, either by the attack's flag or because the actor has no target, and
    // the routines below have to allow for it.
    return (attack->attack_specials_ & kAttackFlagNoTarget) ? nullptr : actor->target;
}

bool HasBerserk(const MapObject *mo)
{
    return mo->player_ != nullptr && !IsNearlyZero(mo->player_->powers_[kPowerTypeBerserk]);
}

// The damage of a shot, a blow or a spray ray: never below 0, berserk multiplied.
float RollAttackDamage(const MapObject *attacker, const AttackDefinition *attack)
{
    // The clamp comes before the berserk factor, so a negative roll deals nothing whatever the
    // factor is.
    float damage = std::max(RollDamage(attack->damage_), 0.0f);
    if (HasBerserk(attacker))
        damage *= attack->berserk_multiply_;
    return damage;
}

// No spread for a player's first shot of a burst.
void ApplySpread(const MapObject *attacker, const AttackDefinition *attack, BAMAngle *angle,
                 float *slope)
{
    if (attacker->player_ != nullptr && attacker->player_->refire_ < 1)
        return;
    // The product is formed in 64 bits because it can be negative; the cast then wraps it into a
    // turn the other way. An accuracy of 0 draws no random number, so setting one shifts the
    // random numbers that follow.
    if (attack->accuracy_angle_ != 0)
        *angle += static_cast<BAMAngle>(static_cast<int64_t>(attack->accuracy_angle_ >> 8) *
                                        GameRandomDifference());
    // The random difference scales the full spread: a difference of 51 adds 51 / 255, a fifth of
    // accuracy_slope_.
    if (attack->accuracy_slope_ > 0)
        *slope += attack->accuracy_slope_ * GameRandomDifference() / 255.0f;
}

// The sink depth of the floor a grounded object stands on; 0 elsewhere.
float SunkFloorDepth(const MapObject *mo)
{
    if (mo->subsector_ == nullptr)
        return 0;
    const sector_t *sector = mo->subsector_->sector;
    // Sinking applies only to plain sectors; extra floors or a linked height sector switch it off.
    if (sector->sink_depth <= 0 || sector->extrafloor_used != 0 || sector->heightsec != nullptr)
        return 0;
    return AlmostEquals(mo->z, sector->f_h) ? sector->sink_depth : 0;
}

float LaunchHeight(const MapObject *source, const AttackDefinition *attack)
{
    float h = attack->height_;
    // The height is given for a body of the defined size and is scaled with the actual one. A
    // thing defined 56 tall but now 28 tall fires from 16 when the attack says 32.
    if (source->height > 0 && source->info_->height_ > 0)
        h *= source->height / source->info_->height_;
    // A sunk shooter fires lower by half its height times the depth: at height 56 and depth 0.5
    // the missile starts 14 units lower.
    return source->z + h - source->height * 0.5f * SunkFloorDepth(source);
}

struct LaunchPoint
{
    float x, y, z;
};

LaunchPoint OffsetLaunchPoint(const MapObject *source, const AttackDefinition *attack,
                              BAMAngle angle, float z0)
{
    // Without a forward offset the missile starts half a unit inside the edge of the shooter's
    // body.
    float forward = attack->y_offset_;
    if (IsNearlyZero(forward))
        forward = source->radius - 0.5f;
    // Sideways is 90 degrees counterclockwise from the angle, so for angle 0 a positive x_offset_
    // adds to y.
    const double side = Radians(angle + kAngle90);
    const double ahead = Radians(angle);
    const double vertical = static_cast<int32_t>(source->vertangle) * kRadiansPerBAM;
    // The forward distance follows the shooter's pitch: 20 units at 30 degrees up become about
    // 17.3 ahead and 10 up. The sideways offset stays level.
    const float level = static_cast<float>(forward * std::cos(vertical));
    return LaunchPoint{
        static_cast<float>(source->x + attack->x_offset_ * std::cos(side) + level * std::cos(ahead)),
        static_cast<float>(source->y + attack->x_offset_ * std::sin(side) + level * std::sin(ahead)),
        static_cast<float>(z0 + attack->z_offset_ + forward * std::sin(vertical))};
}

// The aim errors against a fuzzy or partly visible target and the height of a sunk one.
void AdjustAim(MapObject *missile, const MapObject *target, const AttackDefinition *attack,
               BAMAngle *angle, float *aim_z)
{
    // LaunchHeight has raised the launch point by the attack's height as well, scaled to the body,
    // so a shot without a target needs the same lift at its aim point.
    if (target == nullptr)
    {
        *aim_z += attack->height_;
        return;
    }
    missile->extendedflags |= kExtendedFlagFirstTracerCheck;
    if (!(attack->attack_specials_ & kAttackFlagPlayer))
    {
        // One unit of the random difference is 2^20 angle units, about 0.088 degrees, so a
        // difference of 100 turns the shot by nearly 9 degrees.
        if (target->flags & kMapObjectFlagFuzzy)
            *angle += static_cast<BAMAngle>(GameRandomDifference() * (1 << 20));
        // The product is a float and may be negative. It goes through int32_t first because
        // converting a negative float straight to an unsigned type is undefined.
        if (target->visibility < 1)
            *angle += static_cast<BAMAngle>(static_cast<int32_t>(
                (1 - target->visibility) * (GameRandomDifference() * 64)));
    }
    *aim_z -= 0.5f * target->height * SunkFloorDepth(target);
}

void PlayLaunchSound(MapObject *source, MapObject *missile)
{
    const int flags = (missile->extendedflags & kExtendedFlagAlwaysLoud) ? kSoundFlagFullVolume : 0;
    const int category = SoundCategoryForObject(source);
    // The local player's shot sounds from the shooter in the weapon category; for other shooters
    // the sound comes from the missile.
    if (category == kCategoryLocalPlayer)
        StartSoundEffect(missile->info_->sight_sound_, kCategoryLocalWeapon, source, flags);
    else
        StartSoundEffect(missile->info_->sight_sound_, category, missile, flags);
}

// The first half-step of a new missile, so that one launched into a wall explodes there.
void PrestepMissile(MapObject *missile)
{
    float dx = missile->mom[0] / 2, dy = missile->mom[1] / 2, dz = missile->mom[2] / 2;
    // The step is halved until it is no longer than the missile's radius, so that it cannot skip
    // over a thin obstacle. A missile of radius 6 moving 40 along x tries 20, then 10, then 5. The
    // height is halved along with it to keep the direction.
    while (DistanceBetweenPoints(missile->x, missile->y, missile->x + dx, missile->y + dy) >
           missile->radius)
    {
        dx /= 2;
        dy /= 2;
        dz /= 2;
    }
    missile->z += dz;
    // AttemptMove makes the sideways move itself when it succeeds; only the height had to be set
    // beforehand.
    if (!AttemptMove(missile, missile->x + dx, missile->y + dy))
        DetonateMissile(missile);
}

void FireAtTarget(MapObject *actor, MapObject *target, const AttackDefinition *attack)
{
    float x = 0, y = 0, z = 0;
    ComputeAimPoint(actor, target, &x, &y, &z);
    LaunchProjectile(actor, target, attack->atk_mobj_, x, y, z);
}

void TurnMissile(MapObject *missile, BAMAngle delta)
{
    // Only the horizontal momentum is worked out again, from the full speed; the vertical part
    // stays as it was launched.
    missile->angle += delta;
    missile->mom[0] = static_cast<float>(missile->speed * std::cos(Radians(missile->angle)));
    missile->mom[1] = static_cast<float>(missile->speed * std::sin(Radians(missile->angle)));
}

void FireFixedSpread(MapObject *actor, const AttackDefinition *attack)
{
    // Each shot adds 2, so the count after the sixth is 12 and starts the table over.
    if (actor->spreadcount > kLastSpreadIndex)
        actor->spreadcount = 0;
    const SpreadStep &step = kFixedSpread[actor->spreadcount / 2];
    MapObject *target = AttackTarget(actor, attack);
    if (step.mode == 1)
    {
        // The turn stays on the attacker after the shot, and the launch point is worked out from
        // the turned angle.
        actor->angle += step.delta;
        FireAtTarget(actor, target, attack);
    }
    else
    {
        float x = 0, y = 0, z = 0;
        ComputeAimPoint(actor, target, &x, &y, &z);
        MapObject *missile = LaunchProjectile(actor, target, attack->atk_mobj_, x, y, z);
        // A blocked missile leaves spreadcount alone, so the next shot tries the same step again.
        // The branch above does not look at the result and moves on in either case.
        if (missile == nullptr)
            return;
        TurnMissile(missile, step.delta);
    }
    actor->spreadcount += 2;
}

void FireRandomSpread(MapObject *actor, const AttackDefinition *attack)
{
    MapObject *target = AttackTarget(actor, attack);
    float x = 0, y = 0, z = 0;
    ComputeAimPoint(actor, target, &x, &y, &z);
    MapObject *missile = LaunchProjectile(actor, target, attack->atk_mobj_, x, y, z);
    if (missile == nullptr)
        return;
    // One byte gives both side and size: bit 0 is the side and the next six bits divide 90
    // degrees. For 9 the divisor is 4 and the side bit is set, so the missile turns by -22.5
    // degrees. A divisor of 0 means no turn.
    const int r = GameRandomByte();
    const int divisor = (r >> 1) & 63;
    BAMAngle delta = 0;
    if (divisor != 0)
        delta = kAngle90 / divisor;
    TurnMissile(missile, (r & 1) ? 0u - delta : delta);
}

void FireShots(MapObject *actor, const AttackDefinition *attack)
{
    const float range = AttackRange(attack);
    float slope = 0;
    // A player without a target, or an attack that takes none, fires along the view pitch;
    // otherwise the slope comes from a search along the actor's angle.
    if ((actor->player_ != nullptr && actor->target == nullptr) ||
        (attack->attack_specials_ & kAttackFlagNoTarget))
        slope = SlopeOfView(actor);
    else
        FindAimTarget(actor, actor->angle, range, &slope);
    // The sound plays once, however many shots the attack fires.
    StartSoundEffect(attack->sound_, AttackSoundCategory(actor), actor);
    slope += attack->slope_offset_;
    const BAMAngle base_angle = actor->angle - attack->angle_offset_;
    for (int shot = 0; shot < attack->count_; shot++)
    {
        // Each shot starts again from the base angle and slope, so spread does not add up from one
        // to the next. The spread is drawn before the damage.
        BAMAngle angle = base_angle;
        float shot_slope = slope;
        ApplySpread(actor, attack, &angle, &shot_slope);
        const float damage = RollAttackDamage(actor, attack);
        FireHitscan(actor, angle, range, shot_slope, damage, &attack->damage_, attack->puff_,
                    attack->blood_);
    }
}

void StartTracker(MapObject *actor, const AttackDefinition *attack)
{
    MapObject *target = AttackTarget(actor, attack);
    if (target == nullptr || attack->atk_mobj_ == nullptr)
        return;
    MapObject *tracker = SpawnMapObjectUntagged(attack->atk_mobj_, target->x, target->y, target->z);
    // The actor keeps the tracker as its tracer, and the tracker gets the actor's own target.
    // These links are made before FollowTrackedTarget, which is given the tracker alone.
    AssignTracer(actor, tracker);
    AssignRootSource(tracker, actor);
    AssignSpawnSource(tracker, actor);
    AssignTarget(tracker, actor->target);
    FollowTrackedTarget(tracker);
}

void StrikeCloseCombat(MapObject *actor, const AttackDefinition *attack)
{
    const float range = AttackRange(attack);
    // The damage is rolled before the reach is tested, so a blow that misses draws the same random
    // numbers.
    const float damage = RollAttackDamage(actor, attack);
    float slope = SlopeOfView(actor);
    // Within reach the blow sounds and takes its slope from the aim search. Out of reach it is
    // silent and follows the view pitch, but the trace is still made and may hit something else.
    if (IsTargetInMeleeRange(actor, attack))
    {
        StartSoundEffect(attack->sound_, AttackSoundCategory(actor), actor);
        FindAimTarget(actor, actor->angle, range, &slope);
    }
    FireHitscan(actor, actor->angle, range, slope, damage, &attack->damage_, attack->puff_,
                attack->blood_);
}

void ShootToSpot(MapObject *actor, const AttackDefinition *attack)
{
    const MapObjectDefinition *spot = actor->info_->spit_spot_;
    if (spot == nullptr)
    {
        PrintStrictWarning("Thing [%s] used SHOOT_TO_SPOT attack, but has no SPIT_SPOT\n",
                           actor->info_->name_.c_str());
        return;
    }
    MapObject *pick = PickBrainTarget(spot);
    if (pick == nullptr)
    {
        PrintWarning("No [%s] objects found for BossBrain shooter.\n", spot->name_.c_str());
        return;
    }
    float x = 0, y = 0, z = 0;
    ComputeAimPoint(actor, pick, &x, &y, &z);
    // The missile still flies towards the picked spot; the flag only keeps the spot from becoming
    // its target.
    MapObject *target = (attack->attack_specials_ & kAttackFlagNoTarget) ? nullptr : pick;
    LaunchProjectile(actor, target, attack->atk_mobj_, x, y, z);
}

void StartCharge(MapObject *actor, const AttackDefinition *attack)
{
    MapObject *target = AttackTarget(actor, attack);
    // A player may charge without a target. A monster without one only gets the flying flag, with
    // no sound and no new momentum.
    if (target == nullptr && actor->player_ == nullptr)
    {
        if (actor->extendedflags & kExtendedFlagMonster)
            actor->flags |= kMapObjectFlagSkullFly;
        return;
    }
    StartSoundEffect(attack->init_sound_, SoundCategoryForObject(actor), actor);
    actor->flags |= kMapObjectFlagSkullFly;
    float x = 0, y = 0, z = 0;
    ComputeAimPoint(actor, target, &x, &y, &z);
    // The heading is the actor's own angle and only the slope comes from the aim point, so the
    // actor must already face its target.
    SetHeadingAndSpeed(actor, actor->angle, EstimateSlope(x - actor->x, y - actor->y, z - actor->z),
                       attack->assault_speed_);
}

float ProjectileSpeed(const MapObjectDefinition *projectile)
{
    // A negative fast_speed_ means the projectile has no separate speed for fast monsters.
    if (level_game_flags.fast_monsters_ && projectile->fast_speed_ >= 0)
        return static_cast<float>(projectile->fast_speed_);
    return projectile->speed_;
}

// Leads a moving target: where it will be when a missile of this speed meets it.
void FireLeadingProjectile(MapObject *actor, const AttackDefinition *attack)
{
    MapObject *target = AttackTarget(actor, attack);
    if (target != nullptr && attack->atk_mobj_ != nullptr)
    {
        const float vx = target->mom[0], vy = target->mom[1];
        const float s = ProjectileSpeed(attack->atk_mobj_);
        const float a = vx * vx + vy * vy - s * s;
        // The value is 0 when the target moves exactly as fast as the missile. The divisions below
        // cannot take that, so the attack falls through to a plain shot at the end, as it also
        // does for a negative discriminant.
        if (a != 0)
        {
            const float dx = actor->x - target->x, dy = actor->y - target->y;
            const float b = 2 * (vx * dx + vy * dy);
            const float disc = b * b - 4 * a * (dx * dx + dy * dy);
            if (disc >= 0)
            {
                const float root = std::sqrt(disc);
                const float t1 = (-b - root) / (2 * a);
                const float t2 = (root - b) / (2 * a);
                const float t = (t2 >= 0 && (t1 < 0 || t2 < t1)) ? t2 : t1;
                if (t > 0)
                {
                    // Only horizontal movement is taken into account; the aim height is the middle
                    // of the target where it is now.
                    LaunchProjectile(actor, target, attack->atk_mobj_, target->x + vx * t,
                                     target->y + vy * t, target->z + target->height / 2);
                    return;
                }
            }
        }
    }
    FireAtTarget(actor, target, attack);
}

void FireSpray(MapObject *actor, const AttackDefinition *attack)
{
    const float range = AttackRange(attack);
    // The rays start from the thing that launched the actor, if there is one, but spread around
    // the actor's own angle. A missile can thus spray from where its shooter now stands.
    MapObject *shooter = actor->source != nullptr ? actor->source : actor;
    for (int ray = 0; ray < kSprayRays; ray++)
    {
        const BAMAngle angle = actor->angle - kSprayStart + ray * kSprayStep;
        // Each ray searches on its own, so a large or close thing is found by several rays and
        // takes damage from each.
        MapObject *hit = FindAimTarget(shooter, angle, range, nullptr);
        if (hit == nullptr)
            continue;
        // The spark appears before the tests below, so it shows even on things that take no
        // damage.
        if (attack->atk_mobj_ != nullptr)
        {
            MapObject *spark = SpawnMapObjectUntagged(attack->atk_mobj_, hit->x, hit->y,
                                                      hit->z + hit->height / 4);
            AssignTarget(spark, actor->target);
        }
        if (hit->hyperflags & kHyperFlagInvulnerable)
            continue;
        // The hit is ignored only when the target is immune to all classes of the attack. With
        // class bits 0b011 against immunity 0b010, bit 0b001 remains and the damage goes through.
        if ((attack->attack_class_ & ~hit->info_->immunity_) == 0)
        {
            const int state = LookupStateByLabel(hit, "IMMUNITYHIT");
            if (state != 0)
                ScheduleState(hit, state, 0);
            continue;
        }
        const float damage = RollAttackDamage(actor, attack);
        if (damage != 0)
            DamageMapObject(hit, nullptr, actor->source, damage, &attack->damage_, false);
    }
}

void StartPsychicAttack(MapObject *actor, const AttackDefinition *attack)
{
    // StartTracker would return quietly without a target, but the psychic effect after it would
    // still be applied.
    if (AttackTarget(actor, attack) == nullptr)
        return;
    StartTracker(actor, attack);
    ApplyPsychicAttack(actor);
}

void FireProjectile(MapObject *actor, const AttackDefinition *attack)
{
    FireAtTarget(actor, AttackTarget(actor, attack), attack);
}

void SpawnOne(MapObject *actor, const AttackDefinition *)
{
    SpawnAttackObject(actor, actor->angle);
}

void SpawnTwo(MapObject *actor, const AttackDefinition *)
{
    // The spawn limit is counted afresh in each call, so with room for one more only this first
    // object appears.
    SpawnAttackObject(actor, actor->angle + kAngle90);
    SpawnAttackObject(actor, actor->angle - kAngle90);
}

void SpawnThree(MapObject *actor, const AttackDefinition *)
{
    SpawnAttackObject(actor, actor->angle + kAngle90);
    SpawnAttackObject(actor, actor->angle + kAngle180);
    SpawnAttackObject(actor, actor->angle - kAngle90);
}

using AttackRoutine = void (*)(MapObject *actor, const AttackDefinition *attack);

// By ATTACKTYPE; null for the types P_DoAttack does not perform (NONE, DUALATTACK).
constexpr AttackRoutine kAttackRoutines[kTotalAttackStyles] = {
    nullptr,                // NONE
    FireProjectile,         // PROJECTILE
    SpawnOne,               // SPAWNER
    SpawnTwo,               // DOUBLE_SPAWNER
    SpawnThree,             // TRIPLE_SPAWNER
    FireFixedSpread,        // FIXED_SPREADER
    FireRandomSpread,       // RANDOM_SPREADER
    FireShots,              // SHOT
    StartTracker,           // TRACKER
    StrikeCloseCombat,      // CLOSECOMBAT
    ShootToSpot,            // SHOOTTOSPOT
    StartCharge,            // SKULLFLY
    FireLeadingProjectile,  // SMARTPROJECTILE
    FireSpray,              // SPRAY
    nullptr,                // DUALATTACK
    StartPsychicAttack,     // PSYCHIC
};

// ---- Actions --------------------------------------------------------------------------

const AttackDefinition *StateAttack(const MapObject *actor, const AttackDefinition *fallback)
{
    // An attack named in the state takes precedence over the one from the thing's definition. The
    // result is null when neither exists.
    const AttackDefinition *argument = ActionArgument<AttackDefinition>(actor);
    return argument != nullptr ? argument : fallback;
}

bool TargetInSight(MapObject *actor)
{
    return actor->target != nullptr && HasLineOfSight(actor, actor->target);
}

void Attack(MapObject *actor, const AttackDefinition *attack)
{
    // P_DoAttack takes the attack from this field, and so do the launching and spawning routines
    // it leads to.
    actor->currentattack = attack;
    P_DoAttack(actor);
}

// CLOSE_ATTACK and RANGE_ATTACK: face, need sight, attack.
void AttackWhenSeen(MapObject *actor, const AttackDefinition *attack)
{
    if (attack->attack_specials_ & kAttackFlagFaceTarget)
        FaceTarget(actor);
    // An attack that needs sight fails without a target as well, because TargetInSight is false
    // then.
    if ((attack->attack_specials_ & kAttackFlagNeedSight) && !TargetInSight(actor))
        return;
    Attack(actor, attack);
}

void CloseAttackAction(MapObject *actor)
{
    const AttackDefinition *attack = StateAttack(actor, actor->info_->close_attack_);
    if (attack == nullptr)
    {
        PrintStrictWarning("A_MeleeAttack: %s has no close combat attack.\n",
                           actor->info_->name_.c_str());
        return;
    }
    AttackWhenSeen(actor, attack);
}

void RangeAttackAction(MapObject *actor)
{
    const AttackDefinition *attack = StateAttack(actor, actor->info_->range_attack_);
    if (attack == nullptr)
    {
        PrintStrictWarning("A_RangeAttack: %s hasn't got a range attack.\n",
                           actor->info_->name_.c_str());
        return;
    }
    AttackWhenSeen(actor, attack);
}

void SpareAttackAction(MapObject *actor)
{
    const AttackDefinition *attack = StateAttack(actor, actor->info_->spare_attack_);
    if (attack == nullptr)
        return;
    if (attack->attack_specials_ & kAttackFlagFaceTarget)
    {
        // Unlike the close and range attacks, a spare attack goes ahead without a target, even
        // when it needs sight.
        if (actor->target == nullptr)
        {
            Attack(actor, attack);
            return;
        }
        FaceTarget(actor);
    }
    // Sight is tested only when there is a target, so an attack that needs sight but does not face
    // its target also fires without one.
    if ((attack->attack_specials_ & kAttackFlagNeedSight) && actor->target != nullptr &&
        !HasLineOfSight(actor, actor->target))
        return;
    Attack(actor, attack);
}

void ComboAttackAction(MapObject *actor)
{
    if (actor->target == nullptr)
        return;
    const AttackDefinition *attack = actor->info_->close_attack_;
    // The close attack needs both reach and sight; failing either, the range attack is tried,
    // which has its own sight flag.
    if (!IsTargetInMeleeRange(actor, attack) || !HasLineOfSight(actor, actor->target))
        attack = actor->info_->range_attack_;
    if (attack == nullptr)
        return;
    AttackWhenSeen(actor, attack);
}

void RefireCheckAction(MapObject *actor)
{
    const AttackDefinition *attack = actor->currentattack;
    if (attack == nullptr)
        return;
    if (attack->attack_specials_ & kAttackFlagFaceTarget)
        FaceTarget(actor);
    // The chance is drawn before the target is looked at, so firing may go on for a while at a
    // dead or hidden target. Otherwise the actor returns to the chase when its target is missing,
    // dead or out of sight.
    if (GameRandomChance(attack->keep_fire_chance_))
        return;
    MapObject *target = actor->target;
    if (target == nullptr || target->health <= 0 || !HasLineOfSight(actor, target))
    {
        ScheduleState(actor, actor->info_->chase_state_, 0);
        return;
    }
    // A stealth monster that keeps firing at a living target in sight is set to become fully
    // visible.
    if (actor->flags & kMapObjectFlagStealth)
        actor->vis_target = 1.0f;
}

void DehMonsterMeleeAction(MapObject *actor)
{
    // The attack comes only from the state's argument; the thing's own close attack does not stand
    // in for it.
    const AttackDefinition *attack = ActionArgument<AttackDefinition>(actor);
    if (attack == nullptr)
    {
        PrintStrictWarning("A_MonsterMeleeAttack: %s has no melee attack.\n",
                           actor->info_->name_.c_str());
        return;
    }
    AttackWhenSeen(actor, attack);
}

void DehMonsterProjectileAction(MapObject *actor)
{
    const AttackDefinition *attack = ActionArgument<AttackDefinition>(actor);
    if (attack == nullptr || attack->atk_mobj_ == nullptr)
    {
        PrintStrictWarning("A_MonsterProjectile: %s has an invalid projectile attack.\n",
                           actor->info_->name_.c_str());
        return;
    }
    // This goes straight to the attack after facing, so the attack's need for sight is not tested
    // here as it is for the melee action.
    if (attack->attack_specials_ & kAttackFlagFaceTarget)
        FaceTarget(actor);
    Attack(actor, attack);
}

void DehMonsterBulletAction(MapObject *actor)
{
    const AttackDefinition *attack = ActionArgument<AttackDefinition>(actor);
    if (attack == nullptr)
    {
        PrintStrictWarning("A_MonsterBulletAttack: %s has no hitscan attack defined.\n",
                           actor->info_->name_.c_str());
        return;
    }
    if (attack->attack_specials_ & kAttackFlagFaceTarget)
        FaceTarget(actor);
    // This sound comes on top of the attack's own, which FireShots plays for a SHOT attack.
    StartThingSound(actor, actor->info_->start_combat_sound_);
    Attack(actor, attack);
}

// The attack argument of the weapon sprite state running the action; fatal without one.
const AttackDefinition *WeaponStateAttack(MapObject *body, const char *action)
{
    Player *player = body->player_;
    KRI_ASSERT(player != nullptr);
    // The player records which weapon sprite's state is running the action. The range is tested
    // before it serves as an index, and an unusable position leads to the fatal error below.
    const int position = player->action_sprite_;
    const State *state = (position >= 0 && position < kTotalPlayerSprites)
                             ? player->psprites_[position].state
                             : nullptr;
    const AttackDefinition *attack =
        state != nullptr ? state->action_argument.As<const AttackDefinition>() : nullptr;
    // The error ends the program, so the callers use the result without a null test. A player
    // without a ready weapon is reported with an empty name.
    if (attack == nullptr)
    {
        const WeaponDefinition *weapon = player->ready_weapon_ >= 0
                                             ? player->weapons_[player->ready_weapon_].info
                                             : nullptr;
        ExitWithError("Weapon [%s] missing attack for %s.\n",
                      weapon != nullptr ? weapon->name_.c_str() : "", action);
    }
    return attack;
}

void RunWeaponStateAttack(MapObject *body, const AttackDefinition *attack)
{
    Player *player = body->player_;
    const WeaponDefinition *weapon =
        player->ready_weapon_ >= 0 ? player->weapons_[player->ready_weapon_].info : nullptr;
    // Monsters are alerted before the shot unless the weapon is marked silent to them; without a
    // weapon the attack counts as loud.
    if (weapon == nullptr || !(weapon->specials_[0] & kWeaponFlagSilentToMonsters))
        NoiseAlertForPlayer(player);
    PerformAimedAttack(body, attack);
}

void DehWeaponMeleeAction(MapObject *body)
{
    RunWeaponStateAttack(body, WeaponStateAttack(body, "A_WeaponMeleeAttack"));
}

void DehWeaponBulletAction(MapObject *body)
{
    RunWeaponStateAttack(body, WeaponStateAttack(body, "A_WeaponBulletAttack"));
}

void DehWeaponProjectileAction(MapObject *body)
{
    const AttackDefinition *attack = WeaponStateAttack(body, "A_WeaponProjectile");
    // LaunchProjectile would only return null for a missing projectile, so the mistake in the
    // definitions is reported here by weapon name.
    if (attack->atk_mobj_ == nullptr)
    {
        const Player *player = body->player_;
        const WeaponDefinition *weapon =
            player->ready_weapon_ >= 0 ? player->weapons_[player->ready_weapon_].info : nullptr;
        ExitWithError("Weapon [%s] missing projectile map object for A_WeaponProjectile.\n",
                      weapon != nullptr ? weapon->name_.c_str() : "");
    }
    RunWeaponStateAttack(body, attack);
}

// Pairs an action slot with its routine; BindAttackActionRoutines hands each pair of the table
// below to the action registry.
struct ActionBinding
{
    DDFActionRoutineId slot;
    DDFActionRoutine routine;
};

const ActionBinding kAttackActions[] = {
    {kThingActionCloseAttack, CloseAttackAction},
    {kThingActionRangeAttack, RangeAttackAction},
    {kThingActionSpareAttack, SpareAttackAction},
    {kThingActionComboAttack, ComboAttackAction},
    {kThingActionRefireCheck, RefireCheckAction},
    {kThingActionDehMonsterProjectile, DehMonsterProjectileAction},
    {kThingActionDehMonsterBullet, DehMonsterBulletAction},
    {kThingActionDehMonsterMelee, DehMonsterMeleeAction},
    {kWeaponActionDehWeaponMelee, DehWeaponMeleeAction},
    {kWeaponActionDehWeaponBullet, DehWeaponBulletAction},
    {kWeaponActionDehWeaponProjectile, DehWeaponProjectileAction},
};
}  // namespace

void P_DoAttack(MapObject *actor)
{
    const AttackDefinition *attack = actor->currentattack;
    KRI_ASSERT(attack != nullptr);
    const int style = attack->attack_style_;
    // The style is tested against the table size before it is used as an index. A style with a
    // null entry, such as a dual attack, which PerformAimedAttack splits up, is treated like an
    // unknown one.
    const AttackRoutine routine =
        (style >= 0 && style < kTotalAttackStyles) ? kAttackRoutines[style] : nullptr;
    if (routine == nullptr)
    {
        if (strict_errors)
            ExitWithError("P_DoAttack: %s has an unknown attack type.\n",
                          actor->info_->name_.c_str());
        return;
    }
    routine(actor, attack);
}

MapObject *LaunchProjectile(MapObject *source, MapObject *target,
                            const MapObjectDefinition *projectile, float aim_x, float aim_y,
                            float aim_z)
{
    // Null comes back when there is no current attack, no projectile, or when the way to the
    // launch point is blocked, so callers must test the result before using it.
    const AttackDefinition *attack = source->currentattack;
    if (attack == nullptr || projectile == nullptr)
        return nullptr;
    const float z0 = LaunchHeight(source, attack);
    MapObject *missile = nullptr;
    BAMAngle angle = 0;
    float slope = 0;
    // With this flag the missile is aimed from the shooter's centre and then shifted along the
    // aimed direction, so its path runs parallel to that line. Otherwise it is placed first, by
    // the shooter's own angle, and aimed from there, so its path leads to the aim point.
    if (attack->attack_specials_ & kAttackFlagOffsetsLast)
    {
        angle = AngleFromPoints(source->x, source->y, aim_x, aim_y);
        // The missile is made at the centre for now because AdjustAim needs it, and the launch
        // point depends on the angle that AdjustAim settles.
        missile = SpawnMapObjectUntagged(projectile, source->x, source->y, z0);
        AdjustAim(missile, target, attack, &angle, &aim_z);
        slope = EstimateSlope(aim_x - source->x, aim_y - source->y, aim_z - z0);
        const LaunchPoint point = OffsetLaunchPoint(source, attack, angle, z0);
        RepositionThing(missile, point.x, point.y, point.z);
    }
    else
    {
        const LaunchPoint point = OffsetLaunchPoint(source, attack, source->angle, z0);
        missile = SpawnMapObjectUntagged(projectile, point.x, point.y, point.z);
        angle = AngleFromPoints(point.x, point.y, aim_x, aim_y);
        AdjustAim(missile, target, attack, &angle, &aim_z);
        slope = EstimateSlope(aim_x - point.x, aim_y - point.y, aim_z - point.z);
    }
    slope += attack->slope_offset_;
    // The offset is subtracted, so a positive value turns the shot clockwise.
    angle -= attack->angle_offset_;
    ApplySpread(source, attack, &angle, &slope);
    SetHeadingAndSpeed(missile, angle, slope, missile->speed);
    missile->currentattack = attack;
    // The links to the shooter are set before the checks below, so a missile that explodes at once
    // already carries them.
    AssignRootSource(missile, source);
    AssignSpawnSource(missile, source);

    // The launch point may lie beyond a wall the shooter stands against. The missile then explodes
    // there, with no launch sound and no target, and callers get null.
    if (LineBlocksPath(source, missile))
    {
        DetonateMissile(missile);
        return nullptr;
    }
    PlayLaunchSound(source, missile);
    AssignTarget(missile, target);
    if (attack->attack_specials_ & kAttackFlagDehProjectile)
        AssignTracer(missile, source->target);
    if (missile->flags & kMapObjectFlagPreserveMomentum)
        AddMapObjectMomentum(missile, source->mom[0], source->mom[1], source->mom[2]);
    // Shortening the first state by 0 to 3 tics keeps missiles launched together from animating in
    // step. The lower limit matters for short states: 3 tics less 3 would be 0 and becomes 1.
    missile->tics = std::max(missile->tics - (GameRandomByte() & 3), 1);
    // The missile may already explode in this step, but it is still returned, so a result that is
    // not null need not be a missile in flight.
    PrestepMissile(missile);
    return missile;
}

void SpawnAttackObject(MapObject *source, BAMAngle angle)
{
    const AttackDefinition *attack = source->currentattack;
    if (attack == nullptr)
        return;
    const MapObjectDefinition *kind = attack->spawned_obj_;
    if (kind == nullptr)
        ExitWithError("Object [%s] uses spawning attack [%s], but no object specified.\n",
                      source->info_->name_.c_str(), attack->name_.c_str());
    // A limit of 0 or below means no limit. The count covers all objects of the kind not yet
    // removed and does not look at their health, so dead ones on the level take up places too.
    if (attack->spawn_limit_ > 0)
    {
        int alive = 0;
        for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
            if (!mo->IsRemoved() && mo->info_ == kind)
                alive++;
        if (alive >= attack->spawn_limit_)
            return;
    }
    const BAMAngle a = angle - attack->angle_offset_;
    float x = source->x, y = source->y;
    if (attack->attack_specials_ & kAttackFlagPrestepSpawn)
    {
        // The distance exceeds both radii together, so the new object starts clear of its source:
        // radius 31 against 16 gives 46.5 + 4 + 16 = 66.5, where 47 would just touch.
        const float step = 1.5f * source->radius + 4 + kind->radius_;
        x += static_cast<float>(step * std::cos(Radians(a)));
        y += static_cast<float>(step * std::sin(Radians(a)));
    }
    MapObject *spawned = SpawnMapObjectUntagged(kind, x, y, source->z + attack->height_);
    // Two tests follow: no line may lie between the source and the new object, and the object must
    // fit where it stands.
    if (!LineBlocksPath(source, spawned))
    {
        StartSoundEffect(attack->sound_, AttackSoundCategory(source), source);
        // Moving to its own position changes nothing but tells whether the object fits there. The
        // sound has already played by then, so it is also heard when this test fails.
        if (AttemptMove(spawned, spawned->x, spawned->y))
        {
            if (!(attack->attack_specials_ & kAttackFlagNoTarget))
                AssignTarget(spawned, source->target);
            AssignSupport(spawned, source);
            spawned->side = source->side;
            // The object takes over the source's ambush flag, set or clear, in place of the one
            // from its own definition.
            spawned->flags = (spawned->flags & ~kMapObjectFlagAmbush) |
                             (source->flags & kMapObjectFlagAmbush);
            // The heading is the offset spawn angle, while the slope follows the source's view
            // pitch.
            if (attack->attack_specials_ & kAttackFlagAngledSpawn)
                SetHeadingAndSpeed(spawned, a, SlopeOfView(source) + attack->slope_offset_,
                                   attack->assault_speed_);
            // A state of 0 in the attack means none was given, and the kind's usual spawn state is
            // used.
            const int state = attack->spawn_object_state_ != 0 ? attack->spawn_object_state_
                                                               : kind->spawn_state_;
            ScheduleState(spawned, state, 0);
            return;
        }
    }
    // The spawn failed: it never counted.
    if (spawned->flags & kMapObjectFlagCountAsKill)
        intermission_stats.kills_total--;
    if (spawned->flags & kMapObjectFlagCountAsItem)
        intermission_stats.items_total--;
    // With this flag a failed spawn dies where it is, with the source as its killer; without it
    // the object is simply removed.
    if (attack->attack_specials_ & kAttackFlagKillFailedSpawn)
    {
        KillMapObject(source, spawned, nullptr, false);
        if ((spawned->flags & kMapObjectFlagCountAsKill) && console_player >= 0 &&
            players[console_player] != nullptr)
            players[console_player]->kill_count_--;
        return;
    }
    DespawnMapObject(spawned);
}

void PerformAimedAttack(MapObject *actor, const AttackDefinition *attack)
{
    KRI_ASSERT(attack != nullptr);
    // Each half goes through this function again, with its own aim search and facing, and may
    // itself be a dual attack. The second half is the one left in currentattack.
    if (attack->attack_style_ == kAttackStyleDualAttack)
    {
        KRI_ASSERT(attack->dual_attack1_ && attack->dual_attack2_);
        PerformAimedAttack(actor, attack->dual_attack1_);
        PerformAimedAttack(actor, attack->dual_attack2_);
        return;
    }
    actor->currentattack = attack;
    // The flag reaches the auto-aim search and also makes the facing below exact.
    const bool force = (attack->attack_specials_ & kAttackFlagForceAim) != 0;
    MapObject *aimed = FindAutoAimTarget(actor, actor->angle, AttackRange(attack), force);
    MapObject *old_target = actor->target;
    const bool is_bot = actor->player_ != nullptr && (actor->player_->player_flags_ & kPlayerFlagBot);
    // The attack routines read the actor's target, so the aimed thing has to stand there before
    // P_DoAttack. When nothing was found the target becomes null and the shot goes ahead without
    // one.
    AssignTarget(actor, aimed);
    if (attack->attack_specials_ & kAttackFlagFaceTarget)
    {
        if (force)
            FaceTargetExactly(actor);
        else
            FaceTarget(actor);
    }
    P_DoAttack(actor);
    // A bot gets back the target it had before the shot; for other actors the aimed thing, or
    // null, stays.
    if (is_bot)
        AssignTarget(actor, old_target);
}

void RunRangeAttack(MapObject *actor)
{
    RangeAttackAction(actor);
}

void BindAttackActionRoutines()
{
    for (const ActionBinding &binding : kAttackActions)
        DDFRegisterActionRoutine(binding.slot, binding.routine);
}
