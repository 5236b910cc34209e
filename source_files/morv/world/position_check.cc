/*
 * Tests whether a map object fits at a new point and, when it does, moves it there. AttemptMove
 * runs EvaluateMovePosition, which takes floor and ceiling from the target sector and lets the
 * things and then the lines under the object's box narrow them or refuse the move. Height rules
 * then judge the result, the object is placed, and the specials of crossed lines fire last. The
 * findings live in globals that the next check overwrites, and a check can start another through
 * its side effects, so serial numbers tell whether the line list is still the caller's own.
 */
#include "morv/world/position_check.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "ddf/attack.h"
#include "ddf/line_type.h"
#include "ddf/thing_definition.h"
#include "morv/core/game_flags.h"
#include "morv/core/game_settings.h"
#include "morv/core/geometry.h"
#include "morv/images/image_records.h"
#include "morv/world/blockmap.h"
#include "morv/world/float_compare.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/player_record.h"
#include "morv/world/subsector_outlines.h"
#include "morv/world/vertical_gaps.h"

// Both walks hand their callbacks a null data pointer, so the callbacks read the mover and target
// from here and write the narrowed heights back.
MoveCheck move_check;
// Null at the start of each check. It can be set although the check returns true: a line that
// leaves too little height is recorded and the walk goes on.
line_t *blocking_line = nullptr;
bool sky_hit = false;
StraddledLines move_check_straddled;
// Emptied only for movers that clip. After a no-clip check it still holds an earlier check's
// lines, so the no-clip flag must be tested before the list is used.
std::vector<line_t *> special_hit_lines;
// True when the gap at the target is tall enough for the mover, even if the move then fails
// because the mover is too low or too high to enter it; float_floorz is the floor of that gap.
bool float_ok = false;
float float_floorz = 0;
// Raised before each call that may change the world during a thing check. Comparing it before and
// after shows whether a check can have had effects; a missile contact counts even when the missile
// passes.
unsigned move_check_effects = 0;

