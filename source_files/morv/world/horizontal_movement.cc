/*
 * Turns an object's momentum into x and y moves for one tic, then slows that momentum.
 * MoveObjectHorizontally caps the momentum, lets MoveSteps cut it into short steps and tries each
 * with AttemptMove. A refused step goes to HandleBlockedStep, which reads the globals
 * blocking_line, sky_hit and special_hit_lines to choose between sliding, bouncing, detonating,
 * vanishing and stopping. ApplyFriction runs last, because it compares the final position with the
 * one saved at the start; an object found removed on the way skips it.
 */
#include "morv/world/horizontal_movement.h"

#include <algorithm>
#include <cmath>

#include "ddf/attack.h"
#include "ddf/benefits_and_conditions.h"
#include "ddf/line_type.h"
#include "ddf/thing_definition.h"
#include "morv/world/float_compare.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/hitscan.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_effects.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/player_record.h"
#include "morv/world/position_check.h"
#include "morv/world/slide_move.h"
#include "morv/world/vertical_gaps.h"

namespace
{
// Added to an angle it turns it round; the 32-bit sum wraps, so 0xC0000000 becomes 0x40000000.
constexpr BAMAngle kHalfTurn = 0x80000000u;

bool IsMissile(const MapObject *mo)
{
    return (mo->flags & kMapObjectFlagMissile) != 0;
}

bool IsOwnBody(const MapObject *mo)
{
    // A second body that shares the player record fails this comparison, so it cannot make the
    // player jump.
    return mo->player_ != nullptr && mo->player_->map_object_ == mo;
}

bool HasRunningJetpack(const MapObject *mo)
{
    return mo->player_ != nullptr && mo->player_->powers_[kPowerTypeJetpack] > 0;
}

// A null current attack has no flag set, so it triggers lines.
bool TriggersLines(const MapObject *mo)
{
    return mo->currentattack == nullptr ||
           !(mo->currentattack->attack_specials_ & kAttackFlagNoTriggerLines);
}

// Step 5.3.1: the lines a blocked missile hit.
void TriggerMissileLines(MapObject *mo)
{
    // Walks the global list from its end and reads the size again each round, so a list that
    // shrinks during an activation is never indexed past its end.
    for (int i = static_cast<int>(special_hit_lines.size()) - 1; i >= 0; i--)
    {
        if (special_hit_lines.empty())
            break;
        if (i >= static_cast<int>(special_hit_lines.size()))
            continue;
        line_t *line = special_hit_lines[i];
        ActivateLineByShooting(line, SideOfDirectedLine(mo->x, mo->y, LineAsDirectedLine(*line)),
                               mo->source);
    }
    line_t *line = blocking_line;
    if (line == nullptr || line->special == nullptr)
        return;
    // Taken before the activation, so a change to line->special during it does not affect the
    // tests below.
    const LineType *type = line->special;
    ActivateLineByShooting(line, SideOfDirectedLine(mo->x, mo->y, LineAsDirectedLine(*line)),
                           mo->source);
    if (type->trigger_type_ != kLineTriggerShootable)
        return;
    BreakGlassLine(line, type);
    if (type->effect_object_ != nullptr)
        EmitEffectObject(mo->x, mo->y, mo->z, mo->angle + kHalfTurn, type->effect_object_);
}

// Step 5.3.2: a swimming player's body pushes itself up over the edge.
void ClimbOutOfWater(MapObject *mo)
{
    line_t *line = blocking_line;
    if (line == nullptr || line->back_sector == nullptr || !IsOwnBody(mo))
        return;
    Player *player = mo->player_;
    if (!player->wet_feet_ || player->swimming_ || player->jump_wait_ != 0 ||
        !(mo->z > mo->floorz + 0.5f) || mo->mom[2] < 0)
        return;
    // Looks for an opening in the space directly above the body: at z 40 and height 56 the span is
    // 96 to 152. Without one, the higher of the two sector floors counts as the edge.
    const int chosen =
        PickGapForSpan(line->gaps, line->gap_count, mo->z + mo->height, mo->z + 2 * mo->height);
    const float floor = chosen >= 0 ? line->gaps[chosen].floor
                                    : std::max(line->front_sector->f_h, line->back_sector->f_h);
    // The edge must be more than 20.5 above the feet but less than 1.4 body heights: with height
    // 56 and an edge at 100, z must lie between 21.6 and 79.5.
    if (floor - kWaterExitJumpLow > mo->z && mo->z > floor - kWaterExitJumpHeightFactor * mo->height)
        PlayerJump(player, mo->info_->jump_height_, kWaterExitJumpWait);
}

// A missile that flew into the sky: gone without its death state.
void VanishIntoSky(MapObject *mo)
{
    // The record is still written below and its removal state read by the callers, so it has to
    // outlive this call.
    DespawnMapObject(mo);
    mo->flags &= ~(kMapObjectFlagTouchy | kMapObjectFlagMissile);
    mo->extendedflags &= ~kExtendedFlagBounce;
    mo->mom[0] = mo->mom[1] = mo->mom[2] = 0;
}

enum class BlockedOutcome
{
    kGoOn,    // the loop goes on with the remaining move
    kStop,    // the move ends here, friction follows
    kRemoved  // the think ends
};

// Step 5.3: what a blocked step does.
BlockedOutcome HandleBlockedStep(MapObject *mo, MoveSteps &steps, float tx, float ty)
{
    if (IsMissile(mo) && TriggersLines(mo))
        TriggerMissileLines(mo);
    ClimbOutOfWater(mo);
    // The activations and the jump above may have removed the object, so this comes before its
    // flags choose an outcome.
    if (mo->IsRemoved())
        return BlockedOutcome::kRemoved;

    // Tests the flag of the object's definition, not its current flags, and comes first: a slider
    // never reaches the bounce or missile cases.
    if (mo->info_->flags_ & kMapObjectFlagSlider)
    {
        SlideMove(mo, tx, ty);
        return mo->IsRemoved() ? BlockedOutcome::kRemoved : BlockedOutcome::kGoOn;
    }

    if (!(mo->extendedflags & kExtendedFlagBounce))
    {
        if (!IsMissile(mo))
        {
            mo->mom[0] = mo->mom[1] = 0;
            steps.mx = steps.my = 0;
            return BlockedOutcome::kStop;
        }
        if (sky_hit)
        {
            VanishIntoSky(mo);
            return BlockedOutcome::kRemoved;
        }
        DetonateMissile(mo);
        return BlockedOutcome::kGoOn;
    }

    // A bouncer stopped by something other than a line has no wall to reflect from.
    if (blocking_line == nullptr)
    {
        if (sky_hit)
        {
            VanishIntoSky(mo);
            return BlockedOutcome::kRemoved;
        }
        if (mo->hyperflags & (kHyperFlagInvulnerable | kHyperFlagImmortal))
            BounceOffPlane(mo, 0);
        else
            DetonateMissile(mo);
        return BlockedOutcome::kGoOn;
    }
    if ((mo->hyperflags & kHyperFlagDehackedCompat) && IsMissile(mo))
    {
        DetonateMissile(mo);
        return BlockedOutcome::kGoOn;
    }
    // The bounce changes the momentum, so the step vector is rebuilt from it; the old one would
    // head into the wall again. The step length stays.
    BounceOffWall(mo, blocking_line);
    steps.Start(mo->mom[0], mo->mom[1], steps.length);
    return BlockedOutcome::kGoOn;
}

// Step 6.1: a corpse sliding off a drop keeps its momentum until its floor matches.
bool CorpseIsSlidingOffADrop(const MapObject *mo)
{
    if (!(mo->flags & kMapObjectFlagCorpse))
        return false;
    // One axis at 0.25 or more is enough to keep sliding; only when both are below it does
    // friction apply at once.
    if (std::fabs(mo->mom[0]) < kCorpseSlideThreshold && std::fabs(mo->mom[1]) < kCorpseSlideThreshold)
        return false;
    return !AlmostEquals(mo->floorz, FloorUnderObjectCentre(mo));
}

// Step 6: friction or drag, the momentum capped by the distance covered, the player's speed.
void ApplyFriction(MapObject *mo, const region_properties_t &properties, float sx, float sy)
{
    if ((mo->extendedflags & kExtendedFlagNoFriction) || (mo->flags & kMapObjectFlagSkullFly))
        return;
    if (CorpseIsSlidingOffADrop(mo))
        return;

    float factor;
    // Drag needs a body clearly above its floor with nothing holding it: no ladder, running
    // jetpack or slope. The drag test precedes the no-clip test, so an airborne no-clip object
    // gets drag.
    if (mo->z > mo->floorz && !AlmostEquals(mo->z, mo->floorz) && mo->on_ladder < 0 &&
        !HasRunningJetpack(mo) && !mo->on_slope)
        factor = properties.drag;
    else if (mo->flags & kMapObjectFlagNoClip)
        factor = kNoClipFriction;
    else
        factor = properties.friction;

    // An object moving vertically where the floor height is the floorless value keeps its
    // horizontal momentum.
    if (!(AlmostEquals(mo->floorz, kFloorlessHeight) && !IsNearlyZero(mo->mom[2])))
    {
        mo->mom[0] *= factor;
        mo->mom[1] *= factor;
        // Caps what is left by the signed distance covered: momentum 10 slowed to 9.0625 becomes 4
        // if the object got only 4 units along.
        if (std::fabs(mo->x - sx) < std::fabs(mo->mom[0]))
            mo->mom[0] = mo->x - sx;
        if (std::fabs(mo->y - sy) < std::fabs(mo->mom[1]))
            mo->mom[1] = mo->y - sy;
    }

    Player *player = mo->player_;
    if (player == nullptr)
        return;
    const float ax = std::fabs(mo->x - sx), ay = std::fabs(mo->y - sy);
    // Blends a fifth of this tic's distance into the old speed. The distance is estimated without
    // a square root: 3 and 4 give 3 + 4 - 1.5 = 5.5.
    player->actual_speed_ = 0.8f * player->actual_speed_ + 0.2f * (ax + ay - std::min(ax, ay) / 2);
    // Ends the endless tail of ever smaller momentum, but not while the player is pushing; a
    // voodoo body stops regardless of the commands.
    if (std::fabs(mo->mom[0]) < kPlayerStopMomentum && std::fabs(mo->mom[1]) < kPlayerStopMomentum &&
        ((player->tic_command_.forward_move == 0 && player->tic_command_.side_move == 0) ||
         mo->is_voodoo))
        mo->mom[0] = mo->mom[1] = 0;
}
}  // namespace

