/*
 * Answers placement questions by walking the things or lines in a box and letting a callback judge
 * each one; a callback that returns false ends the walk. Each entry function first fills the
 * shared state its callbacks read: move_check for teleporting and fitting, the corpse globals for
 * the raise search, path_block for the spawn path. The raise search runs a fit test inside its own
 * walk, which works because its state is kept apart from move_check.
 */
#include "morv/world/teleport_and_fit.h"

#include <algorithm>
#include <cmath>

#include "ddf/level.h"
#include "ddf/line_type.h"
#include "ddf/thing_definition.h"
#include "morv/core/game_flags.h"
#include "morv/core/game_settings.h"
#include "morv/world/blockmap.h"
#include "morv/world/float_compare.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/line_of_sight.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/player_record.h"
#include "morv/world/position_check.h"
#include "morv/world/vertical_gaps.h"

// The diagonal parts are the cosine of 45 degrees, so a step is equally long in every direction:
// speed 10 along index 1 adds about 7.07 on both axes.
const float kMoveDirectionX[8] = {1, 0.70710677f, 0, -0.70710677f, -1, -0.70710677f, 0, 0.70710677f};
const float kMoveDirectionY[8] = {0, 0.70710677f, 1, 0.70710677f, 0, -0.70710677f, -1, -0.70710677f};

// corpse_found is written only when a corpse passes every test and is not cleared before a search,
// so it means something only after a walk that was cut short.
MapObject *corpse_raiser = nullptr;
float corpse_try_x = 0, corpse_try_y = 0;
MapObject *corpse_found = nullptr;

namespace
{
// The path test's state.
struct PathBlockCheck
{
    float spawner_x, spawner_y;
    float x, y, z, top;
    bool cross_lines;
};

PathBlockCheck path_block;

bool IsPlayerBody(const MapObject *mo)
{
    return mo->player_ != nullptr;
}

bool IsMissile(const MapObject *mo)
{
    return (mo->flags & kMapObjectFlagMissile) != 0;
}

// Players of a cooperative game pass through each other.
bool AreCooperativePlayers(const MapObject *a, const MapObject *b)
{
    return deathmatch == 0 && total_players > 1 && IsPlayerBody(a) && IsPlayerBody(b) &&
           !a->is_voodoo && !b->is_voodoo;
}

void FillMoveCheck(MapObject *mo, float x, float y, float z)
{
    MoveCheck &check = move_check;
    check.mover = mo;
    check.flags = mo->flags;
    check.extflags = mo->extendedflags;
    check.x = x;
    check.y = y;
    check.z = z;
    check.subsector = FindSubsectorAtPoint(x, y);
}

bool LevelForbidsEnemyStomp()
{
    return current_map != nullptr && (current_map->force_off_ & kLevelFeatureEnemyStomp);
}

float SlopedHeightOr(const float *point, const float *normal, float x, float y, float fallback)
{
    const float z = SlopedPlaneHeightAt(point, normal, x, y);
    return std::isfinite(z) ? z : fallback;
}
}  // namespace

bool StompThingForTeleport(MapObject *thing, void *)
{
    MoveCheck &check = move_check;
    MapObject *mover = check.mover;
    if (!(thing->flags & kMapObjectFlagShootable) || thing == mover ||
        (thing->hyperflags & kHyperFlagNoTeleportKill))
        return true;
    if (AreCooperativePlayers(thing, mover))
        return true;
    // Boxes that just touch do not overlap: radii 16 and 20 with centres 36 apart on one axis
    // leave the thing alone.
    const float reach = thing->radius + mover->radius;
    if (std::fabs(thing->x - check.x) >= reach || std::fabs(thing->y - check.y) >= reach)
        return true;
    if (level_game_flags.true3d_)
    {
        // With true 3D heights a thing wholly below or above is spared and limits the gap instead:
        // landing at z 64 over a thing from 0 to 56 makes floorz at least 56.
        const float top = thing->z + thing->height;
        if (top <= check.z)
        {
            check.floorz = std::max(check.floorz, top);
            return true;
        }
        if (check.z + mover->height <= thing->z)
        {
            check.ceilingz = std::min(check.ceilingz, thing->z);
            return true;
        }
    }
    // Mover and level stay the same during the walk, so when stomping is forbidden the first
    // overlapping thing ends it before any kill.
    if (!IsPlayerBody(mover) && LevelForbidsEnemyStomp())
        return false;
    InstantKillMapObject(thing, mover, nullptr);
    return true;
}

bool TeleportThingTo(MapObject *mo, float x, float y, float z)
{
    MoveCheck &check = move_check;
    FillMoveCheck(mo, x, y, z);
    // The sector's gap has to be set before the walk, since the callback only narrows floorz and
    // ceilingz; dropoffz keeps the sector's floor, without the things landed on.
    PlaceInSectorGap(mo, check.subsector->sector, z, &check.floorz, &check.ceilingz, 0, 0);
    check.above = check.below = nullptr;
    check.dropoffz = check.floorz;
    special_hit_lines.clear();
    const float r = mo->radius;
    if (!ForEachThingInBox(x - r, y - r, x + r, y + r, StompThingForTeleport, nullptr))
        return false;
    mo->interpolate = false;
    mo->floorz = check.floorz;
    mo->ceilingz = check.ceilingz;
    RepositionThing(mo, x, y, z);
    return true;
}