namespace
{
// Also false for NaN, because a comparison with NaN fails.
bool IsFinite(float value)
{
    return std::fabs(value) <= FLT_MAX;
}

bool IsPlayerBody(const MapObject *mo)
{
    return mo->player_ != nullptr;
}

bool IsMonster(const MapObject *mo)
{
    return (mo->extendedflags & kExtendedFlagMonster) != 0;
}

float StepSize(const MapObject *mo)
{
    return mo->info_->step_size_;
}

bool HasNoClip(const MapObject *mo)
{
    return (mo->flags & kMapObjectFlagNoClip) != 0;
}

// The sloped floor's height at x, y minus the sector's floor; 0 for a flat floor or a
// plane that cannot be measured there.
float FloorSlopeOffset(const sector_t &sector, float x, float y)
{
    if (!sector.floor_vertex_slope)
        return 0;
    const float z = SlopedPlaneHeightAt(sector.floor_z_verts[2], sector.floor_vs_normal, x, y);
    return IsFinite(z) ? z - sector.f_h : 0;
}

// Measured downwards, opposite to the floor: with c_h 128 and the slope at 120 the offset is 8,
// while a floor slope at 16 over f_h 0 gives 16.
float CeilingSlopeOffset(const sector_t &sector, float x, float y)
{
    if (!sector.ceil_vertex_slope)
        return 0;
    const float z = SlopedPlaneHeightAt(sector.ceil_z_verts[2], sector.ceil_vs_normal, x, y);
    return IsFinite(z) ? sector.c_h - z : 0;
}

// The sloped sectors that the step and room tests measure: four lines exactly.
bool IsMeasuredSlope(const sector_t *sector, bool floor)
{
    return sector != nullptr && sector->line_count == 4 &&
           (floor ? sector->floor_vertex_slope : sector->ceil_vertex_slope);
}

// A line blocks the check: it is remembered as the reason.
bool BlockedByLine(line_t *line)
{
    blocking_line = line;
    return false;
}

bool IsMissile(const MapObject *mo)
{
    return (mo->flags & kMapObjectFlagMissile) != 0;
}

// Step 5 of the thing check: the heights in a true 3D game. True when the thing is settled
// as something under or over the mover (the walk goes on); false when the two overlap and
// the flag tests decide.
bool SettleThingByHeight(MapObject *thing)
{
    MoveCheck &check = move_check;
    MapObject *mover = check.mover;
    const float top = thing->z + thing->height;
    const bool either_missile = IsMissile(thing) || IsMissile(mover);
    // The thing lies wholly under the mover. Only the highest one becomes the support: over a
    // floor of 0, tops of 40 and 56 leave the floor at 56 in whichever order they are met. A
    // missile on either side leaves the heights alone.
    if (top <= check.z)
    {
        if (top <= check.floorz || either_missile ||
            (check.below != nullptr && top <= check.below->z + check.below->height))
            return true;
        check.below = thing;
        check.floorz = top;
        return true;
    }
    // The mirror case: the lowest thing overhead becomes the ceiling.
    if (check.z + mover->height <= thing->z)
    {
        if (check.ceilingz <= thing->z || either_missile ||
            (check.above != nullptr && check.above->z <= thing->z))
            return true;
        check.above = thing;
        check.ceilingz = thing->z;
        return true;
    }
    // The two overlap, but a climbable thing can serve as a step. With a step size of 24 and the
    // feet at 0, a top of 20 becomes the new floor, while a top of 30 leaves the flag tests to
    // decide.
    const bool steps_onto = top > check.floorz &&
                            (thing->extendedflags & kExtendedFlagClimbable) &&
                            (IsPlayerBody(mover) || IsMonster(mover)) &&
                            ((mover->extendedflags & kExtendedFlagEdgeWalker) ||
                             (mover->flags & kMapObjectFlagDropOff)) &&
                            top <= check.z + StepSize(mover);
    if (!steps_onto)
        return false;
    check.below = thing;
    check.floorz = top;
    return true;
}

bool CheckThingForMissile(MapObject *thing)
{
    const MoveCheck &check = move_check;
    MapObject *mover = check.mover;
    const float pass_height = thing->info_->projectile_pass_height_;
    // A positive pass height narrows the part that can be hit. For a thing at 0 with height 56 and
    // pass height 40, the missile misses when its bottom is above 40 or its top below 16.
    if (pass_height <= 0)
    {
        if (thing->z + thing->height < check.z || check.z + mover->height < thing->z)
            return true;
    }
    else if (thing->z + pass_height < check.z ||
             check.z + mover->height < thing->z + (thing->height - pass_height))
    {
        return true;
    }
    return MissilePassesThing(mover, thing);
}

bool CheckThingForWalker(MapObject *thing)
{
    MapObject *mover = move_check.mover;
    if ((mover->flags & kMapObjectFlagPickup) && (thing->flags & kMapObjectFlagSpecial))
    {
        move_check_effects++;
        PickUpItem(thing, mover);  // the item's flags are read again below
    }
    // Comes after the pick-up and ends the test. The solid flag is read after the trigger, so a
    // thing that stops being solid through the touch lets the mover on.
    if ((thing->flags & kMapObjectFlagTouchy) && (mover->flags & kMapObjectFlagSolid) &&
        !(thing->extendedflags & kExtendedFlagUsable))
    {
        move_check_effects++;
        TriggerTouchyThing(thing, mover);
        return !(thing->flags & kMapObjectFlagSolid);
    }
    // A push does not clear the way by itself: a thing still solid afterwards blocks a solid
    // mover.
    if (thing->hyperflags & kHyperFlagShoveable)
    {
        move_check_effects++;
        PushMapObject(thing, mover, 8.0f);
    }
    if ((thing->flags & kMapObjectFlagSolid) && !HasNoClip(thing))
        return !(mover->flags & kMapObjectFlagSolid);
    return true;
}

// Step 10 of the line check, for a line with a vertex-sloped floor on either side.
bool CheckSlopedLineForMove(line_t *line)
{
    const MoveCheck &check = move_check;
    MapObject *mover = check.mover;
    if (SideOfDirectedLineWithMargin(mover->x, mover->y, LineAsDirectedLine(*line), line->length,
                                     mover->radius) == 2)
        return true;

    // Taken where the mover stands now, not at the target. If neither side is that sector, the
    // front one counts as entered.
    const sector_t *current = FindSubsectorAtPoint(mover->x, mover->y)->sector;
    const sector_t *sides[2] = {line->front_sector, line->back_sector};
    const sector_t *entered = sides[0] == current ? sides[1] : sides[0];
    float cx = 0, cy = 0;
    ComputeCrossingPoint(LineAsDirectedLine(*line), mover->x, mover->y, check.x, check.y, &cx,
                         &cy);
    const bool crossing_finite = IsFinite(cx) && IsFinite(cy);
    const float step_limit = mover->z + StepSize(mover);

    bool floor_measured = false;
    float floor_at_crossing = 0;
    // The sector being left is skipped, as only a rise ahead can stop the mover. From 0 with a
    // step size of 24, a slope at 20 at the crossing passes and one at 30 blocks.
    for (const sector_t *sector : sides)
    {
        if (!IsMeasuredSlope(sector, true) || sector == current || !crossing_finite)
            continue;
        const float height =
            SlopedPlaneHeightAt(sector->floor_z_verts[2], sector->floor_vs_normal, cx, cy);
        if (!IsFinite(height))
            continue;
        if (height > step_limit)
            return BlockedByLine(line);
        if (sector == entered)
        {
            floor_measured = true;
            floor_at_crossing = height;
        }
    }
    // Leaving a slope for a flat floor: the flat height needs no measuring and is held to the same
    // step limit.
    if (IsMeasuredSlope(current, true) && entered != nullptr && !entered->floor_vertex_slope &&
        entered->f_h > step_limit)
        return BlockedByLine(line);

    if (entered == nullptr)
        return true;
    // Without a measured floor at the crossing the room is taken from the floor of the
    // sector entered.
    const float floor_height = floor_measured ? floor_at_crossing : entered->f_h;
    float ceiling_height = 0;
    bool room_tested = false;
    // A sloped ceiling ahead is measured at the crossing. Otherwise room is tested only when
    // leaving a sloped ceiling for a flat one; in other cases it goes untested here.
    if (IsMeasuredSlope(entered, false) && crossing_finite)
    {
        ceiling_height =
            SlopedPlaneHeightAt(entered->ceil_z_verts[2], entered->ceil_vs_normal, cx, cy);
        room_tested = IsFinite(ceiling_height);
    }
    else if (IsMeasuredSlope(current, false) && !entered->ceil_vertex_slope)
    {
        ceiling_height = entered->c_h;
        room_tested = true;
    }
    // The comparison is strict: a mover 56 tall is blocked by an opening of exactly 56.
    if (room_tested && !(floor_height + mover->height < ceiling_height))
        return BlockedByLine(line);
    return true;
}
}  // namespace

