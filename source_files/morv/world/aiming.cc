/*
 * Finds what a source object would hit along a direction by walking the path's crossings outward
 * and keeping a window of slopes, each a height above the shooting height divided by the distance.
 * An entry point sets whether allies count, then WalkAim resets aim_check and hands TracePath one
 * of the two crossing callbacks. Lines shrink the window or end the walk, and the first object
 * accepted inside it ends the walk too. Callers then read the target and slope from aim_check, so
 * they must do so before another aim starts.
 */
#include "morv/world/aiming.h"

#include <algorithm>
#include <cmath>

#include "ddf/thing_definition.h"
#include "morv/core/game_flags.h"
#include "morv/core/level_clock.h"
#include "morv/world/float_compare.h"
#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"

AimCheck aim_check;

namespace
{
// A full turn is 2^32 BAM units, so 0x40000000 comes out as a quarter turn, pi / 2.
constexpr double kRadiansPerBAM = 2.0 * M_PI / 4294967296.0;

float TangentOf(BAMAngle angle)
{
    // Downward angles are stored just below a full turn and need no special case: 0xE0000000 is
    // 315 degrees, whose tangent is -1.
    return static_cast<float>(std::tan(angle * kRadiansPerBAM));
}

// Steps 1 to 3 of an aim: the window from the source and the walk ahead.
void WalkAim(MapObject *source, BAMAngle angle, float range, float top, float bottom,
             PathCrossingCallback check)
{
    // The caller sets this flag before the walk, so it must survive the reset, which clears the
    // previous target and slope.
    const bool allies = aim_check.aim_at_allies;
    aim_check = AimCheck{};
    aim_check.aim_at_allies = allies;
    aim_check.source = source;
    aim_check.range = range;
    aim_check.angle = angle;
    aim_check.shoot_z = ShootHeight(source);
    aim_check.top_slope = top;
    aim_check.bottom_slope = bottom;
    const double radians = angle * kRadiansPerBAM;
    // The end point lies exactly range away, which lets the callbacks turn a crossing's fraction
    // into a distance by multiplying with range.
    TracePath(source->x, source->y, source->x + range * static_cast<float>(std::cos(radians)),
              source->y + range * static_cast<float>(std::sin(radians)),
              kPathAddLines | kPathAddThings, check, nullptr);
}

void AimWithWindow(MapObject *source, BAMAngle angle, float range)
{
    if (source->player_ != nullptr)
    {
        // The player's window is 1.25 high and slides with the view: a level look (t = 0) gives
        // 0.625 to -0.625, as for other objects, and t = 1 gives 2.225 to 0.975.
        const float t = TangentOf(source->vertangle);
        WalkAim(source, angle, range, (t * 256 + 100) / 160, (t * 256 - 100) / 160,
                CheckThingForAim);
    }
    else
    {
        WalkAim(source, angle, range, 0.625f, -0.625f, CheckThingForAim);
    }
}

// Step 2 of the crossing checks: a line narrows the window or ends the aim.
bool NarrowWindowAtLine(const line_t *line, float distance)
{
    // Nothing is seen past a one-sided line or one without a gap, so the walk stops with no
    // target.
    if (!(line->flags & kLineFlagTwoSided) || line->gap_count == 0)
        return false;
    const sector_t *front = line->front_sector, *back = line->back_sector;
    if (!AlmostEquals(front->f_h, back->f_h))
    {
        // The higher floor hides what is below it: with floors 0 and 24, a shooting height of 32
        // and distance 64, the bottom slope rises to -0.125. Equal floors leave the window alone.
        const float slope = (std::max(front->f_h, back->f_h) - aim_check.shoot_z) / distance;
        if (slope > aim_check.bottom_slope)
            aim_check.bottom_slope = slope;
    }
    if (!AlmostEquals(front->c_h, back->c_h))
    {
        const float slope = (std::min(front->c_h, back->c_h) - aim_check.shoot_z) / distance;
        if (slope < aim_check.top_slope)
            aim_check.top_slope = slope;
    }
    // Once the window has closed nothing farther can be hit, and false stops the walk.
    return aim_check.bottom_slope < aim_check.top_slope;
}

// The last steps of the object checks: inside the window the object is taken.
bool TakeIfInsideWindow(MapObject *thing, float distance)
{
    const float top = (thing->z + thing->height - aim_check.shoot_z) / distance;
    // True means the object is missed, below or above the window, and the walk goes on behind it.
    if (top < aim_check.bottom_slope)
        return true;
    const float bottom = (thing->z - aim_check.shoot_z) / distance;
    if (bottom > aim_check.top_slope)
        return true;
    aim_check.line_target = thing;
    // Aims at the middle of the visible part, not of the object: slopes 0.375 to -0.5 inside a
    // window of 0.625 to -0.625 give -0.0625.
    aim_check.aim_slope =
        (std::min(top, aim_check.top_slope) + std::max(bottom, aim_check.bottom_slope)) / 2;
    return false;
}

bool SharesSide(const MapObject *a, const MapObject *b)
{
    // Sides are bit sets, so an object with no side bits shares a side with nobody.
    return (a->side & b->side) != 0;
}
}  // namespace

float ShootHeight(const MapObject *mo)
{
    if (mo->info_ == nullptr)
        return mo->z + mo->height / 2 + 8;
    return mo->z + mo->height * mo->info_->shot_height_;
}