void MoveSteps::Start(float move_x, float move_y, float step_length)
{
    mx = move_x;
    my = move_y;
    length = step_length;
    if (std::fabs(mx) <= length && std::fabs(my) <= length)
    {
        dx = mx;
        dy = my;
    }
    else if (std::fabs(mx) > std::fabs(my))
    {
        // The longer axis gets the full step and the other its share: a move of (30, 10) with
        // length 8 steps by (8, 2.67). A much smaller axis is dropped from the remaining move too,
        // as with (30, 0.1), or IsDone would wait for it.
        dx = std::copysign(length, mx);
        if (std::fabs(mx) > kPureAxisRatio * std::fabs(my))
            my = dy = 0;
        else
            dy = dx * my / mx;
    }
    else
    {
        dy = std::copysign(length, my);
        if (std::fabs(my) > kPureAxisRatio * std::fabs(mx))
            mx = dx = 0;
        else
            dx = dy * mx / my;
    }
}

bool MoveSteps::IsDone() const
{
    return IsNearlyZero(mx) && IsNearlyZero(my);
}

void MoveSteps::Next(float x, float y, float *tx, float *ty)
{
    // The last step takes just the remainder and sets it to exactly zero: 30 in steps of 8 goes 8,
    // 8, 8, 6.
    if (std::fabs(mx) > std::fabs(dx))
    {
        *tx = x + dx;
        mx -= dx;
    }
    else
    {
        *tx = x + mx;
        mx = 0;
    }
    if (std::fabs(my) > std::fabs(dy))
    {
        *ty = y + dy;
        my -= dy;
    }
    else
    {
        *ty = y + my;
        my = 0;
    }
}