// True lets the missile fly on. The shooter is ruled out first, so a missile starting inside its
// source is not stopped by it. An unshootable thing stops it only when solid, a negative result of
// the hit counts as a pass, and a tunnelling missile goes on after a hit.
bool MissilePassesThing(MapObject *missile, MapObject *thing)
{
    if (thing == missile->source || thing == missile->spawn_source)
        return true;
    if ((thing->hyperflags & kHyperFlagPassMissile) && level_game_flags.shoot_thru_scenery_)
        return true;
    if (!(thing->flags & kMapObjectFlagShootable))
        return !(thing->flags & kMapObjectFlagSolid);
    if (MissileHitThing(missile, thing) < 0)
        return true;
    return (missile->extendedflags & kExtendedFlagTunnel) != 0;
}

// Cuts the plane with a vertical line through x, y. A plane that is itself vertical has no single
// height there, so callers test the result with IsFinite before using it.
float SlopedPlaneHeightAt(const float point[3], const float normal[3], float x, float y)
{
    const Vector3 hit = LinePlaneIntersection(Vector3{x, y, kSlopeProbeLow},
                                              Vector3{x, y, kSlopeProbeHigh},
                                              Vector3{point[0], point[1], point[2]},
                                              Vector3{normal[0], normal[1], normal[2]});
    return hit.z;
}

