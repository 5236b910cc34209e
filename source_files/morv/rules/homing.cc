/*
 * Steers missiles and trackers, sets off explosions and carries out direct attacks, as action
 * routines that a thing's states call through their slots. The tracer and seeker actions pick a
 * goal and leave the turning to TurnMissileToward, while the tracker actions share
 * FollowTrackedTarget. Between calls the state lives in the thing itself: its target, tracer,
 * source, angle and momentum. BindHomingActionRoutines must register the table before a state can
 * reach these routines through it.
 */
#include "morv/rules/homing.h"

#include <algorithm>
#include <cmath>

#include "ddf/action_routines.h"
#include "ddf/attack.h"
#include "ddf/state_arguments.h"
#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/core/random.h"
#include "morv/rules/attacks.h"
#include "morv/rules/target_acquisition.h"
#include "morv/rules/thing_actions.h"
#include "morv/world/blast.h"
#include "morv/world/blockmap.h"
#include "morv/world/float_compare.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/line_of_sight.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/sound_effects.h"

namespace
{
// Angles are 32-bit fractions of a full turn, so 0x40000000 is a quarter turn and sums wrap round
// by themselves.
constexpr double kRadiansPerBAM = 2.0 * M_PI / 4294967296.0;
constexpr BAMAngle kHalfTurn = 0x80000000;
constexpr float kTrackerDistance = 24.0f;
// Change of a missile's vertical momentum in one steering call.
constexpr float kVerticalHomingStep = 0.125f;
constexpr int kDefaultFindTracerBlocks = 10;

double Radians(BAMAngle angle)
{
    return angle * kRadiansPerBAM;
}

void SpawnSmokePuff(MapObject *actor)
{
    const AttackDefinition *attack = actor->currentattack;
    if (attack == nullptr)
        return;
    if (attack->puff_ == nullptr)
    {
        PrintStrictWarning("A_CreateSmokeTrail: attack %s has no PUFF object\n",
                           attack->name_.c_str());
        return;
    }
    // Half a step of movement behind the actor: at x 100 with a momentum of 20 the puff appears at
    // 90.
    MapObject *puff = SpawnMapObjectUntagged(attack->puff_, actor->x - actor->mom[0] / 2,
                                             actor->y - actor->mom[1] / 2, actor->z);
    puff->mom[2] = puff->info_->float_speed_;
    // Varies the puff's first state by up to 3 tics, but never below 1. The draw comes from the
    // non-game source, so smoke leaves the order of the game's random numbers alone.
    puff->tics = std::max(puff->tics - (NonGameRandomByte() & 3), 1);
}

void TracerAction(MapObject *missile)
{
    const AttackDefinition *attack = missile->currentattack;
    if (attack == nullptr)
        return;
    // Smoke comes before the target is looked at, so a missile that has lost its goal keeps its
    // trail.
    if (attack->attack_specials_ & kAttackFlagSmokingTracer)
        SpawnSmokePuff(missile);
    // The flag is cleared on the first call, so the roll is made once for a missile; if it
    // succeeds, the target is dropped and the missile flies straight on.
    if (missile->extendedflags & kExtendedFlagFirstTracerCheck)
    {
        missile->extendedflags &= ~kExtendedFlagFirstTracerCheck;
        if (GameRandomChance(attack->no_trace_chance_))
        {
            AssignTarget(missile, nullptr);
            return;
        }
    }
    const MapObject *target = missile->target;
    if (target == nullptr || target->health <= 0)
        return;
    TurnMissileToward(missile, AngleFromPoints(missile->x, missile->y, target->x, target->y),
                      attack->trace_angle_, target);
}

// Differs from the active action in the sound it plays; the follow slot uses FollowTrackedTarget
// directly and is silent.
void TrackerStartAction(MapObject *tracker)
{
    StartThingSound(tracker, tracker->info_->sight_sound_);
    FollowTrackedTarget(tracker);
}

void TrackerActiveAction(MapObject *tracker)
{
    StartThingSound(tracker, tracker->info_->active_sound_);
    FollowTrackedTarget(tracker);
}

// The rolled explosion damage of a thing and the radius it reaches.
float ExplosionRadius(const MapObjectDefinition *thing, float damage)
{
    // With no radius set, the damage serves as one: a roll of 128 reaches 128 units.
    return IsNearlyZero(thing->explode_radius_) ? damage : thing->explode_radius_;
}

void EffectTrackerAction(MapObject *attacker)
{
    MapObject *target = attacker->target;
    if (target == nullptr)
        return;
    const AttackDefinition *attack = attacker->currentattack;
    // A thing without a current attack borrows this one by name, and does nothing if it is not
    // defined.
    if (attack == nullptr)
        attack = ddf_attacks.FindByName("ARCHVILE_FIRE");
    if (attack == nullptr)
        return;
    if (attack->attack_specials_ & kAttackFlagFaceTarget)
        FaceTarget(attacker);
    if ((attack->attack_specials_ & kAttackFlagNeedSight) && !HasLineOfSight(attacker, target))
        return;
    StartSoundEffect(attack->sound_, SoundCategoryForObject(attacker), attacker);
    const float damage = RollDamage(attack->damage_);
    if (damage > 0)
        DamageMapObject(target, attacker, attacker, damage, &attack->damage_, false);
    const float mass = target->info_->mass_;
    // Throws the target upward, the lighter the higher: a mass of 100 gives 10. A mass of about 0
    // gets a fixed value, which avoids the division.
    target->mom[2] = IsNearlyZero(mass) ? 2000.0f : 1000.0f / mass;

    MapObject *tracker = attacker->tracer;
    if (tracker == nullptr)
        return;
    const double facing = Radians(attacker->angle);
    // Places the tracker 24 units back from the target, against the attacker's facing, so the
    // blast below starts on the near side.
    RepositionThing(tracker, static_cast<float>(target->x - kTrackerDistance * std::cos(facing)),
                    static_cast<float>(target->y - kTrackerDistance * std::sin(facing)), target->z);
    const DamageDefinition &blast = tracker->info_->explode_damage_;
    const float blast_damage = std::max(RollDamage(blast), 0.0f);
    ApplyBlast(tracker, attacker, ExplosionRadius(attacker->info_, blast_damage), blast_damage,
               &blast, false);
}

void ExplodeAround(MapObject *actor, bool thrust_only)
{
    const DamageDefinition &explosion = actor->info_->explode_damage_;
    // A roll below 0 is raised to 0, so the blast cannot heal.
    const float damage = std::max(RollDamage(explosion), 0.0f);
    ApplyBlast(actor, actor->source, ExplosionRadius(actor->info_, damage), damage, &explosion,
               thrust_only);
}

void ExplosionDamageAction(MapObject *actor)
{
    ExplodeAround(actor, false);
}

void ThrustAction(MapObject *actor)
{
    ExplodeAround(actor, true);
}

void DehRadiusDamageAction(MapObject *actor)
{
    const StateIntegerList *values = ActionArgument<StateIntegerList>(actor);
    // Missing values are fatal here, whereas the two tracer actions below warn and return.
    if (values == nullptr)
        ExitWithError("Map Object [%s] given no parameters for A_RadiusDamage.\n",
                      actor->info_->name_.c_str());
    // An actor without a source is blamed for its own blast. The second value is the radius and
    // the first the damage.
    MapObject *source = actor->source != nullptr ? actor->source : actor;
    ApplyBlast(actor, source, static_cast<float>(values->values[1]),
               static_cast<float>(values->values[0]), nullptr, false);
}

void DehFindTracerAction(MapObject *actor)
{
    // A tracer once found is kept, and no new search is made.
    if (actor->tracer != nullptr)
        return;
    const StateIntegerPair *values = ActionArgument<StateIntegerPair>(actor);
    if (values == nullptr)
    {
        PrintStrictWarning("A_FindTracer used for thing [%s] without values !\n",
                           actor->info_->name_.c_str());
        return;
    }
    const BAMAngle fov = values->first == 0 ? 0 : AngleFromDehackedValue(values->first);
    // The second value is the search range in blocks, with 0 standing for 10.
    const int blocks = values->second == 0 ? kDefaultFindTracerBlocks : values->second;
    MapObject *found = FindVisibleEnemyNearby(actor, blocks, fov);
    if (found != nullptr)
        AssignTracer(actor, found);
}

void DehSeekTracerAction(MapObject *missile)
{
    const MapObject *tracer = missile->tracer;
    // Steers by the tracer rather than the target, and leaves the course unchanged once the tracer
    // is dead.
    if (tracer == nullptr || tracer->health <= 0)
        return;
    const StateIntegerPair *values = ActionArgument<StateIntegerPair>(missile);
    if (values == nullptr)
    {
        PrintStrictWarning("A_SeekTracer used for thing [%s] without values !\n",
                           missile->info_->name_.c_str());
        return;
    }
    // The pair's second value is the largest turn for one call.
    TurnMissileToward(missile, AngleFromPoints(missile->x, missile->y, tracer->x, tracer->y),
                      AngleFromDehackedValue(values->second), tracer);
}

const MapObjectDefinition *MushroomFireball()
{
    const MapObjectDefinition *fireball = nullptr;
    // Searched from the back, so the last of several definitions with this name is used.
    for (auto it = mapobject_definitions.attack_things_.rbegin();
         it != mapobject_definitions.attack_things_.rend() && fireball == nullptr; ++it)
        if ((*it)->name_ == "atk:MANCUBUS_FIREBALL")
            fireball = *it;
    if (fireball == nullptr)
        ExitWithError("A_Mushroom called, but the MANCUBUS_FIREBALL attack has been removed!\n");
    return fireball;
}

void MushroomAction(MapObject *actor)
{
    const StateIntegerPair *values = ActionArgument<StateIntegerPair>(actor);
    const int a = values != nullptr ? values->first : 0;
    const int b = values != nullptr ? values->second : 0;
    // Both values are fixed point with 65536 as 1.0, so 131072 gives 2.0; 0 or a missing pair
    // selects the default.
    const float height_factor = a == 0 ? 4.0f : a / 65536.0f;
    const float speed_factor = b == 0 ? 0.5f : b / 65536.0f;

    ExplosionDamageAction(actor);
    const MapObjectDefinition *fireball = MushroomFireball();
    const int n = static_cast<int>(actor->info_->proj_damage_.value_);
    const float s = fireball->speed_;
    // Covers a square grid in steps of 8 and spawns one ball at each point: n of 32 gives 9 by 9,
    // or 81 balls.
    for (int i = -n; i <= n; i += 8)
    {
        for (int j = -n; j <= n; j += 8)
        {
            MapObject *ball =
                SpawnMapObjectUntagged(fireball, actor->x, actor->y, actor->z + 32);
            // Gravity is switched back on so that the balls rise and fall in an arc.
            ball->flags &= ~kMapObjectFlagNoGravity;
            ball->angle = AngleFromPoints(actor->x, actor->y, actor->x + i, actor->y + j);
            const float d = EstimateDistance(static_cast<float>(i), static_cast<float>(j));
            // Grows with the distance until that equals the speed, then stays level. With s of 20
            // and a factor of 4, a distance of 10 gives 40, while 40 gives 160 / 2 = 80, the same
            // as a distance of 20.
            const float v = d * height_factor / std::max(1.0f, d / s);
            const double heading = Radians(ball->angle);
            ball->mom[0] = static_cast<float>(speed_factor * s * std::cos(heading));
            ball->mom[1] = static_cast<float>(speed_factor * s * std::sin(heading));
            ball->mom[2] = speed_factor * v;
            if (ball->flags & kMapObjectFlagPreserveMomentum)
                for (int axis = 0; axis < 3; axis++)
                    ball->mom[axis] += actor->mom[axis];
            AssignRootSource(ball, actor);
            AssignSpawnSource(ball, actor);
        }
    }
}

struct ActionBinding
{
    DDFActionRoutineId slot;
    DDFActionRoutine routine;
};

const ActionBinding kHomingActions[] = {
    {kThingActionTracer, TracerAction},
    {kThingActionSmoking, SpawnSmokePuff},
    {kThingActionTrackerStart, TrackerStartAction},
    {kThingActionTrackerFollow, FollowTrackedTarget},
    {kThingActionTrackerActive, TrackerActiveAction},
    {kThingActionEffectTracker, EffectTrackerAction},
    {kThingActionExplosionDamage, ExplosionDamageAction},
    {kThingActionThrust, ThrustAction},
    {kThingActionDehRadiusDamage, DehRadiusDamageAction},
    {kThingActionDehFindTracer, DehFindTracerAction},
    {kThingActionDehSeekTracer, DehSeekTracerAction},
    {kThingActionMushroom, MushroomAction},
};
}  // namespace