bool CheckThingForFit(MapObject *thing, void *)
{
    const MoveCheck &check = move_check;
    MapObject *mover = check.mover;
    if (thing == mover || AreCooperativePlayers(thing, mover))
        return true;
    if (!(thing->flags & (kMapObjectFlagSolid | kMapObjectFlagShootable)))
        return true;
    const float reach = thing->radius + mover->radius;
    if (std::fabs(thing->x - check.x) >= reach || std::fabs(thing->y - check.y) >= reach)
        return true;
    // The on-floor height is a marker, not a real z, so heights are compared only for other
    // values. The comparisons are strict: a thing's top at 56 under a mover at z 56 still counts
    // as contact.
    if (!AlmostEquals(check.z, kOnFloorZ) && (IsMissile(mover) || level_game_flags.true3d_) &&
        (thing->z + thing->height < check.z || check.z + mover->height < thing->z))
        return true;
    if (IsMissile(mover))
        return MissilePassesThing(mover, thing);
    // Only a solid mover is stopped by a solid thing; a thing that is merely shootable matters to
    // missiles alone.
    if ((thing->flags & kMapObjectFlagSolid) && !(thing->flags & kMapObjectFlagNoClip))
        return !(mover->flags & kMapObjectFlagSolid);
    return true;
}

bool CheckLineForFit(line_t *line, void *)
{
    const MoveCheck &check = move_check;
    MapObject *mover = check.mover;
    if (SideOfLineForBox(check.bbox, *line) != -1)
        return true;
    const LineType *type = line->special;
    // Tested ahead of the one-sided check below, so a player can overlap a standard portal line
    // even if nothing lies behind it.
    if (IsPlayerBody(mover) && type != nullptr && (type->portal_effect_ & kPortalEffectStandard))
        return true;
    if (line->back_sector == nullptr || line->gap_count == 0)
        return false;
    const int effect = type != nullptr ? type->line_effect_ : 0;
    // A mover with the cross-lines flag ignores these blocking flags, except that a missile is
    // still stopped by the block-everything flag.
    if (!(mover->extendedflags & kExtendedFlagCrossLines))
    {
        if (line->flags & kLineFlagBlocking)
            return false;
        if (IsPlayerBody(mover) &&
            ((line->flags & kLineFlagBlockPlayers) || (effect & kLineEffectBlockPlayers)))
            return false;
        if (mover->extendedflags & kExtendedFlagMonster)
        {
            // Grounded is judged from where the mover is now, not from the z being tried.
            if (((line->flags & kLineFlagBlockGroundedMonsters) ||
                 (effect & kLineEffectBlockGroundedMonsters)) &&
                AlmostEquals(mover->z, mover->floorz))
                return false;
            if (line->flags & kLineFlagBlockMonsters)
                return false;
        }
    }
    else if ((line->flags & kLineFlagBlockEverything) && IsMissile(mover))
    {
        return false;
    }
    const bool on_floor = AlmostEquals(check.z, kOnFloorZ);
    // One gap that is big enough will do. On the floor, a height of 56 needs a gap 56 high at
    // whatever level; at z 10 it needs a floor of 10 or lower and a ceiling of 66 or higher.
    for (int i = 0; i < line->gap_count; i++)
    {
        const HeightGap &gap = line->gaps[i];
        if (on_floor ? gap.ceiling - gap.floor >= mover->height
                     : gap.floor <= check.z && check.z + mover->height <= gap.ceiling)
            return true;
    }
    return false;
}

bool ThingFitsAt(MapObject *mo, float x, float y, float z)
{
    if (mo->flags & kMapObjectFlagNoClip)
        return true;
    MoveCheck &check = move_check;
    FillMoveCheck(mo, x, y, z);
    // CheckLineForFit reads the box from move_check, so it must be set before the line walk.
    check.bbox[kBoxTop] = y + mo->radius;
    check.bbox[kBoxBottom] = y - mo->radius;
    check.bbox[kBoxLeft] = x - mo->radius;
    check.bbox[kBoxRight] = x + mo->radius;
    if (!ForEachThingInBox(check.bbox[kBoxLeft], check.bbox[kBoxBottom], check.bbox[kBoxRight],
                           check.bbox[kBoxTop], CheckThingForFit, nullptr))
        return false;
    return ForEachLineInBox(check.bbox[kBoxLeft], check.bbox[kBoxBottom], check.bbox[kBoxRight],
                            check.bbox[kBoxTop], CheckLineForFit, nullptr);
}

void GiveFullSize(MapObject *mo, const MapObjectDefinition *definition)
{
    SetThingRadius(mo, definition->radius_);
    mo->height = definition->height_;
    if (definition->flags_ & kMapObjectFlagSolid)
        mo->flags |= kMapObjectFlagSolid;
}

