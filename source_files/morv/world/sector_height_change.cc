/*
 * Tests and applies a vertical move of one sector plane, with its effects on the objects touching
 * it. PlaneMoveIsClear changes nothing, and ShiftSectorPlane does not call it, so asking first is
 * up to the caller. A shift writes the new height, rebuilds the gaps, rechecks the sector's
 * objects, then copies the heights into the controlled extrafloors and rechecks the objects there.
 * Each recheck runs EvaluateMovePosition on the spot and reads move_check. Damage and the misfit
 * result pass through the globals crush_damage and crush_nofit.
 */
#include "morv/world/sector_height_change.h"

#include <cmath>
#include <vector>

#include "ddf/line_type.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/core/console_variable.h"
#include "morv/core/level_clock.h"
#include "morv/core/random.h"
#include "morv/world/blockmap.h"
#include "morv/world/float_compare.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/hitscan.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/map_object_states.h"
#include "morv/world/position_check.h"
#include "morv/world/vertical_gaps.h"

// Set by each shift that is not nearly zero; a direct call of ChangeSectorThings works with
// whatever the last shift left here.
int crush_damage = 0;
bool crush_nofit = false;

namespace
{
// A thick extrafloor spans its controlling sector's floor to ceiling; any other is a single
// surface at that sector's floor height.
bool IsThick(const extrafloor_t *ef)
{
    return (ef->definition->type_ & kExtraFloorTypeThick) != 0;
}

bool IsLiquid(const extrafloor_t *ef)
{
    return (ef->definition->type_ & kExtraFloorTypeLiquid) != 0;
}

// Step 3 of PlaneMoveIsClear: the extrafloors the sector controls.
bool ControlledExtrafloorsAllow(const sector_t *sector, bool ceiling, float dh)
{
    for (const extrafloor_t *ef = sector->control_floors; ef != nullptr; ef = ef->ctrl_next)
    {
        if (IsLiquid(ef))
            continue;
        const float top = ef->top_h, bottom = ef->bottom_h;
        // The neighbours in the stack limit the move, or the sector's own ceiling and floor at its
        // ends.
        const float above = ef->higher != nullptr ? ef->higher->bottom_h : ef->sector->c_h;
        const float below = ef->lower != nullptr ? ef->lower->top_h : ef->sector->f_h;
        if (!ceiling)
        {
            // The controlling floor is a thick one's underside, which may rise only to its own
            // top: with bottom 48, top 64 and dh 24, 72 passes 64 and the move is refused.
            const float h = (IsThick(ef) ? bottom : top) + dh;
            const float room_above = IsThick(ef) ? top : above;
            if (dh > 0 && room_above < h)
                return false;
            if (dh < 0 && h < below)
                return false;
        }
        else if (IsThick(ef))
        {
            if (dh < 0 && top + dh < bottom)
                return false;
            if (dh > 0 && above < top + dh)
                return false;
        }
    }
    return true;
}

// Step 5 of ShiftSectorPlane: the changes a controlled extrafloor's sector sees.
bool ControlledChange(const extrafloor_t *ef, bool ceiling, float dh, float *a, float *b)
{
    *a = *b = 0;
    if (ceiling)
    {
        // Only a thick extrafloor's top follows the controlling ceiling, and that top is a floor
        // to the objects on it.
        if (!IsThick(ef))
            return false;
        *a = dh;
        return true;
    }
    if (std::isnan(dh))
    {
        if (!IsThick(ef))
            return false;
        *b = dh;
        return true;
    }
    if (dh > 0)
    {
        // A rising underside gives room to those below, while a rising thin surface lifts those on
        // it.
        if (IsThick(ef))
            *b = dh;
        else
            *a = dh;
        return true;
    }
    *b = dh;
    return true;
}

// Step 5 of ChangeSectorThings: an object that does not fit.
void HandleObjectThatDoesNotFit(MapObject *mo, bool opening)
{
    if (mo->flags & kMapObjectFlagDropped)
    {
        DespawnMapObject(mo);
        return;
    }
    if (mo->health <= 0)
    {
        const int gib = mo->info_->gib_state_;
        if (gib != 0 && !(mo->extendedflags & kExtendedFlagCrushedToGibs) && gore_level.value_ <= 1)
        {
            mo->extendedflags |= kExtendedFlagCrushedToGibs;
            EnterState(mo, gib);
        }
        // A player's corpse keeps its size and so still counts as not fitting; any other is
        // flattened to nothing and no longer obstructs. EnterState may already have removed it.
        if (mo->player_ != nullptr)
        {
            if (!opening)
                crush_nofit = true;
        }
        else if (!mo->IsRemoved())
        {
            mo->flags &= ~kMapObjectFlagSolid;
            mo->height = 0;
            SetThingRadius(mo, 0);
        }
        return;
    }
    if (!(mo->flags & kMapObjectFlagShootable) || (mo->flags & kMapObjectFlagNoClip))
        return;
    // Set ahead of the damage test, so the mover learns of the misfit on tics without damage too.
    if (!opening)
        crush_nofit = true;
    // With an interval of 4, tics 8 and 12 hurt, while 9 to 11 do not.
    if (crush_damage <= 0 || level_time % kCrushDamageInterval != 0)
        return;
    DamageMapObject(mo, nullptr, nullptr, static_cast<float>(crush_damage), nullptr, false);
    if (gore_level.value_ > 1 || mo->IsRemoved() || mo->info_->blood_ == nullptr)
        return;
    MapObject *blood = SpawnMapObject(mo->x, mo->y, mo->z + mo->height * 0.5f, mo->info_->blood_, 0);
    blood->mom[0] = static_cast<float>(NonGameRandomByte() - 128) * 0.25f;
    blood->mom[1] = static_cast<float>(NonGameRandomByte() - 128) * 0.25f;
}

// Steps 1 to 5 for one object.
void RecheckObject(MapObject *mo, bool opening)
{
    // Must be read before floorz is overwritten, or an object standing on the floor would not be
    // carried along with it.
    const bool on_floor = AlmostEquals(mo->z, mo->floorz);
    EvaluateMovePosition(mo, mo->x, mo->y);
    // The check can itself act on the world, for instance by a pick-up, and so remove the object.
    if (mo->IsRemoved())
        return;
    const MoveCheck &check = move_check;
    mo->floorz = check.floorz;
    mo->ceilingz = check.ceilingz;
    mo->dropoffz = check.dropoffz;
    AssignAboveObject(mo, check.above);
    AssignBelowObject(mo, check.below);
    // Standing objects follow the floor up or down; others are only pushed down: at z 60 and
    // height 56 under a ceiling now at 100, z becomes 44.
    if (on_floor)
        mo->z = mo->floorz;
    else if (mo->z + mo->height > mo->ceilingz)
        mo->z = mo->ceilingz - mo->height;
    if (mo->height <= mo->ceilingz - mo->floorz)
        return;
    HandleObjectThatDoesNotFit(mo, opening);
}
}  // namespace