// Turns by at most max_turn the shorter way round and stops at the goal angle instead of passing
// it. Then it sets the momentum afresh from the heading, even when no turn was needed.
void TurnMissileToward(MapObject *missile, BAMAngle goal_angle, BAMAngle max_turn,
                       const MapObject *goal)
{
    if (goal_angle != missile->angle)
    {
        const BAMAngle old_angle = missile->angle;
        // The unsigned difference wraps, so half a turn or less means that adding is shorter. From
        // 350 degrees to 10 with a turn of 30, the difference is 20 and the new angle 20; the goal
        // now lies 350 ahead, which shows the overshoot, and the angle becomes 10.
        if (goal_angle - old_angle <= kHalfTurn)
        {
            missile->angle = old_angle + max_turn;
            if (goal_angle - missile->angle > kHalfTurn)
                missile->angle = goal_angle;
        }
        else
        {
            missile->angle = old_angle - max_turn;
            // The same test for the other direction: from 10 degrees to 350 with a turn of 30, the
            // sum is 370, or 10 after the wrap, so the goal was passed. With a turn of 5 it is
            // 345, negative as a signed value, and the turn stands.
            if (static_cast<int32_t>(goal_angle + max_turn - old_angle) >= 0)
                missile->angle = goal_angle;
        }
    }
    const double heading = Radians(missile->angle);
    missile->mom[0] = static_cast<float>(missile->speed * std::cos(heading));
    missile->mom[1] = static_cast<float>(missile->speed * std::sin(heading));
    // Aims at the middle of the goal's height. The vertical momentum moves by a fixed step toward
    // that slope, so the missile climbs or sinks gradually.
    const float slope = EstimateSlope(goal->x - missile->x, goal->y - missile->y,
                                      goal->z + goal->height / 2 - missile->z);
    if (missile->mom[2] > slope * missile->speed)
        missile->mom[2] -= kVerticalHomingStep;
    else
        missile->mom[2] += kVerticalHomingStep;
}