// True lets the walk go on, false refuses the move. The tests that need no contact come first, so
// nothing is triggered by a thing out of reach.
bool CheckThingForMove(MapObject *thing, void *)
{
    MoveCheck &check = move_check;
    MapObject *mover = check.mover;
    if (thing == mover)
        return true;
    // Outside deathmatch players walk through each other; voodoo bodies are excepted and still
    // collide.
    if (deathmatch == 0 && total_players > 1 && IsPlayerBody(thing) && IsPlayerBody(mover) &&
        !thing->is_voodoo && !mover->is_voodoo)
        return true;
    if (!(thing->flags & (kMapObjectFlagSpecial | kMapObjectFlagSolid | kMapObjectFlagShootable |
                          kMapObjectFlagTouchy)))
        return true;

    float reach = mover->radius + thing->radius;
    // The pick-up width takes the place of the item's radius. Reach is a square, not a circle: at
    // reach 32, offsets of 30 and 30 touch, while an offset of exactly 32 does not.
    if ((thing->flags & kMapObjectFlagSpecial) && thing->info_->pickup_width_ > 0)
        reach = mover->radius + thing->info_->pickup_width_;
    if (std::fabs(thing->x - check.x) >= reach || std::fabs(thing->y - check.y) >= reach)
        return true;

    // Items skip the height test, so they never become a floor or ceiling for the mover and can be
    // picked up from any height as far as this check goes.
    if (level_game_flags.true3d_ && !(thing->flags & kMapObjectFlagSpecial) &&
        SettleThingByHeight(thing))
        return true;

    // A charging mover ends its move at the first solid thing in reach, before the missile and
    // walker rules are looked at.
    if ((mover->flags & kMapObjectFlagSkullFly) && (thing->flags & kMapObjectFlagSolid))
    {
        move_check_effects++;
        ChargeHitThing(mover, thing);
        return false;
    }
    if (IsMissile(mover))
    {
        move_check_effects++;
        return CheckThingForMissile(thing);
    }
    return CheckThingForWalker(thing);
}

