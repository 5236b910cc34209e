/*
 * Walks monsters step by step toward a target, after a supported ally or along a trigger path, and
 * raises corpses. DoChase is the centre: it counts its timers down, turns, and then does the first
 * thing that applies, from finding a target through attacking to stepping. The other chase actions
 * add a sound or a corpse search before it. Walking goes through StepInMoveDirection, which reads
 * movedir or the angle and, when blocked, the globals left by the move check. ChooseChaseDirection
 * tries directions through it, while failed_steps spares a chase call repeated checks. Path
 * following uses movedir as its own state.
 */
#include "morv/rules/monster_chase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "ddf/attack.h"
#include "ddf/sound.h"
#include "ddf/state_arguments.h"
#include "ddf/states.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/core/game_flags.h"
#include "morv/core/random.h"
#include "morv/level/rts_records.h"
#include "morv/level/rts_seams.h"
#include "morv/rules/player.h"
#include "morv/rules/target_acquisition.h"
#include "morv/rules/thing_actions.h"
#include "morv/world/blockmap.h"
#include "morv/world/float_compare.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/line_of_sight.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_effects.h"
#include "morv/world/map_object_states.h"
#include "morv/world/position_check.h"
#include "morv/world/sound_effects.h"
#include "morv/world/teleport_and_fit.h"