float MoveStepLength(const MapObject *mo)
{
    // The two cases meet at radius 16, where both give 8; radius 20 gives 10.
    return mo->radius > 16 ? mo->radius / 2 : kSmallObjectMoveStep;
}

bool MoveObjectHorizontally(MapObject *mo, const region_properties_t &properties)
{
    const float sx = mo->x, sy = mo->y;
    if (std::fabs(mo->mom[0]) > kMaximumMomentum)
    {
        // Both axes shrink by the same factor to keep the direction: (60, 90) becomes (30, 45)
        // here and (20, 30) after the y test.
        const float scale = kMaximumMomentum / std::fabs(mo->mom[0]);
        mo->mom[0] *= scale;
        mo->mom[1] *= scale;
    }
    if (std::fabs(mo->mom[1]) > kMaximumMomentum)
    {
        const float scale = kMaximumMomentum / std::fabs(mo->mom[1]);
        mo->mom[0] *= scale;
        mo->mom[1] *= scale;
    }

    // Viscosity shortens the move, not the momentum: 0 moves the full distance, 1 half of it.
    const float thickness = 1 - properties.viscosity / 2;
    MoveSteps steps;
    steps.Start(thickness * mo->mom[0], thickness * mo->mom[1], MoveStepLength(mo));
    while (!steps.IsDone())
    {
        float tx, ty;
        // Steps start from the current position, since a slide may have moved the object elsewhere
        // than the last target.
        steps.Next(mo->x, mo->y, &tx, &ty);
        if (AttemptMove(mo, tx, ty))
        {
            if (mo->IsRemoved())
                return false;
            continue;
        }
        if (mo->IsRemoved())
            return false;
        const BlockedOutcome outcome = HandleBlockedStep(mo, steps, tx, ty);
        if (outcome == BlockedOutcome::kRemoved)
            return false;
        if (outcome == BlockedOutcome::kStop)
            break;
    }
    ApplyFriction(mo, properties, sx, sy);
    return true;
}