bool CheckLineForMove(line_t *line, void *)
{
    MoveCheck &check = move_check;
    MapObject *mover = check.mover;
    // Anything but -1 means the whole box lies on one side, so the line is not touched.
    if (SideOfLineForBox(check.bbox, *line) != -1)
        return true;
    // Recorded before any test can return, because a completed list must hold each line the box
    // straddles, whether or not it matters to the move.
    move_check_straddled.lines.push_back(line);
    const LineType *type = line->special;
    // Comes before the one-sided test, so a portal line without a back sector does not stop a
    // player.
    if (IsPlayerBody(mover) && type != nullptr && (type->portal_effect_ & kPortalEffectStandard))
        return true;
    if (line->back_sector == nullptr)
        return BlockedByLine(line);

    if (mover->extendedflags & kExtendedFlagCrossLines)
    {
        if ((line->flags & kLineFlagBlockEverything) && IsMissile(mover))
            return BlockedByLine(line);
    }
    else
    {
        const int effect = type != nullptr ? type->line_effect_ : 0;
        if (line->flags & kLineFlagBlocking)
            return BlockedByLine(line);
        if ((line->flags & kLineFlagBlockMonsters) && IsMonster(mover))
            return BlockedByLine(line);
        // The line type can ask for the block as well as the line's flag. A monster above its
        // floor, such as one flying, is let through.
        if (((line->flags & kLineFlagBlockGroundedMonsters) ||
             (effect & kLineEffectBlockGroundedMonsters)) &&
            IsMonster(mover) && AlmostEquals(mover->z, mover->floorz))
            return BlockedByLine(line);
        if (((line->flags & kLineFlagBlockPlayers) || (effect & kLineEffectBlockPlayers)) &&
            IsPlayerBody(mover))
            return BlockedByLine(line);
    }

    sector_t *front = line->front_sector, *back = line->back_sector;
    if (IsPlayerBody(mover))
    {
        if (!AlmostEquals(front->f_h, back->f_h))
        {
            for (const sector_t *sector : {front, back})
            {
                // A sinking floor still above the player's feet blocks even where the step size
                // would allow the climb.
                if (sector->f_h > check.z && SectorFloorIsLowering(sector))
                    return BlockedByLine(line);
            }
        }
        if (type != nullptr && type->ladder_.height_ > 0)
        {
            // The ladder starts at the front floor plus the middle texture's vertical offset. With
            // floor 0, offset 16 and height 128 it spans 16 to 144, and the mover is on it if its
            // body overlaps that span.
            const float bottom = front->f_h + line->side[0]->middle.offset[1];
            if (check.z <= bottom + type->ladder_.height_ && bottom <= check.z + mover->height)
                mover->on_ladder = static_cast<int>(line - level_lines);
        }
    }

    // Lines that refused the move above never get here. Slope or height may still fail the move,
    // so being listed does not mean the special will fire.
    if (type != nullptr)
        special_hit_lines.push_back(line);

    // Between two sky ceilings at 128 and 256, a mover at 200 is above the lower one and meets sky
    // instead of wall. This only reports the fact and refuses nothing.
    if (!AlmostEquals(front->c_h, back->c_h) && front->ceil.image == sky_flat_image &&
        back->ceil.image == sky_flat_image && check.z > std::fmin(front->c_h, back->c_h))
        sky_hit = true;
    if (!AlmostEquals(front->f_h, back->f_h) && front->floor.image == sky_flat_image &&
        back->floor.image == sky_flat_image &&
        check.z + mover->height < std::fmax(front->f_h, back->f_h))
        sky_hit = true;

    // The slope test replaces the gap test: the line leaves floorz, ceilingz and dropoffz as they
    // were and is not counted as crossed.
    if (front->floor_vertex_slope || back->floor_vertex_slope)
        return CheckSlopedLineForMove(line);

    const int chosen = PickGapForSpan(line->gaps, line->gap_count, check.z, check.z + mover->height);
    if (chosen < 0)
    {
        // No gap suits the span, so the opening is closed to zero height and the room test below
        // records the line.
        check.ceilingz = check.floorz;
    }
    else
    {
        const HeightGap &gap = line->gaps[chosen];
        // Equality counts, so a line floor level with a thing's top takes over as the support and
        // below is cleared. Over a sloped target floor the slope's own height stands.
        if (gap.floor >= check.floorz && !check.subsector->sector->floor_vertex_slope)
        {
            check.below = nullptr;
            check.floorz = gap.floor;
        }
        if (gap.ceiling < check.ceilingz)
            check.ceilingz = gap.ceiling;
        if (gap.floor < check.dropoffz)
            check.dropoffz = gap.floor;
    }
    if (check.ceilingz < check.floorz + mover->height)
    {
        blocking_line = line;
        return true;  // the caller's fit test fails
    }
    // Once a line is known to leave too little room, later ones are no longer counted as crossed.
    if (blocking_line != nullptr)
        return true;
    // Kept as the reason to report when the heights fail without any single line having blocked.
    if (check.crossed_line_count == 0)
        check.first_crossed_line = line;
    check.crossed_line_count++;
    return true;
}