BAMAngle AngleFromDehackedValue(int32_t value)
{
    // Degrees in fixed point: 5898240 is 90 degrees, and -5898240 becomes 270. One full turn is
    // added at most, so the input must lie from -360 to just under 360 degrees for the result to
    // fit the angle.
    double degrees = value / 65536.0;
    if (degrees < 0)
        degrees += 360;
    return static_cast<BAMAngle>(degrees * 11930465.0);
}

void FollowTrackedTarget(MapObject *tracker)
{
    MapObject *victim = tracker->target;
    MapObject *attacker = tracker->source;
    // Sight is tested from the attacker, not from the tracker; when it is blocked, the tracker
    // stays where it was.
    if (victim == nullptr || attacker == nullptr || !HasLineOfSight(attacker, victim))
        return;
    const double facing = Radians(victim->angle);
    // Keeps the tracker 24 units in front of the victim's face: a victim at x 100 with angle 0 has
    // it at 124.
    RepositionThing(tracker, static_cast<float>(victim->x + kTrackerDistance * std::cos(facing)),
                    static_cast<float>(victim->y + kTrackerDistance * std::sin(facing)), victim->z);
}

void ApplyPsychicAttack(MapObject *actor)
{
    MapObject *target = actor->target;
    const AttackDefinition *attack = actor->currentattack;
    if (target == nullptr || attack == nullptr)
        return;
    // Facing comes first, so the actor turns toward its target even when the sight test then ends
    // the attack.
    if (attack->attack_specials_ & kAttackFlagFaceTarget)
        FaceTarget(actor);
    if ((attack->attack_specials_ & kAttackFlagNeedSight) && !HasLineOfSight(actor, target))
        return;
    StartSoundEffect(attack->sound_, SoundCategoryForObject(actor), actor);
    const float damage = RollDamage(attack->damage_);
    // The hit lands directly, with no missile; a roll of 0 or less still plays the sound.
    if (damage > 0)
        DamageMapObject(target, actor, actor, damage, &attack->damage_, false);
}

void BindHomingActionRoutines()
{
    for (const ActionBinding &binding : kHomingActions)
        DDFRegisterActionRoutine(binding.slot, binding.routine);
}