bool PlaneMoveIsClear(sector_t *sector, bool ceiling, float dh)
{
    if (IsNearlyZero(dh))
        return true;
    const float f_h = sector->f_h, c_h = sector->c_h;
    if (ceiling)
    {
        if (dh < 0)
        {
            // A falling ceiling may come to rest exactly on the topmost extrafloor, or on the
            // floor when there is none.
            if (sector->top_ef != nullptr ? c_h + dh < sector->top_ef->top_h : c_h + dh < f_h)
                return false;
        }
        if (sector->control_floors == nullptr)
            return true;
        if (c_h + dh < f_h)
            return false;
        return ControlledExtrafloorsAllow(sector, true, dh);
    }
    if (sector->bottom_ef != nullptr && dh > 0)
    {
        if (sector->bottom_ef->bottom_h < f_h + dh)
            return false;
        if (sector->control_floors == nullptr)
            return true;
        if (c_h < f_h + dh)
            return false;
        return ControlledExtrafloorsAllow(sector, false, dh);
    }
    if (dh > 0 && c_h < f_h + dh)
        return false;
    if (sector->control_floors == nullptr)
        return true;
    if (c_h < f_h + dh)
        return false;
    return ControlledExtrafloorsAllow(sector, false, dh);
}

void ChangeSectorThings(SectorContact *first, float floor_change, float ceiling_change)
{
    // When the move only gives room, a misfit is not reported to the mover, though crush damage
    // still applies.
    const bool opening = floor_change <= 0 && ceiling_change >= 0;
    // Handling one object may remove others and release their contacts (pickups, touchy
    // things, missiles, gibbing), so the list is read whole before anything is handled.
    static std::vector<MapObject *> gathered;
    // The static list works as a stack: a nested call appends behind this call's entries and cuts
    // back to its own start. Entries are reached by index because growth may move the storage.
    const size_t start = gathered.size();
    for (SectorContact *contact = first; contact != nullptr; contact = contact->sector_next)
    {
        MapObject *mo = contact->map_object;
        KRI_ASSERT(mo);
        gathered.push_back(mo);
    }
    const size_t end = gathered.size();
    for (size_t i = start; i < end; i++)
    {
        MapObject *mo = gathered[i];
        if (!mo->IsRemoved())
            RecheckObject(mo, opening);
    }
    gathered.resize(start);
}

bool ShiftSectorPlane(sector_t *sector, bool ceiling, float dh, int crush, bool skip_objects)
{
    if (IsNearlyZero(dh))
        return false;
    // Cleared once per shift, so the result covers the sector's own objects and those of all its
    // controlled extrafloors.
    crush_nofit = false;
    crush_damage = crush;
    if (ceiling)
        sector->c_h += dh;
    else
        sector->f_h += dh;
    RecalcSectorGaps(sector);
    PropagateRegionProperties(sector);
    if (!skip_objects)
        ChangeSectorThings(sector->touch_things, ceiling ? 0 : dh, ceiling ? dh : 0);

    // All controlled heights are updated before the second loop rechecks anyone, so an object
    // touching several of these sectors meets only final heights.
    for (extrafloor_t *ef = sector->control_floors; ef != nullptr; ef = ef->ctrl_next)
    {
        if (IsThick(ef))
        {
            ef->top_h = sector->c_h;
            ef->bottom_h = sector->f_h;
        }
        else
        {
            ef->top_h = ef->bottom_h = sector->f_h;
        }
        RecalcSectorGaps(ef->sector);
        PropagateRegionProperties(ef->sector);
    }
    if (skip_objects)
        return crush_nofit;
    for (extrafloor_t *ef = sector->control_floors; ef != nullptr; ef = ef->ctrl_next)
    {
        float a, b;
        // Liquids have moved with the rest above, but their objects are not rechecked for it.
        if (IsLiquid(ef) || !ControlledChange(ef, ceiling, dh, &a, &b))
            continue;
        ChangeSectorThings(ef->sector->touch_things, a, b);
    }
    return crush_nofit;
}