bool ThingFitsAtFullSize(MapObject *mo, const MapObjectDefinition *definition, float x, float y,
                         float z)
{
    // The full size is lent to the object itself because the fit callbacks read radius, height and
    // flags from it; all three go back whatever the outcome. Solidity matters too, as a non-solid
    // body passes through solid things.
    const float radius = mo->radius, height = mo->height;
    const uint32_t flags = mo->flags;
    GiveFullSize(mo, definition);
    const bool fits = ThingFitsAt(mo, x, y, z);
    SetThingRadius(mo, radius);
    mo->height = height;
    mo->flags = flags;
    return fits;
}

// True means that this corpse will not do and the search goes on; false means that one was found.
bool CheckCorpseForRaise(MapObject *corpse, void *)
{
    const MapObjectDefinition *info = corpse->info_;
    if (!(corpse->flags & kMapObjectFlagCorpse) || corpse->tics != -1 || info->raise_state_ == 0 ||
        (info->extended_flags_ & kExtendedFlagNoResurrect))
        return true;
    // Uses the definition's radius, the one the body would have once raised, rather than its
    // present one.
    const float reach = info->radius_ + corpse_raiser->radius;
    if (std::fabs(corpse->x - corpse_try_x) > reach || std::fabs(corpse->y - corpse_try_y) > reach)
        return true;
    if (!CheckSightInOwnSector(corpse_raiser, corpse))
        return true;
    if (corpse->player_ != nullptr && !(corpse_raiser->info_->side_ & info->side_))
        return true;
    // The fit test can overwrite move_check, so values an earlier position check left there do not
    // outlast a search.
    if (!ThingFitsAtFullSize(corpse, info, corpse->x, corpse->y, corpse->z))
        return true;
    corpse_found = corpse;
    corpse->mom[0] = corpse->mom[1] = 0;
    return false;
}

MapObject *FindRaisableCorpse(MapObject *monster)
{
    // Keeps the index within the eight-entry direction tables; a monster with no direction finds
    // nothing.
    if (monster->movedir == kMoveDirectionNone || monster->movedir < 0 || monster->movedir > 7)
        return nullptr;
    corpse_raiser = monster;
    corpse_try_x = monster->x + monster->speed * kMoveDirectionX[monster->movedir];
    corpse_try_y = monster->y + monster->speed * kMoveDirectionY[monster->movedir];
    if (ForEachThingInBox(corpse_try_x - kCorpseSearchReach, corpse_try_y - kCorpseSearchReach,
                          corpse_try_x + kCorpseSearchReach, corpse_try_y + kCorpseSearchReach,
                          CheckCorpseForRaise, nullptr))
        return nullptr;
    return corpse_found;
}

bool CheckLineForPathBlock(line_t *line, void *)
{
    const PathBlockCheck &check = path_block;
    const DirectedLine directed = LineAsDirectedLine(*line);
    if (SideOfDirectedLine(check.spawner_x, check.spawner_y, directed) ==
        SideOfDirectedLine(check.x, check.y, directed))
        return true;
    const int blocking = check.cross_lines ? kLineFlagBlockEverything
                                           : (kLineFlagBlocking | kLineFlagBlockMonsters);
    if (!(line->flags & blocking) && (line->flags & kLineFlagTwoSided) && line->gap_count > 0)
    {
        // The whole span from z to top must fit one gap: 8 to 24 passes a gap of 0 to 128, but not
        // one of 16 to 128.
        for (int i = 0; i < line->gap_count; i++)
        {
            if (line->gaps[i].floor <= check.z && check.top <= line->gaps[i].ceiling)
                return true;
        }
        // A second chance for slopes only: the heights are worked out at the thing's own position,
        // and where neither the floor nor the ceiling of its sector slopes, the line blocks.
        const sector_t *sector = FindSubsectorAtPoint(check.x, check.y)->sector;
        const float ceiling =
            sector->ceil_vertex_slope
                ? SlopedHeightOr(sector->ceil_z_verts[2], sector->ceil_vs_normal, check.x, check.y,
                                 sector->c_h)
                : sector->c_h;
        if (sector->floor_vertex_slope)
        {
            const float floor = SlopedHeightOr(sector->floor_z_verts[2], sector->floor_vs_normal,
                                               check.x, check.y, sector->f_h);
            if (floor < check.z && (!sector->ceil_vertex_slope || check.top < ceiling))
                return true;
        }
        else if (sector->ceil_vertex_slope && check.top < ceiling)
        {
            return true;
        }
    }
    blocking_line = line;
    return false;
}

bool LineBlocksPath(MapObject *spawner, MapObject *thing)
{
    path_block = PathBlockCheck{spawner->x, spawner->y, thing->x,        thing->y,
                                thing->z,   thing->z + thing->height,
                                (thing->extendedflags & kExtendedFlagCrossLines) != 0};
    sky_hit = false;
    // Cleared so that afterwards blocking_line names the line that stopped this path, or is null
    // when none did.
    blocking_line = nullptr;
    const bool clear = ForEachLineInBox(std::min(spawner->x, thing->x), std::min(spawner->y, thing->y),
                                        std::max(spawner->x, thing->x), std::max(spawner->y, thing->y),
                                        CheckLineForPathBlock, nullptr);
    return !clear;
}