// Leaves the mover's position to the caller, but the thing walk may pick up, push or hit things.
// When it returns true the heights are only gathered; whether the mover fits them is still to be
// tested.
bool EvaluateMovePosition(MapObject *mover, float x, float y)
{
    MoveCheck &check = move_check;
    move_check_straddled.serial++;
    move_check_straddled.complete = false;
    check.mover = mover;
    check.flags = mover->flags;
    check.extflags = mover->extendedflags;
    check.x = x;
    check.y = y;
    check.z = mover->z;
    sky_hit = false;
    blocking_line = nullptr;

    check.subsector = FindSubsectorNear(x, y, mover->subsector_);
    const sector_t *sector = check.subsector->sector;
    check.floor_slope_offset = FloorSlopeOffset(*sector, x, y);
    check.ceiling_slope_offset = CeilingSlopeOffset(*sector, x, y);

    check.bbox[kBoxTop] = y + mover->radius;
    check.bbox[kBoxBottom] = y - mover->radius;
    check.bbox[kBoxLeft] = x - mover->radius;
    check.bbox[kBoxRight] = x + mover->radius;

    PlaceInSectorGap(mover, sector, check.z, &check.floorz, &check.ceilingz,
                     check.floor_slope_offset, check.ceiling_slope_offset);
    check.above = check.below = nullptr;
    check.crossed_line_count = 0;
    check.first_crossed_line = nullptr;
    // Starts level with the floor; lines under the box can only lower it, which exposes a ledge
    // beside the target.
    check.dropoffz = check.floorz;

    // A no-clip mover gets the sector's heights alone, and the line list stays marked incomplete.
    if (HasNoClip(mover))
        return true;
    special_hit_lines.clear();
    // Corpses skip the things but still meet the lines.
    if (!(mover->flags & kMapObjectFlagCorpse) &&
        !ForEachThingInBox(check.bbox[kBoxLeft], check.bbox[kBoxBottom], check.bbox[kBoxRight],
                           check.bbox[kBoxTop], CheckThingForMove, nullptr))
        return false;
    // Cleared only after the things have let the mover pass, so a move refused by a thing keeps
    // the former ladder. The line walk sets it again.
    mover->on_ladder = -1;
    // The thing walk's callbacks may have run checks of their own.
    move_check_straddled.lines.clear();
    // Taken after the thing walk, so checks nested there do no harm; only one run during the line
    // walk makes the list incomplete.
    const unsigned serial = move_check_straddled.serial;
    if (!ForEachLineInBox(check.bbox[kBoxLeft], check.bbox[kBoxBottom], check.bbox[kBoxRight],
                          check.bbox[kBoxTop], CheckLineForMove, nullptr))
        return false;
    move_check_straddled.complete = move_check_straddled.serial == serial;
    return true;
}

namespace
{
// Falls back on the first crossed line, so a move that fails on height can still name a line.
bool FailMove()
{
    if (blocking_line == nullptr && move_check.crossed_line_count > 0)
        blocking_line = move_check.first_crossed_line;
    return false;
}

// Step 4 of AttemptMove: the fit, step-up and drop-off rules.
bool MoveFitsHeights(MapObject *mover, bool walked_off)
{
    const MoveCheck &check = move_check;
    const float step = StepSize(mover);
    if (check.ceilingz - check.floorz < mover->height)
        return FailMove();
    // From here on the gap is tall enough, and only the mover's present height or a drop can
    // refuse the move.
    float_ok = true;
    float_floorz = check.floorz;
    // With the feet at 0 and a step size of 24, a floor at 24 passes and one at 25 fails.
    // Teleporting skips this, since AttemptMove sets the height itself.
    if (!(mover->flags & kMapObjectFlagTeleport) &&
        (check.ceilingz < mover->z + mover->height || mover->z + step < check.floorz))
        return FailMove();
    // A monster stepping off an object it stood on is spared the drop rules, which could otherwise
    // hold it up there.
    if (walked_off || !IsMonster(mover))
        return true;
    const unsigned flags = mover->flags;
    if (!(flags & (kMapObjectFlagFloat | kMapObjectFlagDropOff | kMapObjectFlagTeleport)) &&
        check.floorz < mover->z - step)
        return false;
    // Looks at the lowest floor under the box: with floor 0, drop-off -64 and step size 24 the
    // ledge is refused. A monster already over such a ledge may move, or it could not get away
    // from it.
    if (!(flags & (kMapObjectFlagFloat | kMapObjectFlagDropOff)) &&
        !(mover->extendedflags & (kExtendedFlagEdgeWalker | kExtendedFlagWaterWalker)) &&
        step < check.floorz - check.dropoffz && mover->floorz - mover->dropoffz <= step)
        return false;
    return true;
}

// Step 11 of AttemptMove: the lines crossed, last found first. The specials may run checks
// of their own, which empty the list: the walk then ends.
void ActivateCrossedLines(MapObject *mover, float old_x, float old_y)
{
    for (int i = static_cast<int>(special_hit_lines.size()) - 1; i >= 0; i--)
    {
        if (i >= static_cast<int>(special_hit_lines.size()))
            break;  // a special's own check emptied or shortened the list
        line_t *line = special_hit_lines[i];
        if (line->special == nullptr)
            continue;
        const DirectedLine directed = LineAsDirectedLine(*line);
        // The box may touch a line the centre never crosses, so the special fires only when the
        // centre has changed sides.
        const int old_side = SideOfDirectedLine(old_x, old_y, directed);
        const int new_side = SideOfDirectedLine(mover->x, mover->y, directed);
        if (old_side == new_side)
            continue;
        if (IsMissile(mover))
            ActivateLineByShooting(line, old_side, mover->source);
        else
            ActivateLineByWalking(line, old_side, mover);
        if (special_hit_lines.empty())
            break;
    }
}
}  // namespace