namespace
{
constexpr BAMAngle kGridStep = 0x20000000;  // 45 degrees
// Keeps the top three bits of an angle, which rounds it down to a multiple of 45 degrees.
constexpr BAMAngle kGridMask = ~(kGridStep - 1);
constexpr float kMeleeReachMargin = 20.0f;
constexpr float kMissileMarginWithMelee = 64.0f;
constexpr float kMissileMarginWithoutMelee = 192.0f;
constexpr float kShortMissileRange = 896.0f;
constexpr float kMissileChanceCap = 200.0f / 255.0f;
constexpr float kHigherMissileChanceCap = 160.0f / 255.0f;
constexpr float kDirectionDeadZone = 10.0f;
constexpr int kDirectionSwapChance = 201;  // draws below it try the x choice first
constexpr int kActiveSoundChance = 2;      // cosmetic draws up to it play the active sound
constexpr int kBlockedLineOutcomeFlip = 230;  // draws from it invert a door's outcome
// About 0.117 degrees for each unit of a random byte, so the largest draw of 255 turns a little
// under 30 degrees.
constexpr BAMAngle kPathTurnStep = 0x155555;
constexpr BAMAngle kPathAimWindow = 0x0AAAAAAB;      // 15 degrees
constexpr BAMAngle kPathWalkLeftLimit = 0x15555555;  // 30 degrees
constexpr BAMAngle kPathWalkRightLimit = 0xEAAAAAAB;  // 330 degrees
constexpr BAMAngle kPathCorrection = 0x016C16C2;     // 2 degrees

// Indexed by direction; no direction has itself as its opposite, so the table can be read for
// index 8 as well.
const int kOppositeDirection[9] = {4, 5, 6, 7, 0, 1, 2, 3, kMoveDirectionNone};
// By (dx > 0 ? 1 : 0) + (dy < 0 ? 2 : 0).
const int kDiagonalDirection[4] = {kMoveDirectionNorthWest, kMoveDirectionNorthEast,
                                   kMoveDirectionSouthWest, kMoveDirectionSouthEast};

// ---- Stepping ----

// The speed factor of a step by the friction of the floor the actor stands on.
float StepFactor(const MapObject *actor)
{
    const region_properties_t *slowest = nullptr;
    const sector_t *own = actor->subsector_ != nullptr ? actor->subsector_->sector : nullptr;
    for (const SectorContact *contact = actor->sector_contacts; contact != nullptr;
         contact = contact->map_object_next)
    {
        // A contact without a map object is no longer in use and is passed over.
        if (contact->map_object == nullptr)
            continue;
        const sector_t *sector = contact->sector;
        // In its own sector with a sloped floor the actor stands at floorz, not at the sector's
        // flat height.
        const float floor =
            (sector == own && sector->floor_vertex_slope) ? actor->floorz : sector->f_h;
        // Only floors the actor touches count, so one passing above a sticky pool is not slowed by
        // it.
        if (!AlmostEquals(floor, actor->z))
            continue;
        const region_properties_t *properties = sector->p != nullptr ? sector->p : &sector->props;
        // With several floors under the actor the one with the lowest friction value decides.
        if (slowest == nullptr || properties->friction < slowest->friction)
            slowest = properties;
    }
    // An actor that touches no floor moves with the normal factor.
    if (slowest == nullptr || AlmostEquals(slowest->friction, kMonsterStepFactor))
        return kMonsterStepFactor;
    // On slippery floors this can be large: friction 0.95 and a move factor of 0.5 give 7.6.
    // StepInMoveDirection then limits the step to the actor's full speed.
    if (slowest->friction > kMonsterStepFactor)
        return slowest->friction * slowest->movefactor * 16.0f;
    return slowest->movefactor * 32.0f * slowest->friction;
}

// A blocked step that touched special lines: the monster tries to use them (doors), the
// last touched first. It counts as a step when it used the line that blocked it, with the
// outcome turned over in 26 of 256 cases.
bool TryBlockingLines(MapObject *actor)
{
    // Cleared first, so a step that ends here leaves no direction, even when it counts as made.
    actor->movedir = kMoveDirectionNone;
    bool any = false, blocker_used = false;
    // The line specials may run move checks of their own: walk a copy of the list.
    const std::vector<line_t *> touched = special_hit_lines;
    for (auto line = touched.rbegin(); line != touched.rend(); ++line)
    {
        // The opening spans the whole float range, so the use is not limited by height.
        if (!ActivateLineByUsing(actor, *line, 0, -std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::max()))
            continue;
        any = true;
        if (*line == blocking_line)
            blocker_used = true;
    }
    if (!any)
        return false;
    // The random byte is drawn only when some line was used. If just another line was used and not
    // the blocker, the step fails for draws up to 229 and counts as made from 230.
    return GameRandomByte() >= kBlockedLineOutcomeFlip ? !blocker_used : blocker_used;
}

// ---- Failed steps of one chase call ----

// A step that failed without acting on the world (no effect in its check, no line touched
// that the monster would try to use), with every result the check left behind.
struct FailedStep
{
    float x, y;
    MoveCheck check;
    line_t *blocking_line;
    bool sky_hit;
    bool float_ok;
    float float_floorz;
    int on_ladder;
};

// While a chase call tries its directions nothing else moves: a step to a place that failed
// before, with nothing changed since, fails again the same way, so its results are put back
// without a second check. Any step that acts on the world ends the reuse for the call.
struct FailedStepReuse
{
    // Null means that reuse is off; RepeatFailedStep and KeepFailedStep then do nothing. The
    // counter outlasts the single calls.
    const MapObject *actor = nullptr;
    std::vector<FailedStep> steps;
    int64_t reused = 0;
};
FailedStepReuse failed_steps;

// Turns reuse on for one actor and off again on every way out. There is one global store, so
// scopes must not be nested, and a copy is forbidden because its end would switch reuse off too
// early.
class FailedStepScope
{
public:
    explicit FailedStepScope(const MapObject *actor)
    {
        failed_steps.actor = actor;
        failed_steps.steps.clear();
    }
    ~FailedStepScope() { failed_steps.actor = nullptr; }
    FailedStepScope(const FailedStepScope &) = delete;
    FailedStepScope &operator=(const FailedStepScope &) = delete;
};

bool SameFloat(float a, float b)
{
    // Compares the bits, so only exactly the same destination matches: 0.0 and -0.0 differ, and a
    // NaN matches itself.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// True when the step to x, y failed before in this chase call; its results are back.
bool RepeatFailedStep(MapObject *actor, float x, float y)
{
    if (failed_steps.actor != actor)
        return false;
    for (const FailedStep &step : failed_steps.steps)
    {
        if (!SameFloat(step.x, x) || !SameFloat(step.y, y))
            continue;
        // Callers read these globals after a failed move, so they must look as if the check had
        // just run.
        move_check = step.check;
        blocking_line = step.blocking_line;
        sky_hit = step.sky_hit;
        // A step is kept only when this list was empty, so empty is the right result to restore.
        special_hit_lines.clear();
        float_ok = step.float_ok;
        float_floorz = step.float_floorz;
        actor->on_ladder = step.on_ladder;
        failed_steps.reused++;
        return true;
    }
    return false;
}

void KeepFailedStep(const MapObject *actor, float x, float y, bool changed_nothing)
{
    if (failed_steps.actor != actor)
        return;
    if (!changed_nothing)
    {
        failed_steps.actor = nullptr;  // the world may differ now: no more reuse in this call
        failed_steps.steps.clear();
        return;
    }
    // Copies the globals of the last move check, so it must be called before another check
    // overwrites them.
    failed_steps.steps.push_back(FailedStep{x, y, move_check, blocking_line, sky_hit, float_ok,
                                            float_floorz, actor->on_ladder});
}

void FillInterpolation(MapObject *actor, float from_x, float from_y, float from_z)
{
    const bool model = actor->state_ != nullptr && (actor->state_->flags & kStateFlagModel);
    // Only models and floating things are smoothed here; others keep whatever interpolation they
    // have.
    if (!model && !(actor->flags & kMapObjectFlagFloat))
        return;
    // The movement is spread over the tics of the current state, but over at least one, since a
    // state may last zero tics or less.
    actor->interpolation_number =
        static_cast<int16_t>(std::max(1, actor->state_ != nullptr ? actor->state_->tics : 1));
    actor->interpolation_position = 1;
    // An actor marked as not to be interpolated starts from where it is now and so does not slide
    // in from its old place.
    if (actor->old_x == kNoInterpolation)
    {
        from_x = actor->x;
        from_y = actor->y;
        from_z = actor->z;
    }
    actor->interpolation_from[0] = from_x;
    actor->interpolation_from[1] = from_y;
    actor->interpolation_from[2] = from_z;
}

// ---- Direction choice ----

// Tries one direction; on success a fresh movecount.
bool TryDirection(MapObject *actor, int direction)
{
    // The direction stays in movedir after a failed try, or becomes none, so a caller that gives
    // up has to set it itself.
    actor->movedir = direction;
    if (!StepInMoveDirection(actor, false))
        return false;
    // The actor keeps this direction for 0 to 15 further calls before it chooses again.
    actor->movecount = GameRandomByte() & 15;
    return true;
}

// ---- Missile decision ----

bool ShouldFireMissile(MapObject *actor)
{
    const MapObjectDefinition *info = actor->info_;
    MapObject *target = actor->target;
    // A monster just hit fires back without a distance test or a random draw. If it cannot see the
    // target the flag stays, and the next call tries again.
    if (actor->flags & kMapObjectFlagJustHit)
    {
        if (!HasLineOfSight(actor, target))
            return false;
        actor->flags &= ~kMapObjectFlagJustHit;
        return true;
    }
    if (actor->reactiontime != 0)
        return false;
    // Expects a target. The margin makes monsters without a melee attack shoot more readily: a
    // target 320 away counts as 256 with melee and as 128 without.
    float distance = EstimateDistance(actor->x - target->x, actor->y - target->y) -
                     (info->melee_state_ != 0 ? kMissileMarginWithMelee
                                              : kMissileMarginWithoutMelee);
    const AttackDefinition *attack = info->range_attack_;
    if (attack != nullptr)
    {
        if (attack->range_ != 0 && distance >= attack->range_)
            return false;
        if (attack->too_close_ != 0 && distance <= attack->too_close_)
            return false;
    }
    if ((actor->mbf21flags & kMBF21FlagShortMissileRange) && distance >= kShortMissileRange)
        return false;
    // Halved only after the range limits, so it raises the readiness to fire and not the reach.
    if (actor->extendedflags & kExtendedFlagTriggerHappy)
        distance /= 2;
    // This is the chance of holding fire, which grows with distance: 128 gives about 0.5.
    float chance = distance / 255.0f;
    // The cap leaves a shot possible at long range: 200 / 255 still fires in about 22 of 100
    // tries.
    chance = std::min(chance, (actor->mbf21flags & kMBF21FlagHigherMissileChance)
                                  ? kHigherMissileChanceCap
                                  : kMissileChanceCap);
    // A minimum attack chance of 0.3 limits the chance of holding fire to 0.7.
    chance = std::min(chance, 1.0f - info->min_attack_chance_);
    // The draw comes first, so the sight test is made only when the monster would fire.
    return !GameRandomChance(chance) && HasLineOfSight(actor, target);
}

// Looking again: things with a side search for foes and allies, the others for players.
bool LookAgain(MapObject *actor)
{
    if (actor->side != 0)
        return LookForSideTargets(actor);
    return SearchForPlayers(actor, actor->info_->sight_angle_, false);
}

// Step 8 of the chase: the target out of sight, and a look that found one. Nothing changes
// the world between the sight test and the look's own tests, so the look's test of the same
// pair takes the answer already found.
bool LookAgainForHiddenTarget(MapObject *actor)
{
    SightAnswerReuse reuse_answers;
    return !HasLineOfSight(actor, actor->target) && LookAgain(actor);
}

// The shared part of RESCHASE and DEH_HEAL_CHASE; false when no corpse was found.
bool RaiseNearbyCorpse(MapObject *actor, const SoundEffect *raise_sound)
{
    MapObject *corpse = FindRaisableCorpse(actor);
    if (corpse == nullptr)
        return false;
    actor->angle = AngleFromPoints(actor->x, actor->y, corpse->x, corpse->y);
    if (actor->info_->res_state_ != 0)
        ScheduleState(actor, actor->info_->res_state_, 0);
    if (raise_sound != nullptr)
        StartSoundEffect(raise_sound, SoundCategoryForObject(actor), actor);
    // RaiseCorpse could fall back on other states, but a corpse raised by a monster is expected to
    // have a state of its own for this.
    KRI_ASSERT(corpse->info_->raise_state_);
    RaiseCorpse(corpse);
    // The raised thing joins the ally and the target of its raiser. Without an ally both links are
    // cleared, so it does not take up a quarrel from before its death.
    if (actor->supportobj != nullptr)
    {
        AssignSupport(corpse, actor->supportobj);
        AssignTarget(corpse, actor->target);
    }
    else
    {
        AssignSupport(corpse, nullptr);
        AssignTarget(corpse, nullptr);
    }
    corpse->side = actor->side;
    return true;
}

// The last step of a path follower's call: on a blocked step it wanders a little.
void StepAlongPath(MapObject *actor)
{
    if (StepInMoveDirection(actor, true))
        return;
    actor->movedir = kMoveDirectionPathWander;
    // The byte fills the top of the angle and so covers the whole circle: 64 gives 90 degrees.
    actor->angle = static_cast<BAMAngle>(GameRandomByte()) << 24;
    // A count of 1 to 8, which the wander case of DoPathFollow runs down before it aims again.
    actor->movecount = (GameRandomByte() & 7) + 1;
}
}  // namespace

int64_t CountReusedFailedSteps()
{
    return failed_steps.reused;
}

void ResetReusedFailedStepCount()
{
    failed_steps.reused = 0;
}

bool IsTargetInMeleeRange(MapObject *actor, const AttackDefinition *attack)
{
    MapObject *target = actor->target;
    if (target == nullptr)
        return false;
    float distance = EstimateDistance(target->x - actor->x, target->y - actor->y);
    // With 3D rules the height difference counts too, so a target far above or below is out of
    // reach.
    if (level_game_flags.true3d_)
        distance = EstimateDistance(target->z - actor->z, distance);
    // The attack's own range comes first, then the definition's melee range unless it is -1 or
    // less, and only then the default reaches.
    float reach;
    if (attack != nullptr)
        reach = attack->range_;
    else if (actor->info_->melee_range_ > -1)
        reach = actor->info_->melee_range_;
    else
        reach = (actor->mbf21flags & kMBF21FlagLongMelee) ? kLongMeleeReach : kDefaultMeleeReach;
    // Measured to the target's edge less a margin: reach 64 and target radius 16 give 60, and the
    // distance must be below that.
    if (distance >= reach - kMeleeReachMargin + target->radius)
        return false;
    return HasLineOfSight(actor, target);
}

bool StepInMoveDirection(MapObject *actor, bool along_angle)
{
    // At least 1 unit and at most the speed: speed 8 gives 4 with a factor of 0.5, and 1 with
    // 0.05. The inner maximum keeps the bounds in order for speeds below 1.
    const float step = std::clamp(StepFactor(actor) * actor->speed, 1.0f,
                                  std::max(1.0f, actor->speed));
    float dx, dy;
    if (along_angle)
    {
        const double radians = RadiansFromBAM(actor->angle);
        dx = static_cast<float>(std::cos(radians));
        dy = static_cast<float>(std::sin(radians));
    }
    else
    {
        if (actor->movedir == kMoveDirectionNone)
            return false;
        // The special path values and any stray number are not compass directions and would read
        // past the direction tables.
        if (actor->movedir > kMoveDirectionSouthEast || actor->movedir < 0)
        {
            actor->movedir = kMoveDirectionNone;
            return false;
        }
        dx = kMoveDirectionX[actor->movedir];
        dy = kMoveDirectionY[actor->movedir];
    }

    // Saved now because a successful AttemptMove changes the position that FillInterpolation needs
    // as its start.
    const float from_x = actor->x, from_y = actor->y, from_z = actor->z;
    const float to_x = actor->x + step * dx, to_y = actor->y + step * dy;
    if (RepeatFailedStep(actor, to_x, to_y))
        return false;
    // A counter of the world changes made by move checks. If it is the same afterwards and no
    // special line was touched, the failure may be reused.
    const unsigned effects = move_check_effects;
    if (!AttemptMove(actor, to_x, to_y))
    {
        // A floating actor that would fit at another height rises or sinks toward it and counts as
        // having stepped. That changes its height, so the failure is not stored.
        const bool floats = (actor->flags & kMapObjectFlagFloat) && float_ok;
        if (!floats)
            KeepFailedStep(actor, to_x, to_y,
                           move_check_effects == effects && special_hit_lines.empty());
        if (floats)
        {
            actor->z += actor->z < float_floorz ? actor->info_->float_speed_
                                                : -actor->info_->float_speed_;
            actor->flags |= kMapObjectFlagFloatingStep;
            return true;
        }
        if (special_hit_lines.empty())
            return false;
        return TryBlockingLines(actor);
    }

    actor->flags &= ~kMapObjectFlagFloatingStep;
    if (!(actor->flags & kMapObjectFlagFloat) && !(actor->extendedflags & kExtendedFlagGravFall))
    {
        // Has to be read before z is overwritten, as the impact is played only for an actor that
        // really dropped.
        const bool came_down = actor->z > actor->floorz;
        actor->z = actor->floorz;
        if (came_down)
            PlayFloorImpact(actor);
    }
    FillInterpolation(actor, from_x, from_y, from_z);
    return true;
}

void ChooseChaseDirection(MapObject *actor)
{
    const int old = actor->movedir;
    // The way back is left out of every choice until all others have failed, which keeps the actor
    // from pacing to and fro.
    const int back = (old >= 0 && old <= kMoveDirectionNone) ? kOppositeDirection[old]
                                                            : kMoveDirectionNone;
    float dx = 0, dy = 0;
    bool has_goal = true;
    if (actor->target != nullptr)
    {
        dx = actor->target->x - actor->x;
        dy = actor->target->y - actor->y;
    }
    else if (actor->supportobj != nullptr)
    {
        const MapObject *support = actor->supportobj;
        // The goal lies four radii off on both axes, so with a radius of 16 the actor heads for a
        // point 64 units west and south of its ally's centre.
        dx = support->x - actor->x - 4 * support->radius;
        dy = support->y - actor->y - 4 * support->radius;
    }
    else if (old >= 0 && old < kMoveDirectionNone)
    {
        // With nobody to follow, the goal is a point 128 units ahead, so the actor tends to go
        // straight on.
        dx = 128 * kMoveDirectionX[old];
        dy = 128 * kMoveDirectionY[old];
    }
    else
    {
        // Without a direction either, both choices stay empty and the search below decides.
        has_goal = false;
    }

    int choice[2] = {kMoveDirectionNone, kMoveDirectionNone};
    if (has_goal)
    {
        if (dx > kDirectionDeadZone)
            choice[0] = kMoveDirectionEast;
        else if (dx < -kDirectionDeadZone)
            choice[0] = kMoveDirectionWest;
        if (dy < -kDirectionDeadZone)
            choice[1] = kMoveDirectionSouth;
        else if (dy > kDirectionDeadZone)
            choice[1] = kMoveDirectionNorth;
        if (choice[0] != kMoveDirectionNone && choice[1] != kMoveDirectionNone)
        {
            // A goal at dx 50 and dy -30 gives index 1 + 2 = 3, which is southeast.
            const int diagonal = kDiagonalDirection[(dx > 0 ? 1 : 0) + (dy < 0 ? 2 : 0)];
            if (diagonal != back && TryDirection(actor, diagonal))
                return;
        }
    }

    // Step 4: the two straight choices, the one along the larger axis first mostly.
    if (!(GameRandomByte() < kDirectionSwapChance && std::fabs(dy) <= std::fabs(dx)))
        std::swap(choice[0], choice[1]);
    // The y choice comes first whenever the y distance is larger, and otherwise in 55 of 256
    // draws. The draw is made even without a goal.
    for (const int direction : choice)
    {
        if (direction != kMoveDirectionNone && direction != back && TryDirection(actor, direction))
            return;
    }

    if (old != kMoveDirectionNone && old >= 0 && old < kMoveDirectionNone &&
        TryDirection(actor, old))
        return;

    // The low bit of the draw decides which way round the eight directions are searched.
    // Directions that failed above come up again; within a chase call their stored results answer
    // them.
    if ((GameRandomByte() & 1) == 0)
    {
        for (int direction = kMoveDirectionSouthEast; direction >= kMoveDirectionEast; direction--)
        {
            if (direction != back && TryDirection(actor, direction))
                return;
        }
    }
    else
    {
        for (int direction = kMoveDirectionEast; direction <= kMoveDirectionSouthEast; direction++)
        {
            if (direction != back && TryDirection(actor, direction))
                return;
        }
    }

    // The last resort, for an actor in a dead end.
    if (back != kMoveDirectionNone && TryDirection(actor, back))
        return;
    // With no direction the next step fails at once, so the following call searches again.
    actor->movedir = kMoveDirectionNone;
}

void TurnTowardMoveDirection(MapObject *actor)
{
    if (actor->movedir < 0 || actor->movedir >= kMoveDirectionNone)
        return;
    // Turns one grid step of 45 degrees a call. An angle of 140 is rounded down to 135, and for
    // direction 0 it then becomes 90.
    const BAMAngle grid = actor->angle & kGridMask;
    // Read as a signed number the difference gives the shorter way round; exactly half a circle is
    // negative and so turns upward.
    const int32_t off = static_cast<int32_t>(grid - actor->movedir * kGridStep);
    if (off > 0)
        actor->angle = grid - kGridStep;
    else if (off < 0)
        actor->angle = grid + kGridStep;
    else
        actor->angle = grid;
}

void RaiseCorpse(MapObject *corpse)
{
    const MapObjectDefinition *info = corpse->info_;
    corpse->health = corpse->spawnhealth;
    // A raised thing must not count as a kill a second time. The assignment also drops the flags
    // it gained by dying.
    corpse->flags = info->flags_ & ~kMapObjectFlagCountAsKill;
    SetThingRadius(corpse, info->radius_);
    corpse->height = info->height_;
    corpse->extendedflags = info->extended_flags_;
    corpse->hyperflags = info->hyper_flags_;
    // A thing that is not fully opaque keeps its present visibility as the goal; an opaque one
    // goes back to the value of its definition.
    corpse->vis_target = (!AlmostEquals(corpse->alpha, 1.0f) || corpse->alpha < 0)
                             ? corpse->alpha
                             : info->translucency_;
    // Tag and id come back from the spawn point in case they changed since the thing was placed.
    corpse->tag = corpse->spawnpoint.tag;
    corpse->tid = corpse->spawnpoint.tid;
    // A player's own record holds a second copy of the health and has to be brought to life along
    // with the object.
    if (Player *player = corpse->player_)
    {
        player->player_state_ = kPlayerStateAlive;
        player->health_ = corpse->health;
        player->standard_view_height_ = corpse->height * info->view_height_;
    }
    StartSoundEffect(info->overkill_sound_, SoundCategoryForObject(corpse), corpse);
    // Falls back from the raise state to the meander state and then to the idle state; a thing
    // with none of them ends the program.
    int state = info->raise_state_;
    if (state == 0)
        state = info->meander_state_;
    if (state == 0)
        state = info->idle_state_;
    if (state == 0)
        ExitWithError("Object %s has no RESURRECT states.\n", ActorName(corpse));
    EnterState(corpse, state);
}

// ---- The actions ----

void DoChase(MapObject *actor)
{
    const MapObjectDefinition *info = actor->info_;
    if (actor->reactiontime != 0)
        actor->reactiontime--;
    // While the threshold runs the actor stays with its target, since looking for another one
    // needs it at 0. A lost or dead target ends that at once.
    if (actor->threshold != 0)
    {
        if (actor->target == nullptr || actor->target->health <= 0)
            actor->threshold = 0;
        else
            actor->threshold--;
    }
    if (actor->flags & kMapObjectFlagStealth)
        actor->vis_target = 0;
    TurnTowardMoveDirection(actor);

    // A target that can no longer be shot counts as none. If the look finds a new one, this call
    // ends without a step; otherwise the actor goes idle.
    if (actor->target == nullptr || !(actor->target->flags & kMapObjectFlagShootable))
    {
        if (!LookAgain(actor))
        {
            AssignTarget(actor, nullptr);
            ScheduleState(actor, info->idle_state_, 0);
        }
        return;
    }

    // After a missile the next call cannot attack again: the actor picks a new direction, which
    // also makes a step, or with fast monsters only lets the call pass.
    if (actor->flags & kMapObjectFlagJustAttacked)
    {
        actor->flags &= ~kMapObjectFlagJustAttacked;
        if (!level_game_flags.fast_monsters_)
            ChooseChaseDirection(actor);
        return;
    }

    if (info->melee_state_ != 0 && IsTargetInMeleeRange(actor, info->close_attack_))
    {
        StartSoundEffect(info->start_combat_sound_, SoundCategoryForObject(actor), actor);
        ScheduleState(actor, info->melee_state_, 0);
        return;
    }

    // Missiles are considered only when the current run of steps is used up, except with fast
    // monsters, which may fire in any call.
    if (info->missile_state_ != 0 && (level_game_flags.fast_monsters_ || actor->movecount == 0) &&
        actor->target != nullptr && ShouldFireMissile(actor))
    {
        ScheduleState(actor, info->missile_state_, 0);
        actor->flags |= kMapObjectFlagJustAttacked;
        return;
    }

    // After a successful look the new target is dealt with in the next call.
    if (actor->threshold == 0 && LookAgainForHiddenTarget(actor))
        return;

    {
        // The braces end the reuse directly after the step, the only part where its assumption
        // holds.
        FailedStepScope reuse_failed_steps(actor);
        // The count is lowered in either case. When it falls below 0 the old direction gets no
        // step of its own and a new one is chosen.
        if (--actor->movecount < 0 || !StepInMoveDirection(actor, false))
            ChooseChaseDirection(actor);
    }

    // Three of 256 draws play the sound. They come from the other random source, so sounds do not
    // shift the draws that steer the game.
    if (info->active_sound_ != nullptr && NonGameRandomByte() <= kActiveSoundChance)
        StartSoundEffect(info->active_sound_, SoundCategoryForObject(actor), actor);
}

void DoWalkSoundChase(MapObject *actor)
{
    if (actor->info_->walk_sound_ == nullptr)
    {
        if (strict_errors)
            ExitWithError("WALKSOUND_CHASE: %s hasn't got a walksound_.\n", ActorName(actor));
        // Without a walk sound the actor does not chase at all in this call.
        return;
    }
    StartSoundEffect(actor->info_->walk_sound_, SoundCategoryForObject(actor), actor);
    DoChase(actor);
}

void DoResChase(MapObject *actor)
{
    if (!RaiseNearbyCorpse(actor, nullptr))
        DoChase(actor);
}

void DoDehHealChase(MapObject *actor)
{
    // A state without an argument does nothing, not even the chase.
    if (actor->state_->jump == 0)
        return;
    const StateJumpInfo *heal = ActionArgument<StateJumpInfo>(actor);
    if (heal == nullptr)
    {
        PrintStrictWarning("A_HealChase used for map object [%s] without a label !\n",
                           ActorName(actor));
        return;
    }
    const SoundEffectDefinition *sound = ddf_sounds.FindByDehackedNumber(heal->value);
    // An unknown sound number gives a silent raising. The chase goes on only when there was no
    // corpse to raise.
    if (!RaiseNearbyCorpse(actor, sound != nullptr ? &sound->normal_ : nullptr))
        DoChase(actor);
}

void DoMeander(MapObject *actor)
{
    actor->movecount--;
    // Cleared on every call, so a meandering actor is always free to take a new target.
    actor->threshold = 0;
    if (actor->movecount < 0 || !StepInMoveDirection(actor, false))
        ChooseChaseDirection(actor);
    // Unlike in DoChase, the turn follows the step, so the actor already turns toward the
    // direction just chosen.
    TurnTowardMoveDirection(actor);
}

void DoSupportMeander(MapObject *actor)
{
    DoMeander(actor);
    LookAgain(actor);
}

void DoPathCheck(MapObject *actor)
{
    if (actor->path_trigger == nullptr || actor->info_->meander_state_ == 0)
        return;
    ScheduleState(actor, actor->info_->meander_state_, 0);
    // Puts DoPathFollow into its aiming case, with no wandering left over.
    actor->movedir = kMoveDirectionPathAim;
    actor->movecount = 0;
}

void DoPathFollow(MapObject *actor)
{
    if (actor->path_trigger == nullptr)
        return;
    // A true result means that this point is done with. The path may have ended there, so the
    // pointer has to be tested again.
    if (FollowTriggerPath(actor))
    {
        actor->movedir = actor->path_trigger != nullptr ? kMoveDirectionPathAim : kMoveDirectionNone;
        return;
    }
    const BAMAngle toward = AngleFromPoints(0, 0, actor->path_trigger->x - actor->x,
                                            actor->path_trigger->y - actor->y);
    const BAMAngle off = toward - actor->angle;
    switch (actor->movedir)
    {
        case kMoveDirectionPathAim:
        case kMoveDirectionPathAimAgain:
            // Offsets wrap, so small angles to the right are close to a full circle: 10 and 350
            // degrees are near enough to walk, 20 is not.
            if (off >= kPathAimWindow && off <= 0u - kPathAimWindow)
            {
                const BAMAngle turn = static_cast<BAMAngle>(GameRandomByte()) * kPathTurnStep;
                // The sign picks the shorter way to turn; a draw of 0 leaves the angle as it is
                // for this call.
                if (static_cast<int32_t>(off) >= 0)
                    actor->angle += turn;
                else
                    actor->angle -= turn;
                return;
            }
            actor->movedir = kMoveDirectionPathWalk;
            // Sets off 2 degrees past the exact direction; the walking case then corrects by the
            // same amount on each call.
            actor->angle = toward + kPathCorrection;
            break;
        case kMoveDirectionPathWalk:
            // Up to 30 degrees to either side is corrected while walking. Beyond that the next
            // call aims again, though this one still takes its step.
            if (off < kPathWalkLeftLimit)
                actor->angle += kPathCorrection;
            else if (off >= kPathWalkRightLimit)
                actor->angle -= kPathCorrection;
            else
                actor->movedir = kMoveDirectionPathAim;
            break;
        default:
            // Wandering ignores whether the step succeeds. A count of 8 gives seven steps and a
            // count of 1 none before aiming starts again.
            if (--actor->movecount > 0)
            {
                StepInMoveDirection(actor, true);
                return;
            }
            actor->movedir = kMoveDirectionPathAimAgain;
            return;
    }
    StepAlongPath(actor);
}