bool CheckThingForAim(PathCrossing *crossing, void *)
{
    const float distance = aim_check.range * crossing->fraction;
    // Crossings this near are passed over, which also keeps the later divisions by distance away
    // from zero.
    if (distance < kNearestAimCrossing)
        return true;
    if (crossing->line != nullptr)
        return NarrowWindowAtLine(crossing->line, distance);
    MapObject *thing = crossing->thing;
    if (thing == aim_check.source)
        return true;
    if (!(thing->flags & kMapObjectFlagShootable) || (thing->hyperflags & kHyperFlagNoAutoAim) ||
        (SharesSide(thing, aim_check.source) && !aim_check.aim_at_allies))
        return true;
    return TakeIfInsideWindow(thing, distance);
}

bool CheckThingAhead(PathCrossing *crossing, void *)
{
    const float distance = aim_check.range * crossing->fraction;
    if (distance < kNearestAimCrossing)
        return true;
    if (crossing->line != nullptr)
        return NarrowWindowAtLine(crossing->line, distance);
    MapObject *thing = crossing->thing;
    const MapObject *source = aim_check.source;
    if (thing == source)
        return true;
    // Unlike CheckThingForAim, this does not ask for a shootable object: a monster must be alive,
    // and anything else must share a side with the source or carry the special flag.
    if (thing->extendedflags & kExtendedFlagMonster)
    {
        if (thing->health <= 0)
            return true;
    }
    else if (!(source == nullptr || SharesSide(thing, source) ||
               (thing->flags & kMapObjectFlagSpecial)))
    {
        return true;
    }
    if ((thing->flags & kMapObjectFlagCorpse) ||
        (thing->flags & (kMapObjectFlagNoSector | kMapObjectFlagNoBlockmap)))
        return true;
    return TakeIfInsideWindow(thing, distance);
}

MapObject *FindAimTarget(MapObject *source, BAMAngle angle, float range, float *slope)
{
    aim_check.aim_at_allies = false;
    AimWithWindow(source, angle, range);
    // Without a target the slope is 0, left by the reset in WalkAim.
    if (slope != nullptr)
        *slope = aim_check.aim_slope;
    return aim_check.line_target;
}

MapObject *TryAutoAimAngle(MapObject *source, BAMAngle angle, float range, bool force)
{
    const int mode = level_game_flags.autoaim_;
    if (source->player_ != nullptr && mode == 0 && !force && level_game_flags.mouselook_)
        return nullptr;
    // Force does two things: it overrides the refusal above and lets allies be targets.
    aim_check.aim_at_allies = force;
    AimWithWindow(source, angle, range);
    MapObject *target = aim_check.line_target;
    if (target == nullptr)
        return nullptr;
    // Only a player's view is moved, only in modes 2 and 4, and only when a target was found.
    if (source->player_ == nullptr || (mode != 2 && mode != 4))
        return target;
    const float s = EstimateSlope(source->x - target->x, source->y - target->y,
                                  target->z - source->z);
    BAMAngle vertical;
    // Slopes beyond 1 either way are held at about 45 degrees down or up.
    if (s < -1)
        vertical = 0xE0000000u;
    else if (s > 1)
        vertical = 0x2000000Eu;
    else
    {
        // A negative angle gets a full turn added, as converting a negative double to unsigned is
        // undefined. The factor is slightly under 2^32 / (2 pi), so the result stays below 2^32.
        double radians = std::atan(static_cast<double>(s));
        if (radians < 0)
            radians += 2.0 * M_PI;
        vertical = static_cast<BAMAngle>(radians * 683565275.42);
    }
    source->vertangle = vertical;
    if (mode == 4)
        source->angle = angle;
    return target;
}

MapObject *FindAutoAimTarget(MapObject *source, BAMAngle angle, float range, bool force)
{
    MapObject *target = TryAutoAimAngle(source, angle, range, force);
    // Other objects, and players in modes up to 2, get just the straight try.
    if (target != nullptr || source->player_ == nullptr || level_game_flags.autoaim_ <= 2)
        return target;
    // The first constant is minus the side step modulo 2^32, so odd tics try that side first and
    // even tics the other; the unsigned sums wrap correctly.
    const BAMAngle step = (level_time & 1) ? 0xFC71C71Du : kAutoAimSideStep;
    target = TryAutoAimAngle(source, angle + step, range, force);
    if (target != nullptr)
        return target;
    return TryAutoAimAngle(source, angle - step, range, force);
}

void ComputeAimPoint(const MapObject *source, const MapObject *target, float *x, float *y,
                     float *z)
{
    if (target != nullptr)
    {
        *x = target->x;
        *y = target->y;
        *z = target->z + target->height / 2;
        return;
    }
    // The distance is measured horizontally, so the height changes by the tangent times that
    // distance.
    const double radians = source->angle * kRadiansPerBAM;
    *x = source->x + kAimPointDistance * static_cast<float>(std::cos(radians));
    *y = source->y + kAimPointDistance * static_cast<float>(std::sin(radians));
    *z = ShootHeight(source) + kAimPointDistance * TangentOf(source->vertangle);
}

MapObject *FindObjectAhead(MapObject *source, BAMAngle angle, float range)
{
    aim_check.aim_at_allies = false;
    const float t = TangentOf(source->vertangle);
    // The two edges move at different rates with the view, and for any source, player or not: t =
    // -0.5 gives -0.375 to -2.425.
    WalkAim(source, angle, range, (t * 320 + 100) / 160, (t * 576 - 100) / 160, CheckThingAhead);
    return aim_check.line_target;
}