bool AttemptMove(MapObject *mover, float x, float y)
{
    const float old_x = mover->x, old_y = mover->y, old_z = mover->z;
    // Cleared before the check, so a refusal by a thing or line cannot leave an earlier move's
    // answer standing.
    float_ok = false;
    if (!EvaluateMovePosition(mover, x, y))
        return false;
    const unsigned serial = move_check_straddled.serial;
    const MoveCheck &check = move_check;
    // Read before the links are reassigned below, while below_mo still tells what the mover stood
    // on.
    const bool walked_off = mover->below_mo != nullptr && check.below == nullptr;
    if (!HasNoClip(mover) && !MoveFitsHeights(mover, walked_off))
        return false;

    // Written only after the last refusal, so a failed move keeps the mover's old heights.
    mover->floorz = check.floorz;
    mover->ceilingz = check.ceilingz;
    mover->dropoffz = check.dropoffz;

    float new_z = old_z;
    // Only these movers change height here: they are lifted to the floor or pressed under the
    // ceiling. With the ceiling at 128, height 56 and z 100, the new z is 72.
    if (HasNoClip(mover) || (mover->flags & kMapObjectFlagTeleport))
    {
        if (check.floorz >= old_z)
            new_z = check.floorz;
        else if (check.ceilingz < old_z + mover->height)
            new_z = check.ceilingz - mover->height;
    }
    // The check's subsector is the one at x, y unless a check run by one of its callbacks
    // (a push, a pick-up) took its place for another point; its straddled lines are the
    // square's there unless another check ran since.
    if (std::memcmp(&check.x, &x, sizeof x) == 0 && std::memcmp(&check.y, &y, sizeof y) == 0)
    {
        const bool straddles_known =
            move_check_straddled.complete && move_check_straddled.serial == serial;
        RepositionThingInSubsector(mover, x, y, new_z, check.subsector,
                                   straddles_known ? &move_check_straddled.lines : nullptr);
    }
    else
    {
        RepositionThing(mover, x, y, new_z);
    }

    // A non-floating rider resting exactly on the mover's top is carried along by the ride
    // friction's share: a move of 10 at friction 0.5 shifts it by 5.
    MapObject *rider = mover->above_mo;
    if (rider != nullptr && !(rider->flags & kMapObjectFlagFloat) &&
        AlmostEquals(rider->z, new_z + mover->height))
    {
        const float friction = mover->info_->ride_friction_;
        RepositionThing(rider, rider->x + (x - old_x) * friction,
                        rider->y + (y - old_y) * friction, rider->z);
    }
    AssignAboveObject(mover, check.above);
    AssignBelowObject(mover, check.below);

    if (special_hit_lines.empty() || HasNoClip(mover) || (mover->flags & kMapObjectFlagTeleport))
        return true;
    // A null current attack has no flag set.
    if (!IsPlayerBody(mover) && !IsMonster(mover) && mover->currentattack != nullptr &&
        (mover->currentattack->attack_specials_ & kAttackFlagNoTriggerLines))
        return true;
    // Comes last because a special may run a check of its own and overwrite move_check, which the
    // steps above still read.
    ActivateCrossedLines(mover, old_x, old_y);
    return true;
}
